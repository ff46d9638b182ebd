// Driving the find dialog and the birthday viewer in tests: steps run in
// the dialog as it opens, then it is closed as with its close box.
#pragma once

#include "MyList.h"
#include "dlgProgress.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/testing.h>

#include <functional>
#include <vector>

template <class D> class Drive : public wxExpectModalBase<D, Drive<D>> {
public:
    explicit Drive(std::function<void(D*)> steps) : steps_(std::move(steps)) {}

protected:
    int OnInvoked(D* dialog) const override
    {
        dialog->Show();
        settle();
        steps_(dialog);
        if (dialog->IsShown())
            dialog->Close();
        return dialog->GetReturnCode();
    }

private:
    std::function<void(D*)> steps_;
};

// Column 0 ("last first") of every row of a list.
inline std::vector<wxString> rowNames(MyList* list)
{
    std::vector<wxString> names;
    for (int i = 0; i < list->GetItemCount(); ++i)
        names.push_back(list->getText(i, 0));
    return names;
}

// The progress window on screen now, if any. (Searched by class: the
// find dialog and the birthday viewer have its window name too.)
inline dlgProgress* shownProgress()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<dlgProgress*>(w); progress && progress->IsShown())
            return progress;
    return nullptr;
}

// Looks at the progress window of a loop as it shows, and presses its Stop
// button when asked to.
class ProgressWatch {
public:
    explicit ProgressWatch(bool pressStop) : press_(pressStop)
    {
        wxTheApp->Bind(wxEVT_IDLE, &ProgressWatch::look, this);
    }
    ~ProgressWatch() { wxTheApp->Unbind(wxEVT_IDLE, &ProgressWatch::look, this); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    wxString title; // empty: never shown
    wxWindow* owner = nullptr;
    bool ownerEnabled = true; // while it showed

private:
    void look(wxIdleEvent& event)
    {
        event.Skip();
        dlgProgress* dialog = shownProgress();
        if (!dialog || !title.empty())
            return;
        title = dialog->GetTitle();
        owner = dialog->GetParent();
        ownerEnabled = owner && owner->IsThisEnabled();
        if (press_) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->stopButton());
            dialog->GetEventHandler()->ProcessEvent(click);
        }
    }

    bool press_;
};

// Clicks a dialog's button as the user does.
inline void pressButton(wxDialog* dialog, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->GetEventHandler()->ProcessEvent(click);
}

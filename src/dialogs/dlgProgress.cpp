#include "dlgProgress.h"

#include "session.h"
#include "toolkit_calls.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

wxIMPLEMENT_CLASS(dlgProgress, wxDialog);

namespace {

// Makes `window` take the pointer and keyboard from every other window
// while it is shown, as a modal dialog does. Over a modal dialog, which
// holds them, a window without this never gets a click, and Stop could not
// be pressed. The call is the desktop toolkit's own, found in the running
// program; where it is missing the window is shown as before.
void holdInput(wxWindow* window)
{
#ifdef __WXGTK__
    using SetModal = void (*)(void* gtkWindow, int modal);
    static const SetModal setModal = toolkitFunction<SetModal>("gtk_window_set_modal");
    if (setModal)
        setModal(window->GetHandle(), 1);
#else
    (void)window;
#endif
}

bool atOnce = false;

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(dlgProgress, wxDialog)
    EVT_BUTTON(wxID_CANCEL, dlgProgress::OnBtnCancel)
wxEND_EVENT_TABLE()
// clang-format on

dlgProgress::dlgProgress(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(450, 120), wxCAPTION, "dialog"), owner(parent)
{
    new wxStaticText(this, wxID_ANY, _("Please wait..."), wxPoint(20, 20), wxDefaultSize, 0, "staticText");
    gauge = new wxGauge(this, wxID_ANY, 100, wxPoint(20, 50), wxSize(300, 20), wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
    button =
        new wxButton(this, wxID_CANCEL, _("Stop"), wxPoint(340, 47), wxSize(90, 25), 0, wxDefaultValidator, "button");
    // Escape must not close the window in the middle of a loop.
    SetEscapeId(wxID_NONE);
    holdInput(this);
    // A modal dialog that is disabled lets go of the pointer and keyboard
    // for good, and the main window behind it would take clicks again. It
    // stays enabled: this window holds the input meanwhile.
    const auto* dialog = dynamic_cast<const wxDialog*>(owner);
    if (dialog && dialog->IsModal())
        owner = nullptr;
    if (owner) {
        ownerWasEnabled = owner->IsThisEnabled();
        owner->Disable();
    }
}

dlgProgress::~dlgProgress() { restoreOwner(); }

bool dlgProgress::Destroy()
{
    restoreOwner();
    return wxDialog::Destroy();
}

void dlgProgress::restoreOwner()
{
    // An owner that was disabled already (behind a modal dialog) stays so.
    if (owner)
        owner->Enable(ownerWasEnabled);
    owner = nullptr;
}

void dlgProgress::SetProgress(int value)
{
    wxTheApp->Yield(true);
    Update();
    gauge->SetValue(value);
}

void dlgProgress::OnBtnCancel(wxCommandEvent&) { cancel = true; }

void DialogProgress::begin(const wxString& title)
{
    end();
    dialog_ = new dlgProgress(owner_ ? owner_ : mainWindow(), title);
    if (!stoppable_)
        dialog_->stopButton()->Disable();
    dialog_->Show(true);
}

void DialogProgress::setProgress(int percent)
{
    if (dialog_)
        dialog_->SetProgress(percent);
}

ProgressView::Pace DialogProgress::pace() const
{
    using std::chrono::milliseconds;
    return atOnce ? Pace{} : Pace{milliseconds(300), milliseconds(50)};
}

void DialogProgress::showAtOnce(bool shown) { atOnce = shown; }

bool DialogProgress::stopRequested() { return dialog_ && dialog_->checkCancel(); }

void DialogProgress::end()
{
    if (dialog_)
        dialog_->Destroy();
    dialog_ = nullptr;
}

wxWindow* mainWindow()
{
    const Session* state = session();
    return state ? state->mainWindow : nullptr;
}

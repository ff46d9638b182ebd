// The small modeless window that long loops show: a gauge and a Stop button.
// It disables its owner while it exists, so no other command can start, and
// takes the pointer and keyboard while it shows, from a modal dialog too.
#pragma once

#include "progress.h"

#include <wx/dialog.h>

class wxButton;
class wxGauge;

class dlgProgress : public wxDialog {
public:
    // Builds the dialog (not shown yet) and disables `parent`, unless that is
    // a modal dialog, which this window keeps from input while it shows.
    dlgProgress(wxWindow* parent, const wxString& title);
    // Gives the owner back the enabled state it had.
    ~dlgProgress() override;

    // Handles pending events (repaints, a click on Stop), then shows `value` (0 to 100).
    void SetProgress(int value);
    // Whether Stop was pressed.
    bool checkCancel() const { return cancel; }
    // Restores the owner at once rather than when the deferred deletion runs.
    bool Destroy() override;

    wxButton* stopButton() const { return button; }

private:
    void OnBtnCancel(wxCommandEvent& event);
    void restoreOwner();

    bool cancel = false;
    wxWindow* owner;
    bool ownerWasEnabled = true;
    wxGauge* gauge;
    wxButton* button;

    wxDECLARE_CLASS(dlgProgress);
    wxDECLARE_EVENT_TABLE();
};

// Shows a loop's progress in a dlgProgress owned by a window: the main
// window unless another is given. The window appears only once the loop has
// run for 300 ms, and its gauge moves at most every 50 ms: a window that
// flashes up for quick work, and the yields behind it, would cost more than
// the work itself.
class DialogProgress : public ProgressView {
public:
    explicit DialogProgress(wxWindow* owner = nullptr, bool stoppable = true) : owner_(owner), stoppable_(stoppable) {}
    ~DialogProgress() override { end(); }

    void begin(const wxString& title) override;
    void setProgress(int percent) override;
    bool stopRequested() override;
    void end() override;
    Pace pace() const override;

    // With true, every loop above its threshold shows the window from its
    // first item and moves the gauge at every percent, however quick it is:
    // for tests that look at the window.
    static void showAtOnce(bool atOnce);

private:
    wxWindow* owner_;
    bool stoppable_;
    dlgProgress* dialog_ = nullptr;
};

// The window long loops of the main window show their progress over.
wxWindow* mainWindow();

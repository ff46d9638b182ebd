/*
 * Shows how far a long operation has come and lets the user ask it to stop. DialogProgress holds
 * at most one window, made by begin and destroyed by end. Stop only sets a flag, so the operation
 * has to call setProgress, which lets the click arrive, and then ask stopRequested.
 */
#include "dlgProgress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

wxIMPLEMENT_CLASS(dlgProgress, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgProgress, wxDialog)
    EVT_BUTTON(wxID_CANCEL, dlgProgress::OnBtnCancel)
wxEND_EVENT_TABLE()
// clang-format on

dlgProgress::dlgProgress(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(450, 120), wxCAPTION, "dialog"), owner(parent)
{
    new wxStaticText(this, wxID_ANY, "Please wait...", wxPoint(20, 20), wxDefaultSize, 0, "staticText");
    gauge = new wxGauge(this, wxID_ANY, 100, wxPoint(20, 50), wxSize(300, 20), wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
    button = new wxButton(this, wxID_CANCEL, "Stop", wxPoint(340, 47), wxSize(90, 25), 0, wxDefaultValidator, "button");
    // Escape must not close the window in the middle of a loop.
    SetEscapeId(wxID_NONE);
    if (owner) {
        ownerWasEnabled = owner->IsThisEnabled();
        // Events run during the operation, so without this the user could go on working in the
        // owner window.
        owner->Disable();
    }
}

dlgProgress::~dlgProgress() { restoreOwner(); }

bool dlgProgress::Destroy()
{
    // The toolkit may delete the window only later, so the owner is given back now. The
    // destructor's call then finds no owner and does nothing.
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
    // With true, a call made from inside another Yield returns quietly instead of raising an
    // assertion.
    wxTheApp->Yield(true);
    Update();
    gauge->SetValue(value);
}

void dlgProgress::OnBtnCancel(wxCommandEvent&) { cancel = true; }

void DialogProgress::begin(const wxString& title)
{
    // A second begin replaces the first window rather than leaving it open.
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

bool DialogProgress::stopRequested() { return dialog_ && dialog_->checkCancel(); }

void DialogProgress::end()
{
    if (dialog_)
        dialog_->Destroy();
    dialog_ = nullptr;
}

wxWindow* mainWindow() { return wxWindow::FindWindowByName("mainWindow"); }

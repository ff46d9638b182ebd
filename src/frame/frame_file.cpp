// The File menu, its tools and closing the window.
#include "MyList.h"
#include "Person.h"
#include "fileio.h"
#include "history.h"
#include "session.h"
#include "syncfile.h"
#include "wxWidgetsFrame.h"

#include <wx/msgdlg.h>

namespace {

// wxTRANSLATE only marks the text for the catalogue; saveChangesFirst looks up the translation
// when it asks.
const char saveQuestion[] = wxTRANSLATE("File has been changed.\n\nDo you want to save the current file?");
const char exitQuestion[] = wxTRANSLATE("File has been changed.\n\nDo you want to save the current file before exit?");

} // namespace

// A written file holds every change, whatever the command that asked does next.
bool Mainwnd::saveNow()
{
    // A list without a file goes through the save prompt, whose 0 means written; a cancelled
    // prompt counts as not saved.
    const bool written = app->currentFile.empty() ? fileSave() == 0 : fSaveCurrent(app->currentFile);
    if (written) {
        history().markSaved();
        app->dropRecoveryCopy();
    }
    showStatus();
    return written;
}

// True lets the caller replace or drop the store: nothing was modified, the user answered No, or
// the save succeeded.
bool Mainwnd::saveChangesFirst(const wxString& question)
{
    if (!history().modified())
        return true;
    const int answer =
        wxMessageDialog(nullptr, wxGetTranslation(question), "Dorvane", wxYES_NO | wxCANCEL | wxICON_QUESTION)
            .ShowModal();
    if (answer == wxID_CANCEL)
        return false;
    // When nothing was written (no file chosen, or the write failed) the
    // changes would be lost: the command stops as if cancelled.
    return answer != wxID_YES || saveNow();
}

void Mainwnd::OnNewFile(wxCommandEvent&)
{
    if (!saveChangesFirst(saveQuestion))
        return;
    app->currentFile.clear();
    People_clear();
    app->syncFile->closed();
    People_setSort(0);
    People_setAsc(true);
    showLoadedStore(OpenResult::Read);
}

void Mainwnd::OnOpenFile(wxCommandEvent&)
{
    if (!saveChangesFirst(saveQuestion))
        return;
    OpenResult result;
    // `result` has no initial value, so it is read only after a file was chosen.
    if (fileOpen(&result) == 0)
        showLoadedStore(result);
}

void Mainwnd::OnMRUFile(wxCommandEvent& event)
{
    // An id below wxID_FILE1 wraps to a huge number, so the one range check rejects it too.
    const size_t entry = static_cast<size_t>(event.GetId() - wxID_FILE1);
    if (entry >= app->history.GetCount())
        return;
    const wxString name = app->history.GetHistoryFile(entry);
    if (name.empty() || !saveChangesFirst(saveQuestion))
        return;
    const OpenResult result = fOpen(name);
    // After a failed or stopped read this is empty, so the next saveNow prompts for a name instead
    // of overwriting that file.
    app->currentFile = currentFileAfter(result, name);
    showLoadedStore(result);
}

void Mainwnd::OnSaveFile(wxCommandEvent&)
{
    saveNow();
}

void Mainwnd::OnSaveAsFile(wxCommandEvent&)
{
    if (fileSave() == 0) {
        history().markSaved();
        app->dropRecoveryCopy();
    }
    showStatus();
}

// Close(false) sends a close event that can be vetoed, so OnClose still asks about unsaved
// changes.
void Mainwnd::OnExit(wxCommandEvent&) { Close(false); }

void Mainwnd::OnClose(wxCloseEvent& event)
{
    // The question comes before CanVeto, so it is asked even when the close cannot be refused;
    // Cancel then does not keep the window.
    if (!saveChangesFirst(exitQuestion) && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void Mainwnd::OnUpdateOpenRecent(wxUpdateUIEvent& event) { event.Enable(app->history.GetCount() > 0); }

/*
 * Opens and saves contact files with a progress window and error messages. fileOpen and fileSave
 * ask the prompt for a path, hand it to fOpen or fSave and then set the current file.
 */
#include "fileio.h"

#include "contactfile.h"
#include "dlgProgress.h"
#include "wxWidgetsApp.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

const char wildcard[] = "Dorvane files (*.dvn)|*.dvn";

wxString askWithDialog(bool save)
{
    wxFileDialog dialog(nullptr, save ? "Save file" : "Open a file", "", "", wildcard,
                        save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    wxString path = dialog.GetPath();
    // A name typed without an extension gets the one of the filter.
    if (save && !path.empty() && wxFileName(path).GetExt().empty())
        path += ".dvn";
    return path;
}

// Takes true for saving and false for opening; an empty path means the user gave up. Being a
// variable, it can be swapped so that no dialog appears.
FilePrompt prompt = askWithDialog;

void showError(const wxString& message)
{
    wxMessageDialog(nullptr, message, "Dorvane", wxOK | wxICON_ERROR).ShowModal();
}

} // namespace

void setFilePrompt(FilePrompt p) { prompt = std::move(p); }
void resetFilePrompt() { prompt = askWithDialog; }

OpenResult fOpen(wxString path)
{
    DialogProgress progress;
    const FileResult result = loadContactFile(path, &progress);
    if (!result.ok) {
        showError(wxString::Format("Could not open \"%s\".\n\n%s", path, result.error));
        // Reads empty input, so that contacts from before or from a half-read file do not stay
        // under the failed path.
        readContacts({});
    }
    getApp()->history.AddFileToHistory(path);
    return result.ok ? OpenResult::Read : result.missing ? OpenResult::Missing : OpenResult::Failed;
}

bool fSave(wxString path)
{
    DialogProgress progress;
    const FileResult result = saveContactFile(path, &progress);
    if (!result.ok && !result.stopped)
        showError(wxString::Format("Could not save \"%s\".\n\n%s", path, result.error));
    // A save the user stopped shows no message but still returns false, so fileSave keeps the old
    // current file.
    return result.ok;
}

int fileOpen()
{
    const wxString path = prompt(false);
    if (path.empty())
        return 1;
    getApp()->currentFile = currentFileAfter(fOpen(path), path);
    return 0;
}

int fileSave()
{
    const wxString path = prompt(true);
    if (path.empty() || !fSave(path))
        return 1;
    getApp()->currentFile = path;
    return 0;
}

/*
 * Opens and saves the program's own contact files and keeps the session in step with them.
 * fileOpen and fileSave ask for a path and pass it to fOpen and fSave, which do the work and show
 * or hand back the errors. Both record the file's identity in the session, and fSaveCurrent
 * compares it with the file on disk before writing over it. The sync file is told of each open and
 * of each successful save.
 */
#include "fileio.h"

#include "Person.h"
#include "contactfile.h"
#include "dlgProgress.h"
#include "session.h"
#include "syncfile.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

const char wildcard[] = wxTRANSLATE("Dorvane files (*.dvn)|*.dvn");

wxString askWithDialog(bool save)
{
    const wxFileName proposed(save ? saveProposal() : wxString());
    wxFileDialog dialog(nullptr, save ? _("Save file") : _("Open a file"), proposed.GetPath(),
                        proposed.GetFullName(), wxGetTranslation(wildcard),
                        save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

FilePrompt prompt = askWithDialog;

void showError(const wxString& message)
{
    wxMessageDialog(nullptr, message, "Dorvane", wxOK | wxICON_ERROR).ShowModal();
}

} // namespace

wxString saveProposal()
{
    if (session()->currentFile.empty())
        return wxString();
    wxFileName name(session()->currentFile);
    // A relative name such as "a.dvn" has no folder part, so it is made absolute to give the save
    // dialog a folder to start in.
    name.MakeAbsolute();
    return name.GetFullPath();
}

void setFilePrompt(FilePrompt p) { prompt = std::move(p); }
void resetFilePrompt() { prompt = askWithDialog; }

OpenResult fOpen(wxString path)
{
    DialogProgress progress;
    const FileResult result = loadContactFile(path, &progress);
    if (!result.ok) {
        showError(wxString::Format(_("Could not open \"%s\".\n\n%s"), path, result.error));
        readContacts({});
    }
    // The fields were all read; what the user would miss is said.
    if (result.ok && !result.warning.empty())
        wxMessageDialog(nullptr, result.warning, "Dorvane", wxOK | wxICON_WARNING).ShowModal();
    // The history entry and the identity are set after a failed open too.
    session()->history.AddFileToHistory(path);
    session()->fileIdentity = result.identity;
    if (result.ok)
        session()->syncFile->opened(path, People.records);
    else
        session()->syncFile->closed();
    if (result.ok)
        return result.stopped ? OpenResult::Stopped : OpenResult::Read;
    return result.missing ? OpenResult::Missing : OpenResult::Failed;
}

// With `failure` given, messages go into it instead of a box. A save the user stopped returns
// false and leaves no message, so callers must go by the return value.
bool fSave(wxString path, wxString* failure)
{
    DialogProgress progress;
    const FileResult result = saveContactFile(path, &progress);
    if (!result.ok && !result.stopped) {
        const wxString message = wxString::Format(_("Could not save \"%s\".\n\n%s"), path, result.error);
        if (failure)
            *failure = message;
        else
            showError(message);
    }
    if (result.ok) {
        session()->fileIdentity = result.identity;
        // The contacts are saved; only what the next sync knows of them is at stake.
        wxString error;
        // A sync file that could not be written does not change the result: the function still
        // returns true, with the error in `failure` or in a warning box.
        if (!session()->syncFile->saved(path, People.records, error)) {
            if (failure)
                *failure = error;
            else
                wxMessageDialog(nullptr, error, "Dorvane", wxOK | wxICON_WARNING).ShowModal();
        }
    }
    return result.ok;
}

bool fSaveCurrent(const wxString& path)
{
    // A file that is gone loses nothing by being written again; one that
    // another program wrote (or made, where there was none) would lose its
    // contacts.
    const FileIdentity now = fileIdentityOf(path);
    // The question comes up only for a file that exists and differs from the identity kept by the
    // last open or save. No is the default button, and any answer but Yes leaves the file as it
    // is.
    if (now.exists && now != session()->fileIdentity &&
        wxMessageDialog(nullptr,
                        wxString::Format(_("\"%s\" was changed by another program since it was opened. Replace it "
                                           "with the contacts shown here?"),
                                         path),
                        "Dorvane", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)
                .ShowModal() != wxID_YES)
        return false;
    return fSave(path);
}

// Returns 1 only when the prompt was cancelled, and `result` is then left untouched. A file that
// failed to open still gives 0, so the outcome must be read from `result`.
int fileOpen(OpenResult* result)
{
    const wxString path = prompt(false);
    if (path.empty())
        return 1;
    const OpenResult opened = fOpen(path);
    session()->currentFile = currentFileAfter(opened, path);
    if (result)
        *result = opened;
    return 0;
}

SaveTarget completeSaveName(const wxString& typed, const wxString& extension)
{
    SaveTarget target{typed};
    // A name typed without an extension gets the one of the filter.
    if (!typed.empty() && !wxFileName(typed).HasExt())
        target.path += extension;
    // The prompt has already asked about the name as typed, so only a changed name needs a new
    // question: "list" with ".csv" becomes "list.csv" and asks if that exists. "list.v2" counts as
    // having an extension and stays.
    target.askToReplace = target.path != typed && wxFileName::Exists(target.path);
    return target;
}

bool confirmReplace(const wxString& path)
{
    return wxMessageDialog(nullptr, wxString::Format(_("\"%s\" already exists.\n\nDo you want to replace it?"), path),
                           "Dorvane", wxYES_NO | wxICON_QUESTION)
               .ShowModal() == wxID_YES;
}

int fileSave()
{
    for (;;) {
        const SaveTarget target = completeSaveName(prompt(true));
        if (target.path.empty())
            return 1;
        // A file the user did not name is replaced only on Yes; otherwise the prompt asks again.
        if (target.askToReplace && !confirmReplace(target.path))
            continue;
        if (!fSave(target.path))
            return 1;
        // Set only after the save succeeded, so a failed or stopped one leaves the session on its
        // earlier file.
        session()->currentFile = target.path;
        session()->history.AddFileToHistory(target.path);
        return 0;
    }
}

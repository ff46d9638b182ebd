// Opening and saving contact files from the user interface: the file
// prompts, the progress dialog, the recent-file list and the error boxes.
#pragma once

#include <wx/string.h>

#include <functional>

// Asks the user for a file: to open one (save = false) or to save one
// (save = true). Returns the path, or an empty string when the user
// cancelled. Tests replace the toolkit's file dialog with their own answer.
using FilePrompt = std::function<wxString(bool save)>;
void setFilePrompt(FilePrompt prompt);
void resetFilePrompt();
// What the save prompt proposes: the current file, its folder and name;
// empty for a list never saved.
wxString saveProposal();

enum class OpenResult {
    Read,    // the file was read
    Stopped, // the user stopped the read: the store holds part of the file
    Missing, // there is no such file: the store is empty, a save creates it
    Failed,  // the file exists but could not be read: the store is empty
};

// Replaces the store with the file and adds the path to the recent-file
// list. A file that cannot be read is reported in an error box and leaves
// an empty store.
OpenResult fOpen(wxString path);
// The current file after fOpen(path) gave `result`: the path, unless the
// store does not hold the file (it could not be read, or the user stopped
// the read): a later save would replace the file with what the store holds,
// so the list becomes a new one instead.
inline wxString currentFileAfter(OpenResult result, const wxString& path)
{
    return result == OpenResult::Failed || result == OpenResult::Stopped ? wxString() : path;
}
// Whether the contacts differ from any file after fOpen gave `result`: part
// of a file is unsaved work, so that closing asks before it is lost.
inline bool modifiedAfter(OpenResult result) { return result == OpenResult::Stopped; }
// Writes the store to the file; a failure is reported in an error box (or,
// when `failure` is given, there) and leaves the file as it was. Returns
// whether the file was written.
bool fSave(wxString path, wxString* failure = nullptr);
// Writes the store to the current file, as Save does. When another program
// changed the file since it was opened or saved here, asks first whether to
// replace it; No (the default) writes nothing. Returns whether the file was
// written.
bool fSaveCurrent(const wxString& path);
// Asks for a file and opens it, making it the current file (see
// currentFileAfter): 0 when a file was chosen, 1 when the user chose nothing.
// `result`, when given, receives what fOpen gave.
int fileOpen(OpenResult* result = nullptr);

// A name typed in the save prompt, completed: the path a save writes, and
// whether that path must still be confirmed before it is replaced (the
// prompt itself confirms only the name as typed).
struct SaveTarget {
    wxString path;
    bool askToReplace = false;
};
// Adds `extension` to a name typed without one; the completed name must be
// confirmed when it names an existing file that was not typed as such.
SaveTarget completeSaveName(const wxString& typed, const wxString& extension = ".dvn");
// Asks whether to replace the existing file `path`; only Yes replaces.
bool confirmReplace(const wxString& path);

// Asks for a file and saves to it, making it the current file: 0 when the
// file was written, 1 when the user chose nothing or the write failed. When
// the completed name replaces a file the user did not name, it asks first;
// No returns to the prompt.
int fileSave();

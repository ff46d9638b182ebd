// Recovery copies: the unsaved contacts of a list, kept in the user's own
// state folder while the list is modified, so that a program that is ended or
// crashes loses at most the last few minutes of work. Each copy is written
// crash-safe and is named after the file of its list.
#pragma once

#include "safefile.h"

#include <wx/string.h>

#include <string>
#include <vector>

// The folder of the recovery copies: the program's state folder
// (statefolder.h); empty when no home is known.
std::string recoveryFolder();

// The recovery copy of the list of `listPath` (empty for a list without a
// file) written by this process in that folder.
std::string recoveryPath(const wxString& listPath);

// The second place of a copy, for a program that must end while the state
// folder cannot take it (full, refused): ".NAME.recovery" beside the list's
// file. Empty for a list without a file.
std::string recoveryPathBeside(const wxString& listPath);

// Writes the store as the recovery copy `copyPath` (one of the two above)
// of the list of `listPath`, with the identity its file had when it was
// opened or saved. The copy is readable by this user alone, and written
// without following a link that stands at its name.
bool writeRecoveryCopy(const std::string& copyPath, const wxString& listPath, const FileIdentity& identity,
                       wxString& error);

struct RecoveryCopy {
    std::string path;      // the copy itself
    wxString listPath;     // the file of its list; empty for a list without one
    FileIdentity identity; // that file's identity when the list was opened or saved
    long long written = 0; // when the copy was written (seconds since 1970)
};

// The recovery copies that no running program is keeping, newest first:
// those in the state folder, and those of this user beside the files
// `listFiles` (the files a last run may have had open).
std::vector<RecoveryCopy> leftRecoveryCopies(const std::vector<wxString>& listFiles = {});

// Replaces the store with the contacts of the copy; false with the reason
// when it cannot be read.
bool readRecoveryCopy(const RecoveryCopy& copy, wxString& error);

// Removes the copy at `path`; a link there is removed, not followed.
void removeRecoveryCopy(const std::string& path);

// Recovery copies: the unsaved contacts of a list, kept in the user's state
// folder while the list is modified, so that a program that is ended or
// crashes loses at most the last few minutes of work. Each copy is written
// crash-safe and is named after the file of its list.
#pragma once

#include "safefile.h"

#include <wx/string.h>

#include <string>
#include <vector>

// The folder of the recovery copies: dorvane under $XDG_STATE_HOME, or
// under ~/.local/state where that is not set.
std::string recoveryFolder();

// The recovery copy of the list of `listPath` (empty for a list without a
// file) written by this process.
std::string recoveryPath(const wxString& listPath);

// Writes the store as the recovery copy `copyPath` of the list of
// `listPath`, with the identity its file had when it was opened or saved.
bool writeRecoveryCopy(const std::string& copyPath, const wxString& listPath, const FileIdentity& identity,
                       wxString& error);

struct RecoveryCopy {
    std::string path;      // the copy itself
    wxString listPath;     // the file of its list; empty for a list without one
    FileIdentity identity; // that file's identity when the list was opened or saved
    long long written = 0; // when the copy was written (seconds since 1970)
};

// The recovery copies that no running program is keeping, newest first.
std::vector<RecoveryCopy> leftRecoveryCopies();

// Replaces the store with the contacts of the copy; false with the reason
// when it cannot be read.
bool readRecoveryCopy(const RecoveryCopy& copy, wxString& error);

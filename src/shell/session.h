// The program's state that outlives any window: the contact file open now,
// the clipboard format, the print settings and fonts, the settings store and
// the recent-file list. The application object holds it; the windows reach
// it through session(), so that none of them needs the application object.
#pragma once

#include "safefile.h"
#include "settings.h"

#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/filehistory.h>
#include <wx/font.h>
#include <wx/window.h>

class SyncFile;

class Session {
public:
    virtual ~Session() = default;

    Settings settings() { return Settings(*settingsStore); }
    // The changes of the list were saved or discarded: the recovery copy
    // holds nothing left to restore.
    virtual void dropRecoveryCopy() = 0;

    // The main window while it exists: the owner of the progress dialog.
    wxWindow* mainWindow = nullptr;
    wxDataFormat clipFormat; // contacts on the clipboard
    wxString currentFile;    // the contact file open now; empty for a new list
    // The current file as last read or written here.
    FileIdentity fileIdentity;
    wxPrintDialogData printSettings;
    wxConfigBase* settingsStore = nullptr; // also holds the recent-file list under "/rfl"
    wxFileHistory history{9, wxID_FILE1};
    float marginTop = 1.0f, marginBottom = 1.0f, marginLeft = 1.0f, marginRight = 1.0f; // inches
    wxFont labelFont;                                                                   // printed field labels
    wxFont valueFont;                                                                   // printed field values
    // The current file's sync state, kept in step with its saves; the
    // application object owns it.
    SyncFile* syncFile = nullptr;
};

// The session of the running program; nullptr while there is none.
Session* session();

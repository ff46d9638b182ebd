// The application object: the program's state that outlives any window,
// start-up and shutdown.
#pragma once

#include "safefile.h"
#include "settings.h"

#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/filehistory.h>
#include <wx/font.h>

#include <memory>

class Mainwnd;

class DorvaneApp : public wxApp {
public:
    bool OnInit() override;
    // Leaves copied contacts to the desktop's clipboard manager.
    int OnExit() override;
    ~DorvaneApp() override;

    // Start-up before the main window: clipboard format, print settings and
    // fonts, the settings store and the recent-file list.
    void initState();
    // Creates the main window, which opens the file named on the command line.
    Mainwnd* createMainWindow();
    // Shutdown: writes the recent-file list and releases the settings store.
    void releaseState();

    Settings settings() { return Settings(*settingsStore); }

    wxDataFormat clipFormat; // contacts on the clipboard
    wxString currentFile;    // the contact file open now; empty for a new list
    bool modified = false;   // the contacts differ from the file
    // The current file as last read or written here.
    FileIdentity fileIdentity;
    wxPrintDialogData printSettings;
    wxConfigBase* settingsStore = nullptr; // also holds the recent-file list under "/rfl"
    wxFileHistory history{9, wxID_FILE1};
    float marginTop = 1.0f, marginBottom = 1.0f, marginLeft = 1.0f, marginRight = 1.0f; // inches
    wxFont labelFont;                                                                   // printed field labels
    wxFont valueFont;                                                                   // printed field values
};

DorvaneApp* getApp();

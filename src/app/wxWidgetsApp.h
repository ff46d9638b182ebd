// The application object: the program's state that outlives any window,
// start-up and shutdown.
#pragma once

#include "safefile.h"
#include "settings.h"
#include "syncfile.h"

#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/filehistory.h>
#include <wx/font.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class Mainwnd;
class Person;

class DorvaneApp : public wxApp {
public:
    bool OnInit() override;
    // Leaves copied contacts to the desktop's clipboard manager.
    int OnExit() override;
    ~DorvaneApp() override;
    // Notes the contacts before each command that adds contacts (paste,
    // import), so that one that fails part way can be taken back.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // The last resort for an exception that a command let escape (running
    // out of memory, mostly): the command fails with a message, anything it
    // added is taken back, and the program goes on.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    // Start-up before the main window: clipboard format, print settings and
    // fonts, the settings store and the recent-file list.
    void initState();
    // Creates the main window, which opens the file named on the command line.
    Mainwnd* createMainWindow();
    // Shutdown: writes the recent-file list and releases the settings store.
    void releaseState();

    // Recovery copies (recovery.h). While the list is modified, keeps its
    // recovery copy up to date; once it is not (saved, or the changes
    // discarded), removes it. Runs every few minutes. A copy that cannot be
    // written is said in the main window's status bar until one can; false
    // with the reason in `why`.
    bool keepRecoveryCopy(wxString* why = nullptr);
    // The same for a program that ends now: a copy that the state folder
    // cannot take goes beside the list's file, and standard error says so.
    void keepRecoveryCopyAtEnd();
    // Removes this run's recovery copy: the changes were saved or discarded.
    void dropRecoveryCopy();
    // Offers to restore the changes of a run that ended without saving them,
    // into the window `frame`; true when a list was restored.
    bool offerRecovery(Mainwnd* frame);
    // SIGTERM, SIGINT and SIGHUP: keeps unsaved changes in a recovery copy
    // and ends the program.
    void endBySignal(int signal);

    Settings settings() { return Settings(*settingsStore); }

    wxDataFormat clipFormat; // contacts on the clipboard
    wxString currentFile;    // the contact file open now; empty for a new list
    bool modified = false;   // the contacts differ from the file
    // The current file as last read or written here.
    FileIdentity fileIdentity;
    std::string recoveryCopy; // the recovery copy this run wrote; empty when none
    wxString recoveryProblem; // why the last recovery copy could not be written; empty when it could
    bool endingBySignal = false;
    SyncFile syncFile; // the current file's sync state, kept in step with its saves
    wxPrintDialogData printSettings;
    wxConfigBase* settingsStore = nullptr; // also holds the recent-file list under "/rfl"
    wxFileHistory history{9, wxID_FILE1};
    float marginTop = 1.0f, marginBottom = 1.0f, marginLeft = 1.0f, marginRight = 1.0f; // inches
    wxFont labelFont;                                                                   // printed field labels
    wxFont valueFont;                                                                   // printed field values

private:
    void onRecoveryTimer(wxTimerEvent& event);
    // Shows why recovery copies cannot be written (empty: they can), once.
    void showRecoveryProblem(const wxString& problem);
    // Puts the store back as it was before the command that failed.
    void takeBackFailedCommand();

    // The store before the command that adds contacts, while it runs, and
    // after it failed until it is taken back.
    mutable std::vector<Person*> contactsBeforeCommand;
    mutable bool modifiedBeforeCommand = false;
    mutable bool insideAddingCommand = false;
    mutable bool addingCommandFailed = false;

    wxTimer recoveryTimer;
};

DorvaneApp* getApp();

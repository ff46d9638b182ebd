// The application object: the program's state that outlives any window,
// start-up and shutdown.
#pragma once

#include "history.h"
#include "session.h"
#include "syncfile.h"

#include <wx/app.h>
#include <wx/timer.h>

class Mainwnd;

// Whether the contacts differ from the file, as the history keeps it: read
// here, written only through the history.
struct ModifiedFlag {
    operator bool() const { return ::history().modified(); }
};

class DorvaneApp : public wxApp, public Session {
public:
    DorvaneApp() { syncFile = &syncFileStore; }
    bool OnInit() override;
    // Leaves copied contacts to the desktop's clipboard manager.
    int OnExit() override;
    ~DorvaneApp() override;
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
    void dropRecoveryCopy() override;
    // Offers to restore the changes of a run that ended without saving them,
    // into the window `frame`; true when a list was restored.
    bool offerRecovery(Mainwnd* frame);
    // SIGTERM, SIGINT and SIGHUP: keeps unsaved changes in a recovery copy
    // and ends the program.
    void endBySignal(int signal);

    ModifiedFlag modified;
    std::string recoveryCopy; // the recovery copy this run wrote; empty when none
    wxString recoveryProblem; // why the last recovery copy could not be written; empty when it could
    bool endingBySignal = false;
    SyncFile syncFileStore; // the current file's sync state, kept in step with its saves (see Session)

private:
    void onRecoveryTimer(wxTimerEvent& event);
    // Shows why recovery copies cannot be written (empty: they can), once.
    void showRecoveryProblem(const wxString& problem);

    wxTimer recoveryTimer;
};

DorvaneApp* getApp();

#include "wxWidgetsApp.h"

#include "MyList.h"
#include "Person.h"
#include "artwork.h"
#include "clipboard.h"
#include "language.h"
#include "recovery.h"
#include "terminal.h"
#include "wxWidgetsFrame.h"

#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include <unistd.h>

namespace {

// How often the recovery copy of a modified list is brought up to date: a
// crash, a SIGKILL or a power cut loses at most the changes of this time.
constexpr int recoveryMinutes = 2;

void setModified() { ::history().markChanged(); }

void onTerminationSignal(int signal) { getApp()->endBySignal(signal); }

// Counts the modal dialogs open, which a signal cannot return to.
class ModalDialogs : public wxModalDialogHook {
public:
    int open = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++open;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { --open; }
};

ModalDialogs modalDialogs;

} // namespace

namespace {

// The splash picture in the screen's own pixels: at 2x scale the large one,
// shown at the size of the small one.
wxBitmap splashPicture(wxWindow* window)
{
    const double scale = window->GetDPIScaleFactor();
    wxBitmap picture = loadBundle("splash").GetBitmap(wxSize(480, 320) * scale);
    picture.SetScaleFactor(scale);
    return picture;
}

} // namespace

DorvaneApp* getApp() { return static_cast<DorvaneApp*>(wxApp::GetInstance()); }

bool DorvaneApp::OnInit()
{
    // The toolkit calls these from its event loop, not at the moment the
    // signal arrives, so they may write files and close windows.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, onTerminationSignal);
    modalDialogs.Register();
    useUserLanguage();
    initState();
    Mainwnd* frame = createMainWindow();

    auto* splash = new wxSplashScreen(splashPicture(frame), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 2500, nullptr,
                                      wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSIMPLE_BORDER | wxSTAY_ON_TOP);
    // The desktop maps and paints a window only from the event loop: let it
    // do so once, so that the picture stands during the pause.
    for (int i = 0; i < 10; ++i) {
        Yield(true);
        splash->Update();
        wxMilliSleep(10);
    }
    wxSleep(2);

    frame->Show(true);
    SetTopWindow(frame);
    offerRecovery(frame);
    return true;
}

int DorvaneApp::OnExit()
{
    // Closed as the user closes it, the changes were saved or discarded.
    if (!endingBySignal)
        dropRecoveryCopy();
    modalDialogs.Unregister();
    keepClipboardAfterExit();
    return wxApp::OnExit();
}

DorvaneApp::~DorvaneApp() { releaseState(); }

void DorvaneApp::initState()
{
    clipFormat = wxDataFormat("dorvane");
    currentFile.clear();
    ::history().startFresh(true);
    fileIdentity = FileIdentity();
    recoveryCopy.clear();
    recoveryProblem.clear();
    endingBySignal = false;
    People_setModifiedHook(setModified);
    Unbind(wxEVT_TIMER, &DorvaneApp::onRecoveryTimer, this, recoveryTimer.GetId());
    recoveryTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &DorvaneApp::onRecoveryTimer, this, recoveryTimer.GetId());
    recoveryTimer.Start(recoveryMinutes * 60 * 1000);
    printSettings = wxPrintDialogData();
    printSettings.EnableSelection(false);
    printSettings.EnablePageNumbers(false);
    printSettings.EnableHelp(false);
    printSettings.EnablePrintToFile(false);
    marginTop = marginBottom = marginLeft = marginRight = 1.0f;
    labelFont = wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    valueFont = wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);

    // One configuration object holds every setting, so that the recent-file
    // list, the view settings and the column widths never overwrite each
    // other: ~/.config/Dorvane.conf.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const long style = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;
    // The configuration cannot be written into a directory that does not exist yet.
    wxFileName::Mkdir(wxFileName(wxFileConfig::GetLocalFileName("Dorvane", style)).GetPath(), wxS_DIR_DEFAULT,
                      wxPATH_MKDIR_FULL);
    settingsStore = new wxFileConfig("Dorvane", "", "", "", style);
    while (history.GetCount() > 0)
        history.RemoveFileFromHistory(0);
    settings().loadHistory(history);
}

Mainwnd* DorvaneApp::createMainWindow()
{
    Mainwnd* frame = new Mainwnd(this, "Dorvane", wxPoint(50, 50), wxSize(670, 570), "mainWindow");
    frame->InitDialog();
    return frame;
}

void DorvaneApp::releaseState()
{
    recoveryTimer.Stop();
    if (!settingsStore)
        return;
    settings().saveHistory(history);
    delete settingsStore; // writes the file
    settingsStore = nullptr;
    People_setModifiedHook(nullptr);
}

bool DorvaneApp::keepRecoveryCopy(wxString* why)
{
    if (!modified) {
        dropRecoveryCopy();
        return true;
    }
    const std::string path = recoveryPath(currentFile);
    wxString error;
    if (!writeRecoveryCopy(path, currentFile, fileIdentity, error)) {
        // The older copy, if any, stays; the user learns that the newer
        // changes are not kept.
        showRecoveryProblem(error);
        if (why)
            *why = error;
        return false;
    }
    if (!recoveryCopy.empty() && recoveryCopy != path)
        removeRecoveryCopy(recoveryCopy);
    recoveryCopy = path;
    showRecoveryProblem(wxString());
    return true;
}

void DorvaneApp::keepRecoveryCopyAtEnd()
{
    wxString why;
    if (keepRecoveryCopy(&why))
        return;
    say(stderr, wxString::Format(_("dorvane: Unsaved changes cannot be kept for recovery: %s"), why));
    // The program ends now: the changes go beside their file rather than nowhere.
    const std::string beside = recoveryPathBeside(currentFile);
    if (beside.empty()) {
        say(stderr, _("dorvane: The changes to the new contact list are lost: it has no file to keep them beside."));
        return;
    }
    wxString error;
    if (!writeRecoveryCopy(beside, currentFile, fileIdentity, error)) {
        say(stderr, wxString::Format(
                        _("dorvane: The unsaved changes cannot be kept beside the contact file either: %s"), error));
        return;
    }
    // The copy beside the file is the newer one.
    if (!recoveryCopy.empty() && recoveryCopy != beside)
        removeRecoveryCopy(recoveryCopy);
    recoveryCopy = beside;
    say(stderr, wxString::Format(_("dorvane: The unsaved changes were kept in %s instead."),
                                 wxString(beside.c_str(), wxConvFile)));
}

void DorvaneApp::showRecoveryProblem(const wxString& problem)
{
    if (problem == recoveryProblem)
        return; // said once, not at every try
    recoveryProblem = problem;
    if (auto* frame = dynamic_cast<Mainwnd*>(GetTopWindow()))
        frame->showRecoveryProblem(problem);
}

void DorvaneApp::dropRecoveryCopy()
{
    if (!recoveryCopy.empty())
        removeRecoveryCopy(recoveryCopy);
    recoveryCopy.clear();
    // Nothing unsaved is left to keep.
    showRecoveryProblem(wxString());
}

void DorvaneApp::onRecoveryTimer(wxTimerEvent&) { keepRecoveryCopy(); }

bool DorvaneApp::offerRecovery(Mainwnd* frame)
{
    // A run that had to end without room in the state folder kept its copy
    // beside its file: the file open now or one of the recent ones.
    std::vector<wxString> files;
    if (!currentFile.empty())
        files.push_back(currentFile);
    for (size_t i = 0; i < history.GetCount(); ++i)
        files.push_back(history.GetHistoryFile(i));
    for (const RecoveryCopy& copy : leftRecoveryCopies(files)) {
        const wxString list = copy.listPath.empty() ? _("a new contact list") : "\"" + copy.listPath + "\"";
        const int answer =
            wxMessageDialog(nullptr,
                            wxString::Format(_("Dorvane was closed with unsaved changes to %s. Restore them?"), list),
                            "Dorvane", wxYES_NO | wxICON_QUESTION)
                .ShowModal();
        // Only No gives the changes up; a question dismissed with Escape or
        // closed keeps the copy to be offered again at the next start.
        if (answer == wxID_NO)
            removeRecoveryCopy(copy.path);
        if (answer != wxID_YES)
            continue;
        wxString error;
        if (!readRecoveryCopy(copy, error)) {
            wxMessageDialog(nullptr, wxString::Format(_("Could not restore the changes to %s.\n\n%s"), list, error),
                            "Dorvane", wxOK | wxICON_ERROR)
                .ShowModal();
            continue;
        }
        // The restored list is unsaved work on its own file; a Save there
        // asks first when another program changed the file meanwhile.
        currentFile = copy.listPath;
        fileIdentity = copy.identity;
        frame->contactList()->refreshItems();
        ::history().markChanged();
        // The copy is this run's own now; it goes once a newer one is
        // written, and stays while the state folder cannot take one.
        recoveryCopy = copy.path;
        keepRecoveryCopy();
        // One list at a time: other copies are offered at the next start.
        return true;
    }
    return false;
}

void DorvaneApp::endBySignal(int)
{
    if (endingBySignal)
        return;
    endingBySignal = true;
    keepRecoveryCopyAtEnd();
    wxWindow* top = GetTopWindow();
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (top && loop && loop->IsMain() && !loop->IsYielding() && modalDialogs.open == 0) {
        // The window closes without its questions, and the program ends as
        // it does when closed.
        top->Destroy();
        ExitMainLoop();
        return;
    }
    // Inside a dialog or a long command, which cannot be returned to: end
    // here, leaving no temporary file and the settings written.
    AtomicFileWriter::abandonAll();
    releaseState();
    ::_exit(0);
}

namespace {

// What the exception being handled says, for the user; `unknown` where it
// says nothing. Called inside a handler only.
wxString reasonOfCurrentException(const wxString& unknown)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return wxSysErrorMsgStr(ENOMEM);
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return unknown;
    }
}

} // namespace

bool DorvaneApp::OnExceptionInMainLoop()
{
    const wxString why = reasonOfCurrentException(_("An unknown error occurred."));
    // Without a window there is nothing left to go on with.
    if (!GetTopWindow())
        return false;
    wxMessageDialog(nullptr, _("The command could not be finished.") + "\n\n" + why, "Dorvane", wxOK | wxICON_ERROR)
        .ShowModal();
    return true;
}

void DorvaneApp::OnUnhandledException()
{
    const wxString why = reasonOfCurrentException(_("an unknown error"));
    keepRecoveryCopyAtEnd();
    std::fprintf(stderr, "%s\n",
                 static_cast<const char*>(wxString::Format(_("dorvane: the program had to end: %s"), why).utf8_str()));
}

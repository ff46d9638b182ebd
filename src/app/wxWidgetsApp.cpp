#include "wxWidgetsApp.h"

#include "Person.h"
#include "artwork.h"
#include "clipboard.h"
#include "wxWidgetsFrame.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/splash.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

void setModified() { getApp()->modified = true; }

} // namespace

DorvaneApp* getApp() { return static_cast<DorvaneApp*>(wxApp::GetInstance()); }

bool DorvaneApp::OnInit()
{
    initState();
    Mainwnd* frame = createMainWindow();

    auto* splash = new wxSplashScreen(loadBitmap("splash"), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 2500, nullptr,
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
    return true;
}

int DorvaneApp::OnExit()
{
    keepClipboardAfterExit();
    return wxApp::OnExit();
}

DorvaneApp::~DorvaneApp() { releaseState(); }

void DorvaneApp::initState()
{
    clipFormat = wxDataFormat("dorvane");
    currentFile.clear();
    modified = false;
    People_setModifiedHook(setModified);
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
    if (!settingsStore)
        return;
    settings().saveHistory(history);
    delete settingsStore; // writes the file
    settingsStore = nullptr;
    People_setModifiedHook(nullptr);
}

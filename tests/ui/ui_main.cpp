// The test program of the windows: a fresh home directory for the process,
// the application object, and every assertion of the toolkit or unexpected
// modal dialog turned into a test failure instead of a hang.
#include "ui_fixture.h"

#include <wx/log.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(TestApp);

namespace {

// Fails the test on any modal dialog that no wxTEST_DIALOG expected, and
// closes it at once so that nothing waits for a user.
class UnexpectedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (RealModal::allows(dialog))
            return wxID_NONE;
        wxString what = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            what = box->GetMessage();
        ADD_FAILURE() << "unexpected dialog: " << what;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class FailOnLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level <= wxLOG_Warning)
            ADD_FAILURE() << "logged: " << msg;
    }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": " << cond << " " << msg;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    char home[] = "/tmp/dorvane-ui-XXXXXX";
    if (!::mkdtemp(home))
        return 2;
    ::setenv("HOME", home, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (std::string(home) + "/.local/state").c_str(), 1);

    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 2;
    wxSetAssertHandler(failOnAssert);
    // Messages the toolkit logs are failures: the program reports its own errors.
    delete wxLog::SetActiveTarget(new FailOnLog);
    UnexpectedDialogs guard;
    guard.Register();

    const int result = RUN_ALL_TESTS();

    guard.Unregister();
    wxEntryCleanup();
    std::system((std::string("rm -rf '") + home + "'").c_str());
    return result;
}

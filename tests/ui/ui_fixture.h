// Running the program's windows inside a test: the application object is
// created once per test process (each test runs in a process of its own,
// with a fresh home directory), and a fixture starts and stops the main
// window as the program does.
#pragma once

#include "MyList.h"
#include "Person.h"
#include "contactfile.h"
#include "dlgProgress.h"
#include "fileio.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The test program's application object: the real one, with the deletion
// of closed windows made reachable.
class TestApp : public DorvaneApp {
public:
    void deletePending() { DeletePendingObjects(); }
};

// Lets events run until `done` holds or `ms` milliseconds have passed.
bool waitFor(const std::function<bool()>& done, int ms = 5000);
// Lets pending events run.
void settle();
// Moves the pointer to `screenPoint`, inside `watched`, and waits until
// `watched` (or a window in it) has seen it there. The display sends its
// events in order, so every event of what was done before (a click, say)
// has been handled by then, or dropped; false when it never arrived.
bool pointerSeen(wxWindow* watched, const wxPoint& screenPoint);
// Gives `target` the keyboard and presses a key there, as the user does.
void press(wxWindow* target, int key, int modifiers = wxMOD_NONE);

// The directory that is HOME for this test process.
std::string testHome();
// A path for a file of this test, in a directory of its own.
std::string testFile(const std::string& name);
void writeFile(const std::string& path, const std::string& bytes);

// A contact for a test to add: UTF-8 texts in the editor's order, the
// birthday and the category. What is left out stays empty.
struct TestContact {
    const char* first = "";
    const char* last = "";
    const char* home = "";
    const char* cell = "";
    const char* web = "";
    const char* mail = "";
    const char* altMail = "";
    const char* address = "";
    const char* city = "";
    const char* country = "";
    const char* notes = "";
    bool birthday = false;
    int day = 0, month = 0, year = 0; // no date while the day is 0
    int category = 0;
};
// Appends the contact to the store, as the windows' tests all do; returns its index.
int addContact(const TestContact& c);
std::string readFile(const std::string& path);

// A contact file holding `n` contacts named "Name<i>", in order.
std::string contactsFile(int n, int sortIndex = 0, bool ascending = true);

// Answers a message box after checking that its text contains `text`.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(int answer, const wxString& text, const wxString& caption = "Dorvane")
        : answer_(answer), text_(text), caption_(caption)
    {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_NE(dialog->GetMessage().Find(text_), wxNOT_FOUND)
            << "message \"" << dialog->GetMessage() << "\" lacks \"" << text_ << '"';
        EXPECT_EQ(dialog->GetCaption(), caption_);
        return answer_;
    }
    wxString GetDefaultDescription() const override { return "a message box saying \"" + text_ + '"'; }

private:
    int answer_;
    wxString text_;
    wxString caption_;
};

// While one lives, dialogs of the given class run their modal loops for
// real, answered by nobody: for the tests that drive one with the mouse
// while it holds the pointer and keyboard as it does for the user.
class RealModal {
public:
    explicit RealModal(wxClassInfo* dialogClass, wxClassInfo* alsoClass = nullptr)
    {
        allowed = dialogClass;
        also = alsoClass;
    }
    ~RealModal() { allowed = also = nullptr; }
    RealModal(const RealModal&) = delete;
    RealModal& operator=(const RealModal&) = delete;
    static bool allows(wxDialog* dialog)
    {
        return (allowed && dialog->IsKindOf(allowed)) || (also && dialog->IsKindOf(also));
    }

private:
    static wxClassInfo* allowed;
    static wxClassInfo* also;
};

// While one lives, every loop above its threshold shows the progress window
// from its first item, however quick the loop: for the tests that look at it.
class ProgressAtOnce {
public:
    ProgressAtOnce() { DialogProgress::showAtOnce(true); }
    ~ProgressAtOnce() { DialogProgress::showAtOnce(false); }
    ProgressAtOnce(const ProgressAtOnce&) = delete;
    ProgressAtOnce& operator=(const ProgressAtOnce&) = delete;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program as if run with these arguments, and shows the main window.
    void start(const std::vector<std::string>& arguments = {});
    // Before start(): text sorts by its bytes rather than as a dictionary,
    // for tests of the order contact files have always had.
    static void sortByBytes();
    // Closes the main window and shuts the program's state down, as at exit.
    void stop();
    // stop(), then start() again with the same settings.
    void restart(const std::vector<std::string>& arguments = {});

    // Fills the store with `n` contacts "last<i> first<i>" (three digits)
    // and shows them, unmodified.
    void contacts(int n);

    // Sends a menu or tool command to the main window.
    void command(int id);
    // Lets the main window and its children compute their enabled states and texts.
    void updateUI();
    bool enabled(int id);

    // Column 0 ("last first") of every row.
    std::vector<wxString> names();
    std::vector<int> selectedRows();

    DorvaneApp* app = nullptr;
    Mainwnd* frame = nullptr;
    MyList* list = nullptr;
};

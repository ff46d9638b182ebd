// Cut, copy and paste of contacts, also between two running copies, and
// handing addresses to the desktop's mail program and browser.
#include "collation.h"
#include "clipboard.h"
#include "history.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/process.h>
#include <wx/stopwatch.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Transfer : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }

    void select(MyList* target, std::initializer_list<int> rows)
    {
        target->selectAll(false);
        for (int row : rows)
            target->Select(row);
    }

    void putText(const wxString& text)
    {
        wxClipboardLocker open;
        ASSERT_FALSE(!open);
        wxTheClipboard->SetData(new wxTextDataObject(text));
    }
};

// A process of the test's own, waited for while this one serves the clipboard.
class Peer : public wxProcess {
public:
    explicit Peer(std::vector<std::string> arguments) : args_(std::move(arguments))
    {
        std::vector<const char*> argv{DORVANE_CLIP_PEER};
        for (const std::string& a : args_)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        pid_ = wxExecute(argv.data(), wxEXEC_ASYNC, this);
    }
    ~Peer() override
    {
        if (!ended) {
            Kill(static_cast<int>(pid_), wxSIGKILL);
            waitFor([this] { return ended; });
        }
    }
    void OnTerminate(int, int status) override
    {
        ended = true;
        exitStatus = status;
    }
    void stop()
    {
        Kill(static_cast<int>(pid_), wxSIGTERM);
        waitFor([this] { return ended; });
    }

    bool ended = false;
    int exitStatus = -1;

private:
    std::vector<std::string> args_;
    long pid_;
};

// Another program that takes the clipboard, offering `bytes` as `target`
// (xclip), and that the test can stop, as a program that no longer answers.
class OtherOwner {
public:
    OtherOwner(const char* target, const std::string& bytes)
    {
        const std::string offered = testFile("offered");
        writeFile(offered, bytes);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(::open(offered.c_str(), O_RDONLY), 0);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            ::execlp("xclip", "xclip", "-selection", "clipboard", "-quiet", "-i", "-t", target,
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~OtherOwner()
    {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    OtherOwner(const OtherOwner&) = delete;
    OtherOwner& operator=(const OtherOwner&) = delete;

    void stopAnswering() { ::kill(pid_, SIGSTOP); }

private:
    pid_t pid_;
};

// What the desktop has for web and mail addresses: a recorder, or nothing.
enum class Handler { Recorder, None };

// Records what the desktop is asked to open: the desktop's launcher and
// xdg-open both reach a script that writes each argument on a line.
class Opener {
public:
    explicit Opener(Handler handler = Handler::Recorder)
    {
        const std::string dir = testHome() + "/opener";
        ::mkdir(dir.c_str(), 0755);
        log_ = dir + "/opened";
        ::unlink(log_.c_str());
        const std::string script = dir + "/xdg-open";
        writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_ + "'; done\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);
        const std::string apps = testHome() + "/.local/share/applications";
        std::system(("mkdir -p '" + apps + "' '" + testHome() + "/.config'").c_str());
        const char* const schemes[] = {"http", "https", "mailto"};
        std::string mimeapps;
        if (handler == Handler::None) {
            // Programs the system registers for the addresses count as none here.
            mimeapps = "[Removed Associations]\n";
            for (const char* scheme : schemes)
                mimeapps += std::string("x-scheme-handler/") + scheme + "=" + systemHandlers(scheme) + "\n";
        } else {
            writeFile(apps + "/rec.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                                                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                                                 "x-scheme-handler/mailto;\n");
            mimeapps = "[Default Applications]\n";
            for (const char* scheme : schemes)
                mimeapps += std::string("x-scheme-handler/") + scheme + "=rec.desktop\n";
        }
        writeFile(testHome() + "/.config/mimeapps.list", mimeapps);
    }

    // Every address opened so far, waiting until there are `count` of them.
    std::vector<std::string> opened(size_t count)
    {
        std::vector<std::string> lines;
        waitFor([&] {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines.size() >= count;
        });
        return lines;
    }

private:
    // The programs the system registers for the scheme, as `gio mime` lists them.
    static std::string systemHandlers(const std::string& scheme)
    {
        const std::string list = testHome() + "/handlers";
        std::system(("gio mime x-scheme-handler/" + scheme + " > '" + list + "' 2>/dev/null").c_str());
        std::ifstream in(list);
        std::string ids;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == '\t')
                ids += line.substr(1) + ";";
        return ids;
    }

    std::string log_;
};

// Answers the e-mail choice: `choice` 0 or 1, or -1 for Cancel.
class ExpectChoice : public wxExpectModalBase<wxSingleChoiceDialog, ExpectChoice> {
public:
    explicit ExpectChoice(int choice) : choice_(choice) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Dorvane");
        if (choice_ < 0)
            return wxID_CANCEL;
        dialog->SetSelection(choice_);
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the e-mail address choice"; }

private:
    int choice_;
};

} // namespace

TEST_F(Transfer, CopyAndPasteInOneCopy)
{
    contacts(3);
    select(list, {0, 2});
    command(wxID_COPY);
    EXPECT_TRUE(clipboardHasContacts());
    EXPECT_TRUE(enabled(ID_TOOL_PASTE));
    command(ID_TOOL_PASTE);
    EXPECT_EQ(names(), (std::vector<wxString>{"last000 first000", "last000 first000", "last001 first001",
                                              "last002 first002", "last002 first002"}));
    EXPECT_TRUE(app->modified);
    EXPECT_TRUE(selectedRows().empty());

    // Nothing selected copies no contacts: pasting that adds none and is no
    // step of its own.
    list->selectAll(false);
    command(wxID_COPY);
    command(wxID_PASTE);
    EXPECT_EQ(People_size(), 5);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Paste 2 Contacts\tCtrl+Z");
}

TEST_F(Transfer, CutCopiesThenRemovesWithoutAsking)
{
    contacts(4);
    select(list, {1, 2});
    command(wxID_CUT); // an unexpected question would fail the test
    EXPECT_EQ(names(), (std::vector<wxString>{"last000 first000", "last003 first003"}));
    EXPECT_TRUE(app->modified);

    // Ctrl+X in the list does the same; Ctrl+V in the window pastes.
    select(list, {0});
    list->SetFocus();
    settle();
    wxUIActionSimulator keys;
    keys.Char('X', wxMOD_CONTROL);
    ASSERT_TRUE(waitFor([&] { return People_size() == 1; }));
    command(wxID_PASTE);
    EXPECT_EQ(names(), (std::vector<wxString>{"last000 first000", "last003 first003"}));
}

TEST_F(Transfer, DialogListCopiesTheContactsItNames)
{
    contacts(5);
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "results", wxPoint(60, 60), wxSize(500, 400));
    auto* results = new MyList(dialog, 1211, wxPoint(0, 0), wxSize(480, 380), true);
    results->appendDialogRow(4);
    results->appendDialogRow(1);
    results->Select(0);
    results->copyItem();
    dialog->Destroy();
    static_cast<TestApp*>(app)->deletePending();
    command(wxID_PASTE);
    EXPECT_EQ(People_size(), 6);
    EXPECT_EQ(names()[5], "last004 first004") << "the contact in the row's ID column, not contact 0";
    EXPECT_EQ(names()[4], "last004 first004");
}

TEST_F(Transfer, PasteToolOnlyWhenTheClipboardOffersContacts)
{
    contacts(2);
    putText("Ann Lee, 555-1234");
    EXPECT_FALSE(enabled(ID_TOOL_PASTE));
    EXPECT_TRUE(enabled(wxID_PASTE)) << "the menu item stays enabled";
    command(wxID_PASTE);
    EXPECT_EQ(People_size(), 2) << "plain text pastes nothing";
    select(list, {1});
    command(ID_TOOL_COPY);
    EXPECT_TRUE(enabled(ID_TOOL_PASTE));
}

TEST_F(Transfer, PastingMoreThanAHundredShowsProgress)
{
    for (int n : {100, 101}) {
        contacts(n);
        list->selectAll(true);
        command(wxID_COPY);
        wxString title;
        auto look = [&](wxIdleEvent& event) {
            event.Skip();
            if (auto* dialog = wxWindow::FindWindowByName("dialog"))
                title = dialog->GetLabel();
        };
        wxTheApp->Bind(wxEVT_IDLE, look);
        command(wxID_PASTE);
        wxTheApp->Unbind(wxEVT_IDLE, look);
        static_cast<TestApp*>(app)->deletePending();
        EXPECT_EQ(People_size(), 2 * n);
        EXPECT_EQ(title, n > 100 ? "Pasting..." : "") << n;
        EXPECT_TRUE(frame->IsEnabled());
    }
}

// Two processes under one display: what one copies, the other pastes.
TEST_F(Transfer, ContactsMoveBetweenTwoRunningCopies)
{
    const std::string records = "Zo\xc3\xab|\xc3\x85ngstr\xc3\xb6m|1|2|z@x.org|||1|29|2|2004|Storgata 1|Troms\xc3\xb8|"
                                "Norge|two\nlines|2|"
                                "Bo|Berg||||||0|0|0|0||||\xe6\x9d\xb1\xe4\xba\xac|-1|";
    setDictionaryOrder(false);
    readContacts("0|1|2|" + records);
    list->refreshItems();
    list->selectAll(true);
    command(wxID_COPY);
    const std::string pasted = testFile("pasted.dvn");
    {
        Peer peer({"paste", pasted});
        ASSERT_TRUE(waitFor([&] { return peer.ended; }, 20000));
        EXPECT_EQ(peer.exitStatus, 0);
    }
    // The other copy pasted into an empty list and saved it unsorted.
    std::string sorted;
    writeContacts(sorted);
    EXPECT_EQ(readFile(pasted), sorted);

    // And back: the other copy copies a file's contacts, this one pastes them.
    putText("not contacts");
    ASSERT_FALSE(clipboardHasContacts());
    const std::string theirs = testFile("theirs.dvn");
    writeFile(theirs, "0|1|1|Cy|Cole|||c@y.org|||0|0|0|0|||||4|");
    Peer peer({"copy", theirs});
    ASSERT_TRUE(waitFor([&] { return clipboardHasContacts() || peer.ended; }, 20000));
    command(wxID_PASTE);
    EXPECT_EQ(names(), (std::vector<wxString>{"Berg Bo", "Cole Cy", wxString::FromUTF8("Ångström Zoë")}));
    EXPECT_EQ(People_getMail(1), "c@y.org");
    EXPECT_EQ(People_getIcon(1), 4);
    peer.stop();
}

TEST_F(Transfer, WebPagesOpenInTheBrowser)
{
    Opener opener;
    const std::pair<const char*, const char*> cases[] = {
        {"www.x.org", "http://www.x.org"},
        {"http://x", "http://x"},
        {"HTTPS://x", "HTTPS://x"},
        {"ftp://x", "http://ftp://x"},
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"javascript:alert(1)", "http://javascript:alert(1)"},
    };
    contacts(1);
    std::vector<std::string> expected;
    for (const auto& [page, address] : cases) {
        People_setWeb(page, 0);
        list->refreshItems();
        list->Select(0);
        command(ID_TOOL_WEB);
        expected.push_back(address);
        EXPECT_EQ(opener.opened(expected.size()), expected) << page;
    }
    People_setWeb("", 0);
    list->refreshItems();
    list->Select(0);
    wxTEST_DIALOG(command(ID_VISIT_WEB), ExpectMessage(wxID_OK, "The selected contact does not have a web page!"));
}

TEST_F(Transfer, MailGoesToTheChosenAddress)
{
    Opener opener;
    struct Case {
        const char* mail;
        const char* altMail;
        int choice;          // the answer to the choice: 0, 1, -1 Cancel; -2 not asked
        const char* address; // nullptr: nothing opened
    };
    const Case cases[] = {
        {"ann@x.org", "", -2, "mailto:ann@x.org"},
        {"", "alt@x.org", -2, "mailto:alt@x.org"},
        {"ann@x.org", "alt@x.org", 0, "mailto:ann@x.org"},
        {"ann@x.org", "alt@x.org", 1, "mailto:alt@x.org"},
        {"ann@x.org", "alt@x.org", -1, nullptr},
        {"a@b.org?attach=~/.ssh/id_rsa&bcc=e@x.org", "", -2,
         "mailto:a@b.org%3Fattach%3D%7E%2F.ssh%2Fid_rsa%26bcc%3De@x.org"},
    };
    contacts(1);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mail) + " / " + c.altMail);
        People_setMail(c.mail, 0);
        People_setaMail(c.altMail, 0);
        list->refreshItems();
        list->Select(0);
        if (c.choice == -2) {
            command(ID_SEND_MAIL);
        } else {
            wxTEST_DIALOG(command(ID_TOOL_MAIL), ExpectChoice(c.choice));
        }
        if (c.address)
            expected.push_back(c.address);
        EXPECT_EQ(opener.opened(expected.size()), expected);
    }
    People_setMail("", 0);
    People_setaMail("", 0);
    list->refreshItems();
    list->Select(0);
    wxTEST_DIALOG(command(ID_SEND_MAIL),
                  ExpectMessage(wxID_OK, "The selected contact does not have an e-mail address!"));
}

// A program that holds the clipboard and stops answering would hold every
// question about the clipboard for half a minute; the window never waits
// for it: not the paste tool's check, not Paste, not the exit.
TEST_F(Transfer, AClipboardOwnerThatDoesNotAnswerHoldsNothingUp)
{
    contacts(2);
    {
        OtherOwner owner("dorvane", "1|Zed|Other||||||0|0|0|0|||||0|");
        ASSERT_TRUE(waitFor([] { return clipboardHasContacts(); }, 10000)) << "the other program's contacts";
        owner.stopAnswering();
        wxStopWatch watch;
        for (int i = 0; i < 10; ++i)
            updateUI(); // as the window does every 300 ms
        EXPECT_TRUE(enabled(ID_TOOL_PASTE)) << "the last answer stands";
        EXPECT_LT(watch.Time(), 2000);
        watch.Start();
        wxTEST_DIALOG(command(wxID_PASTE),
                      ExpectMessage(wxID_OK, "The program that holds the clipboard does not answer, so nothing was "
                                             "pasted."));
        EXPECT_LT(watch.Time(), 5000);
        EXPECT_EQ(People_size(), 2);
        EXPECT_FALSE(app->modified);
    }

    // Our contacts on the clipboard; another program takes it and stops.
    select(list, {0});
    command(wxID_COPY);
    OtherOwner owner("UTF8_STRING", "some text");
    ASSERT_TRUE(waitFor([] { return !clipboardHasContacts(); }, 10000)) << "the other program never took the clipboard";
    owner.stopAnswering();
    wxStopWatch watch;
    for (int i = 0; i < 10; ++i)
        updateUI();
    EXPECT_FALSE(enabled(ID_TOOL_PASTE));
    keepClipboardAfterExit(); // nothing of ours left to keep, and the other program is not asked
    EXPECT_LT(watch.Time(), 2000);
}

// With no program that opens the address, the user is told so rather than
// left waiting for a window that never comes (xdg-open, which records here,
// would have been started in the background as if all was well).
TEST_F(Transfer, NoProgramForTheAddressIsSaid)
{
    Opener opener(Handler::None);
    contacts(1);
    People_setMail("ann@x.org", 0);
    People_setWeb("www.x.org", 0);
    list->refreshItems();
    list->Select(0);
    wxTEST_DIALOG(command(ID_SEND_MAIL),
                  ExpectMessage(wxID_OK, "No program of this desktop could open \"mailto:ann@x.org\"."));
    list->Select(0);
    wxTEST_DIALOG(command(ID_VISIT_WEB),
                  ExpectMessage(wxID_OK, "No program of this desktop could open \"http://www.x.org\"."));
}

TEST_F(Transfer, AboutNamesTheVersion)
{
    wxTEST_DIALOG(command(wxID_ABOUT), ExpectMessage(wxID_OK, "Dorvane 2.3\n\n", "About Dorvane"));
}

// Cut, copy and paste of contacts, also between two running copies, and
// handing addresses to the desktop's mail program and browser.
#include "collation.h"
#include "clipboard.h"
#include "clipboard_formats.h"
#include "details.h"
#include "history.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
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

// What another program reads from the clipboard as `target` (xclip), while
// this one serves it.
std::string readAs(const char* target)
{
    const std::string out = testFile("read");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::execlp("xclip", "xclip", "-selection", "clipboard", "-o", "-t", target, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    EXPECT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000)) << target;
    return readFile(out);
}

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
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4})) << "the pasted copies, each after its original";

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
    ProgressAtOnce atOnce;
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

// Other programs get the copied contacts as a vCard and as readable lines.
TEST_F(Transfer, OtherProgramsReadACopyAsVCardAndText)
{
    readContacts("0|1|3|"
                 "Zo\xc3\xab|Berg|22 55|917 55|zoe@x.org|||0|0|0|0|||||0|"
                 "Al|Ames||||||0|0|0|0|||||0|"
                 "Cy|Cole||||c@y.org||1|2|3|1990||||two\nlines|3|");
    list->refreshItems();
    select(list, {0, 1}); // Ames and Berg
    command(wxID_COPY);
    const std::string targets = readAs("TARGETS");
    for (const char* type : {"dorvane", "text/vcard", "UTF8_STRING", "text/plain", "text/plain;charset=utf-8"})
        EXPECT_NE(targets.find(std::string(type) + "\n"), std::string::npos) << type << " in\n" << targets;
    const std::string lines = "Al Ames\nZo\xc3\xab Berg <zoe@x.org>, 22 55, 917 55\n";
    for (const char* type : {"text/plain", "UTF8_STRING", "text/plain;charset=utf-8"})
        EXPECT_EQ(readAs(type), lines) << type;
    const std::string cards = readAs("text/vcard");
    EXPECT_EQ(cards.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u) << cards;
    EXPECT_NE(cards.find("FN:Zo\xc3\xab Berg\r\n"), std::string::npos) << cards;
    EXPECT_NE(cards.find("FN:Al Ames\r\n"), std::string::npos) << cards;
    EXPECT_EQ(cards.find("Cole"), std::string::npos) << "only the selected contacts";

    // Nothing selected offers our own empty copy alone.
    list->selectAll(false);
    command(wxID_COPY);
    EXPECT_EQ(readAs("TARGETS").find("text/"), std::string::npos);
}

TEST_F(Transfer, ATextLineHoldsWhatTheContactHas)
{
    struct Case {
        const char* record;
        const char* line;
    };
    const Case cases[] = {
        {"Ann|Lee|1|2|a@x.org|b@x.org||0|0|0|0|||||0|", "Ann Lee <a@x.org>, 1, 2"},
        {"Ann|Lee|||||||0|0|0|0|||||0|", "Ann Lee"},
        {"Ann||||b@x.org|||0|0|0|0|||||0|", "Ann <b@x.org>"},
        {"|Lee||2|||||0|0|0|0|||||0|", "Lee, 2"},
        {"Ann|Lee|||a@x.org|b@x.org|||0|0|0|0|||||0|", "Ann Lee <a@x.org>"},
        {"Ann|Lee||||b@x.org||0|0|0|0|||||0|", "Ann Lee <b@x.org>"},
        {"Ann|||||||0|0|0|0|||||0|", "Ann"},
    };
    for (const Case& c : cases) {
        readContacts(std::string("0|1|1|") + c.record);
        EXPECT_EQ(contactsAsText({0}), std::string(c.line) + "\n") << c.record;
    }
    EXPECT_EQ(contactsAsText({}), "");
    EXPECT_EQ(contactsAsVCard({}), "") << "no contacts, not all of them";
}

// A vCard another program copied pastes as Import reads it: one step, the
// new contacts selected.
TEST_F(Transfer, AVCardFromAnotherProgramPastesAsOneStep)
{
    contacts(2);
    const std::string cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ames;Al;;;\r\nFN:Al Ames\r\nEMAIL:al@x.org\r\n"
                              "ORG:Acme\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zorn;Zed;;;\r\nFN:Zed Zorn\r\nEND:VCARD\r\n";
    putText("before the other program");
    ASSERT_TRUE(waitFor([] { return !clipboardHasContacts(); }, 10000));
    {
        OtherOwner owner("text/vcard", cards);
        ASSERT_TRUE(waitFor([] { return clipboardHasContacts(); }, 10000)) << "the other program's vCard";
        EXPECT_TRUE(enabled(ID_TOOL_PASTE));
        command(wxID_PASTE);
    }
    EXPECT_EQ(names(), (std::vector<wxString>{"Ames Al", "last000 first000", "last001 first001", "Zorn Zed"}));
    EXPECT_EQ(People_getMail(0), "al@x.org");
    EXPECT_EQ(People_getDetails(0).organisation(), "Acme") << "kept as a detail, as Import keeps it";
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 3}));
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Paste 2 Contacts\tCtrl+Z");
    command(wxID_UNDO);
    EXPECT_EQ(People_size(), 2);

    // A vCard that holds no contact says so and changes nothing.
    putText("between the owners");
    ASSERT_TRUE(waitFor([] { return !clipboardHasContacts(); }, 10000));
    OtherOwner owner("text/vcard", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    ASSERT_TRUE(waitFor([] { return clipboardHasContacts(); }, 10000));
    wxTEST_DIALOG(command(wxID_PASTE), ExpectMessage(wxID_OK, "The contacts on the clipboard could not be read."));
    EXPECT_EQ(People_size(), 2);
}

// vCard and CSV files dropped on the window are imported together, as one
// step; one box tells what each brought.
TEST_F(Transfer, FilesDroppedOnTheWindowAreImportedAsOneStep)
{
    contacts(1);
    const std::string cards = testFile("two.vcf"), table = testFile("one.csv"), ours = testFile("ours.dvn");
    writeFile(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ames;Al;;;\r\nFN:Al Ames\r\nEND:VCARD\r\n"
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zorn;Zed;;;\r\nFN:Zed Zorn\r\nEND:VCARD\r\n");
    writeFile(table, "First Name,Last Name,E-mail Address\r\nBo,Berg,bo@x.org\r\n");
    writeFile(ours, contactsFile(1));
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr) << "the window takes dropped files";
    auto drop = [&](std::initializer_list<std::string> paths) {
        wxArrayString files;
        for (const std::string& p : paths)
            files.Add(wxString::FromUTF8(p));
        EXPECT_TRUE(target->OnDropFiles(20, 20, files));
    };

    wxTEST_DIALOG(
        {
            drop({cards, table});
            waitFor([] { return People_size() == 4; });
            settle();
        },
        ExpectMessage(wxID_OK, "From \"two.vcf\":\n2 contacts were added.\n\nFrom \"one.csv\":\n1 contact was added."));
    EXPECT_EQ(names(), (std::vector<wxString>{"Ames Al", "Berg Bo", "last000 first000", "Zorn Zed"}));
    EXPECT_EQ(People_getMail(1), "bo@x.org");
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Import\tCtrl+Z");
    command(wxID_UNDO);
    EXPECT_EQ(People_size(), 1);

    // A file it cannot import says why, and the others still come in.
    wxTEST_DIALOG(
        {
            drop({ours, cards});
            waitFor([] { return People_size() == 3; });
            settle();
        },
        ExpectMessage(wxID_OK, "open it with Open."));
    EXPECT_EQ(People_size(), 3);

    // Nor while a dialog holds the window.
    wxArrayString files;
    files.Add(wxString::FromUTF8(cards));
    frame->Disable();
    EXPECT_FALSE(target->OnDropFiles(20, 20, files));
    settle();
    frame->Enable();
    EXPECT_EQ(People_size(), 3);

    // Rows dragged out and let go over the window again add nothing.
    list->selectAll(true);
    wxArrayString own;
    own.Add(list->writeDragFile());
    EXPECT_FALSE(target->OnDropFiles(20, 20, own));
    settle(); // an unexpected box would fail the test
    EXPECT_EQ(People_size(), 3);
}

// Rows dragged out go as a vCard file of the selected contacts.
TEST_F(Transfer, RowsDraggedOutAreAVCardFile)
{
    readContacts("0|1|2|Al|Ames||||||0|0|0|0|||||0|Zed|Zorn/Oslo||||||0|0|0|0|||||0|");
    list->refreshItems();
    list->selectAll(false);
    EXPECT_EQ(list->writeDragFile(), "") << "nothing selected, nothing to drag";
    // A folder another user laid out where one named after the process
    // would go is not written into.
    const std::string trap = testFile("trap");
    ::mkdir(trap.c_str(), 0777);
    const std::string guessed =
        (wxFileName::GetTempDir() + wxString::Format("/dorvane-drag-%d", ::getpid())).ToStdString();
    ASSERT_EQ(::symlink(trap.c_str(), guessed.c_str()), 0);
    select(list, {1});
    const wxString one = list->writeDragFile();
    ::unlink(guessed.c_str());
    EXPECT_EQ(::rmdir(trap.c_str()), 0) << "the guessed folder was written into";
    EXPECT_TRUE(one.EndsWith("/Zed Zorn_Oslo.vcf")) << one;
    struct stat folder {};
    ASSERT_EQ(::stat(wxFileName(one).GetPath().fn_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the user's alone, in the temporary folder that is everybody's";
    const std::string card = readFile(one.ToStdString());
    EXPECT_EQ(card.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u) << card;
    EXPECT_NE(card.find("FN:Zed Zorn/Oslo\r\n"), std::string::npos) << card;
    EXPECT_EQ(card.find("Ames"), std::string::npos);

    list->selectAll(true);
    const wxString both = list->writeDragFile();
    EXPECT_TRUE(both.EndsWith("/contacts.vcf")) << both;
    EXPECT_NE(readFile(both.ToStdString()).find("FN:Al Ames"), std::string::npos);
    EXPECT_FALSE(wxFileExists(one)) << "the last drag's file goes";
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

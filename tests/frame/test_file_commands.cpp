#include "exchangeio.h"
#include "failing_alloc.h"
#include "ids.h"
#include "recovery.h"
#include "ui_fixture.h"

#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/tooltip.h>

#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char changedQuestion[] = "File has been changed.\n\nDo you want to save the current file?";
const char exitQuestion[] = "File has been changed.\n\nDo you want to save the current file before exit?";

class FileCommands : public AppTest {
protected:
    // Answers the file prompt with `path` ("" = cancelled), counting the prompts.
    void answerPrompts(const std::string& path)
    {
        setFilePrompt([this, path](bool save) {
            ++prompts;
            lastPromptWasSave = save;
            return wxString::FromUTF8(path);
        });
    }

    // Opens a file through the menu, as the user does.
    void openThroughMenu(const std::string& path)
    {
        answerPrompts(path);
        command(wxID_OPEN);
    }

    void edit()
    {
        People_setCity("changed", 0);
        history().markChanged();
    }

    int prompts = 0;
    bool lastPromptWasSave = false;
};

// Answers the question about a file another program changed, after checking
// its text and that No is its default.
class ExpectChangedFileQuestion : public ExpectMessage {
public:
    ExpectChangedFileQuestion(int answer, const wxString& text) : ExpectMessage(answer, text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxNO_DEFAULT) << "No is the default";
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxYES_NO);
        return ExpectMessage::OnInvoked(dialog);
    }
};

} // namespace

TEST_F(FileCommands, SaveWritesTheSameBytesWhenNothingChanged)
{
    const std::string a = testFile("a.dvn");
    // Sorted by city; the three in Oslo have equal keys and must keep their order.
    const std::string original = "7|1|5|"
                                 "e|E||||||0|0|0|0||Bergen|||0|"
                                 "c|C||||||1|29|2|2004||Oslo||x\ny|2|"
                                 "a|A||||||0|0|0|0||Oslo|||0|"
                                 "b|B||||||0|0|0|0||Oslo|||-1|"
                                 "d|D||||||0|0|0|0||\xc3\x85s|||4|";
    writeFile(a, original);
    sortByBytes();
    start();
    openThroughMenu(a);
    EXPECT_EQ(app->currentFile, a);
    EXPECT_EQ(list->GetItemCount(), 5);
    EXPECT_FALSE(app->modified);
    writeFile(a, "overwritten meanwhile");
    wxTEST_DIALOG(command(wxID_SAVE), ExpectMessage(wxID_YES, "was changed by another program"));
    EXPECT_EQ(prompts, 1) << "a current file needs no prompt";
    EXPECT_EQ(readFile(a), original);
    EXPECT_FALSE(app->modified);
}

// Save does not silently replace what another program wrote to the file
// meanwhile; Save As to another name has nothing to ask.
// Save As starts in the current file's folder with its name, and the file
// it writes joins Open Recent, as an opened one does.
TEST_F(FileCommands, SaveAsProposesTheCurrentFileAndJoinsOpenRecent)
{
    start();
    EXPECT_EQ(saveProposal(), "") << "a list never saved proposes nothing";
    const std::string a = testFile("a.dvn"), b = testFile("b.dvn");
    writeFile(a, contactsFile(2));
    openThroughMenu(a);
    EXPECT_EQ(saveProposal(), wxString::FromUTF8(a));
    answerPrompts(b);
    command(wxID_SAVEAS);
    EXPECT_EQ(saveProposal(), wxString::FromUTF8(b));
    ASSERT_GE(app->history.GetCount(), 2u);
    EXPECT_EQ(app->history.GetHistoryFile(0), wxString::FromUTF8(b));
    EXPECT_EQ(app->history.GetHistoryFile(1), wxString::FromUTF8(a));
    // Open Recent sits in line with the items beside it.
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    EXPECT_EQ(file->FindItem(ID_OPEN_RECENT)->GetItemLabel(), "Open &Recent");
}

TEST_F(FileCommands, SaveAsksBeforeReplacingAFileAnotherProgramChanged)
{
    const std::string a = testFile("a.dvn"), b = testFile("b.dvn");
    writeFile(a, contactsFile(3));
    start({a});
    edit();
    const std::string theirs = contactsFile(80);
    writeFile(a, theirs);
    const wxString question = "\"" + wxString::FromUTF8(a) +
                              "\" was changed by another program since it was opened. Replace it with the contacts "
                              "shown here?";
    wxTEST_DIALOG(command(wxID_SAVE), ExpectChangedFileQuestion(wxID_NO, question));
    EXPECT_EQ(readFile(a), theirs) << "No writes nothing";
    EXPECT_TRUE(app->modified);
    wxTEST_DIALOG(frame->Close(false), ExpectMessage(wxID_YES, exitQuestion),
                  ExpectChangedFileQuestion(wxID_NO, question));
    EXPECT_NE(wxWindow::FindWindowByName("mainWindow"), nullptr) << "closing stops where the changes were not saved";

    wxTEST_DIALOG(command(ID_TOOL_SAVE), ExpectChangedFileQuestion(wxID_YES, question));
    EXPECT_NE(readFile(a).find("changed"), std::string::npos);
    EXPECT_EQ(People_size(), 3);
    EXPECT_FALSE(app->modified);
    edit();
    command(wxID_SAVE); // the file is as this program left it: no question

    // A file that was removed meanwhile is written again without a question;
    // one that another program made where there was none is asked about.
    ::unlink(a.c_str());
    edit();
    command(wxID_SAVE);
    EXPECT_NE(readFile(a).find("changed"), std::string::npos);
    const std::string missing = testFile("missing.dvn");
    answerPrompts(missing);
    wxTEST_DIALOG(command(wxID_OPEN), ExpectMessage(wxID_OK, "Could not open"));
    EXPECT_EQ(app->currentFile, missing);
    writeFile(missing, theirs);
    addContact({});
    edit();
    wxTEST_DIALOG(command(wxID_SAVE),
                  ExpectChangedFileQuestion(wxID_NO, "\"" + wxString::FromUTF8(missing) + "\" was changed"));
    EXPECT_EQ(readFile(missing), theirs);

    writeFile(a, theirs);
    answerPrompts(b);
    command(wxID_SAVEAS);
    EXPECT_EQ(app->currentFile, b);
    EXPECT_FALSE(app->modified);
}

namespace {

std::vector<std::string> recoveryCopies()
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(recoveryFolder().c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' && e->d_type != DT_DIR) // the sync keeps a folder of its own there
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Writes the recovery copy of the list of `path` from a process that then
// ends, as a program that was killed leaves it.
void leaveRecoveryCopy(const std::string& path, const FileIdentity& identity)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        wxString error;
        const wxString list = wxString::FromUTF8(path);
        ::_exit(writeRecoveryCopy(recoveryPath(list), list, identity, error) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

// While the list is modified its recovery copy is kept up to date (every
// few minutes); saving or discarding the changes removes it.
TEST_F(FileCommands, RecoveryCopiesFollowTheUnsavedChanges)
{
    const std::string a = testFile("a.dvn");
    writeFile(a, contactsFile(3));
    start({a});
    app->keepRecoveryCopy();
    EXPECT_TRUE(recoveryCopies().empty()) << "nothing unsaved";
    edit();
    app->keepRecoveryCopy();
    ASSERT_EQ(recoveryCopies().size(), 1u);
    EXPECT_EQ(recoveryCopies()[0].substr(0, 6), "a.dvn.");
    EXPECT_NE(readFile(app->recoveryCopy).find("|changed|"), std::string::npos);
    command(wxID_SAVE);
    EXPECT_TRUE(recoveryCopies().empty()) << "saved";

    edit();
    app->keepRecoveryCopy();
    EXPECT_EQ(recoveryCopies().size(), 1u);
    wxTEST_DIALOG(command(wxID_NEW), ExpectMessage(wxID_NO, changedQuestion));
    EXPECT_TRUE(recoveryCopies().empty()) << "discarded";
}

// A program that ended without saving leaves its copy; the next start
// offers it: Yes restores the list, modified, to save to its own file; No
// discards the copy.
TEST_F(FileCommands, TheNextStartOffersToRestoreTheChanges)
{
    const std::string a = testFile("a.dvn");
    writeFile(a, contactsFile(3));
    const wxString question =
        "Dorvane was closed with unsaved changes to \"" + wxString::FromUTF8(a) + "\". Restore them?";
    for (int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer);
        start({a});
        edit();
        leaveRecoveryCopy(a, app->fileIdentity);
        restart({a});
        EXPECT_EQ(People_getCity(0), "");
        wxTEST_DIALOG(app->offerRecovery(frame), ExpectMessage(answer, question));
        EXPECT_EQ(People_getCity(0), answer == wxID_YES ? "changed" : "");
        EXPECT_EQ(app->modified, answer == wxID_YES);
        EXPECT_EQ(app->currentFile, a);
        EXPECT_EQ(recoveryCopies().size(), answer == wxID_YES ? 1u : 0u) << "the copy is this run's own now";
        EXPECT_FALSE(app->offerRecovery(frame)) << "offered once";
        command(wxID_SAVE);
        EXPECT_EQ(readFile(a).find("|changed|") != std::string::npos, answer == wxID_YES);
        EXPECT_TRUE(recoveryCopies().empty());
        stop();
    }
}

// A recovery copy that cannot be written is said in the status bar, in the
// place of the count and the marker (its whole text also in the bar's tip),
// until one can be written again or nothing unsaved is left: a state folder
// others could write, a full disk.
TEST_F(FileCommands, ACopyThatCannotBeKeptIsSaidUntilOneCanBe)
{
    const std::string a = testFile("a.dvn"), folder = recoveryFolder();
    writeFile(a, contactsFile(3));
    start({a});
    edit();
    wxStatusBar* bar = frame->GetStatusBar();
    auto said = [bar] {
        bar->GetParent()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxString text;
        for (int i = 0; i < bar->GetFieldsCount(); ++i)
            text += (i ? "|" : "") + bar->GetStatusText(i);
        return text;
    };
    auto tip = [bar] { return bar->GetToolTip() ? bar->GetToolTip()->GetTip() : wxString(); };
    const wxString prefix = "Unsaved changes cannot be kept for recovery: ";

    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && chmod 777 '" + folder + "'").c_str()), 0);
    EXPECT_FALSE(app->keepRecoveryCopy());
    const wxString refused = prefix + "The folder " + wxString::FromUTF8(folder) +
                             " can be written by other users, so Dorvane keeps nothing there.";
    EXPECT_EQ(said(), refused + "|");
    EXPECT_EQ(tip(), refused);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(app->keepRecoveryCopy());
    EXPECT_EQ(said(), "3 Contacts|Modified|");
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(recoveryCopies().size(), 1u);

    // A disk of 1 MB, full.
    ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str()), 0);
    if (std::system(("mount -t tmpfs -o size=1m,mode=0700 tmpfs '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a full disk needs a tmpfs mounted, which needs root";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("umount -l '" + at + "'").c_str()); }
    } unmount{folder};
    std::system(("dd if=/dev/zero of='" + folder + "/filler' bs=64k 2>/dev/null").c_str());
    EXPECT_FALSE(app->keepRecoveryCopy());
    EXPECT_EQ(said(), prefix + "No space left on device|");
    EXPECT_FALSE(app->keepRecoveryCopy()) << "still full";
    EXPECT_EQ(said(), prefix + "No space left on device|");
    ::unlink((folder + "/filler").c_str());
    EXPECT_TRUE(app->keepRecoveryCopy());
    EXPECT_EQ(said(), "3 Contacts|Modified|");
    std::system(("dd if=/dev/zero of='" + folder + "/filler' bs=64k 2>/dev/null").c_str());
    EXPECT_FALSE(app->keepRecoveryCopy());
    command(wxID_SAVE);
    EXPECT_EQ(said(), "3 Contacts||") << "nothing unsaved is left to keep";
}

// A named pipe given as the contact file is refused with a message, not
// waited on for a writer.
TEST_F(FileCommands, ANamedPipeIsNoContactFileToOpen)
{
    const std::string pipe = testFile("pipe.dvn");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    start();
    answerPrompts(pipe);
    wxTEST_DIALOG(command(wxID_OPEN), ExpectMessage(wxID_OK, "This is a named pipe (FIFO), not a regular file."));
    EXPECT_EQ(People_size(), 0);
}

// A file whose details are damaged opens with every contact, and says what it left out.
TEST_F(FileCommands, OpeningAFileWithDamagedDetailsSaysSo)
{
    const std::string path = testFile("details.dvn");
    writeFile(path, "0|1|2|A|a||||||0|0|0|0|||||0|B|b||||||0|0|0|0|||||0|\n"
                    "DORVANE-DETAILS 1 1\n@1 6 00000000\nTEL:1\nEND 40\n");
    start();
    answerPrompts(path);
    wxTEST_DIALOG(command(wxID_OPEN), ExpectMessage(wxID_OK, "The details of 1 contact were damaged"));
    EXPECT_EQ(People_size(), 2);
}

// Out of memory, a command fails with a message and changes nothing, and
// the program goes on: the commands are sent through the toolkit as the
// menu sends them, so that what escapes them meets the program's last resort.
TEST_F(FileCommands, RunningOutOfMemoryFailsTheCommandAndTheProgramGoesOn)
{
    const std::string a = testFile("a.dvn"), exported = testFile("out.vcf");
    writeFile(a, contactsFile(20000));
    start({a});
    auto run = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->SafelyProcessEvent(event);
    };
    const wxString noMemory = "Cannot allocate memory";
    setExchangePrompts([] { return wxString(); },
                       [&](bool) {
                           return ExportTarget{wxString::FromUTF8(exported), ExportFormat::VCard3};
                       });
    edit();
    list->selectAll(true);
    {
        const FailingAllocations fail(size_t(1) << 20);
        wxTEST_DIALOG(run(wxID_SAVE), ExpectMessage(wxID_OK, "\n\n" + noMemory));
        wxTEST_DIALOG(run(ID_EXPORT), ExpectMessage(wxID_OK, "The command could not be finished.\n\n" + noMemory));
        wxTEST_DIALOG(run(wxID_COPY), ExpectMessage(wxID_OK, "The command could not be finished.\n\n" + noMemory));
    }
    resetExchangePrompts();
    EXPECT_EQ(readFile(a), contactsFile(20000));
    EXPECT_EQ(readFile(exported), "");
    EXPECT_EQ(::access(exported.c_str(), F_OK), -1);
    EXPECT_TRUE(app->modified);

    // A command that runs out part way through adding contacts adds none:
    // like paste and import, it holds the guard of commands that add.
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            const AddingCommand adding;
            for (int i = 0; i < 5; ++i)
                People_add();
            throw std::bad_alloc();
        },
        wxID_PASTE);
    for (bool wasModified : {false, true}) {
        wasModified ? history().markChanged() : history().markSaved();
        wxTEST_DIALOG(run(wxID_PASTE), ExpectMessage(wxID_OK, noMemory));
        EXPECT_EQ(People_size(), 20000);
        EXPECT_EQ(list->GetItemCount(), 20000);
        EXPECT_EQ(People_getCity(0), "changed");
        EXPECT_EQ(app->modified, wasModified);
    }

    ASSERT_NE(wxWindow::FindWindowByName("mainWindow"), nullptr);
    history().markChanged();
    command(wxID_SAVE);
    EXPECT_NE(readFile(a).find("|changed|"), std::string::npos);
    EXPECT_FALSE(app->modified);
}

TEST_F(FileCommands, SaveAsMakesTheNewFileCurrent)
{
    const std::string a = testFile("a.dvn"), b = testFile("b.dvn");
    writeFile(a, contactsFile(2));
    start({a});
    edit();
    answerPrompts(b);
    command(wxID_SAVEAS);
    EXPECT_TRUE(lastPromptWasSave);
    EXPECT_EQ(app->currentFile, b);
    EXPECT_FALSE(app->modified);
    const std::string savedB = readFile(b);
    EXPECT_NE(savedB.find("changed"), std::string::npos);

    People_setCity("again", 1);
    history().markChanged();
    command(wxID_SAVE);
    EXPECT_NE(readFile(b).find("again"), std::string::npos) << "Save writes B";
    EXPECT_EQ(readFile(a), contactsFile(2)) << "A stays untouched";
}

TEST_F(FileCommands, SaveWithoutCurrentFileAsksLikeSaveAs)
{
    start();
    addContact({"new"});
    history().markChanged();
    answerPrompts("");
    command(wxID_SAVE);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(app->modified) << "nothing was written";
    EXPECT_TRUE(app->currentFile.empty());

    const std::string b = testFile("b.dvn");
    answerPrompts(b);
    command(ID_TOOL_SAVE);
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(app->currentFile, b);
    EXPECT_EQ(readFile(b).substr(0, 10), "0|1|1|new|");
}

TEST_F(FileCommands, FailedSaveSaysWhyAndKeepsTheChanges)
{
    const std::string a = testFile("a.dvn");
    writeFile(a, contactsFile(2));
    start({a});
    edit();
    const std::string nowhere = testHome() + "/no/such/dir/c.dvn";
    app->currentFile = nowhere;
    wxTEST_DIALOG(command(wxID_SAVE),
                  ExpectMessage(wxID_OK, "Could not save \"" + nowhere + "\".\n\nNo such file or directory"));
    EXPECT_TRUE(app->modified);

    answerPrompts(nowhere);
    wxTEST_DIALOG(command(wxID_SAVEAS), ExpectMessage(wxID_OK, "Could not save"));
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(app->currentFile, nowhere) << "Save As that wrote nothing keeps the current file";
}

TEST_F(FileCommands, NewAsksOnlyWhenChanged)
{
    const std::string a = testFile("a.dvn");
    writeFile(a, contactsFile(4, 7, false));
    start({a});
    command(wxID_NEW); // unchanged: no question
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(app->currentFile.empty());
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(People_getSort(), 0);
    EXPECT_TRUE(People_getAsc());
    updateUI();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "0 Contacts");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_SORT_FIRST));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_SORT_ASCENDING));
}

// Every command that replaces the contacts asks first, and each answer does what it says.
TEST_F(FileCommands, EachAnswerToTheQuestion)
{
    enum Command { New, Open, Recent, Close };
    struct Case {
        Command command;
        int answer;
        bool currentFile;  // the list has a file to save to
        bool saveFails;    // Yes, but nothing could be written
        bool goesOn;       // the command replaced the contacts (or closed)
        bool savedChanges; // the changes reached the old file
    };
    const Case cases[] = {
        {New, wxID_CANCEL, true, false, false, false},    {New, wxID_NO, true, false, true, false},
        {New, wxID_YES, true, false, true, true},         {New, wxID_YES, false, true, false, false},
        {Open, wxID_CANCEL, true, false, false, false},   {Open, wxID_NO, true, false, true, false},
        {Open, wxID_YES, true, false, true, true},        {Open, wxID_YES, true, true, false, false},
        {Recent, wxID_CANCEL, true, false, false, false}, {Recent, wxID_NO, true, false, true, false},
        {Recent, wxID_YES, true, false, true, true},      {Recent, wxID_YES, false, true, false, false},
        {Close, wxID_CANCEL, true, false, false, false},  {Close, wxID_NO, true, false, true, false},
        {Close, wxID_YES, true, false, true, true},       {Close, wxID_YES, true, true, false, false},
    };
    const char* names[] = {"New", "Open", "Open Recent", "Close"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(names[c.command]) + " answered " + std::to_string(c.answer) +
                     (c.saveFails ? ", save fails" : ""));
        const std::string a = testFile("a.dvn"), b = testFile("b.dvn");
        writeFile(a, contactsFile(2));
        writeFile(b, contactsFile(5));
        start({b});
        fOpen(a); // a is the current file from here on; the recent files are a, b
        app->currentFile = a;
        list->refreshItems();
        if (!c.currentFile)
            app->currentFile.clear();
        edit();
        // A failing save: the current file's directory is gone, or no file is chosen.
        if (c.saveFails && c.currentFile)
            app->currentFile = testHome() + "/gone/a.dvn";
        answerPrompts(c.command == Open ? b : "");

        const wxString question = c.command == Close ? exitQuestion : changedQuestion;
        auto run = [&] {
            if (c.command == New)
                command(wxID_NEW);
            else if (c.command == Open)
                command(wxID_OPEN);
            else if (c.command == Recent)
                command(wxID_FILE1 + 1); // the second entry: b
            else
                frame->Close(false);
        };
        if (c.saveFails && c.currentFile) {
            wxTEST_DIALOG(run(), ExpectMessage(c.answer, question), ExpectMessage(wxID_OK, "Could not save"));
        } else {
            wxTEST_DIALOG(run(), ExpectMessage(c.answer, question));
        }
        static_cast<TestApp*>(app)->deletePending();

        const bool closed = wxWindow::FindWindowByName("mainWindow") == nullptr;
        EXPECT_EQ(closed, c.command == Close && c.goesOn);
        EXPECT_EQ(readFile(a).find("changed") != std::string::npos, c.savedChanges);
        if (closed) {
            frame = nullptr;
            app->releaseState();
            People_clear();
            continue;
        }
        if (c.goesOn) {
            EXPECT_FALSE(app->modified);
            EXPECT_EQ(People_size(), c.command == New ? 0 : 5);
        } else {
            EXPECT_TRUE(app->modified) << "the changes are still there";
            EXPECT_EQ(People_getCity(0), "changed");
            EXPECT_EQ(list->GetItemCount(), People_size());
        }
        stop();
        People_clear();
    }
}

TEST_F(FileCommands, CancelledOpenPromptKeepsEverything)
{
    struct Case {
        bool changed;
        int answer;         // to the question about the changes
        bool modifiedAfter; // unsaved changes stay marked; saved ones do not
    };
    const Case cases[] = {{false, 0, false}, {true, wxID_NO, true}, {true, wxID_YES, false}};
    const std::string a = testFile("a.dvn");
    writeFile(a, contactsFile(3));
    start({a});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        if (c.changed)
            edit();
        answerPrompts("");
        if (c.changed) {
            wxTEST_DIALOG(command(ID_TOOL_OPEN), ExpectMessage(c.answer, changedQuestion));
        } else {
            command(ID_TOOL_OPEN);
        }
        EXPECT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(app->currentFile, a);
        EXPECT_EQ(app->modified, c.modifiedAfter);
        EXPECT_EQ(readFile(a).find("changed") != std::string::npos, c.answer == wxID_YES);
        updateUI();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), c.modifiedAfter ? "Modified" : "");
    }
}

// The prompt confirms the name as typed; the name is completed with ".dvn"
// afterwards, and a file it would replace is asked about then.
TEST_F(FileCommands, SaveAsAsksAboutTheFileItWillWrite)
{
    struct Case {
        const char* typed;
        std::vector<const char*> onDisk;
        const char* question; // asked about this file; nullptr: no question
        int answer;
        const char* written; // nullptr: nothing written
    };
    const Case cases[] = {
        {"work", {}, nullptr, 0, "work.dvn"},
        {"work", {"work.dvn"}, "work.dvn", wxID_YES, "work.dvn"},
        {"work", {"work.dvn"}, "work.dvn", wxID_NO, nullptr},
        {"work", {"work"}, nullptr, 0, "work.dvn"},
        {"work.dvn", {"work.dvn"}, nullptr, 0, "work.dvn"}, // the prompt asked already
        {"notes.txt", {}, nullptr, 0, "notes.txt"},
    };
    start();
    addContact({"new"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " answered " + std::to_string(c.answer));
        std::system(("rm -rf '" + testHome() + "/files'").c_str());
        for (const char* name : c.onDisk)
            writeFile(testFile(name), "old");
        app->currentFile.clear();
        history().markChanged();
        // After No the prompt comes back; the second time the user cancels.
        std::vector<std::string> answers = {testFile(c.typed), ""};
        setFilePrompt([&](bool) {
            const std::string path = answers.front();
            answers.erase(answers.begin());
            return wxString::FromUTF8(path);
        });
        if (c.question) {
            wxTEST_DIALOG(command(wxID_SAVEAS),
                          ExpectMessage(c.answer, "\"" + testFile(c.question) + "\" already exists."));
        } else {
            command(wxID_SAVEAS);
        }
        EXPECT_EQ(answers.size(), c.answer == wxID_NO ? 0u : 1u) << "No asks for a name again";
        for (const char* name : c.onDisk) {
            if (!c.written || std::string(name) != c.written) {
                EXPECT_EQ(readFile(testFile(name)), "old") << name << " is untouched";
            }
        }
        if (c.written) {
            EXPECT_EQ(readFile(testFile(c.written)).substr(0, 10), "0|1|1|new|");
            EXPECT_EQ(app->currentFile, testFile(c.written));
            EXPECT_FALSE(app->modified);
        } else {
            EXPECT_TRUE(app->currentFile.empty());
            EXPECT_TRUE(app->modified);
        }
    }
}

TEST_F(FileCommands, RecentFilesKeepTheirOrderAndLimit)
{
    start();
    EXPECT_FALSE(enabled(ID_OPEN_RECENT)) << "nothing opened yet";
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        paths.push_back(testFile("r" + std::to_string(i) + ".dvn"));
        writeFile(paths.back(), contactsFile(i + 1));
        openThroughMenu(paths.back());
    }
    EXPECT_TRUE(enabled(ID_OPEN_RECENT));
    ASSERT_EQ(app->history.GetCount(), 9u);
    EXPECT_EQ(app->history.GetHistoryFile(0), paths[10]);
    EXPECT_EQ(app->history.GetHistoryFile(8), paths[2]);

    // Reopening an entry moves it to the top and makes it the current file.
    command(wxID_FILE1 + 4); // paths[6]
    EXPECT_EQ(app->currentFile, paths[6]);
    EXPECT_EQ(People_size(), 7);
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(app->history.GetHistoryFile(0), paths[6]);
    EXPECT_EQ(app->history.GetHistoryFile(1), paths[10]);
    EXPECT_EQ(app->history.GetCount(), 9u);

    // An entry whose file has gone since: one error box, an empty list, the
    // path still current (a save creates it again).
    ::unlink(paths[9].c_str());
    wxTEST_DIALOG(command(wxID_FILE1 + 2), ExpectMessage(wxID_OK, "Could not open"));
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(app->currentFile, paths[9]);
}

TEST_F(FileCommands, ExitClosesTheWindow)
{
    start();
    command(wxID_EXIT);
    static_cast<TestApp*>(app)->deletePending();
    EXPECT_EQ(wxWindow::FindWindowByName("mainWindow"), nullptr);
    frame = nullptr;
    app->releaseState();
}

/*
 * Drives the running application through its test fixture and checks what a user meets from launch
 * on: opened, damaged and missing files, settings kept across a restart, progress windows and
 * built-in pictures. The tests call start(), then compare the contact store with the list, the
 * frame and the recent files. Work that shows progress runs inside a single call, so a test cannot
 * act on the dialog itself; PressStop, created before that call, looks for it on idle events and
 * keeps what it saw for later checks. Dialogs are deleted late, hence the deletePending() calls
 * before a test looks for leftovers.
 */
#include "artwork.h"
#include "dlgProgress.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cstring>

using Startup = AppTest;

TEST_F(Startup, WithoutArgumentsOpensAnEmptyList)
{
    start();
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(app->currentFile.empty());
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(frame->GetTitle(), "Dorvane");
    EXPECT_EQ(frame->GetName(), "mainWindow");
    EXPECT_EQ(wxWindow::FindWindowByName("mainWindow"), frame);
    EXPECT_EQ(frame->GetSize(), wxSize(670, 570));
    EXPECT_EQ(app->clipFormat.GetId(), "dorvane");
    EXPECT_FALSE(app->printSettings.GetEnableSelection());
    EXPECT_EQ(app->labelFont.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(app->valueFont.GetPointSize(), 12);
}

TEST_F(Startup, OpensTheFileInItsHeadersOrder)
{
    // Sorted by city, descending, but stored in another order.
    const std::string path = testFile("cities.dvn");
    // The header holds sort key 7, direction 0 (descending) and a count of 3. Reading has to end
    // after the third record, so the trailing words must not turn into a fourth contact.
    writeFile(path, "7|0|3|"
                    "b|B||||||0|0|0|0||Bergen|||0|"
                    "o|O||||||0|0|0|0||Oslo|||0|"
                    "a|A||||||0|0|0|0||Arendal|||0|"
                    "ignored|second|file");
    // The second path is never written to disk; it is there to show that a further argument
    // neither opens nor enters the recent files.
    start({path, testFile("second.dvn")});
    EXPECT_EQ(names(), (std::vector<wxString>{"O o", "B b", "A a"}));
    EXPECT_EQ(list->getText(0, 7), "Oslo");
    EXPECT_EQ(app->currentFile, path);
    EXPECT_FALSE(app->modified) << "the rebuild sorts, but a freshly opened file is unmodified";
    EXPECT_EQ(app->history.GetHistoryFile(0), path);
    EXPECT_EQ(app->history.GetCount(), 1u) << "only the first file is opened";
}

TEST_F(Startup, RelativePathIsRememberedInFull)
{
    const std::string path = testFile("relative.dvn");
    writeFile(path, contactsFile(2));
    const std::string cwd = wxGetCwd().ToStdString();
    // The bare name given to start() resolves only from this directory. The working directory
    // belongs to the whole process, so it is put back right after the start, before the checks and
    // any later test.
    ASSERT_EQ(::chdir((testHome() + "/files").c_str()), 0);
    start({"relative.dvn"});
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(app->currentFile, path);
    EXPECT_EQ(app->history.GetHistoryFile(0), path);
}

TEST_F(Startup, FileThatCannotBeReadGivesOneErrorAndAnEmptyList)
{
    struct Case {
        std::string path;
        bool becomesCurrent; // a missing file is created by a later save
    };
    // The two paths fail differently: a missing file keeps its name as the current file, while a
    // directory leaves no current file. Both still enter the recent files.
    const Case cases[] = {
        {testFile("missing.dvn"), true}, {testHome() + "/files", false}, // a directory
    };
    for (const Case& c : cases) {
        // The start itself runs under the dialog hook, because the error appears while the command
        // line is handled. The hook answers OK and fails the test if the expected message does not
        // come.
        wxTEST_DIALOG(start({c.path}), ExpectMessage(wxID_OK, "Could not open \"" + c.path + "\""));
        EXPECT_EQ(list->GetItemCount(), 0) << c.path;
        EXPECT_EQ(app->currentFile, c.becomesCurrent ? c.path : "") << c.path;
        EXPECT_EQ(app->history.GetHistoryFile(0), c.path);
        EXPECT_FALSE(app->modified);
        stop();
    }
}

TEST_F(Startup, DamagedFilesOpenWithoutHarm)
{
    // The first entry gives its length, 12, because a zero byte inside it would otherwise end the
    // string. The next two have headers that promise more than follows: two billion contacts with
    // no data, then a key too large for 32 bits, a negative direction and three contacts with a
    // single field. The last is nothing but separators.
    const std::string garbage[] = {
        std::string("\xff\xfe\x00\x01|||||\x80\x81|", 12),
        "0|1|2000000000|",
        "9999999999|-1|3|a|",
        std::string(5000, '|'),
    };
    for (const std::string& bytes : garbage) {
        const std::string path = testFile("damaged.dvn");
        writeFile(path, bytes);
        start({path});
        EXPECT_EQ(list->GetItemCount(), People_size());
        // A record takes 16 separators, as in the cities file above, so the 5000 separators have
        // room for (5000 - 3) / 16 = 312 contacts after the header. The limit of 400 lies above
        // that, yet far below the count of two billion, which must not be believed.
        EXPECT_LE(People_size(), 400);
        stop();
    }
}

TEST_F(Startup, ViewSettingsColumnWidthsAndRecentFilesSurviveARestart)
{
    start();
    EXPECT_TRUE(frame->GetToolBar()->IsShown());
    EXPECT_TRUE(frame->GetStatusBar()->IsShown());
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES));
    wxMenuBar* bar = frame->GetMenuBar();
    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUSBAR, ID_VIEW_GRID})
        EXPECT_TRUE(bar->IsChecked(id));

    // The toolkit flips a check item before its command arrives.
    bar->Check(ID_VIEW_STATUSBAR, false);
    command(ID_VIEW_STATUSBAR);
    bar->Check(ID_VIEW_GRID, false);
    command(ID_VIEW_GRID);
    EXPECT_FALSE(frame->GetStatusBar()->IsShown());
    EXPECT_FALSE(list->HasFlag(wxLC_HRULES));
    // Width 0 hides a column and has to come back as 0, not as a default width; 42 stands for an
    // ordinary width the user dragged.
    list->SetColumnWidth(3, 0);
    list->SetColumnWidth(4, 42);
    // Twelve files are more than the recent list holds. It keeps nine with the newest first, so
    // f11 ends up at index 0, f3 at index 8, and f0 to f2 drop out.
    for (int i = 0; i < 12; ++i) {
        const std::string path = testFile("f" + std::to_string(i) + ".dvn");
        writeFile(path, contactsFile(1));
        fOpen(path);
    }
    restart();

    EXPECT_TRUE(wxFileExists(testHome() + "/.config/Dorvane.conf"));
    EXPECT_TRUE(frame->GetToolBar()->IsShown());
    EXPECT_FALSE(frame->GetStatusBar()->IsShown());
    bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_STATUSBAR));
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_GRID));
    EXPECT_FALSE(list->HasFlag(wxLC_HRULES));
    EXPECT_EQ(list->GetColumnWidth(3), 0);
    EXPECT_EQ(list->GetColumnWidth(4), 42);
    EXPECT_EQ(list->GetColumnWidth(9), 0) << "the ID column stays hidden";
    ASSERT_EQ(app->history.GetCount(), 9u);
    EXPECT_EQ(app->history.GetHistoryFile(0), testFile("f11.dvn"));
    EXPECT_EQ(app->history.GetHistoryFile(8), testFile("f3.dvn"));
    EXPECT_NE(bar->FindItem(wxID_FILE1)->GetItemLabelText().Find("f11.dvn"), wxNOT_FOUND) << "the menu lists them";
}

TEST_F(Startup, ToolbarSettingAppliesOnItsOwn)
{
    // Only the toolbar is switched off here, so the checks after the restart also show that the
    // status bar and the grid lines keep their defaults.
    start();
    wxMenuBar* bar = frame->GetMenuBar();
    bar->Check(ID_VIEW_TOOLBAR, false);
    command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(frame->GetToolBar()->IsShown());
    restart();
    EXPECT_FALSE(frame->GetToolBar()->IsShown());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(frame->GetStatusBar()->IsShown());
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES));
}

// Presses Stop in the progress dialog as soon as one appears, and notes its title.
class PressStop {
public:
    // Listens on the application object, so it works before a main window exists, as when the
    // command line opens a file. The destructor must unbind the same method and object, or the
    // application would call into a dead one.
    explicit PressStop(bool press) : press_(press) { wxTheApp->Bind(wxEVT_IDLE, &PressStop::look, this); }
    ~PressStop() { wxTheApp->Unbind(wxEVT_IDLE, &PressStop::look, this); }
    // Acts once: a filled title marks the dialog as already handled, so later idle events return
    // early. The cast passes over other windows that carry the same name.
    void look(wxIdleEvent& event)
    {
        event.Skip();
        auto* dialog = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"));
        if (!dialog || !title.empty())
            return;
        title = dialog->GetTitle();
        // Read while the dialog is up, because the owner gets its state back when the work ends
        // and a test could no longer see it.
        ownerDisabled = !wxWindow::FindWindowByName("mainWindow")->IsEnabled();
        stopEnabled = dialog->stopButton()->IsEnabled();
        if (press_) {
            // Builds the event a real click would send, with the Stop button as its source, and
            // hands it straight to the dialog.
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->stopButton());
            dialog->GetEventHandler()->ProcessEvent(click);
        }
        event.RequestMore();
    }
    // Stays empty as long as no progress dialog was seen, which is how tests check that none
    // appeared.
    wxString title;
    bool ownerDisabled = false;
    bool stopEnabled = false;

private:
    bool press_;
};

TEST_F(Startup, OpeningALargeFileShowsProgressAndCanBeStopped)
{
    // Has to live through the open: reading 5000 contacts is otherwise too quick to bring up a
    // window, and PressStop would find nothing to press.
    ProgressAtOnce atOnce;
    const std::string path = testFile("large.dvn");
    writeFile(path, contactsFile(5000));
    start();
    {
        PressStop stop(true);
        fOpen(path);
        EXPECT_EQ(stop.title, "Opening file...");
        EXPECT_TRUE(stop.ownerDisabled);
        EXPECT_TRUE(stop.stopEnabled);
    }
    EXPECT_GT(People_size(), 0);
    EXPECT_LT(People_size(), 5000) << "the contacts read before Stop stay";
    EXPECT_TRUE(frame->IsEnabled());
    // The dialog is not deleted as soon as the open returns, so the search by name below is valid
    // only after pending deletions are done.
    static_cast<TestApp*>(app)->deletePending();
    EXPECT_EQ(wxWindow::FindWindowByName("dialog"), nullptr);
}

// Part of a file is not the file: saving it there would drop the rest.
TEST_F(Startup, StoppedOpenLeavesAnUnsavedListWithoutFile)
{
    ProgressAtOnce atOnce;
    const std::string path = testFile("large.dvn");
    writeFile(path, contactsFile(5000));
    enum How { CommandLine, OpenCommand, RecentFile };
    // Each round opens the same file another way and must end in the same state. PressStop is
    // created before start(), since the command line opens the file within that call.
    for (How how : {CommandLine, OpenCommand, RecentFile}) {
        SCOPED_TRACE(how);
        {
            PressStop stop(true);
            if (how == CommandLine) {
                start({path});
            } else {
                start();
                if (how == RecentFile) {
                    // Puts the path at the top of the recent files, so that the first recent-file
                    // command refers to it.
                    app->history.AddFileToHistory(path);
                    command(wxID_FILE1);
                } else {
                    setFilePrompt([&](bool) { return wxString(path); });
                    command(wxID_OPEN);
                }
            }
            EXPECT_EQ(stop.title, "Opening file...");
        }
        static_cast<TestApp*>(app)->deletePending();
        EXPECT_GT(People_size(), 0);
        EXPECT_LT(People_size(), 5000);
        EXPECT_EQ(list->GetItemCount(), People_size());
        EXPECT_TRUE(app->currentFile.empty());
        EXPECT_TRUE(app->modified) << "closing asks before the partial list is lost";
        EXPECT_EQ(app->history.GetHistoryFile(0), path);

        // Save asks for a name rather than writing over the whole file.
        int prompts = 0;
        // Stands in for the file dialog and returns an empty name, as if the user cancelled.
        // Saving must then write nothing, which the comparison with the full 5000 contacts
        // confirms.
        setFilePrompt([&](bool save) {
            EXPECT_TRUE(save);
            ++prompts;
            return wxString();
        });
        command(wxID_SAVE);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(readFile(path), contactsFile(5000));
        // Passing false allows the close to be vetoed, so the question appears and Cancel can
        // answer it.
        wxTEST_DIALOG(frame->Close(false), ExpectMessage(wxID_CANCEL, "before exit"));
        stop();
        // Drops the partial list, so that the next round's counts come from its own open.
        People_clear();
    }
}

// Behind a modal dialog the main window is disabled already, and stays so.
TEST_F(Startup, ProgressGivesItsOwnerBackItsEnabledState)
{
    ProgressAtOnce atOnce;
    const std::string path = testFile("n.dvn");
    // 101 contacts is the smallest file whose opening shows progress.
    writeFile(path, contactsFile(101));
    start();
    for (bool enabledBefore : {true, false}) {
        frame->Enable(enabledBefore);
        PressStop watch(false);
        fOpen(path);
        EXPECT_EQ(watch.title, "Opening file...");
        EXPECT_TRUE(watch.ownerDisabled);
        // Asks for the window's own flag. It is checked again after the deletion, because
        // destroying the dialog could change it too.
        EXPECT_EQ(frame->IsThisEnabled(), enabledBefore);
        static_cast<TestApp*>(app)->deletePending();
        EXPECT_EQ(frame->IsThisEnabled(), enabledBefore) << "also once the dialog is deleted";
    }
    // The last round leaves the window disabled, so it is enabled again before the test ends.
    frame->Enable();
}

TEST_F(Startup, ProgressOnlyAboveThresholds)
{
    ProgressAtOnce atOnce;
    struct Case {
        int contacts;
        bool save;
        const char* title; // empty: no dialog
    };
    // Pairs on both sides of each limit: opening shows progress from 101 contacts, saving from
    // 1001.
    const Case cases[] = {
        {100, false, ""},
        {101, false, "Opening file..."},
        {1000, true, ""},
        {1001, true, "Saving file..."},
    };
    start();
    for (const Case& c : cases) {
        const std::string path = testFile("n.dvn");
        writeFile(path, contactsFile(c.contacts));
        PressStop watch(false);
        if (c.save) {
            // Fills the store without a dialog of its own. The watcher keeps the first title it
            // sees, so one shown here would hide the saving title expected below.
            readContacts(contactsFile(c.contacts));
            EXPECT_TRUE(fSave(path));
        } else {
            fOpen(path);
        }
        EXPECT_EQ(watch.title, c.title) << c.contacts;
        EXPECT_EQ(People_size(), c.contacts);
        static_cast<TestApp*>(app)->deletePending();
    }
}

// Opening and saving are quick at these sizes, far above the thresholds:
// no window flashes up, and nothing else runs in the middle of the command.
TEST_F(Startup, QuickWorkShowsNoProgressAndYieldsNothing)
{
    start();
    const std::string path = testFile("quick.dvn");
    writeFile(path, contactsFile(5000));
    // Opening comes first, because it fills the store that the second round saves.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        PressStop watch(false);
        bool ranMeanwhile = false;
        // Queued for the event loop, so it can run early only if the command yields. It refers to
        // a local variable, so settle() must run it before the round ends; that also proves the
        // probe works.
        wxTheApp->CallAfter([&] { ranMeanwhile = true; });
        if (save)
            EXPECT_TRUE(fSave(path));
        else
            fOpen(path);
        EXPECT_FALSE(ranMeanwhile) << "the command yielded to the event loop";
        EXPECT_EQ(People_size(), 5000);
        settle();
        EXPECT_TRUE(ranMeanwhile);
        EXPECT_EQ(watch.title, "");
    }
}

// Long work shows the window once it has run for 300 ms, over its owner.
TEST_F(Startup, LongWorkShowsProgressAfterAWhile)
{
    start();
    // Replaces the clock with one the test moves by hand, so the delay is checked without waiting
    // and does not depend on the machine's speed.
    struct SlowWork : DialogProgress {
        Clock::time_point now() const override { return time; }
        Clock::time_point time = Clock::now();
    } progress;
    int shownAfter = -1;
    {
        ProgressLoop loop(&progress, "Working...", 1000, 100);
        for (int i = 0; i < 1000; ++i) {
            progress.time += std::chrono::milliseconds(1);
            loop.done(i);
            auto* dialog = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"));
            if (shownAfter < 0 && dialog && dialog->IsShown()) {
                // Each step adds one millisecond, so i + 1 is the time passed: the step with i =
                // 299 is the first to reach 300.
                shownAfter = i + 1;
                EXPECT_EQ(dialog->GetTitle(), "Working...");
                EXPECT_FALSE(frame->IsThisEnabled());
            }
        }
    }
    EXPECT_GE(shownAfter, 300);
    // Ten steps of slack, so the loop need not look at the clock on each one.
    EXPECT_LE(shownAfter, 310);
    EXPECT_TRUE(frame->IsThisEnabled());
    static_cast<TestApp*>(app)->deletePending();
    EXPECT_EQ(wxWindow::FindWindowByName("dialog"), nullptr);
}

TEST_F(Startup, StoppedSaveKeepsTheOldFile)
{
    ProgressAtOnce atOnce;
    start();
    const std::string path = testFile("kept.dvn");
    // This text is no contacts file, so even a partly written save would show in the comparison.
    writeFile(path, "old contents");
    readContacts(contactsFile(3000));
    PressStop stop(true);
    EXPECT_FALSE(fSave(path));
    EXPECT_EQ(stop.title, "Saving file...");
    EXPECT_EQ(readFile(path), "old contents");
}

TEST_F(Startup, EveryNamedPictureIsBuiltIn)
{
    struct Set {
        std::vector<const char*> names;
        int size;
    };
    const Set sets[] = {
        {{"lFriend", "lFamily", "lLove",    "lBusiness", "lOther", "lAsc",   "lDesc",
          "mNew",    "mOpen",   "mSave",    "mCut",      "mCopy",  "mPaste", "mFind",
          "mAdd",    "mEdit",   "mRemoves", "mRemovea",  "mMail",  "mWeb",   "mPrint"},
         16},
        {{"tNew", "tOpen", "tSave", "tPrint", "tCut", "tCopy", "tPaste", "tFind", "tAdd", "tEdit", "tRemoves",
          "tRemovea", "tMail", "tWeb"},
         24},
        {{"mainIcon"}, 48},
    };
    for (const Set& set : sets)
        for (const char* name : set.names) {
            // Must come before the size check: an unknown name yields a 16 by 16 bitmap, so a
            // missing small picture would pass on size alone.
            ASSERT_TRUE(hasPicture(name)) << name;
            const wxBitmap bitmap = loadBitmap(name);
            EXPECT_EQ(bitmap.GetSize(), wxSize(set.size, set.size)) << name;
            EXPECT_NE(bitmap.GetMask(), nullptr) << name << " has magenta as its transparent colour";
        }
    EXPECT_EQ(loadBitmap("splash").GetSize(), wxSize(480, 320));
    EXPECT_FALSE(hasPicture("noSuchPicture"));
    EXPECT_EQ(loadBitmap("noSuchPicture").GetSize(), wxSize(16, 16));
}

// Every picture but the icon is drawn at twice its size too, and the
// bundle the windows are given holds that drawing, not the small one
// enlarged.
TEST_F(Startup, EveryPictureButTheIconIsDrawnAtTwiceItsSize)
{
    const char* const names[] = {"lFriend",  "lFamily", "lLove",    "lBusiness", "lOther", "lAsc",   "lDesc",
                                 "mNew",     "mOpen",   "mSave",    "mCut",      "mCopy",  "mPaste", "mFind",
                                 "mAdd",     "mEdit",   "mRemoves", "mRemovea",  "mMail",  "mWeb",   "mPrint",
                                 "mUndo",    "mRedo",   "mSync",    "tNew",      "tOpen",  "tSave",  "tPrint",
                                 "tCut",     "tCopy",   "tPaste",   "tFind",     "tAdd",   "tEdit",  "tRemoves",
                                 "tRemovea", "tMail",   "tWeb",     "tUndo",     "tRedo",  "tSync",  "splash"};
    for (const char* name : names) {
        const wxString large = wxString(name) + "@2x";
        ASSERT_TRUE(hasPicture(large)) << name;
        const wxSize size = loadBitmap(name).GetSize();
        const wxImage drawn = loadBitmap(large).ConvertToImage();
        EXPECT_EQ(drawn.GetSize(), size * 2) << name;
        const wxBitmapBundle bundle = loadBundle(name);
        EXPECT_EQ(bundle.GetDefaultSize(), size) << name;
        const wxImage given = bundle.GetBitmap(size * 2).ConvertToImage();
        // Stops the test on a mismatch, since the comparison below reads the same number of bytes
        // from both images.
        ASSERT_EQ(given.GetSize(), drawn.GetSize()) << name;
        // wxImage holds three colour bytes for each pixel, so a picture of 16 by 16 compares 32 *
        // 32 * 3 = 3072 bytes.
        const size_t bytes = static_cast<size_t>(drawn.GetWidth()) * drawn.GetHeight() * 3;
        EXPECT_EQ(std::memcmp(given.GetData(), drawn.GetData(), bytes), 0) << name << " at 2x is the large drawing";
    }
    EXPECT_FALSE(hasPicture("mainIcon@2x")) << "the icon comes at the desktop's sizes instead";
}

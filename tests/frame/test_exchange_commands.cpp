// File > Import... and Export...: vCard and CSV through the menu.
#include "exchangeio.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/menu.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include <sys/resource.h>

namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string samples = std::string(DORVANE_TEST_DATA_DIR) + "/exchange/";

// Answers the import's summary, noting how many rows the list had then.
class RowsWhenTold : public wxExpectModalBase<wxMessageDialog, RowsWhenTold> {
public:
    // Keeps a reference to the caller's counter, so that variable must outlive the dialog
    // expectation.
    RowsWhenTold(MyList* list, int& rows) : list_(list), rows_(rows) {}

protected:
    int OnInvoked(wxMessageDialog*) const override
    {
        // Runs in place of the message box while the import command is still on the stack, so the
        // count is what a user would see behind the summary.
        rows_ = list_->GetItemCount();
        return wxID_OK;
    }

private:
    MyList* list_;
    int& rows_;
};

class ExchangeCommands : public AppTest {
protected:
    void TearDown() override
    {
        // The export callback holds `this`, so the prompts are put back before the fixture is torn
        // down and destroyed.
        resetExchangePrompts();
        AppTest::TearDown();
    }

    // Answers the prompts: the file to import, and the file and format to export to.
    void answer(const std::string& importPath, const std::string& exportPath = "",
                ExportFormat format = ExportFormat::VCard3)
    {
        // The paths are captured by value: the callbacks run later, from the menu command, when a
        // temporary passed to this method is already gone.
        setExchangePrompts([importPath] { return wxString::FromUTF8(importPath); },
                           [this, exportPath, format](bool selectedOnly) {
                               askedForSelected = selectedOnly;
                               return ExportTarget{wxString::FromUTF8(exportPath), format};
                           });
    }

    bool askedForSelected = false;
};

} // namespace

TEST_F(ExchangeCommands, TheFileMenuOffersThemAfterSaveAs)
{
    start();
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    // Positions are counted from Save As, so items added above it do not upset the checks.
    const int saveAs = file->GetMenuItems().IndexOf(file->FindItem(wxID_SAVEAS));
    EXPECT_EQ(file->FindItemByPosition(saveAs + 1)->GetItemLabelText(), "Import...");
    EXPECT_EQ(file->FindItemByPosition(saveAs + 2)->GetItemLabelText(), "Export...");
    EXPECT_FALSE(enabled(ID_EXPORT)) << "nothing to export";
    contacts(1);
    EXPECT_TRUE(enabled(ID_EXPORT));
}

TEST_F(ExchangeCommands, ImportAppendsSortsAndTellsWhatWasLeftOut)
{
    // Byte order puts H (0x48) and R (0x52) before l (0x6c), which gives the order of names
    // expected below.
    sortByBytes();
    start();
    contacts(2);
    answer(samples + "web-address-book-3.0.vcf");
    wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "2 contacts were added.\nDetails beyond the fields: 5."));
    EXPECT_EQ(list->GetItemCount(), 4);
    // Sorted by name, capitals first.
    EXPECT_EQ(names(), (std::vector<wxString>{"Hassan Ahmed", "Raman Priya", "last000 first000", "last001 first001"}));
    EXPECT_TRUE(app->modified);
    EXPECT_TRUE(app->currentFile.empty()) << "the imported file does not become the current one";

    // Cancelling the prompt changes nothing.
    history().markSaved();
    // Clears the mark the first import left; otherwise the check after the cancelled prompt could
    // not tell whether that command had set it.
    answer("");
    command(ID_IMPORT);
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_FALSE(app->modified);

    // The list shows the new contacts by the time the summary is up.
    int rowsWhenTold = 0;
    answer(samples + "vcard-4.0.vcf");
    wxTEST_DIALOG(command(ID_IMPORT), RowsWhenTold(list, rowsWhenTold));
    // Four contacts were there and the sample adds one; a list refreshed only after the summary
    // would have given 4.
    EXPECT_EQ(rowsWhenTold, 5);
}

TEST_F(ExchangeCommands, ImportOfAnUnreadableFileAddsNothing)
{
    start();
    contacts(1);
    const std::string garbage = testFile("garbage.vcf");
    // The length is explicit: three control bytes, a space and the 16 characters of the text make
    // 20.
    writeFile(garbage, std::string("\x01\x02\x03 no contacts here", 20));
    answer(garbage);
    wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "neither a vCard file nor a CSV file"));
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_FALSE(app->modified);

    // This file is never written, so the import fails on opening it rather than on recognising its
    // format.
    answer(testFile("missing.csv"));
    wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "No such file or directory"));
    EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ExchangeCommands, ExportWritesTheSelectedContactsOrAll)
{
    start();
    contacts(3);
    const std::string all = testFile("all.csv"), some = testFile("some.vcf");

    answer("", all, ExportFormat::Csv);
    command(ID_EXPORT);
    EXPECT_FALSE(askedForSelected);
    const std::string csv = readFile(all);
    // One header line and three contacts, each ended by a newline, the last one too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(csv.rfind("First Name,Last Name,", 0), 0u);

    // Rows 0 and 2 leave a gap, so an export of the whole range between them would show up as
    // first001.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    answer("", some, ExportFormat::VCard4);
    command(ID_EXPORT);
    EXPECT_TRUE(askedForSelected);
    const std::string cards = readFile(some);
    EXPECT_NE(cards.find("VERSION:4.0"), std::string::npos);
    EXPECT_NE(cards.find("FN:first000 last000"), std::string::npos);
    EXPECT_EQ(cards.find("first001"), std::string::npos);
    EXPECT_NE(cards.find("FN:first002 last002"), std::string::npos);
    EXPECT_FALSE(app->modified) << "exporting changes nothing in the list";
}

TEST_F(ExchangeCommands, AFailedExportIsToldAndLeavesNoFile)
{
    start();
    // The FN, BEGIN and END lines alone take about 40 bytes a card, so 200 cards come to some 8000
    // bytes and cross the 4096 limit part way.
    contacts(200);
    // Each export fails at a different point: before any file could be
    // made, at a folder of the target's name, and part way through the
    // writing, when the disk fills up (a file size limit stands in for it).
    struct Case {
        const char* what;
        const char* folder;
        const char* target; // inside the folder
        bool targetIsFolder;
        rlim_t sizeLimit; // RLIM_INFINITY: none
    };
    const Case cases[] = {
        {"a folder that is not there", "missing", "no/such/dir/out.vcf", false, RLIM_INFINITY},
        {"a folder in the target's place", "folder", "out.vcf", true, RLIM_INFINITY},
        {"the disk full part way", "full", "out.vcf", false, 4096},
    };
    for (const Case& c : cases) {
        const std::string folder = testFile(std::string("export-") + c.folder);
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/" + c.target;
        if (c.targetIsFolder)
            std::filesystem::create_directory(target);
        answer("", target);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        // Only the soft limit is lowered; the hard one stays, so the process may raise the soft
        // limit back afterwards.
        limited.rlim_cur = c.sizeLimit;
        // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error the export can report. It is set before the limit
        // drops and restored only after the limit is lifted.
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        wxTEST_DIALOG(command(ID_EXPORT), ExpectMessage(wxID_OK, "Could not export to \"" + target + "\""));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        // Nothing made on the way, and no half-written file left behind.
        std::vector<std::string> left;
        // The walk is recursive so that folders made on the way to no/such/dir would be found as
        // well.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        // Where a folder holds the target's name, that folder itself is the one entry expected; a
        // leftover temporary file would be a second.
        EXPECT_EQ(left, c.targetIsFolder ? std::vector<std::string>{"out.vcf"} : std::vector<std::string>{})
            << c.what;
    }
}

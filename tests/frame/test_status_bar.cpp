// The status bar's contact count and "Modified" marker, which follow every
// command that changes the contacts at once, not at the next idle update.
#include "editor_expect.h"
#include "exchangeio.h"
#include "ids.h"
#include "ui_fixture.h"

#include <functional>

namespace {

// Runs commands one after another on a single list of contacts and, after each, compares status
// bar field 0 with the number of contacts and field 1 with the changed state. The fixture's
// helpers choose rows, send the list's own menu commands and read the bar. Each case first puts
// the history into a known state and refreshes the bar, then runs its command and reads the bar
// with no refresh between, so a late update fails.
class StatusBar : public AppTest {
protected:
    void TearDown() override
    {
        // Import installs its own prompts; dropping them here also covers a test that an assertion
        // ended early.
        resetExchangePrompts();
        AppTest::TearDown();
    }

    // Sends the command to the list itself, with the list as its source, as its context menu
    // would. ProcessEvent returns only after the handler has run, so the result can be checked at
    // once.
    void listCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    void select(std::initializer_list<int> rows)
    {
        // Select adds to what is already selected, so the old selection must go first.
        list->selectAll(false);
        for (int row : rows)
            list->Select(row);
    }

    wxString text(int field) { return frame->GetStatusBar()->GetStatusText(field); }
};

EditorInput named(const wxString& first, const wxString& last)
{
    EditorInput input;
    input.text = {{dlgAdd::First, first}, {dlgAdd::Last, last}};
    return input;
}

} // namespace

TEST_F(StatusBar, CountAndModifiedFollowEveryChangeAtOnce)
{
    const std::string saved = testFile("saved.dvn"), opened = testFile("opened.dvn");
    writeFile(opened, contactsFile(3));
    const std::string vcards = std::string(DORVANE_TEST_DATA_DIR) + "/exchange/web-address-book-3.0.vcf";
    start();
    contacts(6);
    // In each case the two flags differ, so a marker that the command leaves alone fails.
    struct Case {
        const char* what;
        bool modifiedBefore;
        std::function<void()> run;
        bool modifiedAfter;
    };
    // The order matters, since each case works on the contacts the one before left: 6 at first, 7
    // after Add, 5 after Remove Selected, 8 after three are pasted, 7 after Cut.
    const std::vector<Case> cases = {
        {"Add", false, [this] { wxTEST_DIALOG(command(ID_ADD), wxExpectModal<dlgAdd>(named("Ann", "Lee"))); }, true},
        {"Edit from the context menu", false,
         [this] {
             select({0});
             wxTEST_DIALOG(listCommand(ID_LIST_EDIT), wxExpectModal<dlgAdd>(named("Bo", "Ek")));
         },
         true},
        {"Remove Selected", false,
         [this] {
             select({0, 1});
             wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected"));
         },
         true},
        {"Copy, then Paste from the context menu", false,
         [this] {
             select({0, 1, 2});
             command(wxID_COPY);
             listCommand(wxID_PASTE);
         },
         true},
        {"Cut", false,
         [this] {
             select({1});
             command(wxID_CUT);
         },
         true},
        {"Sort", false, [this] { command(ID_SORT_DESCENDING); }, true},
        {"Save As", true,
         [this, saved] {
             setFilePrompt([saved](bool) { return wxString::FromUTF8(saved); });
             command(wxID_SAVEAS);
         },
         false},
        {"Import", false,
         [this, vcards] {
             setExchangePrompts([vcards] { return wxString::FromUTF8(vcards); }, {});
             wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "contacts were added"));
         },
         true},
        {"Remove All", false,
         [this] { wxTEST_DIALOG(listCommand(ID_LIST_REMOVE_ALL), ExpectMessage(wxID_YES, "all contacts")); }, true},
        {"Open", true,
         [this, opened] {
             setFilePrompt([opened](bool) { return wxString::FromUTF8(opened); });
             // The contacts count as changed here, so Open asks first, and No lets it go on
             // without saving.
             wxTEST_DIALOG(command(wxID_OPEN), ExpectMessage(wxID_NO, "File has been changed"));
         },
         false},
    };
    for (const Case& c : cases) {
        c.modifiedBefore ? history().markChanged() : history().markSaved();
        // Brings the bar up to date with the state just set, so that the check after the command
        // starts from a known text.
        updateUI();
        ASSERT_EQ(text(1), c.modifiedBefore ? "Modified" : "") << c.what;
        c.run();
        // No idle time has passed: what shows was set by the command.
        EXPECT_EQ(text(0), wxString::Format("%d Contacts", People_size())) << c.what;
        EXPECT_EQ(text(1), c.modifiedAfter ? "Modified" : "") << c.what;
        EXPECT_EQ(app->modified, c.modifiedAfter) << c.what;
    }
}

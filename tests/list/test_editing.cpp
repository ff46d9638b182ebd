/*
 * Drives the editing, removal, selection and focus of contacts through real key, menu and list
 * events, on the main window's list and on a dialog-mode list. The tests fill the store, send
 * events or call the list, then compare its rows with the People_ store and, where it matters, the
 * modified flag. Modal questions and editors are answered by expectations wrapped around the call
 * that opens them. The two kinds of list differ in how a removal reaches the store: the main list
 * shrinks it at once, while a dialog list only blanks the contacts, so that their indices hold
 * until People_defrag().
 */
#include "dlgProgress.h"
#include "editor_expect.h"
#include "history.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/dialog.h>

#include <functional>

namespace {

class Editing : public AppTest {
protected:
    void SetUp() override
    {
        // The base set-up comes before start(); after both, the test bodies use `app` and `list`
        // directly.
        AppTest::SetUp();
        start();
    }

    // Adds rows to the selection and clears none, so a test that wants exactly these rows calls
    // selectAll(false) first.
    void select(MyList* target, std::initializer_list<int> rows)
    {
        for (int row : rows)
            target->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    void listCommand(MyList* target, int id)
    {
        // The event goes straight to the list's own handler and is handled before ProcessEvent()
        // returns, so a dialog it opens can be answered by a wxTEST_DIALOG around this call.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }

    // An editor that checks which contact it shows and changes its city.
    static wxExpectModal<dlgAdd> editorFor(const wxString& first, const wxString& city = "Changed")
    {
        EditorInput input;
        input.text = {{dlgAdd::City, city}};
        // `first` is captured by copy because the check runs when the editor opens, after this
        // function has returned.
        input.inspect = [first](dlgAdd* editor) { EXPECT_EQ(editor->field(dlgAdd::First)->GetValue(), first); };
        return wxExpectModal<dlgAdd>(input);
    }
};

// A dialog with a dialog-mode list showing some contacts of the store.
struct ResultDialog {
    // Rows follow the order given: {4, 1, 5} shows contact 4 in row 0, contact 1 in row 1 and
    // contact 5 in row 2.
    explicit ResultDialog(std::initializer_list<int> contacts)
    {
        // The window name is set to "results" because a wxDialog is otherwise named "dialog", the
        // name by which tests below look up the progress dialog.
        dialog = new wxDialog(nullptr, wxID_ANY, "results", wxPoint(60, 60), wxSize(500, 400), wxDEFAULT_DIALOG_STYLE,
                              "results");
        list = new MyList(dialog, 1211, wxPoint(0, 0), wxSize(480, 380), true);
        for (int index : contacts)
            list->appendDialogRow(index);
        dialog->Show();
        settle();
    }
    ~ResultDialog()
    {
        // Destroy() on a top-level window only queues it for deletion; deletePending() then works
        // off that queue, so the dialog does not linger into later steps.
        dialog->Destroy();
        static_cast<TestApp*>(getApp())->deletePending();
    }
    wxDialog* dialog;
    // A child window of `dialog`, deleted along with it, so neither pointer may be used after the
    // destructor.
    MyList* list;
};

} // namespace

TEST_F(Editing, EnterEditsTheFirstSelectedRow)
{
    contacts(5);
    // Of rows 1, 3 and 4 the topmost decides, so the editor must open on contact 1; the main
    // list's row numbers are store indices.
    select(list, {1, 3, 4});
    wxTEST_DIALOG(press(list, WXK_RETURN), editorFor("first001"));
    EXPECT_EQ(People_getCity(1), "Changed");
    EXPECT_TRUE(app->modified);

    // The keypad's Enter does the same.
    list->selectAll(false);
    select(list, {2});
    wxTEST_DIALOG(press(list, WXK_NUMPAD_ENTER), editorFor("first002"));
    EXPECT_EQ(People_getCity(2), "Changed");

    // With nothing selected Enter does nothing (an editor would fail the test).
    list->selectAll(false);
    press(list, WXK_RETURN);
}

TEST_F(Editing, DialogListEditsTheFocusedRowInPlace)
{
    contacts(6);
    ResultDialog results({4, 1, 5});
    // Only the focus is set, with nothing selected: a dialog list edits the focused row, where the
    // main list goes by the first selected one.
    results.list->Focus(1); // the row of contact 1
    wxTEST_DIALOG(press(results.list, WXK_RETURN), editorFor("first001", "Bergen"));
    // Column 7 is the city. Row 1 is rewritten from its contact, while row 0, contact 4, keeps its
    // empty cell.
    EXPECT_EQ(results.list->getText(1, 7), "Bergen");
    EXPECT_EQ(results.list->getText(0, 7), "");
    EXPECT_EQ(results.list->getItemID(1), 1) << "rows stay where they were";
    EXPECT_TRUE(results.list->changed);
    EXPECT_TRUE(app->modified);
    // The main list draws its rows from the store, so it shows the change,
    // but it is re-sorted and compacted by the dialog's owner, later.
    EXPECT_EQ(list->getText(1, 7), "Bergen");
    EXPECT_EQ(list->getText(1, 0), "last001 first001");

    // Double click: the activated row.
    wxListEvent doubleClick(wxEVT_LIST_ITEM_ACTIVATED, results.list->GetId());
    // Row 2 is contact 5, though the focus was put on row 1: the row named in the event is the one
    // edited.
    doubleClick.m_itemIndex = 2;
    wxTEST_DIALOG(results.list->GetEventHandler()->ProcessEvent(doubleClick), editorFor("first005", "Oslo"));
    EXPECT_EQ(results.list->getText(2, 7), "Oslo");
}

TEST_F(Editing, DeleteAsksAndRemovesTheSelectedContacts)
{
    contacts(5);
    select(list, {1, 3});
    wxTEST_DIALOG(press(list, WXK_DELETE),
                  ExpectMessage(wxID_NO, "Are you sure you want to delete the selected contacts?"));
    EXPECT_EQ(People_size(), 5);
    EXPECT_FALSE(app->modified);

    // The refused question left rows 1 and 3 selected, so they need no selecting again. The
    // expected text may be just a part of the message, as the full question above shows.
    wxTEST_DIALOG(press(list, WXK_DELETE), ExpectMessage(wxID_YES, "delete the selected contacts"));
    EXPECT_EQ(names(), (std::vector<wxString>{"last000 first000", "last002 first002", "last004 first004"}));
    EXPECT_EQ(People_size(), 3);
    EXPECT_TRUE(app->modified);

    // With no row selected it still asks, and Yes removes nothing: no step
    // of its own, and the flag stays as the history has it.
    list->selectAll(false);
    wxTEST_DIALOG(listCommand(list, ID_LIST_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
    EXPECT_EQ(People_size(), 3);
    EXPECT_TRUE(app->modified);
    // The label still names the earlier removal of rows 1 and 3; a step recorded for the empty
    // removal would have taken its place.
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Remove 2 Contacts\tCtrl+Z");
}

TEST_F(Editing, RemoveAllEmptiesTheMainList)
{
    contacts(4);
    wxTEST_DIALOG(listCommand(list, ID_LIST_REMOVE_ALL), ExpectMessage(wxID_NO, "delete all contacts?"));
    EXPECT_EQ(People_size(), 4);
    // The same question is reached a second way, by the main window's command instead of the
    // list's own.
    wxTEST_DIALOG(command(ID_TOOL_REMOVE_ALL),
                  ExpectMessage(wxID_YES, "Are you sure you want to delete all contacts?"));
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(app->modified);
}

TEST_F(Editing, DialogListOnlyMarksWhatItRemoves)
{
    contacts(6);
    ResultDialog results({5, 2, 0, 3});
    // Rows 0 and 2 hold contacts 5 and 0, so contacts 2 and 3 remain and move up to rows 0 and 1.
    select(results.list, {0, 2});
    wxTEST_DIALOG(listCommand(results.list, ID_LIST_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected contacts"));
    EXPECT_EQ(results.list->GetItemCount(), 2);
    EXPECT_EQ(results.list->getItemID(0), 2);
    EXPECT_EQ(results.list->getItemID(1), 3);
    EXPECT_EQ(People_size(), 6) << "the store keeps them, marked, until the owner compacts it";
    // An empty first name is the mark of a removed contact. Nothing moves in the store, so contact
    // 2 is still at index 2 and the IDs held by the remaining rows stay right.
    EXPECT_EQ(People_getFname(5), "");
    EXPECT_EQ(People_getFname(0), "");
    EXPECT_EQ(People_getFname(2), "first002");
    EXPECT_TRUE(results.list->changed);
    EXPECT_TRUE(app->modified);

    wxTEST_DIALOG(listCommand(results.list, ID_LIST_REMOVE_ALL), ExpectMessage(wxID_YES, "all contacts"));
    EXPECT_EQ(results.list->GetItemCount(), 0);
    EXPECT_EQ(People_size(), 6);
    // Contacts 5, 0, 2 and 3 are marked by now. Compacting drops these four of six, and contacts 1
    // and 4, never listed, move to indices 0 and 1.
    People_defrag();
    EXPECT_EQ(People_size(), 2) << "only the listed contacts were removed";
    EXPECT_EQ(People_getFname(0), "first001");
    EXPECT_EQ(People_getFname(1), "first004");
}

TEST_F(Editing, LargeDialogRemovalShowsProgress)
{
    ProgressAtOnce atOnce;
    // The two sides of the limit: removing 100 rows shows no progress dialog, removing 101 does.
    for (int n : {100, 101}) {
        contacts(n);
        // The rows are appended in a loop below, as a braced list cannot take its length from `n`.
        std::initializer_list<int> none = {};
        ResultDialog results(none);
        for (int i = 0; i < n; ++i)
            results.list->appendDialogRow(i);
        results.list->selectAll(true);
        wxString title;
        wxWindow* owner = nullptr;
        // removeSelected() does not return until it is done, so the progress dialog can be looked
        // at only from an idle event handled meanwhile. Skip() lets the other idle handlers run
        // too.
        auto look = [&](wxIdleEvent& event) {
            event.Skip();
            if (auto* dialog = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"))) {
                title = dialog->GetTitle();
                owner = dialog->GetParent();
            }
        };
        wxTheApp->Bind(wxEVT_IDLE, look);
        // Called directly, without the menu command, so no question is asked first.
        results.list->removeSelected();
        // Unbind() needs the same lambda object that Bind() was given. It must happen in this
        // round, because `look` refers to `title` and `owner`, which end with it.
        wxTheApp->Unbind(wxEVT_IDLE, look);
        static_cast<TestApp*>(app)->deletePending();
        EXPECT_EQ(title, n > 100 ? "Deleting..." : "") << n;
        if (n > 100) {
            EXPECT_EQ(owner, results.dialog) << "over the list's own window";
        }
        EXPECT_EQ(results.list->GetItemCount(), 0);
        // A dialog left disabled after the progress dialog had gone would take no more input.
        EXPECT_TRUE(results.dialog->IsEnabled());
    }
}

// Stop keeps what was done: the rows handled are gone, the rest stay selected.
TEST_F(Editing, StoppedDialogRemovalKeepsTheRestSelected)
{
    ProgressAtOnce atOnce;
    contacts(300);
    std::initializer_list<int> none = {};
    ResultDialog results(none);
    for (int i = 0; i < 300; ++i)
        results.list->appendDialogRow(i);
    // Selects the 150 even rows; as contacts were appended in index order, row and contact number
    // are still equal here.
    for (int row = 0; row < 300; row += 2)
        results.list->Select(row);
    auto pressStop = [&](wxIdleEvent& event) {
        event.Skip();
        if (auto* dialog = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"))) {
            // Stands for a click on the progress dialog's Stop button, sent at the first idle
            // event that finds the dialog.
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            dialog->GetEventHandler()->ProcessEvent(click);
        }
    };
    wxTheApp->Bind(wxEVT_IDLE, pressStop);
    results.list->removeSelected();
    wxTheApp->Unbind(wxEVT_IDLE, pressStop);
    static_cast<TestApp*>(app)->deletePending();

    const int removed = 300 - results.list->GetItemCount();
    ASSERT_GT(removed, 0);
    // Had all 150 gone, no selected row would be left and the checks below would prove nothing
    // about stopping.
    ASSERT_LT(removed, 150) << "stopped before the end";
    // Rows are handled from the top, so with 10 removed the blank contacts are 0, 2, ... 18, all
    // below 2 * 10, and contact 20 keeps its name.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(People_getFname(i).empty(), i % 2 == 0 && i < 2 * removed) << i;
    std::vector<int> stillSelected;
    for (long row = results.list->GetFirstSelected(); row != -1; row = results.list->GetNextSelected(row)) {
        // Rows have moved up, so the row is turned into its contact: after 10 removals contact 20
        // sits in row 10, below the odd contacts 1 to 19.
        stillSelected.push_back(results.list->getItemID(static_cast<int>(row)));
        EXPECT_FALSE(People_getFname(stillSelected.back()).empty());
    }
    std::vector<int> expected;
    for (int i = 2 * removed; i < 300; i += 2)
        expected.push_back(i);
    EXPECT_EQ(stillSelected, expected);
    EXPECT_TRUE(results.list->changed);
}

// The store may change before the list is shown it again (a long read
// repaints the window meanwhile): rows past the store show nothing.
TEST_F(Editing, RowsPastTheStoreShowNothing)
{
    contacts(50);
    // Scrolls the last rows into view, so that the repaint below asks for rows the emptied store
    // no longer has.
    list->EnsureVisible(49);
    People_clear();
    list->Refresh();
    // Update() paints at once, while the list still counts 50 rows over an empty store;
    // refreshItems() is what brings the count down to 0.
    list->Update();
    settle();
    EXPECT_EQ(list->GetItemCount(), 50);
    EXPECT_EQ(list->getText(49, 0), "");
    list->refreshItems();
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(Editing, CtrlASelectsEveryRow)
{
    contacts(4);
    for (int modifiers : {int(wxMOD_CONTROL), wxMOD_CONTROL | wxMOD_SHIFT}) {
        // Cleared in each round, or the second would pass on the selection left by the first.
        list->selectAll(false);
        press(list, 'a', modifiers);
        EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3})) << modifiers;
    }
    ResultDialog results({2, 0});
    press(results.list, 'a', wxMOD_CONTROL);
    EXPECT_EQ(results.list->GetSelectedItemCount(), 2) << "dialog lists too";
}

TEST_F(Editing, ContextMenuFollowsTheSelection)
{
    contacts(3);
    struct Case {
        std::initializer_list<int> rows;
        // `single` is for commands that need exactly one selected row, `multiple` for those
        // content with one or more; hence {0, 2} enables only the latter.
        bool single, multiple;
    };
    const Case cases[] = {{{}, false, false}, {{1}, true, true}, {{0, 2}, false, true}};
    for (const Case& c : cases) {
        list->selectAll(false);
        select(list, c.rows);
        wxMenu& menu = list->contextMenu();
        // The menu is never opened here, so its items are brought up to date by hand; otherwise
        // they could still show the state of the case before.
        menu.UpdateUI(list);
        for (int id : {ID_LIST_EDIT, ID_LIST_MAIL, ID_LIST_WEB})
            EXPECT_EQ(menu.IsEnabled(id), c.single) << id << " with " << c.rows.size() << " selected";
        for (int id : {int(ID_LIST_REMOVE_SELECTED), int(wxID_CUT), int(wxID_COPY)})
            EXPECT_EQ(menu.IsEnabled(id), c.multiple) << id << " with " << c.rows.size() << " selected";
        // Adding and removing all do not depend on the selection, so they stay enabled even in the
        // case with no row selected.
        EXPECT_TRUE(menu.IsEnabled(ID_LIST_ADD));
        EXPECT_TRUE(menu.IsEnabled(ID_LIST_REMOVE_ALL));

        EXPECT_EQ(enabled(ID_EDIT), c.single);
        EXPECT_EQ(enabled(ID_TOOL_MAIL), c.single);
        EXPECT_EQ(enabled(ID_REMOVE_SELECTED), c.multiple);
        EXPECT_EQ(enabled(ID_TOOL_CUT), c.multiple);
    }
}

TEST_F(Editing, AddFromTheMenusAndTheContextMenu)
{
    contacts(2);
    EditorInput input;
    input.text = {{dlgAdd::First, "Aaron"}, {dlgAdd::Last, "zebra"}};
    wxTEST_DIALOG(command(ID_TOOL_ADD), wxExpectModal<dlgAdd>(input));
    // "zebra" sorts after last000 and last001, which puts the new contact in row 2.
    EXPECT_EQ(list->getText(2, 0), "zebra Aaron");
    input.text = {{dlgAdd::First, "Zed"}, {dlgAdd::Last, "Last"}};
    wxTEST_DIALOG(listCommand(list, ID_LIST_ADD), wxExpectModal<dlgAdd>(input));
    EXPECT_EQ(list->getText(0, 0), "Last Zed") << "capitals sort before small letters";
    EXPECT_EQ(People_size(), 4);
}

TEST_F(Editing, RebuildingTheMainListLeavesNoRowFocused)
{
    // After a rebuild the focused row would show another contact, and the
    // arrow keys, Space and Shift-click would start from it.
    struct Case {
        const char* what;
        std::function<void()> change;
        long focused = -1; // an edit focuses the edited contact, where it now is
    };
    // The actions are only stored here; each runs in the loop below, once its own contacts, focus
    // and selection are in place.
    const std::vector<Case> cases = {
        {"a header click",
         [this] {
             wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
             click.SetEventObject(list);
             click.m_col = 0;
             list->GetEventHandler()->ProcessEvent(click);
         }},
        {"the sort menu", [this] { command(ID_SORT_DESCENDING); }},
        {"an edit", [this] { wxTEST_DIALOG(command(ID_EDIT), editorFor("first002", "Oslo")); }, 2},
        {"a removal", [this] { wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected")); }},
    };
    for (const Case& c : cases) {
        // The header click and the descending sort leave the direction changed. Without this
        // reset, row 2 would not be contact 2 in the cases after them.
        People_setAsc(true);
        contacts(6);
        list->Focus(2);
        list->selectAll(false);
        select(list, {2});
        // Without a focused row beforehand, finding -1 after the change would prove nothing.
        ASSERT_EQ(list->GetFocusedItem(), 2);
        c.change();
        EXPECT_EQ(list->GetFocusedItem(), c.focused) << c.what;
    }
}

TEST_F(Editing, DialogListKeepsTheFocusOnItsContactWhenRowsAboveGo)
{
    contacts(8);
    ResultDialog results({0, 1, 2, 3, 4, 5});
    results.list->Focus(3); // contact 3
    select(results.list, {0, 1});
    wxTEST_DIALOG(listCommand(results.list, ID_LIST_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected"));
    ASSERT_EQ(results.list->GetItemCount(), 4);
    // Two rows above went, so contact 3 moved from row 3 to row 1 and the focus went with it.
    EXPECT_EQ(results.list->GetFocusedItem(), 1);
    wxTEST_DIALOG(press(results.list, WXK_RETURN), editorFor("first003"));
    // The store index is still 3, because the dialog list has not compacted the store.
    EXPECT_EQ(People_getCity(3), "Changed");

    // The focused contact itself removed: no row is focused, Enter edits nothing.
    results.list->selectAll(false);
    // The rows now show contacts 2, 3, 4 and 5.
    results.list->Focus(2); // contact 4
    select(results.list, {2});
    wxTEST_DIALOG(listCommand(results.list, ID_LIST_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected"));
    // The focus must not slide to contact 5, which takes over row 2, or Enter would edit a contact
    // the user never chose.
    EXPECT_EQ(results.list->GetFocusedItem(), -1);
    press(results.list, WXK_RETURN); // an editor would fail the test
}

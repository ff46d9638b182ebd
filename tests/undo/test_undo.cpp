// Undo and redo of every change to the contacts: each action done, undone
// and done again with the store compared field for field, the modified
// flag at each step, the labels, keys and tools, and a long mixed sequence
// that saves byte for byte as before.
#include "dlgBirth.h"
#include "dlgFind.h"
#include "editor_expect.h"
#include "exchangeio.h"
#include "fields.h"
#include "history.h"
#include "ids.h"
#include "result_dialogs.h"
#include "ui_fixture.h"

#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <functional>

namespace {

// Gives each test a running main window. fixture() sets up a known store with an empty history,
// and store() takes a snapshot of it to compare before and after the commands under test.
class Undo : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        // Open and Save As both get this one path instead of a dialog, so a test can save and then
        // open what it saved.
        setFilePrompt([](bool) { return wxString::FromUTF8(testFile("saved.dvn")); });
    }
    void TearDown() override
    {
        // Import prompts set by a test refer to its local variables, which are gone by now.
        resetExchangePrompts();
        AppTest::TearDown();
    }

    // Eight contacts with every field set, several of them alike, so that
    // an undo that sorted again instead of restoring would show.
    void fixture()
    {
        contacts(8);
        for (int i = 0; i < 8; ++i) {
            // i = 0, 3 and 6 are Lind, the rest Berg, and first names repeat after four. So i = 1
            // and i = 5 are both Anna1 Berg from Oslo and differ in phone, note, birthday and
            // category. The labels the tests expect count rows in name order, where these two are
            // rows 1 and 2.
            People_setLname(i % 3 ? "Berg" : "Lind", i);
            People_setFname(wxString::Format("Anna%d", i % 4), i);
            People_setHphone(wxString::Format("555-%d", i), i);
            People_setCity(i % 2 ? "Oslo" : "Bergen", i);
            People_setNotes(wxString::Format("note %d\nsecond line", i), i);
            People_setBirthdayBool(i % 2, i);
            People_setBirthday(1 + i, 1 + i, 1980 + i, i);
            People_setIcon(i % 5, i);
        }
        list->refreshItems();
        history().markSaved();
        history().startFresh(true);
    }

    // Every field of every contact, in order, and the sort state.
    static std::vector<std::string> store()
    {
        // The first entry is the sort key and direction, such as "0+" for key 0 ascending. A sort
        // that happens to leave the contacts in the same order therefore still gives a different
        // result.
        std::vector<std::string> out{std::to_string(People_getSort()) + (People_getAsc() ? "+" : "-")};
        for (const Person* p : People.records) {
            std::string record;
            appendRecord(record, *p);
            out.push_back(record);
        }
        return out;
    }

    wxString label(int id)
    {
        // The update handlers set the label, so without this call it could be the one from before
        // the last command. `id` has to be a menu item's, not a tool's.
        updateUI();
        return frame->GetMenuBar()->FindItem(id)->GetItemLabelText();
    }

    void select(std::initializer_list<int> rows)
    {
        list->selectAll(false);
        for (int row : rows)
            list->Select(row);
    }

    void clickHeader(int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
        event.SetEventObject(list);
        event.m_col = column;
        list->GetEventHandler()->ProcessEvent(event);
    }
};

struct Action {
    const char* label; // what Undo and Redo say after their verb
    std::function<void()> run;
};

} // namespace

TEST_F(Undo, EveryActionIsUndoneAndRedoneFieldForField)
{
    const std::string vcf = testFile("two.vcf");
    // The second card has the same name as two contacts of the fixture, and the import is still
    // expected to add both cards.
    writeFile(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Aalto;Eva;;;\r\nFN:Eva Aalto\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna1;;;\r\nFN:Anna1 Berg\r\nEND:VCARD\r\n");
    EditorInput added;
    added.text = {{dlgAdd::First, "Zoe"}, {dlgAdd::Last, "Berg"}, {dlgAdd::City, "Oslo"}};
    EditorInput edited;
    edited.text = {{dlgAdd::Last, "Aberg"}, {dlgAdd::City, "Rome"}, {dlgAdd::Notes, "new"}};
    edited.category = 2;

    const Action actions[] = {
        {"Add Zoe Berg", [&] { wxTEST_DIALOG(command(ID_ADD), wxExpectModal<dlgAdd>(added)); }},
        {"Edit Anna1 Aberg",
         [&] {
             // Row 1 is Anna1 Berg and the edit leaves the first name alone, so the expected label
             // carries the name as it is after the edit.
             select({1});
             wxTEST_DIALOG(command(ID_EDIT), wxExpectModal<dlgAdd>(edited));
         }},
        {"Remove 3 Contacts",
         [&] {
             select({1, 4, 6});
             wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
         }},
        {"Remove Anna2 Lind",
         [&] {
             select({6});
             wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
         }},
        {"Remove All", [&] { wxTEST_DIALOG(command(ID_REMOVE_ALL), ExpectMessage(wxID_YES, "delete all contacts")); }},
        {"Cut 2 Contacts",
         [&] {
             select({0, 7});
             command(wxID_CUT);
         }},
        {"Paste 3 Contacts",
         [&] {
             // Copying must not be a step of its own: in the loop below, one Undo has to leave
             // nothing more to undo.
             select({2, 3, 5});
             command(wxID_COPY);
             command(wxID_PASTE);
         }},
        {"Import",
         [&] {
             setExchangePrompts([&] { return wxString::FromUTF8(vcf); }, [](bool) { return ExportTarget(); });
             wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "2 contacts were added"));
         }},
        {"Sort", [&] { command(ID_SORT_FIRST + 7); }},
        {"Sort", [&] { command(ID_SORT_DESCENDING); }},
        {"Sort", [&] { clickHeader(1); }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.label);
        fixture();
        const auto before = store();
        EXPECT_FALSE(enabled(wxID_UNDO));
        EXPECT_EQ(label(wxID_UNDO), "Undo");
        action.run();
        const auto after = store();
        // Stops here if the action changed nothing, since the comparison after Undo would then
        // hold without proving anything.
        ASSERT_NE(after, before);
        EXPECT_TRUE(app->modified);
        EXPECT_EQ(label(wxID_UNDO), wxString("Undo ") + action.label);
        EXPECT_FALSE(enabled(wxID_REDO));
        // The second round shows that Redo leaves a step that can be undone again. Undo goes by
        // its menu id and Redo by its tool id, so both ways in are used.
        for (int round = 0; round < 2; ++round) {
            command(wxID_UNDO);
            EXPECT_EQ(store(), before);
            EXPECT_FALSE(app->modified) << "back where it was opened";
            EXPECT_FALSE(enabled(wxID_UNDO));
            EXPECT_EQ(label(wxID_REDO), wxString("Redo ") + action.label);
            command(ID_TOOL_REDO);
            EXPECT_EQ(store(), after);
            EXPECT_TRUE(app->modified);
            EXPECT_FALSE(enabled(ID_TOOL_REDO));
        }
    }
}

TEST_F(Undo, UndoneRemovalComesBackInPlaceAndSelected)
{
    fixture();
    const std::vector<wxString> shown = names();
    select({1, 4, 6});
    wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
    EXPECT_TRUE(selectedRows().empty());
    command(ID_TOOL_UNDO);
    EXPECT_EQ(names(), shown);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4, 6}));
    // The focus is expected on the first of the rows that came back.
    EXPECT_EQ(list->GetFocusedItem(), 1);

    // Every contact of a Remove All comes back selected.
    wxTEST_DIALOG(command(ID_REMOVE_ALL), ExpectMessage(wxID_YES, "delete all contacts"));
    EXPECT_EQ(list->GetItemCount(), 0);
    command(wxID_UNDO);
    EXPECT_EQ(names(), shown);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Undo, ModifiedFollowsTheHistoryAcrossSaves)
{
    fixture();
    const auto opened = store();
    select({0});
    wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
    command(ID_SORT_FIRST + 7);
    EXPECT_TRUE(app->modified);

    // Save keeps the history: back from the saved state is a change, forward
    // to it again is none.
    command(wxID_SAVEAS);
    EXPECT_FALSE(app->modified);
    EXPECT_TRUE(enabled(wxID_UNDO));
    // The history holds the removal, then the sort, and the save came after both. One Undo leaves
    // one step applied, two leave none, and neither is the saved state; two Redos reach it again.
    command(wxID_UNDO);
    EXPECT_TRUE(app->modified);
    command(wxID_UNDO);
    EXPECT_TRUE(app->modified) << "the state opened is not the one saved";
    EXPECT_EQ(store(), opened);
    command(wxID_REDO);
    command(wxID_REDO);
    EXPECT_FALSE(app->modified);

    // A new action past the saved state: the saved state is gone from the
    // history, so no undo or redo clears the flag, and nothing undoes the
    // save itself.
    command(wxID_UNDO);
    select({0});
    command(wxID_CUT);
    // Removal and cut are applied now, two steps as at the save, but the second is a different
    // one. Comparing only the number of steps would wrongly clear the flag.
    EXPECT_TRUE(app->modified);
    command(wxID_UNDO);
    EXPECT_TRUE(app->modified);
    command(wxID_UNDO);
    EXPECT_TRUE(app->modified);
    command(wxID_REDO);
    EXPECT_TRUE(app->modified);

    // New and Open start a fresh history.
    wxTEST_DIALOG(command(wxID_NEW), ExpectMessage(wxID_NO, "Do you want to save"));
    EXPECT_FALSE(enabled(wxID_UNDO));
    EXPECT_FALSE(enabled(wxID_REDO));
    EXPECT_FALSE(app->modified);
    // The file prompt returns the file saved above: eight contacts less the one removed. The store
    // is unmodified after New, so no question about saving is expected first.
    command(wxID_OPEN);
    EXPECT_EQ(People_size(), 7);
    EXPECT_FALSE(enabled(wxID_UNDO));
    EXPECT_EQ(label(wxID_REDO), "Redo");
}

TEST_F(Undo, LongMixedSequenceSavesByteForByteAsBefore)
{
    // A file with many contacts alike: their order is the file's, and
    // every undo and redo must keep it.
    std::string file = "0|1|40|";
    // First names repeat every 3 and last names every 4, so full names repeat every 12: i = 0, 12,
    // 24 and 36 are all F0 L0, and only street and category tell them apart.
    for (int i = 0; i < 40; ++i)
        file += "F" + std::to_string(i % 3) + "|L" + std::to_string(i % 4) + "||||||0|0|0|0|Street " +
                std::to_string(i) + "|City" + std::to_string(i % 2) + "|||" + std::to_string(i % 5) + "|";
    const std::string opened = testFile("opened.dvn");
    writeFile(opened, file);
    restart({opened});
    // Saved back at once, because the comparison needs the bytes the program itself writes for
    // this state, not those of the text built above.
    command(wxID_SAVE);
    const std::string asOpened = readFile(opened);

    EditorInput added;
    added.text = {{dlgAdd::First, "F1"}, {dlgAdd::Last, "L2"}};
    EditorInput edited;
    edited.text = {{dlgAdd::Last, "L0"}, {dlgAdd::Notes, "moved"}};
    EditorInput editedAgain;
    editedAgain.text = {{dlgAdd::City, "Far"}, {dlgAdd::Notes, "again"}};
    // Each function must make exactly one step, because the loops below undo and redo steps.size()
    // times. Row numbers refer to the order left by the step before. The store goes from 40
    // contacts to 41, 37 and 43, then to 41 after the cut and 43 again after the paste.
    const std::vector<std::function<void()>> steps = {
        [&] { wxTEST_DIALOG(command(ID_ADD), wxExpectModal<dlgAdd>(added)); },
        [&] {
            select({30});
            wxTEST_DIALOG(command(ID_EDIT), wxExpectModal<dlgAdd>(edited));
        },
        [&] {
            select({2, 3, 17, 39});
            wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "delete the selected"));
        },
        [&] {
            select({0, 1, 5, 6, 7, 20});
            command(wxID_COPY);
            command(wxID_PASTE);
        },
        [&] { command(ID_SORT_FIRST + 7); },
        [&] { clickHeader(6); },
        [&] {
            select({4, 8});
            command(wxID_CUT);
        },
        [&] { command(wxID_PASTE); },
        [&] { clickHeader(0); },
        [&] {
            select({11});
            wxTEST_DIALOG(command(ID_EDIT), wxExpectModal<dlgAdd>(editedAgain));
        },
    };
    for (const auto& step : steps)
        step();
    const std::string done = testFile("done.dvn");
    // Save writes to the current file, so changing the path gives each state a file of its own.
    // Saving keeps the history, so the undoing below can go back past it.
    app->currentFile = wxString::FromUTF8(done);
    command(wxID_SAVE);
    const std::string asDone = readFile(done);

    for (size_t i = 0; i < steps.size(); ++i)
        command(wxID_UNDO);
    EXPECT_FALSE(enabled(wxID_UNDO));
    const std::string undone = testFile("undone.dvn");
    app->currentFile = wxString::FromUTF8(undone);
    command(wxID_SAVE);
    // The header with the sort key and direction is part of these bytes, so this also checks that
    // the sorts were undone.
    EXPECT_EQ(readFile(undone), asOpened);

    for (size_t i = 0; i < steps.size(); ++i)
        command(wxID_REDO);
    EXPECT_FALSE(enabled(wxID_REDO));
    const std::string redone = testFile("redone.dvn");
    app->currentFile = wxString::FromUTF8(redone);
    command(wxID_SAVE);
    EXPECT_EQ(readFile(redone), asDone);
}

TEST_F(Undo, KeysToolsAndTheSearchBox)
{
    fixture();
    const auto before = store();
    select({2});
    command(wxID_CUT);
    const auto after = store();
    EXPECT_TRUE(enabled(ID_TOOL_UNDO));
    // enabled() has just run the update handlers; the tool's help text is read here without
    // updating it again.
    EXPECT_EQ(frame->GetToolBar()->GetToolShortHelp(ID_TOOL_UNDO), "Undo Cut Anna1 Berg");

    press(list, 'Z', wxMOD_CONTROL);
    EXPECT_EQ(store(), before);
    press(list, 'Z', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_EQ(store(), after);
    press(list, 'Z', wxMOD_CONTROL);
    press(list, 'Y', wxMOD_CONTROL);
    EXPECT_EQ(store(), after);

    // In the quick search box the keys are the box's own.
    press(frame->searchField(), 'Z', wxMOD_CONTROL);
    EXPECT_EQ(store(), after);
    EXPECT_TRUE(enabled(wxID_UNDO));
}

TEST_F(Undo, ChangesInTheFindDialogAreStepsInTheOrderMade)
{
    fixture();
    const auto before = store();
    EditorInput edit;
    edit.text = {{dlgAdd::City, "Rome"}, {dlgAdd::Last, "Aberg"}};
    // The expectations stand in the order the dialogs open: Find, then the editor on Return, then
    // the question on Delete, the last two while Find is still open.
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([](dlgFind* dialog) {
                      dialog->field(FindQuery::Last)->SetValue("Berg");
                      pressButton(dialog, wxID_FIND);
                      MyList* results = dialog->results();
                      // The five are i = 1, 2, 4, 5 and 7. A failure here leaves only this
                      // function, not the whole test.
                      ASSERT_EQ(results->GetItemCount(), 5);
                      results->Focus(0);
                      press(results, WXK_RETURN);
                      // Row 0 has only the focus, so Delete takes two contacts and the label
                      // counts 2.
                      results->Select(2);
                      results->Select(3);
                      press(results, WXK_DELETE);
                  }),
                  wxExpectModal<dlgAdd>(edit), ExpectMessage(wxID_YES, "delete the selected contacts?"));
    const auto after = store();
    EXPECT_EQ(People_size(), 6);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(label(wxID_UNDO), "Undo Remove 2 Contacts");
    command(wxID_UNDO);
    EXPECT_EQ(label(wxID_UNDO), "Undo Edit Anna0 Aberg");
    EXPECT_EQ(People_size(), 8);
    command(wxID_UNDO);
    EXPECT_EQ(store(), before);
    EXPECT_FALSE(app->modified);
    command(wxID_REDO);
    command(wxID_REDO);
    EXPECT_EQ(store(), after);
}

TEST_F(Undo, ACutInTheBirthdayViewerIsAStep)
{
    fixture();
    const auto before = store();
    // Birthdays are switched on for i = 1, 3, 5 and 7, on 2 February, 4 April, 6 June and 8
    // August, so on this day the viewer is expected to list i = 1 alone.
    dlgBirth::setToday(wxDateTime(2, wxDateTime::Feb, 2024));
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([](dlgBirth* viewer) {
                      MyList* results = viewer->results();
                      ASSERT_EQ(results->GetItemCount(), 1);
                      results->Select(0);
                      press(results, 'X', wxMOD_CONTROL);
                      EXPECT_EQ(results->GetItemCount(), 0);
                  }));
    EXPECT_EQ(People_size(), 7);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(label(wxID_UNDO), "Undo Cut Anna1 Berg");
    command(wxID_UNDO);
    EXPECT_EQ(store(), before);
    EXPECT_FALSE(app->modified);
}

// A merge moves the kept contact to its sorted place and takes the others
// out; Undo puts every contact back where it was, also under a descending
// sort and a sort by category, whose ties keep their order.
TEST_F(Undo, AMergeIsUndoneInPlaceUnderEverySortOrder)
{
    struct Case {
        const char* what;
        int key;
        bool ascending;
    };
    const Case cases[] = {
        {"by name, descending", 0, false},
        {"by category", categorySortKey, true},
        {"by category, descending", categorySortKey, false},
        {"by city, descending", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture();
        People_sort(c.key, c.ascending);
        list->refreshItems();
        // People_sort() is called past the history, so this makes the sorted order the state that
        // Undo leads back to.
        history().startFresh(true);
        const auto before = store();

        // The first row takes values that sort it elsewhere, and the rows 2
        // and 5 go into it.
        Person merged(*People.records[0]);
        merged.setText(Person::Fname, "Zed");
        merged.setText(Person::City, "Aalborg");
        merged.icon = 4;
        ASSERT_TRUE(history().merge({{0, merged, {2, 5}}}));
        const auto after = store();
        ASSERT_EQ(People_size(), 6);
        ASSERT_NE(after, before);
        // Sorts the store again with the same key and compares pointers, so contacts alike cannot
        // stand in for one another. When the merge placed the contact correctly the order stays as
        // it was, and the Undo that follows starts from the state in `after`.
        const auto sortedAfter = [&] {
            const std::vector<Person*> shown = People.records;
            People_sort(c.key, c.ascending);
            return People.records == shown;
        };
        EXPECT_TRUE(sortedAfter()) << "the merged contact took its sorted place";
        EXPECT_EQ(list->GetItemCount(), 6);

        // Calls the history directly rather than through menu commands; the row count shows that
        // the list follows all the same.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(history().Undo());
            EXPECT_EQ(store(), before);
            EXPECT_EQ(list->GetItemCount(), 8);
            EXPECT_FALSE(app->modified);
            ASSERT_TRUE(history().Redo());
            EXPECT_EQ(store(), after);
            EXPECT_TRUE(app->modified);
        }
    }
}

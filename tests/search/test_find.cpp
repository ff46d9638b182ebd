/*
 * Drives the search dialog inside the running application and checks which contacts it finds, what
 * it shows and what it leaves behind in the main window. Each test starts from the four contacts
 * of the fixture, opens the dialog by a command and works it in a callback that runs while the
 * dialog is up; search() fills the dialog and presses the button, and the rows are then compared
 * by name. What must be checked after closing is kept in local variables. The last two tests
 * replace the contacts by larger sets, for which progress windows appear.
 */
#include "ListIcons.h"
#include "dlgFind.h"
#include "editor_expect.h"
#include "ids.h"
#include "result_dialogs.h"
#include "txtBox.h"

#include <wx/statusbr.h>

#include <map>

namespace {

using Text = std::map<FindQuery::Field, wxString>;

// The contacts overlap so that a wrong match shows: "jo" begins John and JOANNA but only ends
// Bojo, two home numbers begin with 555, and two people share Norway and category 1. A contact
// added here changes the rows that many of the tests expect.
class Find : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        struct Row {
            TestContact contact;
            int category;
        };
        const Row fixture[] = {
            {{"John", "Smith", "555-1234", "+1 617 555", "www.smith.example", "john@example.com", "", "1 Main St",
              "Boston", "USA"},
             0},
            {{"JOANNA", "Johnson", "", "+47 999 00 000", "", "jo@x.org", "joanna.j@work.example", "Storgata 2", "Oslo",
              "Norway"},
             1},
            {{"Bojo", "Brown", "5551 000"}, 2},
            {{"Ann", "Lee", "", "", "", "ann@lee.example", "", " 12 Side St", "Tromsø", "Norway"}, 1},
        };
        for (const Row& row : fixture) {
            TestContact c = row.contact;
            c.category = row.category;
            addContact(c);
        }
        list->refreshItems(); // by name: Brown, Johnson, Lee, Smith
        // The contacts just added count as saved, so that app->modified tells only of what a test
        // changes.
        history().markSaved();
    }

    // Fills the fields (the others empty) and the category, and presses Search.
    static void search(dlgFind* dialog, const Text& text, int category = -1)
    {
        // Sets all the fields, not just those named in the text: several searches run in one
        // dialog, and a text left from the one before would narrow the next.
        for (int f = 0; f < FindQuery::FieldCount; ++f) {
            const auto it = text.find(static_cast<FindQuery::Field>(f));
            dialog->field(static_cast<FindQuery::Field>(f))->SetValue(it == text.end() ? wxString() : it->second);
        }
        ListIcons* icons = dialog->icons();
        // Deselects the other icons as well. The default category, -1, equals no index and so
        // leaves none selected.
        for (int i = 0; i < icons->GetItemCount(); ++i)
            icons->Select(i, i == category);
        pressButton(dialog, wxID_FIND);
    }

    static wxString countShown(dlgFind* dialog)
    {
        // Runs the update handlers now instead of at the next idle time, so that the status text
        // read below is the current one.
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return dialog->statusBar()->GetStatusText(0);
    }

    static std::vector<wxString> named(std::initializer_list<const char*> list)
    {
        std::vector<wxString> out;
        for (const char* n : list)
            out.push_back(wxString::FromUTF8(n));
        return out;
    }
};

} // namespace

// A text must fit the beginning of its field, whatever the case, with ? for one character and *
// for a run of them. Several fields, and the category, must all fit. Rows are expected in name
// order, as in the main list.
TEST_F(Find, SearchesFieldByFieldAndByCategory)
{
    using F = FindQuery;
    struct Case {
        Text text;
        int category;
        std::vector<wxString> rows;
    };
    // Some cases turn on a detail of the fixture: address "1" finds "1 Main St" but not " 12 Side
    // St", which begins with a space, and first name "j" with category 0 drops JOANNA, whose
    // category is 1.
    const Case cases[] = {
        {{{F::First, "jo"}}, -1, named({"Johnson JOANNA", "Smith John"})}, // not Bojo: a beginning
        {{{F::First, "jO"}}, -1, named({"Johnson JOANNA", "Smith John"})},
        {{{F::First, "J?hn"}}, -1, named({"Smith John"})},
        {{{F::Last, "*son"}}, -1, named({"Johnson JOANNA"})},
        {{{F::First, "*"}}, -1, named({"Brown Bojo", "Johnson JOANNA", "Lee Ann", "Smith John"})},
        {{{F::HomePhone, "555"}}, -1, named({"Brown Bojo", "Smith John"})},
        {{{F::CellPhone, "+47"}}, -1, named({"Johnson JOANNA"})},
        {{{F::Web, "WWW."}}, -1, named({"Smith John"})},
        {{{F::Mail, "jo"}}, -1, named({"Johnson JOANNA", "Smith John"})},
        {{{F::Mail, "joanna"}}, -1, named({"Johnson JOANNA"})}, // the alternate address
        {{{F::Address, " "}}, -1, named({"Lee Ann"})},          // a space is a search text
        {{{F::Address, "1"}}, -1, named({"Smith John"})},
        {{{F::City, "b"}}, -1, named({"Smith John"})}, // an empty city fits no text
        {{{F::City, wxString::FromUTF8("TROMSø")}}, -1, named({"Lee Ann"})},
        {{{F::Country, "NOR"}}, -1, named({"Johnson JOANNA", "Lee Ann"})},
        {{}, 1, named({"Johnson JOANNA", "Lee Ann"})},
        {{{F::First, "j"}}, 0, named({"Smith John"})},
        {{{F::First, "j"}, {F::City, "oslo"}}, -1, named({"Johnson JOANNA"})},
        {{{F::First, "j"},
          {F::Last, "s"},
          {F::HomePhone, "555"},
          {F::CellPhone, "+1"},
          {F::Web, "www"},
          {F::Mail, "john"},
          {F::Address, "1 main"},
          {F::City, "bos"},
          {F::Country, "us"}},
         -1,
         named({"Smith John"})},
        {{{F::First, "j"}, {F::Country, "uk"}}, -1, {}},
        {{{F::First, "x"}}, -1, {}},
    };
    // All the cases run in one open dialog, so they also show that a search replaces the rows of
    // the one before.
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      for (const Case& c : cases) {
                          // Names the failing case by the rows it expects, as the checks below are
                          // the same lines for all of them.
                          SCOPED_TRACE(::testing::PrintToString(c.rows));
                          search(dialog, c.text, c.category);
                          EXPECT_EQ(rowNames(dialog->results()), c.rows);
                          // The cast is needed because %d takes an int and size() gives a size_t.
                          EXPECT_EQ(countShown(dialog), wxString::Format("%d Contacts", int(c.rows.size())));
                      }
                  }));
}

// What View, "Match Accents" says reaches the dialog.
TEST_F(Find, MarksMatterOnlyWithMatchAccents)
{
    using F = FindQuery;
    // Index 0 is Bojo, first by name. His new last name has the accented letter in third place, so
    // "br" finds him in both modes and "bro" only when accents do not count.
    People_setLname(wxString::FromUTF8("Brønn"), 0);
    struct Case {
        Text text;
        std::vector<wxString> rows, rowsExact;
    };
    // Matching accents does not make case count: "TROMSØ" finds "Tromsø" in both modes, while
    // "tromso" finds it only with the option off.
    const Case cases[] = {
        {{{F::City, "tromso"}}, named({"Lee Ann"}), {}},
        {{{F::City, wxString::FromUTF8("TROMSØ")}}, named({"Lee Ann"}), named({"Lee Ann"})},
        {{{F::Last, "br"}}, named({"Brønn Bojo"}), named({"Brønn Bojo"})},
        {{{F::Last, "bro"}}, named({"Brønn Bojo"}), {}},
    };
    for (const bool exact : {false, true}) {
        // Check() sets the tick without sending a menu event, so the command follows to have the
        // program act on it.
        frame->GetMenuBar()->Check(ID_VIEW_MATCH_ACCENTS, exact);
        command(ID_VIEW_MATCH_ACCENTS);
        wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                          for (const Case& c : cases) {
                              SCOPED_TRACE(::testing::PrintToString(exact ? c.rowsExact : c.rows));
                              search(dialog, c.text);
                              EXPECT_EQ(rowNames(dialog->results()), exact ? c.rowsExact : c.rows);
                          }
                      }));
    }
}

// With all fields empty and no icon selected the dialog asks for input instead of searching, and
// the two rows of the search before stay.
TEST_F(Find, NothingToSearchForKeepsTheRows)
{
    // The expectations are used up in the order the dialogs open: first the search dialog, then
    // the message that its second search brings.
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      search(dialog, {{FindQuery::First, "jo"}});
                      search(dialog, {});
                      EXPECT_EQ(rowNames(dialog->results()), named({"Johnson JOANNA", "Smith John"}));
                  }),
                  ExpectMessage(wxID_OK, "Please enter something or select an icon!"));
}

TEST_F(Find, ClearEmptiesFieldsAndRowsButKeepsTheCategory)
{
    // Opened by the toolbar's command here, where the other tests use wxID_FIND.
    wxTEST_DIALOG(command(ID_TOOL_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      // Norway and category 1 fit both Johnson and Lee; the mail text "a" leaves
                      // Lee alone, as both of Johnson's addresses begin with "jo".
                      search(dialog, {{FindQuery::Country, "nor"}, {FindQuery::Mail, "a"}}, 1);
                      ASSERT_EQ(rowNames(dialog->results()), named({"Lee Ann"}));
                      pressButton(dialog, wxID_CLEAR);
                      for (int f = 0; f < FindQuery::FieldCount; ++f)
                          EXPECT_EQ(dialog->field(static_cast<FindQuery::Field>(f))->GetValue(), "");
                      EXPECT_EQ(dialog->results()->GetItemCount(), 0);
                      EXPECT_EQ(countShown(dialog), "0 Contacts");
                      EXPECT_TRUE(dialog->icons()->IsSelected(1));
                      // Clear takes rows out of the results only; the four contacts are still in
                      // the store.
                      EXPECT_EQ(People_size(), 4);
                  }));
}

TEST_F(Find, EnterInAnyFieldSearchesAndEscapeCloses)
{
    bool closed = false;
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      for (int f = 0; f < FindQuery::FieldCount; ++f) {
                          SCOPED_TRACE(f);
                          // Without this the four rows of the field before would still be there,
                          // and the count below would pass even if Enter did nothing.
                          pressButton(dialog, wxID_CLEAR);
                          txtBox* field = dialog->field(static_cast<FindQuery::Field>(f));
                          // A lone * fits an empty field too: Bojo has no city and no web address,
                          // yet all four contacts are found whichever field holds it.
                          field->SetValue("*");
                          press(field, WXK_RETURN);
                          EXPECT_EQ(dialog->results()->GetItemCount(), 4);
                          EXPECT_EQ(field->GetValue(), "*") << "Enter typed nothing";
                      }
                      press(dialog->field(FindQuery::City), WXK_ESCAPE);
                      // Read while the callback still has the dialog; the check itself waits until
                      // the dialog has returned.
                      closed = !dialog->IsShown();
                  }));
    EXPECT_TRUE(closed);
}

// The dialog only marks what it removes; the main window compacts the
// store and shows every change once the dialog has closed.
TEST_F(Find, ChangesThroughTheResultsReachTheMainListOnClose)
{
    // Neither of the dialog's two results, 0 and 1, so a callback that did not run cannot pass for
    // one that did.
    int result = -1;
    EditorInput edit;
    edit.text = {{dlgAdd::City, "Cambridge"}};
    edit.inspect = [](dlgAdd* editor) { EXPECT_EQ(editor->field(dlgAdd::First)->GetValue(), "John"); };
    // Three dialogs open in turn: the search dialog, the editor on Enter and the question on
    // Delete. The expectations for the last two stand after the callback in that order.
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      MyList* results = dialog->results();
                      search(dialog, {{FindQuery::First, "j"}});
                      // The rows for "j" are Johnson and Smith, so row 1 is John Smith, whose
                      // first name the editor check expects.
                      results->Focus(1);
                      press(results, WXK_RETURN);
                      EXPECT_EQ(results->getText(1, 7), "Cambridge");
                      // Focusing row 1 above did not select it, so Delete removes Johnson in row 0
                      // and leaves Smith.
                      results->Select(0);
                      // The removal mark is an emptied first name, which is why the main list then
                      // reads "Johnson " with nothing after the space.
                      press(results, WXK_DELETE);
                      EXPECT_EQ(rowNames(results), named({"Smith John"}));
                      // The main list draws its rows from the store: it shows
                      // the removal mark at once, but is compacted only when
                      // the dialog closes.
                      EXPECT_EQ(names(), named({"Brown Bojo", "Johnson ", "Lee Ann", "Smith John"}))
                          << "the main list waits for the dialog to close";

                      // Johnson, removed, is not found again although nothing
                      // asks for a first name.
                      search(dialog, {{FindQuery::Country, "Norway"}});
                      EXPECT_EQ(rowNames(results), named({"Lee Ann"}));
                      // The same by category: Johnson and Lee are both in category 1, and only Lee
                      // is left to find.
                      search(dialog, {}, 1);
                      EXPECT_EQ(rowNames(results), named({"Lee Ann"}));
                      dialog->Close();
                      result = dialog->GetReturnCode();
                  }),
                  wxExpectModal<dlgAdd>(edit), ExpectMessage(wxID_YES, "delete the selected contacts?"));
    // The dialog returns 1 when contacts were changed or removed through it, and 0 when none were,
    // as the next test shows.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(People_size(), 3);
    EXPECT_EQ(names(), named({"Brown Bojo", "Lee Ann", "Smith John"}));
    // Compacting moved Smith up from row 3 to row 2, and the city edited in the dialog came along.
    EXPECT_EQ(list->getText(2, 7), "Cambridge");
    EXPECT_TRUE(app->modified);
}

// The selected row serves as the probe: rebuilding the main list would lose it, so its survival
// shows that a result of 0 brings no rebuild.
TEST_F(Find, ClosingWithoutChangesLeavesTheMainList)
{
    list->Select(2);
    int result = -1;
    wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                      search(dialog, {{FindQuery::First, "*"}});
                      dialog->Close();
                      result = dialog->GetReturnCode();
                  }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(selectedRows(), std::vector<int>{2}) << "no rebuild, which would drop the selection";
    EXPECT_FALSE(app->modified);
}

TEST_F(Find, LongSearchShowsProgressOverTheDialogAndStopKeepsTheRows)
{
    ProgressAtOnce atOnce;
    // The two counts lie on either side of the limit: 100 contacts are searched without a progress
    // window, 101 with one.
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        contacts(n);
        wxTEST_DIALOG(command(wxID_FIND), Drive<dlgFind>([&](dlgFind* dialog) {
                          // Made before the search starts, so that it is there when the progress
                          // window opens. The search of 101 is stopped on the way, as its row
                          // count shows.
                          ProgressWatch watch(true);
                          search(dialog, {{FindQuery::First, "first"}});
                          const int rows = dialog->results()->GetItemCount();
                          if (n == 100) {
                              EXPECT_EQ(watch.title, "");
                              EXPECT_EQ(rows, 100);
                          } else {
                              EXPECT_EQ(watch.title, "Searching...");
                              EXPECT_EQ(watch.owner, frame);
                              EXPECT_FALSE(watch.ownerEnabled);
                              EXPECT_GE(rows, 1);
                              EXPECT_LT(rows, n) << "stopped";
                              // The rows kept are the first ones without a gap: if 40 were found
                              // before the stop, the last of them is contact 39.
                              EXPECT_EQ(dialog->results()->getItemID(rows - 1), rows - 1);
                          }
                          // The progress window disables its owner while it is up; both windows
                          // must take input again once it has gone.
                          EXPECT_TRUE(dialog->IsThisEnabled());
                          EXPECT_TRUE(frame->IsThisEnabled());
                      }));
        static_cast<TestApp*>(app)->deletePending();
    }
}

// Over a modal dialog only the window that holds the pointer gets clicks:
// Stop must get the user's, and the main window none, also after the
// progress windows of a search and of a removal have come and gone.
TEST_F(Find, WhileModalStopTakesClicksAndTheMainWindowNone)
{
    ProgressAtOnce atOnce;
    // The clicks go right of the dialog, where the list reaches when the
    // contact pane does not take that side.
    frame->GetMenuBar()->Check(ID_VIEW_CONTACT_PANE, false);
    command(ID_VIEW_CONTACT_PANE);
    // Filling the rows of all the contacts kept takes seconds, a click far less.
    const int n = 5000, removed = 150;
    People_clear();
    for (int i = 0; i < n; ++i) {
        // Zero-padded, so that name order is number order: "00002" sorts before "00010". The
        // contacts to keep come first and row 0 of the main list is still there after the removal.
        const std::string last = wxString::Format("%05d", i).ToStdString();
        addContact({i < n - removed ? "keep" : "del", last.c_str()});
    }
    list->refreshItems();
    history().markSaved();

    // A click on the first row of the main list, right of the dialog. It
    // has been handled, or refused, once the pointer's next move reaches
    // `takingInput`, the window that takes input now.
    auto clickMainList = [&](wxWindow* takingInput) {
        // Asked for again at each click, as the list's layout may have changed since the last one.
        wxRect row;
        list->GetItemRect(0, row);
        const wxPoint at = list->ClientToScreen(wxPoint(list->GetClientSize().GetWidth() - 20, row.GetY() + 5));
        wxUIActionSimulator mouse;
        mouse.MouseMove(at);
        mouse.MouseClick();
        const wxRect inside = takingInput->GetScreenRect();
        // A move that ends where the pointer already is would not be seen, so for the list the
        // target is one pixel beside the click. For another window it is the middle.
        EXPECT_TRUE(pointerSeen(takingInput, takingInput == list ? at - wxPoint(1, 0) : inside.GetPosition() +
                                                                                     inside.GetSize() / 2));
        settle();
        // The caller needs the point to make sure that the dialog did not cover it.
        return at;
    };
    clickMainList(list);
    ASSERT_EQ(selectedRows(), std::vector<int>{0}) << "the click reaches the list when no dialog is open";
    // From here on a selected row in the main list can only come from a click that got through.
    list->selectAll(false);

    // The dialog runs its own modal loop here instead of being answered by wxTEST_DIALOG, as only
    // then can real clicks be refused; the check of IsModal() confirms it.
    RealModal real(wxCLASSINFO(dlgFind));
    // Each starts at a value that fails its check below, in case the callback ends early or does
    // not run.
    bool modal = false, covered = true;
    int found = -1, kept = -1;
    std::vector<int> selectedAfterRemoval{-1}, selectedAfterStop{-1};
    // command() below does not return until the dialog closes, so the work is queued first and
    // runs from the dialog's own event loop. The locals it refers to live on for the same reason.
    wxTheApp->CallAfter([&] {
        dlgFind* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<dlgFind*>(w))
                dialog = d;
        modal = dialog->IsModal();
        settle();
        MyList* results = dialog->results();

        search(dialog, {{FindQuery::First, "del"}});
        found = results->GetItemCount();
        results->selectAll(true);
        results->removeSelected(); // "Deleting...", over the dialog itself
        // If the dialog had covered the point, an unselected main list would prove nothing.
        covered = dialog->GetScreenRect().Contains(clickMainList(dialog));
        selectedAfterRemoval = selectedRows();

        wxLongLong lastClick = 0;
        // Runs in idle time during the search, whenever the progress window lets events through.
        // It uses the real pointer, since an event sent straight to the button would pass by the
        // very thing tested.
        auto clickStop = [&](wxIdleEvent& event) {
            event.Skip();
            dlgProgress* progress = shownProgress();
            // Clicks at most once in 200 ms, which leaves a click time to arrive. The first is not
            // held back, as lastClick starts at 0.
            if (!progress || !progress->IsShownOnScreen() || wxGetLocalTimeMillis() - lastClick < 200)
                return;
            lastClick = wxGetLocalTimeMillis();
            const wxRect stop = progress->stopButton()->GetScreenRect();
            wxUIActionSimulator mouse;
            mouse.MouseMove(stop.GetLeft() + stop.GetWidth() / 2, stop.GetTop() + stop.GetHeight() / 2);
            mouse.MouseClick();
        };
        wxTheApp->Bind(wxEVT_IDLE, clickStop);
        search(dialog, {{FindQuery::First, "keep"}});
        // Unbinding finds the handler by the object it was bound with, so clickStop has to be a
        // named variable.
        wxTheApp->Unbind(wxEVT_IDLE, clickStop);
        kept = results->GetItemCount();
        clickMainList(dialog);
        selectedAfterStop = selectedRows();
        dialog->Close();
    });
    // Returns once the callback has closed the dialog, so the values checked below are set by
    // then.
    command(wxID_FIND);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(covered);
    EXPECT_EQ(found, removed);
    EXPECT_TRUE(selectedAfterRemoval.empty()) << "the main window took a click after the removal";
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, n - removed) << "the click on Stop was lost";
    EXPECT_TRUE(selectedAfterStop.empty()) << "the main window took a click after the search";
    EXPECT_EQ(People_size(), n - removed) << "compacted once the dialog closed";
}

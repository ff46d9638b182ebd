#include "ids.h"
#include "print_command.h"
#include "ui_fixture.h"

#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace {

using Set = void (*)(wxString, int);

class QuickSearch : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }

    // Puts `text` into the search box as a change of its text, which runs the search.
    void type(const wxString& text)
    {
        frame->searchField()->ChangeValue(text.empty() ? "x" : "");
        frame->searchField()->SetValue(text);
    }
};

} // namespace

TEST_F(QuickSearch, ComparesTheFieldsInTheirOrder)
{
    struct Case {
        Set set;
        bool searched;
    };
    const Case cases[] = {
        {People_setFname, true},   {People_setLname, true}, {People_setHphone, true},  {People_setCphone, true},
        {People_setMail, true},    {People_setWeb, true},   {People_setAddress, true}, {People_setCity, true},
        {People_setCountry, true}, {People_setNotes, true}, {People_setaMail, false},
    };
    for (const Case& c : cases) {
        contacts(3);
        c.set("zebra Crossing", 2); // sorts last by name as well
        list->refreshItems();
        type("ZEB");
        EXPECT_EQ(selectedRows(), c.searched ? std::vector<int>{2} : std::vector<int>{});
    }
    // Birthday and category are never compared.
    contacts(2);
    People_setBirthdayBool(1, 1);
    People_setBirthday(7, 3, 1980, 1);
    People_setIcon(3, 1);
    for (const char* text : {"7", "1980", "3", "Business"}) {
        type(text);
        EXPECT_TRUE(selectedRows().empty()) << text;
    }
}

TEST_F(QuickSearch, FirstMatchInListOrderWithWildcards)
{
    contacts(40);
    People_setNotes("has the word needle inside", 3);
    People_setCity("Needleham", 30);
    People_setCity("needles", 35);
    list->refreshItems();
    list->selectAll(true);

    type("NEEDLE");
    EXPECT_EQ(selectedRows(), std::vector<int>{30}) << "the field must begin with the text; case does not matter";
    type("*needle");
    EXPECT_EQ(selectedRows(), std::vector<int>{3}) << "an asterisk finds it inside";
    type("n??dles");
    EXPECT_EQ(selectedRows(), std::vector<int>{35});
    type("nothing like it");
    EXPECT_TRUE(selectedRows().empty()) << "no match leaves nothing selected";
    type("");
    EXPECT_EQ(selectedRows(), std::vector<int>{0}) << "an empty text matches the first contact";

    type("first039");
    EXPECT_EQ(selectedRows(), std::vector<int>{39});
    EXPECT_TRUE(list->IsVisible(39)) << "scrolled into view";
}

TEST_F(QuickSearch, EmptyListFindsNothing)
{
    type("a");
    EXPECT_TRUE(selectedRows().empty());
    type("");
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(QuickSearch, TypedKeysReachTheBoxAndFocusStaysThere)
{
    contacts(5);
    People_setCity("Kyoto", 4);
    list->refreshItems();
    frame->searchField()->SetFocus();
    settle();
    wxUIActionSimulator sim;
    sim.Text("kyo");
    ASSERT_TRUE(waitFor([&] { return frame->searchField()->GetValue() == "kyo"; }));
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
    EXPECT_EQ(wxWindow::FindFocus(), frame->searchField());
    updateUI();
    EXPECT_TRUE(enabled(ID_EDIT)) << "a found contact can be edited at once";
}

TEST_F(QuickSearch, BoxSitsAtTheRightEndOfTheStatusBar)
{
    for (wxSize size : {wxSize(900, 600), wxSize(700, 500), wxSize(1100, 700)}) {
        frame->SetSize(size);
        ASSERT_TRUE(waitFor([&] { return frame->GetStatusBar()->GetSize().GetWidth() == frame->GetClientSize().x; }));
        settle();
        const wxRect bar = frame->GetStatusBar()->GetRect();
        const wxRect box = frame->searchField()->GetRect();
        auto* label = wxStaticCast(wxWindow::FindWindowById(ID_SEARCH_LABEL, frame), wxStaticText);
        EXPECT_EQ(bar.GetWidth() - box.GetRight() - 1, 2) << size.x;
        EXPECT_EQ(box.GetLeft() - label->GetRect().GetLeft(), 78);
        EXPECT_GE(box.GetTop(), 0);
        EXPECT_LE(box.GetBottom(), bar.GetHeight() - 1) << "the box fits in the bar";
    }
}

TEST_F(QuickSearch, EditingKeysStayInTheBox)
{
    contacts(3);
    frame->searchField()->SetFocus();
    settle();
    wxUIActionSimulator keys;
    keys.Text("abc");
    keys.Char(WXK_LEFT);
    keys.Char(WXK_DELETE); // deletes the "c", and asks nothing about contacts
    keys.Char(WXK_HOME);
    ASSERT_TRUE(waitFor([&] { return frame->searchField()->GetValue() == "ab"; }));
    settle();
    EXPECT_EQ(People_size(), 3);
}

// Letters typed without marks find them with marks, unless View, "Match
// Accents" asks for the marks typed; the setting is kept.
TEST_F(QuickSearch, MarksMatterOnlyWithMatchAccents)
{
    contacts(4);
    People_setAddress(wxString::FromUTF8("Émile-Zola-Straße 1"), 1);
    People_setNotes(wxString::FromUTF8("Müller's cousin"), 2);
    People_setCity(wxString::FromUTF8("Łódź"), 3);
    list->refreshItems();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_MATCH_ACCENTS)) << "off at first";
    struct Case {
        const char* text;
        int found, foundExact;
    };
    const Case cases[] = {{"emile", 1, -1}, {"ÉMILE", 1, 1}, {"muller", 2, -1},
                          {"MÜL", 2, 2},    {"lodz", 3, -1}, {"łódź", 3, 3}};
    for (const bool exact : {false, true}) {
        bar->Check(ID_VIEW_MATCH_ACCENTS, exact);
        command(ID_VIEW_MATCH_ACCENTS);
        for (const Case& c : cases) {
            type(wxString::FromUTF8(c.text));
            const int row = exact ? c.foundExact : c.found;
            EXPECT_EQ(selectedRows(), row < 0 ? std::vector<int>{} : std::vector<int>{row})
                << c.text << (exact ? " (exact)" : "");
        }
    }
    // Switching it searches again for what is typed.
    type("emile");
    EXPECT_TRUE(selectedRows().empty());
    bar->Check(ID_VIEW_MATCH_ACCENTS, false);
    command(ID_VIEW_MATCH_ACCENTS);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});

    bar->Check(ID_VIEW_MATCH_ACCENTS, true);
    command(ID_VIEW_MATCH_ACCENTS);
    restart();
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_MATCH_ACCENTS)) << "kept in the settings";
}

// After the quick search selected a row, a plain click on another row
// selects that row alone, as everywhere in the list, so that Remove
// Selected (Delete) removes only the clicked contact; Ctrl adds to it.
TEST_F(QuickSearch, APlainClickAfterTheSearchSelectsOnlyTheClickedRow)
{
    // Each click on another row than the one before, lest two make a double click.
    auto click = [this](long at, int key) {
        wxRect row;
        ASSERT_TRUE(list->GetItemRect(at, row));
        wxUIActionSimulator mouse;
        mouse.MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(30, row.GetHeight() / 2)));
        settle();
        if (key)
            mouse.KeyDown(key);
        mouse.MouseClick(wxMOUSE_BTN_LEFT);
        if (key)
            mouse.KeyUp(key);
        ASSERT_TRUE(waitFor([&] { return list->IsSelected(at); }, 3000));
        settle();
    };
    struct Case {
        const char* what;
        long row;
        int key; // held during the click
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"a plain click", 1, 0, {1}},
        {"Ctrl and a click", 2, WXK_CONTROL, {2, 4}},
        {"a plain click, then Remove Selected", 1, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts(6);
        type("first004");
        ASSERT_EQ(selectedRows(), std::vector<int>{4});
        click(c.row, c.key);
        EXPECT_EQ(selectedRows(), c.selected);
    }
    wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected"));
    EXPECT_EQ(People_size(), 5) << "only the clicked contact";
    EXPECT_EQ(People_getFname(1), "first002");
}

// Enter and F3 go on to the next match, with Shift back, round at the ends;
// the status bar tells which match of how many is shown. F3 works from the
// list as well.
TEST_F(QuickSearch, EnterAndF3StepThroughTheMatches)
{
    contacts(12);
    for (int i : {2, 5, 9})
        People_setCity("Oslo", i);
    list->refreshItems();
    type("osl");
    ASSERT_EQ(selectedRows(), std::vector<int>{2});
    struct Case {
        int key, modifiers;
        int row;
        const char* status;
    };
    const Case cases[] = {
        {WXK_RETURN, wxMOD_NONE, 5, "2 of 3"}, {WXK_F3, wxMOD_NONE, 9, "3 of 3"},
        {WXK_F3, wxMOD_NONE, 2, "1 of 3"},     {WXK_RETURN, wxMOD_SHIFT, 9, "3 of 3"},
        {WXK_F3, wxMOD_SHIFT, 5, "2 of 3"},
    };
    for (const Case& c : cases) {
        press(frame->searchField(), c.key, c.modifiers);
        EXPECT_EQ(selectedRows(), std::vector<int>{c.row}) << c.status;
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), c.status);
        EXPECT_EQ(frame->searchField()->GetValue(), "osl") << "the box keeps its text";
    }
    press(list, WXK_F3);
    EXPECT_EQ(selectedRows(), std::vector<int>{9}) << "F3 in the list";
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "3 of 3");

    // Another selection ends the count, and the contacts' count comes back.
    list->selectAll(false);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    frame->showStatus();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "12 Contacts");

    type("nowhere");
    press(frame->searchField(), WXK_F3);
    EXPECT_TRUE(selectedRows().empty()) << "no match selects nothing";
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "12 Contacts");
}

// View > Filter as You Type: the list shows only what the quick search
// finds, with its folding, the status bar counts them among all, and the
// commands take the rows shown for the contacts they show.
TEST_F(QuickSearch, FilterAsYouTypeShowsOnlyTheMatches)
{
    contacts(12);
    for (int i : {2, 5, 9})
        People_setCity("Oslo", i);
    People_setNotes(wxString::FromUTF8("Ålesund, by the sea"), 7);
    list->refreshItems();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_FILTER_AS_YOU_TYPE)) << "off at first";
    bar->Check(ID_VIEW_FILTER_AS_YOU_TYPE, true);
    command(ID_VIEW_FILTER_AS_YOU_TYPE);

    struct Case {
        const char* text;
        std::vector<wxString> shown;
        const char* status;
    };
    const std::vector<wxString> all = names();
    const Case cases[] = {
        {"OSL", {"last002 first002", "last005 first005", "last009 first009"}, "3 of 12 Contacts"},
        {"ales", {"last007 first007"}, "1 of 12 Contacts"},
        {"last01?", {"last010 first010", "last011 first011"}, "2 of 12 Contacts"},
        {"nowhere", {}, "0 of 12 Contacts"},
        {"", all, "12 Contacts"},
        // Typed on letter by letter and taken back again.
        {"last0", all, "12 of 12 Contacts"},
        {"last00", std::vector<wxString>(all.begin(), all.begin() + 10), "10 of 12 Contacts"},
        {"last001", {"last001 first001"}, "1 of 12 Contacts"},
        {"last00", std::vector<wxString>(all.begin(), all.begin() + 10), "10 of 12 Contacts"},
        {"last0", all, "12 of 12 Contacts"},
    };
    for (const Case& c : cases) {
        type(wxString::FromUTF8(c.text));
        EXPECT_EQ(names(), c.shown) << c.text;
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), c.status) << c.text;
        EXPECT_EQ(selectedRows(), c.shown.empty() ? std::vector<int>{} : std::vector<int>{0})
            << c.text << ": the first match is selected";
    }

    // An accent typed after its letter finds what the letter alone did not,
    // with Match Accents.
    People_setCity(wxString::FromUTF8("Évian"), 4);
    People_setCity("Evian", 6);
    list->refreshItems();
    bar->Check(ID_VIEW_MATCH_ACCENTS, true);
    command(ID_VIEW_MATCH_ACCENTS);
    type("e");
    EXPECT_EQ(names(), std::vector<wxString>{"last006 first006"});
    type(wxString::FromUTF8("e\xcc\x81"));
    EXPECT_EQ(names(), std::vector<wxString>{"last004 first004"});
    bar->Check(ID_VIEW_MATCH_ACCENTS, false);
    command(ID_VIEW_MATCH_ACCENTS);
    People_setCity("", 4);
    People_setCity("", 6);
    list->refreshItems();

    // Enter steps through the rows shown.
    type("osl");
    press(frame->searchField(), WXK_RETURN);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "2 of 3");
    EXPECT_EQ(contactsToPrint(list), std::vector<int>{5}) << "printing the selection";
    list->selectAll(false);
    EXPECT_EQ(contactsToPrint(list), (std::vector<int>{2, 5, 9})) << "printing all prints the rows shown";
    list->Select(1);

    // A copy of the second row shown copies its contact, and the paste, in
    // Oslo too, shows beside it.
    command(wxID_COPY);
    command(wxID_PASTE);
    EXPECT_EQ(People_size(), 13);
    EXPECT_EQ(names(),
              (std::vector<wxString>{"last002 first002", "last005 first005", "last005 first005", "last009 first009"}));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "4 of 13 Contacts");

    // Removing the selected row shown removes that contact alone; Remove All
    // removes the rows shown, and the others stay.
    list->selectAll(false);
    list->Select(3);
    wxTEST_DIALOG(command(ID_REMOVE_SELECTED), ExpectMessage(wxID_YES, "selected"));
    EXPECT_EQ(People_size(), 12);
    EXPECT_EQ(People_getCity(9), "") << "the contact after the one removed";
    EXPECT_EQ(names(), (std::vector<wxString>{"last002 first002", "last005 first005", "last005 first005"}));
    wxTEST_DIALOG(command(ID_REMOVE_ALL), ExpectMessage(wxID_YES, "delete the 3 contacts shown?"));
    EXPECT_EQ(People_size(), 9);
    EXPECT_TRUE(names().empty());

    // The cleared box shows every contact again; the choice is kept.
    type("");
    EXPECT_EQ(names().size(), 9u);
    EXPECT_EQ(names().front(), "last000 first000");
    restart();
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_FILTER_AS_YOU_TYPE)) << "kept in the settings";
}

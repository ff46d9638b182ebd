/*
 * Drives the contact editor as a user would and checks what reaches the contact store. An
 * EditorInput says what to type, pick and press; wxExpectModal plays it once the modal dialog
 * opens, calling its inspect function while the editor still shows its opening state. Tests first
 * fill the store with contacts(), then open the editor through the list, for a new contact or for
 * a selected one, and read the store back after it has closed. Where a refusal is due, the message
 * box is expected as a second dialog. Many tests are tables of cases, each starting from a store
 * filled anew.
 */
#include "editor_expect.h"
#include "ui_fixture.h"

#include "typedDate.h"

#include <wx/calctrl.h>
#include <wx/textctrl.h>

namespace {

// Starts the program for each test and offers short ways to fill the store and to play an editor.
class Editor : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }

    // Contacts named by first and last name, shown in the list.
    void contacts(std::initializer_list<std::pair<const char*, const char*>> names)
    {
        // Replaces the whole store, so a table of cases can call this in each round; an empty list
        // leaves no contacts. Marking the state saved at the end makes app->modified tell only of
        // what the editor does afterwards.
        People_clear();
        for (const auto& [first, last] : names)
            addContact({first, last});
        list->refreshItems();
        history().markSaved();
    }

    // Expects the editor and no other dialog, so it suits only input that is accepted or
    // cancelled.
    void add(const EditorInput& input) { wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input)); }

    // Fields missing from the map keep what the editor shows: an edit that types only a last name
    // leaves the first name as it was.
    static EditorInput typed(std::map<dlgAdd::Field, wxString> text)
    {
        EditorInput input;
        input.text = std::move(text);
        return input;
    }
};

} // namespace

// The names are checked first, then the e-mail, then the alternate one, and only the first failure
// is reported. A leading space makes a name invalid while a trailing one does not: " Ann" is
// refused, "Ann " is stored with its space.
TEST_F(Editor, ChecksTheNamesThenTheAddresses)
{
    struct Case {
        const char* first;
        const char* last;
        const char* mail;
        const char* altMail;
        const char* notes;
        const char* refusal; // nullptr: accepted
    };
    const char* name = "You must enter a valid first and last name!";
    const char* mail = "Please enter a valid e-mail!";
    const char* alt = "Please enter a valid alternate e-mail!";
    const Case cases[] = {
        {"", "Lee", "", "", "", name},
        {"Ann", "", "", "", "", name},
        {" Ann", "Lee", "", "", "", name},
        {"Ann", " Lee", "", "", "", name},
        {"", "Lee", "bad", "bad", "", name}, // only the first refusal is shown
        {"Ann", "Lee", "bad", "bad", "", mail},
        {"Ann", "Lee", "", "a@b", "", alt},
        {"Ann ", "Lee  Smith ", "", "", "", nullptr},              // spaces inside and after are fine
        {"Ann", "Lee", "ann@example.org", "\"a b\"@c.d", "", alt}, // a space inside quotes
        {"Ann", "Lee", "ann@example.org", "\"a\\ b\"@c.d", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.last + "/" + c.mail + "/" + c.altMail);
        // Empties the store, so that the count afterwards is 0 for a refusal and 1 for an accepted
        // contact.
        contacts({});
        const EditorInput input = typed({{dlgAdd::First, c.first},
                                         {dlgAdd::Last, c.last},
                                         {dlgAdd::Mail, c.mail},
                                         {dlgAdd::AltMail, c.altMail},
                                         {dlgAdd::Notes, c.notes}});
        if (c.refusal) {
            // The refusal appears while the editor is still open, so both dialogs are expected in
            // one call.
            wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input), ExpectMessage(wxID_OK, c.refusal));
            EXPECT_EQ(People_size(), 0) << "nothing written";
            EXPECT_FALSE(app->modified);
        } else {
            add(input);
            ASSERT_EQ(People_size(), 1);
            EXPECT_EQ(People_getFname(0), c.first) << "stored as typed";
            EXPECT_EQ(People_getLname(0), c.last);
            EXPECT_TRUE(app->modified);
        }
    }
}

// A "|" ends a field of the contact file: the editor keeps each as its
// look-alike, as an import does, in sight and before the checks.
TEST_F(Editor, ABarTypedIsKeptAsItsLookAlikeAsOnImport)
{
    // The broken bar, U+00A6, given as its UTF-8 bytes.
    const wxString standIn = wxString::FromUTF8("\xC2\xA6");
    struct Case {
        dlgAdd::Field field;
        Person::Field stored;
        const char* typed;
    };
    const Case cases[] = {
        {dlgAdd::First, Person::Fname, "A|nn"},
        {dlgAdd::City, Person::City, "|Oslo|"},
        {dlgAdd::Notes, Person::Notes, "line|one\nline two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        contacts({});
        // Both names are valid to begin with, so only the field under test matters. If that field
        // is the first name itself, the next line replaces "Ann" with "A|nn".
        std::map<dlgAdd::Field, wxString> text{{dlgAdd::First, "Ann"}, {dlgAdd::Last, "Lee"}};
        text[c.field] = c.typed;
        EditorInput input = typed(text);
        add(input);
        ASSERT_EQ(People_size(), 1);
        // Every bar is replaced, not just the first: "|Oslo|" changes at both ends, and the line
        // break in the notes stays.
        wxString expected = c.typed;
        expected.Replace("|", standIn);
        EXPECT_EQ(People_getText(0, c.stored), expected);
    }
    // Where the look-alike makes an address invalid, the editor says so.
    contacts({});
    // The address is refused because the replacement comes before the check, which then sees the
    // look-alike in place of the bar.
    const EditorInput input = typed({{dlgAdd::First, "Ann"}, {dlgAdd::Last, "Lee"}, {dlgAdd::Mail, "a|b@c.d"}});
    wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input),
                  ExpectMessage(wxID_OK, "Please enter a valid e-mail!"));
    EXPECT_EQ(People_size(), 0);
}

// Enter in a field must act as OK in both outcomes, storing the contact or showing the refusal.
TEST_F(Editor, EnterInAFieldRunsOk)
{
    EditorInput input = typed({{dlgAdd::First, "Ann"}, {dlgAdd::Last, "Lee"}});
    input.press = EditorInput::EnterKey;
    add(input);
    ASSERT_EQ(People_size(), 1) << "Enter confirmed the editor";
    EXPECT_EQ(People_getFname(0), "Ann");

    // The checks run as for OK: a refusal keeps the editor open.
    contacts({});
    // The last name is left empty, which the name check refuses.
    input = typed({{dlgAdd::First, "Ann"}});
    input.press = EditorInput::EnterKey;
    wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input),
                  ExpectMessage(wxID_OK, "You must enter a valid first and last name!"));
    EXPECT_EQ(People_size(), 0);
}

// Fills every field of a new contact and expects it sorted in by last name, between the two
// already there.
TEST_F(Editor, AddWritesEveryFieldAndShowsTheContactInItsPlace)
{
    contacts({{"Ann", "Berg"}, {"Cy", "Dahl"}});
    EditorInput input = typed({{dlgAdd::First, "Bo"},
                               {dlgAdd::Last, "Cole"},
                               {dlgAdd::HomePhone, "+47 1"},
                               {dlgAdd::CellPhone, "+47 2"},
                               {dlgAdd::Web, "example.org"},
                               {dlgAdd::Mail, "bo@example.org"},
                               {dlgAdd::AltMail, "b.c@example.net"},
                               {dlgAdd::Address, wxString::FromUTF8("Storgata 1")},
                               {dlgAdd::City, wxString::FromUTF8("Tromsø")},
                               {dlgAdd::Country, wxString::FromUTF8("Norge")},
                               {dlgAdd::Notes, wxString::FromUTF8("Zwei Zeilen\nund 日本語")}});
    input.birthday = true;
    input.date = wxDateTime(7, wxDateTime::Mar, 1980);
    input.category = 3;
    // Runs before the input is applied, so the box is still unchecked and the calendar disabled
    // although input.birthday is set.
    input.inspect = [](dlgAdd* editor) {
        EXPECT_EQ(editor->GetTitle(), "Add Contact");
        EXPECT_FALSE(editor->birthdayBox()->GetValue());
        EXPECT_FALSE(editor->calendar()->IsEnabled());
        EXPECT_EQ(editor->icons()->GetSelectedItemCount(), 0);
        // Five categories, numbered 0 to 4; a contact without one stores -1.
        EXPECT_EQ(editor->icons()->GetItemCount(), 5);
    };
    add(input);

    EXPECT_EQ(names(), (std::vector<wxString>{"Berg Ann", "Cole Bo", "Dahl Cy"}));
    // "Cole" sorts between "Berg" and "Dahl", so the new contact has index 1 in the store as well
    // as in the list.
    const int k = 1;
    EXPECT_EQ(People_getHphone(k), "+47 1");
    EXPECT_EQ(People_getCphone(k), "+47 2");
    EXPECT_EQ(People_getWeb(k), "example.org");
    EXPECT_EQ(People_getMail(k), "bo@example.org");
    EXPECT_EQ(People_getaMail(k), "b.c@example.net");
    EXPECT_EQ(People_getCity(k), wxString::FromUTF8("Tromsø"));
    EXPECT_EQ(People_getNotes(k), wxString::FromUTF8("Zwei Zeilen\nund 日本語"));
    EXPECT_TRUE(People_getBirthdayBool(k));
    const wxDateTime birthday = People_getBirthday(k);
    EXPECT_EQ(birthday.GetDay(), 7);
    EXPECT_EQ(birthday.GetMonth(), wxDateTime::Mar);
    EXPECT_EQ(birthday.GetYear(), 1980);
    EXPECT_EQ(People_getIcon(k), 3);
    EXPECT_TRUE(app->modified);
}

// A name typed alone must not give the contact today as its birthday.
TEST_F(Editor, AddDefaultsToNoBirthdayAndNoCategory)
{
    add(typed({{dlgAdd::First, "Ann"}, {dlgAdd::Last, "Lee"}}));
    ASSERT_EQ(People_size(), 1);
    EXPECT_FALSE(People_getBirthdayBool(0));
    EXPECT_EQ(People_getIcon(0), -1);
}

// Tries both ways of leaving the editor without OK, each for a new contact and for an existing
// one. The typed "Zed" must not show up in either.
TEST_F(Editor, CancelAndCloseChangeNothing)
{
    contacts({{"Ann", "Lee"}});
    for (auto press : {EditorInput::Cancel, EditorInput::CloseBox}) {
        EditorInput input = typed({{dlgAdd::First, "Zed"}, {dlgAdd::Last, "Zed"}});
        input.press = press;
        add(input);
        // editItem works on the selected row, so one has to be selected first.
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        EXPECT_EQ(People_size(), 1);
        EXPECT_EQ(People_getFname(0), "Ann");
        EXPECT_FALSE(app->modified);
    }
}

// Covers what an edit shows on opening, what it leaves alone and where the contact goes when its
// last name changes.
TEST_F(Editor, EditOpensFilledAndMovesTheContact)
{
    contacts({{"Ann", "Berg"}, {"Bo", "Cole"}, {"Cy", "Dahl"}});
    // These setters take the index last, after the value; 1 is Bo Cole.
    People_setMail("bo@example.org", 1);
    People_setBirthdayBool(0, 1); // no birthday, though a date is stored
    People_setBirthday(2, 2, 2002, 1);
    People_setIcon(-1, 1);
    list->refreshItems();
    history().markSaved();
    // Two rows are selected on purpose: the editor must take the upper one.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    EditorInput input = typed({{dlgAdd::Last, "Adams"}});
    input.inspect = [](dlgAdd* editor) {
        EXPECT_EQ(editor->GetTitle(), "Edit Contact");
        EXPECT_EQ(editor->field(dlgAdd::First)->GetValue(), "Bo") << "the first selected row";
        EXPECT_EQ(editor->field(dlgAdd::Mail)->GetValue(), "bo@example.org");
        // With the flag off the stored date of 2002 is not shown: the calendar stands at today and
        // is disabled.
        EXPECT_FALSE(editor->birthdayBox()->GetValue());
        EXPECT_FALSE(editor->calendar()->IsEnabled());
        EXPECT_TRUE(editor->calendar()->GetDate().IsSameDate(wxDateTime::Today()));
        EXPECT_EQ(editor->icons()->GetSelectedItemCount(), 0);
        // Checking the box brings the calendar back.
        editor->birthdayBox()->SetValue(true);
        // SetValue on a check box sends no event, so one is sent to the editor itself, which finds
        // its handler by the id given here.
        wxCommandEvent click(wxEVT_CHECKBOX, 1113);
        editor->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(editor->calendar()->IsEnabled());
        // Unchecked again, so that OK saves the contact without a birthday, as the checks below
        // expect.
        editor->birthdayBox()->SetValue(false);
    };
    wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
    // Renamed from Cole to Adams, the contact moves from index 1 to 0, so the checks below read
    // index 0.
    EXPECT_EQ(names(), (std::vector<wxString>{"Adams Bo", "Berg Ann", "Dahl Cy"}));
    EXPECT_FALSE(People_getBirthdayBool(0));
    EXPECT_EQ(People_getBirthday(0).GetYear(), 2002) << "an unchecked box leaves the date alone";
    EXPECT_EQ(People_getIcon(0), -1);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(selectedRows(), std::vector<int>{0}) << "the edited contact alone, in its new place";
    EXPECT_TRUE(list->IsVisible(0));
}

// Pressing OK counts as a change even if nothing was typed. The birthday is 29 February, so a date
// that slipped by a day or a year would show.
TEST_F(Editor, EditWithoutChangesStillWritesAndMarksModified)
{
    contacts({{"Ann", "Lee"}});
    People_setBirthdayBool(1, 0);
    People_setBirthday(29, 2, 2004, 0);
    People_setIcon(4, 0);
    list->refreshItems();
    history().markSaved();
    EditorInput input;
    input.inspect = [](dlgAdd* editor) {
        EXPECT_TRUE(editor->birthdayBox()->GetValue());
        EXPECT_TRUE(editor->calendar()->GetDate().IsSameDate(wxDateTime(29, wxDateTime::Feb, 2004)));
        EXPECT_TRUE(editor->icons()->IsSelected(4));
    };
    // Opens the editor as a double click does. The event carries the row, and no row has been
    // selected here.
    wxListEvent doubleClick(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    doubleClick.m_itemIndex = 0;
    wxTEST_DIALOG(list->GetEventHandler()->ProcessEvent(doubleClick), wxExpectModal<dlgAdd>(input));
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(People_getBirthday(0).GetDay(), 29);
    EXPECT_EQ(People_getIcon(0), 4);
}

// Long text and other scripts must pass through the editor twice, once when added and once when
// edited, without a character lost.
TEST_F(Editor, LongAndForeignTextIsKeptAsTyped)
{
    wxString notes;
    // Each round adds five characters, and each hundredth only a line break, so a hundred rounds
    // give 99 * 5 + 1 = 496 characters.
    for (int i = 0; notes.length() < 100000; ++i)
        notes += (i % 100 == 99) ? wxString("\n") : wxString::FromUTF8("ä東x\\y");
    // The loop can overshoot: 201 full lines make 99696 characters, and 61 more rounds make
    // 100001, so one is cut off here.
    notes.Truncate(100000);
    add(typed({{dlgAdd::First, wxString::FromUTF8("Ἀλέξανδρος")},
               {dlgAdd::Last, wxString::FromUTF8("Ньютон")},
               {dlgAdd::Notes, notes}}));
    ASSERT_EQ(People_size(), 1);
    EXPECT_EQ(People_getNotes(0).length(), 100000u);
    EXPECT_EQ(People_getNotes(0), notes);
    // The list shows the last name first.
    EXPECT_EQ(list->getText(0, 0), wxString::FromUTF8("Ньютон Ἀλέξανδρος"));

    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EditorInput input;
    input.inspect = [&](dlgAdd* editor) { EXPECT_EQ(editor->field(dlgAdd::Notes)->GetValue(), notes); };
    wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
    EXPECT_EQ(People_getNotes(0), notes);
}

// A file can hold a birthday flag with an impossible date, or a category beyond the known ones.
// The editor must open on such a contact all the same, with today in the calendar and no category
// selected.
TEST_F(Editor, ContactWithFlagButNoDateOpensAtToday)
{
    readContacts("0|1|1|Ann|Lee||||||1|31|2|2001|||||9|"); // no such date; no such category
    list->refreshItems();
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EditorInput input;
    input.inspect = [](dlgAdd* editor) {
        EXPECT_TRUE(editor->birthdayBox()->GetValue());
        EXPECT_TRUE(editor->calendar()->GetDate().IsSameDate(wxDateTime::Today()));
        EXPECT_EQ(editor->icons()->GetSelectedItemCount(), 0);
    };
    // Cancelled, so the unknown category 9 is still in the store to be checked below.
    input.press = EditorInput::Cancel;
    wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
    EXPECT_EQ(People_getIcon(0), 9) << "kept while not edited";
}

// Opening a contact and pressing OK must not turn the date shown into the date stored unless the
// user chose it. That matters where the two differ: without a date the calendar shows today, and
// without a year, stored as 1604, it shows the current year.
TEST_F(Editor, ABirthdayLeftAloneKeepsItsNumbers)
{
    // Day, month, year as stored (0 0 0: the flag without a date, as a file
    // with 31/2 or 0/13 leaves it); what the user does; what is stored after.
    const int today = wxDateTime::Today().GetYear();
    struct Case {
        const char* what;
        int day, month, year;
        // Left unset, the calendar is not touched.
        std::optional<wxDateTime> chosen;
        bool clicked;  // the date shown chosen with the mouse
        int shownYear; // the calendar's year when the editor opens (0: today's date)
        int dayAfter, monthAfter, yearAfter;
    };
    // For a birthday without a year, what counts is whether the chosen year differs from the one
    // shown. 8 March of the current year stays without a year and is stored with 1604, while 8
    // March 1990 is stored with 1990.
    const Case cases[] = {
        {"no date, left alone", 0, 0, 0, {}, false, 0, 0, 0, 0},
        {"no date, a date chosen", 0, 0, 0, wxDateTime(5, wxDateTime::Jun, 1990), false, 0, 5, 6, 1990},
        {"no date, today clicked",
         0,
         0,
         0,
         {},
         true,
         0,
         wxDateTime::Today().GetDay(),
         wxDateTime::Today().GetMonth() + 1,
         today},
        {"a date, left alone", 7, 3, 1980, {}, false, 1980, 7, 3, 1980},
        {"no year, left alone", 7, 3, 1604, {}, false, today, 7, 3, 1604},
        {"no year, another day of the year shown", 7, 3, 1604, wxDateTime(8, wxDateTime::Mar, today), false, today, 8,
         3, 1604},
        {"no year, a year chosen", 7, 3, 1604, wxDateTime(8, wxDateTime::Mar, 1990), false, today, 8, 3, 1990},
    };
    for (const Case& c : cases) {
        contacts({{"Ann", "Lee"}});
        People_setBirthdayBool(1, 0);
        People_setBirthday(c.day, c.month, c.year, 0);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EditorInput input;
        input.date = c.chosen;
        input.inspect = [&c](dlgAdd* editor) {
            const wxDateTime shown = editor->calendar()->GetDate();
            if (c.shownYear == 0) {
                EXPECT_TRUE(shown.IsSameDate(wxDateTime::Today())) << c.what;
            } else {
                // The calendar shows the stored day, but for a birthday stored with 1604 it shows
                // it in the current year.
                EXPECT_EQ(shown.GetYear(), c.shownYear) << c.what;
                EXPECT_EQ(shown.GetDay(), c.day) << c.what;
            }
            if (c.clicked) {
                // A click on the day already shown changes nothing in the calendar, yet it is a
                // choice. The event is what sets it apart from a date left alone, so today is
                // stored here instead of 0, 0, 0.
                wxCalendarEvent click(editor->calendar(), shown, wxEVT_CALENDAR_SEL_CHANGED);
                editor->calendar()->GetEventHandler()->ProcessEvent(click);
            }
        };
        wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        // Reads the record's own numbers, since 0, 0, 0 is no date that a wxDateTime could hold.
        const Person& p = *People.records[0];
        EXPECT_TRUE(p.birthdayBool) << c.what;
        EXPECT_EQ(p.bdDay, c.dayAfter) << c.what;
        EXPECT_EQ(p.bdMonth, c.monthAfter) << c.what;
        EXPECT_EQ(p.bdYear, c.yearAfter) << c.what;
    }
}

namespace {

// The user's form of dates for one test.
class DateForm {
public:
    // The format is set for the whole program and not for one editor, so this object must exist
    // before the editor opens. The destructor takes the format back at the end of the scope, also
    // when a failed ASSERT leaves the test early.
    explicit DateForm(const char* format) { setUserDateFormat(format); }
    ~DateForm() { setUserDateFormat(wxString()); }
    // A copy would take the format back a second time, possibly while another object still relies
    // on it.
    DateForm(const DateForm&) = delete;
    DateForm& operator=(const DateForm&) = delete;
};

// SetValue alone changes the box without an event, so the editor would not react; the event is
// sent by hand, with the new state in it.
void click(wxCheckBox* box, bool value)
{
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(value);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

} // namespace

// A birthday typed in the user's order, with a month's name or without a
// year: the calendar follows, a year-less one is stored with the year
// imports give it, and a date that is none is said while the editor stays.
TEST_F(Editor, ABirthdayIsTypedAsTheUserWritesDates)
{
    struct Case {
        const char* format;
        const char* typed;
        int day, month, year; // stored; 0: refused
    };
    // The user's format decides the order of day and month, but not every detail: a four-digit
    // year passes where the format has two digits, and year-month-day passes in any order. 29
    // February without a year is valid because 1604 is a leap year; with 2023, which is none, it
    // is refused.
    const Case cases[] = {
        {"%d.%m.%Y", "8.3.1985", 8, 3, 1985},
        {"%d/%m/%Y", "08/03/1985", 8, 3, 1985},
        {"%m/%d/%y", "3/8/85", 8, 3, 1985},
        {"%m/%d/%y", "3/8/1985", 8, 3, 1985},
        {"%d.%m.%Y", "1985-03-08", 8, 3, 1985},
        {"%m/%d/%y", "March 8, 1985", 8, 3, 1985},
        {"%d.%m.%Y", "8 March", 8, 3, 1604},
        {"%d.%m.%Y", "8.3.", 8, 3, 1604},
        {"%m/%d/%y", "2/29", 29, 2, 1604},
        {"%d.%m.%Y", "29.2.", 29, 2, 1604},
        {"%d.%m.%Y", "29.2.2024", 29, 2, 2024},
        {"%d.%m.%Y", "29.2.2023", 0, 0, 0},
        {"%m/%d/%y", "31/8/1990", 0, 0, 0}, // the day first in an order that puts the month there
        {"%d.%m.%Y", "31.4.1990", 0, 0, 0},
        {"%d.%m.%Y", "8 Smarch 1985", 0, 0, 0},
        {"%d.%m.%Y", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.typed);
        const DateForm form(c.format);
        contacts({});
        // No accepted case has year 0, so it marks the cases that must be refused.
        const bool refused = c.year == 0;
        EditorInput input = typed({{dlgAdd::First, "Ann"}, {dlgAdd::Last, "Lee"}});
        input.birthday = true;
        input.inspect = [&](dlgAdd* editor) {
            // The box is ticked with its event, as by a user, before anything is typed into the
            // date field.
            click(editor->birthdayBox(), true);
            // Unlike a check box, a text field sends its change event from SetValue, so the
            // calendar has followed by the time it is read below.
            editor->birthdayField()->SetValue(c.typed);
            // Text that is no date gives the calendar nothing to follow, so there is nothing to
            // compare.
            if (refused)
                return;
            const wxDateTime shown = editor->calendar()->GetDate();
            EXPECT_EQ(shown.GetDay(), c.day) << "the calendar follows";
            EXPECT_EQ(shown.GetMonth() + 1, c.month);
            // Typing a date without a year ticks the No year box by itself.
            EXPECT_EQ(editor->noYearBox()->GetValue(), c.year == 1604);
        };
        if (refused) {
            // OK is pressed inside inspect instead, so something else has to close the editor
            // after the refusal.
            input.press = EditorInput::Cancel;
            // A copy, captured by value below. Calling input.inspect from the new function would
            // make it call itself without end.
            auto typedOnly = input.inspect;
            input.inspect = [&, typedOnly](dlgAdd* editor) {
                typedOnly(editor);
                editor->field(dlgAdd::First)->SetValue("Ann"); // the names pass, the date does not
                editor->field(dlgAdd::Last)->SetValue("Lee");
                // Sent while the editor is modal: the message box opens and closes within this
                // call, and then the return code shows that the editor was not ended with OK.
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                editor->GetEventHandler()->ProcessEvent(ok);
                EXPECT_NE(editor->GetReturnCode(), wxID_OK) << "the editor stays open";
            };
            wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input), ExpectMessage(wxID_OK, "is not a date"));
            EXPECT_EQ(People_size(), 0);
            continue;
        }
        add(input);
        ASSERT_EQ(People_size(), 1);
        const Person& p = *People.records[0];
        EXPECT_TRUE(p.birthdayBool);
        EXPECT_EQ(p.bdDay, c.day);
        EXPECT_EQ(p.bdMonth, c.month);
        EXPECT_EQ(p.bdYear, c.year);
    }
}

// The field shows a stored birthday in the user's order, one without a
// year as "8 March", and follows the calendar and the No year box.
TEST_F(Editor, TheTypedBirthdayFollowsTheCalendarAndNoYear)
{
    const DateForm form("%d.%m.%Y");
    // Each case gives the birthday stored before, the text expected on opening, what the user
    // does, the text after that, and the numbers stored after OK.
    struct Case {
        const char* what;
        int day, month, year; // stored before
        const char* shown;    // in the field as the editor opens
        std::function<void(dlgAdd*)> act;
        // May be nullptr where the text depends on the current year; then only the stored numbers
        // are checked.
        const char* after; // in the field after `act`
        int dayAfter, monthAfter, yearAfter;
    };
    // Must differ from the year the calendar shows for a birthday without one; otherwise the
    // choice would count as another day of the same year and stay without a year.
    const int nextYear = wxDateTime::Today().GetYear() + 1;
    const Case cases[] = {
        {"a date left alone", 7, 3, 1980, "07.03.1980", [](dlgAdd*) {}, "07.03.1980", 7, 3, 1980},
        {"no year left alone", 8, 3, 1604, "8 March", [](dlgAdd*) {}, "8 March", 8, 3, 1604},
        {"29 February without a year", 29, 2, 1604, "29 February",
         [](dlgAdd* e) { EXPECT_TRUE(wxDateTime::IsLeapYear(e->calendar()->GetDate().GetYear())); }, "29 February", 29,
         2, 1604},
        {"No year ticked", 7, 3, 1980, "07.03.1980", [](dlgAdd* e) { click(e->noYearBox(), true); }, "7 March", 7, 3,
         1604},
        {"No year unticked", 8, 3, 1604, "8 March",
         [](dlgAdd* e) {
             // Unticking says only that a year is wanted; the typed date then supplies it.
             click(e->noYearBox(), false);
             e->birthdayField()->SetValue("08.03.1990");
         },
         "08.03.1990", 8, 3, 1990},
        {"a day chosen in the calendar", 7, 3, 1980, "07.03.1980",
         [](dlgAdd* e) {
             // SetDate sends no event, so the selection event is sent by hand. Without it the text
             // field would keep the old date.
             e->calendar()->SetDate(wxDateTime(9, wxDateTime::Apr, 1981));
             wxCalendarEvent chosen(e->calendar(), e->calendar()->GetDate(), wxEVT_CALENDAR_SEL_CHANGED);
             e->calendar()->GetEventHandler()->ProcessEvent(chosen);
         },
         "09.04.1981", 9, 4, 1981},
        {"another year chosen for one without", 8, 3, 1604, "8 March",
         [nextYear](dlgAdd* e) {
             e->calendar()->SetDate(wxDateTime(8, wxDateTime::Mar, nextYear));
             wxCalendarEvent chosen(e->calendar(), e->calendar()->GetDate(), wxEVT_CALENDAR_SEL_CHANGED);
             e->calendar()->GetEventHandler()->ProcessEvent(chosen);
             // Choosing a different year takes the tick from the No year box, so the year is
             // stored.
             EXPECT_FALSE(e->noYearBox()->GetValue());
         },
         nullptr, 8, 3, nextYear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts({{"Ann", "Lee"}});
        People_setBirthdayBool(1, 0);
        People_setBirthday(c.day, c.month, c.year, 0);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EditorInput input;
        input.inspect = [&](dlgAdd* editor) {
            EXPECT_EQ(editor->birthdayField()->GetValue(), c.shown);
            // The box is ticked on opening exactly for birthdays stored with 1604.
            EXPECT_EQ(editor->noYearBox()->GetValue(), c.year == 1604);
            c.act(editor);
            if (c.after) {
                EXPECT_EQ(editor->birthdayField()->GetValue(), c.after);
            }
        };
        // After inspect, OK is pressed with nothing else typed, so the stored numbers come from
        // the case's action alone.
        wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        const Person& p = *People.records[0];
        EXPECT_EQ(p.bdDay, c.dayAfter);
        EXPECT_EQ(p.bdMonth, c.monthAfter);
        EXPECT_EQ(p.bdYear, c.yearAfter);
    }
}

/*
 * Drives the birthday dialog from end to end: the tests add contacts, fix the day that counts as
 * today with dlgBirth::setToday, then send ID_BIRTHDAYS to the main window. The dialog is modal,
 * so the checks run inside the Drive callback while it is open, and what it leaves behind is
 * checked after the command returns. The day has to be set before the command or restart that
 * reads it, and both fixtures reset it in TearDown. One test skips the dialog and reads the day's
 * birthdays from the status bar after a restart.
 */
#include "dlgBirth.h"
#include "editor_expect.h"
#include "ids.h"
#include "result_dialogs.h"

namespace {

// Chooses a date in the calendar, as a click on a day does.
void choose(dlgBirth* viewer, int day, wxDateTime::Month month, int year)
{
    viewer->calendar()->SetDate(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), month, year));
    // SetDate moves the selection without sending an event, so the dialog would not hear of the
    // new day. The event is built by hand and processed at once, so the lists are up to date when
    // choose returns.
    wxCalendarEvent changed(viewer->calendar(), viewer->calendar()->GetDate(), wxEVT_CALENDAR_SEL_CHANGED);
    viewer->calendar()->GetEventHandler()->ProcessEvent(changed);
}

// Five contacts around the end of February: two share the 28th, one has the 29th, one has the 28th
// without the flag, and one has 1 March. Together they tell a leap year from a common one.
class Birthdays : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        born("Ann", "Adams", 28, 2, 1990);
        born("Bo", "Baker", 29, 2, 1992);
        born("Cy", "Clark", 28, 2, 1975);
        born("Di", "Dunn", 28, 2, 1980, false); // a date, but no birthday
        born("Ed", "Evans", 1, 3, 2000);
        // born adds to the contacts and not to the list control, so the list is refreshed here.
        // Marking the result as saved lets a test tell its own changes from this setup.
        list->refreshItems();
        history().markSaved();
    }
    void TearDown() override
    {
        // The day is set through a static call and would outlast the test, so the invalid date
        // takes it away before the next one.
        dlgBirth::setToday(wxInvalidDateTime);
        AppTest::TearDown();
    }

    // Months count from 1 here, as stored in a contact, while wxDateTime::Month counts from 0. The
    // nine empty strings are the text fields between the name and the flag.
    static void born(const char* first, const char* last, int day, int month, int year, bool flag = true)
    {
        addContact({first, last, "", "", "", "", "", "", "", "", "", flag, day, month, year});
    }
};

using Names = std::vector<wxString>;

} // namespace

TEST_F(Birthdays, OpensOnTodayAndListsEveryDayOfTheYear)
{
    struct Choice {
        int day;
        wxDateTime::Month month;
        Names rows;
    };
    struct Case {
        int year; // today is 28 February of it
        Names today;
        // Days chosen one after another in the same open dialog, so each refill starts from the
        // rows of the day before.
        std::vector<Choice> then;
    };
    // In 2023 the 27th empties the list and the 28th fills it again, which must give the same rows
    // in the same order as on opening.
    const Case cases[] = {
        // Without 29 February, its birthdays come after those of the 28th.
        {2023,
         {"Adams Ann", "Clark Cy", "Baker Bo"},
         {{1, wxDateTime::Mar, {"Evans Ed"}},
          {27, wxDateTime::Feb, {}},
          {28, wxDateTime::Feb, {"Adams Ann", "Clark Cy", "Baker Bo"}}}},
        {2024, {"Adams Ann", "Clark Cy"}, {{29, wxDateTime::Feb, {"Baker Bo"}}, {1, wxDateTime::Mar, {"Evans Ed"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        dlgBirth::setToday(wxDateTime(28, wxDateTime::Feb, c.year));
        wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                          EXPECT_TRUE(
                              viewer->calendar()->GetDate().IsSameDate(wxDateTime(28, wxDateTime::Feb, c.year)));
                          EXPECT_EQ(rowNames(viewer->results()), c.today);
                          for (const Choice& then : c.then) {
                              choose(viewer, then.day, then.month, c.year);
                              // The month is printed with 1 added because wxDateTime::Mar is 2, so
                              // a failure on 1 March reads "1.3".
                              EXPECT_EQ(rowNames(viewer->results()), then.rows) << then.day << "." << then.month + 1;
                          }
                      }));
    }
}

TEST_F(Birthdays, ChangesThroughTheListReachTheMainListOnClose)
{
    dlgBirth::setToday(wxDateTime(28, wxDateTime::Feb, 2024));
    // Neither of the expected return codes, so a callback that never ran cannot pass for 0 or 1.
    int result = -1;
    EditorInput edit;
    edit.text = {{dlgAdd::City, "Bergen"}};
    // Shows that Return opened the editor on the focused row, Ann, before the city is typed in.
    edit.inspect = [](dlgAdd* editor) { EXPECT_EQ(editor->field(dlgAdd::First)->GetValue(), "Ann"); };
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                      MyList* results = viewer->results();
                      ASSERT_EQ(rowNames(results), (Names{"Adams Ann", "Clark Cy"}));
                      results->Focus(0);
                      press(results, WXK_RETURN);
                      // The edit shows in the day's list straight away, with the dialog still
                      // open; column 7 holds the city.
                      EXPECT_EQ(results->getText(0, 7), "Bergen");
                      results->Select(1);
                      press(results, WXK_DELETE);
                      EXPECT_EQ(rowNames(results), Names{"Adams Ann"});
                      // Clark, removed, does not come back on the same day.
                      choose(viewer, 1, wxDateTime::Mar, 2024);
                      choose(viewer, 28, wxDateTime::Feb, 2024);
                      EXPECT_EQ(rowNames(results), Names{"Adams Ann"});
                      press(results, WXK_ESCAPE);
                      EXPECT_FALSE(viewer->IsShown()) << "Escape closes";
                      result = viewer->GetReturnCode();
                  }),
                  wxExpectModal<dlgAdd>(edit), ExpectMessage(wxID_YES, "delete the selected contacts?"));
    // The dialog returns 1 after a change and 0 without one, as the second round below shows.
    EXPECT_EQ(result, 1);
    // Five contacts less Clark. Baker, Dunn and Evans were not in the day's list and must be
    // untouched.
    EXPECT_EQ(People_size(), 4);
    EXPECT_EQ(names(), (Names{"Adams Ann", "Baker Bo", "Dunn Di", "Evans Ed"}));
    EXPECT_EQ(list->getText(0, 7), "Bergen");
    EXPECT_TRUE(app->modified);

    // Closing without a change leaves the main list alone.
    history().markSaved();
    // Row 3 is Evans, the last of the four left. The selection has to survive opening and closing
    // the dialog.
    list->Select(3);
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                      viewer->Close();
                      result = viewer->GetReturnCode();
                  }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    EXPECT_FALSE(app->modified);
}

TEST_F(Birthdays, ResizingGivesTheRoomToCalendarAndList)
{
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                      const wxSize calendar = viewer->calendar()->GetSize(), results = viewer->results()->GetSize();
                      viewer->SetSize(viewer->GetSize() + wxSize(200, 100));
                      // The new layout may arrive only after SetSize returns, so the test waits up
                      // to 2000 ms for the list to change size before measuring.
                      ASSERT_TRUE(waitFor([&] { return viewer->results()->GetSize() != results; }, 2000));
                      EXPECT_EQ(viewer->calendar()->GetSize().GetWidth(), calendar.GetWidth() + 200);
                      // The list takes all of the extra height, 100, as well as the width; for the
                      // calendar only the width is checked.
                      EXPECT_EQ(viewer->results()->GetSize(), results + wxSize(200, 100));
                  }));
}

TEST_F(Birthdays, LongRefillsShowProgressAndStopKeepsTheRows)
{
    ProgressAtOnce atOnce;
    dlgBirth::setToday(wxDateTime(3, wxDateTime::May, 2025));
    // The two sides of the limit: 100 rows are filled without a progress window, 101 rows with
    // one.
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        contacts(n);
        for (int i = 0; i < n; ++i) {
            // Everyone gets 3 May, the day set as today, so the list has to hold all n contacts.
            // The years run from 1950 to 1999 and start again: contact 57 gets 1957, and so does
            // contact 7.
            People_setBirthday(3, 5, 1950 + i % 50, i);
            People_setBirthdayBool(true, i);
        }
        // Created before the command, since the first fill happens while the dialog opens. The
        // refill on a date change has a watch of its own, so the two are checked apart.
        ProgressWatch opening(true);
        wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                          // Read before choose, which fills the list anew.
                          const int rows = viewer->results()->GetItemCount();
                          ProgressWatch dateChange(true);
                          choose(viewer, 3, wxDateTime::May, 2025);
                          if (n == 100) {
                              EXPECT_EQ(opening.title, "");
                              EXPECT_EQ(dateChange.title, "");
                              EXPECT_EQ(rows, 100);
                              return;
                          }
                          EXPECT_EQ(opening.title, "Searching...");
                          // The main window owns the progress window even when the refill starts
                          // from the open dialog, and it is disabled meanwhile.
                          EXPECT_EQ(opening.owner, frame);
                          EXPECT_FALSE(opening.ownerEnabled);
                          // Stopping keeps the rows added so far: at least one, but fewer than the
                          // 101 that match.
                          EXPECT_GE(rows, 1);
                          EXPECT_LT(rows, n);
                          EXPECT_EQ(dateChange.title, "Searching...");
                          EXPECT_EQ(dateChange.owner, frame);
                          EXPECT_FALSE(dateChange.ownerEnabled);
                          EXPECT_LT(viewer->results()->GetItemCount(), n);
                          // The dialog must be usable again after a stopped refill, and the main
                          // window, checked below, after the dialog has closed.
                          EXPECT_TRUE(viewer->IsThisEnabled());
                      }));
        EXPECT_TRUE(frame->IsThisEnabled());
        static_cast<TestApp*>(app)->deletePending();
    }
}

TEST_F(Birthdays, TheCalendarMarksTheDaysWithBirthdays)
{
    struct Case {
        int year; // today is 28 February of it
        std::vector<int> february;
    };
    // 29 February falls on the 28th of the other years; a date without the flag is no birthday.
    for (const Case& c : {Case{2023, {28}}, Case{2024, {28, 29}}}) {
        SCOPED_TRACE(c.year);
        dlgBirth::setToday(wxDateTime(28, wxDateTime::Feb, c.year));
        wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                          // A day is listed once however many birthdays it has: in 2023 Ann, Cy
                          // and Bo all fall on the 28th, which gives a single 28.
                          EXPECT_EQ(viewer->markedDays(), c.february);
                          choose(viewer, 1, wxDateTime::Mar, c.year);
                          // The marks follow the month on show: March has only Evans on the 1st,
                          // and April has none.
                          EXPECT_EQ(viewer->markedDays(), std::vector<int>{1});
                          choose(viewer, 1, wxDateTime::Apr, c.year);
                          EXPECT_TRUE(viewer->markedDays().empty());
                      }));
    }
}

namespace {

// Starts without contacts of its own, so that each test can add the ones its dates need.
class UpcomingBirthdays : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }
    void TearDown() override
    {
        dlgBirth::setToday(wxInvalidDateTime);
        AppTest::TearDown();
    }
};

// The rows of the viewer's list of the coming birthdays: "date name age".
std::vector<std::string> upcomingRows(wxListView* upcoming)
{
    // Name and age are joined by one space, so a row without an age ends in a space, as in
    // "Yearless Lee ". The dates are checked separately, through upcomingBirthdays.
    std::vector<std::string> rows;
    for (long row = 0; row < upcoming->GetItemCount(); ++row)
        rows.push_back(std::string((upcoming->GetItemText(row, 1) + " " + upcoming->GetItemText(row, 2)).utf8_str()));
    return rows;
}

} // namespace

TEST_F(UpcomingBirthdays, TheNext30DaysWithTheAgeTheyTurn)
{
    struct Born {
        const char* first;
        int day, month, year;
        bool flag;
    };
    struct Case {
        wxDateTime today;
        std::vector<Born> born;
        std::vector<std::string> dates; // of upcomingBirthdays, in order
        std::vector<std::string> rows;  // of the viewer's list
    };
    // The age is the year of the coming birthday less the year of birth: seen from December 2027,
    // Today turns 2027 - 1990 = 37, but In30, due in January, turns 2028 - 1980 = 48. The contacts
    // are added out of date order, so the expected rows also check the sorting.
    const Case cases[] = {
        // Today and 30 days on are in, 31 days on and yesterday not; the year's end wraps; no year, no age.
        {wxDateTime(15, wxDateTime::Dec, 2027),
         {{"In31", 15, 1, 1980, true},
          {"In30", 14, 1, 1980, true},
          {"Wrap", 2, 1, 2000, true},
          {"Yearless", 20, 12, 1604, true},
          {"Today", 15, 12, 1990, true},
          {"Yesterday", 14, 12, 1990, true},
          {"NoFlag", 16, 12, 1990, false}},
         {"2027-12-15", "2027-12-20", "2028-01-02", "2028-01-14"},
         {"Today Lee 37", "Yearless Lee ", "Wrap Lee 28", "In30 Lee 48"}},
        // 29 February: on the 28th of the years without it, and on its own day in a leap year.
        {wxDateTime(5, wxDateTime::Feb, 2027), {{"Leap", 29, 2, 1992, true}}, {"2027-02-28"}, {"Leap Lee 35"}},
        {wxDateTime(5, wxDateTime::Feb, 2028), {{"Leap", 29, 2, 1992, true}}, {"2028-02-29"}, {"Leap Lee 36"}},
        // Born today: no age to turn yet.
        {wxDateTime(5, wxDateTime::Feb, 2028), {{"New", 5, 2, 2028, true}}, {"2028-02-05"}, {"New Lee "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.today.FormatISODate().utf8_str()));
        // Each case brings its own contacts, so those of the case before have to go first.
        People_clear();
        for (const Born& b : c.born)
            addContact({b.first, "Lee", "", "", "", "", "", "", "", "", "", b.flag, b.day, b.month, b.year});
        list->refreshItems();
        history().markSaved();
        std::vector<std::string> dates;
        // The function gets its day as an argument and needs no setToday; only the dialog opened
        // below does.
        for (const UpcomingBirthday& b : upcomingBirthdays(c.today, upcomingDays))
            dates.push_back(std::string(b.date.FormatISODate().utf8_str()));
        EXPECT_EQ(dates, c.dates);
        dlgBirth::setToday(c.today);
        wxTEST_DIALOG(command(ID_BIRTHDAYS),
                      Drive<dlgBirth>([&](dlgBirth* viewer) { EXPECT_EQ(upcomingRows(viewer->upcoming()), c.rows); }));
    }
}

TEST_F(UpcomingBirthdays, ChoosingOneShowsItsDay)
{
    addContact({"Ann", "Lee", "", "", "", "", "", "", "", "", "", true, 20, 12, 1990});
    list->refreshItems();
    history().markSaved();
    dlgBirth::setToday(wxDateTime(15, wxDateTime::Dec, 2027));
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                      // The dialog opens on 15 December, which has no birthday, so the row found
                      // later can only come from the choice in the upcoming list.
                      EXPECT_TRUE(viewer->results()->GetItemCount() == 0);
                      viewer->upcoming()->Focus(0);
                      press(viewer->upcoming(), WXK_RETURN);
                      // The coming birthday is chosen, in 2027, and not the date of birth in 1990.
                      EXPECT_TRUE(viewer->calendar()->GetDate().IsSameDate(wxDateTime(20, wxDateTime::Dec, 2027)));
                      EXPECT_EQ(rowNames(viewer->results()), Names{"Lee Ann"});
                      // Removed through the day's list, Ann leaves both lists and the calendar with the next day
                      // chosen.
                      viewer->results()->Select(0);
                      press(viewer->results(), WXK_DELETE);
                      choose(viewer, 21, wxDateTime::Dec, 2027);
                      EXPECT_EQ(viewer->upcoming()->GetItemCount(), 0);
                      // The 21st is in the same month as the removed birthday, so an empty result
                      // means that Ann's mark is gone and not just out of view.
                      EXPECT_TRUE(viewer->markedDays().empty());
                  }),
                  ExpectMessage(wxID_YES, "delete the selected contacts?"));
}

TEST_F(UpcomingBirthdays, TheStatusBarTellsTodaysBirthdaysOnceADay)
{
    // One birthday on the 2nd, two on the 3rd and five on the 4th, one group for each wording of
    // the message; the 1st has none.
    const struct {
        const char* first;
        const char* last;
        int day; // of December
    } born[] = {{"Anna", "Berg", 2}, {"Bo", "Cole", 3},  {"Cy", "Dunn", 3},  {"Di", "Eck", 4},
                {"Ed", "Falk", 4},   {"Fay", "Gray", 4}, {"Gil", "Hart", 4}, {"Hal", "Ives", 4}};
    People_clear();
    for (const auto& b : born)
        addContact({b.first, b.last, "", "", "", "", "", "", "", "", "", true, b.day, 12, 1990});
    std::string bytes;
    // The contacts go into a file because each restart below has to load them again.
    ASSERT_TRUE(writeContacts(bytes));
    const std::string path = testFile("birthdays.dvn");
    writeFile(path, bytes);

    // With nobody to name, the bar shows the count, 1 + 2 + 5 = 8. At most three names are spelled
    // out, so the five of the 4th become three names and 5 - 3 = 2 others.
    const struct {
        int day; // of December, today
        const char* status;
    } cases[] = {
        {1, "8 Contacts"},
        {2, "Today: Anna Berg's birthday"},
        {3, "Today: the birthdays of Bo Cole, Cy Dunn"},
        {4, "Today: the birthdays of Di Eck, Ed Falk, Fay Gray and 2 others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        dlgBirth::setToday(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(c.day), wxDateTime::Dec, 2027));
        restart({path});
        // The message has to survive an update of the interface, so the update comes before the
        // check.
        updateUI();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), c.status);
        // Told once a day: the next start that day shows the count.
        restart({path});
        updateUI();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "8 Contacts");
    }
    // The first change gives the count its place back.
    dlgBirth::setToday(wxDateTime(2, wxDateTime::Dec, 2028));
    // The loop has already told 2 December 2027; the same day a year later is a new date, so the
    // message appears again.
    restart({path});
    ASSERT_EQ(frame->GetStatusBar()->GetStatusText(0), "Today: Anna Berg's birthday");
    // Changes a city and not the number of contacts, so the count that returns is still 8.
    People_setCity("Oslo", 0);
    history().markChanged();
    updateUI();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "8 Contacts");
}

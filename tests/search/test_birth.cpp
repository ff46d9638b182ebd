#include "dlgBirth.h"
#include "editor_expect.h"
#include "ids.h"
#include "result_dialogs.h"

namespace {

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
        list->refreshItems();
        history().markSaved();
    }
    void TearDown() override
    {
        dlgBirth::setToday(wxInvalidDateTime);
        AppTest::TearDown();
    }

    static void born(const char* first, const char* last, int day, int month, int year, bool flag = true)
    {
        addContact({first, last, "", "", "", "", "", "", "", "", "", flag, day, month, year});
    }

    // Chooses a date in the calendar, as a click on a day does.
    static void choose(dlgBirth* viewer, int day, wxDateTime::Month month, int year)
    {
        viewer->calendar()->SetDate(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), month, year));
        wxCalendarEvent changed(viewer->calendar(), viewer->calendar()->GetDate(), wxEVT_CALENDAR_SEL_CHANGED);
        viewer->calendar()->GetEventHandler()->ProcessEvent(changed);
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
        std::vector<Choice> then;
    };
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
                              EXPECT_EQ(rowNames(viewer->results()), then.rows) << then.day << "." << then.month + 1;
                          }
                      }));
    }
}

TEST_F(Birthdays, ChangesThroughTheListReachTheMainListOnClose)
{
    dlgBirth::setToday(wxDateTime(28, wxDateTime::Feb, 2024));
    int result = -1;
    EditorInput edit;
    edit.text = {{dlgAdd::City, "Bergen"}};
    edit.inspect = [](dlgAdd* editor) { EXPECT_EQ(editor->field(dlgAdd::First)->GetValue(), "Ann"); };
    wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
                      MyList* results = viewer->results();
                      ASSERT_EQ(rowNames(results), (Names{"Adams Ann", "Clark Cy"}));
                      results->Focus(0);
                      press(results, WXK_RETURN);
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
    EXPECT_EQ(result, 1);
    EXPECT_EQ(People_size(), 4);
    EXPECT_EQ(names(), (Names{"Adams Ann", "Baker Bo", "Dunn Di", "Evans Ed"}));
    EXPECT_EQ(list->getText(0, 7), "Bergen");
    EXPECT_TRUE(app->modified);

    // Closing without a change leaves the main list alone.
    history().markSaved();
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
                      ASSERT_TRUE(waitFor([&] { return viewer->results()->GetSize() != results; }, 2000));
                      EXPECT_EQ(viewer->calendar()->GetSize().GetWidth(), calendar.GetWidth() + 200);
                      EXPECT_EQ(viewer->results()->GetSize(), results + wxSize(200, 100));
                  }));
}

TEST_F(Birthdays, LongRefillsShowProgressAndStopKeepsTheRows)
{
    ProgressAtOnce atOnce;
    dlgBirth::setToday(wxDateTime(3, wxDateTime::May, 2025));
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        contacts(n);
        for (int i = 0; i < n; ++i) {
            People_setBirthday(3, 5, 1950 + i % 50, i);
            People_setBirthdayBool(true, i);
        }
        ProgressWatch opening(true);
        wxTEST_DIALOG(command(ID_BIRTHDAYS), Drive<dlgBirth>([&](dlgBirth* viewer) {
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
                          EXPECT_EQ(opening.owner, frame);
                          EXPECT_FALSE(opening.ownerEnabled);
                          EXPECT_GE(rows, 1);
                          EXPECT_LT(rows, n);
                          EXPECT_EQ(dateChange.title, "Searching...");
                          EXPECT_EQ(dateChange.owner, frame);
                          EXPECT_FALSE(dateChange.ownerEnabled);
                          EXPECT_LT(viewer->results()->GetItemCount(), n);
                          EXPECT_TRUE(viewer->IsThisEnabled());
                      }));
        EXPECT_TRUE(frame->IsThisEnabled());
        static_cast<TestApp*>(app)->deletePending();
    }
}

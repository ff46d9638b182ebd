// The birthday viewer: a calendar that marks the days with birthdays, the
// birthdays of the coming days, and the contacts whose birthday falls on
// the day chosen in the calendar, in a list where they can be edited and
// removed. It ends with 1 when contacts were changed through that list, so
// that the main window compacts the store and shows the changes.
#pragma once

#include <wx/calctrl.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <vector>

class MyList;

// A birthday to come: the contact, the day it falls on, and the age the
// contact turns then (0 where the year of birth is not known).
struct UpcomingBirthday {
    int contact;
    wxDateTime date;
    int age;
};

// The birthdays from `from` to `days` days after it, both included, by
// date, then in store order. Birthdays on 29 February fall on 28 February
// of the other years, as the viewer lists them.
std::vector<UpcomingBirthday> upcomingBirthdays(const wxDateTime& from, int days);

// The days of the birthdays to come that the viewer lists.
constexpr int upcomingDays = 30;

class dlgBirth : public wxDialog {
public:
    // The dialog has no parent and takes no identifier of the caller's. It
    // opens on today, with today's birthdays listed.
    dlgBirth(wxWindow* parent, int id, const wxString& title, const wxPoint& pos);

    // Lists the birthdays of the day chosen in the calendar.
    void refreshDates();

    // Lists the birthdays of the coming days, from today.
    void refreshUpcoming();
    // Marks the days of the month shown that have birthdays.
    void markBirthdays();
    // All three again, for the day chosen: changes made through the day's list show.
    void refreshDay();

    void OnDateChange(wxCalendarEvent& event);
    void OnMonthChange(wxCalendarEvent& event);
    void OnUpcomingActivated(wxListEvent& event);
    // Shows the day of the row of the coming birthdays in the calendar and the day's list.
    void showUpcoming(long row);
    void OnResize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnEscape(wxCommandEvent& event);

    // The day the viewer opens on: today, unless `day` is a valid date
    // (tests fix it); wxInvalidDateTime goes back to today.
    static void setToday(const wxDateTime& day);
    static wxDateTime today();

    // The controls, for the tests.
    wxCalendarCtrl* calendar() const { return dateCalendar; }
    MyList* results() const { return resultList; }
    wxListView* upcoming() const { return upcomingList; }
    // The days of the month shown that are marked.
    const std::vector<int>& markedDays() const { return marked; }

private:
    wxCalendarCtrl* dateCalendar;
    MyList* resultList;
    wxListView* upcomingList;
    std::vector<UpcomingBirthday> upcomingRows;
    std::vector<int> marked;

    wxDECLARE_CLASS(dlgBirth);
    wxDECLARE_EVENT_TABLE();
};

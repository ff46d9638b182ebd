// The birthday viewer: a calendar, and the contacts whose birthday falls on
// the day chosen in it, in a list where they can be edited and removed. It
// ends with 1 when contacts were changed through that list, so that the
// main window compacts the store and shows the changes.
#pragma once

#include <wx/calctrl.h>
#include <wx/dialog.h>

class MyList;

class dlgBirth : public wxDialog {
public:
    // The dialog has no parent and takes no identifier of the caller's. It
    // opens on today, with today's birthdays listed.
    dlgBirth(wxWindow* parent, int id, const wxString& title, const wxPoint& pos);

    // Lists the birthdays of the day chosen in the calendar.
    void refreshDates();

    void OnDateChange(wxCalendarEvent& event);
    void OnResize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnEscape(wxCommandEvent& event);

    // The day the viewer opens on: today, unless `day` is a valid date
    // (tests fix it); wxInvalidDateTime goes back to today.
    static void setToday(const wxDateTime& day);

    // The controls, for the tests.
    wxCalendarCtrl* calendar() const { return dateCalendar; }
    MyList* results() const { return resultList; }

private:
    wxCalendarCtrl* dateCalendar;
    MyList* resultList;

    wxDECLARE_CLASS(dlgBirth);
    wxDECLARE_EVENT_TABLE();
};

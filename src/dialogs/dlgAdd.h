// The contact editor: enters a new contact or changes one, checks the names
// and e-mail addresses, and writes the contact into the store on OK.
#pragma once

#include <wx/calctrl.h>
#include <wx/dialog.h>

class DetailsPage;
class ListIcons;
class wxNotebook;
class txtBox;
class wxCheckBox;
class wxTextCtrl;

class dlgAdd : public wxDialog {
public:
    // `index` is the contact to edit (unused when adding); `addMode` true
    // appends a new contact on OK. The dialog has no parent and takes its
    // own title.
    dlgAdd(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, int index, bool addMode);

    void OnChcClick(wxCommandEvent& event);
    void OnDateChange(wxCalendarEvent& event);
    void OnDateTyped(wxCommandEvent& event);
    void OnNoYearClick(wxCommandEvent& event);
    void OnBtnOk(wxCommandEvent& event);
    void OnBtnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    // The controls, for the tests that fill them in.
    enum Field { First, Last, HomePhone, CellPhone, Web, Mail, AltMail, Address, City, Country, Notes, FieldCount };
    txtBox* field(Field f) const { return fields[f]; }
    wxCheckBox* birthdayBox() const { return birthdayCheck; }
    wxCalendarCtrl* calendar() const { return birthdayCalendar; }
    wxTextCtrl* birthdayField() const { return birthdayText; }
    wxCheckBox* noYearBox() const { return noYearCheck; }
    ListIcons* icons() const { return iconList; }
    wxNotebook* notebook() const { return pages; }
    DetailsPage* details() const { return detailsPage; }

private:
    // The first check that the typed contact fails, or an empty string.
    wxString refusal() const;
    // The same for the details page, which it shows when it refuses.
    wxString detailsRefusal();
    void fillFromContact();
    void writeContact();

    int contactIndex;
    bool addMode;
    txtBox* fields[FieldCount];
    wxCheckBox* birthdayCheck;
    wxCalendarCtrl* birthdayCalendar;
    wxTextCtrl* birthdayText;
    wxCheckBox* noYearCheck;
    ListIcons* iconList;
    wxNotebook* pages;
    DetailsPage* detailsPage;
    // What the calendar showed when the editor opened, and whether the user
    // chose a date in it since: a birthday left alone keeps its stored numbers.
    wxDateTime shownBirthday;
    bool birthdayChosen = false;
    // Whether the birthday had no year when the editor opened, and the
    // calendar's year while the date has none: another year chosen there gives it one.
    bool shownNoYear = false;
    int noYearShownIn = 0;
    // The field shows the calendar's date, with or without its year.
    void showTypedDate();
    void enableBirthday();

    wxDECLARE_CLASS(dlgAdd);
    wxDECLARE_EVENT_TABLE();
};

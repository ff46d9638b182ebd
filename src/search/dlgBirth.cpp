#include "dlgBirth.h"

#include "MyList.h"
#include "accessible_names.h"
#include "accessible_table.h"
#include "dialogEnd.h"
#include "dlgProgress.h"
#include "find.h"
#include "screen.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include <algorithm>
#include <vector>

wxIMPLEMENT_CLASS(dlgBirth, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgBirth, wxDialog)
    EVT_CALENDAR_SEL_CHANGED(1251, dlgBirth::OnDateChange)
    EVT_CALENDAR_PAGE_CHANGED(1251, dlgBirth::OnMonthChange)
    EVT_LIST_ITEM_ACTIVATED(1253, dlgBirth::OnUpcomingActivated)
    EVT_SIZE(dlgBirth::OnResize)
    EVT_CLOSE(dlgBirth::OnClose)
    EVT_MENU(wxID_CLOSE, dlgBirth::OnEscape)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

wxDateTime fixedToday;

// The year that contact files give a birthday without one.
constexpr int noBirthYear = 1604;

// A contact removed through a result list, kept until the viewer closes.
bool removed(const Person& p) { return p.text(Person::Fname).empty(); }

// The day a birthday falls on in `year`: 29 February on 28 February of the
// years without it.
wxDateTime birthdayIn(const Person& p, int year)
{
    int day = p.bdDay;
    if (p.bdMonth == 2 && day == 29 && !wxDateTime::IsLeapYear(year))
        day = 28;
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(p.bdMonth - 1), year);
}

} // namespace

void dlgBirth::setToday(const wxDateTime& day) { fixedToday = day; }

wxDateTime dlgBirth::today() { return fixedToday.IsValid() ? fixedToday.GetDateOnly() : wxDateTime::Today(); }

std::vector<UpcomingBirthday> upcomingBirthdays(const wxDateTime& from, int days)
{
    const wxDateTime first = from.GetDateOnly();
    const wxDateTime last = first + wxDateSpan::Days(days);
    std::vector<UpcomingBirthday> found;
    const auto& records = People.records;
    for (size_t i = 0; i < records.size(); ++i) {
        const Person& p = *records[i];
        if (!p.hasBirthday() || removed(p))
            continue;
        // This year's, or next year's when this year's has been.
        int year = first.GetYear();
        wxDateTime date = birthdayIn(p, year);
        if (date.IsEarlierThan(first))
            date = birthdayIn(p, ++year);
        if (date.IsLaterThan(last))
            continue;
        const int age = p.bdYear == noBirthYear || p.bdYear >= year ? 0 : year - p.bdYear;
        found.push_back({static_cast<int>(i), date, age});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const UpcomingBirthday& a, const UpcomingBirthday& b) { return a.date.IsEarlierThan(b.date); });
    return found;
}

dlgBirth::dlgBirth(wxWindow*, int, const wxString& title, const wxPoint& pos)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxSize(555, 450),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    // Not held to the current year: on this desktop's calendar that would
    // also hold it to the current month. Birth years are not compared, so
    // another year only decides where 29 February falls.
    dateCalendar =
        new wxCalendarCtrl(this, 1251, today(), wxPoint(10, 20), wxSize(360, -1), wxSUNKEN_BORDER, "CalendarCtrl");
    // Beside the calendar, the birthdays to come; a row chosen shows its day.
    upcomingList =
        new wxListView(this, 1253, wxDefaultPosition, wxSize(330, -1), wxLC_REPORT | wxLC_SINGLE_SEL | wxSUNKEN_BORDER);
    describeAsTable(upcomingList);
    upcomingList->AppendColumn(_("Date"));
    upcomingList->AppendColumn(_("Name"));
    // TRANSLATORS: a column header: the age a contact turns on the birthday listed
    upcomingList->AppendColumn(_("Turns"), wxLIST_FORMAT_RIGHT);
    // Enter shows the focused row's day, as a double click does: the list's
    // own key handling leaves Enter to the dialog.
    wxAcceleratorEntry enter(wxACCEL_NORMAL, WXK_RETURN, 1254);
    upcomingList->SetAcceleratorTable(wxAcceleratorTable(1, &enter));
    upcomingList->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { showUpcoming(upcomingList->GetFocusedItem()); }, 1254);
    auto* line = new wxStaticLine(this, wxID_STATIC, wxPoint(10, 170), wxSize(535, 2), wxLI_HORIZONTAL);
    resultList = new MyList(this, 1252, wxPoint(10, 185), wxSize(535, 250), true);
    // The title stays the program's name; a screen reader tells the dialogs apart.
    setAccessibleDialog(this, _("Birthday Viewer"));
    setAccessibleName(dateCalendar, _("Date"));
    setAccessibleName(upcomingList, wxString::Format(wxPLURAL("Birthdays in the next %d day",
                                                              "Birthdays in the next %d days", upcomingDays),
                                                     upcomingDays));
    setAccessibleName(resultList, _("Contacts with a birthday on this day"));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(dateCalendar, 1, wxEXPAND | wxALL, 5);
    top->Add(upcomingList, 0, wxEXPAND | wxALL, 5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND);
    sizer->Add(line, 0, wxEXPAND | wxALL, 5);
    sizer->Add(resultList, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    // A large font makes the calendar taller: the list keeps its height below it.
    sizer->SetSizeHints(this);
    wxSize size = GetSize();
    size.IncTo(wxSize(720, 480));
    SetSize(size);
    keepOnScreen(this);

    // No button to press: Escape closes, as the close box does.
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));

    refreshUpcoming();
    refreshDates();
    markBirthdays();
}

void dlgBirth::refreshUpcoming()
{
    // Refilled with each day chosen, as the day's list is: the row the user
    // was on stays chosen.
    const long focused = upcomingList->GetFocusedItem();
    const bool selected = focused >= 0 && upcomingList->IsSelected(focused);
    upcomingRows = upcomingBirthdays(today(), upcomingDays);
    upcomingList->DeleteAllItems();
    for (const UpcomingBirthday& b : upcomingRows) {
        const long row = upcomingList->InsertItem(upcomingList->GetItemCount(), b.date.FormatDate());
        upcomingList->SetItem(row, 1, People_getFname(b.contact) + " " + People_getLname(b.contact));
        if (b.age > 0)
            upcomingList->SetItem(row, 2, wxString::Format("%d", b.age));
    }
    // Each column as wide as its widest text, its header's included.
    for (int c = 0; c < upcomingList->GetColumnCount(); ++c) {
        upcomingList->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        const int header = upcomingList->GetColumnWidth(c);
        upcomingList->SetColumnWidth(c, wxLIST_AUTOSIZE);
        upcomingList->SetColumnWidth(c, std::max(header, upcomingList->GetColumnWidth(c)));
    }
    if (focused >= 0 && focused < upcomingList->GetItemCount()) {
        upcomingList->Focus(focused);
        upcomingList->Select(focused, selected);
    }
}

void dlgBirth::markBirthdays()
{
    const wxDateTime shown = dateCalendar->GetDate();
    const int year = shown.GetYear();
    const int month = shown.GetMonth() + 1;
    std::vector<int> days;
    for (const auto& record : People.records) {
        const Person& p = *record;
        if (p.hasBirthday() && !removed(p) && p.bdMonth == month)
            days.push_back(birthdayIn(p, year).GetDay());
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    for (int day = 1; day <= 31; ++day)
        dateCalendar->Mark(static_cast<size_t>(day), std::binary_search(days.begin(), days.end(), day));
    marked = std::move(days);
}

void dlgBirth::refreshDates()
{
    const wxDateTime date = dateCalendar->GetDate();
    resultList->clearRows();
    // While it shows, the progress window takes all input, the viewer's
    // included: a date chosen meanwhile cannot mix its rows into these.
    DialogProgress progress;
    std::vector<int> found;
    findBirthdays(date.GetDay(), date.GetMonth() + 1, date.GetYear(), &progress,
                  [&found](int index) { found.push_back(index); });
    resultList->appendDialogRows(found);
}

void dlgBirth::OnDateChange(wxCalendarEvent&) { refreshDay(); }

void dlgBirth::refreshDay()
{
    refreshDates();
    refreshUpcoming();
    markBirthdays();
}

void dlgBirth::OnMonthChange(wxCalendarEvent&) { markBirthdays(); }

void dlgBirth::OnUpcomingActivated(wxListEvent& event) { showUpcoming(event.GetIndex()); }

void dlgBirth::showUpcoming(long row)
{
    if (row < 0 || row >= static_cast<long>(upcomingRows.size()))
        return;
    dateCalendar->SetDate(upcomingRows[static_cast<size_t>(row)].date);
    refreshDay();
    resultList->SetFocus();
}

void dlgBirth::OnResize(wxSizeEvent& event)
{
    // Before the viewer is shown nothing is laid out.
    if (!IsShown())
        return;
    const wxRect heading(0, 0, dateCalendar->GetSize().GetWidth(), 20);
    dateCalendar->Refresh(true, &heading);
    event.Skip();
}

void dlgBirth::OnEscape(wxCommandEvent&) { Close(false); }

void dlgBirth::OnClose(wxCloseEvent&) { endDialog(this, resultList->changed ? 1 : 0); }

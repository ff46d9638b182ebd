#include "dlgBirth.h"

#include "MyList.h"
#include "accessible_names.h"
#include "dialogEnd.h"
#include "dlgProgress.h"
#include "find.h"
#include "screen.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include <vector>

wxIMPLEMENT_CLASS(dlgBirth, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgBirth, wxDialog)
    EVT_CALENDAR_SEL_CHANGED(1251, dlgBirth::OnDateChange)
    EVT_SIZE(dlgBirth::OnResize)
    EVT_CLOSE(dlgBirth::OnClose)
    EVT_MENU(wxID_CLOSE, dlgBirth::OnEscape)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

wxDateTime fixedToday;

wxDateTime today() { return fixedToday.IsValid() ? fixedToday : wxDateTime::Today(); }

} // namespace

void dlgBirth::setToday(const wxDateTime& day) { fixedToday = day; }

dlgBirth::dlgBirth(wxWindow*, int, const wxString& title, const wxPoint& pos)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxSize(555, 450),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    // Not held to the current year: on this desktop's calendar that would
    // also hold it to the current month. Birth years are not compared, so
    // another year only decides where 29 February falls.
    dateCalendar =
        new wxCalendarCtrl(this, 1251, today(), wxPoint(10, 20), wxSize(535, -1), wxSUNKEN_BORDER, "CalendarCtrl");
    auto* line = new wxStaticLine(this, wxID_STATIC, wxPoint(10, 170), wxSize(535, 2), wxLI_HORIZONTAL);
    resultList = new MyList(this, 1252, wxPoint(10, 185), wxSize(535, 250), true);
    // The title stays the program's name; a screen reader tells the dialogs apart.
    setAccessibleDialog(this, _("Birthday Viewer"));
    setAccessibleName(dateCalendar, _("Date"));
    setAccessibleName(resultList, _("Contacts with a birthday on this day"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(dateCalendar, 0, wxEXPAND | wxALL, 5);
    sizer->Add(line, 0, wxEXPAND | wxALL, 5);
    sizer->Add(resultList, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    // A large font makes the calendar taller: the list keeps its height below it.
    sizer->SetSizeHints(this);
    wxSize size = GetSize();
    size.IncTo(wxSize(555, 450));
    SetSize(size);
    keepOnScreen(this);

    // No button to press: Escape closes, as the close box does.
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));

    refreshDates();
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

void dlgBirth::OnDateChange(wxCalendarEvent&) { refreshDates(); }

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

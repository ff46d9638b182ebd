#include "dlgAdd.h"

#include "ListIcons.h"
#include "Person.h"
#include "dialogEnd.h"
#include "exchange.h"
#include "fields.h"
#include "history.h"
#include "mail.h"
#include "text.h"
#include "txtBox.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <iterator>

wxIMPLEMENT_CLASS(dlgAdd, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgAdd, wxDialog)
    EVT_CHECKBOX(1113, dlgAdd::OnChcClick)
    EVT_CALENDAR_SEL_CHANGED(1112, dlgAdd::OnDateChange)
    EVT_BUTTON(wxID_OK, dlgAdd::OnBtnOk)
    EVT_BUTTON(wxID_CANCEL, dlgAdd::OnBtnCancel)
    EVT_CLOSE(dlgAdd::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The editor's layout: two columns of labelled fields, a line, then the
// notes, the birthday and the category side by side, a line and the
// buttons. Positions are those of the original arrangement, moved only
// where this desktop's fonts and controls need more room.
// The column of each field's label (0 left, 1 right), in the order of
// dlgAdd::Field, which is that of the field table; the notes excepted.
const int labelColumn[dlgAdd::Notes] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};

struct FieldPlace {
    int id, column, y;
};

// In the order of dlgAdd::Field (the notes excepted), which is also the order of the keyboard.
const FieldPlace places[dlgAdd::Notes] = {
    {1101, 0, 20}, {1102, 0, 70}, {1103, 0, 120}, {1104, 0, 170}, {1107, 0, 220},
    {1105, 1, 20}, {1106, 1, 70}, {1108, 1, 120}, {1109, 1, 170}, {1110, 1, 220},
};

const int fieldWidth = 150;

bool validName(const wxString& name) { return !name.empty() && name[0] != ' '; }

// A birthday without a year shows in this year's calendar (29 February in
// the next leap year), never in the year that stands in for "no year".
int shownYear(const wxDateTime& birthday)
{
    int year = wxDateTime::Today().GetYear();
    if (birthday.GetMonth() == wxDateTime::Feb && birthday.GetDay() == 29)
        while (!wxDateTime::IsLeapYear(year))
            ++year;
    return year;
}

bool yearless(const wxDateTime& birthday) { return birthday.IsValid() && birthday.GetYear() == yearlessBirthdayYear; }

} // namespace

dlgAdd::dlgAdd(wxWindow*, int, const wxString& title, const wxPoint& pos, int index, bool add)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      contactIndex(index), addMode(add)
{
    // Labels first; each column's fields start past its widest label.
    wxStaticText* texts[std::size(labelColumn)];
    int labelWidth[2] = {0, 0};
    for (size_t i = 0; i < std::size(labelColumn); ++i) {
        texts[i] = new wxStaticText(this, wxID_STATIC, wxGetTranslation(contactFields[i].label));
        labelWidth[labelColumn[i]] = std::max(labelWidth[labelColumn[i]], texts[i]->GetSize().GetWidth());
    }
    int labelX[2], fieldX[2];
    labelX[0] = 20;
    fieldX[0] = std::max(120, labelX[0] + labelWidth[0] + 12);
    labelX[1] = std::max(350, fieldX[0] + fieldWidth + 40);
    fieldX[1] = std::max(450, labelX[1] + labelWidth[1] + 12);
    const int right = fieldX[1] + fieldWidth; // the right edge of the contents

    auto* notesLabel =
        new wxStaticText(this, wxID_STATIC, wxGetTranslation(contactFields[Notes].label), wxPoint(20, 275));
    auto* iconLabel = new wxStaticText(this, wxID_STATIC, _("Icon:"), wxPoint(495, 275));
    new wxStaticLine(this, wxID_STATIC, wxPoint(10, 260), wxSize(right - 5, 2), wxLI_HORIZONTAL);
    auto* lowerLine = new wxStaticLine(this, wxID_ANY, wxPoint(10, 450), wxSize(right - 5, 2), wxLI_HORIZONTAL);

    for (int f = 0; f < Notes; ++f)
        fields[f] = new txtBox(this, places[f].id, wxString(), wxPoint(fieldX[places[f].column], places[f].y),
                               wxSize(fieldWidth, -1), 0);
    // Each label faces the middle of its field (contactFields[i] names fields[i]).
    for (size_t i = 0; i < std::size(labelColumn); ++i) {
        const int middle = (fields[i]->GetSize().GetHeight() - texts[i]->GetSize().GetHeight()) / 2;
        texts[i]->Move(labelX[labelColumn[i]], places[i].y + std::max(2, middle));
    }
    fields[Notes] = new txtBox(this, 1111, wxString(), wxPoint(20, 300), wxSize(200, 130), wxTE_MULTILINE);
    birthdayCalendar =
        new wxCalendarCtrl(this, 1112, wxDefaultDateTime, wxPoint(265, 300), wxSize(180, 130), 0, "CalendarCtrl");
    birthdayCheck = new wxCheckBox(this, 1113, _("Birthday:"), wxPoint(265, 275));
    iconList = new ListIcons(this, 1114, wxPoint(495, 300), wxSize(105, 130));
    auto* ok = new wxButton(this, wxID_OK, _("OK"), wxPoint(380, 460), wxSize(100, 30));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"), wxPoint(501, 460), wxSize(100, 30));
    // Enter in a one-line field runs OK's checks; the notes keep Enter for new lines.
    ok->SetDefault();

    // The calendar takes the room it needs; the notes and the categories
    // share its height, and the lower line and the buttons move below it.
    wxSize calendar = birthdayCalendar->GetBestSize();
    calendar.IncTo(wxSize(180, 130));
    birthdayCalendar->SetSize(calendar);
    const int iconX = std::max(495, 265 + calendar.GetWidth() + 30);
    iconLabel->Move(iconX, 275);
    iconList->SetSize(iconX, 300, std::max(105, right - iconX), calendar.GetHeight());
    fields[Notes]->SetSize(200, calendar.GetHeight());
    notesLabel->Move(20, 275);
    const int lineY = std::max(450, 300 + calendar.GetHeight() + 20);
    lowerLine->Move(10, lineY);
    cancel->Move(right - 99, lineY + 10);
    ok->Move(right - 220, lineY + 10);
    SetClientSize(std::max(600, right + 20), lineY + 10 + 30 + 20);

    // A new contact has no birthday until the user gives one: today's date is nobody's.
    birthdayCheck->SetValue(!addMode);
    birthdayCalendar->Enable(!addMode);
    if (addMode) {
        SetTitle(_("Add Contact"));
    } else {
        SetTitle(_("Edit Contact"));
        fillFromContact();
    }
    shownBirthday = birthdayCalendar->GetDate();
    birthdayChosen = false;
}

void dlgAdd::fillFromContact()
{
    for (int f = 0; f < FieldCount; ++f)
        fields[f]->SetValue(People_getText(contactIndex, contactFields[f].field));
    const wxDateTime birthday = People_getBirthday(contactIndex);
    if (People_getBirthdayBool(contactIndex)) {
        // A damaged file can set the flag without a date: the calendar then shows today.
        if (yearless(birthday))
            birthdayCalendar->SetDate(wxDateTime(birthday).SetYear(shownYear(birthday)));
        else if (birthday.IsValid())
            birthdayCalendar->SetDate(birthday);
    } else {
        birthdayCheck->SetValue(false);
        birthdayCalendar->Disable();
    }
    const int category = People_getIcon(contactIndex);
    if (category >= 0 && category < ListIcons::categoryCount)
        iconList->SetItemState(category, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void dlgAdd::OnChcClick(wxCommandEvent&) { birthdayCalendar->Enable(birthdayCheck->GetValue()); }

void dlgAdd::OnDateChange(wxCalendarEvent& event)
{
    birthdayChosen = true;
    event.Skip();
}

wxString dlgAdd::refusal() const
{
    if (!validName(fields[First]->GetValue()) || !validName(fields[Last]->GetValue()))
        return _("You must enter a valid first and last name!");
    const wxString mail = fields[Mail]->GetValue(), altMail = fields[AltMail]->GetValue();
    if (!mail.empty() && !mail_isValid(mail))
        return _("Please enter a valid e-mail!");
    if (!altMail.empty() && !mail_isValid(altMail))
        return _("Please enter a valid alternate e-mail!");
    return wxString();
}

void dlgAdd::OnBtnOk(wxCommandEvent&)
{
    // As on import, a "|" becomes its look-alike, in sight: it would end the
    // field in the contact file.
    for (txtBox* field : fields) {
        wxString value = field->GetValue();
        if (replaceFieldEnds(value))
            field->SetValue(value);
    }
    const wxString problem = refusal();
    if (!problem.empty()) {
        wxMessageDialog(nullptr, problem, "Dorvane", wxOK | wxICON_ERROR).ShowModal();
        return;
    }
    writeContact();
    SetReturnCode(wxID_OK);
    Close(false);
}

void dlgAdd::writeContact()
{
    history().markChanged();
    if (addMode) {
        People_add();
        contactIndex = People_size() - 1;
    }
    for (int f = 0; f < FieldCount; ++f)
        People_setText(contactIndex, contactFields[f].field, fields[f]->GetValue());
    if (birthdayCheck->GetValue()) {
        const wxDateTime date = birthdayCalendar->GetDate();
        const bool hadBirthday = !addMode && People_getBirthdayBool(contactIndex);
        const bool hadYear = !yearless(People_getBirthday(contactIndex));
        const bool changed = birthdayChosen || !date.IsSameDate(shownBirthday);
        People_setBirthdayBool(true, contactIndex);
        // A birthday left alone keeps its numbers: one that is no date (as
        // a damaged file can have) does not become today, and one without a
        // year gets none. Another day of the year shown keeps it without one.
        if (!hadBirthday || changed) {
            const bool noYear = hadBirthday && !hadYear && date.GetYear() == shownBirthday.GetYear();
            People_setBirthday(date.GetDay(), date.GetMonth(), noYear ? yearlessBirthdayYear : date.GetYear(),
                               contactIndex);
        }
    } else {
        People_setBirthdayBool(false, contactIndex);
    }
    const long category = iconList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    People_setIcon(static_cast<int>(category), contactIndex); // -1 when none is chosen
}

void dlgAdd::OnBtnCancel(wxCommandEvent&) { Close(false); }

void dlgAdd::OnClose(wxCloseEvent&) { endDialog(this, GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL); }

#include "dlgAdd.h"

#include "ListIcons.h"
#include "Person.h"
#include "accessible_names.h"
#include "details.h"
#include "detailsPage.h"
#include "dialogEnd.h"
#include "exchange.h"
#include "fields.h"
#include "history.h"
#include "mail.h"
#include "screen.h"
#include "text.h"
#include "txtBox.h"
#include "typedDate.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

wxIMPLEMENT_CLASS(dlgAdd, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgAdd, wxDialog)
    EVT_CHECKBOX(1113, dlgAdd::OnChcClick)
    EVT_CALENDAR_SEL_CHANGED(1112, dlgAdd::OnDateChange)
    EVT_TEXT(1115, dlgAdd::OnDateTyped)
    EVT_CHECKBOX(1116, dlgAdd::OnNoYearClick)
    EVT_BUTTON(wxID_OK, dlgAdd::OnBtnOk)
    EVT_BUTTON(wxID_CANCEL, dlgAdd::OnBtnCancel)
    EVT_CLOSE(dlgAdd::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The identifiers of the fields, in the order of dlgAdd::Field.
const int fieldIds[dlgAdd::FieldCount] = {1101, 1102, 1103, 1104, 1107, 1105, 1106, 1108, 1109, 1110, 1111};
// The fields of the left column; the right column holds the next five.
const int leftColumn = 5;

const int fieldWidth = 150;

// The size given as the least, grown where the font or the text needs more.
void atLeast(wxWindow* window, wxSize given)
{
    given.IncTo(window->GetBestSize());
    window->SetMinSize(given);
}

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

// Every group some contact of the file is in, for the user to choose from.
std::vector<std::string> fileGroups()
{
    std::vector<std::string> groups;
    for (const Person* p : People.records)
        if (p->details())
            for (std::string& g : p->details()->groups())
                if (std::find(groups.begin(), groups.end(), g) == groups.end())
                    groups.push_back(std::move(g));
    return groups;
}

bool yearless(const wxDateTime& birthday) { return birthday.IsValid() && birthday.GetYear() == yearlessBirthdayYear; }

} // namespace

dlgAdd::dlgAdd(wxWindow*, int, const wxString& title, const wxPoint& pos, int index, bool add)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      contactIndex(index), addMode(add)
{
    // Each label is made right before its field, in the order of the
    // keyboard: the left column, the right column, the notes, the birthday
    // box, the date typed and No year before the calendar, the categories,
    // the details' page, OK and Cancel. Sizers place
    // them, so that a large font or a long translation moves the fields
    // apart rather than cutting a label; the sizes given are the least.
    // The fourteen fields on the first page, as they have always been laid
    // out; everything else the contact holds on the second.
    pages = new wxNotebook(this, wxID_ANY);
    auto* general = new wxPanel(pages, wxID_ANY);
    wxStaticText* labels[FieldCount];
    for (int f = 0; f < FieldCount; ++f) {
        labels[f] = new wxStaticText(general, wxID_STATIC, wxGetTranslation(contactFields[f].label));
        fields[f] =
            f == Notes
                ? new txtBox(general, fieldIds[f], wxString(), wxDefaultPosition, wxSize(200, 130), wxTE_MULTILINE)
                : new txtBox(general, fieldIds[f], wxString(), wxDefaultPosition, wxSize(fieldWidth, -1), 0);
        labelControl(labels[f], fields[f]);
    }
    birthdayCheck = new wxCheckBox(general, 1113, _("&Birthday:"));
    // The birthday as people write it, beside the calendar that follows it.
    birthdayText = new wxTextCtrl(general, 1115, wxString(), wxDefaultPosition, wxSize(110, -1));
    setAccessibleName(birthdayText, _("Date of birth"));
    {
        // Wide enough for the longest date the field shows, at any font.
        int widest = 0;
        for (const TypedDate& sample : {TypedDate{28, 12, 2000}, TypedDate{28, 9, 0}})
            widest = std::max(widest, birthdayText->GetTextExtent(formatTypedDate(sample)).GetWidth());
        birthdayText->SetMinSize(wxSize(std::max(110, widest + 4 * birthdayText->GetCharWidth()), -1));
    }
    noYearCheck = new wxCheckBox(general, 1116, _("No &year"));
    birthdayCalendar =
        new wxCalendarCtrl(general, 1112, wxDefaultDateTime, wxDefaultPosition, wxSize(180, 130), 0, "CalendarCtrl");
    setAccessibleName(birthdayCalendar, nameOfLabel(birthdayCheck->GetLabel()));
    auto* iconLabel = new wxStaticText(general, wxID_STATIC, _("&Icon:"));
    iconList = new ListIcons(general, 1114, wxDefaultPosition, wxSize(105, 130));
    labelControl(iconLabel, iconList);
    atLeast(iconList, wxSize(105, 130));
    atLeast(birthdayCalendar, wxSize(180, 130));
    atLeast(fields[Notes], wxSize(200, 130));
    detailsPage = new DetailsPage(pages, addMode ? ContactDetails() : People_getDetails(contactIndex), fileGroups());
    pages->AddPage(general, _("General"));
    pages->AddPage(detailsPage, _("Details"));
    auto* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxSize(100, 30));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxSize(100, 30));
    atLeast(ok, wxSize(100, 30));
    atLeast(cancel, wxSize(100, 30));
    // Enter in a one-line field runs OK's checks; the notes keep Enter for new lines.
    ok->SetDefault();

    // Two columns of labelled fields, rows as far apart as the original
    // arrangement's where the fields leave room.
    const int rowGap = std::max(8, 50 - fields[First]->GetBestSize().GetHeight());
    auto* grid = new wxFlexGridSizer(4, rowGap, 12);
    for (int row = 0; row < leftColumn; ++row)
        for (int f : {row, row + leftColumn}) {
            grid->Add(labels[f], 0, wxALIGN_CENTER_VERTICAL | (f >= leftColumn ? wxLEFT : 0), 28);
            grid->Add(fields[f], 1, wxEXPAND);
        }
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);

    // The notes, the birthday and the categories side by side, each under its label.
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    auto column = [&](wxWindow* heading, wxWindow* control, int proportion, int gap) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(heading, 0, wxBOTTOM, 6);
        box->Add(control, 1, wxEXPAND);
        lower->Add(box, proportion, wxEXPAND | wxLEFT, gap);
    };
    column(labels[Notes], fields[Notes], 1, 0);
    auto* birthdayColumn = new wxBoxSizer(wxVERTICAL);
    auto* typed = new wxBoxSizer(wxHORIZONTAL);
    typed->Add(birthdayText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    typed->Add(noYearCheck, 0, wxALIGN_CENTER_VERTICAL);
    birthdayColumn->Add(birthdayCheck, 0, wxBOTTOM, 6);
    birthdayColumn->Add(typed, 0, wxEXPAND | wxBOTTOM, 6);
    birthdayColumn->Add(birthdayCalendar, 1, wxEXPAND);
    lower->Add(birthdayColumn, 0, wxEXPAND | wxLEFT, 30);
    column(iconLabel, iconList, 0, 30);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 21);
    buttons->Add(cancel);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    top->Add(new wxStaticLine(general, wxID_STATIC, wxDefaultPosition, wxSize(595, 2), wxLI_HORIZONTAL), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(lower, 1, wxEXPAND | wxALL, 20);
    general->SetSizer(top);

    // The details page scrolls: it takes the size the fourteen fields give the dialog.
    detailsPage->SetMinSize(
        wxSize(detailsPage->GetBestSize().GetWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, detailsPage), 1));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(pages, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
    outer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(outer);
    keepOnScreen(this);

    // A new contact has no birthday until the user gives one: today's date is nobody's.
    birthdayCheck->SetValue(!addMode);
    if (addMode) {
        SetTitle(_("Add Contact"));
    } else {
        SetTitle(_("Edit Contact"));
        fillFromContact();
    }
    shownBirthday = birthdayCalendar->GetDate();
    birthdayChosen = false;
    shownNoYear = noYearCheck->GetValue();
    enableBirthday();
    showTypedDate();
    setAccessibleDialog(this, GetTitle());
}

void dlgAdd::fillFromContact()
{
    for (int f = 0; f < FieldCount; ++f)
        fields[f]->SetValue(People_getText(contactIndex, contactFields[f].field));
    const wxDateTime birthday = People_getBirthday(contactIndex);
    if (People_getBirthdayBool(contactIndex)) {
        // A damaged file can set the flag without a date: the calendar then shows today.
        if (yearless(birthday)) {
            birthdayCalendar->SetDate(wxDateTime(birthday).SetYear(shownYear(birthday)));
            noYearCheck->SetValue(true);
            noYearShownIn = shownYear(birthday);
        } else if (birthday.IsValid())
            birthdayCalendar->SetDate(birthday);
    } else {
        birthdayCheck->SetValue(false);
    }
    const int category = People_getIcon(contactIndex);
    if (category >= 0 && category < ListIcons::categoryCount)
        iconList->SetItemState(category, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void dlgAdd::enableBirthday()
{
    const bool on = birthdayCheck->GetValue();
    birthdayCalendar->Enable(on);
    birthdayText->Enable(on);
    noYearCheck->Enable(on);
}

void dlgAdd::showTypedDate()
{
    const wxDateTime date = birthdayCalendar->GetDate();
    TypedDate typed;
    typed.day = date.GetDay();
    typed.month = date.GetMonth() + 1;
    typed.year = noYearCheck->GetValue() ? 0 : date.GetYear();
    birthdayText->ChangeValue(formatTypedDate(typed));
}

void dlgAdd::OnChcClick(wxCommandEvent&) { enableBirthday(); }

void dlgAdd::OnDateChange(wxCalendarEvent& event)
{
    birthdayChosen = true;
    // Another year chosen in the calendar gives the birthday that year.
    if (noYearCheck->GetValue() && birthdayCalendar->GetDate().GetYear() != noYearShownIn)
        noYearCheck->SetValue(false);
    showTypedDate();
    event.Skip();
}

void dlgAdd::OnDateTyped(wxCommandEvent&)
{
    TypedDate typed;
    if (!parseTypedDate(birthdayText->GetValue(), typed))
        return; // said on OK; the calendar keeps the last date that was one
    wxDateTime date(typed.day, static_cast<wxDateTime::Month>(typed.month - 1), typed.year ? typed.year : 2000);
    if (!typed.year)
        date.SetYear(noYearShownIn = shownYear(date));
    birthdayCalendar->SetDate(date);
    noYearCheck->SetValue(!typed.year);
    birthdayChosen = true;
}

void dlgAdd::OnNoYearClick(wxCommandEvent&)
{
    if (noYearCheck->GetValue()) {
        // Without a year the calendar shows the date in the year to come.
        wxDateTime date = birthdayCalendar->GetDate();
        date.SetYear(noYearShownIn = shownYear(date));
        birthdayCalendar->SetDate(date);
    }
    showTypedDate();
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
    TypedDate typed;
    if (birthdayCheck->GetValue() && !parseTypedDate(birthdayText->GetValue(), typed)) {
        const TypedDate example{8, 3, 1985};
        return wxString::Format(
            _("\"%s\" is not a date. Please type the birthday as %s, or choose it in the calendar."),
            birthdayText->GetValue(), formatTypedDate(example));
    }
    return wxString();
}

wxString dlgAdd::detailsRefusal()
{
    const wxString problem = detailsPage->refusal();
    if (!problem.empty())
        pages->SetSelection(1);
    return problem;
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
    wxString problem = refusal();
    if (!problem.empty())
        pages->SetSelection(0);
    else
        problem = detailsRefusal();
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
        const bool changed =
            birthdayChosen || !date.IsSameDate(shownBirthday) || noYearCheck->GetValue() != shownNoYear;
        People_setBirthdayBool(true, contactIndex);
        // A birthday left alone keeps its numbers: one that is no date (as
        // a damaged file can have) does not become today. Without a year it
        // is stored as imports store it, unless another year was chosen.
        if (!hadBirthday || changed) {
            const bool noYear = noYearCheck->GetValue() && date.GetYear() == noYearShownIn;
            People_setBirthday(date.GetDay(), date.GetMonth(), noYear ? yearlessBirthdayYear : date.GetYear(),
                               contactIndex);
        }
    } else {
        People_setBirthdayBool(false, contactIndex);
    }
    const long category = iconList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    People_setIcon(static_cast<int>(category), contactIndex); // -1 when none is chosen
    ContactDetails details = detailsPage->result();
    if (details != People_getDetails(contactIndex))
        People_setDetails(contactIndex, std::move(details));
}

void dlgAdd::OnBtnCancel(wxCommandEvent&) { Close(false); }

void dlgAdd::OnClose(wxCloseEvent&) { endDialog(this, GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL); }

#include "dlgFind.h"

#include "ListIcons.h"
#include "MyList.h"
#include "accessible_names.h"
#include "dialogEnd.h"
#include "dlgProgress.h"
#include "screen.h"
#include "txtBox.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <utility>
#include <vector>

wxIMPLEMENT_CLASS(dlgFind, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgFind, wxDialog)
    EVT_BUTTON(wxID_FIND, dlgFind::OnBtnSearch)
    EVT_BUTTON(wxID_CLEAR, dlgFind::OnBtnClear)
    EVT_BUTTON(wxID_CLOSE, dlgFind::OnBtnClose)
    EVT_MENU(wxID_CLOSE, dlgFind::OnBtnClose)
    EVT_UPDATE_UI(1212, dlgFind::OnUpdateStatusBar)
    EVT_CLOSE(dlgFind::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const int fieldWidth = 150;

// The size given as the least, grown where the font or the text needs more.
void atLeast(wxWindow* window, wxSize given)
{
    given.IncTo(window->GetBestSize());
    window->SetMinSize(given);
}

} // namespace

// The fields one under the other, the categories and the buttons beside
// them, a line, the results and the count. Each label is made right before
// its field, in the order of the keyboard; sizers place them, so that a
// large font or a long translation moves the controls apart rather than
// cutting a label. The sizes given are the least.
dlgFind::dlgFind(wxWindow*, int, const wxString& title, const wxPoint& pos)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    // The title stays the program's name; a screen reader tells the dialogs apart.
    setAccessibleDialog(this, _("Find"));
    wxStaticText* labels[FindQuery::FieldCount];
    for (int f = 0; f < FindQuery::FieldCount; ++f) {
        labels[f] = new wxStaticText(this, wxID_STATIC, findFieldLabel(f));
        fields[f] =
            new txtBox(this, 1201 + f, wxString(), wxDefaultPosition, wxSize(fieldWidth, -1), wxTE_PROCESS_ENTER);
        labelControl(labels[f], fields[f]);
        // Enter in a field searches; on a button it presses that button.
        fields[f]->Bind(wxEVT_TEXT_ENTER, &dlgFind::OnBtnSearch, this);
    }
    // Rows 30 pixels apart, as in the original arrangement, or more where the fields need it.
    const int fieldHeight = fields[0]->GetBestSize().GetHeight();
    const int rowGap = std::max(4, 30 - fieldHeight);
    auto* grid = new wxFlexGridSizer(2, rowGap, 12);
    for (int f = 0; f < FindQuery::FieldCount; ++f) {
        grid->Add(labels[f], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(fields[f], 1, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    auto* iconLabel = new wxStaticText(this, wxID_STATIC, _("&Icon:"));
    iconList = new ListIcons(this, 1210, wxDefaultPosition, wxSize(120, 230));
    labelControl(iconLabel, iconList);
    atLeast(iconList, wxSize(120, 230));
    iconList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        wxCommandEvent search;
        OnBtnSearch(search);
    });
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (const auto& [id, text] :
         {std::pair<int, wxString>{wxID_FIND, _("&Search")}, {wxID_CLEAR, _("&Clear")}, {wxID_CLOSE, _("Cl&ose")}}) {
        auto* button = new wxButton(this, id, text);
        atLeast(button, wxSize(90, 30));
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 10);
    }
    resultList = new MyList(this, 1211, wxDefaultPosition, wxSize(535, 250), true);
    setAccessibleName(resultList, _("Contacts found"));
    status = new wxStatusBar(this, 1212, 0, wxString());
    status->SetFieldsCount(1);

    // The categories under their label, from the second row on, and the
    // buttons beside them.
    auto* icons = new wxBoxSizer(wxVERTICAL);
    const int above = std::max(0, fieldHeight - iconLabel->GetBestSize().GetHeight()) / 2;
    icons->AddSpacer(above);
    icons->Add(iconLabel, 0, wxBOTTOM, fieldHeight + rowGap - above - iconLabel->GetBestSize().GetHeight());
    icons->Add(iconList, 1, wxEXPAND);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    upper->Add(grid, 1, wxEXPAND);
    upper->Add(icons, 0, wxEXPAND | wxLEFT, 30);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->AddSpacer(fieldHeight + rowGap);
    side->Add(buttons);
    upper->Add(side, 0, wxLEFT, 30);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(upper, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    top->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxSize(535, 2), wxLI_HORIZONTAL), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(resultList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(status, 0, wxEXPAND | wxTOP, 10);
    SetSizerAndFit(top);
    // On a short screen the results give up height first: they scroll.
    const int tooTall = GetSize().GetHeight() - workAreaFor(GetRect()).GetHeight();
    if (tooTall > 0) {
        resultList->SetMinSize(wxSize(535, std::max(60, 250 - tooTall)));
        Fit();
    }
    keepOnScreen(this);

    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));
}

FindQuery dlgFind::query() const
{
    FindQuery q;
    for (int f = 0; f < FindQuery::FieldCount; ++f)
        q.text[f] = fields[f]->GetValue();
    // The category the user sees chosen.
    q.category = static_cast<int>(iconList->GetFirstSelected());
    q.exactMarks = exactMarks;
    return q;
}

void dlgFind::OnBtnSearch(wxCommandEvent&)
{
    const FindQuery q = query();
    if (q.isEmpty()) {
        wxMessageDialog(nullptr, _("Please enter something or select an icon!"), "Dorvane", wxOK | wxICON_ERROR)
            .ShowModal();
        return;
    }
    resultList->clearRows();
    {
        // While it shows, the progress window takes all input, this
        // dialog's included: no second search, Clear or edit can mix its
        // rows into this one's.
        DialogProgress progress;
        std::vector<int> found;
        findContacts(q, &progress, [&found](int index) { found.push_back(index); });
        resultList->appendDialogRows(found);
    }
    showCount();
}

void dlgFind::OnBtnClear(wxCommandEvent&)
{
    for (txtBox* f : fields)
        f->SetValue(wxString());
    resultList->clearRows();
    showCount();
}

void dlgFind::OnBtnClose(wxCommandEvent&) { Close(false); }

void dlgFind::OnUpdateStatusBar(wxUpdateUIEvent&) { showCount(); }

void dlgFind::showCount()
{
    const wxString count = wxString::Format(wxPLURAL("%d Contacts", "%d Contacts", resultList->GetItemCount()),
                                            resultList->GetItemCount());
    if (count == status->GetStatusText(0))
        return;
    status->SetStatusText(count, 0);
    // A screen reader reads the count, which the bar only paints.
    setAccessibleName(status, count);
}

void dlgFind::OnClose(wxCloseEvent&) { endDialog(this, resultList->changed ? 1 : 0); }

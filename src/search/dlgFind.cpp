#include "dlgFind.h"

#include "ListIcons.h"
#include "MyList.h"
#include "dialogEnd.h"
#include "dlgProgress.h"
#include "fields.h"
#include "txtBox.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <vector>

wxIMPLEMENT_CLASS(dlgFind, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgFind, wxDialog)
    EVT_BUTTON(wxID_FIND, dlgFind::OnBtnSearch)
    EVT_BUTTON(wxID_CLEAR, dlgFind::OnBtnClear)
    EVT_BUTTON(wxID_CLOSE, dlgFind::OnBtnClose)
    EVT_MENU(wxID_FIND, dlgFind::OnBtnSearch)
    EVT_MENU(wxID_CLOSE, dlgFind::OnBtnClose)
    EVT_UPDATE_UI(1212, dlgFind::OnUpdateStatusBar)
    EVT_CLOSE(dlgFind::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const int fieldWidth = 150;
const int iconWidth = 120;
const int buttonWidth = 90;
const int listHeight = 250;

} // namespace

// The fields one under the other, the categories and the buttons beside
// them, a line, the results and the count. Positions are those of the
// original arrangement, moved only where this desktop's fonts and controls
// need more room: wider labels push the fields right, taller fields push
// the rows apart, and buttons take their own height.
dlgFind::dlgFind(wxWindow*, int, const wxString& title, const wxPoint& pos)
    : wxDialog(nullptr, wxID_ANY, title, pos, wxSize(560, 640), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    wxStaticText* texts[FindQuery::FieldCount];
    int labelWidth = 0;
    for (int f = 0; f < FindQuery::FieldCount; ++f) {
        texts[f] =
            new wxStaticText(this, wxID_STATIC, wxGetTranslation(searchedField(f).label), wxPoint(20, 22 + 30 * f));
        labelWidth = std::max(labelWidth, texts[f]->GetSize().GetWidth());
    }
    auto* iconLabel = new wxStaticText(this, wxID_STATIC, _("Icon:"), wxPoint(300, 22));
    auto* line = new wxStaticLine(this, wxID_STATIC, wxPoint(10, 300), wxSize(535, 2), wxLI_HORIZONTAL);
    const int fieldX = std::max(120, 20 + labelWidth + 12);
    for (int f = 0; f < FindQuery::FieldCount; ++f)
        fields[f] = new txtBox(this, 1201 + f, wxString(), wxPoint(fieldX, 20 + 30 * f), wxSize(fieldWidth, -1),
                               wxTE_PROCESS_ENTER);
    iconList = new ListIcons(this, 1210, wxPoint(300, 50), wxSize(iconWidth, 230));
    resultList = new MyList(this, 1211, wxPoint(10, 320), wxSize(535, listHeight), true);
    wxButton* buttons[] = {
        new wxButton(this, wxID_FIND, _("Search"), wxPoint(450, 50), wxSize(buttonWidth, 30)),
        new wxButton(this, wxID_CLEAR, _("Clear"), wxPoint(450, 90), wxSize(buttonWidth, 30)),
        new wxButton(this, wxID_CLOSE, _("Close"), wxPoint(450, 130), wxSize(buttonWidth, 30)),
    };
    status = new wxStatusBar(this, 1212, 0, wxString());
    status->SetFieldsCount(1);

    // Rows 30 pixels apart, or more where the fields need it; each label
    // faces the middle of its field.
    const int fieldHeight = fields[0]->GetSize().GetHeight();
    const int pitch = std::max(30, fieldHeight + 2);
    auto fieldY = [&](int f) { return 20 + pitch * f; };
    for (int f = 0; f < FindQuery::FieldCount; ++f) {
        fields[f]->Move(fieldX, fieldY(f));
        const int middle = (fieldHeight - texts[f]->GetSize().GetHeight()) / 2;
        texts[f]->Move(20, fieldY(f) + std::max(2, middle));
    }
    const int fieldsBottom = fieldY(FindQuery::FieldCount - 1) + fieldHeight;

    // The categories from the second row to the last, the buttons beside them.
    const int iconX = std::max(300, fieldX + fieldWidth + 30);
    iconLabel->Move(iconX, texts[0]->GetPosition().y);
    iconList->SetSize(iconX, fieldY(1), iconWidth, 230 + (FindQuery::FieldCount - 1) * (pitch - 30));
    const int buttonX = std::max(450, iconX + iconWidth + 30);
    int buttonY = fieldY(1);
    for (wxButton* b : buttons) {
        const int height = std::max(30, b->GetBestSize().GetHeight());
        b->SetSize(buttonX, buttonY, buttonWidth, height);
        buttonY += height + 10;
    }

    const int right = std::max(545, buttonX + buttonWidth + 5); // the right edge of the contents
    const int lineY = std::max(300, fieldsBottom + 13);
    line->SetSize(10, lineY, right - 10, 2);
    const int listY = lineY + 20;
    resultList->SetSize(10, listY, right - 10, listHeight);
    const int statusY = listY + listHeight + 15;
    status->SetSize(0, statusY, right + 15, status->GetSize().GetHeight());
    SetClientSize(right + 15, statusY + status->GetSize().GetHeight());

    wxAcceleratorEntry keys[3];
    keys[0].Set(wxACCEL_NORMAL, WXK_RETURN, wxID_FIND);
    keys[1].Set(wxACCEL_NORMAL, WXK_NUMPAD_ENTER, wxID_FIND);
    keys[2].Set(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    SetAcceleratorTable(wxAcceleratorTable(3, keys));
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
    status->SetStatusText(wxString::Format(wxPLURAL("%d Contacts", "%d Contacts", resultList->GetItemCount()),
                                           resultList->GetItemCount()),
                          0);
}

void dlgFind::OnClose(wxCloseEvent&) { endDialog(this, resultList->changed ? 1 : 0); }

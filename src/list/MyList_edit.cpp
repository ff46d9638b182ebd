// The editing commands of the contact list: add, edit, remove, the keys and
// the context menu's enabling.
#include "MyList.h"

#include "Person.h"
#include "dlgProgress.h"
#include "ids.h"
#include "wxWidgetsApp.h"

#include <wx/msgdlg.h>

void MyList::addItem() {}

void MyList::editItem() {}

void MyList::editRow(int) {}

void MyList::removeSelected() {}

void MyList::removeAll() {}

void MyList::OnActivate(wxListEvent& event) { editRow(static_cast<int>(event.GetIndex())); }

void MyList::OnAdd(wxCommandEvent&) { addItem(); }

void MyList::OnEdit(wxCommandEvent&) { editItem(); }

void MyList::OnRemoves(wxCommandEvent&)
{
    if (wxMessageDialog(nullptr, "Are you sure you want to delete the selected contacts?", "Dorvane",
                        wxYES_NO | wxICON_QUESTION)
            .ShowModal() != wxID_NO)
        removeSelected();
}

void MyList::OnRemovea(wxCommandEvent&)
{
    if (wxMessageDialog(nullptr, "Are you sure you want to delete all contacts?", "Dorvane", wxYES_NO | wxICON_QUESTION)
            .ShowModal() != wxID_NO)
        removeAll();
}

void MyList::OnKeyPress(wxKeyEvent& event) { event.Skip(); }

void MyList::OnUpdateSingleSel(wxUpdateUIEvent& event) { event.Enable(GetSelectedItemCount() == 1); }

void MyList::OnUpdateMultipleSel(wxUpdateUIEvent& event) { event.Enable(GetSelectedItemCount() > 0); }

// Clipboard, mail and web commands.
void MyList::copyItem() {}
void MyList::cutItem() {}
void MyList::pasteItem() {}
void MyList::goMail() {}
void MyList::goWeb() {}
void MyList::OnCut(wxCommandEvent&) { cutItem(); }
void MyList::OnCopy(wxCommandEvent&) { copyItem(); }
void MyList::OnPaste(wxCommandEvent&) { pasteItem(); }
void MyList::OnMail(wxCommandEvent&) { goMail(); }
void MyList::OnWeb(wxCommandEvent&) { goWeb(); }

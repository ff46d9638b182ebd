// The editing commands of the contact list: add, edit, remove, the keys and
// the context menu's enabling.
#include "MyList.h"

#include "Person.h"
#include "dlgAdd.h"
#include "dlgProgress.h"
#include "ids.h"
#include "wxWidgetsApp.h"

#include <wx/msgdlg.h>

namespace {

// Opens the contact editor; whether the contact was written.
bool editContact(int index, bool add)
{
    dlgAdd editor(nullptr, -1, "Dorvane", wxPoint(50, 50), index, add);
    return editor.ShowModal() == wxID_OK;
}

} // namespace

void MyList::addItem()
{
    if (!editContact(0, true))
        return;
    getApp()->modified = true;
    refreshItems();
}

void MyList::editItem()
{
    const long row = dialogMode ? GetFocusedItem() : GetFirstSelected();
    if (row != -1)
        editRow(static_cast<int>(row));
}

void MyList::editRow(int row)
{
    if (!editContact(dialogMode ? getItemID(row) : row, false))
        return;
    if (dialogMode) {
        refreshItem(row);
        changed = true;
    } else {
        refreshItems();
    }
}

void MyList::removeSelected()
{
    if (!dialogMode) {
        for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
            People_setFname("", static_cast<int>(row));
        People_defrag();
        refreshItems();
        getApp()->modified = true;
        return;
    }
    // A dialog's list only marks its contacts: the store keeps every index
    // the dialog holds until its owner compacts it.
    const int n = GetSelectedItemCount();
    DialogProgress progress(GetParent());
    ProgressLoop loop(&progress, "Deleting...", n, 100);
    for (int i = 0; i < n; ++i) {
        const long row = GetFirstSelected();
        People_setFname("", getItemID(static_cast<int>(row)));
        DeleteItem(row);
        if (loop.done(i))
            break;
    }
    changed = true;
    getApp()->modified = true;
}

void MyList::removeAll()
{
    if (!dialogMode) {
        People_clear();
        refreshItems();
        getApp()->modified = true;
        return;
    }
    const int n = GetItemCount();
    for (int row = 0; row < n; ++row)
        People_setFname("", getItemID(row));
    DeleteAllItems();
    changed = true;
    getApp()->modified = true;
}

void MyList::OnActivate(wxListEvent& event) { editRow(static_cast<int>(event.GetIndex())); }

void MyList::OnAdd(wxCommandEvent&) { addItem(); }

void MyList::OnEdit(wxCommandEvent&) { editItem(); }

bool MyList::confirmRemoveSelected()
{
    return wxMessageDialog(nullptr, "Are you sure you want to delete the selected contacts?", "Dorvane",
                           wxYES_NO | wxICON_QUESTION)
               .ShowModal() != wxID_NO;
}

bool MyList::confirmRemoveAll()
{
    return wxMessageDialog(nullptr, "Are you sure you want to delete all contacts?", "Dorvane",
                           wxYES_NO | wxICON_QUESTION)
               .ShowModal() != wxID_NO;
}

void MyList::OnRemoves(wxCommandEvent&)
{
    if (confirmRemoveSelected())
        removeSelected();
}

void MyList::OnRemovea(wxCommandEvent&)
{
    if (confirmRemoveAll())
        removeAll();
}

void MyList::OnKeyPress(wxKeyEvent& event)
{
    // Only Ctrl counts: Shift or Alt held as well changes nothing. These
    // keys end here: passed on, the letter would also go to the list's
    // search by typing, which selects the one row it finds.
    if (event.ControlDown()) {
        switch (event.GetKeyCode()) {
        case 'A':
            selectAll(true);
            return;
        case 'X':
            cutItem();
            return;
        case 'C':
            copyItem();
            return;
        }
    }
    // The control's own keys (arrows, typing to find a row) go on working.
    event.Skip();
}

void MyList::OnUpdateSingleSel(wxUpdateUIEvent& event) { event.Enable(GetSelectedItemCount() == 1); }

void MyList::OnUpdateMultipleSel(wxUpdateUIEvent& event) { event.Enable(GetSelectedItemCount() > 0); }

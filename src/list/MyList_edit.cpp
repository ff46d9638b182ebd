// The editing commands of the contact list: add, edit, remove, the keys and
// the context menu's enabling.
#include "MyList.h"

#include "Person.h"
#include "dlgAdd.h"
#include "dlgProgress.h"
#include "history.h"
#include "ids.h"
#include "session.h"

#include <wx/msgdlg.h>

#include <vector>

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
    const int first = People_size();
    const AddingCommand adding;
    if (editContact(0, true))
        history().added(first, StoreAction::Add);
}

void MyList::editItem()
{
    const long row = dialogMode ? GetFocusedItem() : GetFirstSelected();
    if (row != -1)
        editRow(static_cast<int>(row));
}

void MyList::editRow(int row)
{
    const int index = dialogMode ? getItemID(row) : contactOf(row);
    if (index < 0)
        return;
    const Person before = *People.records[static_cast<size_t>(index)];
    if (!editContact(index, false))
        return;
    if (dialogMode) {
        ResultChanges::noteEdit(index, before);
        refreshItem(row);
        changed = true;
    } else {
        history().edited(index, before);
    }
}

void MyList::removeSelected(bool cut)
{
    if (!dialogMode) {
        // The store keeps its order when contacts are taken out: it needs no sorting again.
        history().remove(selectedContacts(), cut ? StoreAction::Cut : StoreAction::Remove);
        return;
    }
    // A dialog's list only marks its contacts: the store keeps every index
    // the dialog holds until its owner compacts it.
    std::vector<long> selected;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        selected.push_back(row);
    const int focused = focusedContact();
    const int n = static_cast<int>(selected.size());
    int done = 0;
    ResultChanges::startRemoval(cut);
    {
        DialogProgress progress(GetParent());
        ProgressLoop loop(&progress, _("Deleting..."), n, 100);
        while (done < n) {
            ResultChanges::markRemoved(rows[static_cast<size_t>(selected[static_cast<size_t>(done)])]);
            if (loop.done(done++))
                break;
        }
    }
    // The rows handled go; a stopped removal leaves the others selected.
    std::vector<int> kept;
    kept.reserve(rows.size() - static_cast<size_t>(done));
    for (size_t row = 0, next = 0; row < rows.size(); ++row) {
        if (next < static_cast<size_t>(done) && static_cast<long>(row) == selected[next])
            ++next;
        else
            kept.push_back(rows[row]);
    }
    rows.swap(kept);
    selectAll(false);
    SetItemCount(static_cast<long>(rows.size()));
    for (int i = done; i < n; ++i)
        Select(selected[static_cast<size_t>(i)] - done);
    refocus(focused); // none when its contact went
    Refresh();
    changed = true;
    history().markChanged();
}

void MyList::removeAll()
{
    if (!dialogMode) {
        // Filtered, "all" is what the list shows.
        history().remove(shownContacts(), StoreAction::RemoveAll);
        return;
    }
    ResultChanges::startRemoval(false);
    for (int index : rows)
        ResultChanges::markRemoved(index);
    clearRows();
    changed = true;
    history().markChanged();
}

void MyList::OnActivate(wxListEvent& event) { editRow(static_cast<int>(event.GetIndex())); }

void MyList::OnAdd(wxCommandEvent&) { addItem(); }

void MyList::OnEdit(wxCommandEvent&) { editItem(); }

// Only Yes removes: Escape and the window's close button answer Cancel,
// which must change nothing.
bool MyList::confirmRemoveSelected()
{
    return wxMessageDialog(nullptr, _("Are you sure you want to delete the selected contacts?"), "Dorvane",
                           wxYES_NO | wxICON_QUESTION)
               .ShowModal() == wxID_YES;
}

bool MyList::confirmRemoveAll(const MyList* list)
{
    // A filtered list removes the contacts it shows, and says so.
    const int shownCount = list && list->filtered() ? list->GetItemCount() : -1;
    const wxString question =
        shownCount < 0
            ? _("Are you sure you want to delete all contacts?")
            : wxString::Format(wxPLURAL("Are you sure you want to delete the %d contact shown?",
                                        "Are you sure you want to delete the %d contacts shown?", shownCount),
                               shownCount);
    return wxMessageDialog(nullptr, question, "Dorvane", wxYES_NO | wxICON_QUESTION).ShowModal() == wxID_YES;
}

void MyList::OnRemoves(wxCommandEvent&)
{
    if (confirmRemoveSelected())
        removeSelected();
}

void MyList::OnRemovea(wxCommandEvent&)
{
    if (confirmRemoveAll(this))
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

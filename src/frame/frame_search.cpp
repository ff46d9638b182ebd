// The quick search box on the status bar.
#include "MyList.h"
#include "ids.h"
#include "match.h"
#include "wxWidgetsFrame.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

void Mainwnd::OnFindEdit(wxCommandEvent&)
{
    searchStepRow = -1;
    const bool exact = menuView->IsChecked(ID_VIEW_MATCH_ACCENTS);
    const bool filter = menuView->IsChecked(ID_VIEW_FILTER_AS_YOU_TYPE);
    list->filterBy(filter ? searchBox->GetValue() : wxString(), exact);
    // Filtered, the first row is the first match; the scan is not repeated.
    const long found =
        filter ? (list->GetItemCount() == 0 ? -1 : 0) : list->rowOf(quickSearch(searchBox->GetValue(), exact));
    list->selectAll(false);
    if (found >= 0) {
        list->SetItemState(found, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->EnsureVisible(found);
    }
    list->paintNow();
    showStatus();
}

void Mainwnd::OnFilterAsYouType(wxCommandEvent& event) { OnFindEdit(event); }

// The text typed may find another contact now.
void Mainwnd::OnMatchAccents(wxCommandEvent& event)
{
    if (!searchBox->IsEmpty())
        OnFindEdit(event);
}

void Mainwnd::stepSearch(bool forward)
{
    const std::vector<int> matches = quickSearchAll(searchBox->GetValue(), menuView->IsChecked(ID_VIEW_MATCH_ACCENTS));
    const long current = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const int place = stepMatch(matches, current < 0 ? -1 : list->contactAt(current), forward);
    list->selectAll(false);
    searchStepRow = -1;
    if (place < 0) {
        wxBell();
    } else {
        const long row = list->rowOf(matches[static_cast<size_t>(place)]);
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->EnsureVisible(row);
        searchStepRow = row;
        // TRANSLATORS: which match of the quick search is selected, of how many
        searchStepText = wxString::Format(_("%d of %d"), place + 1, static_cast<int>(matches.size()));
    }
    list->paintNow();
    showStatus();
}

void Mainwnd::bindSearchKeys()
{
    // A frame's key hook sees the keys of every window in it first, so F3
    // works wherever the focus is, and Enter only where it means "next".
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const int mods = event.GetModifiers();
        const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
        const bool step = (key == WXK_F3 || (enter && wxWindow::FindFocus() == searchBox)) &&
                          (mods == wxMOD_NONE || mods == wxMOD_SHIFT);
        if (!step || searchBox->IsEmpty() || !searchBox->IsShownOnScreen()) {
            event.Skip();
            return;
        }
        stepSearch(mods != wxMOD_SHIFT);
    });
}

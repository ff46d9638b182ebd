// The quick search box on the status bar.
#include "MyList.h"
#include "ids.h"
#include "match.h"
#include "wxWidgetsFrame.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

void Mainwnd::OnFindEdit(wxCommandEvent&)
{
    const int found = quickSearch(searchBox->GetValue(), menuView->IsChecked(ID_VIEW_MATCH_ACCENTS));
    list->selectAll(false);
    if (found >= 0) {
        list->SetItemState(found, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->EnsureVisible(found);
    }
    list->paintNow();
}

// The text typed may find another contact now.
void Mainwnd::OnMatchAccents(wxCommandEvent& event)
{
    if (!searchBox->IsEmpty())
        OnFindEdit(event);
}

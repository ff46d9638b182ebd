// The quick search box on the status bar.
#include "MyList.h"
#include "match.h"
#include "wxWidgetsFrame.h"

#include <wx/textctrl.h>

void Mainwnd::OnFindEdit(wxCommandEvent&)
{
    const int found = quickSearch(searchBox->GetValue());
    list->selectAll(false);
    if (found >= 0) {
        list->SetItemState(found, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->EnsureVisible(found);
    }
    list->paintNow();
}

// File > Import... and Export...: vCard and CSV files.
#include "MyList.h"
#include "Person.h"
#include "exchangeio.h"
#include "history.h"
#include "session.h"
#include "wxWidgetsFrame.h"

void Mainwnd::OnImport(wxCommandEvent&)
{
    // The new contacts take their sorted places, as one step, before the
    // summary shows.
    const int first = People_size();
    AddingCommand adding;
    importWithPrompt([first] { history().added(first, StoreAction::Import); });
}

void Mainwnd::OnExport(wxCommandEvent&)
{
    // The selected rows' contacts when rows are selected, else all.
    exportWithPrompt(list->selectedContacts());
}

void Mainwnd::OnUpdateExport(wxUpdateUIEvent& event) { event.Enable(People_size() > 0); }

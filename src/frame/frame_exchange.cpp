// File > Import... and Export...: vCard and CSV files.
#include "MyList.h"
#include "Person.h"
#include "exchangeio.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

void Mainwnd::OnImport(wxCommandEvent&)
{
    // The new contacts take their sorted places before the summary shows;
    // the list is changed until saved.
    importWithPrompt([this] {
        list->refreshItems();
        app->modified = true;
        showStatus();
    });
}

void Mainwnd::OnExport(wxCommandEvent&)
{
    // The selected rows' contacts when rows are selected, else all.
    exportWithPrompt(list->selectedContacts());
}

void Mainwnd::OnUpdateExport(wxUpdateUIEvent& event) { event.Enable(People_size() > 0); }

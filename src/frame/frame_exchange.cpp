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
    });
}

void Mainwnd::OnExport(wxCommandEvent&)
{
    // The selected rows' contacts when rows are selected (row = contact index), else all.
    std::vector<int> indexes;
    for (long row = list->GetFirstSelected(); row != -1; row = list->GetNextSelected(row))
        indexes.push_back(static_cast<int>(row));
    exportWithPrompt(indexes);
}

void Mainwnd::OnUpdateExport(wxUpdateUIEvent& event) { event.Enable(People_size() > 0); }

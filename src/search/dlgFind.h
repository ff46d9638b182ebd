// The find dialog: lists the contacts that fit what the user typed into
// its fields and the category chosen, in a list where they can be edited
// and removed. It ends with 1 when contacts were changed through that list,
// so that the main window compacts the store and shows the changes.
#pragma once

#include "find.h"

#include <wx/dialog.h>

class ListIcons;
class MyList;
class txtBox;
class wxStatusBar;

class dlgFind : public wxDialog {
public:
    // The dialog has no parent and takes no identifier of the caller's.
    dlgFind(wxWindow* parent, int id, const wxString& title, const wxPoint& pos);

    void OnBtnSearch(wxCommandEvent& event);
    void OnBtnClear(wxCommandEvent& event);
    void OnBtnClose(wxCommandEvent& event);
    void OnUpdateStatusBar(wxUpdateUIEvent& event);
    void OnClose(wxCloseEvent& event);

    // Whether the search matches marks on letters exactly (the main window's
    // "Match Accents").
    void matchAccents(bool on) { exactMarks = on; }

    // The controls, for the tests that fill them in.
    txtBox* field(FindQuery::Field f) const { return fields[f]; }
    ListIcons* icons() const { return iconList; }
    MyList* results() const { return resultList; }
    wxStatusBar* statusBar() const { return status; }

private:
    FindQuery query() const;
    // The number of rows in the status bar. Idle time updates it too, but
    // not more often than every 300 ms: a search's count shows at once.
    void showCount();

    txtBox* fields[FindQuery::FieldCount];
    ListIcons* iconList;
    MyList* resultList;
    wxStatusBar* status;
    bool exactMarks = false;

    wxDECLARE_CLASS(dlgFind);
    wxDECLARE_EVENT_TABLE();
};

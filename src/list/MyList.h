// The report list that shows contacts: in the main window it mirrors the
// whole store (row i is contact i); in the find and birthday dialogs it
// lists the contacts the dialog chose, each row naming its contact in the
// hidden ID column.
#pragma once

#include <wx/listctrl.h>
#include <wx/menu.h>

class MyList : public wxListView {
public:
    // `dialogMode` false: the main window's list; true: a dialog's list.
    MyList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool dialogMode);
    // Stores the column widths.
    ~MyList() override;

    // Sorts the store by its sort state and shows every contact again (main mode).
    void refreshItems();
    // Shows the contact named in the row's ID column again (dialog mode).
    void refreshItem(int row);
    // The cell's text; empty when there is no such cell.
    wxString getText(int row, int column);
    // The contact index in the row's ID column (0 when there is none).
    int getItemID(int row);
    void showGrid(bool on);
    void selectAll(bool select);

    // Editing.
    void addItem();
    void editItem();
    void removeSelected();
    void removeAll();
    // The questions asked before removing: anything but No confirms.
    static bool confirmRemoveSelected();
    static bool confirmRemoveAll();
    // Clipboard.
    void copyItem();
    void cutItem();
    void pasteItem();
    // Mail and web.
    void goMail();
    void goWeb();

    // Fills a row with contact `index`: name and category picture in
    // column 0, the other fields in columns 1 to 8.
    void setRow(int row, int index);
    // Appends a row for contact `index`, naming it in the ID column (dialog mode).
    void appendDialogRow(int index);
    // Removes every row; the store is not touched (dialog mode).
    void clearRows();

    // Set once a dialog-mode list has edited or removed contacts.
    bool changed = false;

    static const int columnCount = 10;
    static const int idColumn = 9;

    // Handlers.
    void OnKeyPress(wxKeyEvent& event);
    void OnActivate(wxListEvent& event);
    void OnColRClick(wxListEvent& event);
    void OnColLClick(wxListEvent& event);
    void OnRclick(wxContextMenuEvent& event);
    void OnItemRclick(wxListEvent& event);
    void OnColResize(wxListEvent& event);
    void OnColPopup(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnRemoves(wxCommandEvent& event);
    void OnRemovea(wxCommandEvent& event);
    void OnMail(wxCommandEvent& event);
    void OnWeb(wxCommandEvent& event);
    void OnUpdateSingleSel(wxUpdateUIEvent& event);
    void OnUpdateMultipleSel(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);
    void OnUpdateListColumns(wxUpdateUIEvent& event);

    wxMenu& columnMenu() { return colMenu; }
    wxMenu& contextMenu() { return popMenu; }

private:
    // Opens the contact editor for the contact shown in `row`; on OK shows
    // the change (the whole list in main mode, the row in dialog mode).
    void editRow(int row);
    // Columns 1 to 8 of a row from contact `index`.
    void setFields(int row, int index);
    void showContextMenu();

    wxMenu colMenu;
    wxMenu popMenu;
    bool dialogMode;
    int headerImage[columnCount]; // the picture each header shows now
    bool menuPending = false;     // the context menu is about to open

    wxDECLARE_ABSTRACT_CLASS(MyList);
    wxDECLARE_EVENT_TABLE();
};

// The report list that shows contacts: in the main window it mirrors the
// whole store (row i is contact i), or while it filters the contacts the
// quick search finds, in store order; in the find and birthday dialogs it
// lists the contacts the dialog chose, each row naming its contact in the
// hidden ID column.
#pragma once

#include <wx/listctrl.h>
#include <wx/menu.h>

#include <string>
#include <utility>
#include <vector>

// Sent by the main list (as a command event, to its window) each time it
// shows the store again after a change: the status bar's count and
// "Modified" marker follow at once.
wxDECLARE_EVENT(EVT_STORE_SHOWN, wxCommandEvent);

class MyList : public wxListView {
public:
    // `dialogMode` false: the main window's list; true: a dialog's list.
    MyList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool dialogMode);
    // Stores the column widths.
    ~MyList() override;
    // The small pictures as the rows draw them.
    wxImageList* rowPictures() { return GetUpdatedImageList(wxIMAGE_LIST_SMALL); }

    // Sorts the store by its sort state and shows every contact again (main mode).
    void refreshItems();
    // Shows every contact of the store in its order now (those the filter
    // finds, while it filters), after it was sorted or changed (main mode);
    // no row stays selected.
    void showStore();
    // Shows the store again with the rows of the given contacts selected, the
    // first of them in view (main mode).
    void showChanged(const std::vector<int>& contacts);
    // Shows the contact named in the row's ID column again (dialog mode).
    void refreshItem(int row);
    // The cell's text; empty when there is no such cell.
    wxString getText(int row, int column);
    // The contact index in the row's ID column (0 when there is none).
    int getItemID(int row);
    // The contacts of the selected rows, in row order: the row itself in
    // main mode, the ID column in dialog mode.
    std::vector<int> selectedContacts();
    void showGrid(bool on);
    // Sizes every shown column to its widest text, its header's included,
    // but no wider than the list. Hidden columns stay hidden; the widths are
    // kept like dragged ones.
    void fitColumns();
    // Lays out and paints the rows now rather than when the program is next
    // idle: a command that changed them shows its result before it returns.
    void paintNow();
    void selectAll(bool select);

    // Editing.
    void addItem();
    void editItem();
    // `cut`: the removal is the second half of a cut, and its undo step says so.
    void removeSelected(bool cut = false);
    void removeAll();
    // The questions asked before removing: anything but No confirms.
    static bool confirmRemoveSelected();
    // `list`, when it filters, names the contacts it shows rather than all.
    static bool confirmRemoveAll(const MyList* list = nullptr);
    // Clipboard.
    void copyItem();
    void cutItem();
    void pasteItem();
    // Appends the contacts of vCard and CSV files (dropped on the window)
    // as one step, selects them and tells in one box what came in.
    void importFiles(const std::vector<wxString>& paths);
    // Writes the selected contacts to a vCard file for dragging out, named
    // after the contact when there is one; its path, empty when none is selected
    // or it could not be written.
    wxString writeDragFile();
    // Mail and web.
    void goMail();
    void goWeb();

    // Appends a row for contact `index`, naming it in the ID column (dialog mode).
    void appendDialogRow(int index);
    void appendDialogRows(const std::vector<int>& indexes);
    // Removes every row; the store is not touched (dialog mode).
    void clearRows();

    // Set once a dialog-mode list has edited or removed contacts.
    bool changed = false;

    // Filter as you type (main mode): with `text` not empty, the list shows
    // only the contacts the quick search finds for it, in store order, and
    // keeps to them as the store changes; an empty text shows every contact.
    void filterBy(const wxString& text, bool exactMarks);
    bool filtered() const { return filtering; }
    // The contact shown in `row` (-1: none), and the row that shows contact
    // `index` (-1: it is not shown).
    int contactAt(long row) const { return contactOf(row); }
    long rowOf(int index) const;
    // The contacts of every row, in row order.
    std::vector<int> shownContacts() const;

    // Columns 0 to 8 show fields, 10 to 12 details (hidden at first); the
    // hidden ID column sits between them, where the category's sort key is.
    static const int columnCount = 13;
    static const int idColumn = 9;
    // Whether the user may show the column: every one but the ID column.
    static bool userColumn(int column) { return column >= 0 && column < columnCount && column != idColumn; }

    // Handlers.
    void OnKeyPress(wxKeyEvent& event);
    // A plain click on a row that is not selected selects that row alone.
    void OnRowsLeftDown(wxMouseEvent& event);
    void OnActivate(wxListEvent& event);
    void OnColRClick(wxListEvent& event);
    void OnColLClick(wxListEvent& event);
    void OnRclick(wxContextMenuEvent& event);
    void OnItemRclick(wxListEvent& event);
    void OnColResize(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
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

    // The title of a user's column, translated.
    static wxString columnTitle(int column);
    // Whether a user's column is shown; a hidden column is 0 pixels wide.
    bool columnShown(int column) const { return GetColumnWidth(column) != 0; }
    // Hides a column, or shows it again at 100 pixels.
    void showColumn(int column, bool shown);

    wxMenu& columnMenu() { return colMenu; }
    wxMenu& contextMenu() { return popMenu; }

private:
    // Puts the contacts of the selected rows on the clipboard; false when
    // the clipboard could not be opened.
    bool copySelected();
    // Appends the contacts of a vCard another program put on the
    // clipboard, as one step, and selects them.
    void pasteCards(const std::string& cards);
    // Opens the contact editor for the contact shown in `row`; on OK shows
    // the change (the whole list in main mode, the row in dialog mode).
    void editRow(int row);
    // Opens the row menu, about `row` when the user clicked one (-1: the selection).
    void showContextMenu(long row);
    // Files dropped anywhere on the list's window are imported (main mode).
    void acceptDroppedFiles();
    // The files of this run's drags go when the main list does.
    static void removeDragFiles();
    long rowAtPointer();
    // The focus belongs to a contact, not to a row number: rows that are
    // rebuilt in a new order keep no focus, and rows that move keep it on
    // their contact (-1: none).
    void dropFocus();
    int focusedContact() const;
    void refocus(int contact);

    // Rows are drawn from the store on demand: a row's cells are its contact's fields.
    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemColumnImage(long row, long column) const override;
    int OnGetItemImage(long row) const override;
    // The contact a row shows; -1 when there is none.
    int contactOf(long row) const;
    wxString cellText(int index, int column) const;

    // Tells screen readers how many contacts the list shows and the cells of
    // the row with the focus, when either changed.
    void describeForScreenReaders();

    wxMenu colMenu;
    wxMenu popMenu;
    wxString described;             // what screen readers were told last
    wxWindow* rowsWindow = nullptr; // the window inside the list that shows the rows
    bool dialogMode;
    std::vector<int> rows;        // dialog mode: the contact each row shows
    // Main mode, filtered: the text and the contacts it finds, which the rows show.
    wxString filterText;
    bool filterExact = false;
    bool filtering = false;
    std::vector<int> shown;
    // What each text typed so far found, each text typed on from the one
    // before, while the store stays as it is: a letter more looks among the
    // last matches alone, and a letter taken back finds them again at once.
    std::vector<std::pair<wxString, std::vector<int>>> filterSteps;
    void filterStore();
    // Shows the rows anew, none selected or focused, to be painted.
    void showRows();
    int headerImage[columnCount]; // the picture each header shows now
    bool menuShown = false;       // the context menu opened for the event being handled

    wxDECLARE_ABSTRACT_CLASS(MyList);
    wxDECLARE_EVENT_TABLE();
};

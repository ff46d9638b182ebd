// The main window: menus, tool bar, the contact list and a status bar with
// the contact count, the "Modified" marker and the quick search box.
#pragma once

#include "autosync.h"
#include "fileio.h"

#include <wx/frame.h>

#include <memory>

class ContactPane;
class Session;
class MyList;
class wxSplitterWindow;
class wxBoxSizer;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;
class wxToolBar;

// The Sort menu's item of a sort key, and the key of an item.
int sortItem(int key);
int sortKeyOfItem(int id);

class Mainwnd : public wxFrame {
public:
    Mainwnd(Session* app, const wxString& title, const wxPoint& pos, const wxSize& size, const wxString& name);
    // Writes the view settings.
    ~Mainwnd() override;

    MyList* contactList() const { return list; }
    // Shows the contact count and the "Modified" marker now; commands that
    // change the store call it, rather than wait for an idle update.
    void showStatus();
    // Says in the status bar why unsaved changes cannot be kept for
    // recovery; an empty `problem` clears it.
    void showRecoveryProblem(const wxString& problem);
    wxTextCtrl* searchField() const { return searchBox; }
    // Tells in the status bar whose birthday is today, once a day at start:
    // the line stays until the contacts are changed or another file opened.
    void greetBirthdays();
    // Shows the greeting in place of the count; an empty one gives the count its place back.
    void showGreeting(const wxString& greeting);

    // Start-up and layout.
    void OnInit(wxInitDialogEvent& event);
    void OnResize(wxSizeEvent& event);

    // File menu and closing.
    void OnNewFile(wxCommandEvent& event);
    void OnOpenFile(wxCommandEvent& event);
    void OnMRUFile(wxCommandEvent& event);
    void OnSaveFile(wxCommandEvent& event);
    void OnSaveAsFile(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnUpdateExport(wxUpdateUIEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateOpenRecent(wxUpdateUIEvent& event);
    void OnUpdatePrint(wxUpdateUIEvent& event);

    // Edit menu and the quick search.
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFindEdit(wxCommandEvent& event);
    void OnFindDuplicates(wxCommandEvent& event);
    void OnMatchAccents(wxCommandEvent& event);
    // View > Filter as You Type: the list shows only what the search box finds.
    void OnFilterAsYouType(wxCommandEvent& event);
    // Enter or F3 in the search box (F3 anywhere in the window): the next
    // match of its text, or the one before with Shift.
    void stepSearch(bool forward);
    void OnSortLikeDictionary(wxCommandEvent& event);
    void OnUpdateMultipleSel(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);

    // View menu.
    void OnToolbar(wxCommandEvent& event);
    void OnStatusbar(wxCommandEvent& event);
    void OnGrid(wxCommandEvent& event);
    void OnFitColumns(wxCommandEvent& event);
    void OnViewColumn(wxCommandEvent& event);
    void OnUpdateViewColumn(wxUpdateUIEvent& event);
    void OnSortBy(wxCommandEvent& event);
    void OnSortAsc(wxCommandEvent& event);
    void OnUpdateSortBy(wxUpdateUIEvent& event);
    void OnUpdateSortAsc(wxUpdateUIEvent& event);
    void OnUpdateStatusBar(wxUpdateUIEvent& event);
    void OnStoreShown(wxCommandEvent& event);
    void OnViewPane(wxCommandEvent& event);

    ContactPane* contactPane() const { return pane; }
    wxSplitterWindow* paneSplitter() const { return splitter; }

    // Contacts, Action and Help menus.
    void OnAdd(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRemoves(wxCommandEvent& event);
    void OnRemovea(wxCommandEvent& event);
    void OnBirth(wxCommandEvent& event);
    void OnMail(wxCommandEvent& event);
    void OnWeb(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnUpdateSingleSel(wxUpdateUIEvent& event);

    // Sync with a CardDAV server.
    void OnSyncSettings(wxCommandEvent& event);
    void OnSyncNow(wxCommandEvent& event);

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void applyViewSettings();
    // Shows the contact pane beside or below the list, or hides it; its
    // width or height stays as the user left it.
    void placePane(bool shown, bool below);
    // The pane's width or height now, while it is shown.
    void rememberPaneSize();
    // Tells the pane what the list has selected now.
    void followSelection();
    // Puts the window where it was at the last exit, within the screen.
    void restoreGeometry();
    void rememberNormalRect();
    void placeSearchBox();
    void addSyncCommands();
    // Saves to the current file, or asks for a name where there is none;
    // whether a file was written.
    bool saveNow();
    // Sync Settings; false when no account was set.
    bool editSyncAccount();
    // One sync of the current file, as Sync Now does; an automatic one asks
    // nothing and tells its outcome in the status bar only.
    void syncCurrentFile(bool automatic);
    // The automatic sync's turn: whether it ran or must wait.
    AutoSync::Turn autoSyncTurn();
    // After a file was opened or saved: whether and when it syncs on its own.
    void followSyncFile(bool opened);
    void showSyncStatus(const wxString& text, const wxString& summary);
    // Gives the history of the contacts this window's menu, list and keys.
    void startHistory();
    void bindSearchKeys();
    // Asks whether to save unsaved changes and saves when told to; false
    // when the command that asked must stop.
    bool saveChangesFirst(const wxString& question);
    // Rebuilds the list after the store was loaded or cleared, which leaves
    // it unmodified unless only part of a file was read.
    void showLoadedStore(OpenResult result);

    Session* app;
    wxMenuBar* menuBar = nullptr;
    wxMenu* menuFile = nullptr;
    wxMenu* menuRecent = nullptr;
    wxMenu* menuEdit = nullptr;
    wxMenu* menuView = nullptr;
    wxMenu* menuSort = nullptr;
    wxMenu* menuContacts = nullptr;
    wxMenu* menuAction = nullptr;
    wxMenu* menuHelp = nullptr;
    wxToolBar* toolBar = nullptr;
    wxPanel* panel = nullptr;
    wxBoxSizer* sizer = nullptr;
    MyList* list = nullptr;
    wxSplitterWindow* splitter = nullptr; // the list and the contact pane
    ContactPane* pane = nullptr;
    int paneSize = 260;
    wxStaticText* searchLabel = nullptr;
    wxTextCtrl* searchBox = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxString recoveryProblem; // shown in the status bar while it stands
    // The row the last step of the search went to, and "3 of 7" for it,
    // shown in the status bar while that row alone is selected.
    long searchStepRow = -1;
    wxString searchStepText;
    wxString birthdayGreeting; // "Today: Anna Berg's birthday", in place of the count
    std::unique_ptr<AutoSync> autoSync;
    bool syncing = false;
    wxString syncedFile;  // the file the automatic sync follows
    wxString syncStatus;  // how the last sync went, in the status bar
    wxString syncSummary; // the last sync's summary, shown by a click on its status
    // The window's place and size while neither maximised nor minimised,
    // which is what a restart gives back.
    wxRect normalRect;
    // Opened maximised, and whether the desktop has maximised it yet.
    bool openedMaximized = false;
    bool wasMaximized = false;

    wxDECLARE_ABSTRACT_CLASS(Mainwnd);
    wxDECLARE_EVENT_TABLE();
};

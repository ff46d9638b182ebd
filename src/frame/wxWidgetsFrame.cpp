// The main window: how it is built, laid out and started, and its event table.
#include "wxWidgetsFrame.h"

#include "ContactPane.h"
#include "MyList.h"
#include "Person.h"
#include "accessible_names.h"
#include "artwork.h"
#include "collation.h"
#include "fields.h"
#include "fileio.h"
#include "first_show.h"
#include "history.h"
#include "ids.h"
#include "menus.h"
#include "screen.h"
#include "session.h"
#include "syncfile.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgout.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>

wxIMPLEMENT_ABSTRACT_CLASS(Mainwnd, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(Mainwnd, wxFrame)
    EVT_INIT_DIALOG(Mainwnd::OnInit)
    EVT_SIZE(Mainwnd::OnResize)
    EVT_CLOSE(Mainwnd::OnClose)

    EVT_MENU(wxID_NEW, Mainwnd::OnNewFile)
    EVT_MENU(ID_TOOL_NEW, Mainwnd::OnNewFile)
    EVT_MENU(wxID_OPEN, Mainwnd::OnOpenFile)
    EVT_MENU(ID_TOOL_OPEN, Mainwnd::OnOpenFile)
    EVT_UPDATE_UI(ID_OPEN_RECENT, Mainwnd::OnUpdateOpenRecent)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, Mainwnd::OnMRUFile)
    EVT_MENU(wxID_SAVE, Mainwnd::OnSaveFile)
    EVT_MENU(ID_TOOL_SAVE, Mainwnd::OnSaveFile)
    EVT_MENU(wxID_SAVEAS, Mainwnd::OnSaveAsFile)
    EVT_MENU(ID_IMPORT, Mainwnd::OnImport)
    EVT_MENU(ID_EXPORT, Mainwnd::OnExport)
    EVT_UPDATE_UI(ID_EXPORT, Mainwnd::OnUpdateExport)
    EVT_MENU(wxID_PRINT, Mainwnd::OnPrint)
    EVT_MENU(ID_TOOL_PRINT, Mainwnd::OnPrint)
    EVT_UPDATE_UI(wxID_PRINT, Mainwnd::OnUpdatePrint)
    EVT_UPDATE_UI(ID_TOOL_PRINT, Mainwnd::OnUpdatePrint)
    EVT_MENU(ID_PRINT_PREVIEW, Mainwnd::OnPrintPreview)
    EVT_UPDATE_UI(ID_PRINT_PREVIEW, Mainwnd::OnUpdatePrint)
    EVT_MENU(wxID_EXIT, Mainwnd::OnExit)

    EVT_MENU(wxID_UNDO, Mainwnd::OnUndo)
    EVT_MENU(ID_TOOL_UNDO, Mainwnd::OnUndo)
    EVT_UPDATE_UI(wxID_UNDO, Mainwnd::OnUpdateUndo)
    EVT_UPDATE_UI(ID_TOOL_UNDO, Mainwnd::OnUpdateUndo)
    EVT_MENU(wxID_REDO, Mainwnd::OnRedo)
    EVT_MENU(ID_TOOL_REDO, Mainwnd::OnRedo)
    EVT_UPDATE_UI(wxID_REDO, Mainwnd::OnUpdateRedo)
    EVT_UPDATE_UI(ID_TOOL_REDO, Mainwnd::OnUpdateRedo)
    EVT_MENU(wxID_CUT, Mainwnd::OnCut)
    EVT_MENU(ID_TOOL_CUT, Mainwnd::OnCut)
    EVT_UPDATE_UI(wxID_CUT, Mainwnd::OnUpdateMultipleSel)
    EVT_UPDATE_UI(ID_TOOL_CUT, Mainwnd::OnUpdateMultipleSel)
    EVT_MENU(wxID_COPY, Mainwnd::OnCopy)
    EVT_MENU(ID_TOOL_COPY, Mainwnd::OnCopy)
    EVT_UPDATE_UI(wxID_COPY, Mainwnd::OnUpdateMultipleSel)
    EVT_UPDATE_UI(ID_TOOL_COPY, Mainwnd::OnUpdateMultipleSel)
    EVT_MENU(wxID_PASTE, Mainwnd::OnPaste)
    EVT_MENU(ID_TOOL_PASTE, Mainwnd::OnPaste)
    EVT_UPDATE_UI(ID_TOOL_PASTE, Mainwnd::OnUpdatePaste)
    EVT_MENU(wxID_SELECTALL, Mainwnd::OnSelectAll)
    EVT_MENU(wxID_FIND, Mainwnd::OnFind)
    EVT_MENU(ID_TOOL_FIND, Mainwnd::OnFind)
    EVT_TEXT(ID_SEARCH_BOX, Mainwnd::OnFindEdit)
    EVT_MENU(ID_FIND_DUPLICATES, Mainwnd::OnFindDuplicates)

    EVT_MENU(ID_VIEW_TOOLBAR, Mainwnd::OnToolbar)
    EVT_MENU(ID_VIEW_STATUSBAR, Mainwnd::OnStatusbar)
    EVT_MENU(ID_VIEW_GRID, Mainwnd::OnGrid)
    EVT_MENU(ID_VIEW_FIT_COLUMNS, Mainwnd::OnFitColumns)
    EVT_MENU_RANGE(ID_VIEW_COLUMN_FIRST, ID_VIEW_COLUMN_LAST, Mainwnd::OnViewColumn)
    EVT_UPDATE_UI_RANGE(ID_VIEW_COLUMN_FIRST, ID_VIEW_COLUMN_LAST, Mainwnd::OnUpdateViewColumn)
    EVT_MENU(ID_VIEW_MATCH_ACCENTS, Mainwnd::OnMatchAccents)
    EVT_MENU(ID_VIEW_FILTER_AS_YOU_TYPE, Mainwnd::OnFilterAsYouType)
    EVT_MENU(ID_VIEW_SORT_DICTIONARY, Mainwnd::OnSortLikeDictionary)
    EVT_MENU_RANGE(ID_SORT_FIRST, ID_SORT_LAST, Mainwnd::OnSortBy)
    EVT_UPDATE_UI_RANGE(ID_SORT_FIRST, ID_SORT_LAST, Mainwnd::OnUpdateSortBy)
    EVT_MENU_RANGE(ID_SORT_DETAIL_FIRST, ID_SORT_DETAIL_LAST, Mainwnd::OnSortBy)
    EVT_UPDATE_UI_RANGE(ID_SORT_DETAIL_FIRST, ID_SORT_DETAIL_LAST, Mainwnd::OnUpdateSortBy)
    EVT_MENU_RANGE(ID_SORT_ASCENDING, ID_SORT_DESCENDING, Mainwnd::OnSortAsc)
    EVT_UPDATE_UI_RANGE(ID_SORT_ASCENDING, ID_SORT_DESCENDING, Mainwnd::OnUpdateSortAsc)

    EVT_MENU(ID_ADD, Mainwnd::OnAdd)
    EVT_MENU(ID_TOOL_ADD, Mainwnd::OnAdd)
    EVT_MENU(ID_EDIT, Mainwnd::OnEdit)
    EVT_MENU(ID_TOOL_EDIT, Mainwnd::OnEdit)
    EVT_UPDATE_UI(ID_EDIT, Mainwnd::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_TOOL_EDIT, Mainwnd::OnUpdateSingleSel)
    EVT_MENU(ID_REMOVE_SELECTED, Mainwnd::OnRemoves)
    EVT_MENU(ID_TOOL_REMOVE_SELECTED, Mainwnd::OnRemoves)
    EVT_UPDATE_UI(ID_REMOVE_SELECTED, Mainwnd::OnUpdateMultipleSel)
    EVT_UPDATE_UI(ID_TOOL_REMOVE_SELECTED, Mainwnd::OnUpdateMultipleSel)
    EVT_MENU(ID_REMOVE_ALL, Mainwnd::OnRemovea)
    EVT_MENU(ID_TOOL_REMOVE_ALL, Mainwnd::OnRemovea)
    EVT_MENU(ID_BIRTHDAYS, Mainwnd::OnBirth)
    EVT_MENU(ID_SEND_MAIL, Mainwnd::OnMail)
    EVT_MENU(ID_TOOL_MAIL, Mainwnd::OnMail)
    EVT_UPDATE_UI(ID_SEND_MAIL, Mainwnd::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_TOOL_MAIL, Mainwnd::OnUpdateSingleSel)
    EVT_MENU(ID_VISIT_WEB, Mainwnd::OnWeb)
    EVT_MENU(ID_TOOL_WEB, Mainwnd::OnWeb)
    EVT_UPDATE_UI(ID_VISIT_WEB, Mainwnd::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_TOOL_WEB, Mainwnd::OnUpdateSingleSel)
    EVT_MENU(wxID_ABOUT, Mainwnd::OnAbout)

    EVT_UPDATE_UI(ID_STATUSBAR, Mainwnd::OnUpdateStatusBar)
    EVT_COMMAND(ID_LIST, EVT_STORE_SHOWN, Mainwnd::OnStoreShown)
    EVT_MENU(ID_VIEW_CONTACT_PANE, Mainwnd::OnViewPane)
    EVT_MENU(ID_VIEW_PANE_BELOW, Mainwnd::OnViewPane)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

struct Tool {
    int id;
    int menuItem;       // the menu item whose label names the tool
    const char* bitmap; // nullptr: a separator
    const char* tip;
};

// Two separators only: with more, the last tools leave the bar for its
// overflow menu at the window's first size.
const Tool tools[] = {
    {ID_TOOL_NEW, wxID_NEW, "tNew", wxTRANSLATE("Create new file")},
    {ID_TOOL_OPEN, wxID_OPEN, "tOpen", wxTRANSLATE("Open new file")},
    {ID_TOOL_SAVE, wxID_SAVE, "tSave", wxTRANSLATE("Save current file")},
    {ID_TOOL_PRINT, wxID_PRINT, "tPrint", wxTRANSLATE("Print current document")},
    {0, 0, nullptr, nullptr},
    {ID_TOOL_CUT, wxID_CUT, "tCut", wxTRANSLATE("Cut selected contacts")},
    {ID_TOOL_COPY, wxID_COPY, "tCopy", wxTRANSLATE("Copy selected contacts")},
    {ID_TOOL_PASTE, wxID_PASTE, "tPaste", wxTRANSLATE("Paste contacts from clipboard")},
    {ID_TOOL_UNDO, wxID_UNDO, "tUndo", wxTRANSLATE("Undo")},
    {ID_TOOL_REDO, wxID_REDO, "tRedo", wxTRANSLATE("Redo")},
    {ID_TOOL_FIND, wxID_FIND, "tFind", wxTRANSLATE("Find Contacts")},
    {0, 0, nullptr, nullptr},
    {ID_TOOL_ADD, ID_ADD, "tAdd", wxTRANSLATE("Add new contact")},
    {ID_TOOL_EDIT, ID_EDIT, "tEdit", wxTRANSLATE("View and edit selected contact")},
    {ID_TOOL_REMOVE_SELECTED, ID_REMOVE_SELECTED, "tRemoves", wxTRANSLATE("Remove selected contacts")},
    {ID_TOOL_REMOVE_ALL, ID_REMOVE_ALL, "tRemovea", wxTRANSLATE("Remove all contacts")},
    {ID_TOOL_MAIL, ID_SEND_MAIL, "tMail", wxTRANSLATE("Send e-mail to selected contact")},
    {ID_TOOL_WEB, ID_VISIT_WEB, "tWeb", wxTRANSLATE("Visit web page of selected contact")},
};

} // namespace

Mainwnd::Mainwnd(Session* application, const wxString& title, const wxPoint& pos, const wxSize& size,
                 const wxString& name)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, name), app(application)
{
    app->mainWindow = this;
    SetIcons(loadMainIcons());
    buildMenus();
    buildToolBar();

    // Sized as the client area from the start: laid out any smaller, the
    // list would have no room for its own scroll bars.
    panel = new wxPanel(this, ID_PANEL, wxDefaultPosition, GetClientSize(), wxTAB_TRAVERSAL | wxNO_BORDER);
    sizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(sizer);
    // The pane keeps its size when the window grows: the list takes the room.
    splitter = new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter->SetSashGravity(1.0);
    splitter->SetMinimumPaneSize(FromDIP(60));
    list = new MyList(splitter, ID_LIST, wxPoint(10, 10), wxSize(300, 100), false);
    pane = new ContactPane(splitter);
    pane->Hide();
    splitter->Initialize(list);
    sizer->Add(splitter, 1, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    // The pane follows the selection at once; what the list changes without
    // an event of its own (all rows at once) the next idle time catches.
    const auto follow = [this](wxListEvent& event) {
        followSelection();
        event.Skip();
    };
    list->Bind(wxEVT_LIST_ITEM_SELECTED, follow);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, follow);
    list->Bind(wxEVT_LIST_ITEM_FOCUSED, follow);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        followSelection();
        event.Skip();
    });

    buildStatusBar();
    addSyncCommands();
    applyViewSettings();
    startHistory();
    bindSearchKeys();
    restoreGeometry();
    layOutAtOwnSizeWhenShown(this);
}

void Mainwnd::restoreGeometry()
{
    const Settings settings = app->settings();
    const wxRect stored = settings.windowRect();
    if (!stored.IsEmpty())
        SetSize(stored);
    // Screens change between runs: the window comes back whole on one of them.
    keepOnScreen(this);
    normalRect = GetRect();
    if (settings.windowMaximized()) {
        Maximize(true);
        openedMaximized = true;
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        rememberNormalRect();
        event.Skip();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        rememberNormalRect();
        event.Skip();
    });
}

void Mainwnd::rememberNormalRect()
{
    const bool maximized = IsMaximized();
    if (openedMaximized) {
        // The desktop knows no other size for a window it first shows
        // maximised, and the sizes it passes through on the way are not the
        // window's: leaving that state, it takes back the one of the last exit.
        if (maximized)
            wasMaximized = true;
        if (maximized || !wasMaximized)
            return;
        openedMaximized = false;
        SetSize(normalRect);
        return;
    }
    if (!maximized && !IsIconized() && !IsFullScreen())
        normalRect = GetRect();
}

void Mainwnd::buildMenus()
{
    menuFile = new wxMenu;
    menuEdit = new wxMenu;
    menuView = new wxMenu;
    menuContacts = new wxMenu;
    menuAction = new wxMenu;
    menuHelp = new wxMenu;

    menuRecent = new wxMenu;
    app->history.UseMenu(menuRecent);
    app->history.AddFilesToMenu();
    appendItems(menuFile,
                {{wxID_NEW, wxTRANSLATE("&New\tCtrl+N"), "mNew"}, {wxID_OPEN, wxTRANSLATE("&Open\tCtrl+O"), "mOpen"}});
    menuFile->Append(ID_OPEN_RECENT, _("Open &Recent"), menuRecent);
    appendItems(menuFile, {{wxID_SAVE, wxTRANSLATE("&Save\tCtrl+S"), "mSave"},
                           {wxID_SAVEAS, wxTRANSLATE("Save &As..."), nullptr},
                           {ID_IMPORT, wxTRANSLATE("&Import..."), nullptr},
                           {ID_EXPORT, wxTRANSLATE("&Export..."), nullptr},
                           menuSeparator,
                           {ID_PRINT_PREVIEW, wxTRANSLATE("Print Pre&view"), nullptr},
                           {wxID_PRINT, wxTRANSLATE("&Print...\tCtrl+P"), "mPrint"},
                           menuSeparator,
                           {wxID_EXIT, wxTRANSLATE("E&xit\tAlt+F4"), nullptr}});

    appendItems(menuEdit, {{wxID_UNDO, wxTRANSLATE("&Undo\tCtrl+Z"), "mUndo"},
                           {wxID_REDO, wxTRANSLATE("&Redo\tCtrl+Shift+Z"), "mRedo"},
                           menuSeparator,
                           {wxID_CUT, wxTRANSLATE("Cu&t\tCtrl+X"), "mCut"},
                           {wxID_COPY, wxTRANSLATE("&Copy\tCtrl+C"), "mCopy"},
                           {wxID_PASTE, wxTRANSLATE("&Paste\tCtrl+V"), "mPaste"},
                           menuSeparator,
                           {wxID_SELECTALL, wxTRANSLATE("Select &All\tCtrl+A"), nullptr},
                           menuSeparator,
                           {wxID_FIND, wxTRANSLATE("&Find...\tCtrl+F"), "mFind"},
                           {ID_FIND_DUPLICATES, wxTRANSLATE("Find &Duplicates..."), nullptr}});

    menuSort = new wxMenu;
    static_assert(ID_SORT_LAST - ID_SORT_FIRST + 1 + ID_SORT_DETAIL_LAST - ID_SORT_DETAIL_FIRST + 1 == sortKeyCount,
                  "a Sort item for each sort key");
    // The details' keys among the columns' before the category's.
    for (int key : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9})
        menuSort->AppendRadioItem(sortItem(key), wxGetTranslation(sortKeys[key].sortLabel));
    menuSort->AppendSeparator();
    menuSort->AppendRadioItem(ID_SORT_ASCENDING, _("&Ascending"));
    menuSort->AppendRadioItem(ID_SORT_DESCENDING, _("&Descending"));
    // The sort keys' labels are the status bar's too, which shows no mnemonics.
    giveMnemonics(menuSort);
    menuView->AppendCheckItem(ID_VIEW_TOOLBAR, _("&Toolbar"));
    menuView->AppendCheckItem(ID_VIEW_STATUSBAR, _("Status&bar"));
    menuView->AppendCheckItem(ID_VIEW_GRID, _("&Grid Lines\tCtrl+G"));
    menuView->Append(ID_VIEW_FIT_COLUMNS, _("&Fit Column Widths"));
    // The header's right-click menu, within reach of the keyboard.
    auto* menuColumns = new wxMenu;
    for (int c = 0; c <= ID_VIEW_COLUMN_LAST - ID_VIEW_COLUMN_FIRST; ++c)
        if (MyList::userColumn(c))
            menuColumns->AppendCheckItem(ID_VIEW_COLUMN_FIRST + c, MyList::columnTitle(c));
    giveMnemonics(menuColumns);
    menuView->Append(wxID_ANY, _("&Columns"), menuColumns);
    menuView->AppendCheckItem(ID_VIEW_CONTACT_PANE, _("Contact &Pane"));
    menuView->AppendCheckItem(ID_VIEW_PANE_BELOW, _("Pane Belo&w the List"));
    menuView->AppendSeparator();
    menuView->Append(wxID_ANY, _("&Sort"), menuSort);
    menuView->AppendCheckItem(ID_VIEW_SORT_DICTIONARY, _("Sort Like a &Dictionary"));
    menuView->AppendSeparator();
    menuView->AppendCheckItem(ID_VIEW_MATCH_ACCENTS, _("Match &Accents"));
    menuView->AppendCheckItem(ID_VIEW_FILTER_AS_YOU_TYPE, _("Filter as &You Type"));
    menuView->Check(ID_VIEW_TOOLBAR, true);
    menuView->Check(ID_VIEW_STATUSBAR, true);
    menuView->Check(ID_VIEW_GRID, true);

    appendItems(menuContacts, {{ID_ADD, wxTRANSLATE("&Add New..."), "mAdd"},
                               {ID_EDIT, wxTRANSLATE("&Edit...\tEnter"), "mEdit"},
                               {ID_REMOVE_SELECTED, wxTRANSLATE("&Remove Selected\tDel"), "mRemoves"},
                               {ID_REMOVE_ALL, wxTRANSLATE("Remove A&ll"), "mRemovea"},
                               menuSeparator,
                               {ID_BIRTHDAYS, wxTRANSLATE("&Birthday Viewer"), nullptr}});
    appendItems(menuAction, {{ID_SEND_MAIL, wxTRANSLATE("&Send mail"), "mMail"},
                             {ID_VISIT_WEB, wxTRANSLATE("&Visit Web Page"), "mWeb"}});
    appendItems(menuHelp, {{wxID_ABOUT, wxTRANSLATE("&About Dorvane"), nullptr}});

    menuBar = new wxMenuBar;
    menuBar->Append(menuFile, _("&File"));
    menuBar->Append(menuEdit, _("&Edit"));
    menuBar->Append(menuView, _("&View"));
    menuBar->Append(menuContacts, _("&Contacts"));
    menuBar->Append(menuAction, _("&Action"));
    menuBar->Append(menuHelp, _("&Help"));
    SetMenuBar(menuBar);
}

void Mainwnd::buildToolBar()
{
    toolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, ID_TOOLBAR);
    toolBar->SetToolBitmapSize(wxSize(24, 24));
    for (const Tool& tool : tools) {
        if (!tool.bitmap)
            toolBar->AddSeparator();
        else
            // The label is not shown on the bar; the overflow menu and
            // screen readers name the tool by it.
            toolBar->AddTool(tool.id, menuBar->FindItem(tool.menuItem)->GetItemLabelText(), loadBundle(tool.bitmap),
                             wxGetTranslation(tool.tip));
    }
    toolBar->Realize();
}

void Mainwnd::buildStatusBar()
{
    statusBar = new wxStatusBar(this, ID_STATUSBAR, 0);
    const int widths[] = {-3, -2, -10};
    statusBar->SetFieldsCount(3, widths);
    // A text box needs more height here than elsewhere: the status bar grows to hold it.
    searchBox = new wxTextCtrl(statusBar, ID_SEARCH_BOX, wxString(), wxDefaultPosition, wxSize(150, -1), 0);
    searchLabel = new wxStaticText(statusBar, ID_SEARCH_LABEL, _("Search:"), wxDefaultPosition, wxDefaultSize, 0);
    // Screen readers name the box by its label, without the colon.
    wxString searchName = searchLabel->GetLabelText();
    while (!searchName.empty() && (searchName.Last() == ':' || wxIsspace(searchName.Last())))
        searchName.RemoveLast();
    setAccessibleName(searchBox, searchName);
    statusBar->SetMinHeight(std::max(20, searchBox->GetSize().GetHeight() + 4));
    SetStatusBar(statusBar);
    SetStatusBarPane(-1);
    // The bar takes its new width after the frame's size event: place the
    // box again when it does.
    statusBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (IsShown())
            placeSearchBox();
        event.Skip();
    });
}

void Mainwnd::applyViewSettings()
{
    const Settings settings = app->settings();
    const bool grid = settings.grid(), status = settings.statusbar(), tools = settings.toolbar();
    list->showGrid(grid);
    menuView->Check(ID_VIEW_GRID, grid);
    statusBar->Show(status);
    menuView->Check(ID_VIEW_STATUSBAR, status);
    toolBar->Show(tools);
    menuView->Check(ID_VIEW_TOOLBAR, tools);
    menuView->Check(ID_VIEW_MATCH_ACCENTS, settings.matchAccents());
    menuView->Check(ID_VIEW_FILTER_AS_YOU_TYPE, settings.filterAsYouType());
    setDictionaryOrder(settings.sortLikeDictionary());
    menuView->Check(ID_VIEW_SORT_DICTIONARY, settings.sortLikeDictionary());
    paneSize = settings.paneSize();
    menuView->Check(ID_VIEW_CONTACT_PANE, settings.contactPane());
    menuView->Check(ID_VIEW_PANE_BELOW, settings.paneBelow());
    placePane(settings.contactPane(), settings.paneBelow());
}

void Mainwnd::placePane(bool shown, bool below)
{
    if (splitter->IsSplit()) {
        rememberPaneSize();
        splitter->Unsplit(pane);
    }
    if (shown) {
        // The splitter divides the room it has: at start-up it must have
        // been given it first, or the list is left no height of its own.
        panel->Layout();
        // Negative: measured from the right or bottom edge, where the pane is.
        const int sash = -(paneSize + splitter->GetSashSize());
        if (below)
            splitter->SplitHorizontally(list, pane, sash);
        else
            splitter->SplitVertically(list, pane, sash);
    }
    pane->visibilityChanged();
}

void Mainwnd::rememberPaneSize()
{
    if (!splitter->IsSplit())
        return;
    const wxSize room = splitter->GetClientSize();
    const int whole = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? room.x : room.y;
    const int size = whole - splitter->GetSashPosition() - splitter->GetSashSize();
    if (whole > 0 && size > 0)
        paneSize = size;
}

void Mainwnd::followSelection()
{
    const int count = list->GetSelectedItemCount();
    // The list shows a part of the store while it filters: the pane takes the contact, not the row.
    pane->showSelection(count, count == 1 ? list->contactAt(list->GetFirstSelected()) : -1);
}

Mainwnd::~Mainwnd()
{
    app->syncFile->setListener(nullptr);
    if (app->mainWindow == this)
        app->mainWindow = nullptr;
    // The history outlives this window and must forget its menu and list.
    history().SetEditMenu(nullptr);
    history().setView(nullptr);
    history().setFollowed(nullptr);
    // The recent-file list outlives this window and must forget its menu.
    app->history.RemoveMenu(menuRecent);
    if (!app->settingsStore)
        return;
    Settings settings = app->settings();
    settings.grid(menuView->IsChecked(ID_VIEW_GRID));
    settings.toolbar(menuView->IsChecked(ID_VIEW_TOOLBAR));
    settings.statusbar(menuView->IsChecked(ID_VIEW_STATUSBAR));
    settings.matchAccents(menuView->IsChecked(ID_VIEW_MATCH_ACCENTS));
    settings.filterAsYouType(menuView->IsChecked(ID_VIEW_FILTER_AS_YOU_TYPE));
    settings.windowRect(normalRect);
    settings.windowMaximized(IsMaximized());
    settings.sortLikeDictionary(menuView->IsChecked(ID_VIEW_SORT_DICTIONARY));
    rememberPaneSize();
    settings.contactPane(menuView->IsChecked(ID_VIEW_CONTACT_PANE));
    settings.paneBelow(menuView->IsChecked(ID_VIEW_PANE_BELOW));
    settings.paneSize(paneSize);
}

void Mainwnd::OnInit(wxInitDialogEvent& event)
{
    static const wxCmdLineEntryDesc description[] = {
        {wxCMD_LINE_PARAM, nullptr, nullptr, wxTRANSLATE("input file"), wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    wxCmdLineParser parser(description, wxTheApp->argc, wxTheApp->argv);
    {
        // Complaints about the command line (a second file, say) go to the
        // terminal, not into a box before the window is even shown.
        wxMessageOutputStderr toTerminal;
        wxMessageOutput* previous = wxMessageOutput::Set(&toTerminal);
        parser.Parse(false);
        wxMessageOutput::Set(previous);
    }
    if (parser.GetParamCount() > 0) {
        // Absolute, so that the recent-file list finds it from anywhere.
        wxFileName file(parser.GetParam(0));
        file.MakeAbsolute();
        const wxString path = file.GetFullPath();
        const OpenResult result = fOpen(path);
        app->currentFile = currentFileAfter(result, path);
        showLoadedStore(result);
        greetBirthdays();
    }
    event.Skip();
}

void Mainwnd::showLoadedStore(OpenResult result)
{
    showGreeting(wxString());
    list->refreshItems();
    history().startFresh(!modifiedAfter(result));
    // The changes of the list shown before were saved or discarded.
    app->dropRecoveryCopy();
    showStatus();
}

void Mainwnd::OnResize(wxSizeEvent& event)
{
    if (!IsShown())
        return;
    placeSearchBox();
    UpdateWindowUI();
    event.Skip();
}

void Mainwnd::placeSearchBox()
{
    // The box ends 2 pixels short of the bar's right edge and the label
    // starts 78 pixels left of the box; both are centred in the bar's height.
    const wxSize bar = statusBar->GetSize();
    const int boxHeight = searchBox->GetSize().GetHeight();
    const int boxTop = std::max(0, (bar.GetHeight() - boxHeight) / 2);
    searchBox->Move(bar.GetWidth() - 152, boxTop);
    // A longer translation of the label starts further left.
    const int labelX = std::min(bar.GetWidth() - 230, bar.GetWidth() - 158 - searchLabel->GetSize().GetWidth());
    searchLabel->Move(labelX, boxTop + (boxHeight - searchLabel->GetSize().GetHeight()) / 2);
}

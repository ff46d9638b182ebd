#include "MyList.h"

#include "Person.h"
#include "accessible_names.h"
#include "accessible_table.h"
#include "artwork.h"
#include "cellcut.h"
#include "clipboard.h"
#include "details.h"
#include "dlgProgress.h"
#include "fields.h"
#include "history.h"
#include "ids.h"
#include "match.h"
#include "menus.h"
#include "session.h"
#include "toolkit_calls.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

wxIMPLEMENT_ABSTRACT_CLASS(MyList, wxListView);
wxDEFINE_EVENT(EVT_STORE_SHOWN, wxCommandEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(MyList, wxListView)
    EVT_KEY_DOWN(MyList::OnKeyPress)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, MyList::OnActivate)
    EVT_LIST_COL_RIGHT_CLICK(wxID_ANY, MyList::OnColRClick)
    EVT_LIST_COL_CLICK(wxID_ANY, MyList::OnColLClick)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, MyList::OnItemRclick)
    EVT_CONTEXT_MENU(MyList::OnRclick)
    EVT_LIST_COL_BEGIN_DRAG(wxID_ANY, MyList::OnColResize)
    EVT_LIST_BEGIN_DRAG(wxID_ANY, MyList::OnBeginDrag)
    EVT_MENU_RANGE(ID_COLUMN_FIRST, ID_COLUMN_LAST, MyList::OnColPopup)
    EVT_MENU(ID_LIST_ADD, MyList::OnAdd)
    EVT_MENU(ID_LIST_EDIT, MyList::OnEdit)
    EVT_MENU(wxID_CUT, MyList::OnCut)
    EVT_MENU(wxID_COPY, MyList::OnCopy)
    EVT_MENU(wxID_PASTE, MyList::OnPaste)
    EVT_MENU(ID_LIST_REMOVE_SELECTED, MyList::OnRemoves)
    EVT_MENU(ID_LIST_REMOVE_ALL, MyList::OnRemovea)
    EVT_MENU(ID_LIST_MAIL, MyList::OnMail)
    EVT_MENU(ID_LIST_WEB, MyList::OnWeb)
    EVT_UPDATE_UI(ID_LIST_EDIT, MyList::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_LIST_MAIL, MyList::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_LIST_WEB, MyList::OnUpdateSingleSel)
    EVT_UPDATE_UI(ID_LIST_REMOVE_SELECTED, MyList::OnUpdateMultipleSel)
    EVT_UPDATE_UI(wxID_CUT, MyList::OnUpdateMultipleSel)
    EVT_UPDATE_UI(wxID_COPY, MyList::OnUpdateMultipleSel)
    EVT_UPDATE_UI(wxID_PASTE, MyList::OnUpdatePaste)
    EVT_UPDATE_UI(wxID_ANY, MyList::OnUpdateListColumns)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The title of each column: the sort key's of the same number, or the hidden ID column's.
static_assert(MyList::columnCount == sortKeyCount && MyList::idColumn == categorySortKey,
              "a column for each sort key, the ID column in the category's place");

const char* titleOf(int column) { return column != MyList::idColumn ? sortKeys[column].title : wxTRANSLATE("ID"); }

// Pictures of the image list: the five categories, then the two sort
// arrows, then an empty picture of the same size.
const char* const images[] = {"lFriend", "lFamily", "lLove", "lBusiness", "lOther", "lAsc", "lDesc"};
const int categoryCount = 5;
const int noCategoryImage = static_cast<int>(std::size(images));

// A contact's category picture; a contact without one (or with a number
// outside 0 to 4, possible in damaged files) shows the empty picture, so
// that its name starts where the others do.
int categoryImage(int category) { return category >= 0 && category < categoryCount ? category : noCategoryImage; }

// The list scrolls its rows in a scrolled window of the toolkit. Its scroll
// bars stay beside the rows: scroll bars drawn over the rows fade in and
// out whenever the pointer moves, and every frame of that repaints every
// visible row, about sixty times a second. Where the toolkit lacks these
// calls the list keeps the scroll bars it has.
void keepScrollBarsBeside(wxWindow* list)
{
#ifdef __WXGTK__
    using GetType = unsigned long (*)();
    using IsA = int (*)(void* instance, unsigned long type);
    using SetOverlay = void (*)(void* scrolled, int overlay);
    static const auto scrolledType = toolkitFunction<GetType>("gtk_scrolled_window_get_type");
    static const auto isA = toolkitFunction<IsA>("g_type_check_instance_is_a");
    static const auto setOverlay = toolkitFunction<SetOverlay>("gtk_scrolled_window_set_overlay_scrolling");
    void* handle = list->GetHandle();
    if (handle && scrolledType && isA && setOverlay && isA(handle, scrolledType()))
        setOverlay(handle, 0);
#else
    (void)list;
#endif
}

} // namespace

MyList::MyList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool mode)
    : wxListView(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL), dialogMode(mode)
{
    std::fill(headerImage, headerImage + columnCount, -1);

    // Keys go to the windows inside the list (its rows, its header), which
    // do not pass them on: the key handler listens there.
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_KEY_DOWN, &MyList::OnKeyPress, this);
    keepScrollBarsBeside(this);
    rowsWindow = GetTargetWindow();
    if (rowsWindow)
        rowsWindow->Bind(wxEVT_LEFT_DOWN, &MyList::OnRowsLeftDown, this);
    // The toolkit's list says nothing of itself on the accessibility bus:
    // the list and its rows' window, which has the keyboard, get a name,
    // and a description that follows the rows and the focus.
    setAccessibleName(this, _("Contacts"));
    if (rowsWindow && rowsWindow != this)
        setAccessibleName(rowsWindow, _("Contacts"));
    // Readers hear a cell whole, where the list paints a start of it.
    describeAsTable(this, [this](long row, long column) { return getText(static_cast<int>(row), static_cast<int>(column)); });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        describeForScreenReaders();
        event.Skip();
    });

    wxAcceleratorEntry keys[3];
    keys[0].Set(wxACCEL_NORMAL, WXK_RETURN, ID_LIST_EDIT);
    keys[1].Set(wxACCEL_NORMAL, WXK_NUMPAD_ENTER, ID_LIST_EDIT);
    keys[2].Set(wxACCEL_NORMAL, WXK_DELETE, ID_LIST_REMOVE_SELECTED);
    SetAcceleratorTable(wxAcceleratorTable(3, keys));

    wxVector<wxBitmapBundle> pictures;
    for (const char* name : images)
        pictures.push_back(loadBundle(name));
    wxImage empty(pictures.front().GetDefaultSize());
    empty.InitAlpha();
    std::fill(empty.GetAlpha(), empty.GetAlpha() + empty.GetWidth() * empty.GetHeight(), 0);
    pictures.push_back(wxBitmapBundle::FromImage(empty));
    SetSmallImages(pictures);
    showGrid(true);

    for (int c = 0; c < columnCount; ++c)
        InsertColumn(c, columnTitle(c), c == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE, 100);
    Settings settings = session()->settings();
    for (int c = 0; c < columnCount; ++c)
        if (userColumn(c))
            SetColumnWidth(c, isDetailSortKey(c) ? settings.hiddenColumnWidth(c) : settings.columnWidth(c));
    SetColumnWidth(idColumn, 0);

    for (int c = 0; c < columnCount; ++c)
        if (userColumn(c))
            colMenu.AppendCheckItem(ID_COLUMN_FIRST + c, columnTitle(c));
    giveMnemonics(&colMenu); // the titles are the headers' too

    appendItems(&popMenu, {{ID_LIST_ADD, wxTRANSLATE("&Add"), "mAdd"},
                           {ID_LIST_EDIT, wxTRANSLATE("&Edit...\tEnter"), "mEdit"},
                           {ID_LIST_REMOVE_SELECTED, wxTRANSLATE("&Remove selected\tDel"), "mRemoves"},
                           {ID_LIST_REMOVE_ALL, wxTRANSLATE("Remove a&ll"), "mRemovea"},
                           menuSeparator,
                           {wxID_CUT, wxTRANSLATE("Cu&t\tCtrl+X"), "mCut"},
                           {wxID_COPY, wxTRANSLATE("&Copy\tCtrl+C"), "mCopy"},
                           {wxID_PASTE, wxTRANSLATE("&Paste\tCtrl+V"), "mPaste"},
                           menuSeparator,
                           {ID_LIST_MAIL, wxTRANSLATE("&Send Mail"), "mMail"},
                           {ID_LIST_WEB, wxTRANSLATE("&Visit Web Page"), "mWeb"}});
    if (dialogMode) {
        popMenu.Destroy(ID_LIST_ADD);
        popMenu.Destroy(wxID_PASTE);
    } else {
        acceptDroppedFiles();
    }
}

MyList::~MyList()
{
    if (!dialogMode)
        removeDragFiles();
    if (!session()->settingsStore)
        return;
    Settings settings = session()->settings();
    for (int c = 0; c < columnCount; ++c)
        if (userColumn(c))
            settings.columnWidth(c, GetColumnWidth(c));
}

namespace {

wxString nameOf(int index) { return People_getLname(index) + " " + People_getFname(index); }

} // namespace

int MyList::contactOf(long row) const
{
    // A dialog's rows can be fewer than the list's count for a moment, while
    // rows that went are taken out.
    if (row < 0 || row >= GetItemCount() || (dialogMode && static_cast<size_t>(row) >= rows.size()))
        return -1;
    if (filtering && static_cast<size_t>(row) >= shown.size())
        return -1;
    const long index = dialogMode ? rows[static_cast<size_t>(row)] : filtering ? shown[static_cast<size_t>(row)] : row;
    // The store can change under a list that has not been shown it again
    // yet (a long read lets the window repaint): such rows show nothing.
    return index < People_size() ? static_cast<int>(index) : -1;
}

wxString MyList::cellText(int index, int column) const
{
    switch (column) {
    case 0:
        return nameOf(index);
    case 1:
        return People_getHphone(index);
    case 2:
        return People_getCphone(index);
    case 3:
        return People_getWeb(index);
    case 4:
        return People_getMail(index);
    case 5:
        return People_getaMail(index);
    case 6:
        return People_getAddress(index);
    case 7:
        return People_getCity(index);
    case 8:
        return People_getCountry(index);
    case idColumn:
        return dialogMode ? wxString::Format("%d", index) : wxString();
    case organisationSortKey:
    case jobTitleSortKey:
    case groupsSortKey:
        return wxString::FromUTF8(detailKeyText(*People.records[static_cast<size_t>(index)], column));
    }
    return wxString();
}

void MyList::describeForScreenReaders()
{
    const int n = GetItemCount();
    wxString text = wxString::Format(wxPLURAL("%d Contacts", "%d Contacts", n), n);
    const long row = GetFocusedItem();
    if (row >= 0 && row < n) {
        wxString cells;
        for (int c = 0; c < columnCount; ++c) {
            const wxString value = userColumn(c) && columnShown(c) ? getText(static_cast<int>(row), c) : wxString();
            if (value.empty())
                continue;
            if (!cells.empty())
                cells += ", ";
            cells += wxString::Format(_("%s: %s"), columnTitle(c), value);
        }
        text = wxString::Format(_("%s; row %ld: %s"), text, row + 1, cells);
    }
    if (text == described)
        return;
    described = text;
    setAccessibleDescription(this, text);
    if (rowsWindow && rowsWindow != this)
        setAccessibleDescription(rowsWindow, text);
}

wxString MyList::OnGetItemText(long row, long column) const
{
    // Asked for as rows are painted.
    const int index = contactOf(row);
    if (index < 0)
        return wxString();
    static CellCutter cutter;
    wxWindow* rowsShown = rowsWindow ? rowsWindow : const_cast<MyList*>(this);
    return cutter.cut(cellText(index, static_cast<int>(column)), GetColumnWidth(column), rowsShown);
}

int MyList::OnGetItemColumnImage(long row, long column) const
{
    const int index = contactOf(row);
    return column == 0 && index >= 0 ? categoryImage(People_getIcon(index)) : -1;
}

int MyList::OnGetItemImage(long row) const { return OnGetItemColumnImage(row, 0); }

void MyList::appendDialogRow(int index) { appendDialogRows({index}); }

void MyList::appendDialogRows(const std::vector<int>& indexes)
{
    rows.insert(rows.end(), indexes.begin(), indexes.end());
    SetItemCount(static_cast<long>(rows.size()));
    Refresh();
}

void MyList::clearRows()
{
    rows.clear();
    selectAll(false);
    SetItemCount(0);
    Refresh();
}

void MyList::refreshItems()
{
    People_sort(People_getSort(), People_getAsc());
    showStore();
}

void MyList::showStore()
{
    // Rows are drawn from the store when they are painted: showing the
    // store again costs the same for ten contacts as for a hundred thousand.
    filterSteps.clear();
    filterStore();
    showRows();
    Refresh();
    // The sort arrows first: setting a header lays the rows out again.
    UpdateWindowUI();
    paintNow();
    wxCommandEvent shown(EVT_STORE_SHOWN, GetId());
    shown.SetEventObject(this);
    ProcessWindowEvent(shown);
}

void MyList::showRows()
{
    selectAll(false);
    dropFocus();
    SetItemCount(filtering ? static_cast<long>(shown.size()) : People_size());
    // The rows alone: their headers stay as they are.
    (rowsWindow ? rowsWindow : static_cast<wxWindow*>(this))->Refresh();
    tableRowsShownAnew(this);
}

void MyList::filterStore()
{
    filtering = !dialogMode && !filterText.empty();
    if (!filtering) {
        shown.clear();
        filterSteps.clear();
        return;
    }
    // Back to a text typed before, or on from one: its matches are known.
    while (!filterSteps.empty() && !filterText.StartsWith(filterSteps.back().first))
        filterSteps.pop_back();
    if (!filterSteps.empty() && filterSteps.back().first == filterText) {
        shown = filterSteps.back().second;
        return;
    }
    // A character beyond ASCII may join the letter before it ("e" and an
    // accent typed after it): the text then finds what the shorter did not.
    const bool narrows = !filterSteps.empty() && filterText[filterSteps.back().first.length()] < 0x80;
    shown = quickSearchAmong(filterText, narrows ? &filterSteps.back().second : nullptr, filterExact);
    if (!narrows)
        filterSteps.clear();
    // The steps hold little beside the store: each holds fewer than the one before.
    size_t held = shown.size();
    for (const auto& step : filterSteps)
        held += step.second.size();
    if (held > 4 * static_cast<size_t>(People_size()) + 64)
        filterSteps.clear();
    filterSteps.emplace_back(filterText, shown);
}

void MyList::filterBy(const wxString& text, bool exactMarks)
{
    if (dialogMode || (text == filterText && exactMarks == filterExact && filtering == !text.empty()))
        return;
    if (exactMarks != filterExact)
        filterSteps.clear();
    filterText = text;
    filterExact = exactMarks;
    filterStore();
    // The caller paints once it chose the row to select.
    showRows();
}

long MyList::rowOf(int index) const
{
    if (index < 0 || index >= People_size())
        return -1;
    if (dialogMode) {
        const auto at = std::find(rows.begin(), rows.end(), index);
        return at == rows.end() ? -1 : static_cast<long>(at - rows.begin());
    }
    if (!filtering)
        return index;
    const auto at = std::lower_bound(shown.begin(), shown.end(), index);
    return at == shown.end() || *at != index ? -1 : static_cast<long>(at - shown.begin());
}

std::vector<int> MyList::shownContacts() const
{
    std::vector<int> contacts(static_cast<size_t>(GetItemCount()));
    for (size_t row = 0; row < contacts.size(); ++row)
        contacts[row] = contactOf(static_cast<long>(row));
    return contacts;
}

void MyList::showChanged(const std::vector<int>& contacts)
{
    showStore();
    // Contacts the filter leaves out have no row to select.
    std::vector<int> changedRows;
    for (int index : contacts)
        if (const long row = rowOf(index); row >= 0)
            changedRows.push_back(static_cast<int>(row));
    if (!changedRows.empty() && changedRows.size() == static_cast<size_t>(GetItemCount()))
        selectAll(true);
    else
        for (int row : changedRows)
            Select(row);
    if (!changedRows.empty()) {
        Focus(changedRows.front());
        EnsureVisible(changedRows.front());
    }
}

void MyList::refreshItem(int row)
{
    if (!dialogMode)
        return;
    RefreshItem(row);
    history().markChanged();
}

wxString MyList::getText(int row, int column)
{
    const int index = contactOf(row);
    return index < 0 || column < 0 || column >= columnCount ? wxString() : cellText(index, column);
}

int MyList::getItemID(int row)
{
    long value = 0;
    const wxString text = getText(row, idColumn);
    // Digits at the start count even when something else follows them.
    size_t digits = 0;
    while (digits < text.length() && wxIsdigit(text[digits]))
        ++digits;
    text.Left(digits).ToLong(&value, 10);
    return static_cast<int>(value);
}

std::vector<int> MyList::selectedContacts()
{
    std::vector<int> contacts;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        contacts.push_back(dialogMode ? getItemID(static_cast<int>(row)) : contactOf(row));
    return contacts;
}

void MyList::dropFocus()
{
    if (GetItemCount() > 0)
        SetItemState(-1, 0, wxLIST_STATE_FOCUSED);
}

int MyList::focusedContact() const { return contactOf(GetFocusedItem()); }

void MyList::refocus(int contact)
{
    dropFocus();
    if (contact < 0)
        return;
    for (long row = 0; row < GetItemCount(); ++row)
        if (contactOf(row) == contact) {
            SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            return;
        }
}

void MyList::fitColumns()
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // No text is wider than its length in the widest characters: the
    // longest texts are measured first, and the next only while it could
    // still be wider than the widest so far. Among many texts of one length
    // a few hundred of the longest decide: a long list costs a pass over
    // its texts, not a measurement of every cell.
    int widestCharacter = 0;
    for (const wchar_t* c : {L"W", L"M", L"@", L"\u6771", L"\u2014"})
        widestCharacter = std::max(widestCharacter, dc.GetTextExtent(c).x);
    const size_t mostMeasured = 500;
    const int cellMargin = 16, headerMargin = 16 + 18; // room for the header's sort arrow
    const int iconRoom = 16 + 8;                       // the category picture before a name
    const int room = std::max(GetClientSize().x, 50);
    const long n = GetItemCount();
    std::vector<std::pair<size_t, long>> byLength(static_cast<size_t>(n));
    for (int c = 0; c < columnCount; ++c) {
        if (!userColumn(c) || GetColumnWidth(c) == 0)
            continue;
        const int margin = cellMargin + (c == 0 ? iconRoom : 0);
        for (long row = 0; row < n; ++row)
            byLength[static_cast<size_t>(row)] = {getText(static_cast<int>(row), c).length(), row};
        const auto longest = byLength.begin() + static_cast<long>(std::min(mostMeasured, byLength.size()));
        std::partial_sort(byLength.begin(), longest, byLength.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        int width = dc.GetTextExtent(columnTitle(c)).x + headerMargin;
        for (auto it = byLength.begin(); it != longest; ++it) {
            if (static_cast<int>(it->first) * widestCharacter + margin <= width || width >= room)
                break;
            width = std::max(width, dc.GetTextExtent(getText(static_cast<int>(it->second), c)).x + margin);
        }
        SetColumnWidth(c, std::min(width, room));
    }
    Refresh(); // the header too, which a new width alone leaves as it was
}

void MyList::showGrid(bool on)
{
    SetSingleStyle(wxLC_HRULES | wxLC_VRULES, on);
    Refresh();
}

void MyList::paintNow()
{
    // The list lays its rows out when the program is next idle, and paints
    // them in a later frame: lay them out here, then paint what is pending.
    if (rowsWindow && rowsWindow != this)
        rowsWindow->OnInternalIdle();
    Update();
}

void MyList::OnRowsLeftDown(wxMouseEvent& event)
{
    // The toolkit's list replaces the selection on a plain click only when
    // the one selected row is the focused one; a row selected from outside
    // (by the quick search) would stay selected beside the clicked one, and
    // Delete would then remove both.
    event.Skip();
    if (event.ControlDown() || event.ShiftDown() || event.MetaDown() || GetSelectedItemCount() == 0)
        return;
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    if (row != wxNOT_FOUND && (flags & wxLIST_HITTEST_ONITEM) && !IsSelected(row))
        selectAll(false);
}

void MyList::selectAll(bool select)
{
    // Row -1 is every row: the list changes them at once, which the quick
    // search does on every keystroke, over lists of any length. It repaints
    // every visible row then: rows already as asked are left alone, and a
    // few selected rows are cleared one by one, which repaints only them.
    const int selected = GetSelectedItemCount();
    if (GetItemCount() == 0 || selected == (select ? GetItemCount() : 0))
        return;
    const int fewRows = 64;
    if (!select && selected <= fewRows) {
        std::vector<long> rowsSelected;
        for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row)) {
            rowsSelected.push_back(row);
            if (rowsSelected.size() == static_cast<size_t>(selected))
                break; // no need to look past the last one
        }
        for (long row : rowsSelected)
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
        return;
    }
    SetItemState(-1, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void MyList::OnColLClick(wxListEvent& event)
{
    // A click right of the last column comes as column -1: no column, no sort.
    const int column = event.GetColumn();
    if (dialogMode || !userColumn(column))
        return;
    history().sort(column, !People_getAsc());
    UpdateWindowUI();
}

void MyList::OnUpdateListColumns(wxUpdateUIEvent&)
{
    if (dialogMode)
        return;
    const int count = static_cast<int>(std::size(images));
    const int sorted = People_getSort();
    for (int c = 0; c < columnCount; ++c) {
        const int image = c != sorted ? -1 : People_getAsc() ? count - 2 : count - 1;
        // Set a header only when its picture changes: this runs at every idle update.
        if (image == headerImage[c])
            continue;
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        item.SetImage(image);
        SetColumn(c, item);
        headerImage[c] = image;
    }
}

void MyList::OnColRClick(wxListEvent&)
{
    for (int c = 0; c < columnCount; ++c)
        if (userColumn(c))
            colMenu.Check(ID_COLUMN_FIRST + c, columnShown(c));
    PopupMenu(&colMenu);
}

void MyList::OnColPopup(wxCommandEvent& event)
{
    const int c = event.GetId() - ID_COLUMN_FIRST;
    showColumn(c, !columnShown(c));
}

wxString MyList::columnTitle(int column) { return wxGetTranslation(titleOf(column)); }

void MyList::showColumn(int column, bool shown)
{
    if (shown != columnShown(column))
        SetColumnWidth(column, shown ? 100 : 0);
}

void MyList::OnColResize(wxListEvent& event)
{
    if (GetColumnWidth(event.GetColumn()) == 0)
        event.Veto();
    else
        event.Skip();
}

// The row under the pointer; -1 where there is none.
long MyList::rowAtPointer()
{
    int flags = 0;
    return HitTest(rowsWindow->ScreenToClient(wxGetMousePosition()), flags);
}

// The list's click event may name the row the pointer was over before
// this click; the pointer itself tells.
void MyList::OnItemRclick(wxListEvent&) { showContextMenu(rowAtPointer()); }

void MyList::OnRclick(wxContextMenuEvent& event)
{
    // From the keyboard (Shift+F10, the Menu key) the menu is about the
    // selection; a click is about the row under the pointer.
    showContextMenu(event.GetPosition() == wxDefaultPosition ? -1 : rowAtPointer());
}

void MyList::showContextMenu(long row)
{
    // A right click on a row arrives both as a click on the row and as a
    // request for a context menu: open the menu once. It opens within the
    // event that asked for it, as some desktops place a menu only then.
    if (menuShown)
        return;
    menuShown = true;
    // The click's row is the one the menu is about, whichever event came first.
    if (row >= 0 && row < GetItemCount() && !IsSelected(row)) {
        selectAll(false);
        Select(row);
        Focus(row);
    }
    PopupMenu(&popMenu);
    // The other half of the same click follows before this event ends.
    CallAfter([this] { menuShown = false; });
}

void MyList::OnUpdatePaste(wxUpdateUIEvent& event) { event.Enable(clipboardHasContacts()); }

/*
 * Presents a list control to screen readers as an ATK table with rows as children, cells below the
 * rows in the report view, and column headers reached through the table interface. describeAsTable
 * puts a host widget that draws nothing into the list's window; the host's class supplies the
 * table object, whose callbacks read the live list and make parts when asked for them. An idle
 * handler, follow, then compares the list with what was last told and signals the differences. The
 * table can outlive its list, so callbacks must cope with a null list.
 */
#include "accessible_table.h"

#include "toolkit_calls.h"

#include <wx/listctrl.h>
#include <wx/toplevel.h>

#include <atk/atk.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// The table is an accessible object of its own, on a hidden widget inside
// the window that shows the rows: the toolkit makes a widget's accessible
// object from the widget's class, and the list's windows are of a class that
// every window of the program shares. Its rows, cells and headers are plain
// accessible objects made on demand, reading the list whenever asked.

namespace {

using Widget = void*;

// The toolkit's calls, found by name: the program builds without the
// toolkit's development files.
struct Toolkit {
    // complete() is tested in describeAsTable before a type is registered, so later calls through
    // these pointers carry no checks of their own.
    GType (*widgetType)() = nullptr;
    GType (*widgetAccessibleType)() = nullptr;
    GType (*fixedType)() = nullptr;
    void (*setAccessibleType)(gpointer widgetClass, GType type) = nullptr;
    AtkObject* (*accessibleOf)(Widget widget) = nullptr;
    void (*setHasWindow)(Widget widget, gboolean hasWindow) = nullptr;
    void (*put)(Widget fixed, Widget child, gint x, gint y) = nullptr;
    void (*show)(Widget widget) = nullptr;

    Toolkit()
    {
        lookUp(widgetType, "gtk_widget_get_type");
        lookUp(widgetAccessibleType, "gtk_widget_accessible_get_type");
        lookUp(fixedType, "gtk_fixed_get_type");
        lookUp(setAccessibleType, "gtk_widget_class_set_accessible_type");
        lookUp(accessibleOf, "gtk_widget_get_accessible");
        lookUp(setHasWindow, "gtk_widget_set_has_window");
        lookUp(put, "gtk_fixed_put");
        lookUp(show, "gtk_widget_show");
    }
    bool complete() const
    {
        return widgetType && widgetAccessibleType && fixedType && setAccessibleType && accessibleOf && setHasWindow &&
               put && show;
    }
};

const Toolkit& toolkit()
{
    static const Toolkit t;
    return t;
}

// The toolkit turns its bridge to the accessibility bus off the same way.
bool bridgeOff()
{
    // A number other than 0 turns the bridge off: "1" does, while "0" and text that is no number
    // do not, as atoi gives 0 for both.
    const char* off = std::getenv("NO_AT_BRIDGE");
    return off && std::atoi(off) != 0;
}

// One GObject class serves all three kinds, so its callbacks branch on this value.
enum class Kind { Row, Cell, Header };

struct Table;

// A row, a cell or a column header of a table.
struct Part {
    Table* table = nullptr; // nullptr once the table let go of it
    Kind kind = Kind::Row;
    // Stays -1 for a header, which belongs to no row.
    long row = -1;
    int column = 0;                  // the list's column (cells and headers)
    // Not a counted reference; release() clears it.
    AtkObject* parent = nullptr;     // the row of a cell, the table otherwise
    std::map<int, AtkObject*> cells; // a row's cells by the list's column, held
    // The name callback returns a pointer into this string, so the text has to outlive the call.
    // The pointer holds until the name is next asked for.
    std::string name;                // the name last handed out
};

// The AtkObject must come first, so that one pointer serves as both types. GObject allocates the
// instance as raw memory and runs no C++ constructors, which is why the state with its map and
// string sits behind a pointer.
struct PartObject {
    AtkObject object;
    Part* part;
};

struct PartObjectClass {
    AtkObjectClass parentClass;
};

// The state of one described list. It is created by tableInit and deleted by tableFinalize, so it
// lives as long as its accessible object. The map entries marked as held own a reference; self,
// container and outer are borrowed.
struct Table {
    wxListCtrl* list = nullptr; // nullptr once the list has gone
    std::function<wxString(long, long)> cellText; // a cell's whole text; empty: the list's item text
    wxWindow* rows = nullptr;
    AtkObject* self = nullptr;
    AtkObject* container = nullptr;      // the object of the window that shows the rows
    AtkObject* outer = nullptr;          // the object of the list's own window
    std::map<long, AtkObject*> rowParts; // held
    std::map<int, AtkObject*> headers;   // held
    bool asked = false;                  // a reader has asked something
    long focused = -1;                   // the focused row, as readers were told
    bool keyboard = false;               // whether the rows had the keyboard then
    int selected = -1;                   // the number of selected rows then
    // The -1 lets the first pass of follow record the number without announcing a change.
    long count = -1;                     // the number of rows then
    // Catches a selection that moved while its size stayed the same, such as one selected row
    // replaced by another.
    bool selectionMoved = false;         // the selection changed since
    std::string name, description;
};

Part* partOf(gpointer object) { return reinterpret_cast<PartObject*>(object)->part; }

// --- What the list shows ---

long rowCount(const Table* t) { return t && t->list ? t->list->GetItemCount() : 0; }

bool report(const Table* t) { return t && t->list && t->list->InReportView(); }

// The list's columns that show, in order; a hidden column is 0 pixels wide.
// Outside the report view an item is its one cell.
std::vector<int> shownColumns(const Table* t)
{
    std::vector<int> columns;
    if (!t || !t->list)
        return columns;
    if (!report(t)) {
        columns.push_back(0);
        return columns;
    }
    // With widths of 80, 0 and 120 pixels the result is columns 0 and 2, so a reader's column 1 is
    // the list's column 2.
    for (int c = 0; c < t->list->GetColumnCount(); ++c)
        if (t->list->GetColumnWidth(c) > 0)
            columns.push_back(c);
    return columns;
}

// The reverse of shownColumnAt: with columns 0 and 2 shown, column 2 stands at position 1, and the
// hidden column 1 gives -1.
int shownIndex(const Table* t, int column)
{
    const std::vector<int> columns = shownColumns(t);
    const auto at = std::find(columns.begin(), columns.end(), column);
    return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
}

// Also false for a null table or a list that has gone, since rowCount is 0 then. Callers rely on
// this and use t->list after it without another test.
bool validRow(const Table* t, long row) { return row >= 0 && row < rowCount(t); }

std::string cellText(const Table* t, long row, int column)
{
    if (!validRow(t, row))
        return std::string();
    // Both sources take the list's own column number, not the position among the shown columns.
    const wxString text = t->cellText ? t->cellText(row, column) : t->list->GetItemText(row, column);
    return std::string(text.utf8_str());
}

std::string columnTitle(const Table* t, int column)
{
    wxListItem item;
    // GetColumn fills in just the parts of the item that the mask names.
    item.SetMask(wxLIST_MASK_TEXT);
    if (!t || !t->list || !t->list->GetColumn(column, item))
        return std::string();
    return std::string(item.GetText().utf8_str());
}

bool rowSelected(const Table* t, long row)
{
    return validRow(t, row) && t->list->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
}

bool hasKeyboard(const Table* t)
{
    // The focus can be on the inner window that draws the rows or on the list around it, and
    // either counts.
    const wxWindow* focus = wxWindow::FindFocus();
    return t && t->list && focus && (focus == t->rows || focus == t->list);
}

// The row's place on the screen; empty when there is no such row.
wxRect rowRect(const Table* t, long row, int column = -1)
{
    wxRect r;
    if (!validRow(t, row))
        return r;
    const bool found =
        column >= 0 && report(t) ? t->list->GetSubItemRect(row, column, r) : t->list->GetItemRect(row, r);
    if (!found)
        return wxRect();
    // The list answers in its own client coordinates. Places are carried as screen coordinates
    // from here on, and giveExtents makes them relative to what the reader asked for.
    r.SetPosition(t->list->ClientToScreen(r.GetPosition()));
    return r;
}

wxRect rowsRect(const Table* t)
{
    if (!t || !t->rows)
        return wxRect();
    return t->rows->GetScreenRect();
}

// Converts a screen rectangle to the coordinates asked for by subtracting an origin, which stays
// (0, 0) for screen coordinates. A row at (300, 250) whose parent is at (100, 200) is given as
// (200, 50) for ATK_XY_PARENT. A null output pointer means the caller does not want that value.
void giveExtents(const Table* t, const wxRect& screen, const wxRect& parent, gint* x, gint* y, gint* width,
                 gint* height, AtkCoordType type)
{
    wxPoint origin;
    if (type == ATK_XY_WINDOW && t && t->list)
        origin = wxGetTopLevelParent(t->list)->GetScreenPosition();
    else if (type == ATK_XY_PARENT)
        origin = parent.GetPosition();
    if (x)
        *x = screen.x - origin.x;
    if (y)
        *y = screen.y - origin.y;
    if (width)
        *width = screen.width;
    if (height)
        *height = screen.height;
}

// --- Rows, cells and headers ---

GType partType();

// The object comes back with the single reference g_object_new gives. The caller's map takes that
// reference over, and release() drops it later.
AtkObject* newPart(Table* t, Kind kind, long row, int column, AtkObject* parent)
{
    auto* object = static_cast<AtkObject*>(g_object_new(partType(), nullptr));
    Part* p = partOf(object);
    p->table = t;
    p->kind = kind;
    p->row = row;
    p->column = column;
    p->parent = parent;
    return object;
}

// Lets go of a part: it answers as gone to whoever still holds it.
void release(AtkObject* object)
{
    // Cells go first, because they point to this row as their parent. Someone else may still hold
    // the object, so the Part stays until the last reference goes; with its table null it reports
    // itself defunct, without children and at index -1. The unref stands last, as it may free both
    // the object and the Part.
    Part* p = partOf(object);
    for (auto& cell : p->cells)
        release(cell.second);
    p->cells.clear();
    p->table = nullptr;
    p->parent = nullptr;
    g_object_unref(object);
}

// Rows a reader asked for are kept for it, up to a few screens' worth.
const size_t rowsKept = 2000;

// Finds or makes the object of a row. The result is borrowed, since the map holds the reference;
// callbacks that hand it to a reader with ownership add one of their own.
AtkObject* rowPart(Table* t, long row)
{
    auto found = t->rowParts.find(row);
    if (found != t->rowParts.end())
        return found->second;
    // A full cache is emptied in one go except for the row last told as focused, which follow
    // needs in order to report its loss of focus on the same object. Row objects returned earlier
    // can be freed here, so a borrowed pointer must not be kept across another call.
    if (t->rowParts.size() >= rowsKept) {
        for (auto it = t->rowParts.begin(); it != t->rowParts.end();) {
            if (it->first != t->focused) {
                release(it->second);
                it = t->rowParts.erase(it);
            } else {
                ++it;
            }
        }
    }
    AtkObject* object = newPart(t, Kind::Row, row, 0, t->self);
    t->rowParts[row] = object;
    return object;
}

AtkObject* cellPart(Table* t, long row, int column)
{
    // The row is made first, since it is the parent of the cell and holds the reference to it.
    // Outside the report view an item has no separate cells, and the row itself is the answer.
    AtkObject* rowObject = rowPart(t, row);
    if (!report(t))
        return rowObject;
    Part* r = partOf(rowObject);
    auto found = r->cells.find(column);
    if (found != r->cells.end())
        return found->second;
    AtkObject* object = newPart(t, Kind::Cell, row, column, rowObject);
    r->cells[column] = object;
    return object;
}

// Keyed by the list's column number, so hiding another column does not change which header an
// object stands for. The title is read from the list each time a reader asks.
AtkObject* headerPart(Table* t, int column)
{
    auto found = t->headers.find(column);
    if (found != t->headers.end())
        return found->second;
    AtkObject* object = newPart(t, Kind::Header, -1, column, t->self);
    t->headers[column] = object;
    return object;
}

// Rows past the end have gone: readers holding them learn so.
void dropRowsPast(Table* t, long count)
{
    // The map is ordered by row, so everything from the new count on is gone: with a count of 10,
    // rows 0 to 9 stay. Readers are told before the release, because the release may free the
    // object.
    for (auto it = t->rowParts.lower_bound(count); it != t->rowParts.end();) {
        atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
        release(it->second);
        it = t->rowParts.erase(it);
    }
}

// Runs when the list is destroyed and again when the table object is finalized. Clearing the maps
// leaves the second run nothing to release twice.
void releaseAll(Table* t)
{
    for (auto& row : t->rowParts)
        release(row.second);
    t->rowParts.clear();
    for (auto& header : t->headers)
        release(header.second);
    t->headers.clear();
}

AtkObjectClass* partParentClass = nullptr;

void partInit(GTypeInstance* object, gpointer) { reinterpret_cast<PartObject*>(object)->part = new Part; }

void partFinalize(GObject* object)
{
    Part* p = partOf(object);
    for (auto& cell : p->cells)
        release(cell.second);
    // Our own state goes before the chain-up: a GObject class undoes what it added first, and its
    // parent class follows.
    delete p;
    G_OBJECT_CLASS(partParentClass)->finalize(object);
}

// The text is built anew on each call, so it follows edits in the list without any notice. ATK
// does not free the result, hence its place in the Part.
const gchar* partName(AtkObject* object)
{
    Part* p = partOf(object);
    const Table* t = p->table;
    switch (p->kind) {
    case Kind::Cell:
        p->name = cellText(t, p->row, p->column);
        break;
    case Kind::Header:
        p->name = columnTitle(t, p->column);
        break;
    case Kind::Row:
        // A row reads as its shown cells, one after the other.
        p->name.clear();
        for (int c : shownColumns(t)) {
            // Empty cells leave no stray separator: "Monday", an empty cell and "noon" read as
            // "Monday, noon".
            const std::string text = cellText(t, p->row, c);
            if (text.empty())
                continue;
            if (!p->name.empty())
                p->name += ", ";
            p->name += text;
        }
        break;
    }
    return p->name.c_str();
}

AtkObject* partParent(AtkObject* object) { return partOf(object)->parent; }

gint partChildCount(AtkObject* object)
{
    const Part* p = partOf(object);
    // Only a row in the report view has children. Cells, headers and items of the other views are
    // leaves.
    return p->kind == Kind::Row && report(p->table) && validRow(p->table, p->row)
               ? static_cast<gint>(shownColumns(p->table).size())
               : 0;
}

AtkObject* partChild(AtkObject* object, gint i)
{
    Part* p = partOf(object);
    if (p->kind != Kind::Row || !report(p->table) || !validRow(p->table, p->row))
        return nullptr;
    const std::vector<int> columns = shownColumns(p->table);
    if (i < 0 || static_cast<size_t>(i) >= columns.size())
        return nullptr;
    // The caller of ref_child gets a reference of its own, apart from the one the row holds. The
    // index counts shown columns and is turned into the list's column number here.
    return static_cast<AtkObject*>(g_object_ref(cellPart(p->table, p->row, columns[static_cast<size_t>(i)])));
}

gint partIndex(AtkObject* object)
{
    const Part* p = partOf(object);
    if (!p->table)
        return -1;
    // A row's index is its number in the list. Cells and headers give their place among the shown
    // columns, which shifts when a column before them is hidden.
    return p->kind == Kind::Row ? static_cast<gint>(p->row) : shownIndex(p->table, p->column);
}

AtkRole partRole(AtkObject* object)
{
    const Part* p = partOf(object);
    switch (p->kind) {
    case Kind::Cell:
        return ATK_ROLE_TABLE_CELL;
    case Kind::Header:
        return ATK_ROLE_TABLE_COLUMN_HEADER;
    case Kind::Row:
        break;
    }
    return report(p->table) ? ATK_ROLE_TABLE_ROW : ATK_ROLE_LIST_ITEM;
}

AtkStateSet* partStates(AtkObject* object)
{
    const Part* p = partOf(object);
    const Table* t = p->table;
    AtkStateSet* states = atk_state_set_new();
    // A header lives as long as the list does, while a row or cell must also still be below the
    // row count. A part that has gone reports the defunct state alone.
    const bool alive = t && t->list && (p->kind == Kind::Header || validRow(t, p->row));
    if (!alive) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    if (p->kind == Kind::Header) {
        if (t->list->IsShownOnScreen())
            atk_state_set_add_state(states, ATK_STATE_SHOWING);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    // A live row scrolled out of view keeps the visible state but not the showing one, which needs
    // its rectangle to meet that of the rows' window.
    if (t->list->IsShownOnScreen() && rowRect(t, p->row).Intersects(rowsRect(t)))
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (rowSelected(t, p->row))
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    if (p->kind == Kind::Row) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        // The list is asked directly, because t->focused holds what readers were last told and is
        // brought up to date only when the program is idle.
        if (p->row == t->list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) && hasKeyboard(t))
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void partExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    const Part* p = partOf(component);
    const Table* t = p->table;
    wxRect screen, parent = rowsRect(t);
    switch (p->kind) {
    case Kind::Row:
        screen = rowRect(t, p->row);
        break;
    case Kind::Cell:
        screen = rowRect(t, p->row, p->column);
        // A cell's parent is its row, so its parent coordinates count from the row's corner and
        // not from the table's.
        parent = rowRect(t, p->row);
        break;
    case Kind::Header:
        if (t && t->list) {
            // The header stands over its column, above the rows.
            const wxRect rows = rowsRect(t);
            const wxRect list = t->list->GetScreenRect();
            int left = 0;
            // Hidden columns add 0 here, so widths of 80, 0 and 120 place the header of column 2
            // at 80.
            for (int c = 0; c < p->column; ++c)
                left += t->list->GetColumnWidth(c);
            // The height is the space between the top of the list and the top of the rows: with
            // the list at 100 and the rows at 124 it is 24.
            screen = wxRect(rows.x + left, list.y, t->list->GetColumnWidth(p->column), rows.y - list.y);
        }
        break;
    }
    giveExtents(t, screen, parent, x, y, width, height, type);
}

void partComponentInit(gpointer iface, gpointer) { static_cast<AtkComponentIface*>(iface)->get_extents = partExtents; }

// Cells say where in the table they stand.
gboolean cellPosition(AtkTableCell* cell, gint* row, gint* column)
{
    const Part* p = partOf(cell);
    // Rows and headers share the class and therefore this interface too; the test of the kind
    // turns them away.
    if (p->kind != Kind::Cell || !validRow(p->table, p->row))
        return FALSE;
    if (row)
        *row = static_cast<gint>(p->row);
    if (column)
        *column = shownIndex(p->table, p->column);
    return TRUE;
}

gint cellSpan(AtkTableCell*) { return 1; }

gboolean cellRowColumnSpan(AtkTableCell* cell, gint* row, gint* column, gint* rowSpan, gint* columnSpan)
{
    if (rowSpan)
        *rowSpan = 1;
    if (columnSpan)
        *columnSpan = 1;
    return cellPosition(cell, row, column);
}

GPtrArray* cellColumnHeaders(AtkTableCell* cell)
{
    // The array unrefs its elements when it is freed, so each object put into it needs a reference
    // of its own.
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    const Part* p = partOf(cell);
    if (p->kind == Kind::Cell && p->table && report(p->table))
        g_ptr_array_add(headers, g_object_ref(headerPart(p->table, p->column)));
    return headers;
}

// No column serves as a header for the rows, and that is told by an empty array rather than a null
// one.
GPtrArray* cellRowHeaders(AtkTableCell*) { return g_ptr_array_new_with_free_func(g_object_unref); }

AtkObject* cellTable(AtkTableCell* cell)
{
    const Part* p = partOf(cell);
    return p->table ? static_cast<AtkObject*>(g_object_ref(p->table->self)) : nullptr;
}

void partCellInit(gpointer table, gpointer)
{
    auto* iface = static_cast<AtkTableCellIface*>(table);
    iface->get_position = cellPosition;
    iface->get_row_span = cellSpan;
    iface->get_column_span = cellSpan;
    iface->get_row_column_span = cellRowColumnSpan;
    iface->get_column_header_cells = cellColumnHeaders;
    iface->get_row_header_cells = cellRowHeaders;
    iface->get_table = cellTable;
}

// GObject calls this once, before the first part is made. Callbacks not set here keep the
// behaviour of AtkObject.
void partClassInit(gpointer object, gpointer)
{
    auto* klass = static_cast<PartObjectClass*>(object);
    partParentClass = static_cast<AtkObjectClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = partFinalize;
    AtkObjectClass* atk = &klass->parentClass;
    atk->get_name = partName;
    atk->get_parent = partParent;
    atk->get_n_children = partChildCount;
    atk->ref_child = partChild;
    atk->get_index_in_parent = partIndex;
    atk->get_role = partRole;
    atk->ref_state_set = partStates;
}

GType partType()
{
    // The static makes the registration happen once, as GObject refuses a second type of the same
    // name. The sizes are known when compiling because the base is a plain AtkObject, unlike the
    // base in tableType.
    static const GType type = [] {
        const GTypeInfo info = {sizeof(PartObjectClass), nullptr, nullptr,  partClassInit, nullptr, nullptr,
                                sizeof(PartObject),      0,       partInit, nullptr};
        const GType t = g_type_register_static(ATK_TYPE_OBJECT, "DorvaneListPart", &info, GTypeFlags(0));
        const GInterfaceInfo component = {partComponentInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        const GInterfaceInfo cell = {partCellInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_TABLE_CELL, &cell);
        return t;
    }();
    return type;
}

// --- The table ---

// The table's class is made at run time from the toolkit's own class for a
// widget's accessible object, whose size only the running toolkit knows:
// the table's state sits after the toolkit's part of each object.
gsize tableOffset = 0;
AtkObjectClass* tableParentClass = nullptr;

// Reads the pointer stored tableOffset bytes into the object. It is valid for objects of
// tableType() alone, which sets the offset before the first of them can exist.
Table* tableOf(gpointer object) { return *reinterpret_cast<Table**>(static_cast<char*>(object) + tableOffset); }

// Whatever a reader asks of the table marks that one is there.
Table* asked(gpointer object)
{
    // The mark is what switches follow on. Name, description, parent, index and role go through
    // tableOf instead and leave it unset.
    Table* t = tableOf(object);
    t->asked = true;
    return t;
}

void tableInit(GTypeInstance* object, gpointer)
{
    *reinterpret_cast<Table**>(reinterpret_cast<char*>(object) + tableOffset) = new Table;
}

void tableFinalize(GObject* object)
{
    Table* t = tableOf(object);
    // Parts that a reader still holds lose their pointer to the table here, so that they do not
    // reach into the deleted state.
    releaseAll(t);
    delete t;
    G_OBJECT_CLASS(tableParentClass)->finalize(object);
}

// The table is named and described as the window that shows the rows is.
const gchar* tableName(AtkObject* object)
{
    Table* t = tableOf(object);
    // A name set on the table object itself wins. Otherwise the list's own window is asked before
    // the window that shows the rows, and the first text that is not empty is taken. The result is
    // an empty string, not null, when neither has one.
    const gchar* own = tableParentClass->get_name(object);
    if (own && *own)
        return own;
    t->name.clear();
    for (AtkObject* named : {t->outer, t->container})
        if (const gchar* name = named ? atk_object_get_name(named) : nullptr; name && *name && t->name.empty())
            t->name = name;
    return t->name.c_str();
}

const gchar* tableDescription(AtkObject* object)
{
    Table* t = tableOf(object);
    t->description.clear();
    for (AtkObject* described : {t->outer, t->container})
        if (const gchar* text = described ? atk_object_get_description(described) : nullptr;
            text && *text && t->description.empty())
            t->description = text;
    return t->description.c_str();
}

AtkObject* tableParent(AtkObject* object) { return tableOf(object)->container; }

gint tableIndex(AtkObject* object)
{
    const Table* t = tableOf(object);
    if (!t->container)
        return -1;
    // The container decides the order of its children, so the table looks for itself among them.
    // Each child comes with a reference, which is given back before the next one is fetched. The
    // answer is -1 when the table is not listed.
    const gint n = atk_object_get_n_accessible_children(t->container);
    for (gint i = 0; i < n; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(t->container, i);
        const bool self = child == object;
        if (child)
            g_object_unref(child);
        if (self)
            return i;
    }
    return -1;
}

gint tableChildCount(AtkObject* object) { return static_cast<gint>(rowCount(asked(object))); }

AtkObject* tableChild(AtkObject* object, gint i)
{
    Table* t = asked(object);
    // Children are rows alone, so the child index is the row number. Headers are reached through
    // the table interface instead.
    return validRow(t, i) ? static_cast<AtkObject*>(g_object_ref(rowPart(t, i))) : nullptr;
}

AtkRole tableRole(AtkObject* object) { return report(tableOf(object)) ? ATK_ROLE_TABLE : ATK_ROLE_LIST; }

AtkStateSet* tableStates(AtkObject* object)
{
    const Table* t = asked(object);
    AtkStateSet* states = atk_state_set_new();
    if (!t->list) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    // The last of these states tells readers that children are made on demand, and that the focus
    // inside is announced by active-descendant-changed.
    for (AtkStateType s : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_FOCUSABLE,
                           ATK_STATE_MANAGES_DESCENDANTS})
        atk_state_set_add_state(states, s);
    if (t->list->IsShownOnScreen())
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (hasKeyboard(t))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    if (!t->list->HasFlag(wxLC_SINGLE_SEL))
        atk_state_set_add_state(states, ATK_STATE_MULTISELECTABLE);
    return states;
}

void tableExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    const Table* t = asked(component);
    // The table covers the window of the rows exactly. The same rectangle is therefore passed as
    // the parent's, and parent coordinates come out as (0, 0).
    giveExtents(t, rowsRect(t), rowsRect(t), x, y, width, height, type);
}

AtkObject* tableAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType type)
{
    Table* t = asked(component);
    if (!t->list)
        return nullptr;
    // Undoes giveExtents by adding the origin back to reach screen coordinates, which are then
    // turned into the list's client coordinates for the hit test.
    wxPoint point(x, y);
    if (type == ATK_XY_WINDOW)
        point += wxGetTopLevelParent(t->list)->GetScreenPosition();
    else if (type == ATK_XY_PARENT)
        point += rowsRect(t).GetPosition();
    int flags = 0;
    // Starts at -1, so that a hit without a column answers with the row itself.
    long column = -1;
    const long row = t->list->HitTest(t->list->ScreenToClient(point), flags, &column);
    if (!validRow(t, row))
        return nullptr;
    AtkObject* found = column >= 0 ? cellPart(t, row, static_cast<int>(column)) : rowPart(t, row);
    return static_cast<AtkObject*>(g_object_ref(found));
}

gboolean tableGrabFocus(AtkComponent* component)
{
    Table* t = asked(component);
    // The rows' window is set to null when the list is destroyed, and the request is then refused.
    if (!t->rows)
        return FALSE;
    t->rows->SetFocus();
    return TRUE;
}

void tableComponentInit(gpointer component, gpointer)
{
    auto* iface = static_cast<AtkComponentIface*>(component);
    iface->get_extents = tableExtents;
    iface->ref_accessible_at_point = tableAtPoint;
    iface->grab_focus = tableGrabFocus;
}

void selectRow(Table* t, long row, bool on)
{
    // The last argument limits the change to the selected state, so the focus stays where it is.
    if (validRow(t, row))
        t->list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

// The `i`th selected row, from the top; -1 where there is none.
long selectedRow(const Table* t, gint i)
{
    // Walks the selected rows from the top, so the cost grows with the index. With rows 3, 7 and 9
    // selected, index 1 passes 3 and returns 7.
    if (!t->list || i < 0)
        return -1;
    long row = -1;
    for (gint n = 0; n <= i; ++n)
        if ((row = t->list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) == -1)
            return -1;
    return row;
}

// Here the index is a child of the table, that is a row number. In selectionRef and
// selectionRemove it counts the selected rows instead.
gboolean selectionAdd(AtkSelection* selection, gint i)
{
    Table* t = asked(selection);
    if (!validRow(t, i))
        return FALSE;
    // An item of -1 addresses the whole list: the old selection is cleared before the new row is
    // set, so that one row at most is selected.
    if (t->list->HasFlag(wxLC_SINGLE_SEL))
        t->list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    selectRow(t, i, true);
    return TRUE;
}

gboolean selectionClear(AtkSelection* selection)
{
    Table* t = asked(selection);
    if (!t->list)
        return FALSE;
    // The first selected row is asked for again each time because the selection shrinks: with 3, 7
    // and 9 selected, clearing 3 makes 7 the first. Counting the index up would skip 7.
    for (long row = selectedRow(t, 0); row != -1; row = selectedRow(t, 0))
        selectRow(t, row, false);
    return TRUE;
}

AtkObject* selectionRef(AtkSelection* selection, gint i)
{
    Table* t = asked(selection);
    const long row = selectedRow(t, i);
    return row < 0 ? nullptr : static_cast<AtkObject*>(g_object_ref(rowPart(t, row)));
}

gint selectionCount(AtkSelection* selection)
{
    const Table* t = asked(selection);
    return t->list ? t->list->GetSelectedItemCount() : 0;
}

gboolean selectionHas(AtkSelection* selection, gint i) { return rowSelected(asked(selection), i); }

gboolean selectionRemove(AtkSelection* selection, gint i)
{
    Table* t = asked(selection);
    const long row = selectedRow(t, i);
    if (row < 0)
        return FALSE;
    selectRow(t, row, false);
    return TRUE;
}

gboolean selectionAll(AtkSelection* selection)
{
    Table* t = asked(selection);
    // Selecting everything makes no sense in a list that allows one selected row, and the refusal
    // tells the reader so.
    if (!t->list || t->list->HasFlag(wxLC_SINGLE_SEL))
        return FALSE;
    t->list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return TRUE;
}

void tableSelectionInit(gpointer selection, gpointer)
{
    auto* iface = static_cast<AtkSelectionIface*>(selection);
    iface->add_selection = selectionAdd;
    iface->clear_selection = selectionClear;
    iface->ref_selection = selectionRef;
    iface->get_selection_count = selectionCount;
    iface->is_child_selected = selectionHas;
    iface->remove_selection = selectionRemove;
    iface->select_all_selection = selectionAll;
}

// Turns a reader's column, which counts the shown columns, into the list's own number. With
// columns 0 and 2 shown, 1 gives 2, and 2 is out of range and gives -1.
int shownColumnAt(const Table* t, gint column)
{
    const std::vector<int> columns = shownColumns(t);
    return column >= 0 && static_cast<size_t>(column) < columns.size() ? columns[static_cast<size_t>(column)] : -1;
}

AtkObject* tableAt(AtkTable* table, gint row, gint column)
{
    Table* t = asked(table);
    const int c = shownColumnAt(t, column);
    return c >= 0 && validRow(t, row) ? static_cast<AtkObject*>(g_object_ref(cellPart(t, row, c))) : nullptr;
}

gint tableColumns(AtkTable* table) { return static_cast<gint>(shownColumns(asked(table)).size()); }

// Counts cells row by row over the shown columns. With 3 of them, row 4 and column 1 make 4 * 3 +
// 1 = 13, and back again 13 / 3 is 4 and 13 % 3 is 1. The numbers change meaning when a column is
// hidden or shown.
gint tableIndexAt(AtkTable* table, gint row, gint column) { return row * tableColumns(table) + column; }

gint tableRowAt(AtkTable* table, gint index)
{
    const gint n = tableColumns(table);
    // With no column shown there is no cell to point at, and the test also keeps the division from
    // having a zero divisor.
    return n > 0 ? index / n : -1;
}

gint tableColumnAt(AtkTable* table, gint index)
{
    const gint n = tableColumns(table);
    return n > 0 ? index % n : -1;
}

gint tableRows(AtkTable* table) { return static_cast<gint>(rowCount(asked(table))); }

gint tableExtent(AtkTable*, gint, gint) { return 1; }

AtkObject* tableHeader(AtkTable* table, gint column)
{
    Table* t = asked(table);
    const int c = shownColumnAt(t, column);
    // ATK takes a column header without ownership, unlike the result of ref_at, so no reference is
    // added here.
    return c >= 0 && report(t) ? headerPart(t, c) : nullptr;
}

const gchar* tableColumnDescription(AtkTable* table, gint column)
{
    AtkObject* header = tableHeader(table, column);
    return header ? atk_object_get_name(header) : nullptr;
}

gint tableSelectedRows(AtkTable* table, gint** selected)
{
    const Table* t = asked(table);
    std::vector<gint> rows;
    if (t->list)
        for (long row = t->list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = t->list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(static_cast<gint>(row));
    // The caller may pass null when it wants only the count. Otherwise it receives an array from
    // GLib's allocator to free with g_free, or null when no row is selected.
    if (selected) {
        *selected = rows.empty() ? nullptr : g_new(gint, rows.size());
        std::copy(rows.begin(), rows.end(), *selected ? *selected : nullptr);
    }
    return static_cast<gint>(rows.size());
}

gint tableSelectedColumns(AtkTable*, gint** selected)
{
    // The list selects whole rows, so there are no selected columns to hand out.
    if (selected)
        *selected = nullptr;
    return 0;
}

gboolean tableRowSelected(AtkTable* table, gint row) { return rowSelected(asked(table), row); }

// A cell counts as selected when its row is, whatever its column.
gboolean tableCellSelected(AtkTable* table, gint row, gint) { return rowSelected(asked(table), row); }

gboolean tableColumnSelected(AtkTable*, gint) { return FALSE; }

// The cast holds because the same object carries both the table and the selection interface. In a
// list for single selection this replaces the selected row.
gboolean tableSelectRow(AtkTable* table, gint row) { return selectionAdd(reinterpret_cast<AtkSelection*>(table), row); }

gboolean tableUnselectRow(AtkTable* table, gint row)
{
    Table* t = asked(table);
    // Takes a row number, where selectionRemove takes a place among the selected rows. A row that
    // is not selected is refused.
    if (!rowSelected(t, row))
        return FALSE;
    selectRow(t, row, false);
    return TRUE;
}

void tableTableInit(gpointer table, gpointer)
{
    auto* iface = static_cast<AtkTableIface*>(table);
    iface->ref_at = tableAt;
    iface->get_index_at = tableIndexAt;
    iface->get_row_at_index = tableRowAt;
    iface->get_column_at_index = tableColumnAt;
    iface->get_n_columns = tableColumns;
    iface->get_n_rows = tableRows;
    iface->get_column_extent_at = tableExtent;
    iface->get_row_extent_at = tableExtent;
    iface->get_column_header = tableHeader;
    iface->get_column_description = tableColumnDescription;
    iface->get_selected_rows = tableSelectedRows;
    iface->get_selected_columns = tableSelectedColumns;
    iface->is_row_selected = tableRowSelected;
    iface->is_selected = tableCellSelected;
    iface->is_column_selected = tableColumnSelected;
    iface->add_row_selection = tableSelectRow;
    iface->remove_row_selection = tableUnselectRow;
}

void tableClassInit(gpointer klass, gpointer)
{
    // Needed before any object is used: tableName asks the parent class for a name, and
    // tableFinalize chains up through it.
    tableParentClass = static_cast<AtkObjectClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = tableFinalize;
    // The class structure is the toolkit's larger one, but it begins with AtkObjectClass, which is
    // all that is written here.
    auto* atk = static_cast<AtkObjectClass*>(klass);
    atk->get_name = tableName;
    atk->get_description = tableDescription;
    atk->get_parent = tableParent;
    atk->get_index_in_parent = tableIndex;
    atk->get_n_children = tableChildCount;
    atk->ref_child = tableChild;
    atk->get_role = tableRole;
    atk->ref_state_set = tableStates;
}

GType tableType()
{
    static const GType type = [] {
        const GType parent = toolkit().widgetAccessibleType();
        GTypeQuery query;
        g_type_query(parent, &query);
        // The query leaves the type at 0 when it knows nothing of the parent. The 0 returned then
        // passes through hostType and makes describeAsTable give up.
        if (query.type == 0)
            return GType(0);
        // Rounds the parent's size up to the alignment of a pointer: with an alignment of 8, a
        // size of 44 gives (44 + 7) / 8 * 8 = 48. The instance size below adds room for that one
        // pointer.
        tableOffset = (query.instance_size + alignof(Table*) - 1) / alignof(Table*) * alignof(Table*);
        const GTypeInfo info = {static_cast<guint16>(query.class_size),
                                nullptr,
                                nullptr,
                                tableClassInit,
                                nullptr,
                                nullptr,
                                static_cast<guint16>(tableOffset + sizeof(Table*)),
                                0,
                                tableInit,
                                nullptr};
        const GType t = g_type_register_static(parent, "DorvaneListTable", &info, GTypeFlags(0));
        const GInterfaceInfo component = {tableComponentInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        const GInterfaceInfo selection = {tableSelectionInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_SELECTION, &selection);
        const GInterfaceInfo table = {tableTableInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_TABLE, &table);
        return t;
    }();
    return type;
}

// The widget, drawing nothing, that carries the table: a plain widget whose class
// makes the table its accessible object.
void hostClassInit(gpointer klass, gpointer) { toolkit().setAccessibleType(klass, tableType()); }

// Makes the host use its parent's drawing window instead of one of its own. GTK expects this to be
// set while the widget is being initialised.
void hostInit(GTypeInstance* widget, gpointer) { toolkit().setHasWindow(widget, FALSE); }

GType hostType()
{
    static const GType type = [] {
        // The table's type has to exist first, because hostClassInit hands it to the toolkit as
        // the accessible type of this class.
        if (!tableType())
            return GType(0);
        const GType parent = toolkit().widgetType();
        GTypeQuery query;
        g_type_query(parent, &query);
        if (query.type == 0)
            return GType(0);
        const GTypeInfo info = {
            static_cast<guint16>(query.class_size),    nullptr, nullptr,  hostClassInit, nullptr, nullptr,
            static_cast<guint16>(query.instance_size), 0,       hostInit, nullptr};
        return g_type_register_static(parent, "DorvaneListTableHost", &info, GTypeFlags(0));
    }();
    return type;
}

// --- Following the list ---

// The tables of the lists described, by their list.
std::map<const wxListCtrl*, Table*>& tables()
{
    // Lets tableRowsShownAnew find a table by its list. The destroy handler removes the entry, so
    // that no key points to a deleted list.
    static std::map<const wxListCtrl*, Table*> byList;
    return byList;
}

// Tells readers what changed since they were last told: the rows, the
// focused row and the selection. Runs when the program is idle, and only
// once a reader has asked something.
void follow(Table* t)
{
    if (!t->asked || !t->list)
        return;
    // The count is dealt with first, so that rows past the end are gone before the focused row is
    // looked up among the parts.
    const long count = rowCount(t);
    if (count != t->count) {
        if (t->count >= 0) {
            dropRowsPast(t, count);
            g_signal_emit_by_name(t->self, "model-changed");
            g_signal_emit_by_name(t->self, "visible-data-changed");
        }
        t->count = count;
    }
    const long focused = t->list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const bool keyboard = hasKeyboard(t);
    if (focused != t->focused || keyboard != t->keyboard) {
        // Looked up under the old number, before that is overwritten. The row is told that it lost
        // the focus only if it was told earlier that it had it.
        auto before = t->rowParts.find(t->focused);
        if (before != t->rowParts.end() && t->keyboard)
            atk_object_notify_state_change(before->second, ATK_STATE_FOCUSED, FALSE);
        // Stored before rowPart is called, since a full cache is emptied of all rows but this one.
        t->focused = focused;
        t->keyboard = keyboard;
        // While the keyboard is elsewhere no row is announced; the change of t->keyboard brings
        // the announcement once the focus comes back.
        if (keyboard && validRow(t, focused)) {
            AtkObject* row = rowPart(t, focused);
            g_signal_emit_by_name(t->self, "active-descendant-changed", row);
            atk_object_notify_state_change(row, ATK_STATE_FOCUSED, TRUE);
        }
    }
    const int selected = t->list->GetSelectedItemCount();
    if (selected != t->selected || t->selectionMoved) {
        t->selected = selected;
        t->selectionMoved = false;
        g_signal_emit_by_name(t->self, "selection-changed");
        // Only the focused row gets a state change of its own, and only if a reader has had its
        // object. For other rows the signal above has to do.
        auto row = t->rowParts.find(focused);
        if (row != t->rowParts.end())
            atk_object_notify_state_change(row->second, ATK_STATE_SELECTED, rowSelected(t, focused));
    }
}

} // namespace

void describeAsTable(wxListCtrl* list, std::function<wxString(long, long)> cellText)
{
    const Toolkit& gtk = toolkit();
    // The order matters: hostType registers classes through the functions that complete() has just
    // found present.
    if (!list || bridgeOff() || !gtk.complete() || !hostType())
        return;
    // The rows are drawn, and the keyboard taken, by a window inside the list.
    wxWindow* rows = list->GetTargetWindow();
    if (!rows)
        return;
    // New children go into this inner widget, and gtk_fixed_put works on a GtkFixed alone, hence
    // the check of its type.
    Widget pizza = rows->GetConnectWidget();
    if (!pizza || !g_type_check_instance_is_a(static_cast<GTypeInstance*>(pizza), gtk.fixedType()))
        return;
    // A new widget starts with a floating reference, which the container takes over when the host
    // is put into it. The host is then destroyed together with the list's window.
    Widget host = g_object_new(hostType(), nullptr);
    gtk.put(pizza, host, 0, 0);
    // Shown, though it draws nothing and has no size: the list window lays
    // out every child it holds as it scrolls, and the toolkit refuses to lay
    // out one that is hidden.
    gtk.show(host);
    // Asking for the accessible object creates it, which runs tableInit and with it makes the
    // Table that is filled in below.
    AtkObject* self = gtk.accessibleOf(host);
    // tableOf reads at an offset that exists only in our own type, so an accessible object of
    // another class must not get past this line.
    if (!self || !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(self), tableType()))
        return;
    Table* t = tableOf(self);
    tables()[list] = t;
    t->list = list;
    t->cellText = std::move(cellText);
    t->rows = rows;
    t->self = self;
    t->container = gtk.accessibleOf(pizza);
    if (Widget handle = list->GetHandle())
        t->outer = gtk.accessibleOf(handle);

    // The event is skipped so that the list's own idle work still runs.
    list->Bind(wxEVT_IDLE, [t](wxIdleEvent& event) {
        follow(t);
        event.Skip();
    });
    // Only sets a mark. The signal waits for the idle pass, so a burst of selection events reaches
    // readers as one change.
    auto moved = [t](wxListEvent& event) {
        t->selectionMoved = true;
        event.Skip();
    };
    list->Bind(wxEVT_LIST_ITEM_SELECTED, moved);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, moved);
    // The table outlives the list while the toolkit tears its widgets down.
    list->Bind(wxEVT_DESTROY, [t, list](wxWindowDestroyEvent& event) {
        // Destroy events of child windows travel up to the list as well, and those must not take
        // the table apart.
        if (event.GetEventObject() == list) {
            tables().erase(list);
            // Readers may still hold the table and its parts. With the parts released and the
            // pointers null, later questions are answered as defunct or empty instead of reaching
            // the destroyed list.
            releaseAll(t);
            t->list = nullptr;
            t->rows = nullptr;
            t->container = nullptr;
            t->outer = nullptr;
        }
        event.Skip();
    });
}

// For rows whose content was replaced. Parts are tied to row numbers, so a reader would otherwise
// take the object of an old row for the new one, and follow notices nothing when the count stays
// the same.
void tableRowsShownAnew(wxListCtrl* list)
{
    const auto found = tables().find(list);
    if (found == tables().end() || !found->second->asked)
        return;
    Table* t = found->second;
    for (auto& row : t->rowParts) {
        atk_object_notify_state_change(row.second, ATK_STATE_DEFUNCT, TRUE);
        release(row.second);
    }
    t->rowParts.clear();
    // Makes the next pass of follow treat the focused row as newly focused and announce it again
    // while the rows have the keyboard.
    t->focused = -1;
    // Recorded here so that follow does not announce the same change of rows a second time.
    t->count = rowCount(t);
    g_signal_emit_by_name(t->self, "model-changed");
    g_signal_emit_by_name(t->self, "visible-data-changed");
}

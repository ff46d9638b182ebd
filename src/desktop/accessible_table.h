// What a screen reader reads of the toolkit's own list control, which says
// nothing of its rows on the accessibility bus: the list in report view as a
// table of its rows, a cell per shown column with the text the cell shows and
// the column titles as headers; in the other views a list of its items. The
// focused row and the selection are followed as they change.
#pragma once

#include <wx/string.h>

#include <functional>

class wxListCtrl;

// Puts `list` on the accessibility bus as the table (or list) it shows.
// Rows and cells are made only when a screen reader asks for them, so a list
// of any length costs the same; where no reader asks, nothing is followed,
// and without the toolkit's bridge to the bus nothing is made at all. The
// table takes the name and description of the window that shows the rows.
// `cellText` gives a cell's whole text where the list paints a shortened one
// (row, column); without it the list's own item text is read.
void describeAsTable(wxListCtrl* list, std::function<wxString(long, long)> cellText = {});

// Tells readers that `list` shows its rows anew (sorted, filtered, another
// store): the rows they hold have gone, and the table has new ones.
void tableRowsShownAnew(wxListCtrl* list);

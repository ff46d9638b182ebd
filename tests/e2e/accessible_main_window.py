import subprocess
import sys
import time

import pyatspi

from accessibility import application, dump, find_all, wait_for

pid, window = int(sys.argv[1]), sys.argv[2]
app = application(pid)
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


frames = find_all(app, role="frame")
check("the main window is named by its title", [f.name for f in frames] == ["Dorvane"])

# Each tool by its menu label, in the bar's order.
tools = ["New", "Open", "Save", "Sync Now", "Print...", "Cut", "Copy", "Paste", "Undo", "Redo", "Find...",
         "Add New...", "Edit...", "Remove Selected", "Remove All", "Send mail", "Visit Web Page"]
bars = find_all(app, role="tool bar")
check("one tool bar", len(bars) == 1)
if bars:
    check("every tool is named by its menu item",
          [b.name for b in find_all(bars[0], role="push button")] == tools)

check("the search box is named by its label", len(find_all(app, role="text", name="Search")) == 1)

# The window with the rows has the keyboard; both it and the list say what
# the list shows.
lists = [o for o in find_all(app, name="Contacts") if o.getRoleName() != "menu"]
check("the list and its rows are named", len(lists) >= 2)
check("the list tells how many contacts it shows",
      all(o.description == "30 Contacts" for o in lists))

# A click on the first row gives it the focus: the description reads its cells.
if lists:
    box = lists[-1].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + 40), str(box.y + 8), "click", "1"], check=True)
first = "30 Contacts; row 1: Name: Andersen Mia, Home Phone: +45 33 55 50 12, Cell Phone: +45 20 55 50 99, "
check("the focused row's cells are read",
      lists and wait_for(lambda: all(o.description.startswith(first) for o in lists)))

# The rows as a table: a row per contact, a cell per shown column holding
# what the cell shows, the columns' titles as headers.
tables = [t for t in find_all(app, role="table") if t.name == "Contacts"]
check("the contacts are one table", len(tables) == 1)
table = tables[0].queryTable() if tables else None
if table:
    check("a row per contact", table.nRows == 30 and tables[0].childCount == 30)
    headers = [table.getColumnHeader(c).name for c in range(table.nColumns)]
    check("the shown columns' titles head the table: %s" % headers,
          headers[:3] == ["Name", "Home Phone", "Cell Phone"] and
          {"Web Page", "E-mail", "Alternate E-Mail", "Address", "City", "Country"} <= set(headers))
    row = tables[0].getChildAtIndex(0)
    cells = [row.getChildAtIndex(c).name for c in range(row.childCount)]
    check("the first row's cells are its contact's: %s" % cells,
          row.getRoleName() == "table row" and cells == [table.getAccessibleAt(0, c).name for c in range(table.nColumns)]
          and cells[:3] == ["Andersen Mia", "+45 33 55 50 12", "+45 20 55 50 99"] and "Danmark" in cells)


def row_index(obj):
    try:
        return obj.getIndexInParent()
    except Exception:
        return -1


# The description follows the focus down the list, and a screen reader
# hears the focus move to the next row and the selection change.
heard = []


def hear(event):
    data = event.any_data if event.type.startswith("object:active-descendant") else None
    heard.append((event.type, event.source.getRoleName(), row_index(event.source), event.detail1,
                  row_index(data) if data is not None else None))


def press_down():
    subprocess.run(["xdotool", "key", "Down"], check=True)
    return False


from gi.repository import GLib  # noqa: E402

events = ["object:active-descendant-changed", "object:state-changed:focused", "object:selection-changed"]
pyatspi.Registry.registerEventListener(hear, *events)
GLib.timeout_add(500, press_down)
GLib.timeout_add(3000, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
pyatspi.Registry.deregisterEventListener(hear, *events)
check("the next row is read when it takes the focus",
      lists and wait_for(lambda: lists[-1].description.startswith("30 Contacts; row 2: Name: ")))
check("the focus is heard moving to the second row: %s" % heard,
      any(h[0] == "object:active-descendant-changed" and h[1] == "table" and h[4] == 1 for h in heard) and
      any(h[0] == "object:state-changed:focused" and h[1] == "table row" and h[2] == 1 and h[3] == 1 for h in heard))
check("the selection is heard changing: %s" % heard,
      any(h[0] == "object:selection-changed" and h[1] == "table" for h in heard))
if tables:
    selection = tables[0].querySelection()
    check("the second row alone is selected",
          selection.nSelectedChildren == 1 and selection.getSelectedChild(0).getIndexInParent() == 1)
    states = tables[0].getChildAtIndex(1).getState()
    check("the second row is focused and selected",
          states.contains(pyatspi.STATE_FOCUSED) and states.contains(pyatspi.STATE_SELECTED))

    # A click on the Name header sorts the other way: the rows a reader held
    # have gone, and the first row now holds the last name.
    held = tables[0].getChildAtIndex(0)
    box = tables[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + 40), str(box.y - 10), "click", "1"], check=True)
    check("a row held across a sort is gone",
          wait_for(lambda: held.getState().contains(pyatspi.STATE_DEFUNCT)))
    first = tables[0].queryTable().getAccessibleAt(0, 0).name
    check("the first row after the sort is the last by name: %s" % first,
          first != "Andersen Mia" and tables[0].queryTable().nRows == 30)
    # The sort is a step of its own: taken back, the file is as opened.
    subprocess.run(["xdotool", "key", "ctrl+z"], check=True)
    check("the sort is taken back",
          wait_for(lambda: tables[0].queryTable().getAccessibleAt(0, 0).name == "Andersen Mia"))

# Find Duplicates, opened from the keyboard (Alt+E, D): its two lists are named.
subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+e"], check=True)
time.sleep(0.5)
subprocess.run(["xdotool", "key", "d"], check=True)
dialog = wait_for(lambda: [d for d in find_all(app, role="frame") if d.name == "Find Duplicates"])
check("Find Duplicates opens from the keyboard", dialog)
if dialog:
    named = {o.name for o in find_all(dialog[0]) if o.name}
    for name in ("Groups of duplicates", "Contacts in this group"):
        check("the duplicates dialog names its list " + name, name in named)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for(lambda: not [d for d in find_all(app, role="frame") if d.name == "Find Duplicates"])

if failures:
    print("\n".join(failures))
    print(dump(app))
    sys.exit(1)
print("the main window reads as it shows")

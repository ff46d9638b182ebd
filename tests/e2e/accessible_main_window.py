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
# The description follows the focus down the list.
subprocess.run(["xdotool", "key", "Down"], check=True)
check("the next row is read when it takes the focus",
      lists and wait_for(lambda: lists[-1].description.startswith("30 Contacts; row 2: Name: ")))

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

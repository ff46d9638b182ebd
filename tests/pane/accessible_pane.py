import subprocess
import sys

import pyatspi

from accessibility import application, dump, find_all, wait_for

app = application(int(sys.argv[1]))
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


# The pane and the window inside it that scrolls; the View menu's item has the name too.
panes = [o for o in find_all(app, name="Contact Pane") if "menu" not in o.getRoleName()]
check("the pane is named", panes)
lists = [o for o in find_all(app, name="Contacts") if o.getRoleName() != "menu"]
check("the list is there", lists)
if panes and lists:
    check("it says that no contact is selected",
          wait_for(lambda: find_all(panes[-1], name="No contact is selected.")))
    box = lists[-1].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + 40), str(box.y + 8), "click", "1"], check=True)
    # The first contact of the sample file, by name.
    expected = ["Home Phone: +45 33 55 50 12", "Cell Phone: +45 20 55 50 99"]
    check("its links are named by label and value",
          wait_for(lambda: all(find_all(panes[-1], name=name) for name in expected)))

if failures:
    print("\n".join(failures))
    print(dump(app))
    sys.exit(1)
print("the contact pane reads as it shows")

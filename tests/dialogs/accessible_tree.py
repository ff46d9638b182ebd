#!/usr/bin/python3
"""Prints what a screen reader finds in the windows of the process PID: one
line per object, with its window's name, role, name and the names of the
labels it is labelled by, tab-separated. Given a second argument, writes
there what it reads of each table and list with items: a line with its
window, role, name, number of rows, column headers and selected rows, then
a line per row with the texts of its cells (headers, rows and cells each
joined by "|")."""
import sys

import pyatspi


def labels_of(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return ",".join(names)


def walk(obj, window, depth=0):
    if obj is None or depth > 12:
        return
    print("\t".join([window, obj.getRoleName(), obj.name or "", labels_of(obj)]))
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), window, depth + 1)


def cells_of(table, obj, row):
    if table is None:
        return [obj.getChildAtIndex(row).name]
    return [table.getAccessibleAt(row, c).name for c in range(table.nColumns)]


def describe_lists(obj, window, out, depth=0):
    if obj is None or depth > 12:
        return
    role = obj.getRoleName()
    if role in ("table", "list") and obj.childCount > 0:
        try:
            table = obj.queryTable()
        except NotImplementedError:
            table = None
        rows = table.nRows if table else obj.childCount
        headers = [table.getColumnHeader(c).name for c in range(table.nColumns)] if role == "table" else []
        selected = table.getSelectedRows() if table else []
        print("\t".join([window, role, obj.name or "", str(rows), "|".join(headers),
                         ",".join(str(r) for r in selected)]), file=out)
        for r in range(min(rows, 20)):
            print("\t".join([window, obj.name or "", str(r), "|".join(cells_of(table, obj, r))]), file=out)
        return
    for i in range(obj.childCount):
        describe_lists(obj.getChildAtIndex(i), window, out, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is None or application.get_process_id() != pid:
            continue
        for j in range(application.childCount):
            window = application.getChildAtIndex(j)
            walk(window, window.name or "")
        if len(sys.argv) > 2:
            with open(sys.argv[2], "w") as out:
                for j in range(application.childCount):
                    window = application.getChildAtIndex(j)
                    describe_lists(window, window.name or "", out)
        return 0
    print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
    return 1


sys.exit(main())

#!/usr/bin/python3
"""Prints what a screen reader finds in the windows of the process PID: one
line per object, with its window's name, role, name and the names of the
labels it is labelled by, tab-separated."""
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
        return 0
    print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
    return 1


sys.exit(main())

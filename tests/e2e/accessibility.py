"""Reading a running program as a screen reader does, on the accessibility bus."""
import time

import pyatspi


def application(pid, seconds=15):
    """The accessible application of process `pid`, once it shows a window."""
    end = time.time() + seconds
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went meanwhile
                pass
        time.sleep(0.2)
    raise SystemExit("process %d never showed up on the accessibility bus" % pid)


def walk(node, depth=0):
    """Every object under `node`, itself first, with its depth."""
    yield depth, node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find_all(node, role=None, name=None):
    return [o for _, o in walk(node)
            if (role is None or o.getRoleName() == role) and (name is None or o.name == name)]


def wait_for(check, seconds=10):
    """Waits until check() is true; its last value."""
    end = time.time() + seconds
    while True:
        value = check()
        if value or time.time() > end:
            return value
        time.sleep(0.1)


def dump(node):
    return "\n".join("  " * d + "%s %r %r" % (o.getRoleName(), o.name, o.description) for d, o in walk(node))

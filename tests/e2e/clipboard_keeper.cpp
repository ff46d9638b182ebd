// A minimal clipboard manager for the end-to-end test of copies outliving
// the program: it owns CLIPBOARD_MANAGER, answers a program's request to
// save its clipboard (SAVE_TARGETS) by fetching the targets it names, and
// then, once that program is gone, serves those targets as the clipboard's owner. Only what the test
// needs: no INCR transfers, one saved clipboard at a time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

Display* display;
Window window;
// `incoming` is the property on our own window where fetched data arrives. Every fetch uses it, so
// one must be read before the next is asked for.
Atom clipboard, manager, saveTargets, targetsAtom, multiple, timestamp, incoming;
// The bytes fetched for each target. While this is empty, main() does not take over the clipboard.
std::map<Atom, std::vector<unsigned char>> saved;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

// Waits for the SelectionNotify answering our request, skipping other events.
bool awaitNotify(Atom target, XEvent& ev)
{
    // Gives up after five seconds, so an owner that does not answer cannot hold up the keeper for
    // good.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;) {
        // Takes just SelectionNotify events off the queue and leaves the others for main(). A
        // notify for another target, such as a late answer to an earlier request, is dropped.
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &ev) && ev.xselection.target == target)
            return ev.xselection.property != None;
        XFlush(display);
        struct timespec ts = {0, 2000000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

std::vector<unsigned char> readProperty(Window w, Atom property, Atom* type = nullptr)
{
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    // True deletes the property once it has been read to its end, which leaves it free for the
    // next transfer. The length is counted in units of four bytes, so up to 64 MiB are read.
    if (XGetWindowProperty(display, w, property, 0, 1 << 24, True, AnyPropertyType, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands over 32-bit items as longs, which take eight bytes on 64-bit Linux: three
        // atoms are then 24 bytes, not 12. Callers can therefore divide the size by sizeof(Atom).
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        out.assign(data, data + count * unit);
        XFree(data);
    }
    if (type)
        *type = actualType;
    return out;
}

void saveClipboard(const XSelectionRequestEvent& request)
{
    // The targets the program wants kept, listed on its window; none listed: ask for them all.
    std::vector<Atom> targets;
    if (request.property != None) {
        const auto list = readProperty(request.requestor, request.property);
        const Atom* atoms = reinterpret_cast<const Atom*>(list.data());
        targets.assign(atoms, atoms + list.size() / sizeof(Atom));
    }
    XEvent ev;
    if (targets.empty()) {
        XConvertSelection(display, clipboard, targetsAtom, incoming, window, CurrentTime);
        if (awaitNotify(targetsAtom, ev)) {
            const auto list = readProperty(window, incoming);
            const Atom* atoms = reinterpret_cast<const Atom*>(list.data());
            targets.assign(atoms, atoms + list.size() / sizeof(Atom));
        }
    }
    // The old copy goes before the new one is fetched, so targets of two different copies are
    // never mixed.
    saved.clear();
    for (Atom target : targets) {
        // These describe or control a transfer and hold no clipboard data; serve() makes its own
        // answer to TARGETS.
        if (target == targetsAtom || target == multiple || target == timestamp || target == saveTargets)
            continue;
        XConvertSelection(display, clipboard, target, incoming, window, CurrentTime);
        if (awaitNotify(target, ev))
            saved[target] = readProperty(window, incoming);
    }
    std::printf("saved %zu targets\n", saved.size());
    // Flushed at once, because output to a pipe is buffered and whoever waits for the line would
    // not see it.
    std::fflush(stdout);
}

void answer(const XSelectionRequestEvent& request, bool ok)
{
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    // None tells the requestor that it was refused. On success the data must already be in the
    // property, as the requestor may read it as soon as this event arrives.
    reply.xselection.property = ok ? request.property : None;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, 0, &reply);
}

void serve(const XSelectionRequestEvent& request)
{
    if (request.target == targetsAtom) {
        // TARGETS can be asked for as well, so it lists itself before the saved ones.
        std::vector<Atom> list{targetsAtom};
        for (const auto& entry : saved)
            list.push_back(entry.first);
        XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
        answer(request, true);
        return;
    }
    const auto found = saved.find(request.target);
    if (found == saved.end()) {
        answer(request, false);
        return;
    }
    XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                    found->second.data(), static_cast<int>(found->second.size()));
    answer(request, true);
}

} // namespace

int main()
{
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 2;
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = atom("CLIPBOARD");
    manager = atom("CLIPBOARD_MANAGER");
    saveTargets = atom("SAVE_TARGETS");
    targetsAtom = atom("TARGETS");
    multiple = atom("MULTIPLE");
    timestamp = atom("TIMESTAMP");
    incoming = atom("KEEPER_INCOMING");
    XSetSelectionOwner(display, manager, window, CurrentTime);
    // XSetSelectionOwner reports no failure, so asking for the owner is the way to learn whether
    // the claim worked.
    if (XGetSelectionOwner(display, manager) != window) {
        std::printf("the clipboard manager's selection stayed with another client\n");
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        // Once the program that owned the clipboard is gone, the saved copy takes its place.
        if (!saved.empty() && XGetSelectionOwner(display, clipboard) == None) {
            XSetSelectionOwner(display, clipboard, window, CurrentTime);
            std::printf("serving\n");
            std::fflush(stdout);
        }
        // XNextEvent would block, and the owner's disappearance sends no event here. Looking every
        // 20 milliseconds lets the check above run even when nothing arrives.
        if (!XPending(display)) {
            struct timespec ts = {0, 20000000};
            nanosleep(&ts, nullptr);
            continue;
        }
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = ev.xselectionrequest;
        if (request.selection == manager && request.target == saveTargets) {
            // Saving comes before the answer, since the answer tells the program that it may exit,
            // and its data can be fetched only while it still runs.
            saveClipboard(request);
            answer(request, true);
        } else if (request.selection == manager && request.target == targetsAtom) {
            Atom list[] = {targetsAtom, saveTargets};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 2);
            answer(request, true);
        } else if (request.selection == clipboard) {
            serve(request);
        } else {
            answer(request, false);
        }
    }
}

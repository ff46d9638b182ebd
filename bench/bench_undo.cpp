// Speed and memory of undo at 100,000 contacts: the undo of a Remove All to
// the painted list (floor: reading the same file), the undo and redo of one
// edit (floor: People_sort alone), and the memory a step of 10,000 removed
// contacts holds. Needs a display (make bench runs it under Xvfb).
#include "MyList.h"
#include "bench_timing.h"
#include "contactfile.h"
#include "contacts_gen.h"
#include "fileio.h"
#include "history.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

#include <wx/log.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

const int n = 100000;

void paint(wxWindow* window)
{
    window->Update();
    wxTheApp->Yield(true);
}

size_t heapInUse() { return mallinfo2().uordblks; }

// The file opened as the program does, with a fresh history.
void open(const std::string& path, MyList* list, wxWindow* window)
{
    history().startFresh(true);
    fOpen(path);
    list->refreshItems();
    history().markSaved();
    history().startFresh(true);
    paint(window);
}

void benchRemoveAll(const std::string& path, MyList* list, wxWindow* window)
{
    Runs floor, undo;
    for (int r = 0; r < 5; ++r) {
        open(path, list, window);
        list->removeAll();
        paint(window);
        undo.add(timeOnce([&] {
            history().Undo();
            paint(window);
        }));
        history().startFresh(true);
        People_clear();
        floor.add(timeOnce([&] { loadContactFile(path); }));
    }
    report("  undo of Remove All, painted", n, undo, floor, 0);
    reportTarget("undo of Remove All", undo, 150);
}

void benchEdit(const std::string& path, MyList* list, wxWindow* window)
{
    open(path, list, window);
    Runs floor, undo, redo;
    for (int r = 0; r < 5; ++r) {
        const int index = n / 3 + r;
        const Person before = *People.records[static_cast<size_t>(index)];
        People_setLname(r % 2 ? "Aaron" : "Zimmer", index);
        history().edited(index, before);
        paint(window);
        undo.add(timeOnce([&] {
            history().Undo();
            paint(window);
        }));
        redo.add(timeOnce([&] {
            history().Redo();
            paint(window);
        }));
        floor.add(timeOnce([] { People_sort(People_getSort(), People_getAsc()); }));
    }
    report("  undo of one edit, painted", n, undo, floor, 0);
    report("  redo of one edit, painted", n, redo, floor, 0);
    reportTarget("undo", undo, 50);
    reportTarget("redo", redo, 50);
}

// What a step of 10,000 removed contacts keeps: measured as the heap it
// gives back when the history forgets it.
void benchMemory(const std::string& path, MyList* list, wxWindow* window)
{
    for (bool typed : {false, true}) {
        if (typed) {
            history().startFresh(true);
            fillStore(n); // contacts with text of their own, as typed or edited
            list->refreshItems();
        } else {
            open(path, list, window);
        }
        std::vector<int> positions;
        for (int i = 0; i < n; i += 10)
            positions.push_back(i);
        history().remove(positions, StoreAction::Remove);
        const size_t bookkept = history().currentStepBytes();
        const size_t held = heapInUse();
        history().startFresh(true);
        const size_t freed = held - heapInUse();
        std::printf("  a step of %zu removed contacts %s: %.2f MiB (%.0f bytes a contact; %.2f MiB of it "
                    "their places and records, the rest text they own and the allocator's share)\n",
                    positions.size(), typed ? "typed or edited" : "read from a file", freed / 1048576.0,
                    static_cast<double>(freed) / static_cast<double>(positions.size()), bookkept / 1048576.0);
    }
}

} // namespace

int main()
{
    int argc = 1;
    char name[] = "bench_undo";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    DorvaneApp* app = getApp();
    app->initState();
    char tmpl[] = "/tmp/dorvane-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/undo.dvn";
    fillStore(n);
    saveContactFile(path);

    Mainwnd* window = app->createMainWindow();
    window->Show();
    paint(window);
    MyList* list = window->contactList();
    std::printf("Undo and redo (sizes in contacts)\n");
    benchRemoveAll(path, list, window);
    benchEdit(path, list, window);
    benchMemory(path, list, window);

    window->Destroy();
    wxTheApp->Yield(true);
    std::system(("rm -rf '" + dir + "'").c_str());
    app->releaseState();
    wxEntryCleanup();
    return 0;
}

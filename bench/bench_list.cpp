// Speed of the contact list in the main window: opening a file to a painted
// window, showing an edit, a quick-search keystroke and a click on every
// column's header (each until its rows are painted), and a save right after
// a sort, each against a floor measured in the same run (the file reader,
// People_sort, the quick-search scan, a save before the sort), a keystroke
// of filter as you type against the scan that finds every match, and the
// memory of 100,000 contacts shown; then the same open and memory for a file
// whose contacts hold details (--details: that alone). Needs a display (make
// bench runs it under Xvfb).
#include "MyList.h"
#include "bench_timing.h"
#include "collation.h"
#include "contactfile.h"
#include "contacts_gen.h"
#include "details.h"
#include "fileio.h"
#include "ids.h"
#include "match.h"
#include "safefile.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

#include <wx/log.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

std::vector<int> sizes;

// The targets of the two large sizes, in milliseconds (0: none).
struct Targets {
    double open, click, edit, key;
};
Targets targetsAt(int n)
{
    if (n == 1000000)
        return {1000, 60, 0, 16};
    if (n == 100000)
        return {150, 30, 25, 16};
    return {0, 0, 0, 0};
}

long maxRssKb()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Paints what is pending now, the list's rows included (the list lays them
// out only when idle), as the window does before the user sees it.
void paint(Mainwnd* window)
{
    window->contactList()->paintNow();
    window->Update();
    wxTheApp->Yield(true);
}

// Counts the paints of the list's rows while it lives.
struct PaintCounter {
    explicit PaintCounter(MyList* list) : rows(list->GetTargetWindow())
    {
        rows->Bind(wxEVT_PAINT, &PaintCounter::onPaint, this);
    }
    ~PaintCounter() { rows->Unbind(wxEVT_PAINT, &PaintCounter::onPaint, this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    void onPaint(wxPaintEvent& event)
    {
        ++count;
        event.Skip();
    }
    wxWindow* rows;
    int count = 0;
};

void clickHeader(MyList* list, int column)
{
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = column;
    list->GetEventHandler()->ProcessEvent(event);
}

// The header click, from the press to painted rows, for every column; the
// figure is the slowest column, its floor People_sort by it.
void benchHeaderClick(Mainwnd* window, int n, int runs, const char* order, double targetMs)
{
    MyList* list = window->contactList();
    Runs click, floorClick;
    int slowest = 0, paints = 0;
    PaintCounter painted(list);
    for (int column = 0; column < MyList::idColumn; ++column) {
        const int from = column == 0 ? 4 : 0;
        Runs floor, ours;
        for (int r = 0; r < runs; ++r) {
            People_sort(from, true);
            floor.add(timeOnce([&] { People_sort(column, true); }));
            People_sort(from, true);
            list->showStore();
            paint(window);
            People_setAsc(false); // the click flips it back to ascending
            const int before = painted.count;
            ours.add(timeOnce([&] {
                clickHeader(list, column);
                paint(window);
            }));
            paints = painted.count - before;
        }
        std::printf("    column %d: %6.2f / %6.2f ms, its sort alone %6.2f / %6.2f ms\n", column, ours.min() * 1e3,
                    ours.median() * 1e3, floor.min() * 1e3, floor.median() * 1e3);
        if (ours.median() > click.median()) {
            click = ours;
            floorClick = floor;
            slowest = column;
        }
    }
    const std::string what = std::string("  header click, ") + order;
    report(what.c_str(), n, click, floorClick, 0);
    if (targetMs > 0) {
        std::printf("    slowest column %d; rows painted %d times in the span\n", slowest, paints);
        reportTarget("header click", click, targetMs);
    }
}

// A store of phones' cards: of 100,000 contacts, 30 % hold three details
// (a work phone, a work e-mail, the organisation) and 1 % a photo of 20 KB,
// kept as a card carries it (base64).
void fillStoreWithDetails()
{
    const int n = 100000;
    fillStore(n);
    std::mt19937 random(11);
    std::string photo(20 * 1024, '\0');
    for (char& c : photo)
        c = static_cast<char>(random());
    const std::string photoText = encodeBase64(photo);
    for (int i = 0; i < n; ++i) {
        ContactDetails details;
        if (i % 10 < 3) {
            Detail phone, mail, org;
            phone.name = "TEL";
            phone.params = {{"TYPE", "work"}};
            phone.value = "+1 555 " + std::to_string(1000000 + i);
            mail.name = "EMAIL";
            mail.params = {{"TYPE", "work"}};
            mail.value = "contact" + std::to_string(i) + "@work.example.com";
            org.name = "ORG";
            org.value = "Example Industries;Sales";
            details.items = {phone, mail, org};
        } else if (i % 100 == 5) {
            Detail picture;
            picture.name = "PHOTO";
            picture.params = {{"ENCODING", "b"}, {"TYPE", "JPEG"}};
            picture.value = photoText;
            details.items = {picture};
        }
        if (!details.empty())
            People_setDetails(i, std::move(details));
    }
}

// Opening a file with details to a painted window, against the same
// contacts' file without them.
void benchDetailsFile(Mainwnd* window, const std::string& dir)
{
    MyList* list = window->contactList();
    const std::string plain = dir + "/plain.dvn", path = dir + "/details.dvn";
    fillStore(100000);
    People_sort(0, true);
    saveContactFile(plain);
    fillStoreWithDetails();
    People_sort(0, true);
    saveContactFile(path);
    std::string text;
    writeContacts(text);
    std::printf("A file with details: 100000 contacts, 30 %% with three details, 1 %% with a 20 KB photo, "
                "%.1f MB\n",
                static_cast<double>(text.size()) / 1e6);
    Runs open, floor;
    for (int r = 0; r < 5; ++r) {
        for (const std::string& file : {plain, path}) {
            People_clear();
            list->showStore();
            paint(window);
            (file == path ? open : floor).add(timeOnce([&] {
                fOpen(file);
                list->refreshItems();
                history().markSaved();
                paint(window);
            }));
        }
    }
    report("  open file to painted window", 100000, open, floor, 0);
    reportTarget("open with details to painted", open, 150);
}

int runBenchmarks(DorvaneApp* app, const std::string& dir)
{
    Mainwnd* window = app->createMainWindow();
    window->Show();
    paint(window);
    MyList* list = window->contactList();
    wxTextCtrl* box = window->searchField();

    std::printf("Contact list of the main window (sizes in contacts; times min / median of the runs)\n");
    for (int n : sizes) {
        fillStore(n);
        People_sort(0, true); // as files are saved: in the order they are shown
        const std::string path = dir + "/bench.dvn";
        saveContactFile(path);
        const int runs = n >= 1000000 ? 3 : n >= 100000 ? 5 : 11;
        const Targets target = targetsAt(n);

        // Open: read, sort and show, painted; the floor is the reader alone.
        // And the window's open and save themselves (progress and all)
        // against the reader and the crash-safe write of the same bytes.
        Runs floorOpen, open, openCommand, save, floorSave;
        std::string text;
        writeContacts(text);
        const std::string copy = dir + "/saved.dvn";
        for (int r = 0; r < runs; ++r) {
            People_clear();
            floorOpen.add(timeOnce([&] { loadContactFile(path); }));
            People_clear();
            openCommand.add(timeOnce([&] { fOpen(path); }));
            People_clear();
            list->showStore();
            paint(window);
            open.add(timeOnce([&] {
                fOpen(path);
                list->refreshItems();
                history().markSaved();
                paint(window);
            }));
            wxString error;
            floorSave.add(timeOnce([&] { writeFileAtomically(copy, text, error); }));
            save.add(timeOnce([&] { fSave(copy); }));
        }
        report("  open file to painted window", n, open, floorOpen, 0);
        if (target.open > 0)
            reportTarget("open to painted", open, target.open);
        report("  open from the window (its reader)", n, openCommand, floorOpen, n == 10000 ? 3 : 0);
        report("  save from the window (safe write)", n, save, floorSave, n == 10000 ? 3 : n == 1000000 ? 2.5 : 0);

        // Edit to repaint: one contact changed, the store re-sorted and shown.
        Runs floorSort, edit;
        for (int r = 0; r < runs; ++r) {
            People_setLname(r % 2 ? "Aaron" : "Zimmer", n / 2);
            floorSort.add(timeOnce([] { People_sort(People_getSort(), People_getAsc()); }));
            People_setLname(r % 2 ? "Zimmer" : "Aaron", n / 3);
            edit.add(timeOnce([&] {
                list->refreshItems();
                paint(window);
            }));
        }
        report("  edit to repaint", n, edit, floorSort, 0);
        if (target.edit > 0)
            reportTarget("edit to repaint", edit, target.edit);

        // Text sorts like a dictionary at first; the bytes' order is kept as a figure too.
        setDictionaryOrder(true);
        benchHeaderClick(window, n, runs, "dictionary", target.click);
        setDictionaryOrder(false);
        benchHeaderClick(window, n, runs, "bytes", target.click);
        setDictionaryOrder(true);

        // A save right after a sort, against a save of the file as read (its
        // contacts in the order they lie in memory); both through the
        // window's save, progress window and all.
        Runs saveRead, saveSorted;
        for (int r = 0; r < std::max(3, std::min(runs, 5)); ++r) {
            fOpen(path);
            list->refreshItems();
            paint(window);
            saveRead.add(timeOnce([&] { fSave(copy); }));
            clickHeader(list, 1 + r % 8);
            paint(window);
            saveSorted.add(timeOnce([&] { fSave(copy); }));
        }
        report("  save right after a header click", n, saveSorted, saveRead, 1.5);

        // A quick-search keystroke without a match, the scan included; then
        // with its paint. The floor is the scan alone.
        const char* keystrokes[] = {"q", "qx", "qxz", "qxzw", "qxzwv", "qxzwvu", "qxzwvut"};
        volatile int sink = 0;
        Runs floorKey, key, keyPainted;
        for (const char* typed : keystrokes) {
            floorKey.add(timeOnce([&] { sink = sink + quickSearch(typed); }));
            key.add(timeOnce([&] { box->SetValue(typed); }));
            paint(window);
            box->ChangeValue("");
            keyPainted.add(timeOnce([&] {
                box->SetValue(typed);
                paint(window);
            }));
        }
        report("  quick-search keystroke", n, key, floorKey, 0);
        if (target.key > 0) {
            reportTarget("keystroke", key, target.key);
            reportTarget("keystroke with its paint", keyPainted, target.key);
        }
        box->ChangeValue("");

        // Filter as you type: each keystroke shows only the contacts found,
        // painted; typing a name from the first letter on, then taking
        // letters back, down to the empty box that shows every contact
        // again. The floor is the scan alone, which finds every match.
        window->GetMenuBar()->Check(ID_VIEW_FILTER_AS_YOU_TYPE, true);
        wxCommandEvent filterOn(wxEVT_MENU, ID_VIEW_FILTER_AS_YOU_TYPE);
        window->GetEventHandler()->ProcessEvent(filterOn);
        const char* typing[] = {"o", "os", "osl", "oslo", "osl", "os", "o", "", "m", "ma", "mar", "mari", ""};
        Runs floorFilter, filterKey;
        for (const char* typed : typing) {
            floorFilter.add(timeOnce([&] { sink = sink + static_cast<int>(quickSearchAll(typed).size()); }));
            filterKey.add(timeOnce([&] {
                box->SetValue(typed);
                paint(window);
            }));
        }
        report("  filter-as-you-type keystroke", n, filterKey, floorFilter, 0);
        // What the toolkit takes to paint a page of rows anew, which a
        // keystroke that changes the rows shown cannot do without.
        Runs repaint;
        for (int r = 0; r < 7; ++r)
            repaint.add(timeOnce([&] {
                list->Refresh();
                paint(window);
            }));
        std::printf("    the rows painted anew alone: %6.2f / %6.2f ms\n", repaint.min() * 1e3, repaint.median() * 1e3);
        if (target.key > 0)
            reportTarget("filter keystroke with its paint", filterKey, target.key);
        window->GetMenuBar()->Check(ID_VIEW_FILTER_AS_YOU_TYPE, false);
        wxCommandEvent filterOff(wxEVT_MENU, ID_VIEW_FILTER_AS_YOU_TYPE);
        window->GetEventHandler()->ProcessEvent(filterOff);
        box->ChangeValue("");
    }
    benchDetailsFile(window, dir);
    window->Destroy();
    wxTheApp->Yield(true);
    return 0;
}

// The peak memory of a program showing a file of the largest size, in a
// fresh process of its own (this program started again with --memory).
int showForMemory(DorvaneApp* app, const char* path)
{
    const long before = maxRssKb();
    Mainwnd* window = app->createMainWindow();
    window->Show();
    fOpen(path);
    window->contactList()->refreshItems();
    paint(window);
    // Scroll through the whole list once, as a user looking at every row.
    MyList* list = window->contactList();
    for (long row = 0; row < list->GetItemCount(); row += std::max(2000, list->GetItemCount() / 50)) {
        list->EnsureVisible(row);
        paint(window);
    }
    std::printf("%ld %ld\n", before, maxRssKb());
    window->Destroy();
    return 0;
}

// The peak memory of a program showing `path`, which `fill` made, against the file's size.
void benchMemory(const std::string& self, const std::string& dir, const char* what, void (*fill)())
{
    fill();
    const int n = People_size();
    const std::string path = dir + "/memory.dvn";
    saveContactFile(path);
    std::string text;
    writeContacts(text);
    People_clear();
    FILE* child = ::popen(("'" + self + "' --memory '" + path + "'").c_str(), "r");
    long before = 0, after = 0;
    if (!child || std::fscanf(child, "%ld %ld", &before, &after) != 2)
        std::printf("memory measurement failed\n");
    if (child)
        ::pclose(child);
    const double fileMib = static_cast<double>(text.size()) / (1 << 20), peakMib = static_cast<double>(after) / 1024;
    std::printf("Memory showing %s (%d contacts): file %.1f MiB, peak resident %.1f MiB (%.2f x the file), of which "
                "%.1f MiB before the window and the file%s\n",
                what, n, fileMib, peakMib, peakMib / fileMib, static_cast<double>(before) / 1024,
                n >= 1000000 ? (peakMib < 600 ? " (target < 600 MiB)" : " (target < 600 MiB, MISSED)") : "");
}

} // namespace

int main(int argc, char** argv)
{
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    DorvaneApp* app = getApp();
    app->initState();
    int result = 0;
    if (argc == 3 && std::string(argv[1]) == "--memory") {
        result = showForMemory(app, argv[2]);
    } else {
        sizes = benchSizes(argc, argv, {1000, 10000, 100000});
        char tmpl[] = "/tmp/dorvane-bench-XXXXXX";
        const std::string dir = ::mkdtemp(tmpl);
        // --details: the file with details alone.
        const bool detailsOnly = argc == 2 && std::string(argv[1]) == "--details";
        if (detailsOnly) {
            Mainwnd* window = app->createMainWindow();
            window->Show();
            paint(window);
            benchDetailsFile(window, dir);
            window->Destroy();
            wxTheApp->Yield(true);
        } else {
            result = runBenchmarks(app, dir);
            benchMemory(argv[0], dir, "the largest store", [] { fillStore(sizes.back()); });
        }
        benchMemory(argv[0], dir, "100000 contacts with details (target < 3 x the file)", fillStoreWithDetails);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    app->releaseState();
    wxEntryCleanup();
    return result;
}

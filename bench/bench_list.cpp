// Speed of rebuilding the contact list against a bare report list filled
// with the same ten text columns, measured in the same run. Needs a display
// (make bench runs it under Xvfb).
#include "MyList.h"
#include "bench_timing.h"
#include "contacts_gen.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <vector>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

// The rows as plain text, ready for the floor to insert.
std::vector<std::vector<wxString>> rowsOfStore()
{
    std::vector<std::vector<wxString>> rows;
    for (int i = 0; i < People_size(); ++i)
        rows.push_back({People_getLname(i) + " " + People_getFname(i), People_getHphone(i), People_getCphone(i),
                        People_getWeb(i), People_getMail(i), People_getaMail(i), People_getAddress(i),
                        People_getCity(i), People_getCountry(i), wxString()});
    return rows;
}

void fillBare(wxListCtrl* bare, const std::vector<std::vector<wxString>>& rows)
{
    bare->DeleteAllItems();
    for (size_t r = 0; r < rows.size(); ++r) {
        const long row = bare->InsertItem(static_cast<long>(r), rows[r][0]);
        for (int c = 1; c < 9; ++c)
            bare->SetItem(row, c, rows[r][static_cast<size_t>(c)]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    DorvaneApp* app = getApp();
    app->initState();

    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600), wxDEFAULT_FRAME_STYLE, "mainWindow");
    auto* list = new MyList(frame, 1003, wxPoint(0, 0), wxSize(780, 280), false);
    auto* bare = new wxListCtrl(frame, wxID_ANY, wxPoint(0, 290), wxSize(780, 280), wxLC_REPORT);
    for (int c = 0; c < 10; ++c)
        bare->InsertColumn(c, "column", wxLIST_FORMAT_LEFT, 100);
    frame->Show();
    wxTheApp->Yield();

    std::printf("List rebuild (refreshItems) against a bare report list filled with the same text\n");
    for (int n : {1000, 10000, 100000}) {
        fillStore(n);
        const auto rows = rowsOfStore();
        const int runs = n >= 100000 ? 1 : n >= 10000 ? 3 : 7;
        double ours = 1e30, floor = 1e30;
        for (int r = 0; r < runs; ++r) {
            floor = std::min(floor, bestSeconds(1, [&] { fillBare(bare, rows); }));
            bare->DeleteAllItems();
            ours = std::min(ours, bestSeconds(1, [&] { list->refreshItems(); }));
            list->DeleteAllItems();
            wxTheApp->Yield();
        }
        report("  refreshItems", n, ours, floor, n == 10000 ? 1.3 : 0);
    }
    delete frame; // at once: the main window below takes over its name

    // A keystroke in the quick search box of the main window, with no match
    // (every field of every contact compared), the list holding every contact.
    Mainwnd* window = app->createMainWindow();
    window->Show();
    const int n = 100000;
    fillStore(n);
    window->contactList()->refreshItems();
    wxTheApp->Yield();
    wxTextCtrl* box = window->searchField();
    const char* keystrokes[] = {"q", "qx", "qxz", "qxzw", "qxzwv"};
    double best = 1e30;
    for (const char* text : keystrokes)
        best = std::min(best, bestSeconds(1, [&] { box->SetValue(text); }));
    std::printf("Quick search keystroke in the main window, no match, %d contacts: %.1f ms\n", n, best * 1e3);
    window->Destroy();
    app->releaseState();
    wxEntryCleanup();
    return 0;
}

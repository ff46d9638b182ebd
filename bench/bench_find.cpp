// Speed of the find dialog's search and the birthday viewer's refill over
// 100,000 contacts, each against a floor measured in the same run that
// compares the same fields held ready folded as std::string prefixes
// (birthdays: the same numbers held in a plain array); and the time the
// find dialog takes to show a result list of 1,000 rows. Needs a display
// for the last part (make bench runs it under Xvfb).
#include "MyList.h"
#include "bench_timing.h"
#include "contacts_gen.h"
#include "dlgFind.h"
#include "find.h"
#include "folded_floor.h"
#include "text.h"
#include "txtBox.h"
#include "wxWidgetsApp.h"
#include "wxWidgetsFrame.h"

#include <wx/listctrl.h>
#include <wx/log.h>

#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

const int storeSize = 100000;

// The searched fields of the store's own; the organisation and groups are details.
constexpr int storeFields = FindQuery::Organisation;

// One contact's searched fields, folded, in the order of FindQuery
// with the alternate e-mail last, and its category.
struct PlainContact {
    std::string field[storeFields + 1];
    int category;
    bool removed;
};

const Person::Field storeField[storeFields + 1] = {
    Person::Fname, Person::Lname,   Person::Hphone, Person::Cphone,  Person::Web,
    Person::Mail,  Person::Address, Person::City,   Person::Country, Person::Amail};

std::vector<PlainContact> plainContacts()
{
    std::vector<PlainContact> out;
    for (const Person* p : People.records) {
        PlainContact c;
        for (int f = 0; f <= storeFields; ++f)
            c.field[f] = foldedForFloor(p->text(storeField[f]));
        c.category = p->icon;
        c.removed = p->text(Person::Fname).empty();
        out.push_back(std::move(c));
    }
    return out;
}

bool startsWith(const std::string& value, const std::string& prefix)
{
    return value.compare(0, prefix.size(), prefix) == 0;
}

// The floor of a search: the filled fields compared as prefixes, in the
// same order and stopping at the first that fails.
long plainSearch(const std::vector<PlainContact>& contacts, const FindQuery& query)
{
    std::vector<std::pair<int, std::string>> tests;
    for (int f = 0; f < storeFields; ++f)
        if (!query.text[f].empty())
            tests.emplace_back(f, foldedForFloor(wxToUtf8(query.text[f])));
    long found = 0;
    for (const PlainContact& c : contacts) {
        if (c.removed || (query.category != -1 && c.category != query.category))
            continue;
        bool fits = true;
        for (const auto& [f, prefix] : tests)
            if (!startsWith(c.field[f], prefix) &&
                (f != FindQuery::Mail || !startsWith(c.field[storeFields], prefix))) {
                fits = false;
                break;
            }
        found += fits;
    }
    return found;
}

long ourSearch(const FindQuery& query)
{
    long found = 0;
    findContacts(query, nullptr, [&](int) { ++found; });
    return found;
}

FindQuery oneField(const char* lastName)
{
    FindQuery q;
    q.text[FindQuery::Last] = wxString::FromUTF8(lastName);
    return q;
}

// All nine fields filled with the beginnings of one contact's values, so
// that the contacts sharing the first ones are compared further.
FindQuery allNine()
{
    size_t k = 4321;
    const auto& records = People.records;
    while (records[k]->text(Person::Cphone).empty() || records[k]->text(Person::Web).empty())
        ++k;
    auto begin = [&](Person::Field f, size_t n) { return utf8ToWx(records[k]->text(f).substr(0, n)); };
    FindQuery q;
    q.text[FindQuery::First] = begin(Person::Fname, 2);
    q.text[FindQuery::Last] = begin(Person::Lname, 1);
    q.text[FindQuery::HomePhone] = begin(Person::Hphone, 6);
    q.text[FindQuery::CellPhone] = begin(Person::Cphone, 2);
    q.text[FindQuery::Web] = begin(Person::Web, 5);
    q.text[FindQuery::Mail] = begin(Person::Mail, 3);
    q.text[FindQuery::Address] = begin(Person::Address, 1);
    q.text[FindQuery::City] = begin(Person::City, 2);
    q.text[FindQuery::Country] = begin(Person::Country, 1);
    return q;
}

void benchScans()
{
    std::printf("Find and birthday scans over %d contacts (floor: the same fields folded as std::string "
                "prefixes; birthdays: the same numbers in a plain array)\n",
                storeSize);
    fillStore(storeSize);
    const std::vector<PlainContact> plain = plainContacts();
    const int runs = 15;
    volatile long sink = 0;

    struct Search {
        const char* what;
        FindQuery query;
    };
    const Search searches[] = {{"  search, one field (last name)", oneField("SMI")},
                               {"  search, one field, \"mul\"", oneField("mul")},
                               {"  search, one field, \"M\u00dcL\"", oneField("M\u00dcL")},
                               {"  search, all nine fields", allNine()}};
    for (const Search& s : searches) {
        long ourCount = 0, floorCount = 0;
        const Runs floor = timeRuns(runs, [&] { sink = sink + (floorCount = plainSearch(plain, s.query)); });
        const Runs ours = timeRuns(runs, [&] { sink = sink + (ourCount = ourSearch(s.query)); });
        report(s.what, storeSize, ours, floor, 3);
        std::printf("    found %ld (floor %ld)\n", ourCount, floorCount);
    }

    struct PlainBirthday {
        bool flag, removed;
        int day, month;
    };
    std::vector<PlainBirthday> days;
    for (const Person* p : People.records)
        days.push_back({p->birthdayBool, p->text(Person::Fname).empty(), p->bdDay, p->bdMonth});
    long ourCount = 0, floorCount = 0;
    const Runs floor = timeRuns(runs, [&] {
        long found = 0;
        for (const PlainBirthday& d : days)
            found += d.flag && !d.removed && d.day == 28 && d.month == 2;
        sink = sink + (floorCount = found);
    });
    const Runs ours = timeRuns(runs, [&] {
        long found = 0;
        findBirthdays(28, 2, 2023, nullptr, [&](int) { ++found; });
        sink = sink + (ourCount = found);
    });
    report("  birthday refill (28 February)", storeSize, ours, floor, 3);
    std::printf("    found %ld (floor %ld)\n", ourCount, floorCount);
}

// The time from Search to a shown list of 1,000 rows in the find dialog,
// progress window included, beside a bare report list filled with the
// same text.
void benchResultList()
{
    const int n = 1000;
    DorvaneApp* app = getApp();
    Mainwnd* window = app->createMainWindow();
    window->Show();
    fillStore(n);
    auto* dialog = new dlgFind(nullptr, -1, "Dorvane", wxPoint(50, 50));
    dialog->Show();
    auto* bare = new wxListCtrl(window, wxID_ANY, wxPoint(0, 0), wxSize(600, 300), wxLC_REPORT);
    for (int c = 0; c < 10; ++c)
        bare->InsertColumn(c, "column", wxLIST_FORMAT_LEFT, 100);
    wxTheApp->Yield();

    std::vector<std::vector<wxString>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({People_getLname(i) + " " + People_getFname(i), People_getHphone(i), People_getCphone(i),
                        People_getWeb(i), People_getMail(i), People_getaMail(i), People_getAddress(i),
                        People_getCity(i), People_getCountry(i), wxString::Format("%d", i)});
    dialog->field(FindQuery::First)->SetValue("*");
    const int runs = 5;
    Runs ours, floor;
    for (int r = 0; r < runs; ++r) {
        floor.add(timeOnce([&] {
            bare->DeleteAllItems();
            for (int i = 0; i < n; ++i) {
                const long row = bare->InsertItem(i, rows[static_cast<size_t>(i)][0]);
                for (int c = 1; c < 10; ++c)
                    bare->SetItem(row, c, rows[static_cast<size_t>(i)][static_cast<size_t>(c)]);
            }
        }));
        ours.add(timeOnce([&] {
            wxCommandEvent search(wxEVT_BUTTON, wxID_FIND);
            dialog->GetEventHandler()->ProcessEvent(search);
        }));
        wxTheApp->Yield();
    }
    // The same rows appended without the progress window.
    Runs fill;
    for (int r = 0; r < runs; ++r) {
        fill.add(timeOnce([&] {
            dialog->results()->clearRows();
            FindQuery all;
            all.text[FindQuery::First] = "*";
            findContacts(all, nullptr, [&](int i) { dialog->results()->appendDialogRow(i); });
        }));
        wxTheApp->Yield();
    }
    std::printf("\nShowing a result list (a search that lists every contact; floor: a bare "
                "report list filled with the same text)\n");
    report("  find dialog, 1,000 rows", dialog->results()->GetItemCount(), ours, floor, 0);
    std::printf("    of which filling the rows: %.1f ms; the rest is the search and the dialog\n", fill.min() * 1e3);
    dialog->Destroy();
    window->Destroy();
}

} // namespace

int main(int argc, char** argv)
{
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    getApp()->initState();
    benchScans();
    benchResultList();
    getApp()->releaseState();
    wxEntryCleanup();
    return 0;
}

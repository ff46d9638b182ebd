// The contact editor, Find, the Birthday Viewer and Sync Settings as a
// screen reader finds them on the accessibility bus: each dialog under a
// name of its own, every control named, every field labelled by its own
// label; the lists of contacts, categories and duplicates read as tables
// and lists of what they show. The tests run themselves again on a bus of
// their own, and read the tree there with the desktop's accessibility
// library, as a screen reader does.
#include "ListIcons.h"
#include "dlgAdd.h"
#include "dlgBirth.h"
#include "dlgDuplicates.h"
#include "dlgFind.h"
#include "dlgSyncSettings.h"
#include "ui_fixture.h"

#include <wx/process.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

const std::string scripts = DORVANE_TEST_DATA_DIR "/../dialogs";

// One object of the tree: its window's name, role, name and the labels naming it.
struct Seen {
    std::string window, role, name, labelledBy;
    bool operator<(const Seen& o) const
    {
        return std::tie(window, role, name, labelledBy) < std::tie(o.window, o.role, o.name, o.labelledBy);
    }
};

// What must be there. An empty role or labelledBy accepts any: the lists
// show as whatever kind of list the toolkit makes of them.
const Seen expected[] = {
    {"Add Contact", "dialog", "Add Contact", ""},
    {"Add Contact", "text", "First Name", "First Name:"},
    {"Add Contact", "text", "Last Name", "Last Name:"},
    {"Add Contact", "text", "Home Phone", "Home Phone:"},
    {"Add Contact", "text", "Cell Phone", "Cell Phone:"},
    {"Add Contact", "text", "Web Page", "Web Page:"},
    {"Add Contact", "text", "E-Mail", "E-Mail:"},
    {"Add Contact", "text", "Alternate E-Mail", "Alternate E-Mail:"},
    {"Add Contact", "text", "Address", "Address:"},
    {"Add Contact", "text", "City", "City:"},
    {"Add Contact", "text", "Country", "Country:"},
    {"Add Contact", "text", "Notes", "Notes:"},
    {"Add Contact", "check box", "Birthday:", ""},
    {"Add Contact", "calendar", "Birthday", ""},
    {"Add Contact", "", "Icon", "Icon:"},
    {"Add Contact", "push button", "OK", ""},
    {"Add Contact", "push button", "Cancel", ""},
    {"Find", "dialog", "Find", ""},
    {"Find", "text", "First Name", "First Name:"},
    {"Find", "text", "Last Name", "Last Name:"},
    {"Find", "text", "Home Phone", "Home Phone:"},
    {"Find", "text", "Cell Phone", "Cell Phone:"},
    {"Find", "text", "Web Page", "Web Page:"},
    {"Find", "text", "E-Mail", "E-Mail:"},
    {"Find", "text", "Address", "Address:"},
    {"Find", "text", "City", "City:"},
    {"Find", "text", "Country", "Country:"},
    {"Find", "text", "Organisation", "Organisation:"},
    {"Find", "text", "Groups", "Groups:"},
    {"Find", "", "Icon", "Icon:"},
    {"Find", "", "Contacts found", ""},
    {"Find", "push button", "Search", ""},
    {"Find", "push button", "Clear", ""},
    {"Find", "push button", "Close", ""},
    {"Birthday Viewer", "dialog", "Birthday Viewer", ""},
    {"Birthday Viewer", "calendar", "Date", ""},
    {"Birthday Viewer", "", "Birthdays in the next 30 days", ""},
    {"Birthday Viewer", "", "Contacts with a birthday on this day", ""},
    {"Sync Settings", "dialog", "Sync Settings", ""},
    {"Sync Settings", "text", "Server address", "Server address:"},
    {"Sync Settings", "text", "User name", "User name:"},
    {"Sync Settings", "password text", "Password", "Password:"},
    {"Sync Settings", "combo box", "Address book", "Address book:"},
    {"Sync Settings", "check box", "Sync automatically", ""},
    {"Sync Settings", "push button", "Test", ""},
};

// The windows whose every object of these roles must have a name.
const std::set<std::string> dialogNames = {"Add Contact", "Find", "Birthday Viewer", "Sync Settings"};
const std::set<std::string> namedRoles = {"text",      "password text", "calendar", "push button",
                                          "check box", "combo box",     "list",     "table"};

class Finished : public wxProcess {
public:
    bool done = false;
    int status = -1;

protected:
    void OnTerminate(int, int code) override
    {
        status = code;
        done = true;
    }
};

std::vector<Seen> readTree(const std::string& path)
{
    std::vector<Seen> seen;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        Seen s;
        std::istringstream fields(line);
        std::getline(fields, s.window, '\t');
        std::getline(fields, s.role, '\t');
        std::getline(fields, s.name, '\t');
        std::getline(fields, s.labelledBy, '\t');
        seen.push_back(s);
    }
    return seen;
}

// The test `name` again, on an accessibility bus of its own; its output.
int runOnTheBus(std::string& output, const std::string& name = "DialogsAsAScreenReaderHearsThem")
{
    const std::string command = scripts + "/with_accessibility_bus.sh /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=Accessible.*" + name + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        output.append(buffer, n);
    return ::pclose(out);
}

class Accessible : public AppTest {};

} // namespace

TEST_F(Accessible, DialogsAsAScreenReaderHearsThem)
{
    if (!std::getenv("DORVANE_ACCESSIBILITY_BUS")) {
        std::string output;
        EXPECT_EQ(runOnTheBus(output), 0) << output;
        return;
    }
    start();
    std::vector<wxDialog*> dialogs = {new dlgAdd(nullptr, -1, "Dorvane", wxPoint(50, 50), 0, true),
                                      new dlgFind(nullptr, -1, "Dorvane", wxPoint(50, 50)),
                                      new dlgBirth(nullptr, -1, "Dorvane", wxPoint(50, 50)),
                                      new dlgSyncSettings(nullptr, SyncAccount(), std::string())};
    for (wxDialog* d : dialogs)
        d->Show();
    settle();

    // The reader asks this process over the bus, so events run meanwhile.
    const std::string tree = testFile("tree.txt");
    Finished reader;
    const wxString command = wxString::Format("sh -c '/usr/bin/python3 %s/accessible_tree.py %ld > %s 2>&1'", scripts,
                                              static_cast<long>(::getpid()), tree);
    ASSERT_GT(wxExecute(command, wxEXEC_ASYNC, &reader), 0);
    ASSERT_TRUE(waitFor([&] { return reader.done; }, 40000)) << "the reader never finished";
    ASSERT_EQ(reader.status, 0) << readFile(tree);

    const std::vector<Seen> seen = readTree(tree);
    for (const Seen& want : expected) {
        bool found = false;
        for (const Seen& s : seen)
            found = found || (s.window == want.window && (want.role.empty() || s.role == want.role) &&
                              s.name == want.name && (want.labelledBy.empty() || s.labelledBy == want.labelledBy));
        EXPECT_TRUE(found) << want.window << ": no " << want.role << " \"" << want.name << "\" labelled by \""
                           << want.labelledBy << '"';
    }
    for (const Seen& s : seen)
        if (dialogNames.count(s.window) && namedRoles.count(s.role)) {
            EXPECT_FALSE(s.name.empty()) << s.window << ": a " << s.role << " without a name";
        }

    if (HasFailure())
        ADD_FAILURE() << "the tree as read:\n" << readFile(tree);
    for (wxDialog* d : dialogs)
        d->Destroy();
    static_cast<TestApp*>(app)->deletePending();
}

namespace {

// Reads the tree of this process as a screen reader does; what it read of
// the tables and lists, a line each, or a failure.
std::string readLists()
{
    const std::string tree = testFile("tree.txt"), lists = testFile("lists.txt");
    Finished reader;
    const wxString command = wxString::Format("sh -c '/usr/bin/python3 %s/accessible_tree.py %ld %s > %s 2>&1'",
                                              scripts, static_cast<long>(::getpid()), lists, tree);
    if (wxExecute(command, wxEXEC_ASYNC, &reader) <= 0)
        return "the reader did not start";
    if (!waitFor([&] { return reader.done; }, 40000))
        return "the reader never finished";
    if (reader.status != 0)
        return "the reader failed: " + readFile(tree);
    return readFile(lists);
}

std::string joined(const std::vector<wxString>& texts, const char* between)
{
    std::string out;
    for (const wxString& t : texts)
        out += (out.empty() ? "" : between) + std::string(t.utf8_str());
    return out;
}

// What a reader should find of `list` in `window`: the list's role, its
// rows, the titles of its shown columns, the selected rows and each row's
// shown texts, as the list itself shows them.
std::string asShown(const std::string& window, const std::string& name, wxListCtrl* list)
{
    const bool table = list->InReportView();
    std::vector<int> columns;
    std::vector<wxString> headers, selected;
    for (int c = 0; table && c < list->GetColumnCount(); ++c)
        if (list->GetColumnWidth(c) > 0) {
            columns.push_back(c);
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, item);
            headers.push_back(item.GetText());
        }
    if (!table)
        columns.push_back(0);
    for (long r = 0; r < list->GetItemCount(); ++r)
        if (list->GetItemState(r, wxLIST_STATE_SELECTED))
            selected.push_back(wxString::Format("%ld", r));
    std::string out = window + "\t" + (table ? "table" : "list") + "\t" + name + "\t" +
                      std::to_string(list->GetItemCount()) + "\t" + joined(headers, "|") + "\t" +
                      joined(selected, ",") + "\n";
    for (long r = 0; r < list->GetItemCount(); ++r) {
        std::vector<wxString> cells;
        for (int c : columns)
            cells.push_back(list->GetItemText(r, c));
        out += window + "\t" + name + "\t" + std::to_string(r) + "\t" + joined(cells, "|") + "\n";
    }
    return out;
}

} // namespace

TEST_F(Accessible, ListsReadAsTablesOfWhatTheyShow)
{
    if (!std::getenv("DORVANE_ACCESSIBILITY_BUS")) {
        std::string output;
        EXPECT_EQ(runOnTheBus(output, "ListsReadAsTablesOfWhatTheyShow"), 0) << output;
        return;
    }
    start();
    People_clear();
    addContact({"Anna", "Berg", "030 1234567", "", "https://berg.example", "anna@berg.de", "", "Ringstr. 1", "Berlin"});
    addContact({"Anne", "Berg", "", "0171 555", "", "anna@berg.de"});
    addContact({"Carl", "Dahl", "", "", "", "carl@dahl.se"});
    list->refreshItems();

    auto* editor = new dlgAdd(nullptr, -1, "Dorvane", wxPoint(50, 50), 0, true);
    auto* find = new dlgFind(nullptr, -1, "Dorvane", wxPoint(50, 50));
    auto* birth = new dlgBirth(nullptr, -1, "Dorvane", wxPoint(50, 50));
    auto* duplicates = new dlgDuplicates("Find Duplicates");
    // Find shows two contacts, the second selected, without its Web Page column.
    find->results()->appendDialogRows({0, 1});
    find->results()->showColumn(3, false);
    find->results()->Select(1);
    birth->results()->appendDialogRow(2);
    const std::vector<wxDialog*> dialogs = {editor, find, birth, duplicates};
    for (wxDialog* d : dialogs)
        d->Show();
    settle();

    const std::string lists = readLists();
    const std::string expected[] = {
        asShown("Add Contact", "Icon", editor->icons()),
        asShown("Find", "Icon", find->icons()),
        asShown("Find", "Contacts found", find->results()),
        asShown("Birthday Viewer", "Contacts with a birthday on this day", birth->results()),
        asShown("Find Duplicates", "Groups of duplicates", duplicates->groupList()),
    };
    for (const std::string& want : expected)
        EXPECT_NE(lists.find(want), std::string::npos) << "not read as shown:\n" << want;
    // What the lists show, as the user sees it.
    for (const char* seen :
         {"Find\tlist\tIcon\t5\t\t\n", "Find\tIcon\t4\tOther\n", "Find\tContacts found\t0\tBerg Anna|030 1234567|",
          "Find\tContacts found\t1\tBerg Anne||0171 555|",
          "Birthday Viewer\tContacts with a birthday on this day\t0\tDahl Carl|",
          "Find Duplicates\ttable\tGroups of duplicates\t1\tContacts|Grouped by\t"})
        EXPECT_NE(lists.find(seen), std::string::npos) << "nowhere: " << seen;
    const size_t findTable = lists.find("Find\ttable\tContacts found\t2\tName|Home Phone|Cell Phone|");
    ASSERT_NE(findTable, std::string::npos) << "Find's results are no table of two rows";
    const std::string headers = lists.substr(findTable, lists.find('\n', findTable) - findTable);
    EXPECT_EQ(headers.find("Web Page"), std::string::npos) << "a hidden column is read: " << headers;
    EXPECT_EQ(headers.substr(headers.rfind('\t')), "\t1") << "the selected row is not the second";

    if (HasFailure())
        ADD_FAILURE() << "the lists as read:\n" << lists;
    for (wxDialog* d : dialogs)
        d->Destroy();
    static_cast<TestApp*>(app)->deletePending();
}

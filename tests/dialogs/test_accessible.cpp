// The contact editor, Find, the Birthday Viewer and Sync Settings as a
// screen reader finds them on the accessibility bus: each dialog under a
// name of its own, every control named, every field labelled by its own
// label. The test runs itself again on a bus of its own, and reads the tree
// there with the desktop's accessibility library, as a screen reader does.
#include "dlgAdd.h"
#include "dlgBirth.h"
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

// This test again, on an accessibility bus of its own; its output.
int runOnTheBus(std::string& output)
{
    const std::string command = scripts + "/with_accessibility_bus.sh /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=Accessible.*DialogsAsAScreenReaderHearsThem 2>&1";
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

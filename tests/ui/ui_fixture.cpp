/*
 * Drives the program's own windows from a test: a fixture resets the home directory and the
 * contact store, builds the main window and puts it away again, and free functions feed it input.
 * The contact store is global to the process, so both SetUp() and TearDown() empty it. `frame` and
 * `list` are set only between start() and stop(), and the methods that send commands or read rows
 * need them. Simulated keys and pointer moves arrive through the event queue, so press() and
 * pointerSeen() run events before they return.
 */
#include "ui_fixture.h"

#include "dlgBirth.h"

#include <wx/menu.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

wxClassInfo* RealModal::allowed = nullptr;
wxClassInfo* RealModal::also = nullptr;

bool waitFor(const std::function<bool()>& done, int ms)
{
    const wxLongLong until = wxGetLocalTimeMillis() + ms;
    // The condition is tested before the clock, so one that already holds returns true without
    // running events, and one that comes true during the last wait still counts.
    while (!done()) {
        if (wxGetLocalTimeMillis() > until)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
}

bool pointerSeen(wxWindow* watched, const wxPoint& screenPoint)
{
    bool seen = false;
    std::vector<wxWindow*> windows{watched};
    // Goes by index because the loop appends to the vector it walks, which would invalidate
    // iterators. It ends once the last window found has no children to add.
    for (size_t i = 0; i < windows.size(); ++i)
        for (wxWindow* child : windows[i]->GetChildren())
            windows.push_back(child);
    auto onMotion = [&](wxMouseEvent& event) {
        event.Skip();
        const auto* window = static_cast<wxWindow*>(event.GetEventObject());
        seen = seen || window->ClientToScreen(event.GetPosition()) == screenPoint;
    };
    // Motion events do not travel up to parents, so each window in the tree needs the handler.
    for (wxWindow* w : windows)
        w->Bind(wxEVT_MOTION, onMotion);
    wxUIActionSimulator().MouseMove(screenPoint);
    const bool arrived = waitFor([&] { return seen; });
    // The handler refers to `seen` in this call, so it has to be gone before the return, also when
    // the wait timed out.
    for (wxWindow* w : windows)
        w->Unbind(wxEVT_MOTION, onMotion);
    return arrived;
}

void press(wxWindow* target, int key, int modifiers)
{
    target->SetFocus();
    // The simulator's keys go to whatever has the focus, so the focus change must have taken
    // effect first.
    settle();
    wxUIActionSimulator keys;
    keys.Char(key, modifiers);
    settle();
}

std::string testHome() { return std::getenv("HOME"); }

std::string testFile(const std::string& name)
{
    const std::string dir = testHome() + "/files";
    ::mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int addContact(const TestContact& c)
{
    const int i = People_size();
    People_add();
    const std::pair<Person::Field, const char*> texts[] = {
        {Person::Fname, c.first}, {Person::Lname, c.last},     {Person::Hphone, c.home},   {Person::Cphone, c.cell},
        {Person::Web, c.web},     {Person::Mail, c.mail},      {Person::Amail, c.altMail}, {Person::Address, c.address},
        {Person::City, c.city},   {Person::Country, c.country}, {Person::Notes, c.notes}};
    for (const auto& [field, text] : texts)
        People_setText(i, field, wxString::FromUTF8(text));
    People_setBirthdayBool(c.birthday, i);
    if (c.day)
        People_setBirthday(c.day, c.month, c.year, i);
    People_setIcon(c.category, i);
    return i;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // Copying nothing sets the fail bit of `s` but leaves its text empty, so a missing or empty
    // file gives an empty string.
    s << in.rdbuf();
    return s.str();
}

std::string contactsFile(int n, int sortIndex, bool ascending)
{
    std::string file = std::to_string(sortIndex) + "|" + (ascending ? "1" : "0") + "|" + std::to_string(n) + "|";
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name%05d", i);
        file += std::string(name) + "|Last||||||0|0|0|0||||" + "|0|";
    }
    return file;
}

void AppTest::SetUp()
{
    // Every test starts as on a first run, also when several run in one process.
    std::system(("rm -rf '" + testHome() + "/.config' '" + testHome() + "/files'").c_str());
    app = getApp();
    People_clear();
    People_setSort(0);
    People_setAsc(true);
    // A day on which none of the tests' files has a birthday, so that the
    // status bar greets only where a test asks for it (the test of the
    // greeting and the Birthday Viewer's tests fix days of their own).
    dlgBirth::setToday(wxDateTime(20, wxDateTime::Jun, 2025));
}

void AppTest::TearDown()
{
    // A test may have called stop() itself, which leaves `frame` null.
    if (frame)
        stop();
    resetFilePrompt();
    People_clear();
}

void AppTest::sortByBytes()
{
    ::mkdir((testHome() + "/.config").c_str(), 0700);
    writeFile(testHome() + "/.config/Dorvane.conf", "sortLikeDictionary=0\n");
}

void AppTest::start(const std::vector<std::string>& arguments)
{
    std::vector<wxString> args{"dorvane"};
    for (const std::string& a : arguments)
        args.push_back(wxString::FromUTF8(a));
    // These pointers go into the strings of `args`, which therefore must be complete before the
    // loop that collects them.
    std::vector<const wchar_t*> argv;
    for (const wxString& a : args)
        argv.push_back(a.wc_str());
    argv.push_back(nullptr);
    wxTheApp->argc = static_cast<int>(args.size());
    wxTheApp->argv.Init(wxTheApp->argc, const_cast<wchar_t**>(argv.data()));

    app->initState();
    frame = app->createMainWindow();
    list = frame->contactList();
    frame->Show(true);
    wxTheApp->SetTopWindow(frame);
    settle();
}

void AppTest::stop()
{
    frame->Destroy();
    // Destroy() only queues a top-level window for deletion. Deleting it here, before
    // releaseState(), ends the window while the program's state still exists.
    static_cast<TestApp*>(app)->deletePending();
    frame = nullptr;
    list = nullptr;
    app->releaseState();
}

void AppTest::restart(const std::vector<std::string>& arguments)
{
    stop();
    People_clear();
    start(arguments);
}

void AppTest::contacts(int n)
{
    People_clear();
    for (int i = 0; i < n; ++i) {
        const std::string first = wxString::Format("first%03d", i).ToStdString(),
                          last = wxString::Format("last%03d", i).ToStdString();
        addContact({first.c_str(), last.c_str()});
    }
    list->refreshItems();
    history().markSaved();
}

void AppTest::command(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

void AppTest::updateUI() { frame->UpdateWindowUI(wxUPDATE_UI_RECURSE); }

bool AppTest::enabled(int id)
{
    updateUI();
    // Ids that no menu holds are looked up in the toolbar instead.
    if (wxMenuItem* item = frame->GetMenuBar()->FindItem(id))
        return item->IsEnabled();
    return frame->GetToolBar()->GetToolEnabled(id);
}

std::vector<wxString> AppTest::names()
{
    std::vector<wxString> out;
    for (int i = 0; i < list->GetItemCount(); ++i)
        out.push_back(list->getText(i, 0));
    return out;
}

std::vector<int> AppTest::selectedRows()
{
    std::vector<int> rows;
    for (long i = list->GetFirstSelected(); i != -1; i = list->GetNextSelected(i))
        rows.push_back(static_cast<int>(i));
    return rows;
}

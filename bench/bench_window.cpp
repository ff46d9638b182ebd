// The window program as the user feels it, measured from outside: the real
// dorvane-gui started on the display of `make bench` (Xvfb) with 30 and with
// 100,000 contacts, driven with xdotool, its processor time read from /proc.
// It reports what pointer motion across the list, the tool bar and the
// status bar costs, what a header click and a quick-search keystroke cost
// while the program then rests, and the time from a header click to a
// finished Ctrl+S beside a plain Ctrl+S as its floor.
#include "bench_timing.h"
#include "contactfile.h"
#include "contacts_gen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor time (user and system) of process `pid` so far, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces: state is field 3,
    // utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

void xdotool(const std::string& arguments)
{
    if (std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) != 0)
        std::printf("    (xdotool %s failed)\n", arguments.c_str());
}

struct Window {
    std::string id;
    int width = 0, height = 0;
};

// Where things are inside the main window, from its top left corner: below
// the menu bar and the tool bar comes the list's header, and the status bar
// with the search box is at the bottom.
const int headerY = 84;
const int toolBarY = 46;
const int columnLeft = 10, columnWidth = 100; // the columns in a fresh configuration

class Program {
public:
    Program(const std::string& file, const std::string& home)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            // DORVANE_GUI in the environment measures another build of the program.
            const char* gui = std::getenv("DORVANE_GUI") ? std::getenv("DORVANE_GUI") : DORVANE_GUI;
            ::execl(gui, gui, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Taken once the same window is found a second later.
        const std::string search = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid_) +
                                   " --name '^Dorvane$' 2>/dev/null | tail -n 1";
        // The splash screen, of the same name, stands for 2.5 s first.
        output(search);
        sleepMs(3000);
        std::string found = output(search);
        for (int i = 0; i < 20; ++i) {
            sleepMs(1000);
            const std::string again = output(search);
            if (again == found && !found.empty())
                break;
            found = again;
        }
        rest();
        window_.id = found.substr(0, found.find('\n'));
        const std::string shape = output("xdotool getwindowgeometry --shell " + window_.id);
        auto value = [&](const char* key) {
            const size_t at = shape.find(key);
            return at == std::string::npos ? 0 : std::atoi(shape.c_str() + at + std::string(key).size());
        };
        window_.width = value("WIDTH=");
        window_.height = value("HEIGHT=");
    }
    ~Program()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool ok() const { return !window_.id.empty() && window_.width > 0; }
    const Window& window() const { return window_; }
    double cpu() const { return cpuSeconds(pid_); }

    // Waits until the program used under 10 ms of processor time in 300 ms (at most 10 s).
    void rest() const
    {
        for (int i = 0; i < 33; ++i) {
            const double before = cpu();
            sleepMs(300);
            if (cpu() - before < 0.010)
                return;
        }
    }

    // Processor time of `action` and of the three seconds after it.
    template <class Action> std::pair<double, double> cost(Action action) const
    {
        rest();
        const double t0 = cpu();
        action();
        const double t1 = cpu();
        sleepMs(3000);
        return {t1 - t0, cpu() - t1};
    }

    // Moves the pointer to and fro along a line at `y` for two seconds.
    void sweep(int y) const
    {
        const std::string script = "/tmp/dorvane-bench-sweep-" + std::to_string(::getpid()) + ".xdo";
        {
            std::ofstream out(script);
            for (int step = 0; step < 40; ++step) {
                const int phase = step % 20 < 10 ? step % 10 : 9 - step % 10;
                const int x = 20 + phase * (window_.width - 40) / 9;
                out << "mousemove --window " << window_.id << ' ' << x << ' ' << y << "\nsleep 0.05\n";
            }
        }
        xdotool(script);
        std::remove(script.c_str());
    }

    void moveTo(int x, int y) const
    {
        xdotool("mousemove --window " + window_.id + ' ' + std::to_string(x) + ' ' + std::to_string(y));
    }

private:
    pid_t pid_ = -1;
    Window window_;
};

// A click without the pause that xdotool's own click command makes
// between pressing and releasing (about 100 ms, longer than what is measured).
const std::string click = "mousedown 1 mouseup 1";

struct FileStamp {
    ino_t inode = 0;
    long long mtime = 0;
    bool operator!=(const FileStamp& o) const { return inode != o.inode || mtime != o.mtime; }
};

FileStamp stampOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Seconds from sending `keys` until `path` is replaced (at most 20 s).
double untilSaved(const std::string& path, const std::string& keys)
{
    const FileStamp before = stampOf(path);
    const auto t0 = Clock::now();
    xdotool(keys);
    while (!(stampOf(path) != before) && secondsSince(t0) < 20)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    return secondsSince(t0);
}

int sortColumnIn(const std::string& path)
{
    std::ifstream in(path);
    int column = -1;
    in >> column;
    return column;
}

void measure(int n, const std::string& dir)
{
    fillStore(n);
    const std::string path = dir + "/window-" + std::to_string(n) + ".dvn";
    saveContactFile(path);
    People_clear();
    const std::string home = dir + "/home-" + std::to_string(n);
    ::mkdir(home.c_str(), 0700);

    Program program(path, home);
    if (!program.ok()) {
        std::printf("  %d contacts: the window did not appear\n", n);
        return;
    }
    const Window& w = program.window();
    const int listY = headerY + (w.height - headerY) / 2;
    program.moveTo(w.width / 2, listY);
    auto line = [&](const char* what, std::pair<double, double> cost) {
        std::printf("  %-40s %7d  %7.0f ms CPU, %7.0f ms in the 3 s after\n", what, n, cost.first * 1e3,
                    cost.second * 1e3);
    };
    line("at rest, 2 s", program.cost([] { sleepMs(2000); }));
    line("pointer across the list, 2 s", program.cost([&] { program.sweep(listY); }));
    line("pointer across the tool bar, 2 s", program.cost([&] { program.sweep(toolBarY); }));
    line("pointer across the status bar, 2 s", program.cost([&] { program.sweep(w.height - 16); }));
    program.moveTo(columnLeft + columnWidth + columnWidth / 2, headerY);
    line("header click (Home Phone)", program.cost([] { xdotool(click); }));
    // The search box sits at the status bar's right end.
    program.moveTo(w.width - 80, w.height - 16);
    line("quick-search keystroke", program.cost([] { xdotool(click + " type q"); }));
    program.cost([] { xdotool("key BackSpace"); });

    // A header click to a finished save, beside a plain save; min and
    // median of several of each, every click sorting by another column.
    Runs plain, afterClick;
    bool hit = true;
    for (int r = 0; r < 4; ++r) {
        program.moveTo(w.width / 2, listY);
        program.rest();
        plain.add(untilSaved(path, "key ctrl+s"));
        const int column = 1 + r % 5; // the columns a fresh window shows whole
        program.moveTo(columnLeft + column * columnWidth + columnWidth / 2, headerY);
        program.rest();
        afterClick.add(untilSaved(path, click + " key ctrl+s"));
        hit = hit && sortColumnIn(path) == column;
    }
    // Where the save is quick (few contacts), the click's own paint is most of the difference.
    report("  header click to saved file", n, afterClick, plain, n >= 100000 ? 1.5 : 0);
    if (!hit)
        std::printf("    [the clicks missed the headers]\n");
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char tmpl[] = "/tmp/dorvane-bench-window-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    std::printf("The window program from outside (processor time of dorvane-gui; target: pointer motion under "
                "150 ms per 2 s)\n");
    for (int n : {30, 100000})
        measure(n, dir);
    return std::system(("rm -rf '" + dir + "'").c_str()) == 0 ? 0 : 1;
}

// Speed and memory of the contact data: reading and writing contact files,
// sorting, and the quick search, each against a floor measured in the same
// run. Run with `make bench`.
#include "bench_timing.h"
#include "collation.h"
#include "contactfile.h"
#include "contacts_gen.h"
#include "folded_floor.h"
#include "match.h"
#include "safefile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<int> sizes;

std::string contactText()
{
    std::string text;
    writeContacts(text);
    return text;
}

// Floor for reading: the same bytes into memory, and the separators counted.
size_t plainRead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    std::unique_ptr<char[]> data(new char[static_cast<size_t>(size)]);
    size_t got = 0;
    while (got < static_cast<size_t>(size)) {
        const ssize_t r = ::read(fd, data.get() + got, static_cast<size_t>(size) - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    return static_cast<size_t>(std::count(data.get(), data.get() + got, '|'));
}

// Floor for writing: the same bytes in one write, made durable as a save is.
void plainWrite(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::perror("write");
    ::fsync(fd);
    ::close(fd);
}

void benchFiles(const std::string& dir)
{
    std::printf("\nContact files (sizes in contacts; file size in MB)\n");
    for (int n : sizes) {
        fillStore(n);
        const std::string text = contactText();
        const std::string path = dir + "/bench.dvn";
        plainWrite(path, text);
        const int runs = n >= 100000 ? 5 : 15;

        volatile size_t sink = 0;
        const Runs floorRead = timeRuns(runs, [&] { sink = sink + plainRead(path); });
        Runs ourRead;
        for (int r = 0; r < runs; ++r) {
            People_clear(); // reading into an empty store, as at start-up
            ourRead.add(timeOnce([&] { loadContactFile(path); }));
        }
        std::printf("  %d contacts, %.1f MB\n", n, static_cast<double>(text.size()) / 1e6);
        report("  read file into store", n, ourRead, floorRead, n >= 100000 ? 3 : 0);

        const std::string plainPath = dir + "/plain.dvn";
        const Runs floorWrite = timeRuns(runs, [&] { plainWrite(plainPath, text); });
        const Runs ourWrite = timeRuns(runs, [&] { saveContactFile(path); });
        report("  write store to file", n, ourWrite, floorWrite, n == 1000000 ? 2.5 : n >= 100000 ? 3 : 0);
        std::string again;
        const Runs build = timeRuns(runs, [&] { writeContacts(again); });
        std::printf("    of which building the text: %.2f ms\n", build.min() * 1e3);
        // The same right after a sort: the records are then visited in an
        // order that is not the order they lie in memory in.
        People_clear();
        loadContactFile(path);
        const Runs buildRead = timeRuns(runs, [&] { writeContacts(again); });
        People_sort(1, true);
        const Runs buildSorted = timeRuns(runs, [&] { writeContacts(again); });
        report("  building the text after a sort", n, buildSorted, buildRead, n >= 100000 ? 1.5 : 0);
    }
}

void benchSort()
{
    std::printf("\nSorting by name (std::sort of the same keys as std::string is the floor)\n");
    for (int n : sizes) {
        fillStore(n);
        const std::vector<Person*> shuffled = People.records;
        std::vector<std::string> keys;
        for (const Person* p : shuffled)
            keys.emplace_back(std::string(p->text(Person::Lname)) + std::string(p->text(Person::Fname)));
        const int runs = n >= 100000 ? 7 : 21;
        Runs ours, floor;
        for (int r = 0; r < runs; ++r) {
            People.records = shuffled;
            ours.add(timeOnce([] { People_sort(0, true); }));
            std::vector<std::string> copy = keys;
            floor.add(timeOnce([&] { std::sort(copy.begin(), copy.end()); }));
        }
        report("  People_sort by name", n, ours, floor, n >= 100000 ? 4 : 0);
    }
    // Dictionary order against the byte order of the same names: the
    // language's keys are made once per sort, so it stays within twice.
    std::printf("\nSorting by name as a dictionary (the byte order's sort is the floor)\n");
    // The generator's names repeat (as families share a last name); the
    // second pass makes every name one of a kind.
    for (int pass = 0; pass < 2; ++pass)
        for (int n : sizes) {
            fillStore(n);
            if (pass == 1)
                for (int i = 0; i < n; ++i)
                    People_setFname(People_getFname(i) + wxString::Format(" %d", i * 7919 % n), i);
            const std::vector<Person*> shuffled = People.records;
            const int runs = n >= 100000 ? 5 : 11;
            Runs ours, floor;
            for (int r = 0; r < runs; ++r) {
                People.records = shuffled;
                floor.add(timeOnce([] { People_sort(0, true); }));
                People.records = shuffled;
                setDictionaryOrder(true);
                ours.add(timeOnce([] { People_sort(0, true); }));
                setDictionaryOrder(false);
            }
            report(pass == 0 ? "  People_sort by name, dictionary" : "  the same, every name different", n, ours, floor,
                   n >= 100000 ? 2 : 0);
        }
    // Every column of realistic contacts (phone numbers of one country, a
    // common mail domain, empty fields), each sorted from name order.
    const int n = sizes.back();
    fillStore(n);
    std::printf("  People_sort by each column at %d contacts, from name order:", n);
    for (int column = 0; column <= 9; ++column) {
        Runs best;
        for (int r = 0; r < 5; ++r) {
            People_sort(column == 0 ? 1 : 0, true);
            best.add(timeOnce([&] { People_sort(column, true); }));
        }
        std::printf(" %d: %.1f ms%s", column, best.min() * 1e3, column < 9 ? "," : "\n");
    }
}

// Floor: each contact's ten searched fields held folded (case folded, marks
// dropped), a prefix test each.
void benchQuickSearch()
{
    std::printf("\nQuick search without a match (every field of every contact compared; floor: the fields held "
                "folded as std::string prefixes)\n");
    const Person::Field searched[] = {Person::Fname, Person::Lname,   Person::Hphone, Person::Cphone,  Person::Mail,
                                      Person::Web,   Person::Address, Person::City,   Person::Country, Person::Notes};
    struct Search {
        const char* what;
        const char* text;
        bool exactMarks;
    };
    const Search searches[] = {{"  quickSearch, no match", "QXZ", false},
                               {"  quickSearch, no match, \"\u00d8XZ\"", "\u00d8XZ", false},
                               {"  quickSearch, no match, exact marks", "QXZ", true}};
    for (int n : sizes) {
        fillStore(n);
        std::vector<std::string> folded;
        for (const Person* p : People.records)
            for (Person::Field f : searched)
                folded.push_back(foldedForFloor(p->text(f)));
        const int runs = n >= 100000 ? 9 : 31;
        volatile long found = 0;
        for (const Search& s : searches) {
            const std::string needle = foldedForFloor(s.text);
            const wxString text = wxString::FromUTF8(s.text);
            const Runs floor = timeRuns(runs, [&] {
                long hit = -1;
                for (size_t i = 0; i < folded.size() && hit < 0; ++i)
                    if (folded[i].compare(0, needle.size(), needle) == 0)
                        hit = static_cast<long>(i / 10);
                found = found + hit;
            });
            const Runs ours = timeRuns(runs, [&] { found = found + quickSearch(text, s.exactMarks); });
            report(s.what, n, ours, floor, n >= 100000 ? 3 : 0);
            if (n >= 100000)
                std::printf("    per keystroke at %d contacts: %.2f ms\n", n, ours.min() * 1e3);
        }
    }
}

// Building and parsing the clipboard payload of every contact, against the
// file writer and reader on the same records (the hand-over itself excluded).
void benchClipboard()
{
    std::printf("\nClipboard payload of every contact (floors: the file writer and reader)\n");
    for (int n : {10000, 100000}) {
        fillStore(n);
        std::vector<int> all(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            all[static_cast<size_t>(i)] = i;
        const int runs = n >= 100000 ? 7 : 21;
        // Each builds a new text, as a save and a copy do.
        std::string text, payload;
        const Runs floorWrite = timeRuns(runs, [&] {
            std::string fresh;
            writeContacts(fresh);
            text.swap(fresh);
        });
        const Runs copy = timeRuns(runs, [&] { payload = copyContacts(all); });
        report("  copy: build payload", n, copy, floorWrite, 1.5);
        Runs floorRead, paste;
        for (int r = 0; r < runs; ++r) {
            People_clear();
            floorRead.add(timeOnce([&] { readContacts(text); }));
            People_clear();
            paste.add(timeOnce([&] { pasteContacts(payload); }));
        }
        report("  paste: parse payload into store", n, paste, floorRead, 1.5);
    }
}

long maxRssKb()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory of reading the largest file, measured in a fresh process of
// its own (this program started again with --read-peak).
void benchMemory(const std::string& self, const std::string& dir)
{
    const int n = sizes.back();
    fillStore(n);
    const std::string path = dir + "/memory.dvn";
    const size_t fileSize = contactText().size();
    saveContactFile(path);
    People_clear();
    const std::string command = "'" + self + "' --read-peak '" + path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    long before = 0, after = 0;
    if (!child || std::fscanf(child, "%ld %ld", &before, &after) != 2)
        std::printf("memory measurement failed\n");
    if (child)
        ::pclose(child);
    const double fileMb = static_cast<double>(fileSize) / (1 << 20);
    const double peakMb = static_cast<double>(after) / 1024;
    std::printf("\nMemory reading %d contacts: file %.1f MiB, peak resident %.1f MiB (%.1f MiB before reading), "
                "%.2f x the file (target <= 4%s)\n",
                n, fileMb, peakMb, static_cast<double>(before) / 1024, peakMb / fileMb,
                peakMb / fileMb <= 4 ? "" : ", MISSED");
}

int readPeak(const char* path)
{
    const long before = maxRssKb();
    loadContactFile(path);
    std::printf("%ld %ld\n", before, maxRssKb());
    return People_size() > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read-peak")
        return readPeak(argv[2]);
    sizes = benchSizes(argc, argv, {1000, 10000, 100000});
    char tmpl[] = "/tmp/dorvane-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    benchMemory(argv[0], dir);
    benchFiles(dir);
    benchSort();
    benchQuickSearch();
    benchClipboard();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

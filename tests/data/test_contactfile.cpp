/*
 * Takes contacts through reading, writing, copying, pasting and saving, and compares the results
 * mostly as exact text. The tests share one global store: they fill it with setters or from text,
 * then write it back with written() and compare strings. Reading replaces what the store holds
 * while pasting appends to it, so a loop over paste cases has to call reset() first. FakeProgress
 * and PacedProgress stand in for the progress window, counting calls and asking to stop at a
 * chosen item. The file tests work in a temporary directory and list its entries to find
 * leftovers.
 */
#include "contactfile.h"
#include "data_files.h"
#include "safefile.h"
#include "store_fixture.h"

#include <wx/filename.h>

#include <csignal>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Damage in the input shows up as whatever the reader made of it, in the writer's own form.
std::string readBack(std::string_view file)
{
    readContacts(file);
    return written();
}

// An empty contact's 16 fields after a given first and last name.
std::string record(const std::string& fname = "", const std::string& lname = "")
{
    // A separator ends each field, the last one too, so a record has 16 of them: two names, five
    // empty texts, the birthday flag, day, month and year, four empty texts, and the icon.
    return fname + "|" + lname + "|||||" + "|0|0|0|0|" + "|||" + "|0|";
}

class ContactFile : public StoreTest {};

// Records begin/progress/end calls and asks to stop after a given item.
class FakeProgress : public ProgressView {
public:
    // polls counts up from 0, so the default of -1 matches no call and the loop runs to its end.
    explicit FakeProgress(int stopAfter = -1) : stopAfter_(stopAfter) {}
    void begin(const wxString& t) override
    {
        title = t;
        ++begins;
    }
    void setProgress(int percent) override
    {
        last = percent;
        ++steps;
    }
    // Compares the count before this call, so a stopAfter of 5 says yes on the sixth call. It says
    // yes just once: a loop that ignored the answer would run on, and the tests would see it.
    bool stopRequested() override { return polls++ == stopAfter_; }
    void end() override { ++ends; }

    wxString title;
    int begins = 0, ends = 0, steps = 0, polls = 0, last = -1;

private:
    int stopAfter_;
};

} // namespace

TEST_F(ContactFile, WritesTheFormat)
{
    People_setSort(4);
    People_setAsc(false);
    // An empty store is the header alone: sort index, ascending flag and number of contacts.
    EXPECT_EQ(written(), "4|0|0|");

    People_setSort(0);
    People_setAsc(true);
    add("a", "b");
    People_setCphone("555", 0);
    People_setBirthdayBool(1, 0);
    People_setBirthday(7, 3, 1980, 0);
    EXPECT_EQ(written(), "0|1|1|a|b||555||||1|7|3|1980|||||0|");

    // Without the flag the date is written all the same; without a date it is 0|0|0.
    People_setBirthdayBool(0, 0);
    add("c", "d");
    People_setIcon(-1, 1);
    // Holds both kinds of CR: the one before LF is dropped in the expected text, the lone one
    // before z stays.
    People_setNotes(wxString::FromUTF8("x\r\ny\rz\n東"), 1);
    EXPECT_EQ(written(), "0|1|2|a|b||555||||0|7|3|1980|||||0|c|d||||||0|0|0|0||||x\ny\rz\n\xe6\x9d\xb1|-1|");
}

// The encoding is chosen for the whole file, not per field. In the row with the stray byte, \xff
// isn't valid UTF-8, so the \xc3\xa9 in the other field is read as two Windows-1252 characters
// instead of one é.
TEST_F(ContactFile, ReadsFilesAsWrittenAndDamaged)
{
    struct Case {
        const char* what;
        std::string file;
        std::string expected; // the store read, written back
    };
    const std::string example = "0|1|1|a|b||555||||1|7|3|1980|||||0|";
    // The header count is an upper limit: when the data runs out first, one empty contact is added
    // and reading ends. Fields are taken purely by position. With A|B|C in the names, C becomes
    // the third field, the flag falls on an empty field and reads as 0, and 1|7|3 becomes the date
    // 1 July of year 3, with 1980 as the address. Numbers skip leading blanks and stop at the
    // first non-digit, so " 7x" is 7. A date such as 31 February becomes 0|0|0, but its flag stays
    // 1.
    const Case cases[] = {
        {"the example", example, example},
        {"header count past the data", "0|1|2|A|B|", "0|1|2|" + record("A", "B") + record()},
        {"sort index with trailing text", "3x|1|0|", "3|1|0|"},
        {"sort index without digits", "abc|1|0|", "0|1|0|"},
        {"sort index out of range kept", "12|1|0|", "12|1|0|"},
        {"ascending flag any non-zero", "1|-7|0|", "1|1|0|"},
        {"header only", "0|1|0|", "0|1|0|"},
        {"nothing at all", "", "0|0|0|"},
        {"no header", "Ann Lee 555", "0|0|0|"},
        {"negative count", "0|1|-5|a|b|", "0|1|0|"},
        {"data after the last record ignored", "0|1|1|" + record("A") + "B|C|D|", "0|1|1|" + record("A")},
        {"truncated mid record", "0|1|1|Ann|Le", "0|1|1|" + record("Ann", "Le")},
        {"NUL ends the content", std::string("0|1|1|Ann|Lee\0|x|y|", 19), "0|1|1|" + record("Ann", "Lee")},
        {"a | in a name shifts the fields", "0|1|1|A|B|C||||||1|7|3|1980|||||0|", "0|1|1|A|B|C|||||0|1|7|3|1980||||0|"},
        {"numbers the strtol way", "0|1|1|a|b||||||  +1| 7x|3|1980|||||-2|", "0|1|1|a|b||||||1|7|3|1980|||||-2|"},
        {"numbers beyond int", "0|1|1|a|b||||||1|1|1|2000|||||99999999999|",
         "0|1|1|a|b||||||1|1|1|2000|||||2147483647|"},
        {"no such date", "0|1|1|a|b||||||1|31|2|2000|||||0|", "0|1|1|a|b||||||1|0|0|0|||||0|"},
        {"CR LF becomes LF", "0|1|1|a|b||||||0|0|0|0||||x\r\ny\r|0|", "0|1|1|a|b||||||0|0|0|0||||x\ny\r|0|"},
        {"UTF-8 kept", "0|1|1|\xc3\x89mile|\xe5\xbc\xa0|", "0|1|1|" + record("\xc3\x89mile", "\xe5\xbc\xa0")},
        {"otherwise Windows-1252", "0|1|1|Jos\xe9|\x80uro\x81|",
         "0|1|1|" + record("Jos\xc3\xa9", "\xe2\x82\xac"
                                          "uro\xc2\x81")},
        {"a stray byte makes all of it Windows-1252", "0|1|1|\xc3\xa9|\xff|",
         "0|1|1|" + record("\xc3\x83\xc2\xa9", "\xc3\xbf")},
        {"a UTF-8 byte-order mark is skipped",
         "\xef\xbb\xbf"
         "7|0|1|\xc3\x89|b|",
         "7|0|1|" + record("\xc3\x89", "b")},
        {"also before Windows-1252",
         "\xef\xbb\xbf"
         "7|0|1|\xe9|b|",
         "7|0|1|" + record("\xc3\xa9", "b")},
        {"only at the start", "0|1|1|\xef\xbb\xbf|b|", "0|1|1|" + record("\xef\xbb\xbf", "b")},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(readBack(c.file), c.expected) << c.what;
    }
}

// Asks the getters, because a reader and a writer that both swapped the same two fields would
// still agree in a comparison of text.
TEST_F(ContactFile, ReadGivesFieldsTheirMeaning)
{
    readContacts("0|1|1|a|b||555||||1|7|3|1980|||||0|");
    ASSERT_EQ(People_size(), 1);
    EXPECT_EQ(People_getFname(0), "a");
    EXPECT_EQ(People_getLname(0), "b");
    EXPECT_EQ(People_getCphone(0), "555");
    EXPECT_TRUE(People_getBirthdayBool(0));
    const wxDateTime d = People_getBirthday(0);
    EXPECT_EQ(d.GetDay(), 7);
    EXPECT_EQ(d.GetMonth(), wxDateTime::Mar);
    EXPECT_EQ(d.GetYear(), 1980);
    EXPECT_EQ(People_getSort(), 0);
    EXPECT_TRUE(People_getAsc());
}

TEST_F(ContactFile, HugeHeaderCountOverLittleData)
{
    // Work and memory must follow the data, not the two billion claimed. Ann is read, one empty
    // contact marks the end of the data, and that makes 2.
    readContacts("0|1|2000000000|Ann|Lee|");
    EXPECT_EQ(People_size(), 2);
    EXPECT_EQ(People_getFname(0), "Ann");

    std::string file = "0|1|2000000000|";
    for (int i = 0; i < 100; ++i)
        file += record("n" + std::to_string(i));
    // The same rule with whole records: 100 read and one empty contact make 101.
    readContacts(file);
    EXPECT_EQ(People_size(), 101);
}

TEST_F(ContactFile, RandomStoresSurviveWriteAndRead)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(2026);
    // Neither | nor CR is among the pieces: the format has no escape for |, which would shift the
    // fields, and a CR before LF would be dropped, so the text read could not equal the text
    // written.
    const std::vector<std::string> pieces = {
        "a",        "Z", "0", " ",  ".",  "@",  "\xc3\xa9", "\xe6\x9d\xb1", "\xf0\x9f\x98\x80",
        "\xd0\x96", "-", "'", "\"", "\\", "\t", "~"};
    // Up to 13 pieces, possibly none. Line breaks are mixed in only when asked for, which is done
    // for the notes alone.
    auto text = [&](bool lines) {
        std::string s;
        for (int n = static_cast<int>(rng() % 14); n > 0; --n)
            s += lines && rng() % 6 == 0 ? "\n" : pieces[rng() % pieces.size()];
        return wxString::FromUTF8(s);
    };
    using Set = void (*)(wxString, int);
    const Set setters[] = {People_setFname, People_setLname, People_setHphone,  People_setCphone, People_setMail,
                           People_setaMail, People_setWeb,   People_setAddress, People_setCity,   People_setCountry};
    for (int round = 0; round < 30; ++round) {
        reset();
        // Gives -1 to 10, since a sort index has to survive as it is, whether or not a column
        // belongs to it.
        People_setSort(static_cast<int>(rng() % 12) - 1);
        People_setAsc(rng() % 2);
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            People_add();
            for (Set set : setters)
                set(text(false), i);
            People_setNotes(text(true), i);
            People_setBirthdayBool(static_cast<int>(rng() % 2), i);
            // About one contact in four keeps no date. Days stop at 28 so that the date exists in
            // any month; otherwise it would be read back as 0|0|0.
            if (rng() % 4)
                People_setBirthday(static_cast<int>(rng() % 28) + 1, static_cast<int>(rng() % 12) + 1,
                                   static_cast<int>(rng() % 9999) + 1, i);
            People_setIcon(static_cast<int>(rng() % 9) - 4, i);
        }
        const std::string first = written();
        // Copies of the contacts, not their pointers, because the store is emptied and filled
        // again before they are compared.
        std::vector<Person> before;
        for (const Person* p : People.records)
            before.push_back(*p);
        const int sort = People_getSort();
        const bool ascending = People_getAsc();

        reset();
        ASSERT_TRUE(readContacts(first));
        ASSERT_EQ(People_size(), n) << "round " << round;
        EXPECT_EQ(People_getSort(), sort);
        EXPECT_EQ(People_getAsc(), ascending);
        for (int i = 0; i < n; ++i) {
            const Person& a = before[static_cast<size_t>(i)];
            const Person& b = *People.records[static_cast<size_t>(i)];
            for (int f = 0; f < Person::FieldCount; ++f)
                ASSERT_EQ(a.text(Person::Field(f)), b.text(Person::Field(f))) << "round " << round << " field " << f;
            // Flag and date are compared apart, as a date is kept even when its flag is off.
            ASSERT_EQ(a.birthdayBool, b.birthdayBool);
            ASSERT_EQ(std::tie(a.bdDay, a.bdMonth, a.bdYear), std::tie(b.bdDay, b.bdMonth, b.bdYear));
            ASSERT_EQ(a.icon, b.icon);
        }
        EXPECT_EQ(written(), first);
    }
}

TEST_F(ContactFile, ProgressShownAboveThresholdsAndStoppable)
{
    auto fileOf = [](int n) {
        std::string file = "0|1|" + std::to_string(n) + "|";
        for (int i = 0; i < n; ++i)
            file += record("n" + std::to_string(i), "x");
        return file;
    };
    // The two sides of the limit: 100 contacts open no progress window, 101 do.
    for (int n : {100, 101}) {
        FakeProgress progress;
        EXPECT_TRUE(readContacts(fileOf(n), &progress));
        EXPECT_EQ(progress.begins, n > 100 ? 1 : 0) << n;
        EXPECT_EQ(progress.ends, progress.begins);
        if (n > 100) {
            EXPECT_EQ(progress.title, "Opening file...");
            EXPECT_EQ(progress.polls, n) << "asked after every contact";
            EXPECT_GE(progress.steps, 100) << "shown at every percent";
            // The percentage comes from the index of the item, so it ends below 100: for 101
            // contacts the last index is 100, and 10000 / 101 gives 99. The values 0 to 99 make
            // the 100 steps expected above.
            EXPECT_EQ(progress.last, 100 * (n - 1) / n);
        }
    }
    // The poll comes after a contact is stored, and the 42nd poll is the one that says stop, so 42
    // contacts remain. end() must still be called, or the window would stay open.
    FakeProgress stopReading(41);
    EXPECT_FALSE(readContacts(fileOf(300), &stopReading));
    EXPECT_EQ(People_size(), 42) << "the contacts read so far stay";
    EXPECT_EQ(stopReading.ends, 1);

    // Writing has a higher limit than reading: progress shows above 1000 contacts.
    for (int n : {1000, 1001}) {
        readContacts(fileOf(n));
        FakeProgress progress;
        std::string out;
        EXPECT_TRUE(writeContacts(out, &progress));
        EXPECT_EQ(progress.begins, n > 1000 ? 1 : 0) << n;
        EXPECT_EQ(progress.ends, progress.begins);
        if (n > 1000) {
            EXPECT_EQ(progress.title, "Saving file...");
        }
    }
    // Relies on the 1001 contacts left by the last round above. With 1000 or fewer the view would
    // not be asked, and the write would finish.
    FakeProgress stopWriting(10);
    std::string out;
    EXPECT_FALSE(writeContacts(out, &stopWriting));
}

// A view that asks to be shown only once a loop has run for 300 ms, on a
// clock that the test moves by hand.
class PacedProgress : public FakeProgress {
public:
    explicit PacedProgress(int stopAfter = -1) : FakeProgress(stopAfter) {}
    // The first time is how long a loop runs before the window shows, the second the shortest gap
    // between two updates of the gauge.
    Pace pace() const override { return {std::chrono::milliseconds(300), std::chrono::milliseconds(50)}; }
    // Replaces the real clock, so the timing checks are exact and don't depend on the speed of the
    // machine.
    Clock::time_point now() const override { return time; }
    void setProgress(int percent) override
    {
        FakeProgress::setProgress(percent);
        updates.push_back(time);
    }
    Clock::time_point time;
    // The times at which the gauge was set, from which the test works out the gaps.
    std::vector<Clock::time_point> updates;
};

TEST(ProgressLoopPace, QuickWorkShowsNothingAndLongWorkShowsAfterAWhile)
{
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Case {
        long long count, threshold;
        int microsecondsPerItem;
        bool shown;
    };
    // Both conditions have to hold, more items than the threshold and more than 300 ms of work.
    // The last row passes narrowly on the count, with 101 items, and takes 505 ms.
    const Case cases[] = {
        {100000, 100, 2, false},  // 200 ms in all
        {100, 100, 10000, false}, // a second, but not above the threshold
        {1000, 100, 1000, true},  // a second
        {101, 100, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        PacedProgress view;
        long long shownAfter = -1;
        {
            // Lives in its own block so that it is destroyed before the checks, which expect end()
            // to have been called by then.
            ProgressLoop loop(&view, "Working...", c.count, c.threshold);
            for (long long i = 0; i < c.count; ++i) {
                // Time moves before done() is called, as if the item had just been worked on.
                view.time += microseconds(c.microsecondsPerItem);
                EXPECT_FALSE(loop.done(i));
                if (shownAfter < 0 && view.begins)
                    shownAfter = i + 1;
            }
        }
        EXPECT_EQ(view.begins, c.shown ? 1 : 0);
        EXPECT_EQ(view.ends, view.begins);
        if (!c.shown) {
            EXPECT_EQ(view.steps, 0);
            EXPECT_EQ(view.polls, 0) << "nothing to stop while nothing shows";
            continue;
        }
        EXPECT_EQ(view.title, "Working...");
        // At 1000 microseconds an item this is 300 items, at 5000 it is 60. The window may not
        // come earlier, and at most 8 items later.
        const long long itemsIn300ms = 300000 / c.microsecondsPerItem;
        EXPECT_GE(shownAfter, itemsIn300ms);
        EXPECT_LE(shownAfter, itemsIn300ms + 8) << "shown soon after 300 ms";
        ASSERT_FALSE(view.updates.empty());
        // Counts back from the final time over the items done after the window came up. If it
        // showed after 300 of 1000 items at 1 ms each, 700 ms are taken off and the first update
        // must be at 300 ms.
        EXPECT_EQ(view.updates.front(), view.time - microseconds(c.microsecondsPerItem * (c.count - shownAfter)))
            << "the gauge set as the window shows";
        for (size_t u = 1; u < view.updates.size(); ++u)
            EXPECT_GE(view.updates[u] - view.updates[u - 1], milliseconds(50)) << u;
        // In milliseconds. A run of 1000 ms leaves 700 after the delay, room for 14 updates 50 ms
        // apart; one is allowed to be missing, so at least 13 are needed.
        const long long total = c.count * c.microsecondsPerItem / 1000;
        EXPECT_GE(view.steps, (total - 300) / 50 - 1) << "and kept moving";
    }

    // Stop, once the window shows, ends the loop after the current item.
    PacedProgress stopping(5);
    // Declared after the view it points to, so it is destroyed first and can still call it.
    ProgressLoop loop(&stopping, "Working...", 1000, 100);
    long long i = 0;
    for (; i < 1000; ++i) {
        stopping.time += milliseconds(1);
        if (loop.done(i))
            break;
    }
    // Polling starts with the window and then happens once an item. The sixth poll says stop,
    // which explains the bound on i: 300 items of waiting, up to 8 late, and 5 more.
    EXPECT_EQ(stopping.polls, 6);
    EXPECT_LE(i, 300 + 8 + 5);
}

TEST_F(ContactFile, SaveAndLoadFiles)
{
    TempDir dir;
    const std::string path = dir.file("contacts.dvn");
    add(wxString::FromUTF8("Zoë"), "Lee");
    ASSERT_TRUE(saveContactFile(path).ok);
    EXPECT_EQ(slurp(path), "0|1|1|" + record("Zo\xc3\xab", "Lee"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"contacts.dvn"}) << "no temporary file left";

    // Empties the store, so the contact checked below can only have come from the file.
    reset();
    const FileResult loaded = loadContactFile(path);
    EXPECT_TRUE(loaded.ok);
    ASSERT_EQ(People_size(), 1);
    EXPECT_EQ(People_getFname(0), wxString::FromUTF8("Zoë"));
}

TEST_F(ContactFile, LoadFailuresLeaveTheStoreAndSayWhy)
{
    TempDir dir;
    add("kept");
    // One path doesn't exist; the other does, but is a directory and can't be read as a file.
    // Either failure must be noticed before the old contacts are dropped.
    for (const std::string& path : {dir.file("missing.dvn"), dir.path}) {
        const FileResult r = loadContactFile(path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(firstNames(), std::vector<wxString>{"kept"});
    }
}

TEST_F(ContactFile, SaveKeepsPermissionsAndLinks)
{
    TempDir dir;
    const std::string path = dir.file("c.dvn");
    // The file exists beforehand with a mode that new files don't usually get, so a save that
    // failed to carry the mode over would show.
    spit(path, "old");
    ::chmod(path.c_str(), 0640);
    ::symlink("c.dvn", dir.file("link.dvn").c_str());
    add("a");
    ASSERT_TRUE(saveContactFile(dir.file("link.dvn")).ok);
    struct stat st;
    // lstat looks at the link itself, while stat below follows it to the file that holds the data.
    ASSERT_EQ(::lstat(dir.file("link.dvn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(slurp(path), "0|1|1|" + record("a", "x"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.dvn", "link.dvn"}));
}

TEST_F(ContactFile, FailedOrStoppedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("c.dvn");
    const std::string old = "0|1|1|" + record("old", "file");
    spit(path, old);
    // Enough contacts for both failures below: above 1000, so the view is asked whether to stop,
    // and far more than 4096 bytes when written.
    for (int i = 0; i < 2000; ++i)
        add("n" + std::to_string(i));

    // Stopped by the user.
    FakeProgress stop(5);
    FileResult r = saveContactFile(path, &stop);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(slurp(path), old);

    // The disk refuses the data part way: a file size limit stands in for a full disk.
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a file grows past the limit. Ignored, it leaves
    // the write to fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again. That happens right after
    // the save, as the limit covers any other file the process writes.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    r = saveContactFile(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(slurp(path), old);

    // A directory that does not exist.
    r = saveContactFile(dir.file("no/such/dir.dvn"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());

    EXPECT_EQ(dir.entries(), std::vector<std::string>{"c.dvn"}) << "no temporary file left";
}

// The clipboard payload: the number of contacts, then their records.
TEST_F(ContactFile, CopiedContactsAreTheirRecordsAfterTheirNumber)
{
    add(wxString::FromUTF8("Zoë"), wxString::FromUTF8("Ångström"));
    People_setNotes(wxString::FromUTF8("line one\nline two 東京"), 0);
    People_setBirthdayBool(1, 0);
    People_setBirthday(29, 2, 2004, 0);
    People_setIcon(-1, 0);
    add("Bo", "Berg");
    People_setMail("bo@example.org", 1);
    const std::string zoe = "Zo\xc3\xab|\xc3\x85ngstr\xc3\xb6m||||||1|29|2|2004||||"
                            "line one\nline two \xe6\x9d\xb1\xe4\xba\xac|-1|";
    const std::string bo = "Bo|Berg|||bo@example.org|||0|0|0|0|||||0|";
    // The payload has no sort index or flag in front, just the count, and follows the order of the
    // positions given, not that of the store.
    EXPECT_EQ(copyContacts({1, 0}), "2|" + bo + zoe) << "in the order asked";
    EXPECT_EQ(copyContacts({}), "0|");

    // Pasted, they are appended as they were.
    const std::string payload = copyContacts({0, 1});
    // The added NUL must end the content without becoming part of a contact.
    EXPECT_TRUE(pasteContacts(payload + '\0'));
    ASSERT_EQ(People_size(), 4);
    EXPECT_EQ(copyContacts({2, 3}), payload);
    EXPECT_EQ(People_getNotes(2), wxString::FromUTF8("line one\nline two 東京"));
}

TEST_F(ContactFile, DamagedPayloadsPasteWhatTheyHold)
{
    struct Case {
        const char* what;
        std::string payload;
        std::vector<std::string> firstNames; // of the contacts appended
    };
    const std::string a = record("A", "a"), b = record("B", "b");
    // The count limits what is pasted, as it does for files: 1 over two records takes only A,
    // while 3 over two gives A, B and an empty contact. A count without digits is 0, so a payload
    // of separators alone, whose first field is empty, adds nothing.
    const Case cases[] = {
        {"empty", "", {}},
        {"no count", "A|a|", {}},
        {"count without digits", "x|" + a, {}},
        {"negative count", "-3|" + a, {}},
        {"count smaller than the records", "1|" + a + b, {"A"}},
        {"count larger than the records", "3|" + a + b, {"A", "B", ""}},
        {"huge count over one record", "2000000000|" + a, {"A", ""}},
        {"digits then text", "2abc|" + a + b, {"A", "B"}},
        {"truncated record", "1|A|a|555", {"A"}},
        {"ends at the first NUL", std::string("2|") + a + '\0' + b, {"A", ""}},
        {"Windows-1252 text", "1|Jos\xe9|x|", {"Jos\xc3\xa9"}},
        {"separators only", std::string(1000, '|'), {}},
    };
    for (const Case& c : cases) {
        reset();
        add("kept");
        // Damage is not reported as a failure; even an empty payload returns true.
        EXPECT_TRUE(pasteContacts(c.payload)) << c.what;
        std::vector<std::string> names;
        // Starts at 1, after the contact that was there before, since pasting appends.
        for (int i = 1; i < People_size(); ++i)
            names.push_back(People_getFname(i).utf8_string());
        EXPECT_EQ(names, c.firstNames) << c.what;
        EXPECT_EQ(People_getFname(0), "kept") << c.what;
    }

    // Bytes no copy of the program writes paste without harm, and bounded.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 400, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(random() % 4 == 0 ? '|' : random() % 256);
        // The count in front is random too and can go beyond the range of int.
        bytes.insert(0, std::to_string(random()) + "|");
        reset();
        pasteContacts(bytes);
        // A record has 16 separators and so takes at least 16 bytes. The 2 allows for a record cut
        // short and the empty contact at the end: 400 bytes may give 27 contacts at most.
        EXPECT_LE(People_size(), static_cast<int>(bytes.size() / 16 + 2));
    }
}

TEST_F(ContactFile, PastingShowsProgressAboveAHundredAndCanBeStopped)
{
    for (int n : {100, 101}) {
        std::string payload = std::to_string(n) + "|";
        for (int i = 0; i < n; ++i)
            payload += record("n" + std::to_string(i));
        reset();
        FakeProgress progress;
        EXPECT_TRUE(pasteContacts(payload, &progress));
        EXPECT_EQ(People_size(), n);
        EXPECT_EQ(progress.begins, n > 100 ? 1 : 0) << n;
        EXPECT_EQ(progress.ends, progress.begins);
        if (n > 100) {
            EXPECT_EQ(progress.title, "Pasting...");
        }
        reset();
        // The tenth poll says stop, which leaves 10 of 101 contacts. With 100 the view is not
        // asked, so all of them are pasted.
        FakeProgress stop(9);
        pasteContacts(payload, &stop);
        EXPECT_EQ(People_size(), n > 100 ? 10 : n) << "the contacts pasted before Stop stay";
    }
}

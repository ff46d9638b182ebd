// Damaged and unusual input: the seed files of the fuzz targets and every
// input that once broke a property, replayed through the same checks, and
// the faults they found pinned down one by one.
#include "contactfile.h"
#include "data_files.h"
#include "oracles.h"
#include "store_fixture.h"

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The files of a folder under tests/data, in name order.
std::vector<fs::path> filesIn(const std::string& folder)
{
    std::vector<fs::path> files;
    const fs::path dir = fs::path(DORVANE_TEST_DATA_DIR) / folder;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A record whose notes are `notes` and whose other fields are empty or 0.
std::string record(const std::string& notes = "") { return std::string(7, '|') + "0|0|0|0|" + "|||" + notes + "|0|"; }

std::string withNotes(const std::string& notes) { return "0|1|1|" + record(notes); }

class Robustness : public StoreTest {};

} // namespace

TEST_F(Robustness, KeptInputsHoldEveryProperty)
{
    struct Set {
        const char* folder;
        std::string (*check)(std::string_view);
        size_t atLeast; // guards against a folder that went missing
    };
    // clang-format off
    const Set sets[] = {
        {"corpus", checkContactFile, 12},
        {"regressions/contactfile", checkContactFile, 1},
        {"regressions/match", checkMatching, 0},
        {"exchange", checkExchange, 11},
        {"regressions/exchange", checkExchange, 5},
    };
    // clang-format on
    for (const Set& set : sets) {
        const std::vector<fs::path> files = filesIn(set.folder);
        EXPECT_GE(files.size(), set.atLeast) << set.folder;
        for (const fs::path& file : files) {
            reset();
            EXPECT_EQ(set.check(slurp(file.string())), "") << file;
        }
    }
}

TEST_F(Robustness, EveryCrBeforeALineBreakGoesWithIt)
{
    struct Case {
        const char* what;
        std::string notes;    // as in the file
        std::string expected; // as written back
    };
    const Case cases[] = {
        {"CR CR LF: a line break converted twice", "a\r\r\nb", "a\nb"},
        {"a longer run of CRs before LF", "a\r\r\r\nb", "a\nb"},
        {"CRs before LF at the end", "a\r\r\n", "a\n"},
        {"CRs without LF stay", "a\r\rb\r", "a\r\rb\r"},
        {"CR LF CR", "a\r\n\rb", "a\n\rb"},
        {"Windows-1252 text, the same rule", "\xe9\r\r\n\r\r", "\xc3\xa9\n\r\r"},
    };
    for (const Case& c : cases) {
        reset();
        readContacts(withNotes(c.notes));
        EXPECT_EQ(written(), withNotes(c.expected)) << c.what;
        EXPECT_EQ(People.records.at(0)->text(Person::Notes), c.expected) << c.what;
    }
}

// Views without data (an empty read, fields never set) once reached memcpy
// and memchr, which the sanitizers report as undefined behaviour.
TEST_F(Robustness, EmptyViewsAndFieldsNeverSet)
{
    EXPECT_TRUE(readContacts(std::string_view()));
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(written(), "0|0|0|");

    People_add();
    People_add();
    for (int key = 0; key <= 9; ++key)
        People_sort(key, key % 2 == 0);
    EXPECT_EQ(written(), "9|0|2|" + record() + record());
}

// The reader once sized its buffer by the size the file claims, so a sparse
// file of a terabyte (all NUL past a few bytes) ended the program for want
// of memory; its content ends at the first NUL.
TEST_F(Robustness, TerabyteSparseFileReadsUpToItsFirstNul)
{
    char path[] = "/tmp/dorvane-sparse-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string head = "0|1|9|Ann|Lee|";
    const bool made = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                      ::ftruncate(fd, static_cast<off_t>(1) << 40) == 0;
    ::close(fd);
    if (made) {
        const FileResult result = loadContactFile(path);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(firstNames(), (std::vector<wxString>{"Ann", ""}));
    }
    ::unlink(path);
    if (!made)
        GTEST_SKIP() << "this file system holds no sparse file of a terabyte";
}

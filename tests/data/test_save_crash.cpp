// A save killed at any moment leaves the file whole: a child process saves a
// large store over an existing file and is killed with SIGKILL at moments
// spread over the time a save takes; each time, the file must be byte for
// byte the old one or the new one.
#include "contactfile.h"
#include "data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A contact file of `contacts` varied contacts, the same on every run, in
// the form a save writes.
std::string contactFile(int contacts, const std::string& tag)
{
    static const char* const names[] = {"Ann", "Bob", "Zoë", "Søren", "美咲", "Олег", "Νίκος", "سارا"};
    std::mt19937 rng(7);
    std::string file = "0|1|" + std::to_string(contacts) + "|";
    for (int i = 0; i < contacts; ++i) {
        const std::string n = std::to_string(i);
        file += std::string(names[rng() % 8]) + "|" + tag + n + "|+1 555 " + n + "|||" + tag + n + "@example.com||1|" +
                std::to_string(1 + rng() % 28) + "|" + std::to_string(1 + rng() % 12) + "|" +
                std::to_string(1900 + rng() % 120) + "|" + n + " Long Street|Leeds|UK|" +
                std::string(rng() % 200, 'x') + "\nline two|" + std::to_string(rng() % 5) + "|";
    }
    return file;
}

// Starts a child that saves the store to `path` and exits 0 when it could.
// With `dieAtByte`, the child is killed (SIGXFSZ) by the first write that
// reaches that byte of any file.
pid_t startSave(const std::string& path, rlim_t dieAtByte = RLIM_INFINITY)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{dieAtByte, RLIM_INFINITY};
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(saveContactFile(path).ok ? 0 : 1);
    }
    return pid;
}

} // namespace

TEST(SaveCrash, KilledSaveLeavesTheOldFileOrTheNewOne)
{
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.file("contacts.dvn");

    const std::string oldFile = contactFile(20000, "old");
    const std::string newFile = contactFile(100000, "new");
    ASSERT_GT(newFile.size(), 18u << 20);
    ASSERT_TRUE(readContacts(newFile));
    spit(path, oldFile);

    // One whole save, timed: the kills below are spread over its length.
    const auto t0 = Clock::now();
    const pid_t first = startSave(path);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    const auto saveTime = Clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(slurp(path), newFile);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"contacts.dvn"}) << "no temporary file left";

    const int kills = 40;
    int sawOld = 0, sawNew = 0, tempLeft = 0;
    for (int k = 0; k < kills; ++k) {
        spit(path, oldFile);
        // From the start of the save to a little past its end.
        const auto delay = saveTime * (k + 0.5) * 1.1 / kills;
        const pid_t pid = startSave(path);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::string now = slurp(path);
        const bool isOld = now == oldFile, isNew = now == newFile;
        ASSERT_TRUE(isOld || isNew) << "killed after "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()
                                    << " ms: the file holds " << now.size() << " bytes of neither";
        sawOld += isOld;
        sawNew += isNew;
        // A killed save may leave its temporary file; it is never the file itself.
        for (const std::string& name : dir.entries())
            if (name != "contacts.dvn") {
                ++tempLeft;
                ::unlink(dir.file(name).c_str());
            }
    }
    EXPECT_GT(sawOld, 0) << "no kill landed before the save was done";
    std::printf("save of %.1f MB took %.0f ms; %d kills: old file %d, new file %d, temporary file left %d\n",
                static_cast<double>(newFile.size()) / 1e6, std::chrono::duration<double, std::milli>(saveTime).count(),
                kills, sawOld, sawNew, tempLeft);
}

// A file with other hard links is written in place, after a copy of its old
// content beside it: killed at any moment, the file holds the old content or
// the new, or else the copy beside it holds the whole old content.
TEST(SaveCrash, KilledSaveInPlaceLeavesTheOldContentBesideIt)
{
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.file("contacts.dvn"), other = dir.file("other-name.dvn");
    const std::string oldFile = contactFile(20000, "old");
    const std::string newFile = contactFile(60000, "new");
    ASSERT_TRUE(readContacts(newFile));

    const auto t0 = Clock::now();
    spit(path, oldFile);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const pid_t first = startSave(path);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    const auto saveTime = Clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(slurp(other), newFile);

    const int kills = 20;
    int sawOld = 0, sawNew = 0, sawCopy = 0;
    for (int k = 0; k < kills; ++k) {
        for (const std::string& name : dir.entries())
            ::unlink(dir.file(name).c_str());
        spit(path, oldFile);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        const auto delay = saveTime * (k + 0.5) * 1.1 / kills;
        const pid_t pid = startSave(path);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::string now = slurp(other);
        std::vector<std::string> copies;
        for (const std::string& name : dir.entries())
            if (name != "contacts.dvn" && name != "other-name.dvn")
                copies.push_back(name);
        if (now == oldFile || now == newFile) {
            sawOld += now == oldFile;
            sawNew += now == newFile;
            continue;
        }
        ASSERT_EQ(copies.size(), 1u) << "the file holds neither content and no copy is beside it";
        EXPECT_EQ(slurp(dir.file(copies[0])), oldFile) << copies[0];
        ++sawCopy;
    }
    std::printf("%d kills in place: old file %d, new file %d, old content beside it %d\n", kills, sawOld, sawNew,
                sawCopy);
}

// A save that dies at a given byte of what it writes, which no timing can
// miss: the file size limit kills it with SIGXFSZ as a write reaches that
// byte. Replaced, the file is the old one wherever the save died; written in
// place (it has another hard link), it is the old one until the save began
// to overwrite it, and from then on the copy beside it holds the old content.
TEST(SaveCrash, SaveDyingAtAnyByteLeavesTheOldContent)
{
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.file("contacts.dvn"), other = dir.file("other-name.dvn");
    const std::string oldFile = contactFile(2000, "old");
    const std::string newFile = contactFile(6000, "new");
    ASSERT_TRUE(readContacts(newFile));
    ASSERT_GT(newFile.size(), 2 * oldFile.size());

    const rlim_t bytes[] = {0, 1, 4096, oldFile.size() - 1, oldFile.size() + 1, newFile.size() / 2,
                            newFile.size() - 1};
    for (const bool inPlace : {false, true}) {
        int sawCopy = 0;
        for (const rlim_t n : bytes) {
            SCOPED_TRACE(std::string(inPlace ? "in place" : "replaced") + ", dying at byte " + std::to_string(n));
            for (const std::string& name : dir.entries())
                ::unlink(dir.file(name).c_str());
            spit(path, oldFile);
            if (inPlace) {
                ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            }
            const pid_t pid = startSave(path, n);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save did not die inside its writes";

            const std::string now = slurp(path);
            if (!inPlace) {
                EXPECT_EQ(now, oldFile);
                continue;
            }
            std::vector<std::string> beside;
            for (const std::string& name : dir.entries())
                if (name != "contacts.dvn" && name != "other-name.dvn")
                    beside.push_back(name);
            EXPECT_EQ(slurp(other), now) << "the two names stay one file";
            if (now == oldFile)
                continue;
            ASSERT_EQ(beside.size(), 1u) << "the file holds neither content and no copy is beside it";
            EXPECT_EQ(slurp(dir.file(beside[0])), oldFile);
            ++sawCopy;
        }
        // The copy of the old content is written first: a save that dies
        // past its size has begun to overwrite the file.
        if (inPlace) {
            EXPECT_GE(sawCopy, 2);
        }
    }
}

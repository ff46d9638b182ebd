// Recovery copies read back as the next start finds them: which copies are
// offered, in which order, and what a damaged one gives.
#include "data_files.h"
#include "details.h"
#include "recovery.h"
#include "store_fixture.h"

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

namespace {

class RecoveryOffers : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_FALSE(state.path.empty());
        ::setenv("XDG_STATE_HOME", state.path.c_str(), 1);
        ::mkdir(recoveryFolder().c_str(), 0700);
    }
    void TearDown() override
    {
        if (sleeper > 0) {
            ::kill(sleeper, SIGKILL);
            ::waitpid(sleeper, nullptr, 0);
        }
        ::unsetenv("XDG_STATE_HOME");
        StoreTest::TearDown();
    }

    // Writes a copy of a list of one contact named `name`, as the process
    // `pid` would have, last written `age` seconds ago.
    std::string copy(const std::string& name, long long pid, int age)
    {
        People_clear();
        add(wxString::FromUTF8(name));
        const std::string path = recoveryFolder() + "/" + name + ".recovery";
        wxString error;
        EXPECT_TRUE(writeRecoveryCopy(path, wxString::FromUTF8("/lists/" + name + ".dvn"), FileIdentity(), error))
            << error;
        // The writer's process is the header's second line.
        std::string bytes = slurp(path);
        const size_t at = bytes.find('\n') + 1;
        bytes.replace(at, bytes.find('\n', at) - at, std::to_string(pid));
        spit(path, bytes);
        const timeval when[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
        ::utimes(path.c_str(), when);
        return path;
    }

    // A process that is no copy of this program, alive for the test.
    pid_t otherProgram()
    {
        sleeper = ::fork();
        if (sleeper == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until the exec, the child is still this program.
        for (int i = 0; i < 500 && slurp("/proc/" + std::to_string(sleeper) + "/comm") != "sleep\n"; ++i)
            ::usleep(2000);
        return sleeper;
    }

    // A process that has ended: its number is free.
    static pid_t endedProcess()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    TempDir state;
    pid_t sleeper = 0;
};

std::vector<std::string> listed(const std::vector<RecoveryCopy>& copies)
{
    std::vector<std::string> names;
    for (const RecoveryCopy& c : copies)
        names.push_back(c.listPath.ToStdString());
    return names;
}

} // namespace

// Offered: the copies whose writer has ended, or whose number now belongs to
// another program, newest first. Not offered: this run's own copy, and a
// file that is no recovery copy.
TEST_F(RecoveryOffers, TheCopiesLeftAreOfferedNewestFirst)
{
    copy("old", endedProcess(), 3000);
    copy("newest", endedProcess(), 10);
    copy("reused", otherProgram(), 600);
    copy("mine", ::getpid(), 5);
    const std::string damaged = copy("damaged", endedProcess(), 1);
    std::string bytes = slurp(damaged);
    bytes.resize(bytes.find('\n', bytes.find('\n') + 1) + 1); // the header cut after the writer's process
    spit(damaged, bytes);
    spit(recoveryFolder() + "/stranger.recovery", "not a copy at all\n");

    EXPECT_EQ(listed(leftRecoveryCopies({})),
              (std::vector<std::string>{"/lists/newest.dvn", "/lists/reused.dvn", "/lists/old.dvn"}));
}

TEST_F(RecoveryOffers, ACopyReadsBackItsContactsAndADamagedOneSaysSo)
{
    copy("list", endedProcess(), 1);
    const std::vector<RecoveryCopy> left = leftRecoveryCopies({});
    ASSERT_EQ(left.size(), 1u);
    People_clear();
    wxString error;
    ASSERT_TRUE(readRecoveryCopy(left[0], error)) << error;
    EXPECT_EQ(firstNames(), std::vector<wxString>{"list"});

    spit(left[0].path, "dorvane recovery 1\n12\n");
    EXPECT_FALSE(readRecoveryCopy(left[0], error));
    EXPECT_FALSE(error.empty());
}

TEST_F(RecoveryOffers, ACopyKeepsTheContactsDetails)
{
    People_clear();
    add("Ann");
    Detail photo, phone;
    photo.name = "PHOTO";
    photo.params = {{"ENCODING", "b"}};
    photo.value = encodeBase64(std::string(3000, '\x89'));
    phone.name = "TEL";
    phone.params = {{"TYPE", "work"}};
    phone.value = "555";
    phone.field = Person::Hphone;
    ContactDetails details;
    details.items = {photo, phone};
    People_setDetails(0, details);
    const std::string path = recoveryFolder() + "/ann.recovery";
    wxString error;
    ASSERT_TRUE(writeRecoveryCopy(path, "/lists/ann.dvn", FileIdentity(), error)) << error;

    People_clear();
    RecoveryCopy left;
    left.path = path;
    ASSERT_TRUE(readRecoveryCopy(left, error)) << error;
    EXPECT_EQ(firstNames(), std::vector<wxString>{"Ann"});
    EXPECT_EQ(People_getDetails(0), details);
}

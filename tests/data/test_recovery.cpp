// Where recovery copies go and how they are written: only into the user's
// own state folder (never a shared one), never through a link that another
// user planted, readable by the user alone; and beside the list's file when
// the program must end without room in the state folder.
#include "data_files.h"
#include "recovery.h"
#include "statefolder.h"
#include "store_fixture.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

// Sets (or, with nullopt, removes) an environment variable for a test's lifetime.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] != 0 && std::string(e->d_name) != ".."))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class Recovery : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_FALSE(dir.path.empty());
        add("Unsaved");
        list = dir.file("c.dvn");
    }

    // Writes the copy of the list `list` at `copy`, as the program does.
    bool write(const std::string& copy, wxString& error)
    {
        return writeRecoveryCopy(copy, wxString::FromUTF8(list), FileIdentity(), error);
    }

    TempDir dir;
    std::string list;
    const EnvVar state{"XDG_STATE_HOME", dir.path + "/state"};
};

} // namespace

// Without XDG_STATE_HOME and HOME (a service, `env -i`, cron) the folder is
// in the home the password database gives, never in a folder all users share.
TEST(StateFolderPlace, IsInTheUsersOwnHome)
{
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    struct Case {
        std::optional<std::string> state, home;
        std::string folder;
    };
    const Case cases[] = {
        {"/x/state", "/h", "/x/state/dorvane"},
        {"relative/state", "/h", "/h/.local/state/dorvane"},
        {std::nullopt, "/h", "/h/.local/state/dorvane"},
        {std::nullopt, std::nullopt, std::string(pw->pw_dir) + "/.local/state/dorvane"},
        {std::nullopt, "", std::string(pw->pw_dir) + "/.local/state/dorvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        const EnvVar state("XDG_STATE_HOME", c.state), home("HOME", c.home);
        EXPECT_EQ(recoveryFolder(), c.folder);
        EXPECT_EQ(recoveryPath("/a/c.dvn").rfind(c.folder + "/c.dvn.", 0), 0u) << recoveryPath("/a/c.dvn");
    }
}

// A folder that another user could have made or can change is refused with
// a message, and nothing is written into it or through it.
TEST_F(Recovery, FoldersOthersCanReachAreRefused)
{
    const std::string folder = dir.path + "/state/dorvane", elsewhere = dir.file("elsewhere");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const Case cases[] = {
        {"a link to another folder", [&] { ::symlink(elsewhere.c_str(), folder.c_str()); },
         "%s is a link or a file, not a folder, so Dorvane keeps nothing there."},
        {"another user's", [&] { ::mkdir(folder.c_str(), 0700), ::chown(folder.c_str(), nobody, nobody); },
         "The folder %s belongs to another user, so Dorvane keeps nothing there."},
        {"writable by all", [&] { ::mkdir(folder.c_str(), 0700), ::chmod(folder.c_str(), 0777); },
         "The folder %s can be written by other users, so Dorvane keeps nothing there."},
        {"writable by its group", [&] { ::mkdir(folder.c_str(), 0700), ::chmod(folder.c_str(), 0770); },
         "The folder %s can be written by other users, so Dorvane keeps nothing there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + dir.path + "/state' '" + elsewhere + "'").c_str());
        ::mkdir((dir.path + "/state").c_str(), 0700);
        ::mkdir(elsewhere.c_str(), 0777);
        c.make();
        if (std::string(c.what) == "another user's" && ::geteuid() != 0)
            continue; // only the superuser can give a folder away
        wxString error;
        EXPECT_FALSE(write(recoveryPath(wxString::FromUTF8(list)), error));
        EXPECT_EQ(error, wxString::Format(c.message, wxString::FromUTF8(folder)));
        EXPECT_EQ(entriesOf(elsewhere), std::vector<std::string>{});
        EXPECT_TRUE(leftRecoveryCopies().empty());
    }
}

// A link planted at the copy's name is replaced, not written through; the
// copy is the user's alone whatever the umask, in a folder of mode 0700.
TEST_F(Recovery, CopiesAreTheUsersAloneAndNeverWrittenThroughALink)
{
    const std::string precious = dir.file("precious.txt");
    spit(precious, "mine");
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        std::system(("rm -rf '" + dir.path + "/state'").c_str());
        const mode_t old = ::umask(mask);
        const std::string copy = recoveryPath(wxString::FromUTF8(list));
        wxString error;
        StateFolder folder;
        ASSERT_TRUE(folder.open(std::string(), error)) << error;
        ASSERT_EQ(::symlink(precious.c_str(), copy.c_str()), 0);
        EXPECT_TRUE(write(copy, error)) << error;
        ::umask(old);
        EXPECT_EQ(slurp(precious), "mine");
        EXPECT_EQ(modeOf(copy), 0600u);
        EXPECT_EQ(modeOf(dir.path + "/state/dorvane"), 0700u);
        EXPECT_NE(slurp(copy).find("Unsaved|x|"), std::string::npos);
    }
}

// The copy a program that had to end left beside its file: this user's is
// found and restored with the file it belongs to; another user's is not.
TEST_F(Recovery, CopiesBesideTheirFileAreOfferedWhenTheyAreTheUsersOwn)
{
    const wxString file = wxString::FromUTF8(list);
    const std::string beside = recoveryPathBeside(file);
    EXPECT_EQ(beside, dir.file(".c.dvn.recovery"));
    EXPECT_EQ(recoveryPathBeside(""), "") << "a list without a file has no place beside it";
    // Written by a process that ended, as the copy of a program that was ended.
    const pid_t pid = ::fork();
    if (pid == 0) {
        wxString error;
        ::_exit(write(beside, error) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(modeOf(beside), 0600u);

    EXPECT_TRUE(leftRecoveryCopies().empty()) << "not in the state folder";
    const std::vector<RecoveryCopy> copies = leftRecoveryCopies({file, file});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].path, beside);
    EXPECT_EQ(copies[0].listPath, file);
    People_clear();
    wxString error;
    ASSERT_TRUE(readRecoveryCopy(copies[0], error)) << error;
    EXPECT_EQ(firstNames(), std::vector<wxString>{"Unsaved"});

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(beside.c_str(), nobody, nobody), 0);
        EXPECT_TRUE(leftRecoveryCopies({file}).empty()) << "another user's copy";
    }
    removeRecoveryCopy(beside);
    EXPECT_EQ(::access(beside.c_str(), F_OK), -1);
}

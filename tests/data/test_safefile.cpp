// What a save keeps of the file it replaces and what it refuses: files this
// user may not write, owners and groups, extended attributes and access
// control lists, hard and symbolic links, long names, and temporary files.
// The cases of other users run the save in a child process as `nobody`.
#include "contactfile.h"
#include "data_files.h"
#include "exchange.h"
#include "failing_alloc.h"
#include "safefile.h"
#include "store_fixture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
constexpr gid_t staff = 50;

struct Outcome {
    bool ok = false;
    std::string error;
};

// Runs `save` in a child process with the given user, group and
// supplementary groups, and brings its result back.
Outcome runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<FileResult()>& save)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(3);
        const FileResult r = save();
        const std::string error(r.error.utf8_str());
        if (::write(pipeFds[1], error.data(), error.size()) < 0)
            ::_exit(4);
        ::_exit(r.ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string error;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        error.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the child could not become the user";
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, error};
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// What a command prints.
std::string output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class SafeFile : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        add("new");
        ASSERT_FALSE(dir.path.empty());
    }
    static std::string newFile() { return written(); }

    TempDir dir;
    const std::string old = "0|1|0|";
};

} // namespace

// The rename needs only the folder's permission; the file's own is what counts.
TEST_F(SafeFile, FilesThisUserMayNotWriteAreRefusedAndKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other owners need the tests to run as root, which becomes nobody for the save";
    ::chown(dir.path.c_str(), nobody, nogroup);
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    const Case cases[] = {
        {"read-only file of the user's own", nobody, 0444},
        {"another user's file", 0, 0644},
        {"another user's file, group-writable by a group the user is not in", 0, 0664},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("c.dvn");
        spit(path, old);
        ::chown(path.c_str(), c.owner, 0);
        ::chmod(path.c_str(), c.mode);
        const Outcome r = runAs(nobody, nogroup, {}, [&] { return saveContactFile(path); });
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, "Permission denied") << c.what;
        EXPECT_EQ(slurp(path), old) << c.what;
        EXPECT_EQ(statOf(path).st_uid, c.owner) << c.what;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"c.dvn"}) << c.what << ": nothing written beside it";
        ::unlink(path.c_str());
    }
}

TEST_F(SafeFile, OwnerAndGroupStayWhereTheSystemAllows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other owners need the tests to run as root";
    ::chown(dir.path.c_str(), nobody, staff);
    ::chmod(dir.path.c_str(), 0770);
    const std::string shared = dir.file("shared.dvn");

    // A group-shared file saved by another member of the group keeps its
    // group; its owner cannot be given away by an ordinary user.
    spit(shared, old);
    ::chown(shared.c_str(), 0, staff);
    ::chmod(shared.c_str(), 0660);
    const Outcome member = runAs(nobody, nogroup, {staff}, [&] { return saveContactFile(shared); });
    ASSERT_TRUE(member.ok) << member.error;
    EXPECT_EQ(slurp(shared), newFile());
    EXPECT_EQ(statOf(shared).st_gid, staff);
    EXPECT_EQ(statOf(shared).st_mode & 07777, 0660u);

    // The superuser saving another's file leaves it the other's.
    spit(shared, old);
    ::chown(shared.c_str(), nobody, nogroup);
    ::chmod(shared.c_str(), 0640);
    ASSERT_TRUE(saveContactFile(shared).ok);
    EXPECT_EQ(statOf(shared).st_uid, nobody);
    EXPECT_EQ(statOf(shared).st_gid, nogroup);
    EXPECT_EQ(statOf(shared).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.dvn"});
}

TEST_F(SafeFile, ExtendedAttributesAndAccessListsStay)
{
    const std::string path = dir.file("c.dvn");
    spit(path, old);
    ::chmod(path.c_str(), 0640);
    if (std::system(
            ("setfattr -n user.origin -v phone '" + path + "' && setfacl -m u:nobody:rw,g:staff:r '" + path + "'")
                .c_str()) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes or access lists";
    const std::string acl = output("getfacl -cp '" + path + "'");
    ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;

    ASSERT_TRUE(saveContactFile(path).ok);
    EXPECT_EQ(slurp(path), newFile());
    EXPECT_EQ(output("getfattr --absolute-names --only-values -n user.origin '" + path + "'"), "phone");
    EXPECT_EQ(output("getfacl -cp '" + path + "'"), acl);
}

TEST_F(SafeFile, HardLinkedFilesAreWrittenInPlace)
{
    const std::string a = dir.file("a.dvn"), b = dir.file("b.dvn");
    spit(a, old);
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    const ino_t inode = statOf(a).st_ino;

    ASSERT_TRUE(saveContactFile(a).ok);
    EXPECT_EQ(slurp(b), newFile()) << "the other name sees the new content";
    EXPECT_EQ(statOf(a).st_ino, inode);
    EXPECT_EQ(statOf(a).st_nlink, 2u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.dvn", "b.dvn"})) << "the copy of the old content is gone";

    // A write that fails part way puts the old content back: a file size
    // limit stands in for a full disk.
    for (int i = 0; i < 3000; ++i)
        add("n" + std::to_string(i));
    const std::string before = slurp(a);
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(before.size()) + 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const FileResult r = saveContactFile(b);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "File too large");
    EXPECT_EQ(slurp(a), before);
    EXPECT_EQ(statOf(a).st_ino, inode);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.dvn", "b.dvn"}));
}

TEST_F(SafeFile, LinksThatCannotBeFollowedAreLeftAlone)
{
    struct Case {
        const char* what;
        std::vector<std::array<const char*, 2>> links; // name, target
        bool ok;
        const char* error;
        const char* createdFile; // the file a successful save makes
    };
    const Case cases[] = {
        {"link to a missing file in an existing folder", {{"c.dvn", "sub/real.dvn"}}, true, "", "sub/real.dvn"},
        {"two links to a missing file", {{"c.dvn", "hop.dvn"}, {"hop.dvn", "sub/real.dvn"}}, true, "", "sub/real.dvn"},
        {"link into a folder that is not there",
         {{"c.dvn", "unmounted/share/c.dvn"}},
         false,
         "No such file or directory",
         nullptr},
        {"link to itself", {{"c.dvn", "c.dvn"}}, false, "Too many levels of symbolic links", nullptr},
        {"two links naming each other",
         {{"c.dvn", "d.dvn"}, {"d.dvn", "c.dvn"}},
         false,
         "Too many levels of symbolic links",
         nullptr},
    };
    for (const Case& c : cases) {
        const TempDir here;
        ::mkdir(here.file("sub").c_str(), 0755);
        for (const auto& link : c.links)
            ASSERT_EQ(::symlink(link[1], here.file(link[0]).c_str()), 0);
        const FileResult r = saveContactFile(here.file("c.dvn"));
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        for (const auto& link : c.links) {
            EXPECT_TRUE(S_ISLNK(statOf(here.file(link[0])).st_mode)) << c.what << ": " << link[0] << " stays a link";
            char target[256] = {};
            ::readlink(here.file(link[0]).c_str(), target, sizeof target - 1);
            EXPECT_STREQ(target, link[1]) << c.what;
        }
        if (c.createdFile)
            EXPECT_EQ(slurp(here.file(c.createdFile)), newFile()) << c.what;
        else
            EXPECT_EQ(here.entries().size(), c.links.size() + 1) << c.what << ": nothing but the links and sub";
    }
}

// Every name that a file can have can be saved: the temporary file's name
// must fit too, and so must its path.
TEST_F(SafeFile, LongNamesAndPathsCanBeSaved)
{
    const long nameMax = ::pathconf(dir.path.c_str(), _PC_NAME_MAX);
    std::string utf8;
    while (utf8.size() + 2 <= static_cast<size_t>(nameMax) - 4)
        utf8 += "\xc3\xa9"; // é
    const std::string names[] = {std::string(static_cast<size_t>(nameMax) - 4, 'n') + ".dvn",
                                 std::string(static_cast<size_t>(nameMax) - 12, 'n') + ".dvn", utf8 + ".dvn"};
    for (const std::string& name : names) {
        const TempDir here;
        spit(here.file(name), old);
        const FileResult r = saveContactFile(wxString::FromUTF8(here.file(name)));
        EXPECT_TRUE(r.ok) << name.size() << " bytes: " << r.error;
        EXPECT_EQ(slurp(here.file(name)), newFile());
        EXPECT_EQ(here.entries(), std::vector<std::string>{name});
    }

    // A path of the longest length the system takes (PATH_MAX less its NUL).
    std::string deep = dir.path;
    const size_t dirLength = PATH_MAX - 1 - 1 - 100; // leaves a name of 100 bytes
    while (deep.size() < dirLength) {
        deep += "/" + std::string(std::clamp<size_t>(dirLength - deep.size() - 1, 1, 200), 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
    }
    const std::string name = std::string(PATH_MAX - 1 - deep.size() - 1 - 4, 'f') + ".dvn";
    const std::string longest = deep + "/" + name;
    ASSERT_EQ(longest.size(), static_cast<size_t>(PATH_MAX - 1));
    spit(longest, old);
    ASSERT_EQ(slurp(longest), old);
    const FileResult r = saveContactFile(longest);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(longest), newFile());
}

// A save's temporary file has no name while it is written, so that a
// killed save cannot leave one; what older or killed saves left is removed
// by the next save unless a running save holds it.
TEST_F(SafeFile, TemporaryFilesCannotBeLeftBehind)
{
    const std::string path = dir.file("c.dvn");
    spit(path, old);
    AtomicFileWriter writer;
    wxString error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    ASSERT_TRUE(writer.write(newFile(), error)) << error;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"c.dvn"}) << "no name while it is written";
    ASSERT_TRUE(writer.commit(error)) << error;
    EXPECT_EQ(slurp(path), newFile());

    spit(dir.file(".c.dvn.~stale1"), "left by a killed save");
    spit(dir.file(".c.dvn.~inUse2"), "held by a running save");
    spit(dir.file(".c.dvn.backup"), "the user's own");
    spit(dir.file(".d.dvn.~other3"), "another file's");
    const int held = ::open(dir.file(".c.dvn.~inUse2").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(saveContactFile(path).ok);
    ::close(held);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".c.dvn.backup", ".c.dvn.~inUse2", ".d.dvn.~other3", "c.dvn"}));
}

// Out of memory, a save fails as any other failure does and leaves the file
// as it was; an export ends with the exception it met, its temporary file gone.
TEST_F(SafeFile, RunningOutOfMemoryChangesNoFile)
{
    const std::string path = dir.file("c.dvn");
    spit(path, old);
    for (int i = 0; i < 20000; ++i)
        add("n" + std::to_string(i));
    {
        const FailingAllocations fail(size_t(256) << 10);
        const FileResult r = saveContactFile(path);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.error, "Cannot allocate memory");
        EXPECT_THROW(exportContactFile(dir.file("c.vcf"), ExportFormat::VCard3, {}), std::bad_alloc);
    }
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"c.dvn"});
}

namespace {

// Runs `body` in a child process that a blocked call cannot hold up for
// more than a few seconds; true when it ended by itself with status 0.
bool endsSoon(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A named pipe would hold up reading until a writer comes, and a device
// may act on being opened: neither is opened, nor replaced by a file, and
// the message says what it is.
TEST_F(SafeFile, OnlyRegularFilesAreReadOrReplaced)
{
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
        const char* message;
        mode_t type;
    };
    const Case cases[] = {
        {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "This is a named pipe (FIFO), not a regular file.", S_IFIFO},
        {"socket",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             return ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         "This is a socket, not a regular file.", S_IFSOCK},
        // The null device, made here: the system's own must not be at stake.
        {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "This is a device, not a regular file.", S_IFCHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".dvn");
        if (!c.make(path)) {
            EXPECT_NE(::geteuid(), 0u) << "only making a device may need the superuser";
            continue;
        }
        const wxString name = wxString::FromUTF8(path);
        EXPECT_TRUE(endsSoon([&] {
            FileBytes bytes;
            wxString error;
            bool missing = true;
            const FileResult loaded = loadContactFile(name);
            const ImportResult imported = importContactFile(name);
            ExchangeKind kind;
            wxString kindError;
            return !readFileUntilNul(name, bytes, error, missing) && !missing && error == c.message && !loaded.ok &&
                   loaded.error == c.message && !imported.ok && imported.error == c.message &&
                   !kindOfFile(name, kind, kindError) && kindError == c.message;
        })) << "reading was refused at once, with the message";
        const FileResult saved = saveContactFile(name);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, c.message);
        const FileResult exported = exportContactFile(name, ExportFormat::VCard3, {});
        EXPECT_FALSE(exported.ok);
        EXPECT_EQ(exported.error, c.message);
        EXPECT_EQ(statOf(path).st_mode & S_IFMT, c.type) << "left as it was";
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"device.dvn", "named pipe.dvn", "socket.dvn"}));
}

namespace {

// Mounts a fresh FAT image at a folder of the test's own for a test's
// lifetime; `reason` says why it could not.
class FatDisk {
public:
    FatDisk(const TempDir& dir, bool fuse) : image_(dir.file("fat.img")), mount_(dir.file("mnt"))
    {
        ::mkdir(mount_.c_str(), 0755);
        if (std::system(
                ("truncate -s 8M '" + image_ + "' && mkfs.vfat -n DORVANE '" + image_ + "' >/dev/null 2>&1").c_str()) !=
            0) {
            reason = "mkfs.vfat (dosfstools) cannot make an image here";
            return;
        }
        const std::string mount = fuse ? "fusefat -o rw+ '" + image_ + "' '" + mount_ + "' >/dev/null 2>&1"
                                       : "mount -o loop -t vfat '" + image_ + "' '" + mount_ + "' 2>/dev/null";
        if (std::system(mount.c_str()) != 0 || !mounted())
            reason = fuse
                         ? "fusefat (with /dev/fuse, as root) cannot mount a FAT image here"
                         : "the kernel here cannot mount a vfat image (loop devices and vfat need root and the module)";
    }
    ~FatDisk()
    {
        if (mounted())
            std::system(("umount '" + mount_ + "'").c_str());
    }
    bool mounted() const
    {
        struct stat inside, outside;
        return ::stat(mount_.c_str(), &inside) == 0 && ::stat(image_.c_str(), &outside) == 0 &&
               inside.st_dev != outside.st_dev;
    }
    std::string file(const std::string& name) const { return mount_ + "/" + name; }

    std::string reason;

private:
    std::string image_, mount_;
};

// FAT keeps no mode, owner or extended attributes: changing them fails
// there (FUSE: "Function not implemented", the kernel: "Operation not
// permitted"), and the file is replaced all the same, as a new one is made.
void savesOn(const FatDisk& disk, const std::string& old, const std::string& contacts)
{
    const std::string path = disk.file("c.dvn");
    spit(path, old);
    ASSERT_EQ(slurp(path), old);
    for (int time = 0; time < 2; ++time) {
        const FileResult saved = saveContactFile(wxString::FromUTF8(path));
        EXPECT_TRUE(saved.ok) << saved.error;
        EXPECT_EQ(slurp(path), contacts);
    }
    const std::string exported = disk.file("c.vcf");
    spit(exported, old);
    const FileResult r = exportContactFile(wxString::FromUTF8(exported), ExportFormat::VCard3, {});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_NE(slurp(exported).find("BEGIN:VCARD"), std::string::npos);
}

} // namespace

TEST_F(SafeFile, FilesOnAFuseFatDiskAreReplaced)
{
    const FatDisk disk(dir, true);
    if (!disk.reason.empty())
        GTEST_SKIP() << disk.reason;
    savesOn(disk, old, newFile());
}

TEST_F(SafeFile, FilesOnAKernelFatDiskAreReplaced)
{
    const FatDisk disk(dir, false);
    if (!disk.reason.empty())
        GTEST_SKIP() << disk.reason;
    savesOn(disk, old, newFile());
}

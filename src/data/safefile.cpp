#include "safefile.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string toNative(const wxString& path) { return std::string(path.fn_str()); }

wxString reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A symbolic link is followed this many times at most, as the system does.
constexpr int maxLinks = 40;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return id;
}

// The file a save writes. A symbolic link is followed to the file it names,
// so that the link stays. When that file is missing but its folder exists,
// the save creates it there; when the link cannot be followed (it loops, or
// names a folder that is not there, as on a share that is not mounted), the
// save fails rather than put a file of its own where the link was.
bool resolveTarget(const std::string& path, std::string& target, int& err)
{
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            err = errno;
            if (err != ENOENT)
                return false;
            if (hops > 0) {
                struct stat folder;
                if (::stat(folderOf(current).c_str(), &folder) != 0) {
                    err = errno;
                    return false;
                }
                if (!S_ISDIR(folder.st_mode)) {
                    err = ENOTDIR;
                    return false;
                }
            }
            target = current; // a new file
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        if (hops >= maxLinks) {
            err = ELOOP;
            return false;
        }
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(link.data(), static_cast<size_t>(n));
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
}

// At most `room` bytes of `name`, not cut inside a UTF-8 character.
std::string cutName(const std::string& name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

constexpr size_t randomLength = 6;

std::string randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 rng(std::random_device{}() ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                               static_cast<unsigned long long>(::time(nullptr)));
    std::string out(randomLength, 'x');
    for (char& c : out)
        c = letters[rng() % (sizeof letters - 1)];
    return out;
}

// Our temporary files are "." + the file's name + ".~" + six letters: hidden,
// and named so that no file of the user's is taken for one. The file's name
// is shortened where the whole would not fit, so that every file whose own
// name fits can be saved.
constexpr char tempMark[] = ".~";
constexpr char backupMark[] = ".backup-";

std::string tempPrefix(const std::string& name, long nameMax)
{
    const size_t room = static_cast<size_t>(nameMax) - 1 - (sizeof tempMark - 1) - randomLength;
    return "." + cutName(name, room) + tempMark;
}

bool isTempName(const std::string& entry, const std::string& prefix)
{
    return entry.size() == prefix.size() + randomLength && entry.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(entry.begin() + static_cast<long>(prefix.size()), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes temporary files of this file's saves that no running save holds
// (each save keeps a lock on its own): what a save that was killed, or lost
// its power, left behind.
void removeStaleTemporaries(int dirFd, const std::string& prefix, const std::string& ours)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry == ours || !isTempName(entry, prefix))
            continue;
        Fd f(::openat(dirFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st, now;
        if (f.get() < 0 || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_nlink != 1 || ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dirFd, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
            now.st_dev == st.st_dev)
            ::unlinkat(dirFd, entry.c_str(), 0);
    }
    ::closedir(dir);
}

// Whether a file made with O_TMPFILE can be given a name later: linkat
// reaches it through /proc.
bool anonymousFilesLinkable()
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// Whether a failed change of a file's mode, owner or attributes says that
// the file system cannot hold them rather than that something went wrong.
bool cannotHold(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EPERM; }

// Gives the new file the owner and group of the old one where the system
// allows: another owner only for the superuser, the group whenever the
// saver belongs to it.
void keepOwner(int fd, const struct stat& old)
{
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid())
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        return; // the new file stays the saver's
}

// Copies the extended attributes of the old file, among them its access
// control lists (system.posix_acl_access). An attribute the system does not
// let this user set (those of the security and trusted name spaces) is left.
void copyAttributes(int dirFd, const std::string& name, const std::string& fullPath, int to)
{
    Fd from(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    auto list = [&](char* buf, size_t size) {
        return from.get() >= 0 ? ::flistxattr(from.get(), buf, size) : ::llistxattr(fullPath.c_str(), buf, size);
    };
    auto get = [&](const char* key, void* buf, size_t size) {
        return from.get() >= 0 ? ::fgetxattr(from.get(), key, buf, size)
                               : ::lgetxattr(fullPath.c_str(), key, buf, size);
    };
    const ssize_t length = list(nullptr, 0);
    if (length <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(length));
    const ssize_t got = list(names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    for (size_t at = 0; at < static_cast<size_t>(got); at += std::strlen(names.data() + at) + 1) {
        const char* key = names.data() + at;
        const ssize_t size = get(key, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(static_cast<size_t>(size) + 1);
        const ssize_t read = get(key, value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(to, key, value.data(), static_cast<size_t>(read), 0);
    }
}

// Copies the whole content of `from` to `to` from their starts; false with
// errno set when reading or writing fails.
bool copyContent(int from, int to)
{
    constexpr size_t piece = size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[piece]);
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    for (off_t at = 0;;) {
        const ssize_t r = ::pread(from, buffer.get(), piece, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r == 0;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::pwrite(to, buffer.get() + done, static_cast<size_t>(r - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
        at += r;
    }
}

std::vector<AtomicFileWriter*>& openWriters()
{
    static std::vector<AtomicFileWriter*> writers;
    return writers;
}

// The first buffer of readFileUntilNul, and the most it reads at once.
constexpr size_t firstCapacity = size_t(64) << 20;
constexpr size_t readPiece = size_t(1) << 20;

} // namespace

FileIdentity fileIdentityOf(const wxString& path)
{
    struct stat st;
    return ::stat(toNative(path).c_str(), &st) == 0 ? identityOf(st) : FileIdentity();
}

wxString notRegularFileReason(mode_t mode)
{
    if (S_ISREG(mode))
        return wxString();
    if (S_ISDIR(mode))
        return reason(EISDIR);
    if (S_ISFIFO(mode))
        return _("This is a named pipe (FIFO), not a regular file.");
    if (S_ISSOCK(mode))
        return _("This is a socket, not a regular file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return _("This is a device, not a regular file.");
    return _("This is not a regular file.");
}

int openFileForReading(const wxString& path, wxString& error, bool& missing)
{
    const std::string native = toNative(path);
    missing = false;
    // Looked at before it is opened: opening a named pipe waits for a
    // writer, and opening some devices does something.
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        missing = errno == ENOENT;
        error = reason(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegularFileReason(st.st_mode);
        return -1;
    }
    // Without waiting, in case another file was put at the path meanwhile.
    Fd fd(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        missing = errno == ENOENT;
        error = reason(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegularFileReason(st.st_mode);
        return -1;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

bool readFileUntilNul(const wxString& path, FileBytes& out, wxString& error, bool& missing, FileIdentity* identity)
{
    Fd fd(openFileForReading(path, error, missing));
    return fd.get() >= 0 && readDescriptorUntilNul(fd.get(), out, error, identity);
}

bool readDescriptorUntilNul(int fdToRead, FileBytes& out, wxString& error, FileIdentity* identity)
{
    struct stat st;
    if (::fstat(fdToRead, &st) != 0) {
        error = reason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = reason(EISDIR);
        return false;
    }
    if (identity)
        *identity = identityOf(st);
    // The buffer follows what is read, not the size the file claims: the
    // content ends at the first NUL, and a sparse file of a terabyte of NUL
    // holds none. A contact file (a few MB) takes one buffer of its exact
    // size; larger files and files of unknown size (pipes, /proc) grow it as
    // they are read. A file too large for memory fails with the system's
    // reason rather than end the program.
    const size_t claimed = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 0;
    size_t capacity = claimed ? std::min(claimed, firstCapacity) : 1 << 16;
    std::unique_ptr<char[]> data(new (std::nothrow) char[capacity]);
    size_t size = 0;
    for (;;) {
        if (size == capacity) {
            const size_t next = claimed > capacity ? std::min(capacity * 2, claimed) : capacity * 2;
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[next]);
            if (bigger)
                std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity = next;
        }
        if (!data) {
            error = reason(ENOMEM);
            return false;
        }
        // A piece at a time, so that a NUL early in a large file stops the reading.
        const ssize_t r = ::read(fdToRead, data.get() + size, std::min(readPiece, capacity - size));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            error = reason(errno);
            return false;
        }
        if (r == 0)
            break;
        // Stop at the first NUL: the content ends there.
        if (const void* nul = std::memchr(data.get() + size, '\0', static_cast<size_t>(r))) {
            size = static_cast<size_t>(static_cast<const char*>(nul) - data.get());
            break;
        }
        size += static_cast<size_t>(r);
    }
    out.data = std::move(data);
    out.size = size;
    return true;
}

bool writeFileAtomically(const wxString& path, std::string_view data, wxString& error, FileIdentity* identity)
{
    AtomicFileWriter writer;
    if (!(writer.open(path, error) && writer.write(data, error) && writer.commit(error)))
        return false;
    if (identity)
        *identity = writer.identity();
    return true;
}

AtomicFileWriter::AtomicFileWriter() { openWriters().push_back(this); }

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
    auto& writers = openWriters();
    writers.erase(std::remove(writers.begin(), writers.end(), this), writers.end());
}

void AtomicFileWriter::abandonAll()
{
    for (AtomicFileWriter* writer : openWriters())
        writer->abandon();
}

bool AtomicFileWriter::abandon()
{
    bool restored = true;
    if (inPlace_ && fd_ >= 0)
        restored = restoreInPlace();
    else if (inPlace_ && !backup_.empty())
        ::unlinkat(dirFd_, backup_.c_str(), 0);
    if (restored)
        backup_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlinkat(dirFd_, temp_.c_str(), 0);
    temp_.clear();
    if (dirFd_ >= 0)
        ::close(dirFd_);
    dirFd_ = -1;
    return restored;
}

bool AtomicFileWriter::fail(int err, wxString& error)
{
    error = reason(err);
    const std::string kept = dir_ + "/" + backup_;
    if (!abandon())
        error += "\n\n" + wxString::Format(_("The file could not be put back as it was; its old content is in \"%s\"."),
                                           wxString(kept.c_str(), wxConvFile));
    return false;
}

bool AtomicFileWriter::fail(const wxString& why, wxString& error)
{
    abandon();
    error = why;
    return false;
}

bool AtomicFileWriter::open(const wxString& path, wxString& error)
{
    std::string target;
    int err = 0;
    if (!resolveTarget(toNative(path), target, err))
        return fail(err, error);
    dir_ = folderOf(target);
    name_ = nameOf(target);
    if (name_.empty())
        return fail(EISDIR, error);
    // Names are used relative to the folder, so that a path near the
    // system's limit can be saved although its temporary file's path would
    // be longer.
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0 && errno == EACCES)
        dirFd_ = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0)
        return fail(errno, error);

    struct stat st;
    const bool exists = ::fstatat(dirFd_, name_.c_str(), &st, 0) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno, error);
    // A named pipe, a socket or a device is nothing to replace by a file.
    if (exists && !S_ISREG(st.st_mode))
        return fail(notRegularFileReason(st.st_mode), error);
    // The rename needs only the folder's permission: a file this user may
    // not write (read-only, another's) is refused as writing to it would be.
    if (exists && ::faccessat(dirFd_, name_.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(errno, error);

    long nameMax = ::fpathconf(dirFd_, _PC_NAME_MAX);
    if (nameMax < 16)
        nameMax = NAME_MAX;
    prefix_ = tempPrefix(name_, nameMax);
    // Renaming a new file over one with other hard links would part it from
    // them: those names would keep the old content. Such a file is written
    // in place instead, which a crash can leave half written, so a complete
    // copy of the old content is first written and flushed beside it, and
    // removed once the new content is on disk.
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1)
        return openInPlace(dir_ + "/" + name_, nameMax, error);

    if (!createTemporary(exists ? 0600 : 0666, error))
        return false;
    if (exists) {
        keepOwner(fd_, st);
        // After the owner: changing it may clear the set-id bits. A file
        // system without Unix permissions (FAT, some network and FUSE
        // mounts) cannot take the mode; its files all have the mount's.
        if (::fchmod(fd_, st.st_mode & 07777) != 0 && !cannotHold(errno))
            return fail(errno, error);
        copyAttributes(dirFd_, name_, dir_ + "/" + name_, fd_);
    }
    removeStaleTemporaries(dirFd_, prefix_, temp_);
    return true;
}

bool AtomicFileWriter::createTemporary(mode_t mode, wxString& error)
{
    // Where the file system allows, the temporary file has no name until it
    // is complete, so that a save that is killed cannot leave it behind.
    if (anonymousFilesLinkable()) {
        fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno, error);
        anonymous_ = fd_ >= 0;
    }
    for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
        temp_ = prefix_ + randomLetters();
        fd_ = ::openat(dirFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0) {
            const int err = errno;
            temp_.clear();
            if (err != EEXIST)
                return fail(err, error);
        }
    }
    if (fd_ < 0)
        return fail(EEXIST, error);
    // The lock tells other saves that this temporary file is in use.
    ::flock(fd_, LOCK_EX);
    return true;
}

bool AtomicFileWriter::openPrivate(int folderFd, const std::string& folderPath, const std::string& name,
                                   wxString& error)
{
    dir_ = folderPath;
    name_ = name;
    dirFd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (dirFd_ < 0)
        return fail(errno, error);
    long nameMax = ::fpathconf(dirFd_, _PC_NAME_MAX);
    if (nameMax < 16)
        nameMax = NAME_MAX;
    prefix_ = tempPrefix(name_, nameMax);
    if (!createTemporary(0600, error))
        return false;
    // The umask may have taken more than the others' bits.
    if (::fchmod(fd_, 0600) != 0 && !cannotHold(errno))
        return fail(errno, error);
    removeStaleTemporaries(dirFd_, prefix_, temp_);
    return true;
}

bool AtomicFileWriter::openInPlace(const std::string& fullPath, long nameMax, wxString& error)
{
    inPlace_ = true;
    Fd target(::openat(dirFd_, name_.c_str(), O_RDWR | O_CLOEXEC));
    if (target.get() < 0)
        return fail(errno, error);
    const size_t room = static_cast<size_t>(nameMax) - (sizeof backupMark - 1) - randomLength;
    int copyFd = -1;
    for (int tries = 0; copyFd < 0 && tries < 100; ++tries) {
        backup_ = cutName(nameOf(fullPath), room) + backupMark + randomLetters();
        copyFd = ::openat(dirFd_, backup_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (copyFd < 0) {
            const int err = errno;
            backup_.clear();
            if (err != EEXIST)
                return fail(err, error);
        }
    }
    if (copyFd < 0)
        return fail(EEXIST, error);
    Fd copy(copyFd);
    if (!copyContent(target.get(), copy.get()) || ::fsync(copy.get()) != 0)
        return fail(errno, error);
    ::fsync(dirFd_);
    fd_ = target.release();
    return true;
}

bool AtomicFileWriter::restoreInPlace()
{
    Fd copy(::openat(dirFd_, backup_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0 || !copyContent(copy.get(), fd_) ||
        ::ftruncate(fd_, st.st_size) != 0 || ::fsync(fd_) != 0)
        return false;
    ::unlinkat(dirFd_, backup_.c_str(), 0);
    return true;
}

bool AtomicFileWriter::write(std::string_view data, wxString& error)
{
    if (fd_ < 0)
        return fail(EBADF, error);
    if (!writeAll(fd_, data.data(), data.size()))
        return fail(errno, error);
    // Start writing this piece to disk now, so that the flush at the end
    // has less to wait for.
    ::sync_file_range(fd_, written_, static_cast<off_t>(data.size()), SYNC_FILE_RANGE_WRITE);
    written_ += static_cast<off_t>(data.size());
    return true;
}

bool AtomicFileWriter::commit(wxString& error)
{
    if (fd_ < 0)
        return fail(EBADF, error);
    if (inPlace_ && ::ftruncate(fd_, written_) != 0)
        return fail(errno, error);
    struct stat st;
    if (::fsync(fd_) != 0 || ::fstat(fd_, &st) != 0)
        return fail(errno, error);
    if (inPlace_) {
        ::close(fd_);
        fd_ = -1;
    } else {
        if (anonymous_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            for (int tries = 0; temp_.empty() && tries < 100; ++tries) {
                temp_ = prefix_ + randomLetters();
                if (::linkat(AT_FDCWD, self.c_str(), dirFd_, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    const int err = errno;
                    temp_.clear();
                    if (err != EEXIST)
                        return fail(err, error);
                }
            }
            if (temp_.empty())
                return fail(EEXIST, error);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return fail(errno, error);
        if (::renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0)
            return fail(errno, error);
        temp_.clear();
    }
    identity_ = identityOf(st);
    if (inPlace_ && ::unlinkat(dirFd_, backup_.c_str(), 0) == 0)
        backup_.clear();
    // Make the rename (or the removal of the copy) itself durable.
    ::fsync(dirFd_);
    abandon();
    return true;
}

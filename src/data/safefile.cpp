#include "safefile.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

// The file that a save replaces: the target of a symbolic link rather than the link itself.
std::string resolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// The first buffer of readFileUntilNul, and the most it reads at once.
constexpr size_t firstCapacity = size_t(64) << 20;
constexpr size_t readPiece = size_t(1) << 20;

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool readFileUntilNul(const wxString& path, FileBytes& out, wxString& error, bool& missing)
{
    const std::string native = toNative(path);
    Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    missing = false;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        missing = errno == ENOENT;
        error = reason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = reason(EISDIR);
        return false;
    }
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
        const ssize_t r = ::read(fd.get(), data.get() + size, std::min(readPiece, capacity - size));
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

bool writeFileAtomically(const wxString& path, std::string_view data, wxString& error)
{
    AtomicFileWriter writer;
    return writer.open(path, error) && writer.write(data, error) && writer.commit(error);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

bool AtomicFileWriter::open(const wxString& path, wxString& error)
{
    target_ = resolveTarget(toNative(path));
    const size_t slash = target_.rfind('/');
    dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temp_ = dir_ + "/." + base + ".XXXXXX";

    struct stat st;
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();

    Fd fd(::mkostemp(temp_.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = reason(errno);
        return false;
    }
    if (::fchmod(fd.get(), mode) != 0) {
        error = reason(errno);
        ::unlink(temp_.c_str());
        return false;
    }
    fd_ = fd.release();
    return true;
}

bool AtomicFileWriter::write(std::string_view data, wxString& error)
{
    if (fd_ >= 0 && writeAll(fd_, data.data(), data.size())) {
        // Start writing this piece to disk now, so that the flush at the
        // end has less to wait for.
        ::sync_file_range(fd_, written_, static_cast<off_t>(data.size()), SYNC_FILE_RANGE_WRITE);
        written_ += static_cast<off_t>(data.size());
        return true;
    }
    error = reason(fd_ >= 0 ? errno : EBADF);
    return false;
}

bool AtomicFileWriter::commit(wxString& error)
{
    if (fd_ < 0) {
        error = reason(EBADF);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    int err = errno;
    const bool closed = ::close(fd) == 0;
    if (synced && !closed)
        err = errno;
    if (synced && closed && ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    else if (synced && closed)
        err = 0;
    if (err != 0) {
        ::unlink(temp_.c_str());
        error = reason(err);
        return false;
    }
    // Make the rename itself durable.
    Fd dirFd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
    return true;
}

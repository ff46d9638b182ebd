/*
 * Finds the folder where the program keeps its state, makes it where missing, and reads, writes,
 * lists and removes files in it. StateFolder::open() must succeed first: it takes the state home
 * from the environment or the password database, then goes down folder by folder and keeps the
 * last descriptor in fd_. Reading, listing and removing go through that descriptor rather than the
 * path, so they stay in the folder that was checked even if its path is renamed or replaced later.
 */
#include "statefolder.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

wxString reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }
wxString shown(const std::string& path) { return wxString(path.c_str(), wxConvFile); }

// The home that the password database gives this user: a program started
// without HOME (a service, `env -i`, some cron jobs) still has one there.
std::string homeOfUser()
{
    // sysconf gives -1 when the system names no limit; the fixed size is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry, *found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
    // both are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::string();
    // pw_dir points into `buffer`, so the text is copied out before the buffer goes.
    return found->pw_dir;
}

// A variable that is unset, empty or relative is passed over. HOME=/home/ann alone gives
// /home/ann/.local/state; an empty result means that no home is known.
std::string stateHome()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char* home = std::getenv("HOME");
    const std::string base = home && home[0] == '/' ? std::string(home) : homeOfUser();
    return base.empty() ? base : base + "/.local/state";
}

// Makes the folders of `path` that are missing, each for this user alone.
void makeFolders(const std::string& path)
{
    // Starting at 1 skips the root's slash: for /a/b/c the loop makes /a and /a/b, and the last
    // call makes /a/b/c. Results are ignored because existing folders fail too; a real failure
    // shows when the caller opens the path.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

// Opens the folder `name` in `parent`, making it where missing, and checks
// that it is the user's own: not a link, not another user's, and writable
// by no one else. -1 with the reason in `error`.
int openOwnFolder(int parent, const std::string& name, const std::string& path, wxString& error)
{
    const bool made = ::mkdirat(parent, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        error = wxString::Format(_("The folder %s cannot be made: %s"), shown(path), reason(errno));
        return -1;
    }
    // The checks below use this descriptor, not the name, so the folder checked is the very one
    // returned.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since building the message may change errno.
        const int err = errno;
        error = err == ELOOP || err == ENOTDIR
                    ? wxString::Format(_("%s is a link or a file, not a folder, so Dorvane keeps nothing there."),
                                       shown(path))
                    : wxString::Format(_("The folder %s cannot be opened: %s"), shown(path), reason(err));
        return -1;
    }
    struct stat st;
    if (made)
        ::fchmod(fd, 0700); // the umask may have taken the user's own bits
    if (::fstat(fd, &st) != 0) {
        error = reason(errno);
    } else if (st.st_uid != ::geteuid()) {
        error =
            wxString::Format(_("The folder %s belongs to another user, so Dorvane keeps nothing there."), shown(path));
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        // Only write permission counts: mode 0755 passes, 0775 is refused.
        error = wxString::Format(_("The folder %s can be written by other users, so Dorvane keeps nothing there."),
                                 shown(path));
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace

// Only builds the path, making and checking nothing. Empty when no home is known.
std::string stateFolderPath(const std::string& sub)
{
    const std::string home = stateHome();
    if (home.empty())
        return home;
    return home + "/dorvane" + (sub.empty() ? std::string() : "/" + sub);
}

StateFolder::~StateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool StateFolder::open(const std::string& sub, wxString& error)
{
    if (fd_ >= 0)
        ::close(fd_);
    // An early return below must not leave the closed number here, or the destructor would close
    // it again.
    fd_ = -1;
    const std::string home = stateHome();
    if (home.empty()) {
        error = _("No folder is known for what Dorvane keeps: neither XDG_STATE_HOME nor a home folder is set.");
        return false;
    }
    // The state home itself is the user's to choose (a link is fine there);
    // what the program keeps is in its own folders below it.
    makeFolders(home);
    const int base = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        error = wxString::Format(_("The folder %s cannot be opened: %s"), shown(home), reason(errno));
        return false;
    }
    path_ = home + "/dorvane";
    int fd = openOwnFolder(base, "dorvane", path_, error);
    ::close(base);
    if (fd >= 0 && !sub.empty()) {
        // Extended before the call so that a message names the inner folder.
        path_ += "/" + sub;
        const int inner = openOwnFolder(fd, sub, path_, error);
        ::close(fd);
        fd = inner;
    }
    fd_ = fd;
    return fd_ >= 0;
}

bool StateFolder::write(const std::string& name, std::string_view data, wxString& error) const
{
    AtomicFileWriter writer;
    // The chain stops at the first failure, whose reason stays in `error`.
    return writer.openPrivate(fd_, path_, name, error) && writer.write(data, error) && writer.commit(error);
}

bool StateFolder::read(const std::string& name, FileBytes& out, wxString& error, bool& missing,
                       FileIdentity* identity) const
{
    const int fd = openInFolder(fd_, name, error, missing);
    if (fd < 0)
        return false;
    const bool ok = readDescriptorUntilNul(fd, out, error, identity);
    ::close(fd);
    return ok;
}

// Removes a link itself, not its target, and fails on a folder.
bool StateFolder::remove(const std::string& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0; }

std::vector<std::string> StateFolder::names() const
{
    std::vector<std::string> out;
    // A fresh descriptor, because closedir() closes the one it was given and a dup() of fd_ would
    // share its reading position between listings.
    const int listFd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        // Callers cannot tell a failed listing from an empty folder.
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

int openInFolder(int folderFd, const std::string& name, wxString& error, bool& missing)
{
    missing = false;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before its type could be
    // checked.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = errno == ELOOP ? wxString(_("This is a link, which Dorvane does not follow here.")) : reason(errno);
        return -1;
    }
    struct stat st;
    // `st` is filled only when fstat succeeds, so the mode is looked at only then.
    const wxString why = ::fstat(fd, &st) != 0 ? reason(errno) : notRegularFileReason(st.st_mode);
    if (!why.empty()) {
        error = why;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller must close it.
    return fd;
}

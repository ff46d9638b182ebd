#include "recovery.h"

#include "contactfile.h"
#include "statefolder.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy begins with these lines: the mark, the writer's process, the
// identity of the list's file, the length of its path, the path; then the
// contacts in the contact file format.
constexpr char mark[] = "dorvane recovery 1\n";
constexpr char suffix[] = ".recovery";

std::string native(const wxString& s) { return std::string(s.utf8_str()); }

uint64_t hashOf(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Reads the header of a copy; false when the bytes are no recovery copy.
bool parseHeader(std::string_view bytes, RecoveryCopy& copy, long long& pid, size_t& contactsAt)
{
    if (bytes.substr(0, sizeof mark - 1) != mark)
        return false;
    size_t at = sizeof mark - 1;
    auto line = [&](std::string_view& out) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        out = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view pidLine, identityLine, lengthLine;
    if (!line(pidLine) || !line(identityLine) || !line(lengthLine))
        return false;
    pid = std::atoll(std::string(pidLine).c_str());
    int exists = 0;
    FileIdentity& id = copy.identity;
    if (std::sscanf(std::string(identityLine).c_str(), "%d %llu %llu %lld %lld %lld", &exists, &id.device, &id.inode,
                    &id.size, &id.modifiedSeconds, &id.modifiedNanoseconds) != 6)
        return false;
    id.exists = exists != 0;
    const size_t length = static_cast<size_t>(std::atoll(std::string(lengthLine).c_str()));
    if (length > bytes.size() - at || bytes.substr(at + length, 1) != "\n")
        return false;
    copy.listPath = wxString::FromUTF8(bytes.data() + at, length);
    contactsAt = at + length + 1;
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Opens the copy at `path` for reading: in the state folder through the
// checked folder, beside a list's file only when it is this user's own.
// -1 with the reason in `error`.
int openCopy(const std::string& path, wxString& error, bool& missing)
{
    missing = false;
    const std::string folder = folderOf(path), name = nameOf(path);
    if (folder == recoveryFolder()) {
        StateFolder state;
        return state.open(std::string(), error) ? openInFolder(state.fd(), name, error, missing) : -1;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        missing = errno == ENOENT;
        error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
        return -1;
    }
    const int fd = openInFolder(dir, name, error, missing);
    ::close(dir);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(fd);
        error = _("This recovery copy belongs to another user.");
        return -1;
    }
    return fd;
}

// What a copy at `path` holds before its contacts; false when it cannot be
// read or holds no recovery copy.
bool readCopyHeader(const std::string& path, RecoveryCopy& copy, long long& pid)
{
    wxString error;
    bool missing = false;
    const int fd = openCopy(path, error, missing);
    if (fd < 0)
        return false;
    // The header is enough to tell whose copy it is.
    std::string head(8192, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    struct stat st;
    copy.written = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
    ::close(fd);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    size_t contactsAt = 0;
    copy.path = path;
    return parseHeader(head, copy, pid, contactsAt);
}

// The name the system gives the program of process `pid`; empty when there
// is no such process.
std::string programOf(long long pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "rb");
    if (!f)
        return {};
    char name[64] = {};
    const size_t n = std::fread(name, 1, sizeof name - 1, f);
    std::fclose(f);
    return std::string(name, n);
}

// Whether the process that wrote a copy still runs and keeps it. A number
// that another program has taken since (after a restart, say) does not
// count: that copy would otherwise never be offered.
bool writerRunning(long long pid)
{
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    const std::string program = programOf(pid);
    return program.empty() || program == programOf(::getpid());
}

} // namespace

std::string recoveryFolder() { return stateFolderPath(); }

std::string recoveryPath(const wxString& listPath)
{
    // Named after the list's file, and told from other files of that name
    // by a hash of the whole path; a list without a file is this process's own.
    const std::string folder = recoveryFolder();
    if (folder.empty())
        return folder; // writing it says why
    const std::string path = native(listPath);
    std::string name = path.empty() ? "untitled" : path.substr(path.rfind('/') + 1);
    if (name.size() > 180)
        name.resize(180);
    const std::string key = path.empty() ? "untitled " + std::to_string(::getpid()) : path;
    char hash[20];
    std::snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(hashOf(key)));
    return folder + "/" + name + hash + suffix;
}

std::string recoveryPathBeside(const wxString& listPath)
{
    const std::string path(listPath.fn_str());
    if (path.empty())
        return path;
    std::string name = nameOf(path);
    if (name.size() > 200)
        name.resize(200);
    return (path.find('/') == std::string::npos ? std::string(".") : folderOf(path)) + "/." + name + suffix;
}

bool writeRecoveryCopy(const std::string& copyPath, const wxString& listPath, const FileIdentity& identity,
                       wxString& error)
{
    try {
        const std::string path = native(listPath);
        char header[160];
        std::snprintf(header, sizeof header, "%lld\n%d %llu %llu %lld %lld %lld\n%zu\n",
                      static_cast<long long>(::getpid()), identity.exists ? 1 : 0, identity.device, identity.inode,
                      identity.size, identity.modifiedSeconds, identity.modifiedNanoseconds, path.size());
        std::string text = mark + std::string(header) + path + "\n";
        std::string contacts;
        writeContacts(contacts);
        text += contacts;
        const std::string folder = folderOf(copyPath), name = nameOf(copyPath);
        if (copyPath.empty() || folder == recoveryFolder()) {
            StateFolder state;
            return state.open(std::string(), error) && state.write(name, text, error);
        }
        // Beside the list's file, in a folder of the user's choosing.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
            return false;
        }
        AtomicFileWriter writer;
        const bool ok =
            writer.openPrivate(dir, folder, name, error) && writer.write(text, error) && writer.commit(error);
        ::close(dir);
        return ok;
    } catch (const std::bad_alloc&) {
        error = wxSysErrorMsgStr(ENOMEM);
        return false;
    }
}

std::vector<RecoveryCopy> leftRecoveryCopies(const std::vector<wxString>& listFiles)
{
    std::vector<std::string> paths;
    StateFolder state;
    wxString error;
    if (state.open(std::string(), error)) {
        for (const std::string& name : state.names())
            if (name.size() > sizeof suffix - 1 &&
                name.compare(name.size() - (sizeof suffix - 1), std::string::npos, suffix) == 0)
                paths.push_back(state.path() + "/" + name);
    }
    for (const wxString& file : listFiles) {
        const std::string beside = recoveryPathBeside(file);
        if (!beside.empty() && std::find(paths.begin(), paths.end(), beside) == paths.end())
            paths.push_back(beside);
    }
    std::vector<RecoveryCopy> copies;
    for (const std::string& path : paths) {
        RecoveryCopy copy;
        long long pid = 0;
        if (!readCopyHeader(path, copy, pid))
            continue;
        // A running program keeps its own copy up to date.
        if (writerRunning(pid))
            continue;
        copies.push_back(copy);
    }
    std::sort(copies.begin(), copies.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
    return copies;
}

bool readRecoveryCopy(const RecoveryCopy& copy, wxString& error)
{
    FileBytes bytes;
    bool missing = false;
    const int fd = openCopy(copy.path, error, missing);
    if (fd < 0)
        return false;
    const bool read = readDescriptorUntilNul(fd, bytes, error);
    ::close(fd);
    if (!read)
        return false;
    RecoveryCopy header;
    long long pid = 0;
    size_t contactsAt = 0;
    if (!parseHeader(bytes.view(), header, pid, contactsAt)) {
        error = _("This is no recovery copy.");
        return false;
    }
    try {
        readContacts(bytes.view().substr(contactsAt));
    } catch (const std::bad_alloc&) {
        error = wxSysErrorMsgStr(ENOMEM);
        return false;
    }
    return true;
}

void removeRecoveryCopy(const std::string& path)
{
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    ::unlinkat(dir, nameOf(path).c_str(), 0);
    ::close(dir);
}

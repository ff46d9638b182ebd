#include "recovery.h"

#include "contactfile.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <dirent.h>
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

void makeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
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

std::string recoveryFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.local/state";
    else
        base = "/tmp";
    return base + "/dorvane";
}

std::string recoveryPath(const wxString& listPath)
{
    // Named after the list's file, and told from other files of that name
    // by a hash of the whole path; a list without a file is this process's own.
    const std::string path = native(listPath);
    std::string name = path.empty() ? "untitled" : path.substr(path.rfind('/') + 1);
    if (name.size() > 180)
        name.resize(180);
    const std::string key = path.empty() ? "untitled " + std::to_string(::getpid()) : path;
    char hash[20];
    std::snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(hashOf(key)));
    return recoveryFolder() + "/" + name + hash + suffix;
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
        makeFolders(copyPath.substr(0, copyPath.rfind('/')));
        return writeFileAtomically(wxString::FromUTF8(copyPath), text, error);
    } catch (const std::bad_alloc&) {
        error = wxSysErrorMsgStr(ENOMEM);
        return false;
    }
}

std::vector<RecoveryCopy> leftRecoveryCopies()
{
    std::vector<RecoveryCopy> copies;
    const std::string folder = recoveryFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return copies;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= sizeof suffix - 1 ||
            name.compare(name.size() - (sizeof suffix - 1), std::string::npos, suffix) != 0)
            continue;
        RecoveryCopy copy;
        copy.path = folder + "/" + name;
        // The header is enough to tell whose copy it is.
        FILE* f = std::fopen(copy.path.c_str(), "rb");
        if (!f)
            continue;
        std::string head(8192, '\0');
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
        long long pid = 0;
        size_t contactsAt = 0;
        if (!parseHeader(head, copy, pid, contactsAt))
            continue;
        // A running program keeps its own copy up to date.
        if (writerRunning(pid))
            continue;
        struct stat st;
        copy.written = ::stat(copy.path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
        copies.push_back(copy);
    }
    ::closedir(dir);
    std::sort(copies.begin(), copies.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
    return copies;
}

bool readRecoveryCopy(const RecoveryCopy& copy, wxString& error)
{
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(wxString::FromUTF8(copy.path), bytes, error, missing))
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

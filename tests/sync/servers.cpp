/*
 * Runs real CardDAV servers for the sync tests, each in its own folder under /tmp and on a free
 * loopback port, and a small socket server that gives prepared replies. A TestServer writes its
 * configuration when made; start() launches the server under a guard process, waits until it
 * accepts connections and, the first time, sees that there is an address book. stop() tells the
 * guard through a pipe to end the server, and the destructor removes the folder. The folder
 * outlives stop(), so a later start() finds the same data at the same address.
 */
#include "servers.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Binds to port 0, for which the kernel picks a free port, and reads the number back. The socket
// is closed again so that the server can bind the port itself.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Makes a connection and drops it at once: it succeeds as soon as something listens on the port.
bool accepting(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A write callback for curl. It must return the number of bytes it was given, as curl takes
// anything less for an error and ends the transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Called by curl for each header line. The name is compared without regard to case, and blanks and
// the line end are cut off: a line ETag: "abc" leaves "abc" with its quotes, which belong to the
// tag. When log-in takes several responses, a later tag replaces an earlier one.
size_t header(char* data, size_t size, size_t count, void* out)
{
    std::string line(data, size * count);
    if (line.size() > 5 && strncasecmp(line.c_str(), "etag:", 5) == 0) {
        line = line.substr(5);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of("\r\n ") + 1);
        *static_cast<std::string*>(out) = line;
    }
    return size * count;
}

} // namespace

// Sends one request and waits for the answer. If the transfer fails, the status keeps the value
// HttpReply starts with, which callers see as a status they did not expect.
HttpReply http(const std::string& method, const std::string& url, const std::string& body,
               const std::vector<std::string>& headers, const std::string& user, const std::string& password)
{
    HttpReply reply;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    // SabreDAV speaks Digest only; curl asks which the server wants.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    // A server that hangs fails the test rather than holding it to its time limit.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L); // a test server's own certificate
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!body.empty()) {
        // curl keeps only the pointer, so the body must live until the transfer is done. It would
        // also name a form as the content type, which is why callers that send XML give their own
        // header.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // No "Expect: 100-continue" wait for a large card: PHP's web server never answers it.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const std::string& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.etag);
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    // Freed only now, since curl reads the list during the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return reply;
}

std::vector<ServerKind> everyServer()
{
    return {ServerKind::Radicale, ServerKind::Xandikos, ServerKind::SabreDAV, ServerKind::Cyrus};
}

const char* serverName(ServerKind kind)
{
    switch (kind) {
    case ServerKind::Radicale:
        return "Radicale";
    case ServerKind::Xandikos:
        return "Xandikos";
    case ServerKind::SabreDAV:
        return "SabreDAV";
    case ServerKind::Cyrus:
        return "Cyrus";
    }
    return "?";
}

namespace {

// The SabreDAV server script lies beside this file.
std::string sabreScript()
{
    // The path is the one the compiler was given, so the source folder must still be there when
    // the tests run. Without a slash in it, npos + 1 is 0 and the bare script name remains.
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/') + 1) + "sabredav.php";
}

// An extended MKCOL's body that makes an address book.
std::string mkcolBook(const std::string& displayName)
{
    // The display name goes in as it stands, so it must hold no characters that XML would read as
    // markup.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><mkcol xmlns=\"DAV:\" "
           "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype><collection/><C:addressbook/>"
           "</resourcetype><displayname>" +
           displayName + "</displayname></prop></set></mkcol>";
}

// The command goes through the shell, so callers quote the paths in it. Only exit status 0 counts
// as success.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Logs in over IMAP, which makes a Cyrus user's mailbox and so their address book.
bool imapLogin(int port, const std::string& user, const std::string& password, std::string& why)
{
    CURL* c = curl_easy_init();
    const std::string url = "imap://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    // The log-in that curl does first is what counts. NOOP then replaces the mailbox listing it
    // would ask for by default.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // Takes the server's answer, which curl would otherwise print among the test output.
    std::string ignored;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ignored);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK)
        why = std::string("the IMAP log-in failed: ") + curl_easy_strerror(rc);
    return rc == CURLE_OK;
}

// Runs the server in this process: the end of a fork.
[[noreturn]] void execServer(ServerKind kind, const std::string& dir, const std::string& port)
{
    // An exec returns only if the program could not be started; the break then leads to exit
    // status 127, which launch() notices as a server that ended at its start. Radicale and Cyrus
    // read their ports from the files the constructor wrote, the other two get theirs on the
    // command line.
    switch (kind) {
    case ServerKind::Radicale: {
        const std::string config = dir + "/config";
        ::execlp("radicale", "radicale", "--config", config.c_str(), nullptr);
        break;
    }
    case ServerKind::Xandikos: {
        const std::string data = dir + "/data";
        ::execlp("xandikos", "xandikos", "-d", data.c_str(), "-l", "127.0.0.1", "-p", port.c_str(), "--defaults",
                 nullptr);
        break;
    }
    case ServerKind::SabreDAV: {
        // Several workers: the program writes over parallel connections.
        ::setenv("DORVANE_SABRE_DIR", dir.c_str(), 1);
        ::setenv("PHP_CLI_SERVER_WORKERS", "4", 1);
        const std::string listen = "127.0.0.1:" + port;
        const std::string script = sabreScript();
        // A book of large cards is answered whole, in memory.
        ::execlp("php", "php", "-d", "memory_limit=1G", "-S", listen.c_str(), script.c_str(), nullptr);
        break;
    }
    case ServerKind::Cyrus: {
        const std::string conf = dir + "/imapd.conf", services = dir + "/cyrus.conf", pid = dir + "/run/pid";
        ::execl("/usr/lib/cyrus/bin/master", "master", "-C", conf.c_str(), "-M", services.c_str(), "-p", pid.c_str(),
                "-D", nullptr);
        break;
    }
    }
    ::_exit(127);
}

} // namespace

// Only prepares the folder, the ports and the configuration; nothing runs before start(). The
// ports stay the same for the life of the object, so the book keeps its address over a restart.
TestServer::TestServer(ServerKind kind) : kind_(kind)
{
    // mkdtemp() writes the folder's name over the X's, so this must be an array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/dorvane-dav-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    port_ = freePort();
    if (kind_ == ServerKind::Radicale) {
        // The stream is a temporary, so the file is written out and closed at the end of the
        // statement.
        std::ofstream(dir_ + "/users") << user() << ":" << password() << "\n";
        std::ofstream(dir_ + "/config") << "[server]\nhosts = 127.0.0.1:" << port_
                                        << "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " << dir_
                                        << "/users\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = "
                                        << dir_ << "/collections\n[logging]\nlevel = warning\n";
    } else if (kind_ == ServerKind::Cyrus) {
        // The first port is free again by now, and the kernel may hand it out a second time.
        do
            imapPort_ = freePort();
        while (imapPort_ == port_);
        // conf/socket: where its IMAP server listens for word of new mail.
        for (const char* sub : {"/conf", "/conf/socket", "/spool", "/run", "/socket"})
            ::mkdir((dir_ + sub).c_str(), 0700);
        // Cyrus drops root for its own user; anyone else runs it as themselves.
        const passwd* me = ::getpwuid(::geteuid());
        // As root the cyrus_user line is left out, so that Cyrus changes to its default user;
        // otherwise the line names the present user.
        const bool root = ::geteuid() == 0;
        std::ofstream(dir_ + "/imapd.conf")
            << "configdirectory: " << dir_ << "/conf\npartition-default: " << dir_ << "/spool\nsievedir: " << dir_
            << "/conf/sieve\nproc_path: " << dir_ << "/run/proc\nmboxname_lockpath: " << dir_
            << "/run/lock\nlmtpsocket: " << dir_ << "/socket/lmtp\nnotifysocket: " << dir_
            << "/socket/notify\nservername: localhost\n"
            << (root ? "" : std::string("cyrus_user: ") + (me ? me->pw_name : "") + "\n")
            << "allowplaintext: yes\nsasl_pwcheck_method: auxprop\nsasl_auxprop_plugin: sasldb\nsasl_sasldb_path: "
            << dir_ << "/sasldb\nsasl_mech_list: PLAIN LOGIN\nhttpmodules: carddav\nautocreate_quota: 0\n";
        const std::string conf = dir_ + "/imapd.conf";
        std::ofstream(dir_ + "/cyrus.conf")
            << "START {\n  recover cmd=\"ctl_cyrusdb -C " << conf << " -r\"\n}\nSERVICES {\n  imap cmd=\"imapd -C "
            << conf << "\" listen=\"127.0.0.1:" << imapPort_ << "\" prefork=0\n  http cmd=\"httpd -C " << conf
            << "\" listen=\"127.0.0.1:" << port_ << "\" prefork=0\n}\nEVENTS {\n}\n";
        // saslpasswd2 reads the password from its input. printf adds no line end, which could
        // become part of the password, and the realm is the servername given above.
        bool ok =
            run("printf '%s' '" + password() + "' | saslpasswd2 -f '" + dir_ + "/sasldb' -p -c -u localhost " + user());
        // Comes after the password database is made, so that this file too belongs to the user
        // Cyrus runs as.
        if (root)
            ok = ok && run("chown -R cyrus:mail '" + dir_ + "'");
        if (!ok)
            std::fprintf(stderr, "the Cyrus user could not be set up in %s\n", dir_.c_str());
    }
}

TestServer::~TestServer()
{
    // The server must have ended before its folder goes, or it could still write there during the
    // removal.
    stop();
    const std::string rm = "rm -rf '" + dir_ + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

// Each server has its own layout of paths. The closing slash is needed: makeBook() and
// remakeBook() count on it when they take the last part off.
std::string TestServer::book() const
{
    switch (kind_) {
    case ServerKind::Radicale:
        return base() + "ana/contacts/";
    case ServerKind::Xandikos:
        return base() + "user/contacts/addressbook/";
    case ServerKind::SabreDAV:
        return base() + "addressbooks/ana/contacts/";
    case ServerKind::Cyrus:
        return base() + "dav/addressbooks/user/ana/Default/";
    }
    return base();
}

// GoogleTest finds this by the argument's type and prints the server's name for a test's parameter
// instead of a number.
void PrintTo(ServerKind kind, std::ostream* out) { *out << serverName(kind); }

std::string TestServer::makeBook(const std::string& name, std::string& why)
{
    const std::string first = book();
    // The search starts before the closing slash, so it finds the one ahead of the last part:
    // ".../ana/contacts/" is cut to ".../ana/", and the name "work" makes ".../ana/work/".
    const std::string url = first.substr(0, first.rfind('/', first.size() - 2) + 1) + name + "/";
    const HttpReply made = http("MKCOL", url, mkcolBook(name), {"Content-Type: application/xml"});
    if (made.status != 201) {
        // The parameter hides the method of the same name, hence this->.
        why = std::string(this->name()) + " made no address book " + url + ": " + std::to_string(made.status) + " " +
              made.body;
        return {};
    }
    return url;
}

// Leaves an empty book at the same address, as when a user deletes a book and makes it again.
bool TestServer::remakeBook(std::string& why)
{
    const HttpReply removed = http("DELETE", book());
    // Cyrus removes the book but answers 404, and makes its default book
    // again, empty, at the next request.
    if (kind_ == ServerKind::Cyrus && removed.status == 404) {
        const HttpReply found = http("PROPFIND", book(), {}, {"Depth: 0"});
        if (found.status != 207)
            why = "Cyrus made no address book again: " + std::to_string(found.status) + " " + found.body;
        return found.status == 207;
    }
    if (removed.status / 100 != 2) {
        why = "the address book could not be removed: " + std::to_string(removed.status) + " " + removed.body;
        return false;
    }
    const std::string b = book();
    // Takes the last part without its slashes. For "/ana/contacts/", 14 characters long, the slash
    // before it is at 4, so 8 characters from position 5 give "contacts".
    const std::string name = b.substr(b.rfind('/', b.size() - 2) + 1, b.size() - b.rfind('/', b.size() - 2) - 2);
    return !makeBook(name, why).empty();
}

// Without a file of requests the list is empty, since the loop then reads no line.
std::vector<std::string> TestServer::requestLog() const
{
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/requests");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Leaves three processes: the tests, the guard and the server. pid_ is the guard, not the server,
// and alive_ is the end of the pipe that the tests hold open.
bool TestServer::launch(std::string& why)
{
    const std::string port = std::to_string(port_);
    const std::string log = dir_ + "/log";
    // Made only when missing, so that a restart keeps the cards of the run before.
    if (kind_ == ServerKind::SabreDAV && !std::ifstream(dir_ + "/db.sqlite").good() &&
        !run("php '" + sabreScript() + "' '" + dir_ + "' >>'" + log + "' 2>&1")) {
        why = "the SabreDAV database could not be made; see " + log;
        return false;
    }
    // A guard process between this one and the server: it ends the server
    // and everything the server started when the tests end in any way, a
    // crash or a kill included, as the pipe then closes; it ignores the
    // signals that end the tests, so as to outlive them.
    int alive[2];
    // Closed on exec, so that no program the tests start can hold the pipe open after the tests
    // have ended.
    if (::pipe2(alive, O_CLOEXEC) != 0) {
        why = "no pipe for the server's guard";
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // This includes the guard's own copy of the pipe's writing end: with that open the guard
        // would never see the pipe close. Ends of other servers' pipes, inherited from the tests,
        // go as well.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != alive[0])
                ::close(fd);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(sig, SIG_IGN);
        const pid_t server = ::fork();
        if (server == 0) {
            ::setpgid(0, 0);
            // Ignored signals stay ignored through an exec, and the server must heed the SIGTERM
            // that ends it.
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                ::signal(sig, SIG_DFL);
            ::close(alive[0]);
            // Appends, so the log keeps what earlier runs of this server wrote.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            execServer(kind_, dir_, port);
        }
        ::setpgid(server, server); // before the kills below, whichever process runs first
        // Asking for input is enough, as poll() reports a closed pipe in any case.
        pollfd tests{alive[0], POLLIN, 0};
        for (;;) {
            int status;
            // The server ended by itself. Its exit status becomes the guard's, and launch() or
            // stop() then collects the guard.
            if (::waitpid(server, &status, WNOHANG) == server) {
                ::kill(-server, SIGKILL); // what it started
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
            }
            // Doubles as the pause between two looks at the server, 100 ms each. It gives more
            // than 0 when stop() has written its byte or the tests are gone.
            if (::poll(&tests, 1, 100) > 0)
                break;
        }
        char said = 0;
        const bool stopped = ::read(alive[0], &said, 1) == 1; // stop() says so; tests that died say nothing
        ::kill(-server, SIGTERM);
        // Gives the server up to 100 times 50 ms, 5 seconds, to end in good order before the group
        // is killed.
        for (int i = 0; i < 100 && ::waitpid(server, nullptr, WNOHANG) != server; ++i)
            ::usleep(50000);
        ::kill(-server, SIGKILL);
        ::waitpid(server, nullptr, WNOHANG);
        if (!stopped) // nobody is left to remove the folder
            ::execlp("rm", "rm", "-rf", dir_.c_str(), nullptr);
        ::_exit(0);
    }
    ::close(alive[0]);
    alive_ = alive[1];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // imapPort_ is set for Cyrus alone, which must be listening on both its ports.
    while (!accepting(port_) || (imapPort_ && !accepting(imapPort_))) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The guard has been collected, so stop() must neither wait for it nor signal a number
            // that may belong to another process by then.
            pid_ = -1;
            ::close(alive_);
            alive_ = -1;
            why = std::string(name()) + " ended at its start; see " + log;
            return false;
        }
        if (std::chrono::steady_clock::now() > until) {
            // The guard is still running and pid_ still set, so stop() or the destructor ends the
            // server.
            why = std::string(name()) + " did not start listening within 30 s; see " + log;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// What a server needs before its first sync: the book made (Radicale), or the
// user's mailbox, which brings the default address book (Cyrus).
bool TestServer::firstStart(std::string& why)
{
    if (kind_ == ServerKind::Radicale) {
        // The principal's folder comes with the first request; the book is made.
        http("PROPFIND", base() + "ana/", {}, {"Depth: 0"});
        const HttpReply made = http("MKCOL", book(), mkcolBook("Contacts"), {"Content-Type: application/xml"});
        if (made.status != 201) {
            why = "the address book could not be made: " + std::to_string(made.status) + " " + made.body;
            return false;
        }
    } else if (kind_ == ServerKind::Cyrus) {
        if (!imapLogin(imapPort_, user(), password(), why))
            return false;
        // A PROPFIND that succeeds is answered with 207, Multi-Status.
        const HttpReply found = http("PROPFIND", book(), {}, {"Depth: 0"});
        if (found.status != 207) {
            why = "Cyrus made no address book: " + std::to_string(found.status) + " " + found.body;
            return false;
        }
    }
    return true;
}

// Rewrites the configuration file that the constructor makes for Radicale, the one kind that has
// it. A server reads it when launched, so a change takes effect with the next start().
void TestServer::useTls(const std::string& certificate, const std::string& key)
{
    std::ifstream in(dir_ + "/config");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 9 is the length of the header and its line end. The section's own lines then run up to
    // the line end before the next "[".
    const size_t at = config.find("[server]\n") + 9;
    const size_t end = config.find("\n[", at);
    std::string server = config.substr(at, end - at);
    // If there is no such line, find() gives npos and substr() keeps the whole section. Otherwise
    // the three lines added by an earlier call go, so that a certificate can be replaced.
    server = server.substr(0, server.find("\nssl =")); // a certificate given before
    config = config.substr(0, at) + server + "\nssl = True\ncertificate = " + certificate + "\nkey = " + key +
             config.substr(end);
    // Opening the file empties it, so its text had to be read in full before.
    std::ofstream(dir_ + "/config") << config;
    tls_ = true;
}

// The mark is written only when both steps have succeeded, so a first set-up that failed is tried
// again at the next start.
bool TestServer::start(std::string& why)
{
    const bool first = !std::ifstream(dir_ + "/started").good();
    if (!launch(why) || (first && !firstStart(why)))
        return false;
    std::ofstream(dir_ + "/started") << "yes\n";
    return true;
}

// The byte must go into the pipe before it is closed: a pipe closed without a word means to the
// guard that the tests have died, and it would remove the folder, which a later start() needs.
// Without a running server nothing happens, so the destructor can follow an earlier stop().
void TestServer::stop()
{
    if (pid_ <= 0)
        return;
    // The guard ends the server and then itself.
    if (::write(alive_, "s", 1) != 1)
        std::fprintf(stderr, "the guard of %s is gone\n", name());
    ::close(alive_);
    alive_ = -1;
    bool ended = false;
    // 160 times 50 ms are 8 seconds, longer than the 5 the guard may spend on the server, so the
    // guard normally ends by itself.
    for (int i = 0; i < 160 && !ended; ++i) {
        ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

#include <mutex>

// What the server's thread and its owner share. The mutex guards the requests, which both use
// while the thread runs; the replies are set before it starts and not changed after.
struct CannedServer::State {
    int listener = -1;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> replies, requests;
};

// Answers one connection per reply, in the order given, and none after the last. The socket
// listens before the constructor returns, so a client can connect at once.
CannedServer::CannedServer(std::vector<std::string> replies) : state_(new State)
{
    state_->replies = std::move(replies);
    state_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(state_->listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(state_->listener, 8);
    State* s = state_;
    s->thread = std::thread([s] {
        for (size_t i = 0; i < s->replies.size(); ++i) {
            const int fd = ::accept(s->listener, nullptr, nullptr);
            // The destructor's shutdown makes accept() fail, which ends a thread that still has
            // replies left.
            if (fd < 0)
                return;
            std::string request;
            char buf[65536];
            // Stays at the largest value until the whole header has come, so that the loop goes on
            // reading.
            size_t need = std::string::npos;
            while (request.size() < need) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // If the client closes early, what has come so far is still recorded and answered.
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
                const size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t length = 0;
                    const size_t cl = request.find("Content-Length: ");
                    // Counts only within the header, as the same words might stand in the body.
                    // The name and its blank take 16 characters.
                    if (cl != std::string::npos && cl < end)
                        length = std::strtoul(request.c_str() + cl + 16, nullptr, 10);
                    // With the header's end found at 120 and a length of 30, the request is
                    // complete at 120 + 4 + 30 = 154 bytes.
                    need = end + 4 + length;
                }
            }
            {
                // Recorded before the reply goes out, so a client that has its answer can count on
                // finding its request in requests().
                std::lock_guard<std::mutex> lock(s->mutex);
                s->requests.push_back(request);
            }
            const std::string& reply = s->replies[i];
            for (size_t at = 0; at < reply.size();) {
                // May take only part of the reply, hence the loop. With MSG_NOSIGNAL a client that
                // has gone gives an error here instead of a signal that would end the tests.
                const ssize_t n = ::send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    });
}

CannedServer::~CannedServer()
{
    ::shutdown(state_->listener, SHUT_RDWR);
    ::close(state_->listener);
    // The thread works on the state to its end, so it must be joined before the state is deleted.
    state_->thread.join();
    delete state_;
}

std::vector<std::string> CannedServer::requests() const
{
    // The copy is made under the lock, as the thread may be adding a request.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

// Makes a complete reply for a CannedServer. The length covers the XML declaration as well, and
// "Connection: close" tells the client what the server does after one reply.
std::string multistatus(const std::string& xml)
{
    const std::string body = "<?xml version=\"1.0\"?>\n" + xml;
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

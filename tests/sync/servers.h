// Real CardDAV servers for the tests, from their Debian packages: Radicale,
// Xandikos, SabreDAV (under PHP's own web server, with SQLite and Digest
// log-in) and Cyrus IMAP's CardDAV. Each listens on 127.0.0.1 on free ports
// with its configuration and data in a temporary folder, nothing under /etc,
// and is stopped and removed at the end.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

enum class ServerKind { Radicale, Xandikos, SabreDAV, Cyrus };

// Every kind, for the tests that run on each server.
std::vector<ServerKind> everyServer();
const char* serverName(ServerKind kind);
// Names the instances of a test run on each server.
struct ServerParamName {
    template <class Info> std::string operator()(const Info& info) const { return serverName(info.param); }
};
// For the test's own messages (GoogleTest finds it by its argument's type).
void PrintTo(ServerKind kind, std::ostream* out);

class TestServer {
public:
    explicit TestServer(ServerKind kind);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Starts it (again, on the same port and data); false with the reason in `why`.
    bool start(std::string& why);
    void stop();

    ServerKind kind() const { return kind_; }
    const char* name() const { return serverName(kind_); }
    std::string base() const
    {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    }
    // Radicale only: https with this certificate and key (PEM files) from the next start.
    void useTls(const std::string& certificate, const std::string& key);
    // Whether the server answers the sync-collection report (SabreDAV 1.8 does not).
    bool reportsChanges() const { return kind_ != ServerKind::SabreDAV; }
    // The HTTP requests the server answered so far, each as "METHOD path status";
    // kept by SabreDAV only, empty for the others.
    std::vector<std::string> requestLog() const;
    // The address book the tests sync with, made at the first start.
    std::string book() const;
    // Another address book of the user's beside it, made empty; its address,
    // or empty with the reason in `why`.
    std::string makeBook(const std::string& name, std::string& why);
    // Removes the book and makes it again, empty, at the same address, as a
    // server set up afresh does.
    bool remakeBook(std::string& why);
    std::string user() const { return "ana"; }
    std::string password() const { return "s3cret"; }
    const std::string& folder() const { return dir_; }

private:
    bool launch(std::string& why);
    bool firstStart(std::string& why);

    ServerKind kind_;
    std::string dir_;
    int port_ = 0;
    int imapPort_ = 0; // Cyrus: its users' mailboxes are made at their first IMAP log-in
    int pid_ = -1;     // the server's guard (see launch)
    int alive_ = -1;   // the guard ends the server when this closes
    bool tls_ = false;
};

// A request as a phone or web address book would send it, past the program.
struct HttpReply {
    long status = 0;
    std::string body, etag;
};
HttpReply http(const std::string& method, const std::string& url, const std::string& body = {},
               const std::vector<std::string>& headers = {}, const std::string& user = "ana",
               const std::string& password = "s3cret");

// A server on 127.0.0.1 that answers each request with the next of the
// given replies (whole HTTP responses), for replies no real server sends.
class CannedServer {
public:
    explicit CannedServer(std::vector<std::string> replies);
    ~CannedServer();
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The requests received, whole.
    std::vector<std::string> requests() const;

private:
    struct State;
    State* state_;
    int port_ = 0;
};

// A 207 reply with `xml` as its body.
std::string multistatus(const std::string& xml);

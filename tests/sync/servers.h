// Real CardDAV servers for the tests: Radicale and Xandikos from their
// Debian packages, each on 127.0.0.1 on a free port with its data in a
// temporary folder, stopped and removed at the end.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class ServerKind { Radicale, Xandikos };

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
    const char* name() const { return kind_ == ServerKind::Radicale ? "Radicale" : "Xandikos"; }
    std::string base() const
    {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    }
    // Radicale only: https with this certificate and key (PEM files) from the next start.
    void useTls(const std::string& certificate, const std::string& key);
    // The address book the tests sync with, made at the first start.
    std::string book() const;
    std::string user() const { return "ana"; }
    std::string password() const { return "s3cret"; }
    const std::string& folder() const { return dir_; }

private:
    ServerKind kind_;
    std::string dir_;
    int port_ = 0;
    int pid_ = -1;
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

#include "servers.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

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

HttpReply http(const std::string& method, const std::string& url, const std::string& body,
               const std::vector<std::string>& headers, const std::string& user, const std::string& password)
{
    HttpReply reply;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L); // a test server's own certificate
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.etag);
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return reply;
}

TestServer::TestServer(ServerKind kind) : kind_(kind)
{
    char tmpl[] = "/tmp/dorvane-dav-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    port_ = freePort();
    if (kind_ == ServerKind::Radicale) {
        std::ofstream(dir_ + "/users") << user() << ":" << password() << "\n";
        std::ofstream(dir_ + "/config") << "[server]\nhosts = 127.0.0.1:" << port_
                                        << "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " << dir_
                                        << "/users\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = "
                                        << dir_ << "/collections\n[logging]\nlevel = warning\n";
    }
}

TestServer::~TestServer()
{
    stop();
    const std::string rm = "rm -rf '" + dir_ + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

std::string TestServer::book() const
{
    return base() + (kind_ == ServerKind::Radicale ? "ana/contacts/" : "user/contacts/addressbook/");
}

void TestServer::useTls(const std::string& certificate, const std::string& key)
{
    std::ifstream in(dir_ + "/config");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = config.find("[server]\n") + 9;
    const size_t end = config.find("\n[", at);
    std::string server = config.substr(at, end - at);
    server = server.substr(0, server.find("\nssl =")); // a certificate given before
    config = config.substr(0, at) + server + "\nssl = True\ncertificate = " + certificate + "\nkey = " + key +
             config.substr(end);
    std::ofstream(dir_ + "/config") << config;
    tls_ = true;
}

bool TestServer::start(std::string& why)
{
    const bool first = !std::ifstream(dir_ + "/started").good();
    const std::string port = std::to_string(port_);
    const std::string log = dir_ + "/log";
    pid_ = ::fork();
    if (pid_ == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setpgid(0, 0);
        if (kind_ == ServerKind::Radicale) {
            const std::string config = dir_ + "/config";
            ::execlp("radicale", "radicale", "--config", config.c_str(), nullptr);
        } else {
            const std::string data = dir_ + "/data";
            ::execlp("xandikos", "xandikos", "-d", data.c_str(), "-l", "127.0.0.1", "-p", port.c_str(), "--defaults",
                     nullptr);
        }
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepting(port_)) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = std::string(name()) + " ended at its start; see " + log;
            return false;
        }
        if (std::chrono::steady_clock::now() > until) {
            why = std::string(name()) + " did not start listening within 30 s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (first && kind_ == ServerKind::Radicale) {
        // The principal's folder comes with the first request; the book is made.
        http("PROPFIND", base() + "ana/", {}, {"Depth: 0"});
        const HttpReply made = http("MKCOL", book(),
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><mkcol xmlns=\"DAV:\" "
                                    "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype><collection/>"
                                    "<C:addressbook/></resourcetype><displayname>Contacts</displayname></prop></set>"
                                    "</mkcol>",
                                    {"Content-Type: application/xml"});
        if (made.status != 201) {
            why = "the address book could not be made: " + std::to_string(made.status) + " " + made.body;
            return false;
        }
    }
    std::ofstream(dir_ + "/started") << "yes\n";
    return true;
}

void TestServer::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

#include <mutex>

struct CannedServer::State {
    int listener = -1;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> replies, requests;
};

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
            if (fd < 0)
                return;
            std::string request;
            char buf[65536];
            size_t need = std::string::npos;
            while (request.size() < need) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
                const size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t length = 0;
                    const size_t cl = request.find("Content-Length: ");
                    if (cl != std::string::npos && cl < end)
                        length = std::strtoul(request.c_str() + cl + 16, nullptr, 10);
                    need = end + 4 + length;
                }
            }
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->requests.push_back(request);
            }
            const std::string& reply = s->replies[i];
            for (size_t at = 0; at < reply.size();) {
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
    state_->thread.join();
    delete state_;
}

std::vector<std::string> CannedServer::requests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

std::string multistatus(const std::string& xml)
{
    const std::string body = "<?xml version=\"1.0\"?>\n" + xml;
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

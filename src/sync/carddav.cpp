#include "carddav.h"

#include <curl/curl.h>
#include <pugixml.hpp>
#include <wx/translation.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A message for the user, in the user's language; what it names (a server,
// an address) goes in as it came.
std::string said(const wxString& message) { return std::string(message.utf8_str()); }
wxString named(const std::string& utf8)
{
    const wxString text = wxString::FromUTF8(utf8);
    // Cut short or not UTF-8: the bytes as they are, rather than nothing.
    return text.empty() && !utf8.empty() ? wxString::From8BitData(utf8.data(), utf8.size()) : text;
}

// No reply of an address book needs more: fetches go in batches.
constexpr size_t maxReply = size_t(64) << 20;
constexpr int maxRedirects = 5;
constexpr size_t fetchBatch = 100;

const char* const davNs = "DAV:";
const char* const cardNs = "urn:ietf:params:xml:ns:carddav";

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ------------------------------------------------------------------ addresses

struct UrlParts {
    std::string scheme, host, port, path;
    std::string origin() const { return scheme + "://" + host + (port.empty() ? "" : ":" + port); }
};

std::string part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* p = nullptr;
    std::string out;
    if (curl_url_get(u, which, &p, flags) == CURLUE_OK && p)
        out = p;
    curl_free(p);
    return out;
}

// `ref` resolved against `base` (empty for none) and split; false for no usable address.
bool splitUrl(const std::string& base, const std::string& ref, UrlParts& out)
{
    CURLU* u = curl_url();
    bool ok = true;
    if (!base.empty())
        ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    ok = ok && curl_url_set(u, CURLUPART_URL, ref.c_str(), 0) == CURLUE_OK;
    if (ok) {
        out.scheme = part(u, CURLUPART_SCHEME);
        for (char& c : out.scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.host = part(u, CURLUPART_HOST);
        for (char& c : out.host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.port = part(u, CURLUPART_PORT);
        out.path = part(u, CURLUPART_PATH);
        if (out.path.empty())
            out.path = "/";
        ok = !out.host.empty() && !part(u, CURLUPART_USER).size();
    }
    curl_url_cleanup(u);
    return ok;
}

bool localHost(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

std::string percentDecoded(const std::string& s)
{
    int n = 0;
    char* d = curl_easy_unescape(nullptr, s.c_str(), static_cast<int>(s.size()), &n);
    std::string out = d ? std::string(d, static_cast<size_t>(n)) : s;
    curl_free(d);
    return out;
}

std::string xmlEscaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------------ replies

// The namespace of an element, from the declarations around it.
std::string namespaceOf(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    const std::string attr = colon ? "xmlns:" + std::string(name, static_cast<size_t>(colon - name)) : "xmlns";
    for (pugi::xml_node n = node; n; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return {};
}

bool isElement(const pugi::xml_node& node, const char* ns, const char* local)
{
    if (node.type() != pugi::node_element)
        return false;
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0 && namespaceOf(node) == ns;
}

pugi::xml_node child(const pugi::xml_node& node, const char* ns, const char* local)
{
    for (pugi::xml_node c : node.children())
        if (isElement(c, ns, local))
            return c;
    return {};
}

std::string textOf(const pugi::xml_node& node)
{
    std::string out;
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    return out;
}

std::string trimmed(std::string s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int statusOf(const std::string& line)
{
    // "HTTP/1.1 404 Not Found"
    const size_t space = line.find(' ');
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

struct DavItem {
    std::string href;
    int status = 0; // the response's own status, where it gives one
    std::string etag, data, displayName, principal, home;
    bool collection = false, addressBook = false;
};

// A multistatus reply; false when the body is none.
bool parseMultistatus(const std::string& body, std::vector<DavItem>& items, std::string& token)
{
    pugi::xml_document doc;
    // The parser knows only XML's own entities: a document's declarations
    // are never read, so none can reach outside the reply or grow it.
    // Line ends stay as sent: a card's CR LF is part of the text kept byte
    // for byte, though XML would have them read as LF.
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default & ~(pugi::parse_doctype | pugi::parse_eol)))
        return false;
    const pugi::xml_node root = doc.document_element();
    if (!isElement(root, davNs, "multistatus"))
        return false;
    for (pugi::xml_node r : root.children()) {
        if (isElement(r, davNs, "sync-token")) {
            token = trimmed(textOf(r));
            continue;
        }
        if (!isElement(r, davNs, "response"))
            continue;
        DavItem item;
        item.href = trimmed(textOf(child(r, davNs, "href")));
        if (pugi::xml_node s = child(r, davNs, "status"))
            item.status = statusOf(trimmed(textOf(s)));
        for (pugi::xml_node ps : r.children()) {
            if (!isElement(ps, davNs, "propstat"))
                continue;
            const int status = statusOf(trimmed(textOf(child(ps, davNs, "status"))));
            if (status < 200 || status > 299)
                continue;
            const pugi::xml_node prop = child(ps, davNs, "prop");
            if (pugi::xml_node e = child(prop, davNs, "getetag"))
                item.etag = trimmed(textOf(e));
            if (pugi::xml_node e = child(prop, cardNs, "address-data"))
                item.data = textOf(e);
            if (pugi::xml_node e = child(prop, davNs, "displayname"))
                item.displayName = trimmed(textOf(e));
            if (pugi::xml_node e = child(prop, davNs, "current-user-principal"))
                item.principal = trimmed(textOf(child(e, davNs, "href")));
            if (pugi::xml_node e = child(prop, cardNs, "addressbook-home-set"))
                item.home = trimmed(textOf(child(e, davNs, "href")));
            if (pugi::xml_node e = child(prop, davNs, "resourcetype")) {
                item.collection = child(e, davNs, "collection");
                item.addressBook = child(e, cardNs, "addressbook");
            }
        }
        items.push_back(std::move(item));
    }
    return true;
}

const char* const xmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

// ------------------------------------------------------------------ requests

struct CardDavClient::Reply {
    long status = 0;
    std::string body, etag, location;
    bool tooLarge = false;
};

namespace {

struct Headers {
    std::string etag, location;
};

// One request's own state while libcurl works on it.
struct Transfer {
    CardDavClient::Reply* reply;
    Headers headers;
    curl_slist* list = nullptr;
    std::string url, method, body;
    ~Transfer() { curl_slist_free_all(list); }
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<CardDavClient::Reply*>(user);
    const size_t n = size * count;
    if (reply->body.size() + n > maxReply) {
        reply->tooLarge = true;
        return 0; // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Headers*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "etag")
            h->etag = value;
        else if (name == "location")
            h->location = value;
    } else if (line.rfind("HTTP/", 0) == 0) {
        *h = Headers(); // a new reply (after 100 Continue, say)
    }
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

// The request's options on an easy handle; `t` must outlive the transfer.
void setUp(CURL* c, Transfer& t, const std::vector<std::string>& headers, const std::string& user,
           const std::string& password, long auth, const std::atomic<bool>* stop)
{
    // Reset keeps the open connections, so requests go over ones kept alive.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    // A server that stops answering ends the request rather than the program's patience.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Dorvane/2.3");
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!user.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, auth);
        curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    if (!t.body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, t.reply);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t.headers);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, stop);
    t.list = curl_slist_append(t.list, "Expect:"); // no waiting for "100 Continue"
    for (const std::string& line : headers)
        t.list = curl_slist_append(t.list, line.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.list);
}

// The outcome of a finished transfer: true when an answer came.
bool finished(CURL* c, CURLcode rc, Transfer& t, DavError& error)
{
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.reply->status);
    t.reply->etag = t.headers.etag;
    t.reply->location = t.headers.location;
    if (t.reply->tooLarge) {
        error = {DavFailure::Unsafe,
                 said(_("The server's reply was larger than any address book needs; it was not read."))};
        return false;
    }
    if (rc == CURLE_OK)
        return true;
    UrlParts u;
    splitUrl("", t.url, u);
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
        error = {DavFailure::Stopped, said(_("The sync was stopped."))};
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        error = {DavFailure::NoServer, said(wxString::Format(_("There is no server named %s."), named(u.host)))};
        break;
    case CURLE_COULDNT_CONNECT:
        error = {DavFailure::NoServer, said(wxString::Format(_("The server %s cannot be reached: %s."), named(u.host),
                                                             curl_easy_strerror(rc)))};
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        error = {DavFailure::Certificate,
                 said(wxString::Format(_("The certificate of %s is not trusted, so the connection was not made."),
                                       named(u.host)))};
        break;
    default:
        error = {DavFailure::NoServer,
                 said(wxString::Format(_("The connection to %s failed: %s."), named(u.host), curl_easy_strerror(rc)))};
    }
    return false;
}

} // namespace

CardDavClient::CardDavClient(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password))
{
    globalInit();
    curl_ = curl_easy_init();
    auth_ = static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST);
}

CardDavClient::~CardDavClient()
{
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    std::fill(password_.begin(), password_.end(), '\0');
}

void CardDavClient::learnAuth(void* handle)
{
    // Until the server has asked for a log-in, no password is sent: curl
    // asks without one, and answers the server's challenge with Digest where
    // offered, else Basic. Basic sends the password as it is, which only
    // ever travels encrypted or to this machine (plain http is refused for
    // other hosts). Once the scheme is known it is kept, so later requests
    // need no extra round trip first (Basic) or only the challenge (Digest).
    long offered = 0;
    curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_HTTPAUTH_AVAIL, &offered);
    if (offered & CURLAUTH_DIGEST)
        auth_ = static_cast<long>(CURLAUTH_DIGEST);
    else if (offered & CURLAUTH_BASIC)
        auth_ = static_cast<long>(CURLAUTH_BASIC);
}

bool CardDavClient::acceptableUrl(const std::string& url, DavError& error)
{
    UrlParts u;
    if (!splitUrl("", url, u) || (u.scheme != "https" && u.scheme != "http")) {
        error = {DavFailure::BadAddress,
                 said(wxString::Format(_("\"%s\" is no web address (https://...)."), named(url)))};
        return false;
    }
    if (u.scheme == "http" && !localHost(u.host)) {
        error = {DavFailure::BadAddress,
                 said(_("The address must begin with https:// so that the password and contacts travel encrypted."))};
        return false;
    }
    return true;
}

bool CardDavClient::request(const std::string& method, const std::string& url, const std::string& body,
                            const std::vector<std::string>& headers, Reply& reply, DavError& error)
{
    if (!acceptableUrl(url, error))
        return false;
    CURL* c = static_cast<CURL*>(curl_);
    if (!c) {
        error = {DavFailure::NoServer, said(_("The network library could not start."))};
        return false;
    }
    reply = Reply();
    Transfer t;
    t.reply = &reply;
    t.url = url;
    t.method = method;
    t.body = body;
    setUp(c, t, headers, user_, password_, auth_, stop_);
    ++requests_;
    const bool answered = finished(c, curl_easy_perform(c), t, error);
    learnAuth(c);
    return answered;
}

namespace {

bool loginRefused(long status, DavError& error)
{
    if (status == 401 || status == 403) {
        error = {DavFailure::LoginRefused, said(_("The server refused the log-in: check the user name and password."))};
        return true;
    }
    return false;
}

bool unexpected(long status, const char* what, DavError& error)
{
    if (loginRefused(status, error))
        return true;
    error = {DavFailure::Server, said(wxString::Format(_("The server answered %s with status %ld."), what, status))};
    return true;
}

} // namespace

bool CardDavClient::propfind(const std::string& url, int depth, const std::string& props, Reply& reply, DavError& error)
{
    const std::string body = std::string(xmlHead) +
                             "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
                             props + "</d:prop></d:propfind>";
    return request("PROPFIND", url, body,
                   {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"}, reply, error);
}

bool CardDavClient::discover(const std::string& startUrl, std::vector<AddressBook>& books, DavError& error)
{
    books.clear();
    error = DavError();
    if (!acceptableUrl(startUrl, error))
        return false;
    UrlParts start;
    splitUrl("", startUrl, start);
    const std::string origin = start.origin();
    const std::string props = "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>";

    // PROPFIND with the redirects of the same server followed.
    auto ask = [&](std::string url, int depth, std::vector<DavItem>& items, std::string& finalUrl) -> bool {
        Reply reply;
        for (int hop = 0;; ++hop) {
            if (!propfind(url, depth, props, reply, error))
                return false;
            if (reply.status >= 300 && reply.status < 400 && !reply.location.empty() && hop < maxRedirects) {
                UrlParts to;
                if (!splitUrl(url, reply.location, to) || to.origin() != origin) {
                    error = {DavFailure::Unsafe,
                             said(_("The server sent the request on to another server, which was refused."))};
                    return false;
                }
                url = to.origin() + to.path;
                continue;
            }
            break;
        }
        finalUrl = url;
        if (loginRefused(reply.status, error))
            return false;
        std::string token;
        items.clear();
        return reply.status == 207 && parseMultistatus(reply.body, items, token);
    };
    auto absolute = [&](const std::string& base, const std::string& href, std::string& out) {
        UrlParts u;
        if (!splitUrl(base, href, u) || u.origin() != origin)
            return false;
        out = u.origin() + u.path;
        return true;
    };
    auto addBooks = [&](const std::vector<DavItem>& items, const std::string& base) {
        for (const DavItem& item : items) {
            std::string url;
            if (item.addressBook && absolute(base, item.href, url))
                books.push_back({url, item.displayName});
        }
    };

    std::vector<DavItem> items;
    std::string at;
    std::string principal, home;
    const bool answered = ask(startUrl, 0, items, at);
    if (!answered && error.kind != DavFailure::None)
        return false;
    if (answered) {
        addBooks(items, at);
        if (!books.empty())
            return true;
        for (const DavItem& item : items) {
            if (!item.home.empty())
                absolute(at, item.home, home);
            if (!item.principal.empty())
                absolute(at, item.principal, principal);
        }
    }
    if (principal.empty() && home.empty()) {
        if (ask(origin + "/.well-known/carddav", 0, items, at)) {
            for (const DavItem& item : items)
                if (!item.principal.empty())
                    absolute(at, item.principal, principal);
        } else if (error.kind != DavFailure::None) {
            return false;
        }
    }
    if (home.empty() && !principal.empty() && ask(principal, 0, items, at)) {
        for (const DavItem& item : items)
            if (!item.home.empty())
                absolute(at, item.home, home);
    } else if (error.kind != DavFailure::None) {
        return false;
    }
    if (!home.empty() && ask(home, 1, items, at))
        addBooks(items, at);
    else if (error.kind != DavFailure::None)
        return false;
    if (books.empty()) {
        error = {DavFailure::NotCardDav,
                 said(wxString::Format(_("No address book was found at %s: it is no CardDAV server, "
                                         "or it holds no address book."),
                                       named(startUrl)))};
        return false;
    }
    return true;
}

bool CardDavClient::open(const std::string& bookUrl, DavError& error)
{
    UrlParts u;
    if (!acceptableUrl(bookUrl, error) || !splitUrl("", bookUrl, u))
        return false;
    if (u.path.back() != '/')
        u.path += '/';
    book_ = u.origin() + u.path;
    bookPath_ = u.path;
    origin_ = u.origin();
    Reply reply;
    if (!propfind(book_, 0, "<d:resourcetype/>", reply, error))
        return false;
    if (loginRefused(reply.status, error))
        return false;
    std::vector<DavItem> items;
    std::string token;
    if (reply.status != 207 || !parseMultistatus(reply.body, items, token) || items.empty() ||
        !items.front().addressBook) {
        error = {DavFailure::NotCardDav, said(wxString::Format(_("There is no address book at %s."), named(bookUrl)))};
        return false;
    }
    return true;
}

bool CardDavClient::insideBook(const std::string& href, std::string& path) const
{
    UrlParts u;
    if (!splitUrl(book_, href, u) || u.origin() != origin_)
        return false;
    // A card is a member of the book itself: no other path, no step out of it.
    if (u.path.size() <= bookPath_.size() || u.path.compare(0, bookPath_.size(), bookPath_) != 0)
        return false;
    const std::string rest = percentDecoded(u.path.substr(bookPath_.size()));
    if (rest.find('/') != std::string::npos || rest == "." || rest == ".." || rest.find('\0') != std::string::npos)
        return false;
    path = u.path;
    return true;
}

std::string CardDavClient::hrefFor(const std::string& name) const { return bookPath_ + name + ".vcf"; }

namespace {

// The book itself appears among its members in some replies.
bool isBookItself(const std::string& href, const std::string& bookUrl, const std::string& bookPath)
{
    UrlParts u;
    if (!splitUrl(bookUrl, href, u))
        return false;
    std::string p = u.path;
    if (p.back() != '/')
        p += '/';
    return p == bookPath;
}

DavError foreignHref(const std::string& href)
{
    return {DavFailure::Unsafe,
            said(wxString::Format(_("The server named a card outside the address book (%s); nothing was changed."),
                                  named(href.substr(0, 200))))};
}

} // namespace

bool CardDavClient::changesSince(const std::string& token, CollectionChanges& out, bool& invalidToken, DavError& error)
{
    invalidToken = false;
    out = CollectionChanges();
    std::string from = token;
    // A server may answer in parts: it then marks the reply as incomplete
    // (507 on the book itself) and the next part starts at its new token.
    for (int part = 0; part < 10000; ++part) {
        const std::string body = std::string(xmlHead) + "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                                 xmlEscaped(from) +
                                 "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop>"
                                 "</d:sync-collection>";
        Reply reply;
        if (!request("REPORT", book_, body, {"Content-Type: application/xml; charset=utf-8", "Depth: 1"}, reply, error))
            return false;
        if (reply.status == 401) {
            loginRefused(reply.status, error);
            return false;
        }
        if (reply.status != 207) {
            // A forgotten token (403, 409) or no support for the report (400, 403, 405, 501).
            invalidToken = true;
            return false;
        }
        std::vector<DavItem> items;
        std::string next;
        if (!parseMultistatus(reply.body, items, next) || next.empty()) {
            invalidToken = true;
            return false;
        }
        bool more = false;
        for (const DavItem& item : items) {
            if (isBookItself(item.href, book_, bookPath_)) {
                more |= item.status == 507;
                continue;
            }
            std::string path;
            if (!insideBook(item.href, path)) {
                error = foreignHref(item.href);
                return false;
            }
            if (item.status == 404)
                out.removed.push_back(path);
            else if (!item.etag.empty())
                out.changed.push_back({path, item.etag});
        }
        out.token = next;
        if (!more || next == from)
            return true;
        from = next;
    }
    return true;
}

bool CardDavClient::list(std::vector<CardRef>& out, DavError& error)
{
    out.clear();
    Reply reply;
    if (!propfind(book_, 1, "<d:resourcetype/><d:getetag/>", reply, error))
        return false;
    std::vector<DavItem> items;
    std::string token;
    if (reply.status != 207) {
        unexpected(reply.status, "the listing of the address book", error);
        return false;
    }
    if (!parseMultistatus(reply.body, items, token)) {
        error = {DavFailure::Server, said(_("The server's listing of the address book could not be read."))};
        return false;
    }
    for (const DavItem& item : items) {
        if (item.collection || isBookItself(item.href, book_, bookPath_))
            continue;
        std::string path;
        if (!insideBook(item.href, path)) {
            error = foreignHref(item.href);
            return false;
        }
        if (!item.etag.empty())
            out.push_back({path, item.etag});
    }
    return true;
}

bool CardDavClient::fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error)
{
    out.clear();
    for (size_t at = 0; at < hrefs.size(); at += fetchBatch) {
        std::string body = std::string(xmlHead) +
                           "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                           "<d:prop><d:getetag/><c:address-data/></d:prop>";
        for (size_t i = at; i < std::min(hrefs.size(), at + fetchBatch); ++i)
            body += "<d:href>" + xmlEscaped(hrefs[i]) + "</d:href>";
        body += "</c:addressbook-multiget>";
        Reply reply;
        if (!request("REPORT", book_, body, {"Content-Type: application/xml; charset=utf-8", "Depth: 1"}, reply, error))
            return false;
        std::vector<DavItem> items;
        std::string token;
        if (reply.status != 207) {
            unexpected(reply.status, "the request for cards", error);
            return false;
        }
        if (!parseMultistatus(reply.body, items, token)) {
            error = {DavFailure::Server, said(_("The server's cards could not be read."))};
            return false;
        }
        for (DavItem& item : items) {
            std::string path;
            if (!insideBook(item.href, path)) {
                error = foreignHref(item.href);
                return false;
            }
            if (item.status == 404 || item.etag.empty())
                continue; // removed meanwhile
            out.push_back({path, item.etag, std::move(item.data)});
        }
    }
    return true;
}

namespace {

CardDavClient::WriteResult putResult(const CardDavClient::Reply& reply, bool conditional, std::string& newEtag,
                                     DavError& error)
{
    using W = CardDavClient::WriteResult;
    if (reply.status == 412)
        return W::Changed;
    if (reply.status == 404 && conditional)
        return W::Gone;
    if (reply.status < 200 || reply.status > 299) {
        unexpected(reply.status, "the writing of a card", error);
        return W::Failed;
    }
    // Only a strong tag says the card is stored as sent.
    if (reply.etag.rfind("W/", 0) != 0)
        newEtag = reply.etag;
    return W::Done;
}

std::string condition(const std::string& etag) { return etag.empty() ? "If-None-Match: *" : "If-Match: " + etag; }

} // namespace

CardDavClient::WriteResult CardDavClient::put(const std::string& href, const std::string& text, const std::string& etag,
                                              std::string& newEtag, DavError& error)
{
    newEtag.clear();
    std::string path;
    if (!insideBook(href, path)) {
        error = foreignHref(href);
        return WriteResult::Failed;
    }
    Reply reply;
    if (!request("PUT", origin_ + path, text, {"Content-Type: text/vcard; charset=utf-8", condition(etag)}, reply,
                 error))
        return WriteResult::Failed;
    return putResult(reply, !etag.empty(), newEtag, error);
}

bool CardDavClient::putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error)
{
    // As many at once as browsers open to one server.
    constexpr size_t parallel = 6;
    out.assign(jobs.size(), PutOutcome());
    for (const PutJob& job : jobs) {
        std::string path;
        if (!insideBook(job.href, path)) {
            error = foreignHref(job.href);
            return false;
        }
    }
    CURLM* multi = curl_multi_init();
    struct Slot {
        CURL* easy = nullptr;
        Reply reply;
        std::unique_ptr<Transfer> transfer;
        size_t job = 0;
    };
    std::vector<Slot> slots(std::min(parallel, jobs.size()));
    std::vector<Slot*> idle;
    for (Slot& slot : slots) {
        slot.easy = curl_easy_init();
        idle.push_back(&slot);
    }
    bool ok = true;
    size_t next = 0, active = 0;
    while (active > 0 || (ok && next < jobs.size())) {
        while (ok && next < jobs.size() && !idle.empty()) {
            Slot* slot = idle.back();
            idle.pop_back();
            slot->job = next;
            slot->reply = Reply();
            slot->transfer = std::make_unique<Transfer>();
            Transfer& t = *slot->transfer;
            t.reply = &slot->reply;
            std::string path;
            insideBook(jobs[next].href, path);
            t.url = origin_ + path;
            t.method = "PUT";
            t.body = jobs[next].text;
            setUp(slot->easy, t, {"Content-Type: text/vcard; charset=utf-8", condition(jobs[next].etag)}, user_,
                  password_, auth_, stop_);
            curl_easy_setopt(slot->easy, CURLOPT_PRIVATE, slot);
            curl_multi_add_handle(multi, slot->easy);
            ++requests_;
            ++active;
            ++next;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Slot* slot = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
            const CURLcode rc = msg->data.result;
            curl_multi_remove_handle(multi, slot->easy);
            DavError failure;
            if (finished(slot->easy, rc, *slot->transfer, failure)) {
                PutOutcome& o = out[slot->job];
                o.result = putResult(slot->reply, !jobs[slot->job].etag.empty(), o.etag, failure);
            }
            if (failure.kind != DavFailure::None && ok) {
                ok = false;
                error = failure;
            }
            slot->transfer.reset();
            idle.push_back(slot);
            --active;
        }
        if (active > 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (Slot& slot : slots)
        curl_easy_cleanup(slot.easy);
    curl_multi_cleanup(multi);
    return ok;
}

CardDavClient::WriteResult CardDavClient::remove(const std::string& href, const std::string& etag, DavError& error)
{
    std::string path;
    if (!insideBook(href, path)) {
        error = foreignHref(href);
        return WriteResult::Failed;
    }
    Reply reply;
    std::vector<std::string> headers;
    if (!etag.empty())
        headers.push_back("If-Match: " + etag);
    if (!request("DELETE", origin_ + path, {}, headers, reply, error))
        return WriteResult::Failed;
    if (reply.status == 412)
        return WriteResult::Changed;
    if (reply.status == 404 || reply.status == 410)
        return WriteResult::Gone;
    if (reply.status < 200 || reply.status > 299) {
        unexpected(reply.status, "the removal of a card", error);
        return WriteResult::Failed;
    }
    return WriteResult::Done;
}

/*
 * Speaks CardDAV to one address book over HTTP: it finds the book, lists cards or changes, fetches
 * card texts, and writes or removes cards. Single requests pass through request(), which checks
 * the address and repeats what may be repeated, to attempt(), which drives one libcurl transfer;
 * putMany() runs several on the same multi handle. XML replies become DavItem records in
 * parseMultistatus(), and insideBook() brings their hrefs to one canonical form. open() must run
 * before cards are listed, fetched or written, since it sets the path and origin those steps build
 * on. The log-in scheme, totals and listed sizes carry over between calls.
 */
#include "carddav.h"

#include <curl/curl.h>
#include <pugixml.hpp>
#include <wx/translation.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// A message for the user, in the user's language; what it names (a server,
// an address) goes in as it came.
std::string said(const wxString& message) { return std::string(message.utf8_str()); }
// foreignHref() cuts an href after 200 bytes, which can split a multi-byte character.
// wxString::FromUTF8 then gives an empty string, and an empty result from non-empty input is what
// selects the 8-bit reading.
wxString named(const std::string& utf8)
{
    const wxString text = wxString::FromUTF8(utf8);
    // Cut short or not UTF-8: the bytes as they are, rather than nothing.
    return text.empty() && !utf8.empty() ? wxString::From8BitData(utf8.data(), utf8.size()) : text;
}

// With hops counted from 0, five redirects in a row are followed; a sixth is taken as the final
// reply and, not being a 207, counts as nothing found.
constexpr int maxRedirects = 5;
// Upper bound on the hrefs in one multiget request. fetch() closes a batch earlier when the listed
// sizes add up to more than limits_.batchBytes.
constexpr size_t cardsPerFetch = 100;

// Elements are matched by these namespace names and not by their prefixes, since a server is free
// to choose its prefixes.
const char* const davNs = "DAV:";
const char* const cardNs = "urn:ietf:params:xml:ns:carddav";

void globalInit()
{
    // libcurl's global set-up has to be done before any handle is made. Clients constructed at the
    // same moment wait here until the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ------------------------------------------------------------------ addresses

struct UrlParts {
    // splitUrl() lower-cases scheme and host, so origins can be compared as plain strings. The
    // port stays empty unless the address writes one. The field user is user name and password run
    // together, good only for telling whether either was given.
    std::string scheme, host, port, path, user;
    std::string origin() const { return scheme + "://" + host + (port.empty() ? "" : ":" + port); }
};

// A part the address lacks makes curl_url_get return an error code, which becomes an empty string
// here. The string libcurl hands out belongs to the caller and goes back through curl_free, which
// accepts null.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* p = nullptr;
    std::string out;
    if (curl_url_get(u, which, &p, flags) == CURLUE_OK && p)
        out = p;
    curl_free(p);
    return out;
}

// `ref` resolved against `base` (empty for none) and split; false for no
// usable address, which one with a user name or password is unless `withUser`.
bool splitUrl(const std::string& base, const std::string& ref, UrlParts& out, bool withUser = false)
{
    CURLU* u = curl_url();
    bool ok = true;
    // Setting the URL a second time on the same handle makes libcurl resolve it against the first
    // one. Without a base, ref itself has to be a complete address.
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
        out.user = part(u, CURLUPART_USER) + part(u, CURLUPART_PASSWORD);
        // withUser lets acceptableUrl() recognise an address that holds a log-in and say so; the
        // other callers leave it off and get false for such an address.
        ok = !out.host.empty() && (withUser || out.user.empty());
    }
    curl_url_cleanup(u);
    return ok;
}

// Expects a host already in lower case. The IPv6 form has its brackets because libcurl's address
// parser hands the host out with them. acceptableUrl() lets plain http through for these names
// alone.
bool localHost(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

std::string percentDecoded(const std::string& s)
{
    // The length comes from n and not from a terminating zero, since a decoded %00 leaves a zero
    // byte inside the result, and insideBook() looks for exactly that byte. When libcurl gives
    // nothing back, the text stays undecoded.
    int n = 0;
    char* d = curl_easy_unescape(nullptr, s.c_str(), static_cast<int>(s.size()), &n);
    std::string out = d ? std::string(d, static_cast<size_t>(n)) : s;
    curl_free(d);
    return out;
}

std::string xmlEscaped(const std::string& s)
{
    // Used for the sync token and the hrefs put into request bodies. Either may hold an ampersand,
    // which left as it is would make the body malformed XML.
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

// The namespaces in scope while a reply is walked, each prefix's binding
// found at once: a reply with many declarations costs no more per element.
class Namespaces {
public:
    void enter(const pugi::xml_node& node)
    {
        // The mark is the length of bound_ before this element, so that leave() can take back just
        // the declarations made here. With two prefixes bound so far, an element declaring one
        // more stores mark 2 and bound_ grows to 3; leaving it drops that one binding and returns
        // bound_ to 2.
        marks_.push_back(bound_.size());
        for (pugi::xml_attribute a : node.attributes()) {
            const char* name = a.name();
            if (std::strncmp(name, "xmlns", 5) != 0 || (name[5] != '\0' && name[5] != ':'))
                continue;
            // The test above lets through xmlns alone and xmlns with a colon, but not a longer
            // name such as xmlnsfoo. The default namespace is kept under the empty prefix;
            // otherwise the prefix starts at index 6, behind the colon.
            std::string prefix = name[5] ? name + 6 : "";
            scopes_[prefix].push_back(a.value());
            bound_.push_back(std::move(prefix));
        }
    }
    void leave()
    {
        // Has to pair with the latest enter() still open, as eachChild() sees to. Popping the
        // innermost binding of a prefix brings an outer declaration of the same prefix back into
        // force.
        for (size_t i = marks_.back(); i < bound_.size(); ++i)
            scopes_[bound_[i]].pop_back();
        bound_.resize(marks_.back());
        marks_.pop_back();
    }
    // Whether an element entered last is `local` in namespace `ns`.
    bool is(const pugi::xml_node& node, const char* ns, const char* local) const
    {
        // An element without a prefix is looked up under the empty prefix. The last entry of a
        // prefix is its innermost declaration; a prefix that was not declared, or whose
        // declarations have been left again, matches nothing.
        const char* name = node.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) != 0)
            return false;
        const auto it = scopes_.find(colon ? std::string(name, static_cast<size_t>(colon - name)) : std::string());
        return it != scopes_.end() && !it->second.empty() && std::strcmp(it->second.back(), ns) == 0;
    }

private:
    // The values point into the attribute text of the parsed document and are good only as long as
    // it lives. In parseMultistatus() the document is declared first and so outlives this object.
    std::unordered_map<std::string, std::vector<const char*>> scopes_;
    std::vector<std::string> bound_;
    std::vector<size_t> marks_;
};

// Calls `f` with each element child of `node`, its declarations in scope.
template <class F> void eachChild(Namespaces& ns, const pugi::xml_node& node, F&& f)
{
    // While f runs, the child's own declarations are in scope, so f can test the child with
    // ns.is(). To test a grandchild it has to call eachChild() again, or the declarations on that
    // grandchild would be missing.
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        ns.enter(c);
        f(c);
        ns.leave();
    }
}

std::string textOf(const pugi::xml_node& node)
{
    // A server may send a text in several pieces, part plain character data and part CDATA
    // sections; they are joined in order. Text inside child elements is not included.
    std::string out;
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    return out;
}

std::string trimmed(std::string s)
{
    // Text that is nothing but white space has no first character to keep, so the result is empty
    // rather than a failed substr().
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int statusOf(const std::string& line)
{
    // "HTTP/1.1 404 Not Found"
    const size_t space = line.find(' ');
    // In the example the first space is at index 8; atoi starts at index 9 and stops after 404. A
    // line without a space gives 0, which counts as no success where a 2xx status is asked for.
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

struct DavItem {
    // What one response element said. What it left out stays at its default, so callers can tell
    // it from a real value: a card without an etag is passed over in a listing, and a size of -1
    // adds nothing to a batch.
    std::string href;
    int status = 0; // the response's own status, where it gives one
    std::string etag, data, displayName, principal, home;
    long long size = -1;
    bool collection = false, addressBook = false;
};

// A reference to character 0, which XML does not allow, would end the text
// it is in where the parser keeps text as C strings: it is read as U+FFFD.
std::string withoutZeroReferences(const std::string& body)
{
    // An empty result means that nothing had to be mended. parseMultistatus() then parses the raw
    // text itself, so the usual reply is not copied.
    if (body.find("&#") == std::string::npos)
        return {};
    std::string out;
    size_t from = 0;
    for (size_t at = body.find("&#"); at != std::string::npos; at = body.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < body.size() && (body[i] == 'x' || body[i] == 'X');
        i += hex;
        const size_t digits = i;
        while (i < body.size() && body[i] == '0')
            ++i;
        // A reference is replaced only when its digits are all zeros: at least one zero was read
        // and the semicolon follows at once. Digits 000 or x0 are therefore caught, while 010
        // stops at the 1 and the reference is left as it is.
        if (i == digits || i >= body.size() || body[i] != ';')
            continue;
        out.append(body, from, at - from);
        out += "&#xFFFD;";
        from = i + 1;
    }
    // Each replacement moves this index past a semicolon, so 0 here means that none was made.
    if (from == 0)
        return {};
    out.append(body, from, std::string::npos);
    return out;
}

// Unreadable also covers well-formed XML whose root is not a DAV multistatus. fetchBatch() answers
// HasNul and Unreadable by splitting the batch, while Stopped ends the work.
enum class Parsed { Ok, Unreadable, HasNul, Stopped };

// A multistatus reply. Stop is looked at as the responses are read.
Parsed parseMultistatus(const std::string& raw, std::vector<DavItem>& items, std::string& token,
                        const std::atomic<bool>* stop = nullptr)
{
    // Nothing in XML may be a raw NUL: the card that holds one is named.
    if (std::memchr(raw.data(), '\0', raw.size()))
        return Parsed::HasNul;
    const std::string mended = withoutZeroReferences(raw);
    const std::string& body = mended.empty() ? raw : mended;
    pugi::xml_document doc;
    // The parser knows only XML's own entities: a document's declarations
    // are never read, so none can reach outside the reply or grow it.
    // Line ends stay as sent: a card's CR LF is part of the text kept byte
    // for byte, though XML would have them read as LF.
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default & ~(pugi::parse_doctype | pugi::parse_eol)))
        return Parsed::Unreadable;
    const pugi::xml_node root = doc.document_element();
    Namespaces ns;
    // The root is entered without being left: its declarations hold for the whole walk, and ns
    // ends with this function.
    ns.enter(root);
    if (!ns.is(root, davNs, "multistatus"))
        return Parsed::Unreadable;
    bool stopped = false;
    eachChild(ns, root, [&](const pugi::xml_node& r) {
        // eachChild() cannot be broken off from inside, so after a stop the remaining children
        // pass through here without being read.
        if (stopped)
            return;
        if (ns.is(r, davNs, "sync-token")) {
            token = trimmed(textOf(r));
            return;
        }
        if (!ns.is(r, davNs, "response"))
            return;
        // The flag is read when the number of items is a multiple of 1024: before the first
        // response, then after 1024 responses, 2048 and so on. That keeps the cost per response
        // low and still ends a very long listing early.
        if (stop && items.size() % 1024 == 0 && stop->load()) {
            stopped = true;
            return;
        }
        DavItem item;
        eachChild(ns, r, [&](const pugi::xml_node& c) {
            if (item.href.empty() && ns.is(c, davNs, "href"))
                item.href = trimmed(textOf(c));
            else if (ns.is(c, davNs, "status"))
                item.status = statusOf(trimmed(textOf(c)));
            if (!ns.is(c, davNs, "propstat"))
                return;
            // The status may stand after the properties it speaks for, so it is read in a pass of
            // its own first. Properties reported under 404 are then left alone, and a propstat
            // without a status stays at 0 and is passed over as well.
            int status = 0;
            eachChild(ns, c, [&](const pugi::xml_node& p) {
                if (ns.is(p, davNs, "status"))
                    status = statusOf(trimmed(textOf(p)));
            });
            if (status < 200 || status > 299)
                return;
            eachChild(ns, c, [&](const pugi::xml_node& prop) {
                if (!ns.is(prop, davNs, "prop"))
                    return;
                // Principal and home set are given as an address wrapped in an href element inside
                // the property; the first one that is not empty is taken.
                auto hrefIn = [&](const pugi::xml_node& e) {
                    std::string h;
                    eachChild(ns, e, [&](const pugi::xml_node& x) {
                        if (h.empty() && ns.is(x, davNs, "href"))
                            h = trimmed(textOf(x));
                    });
                    return h;
                };
                // The card text alone is taken untrimmed, because white space at its ends belongs
                // to the card. The other values are trimmed, as a server may indent its XML.
                eachChild(ns, prop, [&](const pugi::xml_node& e) {
                    if (ns.is(e, davNs, "getetag"))
                        item.etag = trimmed(textOf(e));
                    else if (ns.is(e, cardNs, "address-data"))
                        item.data = textOf(e);
                    else if (ns.is(e, davNs, "displayname"))
                        item.displayName = trimmed(textOf(e));
                    else if (ns.is(e, davNs, "getcontentlength"))
                        item.size = std::atoll(trimmed(textOf(e)).c_str());
                    else if (ns.is(e, davNs, "current-user-principal"))
                        item.principal = hrefIn(e);
                    else if (ns.is(e, cardNs, "addressbook-home-set"))
                        item.home = hrefIn(e);
                    else if (ns.is(e, davNs, "resourcetype"))
                        eachChild(ns, e, [&](const pugi::xml_node& t) {
                            // An address book normally names both types side by side in its
                            // resourcetype, so one child's answer must not wipe out that of
                            // another.
                            item.collection |= ns.is(t, davNs, "collection");
                            item.addressBook |= ns.is(t, cardNs, "addressbook");
                        });
                });
            });
        });
        items.push_back(std::move(item));
    });
    return stopped ? Parsed::Stopped : Parsed::Ok;
}

const char* const xmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

// ------------------------------------------------------------------ requests

struct CardDavClient::Reply {
    // status stays 0 when no HTTP answer came. cap is set by setUp() and held by onBody();
    // tooLarge then tells finished() and fetchBatch() that the transfer was ended for its size and
    // not by the network.
    long status = 0;
    std::string body, etag, location;
    long retryAfter = -1; // seconds, where the server said
    bool tooLarge = false;
    size_t cap = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the computer's time neither ends a request early nor
// keeps one alive.
long msSince(Clock::time_point t)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Filled by onHeader() while a transfer runs and copied into the Reply by finished(). Kept apart
// so that a further reply within the same transfer can reset it in one step.
struct Headers {
    std::string etag, location;
    long retryAfter = -1;
};

// One request's own state while libcurl works on it.
struct Transfer {
    // reply is borrowed and must outlive the transfer. libcurl keeps plain pointers to body and
    // list without copying them, so this object has to stay in place until its handle is out of
    // the multi handle; the destructor then frees the list.
    CardDavClient::Reply* reply;
    Headers headers;
    curl_slist* list = nullptr;
    std::string url, method, body;
    Clock::time_point begun = Clock::now();
    long allowedMs = 0; // the deadline it was held to, when it ran out
    ~Transfer() { curl_slist_free_all(list); }
    // Past its deadline: the base time, and more for each byte that came or went.
    bool late(const DavLimits& limits)
    {
        // The request body counts in full from the start and received bytes as they come in, so
        // the deadline moves on while data flows. With requestMs at 30000 and a slowest rate of
        // 1000 bytes a second, 60000 bytes allow 30000 + 60000 = 90000 ms. The max() keeps a rate
        // of 0 from dividing by zero.
        const long long bytes = static_cast<long long>(body.size() + reply->body.size());
        const long long allowed = limits.requestMs + bytes * 1000 / std::max(1L, limits.slowestBytesPerSecond);
        if (msSince(begun) <= allowed)
            return false;
        // A value above 0 tells finished() that this deadline ran out and not libcurl's connect
        // timeout. The bound keeps it within a 32-bit long.
        allowedMs = static_cast<long>(std::min<long long>(allowed, 1L << 30));
        return true;
    }
};

// The size is tested before anything is appended, so the body does not grow past cap. What is
// counted is the decoded text, since libcurl unpacks a compressed reply before it calls here. A
// return value other than the bytes offered makes libcurl end the transfer with a write error.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<CardDavClient::Reply*>(user);
    const size_t n = size * count;
    if (reply->body.size() + n > reply->cap) {
        reply->tooLarge = true;
        return 0; // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    // libcurl calls this once per complete header line. Names are compared in lower case, as
    // servers differ in how they write them.
    auto* h = static_cast<Headers*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A Retry-After given as a date does not begin with a digit and is left out, so retryAfter
        // stays -1 and request() uses its own pause. The cap of one day keeps the later conversion
        // at 86400000 ms at most, which fits a 32-bit long.
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "etag")
            h->etag = value;
        else if (name == "location")
            h->location = value;
        else if (name == "retry-after" && !value.empty() && std::isdigit(static_cast<unsigned char>(value[0])))
            h->retryAfter = std::min(std::atol(value.c_str()), 86400L);
    } else if (line.rfind("HTTP/", 0) == 0) {
        *h = Headers(); // a new reply (after 100 Continue, say)
    }
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, the
    // same code attempt() and putMany() use when they see the flag themselves. Without a flag
    // nothing is stopped.
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

// The certificate authorities the user named for all programs, where named.
const char* caFile()
{
    // The first variable that is set and not empty wins. Null leaves libcurl with its own default,
    // as setUp() then names no file.
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"})
        if (const char* v = std::getenv(name); v && *v)
            return v;
    return nullptr;
}

// Holds references and is built just for the call of setUp(), so it may not be kept. The strings
// passed on from here are copied by libcurl; the stop flag is passed as a pointer and must live as
// long as the transfer.
struct Options {
    const std::string& user;
    const std::string& password;
    long auth;
    const std::atomic<bool>* stop;
    const DavLimits& limits;
    const std::string& pin;
};

// The request's options on an easy handle; `t` must outlive the transfer.
// The handle is not reset between requests, so it keeps its log-in state
// (a Digest server's nonce) and sends the password with the first try.
void setUp(CURL* c, Transfer& t, const std::vector<std::string>& headers, const Options& o)
{
    t.reply->cap = o.limits.maxReply;
    curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary reply. discover() follows it itself, after checking
    // that it stays on the same server; libcurl would go on without that check.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.limits.connectMs);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Dorvane/2.3");
    // The empty string offers the server every compression this libcurl can undo; the body then
    // arrives unpacked.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!o.pin.empty()) {
        // The user trusted this key after seeing its fingerprint: it stands
        // in for an authority, and any other key is refused.
        curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, o.pin.c_str());
        // With the checks of chain and host name off, the pinned key is all that identifies the
        // server. These two settings therefore belong strictly to the branch that sets a pin.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (const char* ca = caFile()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    }
    if (!o.user.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, o.auth);
        curl_easy_setopt(c, CURLOPT_USERNAME, o.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, o.password.c_str());
    }
    // POSTFIELDS keeps the pointer into t.body and makes the request a POST, which CUSTOMREQUEST
    // further down renames to PUT, REPORT or PROPFIND. Since the handle is reused, both branches
    // have to set the kind of request anew.
    if (!t.body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L); // no body left from the request before
    }
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, t.reply);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t.headers);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, o.stop);
    t.list = curl_slist_append(t.list, "Expect:"); // no waiting for "100 Continue"
    for (const std::string& line : headers)
        t.list = curl_slist_append(t.list, line.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.list);
}

std::string hexPairs(const unsigned char* d, unsigned n)
{
    // The high four bits of a byte pick the first digit and the low four the second, with a colon
    // before every byte but the first: the bytes 10 and 255 give 0A:FF.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        if (i)
            out += ':';
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

// The certificate `url`'s server shows, asked for again without checking
// it: its SHA-256 fingerprint and the pin of its public key.
bool peerCertificate(const std::string& url, long connectMs, std::string& fingerprint, std::string& pin)
{
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, connectMs);
    // Ends after the connection and its TLS handshake. No request is sent, so neither log-in nor
    // contacts go over this unchecked connection.
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // Makes libcurl collect the certificates of the chain during the handshake; without it the
    // list read below would be empty.
    curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
    bool ok = false;
    curl_certinfo* info = nullptr;
    if (curl_easy_perform(c) == CURLE_OK && curl_easy_getinfo(c, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
        info->num_of_certs > 0) {
        // Entry 0 is the server's own certificate, given as a list of lines of the form
        // name:value. The one named Cert holds the certificate as PEM text, which begins after
        // those five characters.
        for (curl_slist* l = info->certinfo[0]; l && !ok; l = l->next) {
            if (std::strncmp(l->data, "Cert:", 5) != 0)
                continue;
            BIO* bio = BIO_new_mem_buf(l->data + 5, -1);
            X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned n = 0;
            unsigned char* der = nullptr;
            int derSize = 0;
            // With der null, i2d_X509_PUBKEY allocates the buffer itself, and it has to be freed
            // here. The three free calls at the end of the loop accept null, so they also serve
            // when the certificate could not be read.
            if (x && X509_digest(x, EVP_sha256(), md, &n) &&
                (derSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der)) > 0) {
                fingerprint = hexPairs(md, n);
                unsigned char key[SHA256_DIGEST_LENGTH];
                SHA256(der, static_cast<size_t>(derSize), key);
                // A SHA-256 digest of 32 bytes becomes 44 base64 characters and a terminating
                // zero, which fits; the returned length leaves the zero out. With the prefix this
                // is the form CURLOPT_PINNEDPUBLICKEY takes, so the result can be set as a pin
                // unchanged.
                unsigned char b64[64];
                const int len = EVP_EncodeBlock(b64, key, SHA256_DIGEST_LENGTH);
                pin = "sha256//" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(len));
                ok = true;
            }
            OPENSSL_free(der);
            X509_free(x);
            BIO_free(bio);
        }
    }
    curl_easy_cleanup(c);
    return ok;
}

// Why a certificate was refused, from the verdict of the check of its chain.
wxString certificateProblem(long verdict, const std::string& host, bool pinned)
{
    // With a pin the chain is not checked, so the verdict says nothing about the refusal and must
    // not choose the message.
    if (pinned)
        return wxString::Format(_("The certificate of %s is not the one you trusted: it has changed. Trust the "
                                  "new one only if you know why it changed."),
                                named(host));
    switch (verdict) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return wxString::Format(_("The certificate of %s has expired, so the connection was not made."), named(host));
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return wxString::Format(_("The certificate of %s is not valid yet (check this computer's clock), so the "
                                  "connection was not made."),
                                named(host));
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED: // the chain was sound; what failed is curl's own check of the name
    case X509_V_ERR_APPLICATION_VERIFICATION:
        return wxString::Format(_("The certificate of %s was made for another server name, so the connection was "
                                  "not made."),
                                named(host));
    default:
        return wxString::Format(_("The certificate of %s is self-signed or signed by an authority this computer does "
                                  "not know, so the connection was not made."),
                                named(host));
    }
}

// The outcome of a finished transfer: true when an answer came.
bool finished(CURL* c, CURLcode rc, Transfer& t, DavError& error)
{
    // Copied before the outcome is judged, so a transfer that failed half-way still leaves its
    // status and headers in the reply. Without an HTTP answer the status is 0.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.reply->status);
    t.reply->etag = t.headers.etag;
    t.reply->location = t.headers.location;
    t.reply->retryAfter = t.headers.retryAfter;
    // Has to come before the look at rc: the refusal by onBody() arrives as a write error, which
    // would end in the general network message below.
    if (t.reply->tooLarge) {
        error = {DavFailure::Unsafe,
                 said(_("The server's reply was larger than any address book needs; it was not read."))};
        return false;
    }
    if (rc == CURLE_OK)
        return true;
    UrlParts u;
    splitUrl("", t.url, u);
    const wxString host = named(u.host);
    // Our own sentences: the network library's English never goes into a
    // message in the user's language.
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
        error = {DavFailure::Stopped, said(_("The sync was stopped."))};
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        error = {DavFailure::NoServer, said(wxString::Format(_("There is no server named %s."), host))};
        break;
    case CURLE_COULDNT_CONNECT:
        error = {DavFailure::NoServer,
                 said(wxString::Format(
                     _("Nothing answers at %s on port %s: no server runs there, or a firewall "
                       "blocks the way."),
                     host, u.port.empty() ? wxString(u.scheme == "https" ? "443" : "80") : wxString(u.port)))};
        break;
    case CURLE_OPERATION_TIMEDOUT:
        // The same code comes from two places. After late() has run out allowedMs is set and the
        // server was too slow; when libcurl's own connect timeout fired it is still 0. The seconds
        // are rounded up: 30500 ms gives (30500 + 999) / 1000 = 31.
        if (t.allowedMs > 0)
            error = {DavFailure::Server,
                     said(wxString::Format(_("The server %s did not finish its answer within %ld seconds."), host,
                                           (t.allowedMs + 999) / 1000))};
        else
            error = {DavFailure::NoServer,
                     said(wxString::Format(_("The server %s did not take the connection in time."), host))};
        break;
    case CURLE_SSL_CONNECT_ERROR:
        error = {DavFailure::NoServer,
                 said(wxString::Format(_("No secure connection could be made with %s: perhaps the server there "
                                         "speaks only plain http (an address beginning with http://), or another "
                                         "program listens on that port."),
                                       host))};
        break;
    case CURLE_SSL_CACERT_BADFILE:
        error = {DavFailure::Certificate,
                 said(wxString::Format(_("The file of certificate authorities %s cannot be read, so no certificate "
                                         "could be checked."),
                                       named(caFile() ? caFile() : "")))};
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: {
        // libcurl reports a failed check under one code whatever the cause. The verdict of the
        // chain check tells an expired certificate from an unknown authority or a wrong name.
        long verdict = X509_V_OK;
        curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verdict);
        error = {DavFailure::Certificate,
                 said(certificateProblem(verdict, u.host, rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH))};
        break;
    }
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        error = {DavFailure::NoServer, said(wxString::Format(_("The connection to %s broke off."), host))};
        break;
    default:
        error = {DavFailure::NoServer, said(wxString::Format(_("The connection to %s failed (network error %d)."), host,
                                                             static_cast<int>(rc)))};
    }
    return false;
}

// Answers that may come out right when asked again a little later.
bool transientStatus(long status) { return status == 500 || status == 502 || status == 503 || status == 504; }
// After these codes the server may or may not have acted on the request. request() therefore
// repeats only PROPFIND and REPORT on them, which change nothing on the server.
bool brokenOff(int code)
{
    return code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
           code == CURLE_PARTIAL_FILE;
}

} // namespace

CardDavClient::CardDavClient(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password))
{
    globalInit();
    // curl_ carries the requests made one at a time, and multi_ drives both it and the handles of
    // putMany(). libcurl does not allow a handle to be used from two threads at once, so one
    // client must not be either. If one of the two cannot be made, attempt() reports it.
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
    // With two schemes allowed libcurl first asks without a password and picks one from the
    // server's challenge; learnAuth() then narrows this down to a single scheme.
    auth_ = static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST);
}

CardDavClient::~CardDavClient()
{
    // attempt() and putMany() take a handle out of the multi handle when its transfer ends, so
    // none is still attached here. The easy handles go first and the multi handle after them, the
    // order libcurl asks for.
    for (void* h : writers_)
        curl_easy_cleanup(static_cast<CURL*>(h));
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    std::fill(password_.begin(), password_.end(), '\0');
}

void CardDavClient::learnAuth(void* handle)
{
    // Until the server has asked for a log-in, no password is sent: curl
    // asks without one, and answers the server's challenge with Digest where
    // offered, else Basic. Basic sends the password as it is, which only
    // ever travels encrypted or to this machine (plain http is refused for
    // other hosts). Once the scheme is known it is kept, so later requests
    // need no extra round trip first.
    long offered = 0;
    // The mask is filled from a server's challenge. Where no challenge came it is 0, neither
    // branch applies, and the scheme known so far stays.
    curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_HTTPAUTH_AVAIL, &offered);
    if (offered & CURLAUTH_DIGEST)
        auth_ = static_cast<long>(CURLAUTH_DIGEST);
    else if (offered & CURLAUTH_BASIC)
        auth_ = static_cast<long>(CURLAUTH_BASIC);
}

std::string CardDavClient::completeAddress(const std::string& typed, std::string& assumed)
{
    // assumed carries the sentence that tells the user what was added. It stays empty when the
    // address is returned as typed, apart from white space at its ends.
    assumed.clear();
    const std::string t = trimmed(typed);
    if (t.empty() || t.find("://") != std::string::npos)
        return t;
    // The host ends at the first colon or slash, so localhost:8080/dav is compared as localhost
    // and gets http.
    const std::string host = t.substr(0, t.find_first_of(":/"));
    std::string lower = host;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (localHost(lower)) {
        assumed = said(wxString::Format(_("The address has no http:// or https://: http:// was taken, as for any "
                                          "server on this computer (%s)."),
                                        named("http://" + t)));
        return "http://" + t;
    }
    assumed = said(
        wxString::Format(_("The address has no http:// or https://: https:// was taken (%s)."), named("https://" + t)));
    return "https://" + t;
}

std::string CardDavClient::shownAddress(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    // The search for the @ goes backwards from the end of the host part, so one in the path is not
    // taken for the end of a log-in. For u:p@host/a@b the slash is at 8 and the @ found is at 3,
    // which leaves host/a@b.
    const size_t end = url.find_first_of("/?#", from);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < from)
        return url;
    return url.substr(0, from) + url.substr(at + 1);
}

bool CardDavClient::acceptableUrl(const std::string& url, DavError& error)
{
    UrlParts u;
    // This test has to come first. splitUrl() without withUser refuses such an address too, and
    // the next message would then quote it, password included.
    if (splitUrl("", url, u, true) && !u.user.empty()) {
        // The address is never said back: it would show the password.
        error = {DavFailure::BadAddress, said(_("The address holds a user name or password: give them in their own "
                                                "fields and the address without them."))};
        return false;
    }
    if (!splitUrl("", url, u) || (u.scheme != "https" && u.scheme != "http")) {
        error = {DavFailure::BadAddress,
                 said(wxString::Format(_("\"%s\" is no web address (https://...)."), named(url)))};
        return false;
    }
    // learnAuth() counts on this rule when it settles for Basic, which sends the password in
    // readable form. Loosening it here would change what that scheme gives away.
    if (u.scheme == "http" && !localHost(u.host)) {
        error = {DavFailure::BadAddress,
                 said(_("The address must begin with https:// so that the password and contacts travel encrypted."))};
        return false;
    }
    return true;
}

// Sends one request once. True means that an HTTP answer came, whatever its status; false leaves
// the reason in error. code hands libcurl's result to request(), which needs it to tell a broken
// connection from other failures.
bool CardDavClient::attempt(const std::string& method, const std::string& url, const std::string& body,
                            const std::vector<std::string>& headers, Reply& reply, DavError& error, int& code)
{
    CURL* c = static_cast<CURL*>(curl_);
    CURLM* m = static_cast<CURLM*>(multi_);
    if (!c || !m) {
        error = {DavFailure::NoServer, said(_("The network library could not start."))};
        return false;
    }
    reply = Reply();
    Transfer t;
    t.reply = &reply;
    t.url = url;
    t.method = method;
    t.body = body;
    setUp(c, t, headers, {user_, password_, auth_, stop_, limits_, pin_});
    ++requests_;
    // Driven here rather than inside curl, so that Stop and the deadline
    // end the request within a moment whatever the server does.
    curl_multi_add_handle(m, c);
    CURLcode rc = CURLE_OK;
    // One round does what work is ready, looks for the end, then for Stop and the deadline, and
    // waits a little.
    for (bool done = false; !done;) {
        int running = 0;
        curl_multi_perform(m, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
                rc = msg->data.result, done = true;
        // Looked at before Stop and the deadline, so an answer that is already complete is not
        // thrown away for either of them.
        if (done)
            break;
        if (stop_ && stop_->load()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (t.late(limits_)) {
            rc = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Returns as soon as the network has something, else after 50 ms. That is also about how
        // late a stop or an expired deadline is noticed.
        curl_multi_poll(m, nullptr, 0, 50, nullptr);
    }
    // Must happen before t goes out of scope at the end, since the handle works with pointers into
    // its body and header list.
    curl_multi_remove_handle(m, c);
    code = rc;
    const bool answered = finished(c, rc, t, error);
    learnAuth(c);
    // Only the bytes are counted here. The number of entries is known after parsing, and the
    // callers add it then with 0 bytes, so nothing is counted twice.
    if (answered && !counted(0, reply.body.size(), error))
        return false;
    if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        // The refused certificate is fetched over a second connection so that its fingerprint and
        // pin can be offered. The old values are cleared first: if this look fails, those of an
        // earlier refusal must not stand in for it.
        fingerprint_.clear();
        offeredPin_.clear();
        peerCertificate(url, limits_.connectMs, fingerprint_, offeredPin_);
    }
    return answered;
}

// Sends a request and repeats it while that may help. It can return true with a failing status
// once the tries are used up, so the caller has to judge reply.status itself.
bool CardDavClient::request(const std::string& method, const std::string& url, const std::string& body,
                            const std::vector<std::string>& headers, Reply& reply, DavError& error)
{
    if (!acceptableUrl(url, error))
        return false;
    // A write broken off may have been done: only what the server said it
    // did not do is sent again.
    const bool repeatable = method == "PROPFIND" || method == "REPORT";
    const Clock::time_point first = Clock::now();
    // Used when the server names no time of its own. It doubles after each wait: 250 ms, 500, 1000
    // and so on up to 8000.
    long pause = 250;
    int internalErrors = 0;
    for (;;) {
        const Clock::time_point begun = Clock::now();
        int code = 0;
        const bool answered = attempt(method, url, body, headers, reply, error, code);
        // An answer ends the loop unless its status is a passing one. Without an answer only a
        // repeatable request whose connection broke goes round again: a REPORT cut off is resent,
        // while a PUT cut off, a timeout or a refused certificate is returned at once.
        if (answered ? !transientStatus(reply.status) : !(repeatable && brokenOff(code)))
            return answered;
        // An internal error is often the server's lasting answer to this very
        // request (a sync token it no longer knows, say): asked once more only.
        if (answered && reply.status == 500 && internalErrors++ > 0)
            return answered;
        // The server's own time takes precedence over the doubling pause. The minimum of 100 ms
        // keeps a Retry-After of 0 from sending the next try at once.
        long wait = reply.retryAfter >= 0 ? std::max(100L, reply.retryAfter * 1000) : pause;
        retryUsedMs_ += msSince(begun);
        // Two limits hold: one for this request since its first try, and one for the time lost in
        // failed tries and waits, which adds up over the client's requests. They are tested before
        // the wait, so a pointless one is not begun: with retryMs at 20000, 15000 ms gone and
        // 10000 to wait, the reply is returned now.
        if (msSince(first) + wait > limits_.retryMs || retryUsedMs_ + wait > limits_.retryBudgetMs)
            return answered;
        // The wait is slept in slices of at most 50 ms, so that Stop is noticed during a long
        // Retry-After too.
        for (const Clock::time_point sleep = Clock::now(); msSince(sleep) < wait;) {
            if (stop_ && stop_->load()) {
                error = {DavFailure::Stopped, said(_("The sync was stopped."))};
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50L, wait)));
        }
        retryUsedMs_ += wait;
        pause = std::min(pause * 2, 8000L);
        // Clears the reason of the try just given up. discover() tells failure from nothing found
        // by error.kind, and an old reason would mislead it after a later success.
        error = DavError();
    }
}

bool CardDavClient::counted(size_t entries, size_t bytes, DavError& error)
{
    // The totals grow from call to call, so a flood spread over many small replies is caught as
    // well as a single large one. A total exactly at its limit still passes.
    entries_ += static_cast<long long>(entries);
    bytes_ += static_cast<long long>(bytes);
    if (entries_ <= limits_.maxEntries && bytes_ <= limits_.maxTotalBytes)
        return true;
    error = {DavFailure::Unsafe, said(_("The server sent more than any address book needs in one sync; the sync was "
                                        "ended and nothing more was read."))};
    return false;
}

void CardDavClient::skip(const std::string& href, const std::string& reason)
{
    // One entry is kept for an href, with the first reason given for it, even if the same card is
    // left out again in a later fetch.
    for (const SkippedCard& s : skipped_)
        if (s.href == href)
            return;
    skipped_.push_back({href, reason});
}

namespace {

// Takes 403 as a refused log-in as well as 401. changesSince() therefore calls this for a 401
// only, since a 403 there can mean that the sync token was refused.
bool loginRefused(long status, DavError& error)
{
    if (status == 401 || status == 403) {
        error = {DavFailure::LoginRefused, said(_("The server refused the log-in: check the user name and password."))};
        return true;
    }
    return false;
}

// What was asked when a server answered with an unexpected status.
enum class Asked { Open, Find, List, Changes, Fetch, Write, Remove };

// To be called once the status is known to be a failure; the result is true either way. 401 and
// 403 give the log-in message whatever was asked, and a status from 500 to 599 gets a second
// sentence that advises trying later.
bool unexpected(long status, Asked asked, DavError& error)
{
    if (loginRefused(status, error))
        return true;
    wxString text;
    switch (asked) {
    case Asked::Open:
        text = wxString::Format(_("The server answered the opening of the address book with status %ld."), status);
        break;
    case Asked::Find:
        text = wxString::Format(_("The server answered the search for address books with status %ld."), status);
        break;
    case Asked::List:
        text = wxString::Format(_("The server answered the listing of the address book with status %ld."), status);
        break;
    case Asked::Changes:
        text = wxString::Format(_("The server answered the listing of changes with status %ld."), status);
        break;
    case Asked::Fetch:
        text = wxString::Format(_("The server answered the request for cards with status %ld."), status);
        break;
    case Asked::Write:
        text = wxString::Format(_("The server answered the writing of a card with status %ld."), status);
        break;
    case Asked::Remove:
        text = wxString::Format(_("The server answered the removal of a card with status %ld."), status);
        break;
    }
    if (status >= 500 && status <= 599)
        text += " " + wxString(_("The server has trouble of its own or is busy; try again later."));
    error = {DavFailure::Server, said(text)};
    return true;
}

} // namespace

bool CardDavClient::propfind(const std::string& url, int depth, const std::string& props, Reply& reply, DavError& error)
{
    // props is put in as XML and may use the prefixes d and c, which are declared here. Depth 0
    // asks about the address itself, depth 1 about its direct members too.
    const std::string body = std::string(xmlHead) +
                             "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
                             props + "</d:prop></d:propfind>";
    return request("PROPFIND", url, body,
                   {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"}, reply, error);
}

bool CardDavClient::discover(const std::string& typed, std::vector<AddressBook>& books, DavError& error)
{
    // The search goes from the typed address to the well-known path, the principal and the home
    // set, and ends early when the typed address is a book itself. A step that returns false with
    // error empty found nothing and the next is tried; false with a kind set in error ends the
    // search.
    books.clear();
    error = DavError();
    std::string assumed;
    const std::string startUrl = completeAddress(typed, assumed);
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
                // Scheme, host and port all have to stay the same. The next request would carry
                // the user's log-in, which was given for this server and no other.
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
        // The hrefs in the reply are relative to the address that answered in the end, not to the
        // one first asked, so callers resolve them against this.
        finalUrl = url;
        if (loginRefused(reply.status, error))
            return false;
        // A failing server is said as such, not as a missing address book.
        if (reply.status >= 500) {
            unexpected(reply.status, Asked::Find, error);
            return false;
        }
        std::string token;
        items.clear();
        // No error is set here, nor for a reply that cannot be read: this place has nothing to
        // offer, and the search goes on with the next.
        if (reply.status != 207)
            return false;
        switch (parseMultistatus(reply.body, items, token, stop_)) {
        case Parsed::Ok:
            return counted(items.size(), 0, error);
        case Parsed::Stopped:
            error = {DavFailure::Stopped, said(_("The sync was stopped."))};
            return false;
        default:
            return false;
        }
    };
    // Leaves out as it was when it fails. A home or principal on another server is thus ignored,
    // and the search goes on as if it had not been named.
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
        // The typed address was itself an address book, so no other books of the same user are
        // looked for.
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
        // The path RFC 6764 sets aside for finding the service. Servers usually answer it with a
        // redirect, which ask() follows within the same origin.
        if (ask(origin + "/.well-known/carddav", 0, items, at)) {
            for (const DavItem& item : items)
                if (!item.principal.empty())
                    absolute(at, item.principal, principal);
        } else if (error.kind != DavFailure::None) {
            return false;
        }
    }
    // The else branch is also reached when nothing was asked, because a home is known already or
    // no principal was found. error is empty in that case, so only a real failure ends the search
    // there.
    if (home.empty() && !principal.empty() && ask(principal, 0, items, at)) {
        for (const DavItem& item : items)
            if (!item.home.empty())
                absolute(at, item.home, home);
    } else if (error.kind != DavFailure::None) {
        return false;
    }
    // Depth 1 lists the members of the home set, and addBooks() picks out those whose type is
    // address book.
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

namespace {

// One path segment, decoded, as it goes on the wire: letters, digits and
// the marks a path may hold as they are, all else %-encoded.
std::string encodedSegment(const std::string& decoded)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : decoded) {
        const auto c = static_cast<unsigned char>(ch);
        // The test against 0 is needed because strchr also finds the zero that ends its list, and
        // would let such a byte through unencoded. The segment "a b" becomes a%20b, and a slash
        // within a name becomes %2F.
        if (std::isalnum(c) || (c != 0 && std::strchr("-._~!$&'()*+,;=:@", c)))
            out += ch;
        else
            out += '%', out += digits[c >> 4], out += digits[c & 15];
    }
    return out;
}

// One path segment, decoded, as the program keeps it: as it reads, but for
// the few bytes that would make it ambiguous (a slash, percent sign,
// question mark or hash of the name, control characters).
std::string keptSegment(const std::string& decoded)
{
    // A slash inside a name is kept as %2F, apart from those that divide segments, and a percent
    // sign as %25, so 50% is kept as 50%25. Spaces and letters outside ASCII stay readable.
    // Decoding the result gives the segment back, which wire() builds on.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : decoded) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7F)
            out += '%', out += digits[c >> 4], out += digits[c & 15];
        else
            out += ch;
    }
    return out;
}

// A kept path as it goes on the wire.
std::string wire(const std::string& kept)
{
    // The path is divided at its slashes first and decoded afterwards, so a kept %2F stays within
    // its segment: /x/a%2Fb c goes out as /x/a%2Fb%20c. Encoding without decoding first would turn
    // %2F into %252F.
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t slash = kept.find('/', from);
        out += encodedSegment(
            percentDecoded(kept.substr(from, slash == std::string::npos ? std::string::npos : slash - from)));
        if (slash == std::string::npos)
            return out;
        out += '/';
        from = slash + 1;
    }
}

} // namespace

namespace {

// Whether `href` is a path canonicalHref() gives back unchanged: every
// segment plain, none empty, "." or "..". The state's hrefs are, and a
// sync reads one per card.
bool alreadyCanonical(const std::string& href)
{
    // False only means that canonicalHref() has to do the full work, which may still return the
    // same text. A percent sign is enough for that, as in a kept a%2Fb.
    if (href.empty() || href[0] != '/')
        return false;
    for (size_t i = 0; i < href.size(); ++i) {
        const auto c = static_cast<unsigned char>(href[i]);
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7F)
            return false;
        // At a slash the segment behind it is examined. A slash at the very end opens no segment,
        // so /book/ passes, while /book//a and /book/../a do not.
        if (c == '/' && i + 1 < href.size()) {
            const size_t end = href.find('/', i + 1);
            const std::string_view segment(href.data() + i + 1,
                                           (end == std::string::npos ? href.size() : end) - i - 1);
            if (segment.empty() || segment == "." || segment == "..")
                return false;
        }
    }
    return true;
}

} // namespace

// Brings different spellings of a path to one form, so that hrefs can be compared as strings and
// used as keys. For /dav/./x/../b%2fk/a%41.vcf the dot is dropped, the two dots take x away, %2f
// is kept as %2F and %41 becomes A, which gives /dav/b%2Fk/aA.vcf.
std::string CardDavClient::canonicalHref(const std::string& href)
{
    if (alreadyCanonical(href))
        return href;
    std::string path = href;
    // Scheme and host are dropped without being looked at. A caller that cares which server is
    // meant has to compare the origin first, as insideBook() does.
    if (const size_t scheme = href.find("://"); scheme != std::string::npos) {
        const size_t slash = href.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : href.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::vector<std::string> segments;
    size_t from = 0;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string segment =
            percentDecoded(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        // The segment is already decoded here, so %2e%2e counts as a step up just as two plain
        // dots do. A step above the root is ignored.
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(keptSegment(segment));
        }
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += "/" + s;
    // A final slash is kept, since it tells a collection from a card. Where no segment is left the
    // result is a single slash, so it is not empty and callers may look at its last character.
    if (out.empty() || (!path.empty() && path.back() == '/'))
        out += '/';
    return out;
}

bool CardDavClient::open(const std::string& bookUrl, DavError& error)
{
    UrlParts u;
    if (!acceptableUrl(bookUrl, error) || !splitUrl("", bookUrl, u))
        return false;
    bookPath_ = canonicalHref(u.path);
    // The final slash matters to the prefix test in insideBook(): with /dav/book alone, a path
    // such as /dav/book2/a.vcf would pass as lying inside.
    if (bookPath_.back() != '/')
        bookPath_ += '/';
    // Rebuilt from the canonical path, so a query or fragment in bookUrl does not reach the later
    // requests. These members are set before the server is asked and stay set when it refuses.
    book_ = u.origin() + wire(bookPath_);
    origin_ = u.origin();
    Reply reply;
    if (!propfind(book_, 0, "<d:resourcetype/>", reply, error))
        return false;
    if (loginRefused(reply.status, error))
        return false;
    // Only an answer that says nothing is there means no book; a failing
    // server is said with its status.
    const long st = reply.status;
    // 404, 405 and 410 go on to the message that no book is there. So does a redirect, which only
    // discover() follows.
    if (st >= 500 || (st >= 400 && st != 404 && st != 405 && st != 410)) {
        unexpected(st, Asked::Open, error);
        return false;
    }
    std::vector<DavItem> items;
    std::string token;
    // At depth 0 the reply speaks of the asked address alone, so the first item is the book
    // itself.
    if (st != 207 || parseMultistatus(reply.body, items, token) != Parsed::Ok || items.empty() ||
        !items.front().addressBook) {
        error = {DavFailure::NotCardDav, said(wxString::Format(_("There is no address book at %s."), named(bookUrl)))};
        return false;
    }
    return true;
}

// True when href names a direct member of the opened book, with its canonical path in path. On
// false path is left as it was; fetch() and the halving in fetchBatch() set it to the href
// beforehand and rely on that.
bool CardDavClient::insideBook(const std::string& href, std::string& path) const
{
    // Resolved here, not by the address parser, which refuses the spaces of
    // a decoded href as some servers write it.
    std::string p;
    if (href.find("://") != std::string::npos) {
        UrlParts u;
        if (!splitUrl(book_, href, u) || u.origin() != origin_)
            return false;
        p = u.path;
    } else if (!href.empty() && href[0] == '/') {
        if (href.size() > 1 && href[1] == '/')
            return false; // "//host/...": another server
        p = href;
    } else {
        // An href without a leading slash is read as relative to the book.
        p = bookPath_ + href;
    }
    const std::string canonical = canonicalHref(p);
    // A card is a member of the book itself: no other path, no step out of it.
    if (canonical.size() <= bookPath_.size() || canonical.compare(0, bookPath_.size(), bookPath_) != 0)
        return false;
    // With the book at /dav/book/, the path /dav/book/a.vcf leaves a.vcf and passes, and
    // /dav/book/sub/a.vcf is refused for its slash. The rest is decoded once more so that %2F and
    // %00 are found too. A step out with two dots was resolved before and has already failed the
    // prefix test.
    const std::string rest = percentDecoded(canonical.substr(bookPath_.size()));
    if (rest.find('/') != std::string::npos || rest == "." || rest == ".." || rest.find('\0') != std::string::npos)
        return false;
    path = canonical;
    return true;
}

// Gives the path in its kept form; wire() encodes it when it is sent. open() must have set the
// book's path before.
std::string CardDavClient::hrefFor(const std::string& name) const { return bookPath_ + keptSegment(name + ".vcf"); }

namespace {

// The book itself appears among its members in some replies.
bool isBookItself(const std::string& href, const std::string& bookUrl, const std::string& bookPath)
{
    UrlParts u;
    if (!splitUrl(bookUrl, href, u))
        return false;
    // Servers name the book with or without its final slash, so one is added before the comparison
    // with bookPath, which ends in one.
    std::string p = CardDavClient::canonicalHref(u.path);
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

DavError stopped() { return {DavFailure::Stopped, said(_("The sync was stopped."))}; }

} // namespace

bool CardDavClient::changesSince(const std::string& token, CollectionChanges& out, bool& invalidToken, DavError& error)
{
    // An empty token asks for the whole collection, as RFC 6578 lays down. False with invalidToken
    // set means that the report gave nothing to go by, which is no failure of the sync; false
    // without it leaves the reason in error. On success out.token is the one to start from next
    // time.
    invalidToken = false;
    out = CollectionChanges();
    // Asked once: a server that refused the report is not asked again.
    if (noSyncReport_) {
        invalidToken = true;
        return false;
    }
    std::string from = token;
    // A server may answer in parts: it then marks the reply as incomplete
    // (507 on the book itself) and the next part starts at its new token.
    for (int part = 0;; ++part) {
        // Keeps a server that marks each part as incomplete, with a fresh token every time, from
        // holding the loop for ever.
        if (part >= limits_.maxParts) {
            error = {DavFailure::Unsafe,
                     said(wxString::Format(_("The server's listing of changes did not end after %d parts; the sync "
                                             "was ended."),
                                           limits_.maxParts))};
            return false;
        }
        const std::string body = std::string(xmlHead) + "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                                 xmlEscaped(from) +
                                 "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/>"
                                 "<d:getcontentlength/></d:prop></d:sync-collection>";
        Reply reply;
        if (!request("REPORT", book_, body, {"Content-Type: application/xml; charset=utf-8", "Depth: 1"}, reply, error))
            return false;
        if (reply.status == 401) {
            loginRefused(reply.status, error);
            return false;
        }
        // Busy or down past the retries: said as such. (An internal error is
        // how some servers answer a token they no longer know.)
        if (reply.status >= 502) {
            unexpected(reply.status, Asked::Changes, error);
            return false;
        }
        if (reply.status != 207) {
            // A forgotten token (403, 409) or no support for the report (400,
            // 403, 405, 501): a refusal without any token to forget, or one
            // that says the method is unknown, is the server's lack.
            invalidToken = true;
            // Once set, later calls return at the top without asking. A 409 to a token that was
            // sent leaves the report in use, since a fresh start may work; the same answer to an
            // empty token means that the report itself is refused.
            noSyncReport_ = from.empty() || reply.status == 405 || reply.status == 501;
            return false;
        }
        std::vector<DavItem> items;
        std::string next;
        const Parsed parsed = parseMultistatus(reply.body, items, next, stop_);
        if (parsed == Parsed::Stopped) {
            error = stopped();
            return false;
        }
        // A listing without a new token could not be continued next time, so it is treated like a
        // refused token, although its items could be read.
        if (parsed != Parsed::Ok || next.empty()) {
            invalidToken = true;
            return false;
        }
        if (!counted(items.size(), 0, error))
            return false;
        bool more = false;
        for (const DavItem& item : items) {
            // Has to come before insideBook(), which refuses the book's own path; the sync would
            // otherwise end with the message about a card outside the book.
            if (isBookItself(item.href, book_, bookPath_)) {
                more |= item.status == 507;
                continue;
            }
            std::string path;
            if (!insideBook(item.href, path)) {
                error = foreignHref(item.href);
                return false;
            }
            // In this report a 404 on the response itself marks a member that was removed. An item
            // with neither that nor an etag is passed over.
            if (item.status == 404) {
                out.removed.push_back(path);
            } else if (!item.etag.empty()) {
                if (item.size >= 0)
                    sizes_[path] = item.size;
                out.changed.push_back({path, item.etag, item.size});
            }
        }
        out.token = next;
        // The same token again would bring the same part again, so the listing ends there even
        // when it is marked as incomplete.
        if (!more || next == from)
            return true;
        from = next;
    }
}

bool CardDavClient::list(std::vector<CardRef>& out, DavError& error)
{
    out.clear();
    Reply reply;
    if (!propfind(book_, 1, "<d:resourcetype/><d:getetag/><d:getcontentlength/>", reply, error))
        return false;
    std::vector<DavItem> items;
    std::string token;
    if (reply.status != 207) {
        unexpected(reply.status, Asked::List, error);
        return false;
    }
    const Parsed parsed = parseMultistatus(reply.body, items, token, stop_);
    if (parsed == Parsed::Stopped) {
        error = stopped();
        return false;
    }
    if (parsed != Parsed::Ok) {
        error = {DavFailure::Server, said(_("The server's listing of the address book could not be read."))};
        return false;
    }
    if (!counted(items.size(), 0, error))
        return false;
    for (const DavItem& item : items) {
        // Both tests come before insideBook(): the book's own entry would count as foreign there,
        // and a collection inside the book is no card.
        if (item.collection || isBookItself(item.href, book_, bookPath_))
            continue;
        std::string path;
        if (!insideBook(item.href, path)) {
            error = foreignHref(item.href);
            return false;
        }
        // An empty etag means a new card to condition(), so a card listed without one could not be
        // written back on condition of its version.
        if (item.etag.empty())
            continue;
        if (item.size >= 0)
            sizes_[path] = item.size;
        out.push_back({path, item.etag, item.size});
    }
    return true;
}

namespace {

// Rounds up to whole units of 1048576 bytes: 1048576 gives 1 and 1048577 gives 2, so a small limit
// is not shown as 0.
long megabytes(size_t bytes) { return static_cast<long>((bytes + (size_t(1) << 20) - 1) >> 20); }

} // namespace

bool CardDavClient::fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error)
{
    out.clear();
    // Batches sized by what the listing said of each card, so that none
    // nears the limit of one reply; a reply too large all the same is
    // asked again in halves.
    std::vector<std::string> batch;
    long long bytes = 0;
    for (const std::string& href : hrefs) {
        std::string path = href;
        // sizes_ is keyed by canonical path, so the href is brought to that form for the look-up.
        // Sizes are known only for cards that list() or changesSince() has met.
        insideBook(href, path);
        const auto known = sizes_.find(path);
        const long long size = known == sizes_.end() ? -1 : known->second;
        // A card listed as too large is left out without being asked for. An unknown size is -1
        // and passes; fetchBatch() measures the text once it has come.
        if (size > static_cast<long long>(limits_.maxCard)) {
            skip(path, said(wxString::Format(_("It is larger than %ld MB."), megabytes(limits_.maxCard))));
            continue;
        }
        // The batch is sent before this card is added if it would grow too large: with batchBytes
        // at 4000000, a card of 2000000 after one of 3000000 starts a new batch. The test for an
        // empty batch lets a single card above that size go alone.
        if (!batch.empty() && (batch.size() >= cardsPerFetch ||
                               bytes + std::max(size, 0LL) > static_cast<long long>(limits_.batchBytes))) {
            if (!fetchBatch(batch, out, error))
                return false;
            batch.clear();
            bytes = 0;
        }
        batch.push_back(href);
        bytes += std::max(size, 0LL);
    }
    return batch.empty() || fetchBatch(batch, out, error);
}

bool CardDavClient::fetchBatch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error)
{
    // A reply that cannot be taken whole: each half on its own, down to the
    // one card that is named and left out, so it never blocks the others.
    auto halves = [&](const wxString& reason) {
        // The halving ends here: a batch of one names the culprit. error is cleared because the
        // card has been dealt with and the fetch goes on without it. One bad card among 100 is
        // reached after at most seven halvings.
        if (hrefs.size() == 1) {
            std::string path = hrefs[0];
            insideBook(hrefs[0], path);
            skip(path, said(reason));
            error = DavError();
            return true;
        }
        const auto mid = hrefs.begin() + static_cast<long>(hrefs.size() / 2);
        return fetchBatch({hrefs.begin(), mid}, out, error) && fetchBatch({mid, hrefs.end()}, out, error);
    };
    std::string body = std::string(xmlHead) +
                       "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                       "<d:prop><d:getetag/><c:address-data/></d:prop>";
    // The server gets the encoded form of the path, while the hrefs kept here stay readable. XML
    // escaping comes last, as encoding leaves an ampersand in a name untouched.
    for (const std::string& href : hrefs)
        body += "<d:href>" + xmlEscaped(wire(href)) + "</d:href>";
    body += "</c:addressbook-multiget>";
    Reply reply;
    if (!request("REPORT", book_, body, {"Content-Type: application/xml; charset=utf-8", "Depth: 1"}, reply, error)) {
        if (reply.tooLarge)
            return halves(wxString::Format(_("It is larger than %ld MB."), megabytes(limits_.maxReply)));
        return false;
    }
    if (reply.status == 404 && hrefs.size() > 1) {
        // Some servers answer a request that names one card gone with 404
        // for all: the halves find the cards still there.
        const auto mid = hrefs.begin() + static_cast<long>(hrefs.size() / 2);
        return fetchBatch({hrefs.begin(), mid}, out, error) && fetchBatch({mid, hrefs.end()}, out, error);
    }
    if (reply.status == 404)
        return true; // gone meanwhile: left out, as the listing will tell
    if (reply.status == 401 || reply.status == 403 || reply.status >= 500) {
        unexpected(reply.status, Asked::Fetch, error);
        return false;
    }
    // A status such as 400 may be owed to a single card in the request, so the batch is halved
    // rather than given up.
    if (reply.status != 207)
        return halves(wxString::Format(_("The server answered the request for it with status %ld."), reply.status));
    std::vector<DavItem> items;
    std::string token;
    switch (parseMultistatus(reply.body, items, token, stop_)) {
    case Parsed::Ok:
        break;
    case Parsed::Stopped:
        error = stopped();
        return false;
    case Parsed::HasNul:
        return halves(_("It holds a NUL character, which no card may hold."));
    case Parsed::Unreadable:
        return halves(_("The server's answer for it could not be read."));
    }
    if (!counted(items.size(), 0, error))
        return false;
    for (DavItem& item : items) {
        std::string path;
        if (!insideBook(item.href, path)) {
            error = foreignHref(item.href);
            return false;
        }
        if (item.status == 404 || item.etag.empty())
            continue; // removed meanwhile
        // Measured again on the text itself, because the listing may have given no size or another
        // one.
        if (item.data.size() > limits_.maxCard) {
            skip(path, said(wxString::Format(_("It is larger than %ld MB."), megabytes(limits_.maxCard))));
            continue;
        }
        out.push_back({path, item.etag, std::move(item.data)});
    }
    return true;
}

namespace {

CardDavClient::WriteResult putResult(const CardDavClient::Reply& reply, bool conditional, std::string& newEtag,
                                     DavError& error)
{
    using W = CardDavClient::WriteResult;
    // 412 means that the condition sent along did not hold: the card has another version now, or a
    // card meant to be new is already there. A 404 means a vanished card only where a version was
    // named; for a new card it is an ordinary failure.
    if (reply.status == 412)
        return W::Changed;
    if (reply.status == 404 && conditional)
        return W::Gone;
    if (reply.status < 200 || reply.status > 299) {
        unexpected(reply.status, Asked::Write, error);
        return W::Failed;
    }
    // Only a strong tag says the card is stored as sent.
    if (reply.etag.rfind("W/", 0) != 0)
        newEtag = reply.etag;
    return W::Done;
}

// An empty etag stands for a card that must not exist yet. Otherwise the server writes only over
// the version named, so a change made elsewhere in the meantime is not overwritten.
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
    // Through request() a PUT is sent again after a passing status such as 503, but not after a
    // broken connection, when it may have been carried out.
    if (!request("PUT", origin_ + wire(path), text, {"Content-Type: text/vcard; charset=utf-8", condition(etag)}, reply,
                 error))
        return WriteResult::Failed;
    return putResult(reply, !etag.empty(), newEtag, error);
}

bool CardDavClient::putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error)
{
    // As many at once as browsers open to one server.
    constexpr size_t parallel = 6;
    // One outcome per job, at the same index. After a false result some jobs may have been written
    // already, and their outcomes say so.
    out.assign(jobs.size(), PutOutcome());
    // All hrefs are checked before the first write, so a foreign one ends the call with nothing
    // sent. The results of insideBook() further down need no second look for that reason.
    for (const PutJob& job : jobs) {
        std::string path;
        if (!insideBook(job.href, path)) {
            error = foreignHref(job.href);
            return false;
        }
    }
    CURLM* multi = static_cast<CURLM*>(multi_);
    struct Slot {
        CURL* easy = nullptr;
        Reply reply;
        std::unique_ptr<Transfer> transfer;
        size_t job = 0;
    };
    // The handles stay from one call to the next, each with its log-in state.
    while (writers_.size() < std::min(parallel, jobs.size()))
        writers_.push_back(curl_easy_init());
    // Sized once and not changed afterwards: idle, the private pointers of the handles and the
    // transfers' reply pointers all point into this vector.
    std::vector<Slot> slots(std::min(parallel, jobs.size()));
    std::vector<Slot*> idle;
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].easy = static_cast<CURL*>(writers_[i]);
        idle.push_back(&slots[i]);
    }
    std::vector<size_t> again; // answered as failing for now: sent once more on their own
    bool ok = true;
    size_t next = 0, active = 0;
    // After a failure no new job is started, but the writes under way are followed to their end,
    // so that what the server did with them is still recorded.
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
            t.url = origin_ + wire(path);
            t.method = "PUT";
            t.body = jobs[next].text;
            setUp(slot->easy, t, {"Content-Type: text/vcard; charset=utf-8", condition(jobs[next].etag)},
                  {user_, password_, auth_, stop_, limits_, pin_});
            // Leads from a message of the multi handle back to the slot its transfer belongs to.
            curl_easy_setopt(slot->easy, CURLOPT_PRIVATE, slot);
            curl_multi_add_handle(multi, slot->easy);
            ++requests_;
            ++active;
            ++next;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        auto done = [&](Slot* slot, CURLcode rc) {
            // Comes before the transfer is destroyed below, as the handle points into its body and
            // header list until it is taken out.
            curl_multi_remove_handle(multi, slot->easy);
            DavError failure;
            if (finished(slot->easy, rc, *slot->transfer, failure)) {
                learnAuth(slot->easy);
                // The outcome stays open here; the job is sent again after the loop.
                if (transientStatus(slot->reply.status)) {
                    again.push_back(slot->job);
                } else {
                    PutOutcome& o = out[slot->job];
                    o.result = putResult(slot->reply, !jobs[slot->job].etag.empty(), o.etag, failure);
                }
            }
            // The first failure is the one reported. Later ones often follow from it, and after
            // Stop the remaining transfers fail in the same way.
            if (failure.kind != DavFailure::None && ok) {
                ok = false;
                error = failure;
            }
            slot->transfer.reset();
            idle.push_back(slot);
            --active;
        };
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Slot* slot = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
            // The result is passed by value: the message is no longer valid once done() has taken
            // the handle out.
            done(slot, msg->data.result);
        }
        // Comes after the finished messages have been read, so a write that has its answer is not
        // counted as late. An idle slot has no transfer and is passed over.
        for (Slot& slot : slots)
            if (slot.transfer && ((stop_ && stop_->load()) || slot.transfer->late(limits_)))
                done(&slot, stop_ && stop_->load() ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT);
        if (active > 0)
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // put() waits between its tries and sends one card at a time, which spares a server that just
    // said it was busy. It also needs multi_ for itself, so it has to come after the parallel
    // loop.
    for (size_t k : again) {
        if (!ok)
            break;
        out[k].result = put(jobs[k].href, jobs[k].text, jobs[k].etag, out[k].etag, error);
        ok = out[k].result != WriteResult::Failed;
    }
    return ok;
}

CardDavClient::WriteResult CardDavClient::remove(const std::string& href, const std::string& etag, DavError& error)
{
    // With an etag the card goes only if it still has that version; with an empty one it is
    // removed whatever its version.
    std::string path;
    if (!insideBook(href, path)) {
        error = foreignHref(href);
        return WriteResult::Failed;
    }
    Reply reply;
    std::vector<std::string> headers;
    if (!etag.empty())
        headers.push_back("If-Match: " + etag);
    if (!request("DELETE", origin_ + wire(path), {}, headers, reply, error))
        return WriteResult::Failed;
    if (reply.status == 412 && !etag.empty()) {
        // Some servers refuse a removal of a card already gone as not
        // matching its version: whether it is there tells which it is.
        Reply there;
        // Takes the error of this extra look, so that a failure in it does not reach the caller.
        // The answer is then Changed, as the 412 said.
        DavError quiet;
        if (propfind(origin_ + wire(path), 0, "<d:getetag/>", there, quiet) &&
            (there.status == 404 || there.status == 410))
            return WriteResult::Gone;
        return WriteResult::Changed;
    }
    if (reply.status == 412)
        return WriteResult::Changed;
    if (reply.status == 404 || reply.status == 410)
        return WriteResult::Gone;
    if (reply.status < 200 || reply.status > 299) {
        unexpected(reply.status, Asked::Remove, error);
        return WriteResult::Failed;
    }
    return WriteResult::Done;
}

// A CardDAV client (address books on a WebDAV server) over libcurl: finds
// the user's address books from a server's base address, lists and fetches
// cards, and writes them only when they are still as last seen.
//
// Whatever the server answers is outside input: replies are bounded in
// size, read by an XML parser that expands no entities of a document's own,
// and every card address must lie inside the address book; redirects to
// another host are refused, and only https is spoken except to this machine.
#pragma once

#include "bookserver.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Why a request failed, in the terms the user acts on.
enum class DavFailure {
    None,
    BadAddress,   // not an address the program will talk to
    NoServer,     // no such host, nothing listening, network down
    Certificate,  // the server's certificate is not trusted
    LoginRefused, // 401 or 403 on the address book
    NotCardDav,   // an answer, but no address book behind it
    Unsafe,       // the reply broke a rule: too large, a foreign address
    Server,       // any other unexpected status or unreadable reply
    Stopped,      // the user stopped the sync
    BookEmptied,  // every card the last sync knew is gone from the book at once
};

struct DavError {
    DavFailure kind = DavFailure::None;
    std::string message; // one sentence for the user
};

struct AddressBook {
    std::string url;
    std::string name; // its display name; may be empty
};

// A card's address inside the book (its path, in the one form of
// CardDavClient::canonicalHref) and its entity tag (quotes included, as the
// server gives it).
struct CardRef {
    std::string href;
    std::string etag;
    long long size = -1; // bytes, where the listing says
};

// How long and how much the client waits for and takes from a server. The
// totals hold for the client's whole life, which is one sync.
struct DavLimits {
    long connectMs = 15000;
    long requestMs = 60000;            // a request's deadline, before the time its size earns
    long slowestBytesPerSecond = 8000; // the deadline grows a second for each this many bytes moved
    long retryMs = 60000;              // how long a transient failure of one request is tried again
    long retryBudgetMs = 120000;       // all waiting for failed requests of the sync together
    size_t maxReply = size_t(64) << 20;
    size_t maxCard = size_t(8) << 20; // a larger card is skipped
    size_t batchBytes = size_t(16) << 20;
    long long maxTotalBytes = 1LL << 30; // of all replies
    long long maxEntries = 1000000;      // the entries of all replies
    int maxParts = 1000;                 // replies of one listing of changes
};

struct RemoteCard {
    std::string href, etag, text;
};

// What changed on the server since a sync token.
struct CollectionChanges {
    std::vector<CardRef> changed; // new or changed cards
    std::vector<std::string> removed;
    std::string token; // to pass next time
};

class CardDavClient : public BookServer {
public:
    CardDavClient(std::string user, std::string password);
    ~CardDavClient() override;
    CardDavClient(const CardDavClient&) = delete;
    CardDavClient& operator=(const CardDavClient&) = delete;

    // Set from any thread; the request under way ends with DavFailure::Stopped.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

    // Whether the program will speak to `url` at all: https, or http to this machine.
    static bool acceptableUrl(const std::string& url, DavError& error);
    // A typed address with its scheme: as typed when it has one, else http://
    // for this machine and https:// for any other; `assumed` then says which
    // was taken, in a sentence for the user (else it is emptied).
    static std::string completeAddress(const std::string& typed, std::string& assumed);
    // An address as it may be shown: without a user name or password in it.
    static std::string shownAddress(const std::string& url);
    // A card's address in one form whatever form a server wrote it in, so
    // that hrefs compare as strings: the path alone, percent-decoded (but
    // for a slash, percent sign or control character of a name), with its
    // dot segments resolved. The client encodes it again on the wire.
    static std::string canonicalHref(const std::string& href);

    void setLimits(const DavLimits& limits) { limits_ = limits; }
    const DavLimits& limits() const { return limits_; }

    // The certificate a server showed when the connection failed with
    // DavFailure::Certificate: its SHA-256 fingerprint (hex pairs split by
    // ':'), and the pin that trusts it (see setPinnedKey); empty when unknown.
    const std::string& certificateFingerprint() const { return fingerprint_; }
    const std::string& certificatePin() const { return offeredPin_; }
    // Trusts the server whose public key has this pin ("sha256//..."), as
    // the user accepted it, in place of a certificate authority; a server
    // with another key fails with DavFailure::Certificate. Empty: none.
    void setPinnedKey(const std::string& pin) { pin_ = pin; }

    // Whether the server refuses the sync-collection report; once seen, no
    // later sync asks it again. The caller keeps it with the sync state.
    bool syncReportUnsupported() const override { return noSyncReport_; }
    void setSyncReportUnsupported(bool unsupported) override { noSyncReport_ = unsupported; }

    // Cards that fetch() left out (too large, unreadable), each named once.
    std::vector<SkippedCard> skippedCards() const override { return skipped_; }

    // The address books reachable from `url`: the book itself, or through
    // the server's well-known address, the user's principal and its
    // address book home.
    bool discover(const std::string& url, std::vector<AddressBook>& books, DavError& error);

    // Chooses the book the calls below work on; false when it is no address book.
    bool open(const std::string& bookUrl, DavError& error) override;
    const std::string& bookUrl() const { return book_; }

    // Changes since `token` (all cards for an empty one). `invalidToken`
    // is set, and false returned, when the server no longer knows the
    // token or does not support the report; list() then tells all.
    bool changesSince(const std::string& token, CollectionChanges& out, bool& invalidToken, DavError& error) override;
    // Every card of the book with its entity tag.
    bool list(std::vector<CardRef>& out, DavError& error) override;
    // The cards at `hrefs`, with their entity tags; cards gone meanwhile are left out.
    bool fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error) override;

    // Writes a card: over the version `etag` only, or, with an empty `etag`,
    // only where no card is yet. Changed: the card is not as expected (412).
    // `newEtag` is empty when the server did not say.
    WriteResult put(const std::string& href, const std::string& text, const std::string& etag, std::string& newEtag,
                    DavError& error) override;
    // Removes the card if it is still version `etag`. Gone: it was already.
    WriteResult remove(const std::string& href, const std::string& etag, DavError& error) override;

    // Several writes as put() does each, sent over parallel connections.
    // False when a connection failed or the user stopped; the outcomes of
    // the writes that were done are given all the same (Failed for the rest).
    bool putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error) override;

    // A href for a new card of this book.
    std::string hrefFor(const std::string& name) const override;

    // Requests made so far, for the tests and benchmarks.
    long requests() const override { return requests_; }

    // A server's answer to one request.
    struct Reply;

private:
    bool attempt(const std::string& method, const std::string& url, const std::string& body,
                 const std::vector<std::string>& headers, Reply& reply, DavError& error, int& code);
    bool fetchBatch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error);
    bool counted(size_t entries, size_t bytes, DavError& error);
    void skip(const std::string& href, const std::string& reason);
    bool request(const std::string& method, const std::string& url, const std::string& body,
                 const std::vector<std::string>& headers, Reply& reply, DavError& error);
    bool propfind(const std::string& url, int depth, const std::string& props, Reply& reply, DavError& error);
    bool insideBook(const std::string& href, std::string& path) const;
    void learnAuth(void* handle); // the log-in scheme the server asked for, kept

    std::string user_, password_;
    std::string book_, bookPath_, origin_;
    void* curl_ = nullptr;
    void* multi_ = nullptr;
    std::vector<void*> writers_; // putMany's handles, kept so each keeps its log-in state
    DavLimits limits_;
    long retryUsedMs_ = 0;
    long long entries_ = 0, bytes_ = 0;
    std::string fingerprint_, offeredPin_, pin_;
    bool noSyncReport_ = false;
    std::vector<SkippedCard> skipped_;
    std::unordered_map<std::string, long long> sizes_; // cards' sizes, where a listing said
    const std::atomic<bool>* stop_ = nullptr;
    long requests_ = 0;
    long auth_ = 0; // the log-in schemes offered to the server (see learnAuth)
};

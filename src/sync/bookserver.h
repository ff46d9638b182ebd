// What the sync needs of an address book on a server: the CardDAV client
// speaks it over the network, and the tests drive the sync's rules through
// a book held in memory.
#pragma once

#include <string>
#include <vector>

// In carddav.h.
struct DavError;
struct CardRef;
struct RemoteCard;
struct CollectionChanges;

// A card left out of a sync, and why, in a sentence for the user.
struct SkippedCard {
    std::string href, reason;
};

class BookServer {
public:
    virtual ~BookServer() = default;

    // Chooses the book the calls below work on; false when it is no address book.
    virtual bool open(const std::string& bookUrl, DavError& error) = 0;

    // Changes since `token` (all cards for an empty one). `invalidToken`
    // is set, and false returned, when the server no longer knows the
    // token or does not support the report; list() then tells all.
    virtual bool changesSince(const std::string& token, CollectionChanges& out, bool& invalidToken,
                              DavError& error) = 0;
    // Every card of the book with its entity tag.
    virtual bool list(std::vector<CardRef>& out, DavError& error) = 0;
    // The cards at `hrefs`, with their entity tags; cards gone meanwhile are left out.
    virtual bool fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error) = 0;

    enum class WriteResult { Done, Changed, Gone, Failed };
    // Writes a card: over the version `etag` only, or, with an empty `etag`,
    // only where no card is yet. Changed: the card is not as expected (412).
    // `newEtag` is empty when the server did not say.
    virtual WriteResult put(const std::string& href, const std::string& text, const std::string& etag,
                            std::string& newEtag, DavError& error) = 0;
    // Removes the card if it is still version `etag`. Gone: it was already.
    virtual WriteResult remove(const std::string& href, const std::string& etag, DavError& error) = 0;

    // Several writes as put() does each. False when a connection failed or
    // the user stopped; the outcomes of the writes that were done are given
    // all the same (Failed for the rest).
    struct PutJob {
        std::string href, text, etag;
    };
    struct PutOutcome {
        WriteResult result = WriteResult::Failed;
        std::string etag;
    };
    virtual bool putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error) = 0;

    // A href for a new card of this book.
    virtual std::string hrefFor(const std::string& name) const = 0;

    // Requests made so far, for the tests and benchmarks.
    virtual long requests() const = 0;
    // Cards that fetch() left out (too large, unreadable), each named once.
    virtual std::vector<SkippedCard> skippedCards() const { return {}; }
    // Whether the server refuses the changes report, which is then not asked.
    virtual bool syncReportUnsupported() const { return false; }
    virtual void setSyncReportUnsupported(bool unsupported) { (void)unsupported; }
};

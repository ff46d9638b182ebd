// An address book held in memory, for the sync's rules without a network:
// entity tags change with every write, sync tokens name a point in the
// book's history (and are forgotten when the book is made again), and
// conditional writes and removals answer as a CardDAV server does.
#pragma once

#include "bookserver.h"
#include "carddav.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class MemoryBook : public BookServer {
public:
    static constexpr const char* url = "http://127.0.0.1:1/ana/contacts/";
    static constexpr const char* path = "/ana/contacts/";

    bool open(const std::string& bookUrl, DavError& error) override;
    bool changesSince(const std::string& token, CollectionChanges& out, bool& invalidToken, DavError& error) override;
    bool list(std::vector<CardRef>& out, DavError& error) override;
    bool fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error) override;
    WriteResult put(const std::string& href, const std::string& text, const std::string& etag, std::string& newEtag,
                    DavError& error) override;
    WriteResult remove(const std::string& href, const std::string& etag, DavError& error) override;
    bool putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error) override;
    std::string hrefFor(const std::string& name) const override { return path + name + ".vcf"; }
    long requests() const override { return requests_; }

    // What another client does, past the sync.
    void putThere(const std::string& href, const std::string& text);
    void removeThere(const std::string& href);
    // The book deleted and made again at the same address: empty, and every
    // token it gave is unknown.
    void makeAgain();
    // Texts by href.
    std::map<std::string, std::string> cards() const;

    // Called before each request with its method and href (empty for the
    // book itself): lets a test change the book in the middle of a sync.
    std::function<void(const std::string& method, const std::string& href)> beforeRequest;
    // From this request on (counted from 1), every request fails as if the
    // server had gone away; 0 for never.
    long failFrom = 0;
    // A server that gives no entity tag for a write.
    bool tagsOnWrite = true;
    // A server without the sync-collection report (it refuses it, as 403).
    bool syncReport = true;

private:
    struct Card {
        std::string text, etag;
        long revision = 0;
    };
    bool begin(const char* method, const std::string& href, DavError& error);
    std::string token() const;
    void store(const std::string& href, const std::string& text);

    std::map<std::string, Card> cards_;
    std::map<std::string, long> removed_; // href: the revision of its removal
    long revision_ = 0, generation_ = 1, requests_ = 0;
};

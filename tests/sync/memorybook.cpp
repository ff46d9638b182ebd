/*
 * Answers the sync's requests from two maps, the cards held and the hrefs removed, with each entry
 * stamped by the revision of its last change. A request first passes begin(), which counts it,
 * lets the test's hook change the book and may fail it, so the maps are read only after that.
 * Writes by the sync and by the test both end in store() and removeThere(), and so move the same
 * revision, from which tokens and entity tags are made.
 */
#include "memorybook.h"

bool MemoryBook::begin(const char* method, const std::string& href, DavError& error)
{
    ++requests_;
    if (beforeRequest)
        beforeRequest(method, href);
    // With failFrom at 3, requests 1 and 2 are answered and the third and later ones fail. The
    // hook has already run for a request that fails here.
    if (failFrom > 0 && requests_ >= failFrom) {
        error = {DavFailure::NoServer, "The server went away."};
        return false;
    }
    return true;
}

std::string MemoryBook::token() const { return "mem:" + std::to_string(generation_) + ":" + std::to_string(revision_); }

void MemoryBook::store(const std::string& href, const std::string& text)
{
    Card& c = cards_[href];
    c.text = text;
    c.revision = ++revision_;
    c.etag = "\"" + std::to_string(generation_) + "-" + std::to_string(revision_) + "\"";
    // A card stored again must not be reported as both changed and removed.
    removed_.erase(href);
}

bool MemoryBook::open(const std::string& bookUrl, DavError& error)
{
    if (!begin("PROPFIND", "", error))
        return false;
    if (bookUrl != url) {
        error = {DavFailure::NotCardDav, "There is no address book at " + bookUrl + "."};
        return false;
    }
    return true;
}

bool MemoryBook::changesSince(const std::string& from, CollectionChanges& out, bool& invalidToken, DavError& error)
{
    invalidToken = false;
    out = CollectionChanges();
    if (!begin("REPORT", "", error))
        return false;
    // A refusal is told by invalidToken alone, with the error left as it was.
    if (!syncReport) {
        invalidToken = true;
        return false;
    }
    long since = 0;
    if (!from.empty()) {
        const std::string mine = "mem:" + std::to_string(generation_) + ":";
        // In generation 2 the token "mem:1:7" does not begin with "mem:2:" and is refused, as is
        // one whose revision is still to come.
        if (from.compare(0, mine.size(), mine) != 0 || std::stol(from.substr(mine.size())) > revision_) {
            invalidToken = true;
            return false;
        }
        since = std::stol(from.substr(mine.size()));
    }
    for (const auto& [href, card] : cards_)
        if (card.revision > since)
            out.changed.push_back({href, card.etag});
    // A first sync knows no cards, so it is told of no removals.
    if (since > 0)
        for (const auto& [href, when] : removed_)
            if (when > since)
                out.removed.push_back(href);
    out.token = token();
    return true;
}

bool MemoryBook::list(std::vector<CardRef>& out, DavError& error)
{
    out.clear();
    if (!begin("PROPFIND", "", error))
        return false;
    for (const auto& [href, card] : cards_)
        out.push_back({href, card.etag});
    return true;
}

bool MemoryBook::fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out, DavError& error)
{
    out.clear();
    if (!begin("REPORT", "", error))
        return false;
    for (const std::string& href : hrefs) {
        // An unknown href is left out without an error, so the answer can be shorter than the
        // question.
        auto it = cards_.find(href);
        if (it != cards_.end())
            out.push_back({href, it->second.etag, it->second.text});
    }
    return true;
}

BookServer::WriteResult MemoryBook::put(const std::string& href, const std::string& text, const std::string& etag,
                                        std::string& newEtag, DavError& error)
{
    newEtag.clear();
    if (!begin("PUT", href, error))
        return WriteResult::Failed;
    auto it = cards_.find(href);
    // An empty tag means a new card, which must not be there yet; a tag means replacing exactly
    // that version.
    if (etag.empty() && it != cards_.end())
        return WriteResult::Changed;
    if (!etag.empty() && it == cards_.end())
        return WriteResult::Gone;
    if (!etag.empty() && it->second.etag != etag)
        return WriteResult::Changed;
    store(href, text);
    // Looked up again, as the iterator is still end() when the card is new.
    if (tagsOnWrite)
        newEtag = cards_[href].etag;
    return WriteResult::Done;
}

BookServer::WriteResult MemoryBook::remove(const std::string& href, const std::string& etag, DavError& error)
{
    if (!begin("DELETE", href, error))
        return WriteResult::Failed;
    auto it = cards_.find(href);
    if (it == cards_.end())
        return WriteResult::Gone;
    // Here an empty tag removes whatever version is there.
    if (!etag.empty() && it->second.etag != etag)
        return WriteResult::Changed;
    removeThere(href);
    return WriteResult::Done;
}

bool MemoryBook::putMany(const std::vector<PutJob>& jobs, std::vector<PutOutcome>& out, DavError& error)
{
    out.assign(jobs.size(), PutOutcome());
    for (size_t i = 0; i < jobs.size(); ++i) {
        out[i].result = put(jobs[i].href, jobs[i].text, jobs[i].etag, out[i].etag, error);
        // Only a failed request ends the run; a job answered Changed or Gone does not hold up the
        // next. Jobs after a failure keep their default outcome.
        if (out[i].result == WriteResult::Failed)
            return false;
    }
    return true;
}

void MemoryBook::putThere(const std::string& href, const std::string& text) { store(href, text); }

void MemoryBook::removeThere(const std::string& href)
{
    // An unknown href does not move the revision.
    if (cards_.erase(href))
        removed_[href] = ++revision_;
}

void MemoryBook::makeAgain()
{
    cards_.clear();
    removed_.clear();
    // The revision runs on; the new generation alone makes the old tokens unknown.
    ++generation_;
}

std::map<std::string, std::string> MemoryBook::cards() const
{
    std::map<std::string, std::string> out;
    for (const auto& [href, card] : cards_)
        out[href] = card.text;
    return out;
}

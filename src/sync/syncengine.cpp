#include "syncengine.h"

#include "Person.h"
#include "card.h"
#include "contactfile.h"
#include "safefile.h"
#include "vcardio.h"

#include <wx/intl.h>
#include <wx/numformatter.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::string recordOf(const Person& p)
{
    std::string out;
    appendRecord(out, p);
    return out;
}

std::string nameOf(const Person& p)
{
    std::string name(p.text(Person::Fname));
    if (!p.text(Person::Lname).empty())
        name += (name.empty() ? "" : " ") + std::string(p.text(Person::Lname));
    return name;
}

} // namespace

SyncSession::SyncSession(SyncState& state, std::string_view fileBytes, std::vector<Person*>& records)
    : state_(state), records_(&records)
{
    const bool trusted = isContactFileHash(state.fileHash, fileBytes);
    const size_t n = state.entries.size();
    constexpr size_t none = static_cast<size_t>(-1);
    // The cards by the contact each was last saved as; cards of equal
    // contacts chained in their order, so the first contact of a kind takes
    // the first card of that kind.
    std::unordered_map<std::string_view, size_t> first;
    first.reserve(n);
    std::vector<size_t> next(n, none);
    for (size_t i = n; i-- > 0;) {
        SyncEntry& e = state.entries[i];
        // Only a file this program wrote tells what the user removed.
        if (!trusted)
            e.removedHere = false;
        if (e.removedHere)
            continue;
        auto [it, fresh] = first.emplace(e.localRecord, i);
        if (!fresh) {
            next[i] = it->second;
            it->second = i;
        }
    }
    bound_.assign(n, nullptr);
    std::string record;
    for (Person* p : *records_) {
        record.clear();
        appendRecord(record, *p);
        auto found = first.find(record);
        if (found == first.end() || found->second == none)
            continue;
        const SyncEntry& e = state.entries[found->second];
        // Saved with details, read back with none: the file could not hold
        // them (a format or a program that knows the fields alone). They
        // are the user's still, and the server's card must not lose them.
        ContactDetails details;
        if (!p->details() && !e.details.local().empty() && detailsOfKey(e.details.local(), details))
            p->setDetails(ContactDetailsPtr(new ContactDetails(std::move(details))));
        bound_[found->second] = p;
        found->second = next[found->second];
    }
}

void SyncSession::noteSaved(std::string_view fileBytes)
{
    // Sorted pointers: a hash set's node per contact cost more than the rest.
    std::vector<const Person*> live(records_->begin(), records_->end());
    std::sort(live.begin(), live.end());
    std::string record;
    for (size_t i = 0; i < bound_.size(); ++i) {
        if (!bound_[i])
            continue;
        if (std::binary_search(live.begin(), live.end(), bound_[i])) {
            record.clear();
            appendRecord(record, *bound_[i]);
            if (record != state_.entries[i].localRecord)
                state_.entries[i].localRecord = record;
            state_.entries[i].details.setLocal(detailsKey(*bound_[i]));
        } else {
            state_.entries[i].removedHere = true;
            bound_[i] = nullptr;
        }
    }
    state_.fileHash = contactFileHash(fileBytes);
}

bool SyncSession::saveInStep(const wxString& path, std::string_view fileBytes, const wxString& statePath,
                             wxString& error)
{
    noteSaved(fileBytes);
    wxString why;
    if (!saveSyncState(statePath, state_, why)) {
        error = wxString::Format(_("The sync state could not be written to %s (%s), so the contact file was not saved "
                                   "either: the contacts removed here would come back at the next sync."),
                                 statePath, why);
        return false;
    }
    // A file that then fails to be written leaves a state that names other
    // bytes: the next sync trusts it with no removal, and loses nothing.
    if (!writeFileAtomically(path, fileBytes, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

struct SyncSession::Run {
    SyncSession& s;
    BookServer& client;
    SyncSummary sum;
    std::vector<bool> dead, handled;
    std::unordered_set<const Person*> bound, removed;
    std::unordered_map<std::string, std::vector<Person*>> free; // unbound contacts by content
    std::unordered_map<std::string, size_t> byHref;
    std::vector<size_t> refetch; // entries whose new tag the server did not give
    std::unique_ptr<ProgressLoop> loop;
    long long done = 0;
    long long received = 0, receiveTotal = 0, sent = 0, sendTotal = 0;
    bool created = false; // a card was made on the server by this sync (or found made by an earlier one)
    // Contacts got the details their cards held hidden.
    bool detailsAdded = false;

    Run(SyncSession& session, BookServer& c) : s(session), client(c) {}
    SyncState& state() { return s.state_; }
    std::vector<Person*>& records() { return *s.records_; }
    SyncEntry& entry(size_t i) { return s.state_.entries[i]; }

    bool fail(const DavError& error)
    {
        sum.ok = false;
        sum.stopped = error.kind == DavFailure::Stopped;
        sum.error = error;
        return false;
    }
    // After a card taken from the server, or a contact sent to it: says
    // so, then steps.
    bool stepReceived()
    {
        ++received;
        if (loop && loop->shown())
            loop->say(wxString::Format(_("Receiving %s of %s contacts..."), counted(received),
                                       counted(std::max(received, receiveTotal))));
        return step();
    }
    bool stepSent()
    {
        ++sent;
        if (loop && loop->shown())
            loop->say(wxString::Format(_("Sending %s of %s contacts..."), counted(sent),
                                       counted(std::max(sent, sendTotal))));
        return step();
    }
    static wxString counted(long long n)
    {
        return wxNumberFormatter::ToString(static_cast<long>(n), wxNumberFormatter::Style_WithThousandsSep);
    }

    // After each step; false when the user asked to stop.
    bool step()
    {
        if (loop && loop->done(done++)) {
            sum.stopped = true;
            return false;
        }
        return true;
    }

    size_t addEntry(SyncEntry e, Person* p)
    {
        state().entries.push_back(std::move(e));
        s.bound_.push_back(p);
        dead.push_back(false);
        handled.push_back(true);
        byHref[state().entries.back().href] = state().entries.size() - 1;
        if (p)
            bound.insert(p);
        return state().entries.size() - 1;
    }
    void bind(size_t i, Person* p)
    {
        s.bound_[i] = p;
        bound.insert(p);
        entry(i).syncedRecord = entry(i).localRecord = recordOf(*p);
        const std::string key = detailsKey(*p);
        entry(i).details.set(key, key);
    }
    // Whether the contact of entry i changed here since the last sync.
    bool changedHere(size_t i)
    {
        const Person& mine = *s.bound_[i];
        return recordOf(mine) != entry(i).syncedRecord || detailsKey(mine) != entry(i).details.synced();
    }
    void drop(size_t i)
    {
        if (s.bound_[i])
            bound.erase(s.bound_[i]);
        s.bound_[i] = nullptr;
        dead[i] = true;
    }
    // An unbound contact of the same content as `p`, taken; or null.
    Person* takeFree(const Person& p)
    {
        auto found = free.find(contentKey(p));
        while (found != free.end() && !found->second.empty()) {
            Person* q = found->second.back();
            found->second.pop_back();
            if (!bound.count(q) && !removed.count(q))
                return q;
        }
        return nullptr;
    }
    Person* addLocal(const Person& p)
    {
        auto* n = new Person(p);
        records().push_back(n);
        return n;
    }

    // The server's card `text` for entry i (bound or not), with the local
    // contact changed since the last sync or not.
    void takeRemote(size_t i, const std::string& etag, const std::string& text)
    {
        SyncEntry& e = entry(i);
        Person remote;
        std::string uid;
        if (!contactOfServerCard(text, remote, &uid)) {
            sum.unreadable.push_back(e.href);
            return;
        }
        Person* mine = s.bound_[i];
        if (!mine) {
            // Removed here but changed there: the server's version is kept.
            if (e.removedHere)
                sum.restored.push_back(nameOf(remote));
            // Not known here (a first sync, a lost state, a file changed
            // elsewhere): the same contact here, or a new one.
            mine = takeFree(remote);
            if (!mine) {
                mine = addLocal(remote);
                ++sum.addedHere;
            }
            e.removedHere = false;
        } else if (changedHere(i) && !sameContact(*mine, remote)) {
            // Changed on both sides: the server's version here, and the local
            // one beside it, to be sent as a new card.
            Person* copy = addLocal(*mine);
            sum.conflicts.push_back(nameOf(*copy));
            *mine = remote;
            ++sum.changedHere;
        } else if (!sameContact(*mine, remote)) {
            *mine = remote;
            ++sum.changedHere;
        }
        e.etag = etag;
        e.serverText = text;
        e.uid = std::move(uid);
        bind(i, mine);
    }

    bool fetchOne(const std::string& href, RemoteCard& out, bool& gone)
    {
        std::vector<RemoteCard> got;
        DavError error;
        if (!client.fetch({href}, got, error))
            return fail(error);
        gone = got.empty();
        if (!gone)
            out = std::move(got.front());
        return true;
    }

    void added(const std::string& href, const std::string& etag, const std::string& uid, const std::string& text,
               Person* p)
    {
        SyncEntry e;
        e.href = href;
        e.etag = etag;
        e.uid = uid;
        e.serverText = text;
        const size_t i = addEntry(std::move(e), nullptr);
        bind(i, p);
        if (etag.empty())
            refetch.push_back(i);
        ++sum.addedThere;
        created = true;
    }

    // A new card whose place was taken: by this very contact, written by an
    // interrupted sync, or by another card, when a new name is tried.
    bool uploadOne(Person* p, const std::string& record, std::string uid)
    {
        DavError error;
        for (int attempt = 0;; ++attempt) {
            const std::string href = client.hrefFor(uid);
            const std::string text = newCard(*p, uid);
            std::string etag;
            const auto result = client.put(href, text, "", etag, error);
            if (result == BookServer::WriteResult::Failed)
                return fail(error);
            if (result == BookServer::WriteResult::Done) {
                added(href, etag, uid, text, p);
                return true;
            }
            RemoteCard card;
            bool vanished = false;
            if (!fetchOne(href, card, vanished))
                return false;
            Person there;
            if (!vanished && contactOfServerCard(card.text, there) && contentKey(there) == contentKeyAsSent(*p) &&
                !byHref.count(card.href)) {
                SyncEntry e;
                e.href = href;
                e.etag = card.etag;
                e.uid = uid;
                e.serverText = card.text;
                bind(addEntry(std::move(e), nullptr), p);
                created = true;
                return true;
            }
            if (attempt == 3)
                return fail({DavFailure::Server, std::string(wxString::Format(_("The server refuses new cards at %s."),
                                                                              wxString::FromUTF8(href))
                                                                 .utf8_str())});
            uid = "dorvane-" + fingerprint(record + "#" + href + std::to_string(attempt));
        }
    }

    // What the server holds now against the state.
    struct Listing {
        std::vector<CardRef> changed; // new or changed since the state
        std::vector<std::string> gone;
        std::string token;
        bool full = true;            // every card listed, no token used
        bool tokenForgotten = false; // the state's token, unknown to the server
        size_t listed = 0;           // cards the full listing named
    };

    bool run(ProgressView* progress)
    {
        DavError error;
        if (!client.open(state().book, error))
            return fail(error);
        takeStock();
        Listing l;
        if (!listChanges(l) || bookEmptied(l))
            return false;
        startProgress(progress, l);
        if (!takeRemovalsThere(l.gone) || !takeChangesThere(l.changed) || !sendChangesHere() || !sendNewContacts() ||
            !refetchTags())
            return false;
        // Only a sync done to its end moves the token on: after an
        // interruption the next one sees the same changes again and finds
        // them done.
        state().token = l.token;
        if (!l.token.empty() && created)
            moveTokenPastOwnWrites();
        return true;
    }

    // Which contacts the state's cards hold, and which no card holds yet.
    void takeStock()
    {
        for (size_t i = 0; i < state().entries.size(); ++i)
            byHref[entry(i).href] = i;
        dead.assign(state().entries.size(), false);
        handled.assign(state().entries.size(), false);
        for (size_t i = 0; i < s.bound_.size(); ++i)
            if (s.bound_[i])
                bound.insert(s.bound_[i]);
        showHiddenProperties();
        for (auto it = records().rbegin(); it != records().rend(); ++it)
            if (!bound.count(*it))
                free[contentKeyAsSent(**it)].push_back(*it);
    }

    // A state of a version that kept the cards' other properties hidden on
    // the server: its contacts get them as details, as if just taken, so
    // that they are shown, and so that a later edit here, which now writes
    // the details back, does not remove them there.
    void showHiddenProperties()
    {
        if (state().detailsShown)
            return;
        state().detailsShown = true;
        for (size_t i = 0; i < s.bound_.size(); ++i) {
            Person* mine = s.bound_[i];
            if (!mine || mine->details())
                continue;
            SyncEntry& e = entry(i);
            const ServerCard card(e.serverText);
            Person there;
            if (!contactOfCard(e.serverText, there))
                continue;
            ContactDetails details = detailsOfCard(card, there);
            if (details.empty())
                continue;
            mine->setDetails(ContactDetailsPtr(new ContactDetails(std::move(details))));
            const std::string key = detailsKey(*mine);
            e.details.set(key, key);
            detailsAdded = true;
        }
    }

    // What changed on the server: since the last token where the server
    // keeps one, otherwise by comparing every card's tag.
    bool listChanges(Listing& l)
    {
        DavError error;
        CollectionChanges changes;
        bool invalid = false;
        if (!state().token.empty() && client.changesSince(state().token, changes, invalid, error)) {
            l.full = false;
            l.changed = std::move(changes.changed);
            l.gone = std::move(changes.removed);
            l.token = changes.token;
        } else if (error.kind != DavFailure::None) {
            return fail(error);
        } else if (client.changesSince("", changes, invalid, error)) {
            l.changed = std::move(changes.changed);
            l.token = changes.token;
        } else if (error.kind != DavFailure::None || !client.list(l.changed, error)) {
            return fail(error);
        }
        if (l.full) {
            l.tokenForgotten = !state().token.empty();
            l.listed = l.changed.size();
            std::unordered_set<std::string> listed;
            for (const CardRef& r : l.changed)
                listed.insert(r.href);
            for (const SyncEntry& e : state().entries)
                if (!listed.count(e.href))
                    l.gone.push_back(e.href);
        }
        l.changed.erase(std::remove_if(l.changed.begin(), l.changed.end(),
                                       [&](const CardRef& r) {
                                           auto it = byHref.find(r.href);
                                           return it != byHref.end() && entry(it->second).etag == r.etag;
                                       }),
                        l.changed.end());
        return true;
    }

    // A book deleted and made again at its address, or emptied by a restore
    // that lost its data, looks as if every card had been removed there at
    // once: nothing is removed here on that, and the user is asked. A single
    // card gone is an ordinary removal, unless the server forgot the token
    // and lists nothing at all.
    bool bookEmptied(const Listing& l)
    {
        const size_t known = state().entries.size();
        if (known == 0 || (known < 2 && !(l.tokenForgotten && l.listed == 0)))
            return false;
        std::unordered_set<std::string_view> gone(l.gone.begin(), l.gone.end());
        size_t here = 0;
        for (size_t i = 0; i < known; ++i) {
            if (!gone.count(entry(i).href))
                return false;
            here += s.bound_[i] != nullptr;
        }
        if (here == 0)
            return false;
        fail({DavFailure::BookEmptied,
              std::string(wxString::Format(_("The address book holds none of the cards of the last sync (%zu): it "
                                             "was emptied or made again. Nothing was removed here, and the "
                                             "contacts can be uploaded to it again."),
                                           known)
                              .utf8_str())});
        return true;
    }

    void startProgress(ProgressView* progress, const Listing& l)
    {
        long long localWork = 0;
        for (size_t i = 0; i < state().entries.size(); ++i)
            localWork += s.bound_[i] ? changedHere(i) : 1;
        receiveTotal = static_cast<long long>(l.changed.size());
        sendTotal = localWork + static_cast<long long>(records().size() - bound.size());
        loop = std::make_unique<ProgressLoop>(progress, _("Syncing with the server..."),
                                              static_cast<long long>(l.changed.size() + l.gone.size()) + localWork +
                                                  static_cast<long long>(records().size() - bound.size()),
                                              200);
    }

    // Cards removed on the server go here too, unless changed here since.
    bool takeRemovalsThere(const std::vector<std::string>& gone)
    {
        for (const std::string& href : gone) {
            auto it = byHref.find(href);
            if (it == byHref.end() || dead[it->second])
                continue;
            const size_t i = it->second;
            handled[i] = true;
            Person* mine = s.bound_[i];
            if (mine && !changedHere(i)) {
                removed.insert(mine);
                ++sum.removedHere;
            } else if (mine) {
                // Kept, and sent again as a new card below.
                sum.keptChanged.push_back(nameOf(*mine));
            }
            drop(i);
            if (!step())
                return false;
        }
        return true;
    }

    // New and changed cards of the server.
    bool takeChangesThere(const std::vector<CardRef>& changed)
    {
        DavError error;
        std::vector<std::string> hrefs;
        for (const CardRef& r : changed)
            hrefs.push_back(r.href);
        for (size_t at = 0; at < hrefs.size(); at += 100) {
            const std::vector<std::string> part(hrefs.begin() + static_cast<long>(at),
                                                hrefs.begin() + static_cast<long>(std::min(hrefs.size(), at + 100)));
            std::vector<RemoteCard> cards;
            if (!client.fetch(part, cards, error))
                return fail(error);
            for (RemoteCard& card : cards) {
                auto it = byHref.find(card.href);
                size_t i;
                if (it == byHref.end() || dead[it->second]) {
                    SyncEntry e;
                    e.href = card.href;
                    i = addEntry(std::move(e), nullptr);
                } else {
                    i = it->second;
                }
                handled[i] = true;
                takeRemote(i, card.etag, card.text);
                if (!s.bound_[i])
                    dead[i] = true; // unreadable and new: nothing to keep
                if (!stepReceived())
                    return false;
            }
        }
        return true;
    }

    // Local changes and removals go to the server, each only over the
    // version last seen there.
    bool sendChangesHere()
    {
        DavError error;
        const size_t known = state().entries.size();
        for (size_t i = 0; i < known; ++i) {
            if (dead[i] || handled[i])
                continue;
            SyncEntry& e = entry(i);
            Person* mine = s.bound_[i];
            if (e.removedHere) {
                const auto result = client.remove(e.href, e.etag, error);
                if (result == BookServer::WriteResult::Failed)
                    return fail(error);
                if (result == BookServer::WriteResult::Changed) {
                    // Changed there meanwhile: the server's version comes back here.
                    RemoteCard card;
                    bool vanished = false;
                    if (!fetchOne(e.href, card, vanished))
                        return false;
                    if (!vanished) {
                        takeRemote(i, card.etag, card.text);
                        continue;
                    }
                } else if (result == BookServer::WriteResult::Done) {
                    ++sum.removedThere;
                }
                drop(i);
            } else if (!mine) {
                // A card whose contact is not known here: kept, and shown here.
                takeRemote(i, e.etag, std::string(e.serverText));
            } else if (changedHere(i)) {
                const std::string merged = mergeOwned(e.serverText, *mine);
                std::string etag;
                const auto result = client.put(e.href, merged, e.etag, etag, error);
                if (result == BookServer::WriteResult::Failed)
                    return fail(error);
                if (result == BookServer::WriteResult::Done) {
                    e.etag = etag;
                    e.serverText = merged;
                    e.syncedRecord = e.localRecord = recordOf(*mine);
                    const std::string key = detailsKey(*mine);
                    e.details.set(key, key);
                    if (etag.empty())
                        refetch.push_back(i);
                    ++sum.changedThere;
                } else {
                    RemoteCard card;
                    bool vanished = result == BookServer::WriteResult::Gone;
                    if (!vanished && !fetchOne(e.href, card, vanished))
                        return false;
                    if (vanished) {
                        // Removed there meanwhile: the contact goes as a new card.
                        sum.keptChanged.push_back(nameOf(*mine));
                        drop(i);
                    } else {
                        takeRemote(i, card.etag, card.text); // changed there meanwhile: both kept
                    }
                }
            }
            if (!stepSent())
                return false;
        }
        return true;
    }

    // Contacts that no card holds yet become new cards. The card's name
    // comes from its content, so a sync interrupted after the write finds
    // the card in its place the next time rather than writing a second one.
    bool sendNewContacts()
    {
        DavError error;
        std::unordered_map<std::string, int> seen;
        struct Pending {
            Person* p;
            std::string record, uid;
        };
        std::vector<Pending> pending;
        for (Person* p : records()) {
            if (bound.count(p) || removed.count(p))
                continue;
            std::string record = recordOf(*p);
            std::string uid = "dorvane-" + fingerprint(record + "#" + std::to_string(seen[record]++));
            pending.push_back({p, std::move(record), std::move(uid)});
        }
        // Sent in batches over parallel connections; each batch's writes are
        // recorded before the next, so a failure keeps what was done.
        constexpr size_t batch = 60;
        for (size_t at = 0; at < pending.size(); at += batch) {
            const size_t end = std::min(pending.size(), at + batch);
            std::vector<BookServer::PutJob> jobs;
            for (size_t k = at; k < end; ++k)
                jobs.push_back({client.hrefFor(pending[k].uid), newCard(*pending[k].p, pending[k].uid), ""});
            std::vector<BookServer::PutOutcome> outcomes;
            const bool sent = client.putMany(jobs, outcomes, error);
            for (size_t k = at; k < end; ++k) {
                const auto& o = outcomes[k - at];
                if (o.result == BookServer::WriteResult::Done)
                    added(jobs[k - at].href, o.etag, pending[k].uid, jobs[k - at].text, pending[k].p);
            }
            if (!sent)
                return fail(error);
            for (size_t k = at; k < end; ++k)
                if (outcomes[k - at].result != BookServer::WriteResult::Done &&
                    !uploadOne(pending[k].p, pending[k].record, pending[k].uid))
                    return false;
            for (size_t k = at; k < end; ++k)
                if (!stepSent())
                    return false;
        }
        return true;
    }

    // The cards whose new tag the server did not give with the write.
    bool refetchTags()
    {
        if (refetch.empty())
            return true;
        DavError error;
        std::vector<std::string> again;
        for (size_t i : refetch)
            again.push_back(entry(i).href);
        std::vector<RemoteCard> cards;
        if (!client.fetch(again, cards, error))
            return fail(error);
        for (RemoteCard& card : cards) {
            auto it = byHref.find(card.href);
            if (it != byHref.end()) {
                entry(it->second).etag = card.etag;
                entry(it->second).serverText = std::move(card.text);
            }
        }
        return true;
    }

    // The token was taken before this sync's own writes. Some servers do not
    // tell of a card made and removed after a token at all, so a card the
    // sync made and someone removed before the next sync would never be
    // reported gone. When nothing but the sync's own writes happened since,
    // the newer token is taken. Cards that were there before the token are
    // reported whatever happens to them, so a sync that only changed or
    // removed cards needs no second request.
    void moveTokenPastOwnWrites()
    {
        CollectionChanges since;
        bool invalid = false;
        DavError error;
        if (!client.changesSince(state().token, since, invalid, error))
            return;
        for (const CardRef& r : since.changed) {
            auto it = byHref.find(r.href);
            if (it == byHref.end() || dead[it->second] || entry(it->second).etag != r.etag)
                return;
        }
        for (const std::string& href : since.removed) {
            auto it = byHref.find(href);
            if (it != byHref.end() && !dead[it->second])
                return;
        }
        state().token = since.token;
    }

    // Puts the store and the state in order, whatever happened.
    void finish()
    {
        if (!removed.empty()) {
            auto& r = records();
            r.erase(std::remove_if(r.begin(), r.end(),
                                   [&](Person* p) {
                                       if (!removed.count(p))
                                           return false;
                                       delete p;
                                       return true;
                                   }),
                    r.end());
        }
        size_t kept = 0;
        for (size_t i = 0; i < state().entries.size(); ++i) {
            if (dead[i])
                continue;
            if (kept != i) {
                state().entries[kept] = std::move(state().entries[i]);
                s.bound_[kept] = s.bound_[i];
            }
            ++kept;
        }
        state().entries.resize(kept);
        s.bound_.resize(kept);
        if ((sum.storeChanged() || detailsAdded) && s.records_ == &People.records)
            People_markModified();
        sum.requests = client.requests();
        sum.skipped = client.skippedCards();
    }
};

SyncSummary SyncSession::run(BookServer& client, ProgressView* progress)
{
    // What the server was found not to do is not asked of it again.
    if (state_.noSyncReport)
        client.setSyncReportUnsupported(true);
    SyncSummary sum = runOnce(client, progress);
    // Asked for, an upload happens only to a book found emptied: on any
    // other a forgotten state would bring back what was removed here.
    if (std::exchange(uploadAgain_, false) && sum.error.kind == DavFailure::BookEmptied) {
        // As a first sync: matched by content, nothing removed on either side.
        state_.entries.clear();
        state_.token.clear();
        bound_.clear();
        sum = runOnce(client, progress);
    }
    state_.noSyncReport = client.syncReportUnsupported();
    return sum;
}

SyncSummary SyncSession::runOnce(BookServer& client, ProgressView* progress)
{
    Run r(*this, client);
    if (!r.run(progress) && r.sum.stopped && r.sum.error.kind == DavFailure::None)
        r.sum.error = {DavFailure::Stopped, std::string(_("The sync was stopped.").utf8_str())};
    if (r.sum.stopped)
        r.sum.ok = false;
    r.dead.resize(state_.entries.size(), false);
    r.finish();
    return r.sum;
}

wxString syncSummaryText(const SyncSummary& s)
{
    wxString text;
    if (s.stopped)
        text = _("The sync was stopped; what was done so far is kept on both sides.") + "\n";
    else if (!s.ok)
        text = wxString::Format(_("The sync failed: %s"), wxString::FromUTF8(s.error.message)) + "\n" +
               _("What was done so far is kept on both sides.") + "\n";
    else
        text = _("The sync is done.") + "\n";
    text += wxString::Format(_("Here: %lld added, %lld changed, %lld removed."), s.addedHere, s.changedHere,
                             s.removedHere) +
            "\n";
    text += wxString::Format(_("On the server: %lld added, %lld changed, %lld removed."), s.addedThere, s.changedThere,
                             s.removedThere) +
            "\n";
    // The names of the contacts of one kind, after the sentence that tells the kind.
    auto names = [&](const wxString& sentence, const std::vector<std::string>& list) {
        if (list.empty())
            return;
        text += sentence;
        for (size_t i = 0; i < list.size() && i < 20; ++i)
            text += (i ? ", " : " ") + wxString::FromUTF8(list[i]);
        text += list.size() > 20 ? ", ...\n" : "\n";
    };
    names(wxString::Format(_("Changed on both sides, kept twice (%zu):"), s.conflicts.size()), s.conflicts);
    names(wxString::Format(_("Changed here but removed on the server, kept here and sent again (%zu):"),
                           s.keptChanged.size()),
          s.keptChanged);
    names(wxString::Format(_("Removed here but changed on the server, brought back (%zu):"), s.restored.size()),
          s.restored);
    if (!s.unreadable.empty())
        text += wxString::Format(_("Cards that could not be read: %zu."), s.unreadable.size()) + "\n";
    for (size_t i = 0; i < s.skipped.size() && i < 20; ++i)
        text += wxString::Format(_("Left out: the card %s. %s"), wxString::FromUTF8(s.skipped[i].href),
                                 wxString::FromUTF8(s.skipped[i].reason)) +
                "\n";
    if (s.skipped.size() > 20)
        text += wxString::Format(wxPLURAL("Left out as well: %zu more card.", "Left out as well: %zu more cards.",
                                          s.skipped.size() - 20),
                                 s.skipped.size() - 20) +
                "\n";
    return text.Trim();
}

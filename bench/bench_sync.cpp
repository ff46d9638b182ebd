// The sync against a local Radicale (started here on 127.0.0.1, as the
// tests do): the first upload of N contacts beside a floor of the same PUTs
// sent with curl's multi interface over as many connections; a sync with
// nothing changed beside one bare sync-collection request; one change on
// either side beside the bare requests each needs; the program's own work
// around a sync (state read, tied, written). N is the first argument
// (10,000 unless given); `bench_sync N --own-work` measures only the last,
// and a first sync that takes N cards from a book held in memory (beside
// the reader's work on the same cards alone), without a server.
#include "bench_timing.h"
#include "card.h"
#include "carddav.h"
#include "contactfile.h"
#include "contacts_gen.h"
#include "memorybook.h"
#include "safefile.h"
#include "servers.h"
#include "syncengine.h"
#include "syncstate.h"
#include "vcardio.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: the PUTs alone, six at a time over kept-alive connections.
double floorUpload(const std::string& book, const std::vector<std::string>& cards, const TestServer& server)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easy(6);
    std::vector<curl_slist*> headers(6);
    std::vector<std::string> urls(6);
    std::vector<size_t> idle = {0, 1, 2, 3, 4, 5};
    for (size_t i = 0; i < easy.size(); ++i) {
        easy[i] = curl_easy_init();
        headers[i] = curl_slist_append(nullptr, "Content-Type: text/vcard; charset=utf-8");
        headers[i] = curl_slist_append(headers[i], "If-None-Match: *");
        headers[i] = curl_slist_append(headers[i], "Expect:");
    }
    const auto t0 = std::chrono::steady_clock::now();
    size_t next = 0, active = 0;
    while (next < cards.size() || active) {
        while (next < cards.size() && !idle.empty()) {
            const size_t i = idle.back();
            idle.pop_back();
            CURL* c = easy[i];
            curl_easy_reset(c);
            urls[i] = book + "floor-" + std::to_string(next) + ".vcf";
            curl_easy_setopt(c, CURLOPT_URL, urls[i].c_str());
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, cards[next].data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cards[next].size()));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers[i]);
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(c, CURLOPT_USERNAME, server.user().c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, server.password().c_str());
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(c, CURLOPT_PRIVATE, reinterpret_cast<void*>(i));
            curl_multi_add_handle(multi, c);
            ++next;
            ++active;
        }
        int running;
        curl_multi_perform(multi, &running);
        int left;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE)
                continue;
            void* p;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
            curl_multi_remove_handle(multi, m->easy_handle);
            idle.push_back(reinterpret_cast<size_t>(p));
            --active;
        }
        if (active)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    const double s = since(t0);
    for (size_t i = 0; i < easy.size(); ++i) {
        curl_easy_cleanup(easy[i]);
        curl_slist_free_all(headers[i]);
    }
    curl_multi_cleanup(multi);
    return s;
}

// The program's own work around a sync's requests, as `dorvane --sync` does
// it: the state read and tied to the contacts, the contact file and the
// state written crash-safe. Its floor: the contact file's save alone.
void ownWork(int n, SyncState& state, std::string& file, const std::string& dir)
{
    const wxString statePath = wxString::FromUTF8(dir + "/state.bin");
    const wxString contactPath = wxString::FromUTF8(dir + "/contacts.dvn");
    wxString why;
    saveSyncState(statePath, state, why);
    const Runs local = timeRuns(3, [&] {
        SyncState loaded;
        wxString err;
        loadSyncState(statePath, loaded, err);
        SyncSession tied(loaded, file);
        std::string out;
        writeContacts(out);
        writeFileAtomically(contactPath, out, err);
        tied.noteSaved(out);
        saveSyncState(statePath, loaded, err);
    });
    // The same with one contact edited before the save, so that the state
    // is written again and not only found unchanged on disk.
    int edits = 0;
    const Runs edited = timeRuns(3, [&] {
        SyncState loaded;
        wxString err;
        loadSyncState(statePath, loaded, err);
        SyncSession tied(loaded, file);
        People.records[n / 2]->setText(Person::Notes, "edited " + std::to_string(++edits));
        std::string out;
        writeContacts(out);
        writeFileAtomically(contactPath, out, err);
        tied.noteSaved(out);
        saveSyncState(statePath, loaded, err);
        file = out;
    });
    const Runs save = timeRuns(3, [&] {
        std::string out;
        wxString err;
        writeContacts(out);
        writeFileAtomically(contactPath, out, err);
    });
    report("state read, tied and written", n, local, save, 2);
    report("  the same, one contact edited", n, edited, save, 2);
}

// A first sync into an empty store of a book of N cards, held in memory:
// the sync's own work on each card taken. Its floor: the reader on the
// same cards alone.
void takenIn(int n)
{
    fillStore(n);
    MemoryBook book;
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        texts.push_back(newCard(*People.records[i], "mem-" + std::to_string(i)));
        book.putThere(std::string(MemoryBook::path) + "mem-" + std::to_string(i) + ".vcf", texts.back());
    }
    const Runs taken = timeRuns(3, [&] {
        std::vector<Person*> records;
        SyncState state;
        state.book = MemoryBook::url;
        SyncSession session(state, "", records);
        const SyncSummary s = session.run(book);
        if (!s.ok || s.addedHere != n)
            std::fprintf(stderr, "bench_sync: the sync from memory failed\n");
        for (Person* p : records)
            delete p;
    });
    const Runs read = timeRuns(3, [&] {
        Person p;
        for (const std::string& t : texts)
            contactOfCard(t, p);
    });
    report("cards taken from memory", n, taken, read, 0);
}

// The same without a server, on the state a sync of N generated contacts
// leaves: a quick look at 10,000 where an upload to Radicale takes an hour.
int ownWorkOnly(int n, const std::string& dir)
{
    fillStore(n);
    std::string file;
    writeContacts(file);
    SyncState state;
    state.book = "http://127.0.0.1:5232/ana/book/";
    state.token = "http://127.0.0.1:5232/ns/sync/" + std::string(64, '7');
    for (int i = 0; i < n; ++i) {
        SyncEntry e;
        e.uid = "dorvane-" + fingerprint(std::to_string(i));
        e.href = "/ana/book/" + e.uid + ".vcf";
        e.etag = "\"" + fingerprint(e.href) + fingerprint(e.uid) + "\"";
        e.serverText = newCard(*People.records[i], e.uid);
        appendRecord(e.syncedRecord, *People.records[i]);
        e.localRecord = e.syncedRecord;
        state.entries.push_back(std::move(e));
    }
    {
        SyncSession tie(state, file);
        tie.noteSaved(file);
    }
    ownWork(n, state, file, dir);
    takenIn(n);
    return std::system(("rm -rf '" + dir + "'").c_str()) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    char tmpl[] = "/tmp/dorvane-bench-sync-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    if (argc > 2 && std::string(argv[2]) == "--own-work")
        return ownWorkOnly(n, dir);
    TestServer server(ServerKind::Radicale);
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "bench_sync: %s\n", why.c_str());
        return 1;
    }
    const std::string floorBook = server.base() + "ana/floor/";
    http("MKCOL", floorBook,
         "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
         "<resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>");

    fillStore(n);
    std::vector<std::string> cards;
    for (int i = 0; i < n; ++i)
        cards.push_back(newCard(*People.records[i], "floor-" + std::to_string(i)));
    const double floor = floorUpload(floorBook, cards, server);

    SyncState state;
    state.book = server.book();
    std::string file;
    writeContacts(file);
    auto t0 = std::chrono::steady_clock::now();
    SyncSession first(state, file);
    CardDavClient client(server.user(), server.password());
    SyncSummary s = first.run(client);
    const double upload = since(t0);
    if (!s.ok || s.addedThere != n) {
        std::fprintf(stderr, "bench_sync: the first sync failed: %s\n", s.error.message.c_str());
        return 1;
    }
    report("first upload", n, upload, floor, 1.5);
    writeContacts(file);
    first.noteSaved(file);

    // Nothing changed: the session made from the saved file, as at a new start.
    const Runs bare = timeRuns(3, [&] {
        CardDavClient c(server.user(), server.password());
        DavError e;
        CollectionChanges changes;
        bool invalid;
        c.open(server.book(), e);
        c.changesSince(state.token, changes, invalid, e);
    });
    long requests = 0;
    const Runs unchanged = timeRuns(3, [&] {
        SyncSession again(state, file);
        CardDavClient c(server.user(), server.password());
        const SyncSummary r = again.run(c);
        requests = r.requests;
    });
    report("sync, nothing changed", n, unchanged, bare, 0);
    std::printf("%-34s %7d  %ld requests, %.0f ms (target under 200 ms)\n", "  of which", n, requests,
                unchanged.min() * 1e3);

    // One change here, then one there.
    SyncSession session(state, file);
    People.records[n / 2]->setText(Person::Notes, "changed here");
    writeContacts(file);
    session.noteSaved(file);
    const std::string tokenBefore = state.token;
    t0 = std::chrono::steady_clock::now();
    {
        CardDavClient c(server.user(), server.password());
        s = session.run(c);
    }
    const double here = since(t0);
    // Its floor: the requests it needs, alone: the book, the changes there
    // (Radicale's answer grows with the book), the one write.
    t0 = std::chrono::steady_clock::now();
    {
        CardDavClient c(server.user(), server.password());
        DavError err;
        CollectionChanges changes;
        bool invalid;
        c.open(server.book(), err);
        c.changesSince(tokenBefore, changes, invalid, err);
    }
    http("PUT", floorBook + "floor-0.vcf", cards[0], {"Content-Type: text/vcard"});
    report("sync, one change here", n, here, since(t0), 0);
    std::printf("%-34s %7d  %.0f ms, %lld written, %ld requests (target under 100 ms)\n", "  of which", n, here * 1e3,
                s.changedThere, s.requests);
    const SyncEntry& e = state.entries[state.entries.size() / 3];
    Person p;
    contactOfCard(e.serverText, p);
    p.setText(Person::Notes, "changed there");
    http("PUT", server.base() + e.href.substr(1), mergeOwned(e.serverText, p), {"Content-Type: text/vcard"});
    t0 = std::chrono::steady_clock::now();
    {
        CardDavClient c(server.user(), server.password());
        s = session.run(c);
    }
    const double there = since(t0);
    // Its floor: the changes asked for and the one card fetched, alone.
    const std::string token = state.token;
    t0 = std::chrono::steady_clock::now();
    {
        CardDavClient c(server.user(), server.password());
        DavError err;
        CollectionChanges changes;
        bool invalid;
        std::vector<RemoteCard> got;
        c.open(server.book(), err);
        c.changesSince(token, changes, invalid, err);
        c.fetch({e.href}, got, err);
    }
    report("sync, one change there", n, there, since(t0), 0);
    std::printf("%-34s %7d  %.0f ms, %lld taken, %ld requests (target under 100 ms)\n", "  of which", n, there * 1e3,
                s.changedHere, s.requests);

    ownWork(n, state, file, dir);
    server.stop();
    return std::system(("rm -rf '" + dir + "'").c_str()) == 0 ? 0 : 1;
}

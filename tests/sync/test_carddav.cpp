// The CardDAV client against real servers on 127.0.0.1, and against
// replies that break the rules.
#include "Person.h"
#include "carddav.h"
#include "servers.h"
#include "syncengine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string card(const std::string& uid, const std::string& name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + name + ";;;;\r\nFN:" + name +
           "\r\nX-PHONE-OWN:keep me\r\nEND:VCARD\r\n";
}

class DavServer : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>(GetParam());
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<TestServer> server;
};

TEST_P(DavServer, FindsTheAddressBookFromTheBaseAddress)
{
    CardDavClient client(server->user(), server->password());
    std::vector<AddressBook> books;
    DavError error;
    for (const std::string& from : {server->base(), server->book()}) {
        ASSERT_TRUE(client.discover(from, books, error)) << from << ": " << error.message;
        ASSERT_EQ(books.size(), 1u) << from;
        EXPECT_EQ(books[0].url, server->book());
    }
    EXPECT_TRUE(client.open(books[0].url, error)) << error.message;
    // A folder that is no address book is told apart.
    EXPECT_FALSE(client.open(server->base(), error));
    EXPECT_EQ(error.kind, DavFailure::NotCardDav);
}

TEST_P(DavServer, WritesOnlyOverTheVersionLastSeen)
{
    CardDavClient client(server->user(), server->password());
    DavError error;
    ASSERT_TRUE(client.open(server->book(), error)) << error.message;
    const std::string href = client.hrefFor("one");
    std::string etag, etag2, unused;
    using W = CardDavClient::WriteResult;

    // New cards only where there is none.
    ASSERT_EQ(client.put(href, card("one", "First"), "", etag, error), W::Done) << error.message;
    EXPECT_EQ(client.put(href, card("one", "Again"), "", unused, error), W::Changed);

    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch({href}, got, error)) << error.message;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].text.find("X-PHONE-OWN:keep me"), std::string::npos);
    if (etag.empty())
        etag = got[0].etag;
    EXPECT_EQ(got[0].etag, etag);

    // Someone else changes it: a write or removal over the old version is refused.
    const HttpReply other =
        http("PUT", server->base() + href.substr(1), card("one", "Phone"), {"Content-Type: text/vcard"});
    ASSERT_LT(other.status, 300);
    EXPECT_EQ(client.put(href, card("one", "Mine"), etag, unused, error), W::Changed);
    EXPECT_EQ(client.remove(href, etag, error), W::Changed);
    ASSERT_TRUE(client.fetch({href}, got, error));
    EXPECT_NE(got[0].text.find("Phone"), std::string::npos);

    EXPECT_EQ(client.put(href, card("one", "Mine"), got[0].etag, etag2, error), W::Done) << error.message;
    ASSERT_TRUE(client.fetch({href}, got, error));
    EXPECT_EQ(client.remove(href, got[0].etag, error), W::Done) << error.message;
    EXPECT_EQ(client.remove(href, got[0].etag, error), W::Gone);
    ASSERT_TRUE(client.fetch({href}, got, error));
    EXPECT_TRUE(got.empty());
}

TEST_P(DavServer, ListsChangesSinceATokenAndEverythingWithout)
{
    if (!server->reportsChanges())
        GTEST_SKIP() << server->name() << " has no sync-collection report";
    CardDavClient client(server->user(), server->password());
    DavError error;
    ASSERT_TRUE(client.open(server->book(), error)) << error.message;
    std::string etag;
    for (const char* uid : {"a", "b", "c"})
        ASSERT_EQ(client.put(client.hrefFor(uid), card(uid, uid), "", etag, error), CardDavClient::WriteResult::Done);

    CollectionChanges all;
    bool invalid = false;
    ASSERT_TRUE(client.changesSince("", all, invalid, error)) << error.message;
    EXPECT_EQ(all.changed.size(), 3u);
    EXPECT_FALSE(all.token.empty());

    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch({client.hrefFor("b")}, got, error));
    ASSERT_EQ(client.put(client.hrefFor("b"), card("b", "bee"), got[0].etag, etag, error),
              CardDavClient::WriteResult::Done);
    ASSERT_EQ(client.remove(client.hrefFor("c"), "", error), CardDavClient::WriteResult::Done);

    CollectionChanges since;
    ASSERT_TRUE(client.changesSince(all.token, since, invalid, error)) << error.message;
    ASSERT_EQ(since.changed.size(), 1u);
    EXPECT_EQ(since.changed[0].href, client.hrefFor("b"));
    EXPECT_EQ(since.removed, std::vector<std::string>{client.hrefFor("c")});

    // A token the server does not know sends the caller to the full listing.
    // (Cyrus reads its own token with anything after it as that token.)
    std::vector<std::string> unknown = {"http://example.org/ns/sync/unknown"};
    if (server->kind() != ServerKind::Cyrus)
        unknown.push_back(all.token + "x");
    for (const std::string& token : unknown) {
        invalid = false;
        EXPECT_FALSE(client.changesSince(token, since, invalid, error)) << token;
        EXPECT_TRUE(invalid) << token;
    }
    std::vector<CardRef> listed;
    ASSERT_TRUE(client.list(listed, error)) << error.message;
    std::vector<std::string> hrefs;
    for (const CardRef& r : listed)
        hrefs.push_back(r.href);
    std::sort(hrefs.begin(), hrefs.end());
    EXPECT_EQ(hrefs, (std::vector<std::string>{client.hrefFor("a"), client.hrefFor("b")}));
}

INSTANTIATE_TEST_SUITE_P(Servers, DavServer, ::testing::ValuesIn(everyServer()), ServerParamName());

TEST(DavRadicale, TellsARefusedLogInAndAMissingServer)
{
    TestServer server(ServerKind::Radicale);
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    std::vector<AddressBook> books;
    DavError error;
    CardDavClient wrong(server.user(), "wrong");
    EXPECT_FALSE(wrong.discover(server.base(), books, error));
    EXPECT_EQ(error.kind, DavFailure::LoginRefused) << error.message;
    EXPECT_FALSE(wrong.open(server.book(), error));
    EXPECT_EQ(error.kind, DavFailure::LoginRefused) << error.message;

    server.stop();
    CardDavClient right(server.user(), server.password());
    EXPECT_FALSE(right.discover(server.base(), books, error));
    EXPECT_EQ(error.kind, DavFailure::NoServer) << error.message;
}

TEST(DavAddress, OnlyHttpsLeavesThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://dav.example.org/", true},          {"http://localhost:5232/", true},
        {"http://127.0.0.1:5232/ana/", true},        {"http://dav.example.org/", false},
        {"ftp://dav.example.org/", false},           {"dav.example.org", false},
        {"https://user:pw@dav.example.org/", false},
    };
    for (const auto& [url, ok] : cases) {
        DavError error;
        EXPECT_EQ(CardDavClient::acceptableUrl(url, error), ok) << url;
        EXPECT_EQ(error.kind, ok ? DavFailure::None : DavFailure::BadAddress) << url;
    }
}

} // namespace

namespace {

const std::string bookReply =
    multistatus("<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:response>"
                "<d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:addressbook/>"
                "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                "</d:multistatus>");

std::string listing(const std::string& href)
{
    return multistatus("<multistatus xmlns=\"DAV:\"><response><href>" + href +
                       "</href><propstat><prop><getetag>\"1\"</getetag></prop><status>HTTP/1.1 200 OK</status>"
                       "</propstat></response></multistatus>");
}

// Cards the server names anywhere but directly inside the book are refused whole.
TEST(DavOutsideInput, CardsOutsideTheAddressBookAreRefused)
{
    const char* const foreign[] = {
        "/other/x.vcf",    "/book/../other/x.vcf", "/book/%2e%2e%2fother.vcf", "http://elsewhere.example/book/x.vcf",
        "/book/sub/x.vcf", "/bookx/y.vcf",
    };
    for (const char* href : foreign) {
        CannedServer server({bookReply, listing(href)});
        CardDavClient client("", "");
        DavError error;
        ASSERT_TRUE(client.open(server.base() + "book/", error)) << error.message;
        std::vector<CardRef> cards;
        EXPECT_FALSE(client.list(cards, error)) << href;
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << href;
    }
    CannedServer server({bookReply, listing("/book/ok%20card.vcf")});
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.base() + "book/", error));
    std::vector<CardRef> cards;
    ASSERT_TRUE(client.list(cards, error)) << error.message;
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].href, CardDavClient::canonicalHref("/book/ok%20card.vcf"));
}

TEST(DavOutsideInput, NoRedirectToAnotherHostNoEntitiesNoEndlessReply)
{
    {
        CannedServer server({"HTTP/1.1 301 Moved\r\nLocation: https://elsewhere.example/dav/\r\nConnection: "
                             "close\r\nContent-Length: 0\r\n\r\n"});
        CardDavClient client("ana", "pw");
        std::vector<AddressBook> books;
        DavError error;
        EXPECT_FALSE(client.discover(server.base(), books, error));
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << error.message;
    }
    {
        // An entity that would read a local file stays an unread reference.
        CannedServer server({bookReply, multistatus("<!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                                    "<multistatus xmlns=\"DAV:\"><response><href>/book/a.vcf</href>"
                                                    "<propstat><prop><getetag>&x;</getetag></prop><status>HTTP/1.1 "
                                                    "200 OK</status></propstat></response></multistatus>")});
        CardDavClient client("", "");
        DavError error;
        ASSERT_TRUE(client.open(server.base() + "book/", error));
        std::vector<CardRef> cards;
        client.list(cards, error);
        for (const CardRef& c : cards)
            EXPECT_EQ(c.etag.find("root:"), std::string::npos);
    }
    {
        std::string endless = "HTTP/1.1 207 Multi-Status\r\nConnection: close\r\n\r\n<multistatus xmlns=\"DAV:\">";
        endless.resize(endless.size() + (size_t(65) << 20), ' ');
        CannedServer server({bookReply, endless});
        CardDavClient client("", "");
        DavError error;
        ASSERT_TRUE(client.open(server.base() + "book/", error));
        std::vector<CardRef> cards;
        EXPECT_FALSE(client.list(cards, error));
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << error.message;
    }
}

// The password goes only to a server that asks for it, and once it asked,
// later requests carry it straight away rather than being asked again.
TEST(DavOutsideInput, ThePasswordGoesOnlyWhereAskedFor)
{
    CannedServer server({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"book\"\r\nConnection: "
                         "close\r\nContent-Length: 0\r\n\r\n",
                         bookReply, listing("/book/a.vcf")});
    CardDavClient client("ana", "pw");
    DavError error;
    ASSERT_TRUE(client.open(server.base() + "book/", error)) << error.message;
    std::vector<CardRef> cards;
    ASSERT_TRUE(client.list(cards, error)) << error.message;
    const std::vector<std::string> got = server.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].find("Authorization:"), std::string::npos);
    EXPECT_NE(got[1].find("Authorization: Basic YW5hOnB3"), std::string::npos);
    EXPECT_NE(got[2].find("Authorization: Basic YW5hOnB3"), std::string::npos);
}

} // namespace

// ------------------------------------------------------------------ a server that misbehaves

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests' own address-book server (hostile_dav.py) on 127.0.0.1, told
// how to misbehave; it logs each request as "METHOD PATH AUTH".
class Hostile {
public:
    explicit Hostile(const std::vector<std::string>& args)
    {
        char tmpl[] = "/tmp/dorvane-hostile-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            std::vector<std::string> all = {"/usr/bin/python3", DORVANE_TEST_DATA_DIR "/../sync/hostile_dav.py",
                                            "--log", dir_ + "/log"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        port_ = std::atoi(line.c_str());
    }
    ~Hostile()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        const std::string rm = "rm -rf '" + dir_ + "'";
        if (std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
    bool running() const { return port_ > 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string book() const { return origin() + "/book/"; }
    std::vector<std::string> log() const
    {
        std::vector<std::string> out;
        std::ifstream in(dir_ + "/log");
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    size_t count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& l : log())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::string dir_;
    int pid_ = -1;
    int port_ = 0;
};

std::vector<std::string> hrefsOf(const std::vector<CardRef>& refs)
{
    std::vector<std::string> out;
    for (const CardRef& r : refs)
        out.push_back(r.href);
    std::sort(out.begin(), out.end());
    return out;
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(DavHref, EveryFormOfAnAddressComesOutTheSame)
{
    const std::string one = CardDavClient::canonicalHref("/book/x%20y%2Bz.vcf");
    for (const char* form :
         {"/book/x y+z.vcf", "/book/x%20y+z.vcf", "/book/x%20y%2bz.vcf", "http://127.0.0.1:5232/book/x%20y%2Bz.vcf",
          "/book/./x%20y+z.vcf", "/book/sub/../x y%2Bz.vcf", "//book//x y+z.vcf"})
        EXPECT_EQ(CardDavClient::canonicalHref(form), one) << form;
    EXPECT_EQ(one, "/book/x y+z.vcf");
    EXPECT_EQ(CardDavClient::canonicalHref(one), one);
    // Apart stays apart: an encoded slash is part of a name, a percent sign is one.
    EXPECT_NE(CardDavClient::canonicalHref("/book/a%2Fb.vcf"), CardDavClient::canonicalHref("/book/a/b.vcf"));
    for (const char* kept : {"/book/100%25.vcf", "/book/a%3Fb%23c.vcf", "/book/a%2Fb.vcf"})
        EXPECT_EQ(CardDavClient::canonicalHref(kept), kept);
    EXPECT_EQ(CardDavClient::canonicalHref("/book/caf%C3%A9.vcf"), "/book/caf\xC3\xA9.vcf");
    // Plain paths come back as they are, the others are made plain.
    const std::pair<const char*, const char*> plain[] = {
        {"/", "/"},
        {"/book/", "/book/"},
        {"/book/a.vcf", "/book/a.vcf"},
        {"/book/a b+c@d.vcf", "/book/a b+c@d.vcf"},
        {"/book/.", "/book"},
        {"/book/a/..", "/book"},
        {"/book/a.vcf?x=1", "/book/a.vcf"},
        {"/book/a.vcf#x", "/book/a.vcf"},
        {"/book//a.vcf", "/book/a.vcf"},
        {"/book/http://a.vcf", "/"},
        {"book/a.vcf", "/book/a.vcf"},
        {"", "/"},
    };
    for (const auto& [href, canonical] : plain)
        EXPECT_EQ(CardDavClient::canonicalHref(href), canonical) << href;
}

// One server names a card encoded in its listing and decoded in its report
// of changes: the client gives one href for both, and fetches by it.
TEST(DavHostile, ACardHasOneHrefInEveryReply)
{
    Hostile server({"--decoded-sync", "--names", "x y+z.vcf,plain.vcf"});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.book(), error)) << error.message;
    std::vector<CardRef> listed;
    ASSERT_TRUE(client.list(listed, error)) << error.message;
    CollectionChanges changes;
    bool invalid = false;
    ASSERT_TRUE(client.changesSince("", changes, invalid, error)) << error.message;
    EXPECT_EQ(hrefsOf(listed), hrefsOf(changes.changed));
    EXPECT_EQ(hrefsOf(listed),
              (std::vector<std::string>{"/book/plain.vcf", CardDavClient::canonicalHref("/book/x y+z.vcf")}));
    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch(hrefsOf(changes.changed), got, error)) << error.message;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].text.find("UID:"), std::string::npos);
}

// 60 cards with 1.2 MB photos are more than one reply may hold: they come
// in batches sized by the listing, or, where it gives no sizes, in halves.
TEST(DavHostile, LargePhotosComeInBatchesThatFit)
{
    for (const bool lengths : {true, false}) {
        std::vector<std::string> args = {"--cards", "60", "--card-bytes", "1200000"};
        if (!lengths)
            args.push_back("--no-length");
        Hostile server(args);
        ASSERT_TRUE(server.running());
        CardDavClient client("", "");
        DavError error;
        ASSERT_TRUE(client.open(server.book(), error)) << error.message;
        std::vector<CardRef> listed;
        ASSERT_TRUE(client.list(listed, error)) << error.message;
        ASSERT_EQ(listed.size(), 60u);
        std::vector<RemoteCard> got;
        ASSERT_TRUE(client.fetch(hrefsOf(listed), got, error)) << lengths << ": " << error.message;
        EXPECT_EQ(got.size(), 60u) << lengths;
        EXPECT_TRUE(client.skippedCards().empty()) << lengths;
    }
}

// A card beyond what any card needs is left out and named; the others come.
TEST(DavHostile, AnOversizedCardIsSkippedAndNamed)
{
    for (const bool lengths : {true, false}) {
        std::vector<std::string> args = {"--cards", "3", "--card-bytes", "300000", "--names", "small.vcf"};
        if (!lengths)
            args.push_back("--no-length");
        Hostile server(args);
        ASSERT_TRUE(server.running());
        CardDavClient client("", "");
        DavLimits limits;
        limits.maxCard = 100000;
        client.setLimits(limits);
        DavError error;
        ASSERT_TRUE(client.open(server.book(), error)) << error.message;
        std::vector<CardRef> listed;
        ASSERT_TRUE(client.list(listed, error)) << error.message;
        std::vector<RemoteCard> got;
        ASSERT_TRUE(client.fetch(hrefsOf(listed), got, error)) << error.message;
        ASSERT_EQ(got.size(), 1u) << lengths;
        EXPECT_EQ(got[0].href, "/book/small.vcf");
        ASSERT_EQ(client.skippedCards().size(), 3u) << lengths;
        EXPECT_EQ(client.skippedCards()[0].href, "/book/c000.vcf");
        EXPECT_NE(client.skippedCards()[0].reason.find("MB"), std::string::npos);
    }
}

// A raw NUL in one card: the others of its batch come, and it is named. A
// reference to character 0 does not end the text it is in.
TEST(DavHostile, ACardThatCannotBeReadDoesNotBlockTheOthers)
{
    Hostile server({"--cards", "6", "--nul-card", "bad", "--zero-ref", "zero"});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.book(), error)) << error.message;
    std::vector<CardRef> listed;
    ASSERT_TRUE(client.list(listed, error)) << error.message;
    ASSERT_EQ(listed.size(), 8u);
    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch(hrefsOf(listed), got, error)) << error.message;
    EXPECT_EQ(got.size(), 7u);
    ASSERT_EQ(client.skippedCards().size(), 1u);
    EXPECT_EQ(client.skippedCards()[0].href, "/book/bad.vcf");
    EXPECT_NE(client.skippedCards()[0].reason.find("NUL"), std::string::npos);
    const auto zero =
        std::find_if(got.begin(), got.end(), [](const RemoteCard& c) { return c.href == "/book/zero.vcf"; });
    ASSERT_NE(zero, got.end());
    EXPECT_NE(zero->text.find("NOTE:before\xEF\xBF\xBD"
                              "after"),
              std::string::npos)
        << zero->text;
}

// A sync brings the cards it can read and names the one it left out.
TEST(DavHostile, ASyncNamesTheCardsItLeftOut)
{
    Hostile server({"--cards", "3", "--nul-card", "bad"});
    ASSERT_TRUE(server.running());
    People_clear();
    SyncState state;
    state.book = server.book();
    SyncSession session(state, "");
    CardDavClient client("", "");
    const SyncSummary summary = session.run(client);
    EXPECT_TRUE(summary.ok) << summary.error.message;
    EXPECT_EQ(People.records.size(), 3u);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].href, "/book/bad.vcf");
    EXPECT_NE(syncSummaryText(summary).Find("/book/bad.vcf"), wxNOT_FOUND) << syncSummaryText(summary);
    People_clear();
}

// Every third request answered 503: each is asked again and the work gets done.
TEST(DavHostile, TransientFailuresAreTriedAgain)
{
    Hostile server({"--fail-every", "3", "--cards", "4"});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.book(), error)) << error.message;
    std::vector<CardRef> listed;
    ASSERT_TRUE(client.list(listed, error)) << error.message;
    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch(hrefsOf(listed), got, error)) << error.message;
    EXPECT_EQ(got.size(), 4u);
    std::string etag;
    for (const char* uid : {"n1", "n2", "n3"})
        EXPECT_EQ(client.put(client.hrefFor(uid), card(uid, uid), "", etag, error), CardDavClient::WriteResult::Done)
            << error.message;
    std::vector<CardDavClient::PutJob> jobs;
    for (const char* uid : {"m1", "m2", "m3", "m4", "m5", "m6", "m7"})
        jobs.push_back({client.hrefFor(uid), card(uid, uid), ""});
    std::vector<CardDavClient::PutOutcome> outcomes;
    ASSERT_TRUE(client.putMany(jobs, outcomes, error)) << error.message;
    for (const auto& o : outcomes)
        EXPECT_EQ(o.result, CardDavClient::WriteResult::Done);
    EXPECT_GE(server.count("PUT"), 12u);

    // Connections closed unanswered: the reads are asked again (a write
    // broken off may have been done, so it is not).
    Hostile resets({"--reset-every", "3", "--cards", "4"});
    ASSERT_TRUE(resets.running());
    CardDavClient reader("", "");
    ASSERT_TRUE(reader.open(resets.book(), error)) << error.message;
    ASSERT_TRUE(reader.list(listed, error)) << error.message;
    ASSERT_TRUE(reader.fetch(hrefsOf(listed), got, error)) << error.message;
    ASSERT_TRUE(reader.list(listed, error)) << error.message;
    EXPECT_EQ(got.size(), 4u);
    EXPECT_GE(resets.log().size(), 5u);
}

// With every fifth request failing, one sync brings every card.
TEST(DavHostile, ASyncGetsThroughAServerThatFailsNowAndThen)
{
    Hostile server({"--fail-every", "5", "--cards", "26"});
    ASSERT_TRUE(server.running());
    People_clear();
    SyncState state;
    state.book = server.book();
    SyncSession session(state, "");
    CardDavClient client("", "");
    const SyncSummary summary = session.run(client);
    EXPECT_TRUE(summary.ok) << summary.error.message;
    EXPECT_EQ(summary.addedHere, 26);
    EXPECT_EQ(People.records.size(), 26u);
    People_clear();
}

// A server that stays down is said to be failing, with its status, and not
// as an address with no address book behind it.
TEST(DavHostile, AServerThatStaysDownIsSaidWithItsStatus)
{
    Hostile server({"--fail-first", "100000"});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavLimits limits;
    limits.retryMs = 600;
    client.setLimits(limits);
    DavError error;
    EXPECT_FALSE(client.open(server.book(), error));
    EXPECT_EQ(error.kind, DavFailure::Server);
    EXPECT_NE(error.message.find("503"), std::string::npos) << error.message;
    std::vector<AddressBook> books;
    EXPECT_FALSE(client.discover(server.origin() + "/", books, error));
    EXPECT_EQ(error.kind, DavFailure::Server);
    EXPECT_NE(error.message.find("503"), std::string::npos) << error.message;
    EXPECT_GE(server.count("PROPFIND"), 3u); // asked again, within the deadline
}

// A server that sends a byte every half second, or nothing at all, keeps
// no request past its deadline, and Stop ends one at once.
TEST(DavHostile, NoRequestOutlivesItsDeadlineOrStop)
{
    {
        Hostile server({"--drip"});
        ASSERT_TRUE(server.running());
        CardDavClient client("", "");
        DavLimits limits;
        limits.requestMs = 1000;
        client.setLimits(limits);
        DavError error;
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.open(server.book(), error));
        EXPECT_LT(secondsSince(begun), 30.0); // the whole answer would take minutes
        EXPECT_EQ(error.kind, DavFailure::Server) << error.message;
        EXPECT_NE(error.message.find("within"), std::string::npos) << error.message;
    }
    {
        Hostile server({"--silent"});
        ASSERT_TRUE(server.running());
        CardDavClient client("", "");
        std::atomic<bool> stop{false};
        client.setStopFlag(&stop);
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        DavError error;
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.open(server.book(), error));
        user.join();
        EXPECT_EQ(error.kind, DavFailure::Stopped) << error.message;
        EXPECT_LT(secondsSince(begun), 30.0); // far short of the request's own deadline
    }
}

// Against a Digest server, the password goes with each request once the
// server has asked for it a first time.
TEST(DavHostile, DigestLogInIsNotAskedForAgainAndAgain)
{
    Hostile server({"--digest", "--cards", "3"});
    ASSERT_TRUE(server.running());
    CardDavClient client("ana", "pw");
    DavError error;
    ASSERT_TRUE(client.open(server.book(), error)) << error.message;
    std::vector<CardRef> listed;
    ASSERT_TRUE(client.list(listed, error)) << error.message;
    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch(hrefsOf(listed), got, error)) << error.message;
    std::string etag;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(client.put(client.hrefFor("d" + std::to_string(i)), card("d", "d"), "", etag, error),
                  CardDavClient::WriteResult::Done)
            << error.message;
    EXPECT_EQ(server.log().size(), static_cast<size_t>(client.requests()) + 1);

    CardDavClient wrong("ana", "nope");
    EXPECT_FALSE(wrong.open(server.book(), error));
    EXPECT_EQ(error.kind, DavFailure::LoginRefused) << error.message;
}

// A server without the report of changes is asked for it once; the client
// says so, and a client told so beforehand does not ask at all.
TEST(DavHostile, AReportTheServerRefusesIsAskedOnce)
{
    Hostile server({"--no-sync-report", "--cards", "2"});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.book(), error)) << error.message;
    CollectionChanges changes;
    bool invalid = false;
    EXPECT_FALSE(client.changesSince("", changes, invalid, error));
    EXPECT_TRUE(invalid);
    EXPECT_EQ(error.kind, DavFailure::None);
    EXPECT_TRUE(client.syncReportUnsupported());
    EXPECT_FALSE(client.changesSince("t1", changes, invalid, error));
    EXPECT_TRUE(invalid);
    EXPECT_EQ(server.count("REPORT"), 1u);

    CardDavClient next("", "");
    next.setSyncReportUnsupported(true);
    ASSERT_TRUE(next.open(server.book(), error));
    EXPECT_FALSE(next.changesSince("t1", changes, invalid, error));
    EXPECT_TRUE(invalid);
    EXPECT_EQ(server.count("REPORT"), 1u);
}

// What a sync takes from a server is bounded over the whole sync, not per reply.
TEST(DavHostile, LimitsHoldForTheWholeSync)
{
    Hostile server({"--endless-sync", "--cards", "20"});
    ASSERT_TRUE(server.running());
    {
        CardDavClient client("", "");
        DavLimits limits;
        limits.maxParts = 5;
        client.setLimits(limits);
        DavError error;
        ASSERT_TRUE(client.open(server.book(), error)) << error.message;
        CollectionChanges changes;
        bool invalid = false;
        EXPECT_FALSE(client.changesSince("", changes, invalid, error));
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << error.message;
        EXPECT_EQ(server.count("REPORT"), 5u);
    }
    {
        // Entries and bytes add up over the replies.
        CardDavClient client("", "");
        DavLimits limits;
        limits.maxEntries = 50;
        client.setLimits(limits);
        DavError error;
        ASSERT_TRUE(client.open(server.book(), error)) << error.message;
        std::vector<CardRef> listed;
        ASSERT_TRUE(client.list(listed, error)) << error.message;
        ASSERT_TRUE(client.list(listed, error)) << error.message;
        EXPECT_FALSE(client.list(listed, error));
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << error.message;
    }
    {
        CardDavClient client("", "");
        DavLimits limits;
        limits.maxTotalBytes = 20000;
        client.setLimits(limits);
        DavError error;
        ASSERT_TRUE(client.open(server.book(), error)) << error.message;
        std::vector<CardRef> listed;
        std::vector<RemoteCard> got;
        bool failed = false;
        for (int i = 0; i < 50 && !failed; ++i)
            failed = !client.list(listed, error) || !client.fetch(hrefsOf(listed), got, error);
        EXPECT_TRUE(failed);
        EXPECT_EQ(error.kind, DavFailure::Unsafe) << error.message;
    }
}

// A prefix bound again inside a response means another namespace there only.
TEST(DavOutsideInput, NamespacesHoldWhereTheyAreDeclared)
{
    CannedServer server(
        {bookReply,
         multistatus("<d:multistatus xmlns:d=\"DAV:\"><d:response xmlns:d=\"urn:other\"><d:href>/book/no.vcf</d:href>"
                     "<d:propstat><d:prop><d:getetag>\"1\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                     "</d:propstat></d:response><x:response xmlns:x=\"DAV:\"><x:href>/book/yes.vcf</x:href>"
                     "<x:propstat><x:prop><x:getetag>\"2\"</x:getetag></x:prop><x:status>HTTP/1.1 200 OK</x:status>"
                     "</x:propstat></x:response><d:response><d:href>/book/also.vcf</d:href><d:propstat><d:prop>"
                     "<d:getetag>\"3\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                     "</d:response></d:multistatus>")});
    CardDavClient client("", "");
    DavError error;
    ASSERT_TRUE(client.open(server.base() + "book/", error)) << error.message;
    std::vector<CardRef> cards;
    ASSERT_TRUE(client.list(cards, error)) << error.message;
    EXPECT_EQ(hrefsOf(cards), (std::vector<std::string>{"/book/also.vcf", "/book/yes.vcf"}));
}

// Addresses as users type them, and what is said of them.
TEST(DavAddress, ATypedAddressGetsItsSchemeAndAPasswordInItIsNeverSaid)
{
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:45232", "http://127.0.0.1:45232"},
        {"localhost/dav/", "http://localhost/dav/"},
        {"dav.example.org/ana/", "https://dav.example.org/ana/"},
        {"https://dav.example.org/", "https://dav.example.org/"},
        {" http://127.0.0.1:5232/ ", "http://127.0.0.1:5232/"},
    };
    for (const auto& [typed, full] : cases) {
        std::string assumed;
        EXPECT_EQ(CardDavClient::completeAddress(typed, assumed), full) << typed;
        EXPECT_EQ(assumed.empty(), std::string(typed).find("://") != std::string::npos) << typed;
    }
    DavError error;
    EXPECT_FALSE(CardDavClient::acceptableUrl("https://ana:Secr3tPw@dav.example.org/", error));
    EXPECT_EQ(error.message.find("Secr3tPw"), std::string::npos) << error.message;
    CardDavClient client("ana", "pw");
    std::vector<AddressBook> books;
    EXPECT_FALSE(client.discover("https://ana:Secr3tPw@dav.example.org/", books, error));
    EXPECT_EQ(error.message.find("Secr3tPw"), std::string::npos) << error.message;
    EXPECT_EQ(CardDavClient::shownAddress("https://ana:Secr3tPw@dav.example.org/a@b/"), "https://dav.example.org/a@b/");
    EXPECT_EQ(CardDavClient::shownAddress("https://dav.example.org/a@b/"), "https://dav.example.org/a@b/");
}

// Network failures are said in the program's own words: an https address
// at a plain http server, and nothing listening, each by what it is.
TEST(DavHostile, NetworkFailuresAreSaidInOurOwnWords)
{
    Hostile server({});
    ASSERT_TRUE(server.running());
    CardDavClient client("", "");
    DavError error;
    std::string https = server.book();
    https.replace(0, 4, "https");
    EXPECT_FALSE(client.open(https, error));
    EXPECT_EQ(error.kind, DavFailure::NoServer) << error.message;
    EXPECT_NE(error.message.find("http://"), std::string::npos) << error.message;

    // Typed without a scheme, an address on this machine is http.
    std::vector<AddressBook> books;
    ASSERT_TRUE(client.discover(server.book().substr(7), books, error)) << error.message;
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].url, server.book());

    CardDavClient none("", "");
    EXPECT_FALSE(none.open("http://127.0.0.1:1/book/", error));
    EXPECT_EQ(error.kind, DavFailure::NoServer);
    EXPECT_NE(error.message.find("Nothing answers"), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find("Couldn't"), std::string::npos) << error.message;
}

} // namespace

// ------------------------------------------------------------------ certificates

namespace {

// Certificates made by openssl in a folder of their own: a certificate
// authority, and certificates for 127.0.0.1 or another name, signed by it
// or by themselves, current or expired.
class Certificates {
public:
    Certificates()
    {
        char tmpl[] = "/tmp/dorvane-tls-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA");
    }
    ~Certificates()
    {
        if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
    // Makes NAME.pem and NAME.key; `days` below 0 makes it expired.
    std::string make(const std::string& name, const std::string& altName, bool selfSigned, int days = 2)
    {
        run("printf 'subjectAltName=" + altName + "\\n' > " + name + ".ext");
        if (selfSigned)
            run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".pem -days " +
                std::to_string(days) + " -subj /CN=" + name + " -addext subjectAltName=" + altName);
        else
            run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + name +
                " && openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name +
                ".pem -days " + std::to_string(days) + " -extfile " + name + ".ext");
        return path(name);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // As openssl writes it: "AB:CD:...".
    std::string fingerprint(const std::string& name) const
    {
        const std::string out = dir_ + "/" + name + ".fp";
        run("openssl x509 -in " + name + ".pem -noout -fingerprint -sha256 | sed 's/.*=//' > " + out);
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    void run(const std::string& command) const
    {
        const std::string line = "cd '" + dir_ + "' && (" + command + ") >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0)
            ADD_FAILURE() << command;
    }
    std::string dir_;
};

// Sets an environment variable for a scope.
struct Environment {
    Environment(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~Environment() { ::unsetenv(name_); }
    const char* name_;
};

TEST(DavTls, EachCertificateFaultIsSaidAndATrustedKeyIsPinned)
{
    Certificates certs;
    TestServer server(ServerKind::Radicale);
    std::string why;
    auto serve = [&](const std::string& cert) {
        server.stop();
        server.useTls(cert + ".pem", cert + ".key");
        ASSERT_TRUE(server.start(why)) << why;
    };
    const struct {
        const char* name;
        const char* altName;
        bool selfSigned;
        int days;
        const char* said; // in the message
    } faults[] = {
        {"own", "IP:127.0.0.1", true, 2, "self-signed"},
        {"old", "IP:127.0.0.1", false, -1, "expired"},
        {"other", "DNS:other.example", false, 2, "another server name"},
    };
    // The authority is known to this machine's programs: what is left is each fault itself.
    Environment ca("SSL_CERT_FILE", certs.path("ca.pem"));
    for (const auto& f : faults) {
        serve(certs.make(f.name, f.altName, f.selfSigned, f.days));
        CardDavClient client(server.user(), server.password());
        DavError error;
        EXPECT_FALSE(client.open(server.book(), error)) << f.name;
        EXPECT_EQ(error.kind, DavFailure::Certificate) << f.name << ": " << error.message;
        EXPECT_NE(error.message.find(f.said), std::string::npos) << f.name << ": " << error.message;
        EXPECT_EQ(client.certificateFingerprint(), certs.fingerprint(f.name)) << f.name;
        EXPECT_EQ(client.certificatePin().rfind("sha256//", 0), 0u) << f.name;
    }

    // A certificate of the authority named in SSL_CERT_FILE is trusted.
    serve(certs.make("good", "IP:127.0.0.1", false));
    {
        CardDavClient client(server.user(), server.password());
        DavError error;
        EXPECT_TRUE(client.open(server.book(), error)) << error.message;
    }

    // The user trusts a self-signed certificate by its pin; another key later is refused and offered anew.
    serve(certs.path("own"));
    std::string pin;
    {
        CardDavClient client(server.user(), server.password());
        DavError error;
        EXPECT_FALSE(client.open(server.book(), error));
        pin = client.certificatePin();
    }
    {
        CardDavClient client(server.user(), server.password());
        client.setPinnedKey(pin);
        DavError error;
        EXPECT_TRUE(client.open(server.book(), error)) << error.message;
        std::vector<CardRef> cards;
        EXPECT_TRUE(client.list(cards, error)) << error.message;
    }
    serve(certs.make("own2", "IP:127.0.0.1", true));
    {
        CardDavClient client(server.user(), server.password());
        client.setPinnedKey(pin);
        DavError error;
        EXPECT_FALSE(client.open(server.book(), error));
        EXPECT_EQ(error.kind, DavFailure::Certificate) << error.message;
        EXPECT_NE(error.message.find("changed"), std::string::npos) << error.message;
        EXPECT_EQ(client.certificateFingerprint(), certs.fingerprint("own2"));
        EXPECT_NE(client.certificatePin(), pin);
    }
    {
        // Authorities named in a file that is not there: said as that.
        Environment none("SSL_CERT_FILE", certs.path("none.pem"));
        CardDavClient client(server.user(), server.password());
        DavError error;
        EXPECT_FALSE(client.open(server.book(), error));
        EXPECT_EQ(error.kind, DavFailure::Certificate) << error.message;
        EXPECT_NE(error.message.find("none.pem"), std::string::npos) << error.message;
    }
}

} // namespace

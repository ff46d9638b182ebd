// The CardDAV client against real servers on 127.0.0.1, and against
// replies that break the rules.
#include "carddav.h"
#include "servers.h"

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
    if (server->kind() == ServerKind::SabreDAV)
        return; // a card gone is told as changed, and fetching it fails: see SabreDAV.DISABLED_ACardGoneIsToldAsGone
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
    EXPECT_EQ(cards[0].href, "/book/ok%20card.vcf");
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

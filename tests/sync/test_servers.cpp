// The real servers beyond the scenarios that run on each of them
// (test_carddav.cpp, test_sync.cpp): the log-in each asks for; what
// SabreDAV 1.8 lacks or answers differently (no sync-collection report,
// Digest log-in only, 412 and 404 for a card that is gone); several books,
// a book made again empty, cards with large photos, and `dorvane --sync`
// killed part way, on each server.
#include "Person.h"
#include "carddav.h"
#include "contactfile.h"
#include "servers.h"
#include "syncengine.h"
#include "syncstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LoggingIn : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>(GetParam());
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
    }

    std::unique_ptr<TestServer> server;
};

// Basic, Digest or SASL: a wrong password and an unknown user are both a
// refused log-in, from the base address and at the book.
TEST_P(LoggingIn, AWrongPasswordOrUserIsARefusedLogIn)
{
    const std::pair<std::string, std::string> wrong[] = {{server->user(), "wrong"}, {"nobody", server->password()}};
    for (const auto& [user, password] : wrong) {
        CardDavClient client(user, password);
        std::vector<AddressBook> books;
        DavError error;
        EXPECT_FALSE(client.discover(server->base(), books, error)) << user;
        EXPECT_EQ(error.kind, DavFailure::LoginRefused) << user << ": " << error.message;
        EXPECT_FALSE(client.open(server->book(), error)) << user;
        EXPECT_EQ(error.kind, DavFailure::LoginRefused) << user << ": " << error.message;
    }
    CardDavClient right(server->user(), server->password());
    DavError error;
    EXPECT_TRUE(right.open(server->book(), error)) << error.message;
}

// Xandikos, as the tests start it, asks for no log-in.
INSTANTIATE_TEST_SUITE_P(Servers, LoggingIn,
                         ::testing::Values(ServerKind::Radicale, ServerKind::SabreDAV, ServerKind::Cyrus),
                         ServerParamName());

std::string card(const std::string& uid)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + uid + ";;;;\r\nFN:" + uid + "\r\nEND:VCARD\r\n";
}

// One SabreDAV for the tests below; each starts with an empty book.
class SabreDAV : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new TestServer(ServerKind::SabreDAV);
        std::string why;
        if (!server->start(why))
            std::fprintf(stderr, "%s\n", why.c_str());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(client.open(server->book(), error)) << error.message;
        std::vector<CardRef> cards;
        ASSERT_TRUE(client.list(cards, error)) << error.message;
        for (const CardRef& c : cards)
            ASSERT_EQ(client.remove(c.href, c.etag, error), CardDavClient::WriteResult::Done) << error.message;
        People_clear();
    }
    void TearDown() override { People_clear(); }

    // The answers the server gave since `from`, of the method and status given.
    static long answered(size_t from, const std::string& method, int status)
    {
        const std::vector<std::string> log = server->requestLog();
        return std::count_if(
            log.begin() + static_cast<long>(std::min(from, log.size())), log.end(), [&](const std::string& line) {
                return line.rfind(method + " ", 0) == 0 && line.substr(line.rfind(' ') + 1) == std::to_string(status);
            });
    }
    static void addContacts(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* p = new Person;
            p->setText(Person::Fname, "S" + std::to_string(i));
            p->setText(Person::Lname, "Sabre");
            People.records.push_back(p);
        }
    }

    static TestServer* server;
    CardDavClient client{server->user(), server->password()};
    DavError error;
};

TestServer* SabreDAV::server = nullptr;

// Without the report the changes are asked for, the caller is sent to the
// full listing, which tells every card.
TEST_F(SabreDAV, WithoutTheChangesReportEveryCardIsListed)
{
    std::string etag;
    for (const char* uid : {"a", "b", "c"})
        ASSERT_EQ(client.put(client.hrefFor(uid), card(uid), "", etag, error), CardDavClient::WriteResult::Done)
            << error.message;
    CollectionChanges changes;
    bool invalid = false;
    EXPECT_FALSE(client.changesSince("", changes, invalid, error));
    EXPECT_TRUE(invalid) << error.message;
    std::vector<CardRef> cards;
    ASSERT_TRUE(client.list(cards, error)) << error.message;
    EXPECT_EQ(cards.size(), 3u);
}

// The server answers 412 to a removal of a card already gone (If-Match on
// nothing) and 404 to a whole multiget that names one.
TEST_F(SabreDAV, ACardGoneIsToldAsGone)
{
    std::string etag;
    const std::string a = client.hrefFor("a"), b = client.hrefFor("b");
    ASSERT_EQ(client.put(a, card("a"), "", etag, error), CardDavClient::WriteResult::Done) << error.message;
    ASSERT_EQ(client.put(b, card("b"), "", etag, error), CardDavClient::WriteResult::Done) << error.message;
    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch({a}, got, error)) << error.message;
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(client.remove(a, got[0].etag, error), CardDavClient::WriteResult::Done) << error.message;

    EXPECT_EQ(client.remove(a, got[0].etag, error), CardDavClient::WriteResult::Gone) << error.message;
    ASSERT_TRUE(client.fetch({a, b}, got, error)) << error.message;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].href, b);
}

// Digest log-in: once the server has asked, each request carries the
// answer, rather than being sent once without and again with it.
TEST_F(SabreDAV, EachRequestIsSentOnce)
{
    addContacts(200);
    SyncState state;
    state.book = server->book();
    SyncSession session(state, "");
    const size_t from = server->requestLog().size();
    const SyncSummary s = session.run(client);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedThere, 200);
    EXPECT_EQ(answered(from, "PUT", 201), 200);
    // One challenge for each of the few connections at most.
    EXPECT_LE(answered(from, "PUT", 401) + answered(from, "PROPFIND", 401) + answered(from, "REPORT", 401), 8);
}

// The server refuses the sync-collection report (403); the state kept
// beside the file remembers it, so a sync with nothing to do lists the
// book once and asks for no report.
TEST_F(SabreDAV, ARefusedChangesReportIsNotAskedAgain)
{
    addContacts(3);
    char tmpl[] = "/tmp/dorvane-sabre-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const wxString path = dir + "/state";
    {
        SyncState state;
        state.book = server->book();
        SyncSession session(state, "");
        const SyncSummary s = session.run(client);
        ASSERT_TRUE(s.ok) << s.error.message;
        wxString why;
        ASSERT_TRUE(saveSyncState(path, state, why)) << why;
    }
    SyncState state;
    wxString why;
    ASSERT_TRUE(loadSyncState(path, state, why)) << why;
    SyncSession session(state, "");
    CardDavClient later(server->user(), server->password());
    const size_t from = server->requestLog().size();
    const SyncSummary s = session.run(later);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere + s.addedThere + s.changedHere + s.changedThere, 0);
    EXPECT_EQ(answered(from, "REPORT", 403), 0);
    EXPECT_LE(s.requests, 2) << "the book and its listing";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace

namespace {

class Books : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>(GetParam());
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
        People_clear();
    }
    void TearDown() override { People_clear(); }

    std::unique_ptr<TestServer> server;
    CardDavClient client{"ana", "s3cret"};
    DavError error;
};

TEST_P(Books, ASecondBookIsFoundBesideTheFirst)
{
    std::string why;
    const std::string work = server->makeBook("work", why);
    ASSERT_FALSE(work.empty()) << why;
    std::vector<AddressBook> books;
    ASSERT_TRUE(client.discover(server->base(), books, error)) << error.message;
    std::vector<std::string> urls;
    for (const AddressBook& b : books)
        urls.push_back(b.url);
    std::sort(urls.begin(), urls.end());
    std::vector<std::string> expected = {server->book(), work};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(urls, expected);
}

// The book removed and made again, empty, at the same address (a server
// set up afresh, a restore that lost the cards): nothing is removed here.
TEST_P(Books, ABookMadeAgainEmptyRemovesNothingHere)
{
    for (int i = 0; i < 20; ++i) {
        auto* p = new Person;
        p->setText(Person::Fname, "R" + std::to_string(i));
        p->setText(Person::Lname, "Again");
        People.records.push_back(p);
    }
    SyncState state;
    state.book = server->book();
    {
        SyncSession session(state, "");
        const SyncSummary s = session.run(client);
        ASSERT_TRUE(s.ok) << s.error.message;
        ASSERT_EQ(s.addedThere, 20);
    }
    std::string why;
    ASSERT_TRUE(server->remakeBook(why)) << why;
    SyncSession session(state, "");
    CardDavClient later(server->user(), server->password());
    const SyncSummary s = session.run(later);
    EXPECT_EQ(s.removedHere, 0) << syncSummaryText(s);
    EXPECT_EQ(People_size(), 20);
}

INSTANTIATE_TEST_SUITE_P(Servers, Books, ::testing::ValuesIn(everyServer()), ServerParamName());

} // namespace

namespace {

// A phone's cards with large photos: more than the program takes in one
// reply when fetched together.
TEST_P(Books, CardsWithLargePhotosAllArrive)
{
    std::string photo((size_t(1200) << 10) / 3 * 4, 'A'); // 1.2 MB as base64
    const std::string b = server->book();
    const std::string path = b.substr(b.find('/', 8));
    const int cards = 56;
    for (int i = 0; i < cards; ++i) {
        const std::string uid = "photo-" + std::to_string(i);
        const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:Big;P" + std::to_string(i) +
                                 ";;;\r\nFN:P" + std::to_string(i) + " Big\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + photo +
                                 "\r\nEND:VCARD\r\n";
        const HttpReply put = http("PUT", server->base() + path.substr(1) + uid + ".vcf", text,
                                   {"Content-Type: text/vcard", "If-None-Match: *"});
        ASSERT_LT(put.status, 300) << put.status << " " << put.body;
    }
    auto* p = new Person;
    p->setText(Person::Fname, "Here");
    p->setText(Person::Lname, "Small");
    People.records.push_back(p);
    SyncState state;
    state.book = server->book();
    SyncSession session(state, "");
    const SyncSummary s = session.run(client);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere, cards) << syncSummaryText(s); // names any card left out, and why
    EXPECT_EQ(s.addedThere, 1);
    EXPECT_EQ(People_size(), cards + 1);
}

} // namespace

namespace {

// `dorvane --sync` killed part way through a first sync, then run again.
class KilledSync : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dorvane-killed-XXXXXX";
        dir = ::mkdtemp(tmpl);
        server = std::make_unique<TestServer>(GetParam());
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
        std::ofstream(dir + "/password") << server->password() << "\n";
        People_clear();
    }
    void TearDown() override
    {
        People_clear();
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // Starts the program on the file, the password on its standard input.
    pid_t startSync(const std::vector<std::string>& more)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", (dir + "/home").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
            const int in = ::open((dir + "/password").c_str(), O_RDONLY);
            const int out = ::open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<std::string> args = {DORVANE_BIN, "--sync", dir + "/contacts.dvn", "--password-stdin"};
            args.insert(args.end(), more.begin(), more.end());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    size_t onServer()
    {
        CardDavClient client(server->user(), server->password());
        DavError error;
        std::vector<CardRef> cards;
        if (!client.open(server->book(), error) || !client.list(cards, error))
            return 0;
        return cards.size();
    }

    std::string dir;
    std::unique_ptr<TestServer> server;
};

// Half the contacts hold a birthday's numbers with the birthday itself off,
// as the editor leaves them when its box is unticked.
TEST_P(KilledSync, AFirstSyncKilledPartWayIsFinishedWithoutDoubles)
{
    const int contacts = 400;
    for (int i = 0; i < contacts; ++i) {
        auto* p = new Person;
        p->setText(Person::Fname, "K" + std::to_string(i));
        p->setText(Person::Lname, "Killed");
        p->setText(Person::Cphone, "+1 555 " + std::to_string(1000 + i));
        if (i % 2) {
            p->bdDay = 1 + i % 28;
            p->bdMonth = 1 + i % 12;
            p->bdYear = 1980;
        }
        People.records.push_back(p);
    }
    ASSERT_TRUE(saveContactFile(dir + "/contacts.dvn").ok);
    People_clear();

    const pid_t first = startSync({"--server", server->base(), "--user", server->user()});
    bool killed = false;
    for (int i = 0; i < 600 && !killed; ++i) {
        if (::waitpid(first, nullptr, WNOHANG) == first)
            break;
        if (onServer() >= contacts / 4) {
            ::kill(first, SIGKILL);
            ::waitpid(first, nullptr, 0);
            killed = true;
        } else {
            ::usleep(50000);
        }
    }
    ASSERT_TRUE(killed) << "the first sync was not caught part way";
    ASSERT_LT(onServer(), static_cast<size_t>(contacts));

    const pid_t second = startSync({});
    int status = -1;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    std::ifstream said(dir + "/out.txt");
    const std::string out((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(onServer(), static_cast<size_t>(contacts)) << out;
    ASSERT_TRUE(loadContactFile(dir + "/contacts.dvn").ok);
    EXPECT_EQ(People_size(), contacts) << out;
}

INSTANTIATE_TEST_SUITE_P(Servers, KilledSync, ::testing::ValuesIn(everyServer()), ServerParamName());

} // namespace

namespace {

// A phone's card edited here: the lines edited keep what the phone gave
// them, and what belonged to a value emptied here goes with it.
TEST_P(Books, AnEditChangesOnlyWhatItChanged)
{
    const std::string b = server->book();
    const HttpReply put = http("PUT", b + "phone-f.vcf",
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-f\r\nN:Appleseed;Johnny;Q.;Mr.;Jr.\r\n"
                               "FN:Mr. Johnny Q. Appleseed Jr.\r\nitem2.EMAIL;TYPE=INTERNET:johnny@work.example\r\n"
                               "item2.X-ABLabel:work\r\nitem5.URL;TYPE=pref:https://old.example.org/\r\nEND:VCARD\r\n",
                               {"Content-Type: text/vcard"});
    ASSERT_LT(put.status, 300) << put.body;
    SyncState state;
    state.book = b;
    SyncSession session(state, "");
    SyncSummary s = session.run(client);
    ASSERT_TRUE(s.ok) << s.error.message;
    ASSERT_EQ(People_size(), 1);

    Person& johnny = *People.records[0];
    johnny.setText(Person::Lname, "Appleseed-Smith");
    johnny.setText(Person::Web, "https://new.example.org/");
    johnny.setText(Person::Mail, "");
    s = session.run(client);
    ASSERT_TRUE(s.ok) << s.error.message;
    ASSERT_EQ(s.changedThere, 1) << syncSummaryText(s);

    std::vector<RemoteCard> got;
    ASSERT_TRUE(client.fetch({b.substr(b.find('/', 8)) + "phone-f.vcf"}, got, error)) << error.message;
    ASSERT_EQ(got.size(), 1u);
    const std::string& card = got[0].text;
    for (const char* line :
         {"\r\nN:Appleseed-Smith;Johnny;Q.;Mr.;Jr.\r\n", "\r\nFN:Mr. Johnny Q. Appleseed-Smith Jr.\r\n",
          "\r\nitem5.URL;TYPE=pref:https://new.example.org/\r\n"})
        EXPECT_NE(card.find(line), std::string::npos) << line << " in\n" << card;
    EXPECT_EQ(card.find("item2."), std::string::npos) << card;
}

} // namespace

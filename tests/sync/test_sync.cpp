// Two-way sync against real servers: each scenario on Radicale and on Xandikos.
#include "Person.h"
#include "card.h"
#include "carddav.h"
#include "contactfile.h"
#include "safefile.h"
#include "servers.h"
#include "syncengine.h"
#include "syncfile.h"
#include "syncstate.h"
#include "vcardio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// One contact file with its sync state, as the program keeps them between runs.
class Device {
public:
    Device(const std::string& dir, const std::string& name) : file_(dir + "/" + name + ".dvn") {}

    // The program starts with the file: the store and the state are read.
    void open()
    {
        People_clear();
        FileBytes bytes;
        wxString error;
        bool missing = false;
        bytes_.clear();
        if (readFileUntilNul(file_, bytes, error, missing)) {
            readContacts(bytes.view());
            bytes_ = std::string(bytes.view());
        }
        ASSERT_TRUE(loadSyncState(syncStatePath(file_), state_, error)) << error;
        session_ = std::make_unique<SyncSession>(state_, bytes_);
    }
    // The program saves the file, and the state with it.
    void save()
    {
        std::string out;
        writeContacts(out);
        wxString error;
        ASSERT_TRUE(writeFileAtomically(file_, out, error)) << error;
        session_->noteSaved(out);
        ASSERT_TRUE(saveSyncState(syncStatePath(file_), state_, error)) << error;
    }
    // Another program writes the file: the state is not told.
    void saveElsewhere()
    {
        std::string out;
        writeContacts(out);
        wxString error;
        ASSERT_TRUE(writeFileAtomically(file_, out, error)) << error;
    }
    SyncSummary sync(const TestServer& server, ProgressView* progress = nullptr, const std::string& password = {},
                     bool saveAfter = true)
    {
        open();
        if (state_.book.empty())
            state_.book = server.book();
        CardDavClient client(server.user(), password.empty() ? server.password() : password);
        const SyncSummary summary = session_->run(client, progress);
        if (saveAfter)
            save();
        return summary;
    }
    const std::string& file() const { return file_; }
    SyncState& state() { return state_; }

private:
    std::string file_, bytes_;
    SyncState state_;
    std::unique_ptr<SyncSession> session_;
};

int indexOf(const std::string& first)
{
    for (int i = 0; i < People_size(); ++i)
        if (People.records[i]->text(Person::Fname) == first)
            return i;
    return -1;
}

void addContact(const std::string& first, const std::string& last, const std::string& cell = {})
{
    auto* p = new Person;
    p->setText(Person::Fname, first);
    p->setText(Person::Lname, last);
    p->setText(Person::Cphone, cell);
    People.records.push_back(p);
}

void removeContact(const std::string& first)
{
    const int i = indexOf(first);
    ASSERT_GE(i, 0) << first;
    delete People.records[i];
    People.records.erase(People.records.begin() + i);
}

std::multiset<std::string> localNames()
{
    std::multiset<std::string> names;
    for (const Person* p : People.records)
        names.insert(std::string(p->text(Person::Fname)));
    return names;
}

std::multiset<std::string> localPhones()
{
    std::multiset<std::string> phones;
    for (const Person* p : People.records)
        phones.insert(std::string(p->text(Person::Cphone)));
    return phones;
}

std::string phoneCard(const std::string& uid, const std::string& first, const std::string& cell)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\nUID:" + uid + "\r\nN:Doe;" + first +
           ";;;\r\nFN:" + first + " Doe\r\nTEL;TYPE=CELL:" + cell +
           "\r\nTEL;TYPE=WORK:+1 555 0100\r\nTEL;TYPE=FAX:+1 555 0199\r\nitem1.ADR;TYPE=HOME:;;1 Main "
           "St;Springfield;;;US"
           "\r\nitem1.X-ABLABEL:home\r\nADR;TYPE=WORK:;;2 Side St;Shelbyville;;;US\r\nX-SPOUSE:Sam\r\n"
           "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR"
           "9awAAAABJRU5ErkJggg==\r\nEND:VCARD\r\n";
}

class Sync : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dorvane-sync-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        server = std::make_unique<TestServer>(GetParam());
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
        People_clear();
    }
    void TearDown() override
    {
        server.reset();
        People_clear();
        const std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }

    // The server's cards, by href.
    std::map<std::string, RemoteCard> serverCards()
    {
        CardDavClient client(server->user(), server->password());
        DavError error;
        std::vector<CardRef> refs;
        std::vector<RemoteCard> cards;
        EXPECT_TRUE(client.open(server->book(), error)) << error.message;
        EXPECT_TRUE(client.list(refs, error)) << error.message;
        std::vector<std::string> hrefs;
        for (const CardRef& r : refs)
            hrefs.push_back(r.href);
        EXPECT_TRUE(client.fetch(hrefs, cards, error)) << error.message;
        std::map<std::string, RemoteCard> out;
        for (RemoteCard& c : cards)
            out[c.href] = c;
        return out;
    }
    std::multiset<std::string> serverNames()
    {
        std::multiset<std::string> names;
        for (const auto& [href, card] : serverCards()) {
            Person p;
            contactOfCard(card.text, p);
            names.insert(std::string(p.text(Person::Fname)));
        }
        return names;
    }
    std::string urlOf(const std::string& href) const { return server->base() + href.substr(1); }
    std::string phoneHref(const std::string& uid) const
    {
        const std::string b = server->book();
        return b.substr(b.find('/', 8)) + uid + ".vcf";
    }
    void phonePuts(const std::string& uid, const std::string& text)
    {
        const HttpReply r = http("PUT", urlOf(phoneHref(uid)), text, {"Content-Type: text/vcard"});
        ASSERT_LT(r.status, 300) << r.body;
    }
    // Ana's card synced once, then her cell number changed both here
    // (saved) and on the server since.
    void changeAnaOnBothSides(Device& desk)
    {
        desk.open();
        addContact("Ana", "Lima", "+55 1");
        desk.save();
        ASSERT_TRUE(desk.sync(*server).ok);
        const auto cards = serverCards();
        ASSERT_EQ(cards.size(), 1u);
        const std::string href = cards.begin()->first;

        desk.open();
        People.records[0]->setText(Person::Cphone, "+55 2 here");
        desk.save();
        Person there;
        contactOfCard(cards.begin()->second.text, there);
        there.setText(Person::Cphone, "+55 3 there");
        ASSERT_LT(http("PUT", urlOf(href), mergeOwned(cards.begin()->second.text, there), {"Content-Type: text/vcard"})
                      .status,
                  300);
    }

    std::string dir;
    std::unique_ptr<TestServer> server;
};

TEST_P(Sync, FirstSyncEachWayThenNothingToDo)
{
    Device desk(dir, "desk");
    desk.open();
    addContact("Ana", "Lima", "+55 11 5555");
    addContact("Ben", "Okoro");
    addContact("Ben", "Okoro"); // two of the same stay two
    desk.save();
    phonePuts("phone-1", phoneCard("phone-1", "Cleo", "+1 555 0001"));

    const SyncSummary first = desk.sync(*server);
    ASSERT_TRUE(first.ok) << first.error.message;
    EXPECT_EQ(first.addedHere, 1);
    EXPECT_EQ(first.addedThere, 3);
    const std::multiset<std::string> all = {"Ana", "Ben", "Ben", "Cleo"};
    EXPECT_EQ(localNames(), all);
    EXPECT_EQ(serverNames(), all);

    const SyncSummary second = desk.sync(*server);
    ASSERT_TRUE(second.ok) << second.error.message;
    EXPECT_EQ(second.addedHere + second.changedHere + second.removedHere + second.addedThere + second.changedThere +
                  second.removedThere,
              0);
    EXPECT_EQ(localNames(), all);

    // A second device with nothing gets everything, and duplicates nothing.
    Device laptop(dir, "laptop");
    ASSERT_TRUE(laptop.sync(*server).ok);
    EXPECT_EQ(localNames(), all);
    EXPECT_EQ(serverNames(), all);
}

TEST_P(Sync, EditsTravelAndThePhonesCardKeepsEveryOtherLine)
{
    phonePuts("phone-1", phoneCard("phone-1", "Cleo", "+1 555 0001"));
    Device desk(dir, "desk");
    desk.open();
    addContact("Ana", "Lima");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);
    const std::string before = serverCards()[phoneHref("phone-1")].text;

    // Here: the phone's contact gets a new cell number.
    desk.open();
    People.records[indexOf("Cleo")]->setText(Person::Cphone, "+1 555 7777");
    desk.save();
    // There: Ana's card gets a note.
    std::string anaHref;
    for (const auto& [href, card] : serverCards())
        if (card.text.find("Ana") != std::string::npos)
            anaHref = href;
    ASSERT_FALSE(anaHref.empty());
    Person ana;
    contactOfCard(serverCards()[anaHref].text, ana);
    ana.setText(Person::Notes, "edited on the web");
    ASSERT_LT(http("PUT", urlOf(anaHref), newCard(ana, ServerCard(serverCards()[anaHref].text).uid()),
                   {"Content-Type: text/vcard"})
                  .status,
              300);

    const SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedHere, 1);
    EXPECT_EQ(s.changedThere, 1);
    EXPECT_EQ(People.records[indexOf("Ana")]->text(Person::Notes), "edited on the web");

    // The phone's card: the cell line changed, every other line as it was.
    const std::string after = serverCards()[phoneHref("phone-1")].text;
    const std::string oldLine = "TEL;TYPE=CELL:+1 555 0001\r\n", newLine = "TEL;TYPE=CELL:+1 555 7777\r\n";
    std::string expected = before;
    ASSERT_NE(expected.find(oldLine), std::string::npos) << before;
    expected.replace(expected.find(oldLine), oldLine.size(), newLine);
    EXPECT_EQ(after, expected);
}

TEST_P(Sync, RemovalsTravelOnlyWhenTheUserRemovedSomething)
{
    Device desk(dir, "desk");
    desk.open();
    for (const char* name : {"Ana", "Ben", "Cleo", "Dan"})
        addContact(name, "X");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);

    // Removed here and saved by the program; another removed on the web.
    desk.open();
    removeContact("Ana");
    desk.save();
    for (const auto& [href, card] : serverCards()) {
        if (card.text.find("FN:Ben") != std::string::npos) {
            ASSERT_EQ(http("DELETE", urlOf(href)).status / 100, 2);
        }
    }
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedHere, 1) << syncSummaryText(s);
    EXPECT_EQ(s.removedThere, 1);
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Cleo", "Dan"}));
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Cleo", "Dan"}));

    // A file written by another program (or an older copy put back) removes nothing.
    desk.open();
    removeContact("Cleo");
    desk.saveElsewhere();
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere, 0);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Cleo", "Dan"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Cleo", "Dan"}));

    // Nor does a lost state file.
    desk.open();
    removeContact("Dan");
    desk.save();
    ASSERT_EQ(std::remove(syncStatePath(desk.file()).fn_str()), 0);
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere + s.addedThere, 0);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Cleo", "Dan"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Cleo", "Dan"}));
}

// Two equal contacts are two cards, each tied to its own: one removed here
// and the other edited remove one card and change the other.
TEST_P(Sync, OfTwoEqualContactsEachKeepsItsOwnCard)
{
    Device desk(dir, "desk");
    desk.open();
    for (const char* name : {"Eve", "Eve", "Fay"})
        addContact(name, "Twin");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);
    ASSERT_EQ(serverNames(), (std::multiset<std::string>{"Eve", "Eve", "Fay"}));

    desk.open();
    removeContact("Eve");
    People.records[indexOf("Eve")]->setText(Person::Cphone, "+1 555 0142");
    desk.save();
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere, 1) << syncSummaryText(s);
    EXPECT_EQ(s.changedThere, 1) << syncSummaryText(s);
    EXPECT_EQ(s.addedHere + s.addedThere, 0) << syncSummaryText(s);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Eve", "Fay"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Eve", "Fay"}));
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_FALSE(s.storeChanged() || s.addedThere || s.changedThere || s.removedThere) << syncSummaryText(s);
}

// A sync that only changed a card asks for the changes once; the card,
// removed on the web afterwards, is still reported gone to the next sync.
TEST_P(Sync, ACardChangedHereThenRemovedThereGoesHereToo)
{
    Device desk(dir, "desk");
    desk.open();
    addContact("Ana", "X");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);
    desk.open();
    People.records[indexOf("Ana")]->setText(Person::Cphone, "+1 555 0123");
    desk.save();
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedThere, 1);
    EXPECT_EQ(s.requests, 3) << "the book, the changes, the write";

    ASSERT_EQ(serverCards().size(), 1u);
    ASSERT_EQ(http("DELETE", urlOf(serverCards().begin()->first)).status / 100, 2);
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedHere, 1) << syncSummaryText(s);
    EXPECT_TRUE(localNames().empty());
}

TEST_P(Sync, AChangeOnBothSidesKeepsBoth)
{
    Device desk(dir, "desk");
    ASSERT_NO_FATAL_FAILURE(changeAnaOnBothSides(desk));

    const SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.conflicts, std::vector<std::string>{"Ana Lima"});
    const std::multiset<std::string> phones = localPhones();
    EXPECT_EQ(phones, (std::multiset<std::string>{"+55 2 here", "+55 3 there"}));
    EXPECT_EQ(serverCards().size(), 2u);
    EXPECT_TRUE(desk.sync(*server).ok);
    EXPECT_EQ(People_size(), 2);
}

// The card changes on the server between the listing and the write: the
// write is refused (412) and both versions are kept.
TEST_P(Sync, AWriteRefusedAsStaleIsAConflictNeverAnOverwrite)
{
    Device desk(dir, "desk");
    ASSERT_NO_FATAL_FAILURE(changeAnaOnBothSides(desk));
    // The listing will not tell the change: the state's token is the newest.
    {
        CardDavClient client(server->user(), server->password());
        DavError error;
        CollectionChanges now;
        bool invalid;
        ASSERT_TRUE(client.open(server->book(), error));
        ASSERT_TRUE(client.changesSince("", now, invalid, error));
        desk.open();
        desk.state().token = now.token;
        desk.save();
    }
    const SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.conflicts.size(), 1u);
    const std::multiset<std::string> phones = localPhones();
    EXPECT_EQ(phones, (std::multiset<std::string>{"+55 2 here", "+55 3 there"}));
    std::multiset<std::string> onServer;
    for (const auto& [h, card] : serverCards()) {
        Person p;
        contactOfCard(card.text, p);
        onServer.insert(std::string(p.text(Person::Cphone)));
    }
    EXPECT_EQ(onServer, phones);
}

// Stops the server, or asks to stop, part way through.
class Interrupt : public ProgressView {
public:
    explicit Interrupt(std::function<bool(int)> at) : at_(std::move(at)) {}
    void begin(const wxString&) override {}
    void setProgress(int) override {}
    bool stopRequested() override { return at_(++polls_); }
    void end() override {}

private:
    std::function<bool(int)> at_;
    int polls_ = 0;
};

TEST_P(Sync, AnInterruptedSyncIsFinishedByTheNextWithoutDuplicates)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 300; ++i)
        addContact("P" + std::to_string(i), "Many", "+1 " + std::to_string(1000 + i));
    desk.save();
    const std::multiset<std::string> names = localNames();

    // The server goes away part way: the sync fails, and what was done is kept.
    Interrupt serverDown([&](int poll) {
        if (poll == 60)
            server->stop();
        return false;
    });
    SyncSummary s = desk.sync(*server, &serverDown);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error.kind, DavFailure::NoServer) << s.error.message;
    std::string why;
    ASSERT_TRUE(server->start(why)) << why;

    // Stop pressed part way.
    Interrupt stop([](int poll) { return poll == 150; });
    s = desk.sync(*server, &stop);
    EXPECT_TRUE(s.stopped);

    // The program killed part way: neither file nor state written.
    Interrupt kill([&](int poll) { return poll == 220; });
    desk.sync(*server, &kill, {}, false);

    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(localNames(), names);
    EXPECT_EQ(serverNames(), names);
    s = desk.sync(*server);
    EXPECT_EQ(s.addedThere + s.addedHere, 0);
}

TEST_P(Sync, AThousandContactsBothWays)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 1000; ++i)
        addContact("N" + std::to_string(i), "Bulk", "+49 " + std::to_string(i));
    desk.save();
    const std::multiset<std::string> names = localNames();
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedThere, 1000);

    // Nothing changed: one request for the changes beside opening the book.
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok);
    EXPECT_LE(s.requests, 2);

    Device laptop(dir, "laptop");
    s = laptop.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere, 1000);
    EXPECT_EQ(localNames(), names);
}

INSTANTIATE_TEST_SUITE_P(Servers, Sync, ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                             return std::string(info.param == ServerKind::Radicale ? "Radicale" : "Xandikos");
                         });

TEST(SyncRadicale, AWrongPasswordChangesNothing)
{
    char tmpl[] = "/tmp/dorvane-sync-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    TestServer server(ServerKind::Radicale);
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    People_clear();
    Device desk(dir, "desk");
    desk.open();
    addContact("Ana", "Lima");
    desk.save();
    const SyncSummary s = desk.sync(server, nullptr, "wrong");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error.kind, DavFailure::LoginRefused);
    EXPECT_EQ(People_size(), 1);
    People_clear();
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace

namespace {

// The window's saves keep the state in step: an edit is an edit, a removal a
// removal; a new file saved over the old one removes nothing.
TEST_P(Sync, EditsAndRemovalsSavedInTheWindowTravelAsSuch)
{
    Device desk(dir, "desk");
    desk.open();
    for (const char* name : {"Ana", "Ben", "Cleo"})
        addContact(name, "Window");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);

    const wxString file = desk.file();
    SyncFile window; // as the window keeps it
    wxString error;
    ASSERT_TRUE(loadContactFile(file).ok);
    window.opened(file, People.records);
    People_setCphone("+1 999", indexOf("Ana"));
    People_setFname("", indexOf("Ben")); // the removal mark
    People_defrag();
    ASSERT_TRUE(saveContactFile(file).ok);
    EXPECT_TRUE(window.saved(file, People.records, error)) << error;

    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedThere, 1);
    EXPECT_EQ(s.removedThere, 1);
    EXPECT_EQ(s.addedThere, 0);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Ana", "Cleo"}));

    ASSERT_TRUE(loadContactFile(file).ok);
    window.opened(file, People.records);
    People_clear(); // File > New, then saved over the old file
    window.closed();
    addContact("Zed", "New");
    ASSERT_TRUE(saveContactFile(file).ok);
    EXPECT_TRUE(window.saved(file, People.records, error)) << error;
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere, 0);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Ana", "Cleo", "Zed"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Cleo", "Zed"}));
}

} // namespace

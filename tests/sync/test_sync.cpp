// Two-way sync against real servers: each scenario on Radicale and on Xandikos.
#include "Person.h"
#include "card.h"
#include "carddav.h"
#include "contactfile.h"
#include "memorybook.h"
#include "safefile.h"
#include "servers.h"
#include "syncengine.h"
#include "syncfile.h"
#include "syncstate.h"
#include "vcardio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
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
    // The program saves the file with its state in step; false with the reason.
    bool saveInStep(wxString& error)
    {
        std::string out;
        writeContacts(out);
        return session_->saveInStep(file_, out, syncStatePath(file_), error);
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
        CardDavClient client(server.user(), password.empty() ? server.password() : password);
        return sync(client, server.book(), progress, saveAfter);
    }
    SyncSummary sync(BookServer& book, const std::string& url, ProgressView* progress = nullptr, bool saveAfter = true)
    {
        open();
        if (state_.book.empty())
            state_.book = url;
        session_->setUploadAgain(uploadAgain_);
        uploadAgain_ = false;
        const SyncSummary summary = session_->run(book, progress);
        if (saveAfter)
            save();
        return summary;
    }
    SyncSummary sync(MemoryBook& book) { return sync(book, MemoryBook::url); }
    // The user's answer to a book found emptied: upload the contacts again.
    void uploadAgain() { uploadAgain_ = true; }
    const std::string& file() const { return file_; }
    SyncState& state() { return state_; }

private:
    std::string file_, bytes_;
    bool uploadAgain_ = false;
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

// A phone's card whole: a photo, four numbers (one labelled), two
// addresses, the organisation with its units, a related name, an
// anniversary, the icon's category beside a group, and its own properties.
const std::string wholeCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Phone//EN\r\n"
    "UID:phone-whole\r\n"
    "N:Doe;Ana;;;\r\n"
    "FN:Ana Doe\r\n"
    "ORG:Acme;Sales;East\r\n"
    "TEL;TYPE=CELL:+1 555 0101\r\n"
    "TEL;TYPE=HOME:+1 555 0102\r\n"
    "TEL;TYPE=WORK:+1 555 0100\r\n"
    "item1.TEL:+1 555 0199\r\n"
    "item1.X-ABLabel:_$!<HomeFAX>!$_\r\n"
    "ADR;TYPE=HOME:;;1 Main St;Springfield;;;US\r\n"
    "ADR;TYPE=WORK:;;2 Side St;Shelbyville;;;US\r\n"
    "RELATED;TYPE=spouse:Sam Doe\r\n"
    "ANNIVERSARY:2009-08-08\r\n"
    "CATEGORIES:Friend,Work\r\n"
    "X-PHONE-RINGTONE:marimba\r\n"
    "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\r\n"
    " +M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n"
    "END:VCARD\r\n";

// The lines of `after` that are not in `before`, and those of `before` gone from `after`.
std::pair<std::multiset<std::string>, std::multiset<std::string>> lineChanges(const std::string& before,
                                                                              const std::string& after)
{
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            out.insert(text.substr(at, end - at));
            at = end;
        }
        return out;
    };
    const std::multiset<std::string> b = lines(before), a = lines(after);
    std::multiset<std::string> added, gone;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(added, added.end()));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(gone, gone.end()));
    return {added, gone};
}

Detail* detailNamed(ContactDetails& d, const std::string& name)
{
    for (Detail& x : d.items)
        if (x.name == name && !x.isField())
            return &x;
    return nullptr;
}

// The other side of a sync: how a card is put there and read there, and a sync with it.
struct Peer {
    std::function<void(const std::string& text)> put;
    std::function<std::string()> card;
    std::function<SyncSummary(Device&)> sync;
};

// The whole card through the sync: its details shown here; a detail and the
// icon edited here change only their lines there; a detail edited there
// shows here; the contact here is the card there, property for property;
// and a detail changed on both sides keeps both.
void wholeCardBothWays(Device& desk, const Peer& peer)
{
    ASSERT_NO_FATAL_FAILURE(peer.put(wholeCard));
    SyncSummary s = peer.sync(desk);
    ASSERT_TRUE(s.ok) << s.error.message;
    ASSERT_EQ(People_size(), 1);
    {
        ContactDetails d = People_getDetails(0);
        std::multiset<std::string> names;
        for (const Detail& x : d.items)
            if (!x.isField())
                names.insert(x.name);
        for (const char* name :
             {"ORG", "TEL", "X-ABLABEL", "ADR", "RELATED", "ANNIVERSARY", "CATEGORIES", "X-PHONE-RINGTONE", "PHOTO"})
            EXPECT_EQ(names.count(name), std::string(name) == "TEL" ? 2u : 1u) << name;
        EXPECT_EQ(d.groups(), std::vector<std::string>{"Work"});
        EXPECT_EQ(d.organisation(), "Acme, Sales, East");
        ASSERT_NE(detailNamed(d, "PHOTO"), nullptr);
        std::string photo;
        EXPECT_TRUE(decodeBase64(detailNamed(d, "PHOTO")->value, photo));
        EXPECT_EQ(photo.substr(1, 3), "PNG");
        EXPECT_EQ(People.records[0]->icon, 0);
    }

    // Here: a unit of the organisation, and the icon.
    const std::string before = peer.card();
    desk.open();
    {
        ContactDetails d = People_getDetails(0);
        ASSERT_NE(detailNamed(d, "ORG"), nullptr);
        detailNamed(d, "ORG")->setParts({"Acme", "Sales", "West"});
        People_setDetails(0, d);
        People.records[0]->icon = 3;
    }
    desk.save();
    s = peer.sync(desk);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedThere, 1);
    const auto [added, gone] = lineChanges(before, peer.card());
    EXPECT_EQ(added, (std::multiset<std::string>{"ORG:Acme;Sales;West\r\n", "CATEGORIES:Business,Work\r\n"}));
    EXPECT_EQ(gone, (std::multiset<std::string>{"ORG:Acme;Sales;East\r\n", "CATEGORIES:Friend,Work\r\n"}));

    // There: the ringtone.
    std::string there = peer.card();
    ASSERT_NE(there.find("X-PHONE-RINGTONE:marimba"), std::string::npos) << there;
    there.replace(there.find("X-PHONE-RINGTONE:marimba"), 24, "X-PHONE-RINGTONE:bells");
    ASSERT_NO_FATAL_FAILURE(peer.put(there));
    s = peer.sync(desk);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedHere, 1);
    {
        ContactDetails d = People_getDetails(0);
        ASSERT_NE(detailNamed(d, "X-PHONE-RINGTONE"), nullptr);
        EXPECT_EQ(detailNamed(d, "X-PHONE-RINGTONE")->text(), "bells");
    }

    // Property for property the same on both sides, and nothing more to do.
    const std::string card = peer.card();
    Person read;
    ASSERT_TRUE(contactOfServerCard(card, read));
    EXPECT_TRUE(sameContact(*People.records[0], read)) << card;
    s = peer.sync(desk);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere + s.changedHere + s.removedHere + s.addedThere + s.changedThere + s.removedThere, 0);

    // The related name changed on both sides: both kept.
    desk.open();
    {
        ContactDetails d = People_getDetails(0);
        ASSERT_NE(detailNamed(d, "RELATED"), nullptr);
        detailNamed(d, "RELATED")->setText("Sam Doe Jr");
        People_setDetails(0, d);
    }
    desk.save();
    there = peer.card();
    there.replace(there.find("RELATED;TYPE=spouse:Sam Doe"), 27, "RELATED;TYPE=spouse:Samuel Doe");
    ASSERT_NO_FATAL_FAILURE(peer.put(there));
    s = peer.sync(desk);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.conflicts.size(), 1u);
    std::multiset<std::string> related;
    for (int i = 0; i < People_size(); ++i) {
        ContactDetails d = People_getDetails(i);
        if (Detail* r = detailNamed(d, "RELATED"))
            related.insert(r->text());
    }
    EXPECT_EQ(related, (std::multiset<std::string>{"Sam Doe Jr", "Samuel Doe"}));
}

// Cards of each version, as phones and programs write them.
const std::string oldCard = "BEGIN:VCARD\r\n"
                            "VERSION:2.1\r\n"
                            "N;CHARSET=ISO-8859-1:M\xFC"
                            "ller;J\xFC"
                            "rgen\r\n"
                            "TEL;HOME:+49 30 1\r\n"
                            "TEL;CELL:+49 170 2\r\n"
                            "TEL;WORK;FAX:+49 30 9\r\n"
                            "ORG:Acme;Sales;East\r\n"
                            "X-EVOLUTION-SPOUSE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:B=E4rbel, Anna\r\n"
                            "CATEGORIES:Friend,Choir\r\n"
                            "PHOTO;JPEG;ENCODING=BASE64:\r\n"
                            " /9j/4AAQ\r\n"
                            " SkZJRg==\r\n"
                            "\r\n"
                            "END:VCARD\r\n";
const std::string newerCard = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:4-0\r\nFN:Ana Lima\r\nN:Lima;Ana;;;\r\n"
                              "TEL;TYPE=\"cell,voice\";PREF=1:+55 11 9999\r\nURL:https://ana.example.org\r\n"
                              "item2.URL:https://blog.example.org\r\nitem2.X-ABLabel:blog\r\n"
                              "RELATED;TYPE=spouse;VALUE=text:Sam Lima\r\nANNIVERSARY:20090808\r\n"
                              "GEO:geo:-23.5,-46.6\r\nCATEGORIES:work,gym\r\n"
                              "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\nX-ACME-ID:1234\r\nEND:VCARD\r\n";

// An empty book: a card put there, and a first sync of a store with it.
struct Book {
    std::function<void(const std::string& text)> put;
    std::function<SyncSummary(SyncState&, std::vector<Person*>&)> sync;
};

// Each card taken from a book, sent to an empty one as a new card and taken
// from there: the same contact, property for property. Servers take no 2.1
// card with 8-bit values or without a UID (`old` false).
void cardsRoundTrip(const std::function<Book(const std::string& name)>& freshBook, bool old = true)
{
    const std::pair<std::string, std::string> cards[] = {{"v21", oldCard}, {"v30", wholeCard}, {"v40", newerCard}};
    for (const auto& [name, text] : cards) {
        if (!old && name == "v21")
            continue;
        SCOPED_TRACE(name);
        const Book from = freshBook(name + "-from"), to = freshBook(name + "-to");
        ASSERT_NO_FATAL_FAILURE(from.put(text));
        std::vector<Person*> here, back;
        SyncState a, b, c;
        SyncSummary s = from.sync(a, here);
        ASSERT_TRUE(s.ok) << s.error.message;
        ASSERT_EQ(here.size(), 1u);
        EXPECT_GT(detailsOf(*here[0]).items.size(), 3u);
        s = to.sync(b, here);
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_EQ(s.addedThere, 1);
        s = to.sync(c, back);
        ASSERT_TRUE(s.ok) << s.error.message;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(sameContact(*back[0], *here[0])) << text;
        for (Person* p : here)
            delete p;
        for (Person* p : back)
            delete p;
    }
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

TEST_P(Sync, AWholeCardTravelsPropertyByProperty)
{
    Device desk(dir, "desk");
    const std::string href = phoneHref("phone-whole");
    wholeCardBothWays(desk, {[&](const std::string& text) { phonePuts("phone-whole", text); },
                             [&] { return serverCards()[href].text; }, [&](Device& d) { return d.sync(*server); }});
}

TEST_P(Sync, CardsOfEveryVersionComeBackAsTheyWentPropertyByProperty)
{
    cardsRoundTrip(
        [&](const std::string& name) {
            std::string why;
            const std::string url = server->makeBook(name, why);
            EXPECT_FALSE(url.empty()) << why;
            return Book{[=](const std::string& text) {
                            const HttpReply r = http("PUT", url + "card.vcf", text, {"Content-Type: text/vcard"});
                            ASSERT_LT(r.status, 300) << r.body;
                        },
                        [=](SyncState& state, std::vector<Person*>& records) {
                            CardDavClient client(server->user(), server->password());
                            state.book = url;
                            return SyncSession(state, "", records).run(client);
                        }};
        },
        false);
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
    EXPECT_EQ(s.requests, 3) << "the book, the changes (or the listing), the write";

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
    if (!server->reportsChanges())
        GTEST_SKIP() << server->name() << " has no sync tokens";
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

// The scale is the in-memory test's and the benchmark's; here, the wire,
// with more than one batch of writes and of fetches.
TEST_P(Sync, ContactsInSeveralBatchesBothWays)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 150; ++i)
        addContact("N" + std::to_string(i), "Bulk", "+49 " + std::to_string(i));
    desk.save();
    const std::multiset<std::string> names = localNames();
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedThere, 150);

    // Nothing changed: one request for the changes beside opening the book.
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok);
    EXPECT_LE(s.requests, 2);

    Device laptop(dir, "laptop");
    s = laptop.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere, 150);
    EXPECT_EQ(localNames(), names);
}

// The book deleted and made again at its address, as a reinstalled server
// does: nothing is removed here, and an upload fills the new book.
TEST_P(Sync, ABookMadeAgainRemovesNothingHere)
{
    Device desk(dir, "desk");
    desk.open();
    for (const char* name : {"Ana", "Ben"})
        addContact(name, "Again");
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);
    std::string why;
    ASSERT_TRUE(server->remakeBook(why)) << why;

    SyncSummary s = desk.sync(*server);
    EXPECT_EQ(s.error.kind, DavFailure::BookEmptied) << s.error.message;
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben"}));
    desk.uploadAgain();
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Ana", "Ben"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben"}));
}

// Edits here of a version 2.1 card and of a phone's labelled card, as the
// server then keeps them: the old card in its own version and charset, the
// other with its parameters, prefix and suffix, and no label left behind.
TEST_P(Sync, EditedCardsKeepTheirFormOnTheServer)
{
    // Cyrus takes no version 2.1 card at all.
    if (GetParam() == ServerKind::Cyrus)
        GTEST_SKIP() << "Cyrus refuses version 2.1 cards";
    // In ASCII: Radicale itself rewrites an old card's 8-bit values as UTF-8
    // and leaves their CHARSET as it was.
    phonePuts("old-1", "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:old-1\r\nN:Mueller;Juergen;;;\r\nFN:Juergen Mueller\r\n"
                       "ADR;HOME:;;Ring 1;Koeln;;;\r\nEND:VCARD\r\n");
    phonePuts("new-1", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:new-1\r\nN:Appleseed;Johnny;Q.;Mr.;Jr.\r\n"
                       "FN:Mr. Johnny Q. Appleseed Jr.\r\nitem2.EMAIL;type=INTERNET:j@example.org\r\n"
                       "item2.X-ABLabel:_$!<Work>!$_\r\nitem5.URL;TYPE=pref:https://old.example/\r\n"
                       "item5.X-ABLabel:_$!<HomePage>!$_\r\nEND:VCARD\r\n");
    Device desk(dir, "desk");
    SyncSummary s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    desk.open();
    ASSERT_EQ(localNames(), (std::multiset<std::string>{"Juergen", "Johnny Q."}));
    Person& old = *People.records[indexOf("Juergen")];
    old.setText(Person::Notes, "Zeile eins\nZeile zwei");
    old.setText(Person::City, "D\xC3\xBCsseldorf");
    Person& phone = *People.records[indexOf("Johnny Q.")];
    phone.setText(Person::Lname, "Appleseed-Smith");
    phone.setText(Person::Web, "https://new.example/");
    phone.setText(Person::Mail, "");
    const Person oldWanted = old, phoneWanted = phone;
    desk.save();
    s = desk.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.changedThere, 2);

    const std::string oldCard = serverCards()[phoneHref("old-1")].text;
    const std::string phoneCard = serverCards()[phoneHref("new-1")].text;
    Person read;
    EXPECT_NE(oldCard.find("CHARSET=UTF-8"), std::string::npos) << oldCard;
    // Radicale stores every card in its own 3.0 form, version line kept: a
    // line break comes back from it as "\n" whatever was sent. Xandikos
    // keeps the card as written.
    if (GetParam() == ServerKind::Xandikos) {
        ASSERT_TRUE(contactOfCard(oldCard, read));
        EXPECT_TRUE(sameContact(read, oldWanted)) << oldCard;
        EXPECT_NE(oldCard.find("VERSION:2.1"), std::string::npos) << oldCard;
        EXPECT_EQ(oldCard.find("\\n"), std::string::npos) << oldCard;
    }
    ASSERT_TRUE(contactOfCard(phoneCard, read));
    EXPECT_TRUE(sameContact(read, phoneWanted)) << phoneCard;
    for (const char* line :
         {"FN:Mr. Johnny Q. Appleseed-Smith Jr.\r\n", "item5.URL;TYPE=pref:https://new.example/\r\n"})
        EXPECT_NE(phoneCard.find(line), std::string::npos) << line << " in\n" << phoneCard;
    EXPECT_EQ(phoneCard.find("item2."), std::string::npos) << phoneCard;
}

// A copy of the file on a second machine, with no state, after the cards
// went through the server's own storage: every field, a birthday left
// unticked and one without a year, is matched by content, nothing doubled.
TEST_P(Sync, ACopiedFileIsMatchedByContentWithTheServersCards)
{
    Device desk(dir, "desk");
    desk.open();
    addContact("Ana", "Lima", "+55 1");
    Person& ana = *People.records.back();
    ana.setText(Person::Hphone, "+55 2");
    ana.setText(Person::Mail, "ana@example.org");
    ana.setText(Person::Amail, "ana@example.net");
    // Without a comma: Radicale cuts a web address at one.
    ana.setText(Person::Web, "https://ana.example/a?b=1&c=2");
    ana.setText(Person::Address, "1 Main St\nFlat 2");
    ana.setText(Person::City, "S\xC3\xA3o Paulo");
    ana.setText(Person::Country, "Brazil");
    ana.setText(Person::Notes, "one, two; three\nfour \\ five");
    ana.icon = 4;
    ana.bdDay = 12, ana.bdMonth = 5, ana.bdYear = 1980; // its box unticked
    addContact("Ben", "Okoro");
    Person& ben = *People.records.back();
    ben.birthdayBool = true, ben.bdDay = 29, ben.bdMonth = 2, ben.bdYear = 1604; // no year
    ben.icon = -1;
    desk.save();
    ASSERT_TRUE(desk.sync(*server).ok);

    Device laptop(dir, "laptop");
    ASSERT_EQ(std::system(("cp '" + desk.file() + "' '" + laptop.file() + "'").c_str()), 0);
    const SyncSummary s = laptop.sync(*server);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere + s.addedThere, 0) << syncSummaryText(s);
    EXPECT_EQ(serverNames(), (std::multiset<std::string>{"Ana", "Ben"}));
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, Sync, ::testing::ValuesIn(everyServer()), ServerParamName());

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

// The sync's rules on an address book in memory: no network, so every case
// is cheap and the book can be changed between any two requests.
namespace {

class SyncRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dorvane-rules-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        People_clear();
    }
    void TearDown() override
    {
        People_clear();
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // A field of every card of the book.
    std::multiset<std::string> onServer(Person::Field f = Person::Fname) const
    {
        std::multiset<std::string> out;
        for (const auto& [href, text] : book.cards()) {
            Person p;
            contactOfCard(text, p);
            out.insert(std::string(p.text(f)));
        }
        return out;
    }
    std::string hrefOf(const std::string& first) const
    {
        for (const auto& [href, text] : book.cards())
            if (text.find("FN:" + first) != std::string::npos)
                return href;
        return {};
    }
    // Contacts made here and synced once.
    void syncedOnce(Device& desk, std::initializer_list<const char*> names)
    {
        desk.open();
        for (const char* name : names)
            addContact(name, "Lima", "+55 0");
        desk.save();
        const SyncSummary s = desk.sync(book);
        ASSERT_TRUE(s.ok) << s.error.message;
    }

    std::string dir;
    MemoryBook book;
};

// The rules where a change on one side meets a change on the other: each
// side's change is kept once, and the summary says what happened.
TEST_F(SyncRules, AChangeMeetingARemovalKeepsTheChangeOnce)
{
    struct Case {
        const char* what;
        bool removeHere;           // else the cell number is changed here
        const char* beforeRequest; // the other side acts when the sync sends this; else before the sync
        bool removeThere;          // else the cell number is changed there
        std::string phone;         // Ana's number on both sides afterwards
        bool restored;             // else: kept changed
    };
    const Case cases[] = {
        {"edited here, removed there", false, nullptr, true, "+55 here", false},
        {"edited here, removed there as the write goes", false, "PUT", true, "+55 here", false},
        {"removed here, edited there", true, nullptr, false, "+55 there", true},
        {"removed here, edited there as the removal goes", true, "DELETE", false, "+55 there", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book = MemoryBook();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        Device desk(dir, "desk");
        ASSERT_NO_FATAL_FAILURE(syncedOnce(desk, {"Ana", "Ben"}));
        const std::string href = hrefOf("Ana");
        desk.open();
        if (c.removeHere)
            removeContact("Ana");
        else
            People.records[indexOf("Ana")]->setText(Person::Cphone, "+55 here");
        desk.save();
        auto there = [&] {
            if (c.removeThere) {
                book.removeThere(href);
                return;
            }
            Person p;
            contactOfCard(book.cards()[href], p);
            p.setText(Person::Cphone, "+55 there");
            book.putThere(href, mergeOwned(book.cards()[href], p));
        };
        if (c.beforeRequest)
            book.beforeRequest = [&, done = false](const std::string& method, const std::string& at) mutable {
                if (!done && method == c.beforeRequest && at == href)
                    done = true, there();
            };
        else
            there();

        const SyncSummary s = desk.sync(book);
        book.beforeRequest = nullptr;
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben"}));
        EXPECT_EQ(onServer(), (std::multiset<std::string>{"Ana", "Ben"}));
        EXPECT_EQ(People.records[indexOf("Ana")]->text(Person::Cphone), c.phone);
        EXPECT_EQ(onServer(Person::Cphone).count(c.phone), 1u);
        EXPECT_TRUE(s.conflicts.empty());
        EXPECT_EQ(s.restored, c.restored ? std::vector<std::string>{"Ana Lima"} : std::vector<std::string>{});
        EXPECT_EQ(s.keptChanged, c.restored ? std::vector<std::string>{} : std::vector<std::string>{"Ana Lima"});
        EXPECT_FALSE(syncSummaryText(s).Contains("kept twice")) << syncSummaryText(s);
        EXPECT_EQ(s.removedHere + s.removedThere, 0);

        const SyncSummary again = desk.sync(book);
        ASSERT_TRUE(again.ok) << again.error.message;
        EXPECT_FALSE(again.storeChanged() || again.addedThere || again.changedThere || again.removedThere)
            << syncSummaryText(again);
    }
}

// A copy of the file on a second machine, with no state of its own, is
// matched by content: contacts whose birthday box was unticked after a date
// was set (the date stays in the file) are no new contacts.
TEST_F(SyncRules, AWholeCardTravelsPropertyByProperty)
{
    Device desk(dir, "desk");
    const std::string href = std::string(MemoryBook::path) + "phone-whole.vcf";
    wholeCardBothWays(desk, {[&](const std::string& text) { book.putThere(href, text); },
                             [&] { return book.cards()[href]; }, [&](Device& d) { return d.sync(book); }});
}

// The state file as a version before details wrote it: without their keys.
void asEarlierVersionsState(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t head = text.find('\n') + 1;
    std::string out = text.substr(0, head);
    for (size_t at = head; at < text.size();) {
        const size_t space = text.find(' ', at), lf = text.find('\n', at);
        const std::string key = text.substr(at, space - at);
        const size_t size = std::stoul(text.substr(space + 1, lf - space - 1));
        if (key != "details" && key != "synceddetails" && key != "localdetails")
            out += text.substr(at, lf + 1 + size + 1 - at);
        at = lf + 1 + size + 1;
    }
    std::ofstream(path.fn_str(), std::ios::binary) << out;
}

// Contacts synced while the cards' other properties stayed hidden there,
// or whose details a file could not hold: they get them, and an edit here
// leaves them on the server.
TEST_F(SyncRules, DetailsNotHeldHereAreNeverRemovedThere)
{
    for (bool earlierVersion : {true, false}) {
        SCOPED_TRACE(earlierVersion ? "state of an earlier version" : "a file that holds no details");
        book = MemoryBook();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        const std::string href = std::string(MemoryBook::path) + "phone-whole.vcf";
        book.putThere(href, wholeCard);
        Device desk(dir, "desk");
        ASSERT_TRUE(desk.sync(book).ok);
        const std::string before = book.cards()[href];

        desk.open();
        People_setDetails(0, ContactDetails());
        if (earlierVersion) {
            desk.save();
            asEarlierVersionsState(syncStatePath(desk.file()));
        } else {
            desk.saveElsewhere();
        }
        desk.open();
        People.records[0]->setText(Person::Notes, "a new note");
        desk.save();
        const SyncSummary s = desk.sync(book);
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_EQ(s.changedThere, 1);
        const auto [added, gone] = lineChanges(before, book.cards()[href]);
        EXPECT_EQ(added, std::multiset<std::string>{"NOTE:a new note\r\n"});
        EXPECT_EQ(gone, std::multiset<std::string>{});
        EXPECT_EQ(People_getDetails(0).organisation(), "Acme, Sales, East");
    }
}

// A contact whose card reads a detail into a field (its only number, with
// the phone fields empty) is still its card's contact when the state is lost.
TEST_F(SyncRules, AContactIsMatchedWithItsCardWhereADetailMovesIntoAField)
{
    addContact("Ana", "Lima");
    ContactDetails d;
    d.items.resize(2);
    d.items[0].name = "TEL";
    d.items[0].value = "+55 11 3333";
    d.items[1].name = "X-ACME-ID";
    d.items[1].value = "7";
    People_setDetails(0, d);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "state lost" : "first upload");
        SyncState state; // the second time: a state lost, or another device with the same contacts
        state.book = MemoryBook::url;
        SyncSession session(state, "");
        const SyncSummary s = session.run(book);
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_EQ(s.addedHere, 0);
        EXPECT_EQ(s.addedThere, run ? 0 : 1);
        EXPECT_EQ(People_size(), 1);
        EXPECT_EQ(book.cards().size(), 1u);
    }
}

TEST_F(SyncRules, CardsOfEveryVersionComeBackAsTheyWentPropertyByProperty)
{
    std::list<MemoryBook> books;
    cardsRoundTrip([&](const std::string&) {
        MemoryBook& b = books.emplace_back();
        return Book{[&b](const std::string& text) { b.putThere(std::string(MemoryBook::path) + "card.vcf", text); },
                    [&b](SyncState& state, std::vector<Person*>& records) {
                        state.book = MemoryBook::url;
                        return SyncSession(state, "", records).run(b);
                    }};
    });
}

TEST_F(SyncRules, ACopiedFileIsMatchedByContentAndDoublesNothing)
{
    Device desk(dir, "desk");
    desk.open();
    for (const char* name : {"Ana", "Ben", "Cleo"})
        addContact(name, "Lima");
    People.records[0]->bdDay = 12, People.records[0]->bdMonth = 5, People.records[0]->bdYear = 1980;
    People.records[1]->birthdayBool = true, People.records[1]->bdDay = 1, People.records[1]->bdMonth = 2,
    People.records[1]->bdYear = 1990;
    desk.save();
    ASSERT_TRUE(desk.sync(book).ok);

    Device laptop(dir, "laptop");
    ASSERT_EQ(std::system(("cp '" + desk.file() + "' '" + laptop.file() + "'").c_str()), 0);
    const SyncSummary s = laptop.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere + s.addedThere, 0) << syncSummaryText(s);
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben", "Cleo"}));
    EXPECT_EQ(onServer(), (std::multiset<std::string>{"Ana", "Ben", "Cleo"}));
}

// A book made again, or every card gone from it at once, removes nothing
// here: the sync fails and says so, until the user asks to upload again.
TEST_F(SyncRules, AnEmptiedBookRemovesNothingUntilTheContactsGoUpAgain)
{
    const std::function<void(MemoryBook&)> emptyings[] = {
        [](MemoryBook& b) { b.makeAgain(); },
        [](MemoryBook& b) {
            for (const auto& [href, text] : b.cards())
                b.removeThere(href);
        },
    };
    for (const auto& empty : emptyings) {
        book = MemoryBook();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        Device desk(dir, "desk");
        ASSERT_NO_FATAL_FAILURE(syncedOnce(desk, {"Ana", "Ben", "Cleo"}));
        empty(book);
        Person dan;
        dan.setText(Person::Fname, "Dan");
        book.putThere(std::string(MemoryBook::path) + "new.vcf", newCard(dan, "new"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const SyncSummary s = desk.sync(book);
            EXPECT_FALSE(s.ok);
            EXPECT_EQ(s.error.kind, DavFailure::BookEmptied);
            EXPECT_NE(s.error.message.find("none of the cards of the last sync (3)"), std::string::npos)
                << s.error.message;
            EXPECT_EQ(s.removedHere + s.addedHere + s.addedThere, 0);
            EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ana", "Ben", "Cleo"}));
            EXPECT_EQ(onServer(), (std::multiset<std::string>{"Dan"}));
        }
        desk.uploadAgain();
        SyncSummary s = desk.sync(book);
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_EQ(s.addedThere, 3);
        EXPECT_EQ(s.addedHere, 1);
        const std::multiset<std::string> all{"Ana", "Ben", "Cleo", "Dan"};
        EXPECT_EQ(localNames(), all);
        EXPECT_EQ(onServer(), all);
        s = desk.sync(book);
        ASSERT_TRUE(s.ok) << s.error.message;
        EXPECT_FALSE(s.storeChanged() || s.addedThere || s.changedThere || s.removedThere) << syncSummaryText(s);
    }
}

// A state that cannot be written (its folder unwritable or full) keeps the
// file as it was: a removal saved here then is never undone by the next
// sync, which would find the file out of step with its state.
TEST_F(SyncRules, ARemovalIsNeverUndoneByAStateThatFailedToSave)
{
    Device desk(dir, "desk");
    ASSERT_NO_FATAL_FAILURE(syncedOnce(desk, {"Ana", "Ben"}));
    const std::string folder = dir + "/state/dorvane/sync";
    desk.open();
    removeContact("Ana");
    // The folder replaced by a file: every write under it fails, even as root.
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".kept").c_str()), 0);
    std::ofstream(folder) << "in the way";
    wxString error;
    EXPECT_FALSE(desk.saveInStep(error));
    EXPECT_TRUE(error.Contains(syncStatePath(desk.file()))) << error;
    ASSERT_EQ(std::remove(folder.c_str()), 0);
    ASSERT_EQ(std::rename((folder + ".kept").c_str(), folder.c_str()), 0);

    // The removal was not saved and is not undone: both sides as they were.
    SyncSummary s = desk.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_FALSE(s.storeChanged() || s.addedThere || s.changedThere || s.removedThere) << syncSummaryText(s);
    EXPECT_EQ(onServer(), (std::multiset<std::string>{"Ana", "Ben"}));

    // Saved once the state can be written, it travels.
    desk.open();
    removeContact("Ana");
    ASSERT_TRUE(desk.saveInStep(error)) << error;
    s = desk.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere, 1) << syncSummaryText(s);
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ben"}));
    EXPECT_EQ(onServer(), (std::multiset<std::string>{"Ben"}));
}

// A first sync killed part way (neither file nor state written): the next
// matches the cards it made by content, also for contacts whose birthday box
// was unticked after a date was set, and doubles nothing.
TEST_F(SyncRules, AFirstSyncKilledPartWayDoublesNothing)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 200; ++i) {
        addContact("P" + std::to_string(i), "Killed");
        if (i % 3 == 0)
            People.records.back()->bdDay = 1 + i % 28, People.records.back()->bdMonth = 1 + i % 12,
            People.records.back()->bdYear = 1970 + i % 30;
    }
    desk.save();
    const std::multiset<std::string> names = localNames();
    book.failFrom = 2 + 90; // after the book, the listing and 90 writes
    EXPECT_FALSE(desk.sync(book, MemoryBook::url, nullptr, false).ok);
    book.failFrom = 0;
    ASSERT_GT(book.cards().size(), 0u);
    ASSERT_LT(book.cards().size(), 200u);

    SyncSummary s = desk.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere, 0);
    EXPECT_EQ(localNames(), names);
    EXPECT_EQ(onServer(), names);
}

// The one card of a book gone is an ordinary removal, with or without sync
// tokens; the book made again with it, so that the server forgot the token
// and lists nothing, is an emptied book.
TEST_F(SyncRules, ASingleCardGoneIsARemovalUnlessTheBookForgotItsToken)
{
    struct Case {
        const char* what;
        bool syncReport, makeAgain, emptied;
    };
    const Case cases[] = {
        {"removed, with tokens", true, false, false},
        {"removed, without the report", false, false, false},
        {"the book made again", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book = MemoryBook();
        book.syncReport = c.syncReport;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        Device desk(dir, "desk");
        ASSERT_NO_FATAL_FAILURE(syncedOnce(desk, {"Ana"}));
        if (c.makeAgain)
            book.makeAgain();
        else
            book.removeThere(hrefOf("Ana"));
        const SyncSummary s = desk.sync(book);
        EXPECT_EQ(s.error.kind, c.emptied ? DavFailure::BookEmptied : DavFailure::None) << s.error.message;
        EXPECT_EQ(s.removedHere, c.emptied ? 0 : 1);
        EXPECT_EQ(localNames().size(), c.emptied ? 1u : 0u);
    }
}

// Upload asked for on a book that was not emptied (an --upload left in a
// timer's command): the sync goes on as usual, a removal here travels.
TEST_F(SyncRules, AnUploadAskedForOnABookNotEmptiedChangesNothingOfTheSync)
{
    Device desk(dir, "desk");
    ASSERT_NO_FATAL_FAILURE(syncedOnce(desk, {"Ana", "Ben"}));
    desk.open();
    removeContact("Ana");
    desk.save();
    desk.uploadAgain();
    const SyncSummary s = desk.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.removedThere, 1) << syncSummaryText(s);
    EXPECT_EQ(s.addedHere + s.addedThere, 0) << syncSummaryText(s);
    EXPECT_EQ(localNames(), (std::multiset<std::string>{"Ben"}));
    EXPECT_EQ(onServer(), (std::multiset<std::string>{"Ben"}));
}

TEST_F(SyncRules, AThousandContactsBothWays)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 1000; ++i)
        addContact("N" + std::to_string(i), "Bulk", "+49 " + std::to_string(i));
    desk.save();
    const std::multiset<std::string> names = localNames();
    SyncSummary s = desk.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedThere, 1000);

    // Nothing changed: one request for the changes beside opening the book.
    const long before = book.requests();
    s = desk.sync(book);
    ASSERT_TRUE(s.ok);
    EXPECT_LE(book.requests() - before, 2);

    Device laptop(dir, "laptop");
    s = laptop.sync(book);
    ASSERT_TRUE(s.ok) << s.error.message;
    EXPECT_EQ(s.addedHere, 1000);
    EXPECT_EQ(localNames(), names);
    EXPECT_EQ(onServer(), names);
}

// What the sync says it is doing: each contact sent counted against all it
// sends, each contact received against all it receives.
class Sayings : public ProgressView {
public:
    void begin(const wxString&) override {}
    void setProgress(int) override {}
    bool stopRequested() override { return false; }
    void end() override {}
    void say(const wxString& text) override { said.push_back(text); }
    std::vector<wxString> said;
};

TEST_F(SyncRules, TheProgressSaysWhatItIsDoing)
{
    Device desk(dir, "desk");
    desk.open();
    for (int i = 0; i < 250; ++i)
        addContact("S" + std::to_string(i), "Told", "+49 " + std::to_string(i));
    desk.save();
    Sayings sending;
    ASSERT_TRUE(desk.sync(book, MemoryBook::url, &sending).ok);
    ASSERT_EQ(sending.said.size(), 250u);
    EXPECT_EQ(sending.said.front(), "Sending 1 of 250 contacts...");
    EXPECT_EQ(sending.said[151], "Sending 152 of 250 contacts...");
    EXPECT_EQ(sending.said.back(), "Sending 250 of 250 contacts...");

    Device laptop(dir, "laptop");
    Sayings receiving;
    ASSERT_TRUE(laptop.sync(book, MemoryBook::url, &receiving).ok);
    ASSERT_FALSE(receiving.said.empty());
    EXPECT_EQ(receiving.said.front(), "Receiving 1 of 250 contacts...");
    EXPECT_EQ(receiving.said.back(), "Receiving 250 of 250 contacts...");

    Sayings nothing;
    ASSERT_TRUE(laptop.sync(book, MemoryBook::url, &nothing).ok);
    EXPECT_TRUE(nothing.said.empty()) << "nothing to do says nothing";
}

} // namespace

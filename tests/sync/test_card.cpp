// The server's card kept whole: a contact edited here changes only the
// lines of the properties the program owns.
#include "card.h"
#include "vcardio.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A card as a phone writes it: a photo, three numbers, two addresses, its
// own X- properties and a group of labelled properties.
const std::string phoneCard = "BEGIN:VCARD\r\n"
                              "VERSION:3.0\r\n"
                              "PRODID:-//Phone OS 17//EN\r\n"
                              "UID:5E1F-77A0-PHONE\r\n"
                              "N:Okafor;Chinwe;Ada;Dr.;\r\n"
                              "FN:Dr. Chinwe Ada Okafor\r\n"
                              "ORG:Okafor Consulting;\r\n"
                              "TEL;type=CELL;type=VOICE;type=pref:+234 803 000 1111\r\n"
                              "TEL;type=HOME;type=VOICE:+234 1 222 3333\r\n"
                              "TEL;type=WORK;type=VOICE:+234 1 444 5555\r\n"
                              "item1.EMAIL;type=INTERNET;type=pref:chinwe@example.net\r\n"
                              "item1.X-ABLabel:_$!<Home>!$_\r\n"
                              "ADR;type=HOME;type=pref:;Flat 3;12 Marina Road;Lagos;LA;100001;Nigeria\r\n"
                              "ADR;type=WORK:;;4 Broad Street;Lagos;;100002;Nigeria\r\n"
                              "X-SOCIALPROFILE;type=twitter:https://example.org/chinwe\r\n"
                              "X-PHONE-RINGTONE:marimba\r\n"
                              "NOTE:Met at the conference\\, 2019.\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDA\r\n"
                              " UTDA0MDBcUFRETHBgdHRsYGxofICgjHyEmIhodKDEpJioqLC8vLB8nNDcyLDcnLC8s/9k=\r\n"
                              "END:VCARD\r\n";

// A card of version 2.1: a charset, quoted-printable, bare type words, and
// a photo in base64 ended by a blank line.
const std::string card21 = "BEGIN:VCARD\r\n"
                           "VERSION:2.1\r\n"
                           "N;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen\r\n"
                           "TEL;HOME:+49 30 1\r\n"
                           "TEL;CELL:+49 170 2\r\n"
                           "TEL;WORK;FAX:+49 30 9\r\n"
                           "ORG:Acme;Sales;East\r\n"
                           "X-EVOLUTION-SPOUSE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:B=E4rbel, Anna\r\n"
                           "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\r\n"
                           "CATEGORIES:Friend,Choir,Work\r\n"
                           "PHOTO;JPEG;ENCODING=BASE64:\r\n"
                           " /9j/4AAQ\r\n"
                           " SkZJRg==\r\n"
                           "\r\n"
                           "END:VCARD\r\n";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf + 1;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The card as the sync takes it: its fields and its details.
Person read(const std::string& text)
{
    Person p;
    EXPECT_TRUE(contactOfServerCard(text, p));
    return p;
}

// The same cards, in every line end programs write, read by the import's
// reader and by the server's card: both see the same properties, and the
// server's card, with one owned property edited, gives back every other
// line byte for byte. Each property is given as its physical lines.
TEST(CardLines, EveryReaderOfACardSeesTheSameProperties)
{
    struct Prop {
        std::vector<std::string> physical;      // without their line ends
        std::string group, name, params, value; // as the server's card holds them
        std::string text = value;               // the value decoded, where it differs
    };
    struct Case {
        const char* what;
        std::vector<Prop> props;
        Person expected; // as the import reads it
    };
    auto person = [](std::function<void(Person&)> set) {
        Person p;
        p.icon = -1; // no category
        set(p);
        return p;
    };
    const Case cases[] = {
        {"version 3.0: a group, quoted parameters, folds with space and tab, escapes",
         {{{"BEGIN:VCARD"}, "", "BEGIN", "", "VCARD"},
          {{"VERSION:3.0"}, "", "VERSION", "", "3.0"},
          {{"N:Lima;Ana;;;"}, "", "N", "", "Lima;Ana;;;"},
          {{"FN:Ana Lima"}, "", "FN", "", "Ana Lima"},
          {{"item1.TEL;TYPE=\"cell,voice\";X-SAID=\"a;b:c\":+55 11 9999"},
           "item1",
           "TEL",
           ";TYPE=\"cell,voice\";X-SAID=\"a;b:c\"",
           "+55 11 9999"},
          {{"item1.X-ABLabel:mobile"}, "item1", "X-ABLabel", "", "mobile"},
          {{"EMAIL;TYPE=INTERNET:ana@exa", " mple.org"}, "", "EMAIL", ";TYPE=INTERNET", "ana@example.org"},
          {{"NOTE:one\\ntwo\\, three\\; four\\\\ five"},
           "",
           "NOTE",
           "",
           "one\\ntwo\\, three\\; four\\\\ five",
           "one\ntwo, three; four\\ five"},
          {{"ADR;TYPE=HOME:;;Rua A", "\t 1;S\xC3\xA3o Paulo;;;Brasil"},
           "",
           "ADR",
           ";TYPE=HOME",
           ";;Rua A 1;S\xC3\xA3o Paulo;;;Brasil"},
          {{"X-PHONE-RINGTONE:marimba"}, "", "X-PHONE-RINGTONE", "", "marimba"},
          {{"END:VCARD"}, "", "END", "", "VCARD"}},
         person([](Person& p) {
             p.setText(Person::Fname, "Ana");
             p.setText(Person::Lname, "Lima");
             p.setText(Person::Cphone, "+55 11 9999");
             p.setText(Person::Mail, "ana@example.org");
             p.setText(Person::Notes, "one\ntwo, three; four\\ five");
             p.setText(Person::Address, "Rua A 1");
             p.setText(Person::City, "S\xC3\xA3o Paulo");
             p.setText(Person::Country, "Brasil");
         })},
        {"version 2.1: quoted-printable soft line breaks, bare types",
         {{{"BEGIN:VCARD"}, "", "BEGIN", "", "VCARD"},
          {{"VERSION:2.1"}, "", "VERSION", "", "2.1"},
          {{"N:Lima;Ana"}, "", "N", "", "Lima;Ana"},
          {{"NOTE;ENCODING=QUOTED-PRINTABLE:first=0D=0Ase=", "cond"},
           "",
           "NOTE",
           ";ENCODING=QUOTED-PRINTABLE",
           "first=0D=0Asecond",
           "first\r\nsecond"},
          {{"TEL;CELL:+55 11 9999"}, "", "TEL", ";CELL", "+55 11 9999"},
          {{"END:VCARD"}, "", "END", "", "VCARD"}},
         person([](Person& p) {
             p.setText(Person::Fname, "Ana");
             p.setText(Person::Lname, "Lima");
             p.setText(Person::Cphone, "+55 11 9999");
             p.setText(Person::Notes, "first\nsecond");
         })},
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", "\r\n", "\r", "\r\r\n"}) {
            SCOPED_TRACE(std::string(c.what) + ", line end " +
                         (end[0] == '\n'   ? "LF"
                          : end[1] == '\n' ? "CR LF"
                          : end[1]         ? "CR CR LF"
                                           : "CR"));
            std::string text;
            std::vector<std::string> raw;
            for (const Prop& p : c.props) {
                raw.emplace_back();
                for (const std::string& line : p.physical)
                    raw.back() += line + end;
                text += raw.back();
            }

            Person imported;
            ASSERT_TRUE(contactOfCard(text, imported));
            EXPECT_EQ(contentKey(imported), contentKey(c.expected));

            const ServerCard card(text);
            const bool v21 = c.props[1].value == "2.1";
            EXPECT_EQ(card.text(), text);
            ASSERT_EQ(card.props.size(), c.props.size());
            for (size_t i = 0; i < c.props.size(); ++i) {
                const CardProperty& got = card.props[i];
                const Prop& want = c.props[i];
                EXPECT_EQ(got.lines, raw[i]);
                EXPECT_EQ(std::tie(got.group, got.name, got.params, got.value),
                          std::tie(want.group, want.name, want.params, want.value));
                EXPECT_EQ(got.text(v21), want.text);
            }

            // The parts of structured values are the fields the import filled.
            const std::vector<std::string> n = card.props[card.find("N")].parts(';', v21);
            ASSERT_GE(n.size(), 2u);
            EXPECT_EQ(n[0], imported.text(Person::Lname));
            EXPECT_EQ(n[1], imported.text(Person::Fname));
            if (card.find("ADR") >= 0) {
                const std::vector<std::string> adr = card.props[card.find("ADR")].parts(';', v21);
                ASSERT_EQ(adr.size(), 7u);
                EXPECT_EQ(adr[2], imported.text(Person::Address));
                EXPECT_EQ(adr[3], imported.text(Person::City));
                EXPECT_EQ(adr[6], imported.text(Person::Country));
            }

            // An edit of the notes, long enough to fold, leaves every other property's bytes as read.
            // As the sync holds the card's contact: with its details.
            Person local;
            ASSERT_TRUE(contactOfServerCard(text, local));
            local.setText(Person::Notes,
                          "Moved to Rio, 2025; see the long note about the new flat, the school and the rest");
            const std::string merged = mergeOwned(text, local);
            size_t at = 0;
            for (size_t i = 0; i < c.props.size(); ++i) {
                if (c.props[i].name == "NOTE")
                    continue;
                at = merged.find(raw[i], at);
                ASSERT_NE(at, std::string::npos) << "lost or changed: " << raw[i] << " in\n" << merged;
                at += raw[i].size();
            }
            EXPECT_TRUE(sameContact(read(merged), local)) << merged;
        }
    }
}

TEST(ServerCard, GivesBackEveryByteAsRead)
{
    const std::string cases[] = {
        phoneCard,
        "BEGIN:VCARD\nVERSION:3.0\nFN:Lf Only\nN:Only;Lf;;;\nEND:VCARD", // no CR, no last line end
        "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nEND:VCARD\r\n", // soft line break
        "BEGIN:VCARD\r\n\r\nnot a property\r\n\tstray fold\r\nEND:VCARD\r\n\r\n",
        "",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(ServerCard(text).text(), text);
    const ServerCard card(phoneCard);
    EXPECT_EQ(card.uid(), "5E1F-77A0-PHONE");
    const CardProperty& photo = card.props[card.find("PHOTO")];
    EXPECT_EQ(photo.value, "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDA"
                           "UTDA0MDBcUFRETHBgdHRsYGxofICgjHyEmIhodKDEpJioqLC8vLB8nNDcyLDcnLC8s/9k=");
    EXPECT_EQ(card.props[card.find("X-ABLABEL")].group, "item1");
}

// Each edit made here, and the lines of the phone's card it may change.
// An import keeps values with no place of their own in the notes; a
// server's card keeps them itself, so its contact's notes are the card's
// NOTE alone, and an edit of the notes never copies them into it.
TEST(ServerCard, ValuesWithNoPlaceStayOnTheCardNotInTheNotes)
{
    Person contact = read(phoneCard);
    EXPECT_EQ(contact.text(Person::Notes), "Met at the conference, 2019.");
    contact.setText(Person::Notes, "Met at the conference, 2019.\nCall in May.");
    const std::string merged = mergeOwned(phoneCard, contact);
    EXPECT_EQ(merged.find("Organisation"), std::string::npos) << merged;
    EXPECT_NE(merged.find("ORG:Okafor Consulting;\r\n"), std::string::npos) << merged;
    EXPECT_EQ(read(merged).text(Person::Notes), contact.text(Person::Notes));
}

// An edit made here, and the lines of the server's card it may change.
struct Edit {
    const char* what;
    std::function<void(Person&)> edit;
    std::vector<std::string> changedLines; // beginnings of the original lines that change
    std::vector<std::string> addedLines;   // lines that must appear
    // How the card then reads, where that differs from the contact edited here.
    std::function<void(Person&)> readsAs = [](Person&) {};
};

// Each edit of the contact read from `card`, merged into it: every line that
// is no changed line is there, in order, byte for byte, the changed lines
// changed, nothing else is new, and the card reads back as the contact.
void expectEdits(const std::string& card, const std::vector<Edit>& cases)
{
    const std::vector<std::string> before = linesOf(card);
    for (const Edit& c : cases) {
        SCOPED_TRACE(c.what);
        Person local = read(card);
        c.edit(local);
        const std::string merged = mergeOwned(card, local);
        const std::vector<std::string> after = linesOf(merged);

        // Every line that is no owned line of this edit is there, in order, byte for byte.
        size_t at = 0;
        for (const std::string& line : before) {
            bool owned = false;
            for (const std::string& prefix : c.changedLines)
                owned |= line.compare(0, prefix.size(), prefix) == 0;
            if (owned)
                continue;
            while (at < after.size() && after[at] != line)
                ++at;
            ASSERT_LT(at, after.size()) << "lost or changed: " << line;
        }
        // The owned lines did change, to what was asked.
        for (const std::string& prefix : c.changedLines) {
            for (const std::string& line : after) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    EXPECT_EQ(std::count(before.begin(), before.end(), line), 0) << line;
                }
            }
        }
        for (const std::string& line : c.addedLines)
            EXPECT_EQ(std::count(after.begin(), after.end(), line), 1) << line;
        // Nothing else is new.
        for (const std::string& line : after) {
            bool expected = std::count(before.begin(), before.end(), line) > 0 ||
                            std::count(c.addedLines.begin(), c.addedLines.end(), line) > 0;
            for (const std::string& prefix : c.changedLines)
                expected |= line.compare(0, prefix.size(), prefix) == 0;
            EXPECT_TRUE(expected) << "unexpected: " << line;
        }
        // And the card reads back as the contact edited here.
        c.readsAs(local);
        EXPECT_TRUE(sameContact(read(merged), local)) << merged;
    }
}

// The contact's details changed by `change`.
void editDetails(Person& p, const std::function<void(ContactDetails&)>& change)
{
    ContactDetails d = detailsOf(p);
    change(d);
    p.setDetails(d.empty() ? nullptr : ContactDetailsPtr(new ContactDetails(std::move(d))));
}

// The first detail of its own named so.
Detail& named(ContactDetails& d, const char* name)
{
    for (Detail& x : d.items)
        if (x.name == name && !x.isField())
            return x;
    ADD_FAILURE() << "no " << name;
    d.items.emplace_back();
    return d.items.back();
}

void removeNamed(ContactDetails& d, const char* name)
{
    Detail& x = named(d, name);
    d.items.erase(d.items.begin() + (&x - d.items.data()));
}

TEST(ServerCard, AnEditChangesOnlyTheLinesOfOwnedProperties)
{
    expectEdits(phoneCard,
                {
                    {"nothing", [](Person&) {}, {}, {}},
                    {"cell number",
                     [](Person& p) { p.setText(Person::Cphone, "+234 803 999 0000"); },
                     {"TEL;type=CELL"},
                     {"TEL;type=CELL;type=VOICE;type=pref:+234 803 999 0000\r\n"}},
                    {"home number removed",
                     [](Person& p) { p.setText(Person::Hphone, ""); },
                     {"TEL;type=HOME"},
                     {},
                     // The work number stays on the card and is shown in the free place,
                     // no longer as a detail.
                     [](Person& p) {
                         p.setText(Person::Hphone, "+234 1 444 5555");
                         ContactDetails d = detailsOf(p);
                         d.items.erase(std::find_if(d.items.begin(), d.items.end(),
                                                    [](const Detail& x) { return x.name == "TEL"; }));
                         p.setDetails(ContactDetailsPtr(new ContactDetails(std::move(d))));
                     }},
                    {"city",
                     [](Person& p) { p.setText(Person::City, "Abuja"); },
                     {"ADR;type=HOME"},
                     {"ADR;type=HOME;type=pref:;Flat 3;12 Marina Road;Abuja;LA;100001;Nigeria\r\n"}},
                    {"street",
                     [](Person& p) { p.setText(Person::Address, "7 Creek Road\n100001 LA"); },
                     {"ADR;type=HOME"},
                     {"ADR;type=HOME;type=pref:;;7 Creek Road\\n100001 LA;Lagos;;;Nigeria\r\n"}},
                    {"last name",
                     [](Person& p) { p.setText(Person::Lname, "Eze"); },
                     {"N:", "FN:"},
                     {"N:Eze;Chinwe;Ada;Dr.;\r\n"}},
                    {"e-mail",
                     [](Person& p) { p.setText(Person::Mail, "ada@example.org"); },
                     {"item1.EMAIL"},
                     {"item1.EMAIL;type=INTERNET;type=pref:ada@example.org\r\n"}},
                    {"alternate e-mail added",
                     [](Person& p) { p.setText(Person::Amail, "second@example.org"); },
                     {},
                     {"EMAIL;TYPE=INTERNET:second@example.org\r\n"}},
                    {"notes with a comma",
                     [](Person& p) { p.setText(Person::Notes, "Moved, 2024."); },
                     {"NOTE:"},
                     {"NOTE:Moved\\, 2024.\r\n"}},
                    {"birthday",
                     [](Person& p) { p.birthdayBool = true, p.bdDay = 7, p.bdMonth = 3, p.bdYear = 1980; },
                     {},
                     {"BDAY:1980-03-07\r\n"}},
                    {"category", [](Person& p) { p.icon = 3; }, {}, {"CATEGORIES:Business\r\n"}},
                    // The details: each one's own lines, and no other.
                    {"organisation's units",
                     [](Person& p) {
                         editDetails(p, [](ContactDetails& d) {
                             named(d, "ORG").setParts({"Okafor Consulting", "Lagos Office", "Sales"});
                         });
                     },
                     {"ORG:"},
                     {"ORG:Okafor Consulting;Lagos Office;Sales\r\n"}},
                    {"work address's city",
                     [](Person& p) {
                         editDetails(p, [](ContactDetails& d) {
                             Detail& adr = named(d, "ADR");
                             std::vector<std::string> parts = adr.parts();
                             parts.resize(AdrPartCount);
                             parts[AdrLocality] = "Abuja";
                             adr.setParts(parts);
                         });
                     },
                     {"ADR;type=WORK"},
                     {"ADR;TYPE=WORK:;;4 Broad Street;Abuja;;100002;Nigeria\r\n"}},
                    {"work number's kind",
                     [](Person& p) { editDetails(p, [](ContactDetails& d) { d.setLabel(named(d, "TEL"), "fax"); }); },
                     {"TEL;type=WORK"},
                     {"TEL;TYPE=fax:+234 1 444 5555\r\n"}},
                    {"ringtone removed",
                     [](Person& p) { editDetails(p, [](ContactDetails& d) { removeNamed(d, "X-PHONE-RINGTONE"); }); },
                     {"X-PHONE-RINGTONE"},
                     {}},
                    {"photo removed",
                     [](Person& p) { editDetails(p, [](ContactDetails& d) { removeNamed(d, "PHOTO"); }); },
                     {"PHOTO", " UTDA"},
                     {}},
                    // A label of its own needs a group: not the one the e-mail field's label has.
                    {"a number with a label of its own added",
                     [](Person& p) {
                         editDetails(p, [](ContactDetails& d) {
                             Detail tel;
                             tel.name = "TEL";
                             tel.setText("+234 1 777");
                             d.items.push_back(tel);
                             d.setLabel(d.items.back(), "Boat");
                         });
                     },
                     {},
                     {"item2.TEL:+234 1 777\r\n", "item2.X-ABLABEL:Boat\r\n"}},
                });
}

// The icon owns its one name among CATEGORIES, the groups are the others:
// either changes alone, on a card of 3.0 and of 2.1 alike.
TEST(ServerCard, TheIconAndTheGroupsChangeApart)
{
    auto groups = [](std::vector<std::string> g) {
        return [g](Person& p) { editDetails(p, [&](ContactDetails& d) { d.setGroups(g); }); };
    };
    for (const char* version : {"3.0", "2.1"}) {
        SCOPED_TRACE(version);
        const std::string card = std::string("BEGIN:VCARD\r\nVERSION:") + version +
                                 "\r\nN:Lima;Ana;;;\r\nFN:Ana Lima\r\nCATEGORIES:Work,Friend,Gym\r\n"
                                 "X-ACME-ID:7\r\nEND:VCARD\r\n";
        EXPECT_EQ(read(card).icon, 0);
        EXPECT_EQ(detailsOf(read(card)).groups(), (std::vector<std::string>{"Work", "Gym"}));
        expectEdits(card,
                    {
                        {"icon", [](Person& p) { p.icon = 3; }, {"CATEGORIES"}, {"CATEGORIES:Work,Business,Gym\r\n"}},
                        {"icon removed", [](Person& p) { p.icon = -1; }, {"CATEGORIES"}, {"CATEGORIES:Work,Gym\r\n"}},
                        {"groups", groups({"Work", "Choir"}), {"CATEGORIES"}, {"CATEGORIES:Work,Friend,Choir\r\n"}},
                        {"groups removed", groups({}), {"CATEGORIES"}, {"CATEGORIES:Friend\r\n"}},
                        {"both",
                         [&](Person& p) {
                             p.icon = 3;
                             groups({"Choir"})(p);
                         },
                         {"CATEGORIES"},
                         {"CATEGORIES:Choir,Business\r\n"}},
                    });
    }
    // A card without the icon's name: a new one goes on a line of its own.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\nN:;Ana;;;\r\nCATEGORIES:Work\r\nEND:VCARD\r\n";
    EXPECT_EQ(detailsOf(read(card)).groups(), (std::vector<std::string>{"Work"}));
    expectEdits(card, {{"icon", [](Person& p) { p.icon = 1; }, {}, {"CATEGORIES:Family\r\n"}}});
}

// A 2.1 card's details are edited in 2.1's own form.
TEST(ServerCard, AnOldCardsDetailsAreWrittenInItsOwnForm)
{
    expectEdits(card21, {
                            {"spouse",
                             [](Person& p) {
                                 editDetails(p, [](ContactDetails& d) {
                                     named(d, "X-EVOLUTION-SPOUSE").setText("B\xC3\xA4rbel");
                                 });
                             },
                             {"X-EVOLUTION-SPOUSE"},
                             {"X-EVOLUTION-SPOUSE;CHARSET=UTF-8:B\xC3\xA4rbel\r\n"}},
                            {"a work number added",
                             [](Person& p) {
                                 editDetails(p, [](ContactDetails& d) {
                                     Detail tel;
                                     tel.name = "TEL";
                                     tel.params = {{"TYPE", "work,voice"}};
                                     tel.setText("+49 30 5");
                                     d.items.push_back(tel);
                                 });
                             },
                             {},
                             {"TEL;work;voice:+49 30 5\r\n"}},
                            {"organisation's units",
                             [](Person& p) {
                                 editDetails(p, [](ContactDetails& d) { named(d, "ORG").setParts({"Acme", "Sales"}); });
                             },
                             {"ORG"},
                             {"ORG:Acme;Sales\r\n"}},
                        });
}

// Every property no field owns becomes a detail, in one form whatever the
// card's version: 2.1's charsets, quoted-printable and bare type words
// undone, parameters once each, binary values base64 marked "ENCODING=b".
TEST(ServerCard, EveryPropertyNoFieldOwnsIsADetail)
{
    using Params = std::vector<std::pair<std::string, std::string>>;
    struct Want {
        std::string group, name;
        Params params;
        std::string value;
        int field = Detail::noField;
    };
    struct Case {
        const char* what;
        std::string card;
        std::vector<Want> details;
    };
    const Case cases[] = {
        {"a phone's 3.0 card",
         phoneCard,
         {{"", "PRODID", {}, "-//Phone OS 17//EN"},
          {"", "ORG", {}, "Okafor Consulting;"},
          {"", "TEL", {{"TYPE", "WORK,VOICE"}}, "+234 1 444 5555"},
          // The e-mail field's group and label, as its origin.
          {"item1", "EMAIL", {{"TYPE", "INTERNET,pref"}}, "chinwe@example.net", Person::Mail},
          {"item1", "X-ABLABEL", {}, "_$!<Home>!$_", Person::Mail},
          {"", "ADR", {{"TYPE", "WORK"}}, ";;4 Broad Street;Lagos;;100002;Nigeria"},
          {"", "X-SOCIALPROFILE", {{"TYPE", "twitter"}}, "https://example.org/chinwe"},
          {"", "X-PHONE-RINGTONE", {}, "marimba"},
          {"",
           "PHOTO",
           {{"ENCODING", "b"}, {"TYPE", "JPEG"}},
           "/9j/4AAQSkZJRgABAQAAAQABAAD/"
           "2wBDAAgGBgcGBQgHBwcJCQgKDAUTDA0MDBcUFRETHBgdHRsYGxofICgjHyEmIhodKDEpJioqLC8vLB8nNDcyLDcnLC8s/9k="}}},
        {"version 2.1",
         card21,
         {{"", "TEL", {{"TYPE", "WORK,FAX"}}, "+49 30 9"},
          {"", "ORG", {}, "Acme;Sales;East"},
          {"", "X-EVOLUTION-SPOUSE", {}, "B\xC3\xA4rbel\\, Anna"},
          {"", "CATEGORIES", {}, "Choir,Work"},
          {"", "PHOTO", {{"TYPE", "JPEG"}, {"ENCODING", "b"}}, "/9j/4AAQSkZJRg=="}}},
        {"version 4.0",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nFN:Ana Lima\r\nN:Lima;Ana;;;\r\n"
         "TEL;TYPE=\"cell,voice\";PREF=1:+55 11 9999\r\nURL:https://ana.example.org\r\n"
         "item2.URL:https://blog.example.org\r\nitem2.X-ABLabel:blog\r\n"
         "RELATED;TYPE=spouse;VALUE=text:Sam Lima\r\nANNIVERSARY:20090808\r\nGEO:geo:-23.5,-46.6\r\n"
         "CATEGORIES:work,gym\r\nPHOTO:data:image/png;base64,iVBOR\r\nX-ACME-ID:1234\r\nEND:VCARD\r\n",
         {{"item2", "URL", {}, "https://blog.example.org"},
          {"item2", "X-ABLABEL", {}, "blog"},
          {"", "RELATED", {{"TYPE", "spouse"}, {"VALUE", "text"}}, "Sam Lima"},
          {"", "ANNIVERSARY", {}, "20090808"},
          {"", "GEO", {}, "geo:-23.5,-46.6"},
          {"", "CATEGORIES", {}, "work,gym"},
          {"", "PHOTO", {}, "data:image/png;base64,iVBOR"},
          {"", "X-ACME-ID", {}, "1234"}}},
        {"nothing beyond the fields",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nN:Lima;Ana;;;\r\nFN:Ana Lima\r\nTEL;TYPE=CELL:1\r\n"
         "CATEGORIES:Family\r\nEND:VCARD\r\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Person p = read(c.card);
        std::vector<Want> got;
        for (const Detail& d : detailsOf(p).items)
            got.push_back({d.group, d.name, d.params, d.value, d.field});
        ASSERT_EQ(got.size(), c.details.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::tie(got[i].group, got[i].name, got[i].params, got[i].value, got[i].field),
                      std::tie(c.details[i].group, c.details[i].name, c.details[i].params, c.details[i].value,
                               c.details[i].field))
                << i;
        // A contact with none costs nothing.
        EXPECT_EQ(p.details() == nullptr, c.details.empty());
    }
}

TEST(ServerCard, ANewCardCarriesItsUidAndReadsBackAsTheContact)
{
    Person p;
    p.setText(Person::Fname, "Ana");
    p.setText(Person::Lname, "Lima");
    p.setText(Person::Notes, "line one\nline two; with ; and \\");
    p.icon = 1;
    for (int version : {3, 4}) {
        const std::string text = newCard(p, "dorvane-123", version);
        const ServerCard card(text);
        EXPECT_EQ(card.uid(), "dorvane-123");
        EXPECT_EQ(card.version(), version);
        EXPECT_TRUE(sameContact(read(text), p)) << text;
    }
    // With details: each its own line, the groups beside the icon's name on
    // its line, and a UID of a file the contact came from not a second UID.
    // (The phone fields are filled: a card's only number is read into one.)
    p.setText(Person::Hphone, "+55 11 1111");
    p.setText(Person::Cphone, "+55 11 2222");
    editDetails(p, [](ContactDetails& d) {
        d.items.resize(4);
        d.items[0].name = "UID";
        d.items[0].value = "from-a-file";
        d.items[1].name = "TEL";
        d.items[1].params = {{"TYPE", "work"}};
        d.items[1].value = "+55 11 3333";
        d.items[2].group = "item1";
        d.items[2].name = "X-ABLABEL";
        d.items[2].value = "desk";
        d.items[3].name = "PHOTO";
        d.items[3].params = {{"ENCODING", "b"}, {"TYPE", "PNG"}};
        d.items[3].value = "iVBORw0KGgo=";
        d.setGroups({"Choir", "Work"});
    });
    for (int version : {3, 4}) {
        const std::string text = newCard(p, "dorvane-123", version);
        EXPECT_EQ(ServerCard(text).uid(), "dorvane-123");
        EXPECT_EQ(text.find("from-a-file"), std::string::npos) << text;
        EXPECT_NE(text.find("CATEGORIES:Family,Choir,Work\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("TEL;TYPE=work:+55 11 3333\r\n"), std::string::npos) << text;
        EXPECT_TRUE(sameContact(read(text), p)) << text;
    }
}

// The content match behind a first sync: a contact and its own card read
// back are the same contact, whatever a field holds, and a real difference
// in any one field is one.
TEST(ServerCard, EveryFieldMatchesItsOwnRoundTripThroughACard)
{
    struct Case {
        const char* what;
        std::function<void(Person&)> set;
    };
    const Case cases[] = {
        {"names only", [](Person&) {}},
        {"a first name of two words", [](Person& p) { p.setText(Person::Fname, "Johnny Q."); }},
        {"no last name", [](Person& p) { p.setText(Person::Lname, ""); }},
        {"letters beyond ASCII", [](Person& p) { p.setText(Person::Lname, "M\xC3\xBCller-\xC3\x85ngstr\xC3\xB6m"); }},
        {"home phone", [](Person& p) { p.setText(Person::Hphone, "+49 30 1234"); }},
        {"cell phone", [](Person& p) { p.setText(Person::Cphone, "tel:+49 170 1"); }},
        {"both phones", [](Person& p) { p.setText(Person::Hphone, "1"), p.setText(Person::Cphone, "2"); }},
        {"e-mail", [](Person& p) { p.setText(Person::Mail, "ana@example.org"); }},
        {"alternate e-mail alone", [](Person& p) { p.setText(Person::Amail, "alt@example.org"); }},
        {"both e-mails", [](Person& p) { p.setText(Person::Mail, "a@x.org"), p.setText(Person::Amail, "b@x.org"); }},
        {"web page", [](Person& p) { p.setText(Person::Web, "https://example.org/a,b;c?d=1"); }},
        {"street of two lines", [](Person& p) { p.setText(Person::Address, "1 Main St\nFlat 2; back"); }},
        {"city alone", [](Person& p) { p.setText(Person::City, "Lagos"); }},
        {"country alone", [](Person& p) { p.setText(Person::Country, "Nigeria"); }},
        {"notes", [](Person& p) { p.setText(Person::Notes, "a, b; c\\d\nsecond line"); }},
        {"birthday", [](Person& p) { p.birthdayBool = true, p.bdDay = 29, p.bdMonth = 2, p.bdYear = 2004; }},
        {"birthday without a year",
         [](Person& p) { p.birthdayBool = true, p.bdDay = 1, p.bdMonth = 12, p.bdYear = 1604; }},
        // What the editor leaves when its birthday box is unticked.
        {"date kept with the flag off", [](Person& p) { p.bdDay = 12, p.bdMonth = 5, p.bdYear = 1980; }},
        {"flag on without a date", [](Person& p) { p.birthdayBool = true; }},
        {"each category", [](Person& p) { p.icon = 3; }},
        {"no category chosen", [](Person& p) { p.icon = -1; }},
    };
    for (int version : {3, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            Person p;
            p.setText(Person::Fname, "Ana");
            p.setText(Person::Lname, "Lima");
            c.set(p);
            EXPECT_TRUE(sameContact(p, read(newCard(p, "u-1", version))));
        }
    }

    // Each field's difference is seen, the birthday's date with its flag on.
    Person base;
    base.setText(Person::Fname, "Ana");
    base.birthdayBool = true, base.bdDay = 1, base.bdMonth = 2, base.bdYear = 1990;
    for (int f = 0; f < Person::FieldCount; ++f) {
        Person other = base;
        other.setText(static_cast<Person::Field>(f), "x");
        EXPECT_FALSE(sameContact(base, other)) << f;
    }
    const std::function<void(Person&)> differences[] = {
        [](Person& p) { p.birthdayBool = false; },
        [](Person& p) { p.bdDay = 2; },
        [](Person& p) { p.bdMonth = 3; },
        [](Person& p) { p.bdYear = 1991; },
        [](Person& p) { p.icon = 1; },
        [](Person& p) { editDetails(p, [](ContactDetails& d) { d.setGroups({"Choir"}); }); },
    };
    for (const auto& change : differences) {
        Person other = base;
        change(other);
        EXPECT_FALSE(sameContact(base, other));
    }
}

// Lines an edit here must leave as the other program meant them: their
// parameters, the parts of a name this program does not show, labels that
// belong to a value that is gone, and a birthday this program cannot read.
TEST(ServerCard, AnEditKeepsWhatTheEditedLinesMeant)
{
    struct Case {
        const char* what;
        std::string lines; // of the card, between its UID and its END
        std::function<void(Person&)> edit;
        std::vector<std::string> present; // whole lines of the merged card
        std::vector<std::string> absent;  // text nowhere in it
        int version = 3;
    };
    const Case cases[] = {
        {"a preferred web page",
         "N:Doe;Jo;;;\r\nFN:Jo Doe\r\nitem5.URL;TYPE=pref:https://old.example/\r\nitem5.X-ABLabel:_$!<HomePage>!$_\r\n",
         [](Person& p) { p.setText(Person::Web, "https://new.example/"); },
         {"item5.URL;TYPE=pref:https://new.example/\r\n", "item5.X-ABLabel:_$!<HomePage>!$_\r\n"},
         {"old.example"}},
        {"a last name beside a prefix and a suffix",
         "N:Appleseed;Johnny;Q.;Mr.;Jr.\r\nFN:Mr. Johnny Q. Appleseed Jr.\r\n",
         [](Person& p) { p.setText(Person::Lname, "Appleseed-Smith"); },
         {"N:Appleseed-Smith;Johnny;Q.;Mr.;Jr.\r\n", "FN:Mr. Johnny Q. Appleseed-Smith Jr.\r\n"},
         {}},
        {"a first name beside a prefix the full name lacks",
         "N:Appleseed;Johnny;;Mr.;\r\nFN:Johnny Appleseed\r\n",
         [](Person& p) { p.setText(Person::Fname, "John"); },
         {"N:Appleseed;John;;Mr.;\r\n", "FN:John Appleseed\r\n"},
         {}},
        {"a city under a version 4 label",
         "N:Doe;Jo;;;\r\nFN:Jo Doe\r\nADR;TYPE=home;LABEL=\"1 Main St\\nSpringfield\":;;1 Main St;Springfield;;;\r\n",
         [](Person& p) { p.setText(Person::City, "Shelbyville"); },
         {},
         {"Springfield"},
         4},
        {"an e-mail address emptied",
         "N:Doe;Jo;;;\r\nFN:Jo Doe\r\nitem2.EMAIL;type=INTERNET:jo@example.org\r\nitem2.X-ABLabel:_$!<Work>!$_\r\n"
         "item3.URL:https://jo.example/\r\nitem3.X-ABLabel:blog\r\n",
         [](Person& p) { p.setText(Person::Mail, ""); },
         {"item3.X-ABLabel:blog\r\n"},
         {"item2.", "jo@example.org"}},
        {"an edit beside a birthday that cannot be read here",
         "N:Doe;Jo;;;\r\nFN:Jo Doe\r\nBDAY:1990-02-30\r\n",
         [](Person& p) {
             p.setText(Person::Notes, "new");
             p.bdDay = 12, p.bdMonth = 5, p.bdYear = 1980; // the editor's date with its box unticked
         },
         {"BDAY:1990-02-30\r\n", "NOTE:new\r\n"},
         {}},
        // What a contact file with 30|2|1990 reads as: the flag, no date.
        {"a birthday flag without a date beside one that cannot be read here",
         "N:Doe;Jo;;;\r\nFN:Jo Doe\r\nBDAY:1990-02-30\r\n",
         [](Person& p) {
             p.setText(Person::Notes, "new");
             p.birthdayBool = true;
         },
         {"BDAY:1990-02-30\r\n", "NOTE:new\r\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = std::string("BEGIN:VCARD\r\nVERSION:") + (c.version == 4 ? "4.0" : "3.0") +
                                 "\r\nUID:u-1\r\n" + c.lines + "END:VCARD\r\n";
        Person local = read(card);
        c.edit(local);
        const std::string merged = mergeOwned(card, local);
        const std::vector<std::string> lines = linesOf(merged);
        for (const std::string& line : c.present)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << " in\n" << merged;
        for (const std::string& text : c.absent)
            EXPECT_EQ(merged.find(text), std::string::npos) << text << " in\n" << merged;
        EXPECT_TRUE(sameContact(read(merged), local)) << merged;
    }
}

// A version 2.1 card, as older phones keep them: an edited property is
// written as that version writes it (line breaks quoted-printable, no 3.0
// escapes, types without TYPE=), with the charset its bytes are in, and a
// value kept in part is moved to that charset with it.
TEST(ServerCard, AnOldCardIsEditedInItsOwnVersion)
{
    const std::string card = "BEGIN:VCARD\r\n"
                             "VERSION:2.1\r\n"
                             "N;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen;;;\r\n"
                             "FN;CHARSET=ISO-8859-1:J\xFCrgen M\xFCller\r\n"
                             "TEL;CELL;VOICE:+49 170 1\r\n"
                             "ADR;HOME;CHARSET=ISO-8859-1:;;Hauptstra\xDF"
                             "e 1;K\xF6ln;;;Deutschland\r\n"
                             "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Gr=FC=DFe=0D=0Aaus K=F6ln\r\n"
                             "END:VCARD\r\n";
    struct Case {
        const char* what;
        std::function<void(Person&)> edit;
        std::vector<std::string> present; // text of the merged card
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"notes of several lines",
         [](Person& p) {
             p.setText(Person::Notes, "Zeile eins, mit Komma; und \\ Strich\nGr\xC3\xBC\xC3\x9F"
                                      "e aus D\xC3\xBCsseldorf und noch viel mehr Text, der gefaltet werden muss");
         },
         {"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:", "=0D=0A", "FN;CHARSET=ISO-8859-1:J\xFCrgen M\xFCller\r\n"},
         {"\\n", "\\,"}},
        {"a city beside a street kept",
         [](Person& p) { p.setText(Person::City, "D\xC3\xBCsseldorf"); },
         {"ADR;HOME;CHARSET=UTF-8:;;Hauptstra\xC3\x9F"
          "e 1;D\xC3\xBCsseldorf;;;Deutschland\r\n"},
         {"K\xF6ln;"}},
        {"a last name",
         [](Person& p) { p.setText(Person::Lname, "M\xC3\xBCller-L\xC3\xBC"); },
         {"N;CHARSET=UTF-8:M\xC3\xBCller-L\xC3\xBC;J\xC3\xBCrgen;;;\r\n",
          "FN;CHARSET=UTF-8:J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC\r\n"},
         {}},
        {"a cell number",
         [](Person& p) { p.setText(Person::Cphone, "+49 170 2"); },
         {"TEL;CELL;VOICE:+49 170 2\r\n"},
         {}},
        {"an e-mail address added",
         [](Person& p) { p.setText(Person::Mail, "j@example.de"); },
         {"EMAIL;INTERNET;PREF:j@example.de\r\n"},
         {"TYPE="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person local = read(card);
        ASSERT_EQ(local.text(Person::City), "K\xC3\xB6ln");
        c.edit(local);
        const std::string merged = mergeOwned(card, local);
        for (const std::string& text : c.present)
            EXPECT_NE(merged.find(text), std::string::npos) << text << " in\n" << merged;
        for (const std::string& text : c.absent)
            EXPECT_EQ(merged.find(text), std::string::npos) << text << " in\n" << merged;
        EXPECT_TRUE(sameContact(read(merged), local)) << merged;
        EXPECT_EQ(read(merged).text(Person::Notes), local.text(Person::Notes));
    }
}

} // namespace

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

Person read(const std::string& text)
{
    Person p;
    EXPECT_TRUE(contactOfCard(text, p));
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
            Person local = imported;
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
            Person back;
            ASSERT_TRUE(contactOfCard(merged, back));
            EXPECT_TRUE(sameContact(back, local)) << merged;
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

TEST(ServerCard, AnEditChangesOnlyTheLinesOfOwnedProperties)
{
    struct Case {
        const char* what;
        std::function<void(Person&)> edit;
        std::vector<std::string> changedLines; // beginnings of the original lines that change
        std::vector<std::string> addedLines;   // lines that must appear
        // How the card then reads, where that differs from the contact edited here.
        std::function<void(Person&)> readsAs = [](Person&) {};
    };
    const Case cases[] = {
        {"nothing", [](Person&) {}, {}, {}},
        {"cell number",
         [](Person& p) { p.setText(Person::Cphone, "+234 803 999 0000"); },
         {"TEL;type=CELL"},
         {"TEL;type=CELL;type=VOICE;type=pref:+234 803 999 0000\r\n"}},
        {"home number removed",
         [](Person& p) { p.setText(Person::Hphone, ""); },
         {"TEL;type=HOME"},
         {},
         // The work number stays on the card and is shown in the free place.
         [](Person& p) { p.setText(Person::Hphone, "+234 1 444 5555"); }},
        {"city",
         [](Person& p) { p.setText(Person::City, "Abuja"); },
         {"ADR;type=HOME"},
         {"ADR;type=HOME;type=pref:;Flat 3;12 Marina Road;Abuja;LA;100001;Nigeria\r\n"}},
        {"street",
         [](Person& p) { p.setText(Person::Address, "7 Creek Road\n100001 LA"); },
         {"ADR;type=HOME"},
         {"ADR;type=HOME;type=pref:;;7 Creek Road\\n100001 LA;Lagos;;;Nigeria\r\n"}},
        {"last name", [](Person& p) { p.setText(Person::Lname, "Eze"); }, {"N:", "FN:"}, {"N:Eze;Chinwe;Ada;Dr.;\r\n"}},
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
    };
    const std::vector<std::string> before = linesOf(phoneCard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person local = read(phoneCard);
        c.edit(local);
        const std::string merged = mergeOwned(phoneCard, local);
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
        [](Person& p) { p.birthdayBool = false; }, [](Person& p) { p.bdDay = 2; }, [](Person& p) { p.bdMonth = 3; },
        [](Person& p) { p.bdYear = 1991; },        [](Person& p) { p.icon = 1; },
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

// The whole card through the store: every property a phone's or a mail
// program's card holds comes back out of vCard 3.0 and 4.0, and the cards
// that real files hold in shapes of their own are read whole.
#include "data_files.h"
#include "contactfile.h"
#include "detail_lines.h"
#include "exchange.h"
#include "store_fixture.h"
#include "vcard.h"
#include "vcardline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Each test reads card text into the shared store People, writes the store out again and compares
// the two. For cards in different versions, properties() reduces both sides to a multiset of
// Normal and shown() prints it as text, so that spelling and order don't count. The tables of
// cases instead compare exact strings from records(), detailLines() and exported(). The store
// outlives a loop pass, so each pass calls reset() before it imports, and takes what it still
// needs from the store before that.
class CardDetails : public StoreTest {};

// The bytes of a small photo and its base64 in lines of `width`, each
// line after the first starting with `indent`.
std::string photoBytes()
{
    // The literal holds no zero byte, so building a string from the bare pointer takes all four
    // bytes. The zero among the 256 values comes in by += of a single char, which keeps it.
    std::string bytes = "\xFF\xD8\xFF\xE0";
    // Every byte value occurs once here, so a step that treats the photo as text would show. With
    // the 4 bytes before and the 2 after, the photo has 262 bytes, which make 352 characters of
    // base64.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes + "\xFF\xD9";
}

// The indent is added on top of the width: with " " a line after the first has up to 61
// characters. An indent of "" gives the lines without indent that a 2.1 card may hold.
std::string folded(const std::string& text, const std::string& indent, size_t width = 60)
{
    std::string out;
    // The 352 characters of the photo make five lines of 60 and one of 52. The last line gets its
    // CRLF as well, so a caller can put the next property straight after the result.
    for (size_t at = 0; at < text.size(); at += width)
        out += (at ? indent : "") + text.substr(at, width) + "\r\n";
    return out;
}

// One property as any version spells it: group and name in one case, type
// words as a set without those that only repeat a default (voice, internet)
// and with PREF=1 as "pref", the value unescaped part by part, binary values
// as their bytes with their media type, tel: addresses as the number, and
// dates without dashes. The categories of a card are one property.
struct Normal {
    // The group in lower case and the name in upper case, as in "item1.TEL"; without a group the
    // name alone. The group is part of the identity, since it ties a label to its property.
    std::string head;
    // A set, so that "WORK,FAX" and "fax,work" are alike and a repeated word counts once.
    std::set<std::string> types;
    // The unescaped parts in their order, followed by the parameters that are no types, as
    // "KEY=value". A lost parameter therefore makes the property unequal just as a lost part does.
    std::vector<std::string> parts;
    // The multiset sorts by this, and operator== is derived from it. A member added to the struct
    // has to join both ties, or two properties that differ only there would count as equal.
    bool operator<(const Normal& o) const { return std::tie(head, types, parts) < std::tie(o.head, o.types, o.parts); }
    bool operator==(const Normal& o) const { return !(*this < o) && !(o < *this); }
};

std::string lower(std::string_view s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // the bytes of UTF-8 letters would be where char is signed.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Works in two passes: the first gathers whole properties in `joined`, the second splits each into
// name, parameters and value and inserts one Normal. It goes by what each line holds and not by a
// version argument, so the same code reads the given card and the exported one.
std::multiset<Normal> properties(std::string_view card)
{
    std::multiset<Normal> out;
    // Collects the parts of each CATEGORIES line and is inserted once after the loop, so a card
    // with one line "Family,Chess" equals one with a line for each of the two.
    Normal categories;
    categories.head = "CATEGORIES";
    // Set when the VERSION line comes by and used when later values are unescaped, so VERSION has
    // to stand before them in the card.
    bool v21 = false;
    // The lines of a 2.1 base64 value that go on without indent join it.
    std::vector<std::string> joined;
    VCardLines lines(card);
    for (std::string_view line; lines.next(line);) {
        ContentLine cl;
        if (isBlankLine(line))
            continue;
        // Base64 has no colon, so a line of it can't be split as a property and is appended to the
        // one before. With nothing before it, such a line is stored by itself and the second pass
        // skips it.
        if (splitContentLine(line, cl) || joined.empty())
            joined.emplace_back(line);
        else
            joined.back() += line;
    }
    for (const std::string& line : joined) {
        ContentLine cl;
        if (!splitContentLine(line, cl))
            continue;
        const std::string name = upper(cl.name);
        if (name == "VERSION")
            v21 = cl.value.substr(0, 1) == "2";
        // These lines frame the card and say nothing of the contact. VERSION has to go, since a
        // card read as 2.1 is compared with its export as 3.0 and 4.0.
        if (name == "BEGIN" || name == "END" || name == "VERSION")
            continue;
        Normal n;
        n.head = (cl.group.empty() ? "" : lower(cl.group) + ".") + name;
        bool qp = false, binary = false;
        std::vector<std::string> extra; // parameters other than types, as "KEY=value"
        // The parameters fall into three groups: words that describe the property go to the types,
        // those that tell how the value is written set qp or binary or are dropped, and the rest
        // go to `extra`.
        forEachParam(cl.params, [&](std::string_view param, std::string_view key, std::string_view value) {
            const std::string k = upper(key), v = lower(value);
            // Equal sizes mean that the value is the whole parameter, so no "KEY=" stands before
            // it. That is how 2.1 writes types: in "TEL;CELL;PREF" both CELL and PREF come in
            // here, and end up as "cell" and "pref".
            if (param.size() == value.size() || k == "TYPE") {
                // One parameter can hold a list: "WORK,VOICE" leaves just "work". Since 2.1 may
                // also name an encoding as a bare word, the two encodings are picked out here and
                // don't become types.
                forEachParamValue(value, [&](std::string_view w) {
                    const std::string word = lower(w);
                    if (word == "quoted-printable")
                        qp = true;
                    else if (word == "base64")
                        binary = true;
                    else if (word != "voice" && word != "internet")
                        n.types.insert(word);
                });
            } else if (k == "PREF") {
                // The number is dropped, so "PREF=1" of 4.0 meets the bare PREF of 2.1 and
                // "TYPE=pref" of 3.0 as the same word.
                n.types.insert("pref");
            } else if (k == "ENCODING") {
                qp = v == "quoted-printable";
                binary = v == "b" || v == "base64";
            } else if (k != "CHARSET" && k != "VALUE") {
                // The value keeps its case here, unlike the types, so "X-SERVICE-TYPE=Skype" has
                // to come back spelt the same.
                extra.push_back(k + "=" + std::string(value));
            }
        });
        std::string value(cl.value);
        if (qp)
            value = decodeQuotedPrintable(value);
        // A binary value is one part and isn't split at ";" or unescaped, since its decoded bytes
        // may hold any character.
        if (binary) {
            std::string bytes;
            decodeBase64(value, bytes);
            n.parts = {bytes};
        } else if (startsWithNoCase(value, "data:") && value.find(";base64,") != std::string::npos) {
            // For "data:image/jpeg;base64," the comma is at 22. The media type starts after the 5
            // characters of "data:" and ends before the 7 of ";base64", so its length is 22 - 12 =
            // 10: "image/jpeg". The part after the slash becomes the type "jpeg", as "TYPE=JPEG"
            // gives it in 3.0.
            const size_t comma = value.find(',');
            const std::string media = value.substr(5, comma - 12);
            const std::string sub = lower(media.substr(media.find('/') + 1));
            n.types.insert(sub == "pgp-keys" ? "pgp" : sub); // 3.0 names the kind of key alone
            std::string bytes;
            decodeBase64(std::string_view(value).substr(comma + 1), bytes);
            n.parts = {bytes};
        } else {
            // In these two properties a comma separates the values; the others are taken apart at
            // ";", as N, ADR and ORG need it. A comma elsewhere, as in a GEO value, stays inside
            // its part.
            const char separator = name == "CATEGORIES" || name == "NICKNAME" ? ',' : ';';
            std::vector<std::string_view> pieces;
            // Splitting comes before unescaping. The other way round, an escaped separator in the
            // text would look like a real one and cut the part in two.
            splitEscaped(value, separator, pieces);
            for (std::string_view piece : pieces) {
                std::string part;
                unescapeInto(piece, v21, part);
                // A line break in quoted-printable is "=0D=0A" and decodes to CR and LF, while
                // "\n" of the later versions gives LF alone. Without the CR both are the same
                // text.
                part.erase(std::remove(part.begin(), part.end(), '\r'), part.end());
                if (name == "TEL" && startsWithNoCase(part, "tel:"))
                    part.erase(0, 4);
                // "1980-03-07" becomes "19800307". Two dashes at the start mean that the year is
                // missing, so they stay: "--0229" is kept as it is and not turned into "0229".
                if (name == "BDAY" || name == "ANNIVERSARY" || name == "X-ABDATE")
                    part.erase(std::remove(part.begin() + (part.substr(0, 2) == "--" ? 2 : 0), part.end(), '-'),
                               part.end());
                n.parts.push_back(part);
            }
            // Empty parts at the end say nothing.
            while (n.parts.size() > 1 && n.parts.back().empty())
                n.parts.pop_back();
        }
        // The extra parameters are added after the empty parts at the end were removed, or they
        // would stand behind those parts and keep them from being dropped: "N:Lee;Ann;;;" has to
        // equal "N:Lee;Ann".
        n.parts.insert(n.parts.end(), extra.begin(), extra.end());
        if (name == "CATEGORIES")
            categories.parts.insert(categories.parts.end(), n.parts.begin(), n.parts.end());
        else
            out.insert(std::move(n));
    }
    // Without this check a card that has no categories would gain an empty CATEGORIES property.
    if (!categories.parts.empty())
        out.insert(std::move(categories));
    return out;
}

// Prints one line for each property, in the sorted order of the multiset. Comparing these texts in
// place of the sets lets a failed test show which line differs.
std::string shown(const std::multiset<Normal>& props)
{
    std::string out;
    for (const Normal& n : props) {
        out += n.head;
        for (const std::string& t : n.types)
            out += ";" + t;
        out += ":";
        // A long part is printed by its size, so the decoded photo reads "[262 bytes]" and puts no
        // raw bytes into a test's message.
        for (const std::string& p : n.parts)
            out += "[" + (p.size() > 40 ? std::to_string(p.size()) + " bytes" : p) + "]";
        out += "\n";
    }
    return out;
}

// A phone's card in the three versions: a photo, three phones (one grouped
// with Apple's label), three e-mail addresses, two addresses, the
// organisation with units, dates and related names with labels, groups
// beside the category, messaging, and bookkeeping of the programs.
std::string phoneCard(int version)
{
    // The versions are numbered 21 and 3 here, and any other number gives the 4.0 card. The same
    // photo goes into all three, each in the notation of its version.
    const std::string photo = encodeBase64(photoBytes());
    // A literal is broken wherever a letter from a to f follows a hex escape: "\x9F" and "e 5"
    // have to stay apart, because the escape would take the "e" as a further digit. The photo ends
    // in a blank line, which closes a base64 value in 2.1.
    if (version == 21)
        return "BEGIN:VCARD\r\nVERSION:2.1\r\n"
               "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;Karl;Dr.;\r\n"
               "FN;CHARSET=UTF-8:Dr. J\xC3\xBCrgen M\xC3\xBCller\r\n"
               "TEL;CELL;PREF:+49 170 1234567\r\nTEL;WORK;VOICE:+49 30 765432\r\nTEL;HOME;FAX:+49 30 111111\r\n"
               "EMAIL;INTERNET;WORK:j.mueller@example.com\r\nEMAIL;INTERNET;HOME:juergen@example.org\r\n"
               "EMAIL;INTERNET:alt@example.net\r\n"
               "ADR;HOME;CHARSET=UTF-8:;;Hauptstra\xC3\x9F"
               "e 5;Berlin;;10115;Deutschland\r\n"
               "ADR;WORK:Postfach 7;Haus B;Am Markt 1;Potsdam;BB;14467;Deutschland\r\n"
               "ORG:Acme GmbH;Forschung;Labor 3\r\nTITLE:Pr\xC3\xBC"
               "fer\r\n"
               "NOTE;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0AZweite=\r\n Zeile\r\n"
               "BDAY:19750517\r\nX-ANNIVERSARY:2001-09-08\r\nX-SPOUSE:Anna\r\n"
               "CATEGORIES:Family,Chess\r\nURL:http://example.de\r\nURL;WORK:http://acme.example\r\n"
               "X-IRMC-LUID:000200000123\r\nX-CLASS:private\r\n"
               "PHOTO;JPEG;ENCODING=BASE64:\r\n" +
               folded(photo, "") + "\r\nEND:VCARD\r\n";
    // The groups item1 to item5 tie each X-ABLabel to the property it names, so both have to come
    // back with the same group. The folded photo already ends in CRLF, which is why END:VCARD
    // follows it directly.
    if (version == 3)
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 16.0//EN\r\n"
               "N:Appleseed;Johnny;Q.;Dr.;Jr.\r\nFN:Dr. Johnny Q. Appleseed Jr.\r\n"
               "ORG:Acme Corp;Research;Lab 3\r\nTITLE:Chief Tester\r\nNICKNAME:Jo,Johnny\r\n"
               "item1.TEL;TYPE=pref:+1 555 0101\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
               "TEL;TYPE=WORK,VOICE:+1 555 0102\r\nTEL;TYPE=HOME,FAX:+1 555 0103\r\n"
               "EMAIL;TYPE=INTERNET,WORK:j@acme.example\r\nEMAIL;TYPE=INTERNET,HOME:johnny@home.example\r\n"
               "item2.EMAIL;TYPE=INTERNET:old@example.org\r\nitem2.X-ABLabel:Old\r\n"
               "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\n"
               "ADR;TYPE=WORK:PO Box 9;Building 2;500 Market St\\, Suite 4;Springfield;IL;62702;USA\r\n"
               "URL:https://johnny.example\r\nitem3.URL:https://blog.example\r\nitem3.X-ABLabel:Blog\r\n"
               "BDAY:1980-03-07\r\nitem4.X-ABDATE;TYPE=pref:2005-06-18\r\nitem4.X-ABLabel:_$!<Anniversary>!$_\r\n"
               "item5.X-ABRELATEDNAMES:Jane Appleseed\r\nitem5.X-ABLabel:_$!<Spouse>!$_\r\n"
               "IMPP;X-SERVICE-TYPE=Skype:skype:johnny.a\r\nCATEGORIES:friend,Chess,Climbing\r\n"
               "NOTE:Met at the fair\\, 2019.\\nSecond line.\r\nUID:8a3c-11ee\r\nX-ABUID:12345:ABPerson\r\n"
               "X-PHONETIC-FIRST-NAME:Jonny\r\nKEY;ENCODING=b;TYPE=PGP:" +
               encodeBase64("key bytes") + "\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + folded(photo, " ") + "END:VCARD\r\n";
    // This card has what 4.0 alone writes: tel: values, quoted type lists, PREF=1, a LABEL
    // parameter with a line break, a date without a year and a photo as a data: address. NOTE
    // comes after the photo, so a reader that loses the end of the folded value would lose the
    // note too.
    return "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:individual\r\nN:Dubois;\xC3\x89lodie;Marie;;\r\n"
           "FN:\xC3\x89lodie Dubois\r\nORG:Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale;Ventes\r\n"
           "TITLE:Directrice\r\nROLE:Sales\r\nTEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+33-6-12-34-56-78\r\n"
           "TEL;VALUE=uri;TYPE=work:tel:+33-1-23-45-67-89\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+33-1-23-45-67-00\r\n"
           "EMAIL;TYPE=work;PREF=1:elodie@example.fr\r\nEMAIL;TYPE=home:e.dubois@example.com\r\n"
           "EMAIL:third@example.com\r\n"
           "ADR;TYPE=work;LABEL=\"3 rue de la Paix\\n75002 Paris\":;;3 rue de la Paix;Paris;IDF;75002;France\r\n"
           "ADR;TYPE=home:;;12 quai Voltaire;Lyon;;69002;France\r\nURL:https://elodie.example.fr\r\n"
           "BDAY:--0229\r\nANNIVERSARY:20100612\r\nRELATED;TYPE=spouse;VALUE=text:Jean Dubois\r\n"
           "CATEGORIES:Business,Golf\r\nGEO:geo:48.869,2.331\r\nTZ:Europe/Paris\r\n"
           "IMPP;PREF=1:xmpp:elodie@example.fr\r\nX-CUSTOM;X-PARAM=\"a:b\":value\r\nUID:urn:uuid:1234\r\n"
           "PHOTO:data:image/jpeg;base64," +
           folded(photo, " ") +
           "NOTE:Pr\xC3\xA9"
           "f\xC3\xA8re le th\xC3\xA9.\r\nEND:VCARD\r\n";
}

// Appends the cards of all contacts in the order of the store. It leaves the store as it is, so a
// test can call it for several versions in turn.
std::string exported(int version)
{
    std::string out;
    for (const auto& p : People.records)
        appendVCard(out, *p, version);
    return out;
}

} // namespace

TEST_F(CardDetails, APhonesCardComesBackPropertyForProperty)
{
    for (const int version : {21, 3, 4}) {
        SCOPED_TRACE("vCard " + std::to_string(version));
        reset();
        const std::string card = phoneCard(version);
        const ImportResult result = importContacts(card);
        ASSERT_EQ(result.added, 1);
        EXPECT_EQ(result.leftOut, 0);
        // The message after << is evaluated just when the check fails, and then the list isn't
        // empty; front() is never called on an empty list.
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        // Taken from the card itself and not from a first export, so that a property lost on
        // import shows in each of the comparisons below.
        const std::string expected = shown(properties(card));
        for (const int out : {3, 4}) {
            SCOPED_TRACE("written as " + std::to_string(out));
            EXPECT_EQ(shown(properties(exported(out))), expected);
            // And read back once more, the same again.
            const std::string once = exported(out);
            // The export is held in `once` before the store is emptied, and the second import sees
            // nothing but that text.
            reset();
            importContacts(once);
            EXPECT_EQ(shown(properties(exported(out))), expected);
            reset();
            // The given card is read in again, so that the pass for 4.0 starts from it and not
            // from what went through 3.0. The checks after the loop need this state as well.
            importContacts(card);
        }
        // A copy of the contact, as undo keeps one, holds the same.
        Person copy = *People.records[0];
        *People.records[0] = Person();
        *People.records[0] = copy;
        // The record was overwritten with an empty Person before the copy was put back, so
        // everything exported here must have come through the copy.
        EXPECT_EQ(shown(properties(exported(3))), expected);
        // Through the contact file and through the clipboard between two
        // copies of the program: the same properties again.
        std::string file;
        ASSERT_TRUE(writeContacts(file));
        // From here on the contact exists only in `file`; what the export shows after reading has
        // passed through the contact file.
        reset();
        ASSERT_TRUE(readContacts(file));
        ASSERT_EQ(People_size(), 1);
        EXPECT_EQ(shown(properties(exported(3))), expected);
        EXPECT_EQ(shown(properties(exported(4))), expected);
        // The payload is made from the contact just read back from the file, so the clipboard
        // check also covers a contact that has been saved and loaded once.
        const std::string payload = copyContacts({0});
        reset();
        ASSERT_TRUE(pasteContacts(payload));
        ASSERT_EQ(People_size(), 1);
        EXPECT_EQ(shown(properties(exported(4))), expected);
    }
}

TEST_F(CardDetails, CardsOfRealFilesAreReadWhole)
{
    struct Case {
        const char* what;
        const char* file;
        // The cells are first and last name, home and mobile phone, two e-mail addresses, web
        // page, birthday flag, day, month, year, street, city, country, notes and category. A
        // contact with only a name thus ends in "0|0|0|0|||||-1|", where -1 stands for no
        // category.
        const char* records; // the contacts' fields
        const char* details; // their details (detailLines)
    };
    // Two cases need a closer look. The nested card is kept as an AGENT detail with its line
    // breaks and ";" escaped, while TEL and EMAIL after its END belong to the outer card. In 2.1
    // "\," and "\\" are unescaped but "\n" stays a backslash and an n, so the note ends in those
    // two characters.
    const Case cases[] = {
        {"a second N is another name",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Tanaka;Hiroshi;;;\r\nN:タナカ;ヒロシ;;;\r\nEND:VCARD\r\n",
         "Hiroshi|Tanaka||||||0|0|0|0|||||-1|", "#0\nN:タナカ;ヒロシ;;;\n"},
        {"a name on the line after its property",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:\r\nLee;Ann;;;\r\nTEL;CELL:+1 555\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nBo Kim\r\nEND:VCARD\r\n",
         "Ann|Lee||+1 555||||0|0|0|0|||||-1|Bo|Kim||||||0|0|0|0|||||-1|", ""},
        {"every unit of the organisation",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\nORG:Acme;Sales;EMEA\r\nEND:VCARD\r\n",
         "Ann|Lee||||||0|0|0|0|||||-1|", "#0\nORG:Acme;Sales;EMEA\n"},
        {"a card nested without AGENT",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Ann\r\nBEGIN:VCARD\r\nN:Aide;Bob\r\nEND:VCARD\r\nTEL;CELL:+1 555\r\n"
         "EMAIL:ann@example.com\r\nEND:VCARD\r\n",
         "Ann|Boss||+1 555|ann@example.com|||0|0|0|0|||||-1|", "#0\nAGENT:BEGIN:VCARD\\nN:Aide\\;Bob\\nEND:VCARD\n"},
        {"a space before BEGIN:VCARD",
         " BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\nEND:VCARD\r\n  "
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kim;Bo\r\nEND:VCARD\r\n",
         "Ann|Lee||||||0|0|0|0|||||-1|Bo|Kim||||||0|0|0|0|||||-1|", ""},
        {"messaging addresses unescaped",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\nX-AIM;TYPE=HOME:ann%20lee\r\nX-JABBER:ann%40chat@example.org\r\n"
         "END:VCARD\r\n",
         "Ann|Lee||||||0|0|0|0|||||-1|", "#0\nX-AIM;TYPE=HOME:ann lee\nX-JABBER:ann@chat@example.org\n"},
        {"2.1 escapes alike in every property",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:O\\,Neil;Pat\r\nNOTE:a\\,b\\\\c\\n\r\nORG:Smith\\, Jones;Sales\\;EMEA\r\n"
         "X-CUSTOM:x\\,y\r\nEND:VCARD\r\n",
         "Pat|O,Neil||||||0|0|0|0||||a,b\\c\\n|-1|", "#0\nORG:Smith\\, Jones;Sales\\;EMEA\nX-CUSTOM:x\\,y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const ImportResult result = importContacts(c.file);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        EXPECT_EQ(records(), c.records);
        // Called without origins, so the properties that filled a field are left out and just what
        // the fields can't hold is compared. The second N of the first case shows up here because
        // the first one took the name.
        EXPECT_EQ(detailLines(), c.details);
    }
}

TEST_F(CardDetails, ACharsetGuessThatCannotBeRightTriesTheNext)
{
    // 0x8D and 0x8E are no letters in Windows-1252; in Mac Roman they are ç and é.
    const ImportResult result = importContacts("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Fran\x8Dois;Andr\x8E\r\nEND:VCARD\r\n");
    // Both names come out right with one and the same charset, and the check below wants a single
    // assumption told for the card.
    EXPECT_EQ(records(), "André|François||||||0|0|0|0|||||-1|");
    ASSERT_EQ(result.assumptions.size(), 1u);
    EXPECT_NE(result.assumptions[0].find("MACINTOSH"), wxString::npos) << result.assumptions[0];
}

TEST_F(CardDetails, AFieldIsWrittenAsReadUntilItChanges)
{
    struct Case {
        const char* what;
        const char* lines;   // the card's properties
        // FieldCount is one past the last field and can't be passed to setText, which makes it a
        // usable mark for "nothing changed".
        Person::Field field; // changed to "Changed", or FieldCount for none
        const char* v3;      // the field's property as vCard 3.0 export writes it
        const char* v4;      // and as vCard 4.0 writes it
    };
    // The changed city shows the rule for addresses. Region and postal code have no field of their
    // own; reading puts them into the street field as a second line, "62701 IL". Unchanged, the
    // address is written in its original parts. After the change it is written from the fields, so
    // that line stays in the street part and the region and postal parts are empty.
    const Case cases[] = {
        {"a work number in the home field", "N:Lee;Ann\r\nitem2.TEL;TYPE=WORK:+1 555\r\n", Person::FieldCount,
         "item2.TEL;TYPE=WORK:+1 555\r\n", "item2.TEL;TYPE=WORK:+1 555\r\n"},
        {"changed, it keeps its group and kind", "N:Lee;Ann\r\nitem2.TEL;TYPE=WORK:+1 555\r\n", Person::Hphone,
         "item2.TEL;TYPE=WORK:Changed\r\n", "item2.TEL;TYPE=WORK:Changed\r\n"},
        {"a preferred mobile", "N:Lee;Ann\r\nTEL;TYPE=CELL;PREF=1:+1 666\r\n", Person::FieldCount,
         "TEL;TYPE=cell,pref:+1 666\r\n", "TEL;TYPE=cell;PREF=1:+1 666\r\n"},
        {"the parts of a name", "N:Lee;Ann;Marie;Dr.;PhD\r\n", Person::FieldCount, "N:Lee;Ann;Marie;Dr.;PhD\r\n",
         "N:Lee;Ann;Marie;Dr.;PhD\r\n"},
        {"a changed name keeps its title", "N:Lee;Ann;Marie;Dr.;PhD\r\n", Person::Fname,
         "N:Lee;Changed;;Dr.;PhD\r\nFN:Changed Lee\r\n", "N:Lee;Changed;;Dr.;PhD\r\nFN:Changed Lee\r\n"},
        {"the whole name as read", "N:Lee;Ann\r\nFN:Dr. Ann Lee\r\n", Person::FieldCount, "FN:Dr. Ann Lee\r\n",
         "FN:Dr. Ann Lee\r\n"},
        {"the whole name after a change", "N:Lee;Ann\r\nFN:Dr. Ann Lee\r\n", Person::Lname, "FN:Ann Changed\r\n",
         "FN:Ann Changed\r\n"},
        {"an address with region and postal code",
         "N:Lee;Ann\r\nADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;USA\r\n", Person::FieldCount,
         "ADR;TYPE=work:;;1 Main St;Springfield;IL;62701;USA\r\n",
         "ADR;TYPE=work:;;1 Main St;Springfield;IL;62701;USA\r\n"},
        {"a changed city", "N:Lee;Ann\r\nADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;USA\r\n", Person::City,
         "ADR;TYPE=work:;;1 Main St\\n62701 IL;Changed;;;USA\r\n",
         "ADR;TYPE=work:;;1 Main St\\n62701 IL;Changed;;;USA\r\n"},
        {"a birthday as the phone wrote it", "N:Lee;Ann\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\r\n",
         Person::FieldCount, "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\r\n",
         "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\r\n"},
        {"the category as spelt and the groups", "N:Lee;Ann\r\nCATEGORIES:friends,Chess\r\n", Person::FieldCount,
         "CATEGORIES:friends,Chess\r\n", "CATEGORIES:friends,Chess\r\n"},
        {"a photo of 4.0 in 3.0 and back", "N:Lee;Ann\r\nPHOTO:data:image/png;base64,iVBORw0KGgo=\r\n",
         Person::FieldCount, "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n",
         "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // The header says 3.0 in each case, even where a line is in the notation of 4.0, such as
        // PREF=1 or the data: photo. The cases rely on the reader taking both.
        importContacts(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + c.lines + "END:VCARD\r\n");
        ASSERT_EQ(People_size(), 1);
        if (c.field != Person::FieldCount)
            People.records[0]->setText(c.field, "Changed");
        // Only the one property is searched for, so the other lines of the card, such as an FN
        // made from the name, don't have to be listed in each case.
        EXPECT_NE(exported(3).find(c.v3), std::string::npos) << exported(3);
        EXPECT_NE(exported(4).find(c.v4), std::string::npos) << exported(4);
    }
    // A new category replaces the one read; the groups stay beside it.
    reset();
    importContacts("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\nCATEGORIES:friends,Chess\r\nEND:VCARD\r\n");
    // The category is a member of its own and no Person::Field, so the table above can't change
    // it. Icon 3 is written as "Business"; it takes the place of "friends", which gave the
    // category, and "Chess" stays as a group.
    People.records[0]->icon = 3;
    EXPECT_NE(exported(3).find("CATEGORIES:Business,Chess\r\n"), std::string::npos) << exported(3);
}

// The first import may change how a card looks; after that nothing may move. Each card is
// exported, read back and exported again, and both the fields and the text have to be the same as
// the first time.
TEST_F(CardDetails, ExportedCardsReadBackAsTheyWereWritten)
{
    const char* const cards[] = {
        // Two mobile numbers and no home number: the second lands in the home field.
        "N:Lee;Ann\r\nTEL;TYPE=CELL:+1 111\r\nTEL;TYPE=CELL:+1 222\r\n",
        // A photo that names no media type.
        "N:Lee;Ann\r\nPHOTO;ENCODING=b:AAEC\r\n",
        // Bytes that are no base64 (nor UTF-8) in a photo, where lines are folded.
        "N:Lee;Ann\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss"
        "LS4vMDEy\xC3\xC3\x9AMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFi\r\n",
        // A number in the form of a tel: address in a card of 3.0.
        "N:Lee;Ann\r\nTEL;TYPE=x-main:tel:+1 333\\;ext=4\r\n",
    };
    for (const char* lines : cards) {
        SCOPED_TRACE(lines);
        for (const int version : {3, 4}) {
            reset();
            importContacts(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + lines + "END:VCARD\r\n");
            // Both strings are taken before the store is emptied, as they are what the second
            // reading is measured against.
            const std::string once = exported(version), fields = records();
            reset();
            importContacts(once);
            EXPECT_EQ(records(), fields);
            EXPECT_EQ(exported(version), once);
        }
    }
    // The photo's damaged bytes are left out of its value, which stays base64.
    reset();
    // The index picks the damaged photo from the list above, so a card added before it has to move
    // this number.
    importContacts(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + cards[2] + "END:VCARD\r\n");
    const Detail* photo = detailsOf(*People.records[0]).first(DetailKind::Photo);
    ASSERT_NE(photo, nullptr);
    std::string bytes;
    EXPECT_TRUE(decodeBase64(photo->value, bytes)) << photo->value;
    // There are 68 characters before the three damaged bytes and 64 after them, 132 together. That
    // is a multiple of four, so the rest still decodes, to 99 bytes.
    EXPECT_EQ(photo->value.size(), 132u);
}

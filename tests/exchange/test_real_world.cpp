// vCard and CSV files as phones, mail programs and web address books write
// them outside the standards: line ends, charsets, column names, dates,
// nested cards, labels, wide files, spaces; and what has no place in a
// contact, kept in the notes.
#include "builder.h"
#include "csvcolumns.h"
#include "data_files.h"
#include "details.h"
#include "detail_lines.h"
#include "exchange.h"
#include "store_fixture.h"
#include "vcard.h"

#include <gtest/gtest.h>

#include <wx/strconv.h>

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The import tests build a file as text, pass it to importContacts or importContactFile, and read
// the outcome back from the global People store with records(), detailLines() or the getters, and
// from the ImportResult. The store outlives one import, so a test that loops over cases empties it
// with reset() or People_clear() first; otherwise contacts of an earlier case would show up in the
// next comparison.
class RealWorld : public StoreTest {};

// UTF-8 text in another charset.
std::string encoded(const char* utf8, const char* charset)
{
    // The literals in this source are UTF-8, so the text goes through wxString and out again in
    // the wanted charset. The length is taken from the buffer, not by searching for a NUL.
    const wxCharBuffer bytes = wxString::FromUTF8(utf8).mb_str(wxCSConv(charset));
    return std::string(bytes.data(), bytes.length());
}

// ASCII text in UTF-16 or UTF-32, without a byte-order mark.
std::string widened(std::string_view ascii, int unit, bool bigEndian)
{
    // Each character becomes one unit of the given number of bytes, with zeros in all but one of
    // them. For 'A' (0x41) and unit 2 that gives 41 00 in little endian and 00 41 in big endian.
    // This holds for ASCII only, since a byte of a longer UTF-8 sequence would become a character
    // of its own.
    std::string out;
    for (const char c : ascii) {
        std::string u(static_cast<size_t>(unit), '\0');
        u[bigEndian ? static_cast<size_t>(unit - 1) : 0] = c;
        out += u;
    }
    return out;
}

// A progress view that shows nothing and asks for a stop once, so a test can choose the row at
// which an import ends.
class StopAfter : public ProgressView {
public:
    explicit StopAfter(int item) : item_(item) {}
    void begin(const wxString&) override {}
    void setProgress(int) override {}
    // The count starts at 0 and is raised after the comparison, so StopAfter(10) answers false ten
    // times and true on the eleventh poll. Later polls answer false again: an importer that asked
    // once more after the stop would be told to go on.
    bool stopRequested() override { return polls_++ == item_; }
    void end() override {}

private:
    int item_;
    int polls_ = 0;
};

// A contact's details, one line each as a card writes them.
std::string detailLines(int index)
{
    // A group is put before the name with a dot, as in item1.X-ABLABEL, and parameters follow in
    // their stored order. The value is written as stored, still escaped, so a comma inside a
    // category shows as a backslash and a comma.
    std::string out;
    for (const Detail& d : People_getDetails(index).items) {
        out += d.group.empty() ? d.name : d.group + "." + d.name;
        for (const auto& [name, value] : d.params)
            out += ";" + name + "=" + value;
        out += ":" + d.value + "\n";
    }
    return out;
}

} // namespace

TEST_F(RealWorld, EveryMixOfLineEndsReads)
{
    // The bar stands for a line end and is replaced below, so it must not occur in the data
    // itself. The card writes the break in its note as an escaped \n, while the CSV has a real
    // line end inside quotes; both have to give the same record.
    const std::string card = "BEGIN:VCARD|VERSION:3.0|N:Lee;Ann|TEL;TYPE=CELL:+1 555|NOTE:a\\nb|END:VCARD|";
    const std::string csv = "First Name,Last Name,Mobile Phone,Notes|Ann,Lee,+1 555,\"a|b\"|";
    // The first entry is one line end of three bytes. Read as two, it would put an empty line into
    // the quoted note, which then would no longer equal "a\nb".
    const char* const ends[] = {"\r\r\n", "\r", "\r\n", "\n"};
    for (const std::string& text : {card, csv}) {
        for (int mix = 0; mix < 5; ++mix) {
            // Each kind of line end alone, and all of them in turn.
            std::string bytes;
            // Counts line ends only in the fifth mix, where they take turns. The three ends of the
            // CSV text become \r\r\n, \r and \r\n, so the one inside the quoted note differs from
            // those that end the rows.
            int line = 0;
            for (const char c : text)
                bytes += c == '|' ? ends[mix < 4 ? mix : line++ % 4] : std::string(1, c);
            SCOPED_TRACE(bytes);
            reset();
            TempDir dir;
            spit(dir.file("in"), bytes);
            const ImportResult result = importContactFile(dir.file("in"));
            ASSERT_TRUE(result.ok) << result.error;
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list. Other checks in these tests rely on the same.
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
            // In a record the first and last name are followed by home phone, mobile phone and
            // e-mail, with the web address in seventh place. Then come four numbers, the last
            // three being the birthday's day, month and year, then the address, the town, an empty
            // place here, the notes and the category's index, which is -1 when the file names
            // none.
            EXPECT_EQ(records(), "Ann|Lee||+1 555||||0|0|0|0||||a\nb|-1|");
        }
    }
}

TEST_F(RealWorld, QuotedParameterValuesHideColonsAndSeparators)
{
    // A colon, semicolon or comma between quotes belongs to the parameter's value. In the first
    // case the number starts after the second colon; in the second, TYPE=CELL is only text within
    // X-NOTE, so HOME decides and the number lands in the home field. In the third, the quoted
    // list "home,voice" still counts as two types.
    const struct {
        const char* line;
        const char* record;
    } cases[] = {
        {"TEL;TYPE=\"cell\";X-NOTE=\"a:b;c,d\":+1 555", "Ann|Lee||+1 555||||0|0|0|0|||||-1|"},
        {"TEL;X-NOTE=\"a:b;TYPE=CELL\";TYPE=HOME:+1 555", "Ann|Lee|+1 555|||||0|0|0|0|||||-1|"},
        // The colon and the quotes past the first sixteen bytes of the line.
        {"TEL;X-A-LONG-PARAMETER-NAME=\"x:y\";TYPE=\"home,voice\":+1 777", "Ann|Lee|+1 777|||||0|0|0|0|||||-1|"},
        // A quote never closed hides the colon: the line is no property.
        {"TEL;X-NOTE=\"open:+1 999", "Ann|Lee||||||0|0|0|0|||||-1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        // The tested line sits between a name and the end of the card, so the contact is imported
        // even when the line itself is dropped, and the record shows just what became of the
        // number.
        importContacts(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\n") + c.line + "\r\nEND:VCARD\r\n");
        EXPECT_EQ(records(), c.record);
    }
}

TEST_F(RealWorld, WideTextWithoutAMarkReads)
{
    const std::string card = "BEGIN:VCARD\r\nN:Lee;Ann\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n";
    const std::string csv = "First Name,Last Name,E-mail Address\r\nAnn,Lee,ann@example.com\r\n";
    // Two texts, two unit sizes and two byte orders make eight imports. No byte-order mark is
    // given, so the reader can tell the form only from where the zero bytes lie.
    for (const std::string& text : {card, csv})
        for (int unit : {2, 4})
            for (bool big : {false, true}) {
                SCOPED_TRACE(std::to_string(unit) + (big ? " BE " : " LE ") + text.substr(0, 5));
                reset();
                const ImportResult result = importContacts(widened(text, unit, big));
                ASSERT_TRUE(result.ok) << result.error;
                EXPECT_EQ(records(), "Ann|Lee|||ann@example.com|||0|0|0|0|||||-1|");
            }
    // Text of 8 bits with a NUL byte is no wide text.
    EXPECT_EQ(kindOfContent(std::string("First Name,Notes\nA,x\0y\n", 23)), ExchangeKind::Csv);
}

TEST_F(RealWorld, CharsetsNamedElsewhereOrGuessed)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* records;
        const char* assumed; // part of what the summary says was assumed; null: nothing
    };
    // In the first card the N line comes before the NOTE that names the charset, so names cannot
    // be decoded for good until the whole card has been seen. The second case adds a plain card
    // after the Greek one, which must come through unchanged.
    const Case cases[] = {
        // The charset named on another property of the same card applies to the names.
        {"Windows-1251 named on the note",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + encoded("Шевченко;Тарас", "windows-1251") +
             "\r\nNOTE;CHARSET=WINDOWS-1251:" + encoded("Київ", "windows-1251") + "\r\nEND:VCARD\r\n",
         "Тарас|Шевченко||||||0|0|0|0||||Київ|-1|", nullptr},
        {"Windows-1253 named on the name in full",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + encoded("Παπαδόπουλος;Γιώργος", "windows-1253") +
             "\r\nFN;CHARSET=windows-1253:" + encoded("Γιώργος Παπαδόπουλος", "windows-1253") +
             "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Plain;Card\r\nEND:VCARD\r\n",
         "Γιώργος|Παπαδόπουλος||||||0|0|0|0|||||-1|Card|Plain||||||0|0|0|0|||||-1|", nullptr},
        // Named nowhere: the file's charset is guessed.
        {"Shift_JIS CSV",
         "Last Name,First Name,Notes\r\n" +
             encoded("山田,太郎,東京都千代田区の会社に勤めています。毎週金曜日に電話してください。\r\n"
                     "田中,花子,大阪の友達です。誕生日には花を送ります。\r\n",
                     "shift_jis"),
         "太郎|山田||||||0|0|0|0||||東京都千代田区の会社に勤めています。毎週金曜日に電話してください。|-1|花子|田中|"
         "|||||0|0|0|0||||大阪の友達です。誕生日には花を送ります。|-1|",
         "SHIFT_JIS"},
        {"Windows-1251 card naming nothing",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + encoded("Шевченко;Тарас", "windows-1251") +
             "\r\nNOTE:" + encoded("Поет і художник. Народився в селі Моринці Київської губернії.", "windows-1251") +
             "\r\nEND:VCARD\r\n",
         "Тарас|Шевченко||||||0|0|0|0||||Поет і художник. Народився в селі Моринці Київської губернії.|-1|",
         "WINDOWS-1251"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const ImportResult result = importContacts(c.bytes);
        EXPECT_EQ(records(), c.records);
        // A charset the file names is no assumption, so the list must be empty then. A guessed one
        // has to appear exactly once in the result and also in the summary text, so the user
        // learns of it.
        if (c.assumed) {
            ASSERT_EQ(result.assumptions.size(), 1u);
            EXPECT_NE(result.assumptions[0].find(c.assumed), wxString::npos) << result.assumptions[0];
            EXPECT_NE(importSummary(result).find(c.assumed), wxString::npos);
        } else {
            EXPECT_TRUE(result.assumptions.empty()) << result.assumptions.front();
        }
    }
}

TEST_F(RealWorld, CsvColumnNamesInManyLanguages)
{
    struct Case {
        const char* header;
        const char* row;
    };
    // Each names the first and last name, e-mail, mobile phone, birthday, street and postal code.
    const Case cases[] = {
        {"Vorname,Nachname,E-Mail-Adresse,Mobiltelefon,Geburtstag,Straße privat,Postleitzahl privat",
         "Ann,Lee,ann@example.com,+1 555,20.1.1991,Main St 1,12345"},
        {"Prénom,Nom,Adresse de messagerie,Tél. mobile,Anniversaire,Rue (domicile),Code postal (domicile)",
         "Ann,Lee,ann@example.com,+1 555,20/01/1991,Main St 1,12345"},
        {"Nombre,Apellidos,Dirección de correo electrónico,Teléfono móvil,Cumpleaños,Calle del domicilio,"
         "Código postal de residencia",
         "Ann,Lee,ann@example.com,+1 555,20/01/1991,Main St 1,12345"},
        {"Nome,Cognome,Indirizzo posta elettronica,Cellulare,Compleanno,Via (ab.),CAP (ab.)",
         "Ann,Lee,ann@example.com,+1 555,20/01/1991,Main St 1,12345"},
        {"Voornaam,Achternaam,E-mailadres,Mobiele telefoon,Verjaardag,Straat (thuis),Postcode (thuis)",
         "Ann,Lee,ann@example.com,+1 555,20-01-1991,Main St 1,12345"},
        {"Nome,Sobrenome,Endereço de email,Celular,Aniversário,Rua (residencial),CEP (residencial)",
         "Ann,Lee,ann@example.com,+1 555,20/01/1991,Main St 1,12345"},
        {"Förnamn,Efternamn,E-postadress,Mobiltelefon,Födelsedag,Gatuadress hem,Postnummer hem",
         "Ann,Lee,ann@example.com,+1 555,1991-01-20,Main St 1,12345"},
        {"Fornavn,Efternavn,E-mail-adresse,Mobil,Fødselsdag,Gade (privat),Postnummer (privat)",
         "Ann,Lee,ann@example.com,+1 555,20.01.1991,Main St 1,12345"},
        {"Etunimi,Sukunimi,Sähköpostiosoite,Matkapuhelin,Syntymäpäivä,Lähiosoite (koti),Postinumero (koti)",
         "Ann,Lee,ann@example.com,+1 555,20.1.1991,Main St 1,12345"},
        {"First Name,Last Name,Email Home,Home Mobile,Birthday,Home Street,Home Zip",
         "Ann,Lee,ann@example.com,+1 555,1991-01-20,Main St 1,12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        reset();
        const ImportResult result = importContacts(std::string(c.header) + "\n" + c.row + "\n");
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.leftOut, 0);
        // Street and postal code share the address text, one line each. A mobile column that also
        // says "Home", as in the last case, still goes to the mobile field and leaves the home
        // phone empty.
        EXPECT_EQ(records(), "Ann|Lee||+1 555|ann@example.com|||1|20|1|1991|Main St 1\n12345||||-1|");
    }
    // A file whose columns name nothing known imports nothing and says so.
    reset();
    // With semicolons as separators and no known column there is nothing to make a contact of. The
    // import then fails as a whole with one problem, and its rows are not counted in leftOut,
    // which is for values lost from an import that worked.
    const ImportResult unknown = importContacts("Foo;Bar;Baz\n1;2;3\n4;5;6\n");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.added, 0);
    EXPECT_EQ(unknown.leftOut, 0);
    ASSERT_EQ(unknown.problems.size(), 1u);
    EXPECT_NE(unknown.problems[0].find("None of the columns"), wxString::npos);
}

TEST_F(RealWorld, CsvDatesDecidedOverTheWholeFile)
{
    struct Case {
        const char* text;
        const char* birthdays; // day.month.year of each row
        const char* assumed;   // the order the summary says was assumed; null: none
    };
    // The order of day and month is one decision for the file, so the rows have to be looked
    // through before the first date is converted. 03/04/1990 is 3 April next to 20/01/1991 but 4
    // March next to 12/31/1991, although in both files the deciding row comes second.
    const Case cases[] = {
        // A day above 12 anywhere decides for every row.
        {"Name,Birthday\nA B,03/04/1990\nC D,20/01/1991\n", "3.4.1990 20.1.1991 ", nullptr},
        {"Name,Birthday\nA B,03/04/1990\nC D,12/31/1991\n", "4.3.1990 31.12.1991 ", nullptr},
        // Nothing decides: the header's language does, and the summary says so.
        {"Name,Birthday\nA B,03/04/1990\n", "4.3.1990 ", "month first"},
        {"Name,Geburtstag\nA B,03/04/1990\n", "3.4.1990 ", "day first"},
        // ISO dates are what they say.
        {"Name,Birthday\nA B,1990-04-03\nC D,20/01/1991\n", "3.4.1990 20.1.1991 ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        const ImportResult result = importContacts(c.text);
        std::string birthdays;
        for (int i = 0; i < People_size(); ++i) {
            const Person& p = *People.records[static_cast<size_t>(i)];
            birthdays +=
                std::to_string(p.bdDay) + "." + std::to_string(p.bdMonth) + "." + std::to_string(p.bdYear) + " ";
        }
        EXPECT_EQ(birthdays, c.birthdays);
        EXPECT_EQ(result.leftOut, 0);
        // An order proved by some row is not reported. Only a choice made from the header's
        // language counts as an assumption, and it is reported once for the file, not for each
        // date.
        if (c.assumed) {
            ASSERT_EQ(result.assumptions.size(), 1u);
            EXPECT_NE(result.assumptions[0].find(c.assumed), wxString::npos) << result.assumptions[0];
        } else {
            EXPECT_TRUE(result.assumptions.empty());
        }
    }
}

TEST_F(RealWorld, NestedCardsAreOneValueOfTheOuterCard)
{
    // The nested END:VCARD must not close the outer card: in both files the mobile number and the
    // e-mail come after it. Nor may the nested name replace Boss, or +1 999 become Ann's home
    // phone.
    const char* const files[] = {
        // vCard 2.1: the nested card on lines of its own.
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Ann\r\nAGENT:BEGIN:VCARD\r\nVERSION:2.1\r\nN:Aide;Bob\r\n"
        "TEL:+1 999\r\nEND:VCARD\r\nTEL;CELL:+1 555\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n",
        // vCard 3.0: the nested card as one escaped value.
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Boss;Ann\r\nAGENT:BEGIN:VCARD\\nN:Aide;Bob\\nEND:VCARD\r\n"
        "TEL;TYPE=CELL:+1 555\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        reset();
        const ImportResult result = importContacts(file);
        EXPECT_EQ(result.added, 1);
        EXPECT_EQ(result.leftOut, 0);
        // The whole nested card counts as one detail, whatever number of properties it has.
        EXPECT_EQ(result.details, 1);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        EXPECT_EQ(records(), "Ann|Boss||+1 555|ann@example.com|||0|0|0|0|||||-1|");
        // The nested card is the outer card's AGENT, whole.
        const Detail* agent = detailsOf(*People.records[0]).first(DetailKind::Other);
        // An assertion, not an expectation, since the lines below read through the pointer.
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->name, "AGENT");
        // text() gives the value with its escapes resolved, so the card on lines of its own and
        // the one written with \n read alike. "BEGIN:VCARD\n" is 12 characters long and
        // "\nEND:VCARD" is 10, which is where the two lengths come from; the value ends without a
        // line end of its own.
        EXPECT_EQ(agent->text().substr(0, 12), "BEGIN:VCARD\n");
        EXPECT_NE(agent->text().find("\nN:Aide"), std::string::npos);
        EXPECT_EQ(agent->text().substr(agent->text().size() - 10), "\nEND:VCARD");
    }
}

TEST_F(RealWorld, AppleLabelsMarkTheTypes)
{
    // The group before the dot ties a label to its number. Both orders occur: item4 has its label
    // before the number, so labels can be applied only after the card has been read to its end.
    const ImportResult result = importContacts("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\n"
                                               "item1.TEL:+1 111\r\nitem1.X-ABLabel:_$!<HomeFAX>!$_\r\n"
                                               "item2.TEL:+1 222\r\nitem2.X-ABLabel:homeFax\r\n"
                                               "item3.TEL:+1 333\r\nitem3.X-ABLabel:_$!<Mobile>!$_\r\n"
                                               "item4.X-ABLabel:Grandma\r\nitem4.TEL;type=pref:+1 444\r\n"
                                               "END:VCARD\r\n");
    // The fax numbers come first and have no TYPE, so without their labels +1 111 would be taken
    // for a plain phone number. With them, +1 444 gets the home field, as "Grandma" names no type,
    // and the Mobile label sends +1 333 to the mobile field.
    EXPECT_EQ(records(), "Ann|Lee|+1 444|+1 333||||0|0|0|0|||||-1|");
    EXPECT_EQ(result.leftOut, 0);
    // The fax numbers are details, and every label stays with its number.
    EXPECT_EQ(detailLines(true), "#0\n@3 item3.TEL:+1 333\n@2 item4.TEL;TYPE=pref:+1 444\nitem1.TEL:+1 111\n"
                                 "item2.TEL:+1 222\nitem1.X-ABLABEL:_$!<HomeFAX>!$_\nitem2.X-ABLABEL:homeFax\n"
                                 "item3.X-ABLABEL:_$!<Mobile>!$_\nitem4.X-ABLABEL:Grandma\n");
}

TEST_F(RealWorld, ManyNumberedColumnsReadInOneGoAndStopWorks)
{
    // A column group for every phone number: each value read once.
    constexpr int groups = 100000;
    std::string header = "First Name", row = "Ann";
    for (int i = 1; i <= groups; ++i) {
        header += ",Phone " + std::to_string(i) + " - Value";
        row += ",+" + std::to_string(i);
    }
    const ImportResult wide = importContacts(header + "\n" + row + "\n");
    ASSERT_EQ(wide.added, 1);
    // The first two numbers fill the home and mobile fields, and the other 99,998 become details.
    // The last one being +100000 shows that they keep the order of their columns.
    EXPECT_EQ(wide.details, groups - 2);
    EXPECT_EQ(People_getHphone(0), "+1");
    EXPECT_EQ(People_getCphone(0), "+2");
    EXPECT_EQ(detailsOf(*People.records[0]).items.back().value, "+100000");

    // Rows are read inside the progress loop: once stopped, no row more is read.
    reset();
    std::string text = "First Name,Job\n";
    for (int i = 0; i < 500; ++i)
        text += "N" + std::to_string(i) + ",Cook\n";
    // The eleventh poll asks for the stop, and eleven contacts are in the store by then: the row
    // at which the stop is asked for is still added. What was read before the stop is kept.
    StopAfter stop(10);
    const ImportResult stopped = importContacts(text, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.added, 11);
    // The count covers the eleven rows read; the other 489 are not reported as left out.
    EXPECT_EQ(stopped.leftOut, 11);
}

TEST_F(RealWorld, SpacesAroundAddressesAndNumbersAreDropped)
{
    // The CSV values are quoted, so their spaces and tabs are truly part of the fields and are not
    // lost while the row is split. The space within "+1 555" has to stay.
    const char* const files[] = {
        "BEGIN:VCARD\r\nN:Lee;Ann\r\nEMAIL: ann@example.com \r\nTEL;TYPE=CELL:\t+1 555  \r\nEND:VCARD\r\n",
        "First Name,Last Name,E-mail Address,Mobile Phone\r\nAnn,Lee,\" ann@example.com \",\"\t+1 555  \"\r\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        reset();
        importContacts(file);
        EXPECT_EQ(records(), "Ann|Lee||+1 555|ann@example.com|||0|0|0|0|||||-1|");
    }
}

TEST_F(RealWorld, ValuesBeyondTheFieldsAreKeptAsDetails)
{
    const ImportResult result = importContacts("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\nORG:Acme;Sales\r\n"
                                               "TITLE:Engineer\r\nNOTE:Likes tea\r\nURL:https://a.example\r\n"
                                               "URL:https://b.example\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
                                               "UID:1234\r\nX-ABUID:5678\r\nCATEGORIES:myContacts,Friend,Chess\r\n"
                                               "END:VCARD\r\n");
    // There is one field for a web address, so the first URL takes it and the second becomes a
    // detail. The last number is 0 and not -1 because "Friend" is one of the program's own
    // categories; the other two names stay as groups.
    EXPECT_EQ(records(), "Ann|Lee|||||https://a.example|0|0|0|0||||Likes tea|0|");
    EXPECT_EQ(detailLines(), "#0\nURL:https://b.example\nORG:Acme;Sales\nCATEGORIES:myContacts,Chess\nTITLE:Engineer\n"
                             "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\nUID:1234\nX-ABUID:5678\n");
    EXPECT_EQ(result.leftOut, 0);
    EXPECT_EQ(result.keptInNotes, 0);
    // The seven are the second URL, ORG, the remaining CATEGORIES, TITLE, PHOTO, UID and X-ABUID.
    // Groups on one CATEGORIES line count as one detail. The note has a field of its own and is
    // not counted.
    EXPECT_EQ(importSummary(result), "1 contact was added.\nDetails beyond the fields: 7.");
}

TEST_F(RealWorld, OneCardInAndOut)
{
    // What a client of a server reads and writes one card at a time through.
    ImportLog log;
    ContactDraft draft;
    // The card has no N, so the first and last name are taken from FN, split into "Ann" and "Lee".
    ASSERT_TRUE(
        readVCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=HOME:+1 555\r\nEND:VCARD\r\n", draft, log));
    EXPECT_EQ(draft.text[Person::Fname], "Ann");
    EXPECT_EQ(draft.text[Person::Lname], "Lee");
    EXPECT_EQ(draft.text[Person::Hphone], "+1 555");
    // A card with nothing in it but its version gives no contact, and the caller learns this from
    // the return value.
    EXPECT_FALSE(readVCard("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n", draft, log));

    add("Ann", "Lee");
    std::string card;
    // The card is appended to whatever the string holds, so several contacts can be written one
    // after another into the same text. The 3 selects the vCard version.
    appendVCard(card, *People.records[0], 3);
    EXPECT_EQ(card, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nCATEGORIES:Friend\r\nEND:VCARD\r\n");
}

namespace {

// Each problem ends with a line end, so comparing the result with one message and "\n" also proves
// that there is no second problem.
std::string problemsOf(const ImportResult& r)
{
    std::string all;
    for (const wxString& p : r.problems)
        all += std::string(p.utf8_str()) + "\n";
    return all;
}

constexpr size_t sixteenMB = size_t(16) << 20;
constexpr size_t mostFields = 131072;

// Separators for a row of n fields: n - 1 commas after the first value, so fields(3) is two
// commas. n must be at least 1; with 0 the unsigned length would wrap round to a huge one.
std::string fields(size_t n) { return std::string(n - 1, ','); }

} // namespace

// A field or a row far beyond any export is refused as soon as it is seen,
// with the line it begins on, before it takes memory that grows with it.
TEST_F(RealWorld, HugeFieldsAndRowsAreRefusedAtOnceWithTheirLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::string problem; // empty: imported
    };
    const std::string head = "First Name,Notes\n";
    const std::string field =
        " holds a field of more than 16 MB, more than any contact needs; the file was not imported.";
    const std::string row = " has more than 131,072 fields, more than any export holds; the file was not imported.";
    const Case cases[] = {
        {"a field of 16 MB", head + "Ann," + std::string(sixteenMB, 'n') + "\n", ""},
        {"a field one byte larger", head + "Ann,x\n\nBo," + std::string(sixteenMB + 1, 'n') + "\nCy,z\n",
         "Line 4" + field},
        {"the same at the end of the file, quoted over lines",
         head + "Ann,\"a\nb\n" + std::string(sixteenMB, 'n') + "\"", "Line 2" + field},
        {"a header of the most fields", "First Name" + fields(mostFields) + "\nAnn\n", ""},
        {"a header of one field more", "First Name" + fields(mostFields + 1) + "\nAnn\n", "Line 1" + row},
        {"a row of one field more", head + "Ann,x\nBo" + fields(mostFields + 1) + "\n", "Line 3" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        People_clear();
        const ImportResult r = importContacts(c.text);
        if (c.problem.empty()) {
            EXPECT_TRUE(r.ok) << problemsOf(r);
            EXPECT_EQ(People_getFname(0), "Ann");
            continue;
        }
        EXPECT_FALSE(r.ok);
        // A refusal concerns the file as a whole: the good rows before the bad one, such as
        // "Ann,x", must not be in the store either.
        EXPECT_EQ(People_size(), 0);
        EXPECT_EQ(problemsOf(r), c.problem + "\n");
    }
}

// Under a limit of the address space of twice the file's size (and room for
// the program), a file with a field of 256 MB is refused, not run out of
// memory on: the reader never holds more than the limit of one field.
TEST_F(RealWorld, AHugeFieldIsRefusedInLittleMoreThanTheFilesMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit of it says nothing";
#endif
    constexpr size_t size = size_t(256) << 20;
    // The limit cannot be set for one call alone, so the import runs in a child process. The test
    // program keeps its own memory, and a child that runs out only reports a code.
    const pid_t pid = ::fork();
    if (pid == 0) {
        long pages = 0;
        // The first number in statm is the size of the process's address space in pages. It is
        // needed because the limit covers everything already mapped, the program and its libraries
        // included, not just what is allocated from now on.
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        // On top of what is mapped already, the child may take 2 * 256 + 64 = 576 MB: 256 for the
        // text itself, as much again for one copy of it, and 64 to spare.
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + 2 * size + (rlim_t(64) << 20);
        const rlimit r{limit, limit};
        // The child leaves through _exit wherever its checks end. A normal exit would run the exit
        // handlers of the test program a second time and write out buffered output copied from the
        // parent.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &r) != 0)
            ::_exit(3);
        try {
            std::string text;
            // Space for the whole text is taken at once; it needs 22 bytes besides the field.
            // Without this, appending the last line end could make the string double its size
            // while the old block is still held, and use up the limit before the import starts.
            text.reserve(size + 32);
            text = "First Name,Notes\nAnn,";
            text.append(size, 'n');
            text += "\n";
            // Searching backwards from position 0 for the message is a test of how the text
            // begins. Success needs this very refusal, so a failure for some other reason ends
            // with code 1.
            const ImportResult result = importContacts(text);
            ::_exit(!result.ok && problemsOf(result).rfind("Line 2 holds a field of more than 16 MB", 0) == 0 ? 0 : 1);
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so this has to hold before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: ran out of memory, 3: no limit could be set";
}

TEST_F(RealWorld, CsvColumnsOfDetailsAndOfMoreExports)
{
    const struct {
        const char* name;
        Role role;
    } cases[] = {
        {"Department", Role::Department},
        {"Organization 1 - Department", Role::Department},
        {"Abteilung", Role::Department},
        {"部署", Role::Department},
        {"Job Title", Role::JobTitle},
        {"Organization Title", Role::JobTitle},
        {"Arbeitstitel", Role::JobTitle},
        {"役職", Role::JobTitle},
        {"Nickname", Role::Nickname},
        {"Spitzname", Role::Nickname},
        {"ニックネーム", Role::Nickname},
        {"Anniversary", Role::Anniversary},
        {"Jahrestag", Role::Anniversary},
        {"Photo", Role::Photo},
        {"Arbeit E-Mail", Role::WorkMail},
        {"E-Mail geschäftlich", Role::WorkMail},
        {"Work Email", Role::WorkMail},
        {"Privat E-Mail", Role::HomeMail},
        {"Arbeit Telefon", Role::WorkPhone},
        {"Arbeit Adresse", Role::WorkStreet},
        {"Arbeit PLZ", Role::WorkPostalCode},
        {"Business Fax", Role::WorkFax},
        {"Home Fax", Role::HomeFax},
        {"Other Street", Role::OtherStreet},
        {"Weitere Straße", Role::OtherStreet},
        {"Other Country/Region", Role::OtherCountry},
        {"Address1", Role::Street},
        {"Address 1", Role::Street},
        {"Address Line 2", Role::Street2},
        {"姓", Role::Last},
        {"名", Role::First},
        {"電子メール アドレス", Role::Mail},
        {"携帯電話", Role::CellPhone},
        {"勤務先電話", Role::WorkPhone},
        {"自宅 郵便番号", Role::PostalCode},
        {"誕生日", Role::Birthday},
        {"Groups", Role::Groups},
    };
    // The roles are compared as numbers so that a failure prints something readable, with the
    // column's name beside it.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(knownColumn(normaliseName(c.name)).role), static_cast<int>(c.role)) << c.name;
}

TEST_F(RealWorld, CsvColumnsOfDetailsBecomeDetails)
{
    struct Case {
        const char* text;
        const char* details; // as detailLines writes them
        const char* notes;
    };
    // A name that is one of the program's categories is taken out of the groups:
    // "Business;VIP;Chess" leaves VIP and Chess. With " ::: " as separator a comma is part of a
    // name, so "Chess, Go" is one group and its comma is escaped. What fits no detail goes to the
    // notes under its own column name, as "Jahrestag: 24.12." does, while the yearless --06-12 is
    // kept as ANNIVERSARY:--0612.
    const Case cases[] = {
        // A mail program's export: nickname and job title; the category's other names are groups.
        {"First Name,Last Name,Nickname,Job Title,Categories,Notes\n"
         "Ann,Lee,Annie,Engineer,\"Business;VIP;Chess\",Likes tea\n",
         "NICKNAME:Annie\nTITLE:Engineer\nCATEGORIES:VIP,Chess\n", "Likes tea"},
        // A web address book's: labels between " ::: ", its own groups left out, a photo's
        // address, an anniversary and another date among its events.
        {"Given Name,Family Name,Organization 1 - Title,Group Membership,Photo,Event 1 - Label,Event 1 - Value,"
         "Event 2 - Label,Event 2 - Value\n"
         "Ann,Lee,Chef,* myContacts ::: Friends ::: Book club,https://photos.example/a.jpg,Anniversary,2010-06-12,"
         "Graduation,2001-07-01\n",
         "TITLE:Chef\nPHOTO;VALUE=uri:https://photos.example/a.jpg\nANNIVERSARY:20100612\nitem1.X-ABDATE:20010701\n"
         "item1.X-ABLABEL:Graduation\nCATEGORIES:Book club\n",
         ""},
        // German and Japanese headers; an anniversary without a year.
        {"Vorname,Nachname,Spitzname,Arbeitstitel,Jahrestag\nAnn,Lee,Anni,Köchin,24.12.\n",
         "NICKNAME:Anni\nTITLE:Köchin\n", "Jahrestag: 24.12."},
        {"名,姓,ニックネーム,役職,記念日\nAnn,Lee,アン,部長,2010/06/12\n", "NICKNAME:アン\nTITLE:部長\n",
         "記念日: 2010/06/12"},
        {"First Name,Anniversary,Groups\nAnn,--06-12,\"Family ::: Chess, Go\"\n",
         "ANNIVERSARY:--0612\nCATEGORIES:Family,Chess\\, Go\n", ""},
        // A photo that is no address stays in the notes.
        {"First Name,Photo\nAnn,C:\\pics\\ann.jpg\n", "", "Photo: C:\\pics\\ann.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        const ImportResult result = importContacts(c.text);
        ASSERT_TRUE(result.ok) << result.error;
        // The getters below read index 0, so the test ends here if no contact was made.
        ASSERT_EQ(People_size(), 1);
        EXPECT_EQ(detailLines(0), c.details);
        EXPECT_EQ(People_getNotes(0), wxString::FromUTF8(c.notes));
    }
}

TEST_F(RealWorld, CsvBirthdaysAsExportsSplitAndWriteThem)
{
    struct Case {
        const char* text;
        const char* birthdays; // day.month.year of each row
        const char* assumed;   // part of what the summary says was assumed; null: nothing
    };
    // A birthday without a year comes out with the year 1604, as for Bo and for "September 12".
    // "Geburtstag" holds only the day when month and year have columns beside it. With 1901 in the
    // file, 05 is read as 1905, though 2005 would also lie within the last hundred years.
    const Case cases[] = {
        // Day, month's name and year in columns of their own.
        {"First Name,Birth Day,Birth Month,Birth Year\nAnn,12,September,1980\nBo,3,Feb,\n", "12.9.1980 3.2.1604 ",
         nullptr},
        {"Vorname,Geburtstag,Geburtsmonat,Geburtsjahr\nAnn,1,März,1980\n", "1.3.1980 ", nullptr},
        // Dates with the month's name, a weekday and a time.
        {"Name,Birthday\nA B,\"Tue, 22 Dec 2009\"\nC D,\"September 12, 2008\"\nE F,September 12\n"
         "G H,12. Oktober 1975\nI J,\"Sat, 01 Mar 1980 10:00:00 +0000\"\n",
         "22.12.2009 12.9.2008 12.9.1604 12.10.1975 1.3.1980 ", nullptr},
        // Two-digit years: the hundred years up to this one, or from the earliest year the file writes.
        {"Name,Birthday\nA B,6/30/79\nC D,12/31/1950\n", "30.6.1979 31.12.1950 ", "two digits"},
        {"Name,Birthday\nA B,6/30/05\nC D,12/31/1901\n", "30.6.1905 31.12.1901 ", "from 1901 to 2000"},
        {"First Name,Birth Day,Birth Month,Birth Year\nAnn,12,Sep,79\n", "12.9.1979 ", "two digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        const ImportResult result = importContacts(c.text);
        std::string birthdays;
        for (int i = 0; i < People_size(); ++i) {
            const Person& p = *People.records[static_cast<size_t>(i)];
            birthdays +=
                std::to_string(p.bdDay) + "." + std::to_string(p.bdMonth) + "." + std::to_string(p.bdYear) + " ";
        }
        EXPECT_EQ(birthdays, c.birthdays);
        EXPECT_EQ(result.leftOut, 0);
        if (c.assumed) {
            // Exactly one assumption is expected: the 30 in 6/30/79 cannot be a month, so the
            // order of the date is proved and only the century is assumed.
            ASSERT_EQ(result.assumptions.size(), 1u);
            EXPECT_NE(result.assumptions[0].find(c.assumed), wxString::npos) << result.assumptions[0];
        } else {
            EXPECT_TRUE(result.assumptions.empty()) << result.assumptions[0];
        }
    }
}

TEST_F(RealWorld, CsvStreetLinesNumberedAsShopsWriteThem)
{
    // The numbered columns become lines of one address in their order, and the postal code follows
    // as the third line. The city does not join them: it has a field of its own.
    importContacts("First Name,Address1,Address2,City,Zip\nAnn,1 Main St,Flat 2,Town,12345\n");
    EXPECT_EQ(records(), "Ann|||||||0|0|0|0|1 Main St\nFlat 2\n12345|Town|||-1|");
}

// vCard and CSV import and export: files as phones, mail programs, web
// address books and spreadsheets write them; exact round trips; damaged input.
#include "data_files.h"
#include "details.h"
#include "detail_lines.h"
#include "exchange.h"
#include "store_fixture.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// The tests import sample files and texts built on the spot into the shared store, then compare
// the store as text through records(), written() and detailLines(). Exports are checked against
// exact text or by reading them back into an emptied store. StopAfter takes the place of the
// progress window, counts how often it is asked and can stop an import or export at a chosen
// point. As all tests work on one store, a test that runs several cases calls reset() before each.
const std::string exchangeDir = std::string(DORVANE_TEST_DATA_DIR) + "/exchange/";

// The cells of one CSV line as written, quotes kept.
std::vector<std::string> splitFields(const std::string& line, char separator)
{
    // Starts with one empty cell, so back() is valid from the first character on and an empty line
    // gives one empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (const char c : line) {
        // A doubled quote inside a cell flips the state twice and leaves it as it was, so "" needs
        // no case of its own. The quotes themselves are kept, which lets a test tell a bare empty
        // cell from a quoted one.
        if (c == '"')
            quoted = !quoted;
        // A separator between quotes is content: "a,b" in quotes followed by ,c gives two cells
        // and not three.
        if (c == separator && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

class Exchange : public StoreTest {};

// A progress view without a window. It answers yes to exactly one request to stop, the one whose
// number, counted from 0, was given to the constructor; a negative number never matches, so the
// work runs to its end.
class StopAfter : public ProgressView {
public:
    explicit StopAfter(int item) : item_(item) {}
    void begin(const wxString& t) override { title = t; }
    void setProgress(int) override {}
    // The count goes up with each call, whatever the answer, so `polls` also tells how often the
    // work asked. With 10 the eleventh call is the one that stops.
    bool stopRequested() override { return polls++ == item_; }
    void end() override { ended = true; }
    wxString title;
    int polls = 0;
    bool ended = false;

private:
    int item_;
};

} // namespace

TEST_F(Exchange, ReadsFilesOfOtherPrograms)
{
    struct Case {
        const char* file;
        long long leftOut;
        // Such a value is counted in leftOut too. In mail-program-wide.csv that is the title,
        // which has no column among the fields and ends up in the notes as "Title: Mr.".
        long long keptInNotes; // of those left out, the values of text, which the notes keep
        const char* records;   // every contact read, in the contact file's form
        const char* details;   // what the contacts hold beyond the fields (detailLines)
    };
    // A birthday without a year is stored with 1604 as its year, so "1|24|12|1604" reads as 24
    // December, year unknown. As 1604 is a leap year, 29 February is a valid day for it as well.
    const Case cases[] = {
        // Quoted-printable across soft line breaks, CHARSET=, bare TYPE words, a
        // base64 photo ended by a blank line; a third phone, a property of
        // the phone's own and the photo in the details.
        {"phone-2.1-quoted-printable.vcf", 0, 0,
         "Jürgen|Müller|+49 30 765432|+49 170 1234567|juergen@example.org|j.mueller@example.com||1|17|5|1975|"
         "Hauptstraße 5\n10115|Berlin|Deutschland|Erste Zeile\nZweite Zeile mit einem sehr langen Text, der weich "
         "umbrochen wird|-1|Anna|||0171 5555||||1|24|12|1604|||||-1|",
         "#0\nTEL;TYPE=work:+49 30 111111\nX-PHONE-CUSTOM:nickname;Jogi;1;;;;;;;;;;;;;\n"
         "PHOTO;ENCODING=b;TYPE=jpeg:AAECAwQFBgcI...(1024)\n"},
        // Grouped properties, "type=" repeated, the placeholder year, escapes, a category.
        {"phone-3.0-grouped.vcf", 0, 0,
         "Chinwe|Okafor|+234 1 222 3333|+234 803 000 1111|chinwe@example.net|c.okafor@example.org|"
         "https://okafor.example.net/|1|24|12|1604|12 Marina Road\nFlat 3\n100001|Lagos|Nigeria|Met at the "
         "conference, 2019.\nLikes jazz; hates spam.|3|",
         "#0\nTEL;TYPE=work:+234 1 444 5555\nORG:Okafor Consulting;\nPRODID:-//Phone//EN\n"
         "item1.X-LABEL:_$!<Home>!$_\nitem3.X-COUNTRY-LABEL:ng\nitem4.X-LABEL:_$!<HomePage>!$_\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:AAECAwQFBgcI...(1024)\n"},
        // LF line ends, TYPE lists with commas; an honorific (kept with the name), a
        // group beside the category and a preference of the mail program in the details.
        {"mail-program-3.0.vcf", 0, 0,
         "Sara Maria|Lindqvist|+46 8 123 45 67|+46 70 765 43 21|sara.lindqvist@example.se|sara@example.se|"
         "http://www.example.se/~sara|1|29|2|1984|Storgatan 1\n111 22|Stockholm|Sweden|Line one\nLine two, with a "
         "comma\nBackslash \\ here|1|Hiroshi|Tanaka|||hiroshi@example.jp|||"
         "0|0|0|0|1-2-3 Chiyoda\n100-0001|東京|日本|田中さん|0|",
         "#0\nX-PREFERS-HTML:FALSE\n#1\nCATEGORIES:Golf\n"},
        // --12-24, "http\://", a third e-mail, third phone and second address in the details.
        {"web-address-book-3.0.vcf", 0, 0,
         "Priya|Raman||+91 98 7654 3210|priya.raman@example.in|priya@work.example.in|http://priya.example.in|1|24|"
         "12|1604|42 MG Road\n560001 KA|Bengaluru|India||2|Ahmed|Hassan|+20 2 1234 5678|+20 "
         "100 000 0000||||0|0|0|0|5 Nile St|Cairo|Egypt|Colleague's brother|-1|",
         "#0\nEMAIL:third@example.in\nCATEGORIES:myContacts\n#1\nTEL;TYPE=OTHER:+20 2 8765 4321\n"
         "ADR;TYPE=work:;;Tower 2;Giza;;;Egypt\nCATEGORIES:myContacts\n"},
        // tel: addresses, quoted TYPE lists, --0229; a data: photo and an anniversary in the details.
        {"vcard-4.0.vcf", 0, 0,
         "Élodie|Dubois|+33-1-23-45-67-89|+33-6-12-34-56-78|elodie@example.fr|e.dubois@example.com|"
         "https://elodie.example.fr|1|29|2|1604|3 rue de la Paix\n75002|Paris|France|Préfère le thé, pas le café.|4|",
         "#0\nKIND:individual\nANNIVERSARY:20100612\nPHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoA...(96)\n"},
        // ISO-8859-1, quoted-printable Windows-1252 and KOI8-R.
        {"legacy-8bit-2.1.vcf", 0, 0,
         "João|Gonçalves|+351 21 000 0000|||||0|0|0|0|Praça do Comércio|Lisboa|Portugal|Preço € 10\nobrigado|-1|Иван|"
         "Петров||+7 900 000 00 00||||0|0|0|0|||||-1|",
         ""},
        // Numbered groups with labels, several values to a cell, an organisation as the name;
        // the nickname a detail.
        {"web-address-book-new.csv", 0, 0,
         "Mei Ling|Chen|+86 10 1234 5678|+86 138 0000 0000|mei@example.cn|mei.chen@example.com|"
         "https://mei.example.cn|1|15|8|1990|1 Road\n100000|Beijing|China|Prefers tea\nNo calls after "
         "9|0|Acme "
         "Tools||+1 555 0100||sales@acme.example|||0|0|0|0|||||-1|Lukas|Novák|||lukas@example.cz|||1|1|4|1604||Praha|"
         "Czechia||3|",
         "#0\nTEL;TYPE=cell:+86 139 1111 1111\nNICKNAME:Meimei\n#1\nORG:Acme Tools\n"},
        {"web-address-book-old.csv", 0, 0,
         "Olu|Adeyemi|+234 1 000 0000|+234 802 000 0000|olu@example.ng|olu.work@example.ng|http://olu.example.ng|1|2|"
         "11|1988||||Family friend|0|",
         ""},
        // Every cell quoted, business columns in the details, "0/0/00" and "Normal" taken for nothing, M/D/Y.
        {"mail-program-wide.csv", 1, 1,
         "Rafael|Ortega|+34 91 000 0003|+34 600 000 000|rafa@example.es||www.ortega.example.es|1|30|6|1979|Calle "
         "Mayor 3\n2º B\n28013|Madrid|Spain|Wine, \"Rioja\" only\nTitle: Mr.|3|",
         "#0\nTEL;TYPE=work,fax:+34 91 000 0001\nTEL;TYPE=work:+34 91 000 0002\n"
         "ADR;TYPE=work:;;Av. Central 9;Madrid;;;\nORG:Ortega & Hijos\nCATEGORIES:VIP\n"},
        // Windows-1252, birth day and month in columns of their own without a year.
        {"mail-program-8bit.csv", 0, 0,
         "Zoë|Faure|01 23 45 67 89|06 12 34 56 78|zoe@example.fr|||1|14|7|1604|12 quai Voltaire\n69002|Lyon|France|"
         "Café – tous les jeudis|-1|",
         ""},
        // Byte-order mark, ";" between fields, quoted ";", line break and quotes, D.M.Y.
        {"spreadsheet-semicolon.csv", 0, 0,
         "Hanna|Schmidt||0170 111 222|hanna@example.de|||1|24|12|1990||Köln|Deutschland|Zwei; Punkte\nund "
         "\"Zitat\"|1|Björn|Berg||||||0|0|0|0||Malmö|Sverige||2|",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reset();
        const ImportResult result = importContactFile(exchangeDir + c.file);
        // An import that failed leaves nothing to compare, so the test ends here with the reader's
        // own message.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.leftOut, c.leftOut);
        EXPECT_EQ(result.keptInNotes, c.keptInNotes);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        EXPECT_EQ(records(), c.records);
        // Together with the records this accounts for the whole file: what isn't in a field has to
        // appear here or be counted in leftOut.
        EXPECT_EQ(detailLines(), c.details);
    }
}

TEST_F(Exchange, ImportAppendsToTheContactsThere)
{
    add("Kept", "Here");
    People_setSort(4);
    const ImportResult result = importContactFile(exchangeDir + "vcard-4.0.vcf");
    EXPECT_EQ(result.added, 1);
    // The imported contact has to follow the one already there, and the sort setting checked next
    // has to be the one set before the import.
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"Kept", wxString::FromUTF8("Élodie")}));
    EXPECT_EQ(People_getSort(), 4);
}

TEST_F(Exchange, RoundTripsEveryFieldExactly)
{
    // Contacts that test every field and the characters each format must escape.
    const std::string longNote = "Ünïcödé " + std::string(70, 'x') + "€ at a fold\nline two\\n not a break";
    // The texts stand in the order of Person::Field, since the loop below uses the position as the
    // field's number. In the contact file the birthday comes between the web page and the street,
    // so the two orders differ.
    struct Row {
        const char* f[Person::FieldCount];
        bool birthday;
        int day, month, year, icon;
    };
    // Besides the characters to escape, the rows cover a missing last name, 29 February without a
    // year, the years 1 and 9999, names with spaces at their ends and a contact without a
    // birthday.
    const Row rows[] = {
        {{"Ann", "Lee", "+1 555 0100", "+1 555 0199", "ann@example.com", "ann2@example.com",
          "https://a.example/x?y=1,2", "1 Main St\nApt 2", "Springfield", "USA",
          "Notes, with; all \"kinds\" of: characters\\"},
         true,
         7,
         3,
         1980,
         0},
        {{"Bo", "", "", "", "", "alt.only@example.com", "", "", "", "", ""}, true, 29, 2, yearlessBirthdayYear, -1},
        {{"Чжан", "王", "", "", "", "", "", "", "東京", "", ""}, true, 31, 12, 9999, 4},
        {{" spaced ", " out ", "", "", "", "", "", "", "", "", ""}, true, 1, 1, 1, 7},
        {{"Cy", "Long", "", "", "", "", "", "", "", "", ""}, false, 0, 0, 0, 3},
    };
    // Empties the store and builds the same contacts anew. It runs before each export, because the
    // import of the format before has replaced what was there.
    auto fill = [&] {
        reset();
        for (const Row& r : rows) {
            People_add();
            const int i = People_size() - 1;
            for (int f = 0; f < Person::FieldCount; ++f)
                People.records[i]->setText(static_cast<Person::Field>(f), r.f[f]);
            // Sets the notes a second time, to put the long note before the text of the first row.
            // That note holds a real line break and also a backslash followed by an n, which must
            // not turn into one.
            People.records[i]->setText(Person::Notes, i == 0 ? longNote + r.f[Person::Notes] : r.f[Person::Notes]);
            People_setBirthdayBool(r.birthday, i);
            // The row without a birthday has zeros, which are no date, so they are not handed to
            // the setter.
            if (r.birthday)
                People_setBirthday(r.day, r.month, r.year, i);
            People_setIcon(r.icon, i);
        }
    };
    fill();
    // The contact file's text from before any export is the measure for all three formats.
    const std::string original = written();
    for (ExportFormat format : {ExportFormat::VCard3, ExportFormat::VCard4, ExportFormat::Csv}) {
        SCOPED_TRACE(static_cast<int>(format));
        fill();
        std::string text;
        // An empty selection stands for all contacts, not for none.
        ASSERT_TRUE(exportContacts(text, format, {}));
        // Only the vCards are folded; in the CSV a line end may be part of a quoted cell, so its
        // lines have no such limit.
        if (format != ExportFormat::Csv) {
            // Folded at 75 bytes, never inside a character.
            size_t start = 0;
            // Goes through the lines as they stand in the text, before unfolding. `end` is the
            // position of the CRLF, so the length measured doesn't include it.
            for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
                EXPECT_LE(end - start, 75u);
                // A character cut in two by a fold would leave an incomplete sequence at the end
                // of one line and the start of the next; checking each line by itself finds that.
                EXPECT_TRUE(isValidUtf8(text.substr(start, end - start)));
            }
        }
        reset();
        const ImportResult result = importContacts(text);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.leftOut, 0);
        EXPECT_TRUE(result.problems.empty());
        // A name with spaces at its ends comes back with the card's name
        // as read beside it, among the details.
        EXPECT_EQ(withoutDetails(written()), original) << text;
    }
}

TEST_F(Exchange, WritesTheFormatsOthersRead)
{
    add("Ann", "Lee");
    People_setCphone("+1 555", 0);
    People_setBirthdayBool(1, 0);
    // The year is the mark for "no year", and the exports below show it as such: "--1224" in the
    // vCard and "--12-24" in the CSV, never the number.
    People_setBirthday(24, 12, yearlessBirthdayYear, 0);
    People_setIcon(3, 0);
    add("Bob", "Ray");
    People_setBirthdayBool(1, 1);
    People_setBirthday(7, 3, 1980, 1);
    People_setIcon(-1, 1);

    std::string text;
    ASSERT_TRUE(exportContacts(text, ExportFormat::VCard3, {0}));
    // The whole text is compared, so order, line ends and type words are fixed by this test. The
    // 4.0 card of Bob has no CATEGORIES line because his category is -1.
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL;TYPE=CELL,VOICE:+1 555\r\n"
                    "BDAY:--1224\r\nCATEGORIES:Business\r\nEND:VCARD\r\n");
    ASSERT_TRUE(exportContacts(text, ExportFormat::VCard4, {1}));
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ray;Bob;;;\r\nFN:Bob Ray\r\nBDAY:19800307\r\nEND:VCARD\r\n");
    // Our own files as saving writes them, and the selected contacts alone.
    ASSERT_TRUE(exportContacts(text, ExportFormat::ContactFile, {}));
    EXPECT_EQ(text, written());
    ASSERT_TRUE(exportContacts(text, ExportFormat::ContactFile, {1}));
    EXPECT_EQ(text, "0|1|1|Bob|Ray||||||1|7|3|1980|||||-1|");
    // The rows come in the order of the selection and not of the store, so Bob is written before
    // Ann.
    ASSERT_TRUE(exportContacts(text, ExportFormat::Csv, {1, 0}));
    // The columns of the details follow, bare for contacts without them.
    const std::string noDetails(29, ',');
    // The header has 13 columns for the fields and 29 for the details. A field is written in
    // quotes even when empty, and the 29 commas after the last one stand for 29 bare cells.
    EXPECT_EQ(text, "First Name,Last Name,Home Phone,Mobile Phone,E-mail Address,E-mail 2 Address,Web Page,Home "
                    "Street,Home City,Home Country,Notes,Birthday,Categories,Groups,Nickname,Organization,Department,"
                    "Job Title,Business Phone,Home Phone 2,Mobile Phone 2,Other Phone,Business Fax,Home Fax,Other "
                    "Fax,Pager,Home Email,Work Email,Other Email,Web Page 2,Business Street,Business City,Business "
                    "State,Business Postal Code,Business Country/Region,Other Street,Other City,Other State,Other "
                    "Postal Code,Other Country/Region,Anniversary,Photo\r\n"
                    "\"Bob\",\"Ray\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"1980-03-07\",\"\"" +
                        noDetails +
                        "\r\n"
                        "\"Ann\",\"Lee\",\"\",\"+1 555\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"--12-24\",\"Business\"" +
                        noDetails + "\r\n");
}

TEST_F(Exchange, CsvWritesTheCommonDetailsAndReadsThemBack)
{
    // Builds a detail from its parts without a reader, so the export is tested on its own. The
    // value has to be given escaped, as in "Chef\\, head", where the comma belongs to the text.
    auto detail = [](const char* name, std::vector<std::pair<std::string, std::string>> params, const char* value) {
        Detail d;
        d.name = name;
        d.params = std::move(params);
        d.value = value;
        return d;
    };
    add("Ann", "Lee");
    // `kept` holds the details that have to come back unchanged after the file is read again. The
    // ones added to `all` further down are checked only in the exported cells.
    ContactDetails kept;
    kept.items = {detail("NICKNAME", {}, "Annie,Nan"), detail("TITLE", {}, "Chef\\, head"),
                  detail("ANNIVERSARY", {}, "20100612"), detail("PHOTO", {{"VALUE", "uri"}}, "https://p.example/a.jpg"),
                  detail("CATEGORIES", {}, "Book club,Chess\\, Go")};
    ContactDetails all = kept;
    for (const Detail& d :
         {detail("TEL", {{"TYPE", "work"}}, "+1 111"), detail("TEL", {{"TYPE", "work"}}, "+1 222"),
          detail("TEL", {{"TYPE", "cell"}}, "+1 333"), detail("TEL", {{"TYPE", "work,fax"}}, "+1 444"),
          detail("EMAIL", {{"TYPE", "work"}}, "ann@work.example"), detail("EMAIL", {}, "ann@other.example"),
          detail("URL", {}, "https://b.example"), detail("ORG", {}, "Acme;Sales;Lab"),
          detail("ADR", {{"TYPE", "work"}}, ";;1 Work Rd;Springfield;IL;62701;USA"),
          detail("PHOTO", {{"ENCODING", "b"}, {"TYPE", "JPEG"}}, "AAAA")})
        all.items.push_back(d);
    // The details are set as a whole, so the list has to be complete before this call.
    People_setDetails(0, all);
    // The contact without details shows that reading the bare cells of its row makes none; the
    // last check of the test looks at that.
    add("Bo", "Ray");

    std::string text;
    ASSERT_TRUE(exportContacts(text, ExportFormat::Csv, {}));
    // Each value under its column; several of a column between " ::: "; the bytes of a photo left out.
    const std::vector<std::string> header = splitFields(text.substr(0, text.find('\r')), ',');
    // The row is cut at the next CR, which works because no value given above has a line break
    // that would put one inside a cell.
    const size_t rowStart = text.find('\n') + 1;
    std::vector<std::string> row = splitFields(text.substr(rowStart, text.find('\r', rowStart) - rowStart), ',');
    // The loop below reads both lists by one index, so they have to be of the same length before
    // it starts.
    ASSERT_EQ(row.size(), header.size());
    std::map<std::string, std::string> cells;
    for (size_t i = 0; i < header.size(); ++i)
        if (!row[i].empty() && row[i] != "\"\"")
            cells[header[i]] = row[i];
    // A group with a comma, "Chess, Go", stays one value, since " ::: " separates the values of a
    // cell. Of "Acme;Sales;Lab" the first part is the organization and the others share the
    // Department cell.
    const std::map<std::string, std::string> expected = {
        {"First Name", "\"Ann\""},
        {"Last Name", "\"Lee\""},
        {"Categories", "\"Friend\""},
        {"Groups", "\"Book club ::: Chess, Go\""},
        {"Nickname", "\"Annie ::: Nan\""},
        {"Job Title", "\"Chef, head\""},
        {"Anniversary", "\"2010-06-12\""},
        {"Photo", "\"https://p.example/a.jpg\""},
        {"Business Phone", "\"+1 111 ::: +1 222\""},
        {"Mobile Phone 2", "\"+1 333\""},
        {"Business Fax", "\"+1 444\""},
        {"Work Email", "\"ann@work.example\""},
        {"Other Email", "\"ann@other.example\""},
        {"Web Page 2", "\"https://b.example\""},
        {"Organization", "\"Acme\""},
        {"Department", "\"Sales ::: Lab\""},
        {"Business Street", "\"1 Work Rd\""},
        {"Business City", "\"Springfield\""},
        {"Business State", "\"IL\""},
        {"Business Postal Code", "\"62701\""},
        {"Business Country/Region", "\"USA\""},
    };
    // The map holds each filled cell, so a value in a column where none is expected fails the test
    // just as a missing one does. The photo given as bytes would show up beside the address in
    // this way.
    EXPECT_EQ(cells, expected);

    // Read back, the details the reader makes itself are those written.
    reset();
    const ImportResult result = importContacts(text);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(People_size(), 2);
    ContactDetails back;
    // Picks out the details whose names are in `kept`; those the reader makes from the other
    // columns are not compared here.
    for (const Detail& d : People_getDetails(0).items)
        if (std::any_of(kept.items.begin(), kept.items.end(), [&](const Detail& k) { return k.name == d.name; }))
            back.items.push_back(d);
    // The reader may give the details in another order, and the comparison goes by position. Each
    // name in `kept` occurs once, so sorting by name settles the order.
    std::sort(back.items.begin(), back.items.end(), [](const Detail& a, const Detail& b) { return a.name < b.name; });
    std::sort(kept.items.begin(), kept.items.end(), [](const Detail& a, const Detail& b) { return a.name < b.name; });
    EXPECT_EQ(back, kept);
    EXPECT_TRUE(People_getDetails(1).empty());
}

TEST_F(Exchange, BirthdaysWithAndWithoutAYear)
{
    struct Case {
        const char* text;
        bool ok;
        int day, month, year;
    };
    // With slashes the month comes first, as in 6/30/1979; with dots the day does. 29 February is
    // refused for 1983, which is no leap year, but accepted without a year. A year of 0000 also
    // counts as missing.
    const Case cases[] = {
        {"1980-03-07", true, 7, 3, 1980},
        {"19800307", true, 7, 3, 1980},
        {"1980-03-07T00:00:00Z", true, 7, 3, 1980},
        {"--0229", true, 29, 2, yearlessBirthdayYear},
        {"--12-24", true, 24, 12, yearlessBirthdayYear},
        {"1604-12-24", true, 24, 12, yearlessBirthdayYear},
        {"0000-05-01", true, 1, 5, yearlessBirthdayYear},
        {"6/30/1979", true, 30, 6, 1979},
        {"24.12.1990", true, 24, 12, 1990},
        {"1983-02-29", false, 0, 0, 0},
        {"--1301", false, 0, 0, 0},
        {"circa 1800", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int day = 0, month = 0, year = 0;
        EXPECT_EQ(parseBirthday(c.text, day, month, year), c.ok);
        // For text that is no date only the answer is checked, not what was left in the three
        // numbers.
        if (c.ok) {
            EXPECT_EQ(std::vector<int>({day, month, year}), std::vector<int>({c.day, c.month, c.year}));
        }
    }
    // The placeholder year on a card of another program marks a birthday without a year.
    importContacts("BEGIN:VCARD\nVERSION:3.0\nN:A;B\nBDAY;X-OMIT-YEAR=1900:1900-05-06\nEND:VCARD\n");
    // The year 1900 equals the value of X-OMIT-YEAR, so it is not taken as a birth year, and the
    // contact gets 1604 as any other birthday without a year does.
    EXPECT_EQ(records(), "B|A||||||1|6|5|1604|||||-1|");
}

TEST_F(Exchange, RecognisesTheKindFromTheContent)
{
    struct Case {
        const char* bytes;
        ExchangeKind kind;
    };
    // Neither a byte-order mark with blank lines nor a line of text before the card hides a vCard.
    // A BEGIN:VCARD inside a quoted cell doesn't make a CSV file one, and a comma between control
    // characters doesn't make them CSV.
    const Case cases[] = {
        {"BEGIN:VCARD\r\nVERSION:3.0\r\n", ExchangeKind::VCard},
        {"\xEF\xBB\xBF\n\n  begin:vcard\n", ExchangeKind::VCard},
        {"Exported by a program\nBEGIN:VCARD\n", ExchangeKind::VCard},
        {"0|1|2|A|B|", ExchangeKind::ContactFile},
        {"First Name,Last Name\nA,B\n", ExchangeKind::Csv},
        {"Vorname;Nachname\n", ExchangeKind::Csv},
        {"First Name,Notes\nA,\"a note\nBEGIN:VCARD\"\n", ExchangeKind::Csv},
        {"just some words\n", ExchangeKind::Unknown},
        {"", ExchangeKind::Unknown},
        {"\x01\x02,\x03\x04", ExchangeKind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(kindOfContent(c.bytes), c.kind);
    }
    // UTF-16, as some programs write their exports.
    const char utf16Bytes[] = "\xFF\xFE"
                              "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\n\0N\0:\0L\0;\0F\0\n\0E\0N\0D\0:\0V\0C\0A\0R\0D\0";
    // The length has to be given, because the text has a zero after each letter and a bare pointer
    // would end at the first. The 1 taken off is the zero that the compiler adds to the literal.
    const std::string utf16(utf16Bytes, sizeof utf16Bytes - 1);
    EXPECT_EQ(kindOfContent(utf16), ExchangeKind::VCard);
    EXPECT_EQ(importContacts(utf16).added, 1);
    EXPECT_EQ(records(), "F|L||||||0|0|0|0|||||-1|");
}

TEST_F(Exchange, DamagedInputGivesWhatIsReadableAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        long long added;
        // nullptr where the case makes no statement about problems; for the imports that fail, the
        // error text is checked instead.
        const char* problem; // part of the first problem told
    };
    // Builds 137970 lines of 74 characters, about 10 MB of base64. Each line after the first
    // starts with the space that marks it as folded.
    const std::string photo = "BEGIN:VCARD\nVERSION:3.0\nN:Big;Photo\nPHOTO;ENCODING=b;TYPE=JPEG:" + [] {
        std::string lines;
        for (int i = 0; i < 10 * 1024 * 1024 / 76; ++i)
            lines += (i ? " " : "") + std::string(74, 'A') + "\r\n";
        return lines;
    }() + "NOTE:after the photo\nEND:VCARD\n";
    // An open quote takes in the rest of the file, so "B,x" becomes part of the note and just one
    // contact is added. An empty card is no failure, only nothing to add. A file in the program's
    // own format is refused, since importing is for the files of others.
    const Case cases[] = {
        {"cut short", "BEGIN:VCARD\nVERSION:3.0\nN:Cut;Ann\nTEL;TYPE=CELL:1", true, 1, "without END:VCARD"},
        {"no end before the next card", "BEGIN:VCARD\nN:A;B\nBEGIN:VCARD\nN:C;D\nEND:VCARD\n", true, 2,
         "has no END:VCARD"},
        {"lines that are no property", "BEGIN:VCARD\nN:A;B\n\x01garbage\nEND:VCARD\n", true, 1, "no vCard property"},
        {"text outside cards", "BEGIN:VCARD\nN:A;B\nEND:VCARD\nstray\n", true, 1, "outside any card"},
        {"a huge photo", photo, true, 1, nullptr},
        {"ragged rows", "First Name,Last Name,City\nA,B\nC,D,E,F\nG,H,I\n", true, 3, "another number of fields"},
        {"open quote", "First Name,Notes\nA,\"never closed\nB,x\n", true, 1, "inside a quoted field"},
        {"no known column", "Foo,Bar\n1,2\n", false, 0, nullptr},
        {"empty card only", "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n", true, 0, nullptr},
        {"a contact file", "0|1|1|A|B|", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const ImportResult result = importContacts(c.bytes);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.added, c.added);
        // The store was empty before, so its size must equal the number reported; a contact added
        // but not counted would show here.
        EXPECT_EQ(People_size(), c.added);
        if (!c.ok) {
            EXPECT_FALSE(result.error.empty());
        }
        if (c.problem) {
            // The next line reads the first problem, so the test has to stop here if there is
            // none.
            ASSERT_FALSE(result.problems.empty());
            EXPECT_NE(result.problems.front().find(c.problem), wxString::npos) << result.problems.front();
        }
    }
    // The photo was kept whole as a detail and the note after it kept.
    reset();
    const ImportResult big = importContacts(photo);
    EXPECT_EQ(big.leftOut, 0);
    EXPECT_EQ(big.details, 1);
    ASSERT_NE(detailsOf(*People.records[0]).first(DetailKind::Photo), nullptr);
    // 137970 lines of 74 characters make 10209780. The exact number shows that neither the folding
    // spaces nor the line ends got into the value.
    EXPECT_EQ(detailsOf(*People.records[0]).first(DetailKind::Photo)->value.size(), size_t(10 * 1024 * 1024 / 76) * 74);
    EXPECT_EQ(People_getNotes(0), "after the photo");

    // Random bytes end in a message or in contacts, never in a crash; the
    // store keeps nothing that a contact file cannot hold.
    std::mt19937 random(14);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(static_cast<size_t>(random() % 2000), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        // Random bytes alone hardly ever look like a card. With this start, every second round
        // gets as far as the code that reads properties.
        if (round % 2)
            bytes = "BEGIN:VCARD\nN:" + bytes;
        reset();
        importContacts(bytes);
        for (int i = 0; i < People_size(); ++i)
            for (int f = 0; f < Person::FieldCount; ++f) {
                const std::string_view t = People.records[i]->text(static_cast<Person::Field>(f));
                EXPECT_TRUE(isValidUtf8(t));
                // The length 3 is needed because the set holds a zero byte, at which a bare
                // literal would end. "|" would cut a cell of the contact file in two; LF is not in
                // the set, as notes and streets may have several lines.
                EXPECT_EQ(t.find_first_of(std::string("|\r\0", 3)), std::string_view::npos);
            }
        // An empty first name marks a contact for removal, so even from noise no contact may be
        // made without one.
        for (int i = 0; i < People_size(); ++i)
            EXPECT_FALSE(People_getFname(i).empty());
    }
}

TEST_F(Exchange, KeepsContactsOutOfReachOfRemoval)
{
    // No first name would mark a contact for removal; a "|" would break the contact file.
    const ImportResult result = importContacts("BEGIN:VCARD\nFN:Acme Corp\nEND:VCARD\n"
                                               "BEGIN:VCARD\nN:Solo;;;;\nEND:VCARD\n"
                                               "BEGIN:VCARD\nEMAIL:who@example.com\nEND:VCARD\n"
                                               "BEGIN:VCARD\nN:Pipe;A|B\nEND:VCARD\n");
    // Each card takes another way to a first name: FN is split at the space, a last name alone
    // moves to the first, an e-mail address stands in where no name is given, and "|" becomes a
    // similar character.
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"Acme", "Solo", "who@example.com", wxString::FromUTF8("A¦B")}));
    EXPECT_EQ(People_getLname(0), "Corp");
    EXPECT_EQ(People_getLname(1), "");
    // Only the replaced "|" changes what was written, so it alone is told; finding a first name
    // elsewhere is no problem to report.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find("|"), wxString::npos);
}

TEST_F(Exchange, ProgressAbove100ContactsAndStopping)
{
    auto cards = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "BEGIN:VCARD\nN:L;F" + std::to_string(i) + "\nEND:VCARD\n";
        return text;
    };
    StopAfter quiet(-1);
    // At 100 contacts the view is not asked even once, and the import below with 101 is the first
    // to use it.
    EXPECT_EQ(importContacts(cards(100), &quiet).added, 100);
    EXPECT_EQ(quiet.polls, 0);

    reset();
    StopAfter stop(10);
    const ImportResult result = importContacts(cards(101), &stop);
    EXPECT_EQ(stop.title, "Importing contacts...");
    EXPECT_TRUE(result.stopped);
    // The view says stop on its eleventh call, and by then eleven contacts are in. They stay in
    // the store: stopping ends the import but doesn't take it back.
    EXPECT_EQ(result.added, 11);
    EXPECT_EQ(People_size(), 11);
    // end() has to come after a stop too, or a real progress window would stay open.
    EXPECT_TRUE(stop.ended);
}

TEST_F(Exchange, ExportReplacesAFileOnlyWhenComplete)
{
    TempDir dir;
    add("Ann", "Lee");
    const std::string path = dir.file("out.vcf");
    spit(path, "old");
    // The folder doesn't exist, so the file can't be created. This has to come back as a result
    // with a message.
    const FileResult failed = exportContactFile(dir.file("missing/out.vcf"), ExportFormat::VCard3, {});
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());

    // With Ann that makes 1002 contacts, enough for the export to ask the view whether to stop.
    for (int i = 0; i < 1001; ++i)
        add("X");
    StopAfter stop(5);
    const FileResult stopped = exportContactFile(path, ExportFormat::Csv, {}, &stop);
    EXPECT_TRUE(stopped.stopped);
    // The stop came after part of the text had been made, yet the old file has its full content.
    EXPECT_EQ(slurp(path), "old");
    // The listing of the folder shows that a stopped export leaves no second file beside the old
    // one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.vcf"});

    ASSERT_TRUE(exportContactFile(path, ExportFormat::VCard3, {0}).ok);
    // BEGIN:VCARD has 11 characters and the line end 2, so 13 show that the new file starts with a
    // card and replaced the old content.
    EXPECT_EQ(slurp(path).substr(0, 13), "BEGIN:VCARD\r\n");
}

TEST_F(Exchange, SummaryCountsWhatWasLeftOut)
{
    ImportResult r;
    r.added = 3;
    r.leftOut = 2;
    // Each line of the summary appears only if it has something to say: the second part of the
    // test sets leftOut to 0 and its line is gone. One contact gets the singular.
    EXPECT_EQ(importSummary(r), "3 contacts were added.\n2 values had no place in a contact and were left out.");
    r.added = 1;
    r.leftOut = 0;
    r.problems = {"A problem."};
    EXPECT_EQ(importSummary(r), "1 contact was added.\nA problem.");
}

TEST_F(Exchange, LargeFilesReadInPiecesGiveWhatTheWholeGives)
{
    // Cards across many pieces of the file: folded lines, a soft line break,
    // a large photo, a byte-order mark, and no END:VCARD at the very end.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 20000; ++i) {
        // Of the two spaces before "folded" the first marks the fold and is dropped, and the
        // second belongs to the text; the note reads "that is folded".
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + std::to_string(i) +
                ";First\r\nNOTE:a long note that is\r\n  folded\r\n";
        // True for 21 of the cards, number 0 and then every 997th. Their second NOTE has a soft
        // line break, so its text goes on in a line that looks like no property.
        if (i % 997 == 0)
            text += "NOTE;ENCODING=QUOTED-PRINTABLE:soft=\r\nbreak\r\n";
        // One line of 3 MiB without folds, to give a value that may be longer than a piece of the
        // file.
        if (i == 5000)
            text += "PHOTO;ENCODING=b:" + std::string(3 << 20, 'A') + "\r\n";
        if (i != 19999)
            text += "END:VCARD\r\n";
    }
    TempDir dir;
    spit(dir.file("big.vcf"), text);

    const ImportResult whole = importContacts(text);
    // The import from memory gives the expected result; it is taken as text before the first
    // reset() of the loop, including the details that only record a field's origin.
    const std::string expected = written(), expectedDetails = detailLines(true);
    // The file is read once with a progress view and once without, and both have to give the same
    // contacts. The view never asks to stop.
    for (bool withProgress : {false, true}) {
        SCOPED_TRACE(withProgress);
        reset();
        StopAfter never(-1);
        const ImportResult pieces = importContactFile(dir.file("big.vcf"), withProgress ? &never : nullptr);
        EXPECT_EQ(pieces.added, 20000);
        EXPECT_EQ(pieces.leftOut, whole.leftOut);
        // The last card has no END:VCARD, and the problem has to be told in the same words,
        // however the file was read.
        EXPECT_EQ(pieces.problems, whole.problems);
        EXPECT_EQ(written(), expected);
        EXPECT_EQ(detailLines(true), expectedDetails);
    }
    // Card 997 has both notes: they are joined by a line break, and the soft break inside the
    // second leaves no trace.
    EXPECT_EQ(People_getNotes(997), "a long note that is folded\nsoftbreak");
    EXPECT_EQ(whole.leftOut, 0);
    EXPECT_EQ(whole.details, 1); // the photo
    EXPECT_EQ(detailsOf(*People.records[5000]).first(DetailKind::Photo)->value.size(), size_t(3) << 20);
}

TEST_F(Exchange, DamageInTheMiddleOfALargeFileIsToldAsForTheWhole)
{
    // Pieces of a large file are read apart; what one piece holds must be
    // told with the file's own line numbers, and the cards after it read on.
    struct Case {
        const char* what;
        std::string damage; // put between two cards in the middle
        // False only for the nested card, which is read without a word to the user; the others
        // have to give a problem or an assumption.
        bool told = true;
    };
    const Case cases[] = {
        {"a line that is no property", "BEGIN:VCARD\r\nN:Broken;Card\r\nno property here\r\nEND:VCARD\r\n"},
        {"text outside any card", "stray text\r\n"},
        {"a card without its end", "BEGIN:VCARD\r\nN:Open;Card\r\n"},
        {"text in another charset", "BEGIN:VCARD\r\nN:M\xFCller;J\xFCrgen\r\nEND:VCARD\r\n"},
        {"an unknown charset", "BEGIN:VCARD\r\nN;CHARSET=X-NONE:Name;Odd\r\nEND:VCARD\r\n"},
        {"a nested card", "BEGIN:VCARD\r\nN:Outer;Card\r\nBEGIN:VCARD\r\nN:Inner;Card\r\nEND:VCARD\r\n"
                          "EMAIL:outer@example.com\r\nEND:VCARD\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        // The damage has 15000 good cards on either side, so it comes well inside the file and the
        // cards after it show whether reading went on.
        for (int i = 0; i < 30000; ++i) {
            if (i == 15000)
                text += c.damage;
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + std::to_string(i) + ";First\r\nTEL:+1 555 " +
                    std::to_string(1000000 + i) + "\r\nX-CUSTOM:kept\r\nEND:VCARD\r\n";
        }
        TempDir dir;
        spit(dir.file("big.vcf"), text);
        reset();
        const ImportResult whole = importContacts(text);
        // Both texts are saved before the store is emptied for the reading of the file; the same
        // holds true for the messages kept in `whole`.
        const std::string expected = written(), expectedDetails = detailLines(true);
        reset();
        const ImportResult pieces = importContactFile(dir.file("big.vcf"));
        EXPECT_EQ(pieces.added, whole.added);
        EXPECT_EQ(pieces.details, whole.details);
        // The messages are compared as text, so a line number counted from the start of a piece
        // and not of the file would fail here.
        EXPECT_EQ(pieces.problems, whole.problems);
        EXPECT_EQ(pieces.assumptions, whole.assumptions);
        // Makes sure that the case tests what it claims: if the damage went unnoticed in both
        // readings, the comparisons above would pass with two empty lists.
        EXPECT_EQ(!whole.problems.empty() || !whole.assumptions.empty(), c.told);
        EXPECT_EQ(written(), expected);
        EXPECT_EQ(detailLines(true), expectedDetails);
    }
}

// Contacts' details in contact files and on the clipboard: kept whole
// through a write and a read, invisible to readers of the plain format, and
// costing no more than the entry a damage hits.
#include "data_files.h"
#include "details.h"
#include "detailsblock.h"
#include "store_fixture.h"

#include <functional>
#include <random>

namespace {

// The params keep the order given. A field left at noField makes a detail that stands on its own;
// any other number ties it to one of the record's own fields.
Detail detail(const std::string& name, const std::string& value,
              std::vector<std::pair<std::string, std::string>> params = {}, const std::string& group = "",
              int field = Detail::noField)
{
    Detail d;
    d.group = group;
    d.name = name;
    d.params = std::move(params);
    d.value = value;
    d.field = field;
    return d;
}

// Bytes that stand for a photo, and their base64 as a card holds them.
std::string photoBase64(size_t bytes)
{
    // The standard fixes this engine's output for a given seed, so each run and platform gets the
    // same bytes and a failure can be repeated.
    std::mt19937 random(5);
    std::string photo(bytes, '\0');
    for (char& c : photo)
        c = static_cast<char>(random());
    return encodeBase64(photo);
}

// The contact must have been added already; index is its place in the store.
void give(int index, std::vector<Detail> items)
{
    ContactDetails details;
    details.items = std::move(items);
    People_setDetails(index, std::move(details));
}

// Everything the store holds: each contact's record and details, and the sort.
struct Snapshot {
    std::vector<std::string> records;
    std::vector<ContactDetails> details;
    int sort = 0;
    bool ascending = true;
    // EXPECT_EQ needs this. Records are compared as their written text, so a difference in any
    // field that appendRecord writes counts.
    bool operator==(const Snapshot& o) const
    {
        return records == o.records && details == o.details && sort == o.sort && ascending == o.ascending;
    }
};

// Takes copies instead of keeping pointers to the store's contacts, so a snapshot outlives reset()
// and can be compared with what a later read puts there.
Snapshot snapshot()
{
    Snapshot s;
    for (const Person* p : People.records) {
        std::string record;
        appendRecord(record, *p);
        s.records.push_back(record);
        // Pushed for contacts without details too, so that records[i] and details[i] belong to the
        // same contact. The printing below relies on it.
        s.details.push_back(detailsOf(*p));
    }
    s.sort = People_getSort();
    s.ascending = People_getAsc();
    return s;
}

// GoogleTest prints a failed comparison through this. Values are cut to 60 characters so that a
// photo does not fill the log; two snapshots that print alike may still differ in a value's tail,
// a param's text or the sort.
std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    for (size_t i = 0; i < s.records.size(); ++i) {
        out << "\n  " << s.records[i];
        for (const Detail& d : s.details[i].items)
            out << "\n    [" << d.field << "] " << d.group << "." << d.name << " " << d.params.size()
                << " params: " << d.value.substr(0, 60);
    }
    return out;
}

// The part of a written file from its details block on.
std::string blockOf(const std::string& file)
{
    // Takes the first mark in the file, so no record may hold it in its notes. The result starts
    // with the line break before the mark, so it can be put straight behind a record's last "|".
    const size_t at = file.find("\nDORVANE-DETAILS ");
    // An ASSERT returns nothing and cannot stand in a function that returns a string. A missing
    // block is therefore noted here and returned as an empty string, which callers can check.
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? std::string() : file.substr(at);
}

class DetailsBlock : public StoreTest {};

} // namespace

TEST(DetailsBlockCrc, IsTheCrc32CWithAndWithoutTheProcessorsInstruction)
{
    for (const auto crc : {crc32cOf, crc32cByTable}) {
        EXPECT_EQ(crc("", 0), 0u);
        EXPECT_EQ(crc("123456789", 0), 0xE3069283u);
        // The second argument is the CRC of the bytes before, so a text taken in two pieces must
        // give the value of the whole.
        EXPECT_EQ(crc("56789", crc("1234", 0)), 0xE3069283u) << "continued";
        // Past the eight bytes a step: 32 bytes of 0xFF, a check value of RFC 3720.
        EXPECT_EQ(crc(std::string(32, '\xFF'), 0), 0x62A8AB43u);
        // 1001 bytes are 125 steps of eight and one byte over. Split after 3, the rest of 998
        // bytes is 124 steps and 6 over, so the steps fall on other bytes and the leftovers
        // differ, yet the result must not.
        const std::string long_(1001, 'a');
        EXPECT_EQ(crc(long_, 0), crc(long_.substr(3), crc(long_.substr(0, 3), 0)));
        // Tells something only in the round for crc32cByTable, which must agree with crc32cOf; in
        // the other round the function is compared with itself.
        EXPECT_EQ(crc(long_, 0), crc32cOf(long_, 0));
    }
}

// Each case fills an empty store, takes a snapshot, writes, empties the store, reads the text back
// and compares. The fills count on the reset() before them, as they address contacts by places
// starting at 0.
TEST_F(DetailsBlock, StoresSurviveWriteAndRead)
{
    struct Case {
        const char* what;
        std::function<void()> fill;
    };
    const std::string photo = photoBase64(20 * 1024);
    const Case cases[] = {
        {"no details", [] { add("Ann"); }},
        {"a \"|\" in every part",
         [] {
             add("Ann");
             give(0, {detail("X-A|B", "1|2", {{"TYPE", "a|b"}}, "g|1"), detail("NOTE", "|")});
         }},
        {"line breaks, escaped and raw",
         [] {
             add("Ann");
             // The first value holds a backslash and an "n", as cards write a line break. The
             // second holds real ones: LF, CR LF, and a lone CR at the very end, where trimming a
             // line would lose it.
             give(0, {detail("NOTE", "one\\ntwo"), detail("X-RAW", "one\ntwo\r\nthree\r"),
                      detail("X-P", "v", {{"X-LABEL", "a\nb"}})});
         }},
        {"bytes of the block's own syntax",
         [] {
             add("Ann");
             // The NUL needs its length of 3 spelled out, since a string made from the literal
             // alone would end before it. The last value imitates an END line, an entry's first
             // line and the mark, so a reader that took them at face value inside a detail would
             // end the block early or start another.
             give(0, {detail("X-S", "a:b;c^41^^\\,", {{"X-K", "x;y:z=\"q\".^"}, {"E", ""}}, "a.b"),
                      detail("X-NUL", std::string("a\0b", 3)), detail("", ""),
                      detail("X-END", "\nEND 12\n@0 1 00000000\nDORVANE-DETAILS 1 1\n")});
         }},
        {"non-ASCII",
         [] {
             add(wxString::FromUTF8("Zoë"));
             give(0, {detail("ORG", "M\xc3\xbcller GmbH;Z\xc3\xbcrich"), detail("X-J", "\xe6\x9d\xb1\xe4\xba\xac")});
         }},
        {"a photo",
         [&] {
             add("Ann");
             give(0, {detail("PHOTO", photo, {{"ENCODING", "b"}, {"TYPE", "JPEG"}})});
         }},
        {"field origins",
         [] {
             add("Ann");
             People_setHphone("555", 0);
             // The field numbers must come back with the details: TEL 555 is tied to the record's
             // Hphone and BDAY to the birthday, while TEL 666 and the label are tied to none. The
             // label belongs to TEL 555 through their common group.
             give(0, {detail("TEL", "555", {{"TYPE", "WORK"}}, "item2", Person::Hphone),
                      detail("BDAY", "1980-03-07", {}, "", Detail::birthdayField), detail("TEL", "666"),
                      detail("X-ABLABEL", "_$!<Other>!$_", {}, "item2")});
         }},
        {"a card's own parameter of our name",
         [] {
             add("Ann");
             // The parameter must come back as a parameter and leave the field alone, which is
             // noField for X-A and Mail for X-B, whether its value is a number or not.
             give(0, {detail("X-A", "v", {{"X-DORVANE-FIELD", "3"}}),
                      detail("X-B", "w", {{"X-DORVANE-FIELD", "x"}}, "", Person::Mail)});
         }},
        {"some contacts with details, some without, sorted",
         [] {
             People_setSort(4);
             People_setAsc(false);
             for (const char* name : {"A", "B", "C", "D"})
                 add(name);
             // Only places 1 and 3 get details, so the numbers of the block's entries have gaps.
             give(1, {detail("TEL", "1")});
             give(3, {detail("TEL", "3"), detail("EMAIL", "d@example.org", {{"TYPE", "work"}})});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.fill();
        const Snapshot before = snapshot();
        const std::string file = written();
        const bool hasDetails = std::any_of(before.details.begin(), before.details.end(),
                                            [](const ContactDetails& d) { return !d.empty(); });
        // The mark must be there exactly when some contact has details; a store without any is
        // written in the plain format alone.
        EXPECT_EQ(file.find("DORVANE-DETAILS") != std::string::npos, hasDetails);
        reset();
        wxString warning;
        EXPECT_TRUE(readContacts(file, nullptr, &warning));
        // readContacts also returns true when details are lost, as the damage cases below show, so
        // the warning has to be checked by itself.
        EXPECT_EQ(warning, "");
        EXPECT_EQ(snapshot(), before);
        // Comparing the bytes also catches a change in order or escaping that would read back as
        // the same details.
        EXPECT_EQ(written(), file) << "written again as read";
    }
}

// Files of the older 8-bit version get details once saved here; records and
// block may also meet in a file another program put together.
TEST_F(DetailsBlock, RecordsInWindows1252KeepADetailsBlockInUtf8)
{
    add("Jose");
    // The literal is broken after \x9f because the "e" that follows is a hex digit and would be
    // taken into the escape.
    give(0, {detail("ADR", ";;Stra\xc3\x9f"
                           "e 1;Z\xc3\xbcrich")});
    const std::string block = blockOf(written());
    reset();
    // The byte E9 followed by "|" is not valid UTF-8, so the records can only be read as the older
    // encoding. The block was written for "Jose" and must still be accepted: an entry is tied to a
    // contact's place, not to its name.
    ASSERT_TRUE(readContacts("0|1|1|Jos\xe9|x||||||0|0|0|0|||||0|" + block));
    ASSERT_EQ(People_size(), 1);
    EXPECT_EQ(People_getFname(0), wxString::FromUTF8("José"));
    ASSERT_EQ(People_getDetails(0).items.size(), 1u);
    EXPECT_EQ(People_getDetails(0).items[0].value, ";;Stra\xc3\x9f"
                                                   "e 1;Z\xc3\xbcrich")
        << "the block is not taken for Windows-1252 too";
}

// A reader of the plain format, written here from the format alone: the
// content split at "|", three header fields, sixteen fields a record, and
// nothing read after the last record the header announces.
TEST_F(DetailsBlock, AReaderOfThePlainFormatGetsEveryContactsFields)
{
    add("Ann", "Lee");
    People_setNotes("line\nbreak", 0);
    People_setBirthdayBool(1, 0);
    People_setBirthday(7, 3, 1980, 0);
    // The bars and line breaks in these values would shift a plain reader's fields if they stood
    // among the records.
    give(0, {detail("PHOTO", photoBase64(3000), {{"ENCODING", "b"}}), detail("NOTE", "a|b|c||||||||||||||||"),
             detail("X-LINES", "x\ny|\n|z")});
    add("Bo", "Berg");
    People_setIcon(3, 1);
    add("Cy", "Cole");
    give(2, {detail("TEL", "555|666", {{"TYPE", "a|b"}}), detail("X-BAR", std::string(40, '|'))});
    const std::string file = written();
    const std::string expected[] = {"Ann|Lee||||||1|7|3|1980||||line\nbreak|0|", "Bo|Berg||||||0|0|0|0|||||3|",
                                    "Cy|Cole||||||0|0|0|0|||||0|"};

    std::vector<std::string> fields;
    // Text after the last "|" is not collected, so each field here is one that a bar ended.
    for (size_t from = 0, bar; (bar = file.find('|', from)) != std::string::npos; from = bar + 1)
        fields.push_back(file.substr(from, bar - from));
    ASSERT_GE(fields.size(), 3u);
    const int count = std::stoi(fields[2]);
    ASSERT_EQ(count, 3);
    // Fields 0 to 50 are the header and three records of sixteen. Field 51, checked last, runs
    // from the block's start to the first bar in it, so it exists only because the details hold
    // bars.
    ASSERT_GT(fields.size(), 3u + 16u * count) << "the block after the records";
    for (int i = 0; i < count; ++i) {
        std::string record;
        for (int f = 0; f < 16; ++f)
            record += fields[3 + 16 * i + f] + "|";
        EXPECT_EQ(record, expected[i]);
    }
    // rfind with position 0 tests only whether the field starts with the text. The 2 in the mark's
    // line counts the contacts with details, Ann and Cy.
    EXPECT_EQ(fields[3 + 16 * count].rfind("\nDORVANE-DETAILS 1 2\n@0 ", 0), 0u)
        << "the block starts after the last record";
}

TEST_F(DetailsBlock, DamageCostsOnlyTheDetailsItHits)
{
    // Three contacts with details and one without, as written.
    auto fill = [] {
        // The names hold a letter of two bytes, so a cut or a bad byte in the block that made the
        // reader take the records for another encoding would show in them.
        for (const char* name : {"A", "B", "C", "D"})
            add(wxString::FromUTF8(std::string(name) + "\xc3\xa9"));
        give(0, {detail("TEL", "100"), detail("X-A", "\xc3\xa4\xc3\xa4\xc3\xa4")});
        give(1, {detail("TEL", "111|x"), detail("EMAIL", "b@example.org")});
        give(3, {detail("TEL", "333"), detail("NOTE", "ends with a bar|")});
    };
    fill();
    const std::string file = written();
    const std::string block = blockOf(file);
    ASSERT_FALSE(block.empty());
    const std::string records = file.substr(0, file.size() - block.size());
    // The + 1 steps over the line break to the "@". An entry's first line holds the contact's
    // place, the length of its details and a checksum; in "@0 6 00000000" further down, 6 counts
    // "TEL:1" and its line break.
    const size_t entry1 = file.find("\n@1 ") + 1, entry3 = file.find("\n@3 ") + 1;
    // Changing this byte turns 111 into 711, which is still a well-formed phone of the same
    // length, so only the checksum can tell.
    const size_t inEntry1 = file.find("111|x");
    auto changed = [&](size_t at, char c) {
        std::string f = file;
        f[at] = c;
        return f;
    };
    // The file cut where a value's "|" ends it, as a plain file ends.
    const std::string cutAtBar = file.substr(0, file.find("bar|") + 4);
    // A version to come: its block may look like anything after the mark.
    const std::string newer = "\nDORVANE-DETAILS 2 x|y\n\xff\xfe|||\n";
    // The END line here gives the bytes from the mark's "D" up to END, without the line break
    // before the mark: newer has 29 bytes, so this writes "END 28".
    const std::string newerFile = records + newer + "END " + std::to_string(newer.size() - 1) + "\n";

    struct Case {
        const char* what;
        std::string file;
        std::vector<bool> withDetails; // of A, B, C, D
        const char* warning;           // a piece of it; nullptr for none
    };
    // A changed entry costs its own contact only: even with a wrong length or a broken first line,
    // D's entry after it is still found. A cut costs the entry it hits and those after it. The
    // warning counts the contacts that lost details, which must follow from the mark's line, since
    // a cut right after "1 3" still reports 3. Damage to the END line alone costs nothing and
    // gives no warning.
    const Case cases[] = {
        {"intact", file, {true, true, false, true}, nullptr},
        {"a byte of an entry's details changed", changed(inEntry1, '7'), {true, false, false, true}, "1 contact"},
        {"an entry's record changed", changed(entry1 + 1, '2'), {true, false, false, true}, "1 contact"},
        {"an entry's length changed",
         changed(file.find(' ', entry1) + 1, '9'),
         {true, false, false, true},
         "1 contact"},
        {"an entry's first line broken", changed(entry1, 'x'), {true, false, false, true}, "1 contact"},
        {"cut in the last entry", file.substr(0, entry3 + 20), {true, true, false, false}, "1 contact"},
        {"cut in the middle of the block", file.substr(0, entry1 + 5), {true, false, false, false}, "2 contacts"},
        {"cut in a character of two bytes",
         file.substr(0, file.find("\xc3\xa4") + 1),
         {false, false, false, false},
         "3 contacts"},
        {"cut after a value's bar", cutAtBar, {true, true, false, false}, "1 contact"},
        {"cut after the mark", records + "\nDORVANE-DETAILS 1 3", {false, false, false, false}, "3 contacts"},
        {"the last line damaged", file.substr(0, file.rfind("END ") + 4) + "1\n", {true, true, false, true}, nullptr},
        {"a newer version", newerFile, {false, false, false, false}, "newer form"},
        {"a newer version cut short", records + newer, {false, false, false, false}, "newer form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        wxString warning;
        EXPECT_TRUE(readContacts(c.file, nullptr, &warning));
        ASSERT_EQ(firstNames(), (std::vector<wxString>{wxString::FromUTF8("Aé"), wxString::FromUTF8("Bé"),
                                                       wxString::FromUTF8("Cé"), wxString::FromUTF8("Dé")}))
            << "every contact's fields, read as UTF-8";
        std::vector<bool> withDetails;
        for (int i = 0; i < People_size(); ++i)
            withDetails.push_back(!People_getDetails(i).empty());
        EXPECT_EQ(withDetails, c.withDetails);
        if (c.warning)
            EXPECT_NE(warning.Find(c.warning), wxNOT_FOUND) << warning;
        else
            EXPECT_EQ(warning, "");
    }
    // What was read is what was written.
    reset();
    readContacts(changed(inEntry1, '7'));
    // D's entry lies behind the damaged one of B. at() throws if the details are gone, so the test
    // fails instead of reading past the vector.
    EXPECT_EQ(People_getDetails(3).items.at(1).text(), "ends with a bar|");
}

// The records and the block each keep to their own part: a count that
// promises more records than there are, a block that names more records
// than there are, and a plain file whose notes hold the block's mark.
TEST_F(DetailsBlock, RecordsAndBlockNeverReadIntoEachOther)
{
    add("A");
    give(0, {detail("TEL", "1")});
    const std::string block = blockOf(written());
    ASSERT_FALSE(block.empty());
    const std::string a = "A|x||||||0|0|0|0|||||0|";

    reset();
    // The header promises three records and one is there, with the block right behind its last
    // bar. Read on as fields, the block's text would end up in the second contact.
    readContacts("0|1|3|" + a + block);
    ASSERT_EQ(People_size(), 2) << "one empty contact past the data, as without details";
    EXPECT_EQ(People_getFname(1), "");
    EXPECT_EQ(People_getNotes(1), "") << "and none of the block in it";
    EXPECT_EQ(People_getDetails(0).items.at(0).value, "1");

    // The block of a contact that is not in the file.
    reset();
    add("A");
    add("B");
    give(1, {detail("TEL", "2")});
    // A has no details, so this block holds a single entry, for place 1. The file below has only
    // place 0, and the entry must be reported and not fall to A.
    const std::string secondsBlock = blockOf(written());
    reset();
    wxString warning;
    readContacts("0|1|1|" + a + secondsBlock, nullptr, &warning);
    EXPECT_EQ(firstNames(), std::vector<wxString>{"A"});
    EXPECT_TRUE(People_getDetails(0).empty());
    EXPECT_NE(warning.Find("1 contact"), wxNOT_FOUND) << warning;

    // Notes that hold the mark, in a file that does not end with a record's "|".
    for (const std::string& notes : {std::string("\nDORVANE-DETAILS 1 1\n@0 6 00000000\nTEL:1\n"), block}) {
        reset();
        // The notes are the fifteenth of the sixteen fields, so the mark comes before the record
        // is complete and is plain text. In the second round a genuine block stands there and must
        // stay notes as well. Neither text may hold a "|", which would end the field early.
        const std::string plain = "0|1|1|A|x||||||0|0|0|0||||" + notes + "|0|\n";
        // The variable still holds the text from the read before.
        warning.clear();
        readContacts(plain, nullptr, &warning);
        ASSERT_EQ(People_size(), 1);
        EXPECT_EQ(People_getNotes(0), wxString::FromUTF8(notes));
        EXPECT_TRUE(People_getDetails(0).empty());
        EXPECT_EQ(warning, "");
    }
}

TEST_F(DetailsBlock, OpeningAFileSaysWhatWasLeftOut)
{
    TempDir dir;
    const std::string path = dir.file("c.dvn");
    add("A");
    give(0, {detail("TEL", "1")});
    ASSERT_TRUE(saveContactFile(path).ok);
    reset();
    FileResult read = loadContactFile(path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.warning, "");
    EXPECT_EQ(People_getDetails(0).items.at(0).value, "1");

    std::string bytes = slurp(path);
    // The digit is replaced by another, so the length still fits and the file's size is unchanged.
    // The load must stay ok and keep the contact, with the loss told in the warning alone.
    bytes[bytes.find("TEL:1") + 4] = '2';
    spit(path, bytes);
    reset();
    read = loadContactFile(path);
    EXPECT_TRUE(read.ok);
    EXPECT_NE(read.warning.Find("1 contact"), wxNOT_FOUND) << read.warning;
    EXPECT_EQ(firstNames(), std::vector<wxString>{"A"});
}

// A file read from disk gives its bytes back to the system as they are
// taken into the store; what is taken must be whole all the same.
TEST_F(DetailsBlock, ALargeFileReadsBackWhole)
{
    const std::string photo = photoBase64(20 * 1024);
    for (int i = 0; i < 3000; ++i) {
        add("n" + std::to_string(i));
        // Places 7, 57 and so on to 2957 get a photo, 60 in all. 20480 bytes make 27308 characters
        // of base64, so the photos alone come to some 1.6 million bytes, past the 1 MiB asserted
        // below. The number appended makes each value its own, so details given to the wrong
        // contact would show.
        if (i % 50 == 7)
            give(i,
                 {detail("PHOTO", photo + std::to_string(i), {{"ENCODING", "b"}}), detail("TEL", std::to_string(i))});
        else if (i % 3 == 0)
            give(i, {detail("EMAIL", std::to_string(i) + "@example.org")});
    }
    const Snapshot before = snapshot();
    TempDir dir;
    const std::string path = dir.file("large.dvn");
    ASSERT_TRUE(saveContactFile(path).ok);
    ASSERT_GT(slurp(path).size(), size_t(1) << 20);
    reset();
    const FileResult read = loadContactFile(path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.warning, "");
    // EXPECT_TRUE instead of EXPECT_EQ, so that a failure does not print 3000 contacts twice.
    EXPECT_TRUE(snapshot() == before);
}

// Between two copies of the program: the details of the contacts copied,
// under their places in the payload, appended with them.
TEST_F(DetailsBlock, TheClipboardCarriesTheCopiedContactsDetails)
{
    for (const char* name : {"A", "B", "C"})
        add(name);
    give(0, {detail("TEL", "1", {{"TYPE", "cell"}})});
    give(2, {detail("PHOTO", photoBase64(2000), {{"ENCODING", "b"}}), detail("ORG", "C|o\nrp")});
    // Copies, since the store is emptied before they are compared.
    const ContactDetails a = People_getDetails(0), c = People_getDetails(2);
    // Copied in reverse, so places in the payload differ from those in the store: C is 0 and A is
    // 2.
    const std::string payload = copyContacts({2, 1, 0});
    // The search for this text is repeated below to pick the byte to damage, which needs it to be
    // found.
    ASSERT_NE(payload.find("TYPE=cell"), std::string::npos);
    EXPECT_EQ(copyContacts({1}), "1|B|x||||||0|0|0|0|||||0|") << "without details, as before";

    reset();
    add("kept");
    give(0, {detail("NOTE", "mine")});
    wxString warning;
    // Clipboard text can come with a NUL at its end, which must not count as damage to the block.
    EXPECT_TRUE(pasteContacts(payload + '\0', nullptr, &warning));
    EXPECT_EQ(warning, "");
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"kept", "C", "B", "A"}));
    EXPECT_EQ(People_getDetails(0).items.at(0).value, "mine");
    // The contact already there moves the payload's places up by one: C from 0 to 1 and A from 2
    // to 3.
    EXPECT_EQ(People_getDetails(1), c);
    EXPECT_TRUE(People_getDetails(2).empty());
    EXPECT_EQ(People_getDetails(3), a);

    std::string damaged = payload;
    // Turns "cell" into "kell" in A's entry. C's details must still arrive, and A must come
    // without any.
    damaged[damaged.find("TYPE=cell") + 5] = 'k';
    reset();
    EXPECT_TRUE(pasteContacts(damaged, nullptr, &warning));
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"C", "B", "A"}));
    EXPECT_EQ(People_getDetails(0), c);
    EXPECT_TRUE(People_getDetails(2).empty());
    EXPECT_NE(warning.Find("1 contact"), wxNOT_FOUND) << warning;
}

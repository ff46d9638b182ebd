/*
 * Checks how the contact store is sorted and searched. Most tests fill the global store through
 * its setters, with the value or old position as the first name, then call People_sort with a key
 * and a direction and read the rows back. Where a fixed list would be too narrow, the outcome is
 * held against a plainer model: the comparators under a stable sort, a recursive wildcard matcher,
 * or ICU's own collator. The store, the modified flag, the dictionary order setting and the C
 * locale are shared by the whole process, so fixtures and tests set them up before use and put
 * settings back afterwards.
 */
#include "collation.h"
#include "details.h"
#include "fields.h"
#include "match.h"
#include "ordering.h"
#include "store_fixture.h"

#include <unicode/ucol.h>

#include <clocale>
#include <cwctype>
#include <functional>
#include <random>

namespace {

// Lives at namespace scope because the hook is a plain function that captures nothing. Tests that
// look at it clear it or start from the cleared state of SetUp.
bool modified = false;
void setModified() { modified = true; }

class Ordering : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        modified = false;
        People_setModifiedHook(setModified);
    }
};

using Set = void (*)(wxString, int);

} // namespace

TEST_F(Ordering, SortsByEachKeyInBothDirections)
{
    struct Case {
        int key;
        Set set; // field the key reads (name cases set the last name by hand)
        std::vector<wxString> values;
        std::vector<wxString> ascending; // values in ascending order
    };
    const wxString high = wxString::FromUTF8("é");
    // The expected orders are those of plain bytes. Key 2 gives "9" (0x39), "A" (0x41), "Zz"
    // (0x5A), "aa" (0x61); key 6 puts "10" before "2" because digits compare as text; key 4 puts é
    // last because its UTF-8 form starts with 0xC3, above "z" at 0x7A.
    const Case cases[] = {
        {1, People_setHphone, {"b", "", "a"}, {"", "a", "b"}},
        {2, People_setCphone, {"aa", "Zz", "9", "A"}, {"9", "A", "Zz", "aa"}},
        {3, People_setWeb, {"ab", "a", "abc"}, {"a", "ab", "abc"}},
        {4, People_setMail, {high, "z", "Z"}, {"Z", "z", high}},
        {5, People_setaMail, {"b", "a"}, {"a", "b"}},
        {6, People_setAddress, {"2", "10", "1"}, {"1", "10", "2"}},
        {7, People_setCity, {"Oslo", "", "Bergen"}, {"", "Bergen", "Oslo"}},
        {8, People_setCountry, {"b", "c", "a"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        for (bool ascending : {true, false}) {
            // Each direction starts again from the unsorted values, so the descending sort cannot
            // lean on the order the ascending one left.
            reset();
            // The value serves as first name too, so firstNames() shows the order of whichever
            // column was sorted.
            for (const wxString& v : c.values)
                c.set(v, add(v));
            People_sort(c.key, ascending);
            std::vector<wxString> expected = c.ascending;
            // Reversing gives the exact descending order only because no case repeats a value;
            // equal keys would keep their order instead of turning round.
            if (!ascending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(firstNames(), expected) << "key " << c.key << (ascending ? " asc" : " desc");
            EXPECT_EQ(People_getSort(), c.key);
            EXPECT_EQ(People_getAsc(), ascending);
        }
    }
}

TEST_F(Ordering, NameKeyIsLastNameThenFirstNameJoined)
{
    // This pair shows that the names are joined before comparing: by last name alone "ab" would
    // come before "abc", but the joined "abca" comes before "abd" since c is below d.
    add("a", "abc"); // key "abca"
    add("d", "ab");  // key "abd"
    add("b", "");    // key "b"
    add("", "a");    // key "a"
    People_sort(0, true);
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"", "a", "d", "b"}));
    People_sort(0, false);
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"b", "d", "a", ""}));
}

TEST_F(Ordering, CategoryIsSigned)
{
    // Both ends of the int range are here, so a comparison by subtraction would overflow and an
    // unsigned one would put the negatives last. The smallest value is written as a difference
    // because 2147483648 does not fit an int literal.
    const int icons[] = {3, -1, 0, 4, 2147483647, -2147483647 - 1};
    for (int icon : icons)
        People_setIcon(icon, add(wxString::Format("%d", icon)));
    People_sort(9, true);
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"-2147483648", "-1", "0", "3", "4", "2147483647"}));
}

TEST_F(Ordering, LongKeysEqualInTheirFirstBytesStillSort)
{
    // Keys that differ only past their first eight bytes.
    for (const char* v : {"Smithson-Jones-c", "Smithson-Jones-a", "Smithson-Jones", "Smithson-Jones-b"})
        People_setCity(v, add(v));
    // "Smithson" already fills eight bytes, so the order has to come from what follows. The bare
    // "Smithson-Jones" is a beginning of the other three and therefore comes first.
    People_sort(7, true);
    EXPECT_EQ(firstNames(),
              (std::vector<wxString>{"Smithson-Jones", "Smithson-Jones-a", "Smithson-Jones-b", "Smithson-Jones-c"}));
}

TEST_F(Ordering, MatchesComparatorsOnRandomStores)
{
    // The fixed seed repeats the same sequence of numbers on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(7);
    const char alphabet[] = "aAbB9 z";
    auto word = [&] {
        // Lengths run from 0 to 11, which gives empty keys and keys on both sides of eight bytes.
        std::string s(rng() % 12, 'a');
        // The subtraction leaves out the array's terminating zero, so one of seven characters is
        // drawn.
        for (char& ch : s)
            ch = alphabet[rng() % (sizeof alphabet - 1)];
        return wxString(s);
    };
    for (int round = 0; round < 20; ++round) {
        reset();
        for (int i = 0; i < 200; ++i) {
            // The order in which the two word() calls run is unspecified, so compilers may build
            // different stores. The check below holds for any store and does not depend on it.
            const int k = add(word(), word());
            People_setCity(word(), k);
            People_setIcon(static_cast<int>(rng() % 7) - 2, k);
        }
        // Odd rounds sort by city, rounds 2, 6, 10 and so on by name, and multiples of four by
        // category. With every third round descending, each of the three keys is tried in both
        // directions.
        const int key = round % 2 ? 7 : (round % 4 ? 0 : 9);
        const bool ascending = round % 3 != 0;
        People_sort(key, ascending);
        const auto& r = People.records;
        // Asks the comparator whether a row belongs before the one above it. Equal rows answer no,
        // so ties pass in either order here; the order of ties is left to
        // EveryKeySortsExactlyAsThePlainComparators.
        for (size_t i = 1; i < r.size(); ++i) {
            bool outOfOrder = false;
            if (key == 0)
                outOfOrder = ascending ? Aname()(r[i], r[i - 1]) : Dname()(r[i], r[i - 1]);
            else if (key == 7)
                outOfOrder = ascending ? Acity()(r[i], r[i - 1]) : Dcity()(r[i], r[i - 1]);
            else
                outOfOrder = ascending ? Aicon()(r[i], r[i - 1]) : Dicon()(r[i], r[i - 1]);
            ASSERT_FALSE(outOfOrder) << "round " << round << " row " << i;
        }
    }
}

TEST_F(Ordering, EveryKeySortsExactlyAsThePlainComparators)
{
    // Real columns share long beginnings (a country code, a web address's
    // scheme), leave fields empty, and hold keys about as long as the sort's
    // integer prefixes; the sort must give exactly the order, ties included,
    // of a stable sort by the plain comparators.
    std::mt19937 rng(26);
    // The last entry needs its explicit length, or the string would end before the zero byte that
    // is meant to be part of the key.
    const std::string starts[] = {"", "+47 1234 ", "https://www.", "https://www.example.org/people/", "a",
                                  "\xc3\xa9", std::string("x\0", 2)};
    using Compare = std::function<bool(const Person*, const Person*)>;
    // The position in this array and the next is the key number given to People_sort, so the
    // entries must stay in key order: 0 is the name, 7 the city, 9 the category.
    const Compare ascending[] = {Aname(), Ahphone(), Acphone(), Aweb(),     Amail(),
                                 Aamail(), Aaddress(), Acity(), Acountry(), Aicon()};
    const Compare descending[] = {Dname(), Dhphone(), Dcphone(), Dweb(),     Dmail(),
                                  Damail(), Daddress(), Dcity(), Dcountry(), Dicon()};
    for (int round = 0; round < 26; ++round) {
        reset();
        // Most rounds give every non-empty key one beginning; a small pool of
        // values makes many keys equal, so that ties and their order show.
        const std::string common = starts[round % std::size(starts)];
        std::vector<std::string> pool;
        // Takes its text by value, so lengthening a pool entry leaves that entry as it was. The
        // byte 0xFF never occurs in valid UTF-8, and with the zero byte it covers both ends of the
        // byte range.
        auto grow = [&](std::string s, size_t most) {
            for (size_t n = rng() % (most + 1); n > 0; --n)
                s += "09a\xff"[rng() % 5]; // the fifth is the terminating zero byte
            return s;
        };
        for (int i = 0; i < 40; ++i) {
            // Half of the values lengthen another one: long keys that agree
            // in their first bytes, up to and past the prefixes' length.
            if (i > 0 && rng() % 2 && !pool[rng() % i].empty())
                pool.push_back(grow(pool[rng() % i], 3));
            else
                pool.push_back(rng() % 5 ? grow(common + (rng() % 4 ? "" : starts[rng() % std::size(starts)]), 20)
                                         : std::string());
        }
        // The later rounds hold enough contacts that many share a key, and
        // many more a beginning, with each value; the last two enough that
        // the store is walked on several cores.
        const int contacts = round < 12 ? 300 : round < 24 ? 3000 : 120000;
        // Fields are written straight into the record with setText, which lets the raw bytes of
        // the pool reach the keys without passing through wxString.
        for (int i = 0; i < contacts; ++i) {
            People_add();
            Person& p = *People.records.back();
            for (int f = Person::Hphone; f < Person::Notes; ++f)
                p.setText(static_cast<Person::Field>(f), pool[rng() % pool.size()]);
            // The name key splits anywhere between last and first name.
            const std::string name = pool[rng() % pool.size()];
            // The split may fall at either end, leaving one of the names empty. Contacts that draw
            // the same text but split it differently still have equal joined keys, such as "a" +
            // "9" and "" + "a9", and must count as ties.
            const size_t split = rng() % (name.size() + 1);
            p.setText(Person::Lname, std::string_view(name).substr(0, split));
            p.setText(Person::Fname, std::string_view(name).substr(split));
            p.icon = static_cast<int>(rng() % 5) - 2;
        }
        // With one city everywhere, the sort by key 7 consists of ties alone and must leave the
        // rows as they stood.
        if (round % 4 == 0) // one key for every contact
            for (Person* p : People.records)
                p->setText(Person::City, pool[0]);
        // The store is not rebuilt between sorts, so each one starts from the order the last one
        // left, and the expected order is worked out from that same starting point.
        for (int column = 0; column <= 9; ++column) {
            for (bool up : {true, false}) {
                std::vector<Person*> expected = People.records;
                // Descending order has its own comparator. Sorting ascending and reversing would
                // turn ties round, while a stable sort keeps them as they were.
                std::stable_sort(expected.begin(), expected.end(), up ? ascending[column] : descending[column]);
                // Every other round also asks where each contact came from.
                const std::vector<Person*> before = People.records;
                // Stays empty in even rounds, where the size check below expects 0 and the loop
                // after it does nothing. Rounds 24 and 25 are one even and one odd, so both calls
                // meet the largest store.
                std::vector<uint32_t> from;
                if (round % 2)
                    People_sortMoves(column, up, from);
                else
                    People_sort(column, up);
                // The vectors hold pointers, so this compares the contacts themselves: two
                // contacts with equal keys in swapped places fail it.
                ASSERT_EQ(People.records, expected)
                    << "round " << round << " column " << column << (up ? " asc" : " desc");
                ASSERT_EQ(from.size(), round % 2 ? before.size() : 0);
                // Each entry of from is the old row of the contact now in that row. If A, B became
                // B, A, it would hold 1, 0.
                for (size_t i = 0; i < from.size(); ++i)
                    ASSERT_EQ(People.records[i], before[from[i]]) << "round " << round << " column " << column;
            }
        }
    }
}

TEST_F(Ordering, EmptyStoreRecordsTheState)
{
    // With nothing to move, the key and direction are still taken over and the hook still runs.
    People_sort(5, false);
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(People_getSort(), 5);
    EXPECT_FALSE(People_getAsc());
    EXPECT_TRUE(modified);
}

TEST_F(Ordering, UnknownKeyChangesNothingButMarksModified)
{
    add("b");
    add("a");
    for (int key : {13, 99, -1}) {
        // Cleared for every key, so neither the adds nor the previous sort can account for the
        // flag being set.
        modified = false;
        People_sort(key, false);
        EXPECT_EQ(firstNames(), (std::vector<wxString>{"b", "a"}));
        // The key and the direction are refused together: the call passed false, yet the direction
        // still reads true.
        EXPECT_EQ(People_getSort(), 0);
        EXPECT_TRUE(People_getAsc());
        EXPECT_TRUE(modified);
    }
}

TEST(StrComp, CaseInsensitivePrefixWithWildcards)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // A pattern has to match from the start of the text but may stop short of its end, so "ab"
    // matches "Abcdef" and "def" does not. "?" needs exactly one character and fails on an empty
    // text, "*" accepts none, and "." stands for itself.
    const Case cases[] = {
        {"Abcdef", "ab", true},     {"Abcdef", "def", false}, {"Abcdef", "*def", true},
        {"Abc", "a?c", true},       {"", "a", false},         {"", "", true},
        {"anything", "", true},     {"Abc", "ABC", true},     {"Abc", "abcd", false},
        {"Abc", "?", true},         {"", "?", false},         {"", "*", true},
        {"a*b", "a*", true},        {"abc", "a**c", true},    {"abc", "*?*", true},
        {"ab", "a?c", false},       {"x.y", "x.", true},      {"aXbXc", "*x*x*c", true},
        {"aXbXc", "*x*x*d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strComp(c.text, c.pattern), c.match) << '"' << c.text << "\" / \"" << c.pattern << '"';
}

// Letters beyond ASCII ignore case in the locale the tests run in (C).
TEST(StrComp, NonAsciiLettersIgnoreCaseInAnyLocale)
{
    EXPECT_TRUE(strComp(wxString::FromUTF8("Ärger"), wxString::FromUTF8("är")));
    EXPECT_TRUE(strComp(wxString::FromUTF8("ärger"), wxString::FromUTF8("ÄR")));
    // matchesUtf8 is given the UTF-8 bytes of é directly. The hex escape ends at "m", which is no
    // hex digit.
    EXPECT_TRUE(TextPattern(wxString::FromUTF8("ÉM")).matchesUtf8("\xc3\xa9mile"));
    EXPECT_TRUE(strComp(wxString::FromUTF8("東京タワー"), wxString::FromUTF8("東?")));
    EXPECT_FALSE(strComp(wxString::FromUTF8("東京"), wxString::FromUTF8("京")));
}

namespace {

// The wildcard rule written as plainly as possible.
bool referenceMatch(const std::u32string& t, size_t ti, const std::u32string& p, size_t pi)
{
    // Only a pattern that uses up the whole text matches here; the caller appends a star to get
    // the rule that a beginning is enough.
    if (pi == p.size())
        return ti == t.size();
    // A star either stands for nothing and is dropped, or takes one character and stays. Trying
    // both can take many steps, which is bearable for the short words used here.
    if (p[pi] == U'*')
        return referenceMatch(t, ti, p, pi + 1) || (ti < t.size() && referenceMatch(t, ti + 1, p, pi));
    return ti < t.size() && (p[pi] == U'?' || p[pi] == t[ti]) && referenceMatch(t, ti + 1, p, pi + 1);
}

// towlower follows the current LC_CTYPE, so the caller has to choose a locale that knows É before
// calling this.
std::u32string lowered(const wxString& s)
{
    std::u32string out;
    for (wxUniChar c : s)
        out += static_cast<char32_t>(std::towlower(static_cast<wint_t>(c.GetValue())));
    return out;
}

} // namespace

TEST(StrComp, AgreesWithPlainWildcardRule)
{
    // The text setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::mt19937 rng(11);
    const wxString alphabet = wxString::FromUTF8("aAbB*?.éÉ");
    auto word = [&](size_t max) {
        wxString s;
        for (size_t n = rng() % (max + 1); n > 0; --n)
            s += alphabet[rng() % alphabet.length()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const wxString text = word(8), pattern = word(5);
        // The added star turns "ab" into "ab*", which accepts "abcdef" as strComp does. Both sides
        // are lowered first because the reference compares characters exactly.
        const bool expected = pattern.empty() || referenceMatch(lowered(text), 0, lowered(pattern) + U"*", 0);
        ASSERT_EQ(strComp(text, pattern), expected) << text << " / " << pattern;
        // The same verdict is required from the form that reads UTF-8 bytes, so the two ways of
        // matching cannot drift apart.
        ASSERT_EQ(TextPattern(pattern).matchesUtf8(std::string_view(text.utf8_str())), expected)
            << text << " / " << pattern;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(Ordering, QuickSearchFindsTheFirstContactInFieldOrder)
{
    using Set = void (*)(wxString, int);
    // Each searched field, and the three that are never searched.
    const std::pair<Set, bool> fields[] = {
        {People_setFname, true},   {People_setLname, true}, {People_setHphone, true},  {People_setCphone, true},
        {People_setMail, true},    {People_setWeb, true},   {People_setAddress, true}, {People_setCity, true},
        {People_setCountry, true}, {People_setNotes, true}, {People_setaMail, false},
    };
    // Only the second contact gets the text, in one field per round, so a hit must return its row
    // and an unsearched field must give -1.
    for (const auto& [set, searched] : fields) {
        reset();
        add("first", "one");
        const int k = add("second", "two");
        set("Needle", k);
        EXPECT_EQ(quickSearch("nee"), searched ? k : -1);
    }
    reset();
    EXPECT_EQ(quickSearch(""), -1) << "empty store";
    add("b", "one");
    People_setNotes("in the needle", 0);
    add("Needle", "two");
    EXPECT_EQ(quickSearch("NEEDLE"), 1) << "a field must begin with the text";
    // With the leading star the notes of row 0 match as well, and the lower row wins over the name
    // match in row 1.
    EXPECT_EQ(quickSearch("*needle"), 0);
    EXPECT_EQ(quickSearch(""), 0);
    EXPECT_EQ(quickSearch("zzz"), -1);
}

namespace {

// The order ICU's own collator gives the texts for `locale`, with numbers by
// value, as the store's dictionary order promises.
std::vector<std::string> icuOrder(std::vector<std::string> texts, const char* locale)
{
    // ICU calls return at once when the status already holds a failure, so one status can pass
    // through opening and setting the attribute.
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    // A stable sort keeps texts that the collator holds equal in their given order, which is what
    // the store's sort is expected to do too.
    std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode s = U_ZERO_ERROR;
        return ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                &s) == UCOL_LESS;
    });
    ucol_close(c);
    return texts;
}

class DictionaryOrder : public Ordering {
protected:
    void SetUp() override
    {
        Ordering::SetUp();
        setDictionaryOrder(true);
    }
    void TearDown() override
    {
        // The settings outlive the test, so they are put back before the base fixture finishes;
        // otherwise later tests would sort by dictionary instead of by bytes.
        setDictionaryOrder(false);
        setCollationLocale("");
        Ordering::TearDown();
    }
    static std::vector<std::string> cities()
    {
        std::vector<std::string> out;
        for (int i = 0; i < People_size(); ++i)
            out.push_back(People_getCity(i).utf8_string());
        return out;
    }
};

} // namespace

TEST_F(DictionaryOrder, SortsAsEachLanguageDoes)
{
    struct Case {
        const char* locale;
        std::vector<std::string> texts;
    };
    // The lists hold letters that languages place differently: Swedish puts Å, Ä and Ö after Z,
    // while German sorts Ä next to A. "Flat 9" and "Flat 10" show numbers going by value.
    const Case cases[] = {
        {"en_GB",
         {"zebra", "Apple", "apple", "Äpfel", "banana", "Flat 10", "Flat 9", "flat 9", "", "éclair", "Eclair"}},
        {"de_DE", {"Müller", "Mueller", "Muller", "Möller", "Zoë", "Ähre", "Ahre", "Straße", "Strasse", "Strauss"}},
        {"sv_SE", {"Åsa", "Ärla", "Örjan", "Zelda", "Aron", "Östen", "Wilhelm", "Vilhelm"}},
        {"fr_FR", {"côte", "coté", "côté", "cote", "Élodie", "Eloise", "Zoé"}},
        {"pl_PL", {"Łukasz", "Lucyna", "Źdźbło", "Żaneta", "Zenon", "Ścibor", "Sabina", "Ćwik", "Cezary"}},
        {"ru_RU", {"Яков", "Алексей", "Ёлкин", "Елена", "Жанна", "Smith", "Борис"}},
        {"ja_JP", {"すずき", "さとう", "スズキ", "鈴木", "佐藤", "たなか", "Tanaka"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setCollationLocale(c.locale);
        People_clear();
        for (const std::string& t : c.texts) {
            const int i = add("f");
            People_setCity(wxString::FromUTF8(t), i);
        }
        People_sort(7, true);
        EXPECT_EQ(cities(), icuOrder(c.texts, c.locale));
        People_sort(7, false);
        std::vector<std::string> descending = icuOrder(c.texts, c.locale);
        std::reverse(descending.begin(), descending.end());
        // Texts the language holds equal keep their order in both directions.
        std::vector<std::string> got = cities();
        // Because ties do not turn round, a reversed list need not equal the descending result.
        // Both are sorted by bytes and compared, which shows that no text was lost or doubled.
        std::vector<std::string> gotSorted = got, wantSorted = descending;
        EXPECT_EQ(got.size(), descending.size());
        std::sort(gotSorted.begin(), gotSorted.end());
        std::sort(wantSorted.begin(), wantSorted.end());
        EXPECT_EQ(gotSorted, wantSorted);
    }
}

TEST_F(DictionaryOrder, NamesByLastThenFirstAndOffMeansBytes)
{
    setCollationLocale("en_US");
    const auto u = [](const char* text) { return wxString::FromUTF8(text); };
    add(u("Zoë"), "van Dijk");
    add(u("Émile"), "Zola");
    add("Anna", "smith");
    add("John", "Smith");
    add("Anne", "Smithers");
    add(u("Иван"), u("Петров"));
    People_sort(0, true);
    // Last names are compared before first names come in. Joined, "SmithersAnne" would go before
    // "SmithJohn" as e comes before j, but here John Smith stands ahead of Anne Smithers.
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"Anna", "John", "Anne", wxString::FromUTF8("Zoë"),
                                                   wxString::FromUTF8("Émile"), wxString::FromUTF8("Иван")}));
    setDictionaryOrder(false);
    People_sort(0, true);
    // By bytes the names are joined again and capitals come first: "SmithJohn" precedes
    // "SmithersAnne" since J is below e, "Zola" precedes "smith", and the Cyrillic name, starting
    // with 0xD0, is last.
    EXPECT_EQ(firstNames(), (std::vector<wxString>{"John", "Anne", wxString::FromUTF8("Émile"), "Anna",
                                                   wxString::FromUTF8("Zoë"), wxString::FromUTF8("Иван")}));
}

TEST_F(DictionaryOrder, ManyRecordsWithLongSharedBeginningsSortStably)
{
    // Keys longer than a prefix that agree for many bytes, and equal keys:
    // the order must be ICU's, and equal keys keep their places.
    setCollationLocale("de_DE");
    std::vector<std::string> texts;
    std::mt19937 rng(7);
    const char* tails[] = {"ä", "a", "b", "Ä", "10", "9", ""};
    // Seven tails and twenty numbers allow at most 140 different texts, so 500 records are sure to
    // hold equal keys. The common beginning alone is 20 bytes long.
    for (int i = 0; i < 500; ++i)
        texts.push_back("Hauptstraße Nummer " + std::string(tails[rng() % 7]) + std::to_string(rng() % 20));
    for (size_t i = 0; i < texts.size(); ++i) {
        const int at = add(wxString::Format("%zu", i));
        People_setCity(wxString::FromUTF8(texts[i]), at);
    }
    People_sort(7, true);
    EXPECT_EQ(cities(), icuOrder(texts, "de_DE"));
    // Stable: among equal cities the first names (their old places) rise.
    for (int i = 1; i < People_size(); ++i) {
        if (People_getCity(i) == People_getCity(i - 1)) {
            // The old places are compared as numbers because as text "10" would come before "9".
            EXPECT_LT(std::stoi(People_getFname(i - 1).ToStdString()), std::stoi(People_getFname(i).ToStdString()));
        }
    }
}

TEST_F(DictionaryOrder, DetailKeysSortByBytesAndAsADictionary)
{
    setCollationLocale("en_US");
    // A contact named `first` whose details hold one property `name:value`
    // (no details when `name` is empty).
    auto addWithDetail = [](const char* first, const char* name, const char* value) {
        const int i = add(first);
        if (!*name)
            return;
        ContactDetails details;
        Detail detail;
        detail.name = name;
        detail.value = value;
        details.items.push_back(detail);
        People_setDetails(i, details);
    };
    struct Case {
        int key;
        std::vector<std::vector<const char*>> contacts; // first name, property, value
        std::vector<wxString> bytes, dictionary;        // first names in ascending order
    };
    // A contact without the property sorted by has an empty key and comes first, as c does under
    // the job title key. The second case separates the two orders: by bytes "Beta" precedes
    // "alpha", in a dictionary it follows.
    const Case cases[] = {
        {organisationSortKey,
         {{"a", "ORG", "beta"}, {"b", "", ""}, {"c", "ORG", "Alpha;Zeta"}, {"d", "ORG", "Alpha;Sales"}},
         {"b", "d", "c", "a"},
         {"b", "d", "c", "a"}},
        {organisationSortKey,
         {{"a", "ORG", "zeta"}, {"b", "ORG", "Beta"}, {"c", "ORG", "alpha"}},
         {"b", "c", "a"},
         {"c", "b", "a"}},
        {jobTitleSortKey,
         {{"a", "TITLE", "Manager"}, {"b", "TITLE", "engineer"}, {"c", "ORG", "Acme"}, {"d", "TITLE", "Director"}},
         {"c", "d", "a", "b"},
         {"c", "d", "b", "a"}},
        {groupsSortKey,
         {{"a", "CATEGORIES", "work,Zoo"}, {"b", "CATEGORIES", "Family"}, {"c", "TITLE", "x"},
          {"d", "CATEGORIES", "Family,Alpha"}},
         {"c", "b", "d", "a"},
         {"c", "b", "d", "a"}},
    };
    for (const Case& c : cases)
        for (bool dictionary : {false, true})
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "key " << c.key << (dictionary ? " dictionary" : " bytes")
                                                  << (ascending ? " asc" : " desc"));
                setDictionaryOrder(dictionary);
                People_clear();
                for (const auto& contact : c.contacts)
                    addWithDetail(contact[0], contact[1], contact[2]);
                People_sort(c.key, ascending);
                std::vector<wxString> expected = dictionary ? c.dictionary : c.bytes;
                // No two contacts within a case have the same key, so the plain reverse is the
                // exact descending order.
                if (!ascending)
                    std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(firstNames(), expected);
                EXPECT_EQ(People_getSort(), c.key);
                EXPECT_EQ(People_getAsc(), ascending);
            }
}

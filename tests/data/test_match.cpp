#include "details.h"
#include "find.h"
#include "match.h"
#include "store_fixture.h"
#include "text.h"

#include <clocale>

namespace {

struct Case {
    const char* text;
    const char* pattern;
    bool found;      // the marks typed must be on the text's letters
    bool foundExact; // "Match Accents": every letter carries the marks typed
};

// clang-format off
const Case cases[] = {
    // Latin with marks
    {"Émile", "emile", true, false},          {"Émile", "ÉMILE", true, true},
    {"Emile", "émile", false, false},         {"Hélène", "hel", true, false},
    {"Hélène", "HÉLÈ", true, true},           {"François", "franc", true, false},
    {"Zoë", "zoe", true, false},              {"Zoe", "zoë", false, false},
    {"Ångström", "angstrom", true, false},    {"Nguyễn", "nguyen", true, false},
    {"Nguyễn", "nguyên", true, false},        {"Nguyễn", "nguyến", false, false},
    {"Æsir", "ae", false, false},
    {"Æsir", "æ", true, true},                {"Emile", "EMILE", true, true},
    {"\u212Aelvin", "kel", true, true},
    // German
    {"Müller", "muller", true, false},        {"Müller", "MÜLLER", true, true},
    {"Mueller", "müller", false, false},      {"Straße", "strasse", true, true},
    {"STRASSE", "straße", true, true},        {"Straße", "STRAẞE", true, true},
    {"Straße", "stra?e", true, true},
    // Nordic
    {"Bjørn", "bjorn", true, false},          {"Bjørn", "BJØRN", true, true},
    {"Bjorn", "bjørn", false, false},         {"Åse", "ase", true, false},
    // Polish
    {"Łódź", "lodz", true, false},            {"Łódź", "ŁÓDŹ", true, true},
    {"Łódź", "łodz", true, false},            {"Lodz", "łódź", false, false},
    // Turkish: "I" is the capital of "ı", "İ" that of "i"
    {"İstanbul", "istanbul", true, true},     {"istanbul", "İSTANBUL", true, true},
    {"Işık", "isik", true, false},            {"Işık", "ışık", true, true},
    {"ışık", "IŞIK", true, true},             {"ılık", "ilik", true, false},
    {"ilik", "ılık", false, false},
    // Greek, final sigma
    {"Οδυσσεύς", "οδυσσευς", true, false},   {"ΟΔΥΣΣΕΥΣ", "οδυσσευς", true, true},
    {"Αθήνα", "αθηνα", true, false},          {"Αθήνα", "ΑΘΉΝΑ", true, true},
    // Cyrillic
    {"Иван", "иван", true, true},             {"Ёлка", "елка", true, false},
    {"Елка", "ёлка", false, false},           {"Йошкар-Ола", "ЙОШ", true, true},
    // CJK unchanged: voicing marks and Hangul syllables stay whole letters
    {"東京タワー", "東?", true, true},         {"東京", "京", false, false},
    {"がっこう", "か", false, false},          {"がっこう", "が", true, true},
    {"한국", "하", false, false},              {"한국", "한", true, true},
    // Marks typed separately or precomposed
    {"E\u0301mile", "émile", true, true},     {"Émile", "e\u0301mile", true, true},
    {"E\u0301mile", "emile", true, false},    {"Zoe\u0308", "zoe", true, false},
    {"Rene\u0301e", "ren?e", true, true},     {"e\u0302\u0323", "\u1EC7", true, true},
};
// clang-format on

using Set = void (*)(wxString, int);
// The organisation and the groups are details of their own.
template <const char* name> void setDetail(wxString text, int i)
{
    Detail d;
    d.name = name;
    d.setText(wxToUtf8(text));
    People_setDetails(i, ContactDetails{{d}});
}
constexpr char org[] = "ORG", categories[] = "CATEGORIES";
const Set setField[FindQuery::FieldCount] = {
    People_setFname, People_setLname,   People_setHphone, People_setCphone,     People_setWeb,
    People_setMail,  People_setAddress, People_setCity,   People_setCountry,    setDetail<org>,
    setDetail<categories>};

} // namespace

using Folding = StoreTest;

// One table for the matcher, the quick search and the find dialog's test,
// in the C locale and a UTF-8 one: none may depend on the locale.
TEST_F(Folding, CaseAndMarksAlikeInEveryLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const Case& c : cases)
            for (const bool exact : {false, true}) {
                const wxString text = wxString::FromUTF8(c.text), pattern = wxString::FromUTF8(c.pattern);
                const bool expected = exact ? c.foundExact : c.found;
                const std::string where =
                    std::string(locale) + (exact ? ", exact marks: \"" : ": \"") + c.text + "\" / \"" + c.pattern + '"';
                const TextPattern matcher(pattern, exact);
                EXPECT_EQ(matcher.matchesUtf8(c.text), expected) << where;
                EXPECT_EQ(matcher.matches(text), expected) << where;
                if (!exact) {
                    EXPECT_EQ(strComp(text, pattern), expected) << where;
                }

                reset();
                add("0", text);
                EXPECT_EQ(quickSearch(pattern, exact), expected ? 0 : -1) << where;
                // Every field of the find dialog.
                for (int f = 0; f < FindQuery::FieldCount; ++f) {
                    reset();
                    add("0");
                    setField[f](text, 0);
                    FindQuery query;
                    query.text[f] = pattern;
                    query.exactMarks = exact;
                    EXPECT_EQ(ContactFinder(query).fits(0), expected) << where << " in field " << f;
                }
            }
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// The wildcards keep their meaning on folded letters: "?" takes one
// character as written, whatever it folds to, and "*" any run.
TEST_F(Folding, WildcardsTakeWholeCharacters)
{
    const Case wild[] = {
        {"Straße", "stra???", false, false}, {"ﬁne", "?ne", true, true},    {"ﬁne", "fine", true, true},
        {"Bjørn", "*rn", true, true},        {"Bjørn", "*ø", true, true},   {"Bjorn", "*ø", false, false},
        {"Łódź", "*dz", true, false},        {"x", "x*?", false, false},    {"Åse", "?se", true, true},
        {"ex\u0301", "*x", true, false},     {"Iz", "\u0131*", true, true}, {"iz", "\u0131*", false, false},
    };
    for (const Case& c : wild)
        for (const bool exact : {false, true})
            EXPECT_EQ(TextPattern(wxString::FromUTF8(c.pattern), exact).matchesUtf8(c.text),
                      exact ? c.foundExact : c.found)
                << c.text << " / " << c.pattern << (exact ? " (exact)" : "");
}

// Enter and F3 step through the matches from the selected row, round at
// either end; nothing selected starts at the first (forward) or last.
TEST(QuickSearchSteps, WrapsRoundFromTheSelectedRow)
{
    const std::vector<int> matches = {2, 5, 9};
    struct Case {
        int current;
        bool forward;
        int place;
    };
    const Case cases[] = {
        {-1, true, 0}, {-1, false, 2}, {0, true, 0},  {0, false, 2},  {2, true, 1}, {2, false, 2},
        {3, true, 1},  {3, false, 0},  {5, false, 0}, {9, true, 0},   {9, false, 1}, {12, true, 0},
        {12, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepMatch(matches, c.current, c.forward), c.place)
            << "from " << c.current << (c.forward ? " forward" : " back");
    EXPECT_EQ(stepMatch({}, 3, true), -1);
    EXPECT_EQ(stepMatch({4}, 4, true), 0) << "one match stays the match";
    EXPECT_EQ(stepMatch({4}, 4, false), 0);
}

// A store large enough to be searched on several cores finds what a plain
// scan in store order finds: the first match wherever in the store the runs
// find theirs, and every match in order.
using QuickSearchStore = StoreTest;
TEST_F(QuickSearchStore, LargeStoreFindsAsAPlainScan)
{
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        add("n");
    struct Planted {
        const char* what;
        std::vector<int> at; // where the contacts that match lie
    };
    std::vector<int> spread;
    for (int i = 0; i < n; i += 9973)
        spread.push_back(i);
    const Planted cases[] = {
        {"the last contact only", {n - 1}},
        {"late in two runs", {n / 2 + 1, n - 2}},
        {"first and late", {0, n - 1}},
        {"either side of the middle", {n / 2 - 1, n / 2}},
        {"in every run", spread},
        {"nowhere", {}},
    };
    const auto plainScan = [](const TextPattern& pattern) {
        std::vector<int> found;
        for (int i = 0; i < People_size(); ++i)
            for (Person::Field f : {Person::Fname, Person::Lname, Person::City, Person::Notes})
                if (pattern.matchesUtf8(People.records[static_cast<size_t>(i)]->text(f))) {
                    found.push_back(i);
                    break;
                }
        return found;
    };
    for (const Planted& c : cases) {
        for (size_t k = 0; k < c.at.size(); ++k)
            (k % 2 ? People_setNotes : People_setCity)(wxString::FromUTF8("Zürich"), c.at[k]);
        for (const char* typed : {"zur", "z*h", "ZÜRICH"}) {
            const std::vector<int> expected = plainScan(TextPattern(wxString::FromUTF8(typed)));
            EXPECT_EQ(expected, c.at) << c.what << ", " << typed;
            EXPECT_EQ(quickSearch(wxString::FromUTF8(typed)), expected.empty() ? -1 : expected.front())
                << c.what << ", " << typed;
            EXPECT_EQ(quickSearchAll(wxString::FromUTF8(typed)), expected) << c.what << ", " << typed;
        }
        for (int i : c.at) {
            People_setCity("", i);
            People_setNotes("", i);
        }
    }
}

#include "find.h"
#include "store_fixture.h"

namespace {

class BirthdayLookup : public StoreTest {
protected:
    // A contact born on `day` of `month` in `year`; `flag` is its birthday check box.
    static int born(const char* name, int day, int month, int year, bool flag = true)
    {
        const int i = add(name);
        People_setBirthday(day, month, year, i);
        People_setBirthdayBool(flag, i);
        return i;
    }

    static std::vector<wxString> on(int day, int month, int year)
    {
        std::vector<wxString> names;
        findBirthdays(day, month, year, nullptr, [&](int i) { names.push_back(People_getFname(i)); });
        return names;
    }
};

} // namespace

TEST_F(BirthdayLookup, OnTheDayWhateverTheYearAndLeapDaysEveryYear)
{
    born("leap", 29, 2, 1992);
    born("feb28", 28, 2, 1990);
    born("mar1", 1, 3, 2001);
    born("unchecked", 28, 2, 1970, false);
    born("leap2", 29, 2, 2000);
    born("feb28b", 28, 2, 2011);
    const int noDate = add("nodate");
    People_setBirthdayBool(true, noDate); // a damaged file's flag without a date
    const int removed = born("removed", 28, 2, 1999);
    People_setFname("", removed); // marked for removal by a dialog's list

    struct Case {
        int day, month, year;
        std::vector<wxString> names;
    };
    const Case cases[] = {
        // Without 29 February its birthdays follow those of 28 February.
        {28, 2, 2023, {"feb28", "feb28b", "leap", "leap2"}},
        {28, 2, 2100, {"feb28", "feb28b", "leap", "leap2"}},
        {28, 2, 2024, {"feb28", "feb28b"}},
        {28, 2, 2000, {"feb28", "feb28b"}},
        {29, 2, 2024, {"leap", "leap2"}},
        {1, 3, 2023, {"mar1"}},
        {1, 3, 2024, {"mar1"}},
        {27, 2, 2023, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(on(c.day, c.month, c.year), c.names) << c.day << "." << c.month << "." << c.year;
}

using Finder = StoreTest;

// Plain letters are compared byte by byte; that must agree with the
// general matcher on every value, also on letters beyond ASCII.
TEST_F(Finder, AgreesWithTheMatcherOnEveryValue)
{
    const char* values[] = {"", "ab", "abc", "ABC", "  x", "Zoë", "Émile", "\u212Aelvin", "Æsir", "日本"};
    const char* texts[] = {"a", "ab", "abcd", "A?c", "*c",  "zo", "zoe", "zoë",
                           "e", "é",  "É",    "k",   "kel", " ",  "x",   "日"};
    for (const char* value : values) {
        reset();
        add("someone", wxString::FromUTF8(value));
        for (const char* text : texts) {
            FindQuery query;
            query.text[FindQuery::Last] = wxString::FromUTF8(text);
            EXPECT_EQ(ContactFinder(query).fits(0), strComp(wxString::FromUTF8(value), wxString::FromUTF8(text)))
                << '"' << value << "\" / \"" << text << '"';
        }
    }
}

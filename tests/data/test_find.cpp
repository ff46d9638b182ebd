#include "details.h"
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

// The details are searched too: every phone and e-mail of them by the phone
// and e-mail fields, the organisation (by name or a unit onwards) and the
// groups by fields of their own. A field's origin is no detail of its own.
TEST_F(Finder, SearchesThePhonesMailsOrganisationAndGroupsOfTheDetails)
{
    auto detail = [](const char* name, const char* value, int field = Detail::noField) {
        Detail d;
        d.name = name;
        d.value = value;
        d.field = field;
        return d;
    };
    const int plain = add("plain");
    People_setHphone("030 111", plain);
    People_setMail("plain@x.org", plain);
    const int rich = add("rich");
    People_setDetails(rich, ContactDetails{{detail("TEL", "0171 222"), detail("TEL", "+44 20 333"),
                                            detail("EMAIL", "work@acme.example"), detail("ORG", "Acme;Sales\\, North"),
                                            detail("CATEGORIES", "Choir,Work"),
                                            detail("TEL", "0555 999", Person::Hphone)}});
    struct Case {
        FindQuery::Field field;
        const char* text;
        std::vector<wxString> found;
    };
    const Case cases[] = {
        {FindQuery::HomePhone, "030", {"plain"}},
        {FindQuery::HomePhone, "0171", {"rich"}},
        {FindQuery::CellPhone, "+44", {"rich"}},
        {FindQuery::HomePhone, "0555", {}}, // the origin of a field only
        {FindQuery::Mail, "work@", {"rich"}},
        {FindQuery::Mail, "*x.org", {"plain"}},
        {FindQuery::Organisation, "acme", {"rich"}},
        {FindQuery::Organisation, "sales", {"rich"}},
        {FindQuery::Organisation, "Sales, n", {"rich"}},
        {FindQuery::Organisation, "north", {}}, // inside a unit, not at its start
        {FindQuery::Groups, "work", {"rich"}},
        {FindQuery::Groups, "choir", {"rich"}},
        {FindQuery::Groups, "choir,", {}},
        {FindQuery::Groups, "*", {"plain", "rich"}}, // none is an empty value, as in a field
        {FindQuery::Organisation, "?", {"rich"}},
    };
    for (const Case& c : cases) {
        FindQuery query;
        query.text[c.field] = c.text;
        std::vector<wxString> found;
        findContacts(query, nullptr, [&](int i) { found.push_back(People_getFname(i)); });
        EXPECT_EQ(found, c.found) << c.field << ": " << c.text;
    }
}

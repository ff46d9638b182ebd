#include "find.h"

#include <cwctype>

namespace {

const wxString searching = "Searching...";

// The store's field that each field of a query searches.
const Person::Field searchedField[FindQuery::FieldCount] = {Person::Fname,   Person::Lname, Person::Hphone,
                                                            Person::Cphone,  Person::Web,   Person::Mail,
                                                            Person::Address, Person::City,  Person::Country};

bool markedForRemoval(const Person& p) { return p.text(Person::Fname).empty(); }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

bool FindQuery::isEmpty() const
{
    if (category != -1)
        return false;
    for (const wxString& t : text)
        if (!t.empty())
            return false;
    return true;
}

ContactFinder::ContactFinder(const FindQuery& query) : category_(query.category)
{
    // Case is mapped as TextPattern maps it, so both ways agree.
    for (int c = 0; c < 128; ++c)
        lowerAscii_[c] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    for (int f = 0; f < FindQuery::FieldCount; ++f) {
        const wxString& text = query.text[f];
        if (text.empty())
            continue;
        Test test{searchedField[f], f == FindQuery::Mail ? Person::Amail : Person::FieldCount, TextPattern(text),
                  std::string(), true};
        for (wxString::const_iterator it = text.begin(); it != text.end() && test.plain; ++it) {
            const wxUniChar c = *it;
            test.plain = c.IsAscii() && c != '*' && c != '?' && lowerAscii_[c.GetValue()] < 128;
            if (test.plain)
                test.asciiPrefix += static_cast<char>(lowerAscii_[c.GetValue()]);
        }
        tests_.push_back(std::move(test));
    }
}

bool ContactFinder::matches(const Test& test, std::string_view value) const
{
    if (!test.plain)
        return test.pattern.matchesUtf8(value);
    // Every character takes at least one byte.
    const size_t n = test.asciiPrefix.size();
    if (value.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(value[i]);
        // A character beyond ASCII may still lower-case to the letter typed.
        if (b >= 0x80)
            return test.pattern.matchesUtf8(value);
        if (lowerAscii_[b] != static_cast<wchar_t>(test.asciiPrefix[i]))
            return false;
    }
    return true;
}

bool ContactFinder::fits(int index) const
{
    const Person& p = *People.records[static_cast<size_t>(index)];
    if (markedForRemoval(p) || (category_ != -1 && p.icon != category_))
        return false;
    for (const Test& t : tests_)
        if (!matches(t, p.text(t.field)) && (t.orField == Person::FieldCount || !matches(t, p.text(t.orField))))
            return false;
    return true;
}

void findContacts(const FindQuery& query, ProgressView* progress, const std::function<void(int)>& found)
{
    const ContactFinder finder(query);
    const int n = People_size();
    ProgressLoop loop(progress, searching, n, 100);
    const auto& records = People.records;
    for (int i = 0; i < n; ++i) {
        // The records and their texts lie apart in memory: ask for the ones ahead early.
        if (i + 16 < n)
            __builtin_prefetch(records[static_cast<size_t>(i + 16)]);
        if (i + 8 < n)
            __builtin_prefetch(records[static_cast<size_t>(i + 8)]->text(Person::Fname).data());
        if (finder.fits(i))
            found(i);
        if (loop.done(i))
            break;
    }
}

void findBirthdays(int day, int month, int year, ProgressView* progress, const std::function<void(int)>& found)
{
    // Held back so that they follow everyone born on 28 February.
    std::vector<int> leapDay;
    const bool leapDayMoved = month == 2 && day == 28 && !isLeapYear(year);
    const auto& records = People.records;
    const int n = People_size();
    ProgressLoop loop(progress, searching, n, 100);
    for (int i = 0; i < n; ++i) {
        // The records lie apart in memory: ask for the ones ahead early.
        if (i + 16 < n)
            __builtin_prefetch(records[static_cast<size_t>(i + 16)]);
        const Person& p = *records[static_cast<size_t>(i)];
        if (p.birthdayBool && !markedForRemoval(p)) {
            if (p.bdMonth == month && p.bdDay == day)
                found(i);
            else if (leapDayMoved && p.bdMonth == 2 && p.bdDay == 29)
                leapDay.push_back(i);
        }
        if (loop.done(i))
            break;
    }
    for (int i : leapDay)
        found(i);
}

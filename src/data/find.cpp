#include "find.h"

#include "fields.h"

#include <wx/translation.h>

namespace {

const char searching[] = wxTRANSLATE("Searching...");

static_assert(FindQuery::FieldCount == searchedFieldCount, "one text of a query for each searched field");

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
    for (int f = 0; f < FindQuery::FieldCount; ++f)
        if (!query.text[f].empty())
            tests_.push_back(Test{searchedField(f).field, f == FindQuery::Mail ? Person::Amail : Person::FieldCount,
                                  TextPattern(query.text[f], query.exactMarks)});
}

bool ContactFinder::fits(int index) const
{
    const Person& p = *People.records[static_cast<size_t>(index)];
    if (markedForRemoval(p) || (category_ != -1 && p.icon != category_))
        return false;
    for (const Test& t : tests_)
        if (!t.pattern.matchesUtf8(p.text(t.field)) &&
            (t.orField == Person::FieldCount || !t.pattern.matchesUtf8(p.text(t.orField))))
            return false;
    return true;
}

void findContacts(const FindQuery& query, ProgressView* progress, const std::function<void(int)>& found)
{
    const ContactFinder finder(query);
    const int n = People_size();
    ProgressLoop loop(progress, wxGetTranslation(searching), n, 100);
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
    ProgressLoop loop(progress, wxGetTranslation(searching), n, 100);
    for (int i = 0; i < n; ++i) {
        // The records lie apart in memory: ask for the ones ahead early.
        if (i + 16 < n)
            __builtin_prefetch(records[static_cast<size_t>(i + 16)]);
        const Person& p = *records[static_cast<size_t>(i)];
        if (p.hasBirthday() && !markedForRemoval(p)) {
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

#include "find.h"

#include "details.h"
#include "fields.h"

#include <wx/translation.h>

namespace {

const char searching[] = wxTRANSLATE("Searching...");

// The dialog's fields: a field of the contact's, searched as the editor
// names it, or a value of the details alone.
struct FindField {
    Person::Field field; // FieldCount: none
    const char* label;   // for a value of the details alone, in the context "find"
};
const FindField findFields[FindQuery::FieldCount] = {
    {Person::Fname, nullptr},
    {Person::Lname, nullptr},
    {Person::Hphone, nullptr},
    {Person::Cphone, nullptr},
    {Person::Web, nullptr},
    {Person::Mail, nullptr},
    {Person::Address, nullptr},
    {Person::City, nullptr},
    {Person::Country, nullptr},
    {Person::FieldCount, wxTRANSLATE_IN_CONTEXT("find", "Org&anisation:")},
    {Person::FieldCount, wxTRANSLATE_IN_CONTEXT("find", "&Groups:")},
};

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

wxString findFieldLabel(int f)
{
    const FindField& field = findFields[f];
    // The find's own labels have a context of their own: the same words
    // elsewhere may want other mnemonics.
    return field.label ? wxGetTranslation(field.label, wxString(), "find")
                       : wxGetTranslation(contactField(field.field).label);
}

ContactFinder::ContactFinder(const FindQuery& query) : category_(query.category)
{
    for (int f = 0; f < FindQuery::FieldCount; ++f)
        if (!query.text[f].empty())
            tests_.push_back(Test{static_cast<FindQuery::Field>(f), findFields[f].field,
                                  f == FindQuery::Mail ? Person::Amail : Person::FieldCount,
                                  TextPattern(query.text[f], query.exactMarks)});
}

bool ContactFinder::matchesDetails(const Test& t, const Person& p)
{
    // Without details only the organisation and the groups have a value
    // to test, an empty one.
    if (!p.details() && t.field != Person::FieldCount)
        return false;
    const ContactDetails& details = detailsOf(p);
    switch (t.what) {
    case FindQuery::HomePhone:
    case FindQuery::CellPhone:
    case FindQuery::Mail: {
        const DetailKind kind = t.what == FindQuery::Mail ? DetailKind::Mail : DetailKind::Phone;
        for (const Detail& d : details.items)
            if (!d.isField() && detailKind(d.name) == kind && t.pattern.matchesUtf8(d.text()))
                return true;
        return false;
    }
    case FindQuery::Organisation: {
        // The name or a unit onwards: "Sales" finds "Acme, Sales". None is
        // an empty value, as an empty field is.
        bool any = false;
        for (const Detail& d : details.items) {
            if (d.isField() || detailKind(d.name) != DetailKind::Organisation)
                continue;
            std::string joined;
            std::vector<size_t> starts;
            for (const std::string& part : d.parts()) {
                if (part.empty())
                    continue;
                if (!joined.empty())
                    joined += ", ";
                starts.push_back(joined.size());
                joined += part;
            }
            any = any || !starts.empty();
            for (const size_t start : starts)
                if (t.pattern.matchesUtf8(std::string_view(joined).substr(start)))
                    return true;
        }
        return !any && t.pattern.matchesUtf8({});
    }
    case FindQuery::Groups: {
        const std::vector<std::string> groups = details.groups();
        for (const std::string& group : groups)
            if (t.pattern.matchesUtf8(group))
                return true;
        return groups.empty() && t.pattern.matchesUtf8({});
    }
    default:
        return false;
    }
}

bool ContactFinder::fits(int index) const
{
    const Person& p = *People.records[static_cast<size_t>(index)];
    if (markedForRemoval(p) || (category_ != -1 && p.icon != category_))
        return false;
    for (const Test& t : tests_)
        if ((t.field == Person::FieldCount || !t.pattern.matchesUtf8(p.text(t.field))) &&
            (t.orField == Person::FieldCount || !t.pattern.matchesUtf8(p.text(t.orField))) &&
            // Most contacts have no details: no call for them.
            ((!p.details() && t.field != Person::FieldCount) || !matchesDetails(t, p)))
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

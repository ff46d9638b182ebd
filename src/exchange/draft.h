// What the readers of the exchange formats share: one contact as a reader
// found it (the draft), what an import could not take (the log), and the
// names of the categories that other programs see.
//
// Birthdays without a year are kept in the store with the year 1604 (a leap
// year, so 29 February fits), which phones use for the same purpose; the
// exporters write such a birthday without a year again (--MMDD).
#pragma once

#include "Person.h"
#include "details.h"

#include <string>
#include <string_view>
#include <vector>

constexpr int yearlessBirthdayYear = 1604;

// The category names that other programs see; index = category number.
constexpr const char* categoryNames[] = {"Friend", "Family", "Love", "Business", "Other"};

// One contact as a reader found it, before it goes into the store. Text is UTF-8.
struct ContactDraft {
    std::string text[Person::FieldCount];
    bool birthday = false;
    int day = 0, month = 0, year = 0;
    int icon = -1; // no category
    // What the contact holds beyond its fields, in the form details.h gives.
    ContactDetails details;
};

// What a reader could not take: values that have no place in a contact
// (counted; those of text are kept in the notes), parts of the file it could
// not read (described), and what it had to assume (the charset, the order
// of day and month).
struct ImportLog {
    long long leftOut = 0;                // values with no place in a contact
    long long keptInNotes = 0;            // of them, those appended to the notes
    long long details = 0;                // details of the contacts read (field origins aside)
    // Whether values of text with no place go to the notes. A reader of a
    // card that is kept whole elsewhere (a server's) only counts them: the
    // card still holds them, and notes written back would hold them twice.
    bool keepInNotes = true;
    std::vector<std::string> problems;    // the first few, one sentence each
    long long moreProblems = 0;           // problems beyond those kept
    std::vector<std::string> assumptions; // one sentence each

    void problem(std::string text);
    // Problems told once an import, however often they occur.
    enum Once { BarReplaced, OnceCount };
    void problemOnce(Once which, std::string text);

private:
    bool told_[OnceCount] = {};
};

// What a file says of a phone number, e-mail address or postal address.
enum ValueType : unsigned {
    TypeHome = 1,
    TypeWork = 2,
    TypeCell = 4,
    TypeFax = 8,
    TypePager = 16,
    TypePref = 32,
    TypeAlternate = 64, // our own mark: the alternate e-mail address standing alone
};

// Reads a category name ("Friend", "business", "Friends") or number; -2 when
// it names none of ours.
int categoryFromName(std::string_view name);
// The name written for a category; empty for none (-1). Numbers of no known
// category are written as numbers, which the readers take back as such.
std::string categoryName(int icon);

// How to read a date of three numbers such as 03/04/1990.
enum class DateOrder { MonthFirst, DayFirst };

// Birthday text as the readers meet it: 1980-03-07, 19800307, --0307,
// --03-07, a time after the date, and 1604 or 0000 as "no year"; 3/7/1980
// and 3-7-1980 in `slashOrder`, 7.3.1980 day first; dates with the month's
// name ("Tue, 22 Dec 2009", "September 12, 2008", "12. März 2008"), a
// name and a day alone without a year. A year of two digits is read as one
// of the hundred years from `twoDigitYearsFrom` on; 0 refuses it. Returns
// false when the text is no date.
bool parseBirthday(std::string_view text, int& day, int& month, int& year, DateOrder slashOrder = DateOrder::MonthFirst,
                   int twoDigitYearsFrom = 0);

// ASCII letters only, for the names of formats (property names, charsets).
// Inline: the readers compare every property name so.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}
inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}
// Without spaces, tabs and line breaks at either end.
std::string_view trim(std::string_view s);
// Without spaces and tabs at either end.
std::string_view trimBlanks(std::string_view s);
// Writes `n` % 100 as two digits; returns the new end.
char* twoDigits(char* p, int n);

// The month (1 to 12) that a name or abbreviation names in English, German,
// French, Spanish or Dutch ("Sep", "Sept.", "März", "décembre"); 0 for none.
int monthOfName(std::string_view name);

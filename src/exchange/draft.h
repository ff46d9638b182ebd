// What the readers of the exchange formats share: one contact as a reader
// found it (the draft), what an import could not take (the log), and the
// names of the categories that other programs see.
//
// Birthdays without a year are kept in the store with the year 1604 (a leap
// year, so 29 February fits), which phones use for the same purpose; the
// exporters write such a birthday without a year again (--MMDD).
#pragma once

#include "Person.h"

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
};

// What a reader could not take: values that have no place in a contact
// (counted), and parts of the file it could not read (described).
struct ImportLog {
    long long leftOut = 0;
    std::vector<std::string> problems; // the first few, one sentence each
    long long moreProblems = 0;        // problems beyond those kept

    void problem(std::string text);
};

// A phone number or e-mail address as a file gives it, with what the file
// says of it.
enum ValueType : unsigned {
    TypeHome = 1,
    TypeWork = 2,
    TypeCell = 4,
    TypeFax = 8,
    TypePager = 16,
    TypePref = 32,
    TypeAlternate = 64, // our own mark: the alternate e-mail address standing alone
};
struct TypedValue {
    unsigned types;
    std::string text;
};

// Shared by the readers: puts phone numbers and e-mail addresses where they
// belong: cell and home numbers to their own places first, then the rest
// where there is room (fax and pager numbers are no phone to call); the
// preferred address first. What finds no place is counted in `log`.
void placePhones(const std::vector<TypedValue>& phones, ContactDraft& draft, ImportLog& log);
void placeMails(const std::vector<TypedValue>& mails, ContactDraft& draft, ImportLog& log);

// Shared by the readers: turns the draft into a contact the store can keep
// (see exchange.cpp): a first name always, no "|" or control characters.
// `fullName` and `fallbackName` (an organisation, say) fill the names when
// the file gave none. Returns false when the draft holds nothing at all.
bool finishDraft(ContactDraft& draft, std::string_view fullName, std::string_view fallbackName, ImportLog& log);

// Reads a category name ("Friend", "business", "Friends") or number; -2 when
// it names none of ours.
int categoryFromName(std::string_view name);
// The name written for a category; empty for none (-1). Numbers of no known
// category are written as numbers, which the readers take back as such.
std::string categoryName(int icon);

// Birthday text as the readers meet it: 1980-03-07, 19800307, --0307,
// --03-07, a time after the date, and 1604 or 0000 as "no year". Returns
// false when the text is no date.
bool parseBirthday(std::string_view text, int& day, int& month, int& year);


// ASCII letters only, for the names of formats (property names, charsets).
char lowerAscii(char c);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// Without spaces, tabs and line breaks at either end.
std::string_view trim(std::string_view s);
// Without spaces and tabs at either end.
std::string_view trimBlanks(std::string_view s);

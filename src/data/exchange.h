// Exchanging contacts with other programs: vCard and CSV files beside our
// own contact files. Recognises a file's kind from its content, and imports
// and exports through the readers and writers of each kind (vcard.h, csvfile.h),
// for the File menu and for `dorvane --convert` alike.
//
// Birthdays without a year are kept in the store with the year 1604 (a leap
// year, so 29 February fits), which phones use for the same purpose; the
// exporters write such a birthday without a year again (--MMDD).
#pragma once

#include "Person.h"
#include "contactfile.h"
#include "progress.h"

#include <wx/string.h>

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

enum class ExchangeKind { Unknown, ContactFile, VCard, Csv };

// What the bytes of a file are, from their content alone.
ExchangeKind kindOfContent(std::string_view bytes);

// The same from the beginning of a file; false with the reason when it
// cannot be read.
bool kindOfFile(const wxString& path, ExchangeKind& kind, wxString& error);

// The file's content as UTF-8 or 8-bit text: a UTF-16 file (which some
// programs write) is turned into UTF-8, a UTF-8 byte-order mark is dropped.
std::string_view textOfContent(std::string_view bytes, std::string& converted);

enum class ExportFormat { VCard3, VCard4, Csv, ContactFile };

// The format a path's extension asks for (.vcf/.vcard, .csv, .dvn);
// `vcard4` picks vCard 4.0 over 3.0. Returns false for any other extension.
bool exportFormatOfPath(const wxString& path, bool vcard4, ExportFormat& format);

struct ImportResult {
    bool ok = true;
    bool stopped = false;
    wxString error;                 // why nothing was imported
    long long added = 0;            // contacts appended to the store
    long long leftOut = 0;          // values with no place in a contact
    std::vector<wxString> problems; // parts of the file that could not be read
    long long moreProblems = 0;
};

// Appends the contacts in `bytes` (a vCard or CSV file; our own contact
// files are opened, not imported) to the store, without sorting it. Above 100 contacts
// `progress` is shown and the user may stop; the contacts added so far stay.
ImportResult importContacts(std::string_view bytes, ProgressView* progress = nullptr);
// The same from a file; large vCard files are read a piece at a time.
ImportResult importContactFile(const wxString& path, ProgressView* progress = nullptr);

// The contacts at `indexes` (all contacts when empty) in `format`. Returns
// false when the user stopped; `out` must then not be written anywhere.
bool exportContacts(std::string& out, ExportFormat format, const std::vector<int>& indexes,
                    ProgressView* progress = nullptr);
// Writes them to the file, crash-safe: the file is replaced only by a complete new one.
FileResult exportContactFile(const wxString& path, ExportFormat format, const std::vector<int>& indexes,
                             ProgressView* progress = nullptr);

// The import's outcome in a few lines, for the summary box and the command line.
wxString importSummary(const ImportResult& result);

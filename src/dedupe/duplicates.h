// Finding contacts that are probably the same person, and merging them.
//
// Two contacts belong together when they share an e-mail address (either
// of their two or one of their details', compared without case), a phone
// number (either of their two or one of their details', compared by its
// national digits: see phoneKey) or the same first and
// last name after case and accents are folded as the search folds them. A
// shared phone joins only first names that could be one person's (equal,
// or one the beginning of the other, as "I." and "Ida"): a household shares
// a landline.
// Contacts linked through any chain of such shared keys form one group, so
// a contact is in one group at most. Keys are hashed, never compared pair
// by pair, so finding stays quick in a large file.
#pragma once

#include "Person.h"
#include "details.h"

#include <array>
#include <string>
#include <vector>

// Why contacts were grouped.
enum class MatchKind { Name, Mail, Phone };

struct MatchReason {
    MatchKind kind;
    std::string value; // the shared value as the first of the contacts writes it (UTF-8)
};

struct DuplicateGroup {
    std::vector<int> contacts;        // positions in the records, ascending
    std::vector<MatchReason> reasons; // each shared key once, in the order found
};

// The name key: first and last name folded (case, and marks on letters
// dropped), spaces at the ends dropped and runs of spaces made one. Empty
// when both names are empty.
std::string nameKey(std::string_view first, std::string_view last);
// The e-mail key: trimmed and case-folded; empty for an empty address.
std::string mailKey(std::string_view mail);
// The phone key: the national significant digits. A number written with
// "+" or "00" in front loses that and its country code; then a leading
// trunk "0" (also one kept after the country code, as in "+44 (0)20") goes.
// So "+49 30 1234567", "0049 30 1234567" and "030 1234567" share one key.
// Numbers with fewer than 6 such digits (extensions, service numbers) give
// no key: they would join strangers. `country` receives the country code
// written, if any. Two numbers with the same key but different country
// codes are not the same number: findDuplicates joins by key a number
// without a code and those with one code, never two codes.
std::string phoneKey(std::string_view phone, std::string* country = nullptr);

// The groups of two or more contacts among `records`, in the order of
// their first contact.
std::vector<DuplicateGroup> findDuplicates(const std::vector<Person*>& records);

// What merging a group keeps. Every field shows the distinct non-empty
// values the contacts hold, first contact first; `kept` picks one. Values
// not kept are appended to the notes, so that nothing is lost; the notes of
// all contacts are kept together. The details of all contacts are kept,
// each property once (one that several hold, a group of properties that
// several hold alike), the groups joined into one list; of the photos the
// one picked is kept, a card's UID the first contact's.
class MergePlan {
public:
    // The fields that can hold different values: the eleven text fields but
    // the notes, the birthday, the category and the photo.
    enum Field { Birthday = Person::FieldCount, Category, Photo, FieldCount };

    explicit MergePlan(const std::vector<const Person*>& contacts);

    // The distinct values of field `f` (a Person::Field but Notes, or
    // Birthday, Category) as the user reads them; empty ones are left out.
    const std::vector<std::string>& values(int f) const { return values_[static_cast<size_t>(f)]; }
    int kept(int f) const { return kept_[static_cast<size_t>(f)]; }
    void keep(int f, int choice) { kept_[static_cast<size_t>(f)] = choice; }
    // The distinct photos, as values(Photo) names them.
    const std::vector<Detail>& photos() const { return photos_; }
    // Whether some field holds different values.
    bool conflicts() const;
    // Whether every contact holds the same values in every non-empty field
    // (notes included): merging then needs no choice and appends nothing.
    bool identical() const { return !conflicts() && notes_.size() <= 1; }

    // The merged contact.
    Person merged() const;

private:
    // The union of the contacts' details for `merged`, whose fields are
    // chosen; nullptr when there are none.
    ContactDetails* mergedDetails(const Person& merged) const;

    std::array<std::vector<std::string>, FieldCount> values_;
    std::array<int, FieldCount> kept_{};
    std::vector<std::string> notes_;            // the distinct notes
    std::vector<std::array<int, 3>> birthdays_; // day, month, year, as values_[Birthday]
    std::vector<int> categories_;               // as values_[Category]
    std::vector<Detail> photos_;                // as values_[Photo]
    // For each value of a field, the contact it came from.
    std::array<std::vector<size_t>, FieldCount> sources_;
    std::vector<Person> contacts_; // the group's contacts as planned, first first
};

// A birthday as the notes of a merge write it: "1980-03-07", or "7 March"
// (translated) for one without a year.
std::string mergeBirthdayText(int day, int month, int year);

// What a field is called where a value not kept is appended to the notes.
wxString mergeFieldLabel(int f);

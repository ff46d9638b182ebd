// The contact's fields as the program names them, in one table: the editor,
// the find dialog, printing, the list's columns, sorting, the merge of
// duplicates and the CSV export all read their names from here. The texts are marked
// for translation; whoever shows one translates it (wxGetTranslation).
#pragma once

#include "Person.h"

#include <wx/translation.h>

#include <string>

struct ContactField {
    Person::Field field;
    const char* label;      // the contact editor's and the find dialog's label, with its mnemonic
    const char* printLabel; // the printed label; "" for a value printed under the one before it
    const char* mergeName;  // the name of the field among the values a merge chooses from
    int column;             // the list's column showing it, which is also its sort key; -1: none
    bool searched;          // one of the find dialog's fields
    const char* csvColumn;  // its column in exported CSV files, as common address books name it (not translated)
};

// In the order the editor shows them, which is also the order of the list's
// columns and of the sort keys.
constexpr int contactFieldCount = Person::FieldCount;
extern const ContactField contactFields[contactFieldCount];
// The row of `field` in the table.
const ContactField& contactField(Person::Field field);

// The find dialog's fields, in its order: the rows of the table it searches.
constexpr int searchedFieldCount = 9;
const ContactField& searchedField(int k);

// The list's columns and sort keys: 0 to 8 show text fields, 9 sorts by the
// category (shown as the row's picture, not as a column), 10 to 12 show
// details. The numbers are kept in contact files, so new keys come last.
constexpr int sortKeyCount = 13;
constexpr int categorySortKey = 9;
constexpr int organisationSortKey = 10;
constexpr int jobTitleSortKey = 11;
constexpr int groupsSortKey = 12;
constexpr bool isDetailSortKey(int key) { return key >= organisationSortKey && key < sortKeyCount; }
struct SortKey {
    const char* title;     // the list's column title; nullptr for the category
    const char* sortLabel; // "by ..." in the status bar
    Person::Field field;   // the field it shows and sorts by (the name key also sorts by the last name);
                           // FieldCount for the category and the details
};
inline constexpr SortKey sortKeys[sortKeyCount] = {
    {wxTRANSLATE("Name"), wxTRANSLATE("by Name"), Person::Fname},
    {wxTRANSLATE("Home Phone"), wxTRANSLATE("by Home Phone"), Person::Hphone},
    {wxTRANSLATE("Cell Phone"), wxTRANSLATE("by Cell Phone"), Person::Cphone},
    {wxTRANSLATE("Web Page"), wxTRANSLATE("by Web Page"), Person::Web},
    {wxTRANSLATE("E-mail"), wxTRANSLATE("by E-mail"), Person::Mail},
    {wxTRANSLATE("Alternate E-Mail"), wxTRANSLATE("by Alt. E-mail"), Person::Amail},
    {wxTRANSLATE("Address"), wxTRANSLATE("by Address"), Person::Address},
    {wxTRANSLATE("City"), wxTRANSLATE("by City"), Person::City},
    {wxTRANSLATE("Country"), wxTRANSLATE("by Country"), Person::Country},
    {nullptr, wxTRANSLATE("by Icon"), Person::FieldCount},
    {wxTRANSLATE("Organisation"), wxTRANSLATE("by Organisation"), Person::FieldCount},
    {wxTRANSLATE("Job Title"), wxTRANSLATE("by Job Title"), Person::FieldCount},
    {wxTRANSLATE("Groups"), wxTRANSLATE("by Groups"), Person::FieldCount},
};

// The text a detail key (10 to 12) shows and sorts by: the organisation with
// its units, the job title, or the groups joined by ", "; empty for a
// contact without details, which costs nothing.
std::string detailKeyText(const Person& person, int key);

// The merge's names of the two values that are not text.
extern const char* const birthdayMergeName;
extern const char* const categoryMergeName;

// Which contacts the find dialog and the birthday viewer list. Contacts
// marked for removal (first name empty) are never listed: a dialog keeps
// them in the store until it closes, and they must not come back to life.
#pragma once

#include "Person.h"
#include "match.h"
#include "progress.h"

#include <wx/string.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the find dialog looks for.
struct FindQuery {
    // The searched fields, in the order of the dialog.
    enum Field {
        First,
        Last,
        HomePhone,
        CellPhone,
        Web,
        Mail,
        Address,
        City,
        Country,
        Organisation,
        Groups,
        FieldCount
    };

    // Each text must match the beginning of the contact's value, as
    // TextPattern matches; an empty text matches any value. A phone text
    // may match its field or any phone number of the details, the e-mail
    // text either of the two addresses or any of the details'; the
    // organisation text its name or one of its units onwards, the groups
    // text any one group.
    wxString text[FieldCount];
    int category = -1;       // -1: any category
    bool exactMarks = false; // letters must carry the marks typed, and none besides

    // Nothing typed and no category chosen. A text of spaces is typed.
    bool isEmpty() const;
};

// The find dialog's label of field `f` (a FindQuery::Field), with its
// mnemonic, translated.
wxString findFieldLabel(int f);

// Tests contacts against one query.
class ContactFinder {
public:
    explicit ContactFinder(const FindQuery& query);
    bool fits(int index) const;

private:
    struct Test {
        FindQuery::Field what;
        Person::Field field;   // FieldCount: none (the organisation, the groups)
        Person::Field orField; // FieldCount: none
        TextPattern pattern;
    };
    static bool matchesDetails(const Test& test, const Person& p);

    std::vector<Test> tests_; // only the fields with a text, in the dialog's order
    int category_;
};

// Calls `found` with each contact that fits `query`, in store order. Over
// more than 100 contacts `progress` (may be null) shows "Searching..." and
// can stop the scan; what was found until then stays found.
void findContacts(const FindQuery& query, ProgressView* progress, const std::function<void(int)>& found);

// Calls `found` with each contact whose birthday falls on `day` of `month`
// (1 to 12) in `year`, whatever year they were born in, in store order.
// In a year without 29 February the contacts born on 29 February are
// listed on 28 February, after those born on that day. Progress as above.
void findBirthdays(int day, int month, int year, ProgressView* progress, const std::function<void(int)>& found);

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
    enum Field { First, Last, HomePhone, CellPhone, Web, Mail, Address, City, Country, FieldCount };

    // Each text must match the beginning of the contact's value, as
    // TextPattern matches; an empty text matches any value. The e-mail
    // text may match either of the contact's two addresses.
    wxString text[FieldCount];
    int category = -1;       // -1: any category
    bool exactMarks = false; // letters must carry the marks typed, and none besides

    // Nothing typed and no category chosen. A text of spaces is typed.
    bool isEmpty() const;
};

// Tests contacts against one query.
class ContactFinder {
public:
    explicit ContactFinder(const FindQuery& query);
    bool fits(int index) const;

private:
    struct Test {
        Person::Field field;
        Person::Field orField; // FieldCount: none
        TextPattern pattern;
    };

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

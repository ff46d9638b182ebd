/*
 * Builds the table of contact fields and answers lookups in it, by field or by position among the
 * searched rows, and makes the text for the list's detail columns. Both lookups walk the rows in
 * table order and return a reference into the table, so row order decides what a position means.
 * The strings are only marked for translation here and stay in the source language until a caller
 * translates them.
 */
#include "fields.h"

#include "details.h"

#include <wx/translation.h>

// The editor spells "E-Mail" and print and the list "E-mail": each place
// keeps the text its translations have.
const ContactField contactFields[contactFieldCount] = {
    {Person::Fname, wxTRANSLATE("&First Name:"), wxTRANSLATE("First Name:"), wxTRANSLATE("First Name"), 0, true,
     "First Name"},
    {Person::Lname, wxTRANSLATE("&Last Name:"), wxTRANSLATE("Last Name:"), wxTRANSLATE("Last Name"), -1, true,
     "Last Name"},
    {Person::Hphone, wxTRANSLATE("&Home Phone:"), wxTRANSLATE("Home Phone:"), wxTRANSLATE("Home Phone"), 1, true,
     "Home Phone"},
    {Person::Cphone, wxTRANSLATE("Cell &Phone:"), wxTRANSLATE("Cell Phone:"), wxTRANSLATE("Cell Phone"), 2, true,
     "Mobile Phone"},
    {Person::Web, wxTRANSLATE("&Web Page:"), wxTRANSLATE("Web Page:"), wxTRANSLATE("Web Page"), 3, true, "Web Page"},
    {Person::Mail, wxTRANSLATE("&E-Mail:"), wxTRANSLATE("E-mail:"), wxTRANSLATE("E-Mail"), 4, true, "E-mail Address"},
    {Person::Amail, wxTRANSLATE("&Alternate E-Mail:"), "", wxTRANSLATE("Alternate E-Mail"), 5, false,
     "E-mail 2 Address"},
    {Person::Address, wxTRANSLATE("A&ddress:"), wxTRANSLATE("Address:"), wxTRANSLATE("Address"), 6, true, "Home Street"},
    {Person::City, wxTRANSLATE("Ci&ty:"), wxTRANSLATE("City:"), wxTRANSLATE("City"), 7, true, "Home City"},
    {Person::Country, wxTRANSLATE("Count&ry:"), wxTRANSLATE("Country:"), wxTRANSLATE("Country"), 8, true,
     "Home Country"},
    {Person::Notes, wxTRANSLATE("&Notes:"), wxTRANSLATE("Notes:"), wxTRANSLATE("Notes"), -1, false, "Notes"},
};

const ContactField& contactField(Person::Field field)
{
    for (const ContactField& f : contactFields)
        if (f.field == field)
            return f;
    // A field without a row, such as Person::FieldCount, gets the first name's row, so the
    // reference is valid for any argument.
    return contactFields[0];
}

const ContactField& searchedField(int k)
{
    // k drops only on searched rows, because && skips the decrement on the others. For k = 6 the
    // alternate e-mail's row is passed over and Address is returned.
    for (const ContactField& f : contactFields)
        if (f.searched && k-- == 0)
            return f;
    return contactFields[0];
}

// These constants are visible to other files only because fields.h declares them extern; a const
// at namespace scope is otherwise local to its file.
const char* const birthdayMergeName = wxTRANSLATE("Birthday");
const char* const categoryMergeName = wxTRANSLATE("Category");

std::string detailKeyText(const Person& person, int key)
{
    if (!person.details())
        return {};
    const ContactDetails& details = *person.details();
    switch (key) {
    case organisationSortKey:
        return details.organisation();
    case jobTitleSortKey:
        return details.jobTitle();
    case groupsSortKey: {
        std::string text;
        // The separator goes in only once text holds something: groups "A" and "B" give "A, B", a
        // single group stands alone.
        for (const std::string& group : details.groups())
            text += (text.empty() ? "" : ", ") + group;
        return text;
    }
    }
    return {};
}

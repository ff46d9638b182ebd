#include "fields.h"

#include <wx/translation.h>

// The editor spells "E-Mail" and print and the list "E-mail": each place
// keeps the text its translations have.
const ContactField contactFields[contactFieldCount] = {
    {Person::Fname, wxTRANSLATE("First Name:"), wxTRANSLATE("First Name:"), wxTRANSLATE("First Name"), 0, true},
    {Person::Lname, wxTRANSLATE("Last Name:"), wxTRANSLATE("Last Name:"), wxTRANSLATE("Last Name"), -1, true},
    {Person::Hphone, wxTRANSLATE("Home Phone:"), wxTRANSLATE("Home Phone:"), wxTRANSLATE("Home Phone"), 1, true},
    {Person::Cphone, wxTRANSLATE("Cell Phone:"), wxTRANSLATE("Cell Phone:"), wxTRANSLATE("Cell Phone"), 2, true},
    {Person::Web, wxTRANSLATE("Web Page:"), wxTRANSLATE("Web Page:"), wxTRANSLATE("Web Page"), 3, true},
    {Person::Mail, wxTRANSLATE("E-Mail:"), wxTRANSLATE("E-mail:"), wxTRANSLATE("E-Mail"), 4, true},
    {Person::Amail, wxTRANSLATE("Alternate E-Mail:"), "", wxTRANSLATE("Alternate E-Mail"), 5, false},
    {Person::Address, wxTRANSLATE("Address:"), wxTRANSLATE("Address:"), wxTRANSLATE("Address"), 6, true},
    {Person::City, wxTRANSLATE("City:"), wxTRANSLATE("City:"), wxTRANSLATE("City"), 7, true},
    {Person::Country, wxTRANSLATE("Country:"), wxTRANSLATE("Country:"), wxTRANSLATE("Country"), 8, true},
    {Person::Notes, wxTRANSLATE("Notes:"), wxTRANSLATE("Notes:"), wxTRANSLATE("Notes"), -1, false},
};

const ContactField& contactField(Person::Field field)
{
    for (const ContactField& f : contactFields)
        if (f.field == field)
            return f;
    return contactFields[0];
}

const ContactField& searchedField(int k)
{
    for (const ContactField& f : contactFields)
        if (f.searched && k-- == 0)
            return f;
    return contactFields[0];
}

const char* const birthdayMergeName = wxTRANSLATE("Birthday");
const char* const categoryMergeName = wxTRANSLATE("Category");

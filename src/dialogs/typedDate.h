// Birthdays as people type them: in the order of the user's dates (8.3.1985,
// 3/8/85, 08/03/1985), with a month's name ("8 March"), or without a year.
#pragma once

#include <wx/string.h>

struct TypedDate {
    int day = 0;
    int month = 0; // 1 to 12
    int year = 0;  // 0: none given
};

// The user's form of a date, as the C library gives it for the time locale
// ("%d.%m.%Y", "%m/%d/%y"); tests set one of their own (empty: the user's again).
wxString userDateFormat();
void setUserDateFormat(const wxString& format);

// The date in the user's order with a four-digit year; without a year, the
// day and the month's name ("8 March").
wxString formatTypedDate(const TypedDate& date);
// Reads a typed date; false when it is none (29 February is one without a
// year, and in leap years).
bool parseTypedDate(const wxString& text, TypedDate& date);

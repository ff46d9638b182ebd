// Handing addresses to the desktop: the user's browser for web pages, the
// mail program for "mailto:" addresses.
#pragma once

#include <wx/string.h>

// Asks the desktop to open `address` with its default program, passing it
// as one argument (never through a shell). False when no program could be
// started for it.
bool openOnDesktop(const wxString& address);

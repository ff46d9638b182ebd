// The e-mail address check of the contact editor.
#pragma once

#include <wx/string.h>

// Whether `address` has the form local-part@domain: the local part may hold
// quoted sections ("..."), the domain at least one full stop; no control
// characters, spaces or characters outside ASCII anywhere, and none of
// ( ) < > @ , ; : \ " [ ] outside quotes.
bool mail_isValid(wxString address);

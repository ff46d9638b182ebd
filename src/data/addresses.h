// The addresses handed to the desktop for a contact's web page and e-mail.
#pragma once

#include <wx/string.h>

// The address that opens a contact's web page: addresses that start with
// "http://" or "https://" (in any letter case) open as they are; any other
// text is taken as a web address and gets "http://" in front, so a web page
// never opens anything but the web (no "file:", no program handlers).
wxString webPageAddress(const wxString& page);

// The "mailto:" address of a new message to `address`. Everything but
// letters, digits and the characters an address needs (@ . _ + -) is
// percent-encoded as UTF-8, so that the mail program receives one address
// and nothing else: no further headers, recipients or attachments.
wxString mailtoAddress(const wxString& address);

// Contacts on the system clipboard, under the format "dorvane" that every
// running copy of the program registers, so that copies exchange contacts.
#pragma once

#include <string>

// Whether the clipboard offers contacts now.
bool clipboardHasContacts();
// Replaces what the clipboard holds with the payload. False when the
// clipboard could not be opened (another program holds it).
bool putContactsOnClipboard(const std::string& payload);
// The payload the clipboard offers; false when it offers no contacts or
// could not be opened.
bool takeContactsFromClipboard(std::string& payload);
// Hands contacts this program copied to the desktop's clipboard manager,
// where there is one, so that they outlive the program. Call before exit.
void keepClipboardAfterExit();

// Contacts on the system clipboard, under the format "dorvane" that every
// running copy of the program registers, so that copies exchange contacts.
#pragma once

#include <string>

// Whether the clipboard offers contacts now. Never waits for another
// program: for a clipboard another program owns, this is its last answer,
// asked again in the background whenever the clipboard changes hands.
bool clipboardHasContacts();
// Replaces what the clipboard holds with the payload. False when the
// clipboard could not be opened (another program holds it).
bool putContactsOnClipboard(const std::string& payload);

enum class ClipboardRead {
    Contacts,   // the payload is read
    NoContacts, // the clipboard offers none
    NoAnswer,   // the program that owns the clipboard did not answer in time
};
// The payload the clipboard offers. Waits a second at most for the
// clipboard's owner to answer, and as long as a large transfer goes on.
ClipboardRead takeContactsFromClipboard(std::string& payload);
// Hands contacts this program copied to the desktop's clipboard manager,
// where there is one, so that they outlive the program. Call before exit.
void keepClipboardAfterExit();

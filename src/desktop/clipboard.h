// Contacts on the system clipboard, under the format "dorvane" that every
// running copy of the program registers, so that copies exchange contacts.
#pragma once

#include <string>

// Whether the clipboard offers contacts now, ours or another program's
// vCard. Never waits for another program: for a clipboard another program
// owns, this is its last answer, asked again in the background whenever the
// clipboard changes hands.
bool clipboardHasContacts();
// Whether, by the same last answer, another program offers contacts only
// as a vCard, so that a paste asks for that alone.
bool clipboardOffersOnlyCards();

// What a copy offers, all at once: the contacts for copies of the program
// and, where not empty, the same contacts for other programs.
struct ClipboardOffer {
    std::string payload; // the contacts in our own form
    std::string vcard;   // offered as text/vcard
    std::string text;    // offered as plain text, UTF-8
};
// Replaces what the clipboard holds with the offer. False when the
// clipboard could not be opened (another program holds it).
bool putOnClipboard(const ClipboardOffer& offer);
// The same with the payload alone.
bool putContactsOnClipboard(const std::string& payload);

enum class ClipboardRead {
    Contacts,   // the payload is read
    NoContacts, // the clipboard offers none
    NoAnswer,   // the program that owns the clipboard did not answer in time
};
// The payload the clipboard offers. Waits a second at most for the
// clipboard's owner to answer, and as long as a large transfer goes on.
ClipboardRead takeContactsFromClipboard(std::string& payload);
// The vCard another program offers (text/vcard), read the same way;
// Contacts when `cards` holds it.
ClipboardRead takeCardsFromClipboard(std::string& cards);
// Hands contacts this program copied to the desktop's clipboard manager,
// where there is one, so that they outlive the program. Call before exit.
void keepClipboardAfterExit();

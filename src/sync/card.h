// A card as a server holds it, kept whole: its properties in order, each
// with the text lines it was read from, so that a card written back with a
// few properties changed leaves every other line byte for byte. Phones and
// web address books put much into a card that a contact here has no place
// for (photos, further numbers and addresses, labels, their own X-
// properties); none of it may be lost when a contact is edited here. Lines
// are split, joined and folded by the import's own line syntax
// (vcardline.h), so that both always see the same properties.
#pragma once

#include "Person.h"
#include "details.h"

#include <string>
#include <string_view>
#include <vector>

struct CardProperty {
    std::string lines;  // as read: folded lines and their line ends included
    std::string group;  // "item1" of "item1.TEL"; empty for none
    std::string name;   // as written; empty for a line that is no property
    std::string params; // from the first ";" up to the ":", as written
    std::string value;  // unfolded, escapes as written
    bool changed = false;

    bool is(std::string_view upperName) const;
    // The value as text: quoted-printable decoded, escapes undone (version
    // 2.1 escapes only ";"). A charset other than UTF-8 is left as it is.
    std::string text(bool version21 = false) const;
    // The parts of a structured value between unescaped `separator`s
    // (";" of N and ADR, "," of CATEGORIES), each as text.
    std::vector<std::string> parts(char separator, bool version21 = false) const;
    // The physical lines of a changed property: CRLF, folded at 75 bytes.
    void rebuild();
};

class ServerCard {
public:
    // Takes any text; what is no property is kept as it is.
    explicit ServerCard(std::string_view text);
    std::string text() const;

    std::vector<CardProperty> props;

    // The card's version: 4 for 4.0, 3 otherwise.
    int version() const;
    std::string uid() const;
    // Index of the first property named so, or -1.
    int find(std::string_view upperName) const;
    // Where a new property goes: before the card's END. Returns its place.
    size_t insert(CardProperty prop);
};

// The card's properties that the fields of `fields` (what the reader made of
// the card) do not own, as the contact's details: every property but the
// fields' own (names, two phones, two e-mail addresses, web page, one
// address, birthday, notes, the icon's category and the labels of those),
// and but the card's frame and UID. The CATEGORIES value the icon was read
// from is not among the groups.
ContactDetails detailsOfCard(const ServerCard& card, const Person& fields);
// A server's card read as a contact with its details, and its UID where
// asked; false when it holds no card with anything in it.
bool contactOfServerCard(std::string_view text, Person& out, std::string* uid = nullptr);

// The server's card with the properties this program owns (names, the two
// phone numbers, the two e-mail addresses, web page, street, city and
// country of one address, birthday, notes, the icon's category) set to
// `local`'s, where they differ from what the card says now; and its details
// property by property: each that differs from what the card says now is
// written again in its place, one gone is removed, one new added. Everything
// else stays as read, byte for byte.
std::string mergeOwned(std::string_view serverText, const Person& local);

// A new card for a contact, with `uid`, and its details.
std::string newCard(const Person& local, std::string_view uid, int version = 3);

// Whether two contacts hold the same values, as far as a card carries them:
// a birthday's date counts only with its flag on; the details count, but for
// the fields' origins and a UID.
bool sameContact(const Person& a, const Person& b);
// The details sameContact() counts, as the sync state remembers them: in a
// form that tells any two sets apart; empty for none.
std::string detailsKey(const Person& p);
// The details back from their key; false for a damaged key.
bool detailsOfKey(std::string_view key, ContactDetails& out);
// The contact with only what a card carries of it.
Person asCardCarries(const Person& p);
// A key of the contact's content: equal for contacts sameContact() finds the same.
std::string contentKey(const Person& p);
// The key of the contact as the card written for it reads back: a detail
// may be read into a free field (a number, when the phone fields are empty).
std::string contentKeyAsSent(const Person& p);

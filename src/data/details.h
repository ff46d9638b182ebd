// A contact's details: every value beyond its fourteen fields, each kept as
// the property of a card it is (a third phone, a work e-mail, the
// organisation, a photo, the groups, a vendor's X- property, ...), so that
// nothing a card brought in is dropped and everything can be written back as
// it was read.
//
// A detail is one property in the form vCard 3.0 and 4.0 write it, unfolded:
// its group, its name, its parameters and its value. The value is UTF-8 with
// the escapes of those versions ("\\", "\n", "\,", "\;"), its components
// separated by ";" and list items by ","; binary values are base64, as
// "ENCODING=b" (3.0) or a "data:" address (4.0) carries them. The readers turn
// what older versions write (quoted-printable, 8-bit charsets, 2.1's bare
// type words) into this form, so every user of a detail meets one form.
//
// A detail may also be the origin of a field: the property a field's value
// was read from (the home phone read from "item2.TEL;TYPE=WORK"). It keeps
// that property's group and parameters, and, for a property of parts (N,
// ADR), its parts as read; its value is written back as read while the
// field(s) still hold what was read from it, and the field's value wins once
// the user changed it.
#pragma once

#include "Person.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Detail {
    std::string group; // "item1" of "item1.TEL"; empty for none
    std::string name;  // the property's name in upper case: "TEL", "X-ABLABEL"
    // Each parameter once, its name in upper case, its value as written
    // without quotes around it: {"TYPE", "work,voice"}, {"PREF", "1"}.
    std::vector<std::pair<std::string, std::string>> params;
    std::string value; // escaped as above
    // The field this property was read into (a Person::Field, or one of the
    // two below); noField for a detail of its own.
    int field = noField;
    static constexpr int noField = -1;
    static constexpr int birthdayField = Person::FieldCount;     // BDAY
    static constexpr int categoryField = Person::FieldCount + 1; // the category among CATEGORIES

    bool isField() const { return field != noField; }

    // The parameter's value; empty when the property has none of that name.
    std::string_view param(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // Replaces the parameter's value, adding the parameter where it is missing.
    void setParam(std::string_view name, std::string_view value);
    void removeParam(std::string_view name);
    // Whether TYPE names `type` (case aside) among its comma-separated words.
    bool hasType(std::string_view type) const;
    // Whether the property is marked as preferred (PREF, or TYPE=pref).
    bool preferred() const;

    // The value as text, its escapes undone (a value of one part).
    std::string text() const;
    void setText(std::string_view text);
    // The value's parts between unescaped ";", each with its escapes undone.
    std::vector<std::string> parts() const;
    void setParts(const std::vector<std::string>& parts);
    // The list items between unescaped "," (CATEGORIES, NICKNAME), each unescaped.
    std::vector<std::string> listItems() const;
    void setListItems(const std::vector<std::string>& items);

    bool operator==(const Detail& other) const;
    bool operator!=(const Detail& other) const { return !(*this == other); }
};

// What a detail holds, as the windows show and edit it.
enum class DetailKind {
    Phone,        // TEL
    Mail,         // EMAIL
    Address,      // ADR
    Web,          // URL
    Messaging,    // IMPP and the older X-JABBER, X-AIM, X-SKYPE, ...
    Organisation, // ORG: the organisation and its units
    JobTitle,     // TITLE
    Role,         // ROLE
    Nickname,     // NICKNAME
    Photo,        // PHOTO
    Date,         // ANNIVERSARY, X-ANNIVERSARY, X-ABDATE, a second BDAY, ...
    Related,      // RELATED, X-ABRELATEDNAMES, X-SPOUSE, X-MANAGER, ...
    Groups,       // CATEGORIES (the groups beside the category)
    OtherName,    // a second N, SORT-AS, X-PHONETIC-FIRST-NAME, ...
    Label,        // X-ABLABEL: the label of the other properties of its group
    Other,        // everything else, kept as read (UID, KEY, GEO, X-..., ...)
};

// The kind of a property by its name (upper case).
DetailKind detailKind(std::string_view name);

// The parts of a postal address in ADR's order.
enum DetailAddressPart {
    AdrPoBox,
    AdrExtended,
    AdrStreet,
    AdrLocality,
    AdrRegion,
    AdrPostalCode,
    AdrCountry,
    AdrPartCount
};

class ContactDetails {
public:
    std::vector<Detail> items;

    bool empty() const { return items.empty(); }
    bool operator==(const ContactDetails& other) const { return items == other.items; }
    bool operator!=(const ContactDetails& other) const { return !(*this == other); }

    // The label of a detail as a person reads it: the X-ABLABEL of its group
    // (Apple's "_$!<HomeFAX>!$_" made "HomeFAX"), else an X-LABEL or LABEL
    // parameter, else its TYPE words other than "pref" and "voice", joined
    // by ", "; empty when it has none.
    std::string labelOf(const Detail& detail) const;
    // Sets the label of `detail`, one of `items` (which may move): a TYPE word where `label` is one (home, work, cell,
    // fax, pager, other, ...), otherwise an X-ABLABEL in a group of the
    // detail's own (made when it has none).
    void setLabel(Detail& detail, std::string_view label);

    // The first detail of the kind that is not a field's origin; nullptr when none.
    const Detail* first(DetailKind kind) const;
    // The origin of a field (a Person::Field or Detail::birthdayField, ...); nullptr when none was kept.
    const Detail* origin(int field) const;

    // The organisation's name and units joined by ", "; empty when none.
    std::string organisation() const;
    std::string jobTitle() const;
    // The groups (CATEGORIES) in the order read, without repeats.
    std::vector<std::string> groups() const;
    // Replaces the groups; an empty list removes them.
    void setGroups(const std::vector<std::string>& groups);
};

// The contact's details; an empty set when it has none.
const ContactDetails& detailsOf(const Person& person);

// Every phone number of a contact: its two phone fields, then its phone details.
template <class Each> void forEachPhone(const Person& person, Each each)
{
    for (const Person::Field f : {Person::Hphone, Person::Cphone})
        if (!person.text(f).empty())
            each(person.text(f));
    for (const Detail& d : detailsOf(person).items)
        if (!d.isField() && detailKind(d.name) == DetailKind::Phone) {
            const std::string number = d.text();
            if (!number.empty())
                each(std::string_view(number));
        }
}

// Every e-mail address of a contact: its two e-mail fields, then its e-mail details.
template <class Each> void forEachMail(const Person& person, Each each)
{
    for (const Person::Field f : {Person::Mail, Person::Amail})
        if (!person.text(f).empty())
            each(person.text(f));
    for (const Detail& d : detailsOf(person).items)
        if (!d.isField() && detailKind(d.name) == DetailKind::Mail) {
            const std::string address = d.text();
            if (!address.empty())
                each(std::string_view(address));
        }
}

// The details of the contact at `index` (an empty set when none).
const ContactDetails& People_getDetails(int index);
// Replaces the contact's details; an empty set frees them.
void People_setDetails(int index, ContactDetails details);

// Base64 as cards carry photos and keys. Decoding skips white space and
// stops at the first byte of no base64; returns false when it found one.
std::string encodeBase64(std::string_view bytes);
bool decodeBase64(std::string_view text, std::string& bytes);

// The escapes of a detail's value, for those who build one part by part.
std::string escapeDetailText(std::string_view text);
std::string unescapeDetailText(std::string_view value);

// The bytes of a binary value held in the card (base64, or a "data:"
// address); false for a value that is an address elsewhere or no base64.
bool detailBytes(const Detail& detail, std::string& bytes);

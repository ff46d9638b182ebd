// One contact as the readers of the exchange formats put it together: a
// reader hands over each value it reads as what it is (a name, a typed phone
// number, a part of an address, a value with no place of its own), and
// finish() decides where each goes, the same for every format.
#pragma once

#include "draft.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parts of a postal address, in the order vCard gives them.
enum AddressPart { PoBox, ExtendedAddress, StreetAddress, Locality, Region, PostalCode, CountryName, AddressParts };

// A list whose items keep their buffers from one contact to the next.
template <class T> class Pool {
public:
    void clear() { size_ = 0; }
    T& add()
    {
        if (size_ == items_.size())
            items_.emplace_back();
        return items_[size_++];
    }
    void pop() { --size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](size_t i) const { return items_[i]; }
    T& operator[](size_t i) { return items_[i]; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + size_; }

private:
    std::vector<T> items_;
    size_t size_ = 0;
};

class ContactBuilder {
public:
    explicit ContactBuilder(ImportLog& log) : log_(log) {}

    // Starts the next contact; the buffers are kept.
    void reset();

    // Values come as views, which are copied, or as strings the reader is
    // done with, which are moved in: buffers then change hands rather than
    // being filled twice.
    void given(std::string_view name) { given_.assign(name.data(), name.size()); }
    void given(std::string&& name) { given_ = std::move(name); }
    void middle(std::string_view name) { middle_.assign(name.data(), name.size()); }
    void middle(std::string&& name) { middle_ = std::move(name); }
    void family(std::string_view name) { family_.assign(name.data(), name.size()); }
    void family(std::string&& name) { family_ = std::move(name); }
    // The whole name, which names the contact when the file gives no parts.
    void fullName(std::string_view name) { full_.assign(name.data(), name.size()); }
    void fullName(std::string&& name) { full_ = std::move(name); }
    // The organisation, kept as a detail with its units; it also names a
    // contact that has no name of its own.
    void organisation(std::string_view name) { org_.assign(name.data(), name.size()); }
    void organisation(std::string&& name) { org_ = std::move(name); }
    // A unit of the organisation (a department), after its name.
    void organisationUnit(std::string_view unit) { orgUnits_.add().assign(unit.data(), unit.size()); }

    // The properties that the values above were read from, where they say
    // more than the values do (a group, parameters, parts that no field
    // keeps): each becomes the origin of the field its value goes to, or a
    // detail of its own when the value finds no field.
    void nameFrom(Detail&& property) { nameOrigin_ = std::move(property); }
    void fullNameFrom(Detail&& property) { fullOrigin_ = std::move(property); }
    void organisationFrom(Detail&& property) { orgOrigin_ = std::move(property); }
    void categoriesFrom(Detail&& property) { groupsOrigin_ = std::move(property); }

    // `label`: the file's own word for the number, for its detail when it
    // finds no field. Spaces around numbers and addresses are dropped.
    // `origin` (phone, mail, web, address, birthday): the property read, where
    // it says more than the value and its types, which is moved from; null otherwise.
    void phone(unsigned types, std::string_view number, std::string_view label = {}, Detail* origin = nullptr);
    void phone(unsigned types, std::string&& number, std::string_view label = {}, Detail* origin = nullptr);
    // Gives the phone number added as the `index`th (from 0) the types and
    // the word of a label that the file gives apart from it.
    void labelPhone(size_t index, std::string_view label);
    size_t phones() const { return phones_.size(); }
    void mail(unsigned types, std::string_view address, Detail* origin = nullptr);
    void mail(unsigned types, std::string&& address, Detail* origin = nullptr);
    void web(std::string_view address, Detail* origin = nullptr);
    void web(std::string&& address, Detail* origin = nullptr);
    // A new address, whose parts (AddressPart) the reader fills at once:
    // the next address may move them.
    std::string* address(unsigned types, Detail* origin = nullptr);

    // A birthday as text; false for one that is no date, or a second one,
    // which becomes a detail with an origin, else goes to the notes under
    // `label` (with no label, the reader keeps it itself).
    bool birthday(std::string_view text, std::string_view label, DateOrder order = DateOrder::MonthFirst,
                  bool yearless = false, Detail* origin = nullptr);
    // A birthday in numbers (0 or less: not given; no year: a birthday without one).
    void birthday(int day, int month, int year, std::string_view label);
    bool hasBirthday() const { return hasBirthday_; }
    // A category name, or else a group of the contact. `asRead`: a card's
    // own value, kept whatever it is; otherwise the groups that web address
    // books give every contact are passed over.
    void category(std::string_view name, bool asRead = false);
    void note(std::string_view text);

    // A property that goes to the contact's details as it is (details.h form).
    void detail(Detail&& d) { details_.items.push_back(std::move(d)); }
    ContactDetails& details() { return details_; }

    // A value of text with no place in a contact: kept in the notes as a
    // line "label: value", and counted.
    void leftover(std::string_view label, std::string_view value);
    // A value that is no text (a photo, a key, a sound) or that only
    // describes another program's record: counted, never kept.
    void dropped(long long values = 1) { log_.leftOut += values; }

    // The contact with every placement rule applied: names (a first name
    // always), phones and e-mail addresses by their types, the first web
    // address and the home address, what has no field in the details, and
    // what a reader gave as text of no place in the notes; no "|" or control
    // characters in the fields. False when the contact holds nothing at all.
    // The values move into the draft: reset() before the next contact.
    bool finish(ContactDraft& draft);

private:
    struct Value {
        unsigned types;
        std::string text;
        std::string label;
        Detail origin; // empty name: none
    };
    struct Address {
        unsigned types;
        std::string parts[AddressParts];
        Detail origin;
    };

    // Makes `value` fit for the store, without spaces at its ends; false when nothing is left.
    bool keep(std::string& value);
    // Keeps the value last added to `values` as one of `types`, or drops it when nothing is left of it.
    void keepLast(Pool<Value>& values, unsigned types, std::string_view label, Detail* origin);
    // Where a value went: its origin (or one made from its types where they
    // say what the field's writer would not) marks the field; a value that
    // found no field becomes a detail.
    void placed(Value& v, int field, const char* name, unsigned fieldTypes);
    void unplaced(Value& v, const char* name);
    // A group name ("item3") that no detail of the contact uses yet.
    std::string freeGroup();
    void placeNames(ContactDraft& d);
    void placeCategories();
    void placePhones(ContactDraft& d);
    void placeMails(ContactDraft& d);
    void placeAddress(ContactDraft& d);

    ImportLog& log_;
    std::string given_, middle_, family_, full_, org_, notes_, kept_;
    Pool<Value> phones_, mails_, webs_, birthdays_;
    Pool<std::string> orgUnits_, groups_;
    Pool<Address> addresses_;
    Detail nameOrigin_, fullOrigin_, orgOrigin_, groupsOrigin_, categoryOrigin_;
    ContactDetails details_;
    // Details made as the contact is finished, which go before those the reader gave.
    ContactDetails made_;
    std::set<std::string> groupsUsed_;
    bool groupsKnown_ = false;
    int nextGroup_ = 1;
    bool bar_ = false; // a "|" was replaced in a value kept apart
    bool hasBirthday_ = false;
    int day_ = 0, month_ = 0, year_ = 0;
    int icon_ = -1;
};

// The types that a label names: "Mobile", "Home Fax", "work", and the labels
// Apple's programs give ("homeFax", "_$!<HomeFAX>!$_", "iPhone").
unsigned typesOfLabel(std::string_view label);

// Lower-case letters and digits only, for names as files spell them:
// "E-mail 2 Address" -> "email2address", "Straße" -> "straße".
std::string normaliseName(std::string_view name);

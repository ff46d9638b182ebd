// The sort keys of the contact store (fields.h), each with an ascending and a
// descending comparator. Text keys compare as unsigned bytes of UTF-8, which
// is the order of the characters' code points: case-sensitive, a shorter key
// before a longer one that begins with it.
#pragma once

#include "Person.h"

#include <cstdint>
#include <string_view>
#include <vector>

// People_sort, telling where it took each record from: `from[i]` is the
// position before the sort of the record now at position i.
void People_sortMoves(int index, bool ascending, std::vector<uint32_t>& from);

// Three-way comparison of a1 + a2 with b1 + b2, without joining them.
int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2);

template <Person::Field F, bool Ascending> struct TextOrder {
    bool operator()(const Person* a, const Person* b) const
    {
        return Ascending ? a->text(F) < b->text(F) : b->text(F) < a->text(F);
    }
};

// Name key: last name immediately followed by first name.
template <bool Ascending> struct NameOrder {
    bool operator()(const Person* a, const Person* b) const
    {
        const int c = compareJoined(a->text(Person::Lname), a->text(Person::Fname), b->text(Person::Lname),
                                    b->text(Person::Fname));
        return Ascending ? c < 0 : c > 0;
    }
};

template <bool Ascending> struct IconOrder {
    bool operator()(const Person* a, const Person* b) const
    {
        return Ascending ? a->icon < b->icon : a->icon > b->icon;
    }
};

using Aname = NameOrder<true>;
using Dname = NameOrder<false>;
using Ahphone = TextOrder<Person::Hphone, true>;
using Dhphone = TextOrder<Person::Hphone, false>;
using Acphone = TextOrder<Person::Cphone, true>;
using Dcphone = TextOrder<Person::Cphone, false>;
using Aweb = TextOrder<Person::Web, true>;
using Dweb = TextOrder<Person::Web, false>;
using Amail = TextOrder<Person::Mail, true>;
using Dmail = TextOrder<Person::Mail, false>;
using Aamail = TextOrder<Person::Amail, true>;
using Damail = TextOrder<Person::Amail, false>;
using Aaddress = TextOrder<Person::Address, true>;
using Daddress = TextOrder<Person::Address, false>;
using Acity = TextOrder<Person::City, true>;
using Dcity = TextOrder<Person::City, false>;
using Acountry = TextOrder<Person::Country, true>;
using Dcountry = TextOrder<Person::Country, false>;
using Aicon = IconOrder<true>;
using Dicon = IconOrder<false>;

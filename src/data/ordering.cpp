#include "ordering.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The first eight bytes of a key, big-endian and padded with zeros, so that
// most comparisons during a sort are one integer comparison on data held
// next to the record pointer. Equal prefixes fall back to the full key.
uint64_t prefixOf(std::string_view first, std::string_view second = {})
{
    unsigned char bytes[8] = {};
    // copy() rather than memcpy: the key of a field never set is a view with
    // no data pointer at all, which memcpy must not be handed even for 0 bytes.
    const size_t n = first.copy(reinterpret_cast<char*>(bytes), sizeof bytes);
    second.copy(reinterpret_cast<char*>(bytes) + n, sizeof bytes - n);
    uint64_t prefix = 0;
    for (unsigned char b : bytes)
        prefix = (prefix << 8) | b;
    return prefix;
}

struct Keyed {
    uint64_t prefix;
    Person* person;
};

template <class Order> void sortBy(Order order, bool ascending, uint64_t (*prefix)(const Person*))
{
    auto& records = People.records;
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (Person* p : records)
        keyed.push_back({prefix(p), p});
    // Stable, so that contacts with equal keys keep their order: a file
    // opened and saved again without changes comes out byte for byte the same.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix)
            return ascending ? a.prefix < b.prefix : a.prefix > b.prefix;
        return order(a.person, b.person);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        records[i] = keyed[i].person;
}

template <Person::Field F> uint64_t textPrefix(const Person* p) { return prefixOf(p->text(F)); }

uint64_t namePrefix(const Person* p) { return prefixOf(p->text(Person::Lname), p->text(Person::Fname)); }

uint64_t iconPrefix(const Person* p)
{
    return static_cast<uint64_t>(static_cast<int64_t>(p->icon) + INT64_C(0x80000000));
}

template <Person::Field F> void sortText(bool ascending)
{
    if (ascending)
        sortBy(TextOrder<F, true>(), true, textPrefix<F>);
    else
        sortBy(TextOrder<F, false>(), false, textPrefix<F>);
}

} // namespace

int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2)
{
    bool aSecond = false, bSecond = false;
    std::string_view a = a1, b = b1;
    for (;;) {
        if (a.empty() && !aSecond) {
            a = a2;
            aSecond = true;
            continue;
        }
        if (b.empty() && !bSecond) {
            b = b2;
            bSecond = true;
            continue;
        }
        if (a.empty() || b.empty())
            return static_cast<int>(!a.empty()) - static_cast<int>(!b.empty());
        const size_t n = std::min(a.size(), b.size());
        if (const int c = std::memcmp(a.data(), b.data(), n))
            return c;
        a.remove_prefix(n);
        b.remove_prefix(n);
    }
}

void People_sort(int index, bool ascending)
{
    if (index >= 0 && index <= 9) {
        switch (index) {
        case 0:
            if (ascending)
                sortBy(Aname(), true, namePrefix);
            else
                sortBy(Dname(), false, namePrefix);
            break;
        case 1:
            sortText<Person::Hphone>(ascending);
            break;
        case 2:
            sortText<Person::Cphone>(ascending);
            break;
        case 3:
            sortText<Person::Web>(ascending);
            break;
        case 4:
            sortText<Person::Mail>(ascending);
            break;
        case 5:
            sortText<Person::Amail>(ascending);
            break;
        case 6:
            sortText<Person::Address>(ascending);
            break;
        case 7:
            sortText<Person::City>(ascending);
            break;
        case 8:
            sortText<Person::Country>(ascending);
            break;
        case 9:
            if (ascending)
                sortBy(Aicon(), true, iconPrefix);
            else
                sortBy(Dicon(), false, iconPrefix);
            break;
        }
        People_setSort(index);
        People_setAsc(ascending);
    }
    People_markModified();
}

#include "ordering.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A contact's sort key as one or two runs of bytes (the name key is last
// name then first name).
struct Key {
    std::string_view first, second;
    size_t size() const { return first.size() + second.size(); }
    unsigned char at(size_t i) const
    {
        return static_cast<unsigned char>(i < first.size() ? first[i] : second[i - first.size()]);
    }
};

// A key's leading bytes as two integers held next to the record pointer, so
// that nearly every comparison of a sort is an integer comparison. Bytes
// that every non-empty key of the column begins with ("+47 ", "https://www.")
// decide nothing and are skipped; then come 15 bytes, big-endian and padded
// with zeros, and a last byte: 0 for an empty key, else 1 + the length of
// the rest up to 16. Compared as integers this orders keys exactly as their
// bytes do, and a key whose rest fits in 15 bytes is compared completely:
// only two longer keys that agree in those bytes need the full key.
struct Prefix {
    uint64_t high = 0, low = 0;
};

const size_t prefixBytes = 15;
const uint64_t completeBelow = 1 + prefixBytes + 1; // last bytes up to 16: the whole key is in the prefix

Prefix prefixOf(Key key, size_t skip)
{
    Prefix prefix;
    const size_t size = key.size();
    if (size == 0)
        return prefix;
    unsigned char bytes[prefixBytes + 1] = {};
    const size_t skipFirst = std::min(skip, key.first.size());
    key.first.remove_prefix(skipFirst);
    key.second.remove_prefix(std::min(skip - skipFirst, key.second.size()));
    // copy() rather than memcpy: the key of a field never set is a view with
    // no data pointer at all, which memcpy must not be handed even for 0 bytes.
    const size_t n = key.first.copy(reinterpret_cast<char*>(bytes), prefixBytes);
    key.second.copy(reinterpret_cast<char*>(bytes) + n, prefixBytes - n);
    bytes[prefixBytes] = static_cast<unsigned char>(1 + std::min(size - skip, prefixBytes + 1));
    for (size_t i = 0; i < 8; ++i)
        prefix.high = (prefix.high << 8) | bytes[i];
    for (size_t i = 8; i < sizeof bytes; ++i)
        prefix.low = (prefix.low << 8) | bytes[i];
    return prefix;
}

// How many leading bytes every non-empty key shares.
template <class KeyOf> size_t sharedBytes(const std::vector<Person*>& records, KeyOf keyOf)
{
    Key reference;
    size_t shared = 0;
    bool found = false;
    for (const Person* p : records) {
        const Key key = keyOf(p);
        if (key.size() == 0)
            continue;
        if (!found) {
            reference = key;
            shared = key.size();
            found = true;
            continue;
        }
        size_t i = 0;
        const size_t most = std::min(shared, key.size());
        while (i < most && key.at(i) == reference.at(i))
            ++i;
        shared = i;
        if (shared == 0)
            break;
    }
    return shared;
}

// A record's prefix and its position before the sort.
struct Keyed {
    Prefix prefix;
    uint32_t from;
};

// Where the sort being done put each record from (see People_sortMoves);
// nullptr: nobody asked.
std::vector<uint32_t>* movesWanted = nullptr;

template <class Order, class PrefixOf> void sortKeyed(Order order, bool ascending, PrefixOf prefixOf)
{
    auto& records = People.records;
    const std::vector<Person*> before(records);
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        keyed.push_back({prefixOf(records[i]), static_cast<uint32_t>(i)});
    // Stable, so that contacts with equal keys keep their order: a file
    // opened and saved again without changes comes out byte for byte the same.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix.high != b.prefix.high)
            return ascending ? a.prefix.high < b.prefix.high : a.prefix.high > b.prefix.high;
        if (a.prefix.low != b.prefix.low)
            return ascending ? a.prefix.low < b.prefix.low : a.prefix.low > b.prefix.low;
        if ((a.prefix.low & 0xff) < completeBelow)
            return false; // equal keys
        return order(before[a.from], before[b.from]);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        records[i] = before[keyed[i].from];
    if (movesWanted) {
        movesWanted->resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            (*movesWanted)[i] = keyed[i].from;
    }
}

template <class Order, class KeyOf> void sortBy(Order order, bool ascending, KeyOf keyOf)
{
    const size_t skip = sharedBytes(People.records, keyOf);
    sortKeyed(order, ascending, [&](const Person* p) { return prefixOf(keyOf(p), skip); });
}

template <Person::Field F> Key textKey(const Person* p) { return {p->text(F), {}}; }

Key nameKey(const Person* p) { return {p->text(Person::Lname), p->text(Person::Fname)}; }

// A category is a whole key in the prefix's first integer.
template <bool Ascending> void sortIcons()
{
    sortKeyed(IconOrder<Ascending>(), Ascending, [](const Person* p) {
        Prefix prefix;
        prefix.high = static_cast<uint64_t>(static_cast<int64_t>(p->icon) + INT64_C(0x80000000));
        return prefix;
    });
}

template <Person::Field F> void sortText(bool ascending)
{
    if (ascending)
        sortBy(TextOrder<F, true>(), true, textKey<F>);
    else
        sortBy(TextOrder<F, false>(), false, textKey<F>);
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

void People_sortMoves(int index, bool ascending, std::vector<uint32_t>& from)
{
    from.clear();
    movesWanted = &from;
    People_sort(index, ascending);
    movesWanted = nullptr;
    // Keys outside 0 to 9 move nothing.
    if (from.empty())
        for (size_t i = 0; i < People.records.size(); ++i)
            from.push_back(static_cast<uint32_t>(i));
}

void People_sort(int index, bool ascending)
{
    if (index >= 0 && index <= 9) {
        switch (index) {
        case 0:
            if (ascending)
                sortBy(Aname(), true, nameKey);
            else
                sortBy(Dname(), false, nameKey);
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
                sortIcons<true>();
            else
                sortIcons<false>();
            break;
        }
        People_setSort(index);
        People_setAsc(ascending);
    }
    People_markModified();
}

#include "ordering.h"

#include "collation.h"
#include "fields.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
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

// A key's leading bytes as two integers held next to the record's position, so
// that nearly every comparison of a sort is an integer comparison. Bytes
// that every non-empty key of the column begins with ("+47 ", "https://www.")
// decide nothing and are skipped; then come 15 bytes, big-endian and padded
// with zeros, and a last byte: 0 for an empty key, else 1 + the length of
// the rest up to 16. Compared as integers this orders keys exactly as their
// bytes do, and a key whose rest fits in 15 bytes is compared completely:
// only two longer keys that agree in those bytes need the prefix of the
// bytes that follow.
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

// The walks over the records visit them in display order, which after a
// sort is not the order they lie in memory in: each asks for the record
// 16 places ahead and for the key of the record 8 places ahead (`later` and
// `soon`; nullptr past the end), so that they arrive while the records
// between are worked on.
template <class KeyOf> void askAhead(const Person* soon, const Person* later, KeyOf keyOf)
{
    if (later)
        __builtin_prefetch(later);
    if (soon) {
        const Key key = keyOf(soon);
        __builtin_prefetch(key.first.data());
        __builtin_prefetch(key.second.data());
    }
}

// Walks over every record wait mostly for memory: a large store is walked
// on several cores, each a run of places of its own; walk(begin, end) is
// called for each run, the first on this thread.
const size_t placesPerCore = 1 << 15;

template <class Walk> void walkInParts(size_t count, Walk walk)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min<size_t>(std::min<size_t>(cores, 16), count / placesPerCore));
    const size_t perPart = (count + parts - 1) / parts;
    std::vector<std::thread> workers;
    for (size_t part = 1; part < parts; ++part) {
        // Where no thread can be had (too little memory for its stack), the
        // run is walked here: slower, never a sort that ends the program.
        try {
            workers.emplace_back(walk, part * perPart, std::min(count, (part + 1) * perPart));
        } catch (const std::system_error&) {
            walk(part * perPart, std::min(count, (part + 1) * perPart));
        }
    }
    walk(size_t{0}, std::min(count, perPart));
    for (std::thread& worker : workers)
        worker.join();
}

// How many leading bytes every non-empty key shares, of `count` keys that
// keyAt(i) gives; ahead(i) is told each place before its key is asked for.
template <class KeyAt, class Ahead> size_t sharedBytesOf(size_t count, KeyAt keyAt, Ahead ahead)
{
    Key reference;
    size_t shared = 0;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        ahead(i);
        const Key key = keyAt(i);
        if (key.size() == 0)
            continue;
        if (!found) {
            reference = key;
            shared = key.size();
            found = true;
            continue;
        }
        size_t same = 0;
        const size_t most = std::min(shared, key.size());
        while (same < most && key.at(same) == reference.at(same))
            ++same;
        shared = same;
        if (shared == 0)
            break;
    }
    return shared;
}

template <class KeyOf> size_t sharedBytes(const std::vector<Person*>& records, KeyOf keyOf)
{
    // What every key shares is what each shares with the first non-empty
    // one, so the runs compare with it on their own and the least counts.
    const size_t n = records.size();
    size_t first = 0;
    while (first < n && keyOf(records[first]).size() == 0)
        ++first;
    if (first == n)
        return 0;
    const Key reference = keyOf(records[first]);
    std::atomic<size_t> shared{reference.size()};
    walkInParts(n - first, [&](size_t begin, size_t end) {
        size_t most = shared.load(std::memory_order_relaxed);
        for (size_t at = first + begin; at < first + end && most > 0; ++at) {
            askAhead(at + 8 < n ? records[at + 8] : nullptr, at + 16 < n ? records[at + 16] : nullptr, keyOf);
            const Key key = keyOf(records[at]);
            if (key.size() == 0)
                continue;
            size_t same = 0;
            const size_t upTo = std::min(most, key.size());
            while (same < upTo && key.at(same) == reference.at(same))
                ++same;
            most = same;
        }
        size_t known = shared.load();
        while (most < known && !shared.compare_exchange_weak(known, most)) {
        }
    });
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

// Byte `at` (0 to 15) of a prefix, most significant first.
inline unsigned byteOf(const Prefix& prefix, unsigned at)
{
    const uint64_t half = at < 8 ? prefix.high : prefix.low;
    return static_cast<unsigned>(half >> (56 - 8 * (at & 7))) & 0xff;
}

inline bool prefixLess(const Keyed& a, const Keyed& b)
{
    return a.prefix.high != b.prefix.high ? a.prefix.high < b.prefix.high : a.prefix.low < b.prefix.low;
}

// Below this many records a run is put in order by insertion rather than by
// distributing it over 256 buckets.
const size_t insertionBelow = 48;

// Stable sort of the records by prefix, a byte at a time from the most
// significant, starting at byte `at`: each pass deals the records out, in
// their order, into 256 buckets that are then sorted on their own, so most
// records are placed after a few passes over them rather than after as many
// comparisons as the logarithm of their count. The passes deal from `keyed` into
// `other` and back, so nothing is copied but the short runs at the end; the
// result is left in `other` if `intoOther`, else in `keyed`.
void sortPrefixes(Keyed* keyed, Keyed* other, size_t count, unsigned at, bool intoOther)
{
    for (;;) {
        if (count < insertionBelow || at == sizeof(Prefix)) {
            // At the last byte the prefixes are all equal.
            for (size_t i = 1; i < count && at < sizeof(Prefix); ++i) {
                const Keyed moving = keyed[i];
                size_t j = i;
                for (; j > 0 && prefixLess(moving, keyed[j - 1]); --j)
                    keyed[j] = keyed[j - 1];
                keyed[j] = moving;
            }
            if (intoOther)
                std::copy(keyed, keyed + count, other);
            return;
        }
        size_t counts[256] = {};
        for (size_t i = 0; i < count; ++i)
            ++counts[byteOf(keyed[i].prefix, at)];
        // Bytes every record of the run shares, such as the high bytes of
        // short keys, cost one counting pass and no move.
        if (counts[byteOf(keyed[0].prefix, at)] == count) {
            ++at;
            continue;
        }
        size_t starts[256];
        size_t start = 0;
        for (unsigned b = 0; b < 256; ++b) {
            starts[b] = start;
            start += counts[b];
        }
        for (size_t i = 0; i < count; ++i)
            other[starts[byteOf(keyed[i].prefix, at)]++] = keyed[i];
        start = 0;
        for (unsigned b = 0; b < 256; ++b) {
            if (counts[b] > 0)
                sortPrefixes(other + start, keyed + start, counts[b], at + 1, !intoOther);
            start += counts[b];
        }
        return;
    }
}

// Sorts records by their keys, stably. prefixAt(record, from, depth) gives
// the prefix of the key of the record at position `from` before the sort,
// from byte `depth` on; ahead(soon, later) asks
// for what a few steps later will need, as askAhead does.
template <class PrefixAt, class Ahead> void sortKeyed(bool ascending, PrefixAt prefixAt, Ahead ahead)
{
    auto& records = People.records;
    const std::vector<Person*> before(records);
    std::vector<Keyed> keyed(records.size());
    // Descending is ascending by the complemented prefix, which keeps records
    // of equal keys in their order as the descending comparators do.
    const uint64_t flip = ascending ? 0 : ~UINT64_C(0);
    for (size_t i = 0; i < records.size(); ++i)
        keyed[i].from = static_cast<uint32_t>(i);
    std::vector<Keyed> spare(keyed.size());
    // Stable, so that contacts with equal keys keep their order: a file
    // opened and saved again without changes comes out byte for byte the same.
    // Records whose prefixes are equal but hold only the start of their keys
    // are sorted again by the next bytes of their keys, until none is left.
    // The records of all such runs are keyed in one walk, asking ahead across
    // the runs: most runs are short.
    struct Run {
        size_t begin, end;
    };
    std::vector<Run> runs{{0, keyed.size()}}, next;
    std::vector<uint32_t> walk; // positions in `keyed` of the records of the runs, in order
    for (size_t depth = 0; !runs.empty(); depth += prefixBytes) {
        // The first walk is over every record in its place.
        walk.clear();
        if (depth > 0)
            for (const Run& run : runs)
                for (size_t i = run.begin; i < run.end; ++i)
                    walk.push_back(static_cast<uint32_t>(i));
        const size_t count = depth > 0 ? walk.size() : keyed.size();
        auto place = [&](size_t i) { return depth > 0 ? walk[i] : i; };
        auto nth = [&](size_t i) { return i < count ? before[keyed[place(i)].from] : nullptr; };
        walkInParts(count, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                ahead(nth(i + 8), nth(i + 16));
                Keyed& k = keyed[place(i)];
                const Prefix prefix = prefixAt(before[k.from], k.from, depth);
                k.prefix = {prefix.high ^ flip, prefix.low ^ flip};
            }
        });
        next.clear();
        for (const Run& run : runs) {
            sortPrefixes(keyed.data() + run.begin, spare.data() + run.begin, run.end - run.begin, 0, false);
            for (size_t i = run.begin; i < run.end;) {
                size_t end = i + 1;
                while (end < run.end && keyed[end].prefix.high == keyed[i].prefix.high &&
                       keyed[end].prefix.low == keyed[i].prefix.low)
                    ++end;
                if (end - i > 1 && ((keyed[i].prefix.low ^ flip) & 0xff) >= completeBelow)
                    next.push_back({i, end});
                i = end;
            }
        }
        runs.swap(next);
    }
    for (size_t i = 0; i < keyed.size(); ++i)
        records[i] = before[keyed[i].from];
    if (movesWanted) {
        movesWanted->resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            (*movesWanted)[i] = keyed[i].from;
    }
}

template <class KeyOf> void sortBy(bool ascending, KeyOf keyOf)
{
    const size_t skip = sharedBytes(People.records, keyOf);
    sortKeyed(
        ascending, [&](const Person* p, uint32_t, size_t depth) { return prefixOf(keyOf(p), skip + depth); },
        [&](const Person* soon, const Person* later) { askAhead(soon, later, keyOf); });
}

// Dictionary order: each record's collation key is made once, then the
// records are sorted by those keys' bytes as by the text's own bytes. Making
// the keys is most of the work, so a large store makes them on every core,
// each core for a run of records of its own.
template <class TextOf> void sortByCollation(bool ascending, TextOf textOf)
{
    const auto& records = People.records;
    const size_t n = records.size();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::min<size_t>(std::min<size_t>(cores, 16), std::max<size_t>(1, n / 4096));
    const size_t perPart = (n + parts - 1) / parts;
    std::vector<std::string> keys(parts);
    std::vector<size_t> ends(n); // where each record's key ends in its part's keys
    // Contacts of one family share a key: a text met before in the part
    // takes its key from there (`starts` holds where each key begins).
    std::vector<size_t> starts(n);
    auto makeKeys = [&](size_t part, CollationKeys& maker) {
        std::string text;
        std::unordered_map<std::string, size_t> seen;
        const size_t begin = part * perPart, end = std::min(n, (part + 1) * perPart);
        for (size_t i = begin; i < end; ++i) {
            textOf(records[i], i, text);
            auto [it, added] = seen.try_emplace(text, i);
            if (!added) {
                starts[i] = starts[it->second];
                ends[i] = ends[it->second];
                continue;
            }
            starts[i] = keys[part].size();
            maker.append(text, keys[part]);
            ends[i] = keys[part].size();
        }
    };
    {
        std::vector<std::thread> workers;
        std::vector<CollationKeys> makers(parts);
        for (size_t part = 1; part < parts; ++part) {
            try {
                workers.emplace_back(makeKeys, part, std::ref(makers[part]));
            } catch (const std::system_error&) {
                makeKeys(part, makers[part]);
            }
        }
        makeKeys(0, makers[0]);
        for (std::thread& worker : workers)
            worker.join();
    }
    auto keyAt = [&](uint32_t i) {
        return Key{std::string_view(keys[i / perPart]).substr(starts[i], ends[i] - starts[i]), {}};
    };
    // Bytes that every key begins with decide nothing, as for the byte order.
    const size_t skip = sharedBytesOf(
        n, [&](size_t i) { return keyAt(static_cast<uint32_t>(i)); }, [](size_t) {});
    sortKeyed(
        ascending, [&](const Person*, uint32_t from, size_t depth) { return prefixOf(keyAt(from), skip + depth); },
        [](const Person*, const Person*) {});
}

template <Person::Field F> void collationText(const Person* p, size_t, std::string& out) { out.assign(p->text(F)); }

// Last name, then first name, as one text: a space between them sorts
// "Smith John" before "Smithers Anne", as a reader expects.
void collationName(const Person* p, size_t, std::string& out)
{
    out.assign(p->text(Person::Lname));
    const std::string_view first = p->text(Person::Fname);
    if (!out.empty() && !first.empty())
        out += ' ';
    out.append(first);
}

template <Person::Field F> Key textKey(const Person* p) { return {p->text(F), {}}; }

Key nameKey(const Person* p) { return {p->text(Person::Lname), p->text(Person::Fname)}; }

// A category is a whole key in the prefix's first integer.
template <bool Ascending> void sortIcons()
{
    sortKeyed(
        Ascending,
        [](const Person* p, uint32_t, size_t) {
            Prefix prefix;
            prefix.high = static_cast<uint64_t>(static_cast<int64_t>(p->icon) + INT64_C(0x80000000));
            return prefix;
        },
        [](const Person* soon, const Person*) {
            if (soon)
                __builtin_prefetch(soon);
        });
}

template <Person::Field F> void sortText(bool ascending)
{
    if (dictionaryOrder())
        sortByCollation(ascending, collationText<F>);
    else
        sortBy(ascending, textKey<F>);
}

void sortNames(bool ascending)
{
    if (dictionaryOrder())
        sortByCollation(ascending, collationName);
    else
        sortBy(ascending, nameKey);
}

// A detail key's texts are made once a sort, by position, from the contacts
// that hold details; the others keep an empty text, which allocates nothing.
void sortDetails(int key, bool ascending)
{
    const auto& records = People.records;
    std::vector<std::string> texts(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->details())
            texts[i] = detailKeyText(*records[i], key);
    if (dictionaryOrder()) {
        sortByCollation(ascending, [&](const Person*, size_t i, std::string& out) { out.assign(texts[i]); });
        return;
    }
    const size_t skip = sharedBytesOf(
        texts.size(),
        [&](size_t i) {
            return Key{texts[i], {}};
        },
        [](size_t) {});
    sortKeyed(
        ascending,
        [&](const Person*, uint32_t from, size_t depth) {
            return prefixOf(Key{texts[from], {}}, skip + depth);
        },
        [](const Person*, const Person*) {});
}

// The sorts of the keys 1 to 8, each by the text field the field table gives it.
template <size_t... K> constexpr std::array<void (*)(bool), sizeof...(K)> textSorts(std::index_sequence<K...>)
{
    return {&sortText<sortKeys[K + 1].field>...};
}
constexpr auto sortByText = textSorts(std::make_index_sequence<categorySortKey - 1>());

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
    // Keys that are none of the sort keys move nothing.
    if (from.empty())
        for (size_t i = 0; i < People.records.size(); ++i)
            from.push_back(static_cast<uint32_t>(i));
}

void People_sort(int index, bool ascending)
{
    if (index >= 0 && index < sortKeyCount) {
        if (index == 0)
            sortNames(ascending);
        else if (index == categorySortKey)
            ascending ? sortIcons<true>() : sortIcons<false>();
        else if (isDetailSortKey(index))
            sortDetails(index, ascending);
        else
            sortByText[static_cast<size_t>(index - 1)](ascending);
        People_setSort(index);
        People_setAsc(ascending);
    }
    People_markModified();
}

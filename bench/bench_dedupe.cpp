// Finding duplicates among 100,000 contacts, 5,000 of them planted copies
// of others (e-mail in other case, phone written another way, name without
// accents or in capitals). Time and peak memory beside a floor measured in
// the same run: one pass that folds each contact's e-mail to lower case and
// puts it in a hash table, the least any grouping by keys has to do.
#include "bench_timing.h"
#include "duplicates.h"

#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <unordered_map>

// The counting operators below hand out malloc's memory with the size in
// front of it, which the compiler cannot follow once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

size_t liveBytes = 0, peakBytes = 0;

} // namespace

// Counts the bytes the program holds, for the peaks reported.
void* operator new(size_t size)
{
    auto* p = static_cast<size_t*>(std::malloc(size + sizeof(size_t) * 2));
    if (!p)
        throw std::bad_alloc();
    p[0] = size;
    liveBytes += size;
    if (liveBytes > peakBytes)
        peakBytes = liveBytes;
    return p + 2;
}
void operator delete(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<size_t*>(q) - 2;
    liveBytes -= p[0];
    std::free(p);
}
void operator delete(void* q, size_t) noexcept { operator delete(q); }

namespace {

int total = 100000, planted = 5000;

void plantStore()
{
    static const char* first[] = {"James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
                                  "Chen",  "Aiko", "Olga",   "Mateo",    "Zoë",  "Søren",    "Amara",   "Émile"};
    static const char* last[] = {"Smith", "Johnson", "Garcia", "Müller", "Lee", "Nguyen", "Łukasik", "Perez"};
    std::mt19937 rng(7);
    People_clear();
    const int originals = total - planted;
    for (int i = 0; i < originals; ++i) {
        People_add();
        // Every original has a name, e-mail and phone of its own.
        std::string suffix;
        for (int n = i; n; n /= 26)
            suffix += static_cast<char>('a' + n % 26);
        const std::string f = first[rng() % std::size(first)], l = std::string(last[rng() % std::size(last)]) + suffix;
        People_setFname(wxString::FromUTF8(f), i);
        People_setLname(wxString::FromUTF8(l), i);
        People_setMail(wxString::Format("Contact%d@Example.com", i), i);
        People_setHphone(wxString::Format("+1 555 %07d", i), i);
        if (rng() % 3 == 0)
            People_setCphone(wxString::Format("+44 7700 %06d", i), i);
        People_setCity("Springfield", i);
        People_setNotes("Met at the conference.", i);
    }
    for (int d = 0; d < planted; ++d) {
        const int of = d * 19; // distinct originals, spread over the store
        People_add();
        const int i = People_size() - 1;
        switch (d % 3) {
        case 0:
            People_setFname("Someone", i);
            People_setLname(wxString::Format("Else%d", d), i);
            People_setMail(People_getMail(of).Upper(), i);
            break;
        case 1:
            // The same person under a new last name: a shared phone alone
            // joins only contacts whose first names do not differ.
            People_setFname(People_getFname(of), i);
            People_setLname(wxString::Format("Married%d", d), i);
            People_setCphone(wxString::Format("(555) %03d-%04d", of / 10000, of % 10000), i);
            break;
        default:
            People_setFname(People_getFname(of).Upper(), i);
            People_setLname(People_getLname(of).Upper(), i);
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    total = benchSizes(argc, argv, {100000}).back();
    planted = total / 20;
    plantStore();

    size_t groups = 0, ourPeak = 0, floorPeak = 0;
    const Runs ours = timeRuns(3, [&] {
        const size_t base = liveBytes;
        peakBytes = base;
        groups = findDuplicates(People.records).size();
        ourPeak = peakBytes - base;
    });
    const Runs floor = timeRuns(3, [&] {
        const size_t base = liveBytes;
        peakBytes = base;
        std::unordered_map<std::string, uint32_t> seen;
        seen.reserve(People.records.size());
        size_t repeats = 0;
        for (uint32_t i = 0; i < People.records.size(); ++i) {
            std::string key(People.records[i]->text(Person::Mail));
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            repeats += !seen.emplace(std::move(key), i).second;
        }
        floorPeak = peakBytes - base;
        if (repeats > People.records.size())
            std::abort();
    });
    report("find duplicates", total, ours, floor, 0);
    std::printf("%-34s %7zu  (planted %d)%s\n", "groups found", groups, planted,
                groups == static_cast<size_t>(planted) ? "" : ", MISSED");
    std::printf("%-34s          ours %9.1f MB  floor %9.1f MB  ratio %5.2f\n", "peak memory while finding",
                ourPeak / 1e6, floorPeak / 1e6, static_cast<double>(ourPeak) / static_cast<double>(floorPeak));
    std::printf("%-34s %s (%.2f s, target < 1 s)\n", "finding the groups", ours.min() < 1.0 ? "met" : "MISSED",
                ours.min());
    return 0;
}

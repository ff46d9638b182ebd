// What a copy costs now that it also offers the contacts as a vCard and as
// text, against building our own payload alone (the floor). Runs without a
// display: the hand-over to the clipboard is excluded.
#include "Person.h"
#include "bench_timing.h"
#include "clipboard_formats.h"
#include "contactfile.h"
#include "contacts_gen.h"

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

int main()
{
    std::printf("A copy's three offers of every contact (floor: our own payload alone)\n");
    for (int n : {10000, 100000}) {
        fillStore(n);
        std::vector<int> all(static_cast<size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        const int runs = n >= 100000 ? 5 : 15;
        std::string payload, cards, text;
        const Runs floor = timeRuns(runs, [&] { payload = copyContacts(all); });
        const Runs ours = timeRuns(runs, [&] {
            payload = copyContacts(all);
            cards = contactsAsVCard(all);
            text = contactsAsText(all);
        });
        // The vCard holds twice the bytes and is written with care for
        // every value; a copy of 100,000 contacts stays under a tenth of a second here.
        report("  copy: payload, vCard and text", n, ours, floor, 8.0);
        report("    of it the vCard", n, timeRuns(runs, [&] { cards = contactsAsVCard(all); }), floor, 0);
        report("    of it the text", n, timeRuns(runs, [&] { text = contactsAsText(all); }), floor, 0);
        std::printf("    sizes: payload %zu, vCard %zu, text %zu bytes\n", payload.size(), cards.size(), text.size());
    }
    return 0;
}

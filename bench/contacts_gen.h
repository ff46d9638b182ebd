// Realistic contact stores for the benchmarks: names, phones, addresses and
// notes of everyday lengths, from a fixed seed so runs compare.
#pragma once

#include "Person.h"

#include <random>
#include <string>

// Replaces the contents of the store with n made-up contacts, taking each choice from one
// generator started with the given seed. The loop adds a contact and then fills it through the
// setters by index i, which names the new contact only because the store was emptied first. The
// draws share one sequence, so adding, removing or reordering a draw changes the values that come
// after it, in later contacts too. With n zero or negative the store is left empty.
inline void fillStore(int n, unsigned seed = 42)
{
    static const char* first[] = {"James",  "Mary",    "Robert",    "Patricia", "John",    "Jennifer", "Michael",
                                  "Linda",  "David",   "Elizabeth", "William",  "Barbara", "Richard",  "Susan",
                                  "Joseph", "Jessica", "Thomas",    "Sarah",    "Chen",    "Aiko",     "Olga",
                                  "Mateo",  "Zoë",     "Søren",     "Amara",    "Ravi"};
    static const char* last[] = {"Smith",    "Johnson",   "Williams", "Brown",     "Jones",   "Garcia",   "Miller",
                                 "Davis",    "Rodriguez", "Martinez", "Hernandez", "Lopez",   "Gonzalez", "Wilson",
                                 "Anderson", "Thomas",    "Taylor",   "Moore",     "Jackson", "Martin",   "Lee",
                                 "Perez",    "Thompson",  "White",    "Harris",    "Sanchez", "Clark",    "Ramirez",
                                 "Lewis",    "Robinson",  "Walker",   "Young",     "Allen",   "King",     "Wright",
                                 "Scott",    "Torres",    "Nguyen",   "Hill",      "Flores",  "Müller"};
    static const char* streets[] = {"Maple Street", "Oak Avenue",  "Pine Road",   "Cedar Lane", "Elm Drive",
                                    "Station Road", "High Street", "Church Lane", "Mill Road",  "Park Avenue"};
    static const char* cities[] = {"Springfield", "Riverside", "Fairview", "Madison", "Georgetown",
                                   "Oslo",        "Lyon",      "Kraków",   "Osaka",   "Porto",
                                   "Edinburgh",   "Toronto",   "Austin",   "Leeds"};
    static const char* countries[] = {"USA", "Canada", "Norway", "France", "Poland", "Japan", "Portugal", "UK"};
    // Three of the eight entries are empty, so about three contacts in eight have no note. One
    // entry holds a line break, so text of more than one line occurs as well.
    static const char* notes[] = {"",
                                  "",
                                  "",
                                  "Met at the conference.",
                                  "Prefers calls after 6 pm.",
                                  "Old friend from school.\nCall on weekends.",
                                  "Allergic to peanuts; likes jazz and long walks by the river.",
                                  "Ask about the boat."};
    std::mt19937 rng(seed);
    // The array must come in by reference: by value it would decay to a pointer and sizeof would
    // no longer give its length. With the ten streets, a draw of 27 picks index 7, "Church Lane".
    auto pick = [&](auto& array) { return array[rng() % (sizeof array / sizeof array[0])]; };
    // Drawn as characters rather than as one number, so leading zeros stay and the length is
    // exactly count.
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    People_clear();
    for (int i = 0; i < n; ++i) {
        People_add();
        // Kept as std::string because the addresses below join them with +, which two plain char
        // pointers do not allow.
        const std::string f = pick(first), l = pick(last);
        People_setFname(wxString::FromUTF8(f), i);
        People_setLname(wxString::FromUTF8(l), i);
        People_setHphone("+1 555 " + digits(7), i);
        // About two contacts in three get this number; the others keep what People_add left there.
        if (rng() % 3)
            People_setCphone("+1 555 " + digits(7), i);
        People_setMail(wxString::FromUTF8(f + "." + l + digits(2) + "@example.com"), i);
        if (rng() % 4 == 0)
            People_setaMail(wxString::FromUTF8(f + digits(3) + "@mail.example.org"), i);
        if (rng() % 2)
            People_setWeb(wxString::FromUTF8("https://www." + l + "-" + digits(3) + ".example.net"), i);
        People_setAddress(wxString::FromUTF8(std::to_string(1 + rng() % 9999) + " " + pick(streets)), i);
        People_setCity(wxString::FromUTF8(pick(cities)), i);
        // The country names are plain ASCII, so they go in without FromUTF8; a name with other
        // letters would need it.
        People_setCountry(pick(countries), i);
        People_setNotes(wxString::FromUTF8(pick(notes)), i);
        People_setBirthdayBool(rng() % 2, i);
        // Days stop at 28 so that the date exists in every month, February included. Years run
        // from 1940 to 2009.
        People_setBirthday(static_cast<int>(1 + rng() % 28), static_cast<int>(1 + rng() % 12),
                           static_cast<int>(1940 + rng() % 70), i);
        People_setIcon(static_cast<int>(rng() % 5), i);
    }
}

/*
 * Drives the global contact store through its People_ functions, which address contacts by index,
 * and checks defaults, field independence, compaction, sort state, birthdays, copying and memory
 * use. The fixture supplies reset and add, and the tests that loop over cases reset first so that
 * index 0 is again the contact just added. Removal takes two steps: an empty first name marks a
 * contact, and People_defrag then drops it, so indices stay valid until the compaction. The last
 * test fills the store through the paste and import readers and compares the heap before and after
 * repeated rounds.
 */
#include "contactfile.h"
#include "data_files.h"
#include "exchange.h"
#include "store_fixture.h"

#include <functional>
#include <numeric>

#include <malloc.h>

using Store = StoreTest;

TEST_F(Store, AddedContactHasDefaults)
{
    People_add();
    ASSERT_EQ(People_size(), 1);
    for (auto get :
         {People_getFname, People_getLname, People_getHphone, People_getCphone, People_getMail, People_getaMail,
          People_getWeb, People_getAddress, People_getCity, People_getCountry, People_getNotes})
        EXPECT_TRUE(get(0).empty());
    EXPECT_FALSE(People_getBirthdayBool(0));
    EXPECT_EQ(People_getIcon(0), 0);
    EXPECT_FALSE(People_getBirthday(0).IsValid());
}

TEST_F(Store, EveryFieldKeepsItsOwnValue)
{
    using Get = wxString (*)(int);
    using Set = void (*)(wxString, int);
    // The position in this table is the k used below for writing, reading and reporting. Entry 0
    // is the first name and entry 4 the e-mail; the two overrides address them by these numbers.
    const std::pair<Set, Get> fields[] = {
        {People_setFname, People_getFname},   {People_setLname, People_getLname},
        {People_setHphone, People_getHphone}, {People_setCphone, People_getCphone},
        {People_setMail, People_getMail},     {People_setaMail, People_getaMail},
        {People_setWeb, People_getWeb},       {People_setAddress, People_getAddress},
        {People_setCity, People_getCity},     {People_setCountry, People_getCountry},
        {People_setNotes, People_getNotes},
    };
    People_add();
    // Set in reverse order with values of different lengths, so that a
    // change of one field cannot shift another one unnoticed.
    for (int k = 10; k >= 0; --k)
        fields[k].first(wxString::Format("v%d|", k) + wxString('x', static_cast<size_t>(k * 3)), 0);
    // Field 4 already holds "v4|" and twelve x's here, and its neighbours are set. Replacing it
    // with multi-byte text and a line break, then emptying field 0, changes lengths in front of
    // fields that must stay as they are.
    fields[4].first(wxString::FromUTF8("Škoda Zoë 東京\nline two"), 0);
    fields[0].first("", 0);
    for (int k = 0; k < 11; ++k) {
        const wxString expected = k == 4   ? wxString::FromUTF8("Škoda Zoë 東京\nline two")
                                  : k == 0 ? wxString()
                                           : wxString::Format("v%d|", k) + wxString('x', static_cast<size_t>(k * 3));
        EXPECT_EQ(fields[k].second(0), expected) << "field " << k;
    }
}

TEST_F(Store, DefragDropsExactlyTheContactsWithoutFirstName)
{
    struct Case {
        std::vector<wxString> names; // "" = marked or never named
        std::vector<int> mark;
        std::vector<wxString> kept;
    };
    // In the first case b and d are marked at 1 and 3, and a, c, e stay in their old order.
    const Case cases[] = {
        {{"a", "b", "c", "d", "e"}, {1, 3}, {"a", "c", "e"}},
        {{"a", "", "c"}, {}, {"a", "c"}}, // never marked, empty all the same
        {{"a", "b"}, {}, {"a", "b"}},
        {{}, {}, {}},
        {{"a", "b"}, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        reset();
        for (const wxString& n : c.names)
            add(n);
        for (int i : c.mark)
            People_setFname("", i);
        EXPECT_EQ(People_size(), static_cast<int>(c.names.size())) << "marking keeps every index";
        People_defrag();
        EXPECT_EQ(firstNames(), c.kept);
    }
}

TEST_F(Store, ClearKeepsSortState)
{
    add("a");
    People_setSort(7);
    People_setAsc(false);
    People_clear();
    EXPECT_EQ(People_size(), 0);
    EXPECT_EQ(People_getSort(), 7);
    EXPECT_FALSE(People_getAsc());
}

TEST_F(Store, BirthdayFlagIsAnyNonZero)
{
    add("a");
    People_setBirthdayBool(2, 0);
    EXPECT_TRUE(People_getBirthdayBool(0));
    People_setBirthdayBool(0, 0);
    EXPECT_FALSE(People_getBirthdayBool(0));
}

TEST_F(Store, BirthdayIsSetAsAWholeDate)
{
    struct Case {
        int before[3];
        int set[3]; // day, month 1-12, year
        bool valid; // whether a date results
    };
    // The second and third cases catch a date built part by part: day 31 does not fit while the
    // month is still February, and month April does not fit while the day is still 31. Year 0 is
    // refused, years 1 and 9999 are accepted.
    const Case cases[] = {
        {{1, 1, 2000}, {29, 2, 2004}, true},  {{15, 2, 2001}, {31, 3, 2001}, true}, // not clipped by February
        {{31, 1, 2001}, {30, 4, 2001}, true}, {{1, 1, 2000}, {29, 2, 2001}, false}, // no such day
        {{1, 1, 2000}, {0, 5, 2000}, false},  {{1, 1, 2000}, {10, 13, 2000}, false},
        {{1, 1, 2000}, {10, 0, 2000}, false}, {{1, 1, 2000}, {10, 5, 0}, false},
        {{1, 1, 2000}, {-3, -3, -3}, false},  {{1, 1, 2000}, {2147483647, 2147483647, 2147483647}, false},
        {{1, 1, 2000}, {31, 12, 9999}, true}, {{1, 1, 2000}, {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        reset();
        add("a");
        People_setBirthday(c.before[0], c.before[1], c.before[2], 0);
        People_setBirthday(c.set[0], c.set[1], c.set[2], 0);
        wxDateTime out;
        People_getBirthday(out, 0);
        ASSERT_EQ(out.IsValid(), c.valid) << c.set[0] << "/" << c.set[1] << "/" << c.set[2];
        if (c.valid) {
            EXPECT_EQ(out.GetDay(), c.set[0]);
            // wxDateTime counts months from 0, so a month set as 2 reads back as 1, February.
            EXPECT_EQ(out.GetMonth(), c.set[1] - 1);
            EXPECT_EQ(out.GetYear(), c.set[2]);
        }
    }
}

TEST_F(Store, BirthdayFromToolkitMonth)
{
    add("a");
    // The enum selects another overload than the plain int calls: wxDateTime::Mar has the value 2
    // and must come back as March, while an int 2 means February.
    People_setBirthday(7, wxDateTime::Mar, 1980, 0);
    const wxDateTime d = People_getBirthday(0);
    EXPECT_EQ(d.GetDay(), 7);
    EXPECT_EQ(d.GetMonth(), wxDateTime::Mar);
    EXPECT_EQ(d.GetYear(), 1980);
    // A bad month must clear the date set just before, not leave 7 March in place.
    People_setBirthday(7, wxDateTime::Inv_Month, 1980, 0);
    EXPECT_FALSE(People_getBirthday(0).IsValid());
}

TEST_F(Store, CopyIsDeep)
{
    add("Ann", "Lee");
    People_setBirthday(3, 4, 1990, 0);
    People_setIcon(-1, 0);
    Person copy = *People.records[0];
    People_setFname("Bob", 0);
    EXPECT_EQ(copy.text(Person::Fname), "Ann");
    EXPECT_EQ(copy.text(Person::Lname), "Lee");
    EXPECT_EQ(copy.bdDay, 3);
    EXPECT_EQ(copy.icon, -1);
}

namespace {

// Bytes the process has allocated and not yet freed.
size_t heapInUse()
{
    // glibc counts blocks from its arenas in uordblks and large blocks mapped on their own in
    // hblkhd, so only the sum covers both.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Removes every contact as the list's commands do: marks, then compacts.
void removeAll()
{
    // Marking leaves People_size unchanged, so the loop reaches every contact; compacting inside
    // it would shift the indices.
    for (int i = 0; i < People_size(); ++i)
        People_setFname("", i);
    People_defrag();
}

} // namespace

// Pasting or importing contacts and removing them again, over and over,
// must not keep their text: nothing but New or Open cleared it once.
TEST_F(Store, ContactsReadAtOnceFreeTheirTextWhenGone)
{
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i)
        add(wxString::Format("First%05d", i), wxString::Format("Last name with some length %05d", i));
    for (int i = 0; i < count; ++i)
        People_setNotes(wxString('n', 60), i);
    std::vector<int> all(count);
    std::iota(all.begin(), all.end(), 0);
    // The payload and the card file are both made from indices into the current store, so they
    // must exist before reset empties it.
    const std::string payload = copyContacts(all);
    TempDir dir;
    const std::string cards = dir.file("cards.vcf");
    ASSERT_TRUE(exportContactFile(cards, ExportFormat::VCard3, all).ok);
    reset();

    // A failing ASSERT_TRUE in the import lambda leaves only the lambda; the size check after each
    // read then stops the test.
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"paste", [&] { pasteContacts(payload); }},
        {"import", [&] { ASSERT_TRUE(importContactFile(cards).ok); }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        // A first round puts in place what a reader allocates once.
        read();
        removeAll();
        const size_t before = heapInUse();
        for (int round = 0; round < 5; ++round) {
            read();
            ASSERT_EQ(People_size(), count);
            // The last contact alone keeps the text it shares with the others.
            for (int i = 0; i + 1 < count; ++i)
                People_setFname("", i);
            People_defrag();
            ASSERT_EQ(People_size(), 1);
            EXPECT_EQ(People_getFname(0), wxString::Format("First%05d", count - 1));
            EXPECT_EQ(People_getNotes(0), wxString('n', 60));
            removeAll();
        }
        // Five rounds may grow the heap by less than half a payload in total. Keeping the text of
        // every round would add several times that, while small leftovers of the allocator still
        // pass.
        EXPECT_LT(heapInUse(), before + payload.size() / 2) << "each round kept its text";
    }
}

// What undo keeps of a change: contacts taken out and put back, and how a
// sort moved contacts, restored exactly (the same records in the same
// order, ties included) in room that grows with what moved.
#include "changes.h"
#include "contactfile.h"
#include "store_fixture.h"

#include <functional>

namespace {

class Changes : public StoreTest {
protected:
    // Contacts whose last names sort into `lastNames` order, many of them
    // tied, so that an undo that sorted again would lose the ties' order.
    static void fill(const std::vector<const char*>& lastNames)
    {
        for (size_t i = 0; i < lastNames.size(); ++i)
            add(wxString::Format("f%02d", static_cast<int>(i)), lastNames[i]);
    }
};

const std::vector<const char*> tied = {"b", "a", "c", "a", "b", "a", "c", "b", "a", "d", "b", "a"};

} // namespace

TEST_F(Changes, TakenContactsComeBackToTheirPlaces)
{
    const std::vector<std::vector<int>> cases = {
        {}, {0}, {11}, {0, 3, 4, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    for (const auto& positions : cases) {
        reset();
        fill(tied);
        const std::vector<Person*> before = People.records;
        TakenContacts taken = People_take(positions);
        EXPECT_EQ(People_size(), static_cast<int>(before.size() - positions.size()));
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(taken.contacts[i], before[static_cast<size_t>(positions[i])]);
        // The others keep their order.
        std::vector<Person*> rest;
        for (size_t i = 0; i < before.size(); ++i)
            if (std::find(positions.begin(), positions.end(), static_cast<int>(i)) == positions.end())
                rest.push_back(before[i]);
        EXPECT_EQ(People.records, rest);
        People_put(taken);
        EXPECT_EQ(People.records, before) << positions.size() << " taken";
        EXPECT_EQ(People_positionsOf(taken.contacts), positions);
    }
}

TEST_F(Changes, ReorderRestoresBothOrdersExactly)
{
    struct Case {
        const char* what;
        // Changes the store, noting its order just before the sort in
        // `before`; returns the contacts that may move.
        std::function<std::vector<Person*>(std::vector<Person*>& before)> change;
        size_t maxBytes; // what the record may hold
    };
    const Case cases[] = {
        {"an edit moves one contact",
         [](std::vector<Person*>& before) {
             People_setLname("a", 9); // "d" becomes one of many ties
             Person* edited = People.records[9];
             before = People.records;
             People_sort(0, true);
             return std::vector<Person*>{edited};
         },
         2 * sizeof(uint32_t)},
        {"an append sorts three contacts into place",
         [](std::vector<Person*>& before) {
             const int first = People_size();
             for (const char* last : {"b", "a", "e"})
                 add("new", last);
             std::vector<Person*> added(People.records.begin() + first, People.records.end());
             before = People.records;
             People_sort(0, true);
             return added;
         },
         6 * sizeof(uint32_t)},
        {"a sort by another key moves all",
         [](std::vector<Person*>& before) {
             for (int i = 0; i < People_size(); ++i)
                 People_setCity(wxString::Format("%d", (i * 7) % 5), i);
             before = People.records;
             People_sort(7, false);
             return std::vector<Person*>{};
         },
         tied.size() * sizeof(uint32_t)},
        {"the others moved too: the store was not sorted before",
         [](std::vector<Person*>& before) {
             std::swap(People.records[0], People.records[5]);
             People_setLname("z", 3);
             Person* edited = People.records[3];
             before = People.records;
             People_sort(0, true);
             return std::vector<Person*>{edited};
         },
         tied.size() * sizeof(uint32_t)},
    };
    for (const Case& c : cases) {
        reset();
        fill(tied);
        People_sort(0, true);
        std::vector<Person*> before;
        const std::vector<Person*> moved = c.change(before);
        const std::vector<Person*> after = People.records;
        Reorder order;
        order.record(before, moved);
        EXPECT_TRUE(order.changed()) << c.what;
        EXPECT_LE(order.bytes(), c.maxBytes) << c.what;
        for (int round = 0; round < 2; ++round) {
            order.undo();
            EXPECT_EQ(People.records, before) << c.what;
            order.redo();
            EXPECT_EQ(People.records, after) << c.what;
        }
    }
}

TEST_F(Changes, LabelsNameAContactFirstNameFirst)
{
    add("Anna", "Berg");
    EXPECT_EQ(contactName(*People.records[0]), "Anna Berg");
}

// Undo keeps removed contacts alive after New or Open cleared the store;
// their text, read with many others into one block, stays theirs until
// the history lets them go.
TEST_F(Changes, TakenContactsKeepTheirTextWhenTheStoreIsCleared)
{
    for (int i = 0; i < 50; ++i)
        add(wxString::Format("First%02d", i), wxString::Format("Last%02d", i));
    std::vector<int> all(50);
    for (int i = 0; i < 50; ++i)
        all[static_cast<size_t>(i)] = i;
    const std::string payload = copyContacts(all);
    reset();
    pasteContacts(payload);
    ASSERT_EQ(People_size(), 50);

    TakenContacts taken = People_take({3, 40});
    People_clear();
    pasteContacts(payload); // a new block, perhaps where the old one was
    ASSERT_EQ(taken.contacts.size(), 2u);
    EXPECT_EQ(taken.contacts[0]->text(Person::Fname), "First03");
    EXPECT_EQ(taken.contacts[1]->text(Person::Lname), "Last40");
    for (Person* p : taken.contacts)
        delete p;
    EXPECT_EQ(People_getFname(3), "First03") << "the store's own text is untouched";
}

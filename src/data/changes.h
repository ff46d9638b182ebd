// What undo keeps of a change to the contact store: the contacts taken out
// with the places they had, and how a sort moved contacts, each in room that
// grows with what changed rather than with the store.
#pragma once

#include "Person.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Contacts taken out of the store, with the positions they had there
// (ascending). They are not deleted: whoever holds them owns them until
// they are put back.
struct TakenContacts {
    std::vector<uint32_t> positions;
    std::vector<Person*> contacts;
};

// Takes the contacts at `positions` (ascending, distinct) out of the store;
// the others keep their order.
TakenContacts People_take(const std::vector<int>& positions);
// Puts taken contacts back, each at the position it had; the contacts
// between them keep their order.
void People_put(const TakenContacts& taken);

// Where the contacts are in the store now, ascending; those not there are left out.
std::vector<int> People_positionsOf(std::vector<Person*> contacts);

// "First Last", as a label names a contact.
wxString contactName(const Person& p);

// How a change moved contacts within the store: from an order `before` to
// the store's order now, with the same contacts. When only some contacts
// moved and the others kept their order (a sort after an edit or a paste),
// it keeps where those few were and went; otherwise where every contact went.
class Reorder {
public:
    // Records the move from `before` to the store's order now. `moved` are
    // the contacts that may have moved; an empty list means any of them.
    void record(const std::vector<Person*>& before, const std::vector<Person*>& moved);
    // Records a sort that took the record now at position i from position `from[i]`.
    void recordSort(const std::vector<uint32_t>& from);
    // Puts the store back in the order before; it must be in the order after.
    void undo() const;
    // Puts the store in the order after; it must be in the order before.
    void redo() const;
    // Whether the order changed at all.
    bool changed() const { return changed_; }
    // The bytes this record holds.
    size_t bytes() const { return (from_.capacity() + to_.capacity()) * sizeof(uint32_t); }

private:
    void recordAll(const std::vector<Person*>& before);

    bool all_ = false; // every contact counts as moved: from_ is 0, 1, 2, ...
    bool changed_ = false;
    std::vector<uint32_t> from_; // ascending positions before (empty when all_)
    std::vector<uint32_t> to_;   // the position after of the contact from_[i] (or i)
};

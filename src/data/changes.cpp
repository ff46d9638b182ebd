#include "changes.h"

#include "text.h"

#include <algorithm>

namespace {

// The store's records in a new order: `placed` go to the positions given
// with them, the rest of `records` (in their order) fill the other places.
// `skip` are the positions of `records` that are not part of the rest.
void rebuild(std::vector<Person*>& records, const std::vector<uint32_t>& skip,
             const std::vector<std::pair<uint32_t, Person*>>& placed, size_t size)
{
    std::vector<Person*> out(size, nullptr);
    for (const auto& [position, contact] : placed)
        out[position] = contact;
    size_t next = 0, skipped = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (skipped < skip.size() && skip[skipped] == i) {
            ++skipped;
            continue;
        }
        while (out[next])
            ++next;
        out[next++] = records[i];
    }
    records.swap(out);
}

} // namespace

TakenContacts People_take(const std::vector<int>& positions)
{
    TakenContacts taken;
    taken.positions.reserve(positions.size());
    taken.contacts.reserve(positions.size());
    auto& records = People.records;
    size_t kept = 0, next = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (next < positions.size() && static_cast<size_t>(positions[next]) == i) {
            taken.positions.push_back(static_cast<uint32_t>(i));
            taken.contacts.push_back(records[i]);
            ++next;
        } else {
            records[kept++] = records[i];
        }
    }
    records.resize(kept);
    return taken;
}

void People_put(const TakenContacts& taken)
{
    auto& records = People.records;
    const size_t size = records.size() + taken.contacts.size();
    std::vector<Person*> out;
    out.reserve(size);
    size_t rest = 0;
    for (size_t t = 0; t < taken.contacts.size(); ++t) {
        while (out.size() < taken.positions[t])
            out.push_back(records[rest++]);
        out.push_back(taken.contacts[t]);
    }
    out.insert(out.end(), records.begin() + static_cast<std::ptrdiff_t>(rest), records.end());
    records.swap(out);
}

std::vector<int> People_positionsOf(std::vector<Person*> contacts)
{
    std::sort(contacts.begin(), contacts.end());
    std::vector<int> positions;
    positions.reserve(contacts.size());
    const auto& records = People.records;
    for (size_t i = 0; i < records.size() && positions.size() < contacts.size(); ++i)
        if (std::binary_search(contacts.begin(), contacts.end(), records[i]))
            positions.push_back(static_cast<int>(i));
    return positions;
}

wxString contactName(const Person& p)
{
    return utf8ToWx(p.text(Person::Fname)) + " " + utf8ToWx(p.text(Person::Lname));
}

void Reorder::record(const std::vector<Person*>& before, const std::vector<Person*>& moved)
{
    const auto& after = People.records;
    changed_ = before != after;
    if (moved.empty() || moved.size() == after.size()) {
        recordAll(before);
        return;
    }
    std::vector<Person*> members(moved);
    std::sort(members.begin(), members.end());
    auto isMoved = [&members](Person* p) { return std::binary_search(members.begin(), members.end(), p); };

    // The others must be in the same order on both sides; a store that was
    // not sorted before the change can leave them otherwise.
    std::vector<std::pair<Person*, uint32_t>> arrived; // a moved contact and its position after
    size_t b = 0;
    for (size_t a = 0; a < after.size(); ++a) {
        if (isMoved(after[a])) {
            arrived.emplace_back(after[a], static_cast<uint32_t>(a));
            continue;
        }
        while (b < before.size() && isMoved(before[b]))
            ++b;
        if (b == before.size() || before[b] != after[a]) {
            recordAll(before);
            return;
        }
        ++b;
    }
    std::sort(arrived.begin(), arrived.end());
    all_ = false;
    from_.clear();
    to_.clear();
    for (size_t i = 0; i < before.size(); ++i) {
        if (!isMoved(before[i]))
            continue;
        const auto at = std::lower_bound(arrived.begin(), arrived.end(), std::make_pair(before[i], uint32_t(0)));
        from_.push_back(static_cast<uint32_t>(i));
        to_.push_back(at->second);
    }
    from_.shrink_to_fit();
    to_.shrink_to_fit();
}

void Reorder::recordSort(const std::vector<uint32_t>& from)
{
    all_ = true;
    changed_ = false;
    from_.clear();
    to_.assign(from.size(), 0);
    for (size_t i = 0; i < from.size(); ++i) {
        to_[from[i]] = static_cast<uint32_t>(i);
        changed_ = changed_ || from[i] != i;
    }
    if (!changed_)
        std::vector<uint32_t>().swap(to_);
}

void Reorder::recordAll(const std::vector<Person*>& before)
{
    const auto& after = People.records;
    all_ = true;
    from_.clear();
    to_.clear();
    if (!changed_)
        return;
    std::vector<std::pair<Person*, uint32_t>> placed;
    placed.reserve(after.size());
    for (size_t a = 0; a < after.size(); ++a)
        placed.emplace_back(after[a], static_cast<uint32_t>(a));
    std::sort(placed.begin(), placed.end());
    to_.reserve(before.size());
    for (Person* p : before)
        to_.push_back(std::lower_bound(placed.begin(), placed.end(), std::make_pair(p, uint32_t(0)))->second);
}

void Reorder::undo() const
{
    auto& records = People.records;
    if (!changed_)
        return;
    if (all_) {
        std::vector<Person*> out(records.size());
        for (size_t i = 0; i < to_.size(); ++i)
            out[i] = records[to_[i]];
        records.swap(out);
        return;
    }
    std::vector<std::pair<uint32_t, Person*>> placed;
    placed.reserve(from_.size());
    for (size_t i = 0; i < from_.size(); ++i)
        placed.emplace_back(from_[i], records[to_[i]]);
    std::vector<uint32_t> skip(to_);
    std::sort(skip.begin(), skip.end());
    rebuild(records, skip, placed, records.size());
}

void Reorder::redo() const
{
    auto& records = People.records;
    if (!changed_)
        return;
    if (all_) {
        std::vector<Person*> out(records.size());
        for (size_t i = 0; i < to_.size(); ++i)
            out[to_[i]] = records[i];
        records.swap(out);
        return;
    }
    std::vector<std::pair<uint32_t, Person*>> placed;
    placed.reserve(from_.size());
    for (size_t i = 0; i < from_.size(); ++i)
        placed.emplace_back(to_[i], records[from_[i]]);
    rebuild(records, from_, placed, records.size());
}

// The groups of contacts the user said are not duplicates, remembered for
// each contact file between runs in a small file of the user's state
// folder, so the contact file's format stays as it is. A group is kept as
// the hashes of its contacts' values: it stays dropped while its contacts
// hold the values they held then, and comes back when one of them changes.
#pragma once

#include "Person.h"

#include <wx/string.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A contact's values, every field, the birthday and the category, hashed.
uint64_t contactValuesHash(const Person& p);

using GroupValues = std::multiset<uint64_t>;
GroupValues groupValues(const std::vector<Person*>& contacts);

class NotDuplicates {
public:
    // The groups remembered for `contactFile`; none for an empty name (a
    // list not saved yet), which then lives as long as this object.
    explicit NotDuplicates(const wxString& contactFile);

    bool contains(const GroupValues& group) const { return groups_.count(group) > 0; }
    // Adds a group and writes the file at once; false with the reason in
    // `error` when it could not be written (the group is still dropped for now).
    bool add(const GroupValues& group, wxString& error);

    // The text form: a first line naming it, then one line per group of
    // its hashes in hex. A damaged line costs only its group.
    static std::string serialize(const std::set<GroupValues>& groups);
    static std::set<GroupValues> parse(std::string_view text);
    // The file's name in the state folder: the contact file's name and a
    // hash of its absolute path, so two files of one name never meet.
    static std::string fileName(const wxString& contactFile);

private:
    std::string name_;
    std::set<GroupValues> groups_;
};

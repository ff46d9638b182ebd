/*
 * Reduces a contact to one 64-bit hash and a group to the multiset of its contacts' hashes, so a
 * group is recognised by what its contacts hold, not by their places in the list. Groups are kept
 * in a process-wide map by file name and in a text file of the state folder. The constructor joins
 * both into the object's own set. A new group goes into that set and the map before the file is
 * tried, so a failed write loses nothing during the run.
 */
#include "notduplicates.h"

#include "statefolder.h"

#include <wx/filename.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <cstdlib>

namespace {

const char* const folderName = "duplicates";
const std::string_view magic = "dorvane-not-duplicates 1\n";

// The start value and the multiplier are part of what is stored: changing either gives contact
// files other names in the state folder.
uint64_t fnv(std::string_view bytes, uint64_t h = 1469598103934665603ull)
{
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// What this run was told, by file, also of a list not saved yet.
std::map<std::string, std::set<GroupValues>>& told()
{
    static std::map<std::string, std::set<GroupValues>> groups;
    return groups;
}

} // namespace

uint64_t contactValuesHash(const Person& p)
{
    uint64_t h = 1469598103934665603ull;
    // Takes a whole number in one step, where fnv takes bytes, so that a separator above 255 can
    // differ from each byte of a text.
    auto add = [&h](uint64_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (int f = 0; f < Person::FieldCount; ++f) {
        for (const char c : p.text(static_cast<Person::Field>(f)))
            add(static_cast<unsigned char>(c));
        add(0x100); // between fields, so that no two contacts' fields run together alike
    }
    for (const int n : {p.bdDay, p.bdMonth, p.bdYear, p.icon, int(p.birthdayBool)})
        add(static_cast<uint32_t>(n));
    return h;
}

// A multiset keeps two contacts with equal values as two entries; a plain set would shrink them to
// one, and parse drops groups of one.
GroupValues groupValues(const std::vector<Person*>& contacts)
{
    GroupValues values;
    for (const Person* p : contacts)
        values.insert(contactValuesHash(*p));
    return values;
}

std::string NotDuplicates::serialize(const std::set<GroupValues>& groups)
{
    std::string out(magic);
    char hex[24];
    for (const GroupValues& g : groups) {
        bool first = true;
        for (const uint64_t h : g) {
            // Padding to 16 digits gives the words the fixed width that parse steps by.
            std::snprintf(hex, sizeof hex, "%s%016llx", first ? "" : " ", static_cast<unsigned long long>(h));
            out += hex;
            first = false;
        }
        out += '\n';
    }
    return out;
}

std::set<GroupValues> NotDuplicates::parse(std::string_view text)
{
    std::set<GroupValues> groups;
    if (text.substr(0, magic.size()) != magic)
        return groups;
    text.remove_prefix(magic.size());
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        const std::string line(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        GroupValues group;
        bool damaged = false;
        // A word takes 16 digits and a space, so words begin at 0, 17, 34; a line of two hashes is
        // 33 characters long.
        for (size_t at = 0; at < line.size() && !damaged; at += 17) {
            const std::string word = line.substr(at, 16);
            char* end = nullptr;
            const unsigned long long h = std::strtoull(word.c_str(), &end, 16);
            // strtoull alone would also take a sign, leading blanks or "0x", hence the test of
            // each character.
            damaged = word.size() != 16 || *end || !std::all_of(word.begin(), word.end(), ::isxdigit) ||
                      (at + 16 < line.size() && line[at + 16] != ' ');
            group.insert(h);
        }
        // A group is two contacts or more.
        if (!damaged && group.size() >= 2)
            groups.insert(std::move(group));
    }
    return groups;
}

std::string NotDuplicates::fileName(const wxString& contactFile)
{
    wxFileName name(contactFile);
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    char hex[24];
    std::snprintf(hex, sizeof hex, "-%016llx", static_cast<unsigned long long>(fnv(name.GetFullPath().utf8_string())));
    return name.GetName().utf8_string() + hex;
}

NotDuplicates::NotDuplicates(const wxString& contactFile)
{
    if (!contactFile.empty())
        name_ = fileName(contactFile);
    // Taken before the file is read, so a group whose write failed earlier in this run is still
    // known.
    groups_ = told()[name_];
    if (name_.empty())
        return;
    StateFolder folder;
    wxString error;
    FileBytes bytes;
    bool missing = false;
    // Nothing remembered (or a file that cannot be read) shows every group again.
    if (folder.open(folderName, error) && folder.read(name_, bytes, error, missing))
        groups_.merge(parse(bytes.view()));
}

bool NotDuplicates::add(const GroupValues& group, wxString& error)
{
    groups_.insert(group);
    told()[name_].insert(group);
    if (name_.empty())
        return true;
    StateFolder folder;
    return folder.open(folderName, error) && folder.write(name_, serialize(groups_), error);
}

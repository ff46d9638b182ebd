#include "duplicates.h"

#include "details.h"
#include "fields.h"
#include "match.h"
#include "text.h"

#include <wx/translation.h>

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <set>

namespace {

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

// Folded letters without their marks, spaces at the ends dropped and runs
// of spaces made one.
void appendFolded(std::string_view utf8, std::string& out)
{
    bool space = false;
    const size_t start = out.size();
    char buf[4];
    for (const FoldedLetter& letter : foldLetters(utf8)) {
        if (isSpace(letter.base)) {
            space = out.size() > start;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out.append(buf, putCodePoint(letter.base, buf));
    }
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// How many digits the country code at the start of `digits` has. Country
// codes are a prefix code: "1" and "7" are the only ones of one digit, the
// two-digit ones are listed, every other code has three.
size_t countryCodeLength(std::string_view digits)
{
    if (digits.empty())
        return 0;
    if (digits[0] == '1' || digits[0] == '7')
        return 1;
    if (digits.size() < 2)
        return digits.size();
    static const char* const twoDigit[] = {"20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41",
                                           "43", "44", "45", "46", "47", "48", "49", "51", "52", "53", "54",
                                           "55", "56", "57", "58", "60", "61", "62", "63", "64", "65", "66",
                                           "81", "82", "84", "86", "90", "91", "92", "93", "94", "95", "98"};
    for (const char* code : twoDigit)
        if (digits.compare(0, 2, code) == 0)
            return 2;
    return std::min<size_t>(3, digits.size());
}

const size_t minPhoneDigits = 6;

// The fields that give keys, and the kind of key each gives.
struct KeyField {
    Person::Field field;
    MatchKind kind;
};
const KeyField keyFields[] = {{Person::Fname, MatchKind::Name},
                              {Person::Mail, MatchKind::Mail},
                              {Person::Amail, MatchKind::Mail},
                              {Person::Hphone, MatchKind::Phone},
                              {Person::Cphone, MatchKind::Phone}};

// A contact's sources of keys: the rows of keyFields, then, from
// fieldKeys on, its details by their place (the e-mails and phones among them).
constexpr uint32_t fieldKeys = static_cast<uint32_t>(std::size(keyFields));

MatchKind kindOf(const Person& p, uint32_t source)
{
    if (source < fieldKeys)
        return keyFields[source].kind;
    return detailKind(p.details()->items[source - fieldKeys].name) == DetailKind::Mail ? MatchKind::Mail
                                                                                       : MatchKind::Phone;
}

// The phone number or e-mail address a source holds.
std::string sourceText(const Person& p, uint32_t source)
{
    if (source < fieldKeys)
        return std::string(p.text(keyFields[source].field));
    return p.details()->items[source - fieldKeys].text();
}

std::string keyOf(const Person& p, uint32_t source)
{
    switch (kindOf(p, source)) {
    case MatchKind::Name:
        return nameKey(p.text(Person::Fname), p.text(Person::Lname));
    case MatchKind::Mail:
        return mailKey(sourceText(p, source));
    case MatchKind::Phone:
        return phoneKey(sourceText(p, source));
    }
    return {};
}

std::string shownValue(const Person& p, uint32_t source)
{
    if (kindOf(p, source) == MatchKind::Name)
        return std::string(trimmed(p.text(Person::Fname))) + " " + std::string(trimmed(p.text(Person::Lname)));
    return std::string(trimmed(sourceText(p, source)));
}

// FNV-1a over the key, with its kind, so keys of two kinds never meet.
uint64_t hashKey(MatchKind kind, const std::string& key)
{
    uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(kind);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct UnionFind {
    std::vector<uint32_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t root(uint32_t i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    // The smaller position becomes the root: a group's root is its first contact.
    void join(uint32_t a, uint32_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

} // namespace

std::string nameKey(std::string_view first, std::string_view last)
{
    std::string key;
    appendFolded(first, key);
    key += '\x1f'; // no name holds it: "Ann Marie" + "Lee" differs from "Ann" + "Marie Lee"
    appendFolded(last, key);
    return key.size() == 1 ? std::string() : key;
}

std::string mailKey(std::string_view mail)
{
    mail = trimmed(mail);
    if (std::all_of(mail.begin(), mail.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string key(mail);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return key;
    }
    // Unicode's case folding, the same in every locale, composed so that
    // marks typed separately count as the letter precomposed.
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(mail.data()), static_cast<utf8proc_ssize_t>(mail.size()),
                     &folded, utf8proc_option_t(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE));
    std::string key =
        n >= 0 ? std::string(reinterpret_cast<const char*>(folded), static_cast<size_t>(n)) : std::string(mail);
    std::free(folded);
    return key;
}

std::string phoneKey(std::string_view phone, std::string* country)
{
    std::string digits;
    bool plus = false;
    for (const char c : phone) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '+' && digits.empty())
            plus = true;
    }
    std::string_view national = digits;
    if (!plus && national.size() >= 2 && national[0] == '0' && national[1] == '0') {
        national.remove_prefix(2);
        plus = true;
    }
    if (plus) {
        const size_t code = countryCodeLength(national);
        if (country)
            country->assign(national.substr(0, code));
        national.remove_prefix(code);
    }
    if (!national.empty() && national[0] == '0')
        national.remove_prefix(1);
    return national.size() < minPhoneDigits ? std::string() : std::string(national);
}

namespace {

// One entry per key: its hash, the contact and which of its sources gave it.
struct KeyEntry {
    uint64_t hash;
    uint32_t contact;
    uint32_t field; // a source, as kindOf takes it
};

// A shared key, noted with the first contact that has it.
struct Noted {
    uint32_t contact;
    uint32_t field;
};

// Every key of every contact, in the order of their hashes.
std::vector<KeyEntry> sortedKeys(const std::vector<Person*>& records)
{
    std::vector<KeyEntry> entries;
    entries.reserve(records.size() * 2);
    auto add = [&](uint32_t i, uint32_t source) {
        const std::string key = keyOf(*records[i], source);
        if (!key.empty())
            entries.push_back({hashKey(kindOf(*records[i], source), key), i, source});
    };
    for (uint32_t i = 0; i < records.size(); ++i) {
        for (uint32_t f = 0; f < fieldKeys; ++f)
            add(i, f);
        if (const ContactDetails* details = records[i]->details())
            for (uint32_t d = 0; d < details->items.size(); ++d) {
                const Detail& detail = details->items[d];
                const DetailKind kind = detailKind(detail.name);
                if (!detail.isField() && (kind == DetailKind::Mail || kind == DetailKind::Phone))
                    add(i, fieldKeys + d);
            }
    }
    std::sort(entries.begin(), entries.end(), [](const KeyEntry& a, const KeyEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.contact != b.contact ? a.contact < b.contact : a.field < b.field;
    });
    return entries;
}

// A first name folded as names are, without the dot of an initial.
std::string firstNameKey(std::string_view first)
{
    std::string key;
    appendFolded(first, key);
    while (!key.empty() && (key.back() == '.' || key.back() == ' '))
        key.pop_back();
    return key;
}

// Whether two folded first names could be one person's: equal, one the
// other's beginning (an initial, a short form), or one not given.
bool sameFirstName(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    return a.compare(0, n, b, 0, n) == 0;
}

// Joins the contacts of `run`, whose keys are all equal, and notes why.
void joinEqualKeys(const std::vector<Person*>& records, const std::vector<const KeyEntry*>& run, UnionFind& groups,
                   std::vector<Noted>& reasons)
{
    // Numbers written with two different country codes are two numbers; one
    // written without a code joins them only when all that have one have
    // the same.
    std::vector<std::string> codes(run.size());
    std::set<std::string> distinct;
    const bool byPhone = kindOf(*records[run.front()->contact], run.front()->field) == MatchKind::Phone;
    if (byPhone)
        for (size_t e = 0; e < run.size(); ++e) {
            phoneKey(sourceText(*records[run[e]->contact], run[e]->field), &codes[e]);
            if (!codes[e].empty())
                distinct.insert(codes[e]);
        }
    // A phone is often shared by a household: it joins only contacts whose
    // first names could be one person's ("Bob" and "Bobby", "I." and "Ida"),
    // never "Mum" and "Dad".
    std::vector<std::string> firsts(byPhone ? run.size() : 0);
    for (size_t e = 0; e < firsts.size(); ++e)
        firsts[e] = firstNameKey(records[run[e]->contact]->text(Person::Fname));
    // Each set of contacts joined notes its reason with its first contact.
    auto joinWith = [&](const std::string* code) {
        struct Head {
            size_t entry;
            bool joined;
        };
        std::vector<Head> heads;
        for (size_t e = 0; e < run.size(); ++e) {
            if (code && codes[e] != *code)
                continue;
            const KeyEntry* entry = run[e];
            auto head = std::find_if(heads.begin(), heads.end(), [&](const Head& h) {
                return !byPhone || sameFirstName(firsts[h.entry], firsts[e]);
            });
            if (head == heads.end()) {
                heads.push_back({e, false});
            } else if (entry->contact != run[head->entry]->contact) {
                groups.join(run[head->entry]->contact, entry->contact);
                head->joined = true;
            }
        }
        for (const Head& h : heads)
            if (h.joined)
                reasons.push_back({run[h.entry]->contact, run[h.entry]->field});
    };
    if (distinct.size() <= 1) {
        joinWith(nullptr);
    } else {
        for (const std::string& code : distinct)
            joinWith(&code);
        const std::string noCode;
        joinWith(&noCode);
    }
}

// The groups the joins made, each with the reasons noted for it.
std::vector<DuplicateGroup> collectGroups(const std::vector<Person*>& records, UnionFind& groups,
                                          std::vector<Noted>& reasons)
{
    std::vector<DuplicateGroup> found;
    std::vector<int32_t> groupOf(records.size(), -1);
    for (uint32_t i = 0; i < records.size(); ++i) {
        const uint32_t r = groups.root(i);
        // A root is its group's first contact: a group starts with its second.
        if (r != i) {
            if (groupOf[r] < 0) {
                groupOf[r] = static_cast<int32_t>(found.size());
                found.push_back({{static_cast<int>(r)}, {}});
            }
            found[static_cast<size_t>(groupOf[r])].contacts.push_back(static_cast<int>(i));
        }
    }
    // Each shared key was noted once; its reasons go in the order of their first contact.
    std::sort(reasons.begin(), reasons.end(), [](const Noted& a, const Noted& b) {
        return a.contact != b.contact ? a.contact < b.contact : a.field < b.field;
    });
    for (const Noted& n : reasons) {
        const Person& p = *records[n.contact];
        found[static_cast<size_t>(groupOf[groups.root(n.contact)])].reasons.push_back(
            {kindOf(p, n.field), shownValue(p, n.field)});
    }
    return found;
}

} // namespace

std::vector<DuplicateGroup> findDuplicates(const std::vector<Person*>& records)
{
    const std::vector<KeyEntry> entries = sortedKeys(records);
    // Contacts whose keys are equal join; equal hashes alone are checked
    // against the keys themselves.
    UnionFind groups(records.size());
    std::vector<Noted> reasons;
    std::vector<std::pair<std::string, const KeyEntry*>> sameHash;
    std::vector<const KeyEntry*> run;
    for (size_t begin = 0; begin < entries.size();) {
        size_t end = begin + 1;
        while (end < entries.size() && entries[end].hash == entries[begin].hash)
            ++end;
        if (end - begin > 1) {
            sameHash.clear();
            for (size_t e = begin; e < end; ++e)
                sameHash.emplace_back(keyOf(*records[entries[e].contact], entries[e].field), &entries[e]);
            std::stable_sort(sameHash.begin(), sameHash.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t a = 0; a < sameHash.size();) {
                size_t b = a + 1;
                while (b < sameHash.size() && sameHash[b].first == sameHash[a].first)
                    ++b;
                run.clear();
                for (size_t e = a; e < b; ++e)
                    run.push_back(sameHash[e].second);
                joinEqualKeys(records, run, groups, reasons);
                a = b;
            }
        }
        begin = end;
    }
    return collectGroups(records, groups, reasons);
}

// Merging.

namespace {

const char* const categoryLabels[] = {wxTRANSLATE("Friend"), wxTRANSLATE("Family"), wxTRANSLATE("Love"),
                                      wxTRANSLATE("Business"), wxTRANSLATE("Other")};

std::string categoryText(int category)
{
    if (category >= 0 && category < static_cast<int>(std::size(categoryLabels)))
        return wxToUtf8(wxGetTranslation(categoryLabels[category]));
    return std::to_string(category);
}

} // namespace

namespace {

// The year the readers store for a birthday without one.
const int yearlessYear = 1604;

// In the context "merge", as the other texts of the merge that are common words.
const char* const dayOfMonth[] = {
    // TRANSLATORS: a birthday without a year: the day of the month, then the month
    wxTRANSLATE_IN_CONTEXT("merge", "%d January"),   wxTRANSLATE_IN_CONTEXT("merge", "%d February"),
    wxTRANSLATE_IN_CONTEXT("merge", "%d March"),     wxTRANSLATE_IN_CONTEXT("merge", "%d April"),
    wxTRANSLATE_IN_CONTEXT("merge", "%d May"),       wxTRANSLATE_IN_CONTEXT("merge", "%d June"),
    wxTRANSLATE_IN_CONTEXT("merge", "%d July"),      wxTRANSLATE_IN_CONTEXT("merge", "%d August"),
    wxTRANSLATE_IN_CONTEXT("merge", "%d September"), wxTRANSLATE_IN_CONTEXT("merge", "%d October"),
    wxTRANSLATE_IN_CONTEXT("merge", "%d November"),  wxTRANSLATE_IN_CONTEXT("merge", "%d December")};

bool isPhoto(const Detail& d) { return !d.isField() && detailKind(d.name) == DetailKind::Photo; }
bool isGroups(const Detail& d) { return !d.isField() && detailKind(d.name) == DetailKind::Groups; }

// Properties a card holds once: the first contact's is kept.
bool heldOnce(const Detail& d)
{
    return !d.isField() &&
           (d.name == "UID" || d.name == "KIND" || d.name == "GENDER" || d.name == "REV" || d.name == "PRODID");
}

// How a photo is told apart in the merge's choice: its place, type and
// size, or its address.
std::string photoText(const Detail& photo, size_t number)
{
    std::string bytes;
    if (!detailBytes(photo, bytes))
        return wxToUtf8(wxString::Format(_("Photo %d at %s"), static_cast<int>(number), utf8ToWx(photo.text())));
    std::string type(photo.param("TYPE"));
    if (type.empty())
        type = std::string(photo.param("MEDIATYPE"));
    const std::string_view value = photo.value;
    if (type.empty() && value.substr(0, 5) == "data:")
        type = std::string(value.substr(5, value.find_first_of(";,") - 5));
    if (type.rfind("image/", 0) == 0)
        type.erase(0, 6);
    for (char& c : type)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const int kilobytes = static_cast<int>((bytes.size() + 1023) / 1024);
    return wxToUtf8(wxString::Format(_("Photo %d (%s, %d KB)"), static_cast<int>(number),
                                     type.empty() ? wxGETTEXT_IN_CONTEXT("merge", "image") : utf8ToWx(type),
                                     kilobytes));
}

// The properties of one group of a contact's, without the group's name.
std::vector<Detail> groupBundle(const std::vector<const Detail*>& items, const std::string& group)
{
    std::vector<Detail> bundle;
    for (const Detail* d : items)
        if (d->group == group) {
            bundle.push_back(*d);
            bundle.back().group.clear();
        }
    return bundle;
}

} // namespace

std::string mergeBirthdayText(int day, int month, int year)
{
    if (year == yearlessYear && month >= 1 && month <= 12)
        return wxToUtf8(wxString::Format(wxGetTranslation(dayOfMonth[month - 1], wxString(), "merge"), day));
    char date[40];
    snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    return date;
}

MergePlan::MergePlan(const std::vector<const Person*>& contacts)
{
    auto addValue = [this](int f, std::string value, size_t source) {
        auto& values = values_[static_cast<size_t>(f)];
        if (value.empty() || std::find(values.begin(), values.end(), value) != values.end())
            return false;
        values.push_back(std::move(value));
        sources_[static_cast<size_t>(f)].push_back(source);
        return true;
    };
    for (size_t c = 0; c < contacts.size(); ++c) {
        const Person* p = contacts[c];
        for (int f = 0; f < Person::FieldCount; ++f) {
            const std::string text(p->text(static_cast<Person::Field>(f)));
            if (f != Person::Notes)
                addValue(f, text, c);
            else if (!text.empty() && std::find(notes_.begin(), notes_.end(), text) == notes_.end())
                notes_.push_back(text);
        }
        if (p->hasBirthday() && addValue(Birthday, mergeBirthdayText(p->bdDay, p->bdMonth, p->bdYear), c))
            birthdays_.push_back({p->bdDay, p->bdMonth, p->bdYear});
        if (addValue(Category, categoryText(p->icon), c))
            categories_.push_back(p->icon);
        for (const Detail& d : detailsOf(*p).items)
            if (isPhoto(d) && std::find(photos_.begin(), photos_.end(), d) == photos_.end()) {
                photos_.push_back(d);
                addValue(Photo, photoText(d, photos_.size()), c);
            }
        contacts_.push_back(*p);
    }
}
bool MergePlan::conflicts() const
{
    return std::any_of(values_.begin(), values_.end(), [](const auto& v) { return v.size() > 1; });
}

wxString mergeFieldLabel(int f)
{
    if (f == MergePlan::Birthday)
        return wxGetTranslation(birthdayMergeName);
    if (f == MergePlan::Category)
        return wxGetTranslation(categoryMergeName);
    if (f == MergePlan::Photo)
        return wxGETTEXT_IN_CONTEXT("merge", "Photo");
    return wxGetTranslation(contactField(static_cast<Person::Field>(f)).mergeName);
}

Person MergePlan::merged() const
{
    Person p = contacts_.empty() ? Person() : contacts_.front();
    std::string notes;
    for (const std::string& n : notes_)
        notes += (notes.empty() ? "" : "\n") + n;
    for (int f = 0; f < FieldCount; ++f) {
        const auto& values = values_[static_cast<size_t>(f)];
        const int k = kept(f);
        if (f < Person::FieldCount && f != Person::Notes)
            p.setText(static_cast<Person::Field>(f), values.empty() ? std::string_view() : values[k]);
        // The category is no value of the person's: every contact has one,
        // most the one new contacts get. One not kept is not noted. Nor is
        // a photo: the notes hold text.
        if (f == Category || f == Photo)
            continue;
        for (size_t v = 0; v < values.size(); ++v)
            if (static_cast<int>(v) != k)
                notes += (notes.empty() ? "" : "\n") + wxToUtf8(mergeFieldLabel(f)) + ": " + values[v];
    }
    p.setText(Person::Notes, notes);
    if (!birthdays_.empty()) {
        const auto& b = birthdays_[static_cast<size_t>(kept(Birthday))];
        p.birthdayBool = true;
        p.bdDay = b[0];
        p.bdMonth = b[1];
        p.bdYear = b[2];
    }
    if (!categories_.empty())
        p.icon = categories_[static_cast<size_t>(kept(Category))];
    p.setDetails(ContactDetailsPtr(mergedDetails(p)));
    return p;
}

ContactDetails* MergePlan::mergedDetails(const Person& merged) const
{
    // The origin of a field (its property's kind, group and parameters)
    // comes from the contact whose value is kept; the notes' from the first
    // that has one.
    auto originSource = [this](int field) -> size_t {
        const int f = field == Detail::birthdayField   ? int(Birthday)
                      : field == Detail::categoryField ? int(Category)
                                                       : field;
        if (f == Person::Notes || f >= FieldCount)
            return contacts_.size();
        const auto& sources = sources_[static_cast<size_t>(f)];
        return sources.empty() ? contacts_.size() : sources[static_cast<size_t>(kept(f))];
    };
    auto out = std::make_unique<ContactDetails>();
    std::vector<std::string> groups;
    std::set<std::string> usedGroups;
    std::set<int> originsTaken;
    int nextGroup = 1;
    std::set<std::string> ownGroups; // of the contact being added
    auto freshGroup = [&] {
        std::string g;
        do
            g = "item" + std::to_string(nextGroup++);
        while (usedGroups.count(g) || ownGroups.count(g));
        return g;
    };
    // A phone or e-mail detail that repeats a field's value, or another
    // ungrouped detail's, however written, is that value: the same number
    // by its digits (one country code), the same address case aside.
    auto sameValue = [](DetailKind kind, std::string_view a, std::string_view b) {
        if (kind == DetailKind::Mail)
            return !a.empty() && mailKey(a) == mailKey(b);
        std::string codeA, codeB;
        const std::string keyA = phoneKey(a, &codeA);
        return !keyA.empty() && keyA == phoneKey(b, &codeB) && (codeA.empty() || codeB.empty() || codeA == codeB);
    };
    auto repeated = [&](const Detail& d) {
        const DetailKind kind = detailKind(d.name);
        if (kind != DetailKind::Phone && kind != DetailKind::Mail)
            return false;
        const std::string text = d.text();
        for (const Person::Field f : kind == DetailKind::Phone ? std::array{Person::Hphone, Person::Cphone}
                                                               : std::array{Person::Mail, Person::Amail})
            if (merged.text(f) == text || sameValue(kind, merged.text(f), text))
                return true;
        if (!d.group.empty())
            return false;
        return std::any_of(out->items.begin(), out->items.end(), [&](const Detail& o) {
            return !o.isField() && o.group.empty() && detailKind(o.name) == kind && sameValue(kind, o.text(), text);
        });
    };
    const Detail* photo = photos_.empty() ? nullptr : &photos_[static_cast<size_t>(kept(Photo))];
    for (size_t c = 0; c < contacts_.size(); ++c) {
        const ContactDetails& details = detailsOf(contacts_[c]);
        std::vector<const Detail*> items;
        for (const Detail& d : details.items) {
            if (d.isField()) {
                const size_t source = originSource(d.field);
                const bool notesOrigin = d.field == Person::Notes && !originsTaken.count(d.field);
                if ((source == c || notesOrigin) && originsTaken.insert(d.field).second)
                    items.push_back(&d);
                continue;
            }
            if (isGroups(d)) {
                for (std::string& g : d.listItems())
                    if (!g.empty() && std::find(groups.begin(), groups.end(), g) == groups.end())
                        groups.push_back(std::move(g));
                continue;
            }
            if (isPhoto(d) && (!photo || d != *photo))
                continue;
            if (repeated(d))
                continue;
            if (heldOnce(d) &&
                std::any_of(out->items.begin(), out->items.end(), [&](const Detail& o) { return o.name == d.name; }))
                continue;
            items.push_back(&d);
        }
        // A group several contacts hold alike is kept once; a group name
        // already taken by another contact's group gets a name of its own,
        // so that a label stays with its own property.
        std::map<std::string, std::string> renamed;
        std::set<std::string> skipped;
        ownGroups.clear();
        for (const Detail* d : items)
            ownGroups.insert(d->group);
        for (const Detail* d : items) {
            if (d->group.empty() || renamed.count(d->group) || skipped.count(d->group))
                continue;
            const std::vector<Detail> bundle = groupBundle(items, d->group);
            // Labels whose property was left out label nothing.
            bool repeat = std::all_of(bundle.begin(), bundle.end(),
                                      [](const Detail& b) { return detailKind(b.name) == DetailKind::Label; });
            for (const std::string& g : usedGroups) {
                if (repeat)
                    break;
                std::vector<const Detail*> kept;
                for (const Detail& o : out->items)
                    kept.push_back(&o);
                if (groupBundle(kept, g) == bundle) {
                    repeat = true;
                    break;
                }
            }
            if (repeat)
                skipped.insert(d->group);
            else
                renamed[d->group] = usedGroups.count(d->group) ? freshGroup() : d->group;
        }
        for (const auto& [from, to] : renamed)
            usedGroups.insert(to);
        for (const Detail* d : items) {
            if (!d->group.empty()) {
                if (skipped.count(d->group))
                    continue;
                Detail copy = *d;
                copy.group = renamed[d->group];
                out->items.push_back(std::move(copy));
            } else if (d->isField() || std::find(out->items.begin(), out->items.end(), *d) == out->items.end()) {
                out->items.push_back(*d);
            }
        }
    }
    if (!groups.empty())
        out->setGroups(groups);
    if (out->empty())
        return nullptr;
    return out.release();
}

/*
 * Works on the extra properties of a contact, kept as vCard-like lines with a name, a group,
 * parameters and a value. Values stay escaped in memory: the readers split them at unescaped
 * separators first and unescape each piece afterwards, and the setters escape each piece before
 * joining. On top of that, ContactDetails finds properties by kind, which is looked up from the
 * name, and keeps labels and groups consistent across several lines. Base64 helpers at the end
 * turn embedded values such as photos into bytes.
 */
#include "details.h"

#include <algorithm>

namespace {

// ASCII letters alone are changed, whatever the C locale, so the bytes of multi-byte UTF-8
// characters pass through intact.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool sameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Calls `each` with the pieces of `value` between unescaped `separator`s, still escaped.
template <class Each> void splitUnescaped(std::string_view value, char separator, Each each)
{
    // An empty value still gives one empty piece. With ',' as separator, "a\,b,c" gives "a\,b" and
    // "c".
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // The character after a backslash is stepped over, so an escaped separator does not split.
        // A backslash at the very end just ends the loop and stays in the last piece.
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            each(value.substr(start, i - start));
            start = i + 1;
        }
    }
    each(value.substr(start));
}

// The inverse of splitting and unescaping, except that an empty list and a list of one empty item
// both give an empty string.
std::string joinEscaped(const std::vector<std::string>& items, char separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += separator;
        out += escapeDetailText(items[i]);
    }
    return out;
}

// Apple writes its own labels as "_$!<HomeFAX>!$_".
std::string_view plainLabel(std::string_view label)
{
    // Four characters are cut from each end: the 15 of "_$!<HomeFAX>!$_" leave the 7 of "HomeFAX".
    // A wrapper with nothing inside has just 8 characters and is returned as it is. The result is
    // a view into `label` and lives no longer than its text.
    if (label.size() > 8 && label.substr(0, 4) == "_$!<" && label.substr(label.size() - 4) == ">!$_")
        return label.substr(4, label.size() - 8);
    return label;
}

// Labels that setLabel writes as a TYPE parameter; any other label gets an X-ABLABEL line of its
// own.
constexpr const char* typeWords[] = {"home", "work", "cell", "fax", "pager", "other", "voice", "text",
                                     "video", "textphone", "car", "isdn", "modem", "bbs", "msg",
                                     "internet", "x400", "dom", "intl", "postal", "parcel", "iphone", "main"};

bool isTypeWord(std::string_view word)
{
    for (const char* w : typeWords)
        if (sameNoCase(word, w))
            return true;
    return false;
}

} // namespace

// Carriage returns are dropped, so a CR LF pair becomes a single "\n" escape and a text containing
// CR does not come back byte for byte.
std::string escapeDetailText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeDetailText(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Both "\n" and "\N" mean a line break; before any other character the backslash is simply
        // removed. A lone backslash at the end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The first parameter of that name counts. An absent parameter and one with an empty value both
// give an empty view; hasParam tells them apart. The view points into `params`, so it must not be
// used after they change.
std::string_view Detail::param(std::string_view key) const
{
    for (const auto& p : params)
        if (sameNoCase(p.first, key))
            return p.second;
    return {};
}

bool Detail::hasParam(std::string_view key) const
{
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return sameNoCase(p.first, key); });
}

// Replaces the value of the first parameter of that name and leaves any later ones of the same
// name alone. A new parameter goes to the end with its name in upper case.
void Detail::setParam(std::string_view key, std::string_view v)
{
    for (auto& p : params)
        if (sameNoCase(p.first, key)) {
            p.second.assign(v.data(), v.size());
            return;
        }
    std::string name(key);
    std::transform(name.begin(), name.end(), name.begin(), upper);
    params.emplace_back(std::move(name), std::string(v));
}

void Detail::removeParam(std::string_view key)
{
    params.erase(std::remove_if(params.begin(), params.end(), [&](const auto& p) { return sameNoCase(p.first, key); }),
                 params.end());
}

// Types may come as several TYPE parameters or as one with a comma list, so "TYPE=home;TYPE=work"
// and "TYPE=home,work" answer alike.
bool Detail::hasType(std::string_view type) const
{
    bool found = false;
    for (const auto& p : params)
        if (sameNoCase(p.first, "TYPE"))
            splitUnescaped(p.second, ',', [&](std::string_view word) { found = found || sameNoCase(word, type); });
    return found;
}

// Accepts both ways vCard versions mark a preferred entry: a PREF parameter, whatever its value,
// or "pref" among the types.
bool Detail::preferred() const { return hasParam("PREF") || hasType("pref"); }

std::string Detail::text() const { return unescapeDetailText(value); }

void Detail::setText(std::string_view t) { value = escapeDetailText(t); }

// Empty parts are kept because their position carries meaning: ";;Long Lane 4" gives two empty
// strings and then the street. An empty value gives one empty part.
std::vector<std::string> Detail::parts() const
{
    std::vector<std::string> out;
    splitUnescaped(value, ';', [&](std::string_view part) { out.push_back(unescapeDetailText(part)); });
    return out;
}

void Detail::setParts(const std::vector<std::string>& parts) { value = joinEscaped(parts, ';'); }

std::vector<std::string> Detail::listItems() const
{
    std::vector<std::string> out;
    // Splitting would give one empty item here; for a list, an empty value means no items.
    if (value.empty())
        return out;
    splitUnescaped(value, ',', [&](std::string_view item) { out.push_back(unescapeDetailText(item)); });
    return out;
}

void Detail::setListItems(const std::vector<std::string>& items) { value = joinEscaped(items, ','); }

// An exact comparison: a difference in letter case or in the order of the parameters makes two
// details unequal.
bool Detail::operator==(const Detail& o) const
{
    return field == o.field && name == o.name && group == o.group && value == o.value && params == o.params;
}

// Maps a property name to its kind, ignoring case; names not in the table give Other. Several
// names share a kind, so code asking by kind also covers the vendor forms.
DetailKind detailKind(std::string_view name)
{
    struct Row {
        const char* name;
        DetailKind kind;
    };
    static const Row rows[] = {
        {"TEL", DetailKind::Phone},
        {"EMAIL", DetailKind::Mail},
        {"ADR", DetailKind::Address},
        {"URL", DetailKind::Web},
        {"IMPP", DetailKind::Messaging},
        {"X-JABBER", DetailKind::Messaging},
        {"X-AIM", DetailKind::Messaging},
        {"X-ICQ", DetailKind::Messaging},
        {"X-MSN", DetailKind::Messaging},
        {"X-YAHOO", DetailKind::Messaging},
        {"X-SKYPE", DetailKind::Messaging},
        {"X-SKYPE-USERNAME", DetailKind::Messaging},
        {"X-GADUGADU", DetailKind::Messaging},
        {"X-GOOGLE-TALK", DetailKind::Messaging},
        {"X-QQ", DetailKind::Messaging},
        {"X-TWITTER", DetailKind::Messaging},
        {"ORG", DetailKind::Organisation},
        {"TITLE", DetailKind::JobTitle},
        {"ROLE", DetailKind::Role},
        {"NICKNAME", DetailKind::Nickname},
        {"PHOTO", DetailKind::Photo},
        {"ANNIVERSARY", DetailKind::Date},
        {"X-ANNIVERSARY", DetailKind::Date},
        {"X-EVOLUTION-ANNIVERSARY", DetailKind::Date},
        {"X-ABDATE", DetailKind::Date},
        {"BDAY", DetailKind::Date},
        {"DEATHDATE", DetailKind::Date},
        {"RELATED", DetailKind::Related},
        {"X-ABRELATEDNAMES", DetailKind::Related},
        {"X-SPOUSE", DetailKind::Related},
        {"X-EVOLUTION-SPOUSE", DetailKind::Related},
        {"X-KADDRESSBOOK-X-SPOUSENAME", DetailKind::Related},
        {"X-MANAGER", DetailKind::Related},
        {"X-EVOLUTION-MANAGER", DetailKind::Related},
        {"X-ASSISTANT", DetailKind::Related},
        {"X-EVOLUTION-ASSISTANT", DetailKind::Related},
        {"CATEGORIES", DetailKind::Groups},
        {"N", DetailKind::OtherName},
        {"SORT-AS", DetailKind::OtherName},
        {"SORT-STRING", DetailKind::OtherName},
        {"X-PHONETIC-FIRST-NAME", DetailKind::OtherName},
        {"X-PHONETIC-MIDDLE-NAME", DetailKind::OtherName},
        {"X-PHONETIC-LAST-NAME", DetailKind::OtherName},
        {"X-PHONETIC-ORG", DetailKind::OtherName},
        {"X-MAIDENNAME", DetailKind::OtherName},
        {"X-ABLABEL", DetailKind::Label},
    };
    for (const Row& r : rows)
        if (sameNoCase(name, r.name))
            return r.kind;
    return DetailKind::Other;
}

// Tries three sources in turn: the X-ABLABEL line sharing the detail's group, a label parameter,
// and last the TYPE words.
std::string ContactDetails::labelOf(const Detail& detail) const
{
    if (!detail.group.empty())
        for (const Detail& d : items)
            if (&d != &detail && sameNoCase(d.group, detail.group) && d.name == "X-ABLABEL") {
                const std::string text = d.text();
                return std::string(plainLabel(text));
            }
    // In vCard 4 the LABEL of an address holds the whole formatted address, not a name for it, so
    // addresses skip this step.
    for (const char* key : {"X-LABEL", "LABEL"})
        if (detail.hasParam(key) && detailKind(detail.name) != DetailKind::Address)
            return unescapeDetailText(detail.param(key));
    std::string out;
    for (const auto& p : detail.params)
        if (sameNoCase(p.first, "TYPE"))
            splitUnescaped(p.second, ',', [&](std::string_view word) {
                // These words say nothing a user would want as a label: "home,voice,pref" gives
                // "home", while "work,fax" gives "work, fax".
                if (word.empty() || sameNoCase(word, "pref") || sameNoCase(word, "voice") ||
                    sameNoCase(word, "internet"))
                    return;
                if (!out.empty())
                    out += ", ";
                out.append(word.data(), word.size());
            });
    return out;
}

// Lines may be erased from and inserted into `items` here, so the caller's reference, and any
// other pointer into the list, must not be relied on afterwards.
void ContactDetails::setLabel(Detail& detail, std::string_view label)
{
    // The label of a group goes with the group's X-ABLABEL; `detail` is one of
    // `items`, found again by its place after the old label is gone.
    size_t at = static_cast<size_t>(&detail - items.data());
    if (!detail.group.empty())
        for (size_t i = items.size(); i-- > 0;)
            if (i != at && sameNoCase(items[i].group, items[at].group) && items[i].name == "X-ABLABEL") {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                // Erasing an earlier line moves the detail down by one: with the detail at 3 and
                // its old label at 1, it is now at 2. Going backwards keeps the indexes still to
                // be visited valid.
                if (i < at)
                    --at;
            }
    // Taken only now, since the erasing above shifts elements.
    Detail* target = &items[at];
    // Only a "pref" written as a type needs saving, because the TYPE parameters are removed next;
    // a PREF parameter survives that untouched.
    const bool pref = target->preferred() && target->hasType("pref");
    target->removeParam("TYPE");
    if (label.empty()) {
        if (pref)
            target->setParam("TYPE", "pref");
        return;
    }
    if (isTypeWord(label)) {
        std::string word(label);
        std::transform(word.begin(), word.end(), word.begin(), lower);
        // "Home" on a preferred detail is stored as "home,pref".
        target->setParam("TYPE", pref ? word + ",pref" : word);
        return;
    }
    if (pref)
        target->setParam("TYPE", "pref");
    if (target->group.empty()) {
        // Finds the lowest number no group uses yet: with "item1" and "item3" taken, the new group
        // is "item2". A detail that already has a group keeps it, so other lines of that group
        // stay attached.
        int n = 1;
        for (;; ++n) {
            const std::string name = "item" + std::to_string(n);
            if (std::none_of(items.begin(), items.end(), [&](const Detail& d) { return sameNoCase(d.group, name); }))
                break;
        }
        target->group = "item" + std::to_string(n);
    }
    Detail labelDetail;
    labelDetail.group = target->group;
    labelDetail.name = "X-ABLABEL";
    labelDetail.setText(label);
    // The label goes directly after its detail. The insertion may move the whole list in memory,
    // so `target` is not used past this point.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(labelDetail));
}

// Entries that stand for a field are passed over. The pointer returned leads into `items` and is
// good until that list changes; null means there is none of the kind.
const Detail* ContactDetails::first(DetailKind kind) const
{
    for (const Detail& d : items)
        if (!d.isField() && detailKind(d.name) == kind)
            return &d;
    return nullptr;
}

// Searches by field number and gives the first match, or null. As with first(), the pointer is
// lost when `items` changes.
const Detail* ContactDetails::origin(int field) const
{
    for (const Detail& d : items)
        if (d.field == field)
            return &d;
    return nullptr;
}

// Joins the non-empty parts of the first organisation line: "Harbour;;Sales" becomes "Harbour,
// Sales".
std::string ContactDetails::organisation() const
{
    const Detail* org = first(DetailKind::Organisation);
    if (!org)
        return {};
    std::string out;
    for (const std::string& part : org->parts()) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += part;
    }
    return out;
}

std::string ContactDetails::jobTitle() const
{
    const Detail* title = first(DetailKind::JobTitle);
    return title ? title->text() : std::string();
}

// Gathers the groups of all CATEGORIES lines in the order first met, without empty names or
// repeats. Names are compared exactly, so "Friends" and "friends" are two groups.
std::vector<std::string> ContactDetails::groups() const
{
    std::vector<std::string> out;
    for (const Detail& d : items)
        if (!d.isField() && detailKind(d.name) == DetailKind::Groups)
            for (std::string& g : d.listItems())
                if (!g.empty() && std::find(out.begin(), out.end(), g) == out.end())
                    out.push_back(std::move(g));
    return out;
}

// Leaves one CATEGORIES line holding the given groups, or none when the list is empty. The first
// existing line is reused, so it keeps its place and parameters.
void ContactDetails::setGroups(const std::vector<std::string>& groups)
{
    auto it = std::find_if(items.begin(), items.end(),
                           [](const Detail& d) { return !d.isField() && detailKind(d.name) == DetailKind::Groups; });
    if (groups.empty()) {
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const Detail& d) {
                                       return !d.isField() && detailKind(d.name) == DetailKind::Groups;
                                   }),
                    items.end());
        return;
    }
    if (it == items.end()) {
        Detail d;
        d.name = "CATEGORIES";
        items.push_back(std::move(d));
        // Adding to the vector may have moved it, so the iterator is taken afresh.
        it = items.end() - 1;
    }
    it->setListItems(groups);
    // The groups are one property: later CATEGORIES lines were folded into it.
    const size_t keep = static_cast<size_t>(it - items.begin());
    // Runs from the end down to the line after the kept one: with `keep` 2 and six items it visits
    // 5, 4 and 3, and erasing does not disturb the indexes still to come.
    for (size_t i = items.size(); i-- > keep + 1;)
        if (!items[i].isField() && detailKind(items[i].name) == DetailKind::Groups)
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
}

const ContactDetails& detailsOf(const Person& person)
{
    // One empty object shared by all contacts without details, so callers get a reference and need
    // no null test.
    static const ContactDetails none;
    return person.details() ? *person.details() : none;
}

const ContactDetails& People_getDetails(int index)
{
    return detailsOf(*People.records[static_cast<size_t>(index)]);
}

// Empty details are stored as a null pointer, which is what detailsOf and the file writer test
// for. The index must be that of an existing contact.
void People_setDetails(int index, ContactDetails details)
{
    People.records[static_cast<size_t>(index)]->setDetails(
        ContactDetailsPtr(details.empty() ? nullptr : new ContactDetails(std::move(details))));
}

std::string encodeBase64(std::string_view bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended and spilling into the bits of
        // their neighbours.
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=". The single byte
    // "M" (77) becomes digits 19 and 16, so "TQ==".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Accepts the standard and the URL-safe digits and skips white space, so folded lines decode too.
// The first "=" ends the data and what follows is not looked at. On any other character it returns
// false, with the bytes decoded so far still in `bytes`.
bool decodeBase64(std::string_view text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    unsigned n = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else if (c == '=')
            return true;
        else
            return false;
        // Old bits run off the top of the unsigned `n` harmlessly, as only the lowest `bits` of
        // them are still to be used.
        n = (n << 6) | static_cast<unsigned>(v);
        bits += 6;
        // For "TQ==", n is 19 * 64 + 16 = 1232 with 12 bits; shifting out 4 leaves 77, "M". The 4
        // bits remaining are padding and are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((n >> bits) & 0xFF);
        }
    }
    return true;
}

// Gives the bytes held in the value itself, either bare base64 or a data: URI. `detail` is not
// changed; the prefix is removed from a view.
bool detailBytes(const Detail& detail, std::string& bytes)
{
    std::string_view value = detail.value;
    if (sameNoCase(value.substr(0, 5), "data:")) {
        const size_t comma = value.find(',');
        const std::string_view head = value.substr(0, comma);
        // The head must end in ";base64" just before the comma; data: URIs in the percent-encoded
        // form are turned down.
        if (comma == std::string_view::npos || head.size() < 7 || !sameNoCase(head.substr(head.size() - 7), ";base64"))
            return false;
        value.remove_prefix(comma + 1);
    } else if (sameNoCase(detail.param("VALUE"), "uri") || value.substr(0, 5) == "http:" ||
               value.substr(0, 6) == "https:" || value.substr(0, 5) == "file:") {
        // The value points to data kept elsewhere, and nothing is fetched here.
        return false;
    }
    // A value that decodes to nothing counts as a failure, so true means there is at least one
    // byte.
    return decodeBase64(value, bytes) && !bytes.empty();
}

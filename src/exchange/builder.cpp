#include "builder.h"

#include "text.h"

#include <wx/translation.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Makes text fit for the store: line breaks as LF alone, no control
// characters but tab and line feed (a NUL would end a contact file early),
// and no "|", which ends a field of contact files. Returns whether a "|" was replaced.
bool cleanText(std::string& text)
{
    // Nearly every value needs nothing: find that out eight bytes at a time.
    size_t first = 0;
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // A byte below 0x20, or a "|": their test for a zero or small byte.
    auto suspect = [&](uint64_t w) {
        const uint64_t bar = w ^ (ones * '|');
        return ((w - ones * 0x20) & ~w & highs) || ((bar - ones) & ~bar & highs);
    };
    uint64_t w;
    for (; first + 8 <= text.size(); first += 8) {
        std::memcpy(&w, text.data() + first, 8);
        if (suspect(w))
            break;
    }
    if (first + 8 > text.size() && text.size() >= 8) {
        // The last few bytes: the last eight again.
        std::memcpy(&w, text.data() + text.size() - 8, 8);
        if (!suspect(w))
            return false;
    }
    for (; first < text.size(); ++first) {
        const auto c = static_cast<unsigned char>(text[first]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == '|')
            break;
    }
    if (first == text.size())
        return false;
    bool bar = false;
    std::string out(text, 0, first);
    out.reserve(text.size());
    for (size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // CRs before an LF end the line with it (CR LF, CR CR LF); a CR alone ends one.
            size_t next = i + 1;
            while (next < text.size() && text[next] == '\r')
                ++next;
            if (next < text.size() && text[next] == '\n')
                i = next - 1;
            else
                out += '\n';
        } else if (c == '|') {
            out += fieldEndStandIn;
            bar = true;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
            continue;
        } else {
            out += c;
        }
    }
    text.swap(out);
    return bar;
}

} // namespace

namespace {

// Which of the values a placement took; values past the 64th find no place.
class Taken {
public:
    bool operator[](size_t i) const { return i >= 64 || (bits_ >> i & 1); }
    bool placed(size_t i) const { return i < 64 && (bits_ >> i & 1); }
    void take(size_t i) { bits_ |= uint64_t(1) << i; }

private:
    uint64_t bits_ = 0;
};

// The indexes of the first 64 values, the preferred ones first.
template <class V> size_t preferredFirst(const Pool<V>& values, size_t (&order)[64])
{
    const size_t n = std::min<size_t>(values.size(), 64);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (values[i].types & TypePref)
            order[k++] = i;
    for (size_t i = 0; i < n; ++i)
        if (!(values[i].types & TypePref))
            order[k++] = i;
    return n;
}

} // namespace

std::string normaliseName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u >= 0x80) {
            // Letters of other scripts stay; the capitals of Latin-1 (À to Þ) become small.
            const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
            if (u == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
                out += name[i];
                out += static_cast<char>(next + 0x20);
                ++i;
            } else {
                out += name[i];
            }
        } else if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z')) {
            out += static_cast<char>(u);
        } else if (u >= 'A' && u <= 'Z') {
            out += static_cast<char>(u + 32);
        }
    }
    return out;
}

unsigned typesOfLabel(std::string_view label)
{
    if (label.empty())
        return 0;
    const std::string n = normaliseName(label);
    auto has = [&](const char* word) { return n.find(word) != std::string::npos; };
    unsigned types = 0;
    if (has("mobil") || has("cell") || has("iphone") || has("handy"))
        types |= TypeCell;
    if (has("home") || has("privat"))
        types |= TypeHome;
    if (has("work") || has("business") || has("gesch"))
        types |= TypeWork;
    if (has("fax"))
        types |= TypeFax;
    if (has("pager"))
        types |= TypePager;
    return types;
}

void ContactBuilder::reset()
{
    given_.clear();
    middle_.clear();
    family_.clear();
    full_.clear();
    org_.clear();
    notes_.clear();
    kept_.clear();
    phones_.clear();
    mails_.clear();
    webs_.clear();
    addresses_.clear();
    details_.items.clear();
    made_.items.clear();
    groupsUsed_.clear();
    groupsKnown_ = false;
    nextGroup_ = 1;
    orgUnits_.clear();
    groups_.clear();
    birthdays_.clear();
    for (Detail* d : {&nameOrigin_, &fullOrigin_, &orgOrigin_, &groupsOrigin_, &categoryOrigin_})
        d->name.clear();
    bar_ = false;
    hasBirthday_ = false;
    day_ = month_ = year_ = 0;
    icon_ = -1;
}

void ContactBuilder::phone(unsigned types, std::string_view number, std::string_view label, Detail* origin)
{
    phones_.add().text.assign(number.data(), number.size());
    keepLast(phones_, types, label, origin);
}

void ContactBuilder::phone(unsigned types, std::string&& number, std::string_view label, Detail* origin)
{
    phones_.add().text = std::move(number);
    keepLast(phones_, types, label, origin);
}

void ContactBuilder::keepLast(Pool<Value>& values, unsigned types, std::string_view label, Detail* origin)
{
    Value& v = values[values.size() - 1];
    if (!keep(v.text)) {
        values.pop();
        return;
    }
    v.types = types;
    v.label.assign(label.data(), label.size());
    if (origin)
        v.origin = std::move(*origin);
    else
        v.origin.name.clear();
}

bool ContactBuilder::keep(std::string& value)
{
    // Cleaned first: control characters removed may uncover spaces.
    bar_ |= cleanText(value);
    const std::string_view t = trim(value);
    if (t.size() != value.size()) {
        const size_t start = static_cast<size_t>(t.data() - value.data());
        value.erase(start + t.size());
        value.erase(0, start);
    }
    return !value.empty();
}

void ContactBuilder::labelPhone(size_t index, std::string_view label)
{
    Value& v = phones_[index];
    v.types |= typesOfLabel(label);
    v.label.assign(label.data(), label.size());
}

void ContactBuilder::mail(unsigned types, std::string_view address, Detail* origin)
{
    mails_.add().text.assign(address.data(), address.size());
    keepLast(mails_, types, {}, origin);
}

void ContactBuilder::mail(unsigned types, std::string&& address, Detail* origin)
{
    mails_.add().text = std::move(address);
    keepLast(mails_, types, {}, origin);
}

void ContactBuilder::web(std::string_view address, Detail* origin) { web(std::string(address), origin); }

void ContactBuilder::web(std::string&& address, Detail* origin)
{
    if (address.empty())
        return;
    Value& v = webs_.add();
    v.text = std::move(address);
    v.types = 0;
    v.label.clear();
    if (origin)
        v.origin = std::move(*origin);
    else
        v.origin.name.clear();
}

std::string* ContactBuilder::address(unsigned types, Detail* origin)
{
    Address& a = addresses_.add();
    a.types = types;
    for (std::string& part : a.parts)
        part.clear();
    if (origin)
        a.origin = std::move(*origin);
    else
        a.origin.name.clear();
    return a.parts;
}

bool ContactBuilder::birthday(std::string_view text, std::string_view label, DateOrder order, bool yearless,
                              Detail* origin)
{
    int day, month, year;
    if (hasBirthday_ || !parseBirthday(text, day, month, year, order)) {
        // The card's own property is a date of its own; a value of another
        // format has nothing to say what it was but its label.
        if (origin) {
            Value& v = birthdays_.add();
            v.origin = std::move(*origin);
        } else if (!label.empty()) {
            leftover(label, text);
        }
        return false;
    }
    if (origin) {
        origin->field = Detail::birthdayField;
        made_.items.push_back(std::move(*origin));
    }
    hasBirthday_ = true;
    day_ = day;
    month_ = month;
    year_ = yearless ? yearlessBirthdayYear : year;
    return true;
}

void ContactBuilder::birthday(int day, int month, int year, std::string_view label)
{
    if (day <= 0 && month <= 0 && year <= 0)
        return;
    const int y = year > 0 ? year : yearlessBirthdayYear;
    if (hasBirthday_ || !isStorableDate(day, month, y)) {
        char text[32];
        std::snprintf(text, sizeof text, "%d-%d-%d", year, month, day);
        leftover(label, year > 0 ? text : std::strchr(text, '-') + 1);
        return;
    }
    hasBirthday_ = true;
    day_ = day;
    month_ = month;
    year_ = y;
}

void ContactBuilder::category(std::string_view name, bool asRead)
{
    name = trim(name);
    if (name.empty())
        return;
    const int icon = categoryFromName(name);
    if (icon != -2 && icon_ == -1) {
        icon_ = icon;
        // A category spelt otherwise than the writer spells it ("friends") is written back as read.
        if (asRead && name != categoryName(icon)) {
            categoryOrigin_.name = "CATEGORIES";
            categoryOrigin_.group.clear();
            categoryOrigin_.params.clear();
            categoryOrigin_.setText(name);
            categoryOrigin_.field = Detail::categoryField;
        }
        return;
    }
    // Groups that web address books give every contact say nothing of it.
    const std::string n = normaliseName(name);
    if (!asRead && (n == "mycontacts" || n == "starred"))
        return;
    for (const std::string& g : groups_)
        if (g == name)
            return;
    groups_.add().assign(name.data(), name.size());
}

void ContactBuilder::note(std::string_view text)
{
    if (text.empty())
        return;
    if (!notes_.empty())
        notes_ += '\n';
    notes_.append(text.data(), text.size());
}

void ContactBuilder::leftover(std::string_view label, std::string_view value)
{
    value = trim(value);
    if (value.empty())
        return;
    ++log_.leftOut;
    if (!log_.keepInNotes)
        return;
    ++log_.keptInNotes;
    if (!kept_.empty())
        kept_ += '\n';
    // A label is a name the file gives (a property's, a column's), which need be no text.
    if (isValidUtf8(label)) {
        kept_.append(label.data(), label.size());
    } else {
        const size_t at = kept_.size();
        kept_.resize(at + cp1252Utf8Size(label));
        kept_.resize(static_cast<size_t>(cp1252ToUtf8(label, kept_.data() + at) - kept_.data()));
    }
    kept_ += ": ";
    kept_.append(value.data(), value.size());
}

namespace {

constexpr unsigned kindTypes = TypeHome | TypeWork | TypeCell | TypeFax | TypePager;

// The TYPE words of `types`, as the details keep them.
std::string typeWords(unsigned types)
{
    static const std::pair<unsigned, const char*> words[] = {{TypeHome, "home"},   {TypeWork, "work"},
                                                             {TypeCell, "cell"},   {TypeFax, "fax"},
                                                             {TypePager, "pager"}, {TypePref, "pref"}};
    std::string out;
    for (const auto& [type, word] : words)
        if (types & type) {
            if (!out.empty())
                out += ',';
            out += word;
        }
    return out;
}

// A property made from a value and its types, for a value that came without one.
Detail madeDetail(const char* name, unsigned types, std::string value)
{
    Detail d;
    d.name = name;
    const std::string words = typeWords(types);
    if (!words.empty())
        d.params.emplace_back("TYPE", words);
    d.value = std::move(value);
    return d;
}

// Whether a file's label for a phone number says more than its types
// ("Assistant", "Custom 1"); labels that name types are said by them.
bool ownLabel(std::string_view label)
{
    label = trim(label);
    return !label.empty() && label.find("_$!<") == std::string_view::npos && typesOfLabel(label) == 0;
}

} // namespace

void ContactBuilder::placed(Value& v, int field, const char* name, unsigned fieldTypes)
{
    if (!v.origin.name.empty()) {
        v.origin.field = field;
        made_.items.push_back(std::move(v.origin));
        v.origin.name.clear();
        return;
    }
    // The writer gives each field its types; other types are kept as an
    // origin. Whether an e-mail address is preferred alone is not worth one:
    // the field's order says it.
    const unsigned mask = field == Person::Mail || field == Person::Amail ? kindTypes : kindTypes | TypePref;
    if ((v.types & mask) == fieldTypes)
        return;
    made_.items.push_back(madeDetail(name, v.types & (kindTypes | TypePref), escapeDetailText(v.text)));
    made_.items.back().field = field;
}

std::string ContactBuilder::freeGroup()
{
    // The groups in use are gathered once a contact, however many labels it has.
    if (!groupsKnown_) {
        groupsKnown_ = true;
        for (const ContactDetails* set : {&made_, &details_})
            for (const Detail& d : set->items)
                if (!d.group.empty())
                    groupsUsed_.insert(normaliseName(d.group));
    }
    for (;;) {
        std::string name = "item" + std::to_string(nextGroup_++);
        if (groupsUsed_.insert(name).second)
            return name;
    }
}

void ContactBuilder::unplaced(Value& v, const char* name)
{
    if (!v.origin.name.empty()) {
        v.origin.field = Detail::noField;
        made_.items.push_back(std::move(v.origin));
        v.origin.name.clear();
        return;
    }
    const unsigned types = v.types | typesOfLabel(v.label);
    made_.items.push_back(madeDetail(name, types & (kindTypes | TypePref), escapeDetailText(v.text)));
    if (ownLabel(v.label)) {
        Detail label;
        label.group = freeGroup();
        label.name = "X-ABLABEL";
        label.setText(trim(v.label));
        made_.items.back().group = label.group;
        made_.items.push_back(std::move(label));
    }
}

void ContactBuilder::placePhones(ContactDraft& d)
{
    size_t order[64];
    const size_t n = preferredFirst(phones_, order);
    Taken taken;
    auto place = [&](Person::Field field, auto wanted) {
        for (size_t k = 0; k < n && d.text[field].empty(); ++k) {
            const size_t i = order[k];
            if (!taken[i] && wanted(phones_[i].types)) {
                placed(phones_[i], field, "TEL", field == Person::Cphone ? TypeCell : TypeHome);
                d.text[field] = std::move(phones_[i].text);
                taken.take(i);
            }
        }
    };
    // Fax and pager numbers are no phone to call.
    auto callable = [](unsigned t) { return !(t & (TypeFax | TypePager)); };
    place(Person::Cphone, [&](unsigned t) { return (t & TypeCell) && callable(t); });
    place(Person::Hphone, [&](unsigned t) { return (t & TypeHome) && callable(t); });
    place(Person::Hphone, callable);
    place(Person::Cphone, callable);
    for (size_t i = 0; i < phones_.size(); ++i)
        if (!taken.placed(i))
            unplaced(phones_[i], "TEL");
}

void ContactBuilder::placeMails(ContactDraft& d)
{
    size_t order[64];
    const size_t n = preferredFirst(mails_, order);
    Taken taken;
    for (size_t k = 0; k < n && d.text[Person::Amail].empty(); ++k)
        if (mails_[order[k]].types & TypeAlternate) {
            placed(mails_[order[k]], Person::Amail, "EMAIL", 0);
            d.text[Person::Amail] = std::move(mails_[order[k]].text);
            taken.take(order[k]);
        }
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (taken[i])
            continue;
        Person::Field field;
        if (d.text[Person::Mail].empty())
            field = Person::Mail;
        else if (d.text[Person::Amail].empty())
            field = Person::Amail;
        else
            continue;
        placed(mails_[i], field, "EMAIL", 0);
        d.text[field] = std::move(mails_[i].text);
        taken.take(i);
    }
    for (size_t i = 0; i < mails_.size(); ++i)
        if (!taken.placed(i))
            unplaced(mails_[i], "EMAIL");
}

void ContactBuilder::placeAddress(ContactDraft& d)
{
    auto blank = [](const Address& a) {
        return std::all_of(std::begin(a.parts), std::end(a.parts), [](const std::string& p) { return p.empty(); });
    };
    // The property of an address: its origin, else one made from its parts.
    auto property = [](Address& a) {
        if (!a.origin.name.empty())
            return std::move(a.origin);
        Detail made = madeDetail("ADR", a.types & (kindTypes | TypePref), {});
        made.setParts(std::vector<std::string>(std::begin(a.parts), std::end(a.parts)));
        return made;
    };
    // The home address where there is one, else the first.
    Address* chosen = nullptr;
    for (Address& a : addresses_)
        if (!blank(a) && (!chosen || ((a.types & TypeHome) && !(chosen->types & TypeHome))))
            chosen = &a;
    for (Address& a : addresses_)
        if (!blank(a) && &a != chosen)
            made_.items.push_back(property(a));
    if (!chosen)
        return;
    std::string* parts = chosen->parts;
    // The fields keep the street, city and country; the other parts and
    // types the writer would not give are kept by the address's origin.
    if (!chosen->origin.name.empty() || (chosen->types & (kindTypes | TypePref)) != TypeHome || !parts[PoBox].empty() ||
        !parts[ExtendedAddress].empty() || !parts[Region].empty() || !parts[PostalCode].empty()) {
        made_.items.push_back(property(*chosen));
        made_.items.back().field = Person::Address;
    }
    std::string& street = d.text[Person::Address];
    auto addLine = [&](const std::string& line) {
        if (line.empty())
            return;
        if (!street.empty())
            street += '\n';
        street += line;
    };
    addLine(parts[PoBox]);
    addLine(parts[ExtendedAddress]);
    addLine(parts[StreetAddress]);
    // The store has no place of its own for the postal code and region;
    // they stay with the street rather than be lost.
    std::string postal = parts[PostalCode];
    if (!parts[Region].empty())
        postal += (postal.empty() ? "" : " ") + parts[Region];
    addLine(postal);
    d.text[Person::City] = std::move(parts[Locality]);
    d.text[Person::Country] = std::move(parts[CountryName]);
}

void ContactBuilder::placeNames(ContactDraft& d)
{
    const std::string& first = d.text[Person::Fname];
    const std::string& last = d.text[Person::Lname];
    const bool readName = !nameOrigin_.name.empty();
    if (readName) {
        nameOrigin_.field = Person::Fname;
        made_.items.push_back(std::move(nameOrigin_));
    }
    // The writer makes the whole name of the first and last; one read that says otherwise is kept.
    const std::string_view full = trim(full_);
    const bool both = !first.empty() && !last.empty();
    const bool rebuilt = full.size() == first.size() + both + last.size() && full.substr(0, first.size()) == first &&
                         full.substr(full.size() - last.size()) == last && (!both || full[first.size()] == ' ');
    if (fullOrigin_.name.empty() && !full.empty() && !rebuilt) {
        fullOrigin_.name = "FN";
        fullOrigin_.group.clear();
        fullOrigin_.params.clear();
        fullOrigin_.setText(full);
    }
    if (!fullOrigin_.name.empty()) {
        // The whole name is written as read while the names are as read,
        // which the name's origin tells.
        if (!readName) {
            made_.items.push_back(madeDetail("N", 0, {}));
            made_.items.back().setParts({last, first, {}, {}, {}});
            made_.items.back().field = Person::Fname;
        }
        fullOrigin_.field = Person::Fname;
        made_.items.push_back(std::move(fullOrigin_));
    }
}

void ContactBuilder::placeCategories()
{
    if (!categoryOrigin_.name.empty())
        made_.items.push_back(std::move(categoryOrigin_));
    if (groups_.empty())
        return;
    Detail groups = groupsOrigin_.name.empty() ? Detail() : std::move(groupsOrigin_);
    groups.name = "CATEGORIES";
    groups.field = Detail::noField;
    groups.setListItems(std::vector<std::string>(groups_.begin(), groups_.end()));
    made_.items.push_back(std::move(groups));
}

bool ContactBuilder::finish(ContactDraft& d)
{
    for (std::string& t : d.text)
        t.clear();
    std::string& first = d.text[Person::Fname];
    std::string& last = d.text[Person::Lname];
    first = std::move(given_);
    if (!middle_.empty())
        first += (first.empty() ? "" : " ") + middle_;
    last = std::move(family_);
    bool bar = bar_;
    bar |= cleanText(first);
    bar |= cleanText(last);
    bar |= cleanText(full_);
    bar |= cleanText(org_);
    const std::string_view full = trim(full_), org = trim(org_);

    placePhones(d);
    placeMails(d);
    if (!webs_.empty()) {
        placed(webs_[0], Person::Web, "URL", 0);
        d.text[Person::Web] = std::move(webs_[0].text);
    }
    for (size_t i = 1; i < webs_.size(); ++i)
        unplaced(webs_[i], "URL");
    placeAddress(d);
    // The organisation with its units is a detail (and, below, the name of a
    // contact that has none of its own).
    if (!orgOrigin_.name.empty()) {
        orgOrigin_.field = Detail::noField;
        made_.items.push_back(std::move(orgOrigin_));
    } else if (!org.empty() || !orgUnits_.empty()) {
        std::vector<std::string> parts{std::string(org)};
        parts.insert(parts.end(), orgUnits_.begin(), orgUnits_.end());
        made_.items.push_back(madeDetail("ORG", 0, {}));
        made_.items.back().setParts(parts);
    }
    for (Value& v : birthdays_) {
        v.origin.field = Detail::noField;
        made_.items.push_back(std::move(v.origin));
    }
    placeCategories();
    d.birthday = hasBirthday_;
    d.day = day_;
    d.month = month_;
    d.year = year_;
    d.icon = icon_;
    std::string& notes = d.text[Person::Notes];
    notes = std::move(notes_);
    if (!kept_.empty())
        notes += (notes.empty() ? "" : "\n") + kept_;

    // Phone numbers and e-mail addresses were made fit as they came.
    for (Person::Field f : {Person::Web, Person::Address, Person::City, Person::Country, Person::Notes})
        bar |= cleanText(d.text[f]);
    if (bar)
        log_.problemOnce(ImportLog::BarReplaced,
                         std::string(wxString::Format(_("Some values held the character |, which contact files "
                                                        "cannot keep; it became %s."),
                                                      wxString::FromUTF8(fieldEndStandIn))
                                         .utf8_str()));

    bool any = d.birthday || d.icon != -1 || !full.empty() || !org.empty() || !made_.empty() || !details_.empty();
    for (const std::string& t : d.text)
        any |= !t.empty();
    if (!any)
        return false;

    // A contact without a first name would be taken for one marked for
    // removal and dropped at the next removal; give it one from what the
    // file has.
    if (first.empty()) {
        if (last.empty() && full.find(' ') != std::string_view::npos) {
            const size_t space = full.rfind(' ');
            last = std::string(full.substr(space + 1));
            first = std::string(trim(full.substr(0, space)));
        } else {
            std::string_view candidate = full;
            if (!last.empty()) {
                if (candidate == last)
                    candidate = {};
                else if (candidate.size() > last.size() && candidate.substr(candidate.size() - last.size()) == last &&
                         candidate[candidate.size() - last.size() - 1] == ' ')
                    candidate = trim(candidate.substr(0, candidate.size() - last.size()));
            }
            if (!candidate.empty()) {
                first = std::string(candidate);
            } else if (!last.empty()) {
                first.swap(last);
            } else if (!org.empty()) {
                first = std::string(org);
            } else {
                for (Person::Field f : {Person::Mail, Person::Amail, Person::Cphone, Person::Hphone, Person::Web})
                    if (!d.text[f].empty()) {
                        first = d.text[f];
                        break;
                    }
            }
        }
    }
    if (first.empty())
        first = "(no name)";
    placeNames(d);
    // The details made here first, the fields' origins among them, then those the reader gave in its order.
    d.details = std::move(made_);
    made_.items.clear();
    d.details.items.reserve(d.details.items.size() + details_.items.size());
    for (Detail& detail : details_.items)
        d.details.items.push_back(std::move(detail));
    details_.items.clear();
    for (const Detail& detail : d.details.items)
        log_.details += !detail.isField();
    return true;
}

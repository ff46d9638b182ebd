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
    orgUnits_.clear();
    bar_ = false;
    hasBirthday_ = false;
    day_ = month_ = year_ = 0;
    icon_ = -1;
}

void ContactBuilder::phone(unsigned types, std::string_view number, std::string_view label)
{
    phones_.add().text.assign(number.data(), number.size());
    keepLast(phones_, types, label);
}

void ContactBuilder::phone(unsigned types, std::string&& number, std::string_view label)
{
    phones_.add().text = std::move(number);
    keepLast(phones_, types, label);
}

void ContactBuilder::keepLast(Pool<Value>& values, unsigned types, std::string_view label)
{
    Value& v = values[values.size() - 1];
    if (!keep(v.text)) {
        values.pop();
        return;
    }
    v.types = types;
    v.label.assign(label.data(), label.size());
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

void ContactBuilder::mail(unsigned types, std::string_view address)
{
    mails_.add().text.assign(address.data(), address.size());
    keepLast(mails_, types);
}

void ContactBuilder::mail(unsigned types, std::string&& address)
{
    mails_.add().text = std::move(address);
    keepLast(mails_, types);
}

void ContactBuilder::web(std::string_view address)
{
    if (!address.empty())
        webs_.add().assign(address.data(), address.size());
}

void ContactBuilder::web(std::string&& address)
{
    if (!address.empty())
        webs_.add() = std::move(address);
}

std::string* ContactBuilder::address(unsigned types)
{
    Address& a = addresses_.add();
    a.types = types;
    for (std::string& part : a.parts)
        part.clear();
    return a.parts;
}

void ContactBuilder::birthday(std::string_view text, std::string_view label, DateOrder order, bool yearless)
{
    int day, month, year;
    if (hasBirthday_ || !parseBirthday(text, day, month, year, order)) {
        leftover(label, text);
        return;
    }
    hasBirthday_ = true;
    day_ = day;
    month_ = month;
    year_ = yearless ? yearlessBirthdayYear : year;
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

void ContactBuilder::category(std::string_view name)
{
    name = trim(name);
    if (name.empty())
        return;
    const int icon = categoryFromName(name);
    if (icon != -2 && icon_ == -1) {
        icon_ = icon;
        return;
    }
    // Groups that web address books give every contact say nothing of it.
    const std::string n = normaliseName(name);
    if (n != "mycontacts" && n != "starred")
        leftover("Category", name);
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

// The word for a phone number in the notes: the file's own label where it
// gave one of its own, else what its types say.
std::string_view phoneLabel(unsigned types, std::string_view label)
{
    // A word that only names types ("homeFax", "_$!<Mobile>!$_") is said by the types.
    label = trim(label);
    const bool typeWord = label.find("_$!<") != std::string_view::npos ||
                          (label.find(' ') == std::string_view::npos && typesOfLabel(label) != 0);
    if (!label.empty() && !typeWord)
        return label;
    return (types & TypeFax)     ? "Fax"
           : (types & TypePager) ? "Pager"
           : (types & TypeCell)  ? "Mobile phone"
           : (types & TypeWork)  ? "Work phone"
           : (types & TypeHome)  ? "Home phone"
                                 : "Phone";
}

} // namespace

void ContactBuilder::placePhones(ContactDraft& d)
{
    size_t order[64];
    const size_t n = preferredFirst(phones_, order);
    Taken taken;
    auto place = [&](Person::Field field, auto wanted) {
        for (size_t k = 0; k < n && d.text[field].empty(); ++k) {
            const size_t i = order[k];
            if (!taken[i] && wanted(phones_[i].types)) {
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
            leftover(phoneLabel(phones_[i].types, phones_[i].label), phones_[i].text);
}

void ContactBuilder::placeMails(ContactDraft& d)
{
    size_t order[64];
    const size_t n = preferredFirst(mails_, order);
    Taken taken;
    for (size_t k = 0; k < n && d.text[Person::Amail].empty(); ++k)
        if (mails_[order[k]].types & TypeAlternate) {
            d.text[Person::Amail] = std::move(mails_[order[k]].text);
            taken.take(order[k]);
        }
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (taken[i])
            continue;
        if (d.text[Person::Mail].empty())
            d.text[Person::Mail] = std::move(mails_[i].text);
        else if (d.text[Person::Amail].empty())
            d.text[Person::Amail] = std::move(mails_[i].text);
        else
            continue;
        taken.take(i);
    }
    for (size_t i = 0; i < mails_.size(); ++i)
        if (!taken.placed(i))
            leftover("E-mail", mails_[i].text);
}

void ContactBuilder::placeAddress(ContactDraft& d)
{
    auto blank = [](const Address& a) {
        return std::all_of(std::begin(a.parts), std::end(a.parts), [](const std::string& p) { return p.empty(); });
    };
    // The home address where there is one, else the first.
    Address* chosen = nullptr;
    for (Address& a : addresses_)
        if (!blank(a) && (!chosen || ((a.types & TypeHome) && !(chosen->types & TypeHome))))
            chosen = &a;
    for (const Address& a : addresses_) {
        if (blank(a) || &a == chosen)
            continue;
        std::string text;
        for (const std::string& part : a.parts)
            if (!trim(part).empty())
                text += (text.empty() ? "" : ", ") + std::string(trim(part));
        leftover((a.types & TypeWork) ? "Work address" : (a.types & TypeHome) ? "Home address" : "Address", text);
    }
    if (!chosen)
        return;
    std::string* parts = chosen->parts;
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

    // The organisation names a contact that has no name of its own;
    // otherwise it has no place.
    const bool orgNames = first.empty() && last.empty() && full.empty();
    if (!orgNames)
        leftover("Organisation", org);
    for (const std::string& unit : orgUnits_)
        leftover("Department", unit);

    placePhones(d);
    placeMails(d);
    if (!webs_.empty())
        d.text[Person::Web] = std::move(webs_[0]);
    for (size_t i = 1; i < webs_.size(); ++i)
        leftover("Web page", webs_[i]);
    placeAddress(d);
    d.birthday = hasBirthday_;
    d.day = day_;
    d.month = month_;
    d.year = year_;
    d.icon = icon_;
    d.details = std::move(details_);
    details_.items.clear();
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

    bool any = d.birthday || d.icon != -1 || !full.empty() || !org.empty() || !d.details.empty();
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
    return true;
}

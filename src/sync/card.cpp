#include "card.h"

#include "charset.h"
#include "contactfile.h"
#include "details.h"
#include "draft.h"
#include "vcardio.h"
#include "vcardline.h"

#include <algorithm>
#include <cstdlib>

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equalsUpper(std::string_view text, std::string_view upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != upperWord[i])
            return false;
    return true;
}

// Splits "group.NAME;params:value" of an unfolded line.
bool splitProperty(std::string_view line, CardProperty& p)
{
    ContentLine parts;
    if (!splitContentLine(line, parts))
        return false;
    p.group = std::string(parts.group);
    p.name = std::string(parts.name);
    p.params = std::string(parts.params);
    p.value = std::string(parts.value);
    return true;
}

// The parts of a structured value between unescaped ";", escapes as written.
std::vector<std::string> components(std::string_view value)
{
    std::vector<std::string_view> views;
    splitEscaped(value, ';', views);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? ";" : "") + parts[i];
    return out;
}

} // namespace

bool CardProperty::is(std::string_view upperName) const { return equalsUpper(name, upperName); }

std::string CardProperty::text(bool version21) const
{
    std::string out;
    unescapeInto(namesQuotedPrintable(params) ? decodeQuotedPrintable(value) : value, version21, out);
    return out;
}

std::vector<std::string> CardProperty::parts(char separator, bool version21) const
{
    const std::string bytes = namesQuotedPrintable(params) ? decodeQuotedPrintable(value) : value;
    std::vector<std::string_view> views;
    splitEscaped(bytes, separator, views);
    std::vector<std::string> out(views.size());
    for (size_t i = 0; i < views.size(); ++i)
        unescapeInto(views[i], version21, out[i]);
    return out;
}

void CardProperty::rebuild()
{
    const std::string line = (group.empty() ? std::string() : group + ".") + name + params + ":" + value;
    lines.clear();
    appendFoldedLine(lines, line, namesQuotedPrintable(params));
    changed = true;
}

ServerCard::ServerCard(std::string_view text)
{
    // No more properties than line ends: no property moved as the list grows.
    props.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    VCardLines lines(text);
    for (std::string_view line; lines.next(line);) {
        CardProperty p;
        p.lines = std::string(lines.raw());
        if (!splitProperty(line, p))
            p.name.clear();
        props.push_back(std::move(p));
    }
}

std::string ServerCard::text() const
{
    std::string out;
    for (const CardProperty& p : props)
        out += p.lines;
    return out;
}

int ServerCard::find(std::string_view upperName) const
{
    for (size_t i = 0; i < props.size(); ++i)
        if (props[i].is(upperName))
            return static_cast<int>(i);
    return -1;
}

int ServerCard::version() const
{
    const int v = find("VERSION");
    return v >= 0 && !props[v].value.empty() && props[v].value[0] == '4' ? 4 : 3;
}

std::string ServerCard::uid() const
{
    const int u = find("UID");
    return u >= 0 ? props[u].value : std::string();
}

size_t ServerCard::insert(CardProperty prop)
{
    size_t at = props.size();
    for (size_t i = props.size(); i-- > 0;)
        if (props[i].is("END") && equalsUpper(props[i].value, "VCARD")) {
            at = i;
            break;
        }
    // A card whose last line lacks its line end gets one before the new line.
    if (at == props.size() && at > 0 && props.back().lines.back() != '\n')
        props.back().lines += "\r\n";
    props.insert(props.begin() + static_cast<long>(at), std::move(prop));
    return at;
}

namespace {

// The birthday a card carries of a contact: none for a date left behind with
// the flag off, or a flag without a date.
struct CarriedBirthday {
    int day = 0, month = 0, year = 0;
    explicit CarriedBirthday(const Person& p)
    {
        if (p.birthdayBool && p.bdDay != 0)
            day = p.bdDay, month = p.bdMonth, year = p.bdYear;
    }
    bool operator==(const CarriedBirthday& o) const { return day == o.day && month == o.month && year == o.year; }
};

// Whether the sync carries a detail to and from the server: not a field's
// origin (which travels with its field), and not the card's UID, which
// names the card and which the sync keeps as the server has it.
bool synced(const Detail& d) { return !d.isField() && d.name != "UID"; }

void appendDetailKey(std::string& out, const Detail& d)
{
    auto piece = [&](std::string_view text) {
        out += std::to_string(text.size());
        out += ':';
        out += text;
    };
    out += 'D';
    piece(d.group);
    piece(d.name);
    piece(std::to_string(d.params.size()));
    for (const auto& param : d.params) {
        piece(param.first);
        piece(param.second);
    }
    piece(d.value);
}

// The synced details' keys, sorted: the order of a card's properties means nothing.
std::vector<std::string> sortedDetailKeys(const Person& p)
{
    std::vector<std::string> out;
    for (const Detail& d : detailsOf(p).items)
        if (synced(d)) {
            out.emplace_back();
            appendDetailKey(out.back(), d);
        }
    std::sort(out.begin(), out.end());
    return out;
}

bool sameSyncedDetails(const Person& a, const Person& b)
{
    const ContactDetails& x = detailsOf(a);
    const ContactDetails& y = detailsOf(b);
    // Most often the same in the same order, or both none.
    size_t i = 0, j = 0;
    for (;; ++i, ++j) {
        while (i < x.items.size() && !synced(x.items[i]))
            ++i;
        while (j < y.items.size() && !synced(y.items[j]))
            ++j;
        if (i == x.items.size() || j == y.items.size()) {
            if (i == x.items.size() && j == y.items.size())
                return true;
            break;
        }
        if (x.items[i] != y.items[j])
            break;
    }
    return sortedDetailKeys(a) == sortedDetailKeys(b);
}

void appendDetailsKey(std::string& out, const Person& p)
{
    if (const ContactDetails* details = p.details())
        for (const Detail& d : details->items)
            if (synced(d))
                appendDetailKey(out, d);
}

} // namespace

Person asCardCarries(const Person& p)
{
    Person out(p);
    // A date left behind with the flag off, or a flag without a date, is
    // no birthday on a card.
    if (!out.birthdayBool || out.bdDay == 0)
        out.birthdayBool = false, out.bdDay = out.bdMonth = out.bdYear = 0;
    return out;
}

std::string contentKey(const Person& p)
{
    std::string out;
    // Most contacts hold what a card carries already: no copy of their text.
    const bool carried = p.birthdayBool ? p.bdDay != 0 : p.bdDay == 0 && p.bdMonth == 0 && p.bdYear == 0;
    if (carried)
        appendRecord(out, p);
    else
        appendRecord(out, asCardCarries(p));
    if (p.details())
        for (const std::string& key : sortedDetailKeys(p))
            out += key;
    return out;
}

bool sameContact(const Person& a, const Person& b)
{
    for (int f = 0; f < Person::FieldCount; ++f)
        if (a.text(static_cast<Person::Field>(f)) != b.text(static_cast<Person::Field>(f)))
            return false;
    return CarriedBirthday(a) == CarriedBirthday(b) && a.icon == b.icon && sameSyncedDetails(a, b);
}

std::string detailsKey(const Person& p)
{
    std::string out;
    appendDetailsKey(out, p);
    return out;
}

bool detailsOfKey(std::string_view key, ContactDetails& out)
{
    out.items.clear();
    size_t at = 0;
    auto piece = [&](std::string& text) {
        const size_t colon = key.find(':', at);
        if (colon == std::string_view::npos || colon == at || colon - at > 12)
            return false;
        size_t size = 0;
        for (size_t i = at; i < colon; ++i) {
            if (key[i] < '0' || key[i] > '9')
                return false;
            size = size * 10 + static_cast<size_t>(key[i] - '0');
        }
        if (size > key.size() - colon - 1)
            return false;
        text.assign(key.substr(colon + 1, size));
        at = colon + 1 + size;
        return true;
    };
    while (at < key.size()) {
        Detail d;
        std::string count;
        if (key[at++] != 'D' || !piece(d.group) || !piece(d.name) || !piece(count) || count.size() > 6)
            return out.items.clear(), false;
        for (long n = std::atol(count.c_str()); n > 0; --n) {
            std::pair<std::string, std::string> param;
            if (!piece(param.first) || !piece(param.second))
                return out.items.clear(), false;
            d.params.push_back(std::move(param));
        }
        if (!piece(d.value))
            return out.items.clear(), false;
        out.items.push_back(std::move(d));
    }
    return true;
}

namespace {

// What the program reads from one property alone: which of its fields the
// property fills and with what. The reader itself decides, so that a value
// is recognised exactly as an import reads it (escapes, charsets, types).
Person probe(const CardProperty& p, int version)
{
    std::string card =
        version >= 4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n";
    std::string line = (p.group.empty() ? std::string() : p.group + ".") + p.name + p.params + ":" + p.value;
    card += line + "\r\nEND:VCARD\r\n";
    Person out;
    contactOfCard(card, out);
    return out;
}

std::string_view field(const Person& p, Person::Field f) { return p.text(f); }

// Drops the parameters for which `drop(param, key)` holds; `key` is what
// stands before a "=", or the whole of a bare word.
template <class Drop> void dropParams(CardProperty& p, Drop drop)
{
    std::string kept;
    forEachParam(p.params, [&](std::string_view param, std::string_view, std::string_view) {
        if (!drop(param, param.substr(0, param.find('='))))
            kept.append(";").append(param);
    });
    p.params = kept;
}

// Drops the parameters that describe how an old value was encoded: a new
// value is written as plain UTF-8 text (or encoded afresh, on an old card).
void dropEncoding(CardProperty& p)
{
    dropParams(p, [](std::string_view param, std::string_view key) {
        return equalsUpper(key, "ENCODING") || equalsUpper(key, "CHARSET") || equalsUpper(param, "QUOTED-PRINTABLE") ||
               equalsUpper(param, "BASE64");
    });
}

// Drops the parameter named `upperKey` ("LABEL=...").
void dropParam(CardProperty& p, std::string_view upperKey)
{
    dropParams(p, [&](std::string_view, std::string_view key) { return equalsUpper(key, upperKey); });
}

// Whether the property's value is quoted-printable.
bool isQuotedPrintable(const CardProperty& p) { return namesQuotedPrintable(p.params); }

// The charset a parameter names, or empty.
std::string charsetOf(const CardProperty& p)
{
    std::string charset;
    forEachParam(p.params, [&](std::string_view, std::string_view key, std::string_view value) {
        if (equalsUpper(key, "CHARSET"))
            charset = std::string(value);
    });
    return charset;
}

// Version 2.1 cards: a value of a property that was read as quoted-printable
// in a named charset, as plain UTF-8 text (escapes as written).
void decodeLegacy(CardProperty& p)
{
    std::string value = isQuotedPrintable(p) ? decodeQuotedPrintable(p.value) : p.value;
    const std::string charset = charsetOf(p);
    std::string utf8;
    if (!charset.empty() && !isUtf8Name(charset) && CharsetDecoder().decode(value, charset, utf8))
        value = std::move(utf8);
    p.value = std::move(value);
    dropEncoding(p);
}

// A value escaped as versions 3 and 4 write it, as version 2.1 writes it:
// line breaks are line breaks (quoted-printable carries them), commas and
// backslashes plain; only ";" stays escaped.
std::string legacyText(std::string_view v3)
{
    std::vector<std::string_view> parts;
    splitEscaped(v3, ';', parts);
    std::string out, part;
    for (size_t i = 0; i < parts.size(); ++i) {
        unescapeInto(parts[i], false, part);
        if (i)
            out += ';';
        for (const char c : part) {
            if (c == '\n')
                out += "\r\n";
            else if (c == ';')
                out += "\\;";
            else
                out += c;
        }
    }
    return out;
}

// A version 2.1 value's encoding: quoted-printable where it holds a line
// break or another control, and the charset named where it is not ASCII.
void encodeLegacy(CardProperty& p)
{
    bool control = false, wide = false;
    for (unsigned char c : p.value) {
        control |= c < 0x20;
        wide |= c >= 0x80;
    }
    if (wide)
        p.params += ";CHARSET=UTF-8";
    if (!control)
        return;
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : p.value) {
        if (c < 0x20 || c == '=' || c >= 0x7F)
            out += {'=', digits[c >> 4], digits[c & 15]};
        else
            out += static_cast<char>(c);
    }
    p.value = std::move(out);
    p.params += ";ENCODING=QUOTED-PRINTABLE";
}

// A generated property's types as version 2.1 writes them: "TEL;CELL;VOICE".
void legacyTypes(CardProperty& p)
{
    std::string types;
    dropParams(p, [&](std::string_view param, std::string_view key) {
        if (!equalsUpper(key, "TYPE") || param.size() <= key.size())
            return false;
        std::string_view list = param.substr(key.size() + 1);
        if (list.size() >= 2 && list.front() == '"' && list.back() == '"')
            list = list.substr(1, list.size() - 2);
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            if (comma > at)
                types += ";" + std::string(list.substr(at, comma - at));
            at = comma + 1;
        }
        return true;
    });
    p.params = types + p.params;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// How the card's properties split between the contact's fields and its
// details: which the fields own (and the card's own frame: BEGIN, END,
// VERSION, UID), and where the icon's category stands.
struct CardMap {
    // Per property of the card: the field it fills (a Person::Field, or
    // Detail::birthdayField), `frame` for the card's own lines and those
    // left as they are, `detail` for a detail.
    std::vector<int> owner;
    static constexpr int frame = -1, detail = -2;
    bool owned(size_t i) const { return owner[i] != detail; }
    int iconProp = -1;   // the CATEGORIES property the icon was read from
    size_t iconItem = 0; // its place among that property's values
};

bool isVersion21(const ServerCard& card)
{
    const int v = card.find("VERSION");
    return v >= 0 && card.props[v].value.rfind("2.", 0) == 0;
}

bool isListProperty(std::string_view upperName) { return upperName == "CATEGORIES" || upperName == "NICKNAME"; }

// A property as a detail: 2.1's bare type words become TYPE, a
// quoted-printable or 8-bit value plain UTF-8 with the escapes of 3.0, and a
// binary value base64 marked "ENCODING=b".
Detail detailOf(const CardProperty& p, bool version21)
{
    Detail d;
    d.group = p.group;
    d.name = p.name;
    std::transform(d.name.begin(), d.name.end(), d.name.begin(), upper);
    bool qp = false, binary = false;
    std::string charset;
    forEachParam(p.params, [&](std::string_view, std::string_view key, std::string_view value) {
        std::string k(key.empty() ? std::string_view("TYPE") : key);
        std::transform(k.begin(), k.end(), k.begin(), upper);
        if (k == "ENCODING" ||
            (key.empty() && (equalsNoCase(value, "QUOTED-PRINTABLE") || equalsNoCase(value, "BASE64") ||
                             equalsNoCase(value, "B") || equalsNoCase(value, "8BIT") || equalsNoCase(value, "7BIT")))) {
            if (equalsNoCase(value, "QUOTED-PRINTABLE"))
                qp = true;
            else if (equalsNoCase(value, "BASE64") || equalsNoCase(value, "B")) {
                binary = true;
                d.setParam("ENCODING", "b");
            }
            return;
        }
        if (k == "CHARSET") {
            charset = std::string(value);
            return;
        }
        for (auto& param : d.params)
            if (param.first == k) {
                param.second.append(",").append(value);
                return;
            }
        d.params.emplace_back(std::move(k), std::string(value));
    });
    if (binary) {
        for (const char c : p.value)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                d.value += c;
        return d;
    }
    std::string bytes = qp ? decodeQuotedPrintable(p.value) : p.value;
    std::string utf8;
    const bool decoded = !charset.empty() && !isUtf8Name(charset) && CharsetDecoder().decode(bytes, charset, utf8);
    if (decoded)
        bytes = std::move(utf8);
    if (!version21 && !qp && !decoded) {
        d.value = std::move(bytes);
        return d;
    }
    // Escapes as 3.0 writes them: each part's text (and each list item's) escaped again.
    std::vector<std::string_view> parts;
    splitEscaped(bytes, ';', parts);
    const bool list = isListProperty(d.name);
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            d.value += ';';
        unescapeInto(parts[i], version21, text);
        if (!list) {
            d.value += escapeDetailText(text);
            continue;
        }
        size_t start = 0;
        for (size_t at; (at = text.find(',', start)) != std::string::npos; start = at + 1)
            d.value += escapeDetailText(std::string_view(text).substr(start, at - start)) + ",";
        d.value += escapeDetailText(std::string_view(text).substr(start));
    }
    return d;
}

// A parameter's value as a card writes it: quoted where it holds a separator.
std::string paramValue(std::string_view value)
{
    if (value.find_first_of(":;") == std::string_view::npos)
        return std::string(value);
    std::string out = "\"";
    for (const char c : value)
        if (c != '"')
            out += c;
    return out + "\"";
}

// A detail as a property of a card of its version: in 2.1's form (bare type
// words, quoted-printable where the value needs it) on a 2.1 card.
CardProperty propertyOf(const Detail& d, bool version21)
{
    CardProperty p;
    p.group = d.group;
    p.name = d.name;
    bool binary = false;
    for (const auto& [key, value] : d.params) {
        if (key == "ENCODING" && equalsNoCase(value, "b")) {
            binary = true;
            p.params += version21 ? ";ENCODING=BASE64" : ";ENCODING=b";
        } else if (version21 && key == "TYPE") {
            forEachParamValue(value, [&](std::string_view word) {
                if (!word.empty())
                    p.params.append(";").append(word);
            });
        } else {
            p.params += ";" + key + "=" + paramValue(value);
        }
    }
    if (version21 && !binary) {
        p.value = legacyText(d.value);
        encodeLegacy(p);
    } else {
        p.value = d.value;
    }
    p.rebuild();
    return p;
}

// The kinds of property the fields and the card's frame own, told apart at
// little cost: most cards hold nothing else.
enum class Kind { Frame, Note, N, Fn, Bday, Tel, Email, Adr, Url, Categories, Begin, End, Other };

Kind kindOf(std::string_view name)
{
    auto is = [&](std::string_view upperName) { return equalsUpper(name, upperName); };
    switch (name.size()) {
    case 0:
        return Kind::Frame;
    case 1:
        return is("N") ? Kind::N : Kind::Other;
    case 2:
        return is("FN") ? Kind::Fn : Kind::Other;
    case 3:
        return is("TEL")   ? Kind::Tel
               : is("ADR") ? Kind::Adr
               : is("URL") ? Kind::Url
               : is("UID") ? Kind::Frame
               : is("END") ? Kind::End
                           : Kind::Other;
    case 4:
        return is("NOTE") ? Kind::Note : is("BDAY") ? Kind::Bday : Kind::Other;
    case 5:
        return is("EMAIL") ? Kind::Email : is("BEGIN") ? Kind::Begin : Kind::Other;
    case 7:
        return is("VERSION") ? Kind::Frame : Kind::Other;
    case 10:
        return is("CATEGORIES") ? Kind::Categories : Kind::Other;
    default:
        return Kind::Other;
    }
}

// Whether the fields own every property of the card, as with the cards this
// program writes: of each kind at most as many as the fields it fills, none
// in a group, and the icon's category alone; with the card's UID. A look at
// the lines alone, so that such a card costs no more than before details.
bool fieldsOwnAll(std::string_view text, const Person& base, std::string& uid)
{
    int n = 0, fn = 0, bday = 0, tel = 0, mail = 0, adr = 0, url = 0, categories = 0, depth = 0;
    bool uidSeen = false;
    VCardLines lines(text);
    ContentLine p;
    for (std::string_view line; lines.next(line);) {
        if (!splitContentLine(line, p))
            continue;
        const Kind kind = kindOf(p.name);
        if (kind == Kind::Begin) {
            ++depth;
            continue;
        }
        if (kind == Kind::End) {
            if (--depth <= 0)
                break;
            continue;
        }
        if (kind == Kind::Frame) {
            if (!uidSeen && equalsUpper(p.name, "UID"))
                uid.assign(p.value.data(), p.value.size()), uidSeen = true;
            continue;
        }
        if (kind == Kind::Other || !p.group.empty() || depth > 1)
            return false;
        switch (kind) {
        case Kind::N:
            ++n;
            break;
        case Kind::Fn:
            ++fn;
            break;
        case Kind::Bday:
            ++bday;
            break;
        case Kind::Tel:
            ++tel;
            break;
        case Kind::Email:
            ++mail;
            break;
        case Kind::Adr:
            ++adr;
            break;
        case Kind::Url:
            ++url;
            break;
        case Kind::Categories:
            if (++categories > 1 || base.icon == -1 || p.value.find(',') != std::string_view::npos)
                return false;
            break;
        default:
            break;
        }
    }
    auto filled = [&](std::initializer_list<Person::Field> fields) {
        int count = 0;
        for (Person::Field f : fields)
            count += !base.text(f).empty();
        return count;
    };
    return n <= 1 && fn <= 1 && bday <= 1 && tel <= filled({Person::Hphone, Person::Cphone}) &&
           mail <= filled({Person::Mail, Person::Amail}) &&
           adr <= std::min(1, filled({Person::Address, Person::City, Person::Country})) && url <= filled({Person::Web});
}

// Which properties the fields own. The reader decides what fills a field;
// where a card holds more properties of a kind than it has fields for, each
// is asked alone what it fills.
CardMap mapCard(const ServerCard& card, const Person& base, int version)
{
    CardMap map;
    const size_t n = card.props.size();
    map.owner.assign(n, CardMap::frame);
    std::vector<size_t> tels, mails, adrs, urls, categories;
    int depth = 0;
    bool past = false, sawN = false, sawFn = false, sawBday = false;
    for (size_t i = 0; i < n; ++i) {
        const CardProperty& p = card.props[i];
        int& owner = map.owner[i];
        if (p.name.empty() || past)
            continue;
        if (p.is("BEGIN")) {
            ++depth;
            continue;
        }
        if (p.is("END")) {
            past = --depth <= 0;
            continue;
        }
        // A card nested in this one stays as it is on the server.
        if (depth > 1 || p.is("VERSION") || p.is("UID"))
            continue;
        if (p.is("NOTE")) {
            owner = Person::Notes;
            continue;
        }
        if (p.is("N") && !sawN) {
            sawN = true;
            owner = Person::Lname;
            continue;
        }
        if (p.is("FN") && !sawFn) {
            sawFn = true;
            owner = Person::Fname;
            continue;
        }
        if (p.is("BDAY") && !sawBday) {
            sawBday = true;
            owner = Detail::birthdayField;
            continue;
        }
        owner = CardMap::detail;
        if (p.is("TEL"))
            tels.push_back(i);
        else if (p.is("EMAIL"))
            mails.push_back(i);
        else if (p.is("ADR"))
            adrs.push_back(i);
        else if (p.is("URL"))
            urls.push_back(i);
        else if (p.is("CATEGORIES"))
            categories.push_back(i);
    }
    // The properties of a kind that fill `fields` (the non-empty ones): of a
    // property of all of them (`whole`: ADR), the first that holds them all;
    // else the first that holds each. As many properties as filled fields
    // fill one each; only those in a group are asked which.
    auto claim = [&](const std::vector<size_t>& kind, std::initializer_list<Person::Field> fields, bool whole) {
        std::vector<Person::Field> filled;
        for (Person::Field f : fields)
            if (!base.text(f).empty())
                filled.push_back(f);
        if (filled.empty() || kind.empty())
            return;
        auto fills = [&](const Person& seen, Person::Field f) {
            if (whole)
                return std::all_of(fields.begin(), fields.end(),
                                   [&](Person::Field g) { return seen.text(g) == base.text(g); });
            return std::any_of(fields.begin(), fields.end(),
                               [&](Person::Field g) { return seen.text(g) == base.text(f); });
        };
        if (whole ? kind.size() == 1 : kind.size() <= filled.size()) {
            for (size_t k = 0; k < kind.size(); ++k) {
                const CardProperty& p = card.props[kind[k]];
                int& owner = map.owner[kind[k]];
                owner = whole ? *fields.begin() : filled[std::min(k, filled.size() - 1)];
                if (whole || p.group.empty())
                    continue; // which field it fills matters for a group's label alone
                const Person seen = probe(p, version);
                for (Person::Field f : filled)
                    if (fills(seen, f)) {
                        owner = f;
                        break;
                    }
            }
            return;
        }
        for (size_t k = 0, taken = 0; k < kind.size() && taken < filled.size(); ++k) {
            const CardProperty& p = card.props[kind[k]];
            int& owner = map.owner[kind[k]];
            const Person seen = probe(p, version);
            for (Person::Field f : filled)
                if (fills(seen, f) &&
                    std::none_of(kind.begin(), kind.end(), [&](size_t j) { return map.owner[j] == f; })) {
                    owner = whole ? *fields.begin() : f;
                    ++taken;
                    break;
                }
            if (whole && owner != CardMap::detail)
                break;
        }
    };
    claim(tels, {Person::Hphone, Person::Cphone}, false);
    claim(mails, {Person::Mail, Person::Amail}, false);
    claim(adrs, {Person::Address, Person::City, Person::Country}, true);
    claim(urls, {Person::Web}, true);
    // A label of a field's property names the field's kind: it goes with the field.
    for (size_t i = 0; i < n; ++i)
        if (map.owner[i] == CardMap::detail && card.props[i].is("X-ABLABEL") && !card.props[i].group.empty())
            for (size_t j = 0; j < n; ++j)
                if (map.owner[j] >= 0 && equalsNoCase(card.props[j].group, card.props[i].group)) {
                    map.owner[i] = map.owner[j];
                    break;
                }
    if (base.icon != -1)
        for (size_t i : categories) {
            const std::vector<std::string> items = detailOf(card.props[i], isVersion21(card)).listItems();
            for (size_t k = 0; k < items.size(); ++k)
                if (categoryFromName(items[k]) != -2) {
                    map.iconProp = static_cast<int>(i);
                    map.iconItem = k;
                    return map;
                }
        }
    return map;
}

// A detail of the card with the property it was read from.
struct CardDetail {
    Detail detail;
    size_t prop;
    bool icon = false;   // the icon's CATEGORIES: the detail holds its other values
    bool hidden = false; // that property with no other values: no detail of the contact
};

std::vector<CardDetail> cardDetails(const ServerCard& card, const CardMap& map)
{
    std::vector<CardDetail> out;
    const bool v21 = isVersion21(card);
    for (size_t i = 0; i < card.props.size(); ++i) {
        if (map.owned(i))
            continue;
        CardDetail c{detailOf(card.props[i], v21), i};
        if (static_cast<int>(i) == map.iconProp) {
            std::vector<std::string> items = c.detail.listItems();
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(map.iconItem));
            c.detail.setListItems(items);
            c.icon = true;
            c.hidden = items.empty();
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The program's own card of the contact's fields alone (the details are the
// sync's to write, property by property).
std::string cardOfFields(const Person& p, int version)
{
    if (!p.details())
        return cardOfContact(p, version);
    Person fields(p);
    fields.setDetails(nullptr);
    return cardOfContact(fields, version);
}

class Merger {
public:
    Merger(std::string_view serverText, const Person& local)
        : card_(serverText), version_(card_.version()), legacy_(isLegacy(card_)), local_(local),
          generated_(cardOfFields(local, version_))
    {
        contactOfCard(serverText, base_);
        map_ = mapCard(card_, base_, version_);
    }

    std::string run()
    {
        details();
        names();
        for (Person::Field f : {Person::Hphone, Person::Cphone})
            listed("TEL", f, {Person::Hphone, Person::Cphone});
        for (Person::Field f : {Person::Mail, Person::Amail})
            listed("EMAIL", f, {Person::Mail, Person::Amail});
        address();
        single("URL", local_.text(Person::Web) != base_.text(Person::Web));
        single("NOTE", local_.text(Person::Notes) != base_.text(Person::Notes));
        // Only a birthday a card carries: a date left with the flag off is
        // none, and a BDAY this program cannot read stays as it is.
        single("BDAY", !(CarriedBirthday(local_) == CarriedBirthday(base_)));
        categories();
        for (CardProperty& p : added_)
            insert(std::move(p), false);
        return card_.text();
    }

private:
    // The details, property by property: one unchanged since the card was
    // read keeps its lines, a changed one is written again in its place, a
    // removed one goes, and a new one is added before the card's end.
    void details()
    {
        std::vector<CardDetail> was = cardDetails(card_, map_);
        std::vector<const Detail*> now;
        for (const Detail& d : detailsOf(local_).items)
            if (synced(d))
                now.push_back(&d);
        if (was.empty() && now.empty())
            return;
        std::vector<char> taken(was.size(), 0);
        std::vector<int> partner(now.size(), -1);
        auto pair = [&](auto matches) {
            for (size_t k = 0; k < now.size(); ++k) {
                if (partner[k] >= 0)
                    continue;
                for (size_t i = 0; i < was.size(); ++i)
                    if (!taken[i] && matches(was[i], *now[k])) {
                        taken[i] = 1;
                        partner[k] = static_cast<int>(i);
                        break;
                    }
            }
        };
        pair([](const CardDetail& w, const Detail& d) { return !w.hidden && w.detail == d; });
        pair([](const CardDetail& w, const Detail& d) {
            return w.detail.name == d.name && equalsNoCase(w.detail.group, d.group);
        });
        pair([](const CardDetail& w, const Detail& d) { return w.detail.name == d.name; });
        for (size_t k = 0; k < now.size(); ++k) {
            const Detail& d = *now[k];
            if (partner[k] < 0) {
                added_.push_back(propertyOf(d, legacy_));
                continue;
            }
            const CardDetail& w = was[static_cast<size_t>(partner[k])];
            if (w.detail == d)
                continue;
            if (w.icon) {
                groups_ = d.listItems();
                groupsChanged_ = true;
            } else {
                card_.props[w.prop] = propertyOf(d, legacy_);
            }
        }
        for (size_t i = 0; i < was.size(); ++i) {
            if (taken[i] || was[i].hidden)
                continue;
            if (was[i].icon) {
                groups_.clear();
                groupsChanged_ = true;
            } else {
                drop(card_.props[was[i].prop]);
            }
        }
    }

    // The icon owns its one category name among CATEGORIES; the other
    // values are the groups, which change only as the groups here do.
    void categories()
    {
        const bool iconChanged = local_.icon != base_.icon;
        if (!iconChanged && !groupsChanged_)
            return;
        if (map_.iconProp < 0) {
            const int g = generated_.find("CATEGORIES");
            if (iconChanged && g >= 0)
                add(generated_.props[g]);
            return;
        }
        CardProperty& p = card_.props[static_cast<size_t>(map_.iconProp)];
        Detail d = detailOf(p, legacy_);
        std::vector<std::string> items = d.listItems();
        std::string icon = items[map_.iconItem];
        if (iconChanged)
            icon = categoryName(local_.icon);
        if (groupsChanged_)
            items = groups_;
        else
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(map_.iconItem));
        if (!icon.empty())
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(map_.iconItem, items.size())), icon);
        if (items.empty()) {
            drop(p);
            return;
        }
        d.setListItems(items);
        p = propertyOf(d, legacy_);
    }

    // A property gone, with nothing else of its group.
    static void drop(CardProperty& p)
    {
        p.lines.clear();
        p.name.clear();
    }

    // Inserts before the card's end, keeping the map in step.
    void insert(CardProperty p, bool owned)
    {
        const size_t at = card_.insert(std::move(p));
        map_.owner.insert(map_.owner.begin() + static_cast<std::ptrdiff_t>(at),
                          owned ? CardMap::frame : CardMap::detail);
        if (map_.iconProp >= static_cast<int>(at))
            ++map_.iconProp;
    }

private:
    // The property of the generated card that carries field `f`.
    const CardProperty* generatedFor(std::string_view name, Person::Field f,
                                     std::initializer_list<Person::Field> kin) const
    {
        if (field(local_, f).empty())
            return nullptr;
        for (const CardProperty& p : generated_.props) {
            if (!p.is(name))
                continue;
            const Person seen = probe(p, version_);
            for (Person::Field k : kin)
                if (field(seen, k) == field(local_, f))
                    return &p;
        }
        return nullptr;
    }

    void names()
    {
        if (local_.text(Person::Fname) == base_.text(Person::Fname) &&
            local_.text(Person::Lname) == base_.text(Person::Lname))
            return;
        const CardProperty& genN = generated_.props[generated_.find("N")];
        const CardProperty& genFn = generated_.props[generated_.find("FN")];
        const int n = card_.find("N");
        if (n < 0) {
            add(genN);
        } else {
            editsInParts(card_.props[n]);
            std::vector<std::string> parts = components(card_.props[n].value);
            const std::vector<std::string> gen = components(genN.value);
            parts.resize(std::max<size_t>(parts.size(), 5));
            if (local_.text(Person::Lname) != base_.text(Person::Lname))
                parts[0] = own(gen[0]);
            // The first name shown here is the given and additional names
            // together: a new one replaces both.
            if (local_.text(Person::Fname) != base_.text(Person::Fname)) {
                parts[1] = own(gen[1]);
                parts[2].clear();
            }
            edit(card_.props[n], joined(parts));
        }
        const int fn = card_.find("FN");
        if (fn < 0)
            add(genFn);
        else {
            editsInParts(card_.props[fn]);
            edit(card_.props[fn],
                 fullName(card_.props[fn].value, n >= 0 ? components(card_.props[n].value) : std::vector<std::string>(),
                          own(genFn.value)));
        }
    }

    // The full name for `shown` (the names shown here): the honorific
    // prefix and suffix of N that the old full name carried stay about it.
    static std::string fullName(std::string_view old, std::vector<std::string> n, const std::string& shown)
    {
        n.resize(std::max<size_t>(n.size(), 5));
        std::string out = shown;
        const std::string& prefix = n[3];
        const std::string& suffix = n[4];
        if (!prefix.empty() && old.size() > prefix.size() && old.substr(0, prefix.size()) == prefix &&
            old[prefix.size()] == ' ')
            out = prefix + " " + out;
        if (!suffix.empty() && old.size() > suffix.size() && old.substr(old.size() - suffix.size()) == suffix &&
            old[old.size() - suffix.size() - 1] == ' ')
            out += " " + suffix;
        return out;
    }

    // One of the phone numbers or e-mail addresses: the property that held
    // the old value gets the new one; other properties of the kind stay.
    void listed(std::string_view name, Person::Field f, std::initializer_list<Person::Field> kin)
    {
        if (field(local_, f) == field(base_, f))
            return;
        CardProperty* old = nullptr;
        if (!field(base_, f).empty())
            for (size_t i = 0; i < card_.props.size() && !old; ++i) {
                CardProperty& p = card_.props[i];
                if (!p.is(name) || claimed(i) || !map_.owned(i))
                    continue;
                const Person seen = probe(p, version_);
                for (Person::Field k : kin)
                    if (field(seen, k) == field(base_, f))
                        old = &p, claimed_.push_back(i);
            }
        const CardProperty* gen = generatedFor(name, f, kin);
        if (old && gen)
            edit(*old, own(gen->value));
        else if (old)
            remove(*old);
        else if (gen)
            add(*gen);
    }

    void address()
    {
        constexpr Person::Field parts[] = {Person::Address, Person::City, Person::Country};
        bool changed = false, hadAny = false, hasAny = false;
        for (Person::Field f : parts) {
            changed |= field(local_, f) != field(base_, f);
            hadAny |= !field(base_, f).empty();
            hasAny |= !field(local_, f).empty();
        }
        if (!changed)
            return;
        CardProperty* old = nullptr;
        if (hadAny)
            for (size_t i = 0; i < card_.props.size(); ++i) {
                CardProperty& p = card_.props[i];
                if (!p.is("ADR") || !map_.owned(i))
                    continue;
                const Person seen = probe(p, version_);
                if (std::all_of(std::begin(parts), std::end(parts),
                                [&](Person::Field f) { return field(seen, f) == field(base_, f); })) {
                    old = &p;
                    break;
                }
            }
        const int g = generated_.find("ADR");
        if (old && hasAny) {
            // Only the parts that changed: the address shown here is the
            // post office box, extended address, street, region and postal
            // code together, so a new one replaces them all; a new city or
            // country leaves them be.
            editsInParts(*old);
            std::vector<std::string> value = components(old->value);
            const std::vector<std::string> gen = components(generated_.props[g].value);
            value.resize(std::max<size_t>(value.size(), 7));
            if (field(local_, Person::Address) != field(base_, Person::Address))
                for (size_t i : {0, 1, 2, 4, 5})
                    value[i] = own(gen[i]);
            if (field(local_, Person::City) != field(base_, Person::City))
                value[3] = own(gen[3]);
            if (field(local_, Person::Country) != field(base_, Person::Country))
                value[6] = own(gen[6]);
            // A formatted label of the old address would show it still.
            dropParam(*old, "LABEL");
            edit(*old, joined(value));
        } else if (old) {
            remove(*old);
        } else if (g >= 0) {
            add(generated_.props[g]);
        }
    }

    // A property the card has at most one of that the program reads.
    void single(std::string_view name, bool changed)
    {
        if (!changed)
            return;
        int at = -1;
        for (size_t i = 0; i < card_.props.size() && at < 0; ++i)
            if (map_.owned(i) && card_.props[i].is(name))
                at = static_cast<int>(i);
        const int g = generated_.find(name);
        if (at >= 0 && g >= 0) {
            // A birthday's generated parameters describe the new value (one
            // without a year, say); the old ones may not. Other properties
            // keep theirs (a preferred web page stays preferred).
            if (card_.props[at].is("BDAY"))
                card_.props[at].params = generated_.props[g].params;
            edit(card_.props[at], own(generated_.props[g].value));
        } else if (at >= 0) {
            remove(card_.props[at]);
        } else if (g >= 0) {
            add(generated_.props[g]);
        }
    }

    // `value` in the card's own form.
    void edit(CardProperty& p, std::string value)
    {
        dropEncoding(p);
        p.value = std::move(value);
        if (legacy_)
            encodeLegacy(p);
        p.rebuild();
    }
    void remove(CardProperty& p)
    {
        const std::string group = p.group;
        p.lines.clear();
        p.name.clear();
        if (group.empty())
            return;
        // A group's label names the value that is gone: it goes too, unless
        // the group holds another value still.
        auto inGroup = [&](const CardProperty& q) { return !q.name.empty() && equalsNoCase(q.group, group); };
        auto isLabel = [](const CardProperty& q) { return q.is("X-ABLABEL"); };
        for (const CardProperty& q : card_.props)
            if (inGroup(q) && !isLabel(q))
                return;
        for (CardProperty& q : card_.props)
            if (inGroup(q)) {
                q.lines.clear();
                q.name.clear();
            }
    }
    bool claimed(size_t i) const { return std::find(claimed_.begin(), claimed_.end(), i) != claimed_.end(); }

    static bool isLegacy(const ServerCard& card)
    {
        const int v = card.find("VERSION");
        return v >= 0 && card.props[v].value.rfind("2.", 0) == 0;
    }
    // A value of the generated card as this card writes its values.
    std::string own(const std::string& value) const { return legacy_ ? legacyText(value) : value; }
    // A property of the generated card, added to this card in its own form.
    void add(CardProperty p)
    {
        if (legacy_) {
            legacyTypes(p);
            p.value = legacyText(p.value);
            encodeLegacy(p);
            p.rebuild();
        }
        insert(std::move(p), true);
    }
    // A property whose value is edited in parts: those kept are read as text first.
    void editsInParts(CardProperty& p)
    {
        if (legacy_)
            decodeLegacy(p);
    }

    ServerCard card_;
    int version_;
    bool legacy_; // version 2.1
    const Person& local_;
    Person base_;
    ServerCard generated_;
    std::vector<size_t> claimed_;
    CardMap map_;
    std::vector<CardProperty> added_; // new details, added last
    std::vector<std::string> groups_; // the groups beside the icon's category, when they changed
    bool groupsChanged_ = false;
};

} // namespace

std::string mergeOwned(std::string_view serverText, const Person& local) { return Merger(serverText, local).run(); }

std::string newCard(const Person& local, std::string_view uid, int version)
{
    ServerCard card(cardOfFields(local, version));
    CardProperty u;
    u.name = "UID";
    u.value = std::string(uid);
    u.rebuild();
    const int v = card.find("VERSION");
    // The generated card writes BEGIN and VERSION as one piece of text.
    card.props.insert(card.props.begin() + (v >= 0 ? v + 1 : 1), u);
    const ContactDetails* details = local.details();
    if (!details)
        return card.text();
    // The groups join the icon's category on its line, as most cards have them.
    const int icon = card.find("CATEGORIES");
    bool folded = icon < 0;
    for (const Detail& d : details->items) {
        if (!synced(d))
            continue;
        if (!folded && d.name == "CATEGORIES" && d.group.empty() && d.params.empty() && !d.value.empty()) {
            CardProperty& p = card.props[static_cast<size_t>(icon)];
            p.value += "," + d.value;
            p.rebuild();
            folded = true;
            continue;
        }
        card.insert(propertyOf(d, false));
    }
    return card.text();
}

ContactDetails detailsOfCard(const ServerCard& card, const Person& fields)
{
    ContactDetails out;
    const CardMap map = mapCard(card, fields, card.version());
    std::vector<CardDetail> details = cardDetails(card, map);
    const bool v21 = isVersion21(card);
    auto next = details.begin();
    for (size_t i = 0; i < card.props.size(); ++i) {
        if (next != details.end() && next->prop == i) {
            if (!next->hidden)
                out.items.push_back(std::move(next->detail));
            ++next;
        } else if (map.owner[i] >= 0 && !card.props[i].group.empty()) {
            // A field's property in a group, and its label: their group is
            // taken, and the label names the field's kind.
            out.items.push_back(detailOf(card.props[i], v21));
            out.items.back().field = map.owner[i];
        }
    }
    return out;
}

bool contactOfServerCard(std::string_view text, Person& out, std::string* uid)
{
    if (!contactOfCard(text, out))
        return false;
    std::string id;
    if (fieldsOwnAll(text, out, id)) {
        if (uid)
            *uid = std::move(id);
        return true;
    }
    const ServerCard card(text);
    if (uid)
        *uid = card.uid();
    ContactDetails details = detailsOfCard(card, out);
    out.setDetails(details.empty() ? nullptr : ContactDetailsPtr(new ContactDetails(std::move(details))));
    return true;
}

std::string contentKeyAsSent(const Person& p)
{
    if (!p.details())
        return contentKey(p);
    Person back;
    if (!contactOfServerCard(newCard(p, "", 3), back))
        return contentKey(p);
    return contentKey(back);
}

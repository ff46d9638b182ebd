#include "card.h"

#include "charset.h"
#include "contactfile.h"
#include "vcardio.h"
#include "vcardline.h"

#include <algorithm>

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

void ServerCard::insert(CardProperty prop)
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
}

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
    return out;
}

bool sameContact(const Person& a, const Person& b)
{
    for (int f = 0; f < Person::FieldCount; ++f)
        if (a.text(static_cast<Person::Field>(f)) != b.text(static_cast<Person::Field>(f)))
            return false;
    const Person x = asCardCarries(a), y = asCardCarries(b);
    return x.birthdayBool == y.birthdayBool && x.bdDay == y.bdDay && x.bdMonth == y.bdMonth && x.bdYear == y.bdYear &&
           a.icon == b.icon;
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

class Merger {
public:
    Merger(std::string_view serverText, const Person& local)
        : card_(serverText), version_(card_.version()), legacy_(isLegacy(card_)), local_(local),
          generated_(cardOfContact(local, version_))
    {
        contactOfCard(serverText, base_);
    }

    std::string run()
    {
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
        const Person was = asCardCarries(base_), now = asCardCarries(local_);
        single("BDAY", now.birthdayBool != was.birthdayBool || now.bdDay != was.bdDay || now.bdMonth != was.bdMonth ||
                           now.bdYear != was.bdYear);
        single("CATEGORIES", local_.icon != base_.icon);
        return card_.text();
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
                if (!p.is(name) || claimed(i))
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
            for (CardProperty& p : card_.props) {
                if (!p.is("ADR"))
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
        const int at = card_.find(name);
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
        card_.insert(std::move(p));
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
};

} // namespace

std::string mergeOwned(std::string_view serverText, const Person& local) { return Merger(serverText, local).run(); }

std::string newCard(const Person& local, std::string_view uid, int version)
{
    ServerCard card(cardOfContact(local, version));
    CardProperty u;
    u.name = "UID";
    u.value = std::string(uid);
    u.rebuild();
    const int v = card.find("VERSION");
    // The generated card writes BEGIN and VERSION as one piece of text.
    card.props.insert(card.props.begin() + (v >= 0 ? v + 1 : 1), u);
    return card.text();
}

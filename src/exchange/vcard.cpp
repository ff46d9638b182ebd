#include "vcard.h"

#include "text.h"

#include <wx/strconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

bool containsNoCase(std::string_view text, std::string_view word)
{
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, word.size()), word))
            return true;
    return false;
}

// ---------------------------------------------------------------- lines

// Hands out the logical lines of the text: folded lines joined (a line that
// begins with a space or tab continues the one before), and quoted-printable
// values joined across their soft line breaks (a line ending in "=").
class LineReader {
public:
    explicit LineReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // False at the end of the text. `line` stays valid until the next call.
    bool next(std::string_view& line, long long& number)
    {
        std::string_view first;
        do {
            if (!physical(first))
                return false;
        } while (first.find_first_not_of(" \t") == std::string_view::npos);
        number = number_;
        // Only a line that ends in "=" can go on past a soft line break.
        const bool qp = !first.empty() && first.back() == '=' && quotedPrintable(first);
        if (p_ == end_ || (*p_ != ' ' && *p_ != '\t' && !qp)) {
            line = first;
            return true;
        }
        joined_.assign(first.data(), first.size());
        for (;;) {
            std::string_view more;
            if (qp && !joined_.empty() && joined_.back() == '=' && p_ != end_) {
                physical(more);
                joined_.pop_back();
                joined_.append(more.data(), more.size());
            } else if (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) {
                physical(more);
                joined_.append(more.data() + 1, more.size() - 1);
            } else {
                break;
            }
        }
        line = joined_;
        return true;
    }

    // Physical lines read so far.
    long long count() const { return number_; }

private:
    bool physical(std::string_view& line)
    {
        if (p_ == end_)
            return false;
        const void* lf = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
        const char* stop = lf ? static_cast<const char*>(lf) : end_;
        line = std::string_view(p_, static_cast<size_t>(stop - p_));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        p_ = stop == end_ ? end_ : stop + 1;
        ++number_;
        return true;
    }

    // Whether the line's parameters ask for quoted-printable.
    static bool quotedPrintable(std::string_view line)
    {
        const size_t colon = line.find(':');
        return colon != std::string_view::npos && containsNoCase(line.substr(0, colon), "QUOTED-PRINTABLE");
    }

    const char* p_;
    const char* end_;
    long long number_ = 0;
    std::string joined_;
};

// ---------------------------------------------------------------- properties

constexpr unsigned Home = TypeHome, Work = TypeWork, Cell = TypeCell, Fax = TypeFax, Pager = TypePager, Pref = TypePref,
                   Alternate = TypeAlternate;

enum class Encoding { None, QuotedPrintable, Base64 };

// The properties the reader tells apart, found once per line.
enum class Kind { Begin, End, Tel, Email, N, Fn, Adr, Url, Note, Bday, Categories, Org, Version, Other };

Kind kindOf(std::string_view name)
{
    struct Known {
        const char* name;
        Kind kind;
    };
    static const Known known[] = {
        {"TEL", Kind::Tel},         {"EMAIL", Kind::Email}, {"N", Kind::N},
        {"FN", Kind::Fn},           {"ADR", Kind::Adr},     {"URL", Kind::Url},
        {"NOTE", Kind::Note},       {"BDAY", Kind::Bday},   {"CATEGORIES", Kind::Categories},
        {"ORG", Kind::Org},         {"BEGIN", Kind::Begin}, {"END", Kind::End},
        {"VERSION", Kind::Version},
    };
    const char first = static_cast<char>(name.empty() ? 0 : (name[0] & ~0x20));
    for (const Known& k : known)
        if (k.name[0] == first && equalsNoCase(name, k.name))
            return k.kind;
    return Kind::Other;
}

struct Property {
    Kind kind = Kind::Other;
    std::string_view name; // without its group
    std::string_view value;
    unsigned types = 0;
    Encoding encoding = Encoding::None;
    std::string_view charset;
    bool omitYear = false; // a birthday whose year is a placeholder
    enum { Unsaid, Uri, Text } valueType = Unsaid;
};

void addTypeWord(Property& prop, std::string_view word)
{
    if (equalsNoCase(word, "HOME"))
        prop.types |= Home;
    else if (equalsNoCase(word, "WORK"))
        prop.types |= Work;
    else if (equalsNoCase(word, "CELL") || equalsNoCase(word, "MOBILE"))
        prop.types |= Cell;
    else if (equalsNoCase(word, "FAX"))
        prop.types |= Fax;
    else if (equalsNoCase(word, "PAGER"))
        prop.types |= Pager;
    else if (equalsNoCase(word, "PREF"))
        prop.types |= Pref;
    else if (equalsNoCase(word, "X-ALTERNATE"))
        prop.types |= Alternate;
    else if (equalsNoCase(word, "QUOTED-PRINTABLE"))
        prop.encoding = Encoding::QuotedPrintable;
    else if (equalsNoCase(word, "BASE64"))
        prop.encoding = Encoding::Base64;
}

// Calls `each` with every piece of `text` between `separator`s outside double quotes.
template <class Each> void splitOutsideQuotes(std::string_view text, char separator, Each each)
{
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (text[i] == separator && !quoted)) {
            each(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// Splits "group.NAME;PARAM=...:value". False for a line that is no property.
bool parseProperty(std::string_view line, Property& prop)
{
    bool quoted = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view head = line.substr(0, colon);
    prop.value = line.substr(colon + 1);
    const size_t semicolon = head.find(';');
    std::string_view name = head.substr(0, semicolon);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    prop.name = name;
    if (name.empty())
        return false;
    prop.kind = kindOf(name);
    if (semicolon == std::string_view::npos)
        return true;
    splitOutsideQuotes(head.substr(semicolon + 1), ';', [&](std::string_view param) {
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos) {
            addTypeWord(prop, param); // version 2.1 names bare types
            return;
        }
        const std::string_view key = param.substr(0, eq);
        const std::string_view value = unquote(param.substr(eq + 1));
        if (equalsNoCase(key, "TYPE")) {
            splitOutsideQuotes(value, ',', [&](std::string_view word) { addTypeWord(prop, unquote(word)); });
        } else if (equalsNoCase(key, "ENCODING")) {
            if (equalsNoCase(value, "QUOTED-PRINTABLE"))
                prop.encoding = Encoding::QuotedPrintable;
            else if (equalsNoCase(value, "BASE64") || equalsNoCase(value, "B"))
                prop.encoding = Encoding::Base64;
        } else if (equalsNoCase(key, "CHARSET")) {
            prop.charset = value;
        } else if (equalsNoCase(key, "PREF")) {
            prop.types |= Pref;
        } else if (equalsNoCase(key, "VALUE")) {
            prop.valueType = equalsNoCase(value, "uri") ? Property::Uri : Property::Text;
        } else if (key.size() > 10 && equalsNoCase(key.substr(key.size() - 10), "-OMIT-YEAR")) {
            // Phones that keep a placeholder year say so in a parameter of their own.
            prop.omitYear = true;
        }
    });
    return true;
}

// ---------------------------------------------------------------- values

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() + 0 && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Decoders of the charsets that cards name, made once per import.
class Charsets {
public:
    // `bytes` in UTF-8. False when the charset is unknown (the bytes are
    // then read as UTF-8 or Windows-1252, as text without a charset).
    bool toUtf8(std::string_view bytes, std::string_view charset, std::string& out, bool decoded = false)
    {
        if (!charset.empty() && !equalsNoCase(charset, "UTF-8") && !equalsNoCase(charset, "UTF8") &&
            !equalsNoCase(charset, "US-ASCII")) {
            const std::string key(charset);
            auto found = convs_.find(key);
            if (found == convs_.end()) {
                // Charset names are short and ASCII; anything else names none.
                const bool plausible = key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
                                           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                                  (c >= 'a' && c <= 'z') || std::strchr("-_.:()", c);
                                       });
                auto conv = plausible ? std::make_unique<wxCSConv>(wxString::FromAscii(key.c_str())) : nullptr;
                if (conv && !conv->IsOk())
                    conv.reset();
                found = convs_.emplace(key, std::move(conv)).first;
            }
            if (found->second) {
                const std::string nulTerminated(bytes);
                const wxWCharBuffer wide = found->second->cMB2WC(nulTerminated.c_str(), nulTerminated.size(), nullptr);
                if (wide.data()) {
                    out = wxToUtf8(wxString(wide.data(), wide.length()));
                    return true;
                }
            }
            plain(bytes, out, decoded);
            return false;
        }
        plain(bytes, out, decoded);
        return true;
    }

    // Set when the whole text being read is valid UTF-8, which spares
    // checking each value again.
    bool allUtf8 = false;

private:
    // `decoded`: the bytes were decoded from the text (quoted-printable), so
    // what is known of the text says nothing of them.
    void plain(std::string_view bytes, std::string& out, bool decoded) const
    {
        if ((allUtf8 && !decoded) || isValidUtf8(bytes)) {
            out.assign(bytes.data(), bytes.size());
        } else {
            out.resize(cp1252Utf8Size(bytes));
            out.resize(static_cast<size_t>(cp1252ToUtf8(bytes, out.data()) - out.data()));
        }
    }

public:
    // True the first time an unknown charset is met, so it is told once.
    bool firstTimeUnknown(std::string_view charset) { return reported_.insert(std::string(charset)).second; }

private:
    std::map<std::string, std::unique_ptr<wxCSConv>> convs_;
    std::set<std::string> reported_;
};

// Splits a value at the separators that no backslash escapes.
void splitEscaped(std::string_view value, char separator, std::vector<std::string_view>& parts)
{
    parts.clear();
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
}

// Undoes the escapes of a text value into `out`. Version 2.1 escapes only ";".
void unescapeInto(std::string_view v, bool version21, std::string& out)
{
    out.clear();
    size_t start = 0;
    for (size_t i = v.find('\\'); i != std::string_view::npos && i + 1 < v.size(); i = v.find('\\', start)) {
        out.append(v.data() + start, i - start);
        const char c = v[i + 1];
        start = i + 2;
        if (version21) {
            if (c == ';') {
                out += ';';
            } else {
                out += '\\';
                start = i + 1;
            }
            continue;
        }
        switch (c) {
        case 'n':
        case 'N':
            out += '\n';
            break;
        case '\\':
        case ',':
        case ';':
        case ':':
            out += c;
            break;
        default: // not an escape: keep it as written
            out += '\\';
            start = i + 1;
        }
    }
    out.append(v.data() + start, v.size() - start);
}

// ---------------------------------------------------------------- cards

// Properties that only describe the card itself: they are no value of the
// contact, so leaving them out loses nothing.
bool isCardBookkeeping(std::string_view name)
{
    static const char* const names[] = {"VERSION", "PRODID", "REV",     "UID",         "KIND", "CLIENTPIDMAP",
                                        "SOURCE",  "NAME",   "PROFILE", "SORT-STRING", "LABEL"};
    for (const char* n : names)
        if (equalsNoCase(name, n))
            return true;
    // The labels that programs give grouped properties ("item1.X-...LABEL").
    return name.size() >= 7 && equalsNoCase(name.substr(0, 2), "X-") &&
           equalsNoCase(name.substr(name.size() - 5), "LABEL");
}

using Valued = TypedValue;

// The values of one card, collected until its end decides where each goes.
class Card {
public:
    Card(Charsets& charsets, ImportLog& log) : charsets_(charsets), log_(log) {}

    // Empties the card for the next one; its buffers are kept.
    void reset()
    {
        version21_ = false;
        version4_ = false;
        family_.clear();
        given_.clear();
        fullName_.clear();
        org_.clear();
        notes_.clear();
        phones_.clear();
        mails_.clear();
        webs_.clear();
        addresses_.clear();
        hasBirthday_ = false;
        day_ = month_ = year_ = 0;
        icon_ = -1;
    }

    void add(const Property& prop)
    {
        if (prop.kind == Kind::Tel) {
            push(phones_, prop);
        } else if (prop.kind == Kind::Email) {
            push(mails_, prop);
        } else if (prop.kind == Kind::N) {
            const size_t count = components(prop, ';');
            family_.assign(count > 0 ? parts_[0] : std::string());
            given_.assign(count > 1 ? parts_[1] : std::string());
            if (count > 2 && !parts_[2].empty()) {
                if (!given_.empty())
                    given_ += ' ';
                given_ += parts_[2];
            }
            for (size_t i = 3; i < count; ++i)
                if (!parts_[i].empty())
                    ++log_.leftOut; // honorific prefixes and suffixes
        } else if (prop.kind == Kind::Fn) {
            text(prop, fullName_);
        } else if (prop.kind == Kind::Adr) {
            if (!prop.value.empty())
                addresses_.push_back({prop.types, std::string(decoded(prop))});
        } else if (prop.kind == Kind::Url) {
            push(webs_, prop);
        } else if (prop.kind == Kind::Note) {
            text(prop, scratch_);
            if (!scratch_.empty()) {
                if (!notes_.empty())
                    notes_ += '\n';
                notes_ += scratch_;
            }
        } else if (prop.kind == Kind::Bday) {
            birthday(prop);
        } else if (prop.kind == Kind::Categories) {
            const size_t count = components(prop, ',');
            for (size_t i = 0; i < count; ++i)
                category(parts_[i]);
        } else if (prop.kind == Kind::Org) {
            org_.assign(components(prop, ';') > 0 ? parts_[0] : std::string());
        } else if (prop.kind == Kind::Version) {
            version21_ = prop.value.substr(0, 1) == "2";
            version4_ = prop.value.substr(0, 1) == "4";
        } else if (!prop.value.empty() && !isCardBookkeeping(prop.name)) {
            ++log_.leftOut; // a photo, a title, a property of another program
        }
    }

    // The card's contact, or false when the card holds nothing.
    bool finish(ContactDraft& d)
    {
        place(d);
        // The organisation names a contact that has no name of its own;
        // otherwise it has no place.
        const bool any = finishDraft(d, fullName_, org_, log_);
        if (!org_.empty() && (!any || d.text[Person::Fname] != org_))
            ++log_.leftOut;
        return any;
    }

private:
    void place(ContactDraft& d)
    {
        d.text[Person::Fname] = given_;
        d.text[Person::Lname] = family_;

        placePhones(phones_, d, log_);
        placeMails(mails_, d, log_);

        if (!webs_.empty())
            d.text[Person::Web] = webs_[0].text;
        log_.leftOut += static_cast<long long>(webs_.size() > 1 ? webs_.size() - 1 : 0);

        if (!addresses_.empty()) {
            size_t chosen = 0;
            for (size_t i = 0; i < addresses_.size(); ++i)
                if (addresses_[i].types & Home) {
                    chosen = i;
                    break;
                }
            placeAddress(addresses_[chosen].text, d);
            log_.leftOut += static_cast<long long>(addresses_.size() - 1);
        }

        d.text[Person::Notes] = notes_;
        d.birthday = hasBirthday_;
        d.day = day_;
        d.month = month_;
        d.year = year_;
        d.icon = icon_;
    }

    // post-office box; extended address; street; city; region; postal code; country
    void placeAddress(std::string_view value, ContactDraft& d)
    {
        splitEscaped(value, ';', views_);
        const size_t count = views_.size();
        if (parts_.size() < count)
            parts_.resize(count);
        for (size_t i = 0; i < count; ++i)
            unescapeInto(views_[i], version21_, parts_[i]);
        static const std::string none;
        auto at = [&](size_t i) -> const std::string& { return i < count ? parts_[i] : none; };
        std::string& street = d.text[Person::Address];
        street.clear();
        auto addLine = [&](const std::string& line) {
            if (line.empty())
                return;
            if (!street.empty())
                street += '\n';
            street += line;
        };
        addLine(at(0));
        addLine(at(1));
        addLine(at(2));
        // The store has no place of its own for the postal code and region;
        // they stay with the street rather than be lost.
        std::string postal = at(5);
        if (!at(4).empty())
            postal += (postal.empty() ? "" : " ") + at(4);
        addLine(postal);
        d.text[Person::City] = at(3);
        d.text[Person::Country] = at(6);
        for (size_t i = 7; i < count; ++i)
            if (!parts_[i].empty())
                ++log_.leftOut;
    }

    void birthday(const Property& prop)
    {
        int day, month, year;
        text(prop, scratch_);
        if (hasBirthday_ || !parseBirthday(scratch_, day, month, year)) {
            ++log_.leftOut;
            return;
        }
        hasBirthday_ = true;
        day_ = day;
        month_ = month;
        year_ = prop.omitYear ? yearlessBirthdayYear : year;
    }

    void category(const std::string& name)
    {
        const std::string_view trimmed = trimBlanks(name);
        if (trimmed.empty())
            return;
        const int icon = categoryFromName(trimmed);
        if (icon != -2 && icon_ == -1) {
            icon_ = icon;
            return;
        }
        // Groups that web address books give every contact say nothing of it.
        if (!equalsNoCase(trimmed, "myContacts") && !equalsNoCase(trimmed, "starred"))
            ++log_.leftOut;
    }

    void push(std::vector<Valued>& values, const Property& prop)
    {
        values.push_back({prop.types, {}});
        std::string& value = values.back().text;
        text(prop, value);
        // vCard 4.0 writes phone numbers as tel: addresses, saying so or not.
        const bool uri = prop.valueType == Property::Uri || (version4_ && prop.valueType == Property::Unsaid);
        if (prop.kind == Kind::Tel && uri && value.size() > 4 &&
            equalsNoCase(std::string_view(value).substr(0, 4), "tel:"))
            value.erase(0, 4);
        if (value.empty())
            values.pop_back();
    }

    // The value's bytes in UTF-8, still escaped; valid until the next call.
    std::string_view decoded(const Property& prop)
    {
        std::string_view raw = prop.value;
        if (prop.encoding == Encoding::QuotedPrintable) {
            quoted_ = decodeQuotedPrintable(raw);
            raw = quoted_;
        } else if (prop.charset.empty() && charsets_.allUtf8) {
            return raw;
        }
        const bool decodedBytes = prop.encoding == Encoding::QuotedPrintable;
        if (!charsets_.toUtf8(raw, prop.charset, converted_, decodedBytes) && charsets_.firstTimeUnknown(prop.charset))
            log_.problem("A card names the character set \"" + std::string(prop.charset) +
                         "\", which is unknown here; its text was read as UTF-8 or Windows-1252.");
        return converted_;
    }

    void text(const Property& prop, std::string& out) { unescapeInto(decoded(prop), version21_, out); }

    // Splits the value into parts_; returns how many there are.
    size_t components(const Property& prop, char separator)
    {
        splitEscaped(decoded(prop), separator, views_);
        if (parts_.size() < views_.size())
            parts_.resize(views_.size());
        for (size_t i = 0; i < views_.size(); ++i)
            unescapeInto(views_[i], version21_, parts_[i]);
        return views_.size();
    }

    // Buffers kept from card to card.
    std::string quoted_, converted_, scratch_;
    std::vector<std::string_view> views_;
    std::vector<std::string> parts_;

    Charsets& charsets_;
    ImportLog& log_;
    bool version21_ = false;
    bool version4_ = false;
    std::string family_, given_, fullName_, org_, notes_;
    std::vector<Valued> phones_, mails_, webs_, addresses_;
    bool hasBirthday_ = false;
    int day_ = 0, month_ = 0, year_ = 0;
    int icon_ = -1;
};

} // namespace

struct VCardReader::State {
    State(ImportLog& log, Sink sink) : log(log), sink(std::move(sink)), card(charsets, log) {}

    ImportLog& log;
    Sink sink;
    Charsets charsets;
    Card card;
    ContactDraft draft;
    bool inCard = false;
    long long firstLine = 0;   // line numbers of the text before this piece
    long long cardLine = 0;    // where the open card began
    long long strayLines = 0;  // text outside any card
    long long brokenLines = 0; // lines in a card that are no property
    long long firstBroken = 0;
    bool inBinary = false; // within the lines of a version 2.1 base64 value

    bool close()
    {
        inCard = false;
        for (std::string& t : draft.text)
            t.clear();
        draft.birthday = false;
        draft.day = draft.month = draft.year = 0;
        draft.icon = -1;
        return !card.finish(draft) || sink(draft);
    }
};

VCardReader::VCardReader(ImportLog& log, Sink sink) : state_(std::make_unique<State>(log, std::move(sink))) {}

VCardReader::~VCardReader() = default;

bool VCardReader::feed(std::string_view text)
{
    State& s = *state_;
    s.charsets.allUtf8 = isValidUtf8(text);
    LineReader lines(text);
    std::string_view line;
    long long number = 0;
    while (lines.next(line, number)) {
        number += s.firstLine;
        Property prop;
        if (!parseProperty(line, prop)) {
            if (!s.inCard)
                ++s.strayLines;
            else if (!s.inBinary && s.brokenLines++ == 0)
                s.firstBroken = number;
            continue;
        }
        s.inBinary = s.inCard && prop.encoding == Encoding::Base64;
        if (prop.kind == Kind::Begin && equalsNoCase(prop.value, "VCARD")) {
            if (s.inCard) {
                s.log.problem("The card that begins on line " + std::to_string(s.cardLine) +
                              " has no END:VCARD; it was read up to the next card.");
                if (!s.close())
                    return false;
            }
            s.card.reset();
            s.inCard = true;
            s.cardLine = number;
        } else if (prop.kind == Kind::End && equalsNoCase(prop.value, "VCARD")) {
            if (!s.inCard)
                ++s.strayLines;
            else if (!s.close())
                return false;
        } else if (s.inCard) {
            s.card.add(prop);
        } else {
            ++s.strayLines;
        }
    }
    s.firstLine += lines.count();
    return true;
}

void VCardReader::finish()
{
    State& s = *state_;
    if (s.inCard) {
        s.log.problem("The card that begins on line " + std::to_string(s.cardLine) +
                      " ends without END:VCARD: the file may be cut short; what it holds was read.");
        s.close();
    }
    if (s.strayLines)
        s.log.problem(std::to_string(s.strayLines) + " line(s) outside any card were skipped.");
    if (s.brokenLines)
        s.log.problem(std::to_string(s.brokenLines) +
                      " line(s) that are no vCard property were skipped (the first is line " +
                      std::to_string(s.firstBroken) + ").");
}

void readVCards(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log)
{
    VCardReader reader(log, [&out](ContactDraft& d) {
        out.push_back(d);
        return true;
    });
    reader.feed(text);
    reader.finish();
}

size_t vcardPieceEnd(std::string_view text)
{
    for (size_t at = text.rfind('\n'); at != std::string_view::npos && at > 0; at = text.rfind('\n', at - 1))
        if (text.size() - at - 1 >= 11 && equalsNoCase(text.substr(at + 1, 11), "BEGIN:VCARD"))
            return at + 1;
    return 0;
}

// ---------------------------------------------------------------- writing

namespace {

// Writes one card into room made for it at the end of a string: content
// lines folded so that none is longer than 75 bytes and no UTF-8 character
// is split, ended by CRLF.
class CardWriter {
public:
    CardWriter(std::string& out, size_t room) : out_(out), at_(out.size())
    {
        out.resize(at_ + room);
        p_ = lineStart_ = out.data() + at_;
    }
    ~CardWriter() { out_.resize(static_cast<size_t>(p_ - out_.data())); }
    CardWriter(const CardWriter&) = delete;
    CardWriter& operator=(const CardWriter&) = delete;

    // Room a card of a contact with `textSize` bytes of text can take: every
    // byte escaped, a fold every 74 bytes, and the names and numbers.
    static size_t room(size_t textSize) { return textSize * 3 + 512; }

    // Starts a content line with its name and parameters (plain ASCII).
    CardWriter& line(std::string_view head)
    {
        lineStart_ = p_;
        put(head.data(), head.size());
        return *this;
    }
    CardWriter& plain(std::string_view text)
    {
        put(text.data(), text.size());
        return *this;
    }
    // Text with its line breaks and backslashes escaped; `list` also
    // escapes "," and ";", which separate the parts of structured values.
    CardWriter& text(std::string_view t, bool list = true)
    {
        // Bytes to escape: 1 always, 2 in lists only.
        static const auto escapes = [] {
            std::array<unsigned char, 256> table{};
            table['\\'] = table['\n'] = table['\r'] = 1;
            table[','] = table[';'] = 2;
            return table;
        }();
        const unsigned char mask = list ? 3 : 1;
        const char* run = t.data();
        const char* const end = run + t.size();
        for (const char* c = run; c != end; ++c) {
            if (!(escapes[static_cast<unsigned char>(*c)] & mask))
                continue;
            const char ch = *c;
            put(run, static_cast<size_t>(c - run));
            run = c + 1;
            if (ch == '\n')
                put("\\n", 2);
            else if (ch == '\\')
                put("\\\\", 2);
            else if (ch != '\r') {
                const char escaped[2] = {'\\', ch};
                put(escaped, 2);
            }
        }
        put(run, static_cast<size_t>(end - run));
        return *this;
    }
    void end()
    {
        *p_++ = '\r';
        *p_++ = '\n';
    }

private:
    void put(const char* s, size_t n)
    {
        constexpr size_t width = 75;
        for (;;) {
            const size_t room = width - static_cast<size_t>(p_ - lineStart_);
            if (n <= room) {
                std::memcpy(p_, s, n);
                p_ += n;
                return;
            }
            size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                --cut;
            std::memcpy(p_, s, cut);
            p_ += cut;
            s += cut;
            n -= cut;
            std::memcpy(p_, "\r\n ", 3);
            lineStart_ = p_ + 2;
            p_ += 3;
        }
    }

    std::string& out_;
    size_t at_;
    char* p_;
    char* lineStart_;
};

char* twoDigits(char* p, int n)
{
    *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

} // namespace

void appendVCard(std::string& out, const Person& p, int version)
{
    const bool v4 = version >= 4;
    auto field = [&](Person::Field f) { return p.text(f); };
    CardWriter card(out, CardWriter::room(p.textSize()));
    card.line(v4 ? "BEGIN:VCARD\r\nVERSION:4.0" : "BEGIN:VCARD\r\nVERSION:3.0").end();
    card.line("N:").text(field(Person::Lname)).plain(";").text(field(Person::Fname)).plain(";;;").end();
    card.line("FN:").text(field(Person::Fname));
    if (!field(Person::Fname).empty() && !field(Person::Lname).empty())
        card.plain(" ");
    card.text(field(Person::Lname)).end();

    auto simple = [&](std::string_view head, Person::Field f) {
        if (!field(f).empty())
            card.line(head).text(field(f)).end();
    };
    // A version 4.0 phone number that reads like a tel: address is marked as text.
    auto telHead = [&](Person::Field f, const char* v3, const char* v4text, const char* v4plain) {
        const std::string_view t = field(f);
        return !v4 ? v3 : t.size() >= 4 && equalsNoCase(t.substr(0, 4), "tel:") ? v4text : v4plain;
    };
    simple(telHead(Person::Hphone,
                   "TEL;TYPE=HOME,VOICE:", "TEL;VALUE=text;TYPE=\"home,voice\":", "TEL;TYPE=\"home,voice\":"),
           Person::Hphone);
    simple(telHead(Person::Cphone,
                   "TEL;TYPE=CELL,VOICE:", "TEL;VALUE=text;TYPE=\"cell,voice\":", "TEL;TYPE=\"cell,voice\":"),
           Person::Cphone);
    simple(v4 ? "EMAIL;PREF=1:" : "EMAIL;TYPE=INTERNET,PREF:", Person::Mail);
    // An alternate address without a main one keeps its place by a mark of
    // our own, which other programs pass over.
    if (field(Person::Mail).empty())
        simple(v4 ? "EMAIL;TYPE=x-alternate:" : "EMAIL;TYPE=INTERNET,X-ALTERNATE:", Person::Amail);
    else
        simple(v4 ? "EMAIL:" : "EMAIL;TYPE=INTERNET:", Person::Amail);
    if (!field(Person::Web).empty())
        card.line("URL:").text(field(Person::Web), false).end();
    if (!field(Person::Address).empty() || !field(Person::City).empty() || !field(Person::Country).empty()) {
        card.line(v4 ? "ADR;TYPE=home:;;" : "ADR;TYPE=HOME:;;")
            .text(field(Person::Address))
            .plain(";")
            .text(field(Person::City))
            .plain(";;;")
            .text(field(Person::Country))
            .end();
    }
    if (p.birthdayBool && p.bdDay != 0) {
        char date[16];
        char* d = date;
        if (p.bdYear == yearlessBirthdayYear) {
            d = twoDigits(twoDigits(std::copy_n("--", 2, d), p.bdMonth), p.bdDay);
        } else {
            d = twoDigits(twoDigits(d, p.bdYear / 100), p.bdYear % 100);
            if (!v4)
                *d++ = '-';
            d = twoDigits(d, p.bdMonth);
            if (!v4)
                *d++ = '-';
            d = twoDigits(d, p.bdDay);
        }
        card.line("BDAY:").plain(std::string_view(date, static_cast<size_t>(d - date))).end();
    }
    simple("NOTE:", Person::Notes);
    const std::string category = categoryName(p.icon);
    if (!category.empty())
        card.line("CATEGORIES:").text(category).end();
    card.line("END:VCARD").end();
}

/*
 * Reads the cards of a vCard text into contact drafts, and writes a contact as one vCard 3.0 or
 * 4.0 card. On reading, LineReader joins broken lines, parseProperty splits each into a Property,
 * and the open Card gathers the values until its end, when finish() places them in a draft. The
 * cards of one run share a Charsets and the caller's ImportLog, which takes messages and the count
 * of values left out. Writing works the other way round: each line is escaped in one buffer, then
 * folded.
 */
#include "vcard.h"

#include "text.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// Folds only ASCII letters, so the result does not depend on the locale and the bytes of other
// UTF-8 characters must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word)
{
    // The sum stands on the left so that nothing wraps below zero when `word` is longer than
    // `text`; the loop then does not run.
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
        // Blank lines are passed over, but physical() still counts them, so the numbers in the log
        // match the file.
        do {
            if (!physical(first))
                return false;
        } while (first.find_first_not_of(" \t") == std::string_view::npos);
        // Taken before any further lines are joined: a folded line is known by the number of its
        // first physical line.
        number = number_;
        const bool qp = quotedPrintable(first);
        // An unbroken line is handed out as a view of the input, without a copy.
        if (!continues(first, qp)) {
            line = first;
            return true;
        }
        joined_.assign(first.data(), first.size());
        for (;;) {
            std::string_view more;
            // The soft break is tested before the fold, because a line after one may begin with a
            // space that belongs to the value: "a=" and " b" give "a b". A "=" at the very end of
            // the text has nothing to join and stays.
            if (qp && !joined_.empty() && joined_.back() == '=' && p_ != end_) {
                physical(more);
                joined_.pop_back();
                joined_.append(more.data(), more.size());
            } else if (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) {
                physical(more);
                // Exactly one space or tab goes; a second one is part of the value. The join works
                // on raw bytes, so a UTF-8 character that a fold cut in two is whole again before
                // it is decoded.
                joined_.append(more.data() + 1, more.size() - 1);
            } else {
                break;
            }
        }
        line = joined_;
        return true;
    }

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
        // A last line without an LF ends at end_; a text that does end in an LF gives no extra
        // empty line after it.
        p_ = stop == end_ ? end_ : stop + 1;
        ++number_;
        return true;
    }

    bool continues(std::string_view first, bool qp) const
    {
        if (p_ == end_)
            return false;
        return *p_ == ' ' || *p_ == '\t' || (qp && !first.empty() && first.back() == '=');
    }

    // Whether the line's parameters ask for quoted-printable.
    static bool quotedPrintable(std::string_view line)
    {
        // Looks only in front of the first colon, so a value that merely mentions the word is not
        // taken for an encoded one.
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

// Owns no text: the views point into the line that LineReader handed out, so they must be used or
// copied before the next line is read. The value is still encoded and escaped as in the file.
struct Property {
    std::string_view name; // without its group
    std::string_view value;
    unsigned types = 0;
    Encoding encoding = Encoding::None;
    std::string_view charset;
    bool omitYear = false; // a birthday whose year is a placeholder
};

// Takes a bare parameter of version 2.1 or one item of a TYPE list. Types gather as bits, so HOME
// and FAX together set both; words without a branch here, such as VOICE or INTERNET, change
// nothing.
void addTypeWord(Property& prop, std::string_view word)
{
    if (equalsNoCase(word, "HOME"))
        prop.types |= Home;
    else if (equalsNoCase(word, "WORK"))
        prop.types |= Work;
    else if (equalsNoCase(word, "CELL") || equalsNoCase(word, "MOBILE") || equalsNoCase(word, "IPHONE"))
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
    // Runs one step past the last character, so that the piece after the last separator is handed
    // out too. An empty text gives one empty piece.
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
    // A quoted parameter may hold a colon, so the value begins after the first one outside quotes:
    // in X;A="b:c":d it is d.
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
    // The group ends at the last dot: item1.TEL gives TEL.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    prop.name = name;
    if (name.empty())
        return false;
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
            // The quotes come off before the list is split, so TYPE="home,voice", the form
            // appendVCard writes for 4.0, gives the two words home and voice.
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
        } else if (equalsNoCase(key, "X-APPLE-OMIT-YEAR")) {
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
        // "=41" gives 4 * 16 + 1 = 65, the letter A. A "=" without two hex digits after it is kept
        // as written. The result is bytes, not yet text: a character of several bytes takes shape
        // only in the charset step.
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
    bool toUtf8(std::string_view bytes, std::string_view charset, std::string& out)
    {
        // These names, and no name at all, need no converter. plain() still checks the bytes, so
        // text labelled UTF-8 that is not valid is read as Windows-1252.
        if (!charset.empty() && !equalsNoCase(charset, "UTF-8") && !equalsNoCase(charset, "UTF8") &&
            !equalsNoCase(charset, "US-ASCII")) {
            const std::string key(charset);
            auto found = convs_.find(key);
            if (found == convs_.end()) {
                auto conv = std::make_unique<wxCSConv>(wxString::FromAscii(key.c_str()));
                if (!conv->IsOk())
                    conv.reset();
                // A converter that is not usable is stored as null, so an unknown charset is tried
                // once and later values go straight to plain(). The key is the name as the card
                // spells it; another spelling gets an entry of its own.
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
            // Reached without a converter and also when the converter gives no result. The text is
            // delivered either way; false only tells the caller that the named charset was not
            // used.
            plain(bytes, out);
            return false;
        }
        plain(bytes, out);
        return true;
    }

private:
    static void plain(std::string_view bytes, std::string& out)
    {
        if (isValidUtf8(bytes)) {
            out.assign(bytes.data(), bytes.size());
        } else {
            // Sized first, written, then cut: cp1252Utf8Size counts every byte, while cp1252ToUtf8
            // drops the CRs before an LF, so the text may end up shorter than the buffer.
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
std::vector<std::string_view> splitEscaped(std::string_view value, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // The character after a backslash is stepped over unseen, so "a\;b;c" gives "a\;b" and
        // "c", with the escapes left for unescape(). The result has at least one part, an empty
        // one for an empty value.
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

// Undoes the escapes of a text value. Version 2.1 escapes only ";".
std::string unescape(std::string_view v, bool version21)
{
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[i + 1];
        // Here the character after the backslash is consumed only if it is ";". So C:\new keeps
        // its backslash in version 2.1, while the switch below would read its \n as a line break.
        if (version21) {
            if (c == ';') {
                out += ';';
                ++i;
            } else {
                out += '\\';
            }
            continue;
        }
        ++i;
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
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- cards

// Properties that only describe the card itself: they are no value of the
// contact, so leaving them out loses nothing.
bool isCardBookkeeping(std::string_view name)
{
    // Compared as whole names. What is neither here nor handled in Card::add counts as left out
    // when it has a value, so a name added here is dropped without a trace in the log.
    static const char* const names[] = {"VERSION",
                                        "PRODID",
                                        "REV",
                                        "UID",
                                        "KIND",
                                        "CLIENTPIDMAP",
                                        "SOURCE",
                                        "NAME",
                                        "PROFILE",
                                        "SORT-STRING",
                                        "LABEL",
                                        "X-ABLABEL",
                                        "X-ABADR",
                                        "X-ABUID",
                                        "X-ABSHOWAS",
                                        "X-MOZILLA-HTML",
                                        "X-ANDROID-CUSTOM-NONE"};
    for (const char* n : names)
        if (equalsNoCase(name, n))
            return true;
    return false;
}

using Valued = TypedValue;

// The values of one card, collected until its end decides where each goes.
class Card {
public:
    // Both are kept as references and must outlive the card.
    Card(Charsets& charsets, ImportLog& log) : charsets_(charsets), log_(log) {}

    // Text is unescaped as it arrives, so a VERSION line acts only on the text properties after
    // it. A repeated N, FN or ORG replaces the earlier one, while notes are strung together with
    // line breaks.
    void add(const Property& prop)
    {
        const std::string_view n = prop.name;
        if (equalsNoCase(n, "VERSION")) {
            version21_ = prop.value.substr(0, 1) == "2";
        } else if (equalsNoCase(n, "N")) {
            // The parts are family name, given name, additional names, prefixes and suffixes.
            // "Fam;Giv;Add;Dr." gives the family name "Fam", the given name "Giv Add" and one
            // value left out.
            const auto parts = components(prop);
            family_ = part(parts, 0);
            given_ = part(parts, 1);
            const std::string additional = part(parts, 2);
            if (!additional.empty())
                given_ += given_.empty() ? additional : " " + additional;
            for (size_t i = 3; i < parts.size(); ++i)
                if (!parts[i].empty())
                    ++log_.leftOut; // honorific prefixes and suffixes
        } else if (equalsNoCase(n, "FN")) {
            fullName_ = text(prop);
        } else if (equalsNoCase(n, "ORG")) {
            org_ = part(components(prop), 0);
        } else if (equalsNoCase(n, "TEL")) {
            push(phones_, prop);
        } else if (equalsNoCase(n, "EMAIL")) {
            push(mails_, prop);
        } else if (equalsNoCase(n, "URL")) {
            push(webs_, prop);
        } else if (equalsNoCase(n, "ADR")) {
            // Kept escaped, unlike the other values: placeAddress must still tell the semicolons
            // between the parts from those inside one.
            if (!prop.value.empty())
                addresses_.push_back({prop.types, decoded(prop)});
        } else if (equalsNoCase(n, "NOTE")) {
            std::string note = text(prop);
            if (!note.empty())
                notes_ += notes_.empty() ? note : "\n" + note;
        } else if (equalsNoCase(n, "BDAY")) {
            birthday(prop);
        } else if (equalsNoCase(n, "CATEGORIES")) {
            // Separated by commas, not semicolons. Each name is judged by itself, so one can set
            // the icon while the others are counted as left out.
            for (const std::string& name : components(prop, ','))
                category(name);
        } else if (!prop.value.empty() && !isCardBookkeeping(n)) {
            ++log_.leftOut; // a photo, a title, a property of another program
        }
    }

    // The card's contact, or false when the card holds nothing.
    bool finish(ContactDraft& d)
    {
        // Must come first: finishDraft receives the draft with the names, phones and addresses
        // already in it.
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

        // The phone and mail lists are moved out, so a card can be finished only once.
        placePhones(std::move(phones_), d, log_);
        placeMails(std::move(mails_), d, log_);

        if (!webs_.empty())
            d.text[Person::Web] = webs_[0].text;
        // Only the first URL has a place, so three URLs count two left out. The test keeps the
        // unsigned size from wrapping when there is none.
        log_.leftOut += static_cast<long long>(webs_.size() > 1 ? webs_.size() - 1 : 0);

        if (!addresses_.empty()) {
            // The first address marked HOME is taken, or the very first when none is; the others
            // are counted whole.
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
        // Split first, unescape after: in "1 Elm\; rear;Town" the escaped semicolon would
        // otherwise begin a new part.
        const auto raw = splitEscaped(value, ';');
        std::vector<std::string> parts;
        for (std::string_view r : raw)
            parts.push_back(unescape(r, version21_));
        // Cards may leave off trailing parts; a missing one reads as empty.
        auto at = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
        std::string street;
        // Each part that is not empty gets a line of its own. ";;Elm 1;Town;RG;12345;Land" gives
        // the street "Elm 1" with "12345 RG" on the line below, the city "Town" and the country
        // "Land".
        for (size_t i : {0u, 1u, 2u})
            if (!at(i).empty())
                street += (street.empty() ? "" : "\n") + at(i);
        // The store has no place of its own for the postal code and region;
        // they stay with the street rather than be lost.
        std::string postal = at(5);
        if (!at(4).empty())
            postal += (postal.empty() ? "" : " ") + at(4);
        if (!postal.empty())
            street += (street.empty() ? "" : "\n") + postal;
        d.text[Person::Address] = street;
        d.text[Person::City] = at(3);
        d.text[Person::Country] = at(6);
        for (size_t i = 7; i < parts.size(); ++i)
            if (!parts[i].empty())
                ++log_.leftOut;
    }

    void birthday(const Property& prop)
    {
        int day, month, year;
        // The first readable birthday stays and later ones are counted. An unreadable one leaves
        // hasBirthday_ unset, so it does not keep out a good one that follows.
        if (hasBirthday_ || !parseBirthday(text(prop), day, month, year)) {
            ++log_.leftOut;
            return;
        }
        hasBirthday_ = true;
        day_ = day;
        month_ = month;
        // appendVCard tests for this same value to write the date without a year, so the
        // placeholder year is not passed on as a real one.
        year_ = prop.omitYear ? yearlessBirthdayYear : year;
    }

    void category(const std::string& name)
    {
        const std::string_view trimmed = trim(name);
        if (trimmed.empty())
            return;
        const int icon = categoryFromName(trimmed);
        // -2 marks a name that is no category, and -1 in icon_ that none is set yet. The first
        // category found sets the icon; a second one falls through and is counted.
        if (icon != -2 && icon_ == -1) {
            icon_ = icon;
            return;
        }
        // Groups that web address books give every contact say nothing of it.
        if (!equalsNoCase(trimmed, "myContacts") && !equalsNoCase(trimmed, "starred"))
            ++log_.leftOut;
    }

    static std::string_view trim(std::string_view s)
    {
        const size_t b = s.find_first_not_of(" \t");
        if (b == std::string_view::npos)
            return {};
        return s.substr(b, s.find_last_not_of(" \t") - b + 1);
    }

    void push(std::vector<Valued>& values, const Property& prop)
    {
        std::string value = text(prop);
        // Serves TEL, EMAIL and URL alike. "tel:+123" becomes "+123"; a bare "tel:" is not longer
        // than 4 and stays.
        if (value.size() > 4 && equalsNoCase(std::string_view(value).substr(0, 4), "tel:"))
            value.erase(0, 4); // vCard 4.0 writes phone numbers as tel: addresses
        if (!value.empty())
            values.push_back({prop.types, std::move(value)});
    }

    // The value's bytes in UTF-8, still escaped.
    std::string decoded(const Property& prop)
    {
        std::string bytes;
        std::string_view raw = prop.value;
        // The transfer encoding comes off before the charset is applied, since the charset
        // describes the decoded bytes. `raw` then points into `bytes`, which therefore has to live
        // as long as it.
        if (prop.encoding == Encoding::QuotedPrintable) {
            bytes = decodeQuotedPrintable(raw);
            raw = bytes;
        }
        std::string out;
        // The order of the two calls matters: firstTimeUnknown() records the name, so it may run
        // only after toUtf8() has returned false.
        if (!charsets_.toUtf8(raw, prop.charset, out) && charsets_.firstTimeUnknown(prop.charset))
            log_.problem("A card names the character set \"" + std::string(prop.charset) +
                         "\", which is unknown here; its text was read as UTF-8 or Windows-1252.");
        return out;
    }

    std::string text(const Property& prop) { return unescape(decoded(prop), version21_); }

    std::vector<std::string> components(const Property& prop, char separator = ';')
    {
        // A named string, because splitEscaped returns views into it.
        const std::string value = decoded(prop);
        std::vector<std::string> parts;
        for (std::string_view p : splitEscaped(value, separator))
            parts.push_back(unescape(p, version21_));
        return parts;
    }

    static std::string part(const std::vector<std::string>& parts, size_t i)
    {
        return i < parts.size() ? parts[i] : std::string();
    }

    Charsets& charsets_;
    ImportLog& log_;
    bool version21_ = false;
    std::string family_, given_, fullName_, org_, notes_;
    std::vector<Valued> phones_, mails_, webs_, addresses_;
    bool hasBirthday_ = false;
    int day_ = 0, month_ = 0, year_ = 0;
    int icon_ = -1;
};

} // namespace

// `card` is the state of the run: null outside a card, set from BEGIN to the card's end. Drafts
// are appended to `out` in the order of the text, and what it already holds stays.
void readVCards(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log)
{
    Charsets charsets;
    LineReader lines(text);
    std::unique_ptr<Card> card;
    long long cardLine = 0;    // where the open card began
    long long strayLines = 0;  // text outside any card
    long long brokenLines = 0; // lines in a card that are no property
    long long firstBroken = 0;
    bool inBinary = false; // within the lines of a version 2.1 base64 value

    // Ends the open card, whether at its END, at the BEGIN of another or at the end of the text,
    // so there must be one. A draft for which finish() returns false is dropped, and the reset
    // puts the run outside a card again.
    auto close = [&] {
        ContactDraft draft;
        if (card->finish(draft))
            out.push_back(std::move(draft));
        card.reset();
    };

    std::string_view line;
    long long number = 0;
    while (lines.next(line, number)) {
        Property prop;
        if (!parseProperty(line, prop)) {
            // Raw base64 lines have no colon and so land here; inside a card they are passed over
            // silently while inBinary is set. The count rises only for the other lines, and its
            // step from 0 to 1 stores the number of the first.
            if (!card)
                ++strayLines;
            else if (!inBinary && brokenLines++ == 0)
                firstBroken = number;
            continue;
        }
        // Set anew by each line that parses as a property, so the next property ends the run of
        // base64 lines.
        inBinary = card && prop.encoding == Encoding::Base64;
        if (equalsNoCase(prop.name, "BEGIN") && equalsNoCase(prop.value, "VCARD")) {
            if (card) {
                log.problem("The card that begins on line " + std::to_string(cardLine) +
                            " has no END:VCARD; it was read up to the next card.");
                close();
            }
            card = std::make_unique<Card>(charsets, log);
            cardLine = number;
        } else if (equalsNoCase(prop.name, "END") && equalsNoCase(prop.value, "VCARD")) {
            if (card)
                close();
            else
                ++strayLines;
        } else if (card) {
            card->add(prop);
        } else {
            ++strayLines;
        }
    }
    if (card) {
        log.problem("The card that begins on line " + std::to_string(cardLine) +
                    " ends without END:VCARD: the file may be cut short; what it holds was read.");
        close();
    }
    if (strayLines)
        log.problem(std::to_string(strayLines) + " line(s) outside any card were skipped.");
    if (brokenLines)
        log.problem(std::to_string(brokenLines) +
                    " line(s) that are no vCard property were skipped (the first is line " +
                    std::to_string(firstBroken) + ").");
}

// ---------------------------------------------------------------- writing

namespace {

// Escapes a text value; `list` also escapes "," and ";", which separate the
// parts of structured and list values.
void appendEscaped(std::string& out, std::string_view text, bool list = true)
{
    // Does the reverse of unescape() for versions 3.0 and 4.0: a,b;c becomes a\,b\;c. CRs are
    // dropped, so a CR LF goes out as a single \n escape, and no raw line break can end the
    // content line early.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            break;
        case ',':
        case ';':
            if (list)
                out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
}

// Appends a content line, folded so that no line is longer than 75 bytes
// and no UTF-8 character is split.
void appendLine(std::string& out, std::string_view line)
{
    constexpr size_t width = 75;
    // Counts bytes without the CR LF. The space that opens a continuation line is one of its 75,
    // so later pieces take 74: 200 bytes of ASCII go out as 75, 74 and 51.
    size_t room = width;
    while (line.size() > room) {
        size_t cut = room;
        // line[cut] would be the first byte of the next piece. While it is a continuation byte the
        // cut moves back, to the start of that character, which takes at most three steps in valid
        // UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.data(), cut);
        out += "\r\n ";
        line.remove_prefix(cut);
        room = width - 1;
    }
    out.append(line.data(), line.size());
    out += "\r\n";
}

// Gives the last two decimal digits of a number that is not negative: 4 becomes "04".
std::string twoDigits(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

} // namespace

// Appends to `out`, so cards can be written one after another. A version below 4 gives a 3.0 card.
// N and FN are written even when empty; other fields without content get no line.
void appendVCard(std::string& out, const Person& p, int version)
{
    const bool v4 = version >= 4;
    auto field = [&](Person::Field f) { return p.text(f); };
    // One buffer for all lines: emit() holds it by reference and does not clear it, so each block
    // must assign it before appending.
    std::string line;
    auto emit = [&] { appendLine(out, line); };

    out += "BEGIN:VCARD\r\n";
    out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";

    line = "N:";
    appendEscaped(line, field(Person::Lname));
    line += ';';
    appendEscaped(line, field(Person::Fname));
    line += ";;;";
    emit();

    std::string full(field(Person::Fname));
    // The space goes in only between two names, so a single name has none at either end.
    if (!full.empty() && !field(Person::Lname).empty())
        full += ' ';
    full += field(Person::Lname);
    line = "FN:";
    appendEscaped(line, full);
    emit();

    auto simple = [&](const char* head, Person::Field f) {
        if (field(f).empty())
            return;
        line = head;
        appendEscaped(line, field(f));
        emit();
    };
    simple(v4 ? "TEL;TYPE=\"home,voice\":" : "TEL;TYPE=HOME,VOICE:", Person::Hphone);
    simple(v4 ? "TEL;TYPE=\"cell,voice\":" : "TEL;TYPE=CELL,VOICE:", Person::Cphone);
    // Both forms mark the main address, and on import both set the Pref bit: the first as a
    // parameter of its own, the second as a TYPE word.
    simple(v4 ? "EMAIL;PREF=1:" : "EMAIL;TYPE=INTERNET,PREF:", Person::Mail);
    // An alternate address without a main one keeps its place by a mark of
    // our own, which other programs pass over.
    if (field(Person::Mail).empty())
        simple(v4 ? "EMAIL;TYPE=x-alternate:" : "EMAIL;TYPE=INTERNET,X-ALTERNATE:", Person::Amail);
    else
        simple(v4 ? "EMAIL:" : "EMAIL;TYPE=INTERNET:", Person::Amail);
    if (!field(Person::Web).empty()) {
        line = "URL:";
        appendEscaped(line, field(Person::Web), false);
        emit();
    }
    if (!field(Person::Address).empty() || !field(Person::City).empty() || !field(Person::Country).empty()) {
        // Box and extension stay empty. The whole address field, line breaks escaped, is the third
        // part, the city the fourth and the country the seventh, where placeAddress looks for
        // them. Region and postal code stay empty, as an import has put them into the address
        // text.
        line = v4 ? "ADR;TYPE=home:;;" : "ADR;TYPE=HOME:;;";
        appendEscaped(line, field(Person::Address));
        line += ';';
        appendEscaped(line, field(Person::City));
        line += ";;;";
        appendEscaped(line, field(Person::Country));
        emit();
    }
    // Day 0 counts as no date, even when the flag is set.
    if (p.birthdayBool && p.bdDay != 0) {
        line = "BDAY:";
        if (p.bdYear == yearlessBirthdayYear) {
            // Both versions get the same yearless form: 12 April is --0412.
            line += "--" + twoDigits(p.bdMonth) + twoDigits(p.bdDay);
        } else {
            std::string year = std::to_string(p.bdYear);
            // Pads the year to four digits, so 850 becomes 0850. 12 April 1985 then reads 19850412
            // in 4.0 and 1985-04-12 in 3.0.
            year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
            line += v4 ? year + twoDigits(p.bdMonth) + twoDigits(p.bdDay)
                       : year + "-" + twoDigits(p.bdMonth) + "-" + twoDigits(p.bdDay);
        }
        emit();
    }
    simple("NOTE:", Person::Notes);
    const std::string category = categoryName(p.icon);
    // An icon without a category name gets no line; a written name goes back through category() on
    // import.
    if (!category.empty()) {
        line = "CATEGORIES:";
        appendEscaped(line, category);
        emit();
    }
    out += "END:VCARD\r\n";
}

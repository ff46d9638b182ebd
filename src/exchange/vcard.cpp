#include "vcard.h"

#include "builder.h"
#include "charset.h"
#include "text.h"
#include "vcardline.h"

#include <wx/strconv.h>
#include <wx/translation.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

// A message for the import's summary, in the user's language.
std::string said(const wxString& message) { return std::string(message.utf8_str()); }

// ---------------------------------------------------------------- properties

constexpr unsigned Home = TypeHome, Work = TypeWork, Cell = TypeCell, Fax = TypeFax, Pager = TypePager, Pref = TypePref,
                   Alternate = TypeAlternate;

enum class Encoding { None, QuotedPrintable, Base64 };

// The properties the reader tells apart, found once per line.
enum class Kind { Begin, End, Tel, Email, N, Fn, Adr, Url, Note, Bday, Categories, Org, Version, Agent, Other };

Kind kindOf(std::string_view name)
{
    // Every line asks: look only at the names of its first letter.
    auto is = [&](const char* known) { return equalsNoCase(name, known); };
    switch (name.empty() ? 0 : lowerAscii(name[0])) {
    case 'a':
        return is("ADR") ? Kind::Adr : is("AGENT") ? Kind::Agent : Kind::Other;
    case 'b':
        return is("BDAY") ? Kind::Bday : is("BEGIN") ? Kind::Begin : Kind::Other;
    case 'c':
        return is("CATEGORIES") ? Kind::Categories : Kind::Other;
    case 'e':
        return is("EMAIL") ? Kind::Email : is("END") ? Kind::End : Kind::Other;
    case 'f':
        return is("FN") ? Kind::Fn : Kind::Other;
    case 'n':
        return is("N") ? Kind::N : is("NOTE") ? Kind::Note : Kind::Other;
    case 'o':
        return is("ORG") ? Kind::Org : Kind::Other;
    case 't':
        return is("TEL") ? Kind::Tel : Kind::Other;
    case 'u':
        return is("URL") ? Kind::Url : Kind::Other;
    case 'v':
        return is("VERSION") ? Kind::Version : Kind::Other;
    default:
        return Kind::Other;
    }
}

struct Property {
    Kind kind = Kind::Other;
    std::string_view name; // without its group
    std::string_view group;
    std::string_view params; // as written, from the first ";"
    std::string_view value;
    unsigned types = 0;
    Encoding encoding = Encoding::None;
    std::string_view charset;
    bool omitYear = false; // a birthday whose year is a placeholder
    // Whether the property says more than its value and the types above: a
    // group, or parameters or type words the fields cannot keep.
    bool saysMore = false;
    enum { Unsaid, Uri, Text } valueType = Unsaid;
};

void addTypeWord(Property& prop, std::string_view word)
{
    // Every phone number and address names its types: each word is
    // compared with the one or two known words of its first letter only.
    // A word the fields cannot keep makes the property say more than its value.
    auto is = [&](std::string_view known) { return equalsNoCase(word, known); };
    switch (word.empty() ? 0 : lowerAscii(word[0])) {
    case 'h':
        if (is("HOME"))
            return void(prop.types |= Home);
        break;
    case 'w':
        if (is("WORK"))
            return void(prop.types |= Work);
        break;
    case 'c':
    case 'm':
        if (is("CELL") || is("MOBILE"))
            return void(prop.types |= Cell);
        break;
    case 'f':
        if (is("FAX"))
            return void(prop.types |= Fax);
        break;
    case 'p':
        if (is("PAGER"))
            return void(prop.types |= Pager);
        if (is("PREF"))
            return void(prop.types |= Pref);
        break;
    case 'x':
        if (is("X-ALTERNATE"))
            return void(prop.types |= Alternate);
        break;
    case 'q':
        if (is("QUOTED-PRINTABLE"))
            return void(prop.encoding = Encoding::QuotedPrintable);
        break;
    case 'b':
        if (is("BASE64"))
            return void(prop.encoding = Encoding::Base64);
        break;
    case 'v': // the default of phone numbers
        if (is("VOICE"))
            return;
        break;
    case 'i': // the default of e-mail addresses
        if (is("INTERNET"))
            return;
        break;
    case '7':
    case '8': // how 2.1 says the value is plain text
        if (is("7BIT") || is("8BIT"))
            return;
        break;
    }
    prop.saysMore = true;
}

// Splits "group.NAME;PARAM=...:value". False for a line that is no property.
// Flattened, with everything it calls inlined: the reader of a large file asks this of every line.
[[gnu::flatten, gnu::noinline]] bool parseProperty(std::string_view line, Property& prop)
{
    // Some files indent their first line, which then continues nothing.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    ContentLine parts;
    if (!splitContentLine(line, parts))
        return false;
    prop.group = parts.group;
    prop.name = parts.name;
    prop.params = parts.params;
    prop.value = parts.value;
    prop.kind = kindOf(parts.name);
    prop.saysMore = !parts.group.empty();
    forEachParam(parts.params, [&](std::string_view param, std::string_view key, std::string_view value) {
        if (value.size() == param.size()) {
            addTypeWord(prop, param); // version 2.1 names bare types
            return;
        }
        if (equalsNoCase(key, "TYPE")) {
            forEachParamValue(value, [&](std::string_view word) { addTypeWord(prop, word); });
        } else if (equalsNoCase(key, "ENCODING")) {
            if (equalsNoCase(value, "QUOTED-PRINTABLE"))
                prop.encoding = Encoding::QuotedPrintable;
            else if (equalsNoCase(value, "BASE64") || equalsNoCase(value, "B"))
                prop.encoding = Encoding::Base64;
        } else if (equalsNoCase(key, "CHARSET")) {
            prop.charset = value;
        } else if (equalsNoCase(key, "PREF")) {
            prop.types |= Pref;
            prop.saysMore |= value != "1";
        } else if (equalsNoCase(key, "VALUE")) {
            prop.valueType = equalsNoCase(value, "uri") ? Property::Uri : Property::Text;
        } else {
            // Phones that keep a placeholder year say so in a parameter of their own.
            if (key.size() > 10 && equalsNoCase(key.substr(key.size() - 10), "-OMIT-YEAR"))
                prop.omitYear = true;
            prop.saysMore = true;
        }
    });
    return true;
}

// ---------------------------------------------------------------- values

// Decodes values into UTF-8: by the charset a value names, else as UTF-8
// where it is valid, else by the charset another value of the card names,
// else by the charset guessed for the file.
class Charsets {
public:
    // `bytes` in UTF-8. False when the charset is unknown (the bytes are
    // then read as text without a charset).
    bool toUtf8(std::string_view bytes, std::string_view charset, std::string& out, bool decoded = false)
    {
        if (!charset.empty() && !isUtf8Name(charset)) {
            if (decoder_.decode(bytes, charset, out))
                return true;
            plain(bytes, out, decoded);
            return false;
        }
        plain(bytes, out, decoded);
        return true;
    }

    // Set when the whole text being read is valid UTF-8, which spares
    // checking each value again.
    bool allUtf8 = false;
    // The charset named by some value of the card being read.
    std::string cardCharset;
    // The charset guessed for text of the file that names none; empty until needed.
    std::string guessed;
    // Whether the guess was used, which the summary then tells.
    bool usedGuess = false;

    // True the first time an unknown charset is met, so it is told once.
    bool firstTimeUnknown(std::string_view charset) { return reported_.insert(std::string(charset)).second; }

private:
    // `decoded`: the bytes were decoded from the text (quoted-printable), so
    // what is known of the text says nothing of them.
    void plain(std::string_view bytes, std::string& out, bool decoded)
    {
        if ((allUtf8 && !decoded) || isValidUtf8(bytes)) {
            out.assign(bytes.data(), bytes.size());
            return;
        }
        if (!cardCharset.empty() && decoder_.decode(bytes, cardCharset, out))
            return;
        if (!guessed.empty() && !equalsNoCase(guessed, "WINDOWS-1252") && decoder_.decode(bytes, guessed, out)) {
            usedGuess = true;
            return;
        }
        usedGuess = true;
        out.resize(cp1252Utf8Size(bytes));
        out.resize(static_cast<size_t>(cp1252ToUtf8(bytes, out.data()) - out.data()));
    }

    CharsetDecoder decoder_;
    std::set<std::string> reported_;
};

// ---------------------------------------------------------------- cards

// Properties whose value is text alone: a ";" in them is no separator of parts.
bool isTextValued(std::string_view name)
{
    static const char* const names[] = {"FN",    "NOTE",   "TITLE",  "ROLE",       "LABEL",       "TEL",
                                        "EMAIL", "URL",    "MAILER", "BDAY",       "ANNIVERSARY", "X-ABLABEL",
                                        "UID",   "PRODID", "REV",    "SORT-STRING"};
    for (const char* n : names)
        if (equalsNoCase(name, n))
            return true;
    return false;
}

// Whether a byte belongs to base64 (either alphabet): what else a binary
// value holds is damage, which no reader of the bytes takes.
bool isBase64Byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=' || c == '-' || c == '_';
}

// Properties whose value is a list of items between ",".
bool isListValued(std::string_view name) { return equalsNoCase(name, "CATEGORIES") || equalsNoCase(name, "NICKNAME"); }

// Properties of binary values that vCard 4.0 writes as data: addresses.
bool isMedia(std::string_view name)
{
    return equalsNoCase(name, "PHOTO") || equalsNoCase(name, "LOGO") || equalsNoCase(name, "SOUND");
}

// The subtype of a media type ("jpeg" of "image/jpeg") where 3.0 can name it
// by its TYPE alone: an image of a photo or logo, audio of a sound; empty otherwise.
std::string_view mediaSubtype(std::string_view property, std::string_view media)
{
    const std::string_view kind = equalsNoCase(property, "SOUND") ? "audio/" : "image/";
    return startsWithNoCase(media, kind) && media.size() > kind.size() ? media.substr(kind.size()) : std::string_view();
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

// Adds `words` to the TYPE parameter of `d`, made where it has none.
void addTypes(Detail& d, std::string_view words)
{
    if (words.empty())
        return;
    for (auto& p : d.params)
        if (p.first == "TYPE") {
            p.second.append(",").append(words.data(), words.size());
            return;
        }
    d.params.emplace_back("TYPE", std::string(words));
}

// The text of %XX escapes undone, as older messaging properties carry names with spaces.
std::string percentDecoded(std::string_view text)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    return out;
}

// The values of one card, handed to the contact builder; phone numbers wait
// for the card's end, where the labels of their groups are known.
class Card {
public:
    Card(Charsets& charsets, ImportLog& log) : charsets_(charsets), log_(log), builder_(log) {}

    // Empties the card for the next one; its buffers are kept.
    void reset()
    {
        version21_ = false;
        version4_ = false;
        hadName_ = hadFullName_ = hadOrg_ = false;
        binaryOpen_ = false;
        builder_.reset();
        groupedPhones_.clear();
        labels_.clear();
    }

    void add(const Property& prop)
    {
        binaryOpen_ = false;
        switch (prop.kind) {
        case Kind::Tel: {
            text(prop, scratch_);
            // vCard 4.0 writes phone numbers as tel: addresses, saying so or not.
            if ((prop.valueType == Property::Uri || (version4_ && prop.valueType == Property::Unsaid)) &&
                scratch_.size() > 4 && startsWithNoCase(scratch_, "tel:"))
                scratch_.erase(0, 4);
            const size_t index = builder_.phones();
            builder_.phone(prop.types, std::move(scratch_), {}, originOf(prop));
            // Labels reach the first 64 numbers of groups, so that a card of
            // many costs no more than its length.
            if (!prop.group.empty() && builder_.phones() > index && groupedPhones_.size() < 64)
                groupedPhones_.emplace_back(std::string(prop.group), index);
            break;
        }
        case Kind::Email:
            text(prop, scratch_);
            builder_.mail(prop.types, std::move(scratch_), originOf(prop));
            break;
        case Kind::N: {
            // A second name is another name of the same person (a phonetic or former one).
            if (hadName_) {
                keep(prop);
                break;
            }
            hadName_ = true;
            const size_t count = components(prop, ';', 5);
            const bool morePartsThanFields =
                count > 5 || !parts_[2].empty() || !parts_[3].empty() || !parts_[4].empty();
            if (prop.saysMore || morePartsThanFields)
                builder_.nameFrom(detailOf(prop));
            builder_.family(std::move(parts_[0]));
            builder_.given(std::move(parts_[1]));
            builder_.middle(std::move(parts_[2]));
            break;
        }
        case Kind::Fn:
            if (hadFullName_) {
                keep(prop);
                break;
            }
            hadFullName_ = true;
            if (prop.saysMore)
                builder_.fullNameFrom(detailOf(prop));
            text(prop, scratch_);
            builder_.fullName(std::move(scratch_));
            break;
        case Kind::Adr: {
            if (prop.value.empty())
                break;
            const size_t count = components(prop, ';');
            std::string* parts =
                builder_.address(prop.types, prop.saysMore || count > AddressParts ? origin(prop) : nullptr);
            for (size_t i = 0; i < count && i < AddressParts; ++i)
                parts[i] = std::move(parts_[i]);
            break;
        }
        case Kind::Url:
            text(prop, scratch_);
            // A web address keeps its types as its origin: the field has none.
            builder_.web(std::move(scratch_), prop.saysMore || prop.types ? origin(prop) : nullptr);
            break;
        case Kind::Note:
            text(prop, scratch_);
            builder_.note(scratch_);
            break;
        case Kind::Bday:
            text(prop, scratch_);
            // A birthday the field cannot take whole is kept as read.
            if (!builder_.birthday(scratch_, {}, DateOrder::MonthFirst, prop.omitYear, originOf(prop)) &&
                !prop.saysMore)
                keep(prop);
            break;
        case Kind::Categories: {
            if (prop.saysMore)
                builder_.categoriesFrom(detailOf(prop));
            const size_t count = components(prop, ',');
            for (size_t i = 0; i < count; ++i)
                builder_.category(parts_[i], true);
            break;
        }
        case Kind::Org: {
            if (hadOrg_) {
                keep(prop);
                break;
            }
            hadOrg_ = true;
            if (prop.saysMore)
                builder_.organisationFrom(detailOf(prop));
            const size_t count = components(prop, ';');
            builder_.organisation(std::move(parts_[0]));
            for (size_t i = 1; i < count; ++i)
                builder_.organisationUnit(parts_[i]);
            break;
        }
        case Kind::Version:
            version21_ = prop.value.substr(0, 1) == "2";
            version4_ = prop.value.substr(0, 1) == "4";
            break;
        default:
            // A 2.1 base64 value may begin on the line after its name.
            if (prop.value.empty() && prop.encoding != Encoding::Base64)
                break;
            if (!prop.group.empty() && isLabel(prop.name)) {
                // Apple's programs mark the type of a grouped value by a label ("item1.X-ABLabel:homeFax").
                text(prop, scratch_);
                labels_.push_back({std::string(prop.group), scratch_});
            }
            keep(prop);
            binaryOpen_ = prop.encoding == Encoding::Base64;
        }
    }

    // A line of a version 2.1 base64 value that goes on without indent.
    void moreBinary(std::string_view line)
    {
        if (!binaryOpen_ || builder_.details().empty())
            return;
        std::string& value = builder_.details().items.back().value;
        for (const char c : line)
            if (isBase64Byte(c))
                value += c;
    }

    // A card within this one, kept as the value of an AGENT property; `text`
    // holds its lines.
    void nested(std::string_view group, std::string_view text)
    {
        Detail d;
        d.group = std::string(group);
        d.name = "AGENT";
        d.setText(text);
        builder_.detail(std::move(d));
    }

    // The card's contact, or false when the card holds nothing.
    bool finish(ContactDraft& d)
    {
        for (const auto& [group, index] : groupedPhones_)
            for (const auto& [labelGroup, label] : labels_)
                if (index < builder_.phones() && equalsNoCase(group, labelGroup))
                    builder_.labelPhone(index, label);
        return builder_.finish(d);
    }

private:
    // The property as a detail: parameters each once with their names in
    // upper case, 2.1's bare type words as TYPE, what only told how the
    // value was written (quoted-printable, a charset) dropped with the
    // value decoded, and the value in the escapes of vCard 3.0.
    Detail detailOf(const Property& prop)
    {
        Detail d;
        d.group = std::string(prop.group);
        d.name = upperAscii(prop.name);
        forEachParam(prop.params, [&](std::string_view param, std::string_view key, std::string_view value) {
            if (value.size() == param.size()) {
                if (equalsNoCase(param, "BASE64"))
                    d.setParam("ENCODING", "b");
                else if (!equalsNoCase(param, "QUOTED-PRINTABLE") && !equalsNoCase(param, "8BIT") &&
                         !equalsNoCase(param, "7BIT")) {
                    std::string word(param);
                    for (char& c : word)
                        c = lowerAscii(c);
                    addTypes(d, word);
                }
            } else if (equalsNoCase(key, "TYPE")) {
                addTypes(d, value);
            } else if (equalsNoCase(key, "ENCODING")) {
                if (equalsNoCase(value, "BASE64") || equalsNoCase(value, "B"))
                    d.setParam("ENCODING", "b");
            } else if (equalsNoCase(key, "VALUE") && equalsNoCase(value, "URL")) {
                d.setParam("VALUE", "uri"); // 2.1's word for it
            } else if (!equalsNoCase(key, "CHARSET")) {
                d.setParam(upperAscii(key), value);
            }
        });
        if (prop.encoding == Encoding::Base64) {
            for (const char c : prop.value)
                if (isBase64Byte(c))
                    d.value += c;
            return d;
        }
        // vCard 4.0 carries a photo's bytes in a data: address; the details keep them as 3.0 does.
        if (isMedia(prop.name) && startsWithNoCase(prop.value, "data:")) {
            const std::string_view uri = prop.value;
            const size_t comma = uri.find(',');
            const std::string_view head = uri.substr(5, comma == std::string_view::npos ? 0 : comma - 5);
            const std::string_view media = head.size() >= 7 && equalsNoCase(head.substr(head.size() - 7), ";base64")
                                               ? head.substr(0, head.size() - 7)
                                               : std::string_view();
            if (comma != std::string_view::npos && !mediaSubtype(d.name, media).empty()) {
                d.setParam("ENCODING", "b");
                addTypes(d, upperAscii(mediaSubtype(d.name, media)));
                d.removeParam("VALUE");
                d.removeParam("MEDIATYPE");
                for (const char c : uri.substr(comma + 1))
                    if (isBase64Byte(c))
                        d.value += c;
                return d;
            }
        }
        const std::string_view bytes = decoded(prop);
        if (detailKind(d.name) == DetailKind::Messaging && startsWithNoCase(d.name, "X-")) {
            unescapeInto(bytes, version21_, own_);
            d.setText(percentDecoded(own_));
            return d;
        }
        if (!version21_ && bytes.find_first_of("\r\n") == std::string_view::npos) {
            d.value.assign(bytes.data(), bytes.size());
            return d;
        }
        // 2.1's escapes (and line breaks a decoded value holds) in 3.0's form, part by part.
        const bool text = isTextValued(d.name), list = isListValued(d.name);
        std::vector<std::string_view> parts, items;
        splitEscaped(bytes, text ? '\0' : ';', parts);
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i)
                d.value += ';';
            splitEscaped(parts[i], list ? ',' : '\0', items);
            for (size_t k = 0; k < items.size(); ++k) {
                if (k)
                    d.value += ',';
                unescapeInto(items[k], version21_, own_);
                d.value += escapeDetailText(own_);
            }
        }
        return d;
    }

    // The property as the origin of its value, where it says more than the value.
    Detail* originOf(const Property& prop) { return prop.saysMore ? origin(prop) : nullptr; }
    Detail* origin(const Property& prop)
    {
        origin_ = detailOf(prop);
        return &origin_;
    }

    // The property as a detail of its own.
    void keep(const Property& prop) { builder_.detail(detailOf(prop)); }

    static bool isLabel(std::string_view name)
    {
        return name.size() >= 7 && startsWithNoCase(name, "X-") && equalsNoCase(name.substr(name.size() - 5), "LABEL");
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
            log_.problem(said(wxString::Format(_("A card names the character set \"%s\", which is unknown here; its "
                                                 "text was read as UTF-8 or Windows-1252."),
                                               wxString::FromUTF8(std::string(prop.charset)))));
        return converted_;
    }

    void text(const Property& prop, std::string& out) { unescapeInto(decoded(prop), version21_, out); }

    // Splits the value into parts_, at least one and `least` of them, the
    // missing ones empty; returns how many the value has.
    size_t components(const Property& prop, char separator, size_t least = 1)
    {
        splitEscaped(decoded(prop), separator, views_);
        const size_t count = std::max(views_.size(), least);
        if (parts_.size() < count)
            parts_.resize(count);
        for (size_t i = 0; i < views_.size(); ++i)
            unescapeInto(views_[i], version21_, parts_[i]);
        for (size_t i = views_.size(); i < count; ++i)
            parts_[i].clear();
        return views_.size();
    }

    // Buffers kept from card to card.
    std::string quoted_, converted_, scratch_, own_;
    Detail origin_; // the property the builder is given as an origin, moved from there
    std::vector<std::string_view> views_;
    std::vector<std::string> parts_;

    Charsets& charsets_;
    ImportLog& log_;
    ContactBuilder builder_;
    bool version21_ = false;
    bool version4_ = false;
    bool hadName_ = false, hadFullName_ = false, hadOrg_ = false;
    bool binaryOpen_ = false; // the last detail is a base64 value that may go on
    // Phone numbers of a group (item1.TEL) by their index in the builder, and the labels of groups.
    std::vector<std::pair<std::string, size_t>> groupedPhones_;
    std::vector<std::pair<std::string, std::string>> labels_;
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
    bool inBinary = false;               // within the lines of a version 2.1 base64 value
    int agentDepth = 0;                  // within a card nested in this one (vCard 2.1 AGENT)
    std::string nestedGroup, nestedText; // the nested card's group and lines
    // A name property whose value was left empty, waiting for a line that
    // holds the value without a fold.
    std::string pendingName;

    // The rarer lines, apart so that the loop over every line stays small.
    [[gnu::noinline]] void nestedLine(std::string_view line)
    {
        // A card nested in this one is one value of it, kept whole.
        Property prop;
        if (parseProperty(line, prop)) {
            const bool begin = prop.kind == Kind::Begin && equalsNoCase(prop.value, "VCARD");
            const bool end = prop.kind == Kind::End && equalsNoCase(prop.value, "VCARD");
            agentDepth += begin ? 1 : end ? -1 : 0;
        }
        nestedText.append("\n").append(trimBlanks(line));
        if (agentDepth == 0)
            card.nested(nestedGroup, nestedText);
    }

    [[gnu::noinline]] void beginNested(std::string_view group, std::string_view first)
    {
        agentDepth = 1;
        nestedGroup = std::string(group);
        nestedText = std::string(first);
    }

    [[gnu::noinline]] void awaitValue(std::string_view line) { pendingName = std::string(trimBlanks(line)); }

    // A line that is no property: the value of a name written on the line
    // after it, a line of a 2.1 base64 value, or a broken line.
    [[gnu::noinline]] void noProperty(std::string_view line, long long number)
    {
        if (!inCard) {
            ++strayLines;
        } else if (!pendingName.empty()) {
            const std::string joined = pendingName + std::string(trimBlanks(line));
            pendingName.clear();
            Property prop;
            if (parseProperty(joined, prop))
                card.add(prop);
        } else if (inBinary) {
            card.moreBinary(line);
        } else if (brokenLines++ == 0) {
            firstBroken = number;
        }
    }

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

namespace {

// Whether a BEGIN:VCARD met inside a card, whose next line is at `p`,
// begins a card nested in it rather than the next card of a file that left
// the outer one open: after the inner card's end, the outer card goes on to
// an END:VCARD of its own before any other card begins.
bool nestedCardAt(const char* p, const char* end)
{
    VCardLines lines(std::string_view(p, static_cast<size_t>(end - p)));
    int depth = 1;
    for (std::string_view line; lines.next(line);) {
        line = trimBlanks(line);
        const bool begin = startsWithNoCase(line, "BEGIN:VCARD"), ends = startsWithNoCase(line, "END:VCARD");
        if (depth == 0) {
            if (begin || ends)
                return ends;
            continue;
        }
        depth += begin ? 1 : ends ? -1 : 0;
    }
    return false;
}

// The charset that some value of the card from `p` on names, up to its END:VCARD.
std::string charsetOfCard(const char* p, const char* end)
{
    VCardLines lines(std::string_view(p, static_cast<size_t>(end - p)));
    std::string named;
    for (std::string_view line; named.empty() && lines.next(line);) {
        if (startsWithNoCase(line, "END:VCARD"))
            break;
        ContentLine parts;
        if (splitContentLine(line, parts))
            forEachParam(parts.params, [&](std::string_view, std::string_view key, std::string_view value) {
                value = unquote(value.substr(0, value.find(',')));
                if (named.empty() && equalsNoCase(key, "CHARSET") && !isUtf8Name(value))
                    named = std::string(value);
            });
    }
    return named;
}

} // namespace

bool VCardReader::feed(std::string_view text)
{
    State& s = *state_;
    s.charsets.allUtf8 = isValidUtf8(text);
    if (!s.charsets.allUtf8 && s.charsets.guessed.empty())
        s.charsets.guessed = guessCharset(text);
    VCardLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (isBlankLine(line))
            continue;
        const long long number = lines.number() + s.firstLine;
        if (s.agentDepth > 0) {
            s.nestedLine(line);
            continue;
        }
        Property prop;
        if (!parseProperty(line, prop)) {
            s.noProperty(line, number);
            continue;
        }
        s.pendingName.clear();
        const bool begin = prop.kind == Kind::Begin && equalsNoCase(prop.value, "VCARD");
        const bool end = prop.kind == Kind::End && equalsNoCase(prop.value, "VCARD");
        s.inBinary = s.inCard && prop.encoding == Encoding::Base64;
        if (begin && s.inCard && nestedCardAt(lines.position(), text.data() + text.size())) {
            // A card inside this one without AGENT: ahead of the outer card's own end.
            s.beginNested({}, "BEGIN:VCARD");
        } else if (begin) {
            if (s.inCard) {
                s.log.problem(said(wxString::Format(
                    _("The card that begins on line %s has no END:VCARD; it was read up to the next card."),
                    std::to_string(s.cardLine))));
                if (!s.close())
                    return false;
            }
            s.card.reset();
            s.inCard = true;
            s.cardLine = number;
            s.charsets.cardCharset.clear();
            if (!s.charsets.allUtf8)
                s.charsets.cardCharset = charsetOfCard(lines.position(), text.data() + text.size());
        } else if (end) {
            if (!s.inCard)
                ++s.strayLines;
            else if (!s.close())
                return false;
        } else if (s.inCard && prop.kind == Kind::Agent && startsWithNoCase(prop.value, "BEGIN:VCARD") &&
                   prop.value.find("END:VCARD") == std::string_view::npos &&
                   prop.value.find("end:vcard") == std::string_view::npos) {
            // vCard 3.0 writes the nested card as one escaped value (a detail
            // as any other), 2.1 as lines of its own.
            s.beginNested(prop.group, trimBlanks(prop.value));
        } else if (s.inCard && prop.value.empty() && (prop.kind == Kind::N || prop.kind == Kind::Fn)) {
            s.awaitValue(line);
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
        s.log.problem(said(wxString::Format(_("The card that begins on line %s ends without END:VCARD: the file may "
                                              "be cut short; what it holds was read."),
                                            std::to_string(s.cardLine))));
        s.close();
    }
    if (s.strayLines)
        s.log.problem(
            said(wxString::Format(_("%s line(s) outside any card were skipped."), std::to_string(s.strayLines))));
    if (s.charsets.usedGuess)
        s.log.assumptions.push_back(said(wxString::Format(
            _("Some text names no character set and is not UTF-8; it was read as %s."), s.charsets.guessed)));
    if (s.brokenLines)
        s.log.problem(
            said(wxString::Format(_("%s line(s) that are no vCard property were skipped (the first is line %s)."),
                                  std::to_string(s.brokenLines), std::to_string(s.firstBroken))));
}

long long VCardReader::lines() const { return state_->firstLine; }

void VCardReader::startAtLine(long long line) { state_->firstLine = line; }

bool VCardReader::clean() const
{
    const State& s = *state_;
    return !s.inCard && s.agentDepth == 0 && s.pendingName.empty() && s.strayLines == 0 && s.brokenLines == 0 &&
           s.charsets.allUtf8 && !s.charsets.usedGuess && s.log.problems.empty() && s.log.moreProblems == 0 &&
           s.log.assumptions.empty();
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

namespace {

// Whether a card begins at `at`: a line "BEGIN:VCARD", after any line end.
bool isCardStart(std::string_view text, size_t at)
{
    return (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') && text.size() - at >= 11 &&
           startsWithNoCase(text.substr(at), "BEGIN:VCARD");
}

} // namespace

size_t vcardPieceEnd(std::string_view text)
{
    for (size_t at = text.find_last_of("\r\n"); at != std::string_view::npos && at > 0;
         at = text.find_last_of("\r\n", at - 1))
        if (isCardStart(text, at + 1))
            return at + 1;
    return 0;
}

long long countCards(std::string_view text)
{
    long long n = isCardStart(text, 0) ? 1 : 0;
    for (size_t at = text.find_first_of("\r\n"); at != std::string_view::npos; at = text.find_first_of("\r\n", at + 1))
        n += isCardStart(text, at + 1);
    return n;
}

bool readVCard(std::string_view text, ContactDraft& draft, ImportLog& log)
{
    bool read = false;
    VCardReader reader(log, [&](ContactDraft& d) {
        draft = std::move(d);
        read = true;
        return false; // the first card only
    });
    if (reader.feed(text))
        reader.finish();
    return read;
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
    [[gnu::always_inline]] CardWriter& line(std::string_view head)
    {
        lineStart_ = p_;
        put(head.data(), head.size());
        return *this;
    }
    [[gnu::always_inline]] CardWriter& plain(std::string_view text)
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
    [[gnu::always_inline]] void end()
    {
        *p_++ = '\r';
        *p_++ = '\n';
    }

private:
    [[gnu::always_inline]] void put(const char* s, size_t n)
    {
        constexpr size_t width = 75;
        for (;;) {
            const size_t room = width - static_cast<size_t>(p_ - lineStart_);
            if (n <= room) {
                std::memcpy(p_, s, n);
                p_ += n;
                return;
            }
            const size_t cut = foldCut(std::string_view(s, n), room);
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

} // namespace

namespace {

// A detail as a version writes it: the line's head up to its ":" and the value.
struct Written {
    std::string head;
    std::string value;
};

// The media type that a binary value's TYPE word names ("JPEG" of a photo).
std::string mediaType(std::string_view property, std::string_view word)
{
    std::string sub;
    for (const char c : word)
        sub += lowerAscii(c);
    if (equalsNoCase(property, "KEY"))
        return sub == "pgp" ? "application/pgp-keys" : sub == "x509" ? "application/pkix-cert" : "application/" + sub;
    if (sub == "jpg")
        sub = "jpeg";
    return (equalsNoCase(property, "SOUND") ? "audio/" : "image/") + sub;
}

bool isKindWord(std::string_view w)
{
    for (const char* k : {"home", "work", "pref", "other"})
        if (equalsNoCase(w, k))
            return true;
    return false;
}

// The head and value of `d` for vCard 3.0 or 4.0: preference as PREF=1 in
// 4.0 and as TYPE=pref in 3.0, binary values as data: addresses in 4.0 and
// ENCODING=b in 3.0, and 4.0 without the type words of 3.0 that say nothing.
Written written(const Detail& d, bool v4)
{
    std::vector<std::pair<std::string, std::string>> params = d.params;
    std::string value;
    value.reserve(d.value.size());
    for (const char c : d.value) // a value is escaped; a line break in it would end the line
        if (c == '\n')
            value += "\\n";
        else if (c != '\r')
            value += c;
    auto find = [&](std::string_view key) {
        return std::find_if(params.begin(), params.end(), [&](const auto& p) { return equalsNoCase(p.first, key); });
    };
    std::vector<std::string> words;
    bool pref = false;
    size_t typeAt = params.size();
    for (size_t i = 0; i < params.size();) {
        if (!equalsNoCase(params[i].first, "TYPE")) {
            ++i;
            continue;
        }
        forEachParamValue(params[i].second, [&](std::string_view w) {
            if (equalsNoCase(w, "pref"))
                pref = true;
            else if (!w.empty())
                words.emplace_back(w);
        });
        typeAt = std::min(typeAt, i);
        params.erase(params.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const auto encoding = find("ENCODING");
    const bool binary = encoding != params.end() && equalsNoCase(encoding->second, "b");
    if (v4) {
        if (auto p = find("PREF"); p == params.end() && pref)
            params.emplace_back("PREF", "1");
        static const char* const noise[] = {"internet", "x400", "dom", "intl", "postal", "parcel"};
        words.erase(std::remove_if(words.begin(), words.end(),
                                   [](const std::string& w) {
                                       return std::any_of(std::begin(noise), std::end(noise),
                                                          [&](const char* n) { return equalsNoCase(w, n); });
                                   }),
                    words.end());
        if (binary) {
            params.erase(find("ENCODING"));
            auto media = std::find_if(words.begin(), words.end(), [](const std::string& w) { return !isKindWord(w); });
            std::string type = "application/octet-stream";
            if (media != words.end()) {
                type = mediaType(d.name, *media);
                words.erase(media);
            }
            value = "data:" + type + ";base64," + value;
        }
    } else {
        if (auto p = find("PREF"); p != params.end()) {
            params.erase(p);
            pref = true;
        }
        if (pref)
            words.emplace_back("pref");
        // A data: address of bytes is written the way 3.0 carries them.
        const size_t comma = value.find(',');
        const std::string_view media = comma != std::string::npos && comma >= 12 &&
                                               equalsNoCase(std::string_view(value).substr(comma - 7, 7), ";base64")
                                           ? std::string_view(value).substr(5, comma - 12)
                                           : std::string_view();
        if (!binary && isMedia(d.name) && startsWithNoCase(value, "data:") && !mediaSubtype(d.name, media).empty()) {
            words.push_back(upperAscii(mediaSubtype(d.name, media)));
            params.emplace_back("ENCODING", "b");
            params.erase(std::remove_if(params.begin(), params.end(),
                                        [](const auto& p) {
                                            return equalsNoCase(p.first, "VALUE") || equalsNoCase(p.first, "MEDIATYPE");
                                        }),
                         params.end());
            value.erase(0, comma + 1);
        }
        // 3.0 knows no tel: addresses: the number alone.
        if (auto v = find("VALUE"); equalsNoCase(d.name, "TEL") && v != params.end() &&
                                    equalsNoCase(v->second, "uri") && startsWithNoCase(value, "tel:")) {
            params.erase(v);
            value.erase(0, 4);
        }
    }
    if (!words.empty()) {
        std::string list;
        for (const std::string& w : words)
            list += (list.empty() ? "" : ",") + w;
        params.insert(params.begin() + static_cast<std::ptrdiff_t>(std::min(typeAt, params.size())),
                      {"TYPE", std::move(list)});
    }
    Written w;
    if (!d.group.empty())
        w.head = d.group + ".";
    w.head += d.name;
    for (const auto& [key, v] : params) {
        w.head += ';';
        w.head += key;
        w.head += '=';
        std::string clean;
        for (const char c : v)
            if (c != '"' && c != '\r' && c != '\n')
                clean += c;
        const bool quote = clean.find_first_of(":;") != std::string::npos ||
                           (!equalsNoCase(key, "TYPE") && clean.find(',') != std::string::npos);
        w.head += quote ? "\"" + clean + "\"" : clean;
    }
    w.head += ':';
    w.value = std::move(value);
    return w;
}

// The origins of the fields among a contact's details.
struct Origins {
    const Detail* name = nullptr;     // N
    const Detail* fullName = nullptr; // FN
    const Detail* field[Person::FieldCount] = {};
    const Detail* birthday = nullptr;
    const Detail* category = nullptr;

    explicit Origins(const ContactDetails& details)
    {
        for (const Detail& d : details.items) {
            if (d.field == Person::Fname)
                (d.name == "FN" ? fullName : name) = &d;
            else if (d.field >= 0 && d.field < Person::FieldCount)
                field[d.field] = &d;
            else if (d.field == Detail::birthdayField)
                birthday = &d;
            else if (d.field == Detail::categoryField)
                category = &d;
        }
    }
};

// The street field the builder makes of an address's parts.
std::string streetOfParts(const std::vector<std::string>& parts)
{
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    std::string street;
    auto addLine = [&](const std::string& line) {
        if (!line.empty())
            street += (street.empty() ? "" : "\n") + line;
    };
    addLine(part(AdrPoBox));
    addLine(part(AdrExtended));
    addLine(part(AdrStreet));
    std::string postal = part(AdrPostalCode);
    if (!part(AdrRegion).empty())
        postal += (postal.empty() ? "" : " ") + part(AdrRegion);
    addLine(postal);
    return street;
}

} // namespace

void appendVCard(std::string& out, const Person& p, int version)
{
    const bool v4 = version >= 4;
    auto field = [&](Person::Field f) { return p.text(f); };
    const ContactDetails& details = detailsOf(p);
    size_t size = p.textSize();
    for (const Detail& d : details.items) {
        size += d.group.size() + d.name.size() + d.value.size() + 96;
        for (const auto& [key, value] : d.params)
            size += key.size() + value.size() + 4;
    }
    const Origins origins(details);
    CardWriter card(out, CardWriter::room(size));
    card.line(v4 ? "BEGIN:VCARD\r\nVERSION:4.0" : "BEGIN:VCARD\r\nVERSION:3.0").end();

    // A field is written through its origin: as read while it holds what was
    // read, else its own value with the origin's group and parameters.
    auto head = [&](const Detail& origin) {
        Written w = written(origin, v4);
        card.line(w.head);
        return w;
    };
    const std::vector<std::string> nameParts = origins.name ? origins.name->parts() : std::vector<std::string>();
    auto namePart = [&](size_t i) { return i < nameParts.size() ? nameParts[i] : std::string(); };
    const std::string readFirst = namePart(1) + (!namePart(1).empty() && !namePart(2).empty() ? " " : "") + namePart(2);
    const bool nameAsRead = origins.name && field(Person::Lname) == namePart(0) && field(Person::Fname) == readFirst;
    if (nameAsRead) {
        card.plain(head(*origins.name).value).end();
    } else {
        if (origins.name)
            head(*origins.name);
        else
            card.line("N:");
        card.text(field(Person::Lname)).plain(";").text(field(Person::Fname)).plain(";;");
        if (origins.name)
            card.text(namePart(3)).plain(";").text(namePart(4));
        else
            card.plain(";");
        card.end();
    }
    if (origins.fullName && (nameAsRead || !origins.name)) {
        card.plain(head(*origins.fullName).value).end();
    } else {
        if (origins.fullName)
            head(*origins.fullName);
        else
            card.line("FN:");
        card.text(field(Person::Fname));
        if (!field(Person::Fname).empty() && !field(Person::Lname).empty())
            card.plain(" ");
        card.text(field(Person::Lname)).end();
    }

    auto simple = [&](std::string_view head, Person::Field f) __attribute__((always_inline))
    {
        if (!field(f).empty())
            card.line(head).text(field(f)).end();
    };
    // The value of a field's origin, where the field still holds it.
    auto through = [&](Person::Field f, bool list, bool telAddress) {
        const Detail* origin = origins.field[f];
        if (!origin || field(f).empty())
            return false;
        // In 4.0 a number that reads like a tel: address is marked as text, as without an origin.
        Detail marked;
        if (v4 && telAddress && startsWithNoCase(field(f), "tel:") && !origin->hasParam("VALUE")) {
            marked = *origin;
            marked.setParam("VALUE", "text");
            origin = &marked;
        }
        const Written w = head(*origin);
        const std::string read = origin->text();
        // A phone number read from a tel: address is the address without its scheme.
        if (read == field(f) || (telAddress && startsWithNoCase(read, "tel:") && read.substr(4) == field(f)))
            card.plain(w.value);
        else
            card.text(field(f), list);
        card.end();
        return true;
    };
    const bool number = true, plainText = false;
    // A version 4.0 phone number that reads like a tel: address is marked as text.
    auto telHead = [&](Person::Field f, const char* v3, const char* v4text, const char* v4plain) {
        const std::string_view t = field(f);
        return !v4 ? v3 : t.size() >= 4 && equalsNoCase(t.substr(0, 4), "tel:") ? v4text : v4plain;
    };
    auto homePhone = [&] {
        if (!through(Person::Hphone, true, number))
            simple(telHead(Person::Hphone,
                           "TEL;TYPE=HOME,VOICE:", "TEL;VALUE=text;TYPE=\"home,voice\":", "TEL;TYPE=\"home,voice\":"),
                   Person::Hphone);
    };
    // A home field that holds a mobile number goes after the mobile field,
    // so that a reader gives each field its number again.
    const bool mobileAtHome = origins.field[Person::Hphone] && origins.field[Person::Hphone]->hasType("cell");
    if (!mobileAtHome)
        homePhone();
    if (!through(Person::Cphone, true, number))
        simple(telHead(Person::Cphone,
                       "TEL;TYPE=CELL,VOICE:", "TEL;VALUE=text;TYPE=\"cell,voice\":", "TEL;TYPE=\"cell,voice\":"),
               Person::Cphone);
    if (mobileAtHome)
        homePhone();
    if (!through(Person::Mail, true, plainText))
        simple(v4 ? "EMAIL;PREF=1:" : "EMAIL;TYPE=INTERNET,PREF:", Person::Mail);
    // An alternate address without a main one keeps its place by a mark of
    // our own, which other programs pass over.
    if (field(Person::Mail).empty())
        simple(v4 ? "EMAIL;TYPE=x-alternate:" : "EMAIL;TYPE=INTERNET,X-ALTERNATE:", Person::Amail);
    else if (!through(Person::Amail, true, plainText))
        simple(v4 ? "EMAIL:" : "EMAIL;TYPE=INTERNET:", Person::Amail);
    if (!field(Person::Web).empty() && !through(Person::Web, false, plainText))
        card.line("URL:").text(field(Person::Web), false).end();
    if (!field(Person::Address).empty() || !field(Person::City).empty() || !field(Person::Country).empty()) {
        const Detail* origin = origins.field[Person::Address];
        const std::vector<std::string> parts = origin ? origin->parts() : std::vector<std::string>();
        auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
        if (origin && streetOfParts(parts) == field(Person::Address) && part(AdrLocality) == field(Person::City) &&
            part(AdrCountry) == field(Person::Country)) {
            card.plain(head(*origin).value).end();
        } else {
            if (origin) {
                head(*origin);
                card.plain(";;");
            } else {
                card.line(v4 ? "ADR;TYPE=home:;;" : "ADR;TYPE=HOME:;;");
            }
            card.text(field(Person::Address))
                .plain(";")
                .text(field(Person::City))
                .plain(";;;")
                .text(field(Person::Country))
                .end();
        }
    }
    if (p.hasBirthday()) {
        int day = 0, month = 0, year = 0;
        const Detail* origin = origins.birthday;
        if (origin && parseBirthday(origin->text(), day, month, year) && day == p.bdDay && month == p.bdMonth &&
            (year == p.bdYear || p.bdYear == yearlessBirthdayYear)) {
            card.plain(head(*origin).value).end();
        } else {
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
    }
    simple("NOTE:", Person::Notes);
    // The category and the groups are one property, as other programs read them.
    std::string category = categoryName(p.icon);
    if (origins.category && p.icon != -1 && categoryFromName(origins.category->text()) == p.icon)
        category = origins.category->text();
    const std::vector<std::string> groups = details.groups();
    if (!category.empty() || !groups.empty()) {
        const Detail* groupsDetail = details.first(DetailKind::Groups);
        if (groupsDetail)
            head(*groupsDetail);
        else
            card.line("CATEGORIES:");
        card.text(category);
        bool first = category.empty();
        for (const std::string& g : groups) {
            if (!first)
                card.plain(",");
            card.text(g);
            first = false;
        }
        card.end();
    }
    for (const Detail& d : details.items) {
        if (d.isField() || detailKind(d.name) == DetailKind::Groups || d.name == "VERSION" || d.name == "BEGIN" ||
            d.name == "END" || d.name.empty())
            continue;
        card.plain(head(d).value).end();
    }
    card.line("END:VCARD").end();
}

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
    std::string_view value;
    unsigned types = 0;
    Encoding encoding = Encoding::None;
    std::string_view charset;
    bool omitYear = false; // a birthday whose year is a placeholder
    enum { Unsaid, Uri, Text } valueType = Unsaid;
};

void addTypeWord(Property& prop, std::string_view word)
{
    // Every phone number and address names its types: each word is
    // compared with the one or two known words of its first letter only.
    switch (word.empty() ? 0 : lowerAscii(word[0])) {
    case 'h':
        if (equalsNoCase(word, "HOME"))
            prop.types |= Home;
        break;
    case 'w':
        if (equalsNoCase(word, "WORK"))
            prop.types |= Work;
        break;
    case 'c':
    case 'm':
        if (equalsNoCase(word, "CELL") || equalsNoCase(word, "MOBILE"))
            prop.types |= Cell;
        break;
    case 'f':
        if (equalsNoCase(word, "FAX"))
            prop.types |= Fax;
        break;
    case 'p':
        if (equalsNoCase(word, "PAGER"))
            prop.types |= Pager;
        else if (equalsNoCase(word, "PREF"))
            prop.types |= Pref;
        break;
    case 'x':
        if (equalsNoCase(word, "X-ALTERNATE"))
            prop.types |= Alternate;
        break;
    case 'q':
        if (equalsNoCase(word, "QUOTED-PRINTABLE"))
            prop.encoding = Encoding::QuotedPrintable;
        break;
    case 'b':
        if (equalsNoCase(word, "BASE64"))
            prop.encoding = Encoding::Base64;
        break;
    }
}

// Splits "group.NAME;PARAM=...:value". False for a line that is no property.
bool parseProperty(std::string_view line, Property& prop)
{
    ContentLine parts;
    if (!splitContentLine(line, parts))
        return false;
    prop.group = parts.group;
    prop.name = parts.name;
    prop.value = parts.value;
    prop.kind = kindOf(parts.name);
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

// Values that are no text, or that only describe another program's
// record: counted, never kept in the notes.
bool isBinaryOrBookkeeping(const Property& prop)
{
    static const char* const names[] = {"PHOTO", "LOGO", "SOUND", "KEY", "X-ABUID", "X-ABSHOWAS", "X-ABADR"};
    for (const char* n : names)
        if (equalsNoCase(prop.name, n))
            return true;
    return prop.encoding == Encoding::Base64 || startsWithNoCase(prop.value, "data:");
}

// What the notes call a property that has no place of its own.
std::string_view labelOf(std::string_view name)
{
    struct Known {
        const char* name;
        const char* label;
    };
    static const Known known[] = {
        {"TITLE", "Title"},         {"ROLE", "Role"},
        {"NICKNAME", "Nickname"},   {"ANNIVERSARY", "Anniversary"},
        {"IMPP", "Chat"},           {"TZ", "Time zone"},
        {"GEO", "Position"},        {"RELATED", "Related"},
        {"GENDER", "Gender"},       {"LANG", "Language"},
        {"MAILER", "Mail program"}, {"X-ANNIVERSARY", "Anniversary"},
        {"X-ABDATE", "Date"},       {"X-ABRELATEDNAMES", "Related"},
    };
    for (const Known& k : known)
        if (equalsNoCase(name, k.name))
            return k.label;
    return name;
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
        builder_.reset();
        groupedPhones_.clear();
        labels_.clear();
    }

    void add(const Property& prop)
    {
        switch (prop.kind) {
        case Kind::Tel: {
            text(prop, scratch_);
            // vCard 4.0 writes phone numbers as tel: addresses, saying so or not.
            if ((prop.valueType == Property::Uri || (version4_ && prop.valueType == Property::Unsaid)) &&
                scratch_.size() > 4 && startsWithNoCase(scratch_, "tel:"))
                scratch_.erase(0, 4);
            const size_t index = builder_.phones();
            builder_.phone(prop.types, std::move(scratch_));
            // Labels reach the first 64 numbers of groups, so that a card of
            // many costs no more than its length.
            if (!prop.group.empty() && builder_.phones() > index && groupedPhones_.size() < 64)
                groupedPhones_.emplace_back(std::string(prop.group), index);
            break;
        }
        case Kind::Email:
            text(prop, scratch_);
            builder_.mail(prop.types, std::move(scratch_));
            break;
        case Kind::N: {
            const size_t count = components(prop, ';', 3);
            builder_.family(std::move(parts_[0]));
            builder_.given(std::move(parts_[1]));
            builder_.middle(std::move(parts_[2]));
            if (count > 3)
                builder_.leftover("Name prefix", parts_[3]);
            if (count > 4)
                builder_.leftover("Name suffix", parts_[4]);
            break;
        }
        case Kind::Fn:
            text(prop, scratch_);
            builder_.fullName(std::move(scratch_));
            break;
        case Kind::Adr: {
            if (prop.value.empty())
                break;
            const size_t count = components(prop, ';');
            std::string* parts = builder_.address(prop.types);
            for (size_t i = 0; i < count && i < AddressParts; ++i)
                parts[i] = std::move(parts_[i]);
            for (size_t i = AddressParts; i < count; ++i)
                builder_.leftover("Address", parts_[i]);
            break;
        }
        case Kind::Url:
            text(prop, scratch_);
            builder_.web(std::move(scratch_));
            break;
        case Kind::Note:
            text(prop, scratch_);
            builder_.note(scratch_);
            break;
        case Kind::Bday:
            text(prop, scratch_);
            builder_.birthday(scratch_, "Birthday", DateOrder::MonthFirst, prop.omitYear);
            break;
        case Kind::Categories: {
            const size_t count = components(prop, ',');
            for (size_t i = 0; i < count; ++i)
                builder_.category(parts_[i]);
            break;
        }
        case Kind::Org:
            components(prop, ';');
            builder_.organisation(std::move(parts_[0]));
            break;
        case Kind::Version:
            version21_ = prop.value.substr(0, 1) == "2";
            version4_ = prop.value.substr(0, 1) == "4";
            break;
        default:
            if (prop.value.empty())
                break;
            if (!prop.group.empty() && isLabel(prop.name)) {
                // Apple's programs mark the type of a grouped value by a label ("item1.X-ABLabel:homeFax").
                text(prop, scratch_);
                labels_.push_back({std::string(prop.group), scratch_});
            } else if (isBinaryOrBookkeeping(prop)) {
                builder_.dropped();
            } else if (!isCardBookkeeping(prop.name)) {
                text(prop, scratch_);
                builder_.leftover(labelOf(prop.name), scratch_);
            }
        }
    }

    // A value that was skipped whole (a card within the card).
    void skipped() { builder_.dropped(); }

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
    std::string quoted_, converted_, scratch_;
    std::vector<std::string_view> views_;
    std::vector<std::string> parts_;

    Charsets& charsets_;
    ImportLog& log_;
    ContactBuilder builder_;
    bool version21_ = false;
    bool version4_ = false;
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
    bool inBinary = false; // within the lines of a version 2.1 base64 value
    int agentDepth = 0;    // within a card nested in this one (vCard 2.1 AGENT)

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
        Property prop;
        if (!parseProperty(line, prop)) {
            if (!s.inCard)
                ++s.strayLines;
            else if (!s.inBinary && !s.agentDepth && s.brokenLines++ == 0)
                s.firstBroken = number;
            continue;
        }
        const bool begin = prop.kind == Kind::Begin && equalsNoCase(prop.value, "VCARD");
        const bool end = prop.kind == Kind::End && equalsNoCase(prop.value, "VCARD");
        if (s.agentDepth > 0) {
            // A card nested in this one is one value of it, skipped whole.
            s.agentDepth += begin ? 1 : end ? -1 : 0;
            if (s.agentDepth == 0)
                s.card.skipped();
            continue;
        }
        s.inBinary = s.inCard && prop.encoding == Encoding::Base64;
        if (begin) {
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
        } else if (s.inCard && prop.kind == Kind::Agent && startsWithNoCase(prop.value, "BEGIN:VCARD")) {
            // vCard 3.0 writes the nested card as one escaped value, 2.1 as lines of its own.
            if (prop.value.find("END:VCARD") != std::string_view::npos ||
                prop.value.find("end:vcard") != std::string_view::npos)
                s.card.skipped();
            else
                s.agentDepth = 1;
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
    if (p.hasBirthday()) {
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

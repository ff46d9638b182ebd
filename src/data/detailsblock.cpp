/*
 * Stores the details of contacts as a block of text behind a file's records, finds that block
 * again when the file is read and hands each entry back to its record. The block is a mark line
 * with a version and an entry count, then for each contact with details a head line (record
 * position, byte count, CRC) and one line per detail, then an END line with the block's length.
 * Escaping keeps a detail on one line, so the lines can be cut apart by plain searches. The
 * writing and the parsing functions mirror each other and must change together. A damaged entry
 * costs only itself: reading resumes at the next head.
 */
#include "detailsblock.h"

#include "text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <nmmintrin.h>
#endif

namespace {

// These texts are part of the stored form, so changing one makes blocks already written
// unreadable. The space at the end belongs to the text: a number follows it directly.
constexpr std::string_view markLine = "DORVANE-DETAILS ";
constexpr std::string_view endLine = "END ";
constexpr std::string_view fieldParam = "X-DORVANE-FIELD";
// readDetailsBlock leaves a block with any other readable number alone, so raising this shuts out
// blocks written before unless the reader learns to take both.
constexpr int version = 1;

// What a piece of a line may not hold as it is.
enum class Piece {
    Value,      // LF, CR, NUL and "^"
    ParamValue, // those, and the ";" and ":" that end a parameter
    Name,       // those, and the "." "=" and '"' of a name's place in the line
};

// The caret is listed because it starts an escape; a literal one is stored as "^5E". A byte added
// for Piece::Value must also be added to the SSE2 comparison in firstSpecialOfValue, or values of
// sixteen bytes and more could carry it unescaped.
bool special(unsigned char c, Piece piece)
{
    switch (c) {
    case '^':
    case '\n':
    case '\r':
    case '\0':
        return true;
    case ';':
    case ':':
        // The value comes last in its line and parseLine cuts at the first ":", so both signs may
        // stand bare there.
        return piece != Piece::Value;
    case '.':
    case '=':
    case '"':
        return piece == Piece::Name;
    default:
        return false;
    }
}

// The place of the first byte of a value that must be escaped; values are
// photos of many kilobytes, so sixteen bytes are looked at at once.
size_t firstSpecialOfValue(std::string_view s)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i caret = _mm_set1_epi8('^'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  nul = _mm_setzero_si128();
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, caret), _mm_cmpeq_epi8(b, lf)),
                                         _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, nul)));
        // Bit k of the mask stands for byte k of the sixteen, so the lowest set bit is the
        // earliest hit: hits at bytes 3 and 5 give i + 3. The count of trailing zeros is undefined
        // for 0, hence the test first.
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // Takes the tail of fewer than sixteen bytes, or the whole value where SSE2 is absent.
    for (; i < s.size(); ++i)
        if (special(static_cast<unsigned char>(s[i]), Piece::Value))
            return i;
    return std::string_view::npos;
}

void appendEscaped(std::string& out, std::string_view s, Piece piece)
{
    size_t i = 0;
    // The quick search knows the set of bytes for values alone, so names and parameters start at 0
    // with an empty prefix. A value's prefix before the first hit is copied in one go.
    if (piece == Piece::Value) {
        i = firstSpecialOfValue(s);
        if (i == std::string_view::npos) {
            out.append(s);
            return;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    out.append(s.substr(0, i));
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (special(c, piece)) {
            // Exactly two digits follow the caret, zero included: LF becomes "^0A" and ";" becomes
            // "^3B". unescaped relies on that width to know where the next plain byte begins.
            const char escape[] = {'^', hex[c >> 4], hex[c & 15]};
            out.append(escape, 3);
        } else {
            out += static_cast<char>(c);
        }
    }
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

std::string unescaped(std::string_view s)
{
    size_t caret = s.find('^');
    if (caret == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    for (; caret != std::string_view::npos; caret = s.find('^', from)) {
        out.append(s.substr(from, caret - from));
        // Both digits must lie inside the text: in "^3" caret + 2 equals the size, so nothing is
        // read past the end and the caret stays as text.
        const int high = caret + 2 < s.size() ? hexDigit(s[caret + 1]) : -1;
        const int low = high >= 0 ? hexDigit(s[caret + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high << 4 | low);
            from = caret + 3;
        } else {
            out += '^'; // no writer of ours leaves one like this; keep it as it is
            // Only the caret is consumed, so what follows is still examined: "^^3B" gives "^;".
            from = caret + 1;
        }
    }
    out.append(s.substr(from));
    return out;
}

// A phone in group "item1" that is the origin of field 3 becomes
// "item1.TEL;X-DORVANE-FIELD=3;TYPE=work:555". The dot is written only with a group, and a dot
// within a name is escaped, so the first bare dot always ends the group.
void appendLine(std::string& out, const Detail& d)
{
    if (!d.group.empty()) {
        appendEscaped(out, d.group, Piece::Name);
        out += '.';
    }
    appendEscaped(out, d.name, Piece::Name);
    // A card's own parameter of that name in first place is told from ours by
    // an origin of none before it.
    if (d.isField() || (!d.params.empty() && d.params.front().first == fieldParam)) {
        out += ';';
        out.append(fieldParam);
        out += '=';
        out += std::to_string(d.field);
    }
    // The parameters must follow the field's number, because parseLine looks for that number in
    // the first parameter only. Their order is kept.
    for (const auto& p : d.params) {
        out += ';';
        appendEscaped(out, p.first, Piece::Name);
        out += '=';
        appendEscaped(out, p.second, Piece::ParamValue);
    }
    out += ':';
    appendEscaped(out, d.value, Piece::Value);
    out += '\n';
}

bool parseLine(std::string_view line, Detail& d)
{
    // Colons in the group, name and parameters are escaped, so the first bare one ends the head;
    // later ones belong to the value. The pieces are unescaped only after cutting, or an escaped
    // separator would be taken for a real one.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view head = line.substr(0, colon);
    size_t semi = head.find(';');
    const std::string_view names = head.substr(0, semi);
    const size_t dot = names.find('.');
    if (dot != std::string_view::npos) {
        d.group = unescaped(names.substr(0, dot));
        d.name = unescaped(names.substr(dot + 1));
    } else {
        d.name = unescaped(names);
    }
    while (semi != std::string_view::npos) {
        const size_t next = head.find(';', semi + 1);
        const std::string_view param = head.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1);
        const size_t eq = param.find('=');
        // A parameter without "=" is kept as a name with an empty value.
        d.params.emplace_back(unescaped(param.substr(0, eq)),
                              eq == std::string_view::npos ? std::string() : unescaped(param.substr(eq + 1)));
        semi = next;
    }
    if (!d.params.empty() && d.params.front().first == fieldParam) {
        const std::string& n = d.params.front().second;
        int field = Detail::noField;
        // Text that is no number, or one too large for an int, makes the detail one of its own
        // rather than failing the line.
        if (std::from_chars(n.data(), n.data() + n.size(), field).ec != std::errc())
            field = Detail::noField;
        d.field = field;
        // Takes out our own parameter only. A card's parameter of the same name, written behind
        // "X-DORVANE-FIELD=-1", moves to the front and survives.
        d.params.erase(d.params.begin());
    }
    d.value = unescaped(line.substr(colon + 1));
    return true;
}

// On false the lines before the bad one are already in `details`, so the caller has to discard it,
// as readDetailsBlock does with its local set. Empty input succeeds with no items.
bool parseLines(std::string_view lines, ContactDetails& details)
{
    // Room for every line at once, which a store of many contacts feels;
    // a photo's one long line is not worth counting through.
    if (lines.size() < 4096)
        details.items.reserve(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')));
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        // appendLine ends each line with LF, so a last line without one means that the text was
        // cut short.
        if (end == std::string_view::npos)
            return false;
        Detail d;
        if (!parseLine(lines.substr(0, end), d))
            return false;
        details.items.push_back(std::move(d));
        lines.remove_prefix(end + 1);
    }
    return true;
}

// A whole decimal number, nothing else.
template <class Number> bool parseNumber(std::string_view text, Number& n, int base = 10)
{
    // from_chars stops quietly at the first foreign character, so the end pointer is compared too:
    // "12x" returns false, yet leaves 12 in `n`. Overflow also returns false.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n, base);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// An entry's first line, "@<record> <bytes> <crc32c>"; `signed` is the part
// the CRC covers before the entry's bytes.
bool parseEntryHead(std::string_view line, size_t& record, size_t& bytes, uint32_t& crc, std::string_view& signedPart)
{
    if (line.size() < 2 || line[0] != '@')
        return false;
    // In "@3 120 0a1b2c3d" the spaces are at 2 and 6, which leaves eight characters for the CRC,
    // and the signed part is "@3 120 " with its last space, just as appendDetailsBlock signed it.
    const size_t space1 = line.find(' ');
    const size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || line.size() - space2 - 1 != 8)
        return false;
    signedPart = line.substr(0, space2 + 1);
    return parseNumber(line.substr(1, space1 - 1), record) &&
           parseNumber(line.substr(space1 + 1, space2 - space1 - 1), bytes) &&
           parseNumber(line.substr(space2 + 1), crc, 16);
}

// The start of the next line at or after `from` that begins an entry or the
// block's end; the block's size when there is none.
size_t nextEntry(std::string_view block, size_t from)
{
    for (size_t at = from; at < block.size();) {
        const auto* nl = static_cast<const char*>(std::memchr(block.data() + at, '\n', block.size() - at));
        if (!nl)
            break;
        // The search moves past a line end before it compares, so the line holding `from` is never
        // returned and the reader's loop cannot stand still.
        at = static_cast<size_t>(nl - block.data()) + 1;
        if (at < block.size() && (block[at] == '@' || block.substr(at, endLine.size()) == endLine))
            return at;
    }
    return block.size();
}

struct CrcTables {
    uint32_t t[8][256];
    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0x82F63B78u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

#ifdef __x86_64__
// The processor's own instruction, where it has one: the photos of a file
// are checked on every open.
__attribute__((target("sse4.2"))) uint32_t crc32cByInstruction(const unsigned char* p, size_t n, uint32_t crc)
{
    // Works on the raw state, without the inversions that crc32cOf puts around it. The caller must
    // have made sure that the processor has SSE4.2.
    uint64_t c = crc;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
    }
    crc = static_cast<uint32_t>(c);
    for (; n > 0; --n)
        crc = _mm_crc32_u8(crc, *p++);
    return crc;
}
#endif

uint32_t crc32cByTable(const unsigned char* p, size_t n, uint32_t crc)
{
    static const CrcTables tables;
    const auto& t = tables.t;
    // Eight bytes a step.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t a, b;
        // memcpy reads the words at any alignment. The first byte lands in the lowest bits only on
        // little-endian machines, so others take the byte loop below for everything.
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        a ^= crc;
        // The first byte has seven more behind it in this step and so uses table 7; the eighth has
        // none and uses table 0. The running CRC goes into the first four bytes only.
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
              t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
#endif
    for (; n > 0; --n)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace

// The state is inverted on entry and on return, so calls can be chained: passing the CRC of one
// piece as `crc` for the next gives the CRC of both joined. The entry heads and their lines are
// signed this way.
uint32_t crc32cOf(std::string_view bytes, uint32_t crc)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef __x86_64__
    static const bool instruction = __builtin_cpu_supports("sse4.2");
    if (instruction)
        return ~crc32cByInstruction(p, bytes.size(), ~crc);
#endif
    // Goes to the overload for string views, which inverts by itself, so `crc` is passed as it
    // came.
    return crc32cByTable(bytes, crc);
}

uint32_t crc32cByTable(std::string_view bytes, uint32_t crc)
{
    return ~crc32cByTable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ~crc);
}

void appendDetailsBlock(std::string& out, const std::vector<Person*>& records, const std::vector<int>& indexes)
{
    const size_t n = indexes.empty() ? records.size() : indexes.size();
    // Entries are numbered by position in the written order, not by index in `records`: with
    // indexes {5, 2} the details of records[5] go under "@0". Empty `indexes` means all records in
    // their own order.
    auto detailsAt = [&](size_t k) {
        return records[indexes.empty() ? k : static_cast<size_t>(indexes[k])]->details();
    };
    size_t entries = 0, room = 64;
    for (size_t k = 0; k < n; ++k)
        if (const ContactDetails* details = detailsAt(k); details && !details->empty()) {
            ++entries;
            room += 40;
            for (const Detail& d : details->items) {
                // The room is an estimate that leaves out escapes; the string grows on its own
                // when they need more.
                room += d.group.size() + d.name.size() + d.value.size() + 24;
                for (const auto& p : d.params)
                    room += p.first.size() + p.second.size() + 2;
            }
        }
    // Nothing at all is appended here, not even the line feed, so the content still ends with its
    // last record, which findDetailsBlock takes as the sign of no block.
    if (entries == 0)
        return;
    out.reserve(out.size() + room);
    out += '\n';
    // Taken after the line feed that separates block and records, so the length in the END line
    // counts from the mark's first letter.
    const size_t mark = out.size();
    out.append(markLine);
    out += std::to_string(version) + ' ' + std::to_string(entries) + '\n';
    std::string lines;
    for (size_t k = 0; k < n; ++k) {
        const ContactDetails* details = detailsAt(k);
        if (!details || details->empty())
            continue;
        lines.clear();
        for (const Detail& d : details->items)
            appendLine(lines, d);
        // The lines are built first because the head states their size in bytes. The CRC covers
        // the head as well, so a damaged record number cannot pass the check and give the details
        // to another contact.
        const std::string head = '@' + std::to_string(k) + ' ' + std::to_string(lines.size()) + ' ';
        char crc[9];
        // Padded to eight digits, since parseEntryHead refuses a CRC of any other width.
        std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc32cOf(lines, crc32cOf(head))));
        out += head;
        out.append(crc, 8);
        out += '\n';
        out += lines;
    }
    const size_t length = out.size() - mark;
    out.append(endLine);
    out += std::to_string(length);
    out += '\n';
}

DetailsBlockPlace findDetailsBlock(std::string_view content, int leadingFields, int announced)
{
    DetailsBlockPlace place;
    place.recordsEnd = content.size();
    // A file without details ends with its last record's "|".
    if (content.empty() || content.back() == '|')
        return place;
    if (content.back() == '\n') {
        // Starts the search before the final line feed, so it finds the one that precedes the last
        // line.
        const size_t before = content.size() >= 2 ? content.rfind('\n', content.size() - 2) : std::string_view::npos;
        const size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::string_view line = content.substr(lineStart, content.size() - 1 - lineStart);
        size_t length = 0;
        // The length must be less than the line's start, so that a byte remains before the block
        // for the line feed checked below. With the mark at 101 and "END 60" starting at 161, the
        // block starts at 161 - 60 = 101 and the records end at 100.
        if (line.substr(0, endLine.size()) == endLine && parseNumber(line.substr(endLine.size()), length) &&
            length < lineStart) {
            const size_t start = lineStart - length;
            if (content[start - 1] == '\n' && content.substr(start, markLine.size()) == markLine) {
                place.recordsEnd = start - 1;
                place.block = content.substr(start, length);
                return place;
            }
        }
    }
    // A block that lost its end: the last mark after the records. One that
    // has fewer fields before it than the records take is a value that holds
    // the mark's text, not a block.
    const std::string needle = "|\n" + std::string(markLine);
    size_t found = std::string_view::npos;
    for (size_t from = 0; from < content.size();) {
        const void* hit = ::memmem(content.data() + from, content.size() - from, needle.data(), needle.size());
        if (!hit)
            break;
        found = static_cast<size_t>(static_cast<const char*>(hit) - content.data());
        // Goes on behind each hit, so that the last one in the content remains.
        from = found + 1;
    }
    if (found == std::string_view::npos)
        return place;
    // Counts the "|" up to and including the one before the mark. With 2 leading fields and 3
    // records announced, at least 2 + 16 * 3 = 50 are needed; a negative announcement counts as 0.
    const auto fields = static_cast<long long>(std::count(content.begin(), content.begin() + found + 1, '|'));
    if (fields < leadingFields + 16LL * std::max(announced, 0))
        return place;
    place.recordsEnd = found + 1;
    // Skips the "|" and the line feed. This block runs to the end of the content and may still
    // hold a damaged END line, where readDetailsBlock stops.
    place.block = content.substr(found + 2);
    return place;
}

std::string_view detailsBlockAfterRecords(std::string_view rest)
{
    // The size test comes first so that rest[0] exists and the mark can fit behind the line feed.
    return rest.size() > markLine.size() && rest[0] == '\n' && rest.substr(1, markLine.size()) == markLine
               ? rest.substr(1)
               : std::string_view();
}

DetailsBlockRead readDetailsBlock(std::string_view block, Person* const* records, size_t count,
                                  DetailsBlockReadSoFar readSoFar)
{
    DetailsBlockRead read;
    const size_t eol = block.find('\n');
    const std::string_view first = block.substr(0, eol);
    // The minimum keeps substr from throwing when the first line is shorter than the mark.
    std::string_view numbers = first.substr(std::min(markLine.size(), first.size()));
    const std::string_view versionText = numbers.substr(0, numbers.find(' '));
    int blockVersion = 0;
    // A version that cannot be read is a damaged mark: its entries, each
    // checked, are read as ours.
    if (parseNumber(versionText, blockVersion) && blockVersion != version) {
        read.newerForm = true;
        return read;
    }
    long long announced = -1;
    // A failed parse may have left the leading digits behind, so the count is set back to unknown.
    if (versionText.size() < numbers.size() && !parseNumber(numbers.substr(versionText.size() + 1), announced))
        announced = -1;

    // A record takes the first good entry that names it; a later one for the same record counts as
    // failed instead of replacing it.
    std::vector<bool> taken(count, false);
    long long delivered = 0, failed = 0;
    size_t toldUpTo = 0;
    size_t at = eol == std::string_view::npos ? block.size() : eol + 1;
    while (at < block.size() && block.substr(at, endLine.size()) != endLine) {
        const size_t headEnd = block.find('\n', at);
        size_t record = 0, bytes = 0;
        uint32_t crc = 0;
        std::string_view signedPart;
        // The stated size is checked against what is left of the block before it is used, so an
        // entry cut short fails here.
        bool good = headEnd != std::string_view::npos &&
                    parseEntryHead(block.substr(at, headEnd - at), record, bytes, crc, signedPart) &&
                    bytes <= block.size() - headEnd - 1;
        const std::string_view lines = good ? block.substr(headEnd + 1, bytes) : std::string_view();
        // The store holds UTF-8 alone; no writer of ours puts anything else in an entry.
        good = good && crc32cOf(lines, crc32cOf(signedPart)) == crc && record < count && !taken[record] &&
               isValidUtf8(lines);
        ContactDetails details;
        if (good && parseLines(lines, details)) {
            records[record]->setDetails(
                ContactDetailsPtr(details.empty() ? nullptr : new ContactDetails(std::move(details))));
            taken[record] = true;
            ++delivered;
            // Jumps by the stated size, so the lines of a good entry are never searched for a
            // head.
            at = headEnd + 1 + bytes;
            // A megabyte at a time: photos are copied out of the block as read.
            if (readSoFar && at - toldUpTo >= (size_t(1) << 20)) {
                readSoFar(block.data(), block.data() + at);
                toldUpTo = at;
            }
            continue;
        }
        // A line that is no entry's start is counted by the entries announced.
        if (block[at] == '@')
            ++failed;
        // The size of a failed entry may itself be wrong, so the next head is searched for line by
        // line instead.
        at = nextEntry(block, at);
    }
    // With 5 announced, 3 delivered and 1 failed the result is 2, as one entry vanished without
    // leaving a head. Without a readable count the difference is negative and the failed ones
    // decide.
    read.lost = static_cast<int>(std::min<long long>(std::max(failed, announced - delivered), INT_MAX));
    return read;
}

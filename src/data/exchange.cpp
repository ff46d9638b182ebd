/*
 * Turns vCard and CSV content into contacts of the store `People`, and writes contacts out as
 * vCard, CSV or contact files. On the way in, kindOfContent picks the format, a reader makes a
 * ContactDraft of each contact, and Importer hands the drafts to StoreAppender, which copies their
 * text as it stands into blocks of the store. So cleaning and naming, done by finishDraft, must
 * come before a draft is appended. An ImportLog gathers problems and left-out values along the way
 * and ends up in the ImportResult. On the way out, writeExport builds the text in pieces and
 * passes them to a string or a file writer.
 */
#include "exchange.h"

#include "csvfile.h"
#include "safefile.h"
#include "text.h"
#include "vcard.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long long importProgressThreshold = 100;
constexpr long long exportProgressThreshold = 1000;
// Problems kept word for word; ImportLog::problem only counts those after them, so a badly damaged
// file cannot fill the summary.
constexpr size_t keptProblems = 8;

// Changes ASCII letters alone and ignores the locale, so the bytes of UTF-8 sequences pass through
// untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into `s` and lives no longer than its text. Blank text has to return early:
// substr throws when it is given npos as a start.
std::string_view trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Makes text fit for the store: line breaks as LF alone, no control
// characters but tab and line feed (a NUL would end a contact file early),
// and no "|", which ends a field of contact files. Returns whether a "|" was replaced.
bool cleanText(std::string& text)
{
    // Nearly every value needs nothing: find that out eight bytes at a time.
    size_t first = 0;
    // Subtracting 0x20 sets a byte's top bit when the byte was smaller, and `& ~w` drops bytes
    // whose top bit was already set, as in UTF-8 sequences. Xor with the bar turns each "|" into
    // zero, which the same test finds with 1. A borrow into the next byte can report a hit too
    // many, but only beside a real one, and the byte loop below decides anyway.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (; first + 8 <= text.size(); first += 8) {
        uint64_t w;
        // Copied rather than read through a cast pointer, which would break the aliasing and
        // alignment rules of the language.
        std::memcpy(&w, text.data() + first, 8);
        const uint64_t bar = w ^ (ones * '|');
        // A byte below 0x20, or a "|": their test for a zero or small byte.
        if (((w - ones * 0x20) & ~w & highs) || ((bar - ones) & ~bar & highs))
            break;
    }
    // Takes the last bytes that fill no word, and everything from a word that stopped the loop
    // above. Such a word may hold just a tab or a line feed, which are allowed, so the search goes
    // on to the end of the text.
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
        // The CR of a CR LF pair is dropped and a lone CR becomes LF: "a\r\nb\rc" turns into
        // "a\nb\nc".
        if (c == '\r') {
            if (i + 1 == text.size() || text[i + 1] != '\n')
                out += '\n';
        } else if (c == '|') {
            out += "\xC2\xA6"; // broken bar, which looks alike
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

void ImportLog::problem(std::string text)
{
    if (problems.size() < keptProblems)
        problems.push_back(std::move(text));
    else
        ++moreProblems;
}

namespace {

// Which of the values a placement took; values past the 64th find no place.
class Taken {
public:
    // Indexes from 64 on read as taken, so no placement picks them and the shift stays below the
    // width of the word.
    bool operator[](size_t i) const { return i >= 64 || (bits_ >> i & 1); }
    // `i` must be below 64, which holds for the indexes preferredFirst gives.
    void take(size_t i) { bits_ |= uint64_t(1) << i; }
    // Counts the values that found no place, those past the 64th included. With 70 values of which
    // 3 were taken: (70 - 64) + 64 - 3 = 67.
    long long left(size_t n) const
    {
        const size_t counted = std::min<size_t>(n, 64);
        // A shift by 64 is undefined, so the full mask is a case of its own; for 3 values the mask
        // is 7.
        const uint64_t mask = counted == 64 ? ~uint64_t(0) : (uint64_t(1) << counted) - 1;
        return static_cast<long long>(n - counted) + static_cast<long long>(counted) -
               __builtin_popcountll(bits_ & mask);
    }

private:
    uint64_t bits_ = 0;
};

// The indexes of the first 64 values, the preferred ones first.
size_t preferredFirst(const std::vector<TypedValue>& values, size_t (&order)[64])
{
    const size_t n = std::min<size_t>(values.size(), 64);
    size_t k = 0;
    // Two passes keep the file's order within each group: of three values with only the second
    // preferred, the order is 1, 0, 2. Entries of `order` from the returned count on are left
    // unset.
    for (size_t i = 0; i < n; ++i)
        if (values[i].types & TypePref)
            order[k++] = i;
    for (size_t i = 0; i < n; ++i)
        if (!(values[i].types & TypePref))
            order[k++] = i;
    return n;
}

} // namespace

// Numbers go first to the field their type names, then whatever can be called fills the fields
// still empty, Hphone before Cphone. Two numbers without a type therefore land in Hphone and
// Cphone, in that order. Fax and pager numbers are refused by every pass and end up in leftOut.
void placePhones(const std::vector<TypedValue>& phones, ContactDraft& d, ImportLog& log)
{
    size_t order[64];
    const size_t n = preferredFirst(phones, order);
    Taken taken;
    // Stops as soon as the field holds text, so one already filled is kept. A value whose text is
    // empty is marked as taken without filling the field, and the next one is tried; it does not
    // count as left out.
    auto place = [&](Person::Field field, auto wanted) {
        for (size_t k = 0; k < n && d.text[field].empty(); ++k) {
            const size_t i = order[k];
            if (!taken[i] && wanted(phones[i].types)) {
                d.text[field] = phones[i].text;
                taken.take(i);
            }
        }
    };
    auto callable = [](unsigned t) { return !(t & (TypeFax | TypePager)); };
    place(Person::Cphone, [&](unsigned t) { return (t & TypeCell) && callable(t); });
    place(Person::Hphone, [&](unsigned t) { return (t & TypeHome) && callable(t); });
    place(Person::Hphone, callable);
    place(Person::Cphone, callable);
    log.leftOut += taken.left(phones.size());
}

// A mail marked as alternate claims Amail first, even if that leaves Mail empty. The rest fill
// Mail and then Amail in preferred order. So of two alternates the first goes to Amail and the
// second to Mail, and of three mails without types the third is left out.
void placeMails(const std::vector<TypedValue>& mails, ContactDraft& d, ImportLog& log)
{
    size_t order[64];
    const size_t n = preferredFirst(mails, order);
    Taken taken;
    for (size_t k = 0; k < n && d.text[Person::Amail].empty(); ++k)
        if (mails[order[k]].types & TypeAlternate) {
            d.text[Person::Amail] = mails[order[k]].text;
            taken.take(order[k]);
        }
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (taken[i])
            continue;
        if (d.text[Person::Mail].empty())
            d.text[Person::Mail] = mails[i].text;
        else if (d.text[Person::Amail].empty())
            d.text[Person::Amail] = mails[i].text;
        else
            continue;
        taken.take(i);
    }
    log.leftOut += taken.left(mails.size());
}

// Cleans every text of the draft and makes sure it has a first name. Returns false for a draft
// with nothing in it: no text, birthday or icon, and neither a full name nor a fallback name. A
// fallback name alone is enough to make a contact.
bool finishDraft(ContactDraft& d, std::string_view fullName, std::string_view fallbackName, ImportLog& log)
{
    bool bar = false;
    for (std::string& t : d.text)
        bar |= cleanText(t);
    // The log itself remembers whether this was said: a kept problem with the words "character |"
    // keeps the message from being added again. Whoever rewords the message must keep the two
    // texts in step.
    if (bar && log.problems.end() == std::find_if(log.problems.begin(), log.problems.end(), [](const std::string& p) {
                   return p.find("character |") != std::string::npos;
               }))
        log.problem("Some values held the character |, which contact files cannot keep; it became \xC2\xA6.");

    std::string& first = d.text[Person::Fname];
    std::string& last = d.text[Person::Lname];
    bool any = d.birthday || d.icon != -1;
    for (const std::string& t : d.text)
        any |= !t.empty();
    // The full name is no field of the draft, so the loop above did not clean it; parts of it may
    // be stored below.
    std::string full(fullName);
    cleanText(full);
    full = std::string(trim(full));
    if (!any && full.empty() && trim(fallbackName).empty())
        return false;

    // A contact without a first name would be taken for one marked for
    // removal and dropped at the next removal; give it one from what the
    // file has.
    if (first.empty()) {
        // Without any name field the last space divides the full name: "Ana Maria Lopez" gives
        // "Ana Maria" and "Lopez". The name was trimmed, so neither part can come out empty.
        if (last.empty() && full.find(' ') != std::string::npos) {
            const size_t space = full.rfind(' ');
            first = std::string(trim(std::string_view(full).substr(0, space)));
            last = full.substr(space + 1);
        } else {
            std::string_view candidate = full;
            // Takes a known last name off the end of the full name: "Ana Lopez" with "Lopez"
            // leaves "Ana". The space before it is required, so "McLopez" stays whole. A full name
            // that is just the last name leaves nothing, and the next choice is made.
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
                // `first` is empty here, so the swap moves the last name over and leaves Lname
                // empty instead of storing the name twice.
                first.swap(last);
            } else if (std::string fallback(fallbackName); cleanText(fallback), !trim(fallback).empty()) {
                // The comma expression cleans the fallback before testing it, since one made of
                // control characters alone is empty afterwards.
                first = std::string(trim(fallback));
            } else {
                for (Person::Field f : {Person::Mail, Person::Amail, Person::Cphone, Person::Hphone, Person::Web})
                    if (!d.text[f].empty()) {
                        first = d.text[f];
                        break;
                    }
            }
        }
    }
    // Reached by a contact that has, say, only a birthday.
    if (first.empty())
        first = "(no name)";
    return true;
}

// Gives 0 to 4 for a known category name, the number itself for digits from -1 to 99999999, and -2
// for anything else, empty text included.
int categoryFromName(std::string_view name)
{
    name = trim(name);
    for (int i = 0; i < 5; ++i) {
        // Case does not matter, and one added "s" is accepted for all names but the last: the
        // length must be exactly one more, so nothing else may follow the name.
        const std::string_view known = categoryNames[i];
        if (equalsNoCase(name, known) ||
            (name.size() == known.size() + 1 && startsWithNoCase(name, known) && lower(name.back()) == 's' && i != 4))
            return i;
    }
    // Ten characters are more than the largest accepted number needs. Longer text is refused
    // before it is converted, and the range test below comes before the cast to int.
    if (name.empty() || name.size() > 10)
        return -2;
    size_t i = name[0] == '-' ? 1 : 0;
    if (i == name.size())
        return -2;
    for (size_t k = i; k < name.size(); ++k)
        if (name[k] < '0' || name[k] > '9')
            return -2;
    const long value = std::strtol(std::string(name).c_str(), nullptr, 10);
    return value >= -1 && value <= 99999999 ? static_cast<int>(value) : -2;
}

// Numbers from 5 on are written as digits, which categoryFromName reads back up to its limit. The
// -1 becomes empty text, for which categoryFromName gives -2, not -1.
std::string categoryName(int icon)
{
    if (icon == -1)
        return {};
    if (icon >= 0 && icon < 5)
        return categoryNames[icon];
    return std::to_string(icon);
}

// Reads the date forms below into day, month and year. The three results are set only on success,
// so a caller's values survive a text that is refused.
bool parseBirthday(std::string_view text, int& day, int& month, int& year)
{
    text = trim(text);
    // Drops a time of day: "1980-03-07T00:00:00" is read as "1980-03-07".
    const size_t t = text.find_first_of("Tt");
    if (t != std::string_view::npos)
        text = text.substr(0, t);
    // Accepts one to four digits and nothing else, neither sign nor blank, so the value stays
    // below 10000 and cannot overflow.
    auto digits = [](std::string_view s, int& value) {
        if (s.empty() || s.size() > 4)
            return false;
        value = 0;
        for (const char c : s) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    bool yearless = false;
    if (text.substr(0, 2) == "--") {
        // --MMDD or --MM-DD
        std::string_view rest = text.substr(2);
        yearless = true;
        if (rest.size() == 4) {
            if (!digits(rest.substr(0, 2), m) || !digits(rest.substr(2), d))
                return false;
        } else if (rest.size() == 5 && rest[2] == '-') {
            if (!digits(rest.substr(0, 2), m) || !digits(rest.substr(3), d))
                return false;
        } else {
            return false;
        }
    } else if (text.size() == 8 && digits(text.substr(0, 4), y)) {
        // "3/7/1980" is eight characters long too, but its first four, "3/7/", are not all digits,
        // so it falls through to the last form.
        if (!digits(text.substr(4, 2), m) || !digits(text.substr(6, 2), d))
            return false;
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        if (!digits(text.substr(0, 4), y) || !digits(text.substr(5, 2), m) || !digits(text.substr(8, 2), d))
            return false;
    } else {
        // 3/7/1980 (month first, as the exports that use "/" write it) or 7.3.1980.
        const char sep = text.find('/') != std::string_view::npos ? '/' : '.';
        // Exactly two separators are required: a missing second one and a third one are both
        // refused.
        const size_t a = text.find(sep), b = a == std::string_view::npos ? a : text.find(sep, a + 1);
        if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos)
            return false;
        int first, second;
        // Day and month may have one digit or two, or even more for the range check to refuse, but
        // the year needs four: "3/7/80" is not guessed at.
        if (!digits(text.substr(0, a), first) || !digits(text.substr(a + 1, b - a - 1), second) ||
            !digits(text.substr(b + 1), y) || text.size() - b - 1 != 4)
            return false;
        m = sep == '/' ? first : second;
        d = sep == '/' ? second : first;
    }
    // A year written as 0000 counts as unknown, like the "--" forms, and all of them share the one
    // year that stands for a birthday without a year.
    if (yearless || y == 0 || y == yearlessBirthdayYear)
        y = yearlessBirthdayYear;
    // The digits were only read so far; this check comes before the results are set.
    if (!isStorableDate(d, m, y))
        return false;
    day = d;
    month = m;
    year = y;
    return true;
}

// The returned view points into `bytes`, or into `converted` for UTF-16, so both must outlive it.
// Content without a UTF-16 byte-order mark is passed on unconverted, less a UTF-8 mark.
std::string_view textOfContent(std::string_view bytes, std::string& converted)
{
    const bool le = bytes.substr(0, 2) == "\xFF\xFE", be = bytes.substr(0, 2) == "\xFE\xFF";
    if (le || be) {
        wxMBConvUTF16LE fromLe;
        wxMBConvUTF16BE fromBe;
        wxMBConv& conv = le ? static_cast<wxMBConv&>(fromLe) : fromBe;
        // Rounds down to whole 16-bit units: of 7 bytes, 2 are the mark, 4 are converted and the
        // odd last one is dropped.
        const size_t units = (bytes.size() - 2) / 2 * 2;
        const wxWCharBuffer wide = conv.cMB2WC(bytes.data() + 2, units, nullptr);
        // A failed conversion gives no data and so empty text, which kindOfContent reports as
        // Unknown.
        converted = wide.data() ? wxToUtf8(wxString(wide.data(), wide.length())) : std::string();
        return converted;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes;
}

// The tests run from the most telling to the loosest, and the order matters: nearly any text with
// a comma in its first row would pass the last one.
ExchangeKind kindOfContent(std::string_view bytes)
{
    std::string converted;
    const std::string_view text = textOfContent(bytes, converted);
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return ExchangeKind::Unknown;
    const std::string_view body = text.substr(start);
    if (startsWithNoCase(body, "BEGIN:VCARD"))
        return ExchangeKind::VCard;

    // Our contact files begin with three numbers, each ended by "|".
    size_t i = 0;
    int numbers = 0;
    // Matches a start like "2|1|350|", each number with an optional sign. Missing digits, another
    // character or the end of the text before a "|" ends the loop with fewer than three.
    while (numbers < 3 && i < body.size()) {
        if (body[i] == '+' || body[i] == '-')
            ++i;
        const size_t digits = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i;
        if (i == digits || i == body.size() || body[i] != '|')
            break;
        ++i;
        ++numbers;
    }
    if (numbers == 3)
        return ExchangeKind::ContactFile;

    // A CSV file whose first row names our columns, though a field may hold a line like a card's.
    const std::string_view head = body.substr(0, 1 << 16);
    if (hasKnownCsvHeader(head))
        return ExchangeKind::Csv;

    // A card after some lines of other text.
    for (size_t at = head.find('\n'); at != std::string_view::npos; at = head.find('\n', at + 1))
        if (startsWithNoCase(head.substr(at + 1), "BEGIN:VCARD"))
            return ExchangeKind::VCard;

    // CSV: a first row of text with a separator, and no binary bytes.
    const std::string_view firstRow = head.substr(0, head.find('\n'));
    // A table of a single column is recognized only by the known header above, as there is no
    // separator to go by.
    if (firstRow.find_first_of(",;\t") == std::string_view::npos)
        return ExchangeKind::Unknown;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return ExchangeKind::Unknown;
    }
    return ExchangeKind::Csv;
}

// Only the extension counts, in any case. For one that is not known, `format` is left as it was.
bool exportFormatOfPath(const wxString& path, bool vcard4, ExportFormat& format)
{
    const wxString ext = wxFileName(path).GetExt().Lower();
    if (ext == "vcf" || ext == "vcard")
        format = vcard4 ? ExportFormat::VCard4 : ExportFormat::VCard3;
    else if (ext == "csv")
        format = ExportFormat::Csv;
    else if (ext == "dvn")
        format = ExportFormat::ContactFile;
    else
        return false;
    return true;
}

namespace {

// Appends contacts to the store, their text in blocks that the store keeps.
class StoreAppender {
public:
    // `expected`: about how much text is coming, so that a small file takes a small block.
    explicit StoreAppender(size_t expected) : blockSize_(std::clamp<size_t>(expected, 4096, size_t(1) << 20)) {}

    // Lays the texts of all fields end to end and hands the record the offset where each one ends.
    // First texts "Ana", "Lopez" and "" give the ends 3, 8 and 8, so an empty field repeats the
    // end before it.
    void append(const ContactDraft& d)
    {
        size_t need = 0;
        for (const std::string& t : d.text)
            need += t.size();
        // The text of one contact must lie in one run. If it does not fit in what is left, that
        // rest goes unused and a new block is begun, larger than usual when the contact needs it.
        if (need > left_) {
            const size_t size = std::max(need, blockSize_);
            block_ = People.newTextBlock(size);
            left_ = size;
        }
        uint32_t ends[Person::FieldCount];
        char* const begin = block_;
        for (int f = 0; f < Person::FieldCount; ++f) {
            block_ += d.text[f].copy(block_, d.text[f].size());
            ends[f] = static_cast<uint32_t>(block_ - begin);
        }
        left_ -= need;
        auto* p = new Person;
        p->useStoreText(begin, ends);
        p->birthdayBool = d.birthday;
        // Without a birthday the date is stored as zeros, whatever the draft still holds in those
        // members.
        p->bdDay = d.birthday ? d.day : 0;
        p->bdMonth = d.birthday ? d.month : 0;
        p->bdYear = d.birthday ? d.year : 0;
        p->icon = d.icon;
        People.records.push_back(p);
    }

private:
    // Between 4 KB and 1 MB, however much text is expected.
    size_t blockSize_;
    char* block_ = nullptr;
    size_t left_ = 0;
};

// A card begins only at the start of a line. `at` may equal the length of the text, after a final
// line feed, but must not exceed it, or the subtraction would wrap around.
bool isCardStart(std::string_view text, size_t at)
{
    return (at == 0 || text[at - 1] == '\n') && text.size() - at >= 11 &&
           equalsNoCase(text.substr(at, 11), "BEGIN:VCARD");
}

// Cards in the text, for the progress of their import.
long long countCards(std::string_view text)
{
    long long n = isCardStart(text, 0) ? 1 : 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        n += isCardStart(text, at + 1);
    return n;
}

class Importer {
public:
    Importer(ProgressView* progress, size_t expectedText) : progress_(progress), appender_(expectedText) {}

    // Reads the cards the text of `feed` gives, piece by piece; `cards` is their count.
    template <class Feed> void cards(long long cards, Feed feed)
    {
        ProgressLoop loop(progress_, "Importing contacts...", cards, importProgressThreshold);
        VCardReader reader(log_, [&](ContactDraft& d) {
            appender_.append(d);
            // The contact is in the store before the progress is asked, so `added_` counts it even
            // when the user stops right there. Returning false tells the reader to give no more.
            stopped_ = loop.done(added_++);
            return !stopped_;
        });
        // A feed returns false when reading ended early; the reader is then not asked to finish
        // what it still holds.
        if (feed(reader))
            reader.finish();
    }

    void drafts(const std::vector<ContactDraft>& drafts)
    {
        const long long count = static_cast<long long>(drafts.size());
        ProgressLoop loop(progress_, "Importing contacts...", count, importProgressThreshold);
        for (const ContactDraft& d : drafts) {
            appender_.append(d);
            if ((stopped_ = loop.done(added_++)))
                break;
        }
    }

    ImportLog& log() { return log_; }

    ImportResult result() const
    {
        ImportResult r;
        r.added = added_;
        r.stopped = stopped_;
        r.leftOut = log_.leftOut;
        for (const std::string& p : log_.problems)
            r.problems.push_back(wxString::FromUTF8(p.data(), p.size()));
        r.moreProblems = log_.moreProblems;
        // Problems without a single contact make the import a failure. Nothing added and nothing
        // logged still counts as a success with zero contacts.
        if (added_ == 0 && !log_.problems.empty()) {
            r.ok = false;
            r.error = "The file holds no contact that could be read.";
        }
        return r;
    }

private:
    ProgressView* progress_;
    StoreAppender appender_;
    ImportLog log_;
    long long added_ = 0;
    bool stopped_ = false;
};

ImportResult failure(const wxString& error)
{
    ImportResult r;
    r.ok = false;
    r.error = error;
    return r;
}

ImportResult wrongKind(ExchangeKind kind)
{
    return failure(kind == ExchangeKind::ContactFile ? "This is a Dorvane contact file; open it with Open."
                                                     : "This file is neither a vCard file nor a CSV file.");
}

// A file read piece by piece.
class FileReader {
public:
    explicit FileReader(const wxString& path) : fd_(::open(path.fn_str(), O_RDONLY | O_CLOEXEC))
    {
        // Opening a directory for reading succeeds and only reading it fails, so it is looked for
        // here and reported at once.
        struct stat st;
        if (fd_ < 0)
            error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
        else if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode))
            error = wxSysErrorMsgStr(EISDIR);
    }
    ~FileReader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool ok() const { return error.empty(); }
    // Appends up to `most` bytes to `out`; false at the end or on failure.
    bool read(std::string& out, size_t most)
    {
        // The string is grown first and then cut back to what arrived, which may be less than
        // asked; callers that need a certain amount loop. On failure it returns to its old length,
        // and `error` tells that case from the end of the file.
        const size_t at = out.size();
        out.resize(at + most);
        ssize_t r;
        do
            r = ::read(fd_, out.data() + at, most);
        while (r < 0 && errno == EINTR);
        out.resize(at + static_cast<size_t>(std::max<ssize_t>(r, 0)));
        if (r < 0)
            error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
        return r > 0;
    }
    // Does not set `error`; the caller takes the reason from errno.
    bool rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

    wxString error;

private:
    int fd_;
};

constexpr size_t pieceSize = size_t(1) << 20;

// Counts the lines that begin a card, over pieces of a file.
struct CardCounter {
    long long cards = 0;
    int matched = 0; // bytes of "BEGIN:VCARD" matched on this line; -1: no card begins here

    // `matched` lasts from one call to the next, so a "BEGIN:VCARD" split between two pieces is
    // still counted.
    void add(std::string_view piece)
    {
        static const char begin[] = "begin:vcard";
        for (const char c : piece) {
            // At the eleventh matching byte the comma expression adds one card and sets `matched`
            // to -1, so the rest of the line is passed over and the index never goes beyond the
            // eleven letters.
            if (c == '\n')
                matched = 0;
            else if (matched >= 0 && lower(c) == begin[matched])
                cards += ++matched == 11 ? (matched = -1, 1) : 0;
            else
                matched = -1;
        }
    }
};

} // namespace

bool kindOfFile(const wxString& path, ExchangeKind& kind, wxString& error)
{
    FileReader file(path);
    std::string head;
    // A read may return fewer bytes than asked, hence the loop until the head is full or the file
    // ends.
    while (file.ok() && head.size() < 65536 && file.read(head, 65536 - head.size()))
        ;
    error = file.error;
    // Set even after a failed read, from the bytes that did arrive, so callers must look at the
    // returned value first.
    kind = kindOfContent(head);
    return file.ok();
}

ImportResult importContacts(std::string_view bytes, ProgressView* progress)
{
    std::string converted;
    const std::string_view text = textOfContent(bytes, converted);
    // Takes the raw bytes, not `text`, as kindOfContent looks at the byte-order mark itself.
    const ExchangeKind kind = kindOfContent(bytes);
    Importer importer(progress, text.size());
    if (kind == ExchangeKind::VCard) {
        importer.cards(progress ? countCards(text) : 0, [&](VCardReader& reader) { return reader.feed(text); });
    } else if (kind == ExchangeKind::Csv) {
        std::vector<ContactDraft> drafts;
        // All rows become drafts before the first one is stored, so stopping the import cuts short
        // only the storing.
        readCsv(text, drafts, importer.log());
        importer.drafts(drafts);
    } else {
        return wrongKind(kind);
    }
    return importer.result();
}

ImportResult importContactFile(const wxString& path, ProgressView* progress)
{
    FileReader file(path);
    std::string head;
    if (!file.ok())
        return failure(file.error);
    while (head.size() < 65536 && file.read(head, 65536 - head.size()))
        ;
    if (!file.ok())
        return failure(file.error);
    // The search for card boundaries below works on single bytes, so UTF-16 content is read whole
    // and converted by importContacts.
    const bool utf16 = head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0;
    if (utf16 || kindOfContent(head) != ExchangeKind::VCard) {
        // CSV files are read whole: their separator and charset are the file's.
        while (file.read(head, pieceSize))
            ;
        return file.ok() ? importContacts(head, progress) : failure(file.error);
    }

    // Cards are read a piece at a time, so that a large file need not be in
    // memory whole. The progress needs their count first, which takes a
    // reading of its own; without progress to show, none is made.
    long long cards = 0;
    if (progress) {
        CardCounter counter;
        // The head has already been read from the file, so it is counted first and the loop then
        // reads on from there.
        std::string piece = head;
        do {
            counter.add(piece);
            piece.clear();
        } while (file.read(piece, pieceSize));
        cards = counter.cards;
        if (!file.ok() || !file.rewind())
            return failure(file.ok() ? wxSysErrorMsgStr(static_cast<unsigned long>(errno)) : file.error);
    }
    // Without progress the file stands just after these bytes, so they open the first piece;
    // dropping them would lose the first cards.
    std::string pending = std::move(head);
    Importer importer(progress, size_t(1) << 20);
    importer.cards(cards, [&](VCardReader& reader) {
        if (progress)
            pending.clear(); // the file is read again from its start
        // The mark is looked for once, when three bytes are there or the file has ended, as a read
        // may return fewer.
        bool markChecked = false;
        for (;;) {
            const bool more = file.read(pending, pieceSize);
            // A byte-order mark is no part of the first card.
            if (!markChecked && (pending.size() >= 3 || !more)) {
                if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0)
                    pending.erase(0, 3);
                markChecked = true;
            }
            // What lies beyond the end given by vcardPieceEnd stays in `pending`, and the next
            // piece is added to it; an end of 0 means reading on. The last piece is fed whole.
            const size_t end = more ? vcardPieceEnd(pending) : pending.size();
            if (end > 0) {
                if (!reader.feed(std::string_view(pending).substr(0, end)))
                    return false;
                // Only after feeding, since the reader was given a view into `pending`.
                pending.erase(0, end);
            }
            // Also reached when a read fails: what was read so far is still finished, and the
            // check of file.ok() after the import reports the failure.
            if (!more)
                return true;
        }
    });
    ImportResult result = importer.result();
    if (!file.ok()) {
        // The contacts read before the failure stay; the summary says so.
        result.ok = false;
        result.error = file.error;
    }
    return result;
}

namespace {

// Writes the contacts at `indexes` (all when empty) in `format` through
// `flush`, which takes the text a piece at a time. False when the user
// stopped or `flush` failed.
template <class Flush>
bool writeExport(ExportFormat format, const std::vector<int>& indexes, ProgressView* progress, Flush flush)
{
    const auto& records = People.records;
    // The count goes into the header of a contact file, so it must be known before the first
    // record is written.
    const long long n =
        indexes.empty() ? static_cast<long long>(records.size()) : static_cast<long long>(indexes.size());
    std::string out;
    if (format == ExportFormat::Csv)
        appendCsvHeader(out);
    // Sort field, direction and number of records, each ended by "|", such as "2|1|350|": the
    // start by which kindOfContent knows a contact file.
    if (format == ExportFormat::ContactFile)
        out += std::to_string(People_getSort()) + "|" + (People_getAsc() ? "1" : "0") + "|" + std::to_string(n) + "|";
    ProgressLoop loop(progress, "Exporting contacts...", n, exportProgressThreshold);
    for (long long i = 0; i < n; ++i) {
        const Person& p =
            *records[indexes.empty() ? static_cast<size_t>(i) : static_cast<size_t>(indexes[static_cast<size_t>(i)])];
        switch (format) {
        case ExportFormat::VCard3:
            appendVCard(out, p, 3);
            break;
        case ExportFormat::VCard4:
            appendVCard(out, p, 4);
            break;
        case ExportFormat::Csv:
            appendCsvRow(out, p);
            break;
        case ExportFormat::ContactFile:
            appendRecord(out, p);
            break;
        }
        // Keeps memory small for large stores: `out` grows past the piece size by at most the
        // contact just added.
        if (out.size() >= pieceSize) {
            if (!flush(out))
                return false;
            out.clear();
        }
        if (loop.done(i))
            return false;
    }
    // Passes on the last piece, even an empty one. A stop returns before this, so the text still
    // in `out` is then discarded.
    return flush(out);
}

} // namespace

// This flush cannot fail, so false means the user stopped; `out` then holds the pieces passed on
// before, not a whole export.
bool exportContacts(std::string& out, ExportFormat format, const std::vector<int>& indexes, ProgressView* progress)
{
    out.clear();
    return writeExport(format, indexes, progress, [&](const std::string& piece) {
        out += piece;
        return true;
    });
}

FileResult exportContactFile(const wxString& path, ExportFormat format, const std::vector<int>& indexes,
                             ProgressView* progress)
{
    FileResult result;
    AtomicFileWriter file;
    if (!file.open(path, result.error)) {
        result.ok = false;
        return result;
    }
    // writeExport returns false both for a stop and for a failed write; this flag tells the two
    // apart.
    bool failed = false;
    const bool complete = writeExport(format, indexes, progress, [&](const std::string& piece) {
        failed = !file.write(piece, result.error);
        return !failed;
    });
    if (!complete) {
        result.ok = false;
        result.stopped = !failed;
        if (!failed)
            result.error = "Exporting was stopped.";
        return result;
    }
    // Reached only when every piece was written; a stopped or failed export returns above without
    // a commit.
    result.ok = file.commit(result.error);
    return result;
}

// A failed import may still have added contacts, so the error comes first and their number after
// it. Left-out values and problems follow in either case, each on a line of its own.
wxString importSummary(const ImportResult& r)
{
    wxString text;
    if (!r.ok) {
        text = r.error;
        if (r.added > 0)
            text += wxString::Format("\n%lld contacts read before that were added.", r.added);
    } else {
        text = r.added == 1 ? wxString("1 contact was added.") : wxString::Format("%lld contacts were added.", r.added);
        if (r.stopped)
            text += " The import was stopped; the rest of the file was not read.";
    }
    if (r.leftOut == 1)
        text += "\n1 value had no place in a contact and was left out.";
    else if (r.leftOut > 1)
        text += wxString::Format("\n%lld values had no place in a contact and were left out.", r.leftOut);
    for (const wxString& p : r.problems)
        text += "\n" + p;
    if (r.moreProblems)
        text += wxString::Format("\n(%lld more problems.)", r.moreProblems);
    return text;
}

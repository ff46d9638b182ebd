#include "contactfile.h"

#include "detailsblock.h"
#include "safefile.h"
#include "text.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int recordFields = 16;
constexpr long long readProgressThreshold = 100;
constexpr long long writeProgressThreshold = 1000;

// Where each text field of a record sits among its 16 fields.
constexpr int textFieldPosition[Person::FieldCount] = {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14};

// Hands out the "|"-terminated fields of the content; past its end every
// field is empty. Fields are short, so rather than search for each "|" the
// reader finds all of them in sixteen bytes at once and hands them out one
// by one.
class FieldReader {
public:
    explicit FieldReader(std::string_view content)
        : p_(content.data()), end_(content.data() + content.size()), block_(p_)
    {
        load();
    }

    std::string_view next()
    {
        if (p_ == end_)
            return {};
        while (bars_ == 0 && end_ - block_ > blockSize) {
            block_ += blockSize;
            load();
        }
        const char* stop = bars_ ? block_ + __builtin_ctz(bars_) : end_;
        bars_ &= bars_ - 1;
        const std::string_view field(p_, static_cast<size_t>(stop - p_));
        p_ = stop == end_ ? end_ : stop + 1;
        return field;
    }

    bool atEnd() const { return p_ == end_; }
    // The content not yet handed out.
    std::string_view rest() const { return {p_, static_cast<size_t>(end_ - p_)}; }

private:
    static constexpr int blockSize = 16;

    // Marks the "|" bytes of the block at block_ (only those before end_).
    void load()
    {
        const size_t left = static_cast<size_t>(end_ - block_);
        if (left >= blockSize) {
#ifdef __SSE2__
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
            bars_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('|'))));
            return;
#endif
        }
        bars_ = 0;
        for (size_t i = 0; i < std::min<size_t>(left, blockSize); ++i)
            if (block_[i] == '|')
                bars_ |= 1u << i;
    }

    const char* p_;
    const char* end_;
    const char* block_; // the sixteen bytes whose "|" are in bars_
    unsigned bars_ = 0; // bit i: a "|" at block_[i] not yet handed out
};

// A number as strtol reads it: leading white space, a sign, decimal digits up
// to the first other character; no digits read as 0. Values beyond the range
// of int are held at its nearest end.
int readInt(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

char* putInt(char* out, int value)
{
    out = std::to_chars(out, out + 11, value).ptr;
    *out++ = '|';
    return out;
}

// A line break is written as LF alone.
char* putText(char* out, std::string_view text)
{
    if (text.find('\r') != std::string_view::npos)
        out = copyJoiningCrLf(text, out);
    else if (!text.empty())
        out = static_cast<char*>(std::memcpy(out, text.data(), text.size())) + text.size();
    *out++ = '|';
    return out;
}

// Room the record text form of a contact can take: its text, 16 separators
// and five numbers of at most 11 characters.
size_t maxRecordSize(const Person& p) { return p.textSize() + 16 + 5 * 11; }

char* putRecord(char* out, const Person& p)
{
    for (int f = Person::Fname; f <= Person::Web; ++f)
        out = putText(out, p.text(static_cast<Person::Field>(f)));
    out = putInt(out, p.birthdayBool ? 1 : 0);
    out = putInt(out, p.bdDay);
    out = putInt(out, p.bdMonth);
    out = putInt(out, p.bdYear);
    for (int f = Person::Address; f <= Person::Notes; ++f)
        out = putText(out, p.text(static_cast<Person::Field>(f)));
    return putInt(out, p.icon);
}

// How the text of a file is taken into the store.
enum class Decoding {
    Copy,        // UTF-8 without carriage returns: the bytes as they are
    JoinCrLf,    // UTF-8 with carriage returns: CR LF pairs become LF
    Windows1252, // not UTF-8: the older version's 8-bit text
};

// Fills `person` from the next record of `fields`, putting its text at `out`;
// returns the end of the text written.
char* readRecord(FieldReader& fields, Decoding decoding, char* out, Person& person)
{
    std::string_view raw[recordFields];
    for (auto& field : raw)
        field = fields.next();

    char* const begin = out;
    uint32_t ends[Person::FieldCount];
    for (int f = 0; f < Person::FieldCount; ++f) {
        const std::string_view field = raw[textFieldPosition[f]];
        // A record's text is addressed with 32-bit offsets. A field that could
        // take it past them (only in a file of gigabytes, so no real contact)
        // is left empty rather than wrap the offsets.
        const size_t mostBytes = decoding == Decoding::Windows1252 ? 3 * field.size() : field.size();
        if (mostBytes > UINT32_MAX - static_cast<size_t>(out - begin)) {
            ends[f] = static_cast<uint32_t>(out - begin);
            continue;
        }
        switch (decoding) {
        case Decoding::Copy:
            // Fields past the end of the data are views without data, which
            // memcpy must not be given; copy() takes them.
            out += field.copy(out, field.size());
            break;
        case Decoding::JoinCrLf:
            out = copyJoiningCrLf(field, out);
            break;
        case Decoding::Windows1252:
            out = cp1252ToUtf8(field, out);
            break;
        }
        ends[f] = static_cast<uint32_t>(out - begin);
    }
    person.useStoreText(begin, ends);

    person.birthdayBool = readInt(raw[7]) != 0;
    const int day = readInt(raw[8]), month = readInt(raw[9]), year = readInt(raw[10]);
    const bool date = isStorableDate(day, month, year);
    person.bdDay = date ? day : 0;
    person.bdMonth = date ? month : 0;
    person.bdYear = date ? year : 0;
    person.icon = readInt(raw[15]);
    return out;
}

// The content of a file or clipboard payload: it ends at the first NUL, and a
// UTF-8 byte-order mark that other editors may put first is no part of it.
std::string_view contentOf(std::string_view bytes)
{
    // find() rather than memchr: an empty view may have no data pointer.
    std::string_view content = bytes.substr(0, bytes.find('\0'));
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    return content;
}

Decoding decodingOf(std::string_view content)
{
    return !isValidUtf8(content)                          ? Decoding::Windows1252
           : content.find('\r') != std::string_view::npos ? Decoding::JoinCrLf
                                                          : Decoding::Copy;
}

// Appends the records that follow the header in `fields`: `announced` of
// them, but a damaged header must not make us create contacts the data
// cannot describe: once the data is used up, one more (empty) contact is
// made, as data that is merely short gives, and no more. Returns false when
// the user stopped; the contacts appended so far stay.
bool appendRecords(FieldReader& fields, std::string_view content, Decoding decoding, int announced,
                   ProgressView* progress, const wxString& title)
{
    // Every record takes at least 16 bytes, which bounds the count for the progress and the memory.
    const long long count =
        std::min<long long>(std::max(announced, 0), static_cast<long long>(content.size() / recordFields) + 2);
    auto& records = People.records;
    records.reserve(records.size() + static_cast<size_t>(count));
    // The text of every contact goes into one block, which cannot be larger
    // than the content decoded.
    char* text = People.newTextBlock(decoding == Decoding::Windows1252 ? cp1252Utf8Size(content) : content.size());
    bool pastData = false;
    ProgressLoop loop(progress, title, count, readProgressThreshold);
    for (long long i = 0; i < count; ++i) {
        if (fields.atEnd()) {
            if (pastData)
                break;
            pastData = true;
        }
        text = readRecord(fields, decoding, text, People.newRecord());
        if (loop.done(i))
            return false;
    }
    return true;
}

wxString detailsWarning(const DetailsBlockRead& read)
{
    if (read.newerForm)
        return _("These contacts hold details in a newer form than this version of Dorvane reads. Their names, "
                 "phones and other fields were read, but their details were left out; saving them here removes "
                 "the details.");
    if (read.lost > 0)
        return wxString::Format(wxPLURAL("The details of %d contact were damaged and left out; its name, phones "
                                         "and other fields were read.",
                                         "The details of %d contacts were damaged and left out; their names, "
                                         "phones and other fields were read.",
                                         read.lost),
                                read.lost);
    return wxString();
}

// Gives the whole pages among `begin`..`end` back to the system. For the
// bytes of a file with details, once they are in the store: the photos would
// otherwise be held twice while the file is read.
void giveBackPages(const char* begin, const char* end)
{
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// Appends the records of `content` after its `leadingFields` header fields
// (read up to `recordsAt`), then their details. The records are read only up
// to the details block, and their charset is decided on them alone: the
// block is always UTF-8. `ownBytes`: the content is a buffer of the caller's
// that is not read again, whose pages may be given back once read.
bool appendContacts(std::string_view content, size_t recordsAt, int leadingFields, int announced,
                    ProgressView* progress, const wxString& title, wxString* warning, bool ownBytes = false)
{
    const DetailsBlockPlace place = findDetailsBlock(content, leadingFields, announced);
    const std::string_view records = content.substr(0, std::max(place.recordsEnd, recordsAt));
    FieldReader fields(records.substr(recordsAt));
    const size_t first = People.records.size();
    const bool complete = appendRecords(fields, records, decodingOf(records), announced, progress, title);
    std::string_view block = place.block;
    if (block.empty() && complete)
        block = detailsBlockAfterRecords(fields.rest());
    if (block.empty())
        return complete;
    if (ownBytes)
        giveBackPages(content.data(), block.data());
    const DetailsBlockRead read = readDetailsBlock(block, People.records.data() + first, People.records.size() - first,
                                                   ownBytes ? giveBackPages : nullptr);
    // A stopped read leaves out the details of the contacts it did not read; that is no damage.
    if (warning && complete)
        *warning = detailsWarning(read);
    return complete;
}

bool readContactsFrom(std::string_view bytes, ProgressView* progress, wxString* warning, bool ownBytes)
{
    const std::string_view content = contentOf(bytes);
    FieldReader fields(content);
    const int sort = readInt(fields.next());
    const int ascending = readInt(fields.next());
    const int announced = readInt(fields.next());

    People_clear();
    People_setSort(sort);
    People_setAsc(ascending != 0);
    return appendContacts(content, content.size() - fields.rest().size(), 3, announced, progress, _("Opening file..."),
                          warning, ownBytes);
}

} // namespace

bool readContacts(std::string_view bytes, ProgressView* progress, wxString* warning)
{
    return readContactsFrom(bytes, progress, warning, false);
}

bool pasteContacts(std::string_view payload, ProgressView* progress, wxString* warning)
{
    const std::string_view content = contentOf(payload);
    FieldReader fields(content);
    const int announced = readInt(fields.next());
    return appendContacts(content, content.size() - fields.rest().size(), 1, announced, progress, _("Pasting..."),
                          warning);
}

std::string copyContacts(const std::vector<int>& indexes)
{
    const auto& records = People.records;
    size_t room = 12;
    for (int i : indexes)
        room += maxRecordSize(*records[static_cast<size_t>(i)]);
    std::string out(room, '\0');
    char* end = putInt(out.data(), static_cast<int>(indexes.size()));
    bool details = false;
    for (int i : indexes) {
        const Person& p = *records[static_cast<size_t>(i)];
        end = putRecord(end, p);
        details = details || p.details();
    }
    out.resize(static_cast<size_t>(end - out.data()));
    if (details)
        appendDetailsBlock(out, records, indexes);
    return out;
}

void appendRecord(std::string& out, const Person& person)
{
    const size_t at = out.size();
    out.resize(at + maxRecordSize(person));
    out.resize(static_cast<size_t>(putRecord(out.data() + at, person) - out.data()));
}

void appendHeader(std::string& out, int count)
{
    char header[3 * 12];
    char* end = putInt(header, People_getSort());
    end = putInt(end, People_getAsc() ? 1 : 0);
    end = putInt(end, count);
    out.append(header, static_cast<size_t>(end - header));
}

bool writeContacts(std::string& out, ProgressView* progress)
{
    const auto& records = People.records;
    const long long n = static_cast<long long>(records.size());
    size_t room = 3 * 12;
    for (const Person* p : records)
        room += maxRecordSize(*p);
    out.resize(room);
    char* end = out.data();
    end = putInt(end, People_getSort());
    end = putInt(end, People_getAsc() ? 1 : 0);
    end = putInt(end, static_cast<int>(n));

    ProgressLoop loop(progress, _("Saving file..."), n, writeProgressThreshold);
    // After a sort the records lie in memory in another order than they are
    // written, and each record visited would be a wait for memory: the
    // records and texts a few places ahead are asked for early, the records
    // first, so that their texts can be found.
    const size_t recordsAhead = 16, textsAhead = 8;
    bool complete = true, details = false;
    for (long long i = 0; i < n && complete; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (at + recordsAhead < records.size())
            __builtin_prefetch(records[at + recordsAhead]);
        if (at + textsAhead < records.size()) {
            const Person& ahead = *records[at + textsAhead];
            const char* text = ahead.text(Person::Fname).data();
            for (size_t b = 0; text && b < ahead.textSize(); b += 64)
                __builtin_prefetch(text + b);
        }
        end = putRecord(end, *records[at]);
        details = details || records[at]->details();
        complete = !loop.done(i);
    }
    out.resize(static_cast<size_t>(end - out.data()));
    if (complete && details)
        appendDetailsBlock(out, records);
    return complete;
}

FileResult loadContactFile(const wxString& path, ProgressView* progress)
{
    FileResult result;
    FileBytes bytes;
    if (!readFileUntilNul(path, bytes, result.error, result.missing, &result.identity)) {
        result.ok = false;
        return result;
    }
    result.stopped = !readContactsFrom(bytes.view(), progress, &result.warning, true);
    return result;
}

FileResult saveContactFile(const wxString& path, ProgressView* progress)
{
    FileResult result;
    try {
        std::string text;
        if (!writeContacts(text, progress)) {
            result.ok = false;
            result.stopped = true;
            result.error = _("Saving was stopped.");
            return result;
        }
        result.ok = writeFileAtomically(path, text, result.error, &result.identity);
    } catch (const std::bad_alloc&) {
        result.ok = false;
        result.error = wxSysErrorMsgStr(ENOMEM);
    }
    return result;
}

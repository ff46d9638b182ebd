#include "exchange.h"

#include "charset.h"
#include "detailsblock.h"
#include "csvfile.h"
#include "safefile.h"
#include "text.h"
#include "vcard.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long long importProgressThreshold = 100;
constexpr long long exportProgressThreshold = 1000;
// The start of a file that tells its kind.
constexpr size_t headSize = 65536;
constexpr size_t pieceSize = size_t(1) << 20;
// Pieces of cards read on threads: small, so that those in hand at once cost little memory.
constexpr size_t cardPieceSize = size_t(1) << 18;

// What the start of a file says of it: its kind, and how its text is written.
struct Opening {
    ExchangeKind kind = ExchangeKind::Unknown;
    WideForm wide = WideForm::None;
    size_t mark = 0; // bytes of a byte-order mark
};

ExchangeKind kindOfText(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return ExchangeKind::Unknown;
    const std::string_view body = text.substr(start);
    if (startsWithNoCase(body, "BEGIN:VCARD"))
        return ExchangeKind::VCard;

    // Our contact files begin with three numbers, each ended by "|".
    size_t i = 0;
    int numbers = 0;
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
    const std::string_view head = body.substr(0, headSize);
    if (hasKnownCsvHeader(head))
        return ExchangeKind::Csv;

    // A card after some lines of other text.
    if (countCards(head) > 0)
        return ExchangeKind::VCard;

    // CSV: a first row of text with a separator, and no binary bytes.
    const std::string_view firstRow = head.substr(0, head.find_first_of("\r\n"));
    if (firstRow.find_first_of(",;\t") == std::string_view::npos)
        return ExchangeKind::Unknown;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return ExchangeKind::Unknown;
    }
    return ExchangeKind::Csv;
}

Opening openingOf(std::string_view head)
{
    Opening o;
    o.wide = wideFormOf(head, o.mark);
    if (o.wide != WideForm::None) {
        // Only whole units of the start: a character cut at its end is no part of the kind.
        std::string_view units = head.substr(o.mark);
        units = units.substr(0, units.size() / 4 * 4);
        o.kind = kindOfText(wideToUtf8(units, o.wide));
        return o;
    }
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        o.mark = 3;
    o.kind = kindOfText(head.substr(o.mark));
    return o;
}

// The whole content as UTF-8 or 8-bit text, without its mark.
std::string_view textOf(std::string_view bytes, const Opening& o, std::string& converted)
{
    if (o.wide == WideForm::None)
        return bytes.substr(std::min(o.mark, bytes.size()));
    converted = wideToUtf8(bytes.substr(std::min(o.mark, bytes.size())), o.wide);
    return converted;
}

// `work(args...)` on a thread of its own; where no thread can be had (too
// little memory for its stack), here when its result is asked for.
template <class Work, class... Args> auto onThread(Work work, const Args&... args)
{
    try {
        return std::async(std::launch::async, work, args...);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work, args...);
    }
}

// How many pieces of work are in hand at once; a few threads make the most
// of a machine's cores, more only hold more memory.
size_t threadsAtOnce()
{
    static const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return threads;
}

// A contact read on another thread, its fields end to end in the text of
// its piece, so that the store takes it in one copy.
struct PackedContact {
    uint32_t ends[Person::FieldCount];
    bool birthday;
    int day, month, year, icon;
    ContactDetailsPtr details;
};

// Appends contacts to the store, their text in blocks that the store keeps.
class StoreAppender {
public:
    // `expected`: about how much text is coming, so that a small file takes a small block.
    explicit StoreAppender(size_t expected) : blockSize_(std::clamp<size_t>(expected, 4096, size_t(1) << 20)) {}

    void append(const ContactDraft& d)
    {
        size_t need = 0;
        for (const std::string& t : d.text)
            need += t.size();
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
        Person& p = People.newRecord();
        p.useStoreText(begin, ends);
        p.birthdayBool = d.birthday;
        p.bdDay = d.birthday ? d.day : 0;
        p.bdMonth = d.birthday ? d.month : 0;
        p.bdYear = d.birthday ? d.year : 0;
        p.icon = d.icon;
        if (!d.details.empty())
            p.setDetails(ContactDetailsPtr(new ContactDetails(d.details)));
    }

    // A contact whose fields were laid end to end (see PackedContact).
    void append(const char* text, PackedContact& c)
    {
        const size_t need = c.ends[Person::FieldCount - 1];
        if (need > left_) {
            const size_t size = std::max(need, blockSize_);
            block_ = People.newTextBlock(size);
            left_ = size;
        }
        std::memcpy(block_, text, need);
        Person& p = People.newRecord();
        p.useStoreText(block_, c.ends);
        block_ += need;
        left_ -= need;
        p.birthdayBool = c.birthday;
        p.bdDay = c.birthday ? c.day : 0;
        p.bdMonth = c.birthday ? c.month : 0;
        p.bdYear = c.birthday ? c.year : 0;
        p.icon = c.icon;
        p.setDetails(std::move(c.details));
    }

private:
    size_t blockSize_;
    char* block_ = nullptr;
    size_t left_ = 0;
};

// One import: the contacts that the readers give go to the store inside
// one progress loop, which the user may stop between contacts.
class Importer {
public:
    Importer(ProgressView* progress, size_t expectedText) : progress_(progress), appender_(expectedText) {}

    // Reads the cards that `feed` gives the reader, piece by piece; `cards`
    // is their count (or an estimate) for the progress.
    template <class Feed> void cards(long long cards, Feed feed)
    {
        ProgressLoop loop(progress_, _("Importing contacts..."), cards, importProgressThreshold);
        VCardReader reader(log_, [&](ContactDraft& d) { return take(d, loop, cards); });
        auto takeRead = [&](const std::string& text, std::vector<PackedContact>& contacts, const ImportLog& log) {
            return this->takeRead(text, contacts, log, loop, cards);
        };
        if (feed(reader, takeRead))
            reader.finish();
    }

    // Contacts that a reader of their own read from a piece, with what it counted.
    bool takeRead(const std::string& text, std::vector<PackedContact>& contacts, const ImportLog& log,
                  ProgressLoop& loop, long long count)
    {
        log_.leftOut += log.leftOut;
        log_.keptInNotes += log.keptInNotes;
        log_.details += log.details;
        const char* at = text.data();
        for (PackedContact& c : contacts) {
            appender_.append(at, c);
            at += c.ends[Person::FieldCount - 1];
            stopped_ = loop.done(std::min(added_++, std::max<long long>(count - 1, 0)));
            if (stopped_)
                return false;
        }
        return true;
    }

    void rows(std::string_view text)
    {
        CsvReader csv(text, log_);
        const long long rows = csv.rows();
        ProgressLoop loop(progress_, _("Importing contacts..."), rows, importProgressThreshold);
        csv.read([&](ContactDraft& d) { return take(d, loop, rows); });
    }

    ImportResult result() const
    {
        ImportResult r;
        r.added = added_;
        r.details = log_.details;
        r.stopped = stopped_;
        r.leftOut = log_.leftOut;
        r.keptInNotes = log_.keptInNotes;
        for (const std::string& p : log_.problems)
            r.problems.push_back(wxString::FromUTF8(p.data(), p.size()));
        for (const std::string& a : log_.assumptions)
            r.assumptions.push_back(wxString::FromUTF8(a.data(), a.size()));
        r.moreProblems = log_.moreProblems;
        if (added_ == 0 && !log_.problems.empty()) {
            r.ok = false;
            r.error = _("The file holds no contact that could be read.");
        }
        return r;
    }

private:
    bool take(const ContactDraft& d, ProgressLoop& loop, long long count)
    {
        appender_.append(d);
        // An estimated count may fall short; the progress then stays near its end.
        stopped_ = loop.done(std::min(added_++, std::max<long long>(count - 1, 0)));
        return !stopped_;
    }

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
    return failure(kind == ExchangeKind::ContactFile ? _("This is a Dorvane contact file; open it with Open.")
                                                     : _("This file is neither a vCard file nor a CSV file."));
}

// Imports a whole content whose start said `o`.
ImportResult importWhole(std::string_view bytes, const Opening& o, ProgressView* progress)
{
    if (o.kind != ExchangeKind::VCard && o.kind != ExchangeKind::Csv)
        return wrongKind(o.kind);
    std::string converted;
    const std::string_view text = textOf(bytes, o, converted);
    Importer importer(progress, text.size());
    if (o.kind == ExchangeKind::VCard)
        importer.cards(progress ? countCards(text) : 0,
                       [&](VCardReader& reader, auto) { return reader.feed(text); });
    else
        importer.rows(text);
    return importer.result();
}

// Reads the pieces of a large file on threads of their own, a reader each,
// while the contacts read go to the store here in the file's order. Where
// a piece's reader met anything to tell, or a card that goes on past the
// piece, the one reader of the file reads from that piece on, so that what
// is told and read is what it would be without threads.
template <class TakeRead> class PieceReaders {
public:
    PieceReaders(VCardReader& reader, TakeRead& takeRead) : reader_(reader), takeRead_(takeRead) {}

    bool feed(std::string text)
    {
        if (alone_)
            return reader_.feed(text);
        auto piece = std::make_shared<Piece>();
        piece->text = std::move(text);
        ahead_.push_back(onThread(read, piece));
        return ahead_.size() < threadsAtOnce() || takeNext();
    }

    bool finish()
    {
        while (!ahead_.empty())
            if (!takeNext())
                return false;
        return true;
    }

    ~PieceReaders()
    {
        // Pieces still being read when the reading stopped are waited for.
        for (auto& f : ahead_)
            if (f.valid())
                f.wait();
    }

private:
    struct Piece {
        std::string text;
        ImportLog log;
        std::string fields; // the contacts' fields, end to end
        std::vector<PackedContact> contacts;
        long long lines = 0;
        bool clean = false;
    };

    static std::shared_ptr<Piece> read(std::shared_ptr<Piece> piece)
    {
        piece->fields.reserve(piece->text.size() / 2);
        VCardReader reader(piece->log, [&](ContactDraft& d) {
            PackedContact c;
            const size_t start = piece->fields.size();
            for (int f = 0; f < Person::FieldCount; ++f) {
                piece->fields += d.text[f];
                c.ends[f] = static_cast<uint32_t>(piece->fields.size() - start);
            }
            c.birthday = d.birthday;
            c.day = d.day;
            c.month = d.month;
            c.year = d.year;
            c.icon = d.icon;
            if (!d.details.empty())
                c.details = ContactDetailsPtr(new ContactDetails(std::move(d.details)));
            piece->contacts.push_back(std::move(c));
            return true;
        });
        reader.feed(piece->text);
        piece->lines = reader.lines();
        piece->clean = reader.clean();
        return piece;
    }

    bool takeNext()
    {
        const std::shared_ptr<Piece> piece = ahead_.front().get();
        ahead_.pop_front();
        if (!alone_ && piece->clean) {
            line_ += piece->lines;
            return takeRead_(piece->fields, piece->contacts, piece->log);
        }
        if (!alone_)
            reader_.startAtLine(line_);
        alone_ = true;
        return reader_.feed(piece->text);
    }

    VCardReader& reader_;
    TakeRead& takeRead_;
    std::deque<std::future<std::shared_ptr<Piece>>> ahead_;
    long long line_ = 0;
    bool alone_ = false;
};

// A file read piece by piece.
class FileReader {
public:
    // Only a regular file is opened (see openFileForReading).
    explicit FileReader(const wxString& path)
    {
        bool missing = false;
        fd_ = openFileForReading(path, error, missing);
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
    // The file's size; 0 when unknown.
    size_t size() const
    {
        struct stat st;
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    }

    wxString error;

private:
    int fd_;
};

} // namespace

ExchangeKind kindOfContent(std::string_view bytes) { return openingOf(bytes.substr(0, headSize)).kind; }

bool kindOfFile(const wxString& path, ExchangeKind& kind, wxString& error)
{
    FileReader file(path);
    std::string head;
    while (file.ok() && head.size() < headSize && file.read(head, headSize - head.size()))
        ;
    error = file.error;
    kind = kindOfContent(head);
    return file.ok();
}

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

ImportResult importContacts(std::string_view bytes, ProgressView* progress)
{
    return importWhole(bytes, openingOf(bytes.substr(0, headSize)), progress);
}

ImportResult importContactFile(const wxString& path, ProgressView* progress)
{
    FileReader file(path);
    if (!file.ok())
        return failure(file.error);
    // The start of the file, read once, tells its kind and its form.
    std::string pending;
    while (pending.size() < headSize && file.read(pending, headSize - pending.size()))
        ;
    if (!file.ok())
        return failure(file.error);
    const Opening o = openingOf(pending);
    if (o.kind != ExchangeKind::VCard || o.wide != WideForm::None) {
        // CSV files are read whole: their separator, charset and dates are
        // the whole file's; and so are files of 16 or 32-bit characters.
        if (o.kind == ExchangeKind::VCard || o.kind == ExchangeKind::Csv)
            while (file.read(pending, pieceSize))
                ;
        return file.ok() ? importWhole(pending, o, progress) : failure(file.error);
    }

    // Cards are read a piece at a time, each ending where a card begins, so
    // that a large file need not be in memory whole. The progress counts
    // the cards of the start, for the whole file in proportion.
    pending.erase(0, o.mark);
    long long cards = 0;
    if (progress) {
        const long long inHead = countCards(pending);
        const size_t size = file.size();
        cards = pending.size() + o.mark >= size || pending.empty()
                    ? inHead
                    : static_cast<long long>(static_cast<double>(inHead) * static_cast<double>(size) /
                                             static_cast<double>(pending.size() + o.mark));
    }
    Importer importer(progress, pieceSize);
    importer.cards(cards, [&](VCardReader& reader, auto takeRead) {
        PieceReaders pieces(reader, takeRead);
        for (bool more = true; more;) {
            more = file.read(pending, cardPieceSize);
            const size_t end = more ? vcardPieceEnd(pending) : pending.size();
            if (end > 0) {
                if (!pieces.feed(pending.substr(0, end)))
                    return false;
                pending.erase(0, end);
            }
        }
        return pieces.finish();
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

// Writes the contacts at `indexes` (all when empty) by `write(out,
// person)`, runs of them on threads of their own, the text through `flush`
// in their order.
template <class Write, class Flush>
bool writeOnThreads(Write write, const std::vector<int>& indexes, long long n, ProgressLoop& loop, Flush& flush)
{
    constexpr long long run = 2048;
    const auto& records = People.records;
    auto runOf = [&records, &indexes, write](long long from, long long to) {
        std::string out;
        out.reserve(static_cast<size_t>(to - from) * 512);
        for (long long i = from; i < to; ++i)
            write(out, *records[indexes.empty() ? static_cast<size_t>(i)
                                                : static_cast<size_t>(indexes[static_cast<size_t>(i)])]);
        return out;
    };
    std::deque<std::future<std::string>> ahead;
    long long next = 0;
    for (long long done = 0; done < n;) {
        for (; next < n && ahead.size() < threadsAtOnce(); next = std::min(n, next + run))
            ahead.push_back(onThread(runOf, next, std::min(n, next + run)));
        const std::string piece = ahead.front().get();
        ahead.pop_front();
        if (!flush(piece))
            return false;
        for (const long long to = std::min(n, done + run); done < to; ++done)
            if (loop.done(done))
                return false;
    }
    return true;
}

// Writes the contacts at `indexes` (all when empty) in `format` through
// `flush`, which takes the text a piece at a time. False when the user
// stopped or `flush` failed.
template <class Flush>
bool writeExport(ExportFormat format, const std::vector<int>& indexes, ProgressView* progress, Flush flush)
{
    const auto& records = People.records;
    const long long n =
        indexes.empty() ? static_cast<long long>(records.size()) : static_cast<long long>(indexes.size());
    std::string out;
    ProgressLoop loop(progress, _("Exporting contacts..."), n, exportProgressThreshold);
    if (format == ExportFormat::VCard3 || format == ExportFormat::VCard4) {
        const int version = format == ExportFormat::VCard4 ? 4 : 3;
        return writeOnThreads([version](std::string& to, const Person& p) { appendVCard(to, p, version); },
                              indexes, n, loop, flush) &&
               flush(out);
    }
    if (format == ExportFormat::ContactFile) {
        // Our own files come from the contact file's own writer, a piece at a time.
        appendHeader(out, static_cast<int>(n));
        if (!flush(out) ||
            !writeOnThreads([](std::string& to, const Person& p) { appendRecord(to, p); }, indexes, n, loop, flush))
            return false;
        // The details follow the last record, as in files saved from the window.
        out.clear();
        appendDetailsBlock(out, records, indexes);
        return flush(out);
    }
    appendCsvHeader(out);
    for (long long i = 0; i < n; ++i) {
        appendCsvRow(out, *records[indexes.empty() ? static_cast<size_t>(i)
                                                   : static_cast<size_t>(indexes[static_cast<size_t>(i)])]);
        if (out.size() >= pieceSize) {
            if (!flush(out))
                return false;
            out.clear();
        }
        if (loop.done(i))
            return false;
    }
    return flush(out);
}

} // namespace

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
    bool failed = false;
    const bool complete = writeExport(format, indexes, progress, [&](const std::string& piece) {
        failed = !file.write(piece, result.error);
        return !failed;
    });
    if (!complete) {
        result.ok = false;
        result.stopped = !failed;
        if (!failed)
            result.error = _("Exporting was stopped.");
        return result;
    }
    result.ok = file.commit(result.error);
    return result;
}

wxString importSummary(const ImportResult& r)
{
    wxString text;
    if (!r.ok) {
        text = r.error;
        if (r.added > 0)
            text += "\n" + wxString::Format(wxPLURAL("%lld contacts read before that were added.",
                                                     "%lld contacts read before that were added.", r.added),
                                            r.added);
    } else {
        text = wxString::Format(wxPLURAL("%lld contact was added.", "%lld contacts were added.", r.added), r.added);
        if (r.details > 0)
            text += "\n" + wxString::Format(_("Details beyond the fields: %lld."), r.details);
        if (r.stopped)
            text += " " + _("The import was stopped; the rest of the file was not read.");
    }
    const long long dropped = r.leftOut - r.keptInNotes;
    if (r.keptInNotes > 0)
        text += "\n" + wxString::Format(wxPLURAL("%lld value had no place in a contact and was kept in the notes.",
                                                 "%lld values had no place in a contact and were kept in the notes.",
                                                 r.keptInNotes),
                                        r.keptInNotes);
    if (dropped > 0)
        text += "\n" + wxString::Format(wxPLURAL("%lld value had no place in a contact and was left out.",
                                                 "%lld values had no place in a contact and were left out.", dropped),
                                        dropped);
    for (const wxString& a : r.assumptions)
        text += "\n" + a;
    for (const wxString& p : r.problems)
        text += "\n" + p;
    if (r.moreProblems)
        text += "\n" + wxString::Format(wxPLURAL("(%lld more problems.)", "(%lld more problems.)", r.moreProblems),
                                        r.moreProblems);
    return text;
}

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

} // namespace

std::string_view textOfContent(std::string_view bytes, std::string& converted)
{
    const bool le = bytes.substr(0, 2) == "\xFF\xFE", be = bytes.substr(0, 2) == "\xFE\xFF";
    if (le || be) {
        wxMBConvUTF16LE fromLe;
        wxMBConvUTF16BE fromBe;
        wxMBConv& conv = le ? static_cast<wxMBConv&>(fromLe) : fromBe;
        const size_t units = (bytes.size() - 2) / 2 * 2;
        const wxWCharBuffer wide = conv.cMB2WC(bytes.data() + 2, units, nullptr);
        converted = wide.data() ? wxToUtf8(wxString(wide.data(), wide.length())) : std::string();
        return converted;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes;
}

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
    if (firstRow.find_first_of(",;\t") == std::string_view::npos)
        return ExchangeKind::Unknown;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return ExchangeKind::Unknown;
    }
    return ExchangeKind::Csv;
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

namespace {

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
        auto* p = new Person;
        p->useStoreText(begin, ends);
        p->birthdayBool = d.birthday;
        p->bdDay = d.birthday ? d.day : 0;
        p->bdMonth = d.birthday ? d.month : 0;
        p->bdYear = d.birthday ? d.year : 0;
        p->icon = d.icon;
        People.records.push_back(p);
    }

private:
    size_t blockSize_;
    char* block_ = nullptr;
    size_t left_ = 0;
};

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
            stopped_ = loop.done(added_++);
            return !stopped_;
        });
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

    void add(std::string_view piece)
    {
        static const char begin[] = "begin:vcard";
        for (const char c : piece) {
            if (c == '\n')
                matched = 0;
            else if (matched >= 0 && lowerAscii(c) == begin[matched])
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
    while (file.ok() && head.size() < 65536 && file.read(head, 65536 - head.size()))
        ;
    error = file.error;
    kind = kindOfContent(head);
    return file.ok();
}

ImportResult importContacts(std::string_view bytes, ProgressView* progress)
{
    std::string converted;
    const std::string_view text = textOfContent(bytes, converted);
    const ExchangeKind kind = kindOfContent(bytes);
    Importer importer(progress, text.size());
    if (kind == ExchangeKind::VCard) {
        importer.cards(progress ? countCards(text) : 0, [&](VCardReader& reader) { return reader.feed(text); });
    } else if (kind == ExchangeKind::Csv) {
        std::vector<ContactDraft> drafts;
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
        std::string piece = head;
        do {
            counter.add(piece);
            piece.clear();
        } while (file.read(piece, pieceSize));
        cards = counter.cards;
        if (!file.ok() || !file.rewind())
            return failure(file.ok() ? wxSysErrorMsgStr(static_cast<unsigned long>(errno)) : file.error);
    }
    std::string pending = std::move(head);
    Importer importer(progress, size_t(1) << 20);
    importer.cards(cards, [&](VCardReader& reader) {
        if (progress)
            pending.clear(); // the file is read again from its start
        bool markChecked = false;
        for (;;) {
            const bool more = file.read(pending, pieceSize);
            // A byte-order mark is no part of the first card.
            if (!markChecked && (pending.size() >= 3 || !more)) {
                if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0)
                    pending.erase(0, 3);
                markChecked = true;
            }
            const size_t end = more ? vcardPieceEnd(pending) : pending.size();
            if (end > 0) {
                if (!reader.feed(std::string_view(pending).substr(0, end)))
                    return false;
                pending.erase(0, end);
            }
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
    const long long n =
        indexes.empty() ? static_cast<long long>(records.size()) : static_cast<long long>(indexes.size());
    std::string out;
    if (format == ExportFormat::Csv)
        appendCsvHeader(out);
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
            result.error = "Exporting was stopped.";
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

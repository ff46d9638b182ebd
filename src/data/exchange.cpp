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
constexpr size_t keptProblems = 8;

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
    bool bar = false;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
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

bool readWholeFile(const wxString& path, std::string& out, wxString& error)
{
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = wxSysErrorMsgStr(EISDIR);
        return false;
    }
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            error = wxSysErrorMsgStr(static_cast<unsigned long>(errno));
            ::close(fd);
            return false;
        }
        if (r == 0)
            break;
        out.append(buffer, static_cast<size_t>(r));
    }
    ::close(fd);
    return true;
}

} // namespace

void ImportLog::problem(std::string text)
{
    if (problems.size() < keptProblems)
        problems.push_back(std::move(text));
    else
        ++moreProblems;
}

void placePhones(std::vector<TypedValue> phones, ContactDraft& d, ImportLog& log)
{
    std::stable_sort(phones.begin(), phones.end(), [](const TypedValue& a, const TypedValue& b) {
        return (a.types & TypePref) > (b.types & TypePref);
    });
    std::vector<bool> used(phones.size());
    auto place = [&](Person::Field field, auto wanted) {
        for (size_t i = 0; i < phones.size() && d.text[field].empty(); ++i)
            if (!used[i] && wanted(phones[i].types)) {
                d.text[field] = phones[i].text;
                used[i] = true;
            }
    };
    auto callable = [](unsigned t) { return !(t & (TypeFax | TypePager)); };
    place(Person::Cphone, [&](unsigned t) { return (t & TypeCell) && callable(t); });
    place(Person::Hphone, [&](unsigned t) { return (t & TypeHome) && callable(t); });
    place(Person::Hphone, callable);
    place(Person::Cphone, callable);
    log.leftOut += std::count(used.begin(), used.end(), false);
}

void placeMails(std::vector<TypedValue> mails, ContactDraft& d, ImportLog& log)
{
    std::stable_sort(mails.begin(), mails.end(), [](const TypedValue& a, const TypedValue& b) {
        return (a.types & TypePref) > (b.types & TypePref);
    });
    std::vector<bool> used(mails.size());
    for (size_t i = 0; i < mails.size() && d.text[Person::Amail].empty(); ++i)
        if (mails[i].types & TypeAlternate) {
            d.text[Person::Amail] = mails[i].text;
            used[i] = true;
        }
    for (size_t i = 0; i < mails.size(); ++i) {
        if (used[i])
            continue;
        if (d.text[Person::Mail].empty())
            d.text[Person::Mail] = mails[i].text;
        else if (d.text[Person::Amail].empty())
            d.text[Person::Amail] = mails[i].text;
        else
            continue;
        used[i] = true;
    }
    log.leftOut += std::count(used.begin(), used.end(), false);
}

bool finishDraft(ContactDraft& d, std::string_view fullName, std::string_view fallbackName, ImportLog& log)
{
    bool bar = false;
    for (std::string& t : d.text)
        bar |= cleanText(t);
    if (bar && log.problems.end() == std::find_if(log.problems.begin(), log.problems.end(), [](const std::string& p) {
                   return p.find("character |") != std::string::npos;
               }))
        log.problem("Some values held the character |, which contact files cannot keep; it became \xC2\xA6.");

    std::string& first = d.text[Person::Fname];
    std::string& last = d.text[Person::Lname];
    bool any = d.birthday || d.icon != -1;
    for (const std::string& t : d.text)
        any |= !t.empty();
    std::string full(trim(fullName));
    cleanText(full);
    if (!any && full.empty() && trim(fallbackName).empty())
        return false;

    // A contact without a first name would be taken for one marked for
    // removal and dropped at the next removal; give it one from what the
    // file has.
    if (first.empty()) {
        if (last.empty() && full.find(' ') != std::string::npos) {
            const size_t space = full.rfind(' ');
            first = std::string(trim(std::string_view(full).substr(0, space)));
            last = full.substr(space + 1);
        } else {
            std::string_view candidate = full;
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
                first.swap(last);
            } else if (!trim(fallbackName).empty()) {
                first = std::string(trim(fallbackName));
                cleanText(first);
            } else {
                for (Person::Field f : {Person::Mail, Person::Amail, Person::Cphone, Person::Hphone, Person::Web})
                    if (!d.text[f].empty()) {
                        first = d.text[f];
                        break;
                    }
                if (first.empty())
                    first = "(no name)";
            }
        }
    }
    return true;
}

int categoryFromName(std::string_view name)
{
    name = trim(name);
    for (int i = 0; i < 5; ++i) {
        const std::string_view known = categoryNames[i];
        if (equalsNoCase(name, known) ||
            (name.size() == known.size() + 1 && startsWithNoCase(name, known) && lower(name.back()) == 's' && i != 4))
            return i;
    }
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

std::string categoryName(int icon)
{
    if (icon == -1)
        return {};
    if (icon >= 0 && icon < 5)
        return categoryNames[icon];
    return std::to_string(icon);
}

bool parseBirthday(std::string_view text, int& day, int& month, int& year)
{
    text = trim(text);
    const size_t t = text.find_first_of("Tt");
    if (t != std::string_view::npos)
        text = text.substr(0, t);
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
        if (!digits(text.substr(4, 2), m) || !digits(text.substr(6, 2), d))
            return false;
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        if (!digits(text.substr(0, 4), y) || !digits(text.substr(5, 2), m) || !digits(text.substr(8, 2), d))
            return false;
    } else {
        // 3/7/1980 (month first, as the exports that use "/" write it) or 7.3.1980.
        const char sep = text.find('/') != std::string_view::npos ? '/' : '.';
        const size_t a = text.find(sep), b = a == std::string_view::npos ? a : text.find(sep, a + 1);
        if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos)
            return false;
        int first, second;
        if (!digits(text.substr(0, a), first) || !digits(text.substr(a + 1, b - a - 1), second) ||
            !digits(text.substr(b + 1), y) || text.size() - b - 1 != 4)
            return false;
        m = sep == '/' ? first : second;
        d = sep == '/' ? second : first;
    }
    if (yearless || y == 0 || y == yearlessBirthdayYear)
        y = yearlessBirthdayYear;
    if (!isStorableDate(d, m, y))
        return false;
    day = d;
    month = m;
    year = y;
    return true;
}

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

    // A card after some lines of other text.
    const std::string_view head = body.substr(0, 1 << 16);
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

ImportResult importContacts(std::string_view bytes, ProgressView* progress)
{
    ImportResult result;
    std::string converted;
    const std::string_view text = textOfContent(bytes, converted);
    std::vector<ContactDraft> drafts;
    ImportLog log;
    switch (kindOfContent(bytes)) {
    case ExchangeKind::VCard:
        readVCards(text, drafts, log);
        break;
    case ExchangeKind::Csv:
        readCsv(text, drafts, log);
        break;
    case ExchangeKind::ContactFile:
        result.ok = false;
        result.error = "This is a Dorvane contact file; open it with Open.";
        return result;
    case ExchangeKind::Unknown:
        result.ok = false;
        result.error = "This file is neither a vCard file nor a CSV file.";
        return result;
    }
    result.leftOut = log.leftOut;
    for (const std::string& p : log.problems)
        result.problems.push_back(wxString::FromUTF8(p.data(), p.size()));
    result.moreProblems = log.moreProblems;
    if (drafts.empty() && !log.problems.empty()) {
        result.ok = false;
        result.error = "The file holds no contact that could be read.";
        return result;
    }

    // The text of every contact goes into one block that the store keeps.
    size_t size = 0;
    for (const ContactDraft& d : drafts)
        for (const std::string& t : d.text)
            size += t.size();
    char* block = People.newTextBlock(size);
    const long long count = static_cast<long long>(drafts.size());
    ProgressLoop loop(progress, "Importing contacts...", count, importProgressThreshold);
    auto& records = People.records;
    records.reserve(records.size() + drafts.size());
    for (long long i = 0; i < count; ++i) {
        const ContactDraft& d = drafts[static_cast<size_t>(i)];
        uint32_t ends[Person::FieldCount];
        char* const begin = block;
        for (int f = 0; f < Person::FieldCount; ++f) {
            block += d.text[f].copy(block, d.text[f].size());
            ends[f] = static_cast<uint32_t>(block - begin);
        }
        auto* p = new Person;
        p->useStoreText(begin, ends);
        p->birthdayBool = d.birthday;
        p->bdDay = d.birthday ? d.day : 0;
        p->bdMonth = d.birthday ? d.month : 0;
        p->bdYear = d.birthday ? d.year : 0;
        p->icon = d.icon;
        records.push_back(p);
        ++result.added;
        if (loop.done(i)) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

ImportResult importContactFile(const wxString& path, ProgressView* progress)
{
    std::string bytes;
    wxString error;
    if (!readWholeFile(path, bytes, error)) {
        ImportResult result;
        result.ok = false;
        result.error = error;
        return result;
    }
    return importContacts(bytes, progress);
}

bool exportContacts(std::string& out, ExportFormat format, const std::vector<int>& indexes, ProgressView* progress)
{
    if (format == ExportFormat::ContactFile && indexes.empty())
        return writeContacts(out, progress);
    const auto& records = People.records;
    const long long n =
        indexes.empty() ? static_cast<long long>(records.size()) : static_cast<long long>(indexes.size());
    auto person = [&](long long i) -> const Person& {
        return *records[indexes.empty() ? static_cast<size_t>(i)
                                        : static_cast<size_t>(indexes[static_cast<size_t>(i)])];
    };
    out.clear();
    size_t room = 256;
    for (long long i = 0; i < n; ++i)
        room += person(i).textSize() * 11 / 10 + 256;
    out.reserve(room);
    if (format == ExportFormat::Csv)
        appendCsvHeader(out);
    if (format == ExportFormat::ContactFile)
        out += std::to_string(People_getSort()) + "|" + (People_getAsc() ? "1" : "0") + "|" + std::to_string(n) + "|";
    ProgressLoop loop(progress, "Exporting contacts...", n, exportProgressThreshold);
    for (long long i = 0; i < n; ++i) {
        switch (format) {
        case ExportFormat::VCard3:
            appendVCard(out, person(i), 3);
            break;
        case ExportFormat::VCard4:
            appendVCard(out, person(i), 4);
            break;
        case ExportFormat::Csv:
            appendCsvRow(out, person(i));
            break;
        case ExportFormat::ContactFile:
            appendRecord(out, person(i));
            break;
        }
        if (loop.done(i))
            return false;
    }
    return true;
}

FileResult exportContactFile(const wxString& path, ExportFormat format, const std::vector<int>& indexes,
                             ProgressView* progress)
{
    FileResult result;
    std::string text;
    if (!exportContacts(text, format, indexes, progress)) {
        result.ok = false;
        result.stopped = true;
        result.error = "Exporting was stopped.";
        return result;
    }
    result.ok = writeFileAtomically(path, text, result.error);
    return result;
}

wxString importSummary(const ImportResult& r)
{
    wxString text;
    if (!r.ok) {
        text = r.error;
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

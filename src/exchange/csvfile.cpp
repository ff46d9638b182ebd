#include "csvfile.h"

#include "builder.h"
#include "charset.h"
#include "csvcolumns.h"
#include "fields.h"
#include "text.h"

#include <csv.h>
#include <wx/translation.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// A message for the import's summary, in the user's language.
std::string said(const wxString& message) { return std::string(message.utf8_str()); }

struct Column {
    Role role = Role::Unknown;
    std::string group; // "phone1" for the columns of a numbered group
    size_t groupIndex = 0;
    std::string label; // the name as the file writes it, for the notes
};

// "phone1value": a column of group "phone1". Numbered groups carry a
// label column and one or more value columns.
bool groupColumn(const std::string& n, Column& column)
{
    const size_t digit = n.find_first_of("0123456789");
    if (digit == std::string::npos || digit == 0)
        return false;
    const size_t after = n.find_first_not_of("0123456789", digit);
    if (after == std::string::npos)
        return false;
    const std::string kind = n.substr(0, digit), part = n.substr(after);
    column.group = n.substr(0, after);
    if (part == "type" || part == "label") {
        column.role = kind == "phone" || kind == "email" || kind == "website" || kind == "address" ? Role::GroupLabel
                                                                                                   : Role::Ignored;
        return true;
    }
    if (part == "value" && kind == "phone")
        column.role = Role::GroupPhone;
    else if (part == "value" && kind == "email")
        column.role = Role::GroupMail;
    else if (part == "value" && kind == "website")
        column.role = Role::GroupWeb;
    else if (kind == "address" && part == "pobox")
        column.role = Role::GroupPoBox;
    else if (kind == "address" && part == "extendedaddress")
        column.role = Role::GroupExtended;
    else if (kind == "address" && part == "street")
        column.role = Role::GroupStreet;
    else if (kind == "address" && part == "city")
        column.role = Role::GroupCity;
    else if (kind == "address" && part == "region")
        column.role = Role::GroupRegion;
    else if (kind == "address" && part == "postalcode")
        column.role = Role::GroupPostal;
    else if (kind == "address" && part == "country")
        column.role = Role::GroupCountry;
    else if (kind == "address" && part == "formatted")
        column.role = Role::Ignored;
    else
        return false;
    return true;
}

Column columnOf(std::string_view header)
{
    const std::string n = normaliseName(header);
    Column column;
    column.role = knownColumn(n).role;
    if (column.role == Role::Unknown && !groupColumn(n, column))
        column.role = Role::Unknown;
    return column;
}

unsigned char separatorOf(std::string_view text)
{
    size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}
std::vector<std::string> cellValues(const std::string& cell)
{
    std::vector<std::string> values;
    size_t start = 0;
    for (;;) {
        const size_t sep = cell.find(":::", start);
        const std::string_view v = trimBlanks(std::string_view(cell).substr(start, sep - start));
        if (!v.empty())
            values.emplace_back(v);
        if (sep == std::string::npos)
            break;
        start = sep + 3;
    }
    return values;
}
bool isEmptyMark(std::string_view v)
{
    return v == "0/0/00" || v == "0.0.00" || v == "Normal" || v == "Unspecified" || v == "False";
}

// Parts of an address by the role of its column, of the home or work address.
int addressPart(Role role, bool& work)
{
    work = role >= Role::WorkStreet && role <= Role::WorkCountry;
    switch (role) {
    case Role::Street:
    case Role::WorkStreet:
        return StreetAddress;
    case Role::City:
    case Role::WorkCity:
        return Locality;
    case Role::Region:
    case Role::WorkRegion:
        return Region;
    case Role::PostalCode:
    case Role::WorkPostalCode:
        return PostalCode;
    case Role::Country:
    case Role::WorkCountry:
        return CountryName;
    default:
        return -1;
    }
}

} // namespace

struct CsvReader::State {
    State(ImportLog& log) : log(log), builder(log) {}

    ImportLog& log;
    std::string converted;
    std::string_view text;
    unsigned char separator = ',';
    std::vector<Column> header;
    bool haveHeader = false;
    bool knowsAny = false;
    long long rows = 0;
    DateOrder dateOrder = DateOrder::MonthFirst;

    // The first reading: the columns, the rows and what the dates say.
    bool scanning = true;
    bool dayFirstSeen = false, monthFirstSeen = false, ambiguousSeen = false;

    // The second reading: a contact a row.
    ContactBuilder builder;
    ContactDraft draft;
    const Sink* sink = nullptr;
    bool stopped = false;
    std::vector<std::string> row;
    size_t rowUsed = 0;
    long long rowNumber = 0;
    long long raggedRows = 0, firstRagged = 0;

    struct Group {
        std::string label;
        std::vector<std::string> values;
        std::string parts[AddressParts];
        Role kind = Role::Unknown;
    };
    // The address columns of a row: home and work.
    std::string address[2][AddressParts];
    bool hasAddress[2] = {};

    std::vector<Group> groups;   // one for each numbered group of the header
    std::vector<size_t> touched; // the groups this row gave values, in the order of their columns

    // No export of contacts comes near these; a file beyond them is refused
    // at once, before it takes memory that grows with it.
    static constexpr size_t maxField = size_t(16) << 20;
    static constexpr size_t maxColumns = 131072;
    bool refused = false;
    long long line = 1; // of the text being parsed

    // Refuses the file; `newlines` are those of the field read so far,
    // which began that many lines before the one being read.
    void refuse(const wxString& format, size_t newlines)
    {
        refused = stopped = true;
        knowsAny = false;
        log.problem(said(wxString::Format(format, std::to_string(line - static_cast<long long>(newlines)))));
    }
    void refuseField(std::string_view value)
    {
        refuse(_("Line %s holds a field of more than 16 MB, more than any contact needs; the file was not imported."),
               static_cast<size_t>(std::count(value.begin(), value.end(), '\n')));
    }

    void field(std::string_view value)
    {
        if (stopped)
            return;
        if (value.size() > maxField)
            return refuseField(value);
        if (rowUsed == maxColumns)
            return refuse(_("Line %s has more than 131,072 fields, more than any export holds; the file was not "
                            "imported."),
                          static_cast<size_t>(std::count(value.begin(), value.end(), '\n')));
        if (row.size() == rowUsed)
            row.emplace_back();
        // The first reading looks at the header and the birthday columns only.
        if (!scanning || !haveHeader || (rowUsed < header.size() && header[rowUsed].role == Role::Birthday))
            row[rowUsed].assign(value.data(), value.size());
        ++rowUsed;
    }

    void endRow()
    {
        if (stopped)
            return;
        ++rowNumber;
        if (!haveHeader)
            takeHeader();
        else if (scanning)
            scanRow();
        else if (knowsAny)
            takeRow();
        rowUsed = 0;
    }

    void takeHeader()
    {
        haveHeader = true;
        bool birthMonth = false;
        std::unordered_map<std::string, size_t> groupIndex;
        for (size_t i = 0; i < rowUsed; ++i) {
            Column c = columnOf(row[i]);
            c.label = std::string(trim(row[i]));
            if (!c.group.empty()) {
                c.groupIndex = groupIndex.emplace(c.group, groupIndex.size()).first->second;
                c.group.clear();
            }
            birthMonth |= c.role == Role::BirthMonth;
            header.push_back(std::move(c));
        }
        groups.resize(groupIndex.size());
        // Where the birth month has a column of its own, "Birthday" is the day of the month.
        size_t english = 0, other = 0;
        Language dates = Language::None;
        for (size_t i = 0; i < header.size(); ++i) {
            Column& c = header[i];
            if (birthMonth && c.role == Role::Birthday)
                c.role = Role::BirthDay;
            knowsAny |= c.role != Role::Unknown && c.role != Role::Ignored;
            const Language language = knownColumn(normaliseName(row[i])).language;
            english += language == Language::English;
            other += language == Language::Other;
            if (c.role == Role::Birthday && language != Language::None)
                dates = language;
        }
        // The language of the names decides the order of the dates that
        // their values leave open: the birthday column's own, else most names'.
        if (dates == Language::None)
            dates = other > english ? Language::Other : Language::English;
        if (scanning)
            dateOrder = dates == Language::Other ? DateOrder::DayFirst : DateOrder::MonthFirst;
    }

    void scanRow()
    {
        ++rows;
        for (size_t i = 0; i < rowUsed && i < header.size(); ++i) {
            if (header[i].role != Role::Birthday)
                continue;
            // Dates of three numbers with "/" or "-", the year last: a first
            // number above 12 is a day, and so is a second one.
            const std::string_view v = trimBlanks(row[i]);
            const char sep = v.find('/') != std::string_view::npos ? '/' : '-';
            const size_t a = v.find(sep), b = a == std::string_view::npos ? a : v.find(sep, a + 1);
            if (a == 0 || a > 2 || b == std::string_view::npos)
                continue;
            const int first = std::atoi(std::string(v.substr(0, a)).c_str());
            const int second = std::atoi(std::string(v.substr(a + 1, b - a - 1)).c_str());
            if (first > 12 && second <= 12)
                dayFirstSeen = true;
            else if (second > 12 && first <= 12)
                monthFirstSeen = true;
            else if (first > 0 && second > 0 && first <= 12 && second <= 12 && first != second)
                ambiguousSeen = true;
        }
    }

    void decideDates()
    {
        if (dayFirstSeen != monthFirstSeen) {
            dateOrder = dayFirstSeen ? DateOrder::DayFirst : DateOrder::MonthFirst;
            return;
        }
        if (ambiguousSeen || dayFirstSeen)
            log.assumptions.push_back(
                dateOrder == DateOrder::MonthFirst
                    ? said(_("The dates of the file do not tell whether the day or the month comes "
                             "first; they were read month first (12/31/1990)."))
                    : said(_("The dates of the file do not tell whether the day or the month comes "
                             "first; they were read day first (31/12/1990).")));
    }

    void takeRow()
    {
        if (rowUsed != header.size() && raggedRows++ == 0)
            firstRagged = rowNumber;
        builder.reset();
        for (int k = 0; k < 2; ++k) {
            hasAddress[k] = false;
            for (std::string& part : address[k])
                part.clear();
        }
        int birthYear = -1, birthMonth = -1, birthDay = -1;
        for (size_t g : touched)
            groups[g] = Group();
        touched.clear();

        // Each cell is read once: those that the builder keeps whole are moved to it.
        for (size_t i = 0; i < rowUsed; ++i) {
            std::string& cell = row[i];
            if (cell.empty())
                continue;
            static const Column none;
            const Column& col = i < header.size() ? header[i] : none;
            switch (col.role) {
            case Role::Unknown:
                if (!isEmptyMark(cell))
                    builder.leftover(col.label.empty() ? "Column " + std::to_string(i + 1) : col.label, cell);
                break;
            case Role::Ignored:
                break;
            case Role::First:
                builder.given(std::move(cell));
                break;
            case Role::Middle:
                builder.middle(std::move(cell));
                break;
            case Role::Last:
                builder.family(std::move(cell));
                break;
            case Role::FullName:
                builder.fullName(std::move(cell));
                break;
            case Role::Organisation:
                builder.organisation(std::move(cell));
                break;
            case Role::HomePhone:
                builder.phone(TypeHome, std::move(cell), col.label);
                break;
            case Role::CellPhone:
                builder.phone(TypeCell, std::move(cell), col.label);
                break;
            case Role::WorkPhone:
                builder.phone(TypeWork, std::move(cell), col.label);
                break;
            case Role::OtherPhone:
                builder.phone(0, std::move(cell), col.label);
                break;
            case Role::Fax:
                builder.phone(TypeFax, std::move(cell), col.label);
                break;
            case Role::Pager:
                builder.phone(TypePager, std::move(cell), col.label);
                break;
            case Role::Mail:
                builder.mail(TypePref, std::move(cell));
                break;
            case Role::Mail2:
                builder.mail(TypeAlternate, std::move(cell));
                break;
            case Role::OtherMail:
                builder.mail(0, std::move(cell));
                break;
            case Role::Web:
                builder.web(std::move(cell));
                break;
            case Role::Street2:
            case Role::WorkStreet2: {
                const bool work = col.role == Role::WorkStreet2;
                std::string& s = address[work][ExtendedAddress];
                s += (s.empty() ? "" : "\n") + cell;
                hasAddress[work] = true;
                break;
            }
            case Role::Notes:
                builder.note(cell);
                break;
            case Role::Birthday:
                if (!trimBlanks(cell).empty() && !isEmptyMark(cell))
                    builder.birthday(cell, col.label, dateOrder);
                break;
            case Role::BirthYear:
                birthYear = std::atoi(cell.c_str());
                break;
            case Role::BirthMonth:
                birthMonth = std::atoi(cell.c_str());
                break;
            case Role::BirthDay:
                birthDay = std::atoi(cell.c_str());
                break;
            case Role::Category:
                for (std::string part : cellValues(cell)) {
                    // Lists of categories come with ";" or "," between them, and "*" marks a system group.
                    std::replace(part.begin(), part.end(), ';', ',');
                    size_t start = 0;
                    for (;;) {
                        const size_t comma = part.find(',', start);
                        std::string_view name = trimBlanks(std::string_view(part).substr(start, comma - start));
                        if (!name.empty() && name.front() == '*')
                            name = trimBlanks(name.substr(1));
                        builder.category(name);
                        if (comma == std::string::npos)
                            break;
                        start = comma + 1;
                    }
                }
                break;
            default: {
                bool work;
                const int part = addressPart(col.role, work);
                if (part >= 0) {
                    address[work][part] = std::move(cell);
                    hasAddress[work] = true;
                } else {
                    groupCell(col, cell);
                }
            }
            }
        }
        // The home and the work address of the columns; the second lines of the street follow the first.
        for (int k = 0; k < 2; ++k) {
            if (!hasAddress[k])
                continue;
            std::string* parts = builder.address(k ? TypeWork : TypeHome);
            std::move(std::begin(address[k]), std::end(address[k]), parts);
            std::string& street = parts[StreetAddress];
            if (!parts[ExtendedAddress].empty())
                street += (street.empty() ? "" : "\n") + parts[ExtendedAddress];
            parts[ExtendedAddress].clear();
        }

        // Numbered groups, in the order of their columns.
        for (size_t index : touched) {
            Group& g = groups[index];
            const unsigned types = typesOfLabel(g.label);
            if (g.kind == Role::GroupPhone) {
                for (auto& v : g.values)
                    builder.phone(types, v, g.label);
            } else if (g.kind == Role::GroupMail) {
                for (auto& v : g.values)
                    builder.mail(types & ~TypePref, v);
            } else if (g.kind == Role::GroupWeb) {
                for (auto& v : g.values)
                    builder.web(v);
            } else if (g.kind == Role::GroupStreet) {
                std::string* parts = builder.address(types);
                std::copy(std::begin(g.parts), std::end(g.parts), parts);
            }
        }
        if (birthMonth > 0 && birthDay > 0)
            builder.birthday(birthDay, birthMonth, birthYear, "Birthday");

        if (builder.finish(draft) && !(*sink)(draft))
            stopped = true;
    }

    void groupCell(const Column& col, const std::string& cell)
    {
        Group& g = groups[col.groupIndex];
        if (g.kind == Role::Unknown && g.label.empty() && g.values.empty())
            touched.push_back(col.groupIndex);
        switch (col.role) {
        case Role::GroupLabel:
            g.label = cell;
            break;
        case Role::GroupPhone:
        case Role::GroupMail:
        case Role::GroupWeb:
            g.kind = col.role;
            for (auto& v : cellValues(cell))
                g.values.push_back(v);
            break;
        default: {
            const int index = static_cast<int>(col.role) - static_cast<int>(Role::GroupPoBox);
            if (index >= 0 && index < AddressParts) {
                g.parts[index] = cell;
                g.kind = Role::GroupStreet;
            }
        }
        }
    }

    // Runs the parser over the text; false when it could not start.
    bool parse(bool reportErrors)
    {
        csv_parser parser;
        if (csv_init(&parser, 0) != 0) {
            log.problem(said(_("There is not enough memory to read the file.")));
            return false;
        }
        csv_set_delim(&parser, separator);
        auto onField = [](void* data, size_t size, void* state) {
            static_cast<State*>(state)->field(std::string_view(static_cast<const char*>(data), data ? size : 0));
        };
        auto onRow = [](int, void* state) { static_cast<State*>(state)->endRow(); };
        // A line at a time (a long one in pieces), so that stopping between
        // rows ends the reading soon and a refusal can name its line.
        constexpr size_t piece = 1 << 16;
        bool failed = false;
        line = 1;
        for (size_t at = 0, n = 0; at < text.size() && !stopped && !failed; at += n) {
            n = std::min(piece, text.size() - at);
            if (const void* lf = std::memchr(text.data() + at, '\n', n))
                n = static_cast<size_t>(static_cast<const char*>(lf) - (text.data() + at)) + 1;
            failed = csv_parse(&parser, text.data() + at, n, onField, onRow, this) != n;
            if (stopped)
                break;
            // The field being read, not yet ended: refused as soon as it is
            // too large. Below that its buffer grows by doubling, not by the
            // parser's small steps, which cost time with the square of its size.
            if (parser.entry_pos > maxField)
                refuseField(std::string_view(reinterpret_cast<const char*>(parser.entry_buf), parser.entry_pos));
            else if (parser.entry_size > parser.blk_size)
                csv_set_blk_size(&parser, parser.entry_size);
            line += text[at + n - 1] == '\n';
        }
        if (failed && reportErrors)
            log.problem(said(
                wxString::Format(_("The file could not be read to its end: %s."), csv_strerror(csv_error(&parser)))));
        // The parser's state tells a quoted field still open at the end (its
        // "field begun" state with the quote flag); the parser itself reports
        // that only in its strict mode, which would stop at the first stray quote.
        constexpr int fieldBegun = 2;
        const bool openQuote = !stopped && parser.quoted && parser.pstate == fieldBegun;
        if (!refused)
            csv_fini(&parser, onField, onRow, this);
        if (openQuote && reportErrors)
            log.problem(
                said(_("The file ends inside a quoted field: a quote is missing, and the last row may hold more "
                       "than one row's text.")));
        csv_free(&parser);
        return !refused;
    }
};

CsvReader::CsvReader(std::string_view text, ImportLog& log) : state_(std::make_unique<State>(log))
{
    State& s = *state_;
    s.text = text;
    // Text that is not UTF-8 and names no charset: the detector's guess.
    if (!isValidUtf8(text)) {
        const std::string guess = guessCharset(text);
        CharsetDecoder decoder;
        if (equalsNoCase(guess, "WINDOWS-1252") || !decoder.decode(text, guess, s.converted)) {
            s.converted.resize(cp1252Utf8Size(text));
            s.converted.resize(static_cast<size_t>(cp1252ToUtf8(text, s.converted.data()) - s.converted.data()));
            log.assumptions.push_back(said(wxString::Format(
                _("The file names no character set and is not UTF-8; it was read as %s."), "WINDOWS-1252")));
        } else {
            log.assumptions.push_back(said(
                wxString::Format(_("The file names no character set and is not UTF-8; it was read as %s."), guess)));
        }
        s.text = s.converted;
    }
    s.separator = separatorOf(s.text);
    if (!s.parse(false))
        return;
    if (!s.haveHeader) {
        log.problem(said(_("The file holds no rows.")));
        return;
    }
    if (!s.knowsAny) {
        log.problem(said(_("None of the columns of the first row is a column of contacts that Dorvane knows: "
                           "the first row must name the columns (First Name, Last Name, E-mail Address, ...). "
                           "Nothing was imported.")));
        return;
    }
    s.decideDates();
}

CsvReader::~CsvReader() = default;

long long CsvReader::rows() const { return state_->knowsAny ? state_->rows : 0; }

bool CsvReader::read(const Sink& sink)
{
    State& s = *state_;
    if (!s.knowsAny)
        return true;
    s.scanning = false;
    s.haveHeader = false;
    s.header.clear();
    s.groups.clear();
    s.knowsAny = false;
    s.rowNumber = 0;
    s.sink = &sink;
    if (!s.parse(true))
        return true;
    if (s.raggedRows)
        s.log.problem(said(wxString::Format(_("%s row(s) have another number of fields than the first row (the first "
                                              "is row %s); their fields were read in order."),
                                            std::to_string(s.raggedRows), std::to_string(s.firstRagged))));
    return !s.stopped;
}

bool hasKnownCsvHeader(std::string_view text)
{
    const char separator = static_cast<char>(separatorOf(text));
    const std::string_view row = text.substr(0, text.find_first_of("\r\n"));
    size_t start = 0;
    for (;;) {
        const size_t end = row.find(separator, start);
        std::string_view cell = trimBlanks(row.substr(start, end - start));
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = cell.substr(1, cell.size() - 2);
        const Role role = columnOf(cell).role;
        if (role != Role::Unknown && role != Role::Ignored)
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

namespace {

void appendCell(std::string& out, std::string_view value, bool last = false)
{
    // Every cell quoted (the library's writer does so), so that a
    // spreadsheet takes "007" and "1e5" as text.
    const size_t at = out.size();
    out.resize(at + 2 * value.size() + 2);
    const size_t written = csv_write2(out.data() + at, out.size() - at, value.data(), value.size(), '"');
    out.resize(at + written);
    out += last ? "\r\n" : ",";
}

} // namespace

// The text fields of an exported row, in its order; the field table names
// their columns.
const Person::Field csvFields[] = {Person::Fname, Person::Lname,   Person::Hphone, Person::Cphone,
                                   Person::Mail,  Person::Amail,   Person::Web,    Person::Address,
                                   Person::City,  Person::Country, Person::Notes};

void appendCsvHeader(std::string& out)
{
    for (Person::Field f : csvFields)
        out += std::string(contactField(f).csvColumn) + ",";
    out += "Birthday,Categories\r\n";
}

void appendCsvRow(std::string& out, const Person& p)
{
    for (Person::Field f : csvFields)
        appendCell(out, p.text(f));
    std::string birthday;
    if (p.hasBirthday()) {
        char date[16];
        char* d = date;
        if (p.bdYear == yearlessBirthdayYear) {
            d = twoDigits(std::copy_n("--", 2, d), p.bdMonth);
        } else {
            birthday = std::to_string(p.bdYear);
            birthday.insert(0, birthday.size() < 4 ? 4 - birthday.size() : 0, '0');
            *d++ = '-';
            d = twoDigits(d, p.bdMonth);
        }
        *d++ = '-';
        d = twoDigits(d, p.bdDay);
        birthday.append(date, static_cast<size_t>(d - date));
    }
    appendCell(out, birthday);
    appendCell(out, categoryName(p.icon), true);
}

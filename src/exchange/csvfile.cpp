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
#include <ctime>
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
        column.role = kind == "phone" || kind == "email" || kind == "website" || kind == "address" || kind == "event"
                          ? Role::GroupLabel
                          : Role::Ignored;
        return true;
    }
    if (part == "value" && kind == "phone")
        column.role = Role::GroupPhone;
    else if (part == "value" && kind == "email")
        column.role = Role::GroupMail;
    else if (part == "value" && kind == "website")
        column.role = Role::GroupWeb;
    else if (part == "value" && kind == "event")
        column.role = Role::GroupEvent;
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

// The addresses that columns name: home, work and other.
enum AddressKind { HomeAddress, WorkAddress, OtherAddress, AddressKinds };
constexpr unsigned addressTypes[AddressKinds] = {TypeHome, TypeWork, 0};

// Parts of an address by the role of its column, and which address it is of.
int addressPart(Role role, int& kind)
{
    kind = role >= Role::OtherStreet && role <= Role::OtherCountry ? OtherAddress
           : role >= Role::WorkStreet && role <= Role::WorkCountry ? WorkAddress
                                                                   : HomeAddress;
    switch (role) {
    case Role::Street:
    case Role::WorkStreet:
    case Role::OtherStreet:
        return StreetAddress;
    case Role::City:
    case Role::WorkCity:
    case Role::OtherCity:
        return Locality;
    case Role::Region:
    case Role::WorkRegion:
    case Role::OtherRegion:
        return Region;
    case Role::PostalCode:
    case Role::WorkPostalCode:
    case Role::OtherPostalCode:
        return PostalCode;
    case Role::Country:
    case Role::WorkCountry:
    case Role::OtherCountry:
        return CountryName;
    default:
        return -1;
    }
}

// The columns the first reading keeps: those of dates.
bool isDateColumn(Role role)
{
    return role == Role::Birthday || role == Role::BirthYear || role == Role::Anniversary || role == Role::GroupEvent;
}

// A date as our export writes it: 1990-06-12, or --06-12 without a year.
std::string isoDate(int day, int month, int year)
{
    char date[16];
    char* d = date;
    std::string out;
    if (year == yearlessBirthdayYear) {
        d = twoDigits(std::copy_n("--", 2, d), month);
    } else {
        out = std::to_string(year);
        out.insert(0, out.size() < 4 ? 4 - out.size() : 0, '0');
        *d++ = '-';
        d = twoDigits(d, month);
    }
    *d++ = '-';
    d = twoDigits(d, day);
    out.append(date, static_cast<size_t>(d - date));
    return out;
}

// The names of a cell of groups: between " ::: " where the cell has them
// (our export and the web address books), else between ";" and ",".
std::vector<std::string> groupNames(const std::string& cell)
{
    std::vector<std::string> names;
    const bool listed = cell.find(":::") != std::string::npos;
    for (std::string part : cellValues(cell)) {
        if (!listed)
            std::replace(part.begin(), part.end(), ';', ',');
        size_t start = 0;
        for (;;) {
            const size_t comma = listed ? std::string::npos : part.find(',', start);
            std::string_view name = trimBlanks(std::string_view(part).substr(start, comma - start));
            // "*" marks a group of the address book's own.
            if (!name.empty() && name.front() == '*')
                name = trimBlanks(name.substr(1));
            if (!name.empty())
                names.emplace_back(name);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return names;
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
    // The address columns of a row: home, work and other.
    std::string address[AddressKinds][AddressParts];
    bool hasAddress[AddressKinds] = {};
    std::vector<std::string> rowGroups;
    bool rowHasCategory = false;

    // Years of two digits: whether the file has them, and the earliest
    // year it writes in full, which decides their century.
    bool twoDigitYearsSeen = false;
    int earliestYear = 0;
    int twoDigitYearsFrom = 0;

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
        // The first reading looks at the header and the columns of dates only.
        if (!scanning || !haveHeader || (rowUsed < header.size() && isDateColumn(header[rowUsed].role)))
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

    void noteYear(int year)
    {
        if (year != yearlessBirthdayYear && (earliestYear == 0 || year < earliestYear))
            earliestYear = year;
    }

    void scanYears(Role role, std::string_view v)
    {
        if (v.empty())
            return;
        int d, m, y;
        if (role == Role::BirthYear) {
            if (v.size() == 2 && parseBirthday("1/1/" + std::string(v), d, m, y, DateOrder::MonthFirst, 1900))
                twoDigitYearsSeen = true;
            else if (v.size() == 4 && parseBirthday("1/1/" + std::string(v), d, m, y))
                noteYear(y);
            return;
        }
        for (const DateOrder order : {DateOrder::MonthFirst, DateOrder::DayFirst}) {
            if (parseBirthday(v, d, m, y, order)) {
                noteYear(y);
                return;
            }
            if (parseBirthday(v, d, m, y, order, 1900)) {
                twoDigitYearsSeen = true;
                return;
            }
        }
    }

    void scanRow()
    {
        ++rows;
        for (size_t i = 0; i < rowUsed && i < header.size(); ++i) {
            if (!isDateColumn(header[i].role))
                continue;
            scanYears(header[i].role, trimBlanks(row[i]));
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

    // Years of two digits are of the hundred years that begin with the
    // file's earliest year written in full, and end this year at the latest:
    // these are dates that have been.
    void decideYears()
    {
        if (!twoDigitYearsSeen)
            return;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int thisYear = local.tm_year + 1900;
        twoDigitYearsFrom = thisYear - 99;
        if (earliestYear > 0 && earliestYear < twoDigitYearsFrom)
            twoDigitYearsFrom = earliestYear;
        log.assumptions.push_back(said(wxString::Format(
            _("Some years of the file are written with two digits; they were read as years from %s to %s."),
            std::to_string(twoDigitYearsFrom), std::to_string(twoDigitYearsFrom + 99))));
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
        rowGroups.clear();
        rowHasCategory = false;
        for (int k = 0; k < AddressKinds; ++k) {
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
            case Role::Department:
                for (const std::string& unit : cellValues(cell))
                    builder.organisationUnit(unit);
                break;
            case Role::JobTitle:
                for (const std::string& title : cellValues(cell))
                    textDetail("TITLE", title);
                break;
            case Role::Nickname: {
                Detail d;
                d.name = "NICKNAME";
                d.setListItems(cellValues(cell));
                if (!d.value.empty())
                    builder.detail(std::move(d));
                break;
            }
            case Role::HomePhone:
                phones(TypeHome, cell, col.label);
                break;
            case Role::CellPhone:
                phones(TypeCell, cell, col.label);
                break;
            case Role::WorkPhone:
                phones(TypeWork, cell, col.label);
                break;
            case Role::OtherPhone:
                phones(0, cell, col.label);
                break;
            case Role::Fax:
                phones(TypeFax, cell, col.label);
                break;
            case Role::HomeFax:
                phones(TypeHome | TypeFax, cell, col.label);
                break;
            case Role::WorkFax:
                phones(TypeWork | TypeFax, cell, col.label);
                break;
            case Role::Pager:
                phones(TypePager, cell, col.label);
                break;
            case Role::Mail:
                mails(TypePref, cell);
                break;
            case Role::Mail2:
                mails(TypeAlternate, cell);
                break;
            case Role::OtherMail:
                mails(0, cell);
                break;
            case Role::HomeMail:
                mails(TypeHome, cell);
                break;
            case Role::WorkMail:
                mails(TypeWork, cell);
                break;
            case Role::Web:
                if (cell.find(":::") == std::string::npos)
                    builder.web(std::move(cell));
                else
                    for (std::string& address : cellValues(cell))
                        builder.web(std::move(address));
                break;
            case Role::Street2:
            case Role::WorkStreet2:
            case Role::OtherStreet2: {
                const int kind = col.role == Role::WorkStreet2    ? WorkAddress
                                 : col.role == Role::OtherStreet2 ? OtherAddress
                                                                  : HomeAddress;
                std::string& s = address[kind][ExtendedAddress];
                s += (s.empty() ? "" : "\n") + cell;
                hasAddress[kind] = true;
                break;
            }
            case Role::Anniversary:
                if (!trimBlanks(cell).empty() && !isEmptyMark(cell))
                    dateDetail("ANNIVERSARY", cell, col.label);
                break;
            case Role::Photo:
                photo(cell, col.label);
                break;
            case Role::Groups:
                for (std::string& name : groupNames(cell))
                    rowGroups.push_back(std::move(name));
                break;
            case Role::Notes:
                builder.note(cell);
                break;
            case Role::Birthday:
                if (!trimBlanks(cell).empty() && !isEmptyMark(cell)) {
                    int d, m, y;
                    if (parseBirthday(cell, d, m, y, dateOrder, twoDigitYearsFrom))
                        builder.birthday(d, m, y, col.label);
                    else
                        builder.birthday(cell, col.label, dateOrder);
                }
                break;
            case Role::BirthYear: {
                const std::string_view v = trimBlanks(cell);
                birthYear = std::atoi(cell.c_str());
                if (v.size() == 2 && twoDigitYearsFrom > 0) {
                    int d, m;
                    parseBirthday("1/1/" + std::string(v), d, m, birthYear, DateOrder::MonthFirst, twoDigitYearsFrom);
                }
                break;
            }
            case Role::BirthMonth:
                // A number, or the month's name ("September", "Sep").
                birthMonth = std::atoi(cell.c_str());
                if (birthMonth == 0)
                    birthMonth = monthOfName(trimBlanks(cell));
                break;
            case Role::BirthDay:
                birthDay = std::atoi(cell.c_str());
                break;
            case Role::Category:
                // The first name of one of our categories is the category;
                // the others are groups, but for those that web address
                // books give every contact, which say nothing of it.
                for (std::string& name : groupNames(cell)) {
                    const std::string n = normaliseName(name);
                    if (n == "mycontacts" || n == "starred")
                        continue;
                    if (!rowHasCategory && categoryFromName(name) != -2) {
                        builder.category(name);
                        rowHasCategory = true;
                    } else {
                        rowGroups.push_back(std::move(name));
                    }
                }
                break;
            default: {
                int kind;
                const int part = addressPart(col.role, kind);
                if (part >= 0) {
                    address[kind][part] = std::move(cell);
                    hasAddress[kind] = true;
                } else {
                    groupCell(col, cell);
                }
            }
            }
        }
        // The home and the work address of the columns; the second lines of the street follow the first.
        for (int k = 0; k < AddressKinds; ++k) {
            if (!hasAddress[k])
                continue;
            std::string* parts = builder.address(addressTypes[k]);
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
            } else if (g.kind == Role::GroupEvent) {
                // Other dates keep their label, as Apple's cards keep theirs.
                const bool anniversary = normaliseName(g.label) == "anniversary";
                for (auto& v : g.values)
                    if (dateDetail(anniversary ? "ANNIVERSARY" : "X-ABDATE", v, g.label) && !anniversary &&
                        !g.label.empty())
                        builder.details().setLabel(builder.details().items.back(), g.label);
            } else if (g.kind == Role::GroupStreet) {
                std::string* parts = builder.address(types);
                std::copy(std::begin(g.parts), std::end(g.parts), parts);
            }
        }
        if (birthMonth > 0 && birthDay > 0)
            builder.birthday(birthDay, birthMonth, birthYear, "Birthday");
        if (!rowGroups.empty()) {
            std::vector<std::string> unique;
            for (std::string& g : rowGroups)
                if (std::find(unique.begin(), unique.end(), g) == unique.end())
                    unique.push_back(std::move(g));
            builder.details().setGroups(unique);
        }

        if (builder.finish(draft) && !(*sink)(draft))
            stopped = true;
    }

    void phones(unsigned types, std::string& cell, std::string_view label)
    {
        if (cell.find(":::") == std::string::npos)
            return builder.phone(types, std::move(cell), label);
        for (std::string& number : cellValues(cell))
            builder.phone(types, std::move(number), label);
    }

    void mails(unsigned types, std::string& cell)
    {
        if (cell.find(":::") == std::string::npos)
            return builder.mail(types, std::move(cell));
        for (std::string& address : cellValues(cell))
            builder.mail(types, std::move(address));
    }

    void textDetail(const char* name, std::string_view text)
    {
        Detail d;
        d.name = name;
        d.setText(text);
        builder.detail(std::move(d));
    }

    // A date of its own (an anniversary); one that is no date stays in
    // the notes under its column's name. True when it became a detail.
    bool dateDetail(const char* name, std::string_view text, std::string_view label)
    {
        int d, m, y;
        if (!parseBirthday(text, d, m, y, dateOrder, twoDigitYearsFrom)) {
            builder.leftover(label.empty() ? std::string_view("Date") : label, text);
            return false;
        }
        Detail date;
        date.name = name;
        // The form of vCard 4.0's dates, which the older versions read too.
        std::string value = isoDate(d, m, y);
        value.erase(std::remove(value.begin() + 2, value.end(), '-'), value.end());
        date.value = std::move(value);
        builder.detail(std::move(date));
        return true;
    }

    // The address of a photo; a photo by any other means (a file's name on
    // the machine that wrote the export) stays in the notes.
    void photo(const std::string& cell, std::string_view label)
    {
        for (const std::string& v : cellValues(cell)) {
            if (v.find("://") == std::string::npos) {
                builder.leftover(label, v);
                continue;
            }
            Detail d;
            d.name = "PHOTO";
            d.params.emplace_back("VALUE", "uri");
            d.value = v;
            builder.detail(std::move(d));
        }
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
        case Role::GroupEvent:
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
    s.decideYears();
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

namespace {

// The columns of the details, after those of the fields, as the common
// exports name them. A column of several values holds them between " ::: ",
// as the web address books write them.
enum DetailColumn {
    ColGroups,
    ColNickname,
    ColOrganisation,
    ColDepartment,
    ColJobTitle,
    ColWorkPhone,
    ColHomePhone,
    ColCellPhone,
    ColOtherPhone,
    ColWorkFax,
    ColHomeFax,
    ColOtherFax,
    ColPager,
    ColHomeMail,
    ColWorkMail,
    ColOtherMail,
    ColWeb,
    ColWorkStreet,
    ColWorkCity = ColWorkStreet + 1,
    ColWorkRegion,
    ColWorkPostalCode,
    ColWorkCountry,
    ColOtherStreet,
    ColOtherCity = ColOtherStreet + 1,
    ColOtherRegion,
    ColOtherPostalCode,
    ColOtherCountry,
    ColAnniversary,
    ColPhoto,
    DetailColumns
};

const char* const detailColumnNames[DetailColumns] = {
    "Groups",
    "Nickname",
    "Organization",
    "Department",
    "Job Title",
    "Business Phone",
    "Home Phone 2",
    "Mobile Phone 2",
    "Other Phone",
    "Business Fax",
    "Home Fax",
    "Other Fax",
    "Pager",
    "Home Email",
    "Work Email",
    "Other Email",
    "Web Page 2",
    "Business Street",
    "Business City",
    "Business State",
    "Business Postal Code",
    "Business Country/Region",
    "Other Street",
    "Other City",
    "Other State",
    "Other Postal Code",
    "Other Country/Region",
    "Anniversary",
    "Photo",
};

void addValue(std::string& cell, std::string_view value)
{
    if (value.empty())
        return;
    if (!cell.empty())
        cell += " ::: ";
    cell.append(value.data(), value.size());
}

int phoneColumn(const Detail& d)
{
    if (d.hasType("fax"))
        return d.hasType("work") ? ColWorkFax : d.hasType("home") ? ColHomeFax : ColOtherFax;
    if (d.hasType("pager"))
        return ColPager;
    if (d.hasType("cell"))
        return ColCellPhone;
    return d.hasType("work") ? ColWorkPhone : d.hasType("home") ? ColHomePhone : ColOtherPhone;
}

bool isAnniversary(const ContactDetails& details, const Detail& d)
{
    if (d.name == "ANNIVERSARY" || d.name == "X-ANNIVERSARY")
        return true;
    return detailKind(d.name) == DetailKind::Date && normaliseName(details.labelOf(d)) == "anniversary";
}

// The details' cells of a contact, in the order of detailColumnNames.
void detailCells(const ContactDetails& details, std::string (&cells)[DetailColumns])
{
    bool workAddress = false, otherAddress = false;
    for (const Detail& d : details.items) {
        if (d.isField())
            continue;
        switch (detailKind(d.name)) {
        case DetailKind::Phone:
            addValue(cells[phoneColumn(d)], d.text());
            break;
        case DetailKind::Mail:
            addValue(cells[d.hasType("work") ? ColWorkMail : d.hasType("home") ? ColHomeMail : ColOtherMail], d.text());
            break;
        case DetailKind::Web:
            addValue(cells[ColWeb], d.text());
            break;
        case DetailKind::Nickname:
            for (const std::string& name : d.listItems())
                addValue(cells[ColNickname], name);
            break;
        case DetailKind::JobTitle:
            addValue(cells[ColJobTitle], d.text());
            break;
        case DetailKind::Organisation:
            if (cells[ColOrganisation].empty() && cells[ColDepartment].empty()) {
                const std::vector<std::string> parts = d.parts();
                for (size_t i = 0; i < parts.size(); ++i)
                    addValue(cells[i ? ColDepartment : ColOrganisation], parts[i]);
            }
            break;
        case DetailKind::Address: {
            // One work address and one other: what the columns of the exports hold.
            const bool work = d.hasType("work");
            bool& taken = work ? workAddress : otherAddress;
            if (taken)
                break;
            taken = true;
            std::vector<std::string> parts = d.parts();
            parts.resize(AdrPartCount);
            std::string street;
            for (int p : {AdrPoBox, AdrExtended, AdrStreet})
                if (!parts[p].empty())
                    street += (street.empty() ? "" : "\n") + parts[p];
            const int first = work ? ColWorkStreet : ColOtherStreet;
            cells[first] = std::move(street);
            cells[first + 1] = parts[AdrLocality];
            cells[first + 2] = parts[AdrRegion];
            cells[first + 3] = parts[AdrPostalCode];
            cells[first + 4] = parts[AdrCountry];
            break;
        }
        case DetailKind::Date: {
            int day, month, year;
            if (cells[ColAnniversary].empty() && isAnniversary(details, d) && parseBirthday(d.text(), day, month, year))
                cells[ColAnniversary] = isoDate(day, month, year);
            break;
        }
        case DetailKind::Photo:
            // Addresses only: the bytes of a photo are no text for a spreadsheet.
            if (!equalsNoCase(d.param("ENCODING"), "b") && d.value.find("://") != std::string::npos &&
                !startsWithNoCase(d.value, "data:"))
                addValue(cells[ColPhoto], d.value);
            break;
        default:
            break;
        }
    }
    std::string& groups = cells[ColGroups];
    for (const std::string& g : details.groups())
        addValue(groups, g);
}

} // namespace

void appendCsvHeader(std::string& out)
{
    for (Person::Field f : csvFields)
        out += std::string(contactField(f).csvColumn) + ",";
    out += "Birthday,Categories";
    for (const char* name : detailColumnNames)
        out += std::string(",") + name;
    out += "\r\n";
}

void appendCsvRow(std::string& out, const Person& p)
{
    for (Person::Field f : csvFields)
        appendCell(out, p.text(f));
    appendCell(out, p.hasBirthday() ? isoDate(p.bdDay, p.bdMonth, p.bdYear) : std::string());
    appendCell(out, categoryName(p.icon));
    // The cells of details that a contact does not have are left bare: most
    // contacts have none, and quotes would make their rows half as long again.
    if (!p.details()) {
        out.append(DetailColumns - 1, ',');
        out += "\r\n";
        return;
    }
    std::string cells[DetailColumns];
    detailCells(*p.details(), cells);
    for (int c = 0; c < DetailColumns; ++c) {
        const bool last = c + 1 == DetailColumns;
        if (cells[c].empty())
            out += last ? "\r\n" : ",";
        else
            appendCell(out, cells[c], last);
    }
}

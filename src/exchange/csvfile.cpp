#include "csvfile.h"

#include "text.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

// What a column holds.
enum class Role {
    Unknown, // a value of its own that a contact has no place for
    Ignored, // says something of another column (a label, a formatted copy)
    First,
    Middle,
    Last,
    FullName,
    Organisation,
    HomePhone,
    CellPhone,
    OtherPhone,
    Fax,
    Pager,
    Mail,
    Mail2,
    OtherMail,
    Web,
    Street,
    Street2,
    City,
    Region,
    PostalCode,
    Country,
    Notes,
    Birthday,
    BirthYear,
    BirthMonth,
    BirthDay,
    Category,
    // Columns of numbered groups ("Phone 1 - Label", "Phone 1 - Value", ...).
    GroupLabel,
    GroupPhone,
    GroupMail,
    GroupWeb,
    GroupPoBox,
    GroupExtended,
    GroupStreet,
    GroupCity,
    GroupRegion,
    GroupPostal,
    GroupCountry,
};

struct Column {
    Role role = Role::Unknown;
    std::string group; // "phone1" for the columns of a numbered group
};

// Lower-case letters and digits only: "E-mail 2 Address" -> "email2address".
std::string normalise(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 0x80)
            out += static_cast<char>(std::tolower(u));
    }
    return out;
}

struct Name {
    const char* name;
    Role role;
};

// The column names of the exports of address books, mail programs and
// spreadsheets that we know, normalised; and of our own export.
const Name knownNames[] = {
    {"firstname", Role::First},
    {"givenname", Role::First},
    {"first", Role::First},
    {"forename", Role::First},
    {"middlename", Role::Middle},
    {"additionalname", Role::Middle},
    {"lastname", Role::Last},
    {"familyname", Role::Last},
    {"surname", Role::Last},
    {"last", Role::Last},
    {"name", Role::FullName},
    {"displayname", Role::FullName},
    {"fullname", Role::FullName},
    {"formattedname", Role::FullName},
    {"fileas", Role::Ignored},
    {"company", Role::Organisation},
    {"organization", Role::Organisation},
    {"organisation", Role::Organisation},
    {"organizationname", Role::Organisation},
    {"organization1name", Role::Organisation},
    {"homephone", Role::HomePhone},
    {"phonehome", Role::HomePhone},
    {"privatephone", Role::HomePhone},
    {"home", Role::HomePhone},
    {"mobilephone", Role::CellPhone},
    {"cellphone", Role::CellPhone},
    {"mobile", Role::CellPhone},
    {"mobilenumber", Role::CellPhone},
    {"cell", Role::CellPhone},
    {"cellular", Role::CellPhone},
    {"phone", Role::OtherPhone},
    {"telephone", Role::OtherPhone},
    {"phonenumber", Role::OtherPhone},
    {"primaryphone", Role::OtherPhone},
    {"homephone2", Role::OtherPhone},
    {"businessphone", Role::OtherPhone},
    {"businessphone2", Role::OtherPhone},
    {"workphone", Role::OtherPhone},
    {"otherphone", Role::OtherPhone},
    {"carphone", Role::OtherPhone},
    {"companymainphone", Role::OtherPhone},
    {"fax", Role::Fax},
    {"faxnumber", Role::Fax},
    {"homefax", Role::Fax},
    {"businessfax", Role::Fax},
    {"otherfax", Role::Fax},
    {"pager", Role::Pager},
    {"pagernumber", Role::Pager},
    {"email", Role::Mail},
    {"mail", Role::Mail},
    {"emailaddress", Role::Mail},
    {"email1", Role::Mail},
    {"email1address", Role::Mail},
    {"primaryemail", Role::Mail},
    {"email2", Role::Mail2},
    {"email2address", Role::Mail2},
    {"secondaryemail", Role::Mail2},
    {"alternateemail", Role::Mail2},
    {"email3", Role::OtherMail},
    {"email3address", Role::OtherMail},
    {"webpage", Role::Web},
    {"website", Role::Web},
    {"web", Role::Web},
    {"url", Role::Web},
    {"homepage", Role::Web},
    {"personalwebpage", Role::Web},
    {"webpage1", Role::Web},
    {"webaddress", Role::Web},
    {"address", Role::Street},
    {"street", Role::Street},
    {"streetaddress", Role::Street},
    {"homestreet", Role::Street},
    {"homeaddress", Role::Street},
    {"homestreet2", Role::Street2},
    {"homestreet3", Role::Street2},
    {"homeaddress2", Role::Street2},
    {"address2", Role::Street2},
    {"city", Role::City},
    {"town", Role::City},
    {"homecity", Role::City},
    {"state", Role::Region},
    {"region", Role::Region},
    {"province", Role::Region},
    {"homestate", Role::Region},
    {"postalcode", Role::PostalCode},
    {"postcode", Role::PostalCode},
    {"zip", Role::PostalCode},
    {"zipcode", Role::PostalCode},
    {"homepostalcode", Role::PostalCode},
    {"homezipcode", Role::PostalCode},
    {"country", Role::Country},
    {"countryregion", Role::Country},
    {"homecountry", Role::Country},
    {"homecountryregion", Role::Country},
    {"notes", Role::Notes},
    {"note", Role::Notes},
    {"comments", Role::Notes},
    {"birthday", Role::Birthday},
    {"birthdate", Role::Birthday},
    {"dateofbirth", Role::Birthday},
    {"bday", Role::Birthday},
    {"birthyear", Role::BirthYear},
    {"birthmonth", Role::BirthMonth},
    {"category", Role::Category},
    {"categories", Role::Category},
    {"group", Role::Category},
    {"groups", Role::Category},
    {"groupmembership", Role::Category},
    {"labels", Role::Category},
    {"priority", Role::Ignored},
    {"sensitivity", Role::Ignored},
    {"private", Role::Ignored},
    {"initials", Role::Ignored},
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
    const std::string n = normalise(header);
    Column column;
    for (const Name& known : knownNames)
        if (n == known.name) {
            column.role = known.role;
            return column;
        }
    if (groupColumn(n, column))
        return column;
    column.role = Role::Unknown;
    return column;
}

// Which separator the first row uses: the most frequent of comma,
// semicolon and tab outside quotes.
unsigned char separatorOf(std::string_view text)
{
    size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\n')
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

// Values several to a cell, as web address books write them: "a ::: b".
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

unsigned typesOfLabel(std::string_view label)
{
    const std::string n = normalise(label);
    unsigned types = 0;
    if (n.find("mobile") != std::string::npos || n.find("cell") != std::string::npos)
        types |= TypeCell;
    if (n.find("home") != std::string::npos)
        types |= TypeHome;
    if (n.find("work") != std::string::npos)
        types |= TypeWork;
    if (n.find("fax") != std::string::npos)
        types |= TypeFax;
    if (n.find("pager") != std::string::npos)
        types |= TypePager;
    return types;
}

// Values that the exports of some mail programs write in every row for
// "nothing": leaving them out loses nothing.
bool isEmptyMark(std::string_view v)
{
    return v == "0/0/00" || v == "0.0.00" || v == "Normal" || v == "Unspecified" || v == "False";
}

class Reader {
public:
    Reader(std::vector<ContactDraft>& out, ImportLog& log) : out_(out), log_(log) {}

    void field(std::string_view value)
    {
        if (row_.size() == rowUsed_)
            row_.emplace_back();
        row_[rowUsed_++].assign(value.data(), value.size());
    }

    void endRow()
    {
        ++rowNumber_;
        if (header_.empty())
            takeHeader();
        else
            takeRow();
        rowUsed_ = 0;
    }

    void finish()
    {
        if (header_.empty()) {
            log_.problem("The file holds no rows.");
            return;
        }
        if (!knowsAny_)
            log_.problem("None of the columns of the first row is a column of contacts that Dorvane knows: "
                         "the first row must name the columns (First Name, Last Name, E-mail Address, ...).");
        if (raggedRows_)
            log_.problem(std::to_string(raggedRows_) +
                         " row(s) have another number of fields than the first row (the first is row " +
                         std::to_string(firstRagged_) + "); their fields were read in order.");
    }

private:
    void takeHeader()
    {
        bool birthMonth = false;
        for (size_t i = 0; i < rowUsed_; ++i) {
            header_.push_back(columnOf(row_[i]));
            birthMonth |= header_.back().role == Role::BirthMonth;
        }
        // Where the birth month has a column of its own, "Birthday" is the day of the month.
        for (Column& c : header_) {
            if (birthMonth && c.role == Role::Birthday)
                c.role = Role::BirthDay;
            knowsAny_ |= c.role != Role::Unknown && c.role != Role::Ignored;
        }
    }

    struct Group {
        std::string label;
        std::vector<std::string> values;
        std::string parts[7]; // address: po box, extended, street, city, region, postal code, country
        Role kind = Role::Unknown;
    };

    Group& group(const std::string& name)
    {
        for (auto& g : groups_)
            if (g.first == name)
                return g.second;
        groups_.emplace_back(name, Group());
        return groups_.back().second;
    }

    void takeRow()
    {
        if (rowUsed_ != header_.size() && raggedRows_++ == 0)
            firstRagged_ = rowNumber_;
        ContactDraft d;
        std::string fullName, organisation, middle, street2, region, postal;
        std::vector<TypedValue> phones, mails;
        std::vector<std::string> webs;
        int birthYear = -1, birthMonth = -1, birthDay = -1;
        bool birthdayGiven = false;
        std::vector<std::string> categories;
        groups_.clear();

        for (size_t i = 0; i < rowUsed_; ++i) {
            const std::string& cell = row_[i];
            if (cell.empty())
                continue;
            const Column none;
            const Column& col = i < header_.size() ? header_[i] : none;
            switch (col.role) {
            case Role::Unknown:
                if (!trimBlanks(cell).empty() && !isEmptyMark(cell))
                    ++log_.leftOut;
                break;
            case Role::Ignored:
                break;
            case Role::First:
                d.text[Person::Fname] = cell;
                break;
            case Role::Middle:
                middle = cell;
                break;
            case Role::Last:
                d.text[Person::Lname] = cell;
                break;
            case Role::FullName:
                fullName = cell;
                break;
            case Role::Organisation:
                organisation = cell;
                break;
            case Role::HomePhone:
                phones.push_back({TypeHome, cell});
                break;
            case Role::CellPhone:
                phones.push_back({TypeCell, cell});
                break;
            case Role::OtherPhone:
                phones.push_back({0, cell});
                break;
            case Role::Fax:
                phones.push_back({TypeFax, cell});
                break;
            case Role::Pager:
                phones.push_back({TypePager, cell});
                break;
            case Role::Mail:
                mails.push_back({TypePref, cell});
                break;
            case Role::Mail2:
                mails.push_back({TypeAlternate, cell});
                break;
            case Role::OtherMail:
                mails.push_back({0, cell});
                break;
            case Role::Web:
                webs.push_back(cell);
                break;
            case Role::Street:
                d.text[Person::Address] = cell;
                break;
            case Role::Street2:
                street2 += (street2.empty() ? "" : "\n") + cell;
                break;
            case Role::City:
                d.text[Person::City] = cell;
                break;
            case Role::Region:
                region = cell;
                break;
            case Role::PostalCode:
                postal = cell;
                break;
            case Role::Country:
                d.text[Person::Country] = cell;
                break;
            case Role::Notes:
                d.text[Person::Notes] = cell;
                break;
            case Role::Birthday:
                if (trimBlanks(cell).empty() || isEmptyMark(cell))
                    break;
                birthdayGiven = parseBirthday(cell, d.day, d.month, d.year);
                if (!birthdayGiven)
                    ++log_.leftOut;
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
                        if (!name.empty())
                            categories.emplace_back(name);
                        if (comma == std::string::npos)
                            break;
                        start = comma + 1;
                    }
                }
                break;
            default:
                groupCell(col, cell);
            }
        }

        // Numbered groups, in the order of their columns.
        bool addressTaken =
            !d.text[Person::Address].empty() || !d.text[Person::City].empty() || !d.text[Person::Country].empty();
        for (auto& [name, g] : groups_) {
            const unsigned types = typesOfLabel(g.label);
            if (g.kind == Role::GroupPhone)
                for (auto& v : g.values)
                    phones.push_back({types, v});
            else if (g.kind == Role::GroupMail)
                for (auto& v : g.values)
                    mails.push_back({0, v});
            else if (g.kind == Role::GroupWeb)
                for (auto& v : g.values)
                    webs.push_back(v);
            else if (g.kind == Role::GroupStreet) {
                if (addressTaken) {
                    ++log_.leftOut;
                    continue;
                }
                addressTaken = true;
                std::string street;
                for (int k : {0, 1, 2})
                    if (!g.parts[k].empty())
                        street += (street.empty() ? "" : "\n") + g.parts[k];
                d.text[Person::Address] = street;
                d.text[Person::City] = g.parts[3];
                region = g.parts[4];
                postal = g.parts[5];
                d.text[Person::Country] = g.parts[6];
            }
        }

        if (!middle.empty())
            d.text[Person::Fname] += (d.text[Person::Fname].empty() ? "" : " ") + middle;
        std::string& address = d.text[Person::Address];
        if (!street2.empty())
            address += (address.empty() ? "" : "\n") + street2;
        // No place of its own for the postal code and region: they stay with the street.
        if (!region.empty())
            postal += (postal.empty() ? "" : " ") + region;
        if (!postal.empty())
            address += (address.empty() ? "" : "\n") + postal;

        placePhones(phones, d, log_);
        placeMails(mails, d, log_);
        if (!webs.empty())
            d.text[Person::Web] = webs[0];
        log_.leftOut += static_cast<long long>(webs.size() > 1 ? webs.size() - 1 : 0);

        if (birthMonth > 0 && birthDay > 0) {
            const int year = birthYear > 0 ? birthYear : yearlessBirthdayYear;
            birthdayGiven = isStorableDate(birthDay, birthMonth, year);
            if (birthdayGiven) {
                d.day = birthDay;
                d.month = birthMonth;
                d.year = year;
            } else {
                ++log_.leftOut;
            }
        }
        d.birthday = birthdayGiven;

        for (const std::string& name : categories) {
            const int icon = categoryFromName(name);
            if (icon != -2 && d.icon == -1)
                d.icon = icon;
            else if (normalise(name) != "mycontacts" && normalise(name) != "starred")
                ++log_.leftOut;
        }

        const bool any = finishDraft(d, fullName, organisation, log_);
        if (!organisation.empty() && (!any || d.text[Person::Fname] != organisation))
            ++log_.leftOut;
        if (any)
            out_.push_back(std::move(d));
    }

    void groupCell(const Column& col, const std::string& cell)
    {
        Group& g = group(col.group);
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
            if (index >= 0 && index < 7) {
                g.parts[index] = cell;
                g.kind = Role::GroupStreet;
            }
        }
        }
    }

    std::vector<ContactDraft>& out_;
    ImportLog& log_;
    std::vector<Column> header_;
    bool knowsAny_ = false;
    std::vector<std::string> row_;
    size_t rowUsed_ = 0;
    long long rowNumber_ = 0;
    long long raggedRows_ = 0, firstRagged_ = 0;
    std::vector<std::pair<std::string, Group>> groups_;
};

void onField(void* data, size_t size, void* reader)
{
    static_cast<Reader*>(reader)->field(std::string_view(static_cast<const char*>(data), data ? size : 0));
}

void onRow(int, void* reader) { static_cast<Reader*>(reader)->endRow(); }

} // namespace

bool hasKnownCsvHeader(std::string_view text)
{
    const char separator = static_cast<char>(separatorOf(text));
    const std::string_view row = text.substr(0, text.find('\n'));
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

void readCsv(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log)
{
    // Files of the older 8-bit spreadsheets are Windows-1252.
    std::string converted;
    if (!isValidUtf8(text)) {
        converted.resize(cp1252Utf8Size(text));
        converted.resize(static_cast<size_t>(cp1252ToUtf8(text, converted.data()) - converted.data()));
        text = converted;
    }
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        log.problem("There is not enough memory to read the file.");
        return;
    }
    csv_set_delim(&parser, separatorOf(text));
    Reader reader(out, log);
    const size_t parsed = csv_parse(&parser, text.data(), text.size(), onField, onRow, &reader);
    if (parsed != text.size())
        log.problem(std::string("The file could not be read to its end: ") + csv_strerror(csv_error(&parser)) + ".");
    // The parser's state tells a quoted field still open at the end (its
    // "field begun" state with the quote flag); the parser itself reports
    // that only in its strict mode, which would stop at the first stray quote.
    constexpr int fieldBegun = 2;
    const bool openQuote = parser.quoted && parser.pstate == fieldBegun;
    csv_fini(&parser, onField, onRow, &reader);
    if (openQuote)
        log.problem("The file ends inside a quoted field: a quote is missing, and the last row may hold more "
                    "than one row's text.");
    csv_free(&parser);
    reader.finish();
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

std::string twoDigits(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

} // namespace

void appendCsvHeader(std::string& out)
{
    out += "First Name,Last Name,Home Phone,Mobile Phone,E-mail Address,E-mail 2 Address,Web Page,Home Street,"
           "Home City,Home Country,Notes,Birthday,Categories\r\n";
}

void appendCsvRow(std::string& out, const Person& p)
{
    for (Person::Field f : {Person::Fname, Person::Lname, Person::Hphone, Person::Cphone, Person::Mail, Person::Amail,
                            Person::Web, Person::Address, Person::City, Person::Country, Person::Notes})
        appendCell(out, p.text(f));
    std::string birthday;
    if (p.birthdayBool && p.bdDay != 0) {
        if (p.bdYear == yearlessBirthdayYear) {
            birthday = "--" + twoDigits(p.bdMonth) + "-" + twoDigits(p.bdDay);
        } else {
            birthday = std::to_string(p.bdYear);
            birthday.insert(0, birthday.size() < 4 ? 4 - birthday.size() : 0, '0');
            birthday += "-" + twoDigits(p.bdMonth) + "-" + twoDigits(p.bdDay);
        }
    }
    appendCell(out, birthday);
    appendCell(out, categoryName(p.icon), true);
}

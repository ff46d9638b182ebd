#include "typedDate.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <langinfo.h>

#include <vector>

namespace {

wxString& chosenFormat()
{
    static wxString format;
    return format;
}

// The order of day (d), month (m) and year (y) in the user's form; the
// separator it shows between them.
struct Order {
    char parts[3] = {'d', 'm', 'y'};
    wxString separator = "-";
};

Order orderOf(const wxString& format)
{
    Order order;
    std::vector<char> seen;
    wxString separator;
    for (size_t i = 0; i + 1 < format.length(); ++i) {
        if (format[i] != '%') {
            if (seen.size() == 1)
                separator += format[i];
            continue;
        }
        const wxUniChar c = format[++i];
        if (c == 'd' || c == 'e')
            seen.push_back('d');
        else if (c == 'm')
            seen.push_back('m');
        else if (c == 'y' || c == 'Y')
            seen.push_back('y');
        else if (c == 'F') // %Y-%m-%d
            seen = {'y', 'm', 'd'}, separator = "-";
    }
    if (seen.size() != 3 || seen[0] == seen[1] || seen[1] == seen[2] || seen[0] == seen[2])
        return Order{{'y', 'm', 'd'}, "-"}; // a form without all three: the ISO order
    for (int i = 0; i < 3; ++i)
        order.parts[i] = seen[static_cast<size_t>(i)];
    order.separator = separator.empty() ? wxString("/") : separator;
    return order;
}

bool valid(const TypedDate& d)
{
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 0 || d.year > 9999)
        return false;
    // Without a year, any day a year can have: 29 February too.
    const int year = d.year ? d.year : 2000;
    return d.day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(d.month - 1), year);
}

// A two-digit year is the latest year with those digits that is not in the future.
int fullYear(long year, size_t digits)
{
    if (digits > 2)
        return static_cast<int>(year);
    const int now = wxDateTime::Today().GetYear();
    int full = now - now % 100 + static_cast<int>(year);
    if (full > now)
        full -= 100;
    return full;
}

} // namespace

wxString userDateFormat()
{
    if (!chosenFormat().empty())
        return chosenFormat();
    return wxString(nl_langinfo(D_FMT));
}

void setUserDateFormat(const wxString& format) { chosenFormat() = format; }

wxString formatTypedDate(const TypedDate& date)
{
    if (!date.year) {
        const wxString month = wxDateTime::GetMonthName(static_cast<wxDateTime::Month>(date.month - 1));
        // TRANSLATORS: a birthday without a year: the day, then the month's name ("8 March")
        return wxString::Format(_("%d %s"), date.day, month);
    }
    const Order order = orderOf(userDateFormat());
    wxString out;
    for (int i = 0; i < 3; ++i) {
        if (i)
            out += order.separator;
        switch (order.parts[i]) {
        case 'd':
            out += wxString::Format("%02d", date.day);
            break;
        case 'm':
            out += wxString::Format("%02d", date.month);
            break;
        default:
            out += wxString::Format("%04d", date.year);
        }
    }
    return out;
}

bool parseTypedDate(const wxString& text, TypedDate& date)
{
    // The numbers typed, and a month's name where one was written out.
    std::vector<std::pair<long, size_t>> numbers; // value, digits
    int namedMonth = 0;
    wxString word;
    const wxString lower = text.Lower() + " ";
    for (size_t i = 0; i < lower.length(); ++i) {
        const wxUniChar c = lower[i];
        if (c >= '0' && c <= '9') {
            size_t j = i;
            while (j < lower.length() && lower[j] >= '0' && lower[j] <= '9')
                ++j;
            long value = 0;
            lower.Mid(i, j - i).ToLong(&value);
            if (j - i > 4)
                return false;
            numbers.emplace_back(value, j - i);
            i = j - 1;
            continue;
        }
        if (wxIsalpha(c)) {
            word += c;
            continue;
        }
        if (!word.empty()) {
            int found = 0;
            for (int m = 0; m < 12 && !found; ++m)
                for (auto form : {wxDateTime::Name_Full, wxDateTime::Name_Abbr}) {
                    wxString name = wxDateTime::GetMonthName(static_cast<wxDateTime::Month>(m), form).Lower();
                    if (name.EndsWith("."))
                        name.RemoveLast();
                    if (!name.empty() && name == word)
                        found = m + 1;
                }
            if (!found || namedMonth)
                return false; // words that are no month are no date
            namedMonth = found;
            word.clear();
        }
    }
    TypedDate d;
    if (namedMonth) {
        // "8 March", "March 8, 1985", "8. Maerz 1985": the day, then perhaps a year.
        if (numbers.empty() || numbers.size() > 2 || numbers[0].second > 2)
            return false;
        d.month = namedMonth;
        d.day = static_cast<int>(numbers[0].first);
        if (numbers.size() == 2 && (d.year = fullYear(numbers[1].first, numbers[1].second)) < 1)
            return false;
    } else {
        // The user's order; two numbers are a day and a month without a year.
        if (numbers.size() != 2 && numbers.size() != 3)
            return false;
        // A year of four digits first is the ISO order, whatever the user's.
        const Order order =
            numbers.size() == 3 && numbers[0].second == 4 ? orderOf("%Y-%m-%d") : orderOf(userDateFormat());
        size_t at = 0;
        for (char part : order.parts) {
            if (part == 'y' && numbers.size() == 2)
                continue;
            const auto [value, digits] = numbers[at++];
            if (part == 'd')
                d.day = static_cast<int>(value);
            else if (part == 'm')
                d.month = static_cast<int>(value);
            else if ((d.year = fullYear(value, digits)) < 1)
                return false;
        }
    }
    if (!valid(d))
        return false;
    date = d;
    return true;
}

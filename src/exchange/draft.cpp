#include "draft.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t keptProblems = 8;

} // namespace

// By hand rather than with find_first_not_of, which searches the set of
// characters anew for each one: every value read passes here.
std::string_view trim(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string_view trimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

void ImportLog::problem(std::string text)
{
    if (problems.size() < keptProblems)
        problems.push_back(std::move(text));
    else
        ++moreProblems;
}

void ImportLog::problemOnce(Once which, std::string text)
{
    if (!told_[which])
        problem(std::move(text));
    told_[which] = true;
}

int categoryFromName(std::string_view name)
{
    name = trim(name);
    for (int i = 0; i < 5; ++i) {
        const std::string_view known = categoryNames[i];
        if (equalsNoCase(name, known) || (name.size() == known.size() + 1 && startsWithNoCase(name, known) &&
                                          lowerAscii(name.back()) == 's' && i != 4))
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

bool parseBirthday(std::string_view text, int& day, int& month, int& year, DateOrder slashOrder)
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
        // 3/7/1980 or 3-7-1980 (in the order asked for), or 7.3.1980 (day first).
        const char sep = text.find('/') != std::string_view::npos   ? '/'
                         : text.find('.') != std::string_view::npos ? '.'
                                                                    : '-';
        const size_t a = text.find(sep), b = a == std::string_view::npos ? a : text.find(sep, a + 1);
        if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos)
            return false;
        int first, second;
        if (!digits(text.substr(0, a), first) || !digits(text.substr(a + 1, b - a - 1), second) ||
            !digits(text.substr(b + 1), y) || text.size() - b - 1 != 4)
            return false;
        const bool monthFirst = sep != '.' && slashOrder == DateOrder::MonthFirst;
        m = monthFirst ? first : second;
        d = monthFirst ? second : first;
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

char* twoDigits(char* p, int n)
{
    *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

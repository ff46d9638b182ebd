/*
 * Turns small pieces of text from imported files into checked values: trimmed views, category
 * numbers, months and birthdays, and keeps the account of import problems. A birthday is trimmed,
 * loses its time of day, and is then told by its shape to be yearless, written with a month's
 * name, or made of numbers alone. The month names lead through a parser of words that leans on
 * monthOfName; all shapes meet again at one check of the finished date. The parsers keep no state
 * between calls; only the log does.
 */
#include "draft.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bounds what a badly damaged file can pile up in the log: the ninth problem and those after it
// are only counted.
constexpr size_t keptProblems = 8;

} // namespace

// By hand rather than with find_first_not_of, which searches the set of
// characters anew for each one: every value read passes here.
std::string_view trim(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    // Text of nothing but spaces brings `b` up to `e` here, so the second loop does not run and
    // the result is empty.
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The result is a view into the caller's text, as with trim. A line break at the end shields the
// blanks before it: "a \n" comes back unchanged.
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
    // Set even when problem() only counted the text, so a repeat adds nothing to moreProblems
    // either.
    told_[which] = true;
}

int categoryFromName(std::string_view name)
{
    name = trim(name);
    for (int i = 0; i < 5; ++i) {
        const std::string_view known = categoryNames[i];
        // One "s" more than the name is taken as its plural, so "Friends" gives 0; index 4 is left
        // out, so "Others" goes on to the number test and ends as -2.
        if (equalsNoCase(name, known) || (name.size() == known.size() + 1 && startsWithNoCase(name, known) &&
                                          lowerAscii(name.back()) == 's' && i != 4))
            return i;
    }
    // Ten characters at most, leading zeros included, keep the number short before it is
    // converted.
    if (name.empty() || name.size() > 10)
        return -2;
    size_t i = name[0] == '-' ? 1 : 0;
    // A lone "-" has no digits to read.
    if (i == name.size())
        return -2;
    for (size_t k = i; k < name.size(); ++k)
        if (name[k] < '0' || name[k] > '9')
            return -2;
    // The copy gives strtol the terminating zero that a view need not have. A value too large for
    // long is clamped by strtol and still fails the range test below.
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

namespace {

// Four digits at most, so `value` cannot overflow. On failure it may hold a partial number: "12a"
// leaves 12, so callers must not use it then.
bool allDigits(std::string_view s, int& value)
{
    if (s.empty() || s.size() > 4)
        return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A year of four digits, or of two read into the window from `from`.
bool yearOf(std::string_view s, int from, int& year)
{
    if (!allDigits(s, year))
        return false;
    if (s.size() == 4)
        return true;
    if (s.size() != 2 || from <= 0)
        return false;
    // Picks the one year in `from` to `from` + 99 that ends in these two digits. With `from` 1930,
    // 30 gives 1930 + 0, while 29 gives (-1 + 100) % 100 = 99 and so 2029.
    year = from + ((year - from % 100) % 100 + 100) % 100;
    return true;
}

// Bytes from 0x80 on count as letters, which keeps a UTF-8 name such as "März" in one word.
bool letterByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Takes any start of a day's name from two letters on, such as "di" or "tue". `word` must already
// be in small letters.
bool isWeekday(const std::string& word)
{
    static const char* const days[] = {
        "monday", "tuesday",  "wednesday", "thursday",   "friday",   "saturday", "sunday",
        "montag", "dienstag", "mittwoch",  "donnerstag", "freitag",  "samstag",  "sonntag",
        "lundi",  "mardi",    "mercredi",  "jeudi",      "vendredi", "samedi",   "dimanche",
    };
    if (word.size() < 2)
        return false;
    for (const char* d : days)
        if (std::strncmp(d, word.c_str(), word.size()) == 0)
            return true;
    return false;
}

// Dates with the month's name: words and numbers in any order a language
// writes them, weekdays and punctuation aside.
bool parseNamedDate(std::string_view text, int& d, int& m, int& y, bool& yearless, int twoDigitYearsFrom)
{
    std::vector<std::string_view> numbers;
    int month = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            size_t e = i;
            while (e < text.size() && text[e] >= '0' && text[e] <= '9')
                ++e;
            // A time of day ends the date.
            if (e < text.size() && text[e] == ':')
                break;
            // The views point into `text`, and their lengths matter later: four digits mark a
            // year.
            numbers.push_back(text.substr(i, e - i));
            // "12th", "1st": the ending of the number.
            size_t w = e;
            while (w < text.size() && letterByte(text[w]))
                ++w;
            const std::string ending = std::string(text.substr(e, w - e));
            if (!ending.empty() && ending != "st" && ending != "nd" && ending != "rd" && ending != "th")
                return false;
            i = w;
        } else if (letterByte(c)) {
            size_t e = i;
            while (e < text.size() && letterByte(text[e]))
                ++e;
            std::string word(text.substr(i, e - i));
            for (char& ch : word)
                ch = lowerAscii(ch);
            // The month is tried before the weekday, so "mar" counts as March, not as the start of
            // "mardi".
            const int named = monthOfName(word);
            if (named) {
                // A second month's name makes the text ambiguous, even if it is the same month
                // again.
                if (month)
                    return false;
                month = named;
            } else if (!isWeekday(word) && word != "of" && word != "de") {
                // Any other word refuses the whole text, so that a sentence holding a month and a
                // number is not taken for a date.
                return false;
            }
            i = e;
        } else if (c == ' ' || c == ',' || c == '.' || c == '-' || c == '/' || c == '\t') {
            ++i;
        } else {
            return false;
        }
    }
    if (!month || numbers.empty() || numbers.size() > 2)
        return false;
    m = month;
    if (numbers.size() == 1) {
        // "September 12": a day and no year.
        yearless = true;
        // A number of four digits beside the month, as in "September 2008", is a year without a
        // day and is refused.
        return numbers[0].size() <= 2 && allDigits(numbers[0], d);
    }
    // The year is the number of four digits; else the one after the day
    // ("22 Dec 09", "Dec 22, 09").
    size_t yearAt = numbers[0].size() == 4 ? 0 : 1;
    // The number that is not the year must fit a day; this also refuses two numbers of four
    // digits.
    if (numbers[1 - yearAt].size() > 2)
        return false;
    return allDigits(numbers[1 - yearAt], d) && yearOf(numbers[yearAt], twoDigitYearsFrom, y);
}

} // namespace

int monthOfName(std::string_view name)
{
    // The column gives the month, counted from 0. Names are in small letters and UTF-8, as `word`
    // is made below before the two are compared.
    static const char* const names[][12] = {
        {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
         "december"},
        {"januar", "februar", "m\xC3\xA4rz", "april", "mai", "juni", "juli", "august", "september", "oktober",
         "november", "dezember"},
        {"janvier", "f\xC3\xA9vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xC3\xBBt", "septembre", "octobre",
         "novembre", "d\xC3\xA9\x63\x65mbre"},
        {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
         "diciembre"},
        {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november",
         "december"},
    };
    std::string word;
    for (const char c : name)
        if (c != '.')
            word += lowerAscii(c);
    // Capitals of Latin-1 made small ("MÄRZ").
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (static_cast<unsigned char>(word[i]) == 0xC3 && static_cast<unsigned char>(word[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(word[i + 1]) <= 0x9E)
            word[i + 1] = static_cast<char>(word[i + 1] + 0x20);
    // "maerz" is the spelling without the umlaut and is the start of no name in the table.
    if (word == "maerz")
        return 3;
    // A name, or the start of one of at least three letters; a start two
    // months share ("jui": juin, juillet) names neither.
    if (word.size() < 3)
        return 0;
    int found = 0;
    for (const auto& language : names)
        for (int m = 0; m < 12; ++m)
            if (std::strncmp(language[m], word.c_str(), word.size()) == 0) {
                // Several languages may agree on a month: "mar" fits march, mars and marzo, all 3.
                // Only a different month makes the word ambiguous.
                if (found && found != m + 1)
                    return 0;
                found = m + 1;
            }
    return found;
}

// Works on its own `d`, `m` and `y`, so the caller's day, month and year stay untouched when it
// returns false.
bool parseBirthday(std::string_view text, int& day, int& month, int& year, DateOrder slashOrder, int twoDigitYearsFrom)
{
    text = trim(text);
    // A time after the date ("1980-03-07T10:00:00Z", "19800307T1000").
    for (size_t t = 1; t < text.size(); ++t)
        if ((text[t] == 'T' || text[t] == 't') && text[t - 1] >= '0' && text[t - 1] <= '9' &&
            (t + 1 == text.size() || (text[t + 1] >= '0' && text[t + 1] <= '9'))) {
            // Digits are asked for around the "T" so that letters within words do not cut the
            // text: in "12th" an "h" follows, and the ending stays for parseNamedDate.
            text = text.substr(0, t);
            break;
        }
    const auto digits = allDigits;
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
    } else if (std::any_of(text.begin(), text.end(), letterByte)) {
        // Any byte that letterByte accepts leads here, so the shapes below hold only digits, signs
        // and spaces.
        if (!parseNamedDate(text, d, m, y, yearless, twoDigitYearsFrom))
            return false;
    } else if (text.size() == 8 && digits(text.substr(0, 4), y)) {
        // Eight characters alone do not decide it: "3/7/1980" is as long, but its first four are
        // not all digits, so it goes on to the separators below.
        if (!digits(text.substr(4, 2), m) || !digits(text.substr(6, 2), d))
            return false;
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        // The places of the dashes tell 1980-03-07 from 03-07-1980, which is as long but is read
        // in `slashOrder` below.
        if (!digits(text.substr(0, 4), y) || !digits(text.substr(5, 2), m) || !digits(text.substr(8, 2), d))
            return false;
    } else {
        // 3/7/1980 or 3-7-1980 (in the order asked for), or 7.3.1980 (day first).
        const char sep = text.find('/') != std::string_view::npos   ? '/'
                         : text.find('.') != std::string_view::npos ? '.'
                                                                    : '-';
        const size_t a = text.find(sep), b = a == std::string_view::npos ? a : text.find(sep, a + 1);
        // Exactly two separators are needed; a third one, or only one, refuses the text.
        if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos)
            return false;
        int first, second;
        if (!digits(text.substr(0, a), first) || !digits(text.substr(a + 1, b - a - 1), second) ||
            !yearOf(text.substr(b + 1), twoDigitYearsFrom, y))
            return false;
        // 3/7/1980 is 7 March with MonthFirst and 3 July with DayFirst; 3.7.1980 is 3 July with
        // both.
        const bool monthFirst = sep != '.' && slashOrder == DateOrder::MonthFirst;
        m = monthFirst ? first : second;
        d = monthFirst ? second : first;
    }
    if (yearless || y == 0 || y == yearlessBirthdayYear)
        y = yearlessBirthdayYear;
    // Checked after the year is filled in, so that --0229 is judged in the leap year 1604 rather
    // than in year 0.
    if (!isStorableDate(d, m, y))
        return false;
    day = d;
    month = m;
    year = y;
    return true;
}

// Writes no terminating zero; `p` needs room for two characters and `n` must not be negative. 5
// gives "05" and 1980 gives "80".
char* twoDigits(char* p, int n)
{
    *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

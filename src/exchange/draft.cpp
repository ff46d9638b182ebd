#include "draft.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t keptProblems = 8;

} // namespace

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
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

std::string_view trimBlanks(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

namespace {

// Makes text fit for the store: line breaks as LF alone, no control
// characters but tab and line feed (a NUL would end a contact file early),
// and no "|", which ends a field of contact files. Returns whether a "|" was replaced.
bool cleanText(std::string& text)
{
    // Nearly every value needs nothing: find that out eight bytes at a time.
    size_t first = 0;
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (; first + 8 <= text.size(); first += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + first, 8);
        const uint64_t bar = w ^ (ones * '|');
        // A byte below 0x20, or a "|": their test for a zero or small byte.
        if (((w - ones * 0x20) & ~w & highs) || ((bar - ones) & ~bar & highs))
            break;
    }
    for (; first < text.size(); ++first) {
        const auto c = static_cast<unsigned char>(text[first]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == '|')
            break;
    }
    if (first == text.size())
        return false;
    bool bar = false;
    std::string out(text, 0, first);
    out.reserve(text.size());
    for (size_t i = first; i < text.size(); ++i) {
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

} // namespace

void ImportLog::problem(std::string text)
{
    if (problems.size() < keptProblems)
        problems.push_back(std::move(text));
    else
        ++moreProblems;
}

namespace {

// Which of the values a placement took; values past the 64th find no place.
class Taken {
public:
    bool operator[](size_t i) const { return i >= 64 || (bits_ >> i & 1); }
    void take(size_t i) { bits_ |= uint64_t(1) << i; }
    long long left(size_t n) const
    {
        const size_t counted = std::min<size_t>(n, 64);
        const uint64_t mask = counted == 64 ? ~uint64_t(0) : (uint64_t(1) << counted) - 1;
        return static_cast<long long>(n - counted) + static_cast<long long>(counted) -
               __builtin_popcountll(bits_ & mask);
    }

private:
    uint64_t bits_ = 0;
};

// The indexes of the first 64 values, the preferred ones first.
size_t preferredFirst(const std::vector<TypedValue>& values, size_t (&order)[64])
{
    const size_t n = std::min<size_t>(values.size(), 64);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (values[i].types & TypePref)
            order[k++] = i;
    for (size_t i = 0; i < n; ++i)
        if (!(values[i].types & TypePref))
            order[k++] = i;
    return n;
}

} // namespace

void placePhones(const std::vector<TypedValue>& phones, ContactDraft& d, ImportLog& log)
{
    size_t order[64];
    const size_t n = preferredFirst(phones, order);
    Taken taken;
    auto place = [&](Person::Field field, auto wanted) {
        for (size_t k = 0; k < n && d.text[field].empty(); ++k) {
            const size_t i = order[k];
            if (!taken[i] && wanted(phones[i].types)) {
                d.text[field] = phones[i].text;
                taken.take(i);
            }
        }
    };
    auto callable = [](unsigned t) { return !(t & (TypeFax | TypePager)); };
    place(Person::Cphone, [&](unsigned t) { return (t & TypeCell) && callable(t); });
    place(Person::Hphone, [&](unsigned t) { return (t & TypeHome) && callable(t); });
    place(Person::Hphone, callable);
    place(Person::Cphone, callable);
    log.leftOut += taken.left(phones.size());
}

void placeMails(const std::vector<TypedValue>& mails, ContactDraft& d, ImportLog& log)
{
    size_t order[64];
    const size_t n = preferredFirst(mails, order);
    Taken taken;
    for (size_t k = 0; k < n && d.text[Person::Amail].empty(); ++k)
        if (mails[order[k]].types & TypeAlternate) {
            d.text[Person::Amail] = mails[order[k]].text;
            taken.take(order[k]);
        }
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (taken[i])
            continue;
        if (d.text[Person::Mail].empty())
            d.text[Person::Mail] = mails[i].text;
        else if (d.text[Person::Amail].empty())
            d.text[Person::Amail] = mails[i].text;
        else
            continue;
        taken.take(i);
    }
    log.leftOut += taken.left(mails.size());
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
    std::string full(fullName);
    cleanText(full);
    full = std::string(trim(full));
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
            } else if (std::string fallback(fallbackName); cleanText(fallback), !trim(fallback).empty()) {
                first = std::string(trim(fallback));
            } else {
                for (Person::Field f : {Person::Mail, Person::Amail, Person::Cphone, Person::Hphone, Person::Web})
                    if (!d.text[f].empty()) {
                        first = d.text[f];
                        break;
                    }
            }
        }
    }
    if (first.empty())
        first = "(no name)";
    return true;
}

int categoryFromName(std::string_view name)
{
    name = trim(name);
    for (int i = 0; i < 5; ++i) {
        const std::string_view known = categoryNames[i];
        if (equalsNoCase(name, known) ||
            (name.size() == known.size() + 1 && startsWithNoCase(name, known) && lowerAscii(name.back()) == 's' && i != 4))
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


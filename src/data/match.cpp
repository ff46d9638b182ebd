#include "match.h"

#include "Person.h"
#include "text.h"

#include <cwctype>

namespace {

// Walks a field as lower-case code points. Case is mapped one character at a
// time with the C library's mapping, as the toolkit's Lower() does.
struct Utf8Cursor {
    const char* p;
    const char* end;
    const wchar_t* lowerAscii;

    bool atEnd() const { return p == end; }
    char32_t peek() const
    {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80)
            return static_cast<char32_t>(lowerAscii[b]);
        const char* q = p;
        return static_cast<char32_t>(std::towlower(static_cast<wint_t>(nextCodePoint(q))));
    }
    void advance()
    {
        const auto b = static_cast<unsigned char>(*p);
        p += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
};

struct WideCursor {
    const wchar_t* p;
    const wchar_t* end;

    bool atEnd() const { return p == end; }
    char32_t peek() const { return static_cast<char32_t>(std::towlower(static_cast<wint_t>(*p))); }
    void advance() { ++p; }
};

const int fieldsSearched[] = {Person::Fname, Person::Lname,   Person::Hphone, Person::Cphone,  Person::Mail,
                              Person::Web,   Person::Address, Person::City,   Person::Country, Person::Notes};

} // namespace

TextPattern::TextPattern(const wxString& pattern)
{
    for (int c = 0; c < 128; ++c)
        lowerAscii_[c] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    for (wxString::const_iterator it = pattern.begin(); it != pattern.end(); ++it)
        pattern_ += static_cast<char32_t>(std::towlower(static_cast<wint_t>((*it).GetValue())));
    pattern_ += U'*';
    if (pattern_[0] < 0x80 && pattern_[0] != U'*' && pattern_[0] != U'?')
        firstAscii_ = pattern_[0];
}

// Wildcard match of the whole text, going back to the last "*" on a mismatch:
// linear in the text for patterns with one "*", never worse than text x pattern.
template <class Cursor> bool TextPattern::match(Cursor text) const
{
    const char32_t* const pat = pattern_.data();
    const size_t n = pattern_.size();
    size_t pi = 0;
    size_t starAt = std::u32string::npos;
    Cursor afterStar = text;
    while (!text.atEnd()) {
        if (pi < n && pat[pi] == U'*') {
            if (pi + 1 == n)
                return true; // a final "*" takes whatever is left
            starAt = pi++;
            afterStar = text;
            continue;
        }
        if (pi < n && (pat[pi] == U'?' || pat[pi] == text.peek())) {
            text.advance();
            ++pi;
            continue;
        }
        if (starAt == std::u32string::npos)
            return false;
        pi = starAt + 1;
        afterStar.advance();
        text = afterStar;
    }
    while (pi < n && pat[pi] == U'*')
        ++pi;
    return pi == n;
}

bool TextPattern::matchesUtf8(std::string_view utf8) const
{
    if (firstAscii_) {
        if (utf8.empty())
            return false;
        const auto b = static_cast<unsigned char>(utf8[0]);
        // A character outside ASCII may still lower-case to an ASCII one
        // (the Kelvin sign to "k"): only ASCII is ruled out at once.
        if (b < 0x80 && static_cast<char32_t>(lowerAscii_[b]) != firstAscii_)
            return false;
    }
    return match(Utf8Cursor{utf8.data(), utf8.data() + utf8.size(), lowerAscii_});
}

bool TextPattern::matches(const wxString& text) const
{
    const wchar_t* p = text.wx_str();
    return match(WideCursor{p, p + text.length()});
}

bool strComp(wxString text, wxString pattern)
{
    if (pattern.empty())
        return true;
    return TextPattern(pattern).matches(text);
}

int quickSearch(const wxString& text)
{
    const TextPattern pattern(text);
    const auto& records = People.records;
    for (size_t i = 0; i < records.size(); ++i)
        for (int f : fieldsSearched)
            if (pattern.matchesUtf8(records[i]->text(static_cast<Person::Field>(f))))
                return static_cast<int>(i);
    return -1;
}

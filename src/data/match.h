// Matching of what the user types against contact fields: a field matches
// when it begins with the typed text, without regard to case; "*" matches
// any run of characters and "?" any one character.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

class TextPattern {
public:
    explicit TextPattern(const wxString& pattern);

    bool matchesUtf8(std::string_view utf8) const; // a field as the store holds it
    bool matches(const wxString& text) const;

private:
    template <class Cursor> bool match(Cursor text) const;

    std::u32string pattern_; // lower case, ending in "*"
    wchar_t lowerAscii_[128];
    // The pattern's first character when it is a plain ASCII character:
    // most fields are told apart by their first byte alone.
    char32_t firstAscii_ = 0;
};

// Whether `text` matches `pattern` as above; an empty pattern matches everything.
bool strComp(wxString text, wxString pattern);

// The first contact, in store order, whose first name, last name, home or
// cell phone, e-mail, web page, address, city, country or notes matches
// `text`; -1 when none does.
int quickSearch(const wxString& text);

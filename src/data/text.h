// Conversions between the toolkit's strings and the UTF-8 bytes the store and
// the contact file hold, and the decoding of files from the older 8-bit
// version of the program (Windows-1252).
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>

// Characters that are not Unicode scalar values become U+FFFD.
std::string wxToUtf8(const wxString& text);
// `utf8` must be valid UTF-8, as everything the store holds is.
wxString utf8ToWx(std::string_view utf8);

// A "|" ends a field of contact files and on the clipboard, so no value
// holds one: wherever a value comes in (the editor, an import), each "|"
// becomes its look-alike "\u00a6", which keeps the value readable and loses
// nothing else of it.
constexpr char fieldEndStandIn[] = "\xC2\xA6";
// Replaces each "|" of `value`; returns whether there was one.
bool replaceFieldEnds(wxString& value);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Decodes one code point of valid UTF-8 at `p` and moves `p` past it.
inline char32_t nextCodePoint(const char*& p)
{
    const auto b0 = static_cast<unsigned char>(*p++);
    if (b0 < 0x80)
        return b0;
    if (b0 < 0xE0)
        return (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    if (b0 < 0xF0) {
        char32_t c = char32_t(b0 & 0x0F) << 12;
        c |= char32_t(static_cast<unsigned char>(*p++) & 0x3F) << 6;
        return c | (static_cast<unsigned char>(*p++) & 0x3F);
    }
    char32_t c = char32_t(b0 & 0x07) << 18;
    c |= char32_t(static_cast<unsigned char>(*p++) & 0x3F) << 12;
    c |= char32_t(static_cast<unsigned char>(*p++) & 0x3F) << 6;
    return c | (static_cast<unsigned char>(*p++) & 0x3F);
}

// Appends the UTF-8 form of a Unicode scalar value; returns the new end.
char* putCodePoint(char32_t c, char* out);

// Bytes of the UTF-8 form of `bytes` read as Windows-1252.
size_t cp1252Utf8Size(std::string_view bytes);
// Writes `bytes` read as Windows-1252 in UTF-8, turning each line break of
// CRs and an LF (CR LF, or CR CR LF after two conversions) into LF; returns
// the new end. The result holds no CR LF.
char* cp1252ToUtf8(std::string_view bytes, char* out);
// Copies UTF-8 `bytes`, turning each line break of CRs and an LF into LF;
// returns the new end. The result holds no CR LF.
char* copyJoiningCrLf(std::string_view bytes, char* out);

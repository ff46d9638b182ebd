#include "text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr char32_t replacementChar = 0xFFFD;

bool isScalarValue(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Windows-1252 at 0x80 to 0x9F; its five unassigned bytes keep their own value.
const char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Where the run of CRs at `p` ends. Every CR of a run that an LF ends belongs
// to the line break: a file whose line breaks were turned into CR LF twice
// has CR CR LF, and dropping only one CR would leave a CR LF in the store:
// the file would then change each time it is opened and saved.
template <class Byte> const Byte* endOfCrRun(const Byte* p, const Byte* end)
{
    while (p != end && *p == '\r')
        ++p;
    return p;
}

} // namespace

char* putCodePoint(char32_t c, char* out)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string wxToUtf8(const wxString& text)
{
    const wchar_t* p = text.wx_str();
    const size_t n = text.length();
    std::string out(n * 4, '\0');
    char* end = out.data();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<char32_t>(p[i]);
        end = putCodePoint(isScalarValue(c) ? c : replacementChar, end);
    }
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

wxString utf8ToWx(std::string_view utf8)
{
    // Decode into a buffer on the stack when it fits: fields are short and
    // the list asks for every field of every contact when it is rebuilt.
    wchar_t small[256];
    std::wstring large;
    wchar_t* out = small;
    if (utf8.size() > std::size(small)) {
        large.resize(utf8.size());
        out = large.data();
    }
    wchar_t* const begin = out;
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p != end)
        *out++ = static_cast<wchar_t>(nextCodePoint(p));
    return wxString(begin, static_cast<size_t>(out - begin));
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        size_t need;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) <= need || p[1] < lo || p[1] > hi)
            return false;
        for (size_t k = 2; k <= need; ++k)
            if (!isContinuation(p[k]))
                return false;
        p += need + 1;
    }
    return true;
}

char* copyJoiningCrLf(std::string_view bytes, char* out)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
        const char* stop = cr ? static_cast<const char*>(cr) : end;
        std::memcpy(out, p, static_cast<size_t>(stop - p));
        out += stop - p;
        p = stop;
        if (p == end)
            break;
        const char* const run = p;
        p = endOfCrRun(p, end);
        if (p == end || *p != '\n')
            out = std::fill_n(out, p - run, '\r');
    }
    return out;
}

size_t cp1252Utf8Size(std::string_view bytes)
{
    size_t size = 0;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : b;
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return size;
}

char* cp1252ToUtf8(std::string_view bytes, char* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    for (; p != end; ++p) {
        const unsigned char b = *p;
        if (b == '\r') {
            const auto* const run = p;
            p = endOfCrRun(p, end);
            if (p == end || *p != '\n')
                out = std::fill_n(out, p - run, '\r');
            --p; // the loop steps onto the byte after the run
            continue;
        }
        if (b < 0x80)
            *out++ = static_cast<char>(b);
        else
            out = putCodePoint(b < 0xA0 ? cp1252High[b - 0x80] : b, out);
    }
    return out;
}

bool replaceFieldEnds(wxString& value) { return value.Replace("|", wxString::FromUTF8(fieldEndStandIn)) > 0; }

#include "charset.h"

#include "draft.h"
#include "text.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

WideForm wideFormOf(std::string_view head, size_t& markSize)
{
    markSize = 0;
    struct Mark {
        const char* bytes;
        size_t size;
        WideForm form;
    };
    // UTF-32 LE first: its mark begins like that of UTF-16 LE.
    static const Mark marks[] = {{"\xFF\xFE\0\0", 4, WideForm::Utf32LE},
                                 {"\0\0\xFE\xFF", 4, WideForm::Utf32BE},
                                 {"\xFF\xFE", 2, WideForm::Utf16LE},
                                 {"\xFE\xFF", 2, WideForm::Utf16BE}};
    for (const Mark& m : marks)
        if (head.size() >= m.size && std::memcmp(head.data(), m.bytes, m.size) == 0) {
            markSize = m.size;
            return m.form;
        }
    // Without a mark: ASCII text has a zero beside every byte (UTF-16) or
    // three (UTF-32). Most units must show it, and hardly a byte of the
    // other places be zero, which text of 8 bits never has.
    const size_t n = std::min<size_t>(head.size(), 4096) / 4 * 4;
    if (n < 8)
        return WideForm::None;
    size_t zeros[4] = {};
    for (size_t i = 0; i < n; ++i)
        zeros[i % 4] += head[i] == '\0';
    const size_t units16 = n / 2, units32 = n / 4;
    auto most = [](size_t count, size_t of) { return count * 10 >= of * 6; };
    auto few = [](size_t count, size_t of) { return count * 20 <= of; };
    if (few(zeros[0], units32) && most(zeros[1], units32) && most(zeros[2], units32) && most(zeros[3], units32))
        return WideForm::Utf32LE;
    if (few(zeros[3], units32) && most(zeros[0], units32) && most(zeros[1], units32) && most(zeros[2], units32))
        return WideForm::Utf32BE;
    if (few(zeros[0] + zeros[2], units16) && most(zeros[1] + zeros[3], units16))
        return WideForm::Utf16LE;
    if (few(zeros[1] + zeros[3], units16) && most(zeros[0] + zeros[2], units16))
        return WideForm::Utf16BE;
    return WideForm::None;
}

std::string wideToUtf8(std::string_view bytes, WideForm form)
{
    const bool utf32 = form == WideForm::Utf32LE || form == WideForm::Utf32BE;
    const bool le = form == WideForm::Utf16LE || form == WideForm::Utf32LE;
    const size_t unit = utf32 ? 4 : 2;
    std::string out;
    out.reserve(bytes.size());
    char buffer[4];
    auto at = [&](size_t i) {
        char32_t v = 0;
        for (size_t k = 0; k < unit; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + (le ? unit - 1 - k : k)]);
            v = v << 8 | b;
        }
        return v;
    };
    const size_t n = bytes.size() / unit * unit;
    for (size_t i = 0; i < n; i += unit) {
        char32_t c = at(i);
        if (!utf32 && c >= 0xD800 && c < 0xDC00 && i + 2 < n) {
            const char32_t low = at(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            c = 0xFFFD;
        out.append(buffer, static_cast<size_t>(putCodePoint(c, buffer) - buffer));
    }
    return out;
}

namespace {

// The letters of Latin, Greek and Cyrillic script in UTF-8 text beyond
// ASCII, less the other characters beyond it: how well a charset read it.
long lettersBeyondAscii(std::string_view utf8)
{
    long score = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        c = b & (0xFF >> (n + 1));
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        const bool letter = (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
        score += letter ? 1 : -1;
    }
    return score;
}

} // namespace

std::string guessCharset(std::string_view bytes)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return "WINDOWS-1252";
    // The detector decides on the first hundreds of kilobytes as well as on all.
    uchardet_handle_data(detector, bytes.data(), std::min<size_t>(bytes.size(), size_t(1) << 19));
    uchardet_data_end(detector);
    const std::string guess = uchardet_get_charset(detector);
    uchardet_delete(detector);
    static const char* const reliable[] = {"WINDOWS-1251", "KOI8-R",      "KOI8-U",       "ISO-8859-5",   "IBM866",
                                           "MAC-CYRILLIC", "ISO-8859-7",  "WINDOWS-1253", "WINDOWS-1255", "ISO-8859-8",
                                           "WINDOWS-1256", "ISO-8859-6",  "WINDOWS-1254", "ISO-8859-9",   "SHIFT_JIS",
                                           "EUC-JP",       "ISO-2022-JP", "EUC-KR",       "ISO-2022-KR",  "UHC",
                                           "GB18030",      "BIG5",        "EUC-TW",       "ISO-2022-CN"};
    for (const char* name : reliable)
        if (equalsNoCase(guess, name))
            return guess;
    // Windows-1252 leaves five bytes undefined: text that holds one of them
    // is in another charset, the detector's own answer or Mac Roman (which
    // defines every byte, as the older Macs wrote); of those, the one that
    // reads the most bytes as letters.
    const bool undefinedIn1252 = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
    });
    if (!undefinedIn1252)
        return "WINDOWS-1252";
    CharsetDecoder decoder;
    const std::string_view sample = bytes.substr(0, std::min<size_t>(bytes.size(), size_t(1) << 16));
    std::string best = "WINDOWS-1252";
    long bestLetters = -1;
    for (const std::string& candidate : {std::string("MACINTOSH"), guess}) {
        std::string out;
        if (candidate.empty() || equalsNoCase(candidate, "WINDOWS-1252") || isUtf8Name(candidate) ||
            !decoder.decode(sample, candidate, out))
            continue;
        const long letters = lettersBeyondAscii(out);
        if (letters > bestLetters) {
            best = candidate;
            bestLetters = letters;
        }
    }
    return best;
}

bool isUtf8Name(std::string_view charset)
{
    return equalsNoCase(charset, "UTF-8") || equalsNoCase(charset, "UTF8") || equalsNoCase(charset, "US-ASCII");
}

bool CharsetDecoder::decode(std::string_view bytes, std::string_view charset, std::string& out)
{
    const std::string key(charset);
    auto found = convs_.find(key);
    if (found == convs_.end()) {
        // Charset names are short and ASCII; anything else names none.
        const bool plausible = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   std::strchr("-_.:()", c);
        });
        auto conv = plausible ? std::make_unique<wxCSConv>(wxString::FromAscii(key.c_str())) : nullptr;
        if (conv && !conv->IsOk())
            conv.reset();
        found = convs_.emplace(key, std::move(conv)).first;
    }
    if (!found->second)
        return false;
    const std::string nulTerminated(bytes);
    const wxWCharBuffer wide = found->second->cMB2WC(nulTerminated.c_str(), nulTerminated.size(), nullptr);
    if (!wide.data())
        return false;
    out = wxToUtf8(wxString(wide.data(), wide.length()));
    return true;
}

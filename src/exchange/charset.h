// The character sets of files that other programs write: text in UTF-16 or
// UTF-32 with or without a byte-order mark, charsets that values name, and
// a guess for 8-bit text that names none.
#pragma once

#include <wx/strconv.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

enum class WideForm { None, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// Whether `head`, a file's first bytes, is UTF-16 or UTF-32: by its
// byte-order mark (`markSize` is then its length), or by the zero bytes
// that ASCII text has in those forms.
WideForm wideFormOf(std::string_view head, size_t& markSize);

// `bytes` of that form (without the mark) in UTF-8; characters that cannot
// be decoded become U+FFFD.
std::string wideToUtf8(std::string_view bytes, WideForm form);

// The charset that 8-bit text which is not UTF-8 most likely is, by the
// detector of the system's library, among those it tells apart reliably
// (Cyrillic, Greek, Hebrew, Arabic, Turkish, Chinese, Japanese, Korean);
// "WINDOWS-1252" for all else, which the older spreadsheets and phones write,
// unless the text holds a byte that charset leaves undefined: then the
// detector's other answer, or Mac Roman ("MACINTOSH").
std::string guessCharset(std::string_view bytes);

// Decoders of charsets by name, made once each.
class CharsetDecoder {
public:
    // `bytes` in `charset` into UTF-8 `out`; false when the charset is
    // unknown here or the bytes are no text in it.
    bool decode(std::string_view bytes, std::string_view charset, std::string& out);

private:
    std::map<std::string, std::unique_ptr<wxCSConv>> convs_;
};

// Whether a charset name is UTF-8 or plain ASCII, whose text needs no decoding.
bool isUtf8Name(std::string_view charset);

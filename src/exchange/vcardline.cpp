/*
 * Decodes the values of card lines and folds the lines that are written. Quoted-printable and
 * backslash escapes are undone by separate functions, and the caller says which version's escapes
 * apply. appendFoldedLine breaks a line in one of two ways and leaves it to foldCut to keep UTF-8
 * characters whole.
 */
#include "vcardline.h"

#include "draft.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool namesQuotedPrintable(std::string_view params)
{
    constexpr std::string_view word = "QUOTED-PRINTABLE";
    for (size_t i = 0; i + word.size() <= params.size(); ++i)
        if (equalsNoCase(params.substr(i, word.size()), word))
            return true;
    return false;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string decodeQuotedPrintable(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Only "=" before two hex digits is decoded: "=4A" gives 4 * 16 + 10 = 74, the letter J.
        // Any other "=" is copied as it stands.
        if (in[i] == '=' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

void unescapeInto(std::string_view v, bool version21, std::string& out)
{
    out.clear();
    if (v.empty()) // most parts of names and addresses
        return;
    size_t start = 0;
    // A backslash that is the very last byte ends the loop and is kept by the final append.
    for (size_t i = v.find('\\'); i != std::string_view::npos && i + 1 < v.size(); i = v.find('\\', start)) {
        out.append(v.data() + start, i - start);
        const char c = v[i + 1];
        start = i + 2;
        if (version21) {
            // 2.1 escapes the separators and the backslash itself; "\n" is no escape there.
            if (c == ';' || c == ',' || c == ':' || c == '\\') {
                out += c;
            } else {
                out += '\\';
                start = i + 1;
            }
            continue;
        }
        switch (c) {
        case 'n':
        case 'N':
            out += '\n';
            break;
        case '\\':
        case ',':
        case ';':
        case ':':
            out += c;
            break;
        default: // not an escape: keep it as written
            out += '\\';
            start = i + 1;
        }
    }
    out.append(v.data() + start, v.size() - start);
}

size_t foldCut(std::string_view text, size_t room)
{
    size_t cut = room;
    // text[cut] would begin the next line, so the cut moves back while that byte continues a
    // character: with room 75 and a two-byte character at 74 and 75, it ends at 74.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // A run of continuation bytes that long is no UTF-8: any cut will do,
    // and one that moves on keeps the folding from standing still.
    return cut == 0 ? room : cut;
}

void appendFoldedLine(std::string& out, std::string_view line, bool quotedPrintable)
{
    constexpr size_t width = 75;
    size_t at = 0;
    if (quotedPrintable) {
        while (line.size() - at > width) {
            size_t cut = at + width - 1; // room for the "="
            // An "=" in the last two places would lose part of its "=XX" to the next line, so the
            // cut moves back to it: from 74 to 73 for an "=" at 73.
            for (size_t k = cut - 2; k < cut; ++k)
                if (line[k] == '=')
                    cut = k;
            out.append(line.data() + at, cut - at).append("=\r\n");
            at = cut;
        }
    } else {
        // 160 ASCII bytes go out as 75, 74 and 11 bytes of text.
        for (size_t room = width; line.size() - at > room; room = width - 1) { // the leading space counts
            const size_t cut = foldCut(line.substr(at), room);
            out.append(line.data() + at, cut).append("\r\n ");
            at += cut;
        }
    }
    out.append(line.data() + at, line.size() - at).append("\r\n");
}

// The line syntax of vCard, the one form every reader and writer of cards in
// the program uses: where a line ends, how folded lines and the soft line
// breaks of quoted-printable values join, the parts of a content line
// ("group.NAME;PARAM=value:value"), escapes, and folding on the way out.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Kept inline: the reader of a large file asks these of every byte.
namespace vcardline_detail {

// The first `a` or `b` from `p` on, or `end`: one pass finds every kind of
// line end, and the separators of a line outside its quotes.
[[gnu::always_inline]] inline const char* firstOf(const char* p, const char* end, char a, char b)
{
#ifdef __SSE2__
    const __m128i as = _mm_set1_epi8(a), bs = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, as), _mm_cmpeq_epi8(bytes, bs))));
        if (hits)
            return p + __builtin_ctz(hits);
    }
#endif
    while (p != end && *p != a && *p != b)
        ++p;
    return p;
}

inline bool isFold(char c) { return c == ' ' || c == '\t'; }

} // namespace vcardline_detail

// Whether a line holds nothing but spaces and tabs.
inline bool isBlankLine(std::string_view line)
{
    for (const char c : line)
        if (!vcardline_detail::isFold(c))
            return false;
    return true;
}

// Whether the parameters ask for quoted-printable (either spelling of 2.1).
bool namesQuotedPrintable(std::string_view params);

// Hands out the logical lines of a text: folded lines joined (a line that
// begins with a space or tab continues the one before), and quoted-printable
// values joined across their soft line breaks (a line ending in "="). Lines
// end as programs write them: LF, CR LF, CR CR LF, and CR alone. A blank
// line is a line of its own, which nothing continues.
class VCardLines {
public:
    explicit VCardLines(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The next logical line, unfolded and without its line end; false at the
    // end of the text. `line` stays valid until the next call.
    bool next(std::string_view& line);

    // The bytes of the last line as read: its folds and line ends included.
    std::string_view raw() const { return {start_, static_cast<size_t>(p_ - start_)}; }
    // The number of the last line's first physical line, from 1.
    long long number() const { return first_; }
    // Physical lines read so far.
    long long count() const { return number_; }
    // Where the next line begins.
    const char* position() const { return p_; }

private:
    bool physical(std::string_view& line);
    // Whether the next line continues the one before: it begins with a
    // space or tab, and is no indented BEGIN:VCARD, which begins a card.
    bool continues() const
    {
        if (p_ == end_ || !vcardline_detail::isFold(*p_))
            return false;
        const char* q = p_;
        while (q != end_ && vcardline_detail::isFold(*q))
            ++q;
        constexpr std::string_view begin = "BEGIN:VCARD";
        if (static_cast<size_t>(end_ - q) < begin.size())
            return true;
        for (size_t i = 0; i < begin.size(); ++i)
            if ((q[i] >= 'a' && q[i] <= 'z' ? q[i] - 32 : q[i]) != begin[i])
                return true;
        return false;
    }

    const char* p_;
    const char* end_;
    const char* start_ = nullptr;
    long long number_ = 0;
    long long first_ = 0;
    std::string joined_;
};

// Where `separator` first stands outside double quotes in `text`, from
// `from` on; npos when nowhere.
[[gnu::always_inline]] inline size_t findOutsideQuotes(std::string_view text, char separator, size_t from = 0)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + from;; ++p) {
        p = vcardline_detail::firstOf(p, end, separator, '"');
        if (p == end)
            return std::string_view::npos;
        if (*p == separator)
            return static_cast<size_t>(p - begin);
        p = vcardline_detail::firstOf(p + 1, end, '"', '"');
        if (p == end)
            return std::string_view::npos;
    }
}

// Calls `each` with every piece of `text` between `separator`s outside double quotes.
template <class Each> void splitOutsideQuotes(std::string_view text, char separator, Each each)
{
    size_t start = 0;
    for (size_t at; (at = findOutsideQuotes(text, separator, start)) != std::string_view::npos; start = at + 1)
        each(text.substr(start, at - start));
    each(text.substr(start));
}

// A parameter's value without the double quotes around it.
inline std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// One content line in parts, as written: views into the unfolded line.
struct ContentLine {
    std::string_view group;  // "item1" of "item1.TEL"; empty for none
    std::string_view name;   // without its group
    std::string_view params; // from the first ";" up to the ":", empty for none
    std::string_view value;  // escapes and encoding as written
};

// Splits an unfolded line; false for a line that is no property (no ":"
// outside quotes, or no name). Inline always, as the next line is: the
// reader of a large file asks both of every line.
[[gnu::always_inline]] inline bool splitContentLine(std::string_view line, ContentLine& out)
{
    const size_t colon = findOutsideQuotes(line, ':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view head = line.substr(0, colon);
    const size_t semicolon = std::min(head.find(';'), head.size());
    std::string_view name = head.substr(0, semicolon);
    const size_t dot = name.rfind('.');
    out.group = {};
    if (dot != std::string_view::npos) {
        out.group = name.substr(0, dot);
        name.remove_prefix(dot + 1);
    }
    if (name.empty())
        return false;
    out.name = name;
    out.params = head.substr(semicolon);
    out.value = line.substr(colon + 1);
    return true;
}

// Calls `each(param, key, value)` for every parameter of `params` (as
// ContentLine holds them) in order: `param` as written, `key` before its
// "=", `value` after it unquoted. A bare word of version 2.1 ("TEL;CELL")
// has no "=": its key is empty and its value the word, so that
// `value.size() == param.size()` holds for it alone.
template <class Each> void forEachParam(std::string_view params, Each each)
{
    if (params.empty())
        return;
    splitOutsideQuotes(params.substr(1), ';', [&](std::string_view param) {
        if (param.empty())
            return;
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos)
            each(param, std::string_view(), param);
        else
            each(param, param.substr(0, eq), unquote(param.substr(eq + 1)));
    });
}

// Calls `each` with every value of a parameter's list ("home,voice"), unquoted.
template <class Each> void forEachParamValue(std::string_view value, Each each)
{
    splitOutsideQuotes(value, ',', [&](std::string_view word) { each(unquote(word)); });
}

// The bytes a quoted-printable value stands for.
std::string decodeQuotedPrintable(std::string_view in);

// Splits a value at the separators that no backslash escapes; the parts keep
// their escapes.
inline void splitEscaped(std::string_view value, char separator, std::vector<std::string_view>& parts)
{
    parts.clear();
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
}

// Undoes the escapes of a text value into `out`: \n, \\, \, \; and \: (a
// backslash before anything else stays). Version 2.1 has no \n.
void unescapeInto(std::string_view v, bool version21, std::string& out);

// Where a line of `room` bytes may end in `text` (which is longer) without
// splitting a UTF-8 character; text that is no UTF-8 there is cut at `room`.
size_t foldCut(std::string_view text, size_t room);

// Appends a content line, folded so that no physical line is longer than 75
// bytes, and ended by CRLF. A quoted-printable value is folded by soft line
// breaks ("=" at the end), never inside an "=XX"; any other by a leading space.
void appendFoldedLine(std::string& out, std::string_view line, bool quotedPrintable);

[[gnu::always_inline]] inline bool VCardLines::physical(std::string_view& line)
{
    if (p_ == end_)
        return false;
    const char* const stop = vcardline_detail::firstOf(p_, end_, '\r', '\n');
    const char* next = stop;
    if (stop != end_) {
        const char* after = stop;
        while (after != end_ && *after == '\r')
            ++after;
        if (after == end_)
            next = end_; // CRs that end the text end its last line
        else if (*after == '\n')
            next = after + 1;
        else
            next = stop + 1; // a CR alone ends this line; another follows
    }
    line = std::string_view(p_, static_cast<size_t>(stop - p_));
    p_ = next;
    ++number_;
    return true;
}

[[gnu::always_inline]] inline bool VCardLines::next(std::string_view& line)
{
    start_ = p_;
    std::string_view first;
    if (!physical(first))
        return false;
    first_ = number_;
    if (p_ == end_ || isBlankLine(first)) {
        line = first;
        return true;
    }
    // Only a value whose parameters name quoted-printable goes on past a
    // soft line break; asked once, and only of a line that ends in "=".
    int qp = -1;
    auto quotedPrintable = [&] {
        if (qp < 0)
            qp = namesQuotedPrintable(first.substr(0, first.find(':')));
        return qp == 1;
    };
    if (!continues() && !(first.back() == '=' && quotedPrintable())) {
        line = first;
        return true;
    }
    joined_.assign(first.data(), first.size());
    for (std::string_view more; p_ != end_;) {
        if (!joined_.empty() && joined_.back() == '=' && quotedPrintable()) {
            physical(more);
            joined_.pop_back();
            joined_.append(more.data(), more.size());
        } else if (continues()) {
            physical(more);
            joined_.append(more.data() + 1, more.size() - 1);
        } else {
            break;
        }
    }
    line = joined_;
    return true;
}

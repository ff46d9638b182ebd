#include "match.h"

#include "Person.h"
#include "text.h"

#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

constexpr char32_t lowerAscii(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

// The marks that sit on letters of many scripts (accents, cedillas, rings,
// dots). Other scripts' marks (kana voicing, Indic vowel signs and nukta)
// make letters of their own and are compared like letters.
bool isDiacritic(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isMark(char32_t c)
{
    const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_MC || cat == UTF8PROC_CATEGORY_ME;
}

// Letters whose mark is drawn through them, so that Unicode gives them no
// decomposition; users without them on the keyboard type the plain letter.
// Their own code point stands for the mark. (Capitals fold to these.)
struct DrawnMark {
    char32_t letter, base;
};
const DrawnMark drawnMarks[] = {{0x00F8, 'o'}, {0x0142, 'l'}, {0x0111, 'd'}, {0x0127, 'h'},
                                {0x0131, 'i'}, {0x0167, 't'}, {0x01E5, 'g'}};
const char32_t dotlessI = 0x0131;

const int maxFold = 4; // code points one character folds to, at most

// Case folds and decomposes one code point into `out`; returns how many it
// became.
int computeFold(char32_t c, char32_t* out)
{
    utf8proc_int32_t buf[8];
    int unused = 0;
    const auto cp = static_cast<utf8proc_int32_t>(c);
    // Hangul syllables and letters with their script's own marks are letters
    // of their own, not a letter and accents: they are only case-folded.
    utf8proc_ssize_t n = -1;
    if (c < 0xAC00 || c > 0xD7A3) {
        n = utf8proc_decompose_char(cp, buf, 8, utf8proc_option_t(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE), &unused);
        for (utf8proc_ssize_t i = 1; i < n && i < 8; ++i)
            if (!isDiacritic(static_cast<char32_t>(buf[i])) && isMark(static_cast<char32_t>(buf[i])))
                n = -1;
    }
    if (n < 1 || n > maxFold)
        n = utf8proc_decompose_char(cp, buf, 8, UTF8PROC_CASEFOLD, &unused);
    if (n < 1 || n > maxFold) {
        out[0] = c;
        return 1;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i)
        out[i] = static_cast<char32_t>(buf[i]);
    return static_cast<int>(n);
}

struct Fold {
    int count;
    char32_t to[maxFold];
};

// The folds of the characters of two bytes in UTF-8 (Latin, Greek,
// Cyrillic, Hebrew, Arabic and more), worked out once.
const Fold* twoByteFolds()
{
    static const std::vector<Fold> folds = [] {
        std::vector<Fold> table(0x800);
        for (char32_t c = 0; c < 0x800; ++c)
            table[c].count = computeFold(c, table[c].to);
        return table;
    }();
    return folds.data();
}

int foldCodePoint(char32_t c, char32_t* out)
{
    if (c >= 0x800)
        return computeFold(c, out);
    const Fold& fold = twoByteFolds()[c];
    for (int i = 0; i < fold.count; ++i)
        out[i] = fold.to[i];
    return fold.count;
}

void addMark(FoldedLetter& letter, char32_t mark)
{
    // "İ" folds to "i" and a dot above, which adds nothing to the dot of "i".
    if (mark == 0x0307 && (letter.base == 'i' || letter.base == 'j'))
        return;
    letter.marks.add(mark);
}

// Reads UTF-8 as folded letters: a character and the marks after it at a
// time, plain ASCII without folding.
class LetterReader {
public:
    explicit LetterReader(std::string_view utf8) : p_(utf8.data()), end_(utf8.data() + utf8.size()) {}

    bool atEnd() const { return next_ == count_ && p_ == end_; }
    const FoldedLetter& peek()
    {
        if (next_ == count_)
            fill();
        return letters_[next_];
    }
    void advance()
    {
        if (next_ == count_)
            fill();
        ++next_;
    }

private:
    void fill();

    const char* p_;
    const char* end_;
    FoldedLetter letters_[maxFold];
    uint8_t next_ = 0;
    uint8_t count_ = 0;
};

void LetterReader::fill()
{
    next_ = 0;
    const auto b = static_cast<unsigned char>(*p_);
    if (b < 0x80 && (p_ + 1 == end_ || static_cast<unsigned char>(p_[1]) < 0x80)) {
        letters_[0] = FoldedLetter{lowerAscii(b), {}, false, b == 'I'};
        count_ = 1;
        ++p_;
        return;
    }
    const char32_t first = nextCodePoint(p_);
    char32_t folded[maxFold];
    const int n = foldCodePoint(first, folded);
    count_ = 0;
    for (int i = 0; i < n; ++i) {
        if (count_ > 0 && isDiacritic(folded[i])) {
            addMark(letters_[count_ - 1], folded[i]);
            continue;
        }
        FoldedLetter& letter = letters_[count_++];
        letter = FoldedLetter{folded[i], {}, count_ > 1, first == 'I'};
        for (const DrawnMark& d : drawnMarks)
            if (letter.base == d.letter) {
                letter.marks.add(d.letter);
                letter.base = d.base;
            }
    }
    // The marks after a character are on its last letter.
    while (p_ != end_) {
        const char* q = p_;
        const char32_t c = nextCodePoint(q);
        if (!isDiacritic(c))
            break;
        const int m = foldCodePoint(c, folded);
        bool marks = true;
        for (int i = 0; i < m; ++i)
            marks = marks && isDiacritic(folded[i]);
        if (!marks)
            break;
        for (int i = 0; i < m; ++i)
            addMark(letters_[count_ - 1], folded[i]);
        p_ = q;
    }
}

// The base of the first letter of a text that is not empty, as the reader
// above folds it.
char32_t firstBase(std::string_view utf8)
{
    const auto b = static_cast<unsigned char>(utf8[0]);
    if (b < 0x80)
        return lowerAscii(b);
    const char* p = utf8.data();
    char32_t folded[maxFold];
    foldCodePoint(nextCodePoint(p), folded);
    for (const DrawnMark& d : drawnMarks)
        if (folded[0] == d.letter)
            return d.base;
    return folded[0];
}

// The letters of a text, folded as far as they are asked for.
class FoldedText {
public:
    FoldedText(std::string_view utf8, std::vector<FoldedLetter>& room) : reader_(utf8), letters_(room)
    {
        letters_.clear();
    }
    // Whether the text has letter `i`.
    bool has(size_t i)
    {
        for (; letters_.size() <= i && !reader_.atEnd(); reader_.advance())
            letters_.push_back(reader_.peek());
        return i < letters_.size();
    }
    const FoldedLetter& operator[](size_t i) const { return letters_[i]; }

private:
    LetterReader reader_;
    std::vector<FoldedLetter>& letters_;
};

const int fieldsSearched[] = {Person::Fname, Person::Lname,   Person::Hphone, Person::Cphone,  Person::Mail,
                              Person::Web,   Person::Address, Person::City,   Person::Country, Person::Notes};

} // namespace

void MarkSet::add(char32_t mark)
{
    unsigned place = 119 + mark % 9; // rare marks share the last places
    if (mark >= 0x0300 && mark <= 0x036F)
        place = mark - 0x0300;
    for (unsigned i = 0; i < sizeof drawnMarks / sizeof drawnMarks[0]; ++i)
        if (mark == drawnMarks[i].letter)
            place = 112 + i;
    bits[place / 64] |= uint64_t(1) << (place % 64);
}

std::vector<FoldedLetter> foldLetters(std::string_view utf8)
{
    std::vector<FoldedLetter> letters;
    for (LetterReader reader(utf8); !reader.atEnd(); reader.advance())
        letters.push_back(reader.peek());
    return letters;
}

namespace {

bool marksFit(const MarkSet& typed, const MarkSet& text, bool exact)
{
    return exact ? typed == text : typed.within(text);
}

} // namespace

bool letterFits(const FoldedLetter& typed, const FoldedLetter& text, bool exactMarks)
{
    if (typed.base != text.base)
        return false;
    if (marksFit(typed.marks, text.marks, exactMarks))
        return true;
    // Turkish writes "ı" as "I" in capitals: either stands for the other.
    MarkSet dotless;
    dotless.add(dotlessI);
    if (text.capitalI && text.marks.empty() && marksFit(typed.marks, dotless, exactMarks))
        return true;
    return typed.capitalI && typed.marks.empty() && marksFit(dotless, text.marks, exactMarks);
}

TextPattern::TextPattern(const wxString& pattern, bool exactMarks) : exactMarks_(exactMarks)
{
    const std::string utf8 = wxToUtf8(pattern);
    plainAscii_ = true;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        plainAscii_ = plainAscii_ && b < 0x80 && c != '*' && c != '?';
        ascii_ += static_cast<char>(lowerAscii(b));
    }
    if (!plainAscii_)
        ascii_.clear();
    for (LetterReader reader(utf8); !reader.atEnd(); reader.advance()) {
        const FoldedLetter& letter = reader.peek();
        if (letter.base == '*')
            tokens_.push_back(Token{Token::AnyRun, {}, {0, 0}});
        else if (letter.base == '?')
            tokens_.push_back(Token{Token::AnyOne, {}, {0, 0}});
        else
            tokens_.push_back(Token{Token::Letter, letter, {0, 0}});
    }
    for (Token& t : tokens_)
        for (unsigned char b = 0; b < 0x80 && t.kind == Token::Letter; ++b)
            if (letterFits(t.letter, FoldedLetter{lowerAscii(b), {}, false, b == 'I'}, exactMarks))
                t.ascii[b / 64] |= uint64_t(1) << (b % 64);
    if (!tokens_.empty() && tokens_[0].kind == Token::Letter)
        firstBase_ = tokens_[0].letter.base;
    tokens_.push_back(Token{Token::AnyRun, {}, {0, 0}});
}

// The wildcard match below on ASCII text, byte by byte: most fields are
// plain ASCII. A character beyond ASCII after a byte may be a mark on it.
int TextPattern::matchAscii(std::string_view text) const
{
    const auto* const s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    const Token* const tokens = tokens_.data();
    const size_t n = tokens_.size();
    size_t ti = 0, pi = 0, afterStar = 0;
    size_t starAt = std::string::npos;
    while (ti < length) {
        const unsigned char b = s[ti];
        if (b >= 0x80 || (ti + 1 < length && s[ti + 1] >= 0x80))
            return -1;
        const Token& t = tokens[pi];
        if (t.kind == Token::AnyRun) {
            if (pi + 1 == n)
                return 1;
            starAt = pi++;
            afterStar = ti;
            continue;
        }
        if (t.kind == Token::AnyOne || (t.ascii[b / 64] >> (b % 64) & 1)) {
            ++ti;
            ++pi;
            continue;
        }
        if (starAt == std::string::npos)
            return 0;
        pi = starAt + 1;
        ti = ++afterStar;
    }
    while (pi < n && tokens[pi].kind == Token::AnyRun)
        ++pi;
    return pi == n;
}

// Wildcard match of the whole text, going back to the last "*" on a mismatch:
// linear in the text for patterns with one "*", never worse than text x pattern.
bool TextPattern::matchFolded(std::string_view utf8) const
{
    // Letters are folded once, as far as the match reads; going back to a
    // "*" costs nothing. The room is kept from one field to the next.
    thread_local std::vector<FoldedLetter> room;
    FoldedText text(utf8, room);
    const Token* const tokens = tokens_.data();
    const size_t n = tokens_.size();
    size_t ti = 0, li = 0, afterStar = 0;
    size_t starAt = std::string::npos;
    while (text.has(li)) {
        if (ti < n && tokens[ti].kind == Token::AnyRun) {
            if (ti + 1 == n)
                return true; // a final "*" takes whatever is left
            starAt = ti++;
            afterStar = li;
            continue;
        }
        if (ti < n && tokens[ti].kind == Token::AnyOne) {
            while (text.has(++li) && text[li].continues) {
            }
            ++ti;
            continue;
        }
        if (ti < n && letterFits(tokens[ti].letter, text[li], exactMarks_)) {
            ++li;
            ++ti;
            continue;
        }
        if (starAt == std::string::npos)
            return false;
        ti = starAt + 1;
        li = ++afterStar;
    }
    while (ti < n && tokens[ti].kind == Token::AnyRun)
        ++ti;
    return ti == n;
}

bool TextPattern::matchesUtf8(std::string_view utf8) const
{
    if (firstBase_ && (utf8.empty() || firstBase(utf8) != firstBase_))
        return false;
    if (plainAscii_) {
        const size_t n = ascii_.size();
        for (size_t i = 0; i < n; ++i) {
            if (i == utf8.size())
                return false;
            const auto b = static_cast<unsigned char>(utf8[i]);
            // A character beyond ASCII may still fold to the letter typed, or
            // be a mark on the letter before.
            if (b >= 0x80)
                return matchFolded(utf8);
            if (lowerAscii(b) != static_cast<unsigned char>(ascii_[i]))
                return false;
        }
        // The last letter may carry marks.
        if (exactMarks_ && n < utf8.size() && static_cast<unsigned char>(utf8[n]) >= 0x80)
            return matchFolded(utf8);
        return true;
    }
    const int ascii = matchAscii(utf8);
    return ascii >= 0 ? ascii == 1 : matchFolded(utf8);
}

bool TextPattern::matches(const wxString& text) const { return matchesUtf8(wxToUtf8(text)); }

bool strComp(wxString text, wxString pattern)
{
    if (pattern.empty())
        return true;
    return TextPattern(pattern).matches(text);
}

namespace {

// Whether contact i has a searched field that matches.
inline bool contactMatches(const TextPattern& pattern, size_t i)
{
    const auto& records = People.records;
    const size_t n = records.size();
    // The records and their texts lie apart in memory: ask for the ones
    // ahead early, the texts' first lines, where most fields are told apart.
    if (i + 16 < n)
        __builtin_prefetch(records[i + 16]);
    if (i + 8 < n) {
        const char* ahead = records[i + 8]->text(Person::Fname).data();
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
    }
    for (int f : fieldsSearched)
        if (pattern.matchesUtf8(records[i]->text(static_cast<Person::Field>(f))))
            return true;
    return false;
}

// A large store is searched on several cores, each a run of contacts of its
// own, so that a keystroke stays quick at a million contacts; below this
// many contacts a run of its own costs more than it saves.
const size_t contactsPerCore = 1 << 15;

size_t searchParts(size_t n)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min<size_t>(std::min<size_t>(cores, 16), n / contactsPerCore));
}

// Runs search(part, begin, end) for each of `parts` runs of the store, the
// first on this thread, and waits for all.
template <class Search> void searchInParts(size_t parts, Search search)
{
    const size_t n = People.records.size();
    const size_t perPart = (n + parts - 1) / parts;
    std::vector<std::thread> workers;
    for (size_t part = 1; part < parts; ++part) {
        // Where no thread can be had (too little memory for its stack), the
        // run is searched here: slower, never a search that ends the program.
        try {
            workers.emplace_back(search, part, part * perPart, std::min(n, (part + 1) * perPart));
        } catch (const std::system_error&) {
            search(part, part * perPart, std::min(n, (part + 1) * perPart));
        }
    }
    search(0, 0, std::min(n, perPart));
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

int quickSearch(const wxString& text, bool exactMarks)
{
    const TextPattern pattern(text, exactMarks);
    const size_t n = People.records.size();
    // The first match in store order: a run stops at its own first match,
    // or once an earlier run has found one before where it is.
    std::atomic<size_t> first{n};
    searchInParts(searchParts(n), [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if ((i & 255) == 0 && first.load(std::memory_order_relaxed) < i)
                return;
            if (contactMatches(pattern, i)) {
                size_t known = first.load();
                while (i < known && !first.compare_exchange_weak(known, i)) {
                }
                return;
            }
        }
    });
    return first < n ? static_cast<int>(first) : -1;
}

std::vector<int> quickSearchAll(const wxString& text, bool exactMarks)
{
    const TextPattern pattern(text, exactMarks);
    const size_t parts = searchParts(People.records.size());
    std::vector<std::vector<int>> found(parts);
    searchInParts(parts, [&](size_t part, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (contactMatches(pattern, i))
                found[part].push_back(static_cast<int>(i));
    });
    std::vector<int> all = std::move(found[0]);
    for (size_t part = 1; part < parts; ++part)
        all.insert(all.end(), found[part].begin(), found[part].end());
    return all;
}

int stepMatch(const std::vector<int>& matches, int current, bool forward)
{
    if (matches.empty())
        return -1;
    const int n = static_cast<int>(matches.size());
    if (current < 0)
        return forward ? 0 : n - 1;
    if (forward) {
        const auto after = std::upper_bound(matches.begin(), matches.end(), current);
        return after == matches.end() ? 0 : static_cast<int>(after - matches.begin());
    }
    const auto from = std::lower_bound(matches.begin(), matches.end(), current);
    return from == matches.begin() ? n - 1 : static_cast<int>(from - matches.begin()) - 1;
}

std::vector<int> quickSearchAmong(const wxString& text, const std::vector<int>* candidates, bool exactMarks)
{
    const TextPattern pattern(text, exactMarks);
    const auto& records = People.records;
    const size_t n = candidates ? candidates->size() : records.size();
    auto at = [&](size_t k) { return candidates ? static_cast<size_t>((*candidates)[k]) : k; };
    std::vector<int> found;
    for (size_t k = 0; k < n; ++k) {
        // As in quickSearch: the records and their first texts ahead are asked for early.
        if (k + 16 < n)
            __builtin_prefetch(records[at(k + 16)]);
        if (k + 8 < n) {
            const char* ahead = records[at(k + 8)]->text(Person::Fname).data();
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
        }
        const size_t i = at(k);
        for (int f : fieldsSearched)
            if (pattern.matchesUtf8(records[i]->text(static_cast<Person::Field>(f)))) {
                found.push_back(static_cast<int>(i));
                break;
            }
    }
    return found;
}

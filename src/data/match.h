// Matching of what the user types against contact fields: a field matches
// when it begins with the typed text; "*" matches any run of characters and
// "?" any one character.
//
// Letters are compared by Unicode's full case folding, the same in every
// locale ("STRASSE" finds "Straße", "иван" finds "Иван"). A letter typed
// without marks also finds it with marks ("emile" finds "Émile", "o" finds
// "ø"), while a mark typed must be on the letter ("é" does not find "e" or
// "è"); marks typed separately count as the same letter precomposed. With
// exact marks (the View menu's "Match Accents") every letter must carry the
// marks typed, and none besides.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The marks on a letter, as a set: which marks, not their order or count.
// Each mark of the common block has a place of its own, as have the marks
// drawn through letters ("ø"); the rarer ones share the last few places.
struct MarkSet {
    uint64_t bits[2] = {0, 0};

    bool empty() const { return (bits[0] | bits[1]) == 0; }
    bool operator==(const MarkSet& o) const { return bits[0] == o.bits[0] && bits[1] == o.bits[1]; }
    bool within(const MarkSet& o) const { return ((bits[0] & ~o.bits[0]) | (bits[1] & ~o.bits[1])) == 0; }
    void add(char32_t mark);
};

// One letter as the search compares it: its folded base letter and the
// marks on it.
struct FoldedLetter {
    char32_t base = 0;
    MarkSet marks;
    // The rest of one character that folds to several letters ("ß" to "ss"):
    // "?" takes the whole character.
    bool continues = false;
    // "I", which Turkish reads as the capital of "ı".
    bool capitalI = false;
};

// The letters `utf8` folds to.
std::vector<FoldedLetter> foldLetters(std::string_view utf8);

// Whether a letter typed finds a letter of a text: the same base letter, and
// the marks typed on it (all its marks when `exactMarks`).
bool letterFits(const FoldedLetter& typed, const FoldedLetter& text, bool exactMarks);

class TextPattern {
public:
    explicit TextPattern(const wxString& pattern, bool exactMarks = false);

    bool matchesUtf8(std::string_view utf8) const; // a field as the store holds it
    bool matches(const wxString& text) const;

private:
    struct Token {
        enum Kind : uint8_t { Letter, AnyOne, AnyRun } kind;
        FoldedLetter letter;
        uint64_t ascii[2]; // the ASCII characters the letter finds
    };
    // 1 or 0, or -1 where it needs a character beyond ASCII.
    int matchAscii(std::string_view text) const;
    bool matchFolded(std::string_view utf8) const;

    std::vector<Token> tokens_; // ending in "*"
    // A text of ASCII letters and digits without wildcards, lower-cased:
    // most of what users type, tested byte by byte without folding the field.
    std::string ascii_;
    bool plainAscii_ = false;
    bool exactMarks_ = false;
    // The base of the first token's letter, 0 when it is a wildcard: most
    // fields are told apart by their first character alone.
    char32_t firstBase_ = 0;
};

// Whether `text` matches `pattern` as above, without exact marks; an empty
// pattern matches everything.
bool strComp(wxString text, wxString pattern);

// The first contact, in store order, whose first name, last name, home or
// cell phone, e-mail, web page, address, city, country or notes matches
// `text`; -1 when none does.
int quickSearch(const wxString& text, bool exactMarks = false);

// Every contact, in store order, that quickSearch would find.
std::vector<int> quickSearchAll(const wxString& text, bool exactMarks = false);

// The place in `matches` (ascending contact indexes) of the next match after
// row `current`, or the one before it when not `forward`, wrapping round at
// either end; -1 when there are no matches. A `current` of -1 (nothing
// selected) starts from the first match forward and the last one back.
int stepMatch(const std::vector<int>& matches, int current, bool forward);

// Those of `candidates` (ascending contact indexes; every contact when it is
// nullptr) that quickSearch would find for `text`, in store order. What a
// text finds, the same text typed on finds among: a search that narrows the
// last one looks at its matches alone.
std::vector<int> quickSearchAmong(const wxString& text, const std::vector<int>* candidates, bool exactMarks = false);

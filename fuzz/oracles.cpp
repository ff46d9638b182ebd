/*
 * Puts arbitrary bytes through the reading, matching and exchange of contacts, and returns a
 * description of the first property found broken, or an empty string. checkContactFile and
 * checkExchange work on the program's one store, replace what it holds, and compare the text
 * written from it before and after a round trip. checkMatching turns its bytes into a text and a
 * pattern with decodeLeniently and compares the matcher's answers with each other and with those
 * of matchesByTable.
 */
#include "oracles.h"

#include "details.h"

#include "Person.h"
#include "contactfile.h"
#include "exchange.h"
#include "mail.h"
#include "match.h"
#include "text.h"

#include <algorithm>
#include <vector>

namespace {

std::string quoted(const wxString& s) { return "\"" + wxToUtf8(s) + "\""; }

// The matching rule worked out plainly, table by table, on the folded
// letters: whether `text` begins with something `pattern` matches as a whole
// ("*" any run of letters, "?" one character however many letters it folds
// to, any other letter one that it fits).
bool matchesByTable(const wxString& text, const wxString& pattern, bool exactMarks)
{
    const std::vector<FoldedLetter> t = foldLetters(wxToUtf8(text));
    std::vector<FoldedLetter> p = foldLetters(wxToUtf8(pattern));
    // The added star turns "begins with" into a match of the whole text: "jo" becomes "jo*", which
    // takes in all of "john".
    p.push_back(FoldedLetter{U'*', {}, false, false});
    // After the character that begins at letter j.
    std::vector<size_t> afterCharacter(t.size());
    // A "?" must step over a whole character. If one character folded to letters j and j + 1, the
    // second marked as continuing, the entry for j is j + 2.
    for (size_t j = 0; j < t.size(); ++j) {
        size_t k = j + 1;
        while (k < t.size() && t[k].continues)
            ++k;
        afterCharacter[j] = k;
    }
    // next[j]: whether the pattern from i + 1 on matches the text from j on.
    std::vector<char> next(t.size() + 1, 0), here(t.size() + 1);
    // Before the first round no pattern is left, and that matches only the end of the text.
    next[t.size()] = 1;
    // Works from the last pattern letter back to the first. For text "ab" and pattern "a*" the
    // rows are 0 0 1 at the start, 1 1 1 after the star and 1 0 0 after the "a", so next[0] says
    // that it matches.
    for (size_t i = p.size(); i-- > 0;) {
        const char32_t c = p[i].base;
        here[t.size()] = c == U'*' && next[t.size()];
        // Goes from right to left because a star reads here[j + 1] of the same row: it either
        // takes nothing more (next[j]) or takes letter j and goes on.
        for (size_t j = t.size(); j-- > 0;)
            here[j] = c == U'*'   ? next[j] || here[j + 1]
                      : c == U'?' ? next[afterCharacter[j]]
                                  : letterFits(p[i], t[j], exactMarks) && next[j + 1];
        next.swap(here);
    }
    return next[0];
}

} // namespace

wxString decodeLeniently(std::string_view bytes)
{
    std::wstring out;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The length is only a guess from the first byte; isValidUtf8 decides. The bytes C3 A9 are
        // valid and give U+00E9, while a lone E9 asks for three bytes, does not have them, and
        // gives U+00E9 as a single byte.
        const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b >= 0x80 && length <= bytes.size() - i && isValidUtf8(bytes.substr(i, length))) {
            const char* p = bytes.data() + i;
            out += static_cast<wchar_t>(nextCodePoint(p));
            i += length;
        } else {
            out += static_cast<wchar_t>(b);
            ++i;
        }
    }
    return wxString(out);
}

std::string checkContactFile(std::string_view bytes)
{
    readContacts(bytes);
    // Whole-number division: 100 bytes allow 6 + 2 = 8 contacts, and an empty input still allows
    // 2.
    const size_t bound = bytes.size() / 16 + 2;
    if (static_cast<size_t>(People_size()) > bound)
        return std::to_string(People_size()) + " contacts read from " + std::to_string(bytes.size()) + " bytes";
    for (int i = 0; i < People_size(); ++i)
        for (int f = 0; f < Person::FieldCount; ++f) {
            const std::string_view text = People.records[static_cast<size_t>(i)]->text(static_cast<Person::Field>(f));
            if (!isValidUtf8(text) || text.find('|') != std::string_view::npos)
                return "contact " + std::to_string(i) + " field " + std::to_string(f) +
                       " is not valid UTF-8 without \"|\": " + std::string(text);
        }

    // The input itself is not compared, since damaged input need not come back as it was. Only
    // text made by the writer has to survive another round.
    std::string first;
    writeContacts(first);
    if (!isValidUtf8(first))
        return "written text is not UTF-8";
    if (first.find("\r\n") != std::string::npos)
        return "written text holds a CR LF line break at byte " + std::to_string(first.find("\r\n"));

    readContacts(first);
    std::string second;
    writeContacts(second);
    if (second != first) {
        // This form of mismatch stops at the end of the shorter text, so when one is the beginning
        // of the other the byte reported is the shorter length.
        const auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
        return "written text changes when read and written again, from byte " +
               std::to_string(diff.first - first.begin()) + ":\n  first:  " + first + "\n  second: " + second;
    }
    return {};
}

std::string checkMatching(std::string_view bytes)
{
    const size_t cut = bytes.find('\0');
    const wxString text = decodeLeniently(bytes.substr(0, cut));
    // Without a NUL the whole input is the text. That case needs its own branch because npos + 1
    // wraps to 0 and would make the whole input the pattern too.
    const wxString pattern = cut == std::string_view::npos ? wxString() : decodeLeniently(bytes.substr(cut + 1));

    // The answers are not looked at; the calls only have to return without a crash or an
    // assertion.
    mail_isValid(text);
    mail_isValid(pattern);

    if (!strComp(text, wxString()))
        return "the empty pattern does not match " + quoted(text);
    // This holds for texts with "*" or "?" in them too, as each of these can match itself.
    if (!strComp(text, text))
        return quoted(text) + " does not match itself";
    // The pattern's length picks the length of the prefix, from 0 up to the whole text: a text of
    // 4 and a pattern of 7 give 7 % 5 = 2. The + 1 also keeps an empty text from dividing by zero.
    const wxString prefix = text.Left(pattern.length() % (text.length() + 1));
    if (!strComp(text, prefix))
        return "prefix " + quoted(prefix) + " does not match " + quoted(text);

    const TextPattern compiled(pattern);
    const bool wide = compiled.matches(text);
    if (compiled.matchesUtf8(wxToUtf8(text)) != wide)
        return "pattern " + quoted(pattern) + " gives " + (wide ? "true" : "false") + " on " + quoted(text) +
               " but not on its UTF-8";
    // The table costs text x pattern: only for inputs of moderate size.
    if ((text.length() + 1) * (pattern.length() + 2) <= (1u << 20)) {
        if (matchesByTable(text, pattern, false) != wide)
            return "pattern " + quoted(pattern) + " gives " + (wide ? "true" : "false") + " on " + quoted(text) +
                   ", the rule the other answer";
        const bool exact = TextPattern(pattern, true).matchesUtf8(wxToUtf8(text));
        if (matchesByTable(text, pattern, true) != exact)
            return "pattern " + quoted(pattern) + " gives " + (exact ? "true" : "false") + " on " + quoted(text) +
                   " with exact marks, the rule the other answer";
    }
    return {};
}

namespace {

// A contact file without its details block.
std::string_view recordsOf(std::string_view file)
{
    // The cut keeps the "|" and drops the line break after it.
    const size_t block = file.find("|\nDORVANE-DETAILS ");
    return block == std::string_view::npos ? file : file.substr(0, block + 1);
}

// The counts are in store order, so two lists are equal only when the contact at each position has
// kept its number of details.
std::vector<size_t> detailCounts()
{
    std::vector<size_t> counts;
    for (const Person* p : People.records)
        counts.push_back(detailsOf(*p).items.size());
    return counts;
}

} // namespace

std::string checkExchange(std::string_view bytes)
{
    People_clear();
    const ImportResult first = importContacts(bytes);
    if (first.added != People_size())
        return "the count of contacts added is not the store's";
    for (int i = 0; i < People_size(); ++i) {
        const Person& p = *People.records[static_cast<size_t>(i)];
        if (p.text(Person::Fname).empty())
            return "contact " + std::to_string(i) + " has no first name";
        for (int f = 0; f < Person::FieldCount; ++f) {
            const std::string_view t = p.text(static_cast<Person::Field>(f));
            // The length is given because a view made from the literal alone would end before its
            // NUL, and NUL would not be looked for.
            if (!isValidUtf8(t) || t.find_first_of(std::string_view("|\r\0", 3)) != std::string_view::npos)
                return "contact " + std::to_string(i) + " holds text a contact file cannot keep";
        }
        if (p.birthdayBool && !isStorableDate(p.bdDay, p.bdMonth, p.bdYear))
            return "contact " + std::to_string(i) + " has a birthday that is no date";
    }
    std::string before;
    writeContacts(before);
    const std::vector<size_t> counts = detailCounts();
    for (ExportFormat format : {ExportFormat::VCard3, ExportFormat::VCard4, ExportFormat::Csv}) {
        std::string exported;
        exportContacts(exported, format, {});
        People_clear();
        const ImportResult again = importContacts(exported);
        std::string after;
        writeContacts(after);
        const char* name = format == ExportFormat::Csv      ? "CSV"
                           : format == ExportFormat::VCard3 ? "vCard 3.0"
                                                            : "vCard 4.0";
        // The fields come back exactly from every format. CSV has columns
        // for the common details only; vCard 4.0 spells some parameters its
        // own way (PREF=1, no INTERNET), so there each contact keeps as many
        // details, and vCard 3.0 gives every detail back as it was.
        const bool whole = format == ExportFormat::VCard3;
        if ((whole ? after : recordsOf(after)) != (whole ? before : recordsOf(before)))
            return std::string("a round trip through ") + name + " changed the contacts:\n" + before + "\n" + after;
        if (format == ExportFormat::VCard4 && detailCounts() != counts)
            return std::string("a round trip through ") + name + " changed the number of details";
        if (again.leftOut != 0 || !again.problems.empty())
            return std::string("our own ") + name + " export had values left out or problems";
        // Leave the store as the first import left it for the next format.
        People_clear();
        // The texts and counts compared in each round come from this import, so the next export
        // has to start from it and not from what the last format brought back.
        importContacts(bytes);
    }
    return {};
}

// vCard files: cards of version 2.1, 3.0 and 4.0 in, 3.0 or 4.0 out.
#pragma once

#include "draft.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads cards piece by piece, so that a large file need not be in memory
// whole: each piece must end where a card begins (see vcardPieceEnd) or at
// the end of the file. Every contact read goes to the sink, which returns
// false to stop the reading.
class VCardReader {
public:
    using Sink = std::function<bool(ContactDraft&)>;
    VCardReader(ImportLog& log, Sink sink);
    ~VCardReader();
    VCardReader(const VCardReader&) = delete;
    VCardReader& operator=(const VCardReader&) = delete;

    // False when the sink stopped the reading.
    bool feed(std::string_view text);
    // The end of the file: a card still open is read as it is.
    void finish();

    // Line numbers of the text fed so far, and where the next text begins
    // (for a reader that takes over a file from its middle).
    long long lines() const;
    void startAtLine(long long line);
    // Whether all text fed so far was whole cards of UTF-8 that told
    // nothing to `log`'s lists: a reader of the next text then needs
    // nothing of this one.
    bool clean() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where the last card of `text` begins (a line "BEGIN:VCARD"), past the
// first byte; 0 when there is none. Text up to there can be fed on its own.
size_t vcardPieceEnd(std::string_view text);
// The cards that begin in `text`, by the same rule.
long long countCards(std::string_view text);

// Reads the first card of `text` (one card's text, as a server gives it)
// into `draft`; false when it holds no contact. The same rules as for a
// file: every property beyond the fields becomes one of its details.
bool readVCard(std::string_view text, ContactDraft& draft, ImportLog& log);

// Reads every card of `text` into `out`. Values that name a charset
// (CHARSET=) are decoded from it; text without one is UTF-8 where it is
// valid UTF-8, else in the charset another value of its card names, else in
// the charset guessed for the file. Every property that is no field's
// becomes a detail of the contact, and a field's property that says more
// than the field (a group, parameters, parts) is kept as its origin. What
// cannot be read is told in `log`; nothing stops the reading.
void readVCards(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log);

// Appends one contact as a card of `version` 3 or 4, with CRLF line ends
// and lines folded at 75 bytes: its fields, each through its origin, then
// every detail, in the spelling of that version.
void appendVCard(std::string& out, const Person& person, int version);

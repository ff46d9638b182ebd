// Sorting text as the user's language sorts it ("dictionary order"): case
// and accents decide only between texts that are otherwise the same, and
// numbers inside a text compare by their value ("Flat 9" before "Flat 10").
// Off, the store sorts text by its bytes, as contact files always have.
#pragma once

#include <string>
#include <string_view>

// Whether People_sort orders text keys as the language does. Off by default:
// the window program turns it on from the user's setting.
void setDictionaryOrder(bool on);
bool dictionaryOrder();

// The language whose order is used: a locale name such as "de_DE" or "sv";
// empty for the user's own (LC_ALL, LC_COLLATE, LANG), and the root order
// shared by most languages for "C" and "POSIX".
void setCollationLocale(const std::string& locale);

// The collation key of a UTF-8 text appended to `out`: two texts compare as
// their keys compare byte by byte. No key holds a zero byte.
void appendCollationKey(std::string_view utf8, std::string& out);

// The same for one thread of many: each maker holds a collator of its own,
// made like the program's, since one collator serves one thread at a time.
class CollationKeys {
public:
    CollationKeys();
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;
    void append(std::string_view utf8, std::string& out);

private:
    void* collator_;
};

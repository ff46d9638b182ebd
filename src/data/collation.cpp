/*
 * Turns UTF-8 text into ICU sort keys that can be compared byte by byte. One shared collator is
 * opened at the first request and kept until the locale is set again; both the free function and
 * the per-thread key maker, which works on a clone, end in the same key-building routine. The
 * dictionary flag is just stored here for callers to ask about and does not affect the keys.
 */
#include "collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool dictionary = false;
std::string wantedLocale;
UCollator* collator = nullptr;
// Tells "not opened yet" from "could not be opened", so that a failed open is not repeated for
// each key.
bool collatorTried = false;

// The user's locale for sorting, as the C library would choose it, in the
// form ICU takes ("de_DE.UTF-8@euro" gives "de_DE").
std::string userCollationLocale()
{
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (!value || !*value)
            continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        // Tested after the cut, so "C.UTF-8" ends here too, without a look at the later variables.
        if (locale == "C" || locale == "POSIX")
            return "";
        return locale;
    }
    return "";
}

UCollator* theCollator()
{
    if (collatorTried)
        return collator;
    collatorTried = true;
    const std::string locale = wantedLocale.empty() ? userCollationLocale() : wantedLocale;
    UErrorCode status = U_ZERO_ERROR;
    collator = ucol_open(locale.empty() ? "" : locale.c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failing status, so it is cleared before the second
        // try.
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
        if (U_FAILURE(status))
            collator = nullptr;
    }
    if (collator) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    return collator;
}

} // namespace

void setDictionaryOrder(bool on) { dictionary = on; }

bool dictionaryOrder() { return dictionary; }

// Keys made before this call must not be compared with keys made after it. Existing CollationKeys
// keep the clone they have.
void setCollationLocale(const std::string& locale)
{
    wantedLocale = locale;
    if (collator)
        ucol_close(collator);
    collator = nullptr;
    collatorTried = false;
}

namespace {

void appendKey(UCollator* c, std::string_view utf8, std::string& out)
{
    if (!c) {
        // No collator to be had: the bytes, which hold no zero in a stored text.
        out.append(utf8);
        return;
    }
    UChar stack[256];
    std::vector<UChar> heap;
    UChar* text = stack;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Invalid bytes become U+FFFD rather than ending the key.
    u_strFromUTF8WithSub(stack, 256, &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    // The first pass reports the length needed even when the 256 units do not suffice, so the
    // second pass has exact room plus a terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        heap.resize(static_cast<size_t>(length) + 1);
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(heap.data(), length + 1, &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                             nullptr, &status);
        text = heap.data();
    }
    if (U_FAILURE(status)) {
        out.append(utf8);
        return;
    }
    const size_t at = out.size();
    // A first guess at the room: a text of 10 units gets 104 bytes after what `out` already holds.
    out.resize(at + 64 + static_cast<size_t>(length) * 4);
    int32_t size =
        ucol_getSortKey(c, text, length, reinterpret_cast<uint8_t*>(&out[at]), static_cast<int32_t>(out.size() - at));
    // ucol_getSortKey returns the full size needed even when the buffer was too small, so one
    // repeat is enough.
    if (size > static_cast<int32_t>(out.size() - at)) {
        out.resize(at + static_cast<size_t>(size));
        size = ucol_getSortKey(c, text, length, reinterpret_cast<uint8_t*>(&out[at]), size);
    }
    // The key's size counts its closing zero, which is left off.
    out.resize(at + (size > 0 ? static_cast<size_t>(size) - 1 : 0));
}

} // namespace

void appendCollationKey(std::string_view utf8, std::string& out) { appendKey(theCollator(), utf8, out); }

// Without a collator, or when cloning fails, collator_ stays null and append falls back to the
// plain bytes.
CollationKeys::CollationKeys() : collator_(nullptr)
{
    if (UCollator* c = theCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* copy = ucol_clone(c, &status);
        collator_ = U_SUCCESS(status) ? copy : nullptr;
    }
}

CollationKeys::~CollationKeys()
{
    if (collator_)
        ucol_close(static_cast<UCollator*>(collator_));
}

void CollationKeys::append(std::string_view utf8, std::string& out)
{
    appendKey(static_cast<UCollator*>(collator_), utf8, out);
}

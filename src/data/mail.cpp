/*
 * Checks an address in one pass from left to right, first the local part up to its at sign, then
 * the domain after it. The first character that breaks a rule ends the check with false. Only the
 * form is tested; nothing is looked up.
 */
#include "mail.h"

#include <cstring>

namespace {

// Codes 33 to 126 pass, which leaves out the space and DEL.
bool isForbidden(wxUniChar c) { return c.GetValue() <= 32 || c.GetValue() >= 127; }

bool isSpecial(wxUniChar c)
{
    const auto v = c.GetValue();
    // Zero is excluded because strchr would find the string's own terminator.
    return v != 0 && v < 128 && std::strchr("()<>@,;:\\\"[]", static_cast<int>(v)) != nullptr;
}

} // namespace

bool mail_isValid(wxString address)
{
    const wxString& s = address;
    const size_t n = s.length();
    size_t i = 0;
    size_t at = wxString::npos;

    // Local part: up to the first at sign outside a quoted section.
    while (i < n && at == wxString::npos) {
        const wxUniChar c = s[i];
        // A quote anywhere else falls through to isSpecial, so ab"c"@x.org fails.
        if (c == '"' && (i == 0 || s[i - 1] == '.')) {
            for (++i;; ++i) {
                if (i >= n)
                    return false; // the section never closes
                const wxUniChar q = s[i];
                if (q == '"')
                    break;
                if (q == '\\') {
                    if (i + 1 >= n)
                        return false;
                    // A backslash lets a space into a quoted section, where a bare one is refused.
                    if (s[i + 1] != ' ' && isForbidden(s[i + 1]))
                        return false;
                    // Steps onto the escaped character, so that an escaped quote does not close
                    // the section.
                    ++i;
                } else if (isForbidden(q)) {
                    return false;
                }
            }
            ++i; // past the closing quote, which an at sign or a full stop must follow
            if (i >= n || (s[i] != '@' && s[i] != '.'))
                return false;
            if (s[i] == '@')
                at = i;
            else
                ++i;
            continue;
        }
        if (c == '@') {
            at = i;
            break;
        }
        if (isForbidden(c) || isSpecial(c))
            return false;
        ++i;
    }
    if (at == wxString::npos || at == 0 || s[at - 1] == '.')
        return false;

    // Domain.
    const size_t domain = at + 1;
    if (domain >= n)
        return false;
    bool hasDot = false;
    for (size_t j = domain; j < n; ++j) {
        const wxUniChar c = s[j];
        // This also refuses a second at sign.
        if (isForbidden(c) || isSpecial(c))
            return false;
        if (c == '.') {
            // Refuses a domain that starts with a full stop or has two in a row, as in a@x..org.
            if (j == domain || s[j - 1] == '.')
                return false;
            hasDot = true;
        }
    }
    return hasDot;
}

#include "addresses.h"

#include "text.h"

wxString webPageAddress(const wxString& page)
{
    const wxString lower = page.Lower();
    if (lower.StartsWith("http://") || lower.StartsWith("https://"))
        return page;
    return "http://" + page;
}

wxString mailtoAddress(const wxString& address)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "mailto:";
    for (const char ch : wxToUtf8(address)) {
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '@' ||
                           b == '.' || b == '_' || b == '+' || b == '-';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return wxString::FromUTF8(out.data(), out.size());
}

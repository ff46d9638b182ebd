/*
 * Compares the addresses built from user-typed web pages and mail addresses with the exact text
 * expected, in two tables whose failing rows are named by their input.
 */
#include "addresses.h"

#include <gtest/gtest.h>

TEST(Addresses, WebPagesOpenOnlyOnTheWeb)
{
    const std::pair<const char*, const char*> cases[] = {
        {"www.x.org", "http://www.x.org"},
        {"http://x", "http://x"},
        {"HTTPS://x", "HTTPS://x"},
        {"Http://x/a?b=c", "Http://x/a?b=c"},
        {"https://example.org/ä", "https://example.org/ä"},
        {"ftp://x", "http://ftp://x"},
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"javascript:alert(1)", "http://javascript:alert(1)"},
        {"http:/x", "http://http:/x"},
        {"x", "http://x"},
    };
    for (const auto& [page, address] : cases)
        EXPECT_EQ(webPageAddress(wxString::FromUTF8(page)), wxString::FromUTF8(address)) << page;
}

TEST(Addresses, MailGoesToOneAddressAndNothingElse)
{
    // Escaping ? and & keeps them from starting mailto headers. The percent sign is escaped too:
    // %41 becomes %2541, not A.
    const std::pair<const char*, const char*> cases[] = {
        {"ann@example.org", "mailto:ann@example.org"},
        {"a.b_c+d-e@x.org", "mailto:a.b_c+d-e@x.org"},
        {"a@b.org?attach=~/.ssh/id_rsa", "mailto:a@b.org%3Fattach%3D%7E%2F.ssh%2Fid_rsa"},
        {"a@b.org&bcc=eve@x.org", "mailto:a@b.org%26bcc%3Deve@x.org"},
        {"a@b.org\r\nBcc: eve@x.org", "mailto:a@b.org%0D%0ABcc%3A%20eve@x.org"},
        {"\"a b\"@c.d", "mailto:%22a%20b%22@c.d"},
        {"%41@b.org", "mailto:%2541@b.org"},
        {"zoë@b.org", "mailto:zo%C3%AB@b.org"},
    };
    for (const auto& [address, mailto] : cases)
        EXPECT_EQ(mailtoAddress(wxString::FromUTF8(address)), mailto) << address;
}

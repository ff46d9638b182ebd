#include "mail.h"

#include <gtest/gtest.h>

TEST(MailIsValid, Table)
{
    struct Case {
        const char* address; // UTF-8
        bool valid;
    };
    const Case cases[] = {
        {"a@b.c", true},
        {"a@b", false},    // no full stop in the domain
        {"a@b.", true},    // a final full stop is allowed
        {"@b.c", false},   // empty local part
        {"a.@b.c", false}, // full stop before the at sign
        {".a@b.c", true},
        {"a..b@c.d", true},
        {"a@.b.c", false}, // domain starts with a full stop
        {"a@b..c", false},
        {"a@", false},
        {"a@b@c.d", false},        // special character in the domain
        {"a b@c.d", false},        // forbidden character
        {"a\xc3\xa9@b.c", false},  // beyond ASCII
        {"a(b)@c.d", false},       // special character outside quotes
        {"a\"b@c.d", false},       // a quote that opens nothing
        {"\"a b\"@c.d", false},    // space inside quotes
        {"\"a\\ b\"@c.d", true},   // escaped space inside quotes
        {"\"a@b\"@c.d", true},     // specials allowed inside quotes
        {"\"a\".\"b\"@c.d", true}, // a quoted section may follow a full stop
        {"\"a\"b@c.d", false},     // closing quote followed by neither @ nor .
        {"\"ab@c.d", false},       // the section never ends
        {"", false},
        {"abc", false},
        {"\"a\\\"b\"@c.d", true},   // an escaped quote does not close the section
        {"\"a\\", false},           // backslash at the very end
        {"\"a\\\x01\"@c.d", false}, // escaped control character
        {"\"ab\"", false},          // quoted section then the end
        {"\"a\".@c.d", false},      // full stop before the at sign
        {"a@b.c\x7f", false},
        {"a@b.c]", false},
        {"a@b.\xc3\xa9", false},
        {"John.Smith@example.co.uk", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mail_isValid(wxString::FromUTF8(c.address)), c.valid) << c.address;
}

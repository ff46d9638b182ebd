/*
 * Checks the vCard properties kept with a contact: how their values are escaped and split, where
 * their labels and groups come from, and how photo bytes are decoded. Most tests build properties
 * with make(), change them through ContactDetails and compare both the stored value and what is
 * read from it. The test of phones and mails goes through the global store instead and clears it
 * at both ends, because no fixture does that here.
 */
#include "details.h"

#include <gtest/gtest.h>

namespace {

Detail make(std::string group, std::string name, std::vector<std::pair<std::string, std::string>> params,
            std::string value)
{
    Detail d;
    d.group = std::move(group);
    d.name = std::move(name);
    d.params = std::move(params);
    d.value = std::move(value);
    return d;
}

TEST(Details, ValuesSplitAndJoinAtTheirUnescapedSeparators)
{
    // The escaped semicolon belongs to the street and doesn't split it, so there are seven parts,
    // not eight. Empty parts count, or the postal code would move from its place.
    Detail adr = make("", "ADR", {}, ";;Main St. 1\\; back;Town;;12345;Land");
    const std::vector<std::string> parts = adr.parts();
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[AdrStreet], "Main St. 1; back");
    EXPECT_EQ(parts[AdrPostalCode], "12345");
    adr.setParts(parts);
    EXPECT_EQ(adr.value, ";;Main St. 1\\; back;Town;;12345;Land");

    Detail note = make("", "NOTE", {}, "");
    note.setText("two\nlines, a \\ and ;");
    EXPECT_EQ(note.value, "two\\nlines\\, a \\\\ and \\;");
    EXPECT_EQ(note.text(), "two\nlines, a \\ and ;");

    // A repeated item is kept here; dropping repeats is left to groups().
    Detail groups = make("", "CATEGORIES", {}, "Choir,Work\\, old,Choir");
    EXPECT_EQ(groups.listItems(), (std::vector<std::string>{"Choir", "Work, old", "Choir"}));
}

TEST(Details, LabelsComeFromTheGroupTheTypesOrTheirParameter)
{
    ContactDetails details;
    // The first phone gets its label from the X-ABLABEL that shares its group, without the _$!<
    // and >!$_ around it. The third item has no group and uses its TYPE.
    details.items = {make("item1", "TEL", {{"TYPE", "pref"}}, "1"),
                     make("item1", "X-ABLABEL", {}, "_$!<HomeFAX>!$_"),
                     make("", "TEL", {{"TYPE", "work,voice"}}, "2"), make("", "TEL", {}, "3"),
                     make("", "X-ABDATE", {{"X-LABEL", "Wedding"}}, "2001-05-06")};
    EXPECT_EQ(details.labelOf(details.items[0]), "HomeFAX");
    EXPECT_EQ(details.labelOf(details.items[2]), "work");
    EXPECT_EQ(details.labelOf(details.items[3]), "");
    EXPECT_EQ(details.labelOf(details.items[4]), "Wedding");

    // The phone has no group, so it gets a free one, item2 as item1 is taken, and a label property
    // is added: five items become six.
    details.setLabel(details.items[3], "Boat");
    ASSERT_EQ(details.items.size(), 6u);
    EXPECT_EQ(details.items[3].group, "item2");
    EXPECT_EQ(details.labelOf(details.items[3]), "Boat");
    // Gives item1 a second label and moves the phone to index 1. Setting "cell" removes both
    // labels and adds no property, so seven items become five and the phone is first again. Its
    // pref must outlast the change.
    details.items.insert(details.items.begin(), make("item1", "X-ABLABEL", {}, "old"));
    details.setLabel(details.items[1], "cell");
    EXPECT_EQ(details.items.size(), 5u) << "the group's old labels go";
    EXPECT_EQ(details.labelOf(details.items[0]), "cell");
    EXPECT_TRUE(details.items[0].preferred());
}

TEST(Details, GroupsAreOnePropertyWithoutRepeats)
{
    ContactDetails details;
    details.items = {make("", "CATEGORIES", {}, "Choir,Work"), make("", "CATEGORIES", {}, "Work,Chess")};
    EXPECT_EQ(details.groups(), (std::vector<std::string>{"Choir", "Work", "Chess"}));
    // Two properties become one; an empty list below leaves none.
    details.setGroups({"Chess"});
    ASSERT_EQ(details.items.size(), 1u);
    EXPECT_EQ(details.items[0].value, "Chess");
    details.setGroups({});
    EXPECT_TRUE(details.empty());
}

TEST(Details, PhonesAndMailsIncludeTheFieldsButNotTheFieldsOrigins)
{
    People_clear();
    People_add();
    People_setHphone("111", 0);
    ContactDetails details;
    details.items = {make("", "TEL", {{"TYPE", "work"}}, "111"), make("", "TEL", {}, "222"),
                     make("", "EMAIL", {}, "a@b.c")};
    // Marks this phone as the origin of the Hphone field, which holds the same number. Without the
    // mark 111 would be listed twice.
    details.items[0].field = Person::Hphone;
    People_setDetails(0, details);
    std::vector<std::string> phones, mails;
    forEachPhone(*People.records[0], [&](std::string_view p) { phones.emplace_back(p); });
    forEachMail(*People.records[0], [&](std::string_view m) { mails.emplace_back(m); });
    EXPECT_EQ(phones, (std::vector<std::string>{"111", "222"}));
    EXPECT_EQ(mails, (std::vector<std::string>{"a@b.c"}));

    // Copied before the details are taken away, to show that a copy carries equal details.
    const Person copy = *People.records[0];
    ASSERT_NE(copy.details(), nullptr);
    EXPECT_EQ(*copy.details(), details);
    People_setDetails(0, ContactDetails());
    // Empty details are stored as none at all, so callers have to expect a null pointer.
    EXPECT_EQ(People.records[0]->details(), nullptr);
    People_clear();
}

TEST(Details, Base64RoundTripsEveryLength)
{
    // Lengths 0 to 4 cover the three kinds of padding, and the last entry has bytes that aren't
    // text, a NUL among them.
    for (const std::string& bytes : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        std::string back;
        EXPECT_TRUE(decodeBase64(encodeBase64(bytes), back));
        EXPECT_EQ(back, bytes);
    }
    std::string out;
    // Blanks and line breaks inside the text are skipped, while a character outside the alphabet
    // makes decoding fail.
    EXPECT_TRUE(decodeBase64("YW Jj\r\nZA==", out));
    EXPECT_EQ(out, "abcd");
    EXPECT_FALSE(decodeBase64("YW*", out));

    // A photo's bytes, wherever a card keeps them; an address holds none.
    const struct {
        Detail photo;
        const char* bytes; // nullptr: none
    } photos[] = {
        {make("", "PHOTO", {{"ENCODING", "b"}, {"TYPE", "PNG"}}, "YWJjZA=="), "abcd"},
        {make("", "PHOTO", {}, "data:image/png;base64,YWJjZA=="), "abcd"},
        {make("", "PHOTO", {}, "DATA:image/png;BASE64,YWJjZA=="), "abcd"},
        {make("", "PHOTO", {}, "data:image/png,abcd"), nullptr},
        {make("", "PHOTO", {{"VALUE", "uri"}}, "https://example.org/me.png"), nullptr},
        {make("", "PHOTO", {{"ENCODING", "b"}}, "YW*"), nullptr},
    };
    // A data address counts only with its base64 mark, in capitals or not. One without it, a web
    // address and a value that can't be decoded all return false.
    for (const auto& c : photos) {
        SCOPED_TRACE(c.photo.value);
        std::string bytes;
        EXPECT_EQ(detailBytes(c.photo, bytes), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

} // namespace

// Printing contacts: the layout of blocks, lines and pages, the documents
// written to a PostScript file, and the print and preview commands.
#include "contactfile.h"
#include "details.h"
#include "ids.h"
#include "phonelist.h"
#include "print_command.h"
#include "printing.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/print.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// ---------------------------------------------------------------------------
// Laying out on a page of known size, measured as the screen measures.

// Adds a contact whose names, where left out, are Ann Lee: most layouts
// here need a contact with names and nothing else.
int addPrinted(TestContact c)
{
    // An empty string counts as left out; the pointer itself must not be null. The contact is a
    // copy, so the caller's own keeps its empty names.
    if (!*c.first)
        c.first = "Ann";
    if (!*c.last)
        c.last = "Lee";
    return addContact(c);
}

// The texts of pages in drawing order, a ruled line written "---".
std::vector<std::string> texts(const std::vector<PrintPage>& pages)
{
    // Labels and values both give their text, so a list shows each label directly ahead of its
    // value. The page boundaries are lost here; tests that need them look at the pages themselves.
    std::vector<std::string> out;
    for (const PrintPage& page : pages)
        for (const PrintItem& item : page)
            out.push_back(item.kind == PrintItem::Rule      ? "---"
                          : item.kind == PrintItem::Picture ? "[picture]"
                                                            : item.text.ToStdString());
    return out;
}

// Measures with real fonts, whose sizes differ between machines. Expectations are therefore
// written in terms of step, column and labelWidth, and only the margins and fixed gaps appear as
// numbers.
class Layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        People_clear();
        // This layout draws nothing: it is made to ask for the line height and label width of the
        // two fonts.
        const PageLayout probe(&dc, PageGeometry(), labelFont, valueFont);
        // Whole-number arithmetic, multiplying first: a line height of 19 gives 57 / 2 = 28.
        // Dividing first would give 19 and lose the extra half.
        step = probe.lineHeight() * 3 / 2;
        labelWidth = probe.labelWidth();
    }
    // The contacts are shared by the whole process, so they are cleared on both sides of a test.
    void TearDown() override { People_clear(); }

    // Lays out the contacts on a page `width` x `height` with margins of 96
    // (an inch on the screen), as printing does.
    std::vector<PrintPage> layout(const std::vector<int>& contacts, float height = 1056, float width = 816)
    {
        geometry.width = width;
        geometry.height = height;
        geometry.top = geometry.bottom = geometry.left = geometry.right = 96;
        PageLayout page(&dc, geometry, labelFont, valueFont);
        // Kept for the checks that follow and overwritten by the next call. It is the column of a
        // block without a photo; a photo shifts its own block further right.
        column = page.valueColumn();
        layoutContacts(page, contacts);
        return page.takePages();
    }

    // Measures as the values are drawn. The font is set each time because laying out, or another
    // check, may have left the label font on the DC.
    int valueWidth(const wxString& text)
    {
        dc.SetFont(valueFont);
        return dc.GetTextExtent(text).x;
    }

    // Must be declared before dc, which is built from it, as members are initialised in the order
    // of their declaration. A memory DC needs a bitmap selected before it can measure text, and
    // one pixel is enough for that.
    wxBitmap pixel{1, 1};
    wxMemoryDC dc{pixel};
    wxFont labelFont{12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD};
    wxFont valueFont{12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL};
    PageGeometry geometry;
    int column = 0, step = 0, labelWidth = 0;
};

} // namespace

TEST_F(Layout, EachContactIsABlockOfItsNonEmptyFieldsBetweenRuledLines)
{
    struct Case {
        const char* what;
        TestContact contact;
        std::vector<std::string> expected;
    };
    TestContact full;
    // The values follow the order of the contact's members, which is not the printed order: the
    // notes are given before the birthday but print after it. The empty one is the second address.
    full = {"Ann", "Lee", "1", "2", "w", "m", "", "Street 1", "Oslo", "Norway", "hi", true, 7, 3, 1980};
    // A birthday prints only when both its flag and a date are set, so either alone gives no line.
    // The year 1604 stands for an unknown one and is left out: 29, 2, 1604 prints as "29/2". It is
    // a leap year, so the 29th of February exists in it.
    const std::vector<Case> cases = {
        {"names only", {}, {"---", "First Name:", "Ann", "Last Name:", "Lee", "---"}},
        {"every field, in the printed order",
         full,
         {"---",  "First Name:", "Ann",    "Last Name:", "Lee",      "Home Phone:", "1",        "Cell Phone:",
          "2",    "Web Page:",   "w",      "E-mail:",    "m",        "Address:",    "Street 1", "City:",
          "Oslo", "Country:",    "Norway", "Birthday:",  "7/3/1980", "Notes:",      "hi",       "---"}},
        {"both addresses: the second without a label",
         {"A", "B", "", "", "", "a@x.org", "b@y.org"},
         {"---", "First Name:", "A", "Last Name:", "B", "E-mail:", "a@x.org", "b@y.org", "---"}},
        {"only the alternate address",
         {"A", "B", "", "", "", "", "b@y.org"},
         {"---", "First Name:", "A", "Last Name:", "B", "E-mail:", "b@y.org", "---"}},
        {"a date without the birthday flag",
         {"A", "B", "", "", "", "", "", "", "", "", "", false, 7, 3, 1980},
         {"---", "First Name:", "A", "Last Name:", "B", "---"}},
        {"the birthday flag without a date",
         {"A", "B", "", "", "", "", "", "", "", "", "", true},
         {"---", "First Name:", "A", "Last Name:", "B", "---"}},
        {"last day of a year",
         {"A", "B", "", "", "", "", "", "", "", "", "", true, 31, 12, 2001},
         {"---", "First Name:", "A", "Last Name:", "B", "Birthday:", "31/12/2001", "---"}},
        {"a birthday without a year",
         {"A", "B", "", "", "", "", "", "", "", "", "", true, 29, 2, 1604},
         {"---", "First Name:", "A", "Last Name:", "B", "Birthday:", "29/2", "---"}},
    };
    for (const Case& c : cases) {
        // Starting from no contacts keeps the cases apart, so each layout is of its own contact.
        People_clear();
        const int i = addPrinted(c.contact);
        EXPECT_EQ(texts(layout({i})), c.expected) << c.what;
    }
}

// A detail as a card's line has it: "item1.TEL;TYPE=work:0171 1".
Detail detailOf(const std::string& line)
{
    Detail d;
    // The first colon ends the head, so later colons stay in the value. A line must have one:
    // without it the substr() below starts past the end and throws.
    std::string head = line.substr(0, line.find(':'));
    d.value = line.substr(head.size() + 1);
    // A dot names a group only ahead of the first ";", so a dot inside a parameter does not count.
    // With no dot, find() gives npos, which is less than nothing, and the group stays empty. With
    // a dot but no ";", npos is the larger side and the group is taken.
    if (const size_t dot = head.find('.'); dot < head.find(';')) {
        d.group = head.substr(0, dot);
        head.erase(0, dot + 1);
    }
    std::istringstream parts(head);
    // The head is cut at each ";": the first piece is the name and the rest are parameters.
    // "TEL;TYPE=work" gives the name "TEL" and the pair "TYPE", "work".
    std::getline(parts, d.name, ';');
    for (std::string param; std::getline(parts, param, ';');)
        d.params.push_back({param.substr(0, param.find('=')), param.substr(param.find('=') + 1)});
    return d;
}

// Replaces the details of the contact. At least one line is needed, since the last one is marked
// with the field it is the origin of; by default it is marked as belonging to none.
void giveDetails(int contact, const std::vector<std::string>& lines, int fieldOfLast = Detail::noField)
{
    ContactDetails details;
    for (const std::string& line : lines)
        details.items.push_back(detailOf(line));
    details.items.back().field = fieldOfLast;
    People_setDetails(contact, std::move(details));
}

// A picture twice as tall as wide, in PNG.
const char tallPicture[] =
    "PHOTO;ENCODING=b;TYPE=PNG:"
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAAECAIAAAArjXluAAAAEElEQVR4nGM4IScHRAzYKAB3LAghbnBy5AAAAABJRU5E"
    "rkJggg==";

// The details print after the fields, each kind under its label and each
// value with its own label; the fields' origins and the card's bookkeeping
// do not print. A photo prints small on the left of its block, whose lines
// start right of it, and a short block is as tall as its photo.
TEST_F(Layout, DetailsPrintAfterTheFieldsWithTheirLabelsAndThePhotoOnTheLeft)
{
    const int ann = addPrinted({"Ann", "Lee", "", "", "", "", "", "", "", "", "hi"});
    // The lines are given in a different order from the printed one, which goes by kind. "Office"
    // reaches the e-mail through the shared group "item1". The last TEL is marked as the origin of
    // the cell phone field, so neither it nor the UID appears below.
    giveDetails(ann,
                {"TEL;TYPE=work:0171 222", "item1.EMAIL:ann@acme.example", "item1.X-ABLABEL:Office",
                 "ADR;TYPE=work:;;1 Dock Rd;Leeds;;LS1 4AP;UK", "CATEGORIES:Choir,Work", "UID:abc",
                 "X-ANNIVERSARY:2010-06-12", "TITLE:Engineer", "ORG:Acme;Sales", "TEL;TYPE=cell:0555 9"},
                Person::Cphone);
    // Of an address in several lines only the first has the label and the "(work)"; the others are
    // further values under it. The two categories share one line.
    const std::vector<std::string> block = {"First Name:",   "Ann",
                                            "Last Name:",    "Lee",
                                            "Notes:",        "hi",
                                            "Organisation:", "Acme, Sales",
                                            "Job Title:",    "Engineer",
                                            "Phone:",        "0171 222 (work)",
                                            "E-mail:",       "ann@acme.example (Office)",
                                            "Address:",      "1 Dock Rd (work)",
                                            "LS1 4AP Leeds", "UK",
                                            "Date:",         "12/6/2010",
                                            "Groups:",       "Choir, Work"};
    std::vector<std::string> expected = {"---"};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.push_back("---");
    EXPECT_EQ(texts(layout({ann})), expected);

    const int bo = addPrinted({"Bo"});
    giveDetails(bo, {tallPicture});
    const auto pages = layout({ann, bo});
    ASSERT_EQ(pages.size(), 1u);
    const PrintPage& page = pages[0];
    const auto picture =
        std::find_if(page.begin(), page.end(), [](const PrintItem& i) { return i.kind == PrintItem::Picture; });
    // Stops here if there is no picture, because the steps below move the iterator to its
    // neighbours.
    ASSERT_NE(picture, page.end());
    // Seven items around the picture: the opening rule before it, then itself, two labels with
    // their values, and the closing rule.
    EXPECT_EQ(texts({PrintPage(picture - 1, picture + 6)}),
              (std::vector<std::string>{"---", "[picture]", "First Name:", "Bo", "Last Name:", "Lee", "---"}));
    EXPECT_EQ(picture->x, 96) << "at the left margin";
    // The picture is 2 x 4 pixels and must fit a square of 64. Its height decides: 64 / 4 = 16,
    // and 2 * 16 = 32 for the width.
    EXPECT_EQ(picture->x2 - picture->x, 32);
    EXPECT_EQ(picture->y2 - picture->y, 64) << "scaled into a small square";
    // The stored picture is itself scaled to the size it is drawn at, not just the rectangle
    // around it.
    EXPECT_EQ(picture->picture.GetHeight(), 64);
    // Ann's lines start at the margin, Bo's right of the photo, each block's
    // values in one column.
    auto columns = [&](PrintPage::const_iterator from, PrintPage::const_iterator to) {
        // Collects the distinct x positions, so a set of one element means that everything of that
        // kind is aligned.
        std::set<int> labels, values;
        for (auto it = from; it != to; ++it)
            (it->kind == PrintItem::Label ? labels : values).insert(it->x);
        return std::make_pair(labels, values);
    };
    // The two items before the picture are Ann's closing rule and Bo's opening one. The range
    // starts after the first rule of the page and ends ahead of both, since a rule would be
    // counted among the values.
    const auto [annLabels, annValues] = columns(page.begin() + 1, picture - 3);
    const auto [boLabels, boValues] = columns(picture + 1, picture + 5);
    ASSERT_EQ(annLabels.size(), 1u);
    ASSERT_EQ(boLabels.size(), 1u);
    EXPECT_EQ(*annLabels.begin(), 96);
    // The lines clear the full square of 64 even though this picture is 32 wide, so the text does
    // not start further left for a narrow photo.
    EXPECT_GT(*boLabels.begin(), picture->x + 64);
    ASSERT_EQ(annValues.size(), 1u);
    ASSERT_EQ(boValues.size(), 1u);
    // The photo moves the whole block: labels and values shift by the same amount, and the space
    // between them stays.
    EXPECT_EQ(*boValues.begin() - *annValues.begin(), *boLabels.begin() - *annLabels.begin());
    // Labels are bold, so they must be measured in their own font; the value font would give too
    // small a width.
    dc.SetFont(labelFont);
    EXPECT_GT(*annValues.begin() - 96, dc.GetTextExtent("Organisation:").x) << "the widest label fits";
    // picture[5] is the closing rule. Two lines of names are shorter than the photo, so without
    // this the rule would run through the picture.
    EXPECT_GE(picture[5].y, picture->y2) << "the block is as tall as its photo";
}

TEST_F(Layout, LinesStepByHalfAgainTheirHeightAndValuesShareOneColumn)
{
    const int a = addPrinted({});
    const int b = addPrinted({"Bo", "Ek", "", "", "", "x@y.org", "z@y.org"});
    const auto pages = layout({a, b});
    ASSERT_EQ(pages.size(), 1u);
    const PrintPage& p = pages[0];
    // The left margin, the widest label, and a gap of 15.
    EXPECT_EQ(column, 96 + labelWidth + 15);
    // Ruled line at the top margin, text 10 below it, lines 3/2 of their height apart.
    EXPECT_EQ(p[0].y, 96);
    EXPECT_EQ(p[0].x, 96);
    EXPECT_EQ(p[0].x2, 816 - 96);
    EXPECT_EQ(p[1].y, 106);
    EXPECT_EQ(p[3].y, 106 + step);
    // Closing ruled line 10 below the last line; two blank lines before the next block.
    EXPECT_EQ(p[5].y, 106 + 2 * step + 10);
    EXPECT_EQ(p[6].y, p[5].y + 2 * step);
    for (const PrintItem& item : p) {
        if (item.kind != PrintItem::Rule) {
            EXPECT_EQ(item.x, item.kind == PrintItem::Label ? 96 : column) << item.text;
        }
    }
    // The second address: a line of its own, with no label.
    EXPECT_EQ(p.back().kind, PrintItem::Rule);
    // The last item is the closing rule, so the second address is the one before it. The item
    // before that is the first address, one step higher, with no label in between.
    const PrintItem& second = p[p.size() - 2];
    EXPECT_EQ(second.text, "z@y.org");
    EXPECT_EQ(second.y, p[p.size() - 3].y + step);
}

TEST_F(Layout, LongValuesWrapAtTheValueColumnWithoutCrossingTheRightMargin)
{
    // No spaces: wrapping breaks inside words.
    std::string notes;
    // Gives 390 characters: 40 times "Wrapping" and 70 digits. The changing numbers make a piece
    // that is lost, repeated or out of place show in the joined text.
    for (int i = 0; i < 40; ++i)
        notes += "Wrapping" + std::to_string(i);
    TestContact c;
    c.notes = notes.c_str();
    const auto pages = layout({addPrinted(c)});
    ASSERT_EQ(pages.size(), 1u);
    // The names are values too, so they are left out to keep just the lines of the notes.
    std::vector<PrintItem> lines;
    for (const PrintItem& item : pages[0])
        if (item.kind == PrintItem::Value && item.text != "Ann" && item.text != "Lee")
            lines.push_back(item);
    ASSERT_GE(lines.size(), 3u);
    // Joined again the lines must give the original text, which shows that wrapping neither drops
    // a character at a break nor adds one, such as a hyphen.
    wxString joined;
    for (size_t k = 0; k < lines.size(); ++k) {
        const PrintItem& line = lines[k];
        joined += line.text;
        EXPECT_EQ(line.x, column);
        EXPECT_LE(column + valueWidth(line.text), 816 - 96) << "past the right margin: " << line.text;
        if (k + 1 < lines.size()) {
            // As much as fits: one more character would cross the margin.
            EXPECT_GT(column + valueWidth(line.text + lines[k + 1].text[0]), 816 - 96) << line.text;
            EXPECT_EQ(lines[k + 1].y, line.y + step);
        }
    }
    EXPECT_EQ(joined, wxString(notes));
}

TEST_F(Layout, WrappedLinesFitAsTheyAreDrawnWithLigaturesAndCombiningMarks)
{
    // The drawn width of such text is not the sum of its characters' widths.
    auto repeat = [](const wxString& s, int n) {
        wxString out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Accents typed as combining marks (decomposed Vietnamese).
    const wxString address =
        wxString::FromUTF8("S\u00f4\u0301 12 \u0111u\u031bo\u031b\u0300ng Nguye\u0302\u0303n "
                           "Thi\u0323 Minh Khai, phu\u031bo\u031b\u0300ng Be\u0302\u0301n Nghe\u0301, "
                           "qua\u0302\u0323n 1, Tha\u0300nh pho\u0302\u0301 Ho\u0302\u0300 Chi\u0301 Minh. ");
    const struct {
        const char* what;
        wxString text;
    } cases[] = {
        {"ligatures", repeat("fi", 150)},
        {"mixed ligatures", repeat("ffle fluffy fjord affix ", 12)},
        {"combining marks", repeat(address, 3)},
        {"an English note", repeat("Call her after the office closes; she prefers texts to e-mail. ", 4)},
    };
    for (const auto& c : cases) {
        // Fifteen widths from 480 to 998. Each moves the breaks to other characters, so that some
        // fall where a ligature or a mark joins its neighbours.
        for (int width = 480; width <= 1000; width += 37) {
            People_clear();
            const int i = addPrinted({});
            // Set separately because the notes here are a wxString, while a TestContact holds
            // plain C strings.
            People_setNotes(c.text, i);
            // The page is tall so that the wrapping is tested without page breaks getting in the
            // way.
            const auto pages = layout({i}, 4000, static_cast<float>(width));
            const int limit = width - 96;
            std::vector<wxString> lines;
            for (const PrintPage& page : pages)
                for (const PrintItem& item : page)
                    if (item.kind == PrintItem::Value && item.text != "Ann" && item.text != "Lee")
                        lines.push_back(item.text);
            // With a single line nothing would have wrapped, and the checks on breaks would pass
            // without testing anything.
            ASSERT_GE(lines.size(), 2u) << c.what << " at " << width;
            wxString joined;
            for (size_t k = 0; k < lines.size(); ++k) {
                joined += lines[k];
                // Each line is measured as a whole, the way it is drawn. Adding up single
                // characters could accept a line that crosses the margin or break one too soon.
                EXPECT_LE(column + valueWidth(lines[k]), limit)
                    << c.what << " at " << width << ", past the right margin: " << lines[k];
                if (k + 1 < lines.size()) {
                    // The counterpart of the check above: adding the first character of the next
                    // line must cross the margin. Together they fix each break to one place.
                    EXPECT_GT(column + valueWidth(lines[k] + lines[k + 1][0]), limit)
                        << c.what << " at " << width << ", wrapped early: " << lines[k];
                }
            }
            EXPECT_EQ(joined, c.text) << c.what << " at " << width;
        }
    }
}

TEST_F(Layout, LineBreaksInValuesStartLinesAtTheValueColumn)
{
    struct Case {
        const char* notes;
        std::vector<std::string> lines;
        std::vector<int> steps; // from the label's line, in line steps
        int rows;               // line steps the value takes
    };
    // A line feed, with or without a carriage return, is one break. An empty line takes a step but
    // draws nothing: "one\n\ntwo" puts "two" at step 2 and takes 3 rows. A break at the start
    // leaves the label's own line empty, and one at the end still adds a row.
    const std::vector<Case> cases = {
        {"one\ntwo", {"one", "two"}, {0, 1}, 2},
        {"one\r\ntwo", {"one", "two"}, {0, 1}, 2},
        {"one\n\ntwo", {"one", "two"}, {0, 2}, 3},
        {"\nlate", {"late"}, {1}, 2},
        {"end\n", {"end"}, {0}, 2},
    };
    for (const Case& c : cases) {
        People_clear();
        TestContact contact;
        contact.notes = c.notes;
        const auto pages = layout({addPrinted(contact)});
        ASSERT_EQ(pages.size(), 1u);
        const PrintPage& p = pages[0];
        // Negative until the label of the notes is met. The names are printed before it, so every
        // value after it is a line of the notes.
        int labelY = -1;
        std::vector<std::string> lines;
        std::vector<int> steps;
        for (const PrintItem& item : p) {
            if (item.text == "Notes:")
                labelY = item.y;
            else if (labelY >= 0 && item.kind == PrintItem::Value) {
                lines.push_back(item.text.ToStdString());
                steps.push_back((item.y - labelY) / step);
                EXPECT_EQ(item.x, column);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.notes;
        EXPECT_EQ(steps, c.steps) << c.notes;
        // The closing ruled line follows the value's last line.
        EXPECT_EQ(p.back().y, labelY + c.rows * step + 10) << c.notes;
    }
}

TEST_F(Layout, BlocksContinueOnTheNextPageAtTheTopMargin)
{
    // Ten fields are filled, so a block has ten lines. With the two blank lines after it, it takes
    // 12 of the 15 steps on the page below, and the second block begins with about three left.
    TestContact c{"Ann", "Lee", "1", "2", "w", "m", "", "Street 1", "Oslo", "Norway", "hi"};
    std::vector<int> contacts;
    for (int i = 0; i < 3; ++i)
        contacts.push_back(addPrinted(c));
    // Room for a block and a half on a page: the second block breaks between two of its lines.
    const float height = 192 + 10 + 15.0f * step;
    const auto pages = layout(contacts, height);
    ASSERT_GE(pages.size(), 2u);
    const auto all = texts(pages);
    // Counts over all pages: a block that continues must not start again with its first line.
    EXPECT_EQ(std::count(all.begin(), all.end(), "First Name:"), 3);
    // The page ends mid-block: its last item is no ruled line, and the next
    // page goes on with the same block at the top margin.
    EXPECT_NE(pages[0].back().kind, PrintItem::Rule);
    EXPECT_EQ(pages[1].front().y, 96);
    EXPECT_NE(pages[1].front().kind, PrintItem::Rule);
    for (const PrintPage& page : pages)
        for (const PrintItem& item : page)
            if (item.kind != PrintItem::Rule) {
                EXPECT_LT(item.y - 96, height - 192) << "below the bottom margin: " << item.text;
            }

    // A value wrapping at the bottom continues on the next page.
    People_clear();
    // The page below has room for 3.5 steps and the names take two of them. The notes get one line
    // there, and the rest must go to the next page.
    std::string notes(300, 'x');
    TestContact wrapped;
    wrapped.notes = notes.c_str();
    const auto wrappedPages = layout({addPrinted(wrapped)}, 192 + 10 + 3.5f * step);
    ASSERT_GE(wrappedPages.size(), 2u);
    EXPECT_EQ(wrappedPages[1].front().y, 96);
    // The first item there is a continued value at the value column: the label is not repeated.
    EXPECT_EQ(wrappedPages[1].front().x, column);
}

TEST_F(Layout, NoPageIsStartedThatNothingIsDrawnOn)
{
    // The blank lines after the only block reach the bottom margin exactly.
    const int a = addPrinted({});
    // The block needs 10 above its text, two steps for the names, and 10 down to the closing rule,
    // which is the full height between the margins. The blank lines go past the bottom but must
    // not open a second page.
    const auto pages = layout({a}, 192 + 20 + 2.0f * step);
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(texts(pages).back(), "---");
    // Without contacts there is no page at all, not an empty one.
    EXPECT_TRUE(layout({}).empty());
}

// The phone list: a header row and a rule start every page, then one line
// per contact, its texts in four columns that none of them crosses.
TEST_F(Layout, ThePhoneListIsOneLinePerContactUnderAHeaderOnEveryPage)
{
    geometry.width = 794; // A4
    geometry.height = 1123;
    geometry.top = geometry.bottom = geometry.left = geometry.right = 96;
    // Lays out with the geometry set above rather than through layout(), which would replace it
    // and print blocks.
    auto phoneList = [&](const std::vector<int>& contacts) {
        PageLayout page(&dc, geometry, labelFont, valueFont);
        layoutPhoneList(page, contacts);
        return page.takePages();
    };
    // The five items every page starts with: four headings and the rule under them. The checks
    // below skip 5 items to reach the contacts.
    const std::vector<std::string> header = {"Name", "Home Phone", "Cell Phone", "E-mail", "---"};
    auto startsWithHeader = [&](const PrintPage& page) {
        // A page with fewer than five items is compared as far as it goes; reading past its end is
        // avoided and the comparison fails.
        return texts({PrintPage(page.begin(), page.begin() + std::min<size_t>(5, page.size()))}) == header;
    };

    ASSERT_TRUE(loadContactFile(DORVANE_SAMPLE_FILE).ok);
    ASSERT_EQ(People_size(), 30);
    const auto sample = phoneList(allContacts());
    ASSERT_EQ(sample.size(), 1u) << "the sample contacts on one A4 page";
    EXPECT_TRUE(startsWithHeader(sample[0]));

    People_clear();
    addPrinted({"Ann", "Lee", "030 1", "0171 2", "", "ann@lee.de"});
    // The last name is filled in as "Lee". The e-mail column takes the alternate address because
    // the first one is empty.
    addPrinted({"Bo", "", "", "", "", "", "bo@alt.se"}); // only an alternate address
    // Far wider than the name column, so the name has to be shortened to stay in front of the next
    // one.
    const std::string longName(200, 'W');
    addPrinted({"Cy", longName.c_str(), "", "0172 3"});
    const auto three = phoneList({0, 1, 2});
    ASSERT_EQ(three.size(), 1u);
    const std::vector<std::string> drawn = texts(three);
    const std::vector<std::string> rows(drawn.begin() + 5, drawn.end());
    // Four texts for the first contact and two each for the others; empty fields draw nothing.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
              (std::vector<std::string>{"Lee, Ann", "030 1", "0171 2", "ann@lee.de", "Lee, Bo"}));
    EXPECT_EQ(rows[5], "bo@alt.se");
    // Each contact's texts share one line, and no text reaches the next column.
    std::map<int, int> perLine;
    for (size_t k = 5; k < three[0].size(); ++k) {
        const PrintItem& item = three[0][k];
        ++perLine[item.y];
        dc.SetFont(valueFont);
        // The limit for a text is the start of the next heading to its right, or the right margin
        // after the last column. The headings stand from left to right, so the first one further
        // right is the nearest; 10000 just lets the margin win when there is none.
        const int nextColumn = std::min(
            static_cast<int>(geometry.width - geometry.right),
            [&] {
                for (size_t h = 0; h < 4; ++h)
                    if (three[0][h].x > item.x)
                        return three[0][h].x;
                return 10000;
            }());
        EXPECT_LE(item.x + dc.GetTextExtent(item.text).x, nextColumn) << item.text;
    }
    EXPECT_EQ(perLine.size(), 3u) << "one line each";

    People_clear();
    for (int i = 0; i < 120; ++i)
        addPrinted({});
    const auto many = phoneList(allContacts());
    ASSERT_GT(many.size(), 1u);
    size_t lines = 0;
    for (const PrintPage& page : many) {
        EXPECT_TRUE(startsWithHeader(page));
        // These contacts have nothing but a name, so each draws one text, and the items after the
        // header are the contacts on the page.
        lines += page.size() - 5;
        for (const PrintItem& item : page)
            EXPECT_LE(item.y, geometry.height - geometry.bottom) << "within the bottom margin";
    }
    EXPECT_EQ(lines, 120u) << "every contact once";
}

// ---------------------------------------------------------------------------
// Documents on a PostScript file, and the commands of the main window.

namespace {

// What a PostScript file shows: the texts of each page, in order.
struct PostScript {
    // Counts the header lines of documents, so two jobs written into one file would show as 2.
    int documents = 0;
    int pictures = 0;
    std::vector<std::vector<std::string>> pages;

    // Joins the pages, for checks in which it does not matter where a page ends.
    std::vector<std::string> all() const
    {
        std::vector<std::string> out;
        for (const auto& page : pages)
            out.insert(out.end(), page.begin(), page.end());
        return out;
    }
    // The first names printed, in order.
    std::vector<std::string> firstNames() const
    {
        // Relies on a block drawing each value right after its label. The phone list has no such
        // label, so an empty result also tells the two layouts apart.
        std::vector<std::string> out;
        const auto texts = all();
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            if (texts[i] == "First Name:")
                out.push_back(texts[i + 1]);
        return out;
    }
};

PostScript readPostScript(const std::string& bytes)
{
    // Matches a line that draws text, of the form "(text) (\n) strsplit", and captures what is
    // between the first parentheses. It is built once, as compiling a regex is slow.
    static const std::regex show(R"(^\((.*)\) \(\\n\) strsplit$)");
    PostScript out;
    std::istringstream in(bytes);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // rfind() from position 0 can match only at the start, so this tests for a prefix.
        if (line.rfind("%!PS-Adobe", 0) == 0) {
            ++out.documents;
        } else if (line.rfind("%%Page:", 0) == 0) {
            // Opens a page that the texts and pictures after it belong to. Matches ahead of the
            // first page are part of the file's preamble and are passed over.
            out.pages.emplace_back();
        } else if (line.find("colorimage") != std::string::npos && !out.pages.empty()) {
            ++out.pictures;
        } else if (std::regex_match(line, m, show) && !out.pages.empty()) {
            std::string text;
            const std::string escaped = m[1].str();
            // Takes the escaping back: a backslash is dropped and the character after it kept, so
            // "\(" becomes "(". A backslash at the very end stays.
            for (size_t i = 0; i < escaped.size(); ++i)
                text += escaped[i] == '\\' && i + 1 < escaped.size() ? escaped[++i] : escaped[i];
            out.pages.back().push_back(text);
        }
    }
    return out;
}

// Prints through `print` on an A4 PostScript file and reads it back.
PostScript printToPostScript(const std::function<void(wxDC*)>& print)
{
    const std::string path = testFile("out.ps");
    // An earlier job's file is removed first, so that a job writing nothing is not mistaken for
    // it.
    std::remove(path.c_str());
    wxPrintData data;
    data.SetFilename(path);
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetPaperId(wxPAPER_A4);
    {
        // The block ends the DC before the file is read, so that everything is written and the
        // file closed.
        wxPostScriptDC dc(data);
        print(&dc);
    }
    return readPostScript(readFile(path));
}

class Printing : public AppTest {
protected:
    void TearDown() override
    {
        // The runner is shared by the process and holds a pointer to this fixture, so it must be
        // gone before the fixture is.
        resetPrintRunner();
        AppTest::TearDown();
    }

    // The print dialog answered: the job's settings are recorded, changed
    // by `choose`, and the printout goes to a PostScript file.
    void answerPrintDialog(PrintOutcome outcome, std::function<void(wxPrintDialogData&)> choose = {})
    {
        // The outcome and the function are copied, because the runner is called after this method
        // has returned. Calling this again replaces the runner.
        setPrintRunner([this, outcome, choose](wxWindow*, wxPrintout& printout, wxPrintDialogData& settings) {
            ++jobs;
            // Recorded before choose() runs, so it shows what the dialog opened on and not what
            // was chosen in it.
            offered = settings;
            if (choose)
                choose(settings);
            // Without a printed job the previous result stays in place, so tests that run several
            // jobs clear it between them.
            if (outcome == PrintOutcome::Printed)
                printed = printToPostScript([&](wxDC* dc) { printDocument(printout, dc); });
            return outcome;
        });
    }

    // Adds to the rows already selected. Tests that need a different selection clear the old one
    // themselves.
    void select(std::initializer_list<int> rows)
    {
        for (int row : rows)
            list->Select(row);
    }

    int jobs = 0;
    wxPrintDialogData offered;
    PostScript printed;
};

// The preview a preview window shows.
struct PreviewOf : wxPreviewFrame {
    // The member is protected, so it is named through a derived class. The pointer to it has the
    // base class's type and works on any preview frame, without casting the frame to something it
    // is not.
    static wxPrintPreviewBase* in(wxPreviewFrame* frame) { return frame->*(&PreviewOf::m_printPreview); }
};

wxPreviewFrame* findPreview()
{
    // Gives the first preview found, or null. A closed window stays in this list until it is
    // destroyed, so tests wait for null before they open the next one.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(w))
            return frame;
    return nullptr;
}

// Answers the question which contacts to print, after checking its choices:
// the selection (the default), all contacts, or Cancel; and which layout:
// the one shown is noted, another may be chosen.
class ExpectPrintScope : public wxExpectModalBase<dlgPrintScope, ExpectPrintScope> {
public:
    // A layout of -1 leaves the choice alone. The layout shown is passed out through a pointer,
    // because the checks run in a const method while the dialog is up.
    ExpectPrintScope(int answer, const wxString& selected, const wxString& all, int chooseLayout = -1,
                     int* shownLayout = nullptr)
        : answer_(answer), selected_(selected), all_(all), chooseLayout_(chooseLayout), shownLayout_(shownLayout)
    {}

protected:
    int OnInvoked(dlgPrintScope* dialog) const override
    {
        EXPECT_EQ(dialog->selectedButton()->GetLabel(), selected_);
        EXPECT_EQ(dialog->allButton()->GetLabel(), all_);
        EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL));
        EXPECT_EQ(dialog->GetEscapeId(), wxID_CANCEL);
        EXPECT_EQ(dialog->GetDefaultItem(), static_cast<wxWindow*>(dialog->selectedButton())) << "the selection is the default";
        wxChoice* layout = dialog->layoutChoice();
        EXPECT_EQ(layout->GetCount(), 2u);
        // Noted before another layout is chosen, as afterwards the control would give the new one.
        if (shownLayout_)
            *shownLayout_ = layout->GetSelection();
        if (chooseLayout_ >= 0)
            layout->SetSelection(chooseLayout_);
        // Becomes the result of the dialog, as if the button with this id had been pressed.
        return answer_;
    }
    wxString GetDefaultDescription() const override { return "the question \"" + selected_ + "\""; }

private:
    int answer_;
    wxString selected_, all_;
    int chooseLayout_;
    int* shownLayout_;
};

} // namespace

TEST_F(Printing, PrintAllAndPrintSelectedWriteOneDocumentOfTheirContacts)
{
    start();
    contacts(40);
    const PostScript all = printToPostScript([&](wxDC* dc) { PrintAll(dc); });
    EXPECT_EQ(all.documents, 1);
    // Several pages are needed to show that the contacts stay in order, each once, across page
    // breaks.
    ASSERT_GT(all.pages.size(), 1u);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(wxString::Format("first%03d", i).ToStdString());
    EXPECT_EQ(all.firstNames(), expected);
    for (const auto& page : all.pages)
        EXPECT_FALSE(page.empty());

    // Selected out of order on purpose: they print in the order of the list, 2, 7, 30.
    select({30, 2, 7});
    const PostScript some = printToPostScript([&](wxDC* dc) { PrintSelected(dc, list); });
    EXPECT_EQ(some.firstNames(), (std::vector<std::string>{"first002", "first007", "first030"}));
    EXPECT_EQ(some.pages.size(), 1u);
}

// On paper too the details follow the fields, and the photo is drawn.
TEST_F(Printing, ThePrintedPagesHoldTheDetailsAndThePhoto)
{
    start();
    contacts(2);
    // The second contact, index 1, gets them, so the position of the printed phone shows which
    // block it belongs to.
    giveDetails(1, {"TEL;TYPE=work:0171 222", tallPicture});
    const PostScript all = printToPostScript([&](wxDC* dc) { PrintAll(dc); });
    const std::vector<std::string> texts = all.all();
    const auto phone = std::find(texts.begin(), texts.end(), "Phone:");
    ASSERT_NE(phone, texts.end());
    EXPECT_EQ(phone[1], "0171 222 (work)");
    // Two first names before the phone mean that the second block had already begun.
    EXPECT_EQ(std::count(texts.begin(), phone, "First Name:"), 2) << "after the second contact's fields";
    EXPECT_EQ(all.pictures, 1);
}

TEST_F(Printing, CommandsNeedContacts)
{
    start();
    // The ids come from different enumerations, and the list needs one type for all of them.
    for (int id : {int(wxID_PRINT), int(ID_TOOL_PRINT), int(ID_PRINT_PREVIEW)})
        EXPECT_FALSE(enabled(id)) << id;
    contacts(1);
    for (int id : {int(wxID_PRINT), int(ID_TOOL_PRINT), int(ID_PRINT_PREVIEW)})
        EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(Printing, PrintsTheSelectedContactsOrAllWhenNoneIsSelected)
{
    start();
    contacts(5);
    answerPrintDialog(PrintOutcome::Printed);
    select({3, 1});
    // Runs the command and answers the dialog it opens; the test fails if no such dialog appears.
    wxTEST_DIALOG(command(wxID_PRINT),
                  ExpectPrintScope(wxID_YES, "Print the 2 selected contacts", "Print all 5 contacts"));
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(printed.firstNames(), (std::vector<std::string>{"first001", "first003"}));
    // The dialog opens on all its pages: the selection decides.
    EXPECT_TRUE(offered.GetAllPages());
    EXPECT_FALSE(offered.GetSelection());

    // With nothing selected there is no question, so the command runs without an expected dialog.
    list->Select(1, false);
    list->Select(3, false);
    command(ID_TOOL_PRINT);
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(printed.firstNames(),
              (std::vector<std::string>{"first000", "first001", "first002", "first003", "first004"}));
}

TEST_F(Printing, TheDialogsChoicesAreKeptUnlessItIsCancelled)
{
    start();
    contacts(2);
    // Both contacts are unselected, so these commands go straight to the print dialog.
    answerPrintDialog(PrintOutcome::Printed, [](wxPrintDialogData& s) {
        s.SetNoCopies(3);
        s.GetPrintData().SetPrinterName("Office");
    });
    command(wxID_PRINT);
    EXPECT_EQ(app->printSettings.GetNoCopies(), 3);

    // Changes the settings and then cancels: the 7 must go no further than this dialog, and the 3
    // must stay.
    answerPrintDialog(PrintOutcome::Cancelled, [](wxPrintDialogData& s) { s.SetNoCopies(7); });
    command(wxID_PRINT);
    EXPECT_EQ(offered.GetNoCopies(), 3) << "the next dialog opens on the last choices";
    EXPECT_EQ(offered.GetPrintData().GetPrinterName(), "Office");
    EXPECT_EQ(app->printSettings.GetNoCopies(), 3) << "a cancelled dialog changes nothing";

    // Repeated because a job that wrote converted margins back would shift them a little each
    // time. Jobs through the dialog and a direct one are both covered.
    for (int job = 0; job < 3; ++job) {
        answerPrintDialog(PrintOutcome::Printed);
        command(wxID_PRINT);
        printToPostScript([](wxDC* dc) { PrintAll(dc); });
    }
    for (float margin : {app->marginTop, app->marginBottom, app->marginLeft, app->marginRight})
        EXPECT_EQ(margin, 1.0f);
}

TEST_F(Printing, AJobThatCannotStartIsReported)
{
    start();
    contacts(2);
    // A failure differs from cancelling in that the user is told about it.
    answerPrintDialog(PrintOutcome::Failed);
    wxTEST_DIALOG(command(wxID_PRINT), ExpectMessage(wxID_OK, "Could not start printing!"));
    EXPECT_EQ(jobs, 1);
}

TEST_F(Printing, PreviewShowsThePrintedPagesAndItsPrintButtonPrints)
{
    start();
    contacts(60);
    select({5, 50});
    command(ID_PRINT_PREVIEW);
    wxPreviewFrame* frame = findPreview();
    ASSERT_NE(frame, nullptr);
    wxPrintPreviewBase* preview = PreviewOf::in(frame);
    ASSERT_NE(preview, nullptr);
    // The preview lays out when it first draws a page.
    ASSERT_TRUE(preview->RenderPage(1));
    EXPECT_EQ(preview->GetMaxPage(), 1) << "the two selected contacts";

    // The preview was opened on two contacts, but printing from it goes by the selection at that
    // moment. With none selected the job has all 60.
    list->Select(5, false);
    list->Select(50, false);
    answerPrintDialog(PrintOutcome::Printed);
    preview->Print(true);
    // Printing and closing the preview happen later, through events, so both are waited for.
    EXPECT_TRUE(waitFor([&] { return jobs == 1 && !findPreview(); }));
    EXPECT_EQ(printed.firstNames().size(), 60u);

    command(ID_PRINT_PREVIEW);
    frame = findPreview();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PreviewOf::in(frame)->RenderPage(1));
    EXPECT_GT(PreviewOf::in(frame)->GetMaxPage(), 1) << "every contact";
    frame->Close(true);
    EXPECT_TRUE(waitFor([] { return !findPreview(); }));
}

// The preview's layout choice shows the phone list at once, is kept for
// Print and for the next start.
TEST_F(Printing, ThePreviewChoosesThePhoneListForPrintToo)
{
    start();
    contacts(60);
    command(ID_PRINT_PREVIEW);
    wxPreviewFrame* frame = findPreview();
    ASSERT_NE(frame, nullptr);
    auto* layout = dynamic_cast<wxChoice*>(frame->FindWindow("layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetSelection(), 0) << "a block per contact at first";
    ASSERT_TRUE(PreviewOf::in(frame)->RenderPage(1));
    EXPECT_GT(PreviewOf::in(frame)->GetMaxPage(), 1);

    layout->SetSelection(1);
    // Setting the selection in code sends no event, so the one a user's choice would cause is made
    // by hand.
    wxCommandEvent chosen(wxEVT_CHOICE, layout->GetId());
    chosen.SetEventObject(layout);
    chosen.SetInt(1);
    layout->GetEventHandler()->ProcessEvent(chosen);
    // The choice replaces the preview with a new window. The wait ends when the window found is
    // another one; the old frame and its controls must not be used after that.
    ASSERT_TRUE(waitFor([&] {
        wxPreviewFrame* again = findPreview();
        return again && again != frame;
    }));
    frame = findPreview();
    layout = dynamic_cast<wxChoice*>(frame->FindWindow("layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetSelection(), 1);
    ASSERT_TRUE(PreviewOf::in(frame)->RenderPage(1));
    EXPECT_EQ(PreviewOf::in(frame)->GetMaxPage(), 2) << "60 lines and two header rows";

    answerPrintDialog(PrintOutcome::Printed);
    PreviewOf::in(frame)->Print(true);
    EXPECT_TRUE(waitFor([&] { return jobs == 1 && !findPreview(); }));
    EXPECT_TRUE(printed.firstNames().empty()) << "no blocks";
    const std::vector<std::string> texts = printed.all();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Cell Phone"), 2) << "a header on each page";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "last059, first059"), 1);

    // A fresh start reads the settings again, which shows that the choice was stored and not just
    // held in memory.
    restart();
    EXPECT_TRUE(app->settings().printPhoneList()) << "kept in the settings";
}

// The question which contacts to print also chooses the layout: it opens on
// the one kept, and the one chosen prints and is kept, unless cancelled.
TEST_F(Printing, TheQuestionChoosesThePhoneListAndKeepsIt)
{
    start();
    contacts(5);
    struct Case {
        int answer, choose;
        int shown;          // the layout the question opens on
        bool phoneList;     // the setting afterwards
        bool printedCards;  // a job of contact cards; false: of the phone list, or none
    };
    // Each case starts from the setting the one before it left, so their order matters. The first
    // opens on blocks and chooses the list. The second chooses blocks but cancels, so the list
    // stays. The third keeps what it opens on, and the last goes back to blocks.
    const Case cases[] = {
        {wxID_YES, 1, 0, true, false},   {wxID_CANCEL, 0, 1, true, false}, {wxID_NO, -1, 1, true, false},
        {wxID_YES, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        list->selectAll(false);
        list->Select(2);
        jobs = 0;
        // A cancelled question prints nothing, so the result of the case before must be cleared to
        // show that.
        printed = PostScript();
        answerPrintDialog(PrintOutcome::Printed);
        int shown = -1;
        wxTEST_DIALOG(command(wxID_PRINT),
                      ExpectPrintScope(c.answer, "Print the 1 selected contact", "Print all 5 contacts", c.choose, &shown));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(app->settings().printPhoneList(), c.phoneList);
        EXPECT_EQ(jobs, c.answer == wxID_CANCEL ? 0 : 1);
        const std::vector<std::string> texts = printed.all();
        EXPECT_EQ(!printed.firstNames().empty(), c.printedCards);
        // The heading has no colon, unlike the label "Cell Phone:" in a block, so it is found only
        // in a phone list. One or five contacts fit on a page, hence exactly one.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Cell Phone") == 1, jobs == 1 && !c.printedCards)
            << "the phone list's header";
    }
    // Print without the question prints in the layout kept.
    app->settings().printPhoneList(true);
    // Nothing is selected, so the question is not asked and the layout can come only from the
    // setting.
    list->selectAll(false);
    jobs = 0;
    command(wxID_PRINT);
    EXPECT_EQ(jobs, 1);
    EXPECT_TRUE(printed.firstNames().empty());
}

TEST_F(Printing, APartialSelectionAsksWhichContactsToPrintAndThePreviewSaysWhichItShows)
{
    start();
    contacts(31);
    struct Case {
        std::vector<int> rows;
        int answer;
        const char* selectedLabel;
        size_t printed; // contacts printed; 0: no job
    };
    // The selection decides the wording, with "contact" for one and "contacts" for three. The
    // answer decides the job: the selected rows, all 31, or none.
    const std::vector<Case> cases = {
        {{4}, wxID_YES, "Print the 1 selected contact", 1},
        {{4}, wxID_NO, "Print the 1 selected contact", 31},
        {{4}, wxID_CANCEL, "Print the 1 selected contact", 0},
        {{2, 9, 30}, wxID_YES, "Print the 3 selected contacts", 3},
    };
    for (const Case& c : cases) {
        list->selectAll(false);
        for (int row : c.rows)
            list->Select(row);
        jobs = 0;
        // Cleared for the cancelled case, which must leave no contacts here.
        printed = PostScript();
        answerPrintDialog(PrintOutcome::Printed);
        wxTEST_DIALOG(command(wxID_PRINT), ExpectPrintScope(c.answer, c.selectedLabel, "Print all 31 contacts"));
        EXPECT_EQ(jobs, c.printed ? 1 : 0) << c.selectedLabel << " answered " << c.answer;
        EXPECT_EQ(printed.firstNames().size(), c.printed) << c.selectedLabel << " answered " << c.answer;
    }
    // No rows or every row selected: nothing to ask.
    for (bool all : {false, true}) {
        // Clears the list first and then selects every row. Either way the job is the same 31
        // contacts, and the runner set in the last case above still answers the print dialog.
        list->selectAll(all);
        jobs = 0;
        command(wxID_PRINT);
        EXPECT_EQ(jobs, 1);
        EXPECT_EQ(printed.firstNames().size(), 31u);
    }

    struct Title {
        std::vector<int> rows;
        const char* title;
    };
    for (const Title& t : std::vector<Title>{{{7}, "Print Preview - the 1 selected contact"},
                                             {{7, 8}, "Print Preview - the 2 selected contacts"},
                                             {{}, "Print Preview - all 31 contacts"}}) {
        list->selectAll(false);
        for (int row : t.rows)
            list->Select(row);
        command(ID_PRINT_PREVIEW);
        wxPreviewFrame* frame = findPreview();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetTitle(), t.title);
        // Closed and waited for in each round, since otherwise findPreview() could return the old
        // window and its title in the next.
        frame->Close(true);
        EXPECT_TRUE(waitFor([] { return !findPreview(); }));
    }
}

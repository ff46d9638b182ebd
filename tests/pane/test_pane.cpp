// The contact pane beside the list: what it shows of the selected contact,
// its links, and that it follows the selection and costs nothing hidden.
#include "ContactPane.h"
#include "details.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Builds by hand a detail that a card would otherwise supply. A group such as "item1" ties two
// details together: in addWhole() the X-ABLABEL of that group names the TEL of the same group.
Detail property(const char* name, const char* value, std::vector<std::pair<std::string, std::string>> params = {},
                const char* group = "")
{
    Detail d;
    d.group = group;
    d.name = name;
    d.params = std::move(params);
    d.value = value;
    return d;
}

// A picture of `width` x `height` as a card carries it: base64 of its PNG bytes.
std::string photoValue(int width, int height)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 200, 40, 40);
    wxMemoryOutputStream out;
    // wxImage finds the PNG writer among its registered handlers; with none registered, saving
    // fails and the value comes out empty.
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    // The length comes from the stream, since PNG bytes include zeros and cannot be read as a C
    // string.
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return encodeBase64(bytes);
}

// Records what the desktop is asked to open: the desktop's launcher and
// xdg-open both reach a script that writes each argument on a line.
class Opener {
public:
    // Changes PATH for the whole process, so programs started later inherit it. The test creates
    // this before start(), so the app runs with the recorder in place from its first moment.
    Opener()
    {
        const std::string dir = testHome() + "/opener";
        ::mkdir(dir.c_str(), 0755);
        // Set before the script is written, because the script's text contains this path.
        log_ = dir + "/opened";
        const std::string script = dir + "/xdg-open";
        // Appending keeps the addresses of earlier launches, so opened() can count across several
        // clicks. The path stands in single quotes in the script and so must contain none itself.
        writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_ + "'; done\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);
        const std::string apps = testHome() + "/.local/share/applications";
        std::system(("mkdir -p '" + apps + "' '" + testHome() + "/.config'").c_str());
        std::string mimeapps = "[Default Applications]\n", types;
        // Each scheme goes into both files: for "tel", mimeapps gets
        // "x-scheme-handler/tel=rec.desktop" and the entry's MimeType gets
        // "x-scheme-handler/tel;". One names the default program, the other declares that the
        // program handles the scheme.
        for (const char* scheme : {"http", "https", "mailto", "tel"}) {
            mimeapps += std::string("x-scheme-handler/") + scheme + "=rec.desktop\n";
            types += std::string("x-scheme-handler/") + scheme + ";";
        }
        // %u hands the script one address per launch, so one opened link adds one line to the log.
        writeFile(apps + "/rec.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script + " %u\nMimeType=" + types + "\n");
        writeFile(testHome() + "/.config/mimeapps.list", mimeapps);
    }

    // Every address opened so far, waiting until there are `count` of them.
    std::vector<std::string> opened(size_t count)
    {
        // The launched script is a separate process, so the log is read afresh on each poll. A log
        // not yet created reads as no lines. If the wait ends early the shorter list is returned,
        // and the caller's comparison fails on it.
        std::vector<std::string> lines;
        waitFor([&] {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            // With more lines than asked for, the extra ones are returned too, so a link opened
            // twice shows up in the comparison.
            return lines.size() >= count;
        });
        return lines;
    }

private:
    std::string log_;
};

class PaneTest : public AppTest {
protected:
    // Asked of the frame on each call, so that it still finds the right pane after restart() has
    // put up a new window.
    ContactPane* pane() { return frame->contactPane(); }

    // The pane's texts in order, links as "[text]".
    std::vector<std::string> texts()
    {
        // Reads the pane through its child windows, in the order they were added. Children of
        // other kinds, such as the photo, are passed over.
        std::vector<std::string> out;
        for (wxWindow* child : pane()->GetChildren()) {
            // GetLabelText() removes mnemonic markers and turns "&&" back into "&", so the text is
            // compared as the user sees it.
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child))
                out.push_back("[" + link->GetLabelText().utf8_string() + "]");
            else if (auto* text = dynamic_cast<wxStaticText*>(child))
                out.push_back(text->GetLabelText().utf8_string());
        }
        return out;
    }

    // In child order, which is also the order in which Tab visits them. The pane owns the
    // controls, so the pointers are good only while it keeps them.
    std::vector<wxHyperlinkCtrl*> links()
    {
        std::vector<wxHyperlinkCtrl*> out;
        for (wxWindow* child : pane()->GetChildren())
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child))
                out.push_back(link);
        return out;
    }

    // Null when the pane has no picture, which is how the tests recognise a contact shown without
    // a photo.
    wxStaticBitmap* photo()
    {
        for (wxWindow* child : pane()->GetChildren())
            if (auto* picture = dynamic_cast<wxStaticBitmap*>(child))
                return picture;
        return nullptr;
    }

    // Replaces the selection. Waiting comes after the last row, so that clearing and selecting
    // reach the pane as one change; the test that counts builds expects exactly one for it.
    void select(const std::vector<int>& rows)
    {
        list->selectAll(false);
        for (int row : rows)
            list->Select(row);
        settle();
    }

    // A contact of phones, mails, an address, dates, groups and a photo.
    void addWhole(const std::string& photoValueText)
    {
        TestContact c{"Ada", "Berg"};
        c.home = "+47 22 33 44 55";
        c.mail = "ada@example.org";
        c.web = "example.org/ada";
        c.birthday = true;
        c.day = 8;
        c.month = 3;
        // This year stands for a birthday without one: with day 8 and month 3 the pane shows "8
        // March".
        c.year = 1604;
        c.category = 3;
        const int i = addContact(c);
        ContactDetails details;
        // The photo must stay last, because the photo cases replace items.back(). The UID is here
        // to show that it is not displayed, and the wrapper around "HomeFAX" must be gone from the
        // label. The address splits at its semicolons into street, city, region, code and country,
        // giving "Main Street 1", "0150 Oslo", "Norway".
        details.items = {
            property("TEL", "+47 900 00 001", {{"TYPE", "WORK"}}),
            property("TEL", "555-0102", {}, "item1"),
            property("X-ABLABEL", "_$!<HomeFAX>!$_", {}, "item1"),
            property("TEL", "555-0103", {{"TYPE", "CELL"}}),
            property("EMAIL", "ada@work.example", {{"TYPE", "INTERNET,WORK"}}),
            property("ADR", ";;Main Street 1;Oslo;;0150;Norway", {{"TYPE", "HOME"}}),
            property("ORG", "Acme;Research"),
            property("TITLE", "Engineer"),
            property("NICKNAME", "Addie"),
            property("ANNIVERSARY", "2001-06-12"),
            property("CATEGORIES", "Chess,Friends"),
            property("UID", "urn:uuid:1234"),
            property("PHOTO", photoValueText.c_str(), {{"ENCODING", "b"}, {"TYPE", "PNG"}}),
        };
        People_setDetails(i, details);
    }
};

} // namespace

TEST_F(PaneTest, ShowsTheContactWholeWithItsPhoto)
{
    start();
    People_clear();
    addWhole(photoValue(300, 150));
    // The contacts were changed directly, so the list has to be refreshed before one of its rows
    // can be selected.
    list->refreshItems();
    select({0});
    const std::vector<std::string> expected = {
        "Ada Berg", "Engineer", "Acme, Research",
        // the fields, then the details with their labels
        "Home Phone:", "[+47 22 33 44 55]", "E-mail:", "[ada@example.org]", "Web Page:", "[example.org/ada]",
        "Phone (work):", "[+47 900 00 001]", "Phone (HomeFAX):", "[555-0102]", "Phone (mobile):", "[555-0103]",
        "E-mail (work):", "[ada@work.example]", "Address (home):", "Main Street 1\n0150 Oslo\nNorway",
        "Nickname:", "Addie", "Anniversary:", "12 June 2001", "Groups:", "Chess, Friends", "Category:", "Business",
        // a birthday of no known year
        "Birthday:", "8 March"};
    EXPECT_EQ(texts(), expected);
    ASSERT_TRUE(photo());
    // The picture of 300 x 150 is limited by its width: 96 / 300 = 0.32, and 150 * 0.32 = 48.
    const wxSize size = photo()->GetBitmap().GetSize();
    EXPECT_EQ(size, pane()->FromDIP(wxSize(96, 48))) << "scaled to fit, its shape kept";
    // Longer than the pane is high: it scrolls.
    EXPECT_GT(pane()->GetVirtualSize().y, pane()->GetClientSize().y);
    // A large virtual size is not enough to scroll: a step of 0 pixels turns scrolling off in that
    // direction.
    int perStepX = 0, perStepY = 0;
    pane()->GetScrollPixelsPerUnit(&perStepX, &perStepY);
    EXPECT_GT(perStepY, 0);

    // A photo given by its address is not fetched, a damaged one is left out
    // without a word, and neither costs the rest of the contact.
    for (const auto& [value, params] :
         std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>{
             {"http://127.0.0.1:9/photo.jpg", {{"VALUE", "uri"}}},
             {"data:image/png;base64," + photoValue(10, 10).substr(0, 40), {}},
             {"not a picture at all", {{"ENCODING", "b"}}}}) {
        // In the damaged case 40 base64 characters decode to 30 bytes. The PNG signature and
        // header chunk need 33, so the data ends before any pixels.
        SCOPED_TRACE(value);
        ContactDetails details = People_getDetails(0);
        details.items.back() = property("PHOTO", value.c_str(), params);
        People_setDetails(0, details);
        list->showChanged({0});
        settle();
        EXPECT_FALSE(photo());
        EXPECT_EQ(texts(), expected);
    }
    // A "data:" address holding the bytes is shown.
    ContactDetails details = People_getDetails(0);
    details.items.back() = property("PHOTO", ("data:image/png;base64," + photoValue(40, 40)).c_str());
    People_setDetails(0, details);
    list->showChanged({0});
    settle();
    ASSERT_TRUE(photo());
    EXPECT_EQ(photo()->GetBitmap().GetSize(), wxSize(40, 40)) << "a small photo is not enlarged";
}

TEST_F(PaneTest, FollowsTheSelectionAndSaysWhenItIsNotOne)
{
    start();
    contacts(3);
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"No contact is selected."}));
    select({1});
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts().front(), "first001 last001");
    // The count is the baseline for the next two steps: selecting the selected row again must
    // leave it, and replacing the row must add one.
    const int builds = pane()->builds();
    list->Select(1);
    list->Focus(1);
    settle();
    EXPECT_EQ(pane()->builds(), builds) << "the same selection builds nothing again";
    select({2});
    EXPECT_EQ(pane()->builds(), builds + 1) << "a selection replaced is built once";
    select({0, 2});
    EXPECT_EQ(texts(), (std::vector<std::string>{"2 contacts are selected."}));
    command(wxID_SELECTALL);
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"3 contacts are selected."}));

    // An edit shows at once, wherever the contact moved.
    select({2});
    // "aaa" comes before "first000" and "first001", so a list ordered by first name moves the
    // contact away from its row. The pane must still show this contact.
    People_setFname("aaa", 2);
    list->showChanged({2});
    settle();
    EXPECT_EQ(texts().front(), "aaa last002");
}

TEST_F(PaneTest, LinksOpenOnTheDesktopAndTheKeyboardReachesThem)
{
    Opener opener;
    start();
    People_clear();
    TestContact c{"Ada", "Berg"};
    c.home = "+47 22 33 44 55";
    // Unescaped, the "?" would end the address in a mailto link and start header fields, adding a
    // bcc. The expected "%3F" and "%3D" keep the whole text one address.
    c.mail = "a@b.org?bcc=e@x.org";
    c.web = "example.org/?a=1&b=2";
    addContact(c);
    list->refreshItems();
    select({0});
    const std::vector<wxHyperlinkCtrl*> shown = links();
    ASSERT_EQ(shown.size(), 3u);
    for (wxHyperlinkCtrl* link : shown) {
        // Sending the event straight to the handler runs what is bound to the link and bypasses
        // the control's own launching of a browser.
        wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
        link->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(opener.opened(3), (std::vector<std::string>{"tel:+4722334455", "mailto:a@b.org%3Fbcc%3De@x.org",
                                                          "http://example.org/?a=1&b=2"}));
    EXPECT_EQ(shown.back()->GetLabelText(), "example.org/?a=1&b=2") << "an \"&\" is no mnemonic";

    list->SetFocus();
    press(list, WXK_TAB);
    settle();
    EXPECT_EQ(wxWindow::FindFocus(), shown.front()) << "Tab goes from the list to the pane's first link";
    // The first and the fourth address are equal, so waiting for four lines is what tells this
    // launch from the earlier click.
    press(shown.front(), WXK_RETURN);
    EXPECT_EQ(opener.opened(4).back(), "tel:+4722334455") << "Enter opens the link with the focus";
}

TEST_F(PaneTest, HiddenItBuildsNothingAndItsPlaceIsKept)
{
    start();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_TRUE(bar->IsChecked(ID_VIEW_CONTACT_PANE)) << "shown at first";
    EXPECT_TRUE(pane()->IsShown());
    EXPECT_EQ(frame->paneSplitter()->GetSplitMode(), wxSPLIT_VERTICAL) << "beside the list at first";
    contacts(3);
    select({0});

    bar->Check(ID_VIEW_CONTACT_PANE, false); // as a click does, before the command
    command(ID_VIEW_CONTACT_PANE);
    EXPECT_FALSE(pane()->IsShown());
    const int builds = pane()->builds();
    select({1});
    select({2});
    // Refreshing drops the selection, which is why the pane says that no contact is selected when
    // it is shown again.
    list->refreshItems();
    settle();
    EXPECT_EQ(pane()->builds(), builds) << "nothing is built while hidden";

    bar->Check(ID_VIEW_CONTACT_PANE, true);
    command(ID_VIEW_CONTACT_PANE);
    settle();
    EXPECT_TRUE(pane()->IsShown());
    EXPECT_EQ(pane()->builds(), builds + 1) << "built once when shown";
    EXPECT_EQ(texts(), (std::vector<std::string>{"No contact is selected."})) << "what is selected now";

    bar->Check(ID_VIEW_PANE_BELOW, true);
    command(ID_VIEW_PANE_BELOW);
    settle();
    EXPECT_EQ(frame->paneSplitter()->GetSplitMode(), wxSPLIT_HORIZONTAL);
    wxSplitterWindow* splitter = frame->paneSplitter();
    // Leaves the lower window 200 high: in a client area of 600 with a sash of 5, the sash sits at
    // 395 and the pane starts at 400.
    splitter->SetSashPosition(splitter->GetClientSize().y - 200 - splitter->GetSashSize());
    restart();
    // The restart built a new window, so the splitter, and below it the menu bar, must be fetched
    // again.
    splitter = frame->paneSplitter();
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_PANE_BELOW));
    EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
    EXPECT_EQ(pane()->GetSize().y, 200) << "its height kept";

    bar = frame->GetMenuBar();
    bar->Check(ID_VIEW_CONTACT_PANE, false);
    command(ID_VIEW_CONTACT_PANE);
    restart();
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEW_CONTACT_PANE));
    EXPECT_FALSE(pane()->IsShown()) << "hidden it stays hidden";
    // The count starts at 0 with the new pane, so this shows that starting hidden builds nothing
    // at all.
    EXPECT_EQ(pane()->builds(), 0);
}

TEST(PaneTexts, DatesAndPhoneAddresses)
{
    // Dates come with or without hyphens, and a time after the "T" is dropped. A leading "--" and
    // the years 1604 and 0000 mean that no year is known. Text that is no date, such as month 13,
    // is shown as it stands.
    const std::pair<const char*, const char*> dates[] = {
        {"1980-03-08", "8 March 1980"},
        {"19800308", "8 March 1980"},
        {"--0308", "8 March"},
        {"--03-08", "8 March"},
        {"1604-03-08", "8 March"},
        {"0000-12-31", "31 December"},
        {"2001-06-12T10:00:00Z", "12 June 2001"},
        {"1980-13-01", "1980-13-01"},
        {"next spring", "next spring"},
        {"", ""},
    };
    for (const auto& [value, shown] : dates)
        EXPECT_EQ(ContactPane::dateText(value), shown) << value;
    // Spaces are dropped, while "+", "*", hyphens, parentheses and letters stay. "#", ";" and "="
    // have meanings of their own in an address and are escaped. The "é" is escaped byte by byte
    // from its UTF-8 form, as C3 and A9.
    const std::pair<const char*, const char*> phones[] = {
        {"+47 22 33 44 55", "tel:+4722334455"},
        {"(555) 123-4567", "tel:(555)123-4567"},
        {"*31#", "tel:*31%23"},
        {"1;phone-context=x", "tel:1%3Bphone-context%3Dx"},
        {"12 ext\xc3\xa9", "tel:12ext%C3%A9"},
    };
    for (const auto& [number, address] : phones)
        EXPECT_EQ(ContactPane::telAddress(wxString::FromUTF8(number)), address) << number;
}

// The editor's details page: each list's rows added, given a kind and
// removed, the organisation, the groups and the photo, what the user did
// not touch kept as it came, checks before OK, and undo of a details edit.
#include "detailsPage.h"
#include "editor_expect.h"
#include "history.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace {

// "item1.TEL;TYPE=work:+47 1" as a detail (no quoting, one "=" a parameter).
Detail detail(const std::string& line, int field = Detail::noField)
{
    Detail d;
    // The first colon ends the head, so a value may hold colons of its own: "UID:urn:uuid:1234"
    // gives the name UID and the value "urn:uuid:1234". A parameter must therefore hold no colon.
    const size_t colon = line.find(':');
    std::string head = line.substr(0, colon);
    d.value = line.substr(colon + 1);
    // Without a semicolon this is npos, which makes the whole head the name and keeps the
    // parameter loop below from running.
    const size_t semi = head.find(';');
    std::string name = head.substr(0, semi);
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
        d.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    d.name = name;
    // `at` stands on the semicolon before a parameter and `next` on the one after it, or at npos
    // for the last. "RELATED;VALUE=text;TYPE=spouse" gives VALUE=text and then TYPE=spouse, in the
    // order written, which lines() keeps too.
    for (size_t at = semi; at != std::string::npos;) {
        const size_t next = head.find(';', at + 1);
        const std::string param = head.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t eq = param.find('=');
        d.params.emplace_back(param.substr(0, eq), param.substr(eq + 1));
        at = next;
    }
    d.field = field;
    return d;
}

// The details as lines of the form detail() reads, origins marked "@".
std::vector<std::string> lines(const ContactDetails& details)
{
    std::vector<std::string> out;
    for (const Detail& d : details.items) {
        // The mark makes a comparison notice when a detail gains or loses its origin, even if its
        // text is the same.
        std::string line = d.isField() ? "@" : "";
        if (!d.group.empty())
            line += d.group + ".";
        line += d.name;
        for (const auto& [key, value] : d.params)
            line += ";" + key + "=" + value;
        out.push_back(line + ":" + d.value);
    }
    return out;
}

// The details built here have no field origin. A test that needs one adds it itself, with detail()
// and a field number.
ContactDetails details(const std::vector<std::string>& ls)
{
    ContactDetails out;
    for (const std::string& l : ls)
        out.items.push_back(detail(l));
    return out;
}

// A test here calls contact() to set up one selected contact, then edit() or a dialog input of its
// own to change it in the real editor, and compares what People holds afterwards through lines().
// Since lines() writes out group, name, parameters, value and origin in order, a detail that moved
// fails the comparison as surely as one that changed.
class EditorDetails : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }
    void TearDown() override
    {
        // The photo test puts in a prompt that captures its local variables by reference. Left in
        // place, it would refer to variables that are gone once that test ends.
        DetailsPage::photoPrompt() = saved;
        AppTest::TearDown();
    }

    // One contact "Ann Lee" with these details, selected, the file saved.
    void contact(const ContactDetails& d)
    {
        People_clear();
        addContact({"Ann", "Lee"});
        People_setDetails(0, d);
        list->refreshItems();
        // This comes after the contact is built, so undo and the modified flag reflect what the
        // test does next and not this set-up.
        history().startFresh(true);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    // Opens the editor on the selected contact, runs `edit` on its details
    // page and presses OK.
    void edit(const std::function<void(DetailsPage*)>& edit)
    {
        EditorInput input;
        // The callback runs while the dialog is open, and the dialog closes before this method
        // returns, so capturing by reference holds. An ASSERT that fails in `edit` leaves that
        // callback alone: the dialog still gets its OK and the test goes on.
        input.inspect = [&](dlgAdd* editor) { edit(editor->details()); };
        wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
    }

    // Filled when the fixture is constructed, before a test body can replace the prompt, so it
    // holds the prompt that was there before the test.
    std::function<wxString(wxWindow*)> saved = DetailsPage::photoPrompt();
};

} // namespace

// Each list: the first row's kind (and value) changed, the second removed,
// a row added, as a user does it; nothing else of the contact moves.
TEST_F(EditorDetails, EachListAddsChangesKindsAndRemovesRows)
{
    struct Case {
        DetailsPage::List list;
        std::vector<std::string> before;
        const char* kindShown; // of the first row
        const char* valueShown;
        const char* kindTyped;
        const char* valueTyped;         // nullptr: left as shown
        std::vector<const char*> added; // the new row's parts, then its kind
        std::vector<std::string> after;
    };
    // A kind that has a TYPE is written as one, so "Work" gives TYPE=work. One that has none, such
    // as "Chess club", puts the detail in a group with an X-ABLABEL beside it. For dates the kind
    // also decides the property: an ANNIVERSARY called "Wedding" becomes a labelled X-ABDATE, and
    // a new row of kind "Anniversary" becomes ANNIVERSARY. The group is item1 there, as item3 went
    // with the removed row.
    const Case cases[] = {
        {DetailsPage::Phones,
         {"TEL;TYPE=home:+47 1", "TEL;TYPE=cell:+47 2"},
         "Home",
         "+47 1",
         "Work",
         nullptr,
         {"+47 3", "Fax"},
         {"TEL;TYPE=work:+47 1", "TEL;TYPE=fax:+47 3"}},
        {DetailsPage::Mails,
         {"EMAIL;TYPE=home:a@x.org", "EMAIL:b@x.org"},
         "Home",
         "a@x.org",
         "Chess club",
         "a@y.org",
         {"c@x.org", "Work"},
         {"item1.EMAIL:a@y.org", "item1.X-ABLABEL:Chess club", "EMAIL;TYPE=work:c@x.org"}},
        {DetailsPage::Addresses,
         {"ADR;TYPE=home:;;Street 1;Oslo;;0150;Norway", "ADR:;;Other 2;;;;"},
         "Home",
         "Street 1",
         "Work",
         nullptr,
         {"Main St 2", "", "Bergen", "", "5003", "", "Other"},
         {"ADR;TYPE=work:;;Street 1;Oslo;;0150;Norway", "ADR;TYPE=other:;;Main St 2;Bergen;;5003;"}},
        {DetailsPage::Webs,
         {"URL:https://a.example", "URL;TYPE=work:https://b.example"},
         "",
         "https://a.example",
         "Home",
         nullptr,
         {"https://c.example", ""},
         {"URL;TYPE=home:https://a.example", "URL:https://c.example"}},
        {DetailsPage::Messaging,
         {"IMPP:xmpp:a@x.org", "X-SKYPE:ann.lee"},
         "",
         "xmpp:a@x.org",
         "Work",
         nullptr,
         {"sip:b@x.org", "Other"},
         {"IMPP;TYPE=work:xmpp:a@x.org", "IMPP;TYPE=other:sip:b@x.org"}},
        {DetailsPage::Dates,
         {"ANNIVERSARY:19900605", "item3.X-ABDATE:2001-01-01", "item3.X-ABLABEL:_$!<Other>!$_"},
         "Anniversary",
         "19900605",
         "Wedding",
         nullptr,
         {"2001-02-03", "Anniversary"},
         {"item1.X-ABDATE:19900605", "item1.X-ABLABEL:Wedding", "ANNIVERSARY:2001-02-03"}},
        {DetailsPage::Related,
         {"RELATED;VALUE=text;TYPE=spouse:Bo", "item2.X-ABRELATEDNAMES:Cy", "item2.X-ABLABEL:_$!<Child>!$_"},
         "Spouse",
         "Bo",
         "Friend",
         "Bo Berg",
         {"Di", "Parent"},
         {"RELATED;VALUE=text;TYPE=friend:Bo Berg", "RELATED;VALUE=text;TYPE=parent:Di"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before[0]);
        contact(details(c.before));
        edit([&](DetailsPage* page) {
            // Dates and related names start from three lines but still give two rows: the
            // X-ABLABEL line is the kind of the detail in its group, not a row.
            ASSERT_EQ(page->rowCount(c.list), 2);
            EXPECT_EQ(page->kind(c.list, 0)->GetValue(), c.kindShown);
            const int shownPart = c.list == DetailsPage::Addresses ? DetailsPage::Street : 0;
            EXPECT_EQ(page->value(c.list, 0, shownPart)->GetValue(), c.valueShown);
            page->kind(c.list, 0)->SetValue(c.kindTyped);
            if (c.valueTyped)
                page->value(c.list, 0)->SetValue(c.valueTyped);
            // Removing comes before adding, so that the new row gets index 1, which the lines
            // below rely on.
            page->removeRow(c.list, 1);
            page->addRow(c.list);
            // The last entry is the kind and is left out here. An address has seven entries, so
            // parts 0 to 5 are filled and "Other" goes to the kind.
            for (size_t p = 0; p + 1 < c.added.size(); ++p)
                page->value(c.list, 1, static_cast<int>(p))->SetValue(c.added[p]);
            page->kind(c.list, 1)->SetValue(c.added.back());
        });
        // The order counts as well: the changed row stays in its old place, the removed one goes
        // together with its label, and the new one comes last.
        EXPECT_EQ(lines(People_getDetails(0)), c.after);
        EXPECT_EQ(People_getFname(0), "Ann");
    }
}

// What the page does not show, the fields' origins, and the rows left
// alone come back as they were, in their places, whatever else changed.
TEST_F(EditorDetails, UntouchedDetailsAndOriginsAreKeptAsTheyCame)
{
    ContactDetails before =
        details({"UID:urn:uuid:1234", "item2.TEL;TYPE=WORK,VOICE:+47 5", "X-ABLABEL:stray", "TEL;TYPE=work,fax:+47 6",
                 "SORT-AS:Lee\\, Ann", "item4.EMAIL;TYPE=INTERNET:ann@x.org", "item4.X-ABLABEL:_$!<Other>!$_",
                 "PHOTO;VALUE=uri:https://x.org/a.jpg", "X-CUSTOM;A=b:c\\;d", "ORG:Acme\\, Inc.;R&D;Lab 2",
                 "CATEGORIES:Friends,Chess"});
    // These two stand for the contact's own fields, a phone at the front and the birthday at the
    // end, so that the rows in between must find their way back to the right places.
    before.items.insert(before.items.begin(), detail("TEL;TYPE=CELL:+47 4", Person::Cphone));
    before.items.push_back(detail("BDAY:--0308", Detail::birthdayField));
    // The first round presses OK on an untouched page; the second makes one change, which must not
    // cause the other details to be written anew.
    for (const bool addOne : {false, true}) {
        SCOPED_TRACE(addOne ? "a phone added" : "nothing changed");
        contact(before);
        edit([&](DetailsPage* page) {
            // There are three TEL details, but the one that comes from the Cphone field is left
            // out, so two remain.
            EXPECT_EQ(page->rowCount(DetailsPage::Phones), 2) << "origins are no rows";
            // "WORK,VOICE" is shown as plain "Work", while "work,fax" is shown as both words.
            // Either way the parameter must come back in its original spelling, which the
            // comparison at the end checks.
            EXPECT_EQ(page->kind(DetailsPage::Phones, 0)->GetValue(), "Work");
            EXPECT_EQ(page->kind(DetailsPage::Phones, 1)->GetValue(), "work, fax");
            // The kind comes from the X-ABLABEL in the same group, item4, without the marks around
            // the word; TYPE=INTERNET does not show.
            EXPECT_EQ(page->kind(DetailsPage::Mails, 0)->GetValue(), "Other");
            // The ORG value is split at its semicolons. The escaped comma belongs to the name and
            // is shown without its backslash, and the remaining parts are joined with a comma and
            // a space.
            EXPECT_EQ(page->organisation()->GetValue(), "Acme, Inc.");
            EXPECT_EQ(page->units()->GetValue(), "R&D, Lab 2");
            // A photo given as an address counts as a photo too, and its detail must survive the
            // edit unchanged.
            EXPECT_TRUE(page->hasPhoto());
            if (addOne) {
                page->addRow(DetailsPage::Phones);
                page->value(DetailsPage::Phones, 2)->SetValue("+47 7");
            }
        });
        std::vector<std::string> expected = lines(before);
        // The new phone goes after everything else, even the birthday, and has no TYPE because its
        // kind was left empty.
        if (addOne)
            expected.push_back("TEL:+47 7");
        EXPECT_EQ(lines(People_getDetails(0)), expected);
    }
}

TEST_F(EditorDetails, OrganisationJobTitleAndNickname)
{
    struct Case {
        std::vector<std::string> before;
        const char *org, *units, *title, *nickname;
        std::vector<std::string> after;
    };
    // Units are split at commas into parts of ORG, so "Sales, EMEA" gives ";Sales;EMEA". A job
    // title is one text, so its comma is escaped instead. Emptied boxes take their detail away:
    // the second case loses TITLE, and the third loses ORG, as name and units are both empty. The
    // nickname "A, Annie" goes back to "A,Annie", its form in the file.
    const Case cases[] = {
        {{}, "Acme", "Sales, EMEA", "Engineer", "Annie", {"ORG:Acme;Sales;EMEA", "TITLE:Engineer", "NICKNAME:Annie"}},
        {{"ORG:Acme;Sales", "TITLE:Boss", "NICKNAME:A,Annie", "NOTE:x"},
         "Acme",
         "",
         "",
         "A, Annie",
         {"ORG:Acme", "NICKNAME:A,Annie", "NOTE:x"}},
        {{"ORG:Acme;Sales", "TITLE:Boss"}, "", "", "Chief, Dept", "", {"TITLE:Chief\\, Dept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org);
        contact(details(c.before));
        edit([&](DetailsPage* page) {
            page->organisation()->SetValue(c.org);
            page->units()->SetValue(c.units);
            page->jobTitle()->SetValue(c.title);
            page->nickname()->SetValue(c.nickname);
        });
        EXPECT_EQ(lines(People_getDetails(0)), c.after);
    }
}

// The groups of every contact of the file are offered; a typed one joins them.
TEST_F(EditorDetails, GroupsAreChosenFromTheFileOrTyped)
{
    contact(details({"CATEGORIES:Club"}));
    addContact({"Zed", "Zorn"});
    People_setDetails(1, details({"CATEGORIES:Work,Family"}));
    list->refreshItems();
    // Selected again after the list was refreshed with the second contact, because edit() works on
    // the selected one.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    edit([](DetailsPage* page) {
        wxCheckListBox* groups = page->groups();
        // Club from this contact, Work and Family from the other. They are listed by name, so
        // Family comes before Work although the file has them the other way round.
        ASSERT_EQ(groups->GetCount(), 3u);
        EXPECT_EQ(groups->GetString(0), "Club");
        EXPECT_EQ(groups->GetString(1), "Family");
        EXPECT_TRUE(groups->IsChecked(0));
        EXPECT_FALSE(groups->IsChecked(1));
        groups->Check(1);
        // The spaces around the word must be dropped: the group is stored as "Chess".
        page->newGroup()->SetValue(" Chess ");
        page->addTypedGroup();
        page->newGroup()->SetValue("Work"); // one of the file's: ticked, not added twice
        page->addTypedGroup();
        EXPECT_EQ(groups->GetCount(), 4u);
    });
    // The order follows the list, where the typed group was put at the end, and not the order of
    // ticking: Work was ticked after Chess was added and still comes before it.
    EXPECT_EQ(People_getDetails(0).groups(), (std::vector<std::string>{"Club", "Family", "Work", "Chess"}));
    // The other contact keeps its groups and their order, although its groups were offered and
    // ticked here.
    EXPECT_EQ(People_getDetails(1).groups(), (std::vector<std::string>{"Work", "Family"}));

    edit([](DetailsPage* page) {
        for (unsigned i = 0; i < page->groups()->GetCount(); ++i)
            page->groups()->Check(i, false);
    });
    // CATEGORIES was this contact's one detail, so with it gone nothing may be left, not even an
    // empty CATEGORIES.
    EXPECT_TRUE(People_getDetails(0).empty()) << "no groups, no CATEGORIES";
}

// A picture chosen is scaled to 512 pixels at most and kept as JPEG, or as
// PNG where it has transparency; a small one keeps its bytes; one that is
// no JPEG or PNG is refused and changes nothing.
TEST_F(EditorDetails, APhotoIsChosenScaledAndRemoved)
{
    // wxImage can save and load JPEG, PNG and BMP here once their handlers are registered.
    wxInitAllImageHandlers();
    struct Case {
        const char* what;
        int width, height;
        bool alpha;
        wxBitmapType saved; // wxBITMAP_TYPE_INVALID: a text file
        const char* type;   // kept as; nullptr: refused
        int keptWidth, keptHeight;
    };
    // The longer side is brought to 512 and the other follows in proportion, rounded: 300 by 900
    // gives 300 * 512 / 900 = 170.67, so 171. A side of exactly 512 is still small enough. The BMP
    // is a valid picture and is refused for its format alone.
    const Case cases[] = {
        {"a large JPEG", 1200, 600, false, wxBITMAP_TYPE_JPEG, "JPEG", 512, 256},
        {"a large opaque PNG", 300, 900, false, wxBITMAP_TYPE_PNG, "JPEG", 171, 512},
        {"a large PNG with transparency", 800, 800, true, wxBITMAP_TYPE_PNG, "PNG", 512, 512},
        {"a small PNG", 40, 30, false, wxBITMAP_TYPE_PNG, "PNG", 40, 30},
        {"a small JPEG", 512, 100, false, wxBITMAP_TYPE_JPEG, "JPEG", 512, 100},
        {"a BMP", 40, 30, false, wxBITMAP_TYPE_BMP, nullptr, 0, 0},
        {"no picture", 0, 0, false, wxBITMAP_TYPE_INVALID, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference of the two addresses is the case's index, so the files are photo0 to
        // photo6 and do not overwrite one another. The names have no extension, so they say
        // nothing about the format.
        const std::string path = testFile(std::string("photo") + std::to_string(&c - cases));
        if (c.saved == wxBITMAP_TYPE_INVALID) {
            writeFile(path, "not a picture");
        } else {
            wxImage image(c.width, c.height);
            image.SetRGB(wxRect(0, 0, c.width, c.height), 200, 40, 40);
            // One fully transparent pixel in an otherwise opaque picture must be enough for it to
            // be kept as PNG.
            if (c.alpha) {
                image.InitAlpha();
                image.SetAlpha(0, 0, 0);
            }
            ASSERT_TRUE(image.SaveFile(path, c.saved));
        }
        DetailsPage::photoPrompt() = [&](wxWindow*) { return wxString(path); };
        contact(details({"NOTE:kept"}));
        EditorInput input;
        input.inspect = [&](dlgAdd* editor) {
            EXPECT_EQ(editor->details()->choosePhoto(), c.type != nullptr);
            EXPECT_EQ(editor->details()->hasPhoto(), c.type != nullptr);
            const wxBitmap shown = editor->details()->photoView()->GetBitmap();
            EXPECT_EQ(shown.IsOk(), c.type != nullptr) << "the photo chosen is shown";
            if (shown.IsOk()) {
                EXPECT_LE(std::max(shown.GetWidth(), shown.GetHeight()), 96) << "small";
            }
        };
        if (c.type) {
            wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        } else {
            // The refusal appears while the editor is open, so its message is expected second. The
            // editor is then closed with OK, which must store no photo.
            wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input),
                          ExpectMessage(wxID_OK, "could not be read as a JPEG or PNG picture"));
        }
        const ContactDetails& after = People_getDetails(0);
        const Detail* photo = after.first(DetailKind::Photo);
        if (!c.type) {
            EXPECT_EQ(photo, nullptr);
            continue;
        }
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->param("TYPE"), c.type);
        // The picture is stored in the detail itself as base64, which detailBytes() turns back
        // into the file's bytes.
        EXPECT_EQ(photo->param("ENCODING"), "b");
        std::string bytes;
        ASSERT_TRUE(detailBytes(*photo, bytes));
        wxImage kept;
        wxMemoryInputStream in(bytes.data(), bytes.size());
        // The format is named rather than detected, so loading fails if the bytes are not of the
        // kind that TYPE states.
        ASSERT_TRUE(kept.LoadFile(in, std::string(c.type) == "PNG" ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG));
        EXPECT_EQ(kept.GetWidth(), c.keptWidth);
        EXPECT_EQ(kept.GetHeight(), c.keptHeight);
        // Equal bytes show that the picture was not encoded again, which would cost a JPEG some of
        // its quality.
        if (c.width <= 512 && c.height <= 512) {
            EXPECT_EQ(bytes, readFile(path)) << "a picture small enough keeps its bytes";
        }
        EXPECT_EQ(after.items.front().value, "kept");
    }

    // A photo the contact has is shown; removed, it goes and the rest stays.
    wxImage small(20, 10);
    wxMemoryOutputStream png;
    ASSERT_TRUE(small.SaveFile(png, wxBITMAP_TYPE_PNG));
    std::string bytes(png.GetSize(), '\0');
    png.CopyTo(bytes.data(), bytes.size());
    // The photo has a label in its group. Removing the photo must take the label along, so that no
    // X-ABLABEL is left without its detail.
    contact(details({"NOTE:kept", "item1.PHOTO;ENCODING=b;TYPE=PNG:" + encodeBase64(bytes), "item1.X-ABLABEL:me"}));
    edit([](DetailsPage* page) {
        EXPECT_TRUE(page->hasPhoto());
        // The view shrinks large pictures but does not enlarge small ones: 20 pixels stay 20.
        EXPECT_EQ(page->photoView()->GetBitmap().GetWidth(), 20);
        page->removePhoto();
        EXPECT_FALSE(page->hasPhoto());
        EXPECT_FALSE(page->photoView()->GetBitmap().IsOk());
    });
    EXPECT_EQ(lines(People_getDetails(0)), std::vector<std::string>{"NOTE:kept"});
}

// A typed e-mail address or date that cannot be kept is said, on the
// details page, and the editor stays open; one read from a file and left
// alone is no reason to refuse.
TEST_F(EditorDetails, BadAddressesAndDatesAreRefusedBeforeOk)
{
    struct Case {
        DetailsPage::List list;
        const char* typed;
        const char* refusal; // nullptr: accepted
    };
    // "1990-02-30" has the right form but is no day of the calendar, so the check goes beyond the
    // pattern. "--0229" is a date without a year, where 29 February is allowed.
    const Case cases[] = {
        {DetailsPage::Mails, "not an address", "Please enter a valid e-mail!"},
        {DetailsPage::Mails, "bo@example.org", nullptr},
        {DetailsPage::Dates, "5 June", "Please enter dates as year-month-day"},
        {DetailsPage::Dates, "1990-02-30", "Please enter dates as year-month-day"},
        {DetailsPage::Dates, "1990-06-05", nullptr},
        {DetailsPage::Dates, "--0229", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // One odd address and one odd date, so a new row has index 1 in either list. The accepted
        // cases also show that these two do not keep the editor from closing.
        contact(details({"EMAIL:odd address", "X-ABDATE:odd date"}));
        EditorInput input;
        input.inspect = [&](dlgAdd* editor) {
            editor->details()->addRow(c.list);
            editor->details()->value(c.list, 1)->SetValue(c.typed);
            if (!c.refusal)
                return;
            // OK is sent by hand, so that the editor can be looked at after its refusal while it
            // is still open.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            editor->GetEventHandler()->ProcessEvent(ok);
            EXPECT_NE(editor->GetReturnCode(), wxID_OK) << "the editor stays open";
            EXPECT_EQ(editor->notebook()->GetSelection(), 1) << "the details page is shown";
        };
        // Cancel closes the editor after the refusal. A second OK would be refused again and bring
        // up a message that is not expected.
        if (c.refusal)
            input.press = EditorInput::Cancel;
        if (c.refusal) {
            wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input), ExpectMessage(wxID_OK, c.refusal));
        } else {
            wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        }
        // The two odd details remain in both outcomes; an accepted row makes three.
        EXPECT_EQ(People_getDetails(0).items.size(), c.refusal ? 2u : 3u);
        EXPECT_EQ(app->modified, !c.refusal);
    }
}

// An edit of details alone is a step of its own: the file is modified, and
// undo and redo bring the details back and forth.
TEST_F(EditorDetails, ADetailsEditIsOneUndoableStep)
{
    contact(details({"TEL;TYPE=work:+47 1"}));
    // Edits a plain field first to learn what its undo step is called, then takes that back. The
    // label is read before Undo, which changes it. Further down, a details edit must carry the
    // same label.
    const wxString nameOfFieldEdit = [&] {
        EditorInput input;
        input.text[dlgAdd::Notes] = "x";
        wxTEST_DIALOG(list->editItem(), wxExpectModal<dlgAdd>(input));
        const wxString name = history().GetUndoMenuLabel();
        history().Undo();
        return name;
    }();
    EXPECT_FALSE(app->modified);
    edit([](DetailsPage* page) {
        page->kind(DetailsPage::Phones, 0)->SetValue("Cell");
        page->addRow(DetailsPage::Mails);
        page->value(DetailsPage::Mails, 0)->SetValue("ann@x.org");
    });
    const std::vector<std::string> edited{"TEL;TYPE=cell:+47 1", "EMAIL:ann@x.org"};
    EXPECT_EQ(lines(People_getDetails(0)), edited);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(history().GetUndoMenuLabel(), nameOfFieldEdit);

    // One Undo takes back both the changed kind and the added address, so the two were stored as a
    // single step.
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(lines(People_getDetails(0)), std::vector<std::string>{"TEL;TYPE=work:+47 1"});
    EXPECT_FALSE(app->modified);
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(lines(People_getDetails(0)), edited);
    EXPECT_TRUE(app->modified);
}

// The keyboard reaches the details: Ctrl+Page Down from a field shows the
// page, Tab walks it from the photo's buttons on, and an Add button's row
// comes next in the order.
TEST_F(EditorDetails, TheDetailsAreReachedFromTheKeyboard)
{
    // Shown without being modal, so that the test keeps running and can send real key presses. It
    // is on the heap and is destroyed at the end of the test.
    auto* editor = new dlgAdd(nullptr, -1, "Dorvane", wxPoint(50, 50), 0, true);
    editor->Show();
    settle();
    press(editor->field(dlgAdd::First), WXK_PAGEDOWN, wxMOD_CONTROL);
    // Simulated keys arrive through the event loop, so the test waits up to two seconds for the
    // effect instead of checking at once.
    EXPECT_TRUE(waitFor([&] { return editor->notebook()->GetSelection() == 1; }, 2000));
    DetailsPage* page = editor->details();
    page->organisation()->SetFocus();
    settle();
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == page->units(); }, 2000));

    page->addRow(DetailsPage::Phones);
    // The walk below starts in the second row: being the last one, its Remove button is followed
    // by the Add button and not by another row.
    page->addRow(DetailsPage::Phones);
    page->kind(DetailsPage::Phones, 1)->SetFocus();
    settle();
    // From the new row's kind through its number and Remove to the Add
    // button under it (the kind's drop-down button may take a step of its own).
    std::vector<wxString> reached;
    // Three stops are expected; the limit of five leaves room for a drop-down button and ends the
    // walk if the Add button is not reached.
    for (int step = 0; step < 5 && (reached.empty() || reached.back() != "Add &Phone"); ++step) {
        wxWindow* before = wxWindow::FindFocus();
        keys.Char(WXK_TAB);
        waitFor([&] { return wxWindow::FindFocus() != before; }, 2000);
        wxWindow* now = wxWindow::FindFocus();
        // Stops that are neither the number nor a wxButton are not recorded, so an extra step
        // inside the kind's box does not upset the comparison.
        if (now == page->value(DetailsPage::Phones, 1))
            reached.push_back("number");
        else if (dynamic_cast<wxButton*>(now))
            reached.push_back(now->GetLabel());
    }
    EXPECT_EQ(reached, (std::vector<wxString>{"number", "Remove", "Add &Phone"}));
    editor->Destroy();
}

// A new contact takes its details with it; one given none costs nothing.
TEST_F(EditorDetails, AddKeepsTheDetailsGiven)
{
    People_clear();
    // Ann is added first and gets index 0, Bo follows with index 1; the checks at the end rely on
    // this.
    for (const bool given : {true, false}) {
        EditorInput input;
        input.text = {{dlgAdd::First, given ? "Ann" : "Bo"}, {dlgAdd::Last, "Lee"}};
        input.inspect = [&](dlgAdd* editor) {
            if (!given)
                return;
            editor->details()->addRow(DetailsPage::Phones);
            editor->details()->value(DetailsPage::Phones, 0)->SetValue("+47 1");
            editor->details()->jobTitle()->SetValue("Pilot");
        };
        wxTEST_DIALOG(list->addItem(), wxExpectModal<dlgAdd>(input));
    }
    ASSERT_EQ(People_size(), 2);
    EXPECT_EQ(lines(People_getDetails(0)), (std::vector<std::string>{"TEL:+47 1", "TITLE:Pilot"}));
    // A null pointer, not an empty set of details: pressing OK on an untouched page must not
    // create one for the contact.
    EXPECT_EQ(People.records[1]->details(), nullptr);
}

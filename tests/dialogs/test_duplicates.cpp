// The duplicates dialog, opened from the Edit menu: merging a group with a
// value chosen, as one step of the history that undo takes back whole;
// groups called no duplicates staying away; merging every identical group
// at once; and the editor opened on a contact of a group.
#include "contactfile.h"
#include "details.h"
#include "dlgDuplicates.h"
#include "editor_expect.h"
#include "fileio.h"
#include "notduplicates.h"
#include "statefolder.h"
#include "history.h"
#include "ids.h"
#include "result_dialogs.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>

namespace {

using Names = std::vector<std::vector<wxString>>;

// Each test starts from seven contacts that form three groups, listed as Anna Berg (row 0), Carl
// Dahl (row 1) and the Eks (row 2); Olga Nord matches nobody. Tests drive the real dialog through
// its menu command and compare the store before and after as serialised records.
class Duplicates : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        // The pairs match in different ways. The Bergs share a name, a number written in national
        // and international form, and an address that differs in case. The Dahls are equal in
        // every value. The Eks have different first names, and one holds as home phone what the
        // other holds as cell phone, so only the number links them.
        const TestContact rows[] = {
            {"Anna", "Berg", "030 1234567", "", "", "anna@berg.de", "", "", "", "", "met in Rome"},
            {"Anna", "Berg", "+49 30 1234567", "0171 555 1234", "", "ANNA@berg.de"},
            {"Carl", "Dahl", "", "", "", "carl@dahl.se"},
            {"Carl", "Dahl", "", "", "", "carl@dahl.se"},
            {"Eva", "Ek", "0701234567"},
            {"Evan", "Ek", "", "+46 70 123 45 67", "", "", "", "", "", "", "x"},
            {"Olga", "Nord", "", "", "", "olga@nord.no"},
        };
        // The order matters: the contacts are in place before the state is marked saved and the
        // history started afresh, so that undoing a test's own step ends at an unmodified file
        // with nothing further to undo.
        People_clear();
        for (const TestContact& c : rows)
            addContact(c);
        list->refreshItems();
        history().markSaved();
        history().startFresh(true);
        initial = store();
    }

    // Writes each record out in store order, so that one comparison covers both the values and the
    // order of the contacts.
    static std::vector<std::string> store()
    {
        std::vector<std::string> out;
        for (const Person* p : People.records) {
            std::string record;
            appendRecord(record, *p);
            out.push_back(record);
        }
        return out;
    }

    // The event goes straight to the button's handler, which would run even for a disabled button,
    // hence the check first. A failed ASSERT leaves only this helper; the calling test goes on.
    static void click(dlgDuplicates* d, int id)
    {
        auto* button = wxDynamicCast(d->FindWindow(id), wxButton);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->IsEnabled()) << button->GetLabel();
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settle();
    }

    // Rows count from 0 in the list as it stands now: they move up when a group above is merged or
    // dismissed.
    static void selectGroup(dlgDuplicates* d, long row)
    {
        d->groupList()->Select(row);
        settle();
    }

    // Opens the dialog by its menu command and runs the steps while it is modal, so code after
    // this call sees the state once the dialog has closed. If a step opens the contact editor, its
    // expectation must be passed too; it stays the caller's and is only borrowed.
    void openDialog(std::function<void(dlgDuplicates*)> steps, wxExpectModal<dlgAdd>* editor = nullptr)
    {
        if (editor) {
            wxTEST_DIALOG(command(ID_FIND_DUPLICATES), Drive<dlgDuplicates>(steps), *editor);
        } else {
            wxTEST_DIALOG(command(ID_FIND_DUPLICATES), Drive<dlgDuplicates>(steps));
        }
    }

    // Gives the first contact with this first name, so "Carl" finds the upper of the two twins, or
    // -1 if there is none. Looking contacts up again is needed because a merge shifts the rows.
    static int row(const wxString& first)
    {
        for (int i = 0; i < People_size(); ++i)
            if (People_getFname(i) == first)
                return i;
        return -1;
    }

    wxString status() const { return frame->GetStatusBar()->GetStatusText(0); }

    // The store as SetUp left it, which an undo must restore exactly.
    std::vector<std::string> initial;
};

// Follows one merge from the dialog to the store, the list, the status bar and the undo label,
// then back and forth through the history.
TEST_F(Duplicates, MergeKeepsEveryValueAsOneUndoableStep)
{
    openDialog([&](dlgDuplicates* d) {
        EXPECT_EQ(d->groupNames(),
                  (Names{{"Anna Berg", "Anna Berg"}, {"Carl Dahl", "Carl Dahl"}, {"Eva Ek", "Evan Ek"}}));
        EXPECT_EQ(d->groupList()->GetItemText(0, 1),
                  "same name Anna Berg; same e-mail address anna@berg.de; same phone number 030 1234567");
        // A field has a choice only if the group holds more than one value for it. The two home
        // phones count as the same number when groups are sought, yet they are spelt differently,
        // so both are offered.
        wxChoice* phone = d->choice(Person::Hphone);
        ASSERT_TRUE(phone);
        EXPECT_EQ(phone->GetCount(), 2u);
        EXPECT_FALSE(d->choice(Person::Cphone)); // one value: nothing to choose
        // SetSelection sends no event, so the choice event is made by hand for the dialog to learn
        // of it.
        phone->SetSelection(1);
        wxCommandEvent chosen(wxEVT_CHOICE, phone->GetId());
        chosen.SetInt(1);
        chosen.SetEventObject(phone);
        phone->GetEventHandler()->ProcessEvent(chosen);
        click(d, dlgDuplicates::ID_MERGE);
        EXPECT_EQ(d->groupNames(), (Names{{"Carl Dahl", "Carl Dahl"}, {"Eva Ek", "Evan Ek"}}));
    });

    ASSERT_EQ(People_size(), 6);
    const int anna = row("Anna");
    ASSERT_GE(anna, 0);
    EXPECT_EQ(People_getLname(anna), "Berg");
    EXPECT_EQ(People_getHphone(anna), "+49 30 1234567");
    EXPECT_EQ(People_getCphone(anna), "0171 555 1234");
    EXPECT_EQ(People_getMail(anna), "anna@berg.de");
    // Values that lose their field are not dropped but added to the notes, one line each under the
    // field's label. The addresses differ only in case, and still the second is kept this way.
    EXPECT_EQ(People_getNotes(anna), "met in Rome\nHome Phone: 030 1234567\nE-Mail: ANNA@berg.de");
    EXPECT_EQ(list->GetItemCount(), 6);
    EXPECT_TRUE(app->modified);
    EXPECT_EQ(status(), "6 Contacts");
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Merge Anna Berg\tCtrl+Z");

    // Taken before the undo, to show that redo brings back the same merged store.
    const std::vector<std::string> merged = store();
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(store(), initial);
    EXPECT_EQ(list->GetItemCount(), 7);
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(status(), "7 Contacts");
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(store(), merged);
    EXPECT_TRUE(app->modified);
}

// Dismisses the Eks, merges the identical Dahls and leaves the Bergs, whose values differ, for a
// merge by hand.
TEST_F(Duplicates, NotDuplicatesStaysAwayAndIdenticalGroupsMergeInOneStep)
{
    openDialog([&](dlgDuplicates* d) {
        selectGroup(d, 2);
        click(d, dlgDuplicates::ID_NOT_DUPLICATES);
        EXPECT_EQ(d->groupNames(), (Names{{"Anna Berg", "Anna Berg"}, {"Carl Dahl", "Carl Dahl"}}));
        // Only the Carl Dahls hold the same values: the Anna Bergs differ in e-mail case and phone.
        click(d, dlgDuplicates::ID_MERGE_IDENTICAL);
        EXPECT_EQ(d->groupNames(), (Names{{"Anna Berg", "Anna Berg"}}));
        EXPECT_FALSE(d->FindWindow(dlgDuplicates::ID_MERGE_IDENTICAL)->IsEnabled());
    });
    EXPECT_EQ(People_size(), 6);
    EXPECT_EQ(status(), "6 Contacts");

    // A dialog opened anew still leaves the dismissed group out.
    openDialog([](dlgDuplicates* d) { EXPECT_EQ(d->groupNames(), (Names{{"Anna Berg", "Anna Berg"}})); });

    // A single undo restores all seven contacts and leaves nothing more to undo, so dismissing a
    // group is no step of the history.
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(store(), initial);
    EXPECT_FALSE(history().CanUndo());
}

// "Not Duplicates" is kept for the file: a restart that opens it again
// leaves the group away, while the same contacts under another file's name
// show it, and a changed contact brings it back.
TEST_F(Duplicates, NotDuplicatesIsRememberedForTheFile)
{
    const std::string path = testFile("family.dvn"), other = testFile("copy.dvn");
    // The file to be tested comes last, so that it is the open one when the group is dismissed.
    // The prompt refers to the loop's p, so it is replaced in each round and reset after the loop.
    for (const std::string& p : {other, path}) {
        setFilePrompt([&](bool) { return wxString::FromUTF8(p); });
        command(wxID_SAVEAS);
    }
    resetFilePrompt();
    const Names all{{"Anna Berg", "Anna Berg"}, {"Carl Dahl", "Carl Dahl"}, {"Eva Ek", "Evan Ek"}};
    openDialog([&](dlgDuplicates* d) {
        ASSERT_EQ(d->groupNames(), all);
        selectGroup(d, 2);
        click(d, dlgDuplicates::ID_NOT_DUPLICATES);
    });
    // Read while the program still runs, which shows that the decision does not wait for the exit.
    const std::string kept = readFile(stateFolderPath("duplicates") + "/" +
                                      NotDuplicates::fileName(wxString::FromUTF8(path)));
    EXPECT_EQ(NotDuplicates::parse(kept).size(), 1u) << "written to the state folder at once";

    restart({path});
    ASSERT_EQ(People_size(), 7);
    openDialog([&](dlgDuplicates* d) { EXPECT_EQ(d->groupNames(), Names(all.begin(), all.begin() + 2)); });
    restart({other});
    openDialog([&](dlgDuplicates* d) { EXPECT_EQ(d->groupNames(), all) << "another file"; });
    restart({path});
    // The notes play no part in matching the Eks, so the group itself is as before; the change
    // alone ends the dismissal.
    People_setNotes("moved to Oslo", row("Evan"));
    openDialog([&](dlgDuplicates* d) { EXPECT_EQ(d->groupNames(), all) << "a contact changed"; });
}

// Member 1 of group 2 is Evan, whose cell phone the editor then empties.
TEST_F(Duplicates, AContactOpensInTheEditor)
{
    EditorInput input;
    input.text[dlgAdd::CellPhone] = "";
    // Must outlive openDialog, which holds only a pointer to it.
    wxExpectModal<dlgAdd> editor(input);
    openDialog(
        [&](dlgDuplicates* d) {
            selectGroup(d, 2);
            d->memberList()->SetSelection(1);
            click(d, dlgDuplicates::ID_OPEN);
            // Without the phone they shared, Eva and Evan Ek are no group.
            EXPECT_EQ(d->groupNames(), (Names{{"Anna Berg", "Anna Berg"}, {"Carl Dahl", "Carl Dahl"}}));
        },
        &editor);
    EXPECT_EQ(People_getCphone(row("Evan")), "");
    EXPECT_EQ(history().GetUndoMenuLabel(), "&Undo Edit Evan Ek\tCtrl+Z");
    EXPECT_TRUE(app->modified);
}

} // namespace

// Two contacts with details merge into one that holds them all; of their
// photos, the one chosen beside the field is kept, and undo brings both back.
TEST_F(Duplicates, AMergeKeepsEveryDetailAndThePhotoChosen)
{
    auto detail = [](const char* name, const char* value, std::vector<std::pair<std::string, std::string>> params = {}) {
        Detail d;
        d.name = name;
        d.value = value;
        d.params = std::move(params);
        return d;
    };
    // 1 x 1 pictures, a red and a blue one.
    const char* red = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGM4IScHAAK2AQU0pnWqAAAAAElFTkSuQmCC";
    const char* blue = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGOQkzsBAAFiAQURG6MhAAAAAElFTkSuQmCC";
    // The twins were added one after the other, so the second is expected right below the first;
    // the assertion guards this.
    const int carl = row("Carl"), twin = carl + 1;
    ASSERT_EQ(People_getFname(twin), "Carl");
    People_setDetails(carl, ContactDetails{{detail("ORG", "Dahl AB"), detail("CATEGORIES", "Choir"),
                                            detail("PHOTO", red, {{"ENCODING", "b"}, {"TYPE", "PNG"}})}});
    People_setDetails(twin, ContactDetails{{detail("TEL", "+46 8 555 0101"), detail("CATEGORIES", "Choir,Work"),
                                            detail("PHOTO", blue, {{"ENCODING", "b"}, {"TYPE", "PNG"}})}});
    // Copies taken before the merge, for the comparison after the undo.
    const ContactDetails before[] = {People_getDetails(carl), People_getDetails(twin)};
    openDialog([&](dlgDuplicates* d) {
        selectGroup(d, 1);
        ASSERT_EQ(d->groupNames()[1], (std::vector<wxString>{"Carl Dahl", "Carl Dahl"}));
        wxChoice* photo = d->choice(MergePlan::Photo);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->GetString(1), "Photo 2 (PNG, 1 KB)");
        // Organisation, phone and groups make three. "Choir" and "Choir,Work" count as one detail,
        // joined to Choir and Work without a repeat.
        EXPECT_TRUE(d->FindWindowByLabel("3 kept, each once")) << "the organisation, the phone and the groups";
        EXPECT_EQ(d->memberList()->GetString(0), wxString::FromUTF8("Carl Dahl \u00b7 carl@dahl.se"))
            << "the parts apart in any locale";
        // Entry 1 is the second contact's photo, the blue one; leaving the first entry chosen
        // would not show that the choice counts.
        photo->SetSelection(1);
        wxCommandEvent chosen(wxEVT_CHOICE, photo->GetId());
        chosen.SetInt(1);
        chosen.SetEventObject(photo);
        photo->GetEventHandler()->ProcessEvent(chosen);
        click(d, dlgDuplicates::ID_MERGE);
    });
    ASSERT_EQ(People_size(), 6);
    const ContactDetails& merged = People_getDetails(row("Carl"));
    EXPECT_EQ(merged.organisation(), "Dahl AB");
    EXPECT_EQ(merged.groups(), (std::vector<std::string>{"Choir", "Work"}));
    ASSERT_TRUE(merged.first(DetailKind::Phone));
    EXPECT_EQ(merged.first(DetailKind::Phone)->text(), "+46 8 555 0101");
    ASSERT_TRUE(merged.first(DetailKind::Photo));
    EXPECT_EQ(merged.first(DetailKind::Photo)->value, blue);
    EXPECT_EQ(std::count_if(merged.items.begin(), merged.items.end(),
                            [](const Detail& d) { return detailKind(d.name) == DetailKind::Photo; }),
              1);

    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(People_getDetails(row("Carl")), before[0]);
    EXPECT_EQ(People_getDetails(row("Carl") + 1), before[1]);
}

// What was just added or edited is seen: Add, Paste and Import select the
// new contacts in their sorted places and scroll to them, and an edit keeps
// the edited contact selected and in view when it moves.
#include "editor_expect.h"
#include "exchangeio.h"
#include "ids.h"
#include "ui_fixture.h"

#include <functional>

namespace {

class NewRowsSeen : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        frame->SetSize(800, 500); // far fewer rows shown than the list holds
    }
    void TearDown() override
    {
        resetExchangePrompts();
        AppTest::TearDown();
    }

    static EditorInput named(const char* first, const char* last)
    {
        EditorInput input;
        input.text = {{dlgAdd::First, first}, {dlgAdd::Last, last}};
        return input;
    }
};

} // namespace

TEST_F(NewRowsSeen, AddPasteImportAndEditSelectAndShowTheirContacts)
{
    const std::string card = testFile("one.vcf");
    writeFile(card, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:last030b;Imported;;;\r\nFN:Imported last030b\r\nEND:VCARD\r\n");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<int> rows; // selected: the new or edited contacts in their sorted places
    };
    const Case cases[] = {
        {"Add",
         [this] { wxTEST_DIALOG(command(ID_ADD), wxExpectModal<dlgAdd>(named("Added", "last045b"))); },
         {46}},
        {"Edit, moving the contact down",
         [this] {
             list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             wxTEST_DIALOG(command(ID_EDIT), wxExpectModal<dlgAdd>(named("Edited", "last050b")));
         },
         {50}},
        {"Paste",
         [this] {
             list->SetItemState(40, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             list->SetItemState(55, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             command(wxID_COPY);
             list->selectAll(false);
             list->EnsureVisible(0);
             command(wxID_PASTE);
         },
         {41, 57}}, // each copy after its original
        {"Import",
         [this, &card] {
             setExchangePrompts([&card] { return wxString::FromUTF8(card); },
                                [](bool) { return ExportTarget{wxString(), ExportFormat::VCard3}; });
             wxTEST_DIALOG(command(ID_IMPORT), ExpectMessage(wxID_OK, "1 contact was added."));
         },
         {31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts(60);
        list->EnsureVisible(0);
        settle();
        c.act();
        settle();
        EXPECT_EQ(selectedRows(), c.rows);
        EXPECT_EQ(People_size(), 60 + static_cast<int>(c.rows.size()) - (c.rows.front() == 50));
        EXPECT_TRUE(list->IsVisible(c.rows.front())) << "row " << c.rows.front() << " was out of view";
    }
}

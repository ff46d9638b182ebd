/*
 * Sends simulated keys, a paste and mouse clicks to a text box and a category list in a real
 * window, and checks what each ends up holding. Every test gets a fresh frame from the fixture,
 * shown and with the focus already in the text box, since simulated keys go to whatever has the
 * keyboard. Input arrives through the event loop, so the tests wait for a result before they judge
 * it.
 */
#include "ListIcons.h"
#include "txtBox.h"
#include "ui_fixture.h"

#include <wx/clipbrd.h>
#include <wx/frame.h>

namespace {

// A window holding one text box and one category list, shown, with the
// keyboard in the text box.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(100, 100), wxSize(400, 300));
        box = new txtBox(frame, 1101, wxString(), wxPoint(10, 10), wxSize(200, -1), 0);
        icons = new ListIcons(frame, 1114, wxPoint(10, 80), wxSize(105, 130));
        frame->Show();
        settle();
        box->SetFocus();
        settle();
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroy() on a top-level window only queues it; emptying the queue here keeps one test's
        // frame from lingering into the next. The box and the list go with their parent frame.
        static_cast<TestApp*>(getApp())->deletePending();
    }

    wxFrame* frame;
    txtBox* box;
    ListIcons* icons;
};

} // namespace

TEST_F(Controls, BackslashKeyTypesNothing)
{
    wxUIActionSimulator keys;
    keys.Text("ab");
    keys.Char('\\');
    keys.Char('\\', wxMOD_SHIFT); // "|" on this keyboard
    keys.Text("c");
    // The wait ends at three characters, so the settle after it gives a surplus one time to show
    // up before the exact comparison.
    ASSERT_TRUE(waitFor([&] { return box->GetValue().length() >= 3; }));
    settle();
    EXPECT_EQ(box->GetValue(), "abc");
    EXPECT_EQ(box->GetInsertionPoint(), 3);
}

TEST_F(Controls, OtherKeysWorkAsUsual)
{
    wxUIActionSimulator keys;
    keys.Text("a/b");
    keys.Char(WXK_LEFT);
    keys.Char(WXK_BACK);
    // Left puts the caret between "/" and "b", so Backspace leaves "ab". "a/" is what an ignored
    // Left would give; accepting it here ends the wait early and lets the comparison below report
    // it.
    ASSERT_TRUE(waitFor([&] { return box->GetValue() == "a/" || box->GetValue() == "ab"; }));
    settle();
    EXPECT_EQ(box->GetValue(), "ab");
}

TEST_F(Controls, PastedTextIsNotFiltered)
{
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject("back\\slash|bar"));
        wxTheClipboard->Close();
    }
    box->Paste();
    ASSERT_TRUE(waitFor([&] { return !box->GetValue().empty(); }));
    EXPECT_EQ(box->GetValue(), "back\\slash|bar");
}

TEST_F(Controls, CategoryListOffersFiveAndHoldsOne)
{
    ASSERT_EQ(icons->GetItemCount(), 5);
    const char* labels[] = {"Friend", "Family", "Love", "Business", "Other"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(icons->GetItemText(i), labels[i]);
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_IMAGE);
        icons->GetItem(item);
        EXPECT_EQ(item.GetImage(), i);
    }
    EXPECT_EQ(icons->GetSelectedItemCount(), 0) << "nothing chosen at first";
    EXPECT_TRUE(icons->HasFlag(wxLC_SINGLE_SEL));
    icons->Select(1);
    icons->Select(3);
    EXPECT_EQ(icons->GetSelectedItemCount(), 1);
    EXPECT_EQ(icons->GetFirstSelected(), 3);
}

// Clicks made with the mouse: a click chooses a category, a Ctrl-click on
// the chosen one leaves none chosen, a Ctrl-click on another chooses it.
TEST_F(Controls, CtrlClickOnTheChosenCategoryClearsIt)
{
    auto click = [&](int item, int modifiers) {
        wxRect rect;
        // A failed ASSERT leaves only this lambda; the loop still runs the step's checks.
        ASSERT_TRUE(icons->GetItemRect(item, rect));
        wxUIActionSimulator mouse;
        mouse.MouseMove(icons->ClientToScreen(rect.GetPosition() + wxPoint(rect.GetWidth() / 2, rect.GetHeight() / 2)));
        settle();
        if (modifiers)
            mouse.KeyDown(WXK_CONTROL);
        mouse.MouseClick();
        if (modifiers)
            mouse.KeyUp(WXK_CONTROL);
        settle();
    };
    struct Step {
        int item;
        bool ctrl;
        int chosen; // -1: none
    };
    // In turn: choose 3, click it again and keep it, Ctrl-click it away, Ctrl-click 1 from none,
    // then a plain click moves the choice to 2.
    const Step steps[] = {{3, false, 3}, {3, false, 3}, {3, true, -1}, {1, true, 1}, {2, false, 2}};
    for (const Step& s : steps) {
        click(s.item, s.ctrl ? wxMOD_CONTROL : 0);
        EXPECT_TRUE(waitFor([&] { return icons->GetFirstSelected() == s.chosen; }, 2000))
            << "clicked " << s.item << (s.ctrl ? " with Ctrl" : "");
        EXPECT_LE(icons->GetSelectedItemCount(), 1);
    }
}

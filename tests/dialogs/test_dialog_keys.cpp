// The contact editor, Find, the Birthday Viewer and Sync Settings from the
// keyboard and at a large font: mnemonics that each lead somewhere of their
// own in every language, a Tab order that follows the fields, Enter on a
// focused button pressing that button, and labels that are never cut.
#include "ListIcons.h"
#include "dlgAdd.h"
#include "dlgBirth.h"
#include "dlgFind.h"
#include "dlgSyncSettings.h"
#include "language.h"
#include "toolkit_calls.h"
#include "txtBox.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace {

struct DialogKind {
    const char* name;
    std::function<wxDialog*()> make;
};

const DialogKind dialogs[] = {
    {"editor", [] { return new dlgAdd(nullptr, -1, "Dorvane", wxPoint(50, 50), 0, true); }},
    {"find", [] { return new dlgFind(nullptr, -1, "Dorvane", wxPoint(50, 50)); }},
    {"birthdays", [] { return new dlgBirth(nullptr, -1, "Dorvane", wxPoint(50, 50)); }},
    {"sync settings", [] { return new dlgSyncSettings(nullptr, SyncAccount(), std::string()); }},
};

const char* const languages[] = {"en", "de", "fr"};

// Every window inside `parent`, the pages of a notebook included.
void allWindows(wxWindow* parent, std::vector<wxWindow*>& found)
{
    for (wxWindow* w : parent->GetChildren()) {
        found.push_back(w);
        allWindows(w, found);
    }
}

// The windows of a dialog that show a text of their own (labels, check
// boxes and buttons), by the keys they share: the dialog's own with each
// page of a notebook, whose mnemonics work only while the page is shown.
std::vector<std::vector<wxWindow*>> textedWindows(wxWindow* dialog)
{
    auto texted = [](wxWindow* w) {
        return (dynamic_cast<wxStaticText*>(w) && !w->GetLabel().empty()) || dynamic_cast<wxButton*>(w) ||
               dynamic_cast<wxCheckBox*>(w);
    };
    std::vector<wxWindow*> own, pages;
    for (wxWindow* w : dialog->GetChildren()) {
        if (auto* book = dynamic_cast<wxNotebook*>(w)) {
            for (size_t p = 0; p < book->GetPageCount(); ++p)
                pages.push_back(book->GetPage(p));
        } else if (texted(w)) {
            own.push_back(w);
        }
    }
    std::vector<std::vector<wxWindow*>> scopes;
    if (pages.empty())
        scopes.push_back(own);
    for (wxWindow* page : pages) {
        std::vector<wxWindow*> inside, found = own;
        allWindows(page, inside);
        for (wxWindow* w : inside)
            if (texted(w))
                found.push_back(w);
        scopes.push_back(found);
    }
    return scopes;
}

// The letter after the one "&" of a label, lower case; 0 for none, or for more than one.
wxUniChar mnemonic(const wxString& label)
{
    wxUniChar letter = 0;
    int count = 0;
    for (size_t i = 0; i + 1 < label.length(); ++i)
        if (label[i] == '&') {
            if (label[i + 1] == '&') {
                ++i;
                continue;
            }
            letter = wxString(label[i + 1]).Lower()[0];
            ++count;
        }
    return count == 1 ? letter : wxUniChar(0);
}

class DialogKeys : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(DORVANE_LOCALE_DIR);
        start();
    }
    void TearDown() override
    {
        for (wxDialog* d : opened)
            d->Destroy();
        static_cast<TestApp*>(app)->deletePending();
        AppTest::TearDown();
        ::unsetenv("LANGUAGE");
        wxTranslations::Set(nullptr);
    }

    static void speak(const char* language)
    {
        ::setenv("LANGUAGE", language, 1);
        useUserLanguage();
    }

    wxDialog* open(const DialogKind& kind)
    {
        wxDialog* dialog = kind.make();
        opened.push_back(dialog);
        dialog->Show();
        settle();
        return dialog;
    }

    std::vector<wxDialog*> opened;
};

// Moves the keyboard on with Tab and says where it went: the category list
// for the rows inside it.
wxWindow* tabToNext()
{
    wxWindow* before = wxWindow::FindFocus();
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    waitFor([&] { return wxWindow::FindFocus() != before; }, 2000);
    wxWindow* now = wxWindow::FindFocus();
    if (now && dynamic_cast<ListIcons*>(now->GetParent()))
        now = now->GetParent();
    return now;
}

} // namespace

// Each label, check box and button has one mnemonic, and no two in a
// dialog share one, in each language (the Birthday Viewer has none to share).
TEST_F(DialogKeys, MnemonicsAreUniqueInEachDialogAndLanguage)
{
    for (const char* language : languages) {
        speak(language);
        if (std::string(language) != "en") {
            EXPECT_NE(wxGetTranslation("&Cancel"), "&Cancel") << language << " is spoken";
        }
        for (const DialogKind& kind : dialogs) {
            SCOPED_TRACE(std::string(language) + " " + kind.name);
            wxDialog* dialog = open(kind);
            for (const std::vector<wxWindow*>& scope : textedWindows(dialog)) {
                std::map<wxUniChar, wxString> taken;
                for (wxWindow* w : scope) {
                    const wxString label = w->GetLabel();
                    const wxUniChar letter = mnemonic(label);
                    // A heading of the editor's lists and a row's Remove need none:
                    // the keyboard reaches them in the order of the page.
                    if (label == wxGetTranslation("Remove") || w->GetName() == "heading")
                        continue;
                    EXPECT_NE(letter, wxUniChar(0)) << "no single mnemonic in \"" << label << '"';
                    if (letter == wxUniChar(0))
                        continue;
                    const auto [at, fresh] = taken.emplace(letter, label);
                    EXPECT_TRUE(fresh) << '"' << label << "\" and \"" << at->second << "\" share a mnemonic";
                }
            }
        }
    }
}

// Alt with a label's letter takes the keyboard to the field it names; the
// buttons' letters press them.
TEST_F(DialogKeys, AltWithALabelsLetterGoesToItsField)
{
    addContact({"Ann", "Lee"});
    auto* find = static_cast<dlgFind*>(open(dialogs[1]));
    find->Raise();
    find->field(FindQuery::First)->SetFocus();
    settle();
    for (int f = FindQuery::FieldCount - 1; f >= 0; --f) {
        txtBox* field = find->field(static_cast<FindQuery::Field>(f));
        wxWindow* label = field->GetPrevSibling();
        ASSERT_TRUE(dynamic_cast<wxStaticText*>(label)) << "the label is made right before its field";
        SCOPED_TRACE(label->GetLabel());
        wxUIActionSimulator keys;
        keys.Char(static_cast<int>(mnemonic(label->GetLabel()).GetValue()), wxMOD_ALT);
        EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == field; }, 2000));
    }
    find->field(FindQuery::First)->SetValue("*");
    wxUIActionSimulator keys;
    keys.Char('s', wxMOD_ALT); // Search
    EXPECT_TRUE(waitFor([&] { return find->results()->GetItemCount() == 1; }, 2000));
    keys.Char('c', wxMOD_ALT); // Clear, not Close
    EXPECT_TRUE(waitFor([&] { return find->results()->GetItemCount() == 0; }, 2000));
    EXPECT_TRUE(find->IsShown());
    keys.Char('o', wxMOD_ALT); // Close
    EXPECT_TRUE(waitFor([&] { return !find->IsShown(); }, 2000));
}

// Tab walks the editor in the order of its fields, the Birthday box and the
// date typed before the calendar, and on to the categories and the buttons.
TEST_F(DialogKeys, TabWalksTheEditorInTheOrderOfItsFields)
{
    auto* editor = static_cast<dlgAdd*>(open(dialogs[0]));
    // Add starts without a birthday, its calendar off; ticked, the calendar takes part.
    wxCheckBox* box = editor->birthdayBox();
    box->SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, box->GetId());
    ticked.SetInt(1);
    ticked.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(ticked);
    ASSERT_TRUE(editor->calendar()->IsEnabled());
    std::vector<wxWindow*> expected;
    for (int f = dlgAdd::First; f < dlgAdd::FieldCount; ++f)
        expected.push_back(editor->field(static_cast<dlgAdd::Field>(f)));
    expected.insert(expected.end(),
                    {editor->birthdayBox(), editor->birthdayField(), editor->noYearBox(), editor->calendar(),
                     editor->icons(), editor->FindWindow(wxID_OK), editor->FindWindow(wxID_CANCEL)});
    editor->field(dlgAdd::First)->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == expected[0]; }));
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(tabToNext(), expected[i]) << "step " << i << " should reach " << expected[i]->GetLabel()
                                            << expected[i]->GetClassInfo()->GetClassName();
}

// Enter on a focused button presses that button: in Find, Clear clears and
// Close closes, neither searches; in the editor Cancel writes nothing.
TEST_F(DialogKeys, EnterOnAFocusedButtonPressesIt)
{
    addContact({"Ann", "Lee"});
    auto* find = static_cast<dlgFind*>(open(dialogs[1]));
    find->field(FindQuery::First)->SetValue("*");
    press(find->field(FindQuery::First), WXK_RETURN);
    ASSERT_EQ(find->results()->GetItemCount(), 1) << "Enter in a field searches";
    press(find->FindWindow(wxID_CLEAR), WXK_RETURN);
    EXPECT_EQ(find->results()->GetItemCount(), 0);
    EXPECT_TRUE(find->field(FindQuery::First)->IsEmpty()) << "Enter on Clear cleared";
    // A search now would find nothing to search for and say so.
    press(find->FindWindow(wxID_CLOSE), WXK_RETURN);
    EXPECT_TRUE(waitFor([&] { return !find->IsShown(); }, 2000)) << "Enter on Close closed";

    auto* editor = static_cast<dlgAdd*>(open(dialogs[0]));
    editor->field(dlgAdd::First)->SetValue("Bo");
    editor->field(dlgAdd::Last)->SetValue("Ek");
    press(editor->FindWindow(wxID_CANCEL), WXK_RETURN);
    EXPECT_TRUE(waitFor([&] { return !editor->IsShown(); }, 2000));
    EXPECT_NE(editor->GetReturnCode(), wxID_OK);
    EXPECT_EQ(People_size(), 1);
}

namespace {

// Sets the desktop's font for the windows made from now on, as a user's
// settings.ini does; the font before comes back at the end.
class DesktopFont {
public:
    explicit DesktopFont(const char* font)
    {
        lookUp(settings_, "gtk_settings_get_default");
        lookUp(set_, "g_object_set");
        lookUp(get_, "g_object_get");
        lookUp(free_, "g_free");
        if (!settings_ || !set_ || !get_ || !free_)
            return;
        char* was = nullptr;
        get_(settings_(), "gtk-font-name", &was, nullptr);
        was_ = was ? was : "";
        free_(was);
        set_(settings_(), "gtk-font-name", font, nullptr);
        ok_ = true;
    }
    ~DesktopFont()
    {
        if (ok_)
            set_(settings_(), "gtk-font-name", was_.c_str(), nullptr);
    }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;
    bool ok() const { return ok_; }

private:
    void* (*settings_)() = nullptr;
    void (*set_)(void*, const char*, ...) = nullptr;
    void (*get_)(void*, const char*, ...) = nullptr;
    void (*free_)(void*) = nullptr;
    std::string was_;
    bool ok_ = false;
};

} // namespace

// At "Sans 16", in each language, every label, check box and button has at
// least the room its text needs, every field its height, the categories
// all their names, nothing lies past the dialog's edge, and the dialog
// fits the screen's work area.
TEST_F(DialogKeys, ALargeFontCutsNoLabelInAnyLanguage)
{
    auto textHeight = [&] {
        auto* text = new wxStaticText(frame, wxID_ANY, "Mg");
        const int height = text->GetBestSize().GetHeight();
        text->Destroy();
        return height;
    };
    const int normalHeight = textHeight();
    DesktopFont font("Sans 16");
    ASSERT_TRUE(font.ok());
    ASSERT_GT(textHeight(), normalHeight * 5 / 4) << "the large font is in force";
    const wxRect area = wxDisplay(0u).GetClientArea();
    for (const char* language : languages) {
        speak(language);
        for (const DialogKind& kind : dialogs) {
            SCOPED_TRACE(std::string(language) + " " + kind.name);
            wxDialog* dialog = open(kind);
            // A failed test says in three lines what it assumed and what failed.
            if (auto* sync = dynamic_cast<dlgSyncSettings*>(dialog)) {
                sync->serverField()->SetValue("127.0.0.1:9");
                EXPECT_FALSE(sync->test());
                settle();
                const wxString said = sync->statusText();
                EXPECT_GE(said.Freq('\n'), 2) << said;
                for (wxWindow* w : sync->GetChildren())
                    if (dynamic_cast<wxStaticText*>(w) && w->GetLabel() == said) {
                        wxClientDC dc(w);
                        dc.SetFont(w->GetFont());
                        wxCoord width = 0, height = 0;
                        dc.GetMultiLineTextExtent(said, &width, &height);
                        EXPECT_GE(w->GetSize().GetHeight(), height) << "what the test found is cut: " << said;
                    }
            }
            EXPECT_TRUE(area.Contains(dialog->GetRect()))
                << "the dialog at " << dialog->GetRect().GetRight() << ", " << dialog->GetRect().GetBottom();
            // Each page of a notebook as it is shown.
            wxNotebook* book = nullptr;
            for (wxWindow* w : dialog->GetChildren())
                book = book ? book : dynamic_cast<wxNotebook*>(w);
            const size_t pageCount = book ? book->GetPageCount() : 1;
            std::vector<wxWindow*> windows;
            allWindows(dialog, windows);
            for (size_t page = 0; page < pageCount; ++page) {
                if (book) {
                    book->SetSelection(page);
                    settle();
                }
                for (wxWindow* w : windows) {
                    if (!w->IsShownOnScreen())
                        continue;
                    const wxString what = w->GetClassInfo()->GetClassName() + wxString(" \"") + w->GetLabel() + "\"";
                    // What a scrolled page holds may lie below its edge: it scrolls there.
                    if (dynamic_cast<wxNotebook*>(w->GetParent())) {
                        // A page lies where its notebook places it, beside the tabs.
                    } else if (!dynamic_cast<wxScrolledWindow*>(w->GetParent())) {
                        const wxRect inside(wxPoint(0, 0), w->GetParent()->GetClientSize());
                        EXPECT_TRUE(inside.Contains(w->GetRect())) << what << " lies past the edge of what holds it";
                    } else {
                        EXPECT_LE(w->GetRect().GetRight(), w->GetParent()->GetClientSize().GetWidth())
                            << what << " lies past the right edge of its page";
                    }
                    const wxSize best = w->GetBestSize(), shown = w->GetSize();
                    const bool texted =
                        dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w);
                    const bool sized = texted || dynamic_cast<wxCalendarCtrl*>(w) ||
                                       (dynamic_cast<wxTextCtrl*>(w) && !w->HasFlag(wxTE_MULTILINE));
                    if (sized) {
                        EXPECT_TRUE(shown.GetWidth() >= best.GetWidth() && shown.GetHeight() >= best.GetHeight())
                            << what << " shown " << shown.GetWidth() << "x" << shown.GetHeight() << ", needs "
                            << best.GetWidth() << "x" << best.GetHeight();
                    }
                    if (auto* icons = dynamic_cast<ListIcons*>(w)) {
                        settle();
                        for (int i = 0; i < icons->GetItemCount(); ++i) {
                            wxRect item;
                            ASSERT_TRUE(icons->GetItemRect(i, item));
                            EXPECT_TRUE(wxRect(wxPoint(0, 0), icons->GetClientSize()).Contains(item))
                                << icons->GetItemText(i) << " is cut";
                        }
                    }
                }
            }
        }
    }
}

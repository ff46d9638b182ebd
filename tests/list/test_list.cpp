#include "cellcut.h"
#include "details.h"
#include "dlgProgress.h"
#include "fields.h"
#include "history.h"
#include "ids.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace {

class ListTest : public AppTest {
protected:
    // Fills the store: first name, last name, city, category.
    void fill(const std::vector<std::tuple<const char*, const char*, const char*, int>>& contacts)
    {
        People_clear();
        for (const auto& [first, last, city, icon] : contacts) {
            TestContact c{first, last};
            c.city = city;
            c.category = icon;
            addContact(c);
        }
    }

    void clickHeader(MyList* target, int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, target->GetId());
        event.SetEventObject(target);
        event.m_col = column;
        target->GetEventHandler()->ProcessEvent(event);
    }

    int headerImage(MyList* target, int column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        target->GetColumn(column, item);
        return item.GetImage();
    }

    int rowImage(int row)
    {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        list->GetItem(item);
        return item.GetImage();
    }

    void chooseColumn(MyList* target, int column)
    {
        wxCommandEvent event(wxEVT_MENU, ID_COLUMN_FIRST + column);
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }

    bool dragAllowed(MyList* target, int column)
    {
        wxListEvent event(wxEVT_LIST_COL_BEGIN_DRAG, target->GetId());
        event.SetEventObject(target);
        event.m_col = column;
        target->GetEventHandler()->ProcessEvent(event);
        return event.IsAllowed();
    }
};

// A dialog holding a dialog-mode list, as the find dialog and the birthday viewer do.
struct DialogList {
    DialogList()
    {
        dialog = new wxDialog(nullptr, wxID_ANY, "results");
        list = new MyList(dialog, 1211, wxPoint(0, 0), wxSize(400, 300), true);
    }
    ~DialogList()
    {
        dialog->Destroy();
        static_cast<TestApp*>(getApp())->deletePending();
    }
    wxDialog* dialog;
    MyList* list;
};

// A main-mode list that counts the cells it is asked for: they are asked
// for only while rows are painted.
class CountingList : public MyList {
public:
    using MyList::MyList;
    mutable int cells = 0;

private:
    wxString OnGetItemText(long, long) const override
    {
        ++cells;
        return "x";
    }
};

// A counting list in a frame of its own, showing the store; destroying its
// parent ends both.
CountingList* countingListOfItsOwn()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "counting", wxDefaultPosition, wxSize(600, 400));
    auto* counting = new CountingList(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 400), false);
    frame->Show();
    counting->showStore();
    return counting;
}

// A function of the desktop toolkit, found in the running program.
template <class F> F toolkitFunction(const char* name)
{
    F f = nullptr;
    if (void* symbol = dlsym(RTLD_DEFAULT, name))
        std::memcpy(&f, &symbol, sizeof f);
    return f;
}

// Whether `target` and each window inside it that the toolkit scrolls draw
// their scroll bars over their content (fading in and out as the pointer moves).
std::vector<bool> overlayScrollBars(wxWindow* target)
{
    using GetType = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using GetOverlay = int (*)(void*);
    const auto scrolledType = toolkitFunction<GetType>("gtk_scrolled_window_get_type");
    const auto isA = toolkitFunction<IsA>("g_type_check_instance_is_a");
    const auto getOverlay = toolkitFunction<GetOverlay>("gtk_scrolled_window_get_overlay_scrolling");
    EXPECT_TRUE(scrolledType && isA && getOverlay);
    std::vector<bool> overlay;
    std::vector<wxWindow*> windows{target};
    windows.insert(windows.end(), target->GetChildren().begin(), target->GetChildren().end());
    for (wxWindow* window : windows)
        if (scrolledType && isA && getOverlay && isA(window->GetHandle(), scrolledType()))
            overlay.push_back(getOverlay(window->GetHandle()) != 0);
    return overlay;
}

} // namespace

// Names sort as a reader looks them up, case and accents second, until the
// user asks for the byte order of old; the choice is kept for the next start.
TEST_F(ListTest, SortsLikeADictionaryUntilToldNotTo)
{
    start();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar->FindItem(ID_VIEW_SORT_DICTIONARY));
    EXPECT_TRUE(bar->IsChecked(ID_VIEW_SORT_DICTIONARY)) << "on at first";
    fill({{"Zoë", "van Dijk", "", 0}, {"Émile", "Zola", "", 0}, {"anna", "smith", "", 0}, {"John", "Smith", "", 0}});
    list->refreshItems();
    const std::vector<wxString> dictionary{"smith anna", "Smith John", wxString::FromUTF8("van Dijk Zoë"),
                                           wxString::FromUTF8("Zola Émile")};
    EXPECT_EQ(names(), dictionary);

    auto toggle = [&](bool on) {
        bar->Check(ID_VIEW_SORT_DICTIONARY, on);
        wxCommandEvent event(wxEVT_MENU, ID_VIEW_SORT_DICTIONARY);
        event.SetInt(on);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    };
    toggle(false);
    const std::vector<wxString> bytes{"Smith John", wxString::FromUTF8("Zola Émile"), "smith anna",
                                      wxString::FromUTF8("van Dijk Zoë")};
    EXPECT_EQ(names(), bytes);
    command(wxID_UNDO);
    EXPECT_EQ(names(), dictionary) << "the new order is a step the user can take back";

    restart();
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEW_SORT_DICTIONARY)) << "kept across starts";
    fill({{"Zoë", "van Dijk", "", 0}, {"Émile", "Zola", "", 0}, {"anna", "smith", "", 0}, {"John", "Smith", "", 0}});
    list->refreshItems();
    EXPECT_EQ(names(), bytes);
}

TEST_F(ListTest, ShowsItsColumnsWithTheContactsInStoreOrder)
{
    sortByBytes();
    start();
    const char* titles[] = {"Name",    "Home Phone", "Cell Phone", "Web Page", "E-mail",       "Alternate E-Mail",
                            "Address", "City",       "Country",    "ID",       "Organisation", "Job Title",
                            "Groups"};
    ASSERT_EQ(list->GetColumnCount(), 13);
    for (int c = 0; c < 13; ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        list->GetColumn(c, item);
        EXPECT_EQ(item.GetText(), titles[c]);
        EXPECT_EQ(item.GetAlign(), c == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE);
        EXPECT_EQ(list->GetColumnWidth(c), c >= 9 ? 0 : 100) << "the ID column and the details' are hidden";
    }

    fill({{"Zoë", "Åberg", "Umeå", 2}, {"Ann", "", "Oslo", 0}, {"Bo", "Berg", "", -1}, {"Cy", "Cole", "", 7}});
    People_setHphone("555-1", 3);
    People_setCountry(wxString::FromUTF8("日本"), 3);
    list->refreshItems();
    EXPECT_EQ(names(), (std::vector<wxString>{" Ann", "Berg Bo", "Cole Cy", wxString::FromUTF8("Åberg Zoë")}));
    EXPECT_EQ(list->getText(2, 1), "555-1");
    EXPECT_EQ(list->getText(2, 8), wxString::FromUTF8("日本"));
    EXPECT_EQ(list->getText(0, 7), "Oslo");
    EXPECT_EQ(list->getText(0, 9), "") << "the main list leaves the ID column empty";
    EXPECT_EQ(rowImage(0), 0);
    // A contact without category shows an empty picture the size of the
    // others, so that its name starts where theirs do; so does a category
    // from a damaged file.
    EXPECT_EQ(rowImage(1), 7);
    EXPECT_EQ(rowImage(2), 7);
    wxImageList* pictures = list->rowPictures();
    ASSERT_TRUE(pictures);
    ASSERT_EQ(pictures->GetImageCount(), 8);
    int w = 0, h = 0, emptyW = 0, emptyH = 0;
    pictures->GetSize(0, w, h);
    pictures->GetSize(7, emptyW, emptyH);
    EXPECT_EQ(wxSize(emptyW, emptyH), wxSize(w, h));
    const wxImage empty = pictures->GetBitmap(7).ConvertToImage();
    ASSERT_TRUE(empty.HasAlpha());
    EXPECT_TRUE(std::all_of(empty.GetAlpha(), empty.GetAlpha() + empty.GetWidth() * empty.GetHeight(),
                            [](unsigned char a) { return a == 0; }))
        << "nothing drawn";
    EXPECT_EQ(rowImage(3), 2);
    EXPECT_TRUE(app->modified) << "every rebuild sorts, and sorting marks the contacts changed";

    for (auto [row, column] : {std::pair{-1, 0}, {4, 0}, {0, 10}, {0, -1}})
        EXPECT_EQ(list->getText(row, column), "");
}

// A cell too wide for its column reaches the list as a start of it that
// still overflows by more than a character, so the list cuts it and adds
// "..." as it would the whole; what fits, is short, or holds characters
// beyond printable ASCII stays whole.
TEST_F(ListTest, CellsTooWideReachTheListAsAStartThatStillOverflows)
{
    start();
    CellCutter cutter;
    struct Case {
        const char* text;
        int width;
        bool cut;
    };
    const Case cases[] = {
        {"patricia.johnson42@example.com", 100, true},
        {"https://www.johnson-123.example.net/a/long/path", 60, true},
        {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 40, true},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 50, true},
        {"patricia.johnson42@example.com", 1000, false},
        {"Patricia", 10, false},
        {"Zo\u00eb \u00c5berg, Storgatan 12, Ume\u00e5, Sverige", 40, false},
        {"line one\nline two and some more words", 30, false},
        {"patricia.johnson42@example.com", 0, false},
    };
    const int oneCharacter = list->GetTextExtent("W").x;
    for (const Case& c : cases) {
        const wxString text = wxString::FromUTF8(c.text);
        const wxString given = cutter.cut(text, c.width, list);
        EXPECT_TRUE(text.StartsWith(given)) << c.text;
        EXPECT_EQ(given != text, c.cut) << c.text << " in " << c.width << " px";
        if (given != text) {
            EXPECT_GT(list->GetTextExtent(given).x, c.width + oneCharacter) << c.text << " in " << c.width << " px";
        }
    }
}

TEST_F(ListTest, HeaderClickSortsAndFlipsTheDirection)
{
    start();
    fill({{"a", "A", "Bergen", 0}, {"b", "B", "Oslo", 0}, {"c", "C", "Arendal", 0}});
    list->refreshItems();
    list->UpdateWindowUI();
    EXPECT_EQ(headerImage(list, 0), 5) << "ascending arrow on Name";

    clickHeader(list, 7);
    EXPECT_EQ(People_getSort(), 7);
    EXPECT_FALSE(People_getAsc()) << "the direction flips even on another column";
    EXPECT_EQ(names(), (std::vector<wxString>{"B b", "A a", "C c"}));
    EXPECT_EQ(headerImage(list, 7), 6);
    EXPECT_EQ(headerImage(list, 0), -1);

    clickHeader(list, 7);
    EXPECT_TRUE(People_getAsc());
    EXPECT_EQ(names(), (std::vector<wxString>{"C c", "A a", "B b"}));
    EXPECT_EQ(headerImage(list, 7), 5);

    // A click right of the last column names no column: nothing changes.
    list->Select(1);
    history().markSaved();
    clickHeader(list, -1);
    EXPECT_EQ(People_getSort(), 7);
    EXPECT_TRUE(People_getAsc());
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});

    // Sorted by category there is no column to mark but the hidden ID column.
    People_sort(9, true);
    list->refreshItems();
    list->UpdateWindowUI();
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(headerImage(list, c), -1);
    EXPECT_EQ(headerImage(list, 9), 5);
}

TEST_F(ListTest, ColumnChooserHidesAndShowsColumns)
{
    start();
    list->SetColumnWidth(1, 140);
    chooseColumn(list, 1);
    EXPECT_EQ(list->GetColumnWidth(1), 0);
    EXPECT_FALSE(dragAllowed(list, 1)) << "a hidden column cannot be dragged open";
    EXPECT_FALSE(dragAllowed(list, 9)) << "nor can the ID column";
    EXPECT_TRUE(dragAllowed(list, 2));
    chooseColumn(list, 1);
    EXPECT_EQ(list->GetColumnWidth(1), 100) << "a column shown again is 100 wide";

    wxMenu& chooser = list->columnMenu();
    ASSERT_EQ(chooser.GetMenuItemCount(), 12u);
    EXPECT_EQ(chooser.FindItem(ID_COLUMN_FIRST + 5)->GetItemLabelText(), "Alternate E-Mail");
    EXPECT_TRUE(chooser.FindItem(ID_COLUMN_FIRST + 8)->IsCheckable());
    EXPECT_FALSE(chooser.FindItem(ID_COLUMN_FIRST + 9)) << "the ID column is not the user's";
    EXPECT_EQ(chooser.FindItem(ID_COLUMN_FIRST + 12)->GetItemLabelText(), "Groups");
}

// The details' columns: shown from either chooser, filled from the details,
// sorted by a header click both ways in both orders, widths kept.
TEST_F(ListTest, DetailColumnsShowSortAndKeepTheirWidths)
{
    start();
    struct Row {
        const char* first;
        const char* org;
        const char* title;
        const char* groups;
    };
    const Row rows[] = {{"a", "beta;Sales", "Manager", "work,Zoo"},
                        {"b", "", "", ""},
                        {"c", "Alpha", "engineer", "Family"},
                        {"d", "alpha", "Director", "Alpha"}};
    People_clear();
    for (const Row& r : rows) {
        TestContact c{r.first, "x"};
        const int i = addContact(c);
        ContactDetails details;
        for (const auto& [name, value] : {std::pair{"ORG", r.org}, {"TITLE", r.title}, {"CATEGORIES", r.groups}})
            if (*value) {
                Detail d;
                d.name = name;
                d.value = value;
                details.items.push_back(d);
            }
        People_setDetails(i, details);
    }
    list->refreshItems();
    EXPECT_EQ(list->getText(0, organisationSortKey), "beta, Sales");
    EXPECT_EQ(list->getText(0, jobTitleSortKey), "Manager");
    EXPECT_EQ(list->getText(0, groupsSortKey), "work, Zoo");
    EXPECT_EQ(list->getText(1, groupsSortKey), "");

    for (int c : {organisationSortKey, jobTitleSortKey, groupsSortKey})
        EXPECT_FALSE(list->columnShown(c)) << c << " is hidden at first";
    command(ID_VIEW_COLUMN_FIRST + organisationSortKey);
    chooseColumn(list, groupsSortKey);
    EXPECT_EQ(list->GetColumnWidth(organisationSortKey), 100);
    EXPECT_EQ(list->GetColumnWidth(groupsSortKey), 100);

    auto firstNames = [&] {
        std::string order;
        for (int i = 0; i < list->GetItemCount(); ++i)
            order += People_getFname(i).utf8_string();
        return order;
    };
    struct Case {
        int column;
        bool dictionary;
        const char* ascending; // first names in ascending order
    };
    const Case cases[] = {
        {organisationSortKey, false, "bcda"}, {organisationSortKey, true, "bdca"}, {jobTitleSortKey, false, "bdac"},
        {jobTitleSortKey, true, "bdca"},      {groupsSortKey, false, "bdca"},      {groupsSortKey, true, "bdca"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << (c.dictionary ? " dictionary" : " bytes"));
        if (frame->GetMenuBar()->IsChecked(ID_VIEW_SORT_DICTIONARY) != c.dictionary) {
            frame->GetMenuBar()->Check(ID_VIEW_SORT_DICTIONARY, c.dictionary);
            wxCommandEvent toggle(wxEVT_MENU, ID_VIEW_SORT_DICTIONARY);
            toggle.SetInt(c.dictionary);
            frame->GetEventHandler()->ProcessEvent(toggle);
        }
        People_sort(0, false); // whatever the key was, the header's first click sorts up
        clickHeader(list, c.column);
        EXPECT_EQ(People_getSort(), c.column);
        std::string descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(firstNames(), People_getAsc() ? c.ascending : descending);
        clickHeader(list, c.column);
        EXPECT_EQ(firstNames(), People_getAsc() ? c.ascending : descending);
    }

    // The Sort menu offers the same keys.
    for (int key : {organisationSortKey, jobTitleSortKey, groupsSortKey}) {
        command(sortItem(key));
        EXPECT_EQ(People_getSort(), key);
        updateUI();
        EXPECT_TRUE(frame->GetMenuBar()->IsChecked(sortItem(key)));
        EXPECT_EQ(wxMenuItem::GetLabelText(frame->GetMenuBar()->GetLabel(sortItem(key))), sortKeys[key].sortLabel);
    }

    list->SetColumnWidth(organisationSortKey, 150);
    restart();
    EXPECT_EQ(list->GetColumnWidth(organisationSortKey), 150);
    EXPECT_EQ(list->GetColumnWidth(groupsSortKey), 100);
    EXPECT_EQ(list->GetColumnWidth(jobTitleSortKey), 0) << "never shown, still hidden";
}

TEST_F(ListTest, DialogModeListsOnlyWhatItIsGiven)
{
    start();
    fill({{"a", "A", "Bergen", 1}, {"b", "B", "Oslo", 0}});
    DialogList results;
    results.list->appendDialogRow(1);
    results.list->UpdateWindowUI();
    EXPECT_EQ(results.list->getText(0, 0), "B b");
    EXPECT_EQ(results.list->getItemID(0), 1);
    EXPECT_EQ(results.list->getItemID(5), 0) << "no such row";

    clickHeader(results.list, 7);
    EXPECT_EQ(People_getSort(), 0) << "a dialog's header does not sort";
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(headerImage(results.list, c), -1);
    chooseColumn(results.list, 2);
    EXPECT_EQ(results.list->GetColumnWidth(2), 0) << "the chooser works there too";

    // The row is rewritten from its contact.
    People_setFname("bee", 1);
    history().markSaved();
    results.list->refreshItem(0);
    EXPECT_EQ(results.list->getText(0, 0), "B bee");
    EXPECT_TRUE(app->modified);

    wxMenu& menu = results.list->contextMenu();
    EXPECT_EQ(menu.FindItem(ID_LIST_ADD), nullptr);
    EXPECT_EQ(menu.FindItem(wxID_PASTE), nullptr);
    EXPECT_EQ(menu.GetMenuItemCount(), 9u) << "both separators stay";
    EXPECT_NE(list->contextMenu().FindItem(ID_LIST_ADD), nullptr);
    EXPECT_EQ(list->contextMenu().GetMenuItemCount(), 11u);
}

TEST_F(ListTest, ColumnWidthsAreSharedThroughTheSettings)
{
    start();
    {
        DialogList results;
        results.list->SetColumnWidth(6, 77);
    }
    DialogList next;
    EXPECT_EQ(next.list->GetColumnWidth(6), 77) << "the list destroyed last leaves its widths";
}

// The list draws its rows when they are painted: showing any number of
// contacts is one step, with nothing to wait for and nothing to stop.
TEST_F(ListTest, RebuildShowsEveryContactAtOnce)
{
    start();
    for (int n : {1000, 1001, 50000}) {
        readContacts(contactsFile(n));
        bool dialogShown = false;
        auto look = [&](wxIdleEvent& event) {
            event.Skip();
            dialogShown = dialogShown || wxWindow::FindWindowByName("dialog") != nullptr;
        };
        wxTheApp->Bind(wxEVT_IDLE, look);
        list->refreshItems();
        settle();
        wxTheApp->Unbind(wxEVT_IDLE, look);
        EXPECT_EQ(list->GetItemCount(), n);
        EXPECT_FALSE(dialogShown) << n;
        EXPECT_EQ(list->getText(n - 1, 0), wxString::Format("Last Name%05d", n - 1));
        EXPECT_EQ(list->getText(n, 0), "");
    }
}

TEST_F(ListTest, SelectAllAndGrid)
{
    start();
    fill({{"a", "A", "", 0}, {"b", "B", "", 0}, {"c", "C", "", 0}});
    list->refreshItems();
    list->selectAll(true);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2}));
    list->selectAll(false);
    EXPECT_TRUE(selectedRows().empty());
    list->showGrid(false);
    EXPECT_FALSE(list->HasFlag(wxLC_HRULES) || list->HasFlag(wxLC_VRULES));
    EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
    list->showGrid(true);
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES) && list->HasFlag(wxLC_VRULES));
}

// Right clicks, made with the mouse: a row or the empty space below the
// rows opens the context menu, a header the column chooser.
TEST_F(ListTest, RightClicksOpenTheirMenus)
{
    start();
    fill({{"a", "A", "", 0}, {"b", "B", "", 0}});
    list->refreshItems();
    settle();

    wxMenu* opened = nullptr;
    int opens = 0;
    long selectedWhenOpen = -2;
    int closes = 0;
    list->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        ++closes;
        event.Skip();
    });
    list->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = event.GetMenu();
        ++opens;
        selectedWhenOpen = list->GetFirstSelected();
        // Close the menu again, as a user pressing Escape.
        list->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
        event.Skip();
    });
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(1, row));
    struct Case {
        const char* where;
        wxPoint at; // in the list's client area
        wxMenu* menu;
        long selected;
    };
    const Case cases[] = {
        {"the second row", row.GetPosition() + wxPoint(30, row.GetHeight() / 2), &list->contextMenu(), 1},
        {"below the rows", wxPoint(30, row.GetBottom() + 60), &list->contextMenu(), 1},
        {"the Home Phone header", wxPoint(list->GetColumnWidth(0) + 50, 8), &list->columnMenu(), 1},
    };
    for (const Case& c : cases) {
        opened = nullptr;
        opens = 0;
        closes = 0;
        wxUIActionSimulator mouse;
        mouse.MouseMove(list->ClientToScreen(c.at));
        settle();
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(waitFor([&] { return opened != nullptr; }, 3000)) << c.where;
        EXPECT_EQ(opened, c.menu) << c.where;
        EXPECT_EQ(selectedWhenOpen, c.selected) << c.where << ": the clicked row is selected before the menu shows";
        // Once the menu is closed, anything else the click caused has been
        // handled by the time the pointer's next move arrives.
        EXPECT_TRUE(waitFor([&] { return closes == opens; })) << c.where;
        EXPECT_TRUE(pointerSeen(list, list->ClientToScreen(c.at + wxPoint(1, 1)))) << c.where;
        settle();
        EXPECT_EQ(opens, 1) << c.where << ": one menu, once";
    }

    // From the keyboard, the menu is about the selection.
    struct Key {
        const char* name;
        int code;
        int modifiers;
    };
    const Key keys[] = {{"Shift+F10", WXK_F10, wxMOD_SHIFT}, {"the Menu key", WXK_MENU, wxMOD_NONE}};
    for (const Key& k : keys) {
        opened = nullptr;
        opens = 0;
        list->SetFocus();
        settle();
        wxUIActionSimulator().Char(k.code, k.modifiers);
        EXPECT_TRUE(waitFor([&] { return opened != nullptr; }, 3000)) << k.name;
        EXPECT_EQ(opened, &list->contextMenu()) << k.name;
        EXPECT_EQ(selectedWhenOpen, 1) << k.name;
        wxMilliSleep(300);
        settle();
        EXPECT_EQ(opens, 1) << k.name << ": one menu, once";
    }
}

TEST_F(ListTest, FitColumnWidthsSizesEachColumnToItsWidestTextWithinTheList)
{
    start();
    fill({{"iiiiiiiiiiiiiiii", "iiiiiiii", "Oslo", 0}, {"WWWWWWWW", "MMMM", "Bergen", 1}, {"Al", "Bo", "Rome", 2}});
    People_setAddress(wxString('x', 600), 2);
    People_setHphone("12", 0);
    list->refreshItems();
    chooseColumn(list, 7); // the user hid the city
    ASSERT_EQ(list->GetColumnWidth(7), 0);

    command(ID_VIEW_FIT_COLUMNS);
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    auto extent = [&](const wxString& text) { return dc.GetTextExtent(text).x; };
    const int room = list->GetClientSize().x;
    struct Case {
        int column;
        wxString widest; // the widest text, drawn; the header when no cell is wider
    };
    const std::vector<Case> cases = {
        {0, "MMMM WWWWWWWW"}, // the widest, not the longest
        {1, "Home Phone"},
        {3, "Web Page"}, // empty cells
        {8, "Country"},
    };
    for (const Case& c : cases) {
        const int width = list->GetColumnWidth(c.column);
        EXPECT_GT(width, extent(c.widest) + 8) << c.column << ": the whole text with room around it";
        EXPECT_LT(width, extent(c.widest) + 60) << c.column << ": not much more";
    }
    EXPECT_EQ(list->GetColumnWidth(6), room) << "no wider than the list";
    EXPECT_EQ(list->GetColumnWidth(7), 0) << "a hidden column stays hidden";
    EXPECT_EQ(list->GetColumnWidth(MyList::idColumn), 0);

    // Kept as dragged widths are, for the next start.
    std::vector<int> fitted;
    for (int c = 0; c < MyList::idColumn; ++c)
        fitted.push_back(list->GetColumnWidth(c));
    restart();
    for (int c = 0; c < MyList::idColumn; ++c)
        EXPECT_EQ(list->GetColumnWidth(c), fitted[static_cast<size_t>(c)]) << c;
}

// Scroll bars drawn over the rows fade in and out whenever the pointer
// moves, and every frame of that repaints every visible row: the lists keep
// theirs beside the rows.
TEST_F(ListTest, ScrollBarsStayBesideTheRows)
{
    start();
    DialogList dialog;
    for (MyList* target : {list, dialog.list})
        EXPECT_EQ(overlayScrollBars(target), std::vector<bool>{false}) << (target == list ? "main" : "dialog");
}

// The list lays its rows out when the program is next idle and paints them
// in a later frame: a command that changes the rows paints them before it
// returns, so that the user sees the result within the frame.
TEST_F(ListTest, CommandsPaintTheRowsBeforeTheyReturn)
{
    start();
    contacts(60);
    CountingList* counting = countingListOfItsOwn();
    settle();
    // A header click is a step of the history, which shows its result in
    // the main window's list: here it shows it in the counting one.
    history().setView([counting](const std::vector<int>& rows) { counting->showChanged(rows); });
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"header click", [&] { clickHeader(counting, 1); }},
        {"another header click", [&] { clickHeader(counting, 7); }},
        {"contacts shown again", [&] { counting->showStore(); }},
        {"contacts sorted and shown again", [&] { counting->refreshItems(); }},
    };
    for (const auto& [what, run] : commands) {
        settle();
        counting->cells = 0;
        run();
        EXPECT_GT(counting->cells, 0) << what;
    }
    history().setView([this](const std::vector<int>& rows) { list->showChanged(rows); });
    counting->GetParent()->Destroy();
}

// The quick search clears the selection on every keystroke: rows already
// unselected are not painted again, and clearing a few selected rows
// paints only them.
TEST_F(ListTest, ClearingTheSelectionPaintsOnlyTheRowsThatChange)
{
    start();
    contacts(60);
    CountingList* counting = countingListOfItsOwn();
    settle();
    counting->cells = 0;
    counting->Refresh();
    counting->paintNow();
    const int everyRow = counting->cells; // what painting every visible row asks for
    ASSERT_GT(counting->GetCountPerPage(), 8);
    const std::pair<const char*, std::vector<long>> cases[] = {
        {"nothing selected", {}},
        {"one row", {2}},
        {"three rows", {1, 3, 4}},
    };
    for (const auto& [what, selected] : cases) {
        for (long row : selected)
            counting->Select(row);
        counting->paintNow();
        settle();
        counting->cells = 0;
        counting->selectAll(false);
        counting->paintNow();
        EXPECT_EQ(counting->GetSelectedItemCount(), 0) << what;
        if (selected.empty())
            EXPECT_EQ(counting->cells, 0) << what;
        else
            EXPECT_LT(counting->cells, everyRow / 2) << what;
    }
    // Many selected rows are cleared at once.
    counting->selectAll(true);
    counting->selectAll(false);
    EXPECT_EQ(counting->GetSelectedItemCount(), 0);
    counting->GetParent()->Destroy();
}

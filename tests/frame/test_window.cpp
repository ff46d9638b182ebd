// The main window itself: where it opens and how large, and its tool bar.
#include "artwork.h"
#include "dlgDuplicates.h"
#include "ids.h"
#include "result_dialogs.h"
#include "settings.h"
#include "toolkit_calls.h"
#include "ui_fixture.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/toolbar.h>

#include <cstring>
#include <iterator>

namespace {

class Window : public AppTest {
protected:
    // Starts again with the window's place as `stored` in the settings.
    void restartWithStoredRect(const wxRect& stored, bool maximized = false)
    {
        stop();
        {
            wxFileConfig config(wxString(), wxString(), wxString::FromUTF8(testHome() + "/.config/Dorvane.conf"),
                                wxString(), wxCONFIG_USE_LOCAL_FILE);
            Settings settings(config);
            settings.windowRect(stored);
            settings.windowMaximized(maximized);
        }
        People_clear();
        start();
    }
};

} // namespace

TEST_F(Window, SizeAndPositionSurviveARestart)
{
    start();
    EXPECT_EQ(frame->GetRect(), wxRect(50, 50, 670, 570)) << "the first start";
    EXPECT_FALSE(frame->IsMaximized());
    const wxRect moved(120, 90, 720, 610);
    frame->SetSize(moved);
    settle();
    restart();
    EXPECT_EQ(frame->GetRect(), moved);
    restart();
    EXPECT_EQ(frame->GetRect(), moved) << "kept while left alone";
}

// Under Xvfb no window manager maximises a shown window; GDK notes the
// state itself for one that is hidden, so the test maximises it hidden.
TEST_F(Window, MaximisedStateSurvivesARestart)
{
    start();
    const wxRect normal(100, 60, 700, 600);
    frame->SetSize(normal);
    frame->Hide();
    frame->Maximize(true);
    settle();
    ASSERT_TRUE(frame->IsMaximized());
    restart();
    EXPECT_TRUE(frame->IsMaximized());
    frame->Hide();
    frame->Maximize(false);
    settle();
    EXPECT_EQ(frame->GetRect(), normal) << "the size it had before it was maximised";
    restart();
    EXPECT_FALSE(frame->IsMaximized());
}

// A window stored where no screen is now, or larger than the screen,
// opens whole within the work area.
TEST_F(Window, StoredPlaceIsKeptOnTheScreen)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    struct Case {
        const char* what;
        wxRect stored;
        wxRect opened;
    };
    const Case cases[] = {
        {"on the screen", wxRect(200, 100, 640, 480), wxRect(200, 100, 640, 480)},
        {"off its right and bottom edges", wxRect(area.width + 500, area.height + 500, 640, 480),
         wxRect(area.width - 640, area.height - 480, 640, 480)},
        {"partly off its left edge", wxRect(-300, 40, 640, 480), wxRect(0, 40, 640, 480)},
        {"larger than the screen", wxRect(10, 10, area.width + 400, area.height + 300), area},
        {"unreadable: the first start's", wxRect(10, 10, -5, 0), wxRect(50, 50, 670, 570)},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartWithStoredRect(c.stored);
        EXPECT_EQ(frame->GetRect(), c.opened);
    }
}

namespace {

// The tool bar as GTK shows it: each tool's label, whether it is on the bar
// (not only behind the overflow arrow), and its width.
struct ShownTool {
    bool button;
    wxString label;
    bool onTheBar;
    int width;
};

std::vector<ShownTool> shownTools(wxToolBar* bar)
{
    int (*count)(void*) = toolkitFunction<int (*)(void*)>("gtk_toolbar_get_n_items");
    void* (*nth)(void*, int) = toolkitFunction<void* (*)(void*, int)>("gtk_toolbar_get_nth_item");
    int (*mapped)(void*) = toolkitFunction<int (*)(void*)>("gtk_widget_get_mapped");
    int (*width)(void*) = toolkitFunction<int (*)(void*)>("gtk_widget_get_allocated_width");
    const char* (*typeName)(void*) = toolkitFunction<const char* (*)(void*)>("g_type_name_from_instance");
    const char* (*label)(void*) = toolkitFunction<const char* (*)(void*)>("gtk_tool_button_get_label");
    std::vector<ShownTool> tools;
    void* (*child)(void*) = toolkitFunction<void* (*)(void*)>("gtk_bin_get_child");
    // The toolkit may wrap GTK's tool bar in a box of its own.
    void* toolbar = bar->GetHandle();
    while (toolbar && std::string(typeName(toolbar)) != "GtkToolbar")
        toolbar = child(toolbar);
    if (!toolbar)
        return tools;
    for (int i = 0; i < count(toolbar); ++i) {
        void* item = nth(toolbar, i);
        const bool button = std::string(typeName(item)) == "GtkToolButton";
        const char* text = button ? label(item) : nullptr;
        tools.push_back({button, text ? wxString::FromUTF8(text) : wxString(), mapped(item) != 0, width(item)});
    }
    return tools;
}

} // namespace

// At the first start's size every tool is on the bar; the overflow menu,
// where a narrower window shows one, names each tool as its menu item does.
TEST_F(Window, EveryToolShowsAtTheDefaultSizeAndHasItsMenuLabel)
{
    start();
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_TRUE(bar);
    settle();
    ASSERT_EQ(shownTools(bar).size(), bar->GetToolsCount()) << "GTK's tool bar is found";
    wxString widths;
    for (const ShownTool& tool : shownTools(bar))
        widths << (tool.button ? tool.label : "|") << ":" << tool.width << (tool.onTheBar ? "" : "(hidden)") << " ";
    for (const ShownTool& tool : shownTools(bar)) {
        EXPECT_TRUE(tool.onTheBar) << tool.label << " is behind the overflow arrow; widths " << widths;
        EXPECT_TRUE(!tool.button || !tool.label.empty()) << "an overflow item would be blank; widths " << widths;
    }
    wxMenuBar* menus = frame->GetMenuBar();
    const std::pair<int, int> toolsAndMenus[] = {
        {ID_TOOL_NEW, wxID_NEW},
        {ID_TOOL_OPEN, wxID_OPEN},
        {ID_TOOL_SAVE, wxID_SAVE},
        {ID_TOOL_SYNC, ID_SYNC_NOW},
        {ID_TOOL_PRINT, wxID_PRINT},
        {ID_TOOL_CUT, wxID_CUT},
        {ID_TOOL_COPY, wxID_COPY},
        {ID_TOOL_PASTE, wxID_PASTE},
        {ID_TOOL_UNDO, wxID_UNDO},
        {ID_TOOL_REDO, wxID_REDO},
        {ID_TOOL_FIND, wxID_FIND},
        {ID_TOOL_ADD, ID_ADD},
        {ID_TOOL_EDIT, ID_EDIT},
        {ID_TOOL_REMOVE_SELECTED, ID_REMOVE_SELECTED},
        {ID_TOOL_REMOVE_ALL, ID_REMOVE_ALL},
        {ID_TOOL_MAIL, ID_SEND_MAIL},
        {ID_TOOL_WEB, ID_VISIT_WEB},
    };
    size_t buttons = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
        buttons += bar->GetToolByPos(static_cast<int>(i))->IsButton();
    EXPECT_EQ(buttons, std::size(toolsAndMenus)) << "every tool is listed here";
    for (const auto& [tool, item] : toolsAndMenus) {
        ASSERT_TRUE(bar->FindById(tool)) << tool;
        ASSERT_TRUE(menus->FindItem(item)) << item;
        EXPECT_EQ(bar->FindById(tool)->GetLabel().ToStdString(),
                  menus->FindItem(item)->GetItemLabelText().ToStdString());
    }
}

namespace {

bool samePixels(const wxBitmap& a, const wxBitmap& b)
{
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return x.GetSize() == y.GetSize() &&
           std::memcmp(x.GetData(), y.GetData(), static_cast<size_t>(x.GetWidth()) * x.GetHeight() * 3) == 0;
}

} // namespace

// The tools and menu items are given both drawings of their pictures, so
// that a screen at 2x scale shows the large one rather than the small one
// enlarged.
TEST_F(Window, ToolsAndMenuItemsHoldTheirLargePictures)
{
    start();
    struct Picture {
        int id;
        const char* name;
    };
    const Picture tools[] = {
        {ID_TOOL_NEW, "tNew"},
        {ID_TOOL_OPEN, "tOpen"},
        {ID_TOOL_SAVE, "tSave"},
        {ID_TOOL_SYNC, "tSync"},
        {ID_TOOL_PRINT, "tPrint"},
        {ID_TOOL_CUT, "tCut"},
        {ID_TOOL_COPY, "tCopy"},
        {ID_TOOL_PASTE, "tPaste"},
        {ID_TOOL_UNDO, "tUndo"},
        {ID_TOOL_REDO, "tRedo"},
        {ID_TOOL_FIND, "tFind"},
        {ID_TOOL_ADD, "tAdd"},
        {ID_TOOL_EDIT, "tEdit"},
        {ID_TOOL_REMOVE_SELECTED, "tRemoves"},
        {ID_TOOL_REMOVE_ALL, "tRemovea"},
        {ID_TOOL_MAIL, "tMail"},
        {ID_TOOL_WEB, "tWeb"},
    };
    const Picture items[] = {
        {wxID_NEW, "mNew"},          {wxID_OPEN, "mOpen"},
        {wxID_SAVE, "mSave"},        {ID_SYNC_NOW, "mSync"},
        {wxID_PRINT, "mPrint"},      {wxID_UNDO, "mUndo"},
        {wxID_REDO, "mRedo"},        {wxID_CUT, "mCut"},
        {wxID_COPY, "mCopy"},        {wxID_PASTE, "mPaste"},
        {wxID_FIND, "mFind"},        {ID_ADD, "mAdd"},
        {ID_EDIT, "mEdit"},          {ID_REMOVE_SELECTED, "mRemoves"},
        {ID_REMOVE_ALL, "mRemovea"}, {ID_SEND_MAIL, "mMail"},
        {ID_VISIT_WEB, "mWeb"},
    };
    for (const Picture& tool : tools) {
        const wxToolBarToolBase* shown = frame->GetToolBar()->FindById(tool.id);
        ASSERT_TRUE(shown) << tool.name;
        EXPECT_TRUE(samePixels(shown->GetNormalBitmapBundle().GetBitmap(wxSize(48, 48)),
                               loadBitmap(wxString(tool.name) + "@2x")))
            << tool.name;
    }
    for (const Picture& item : items) {
        const wxMenuItem* shown = frame->GetMenuBar()->FindItem(item.id);
        ASSERT_TRUE(shown) << item.name;
        EXPECT_TRUE(
            samePixels(shown->GetBitmapBundle().GetBitmap(wxSize(32, 32)), loadBitmap(wxString(item.name) + "@2x")))
            << item.name;
    }
}

// Print Preview and Find Duplicates ask for more height than small screens
// have: they open within the work area, so their buttons stay in reach.
// (ctest also runs this on a 1024 x 768 screen.)
TEST_F(Window, LargeWindowsOpenWithinTheWorkArea)
{
    start();
    contacts(3);
    const wxRect area = wxDisplay(0u).GetClientArea();
    command(ID_PRINT_PREVIEW);
    wxPreviewFrame* preview = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<wxPreviewFrame*>(w))
            preview = p;
    ASSERT_TRUE(preview);
    EXPECT_TRUE(area.Contains(preview->GetRect())) << "preview at " << preview->GetRect().GetBottom();
    preview->Close(true);
    static_cast<TestApp*>(app)->deletePending();

    wxRect duplicates;
    wxTEST_DIALOG(command(ID_FIND_DUPLICATES),
                  Drive<dlgDuplicates>([&](dlgDuplicates* dialog) { duplicates = dialog->GetRect(); }));
    EXPECT_FALSE(duplicates.IsEmpty());
    EXPECT_TRUE(area.Contains(duplicates)) << "duplicates at " << duplicates.GetBottom();
}

// View > Columns shows and hides each column as the header's menu does,
// and its check marks follow the columns however they were changed.
TEST_F(Window, ViewColumnsShowsAndHidesEachColumn)
{
    start();
    wxMenuBar* bar = frame->GetMenuBar();
    for (int c = 0; c < MyList::idColumn; ++c) {
        SCOPED_TRACE(c);
        const int id = ID_VIEW_COLUMN_FIRST + c;
        ASSERT_TRUE(bar->FindItem(id));
        EXPECT_EQ(bar->FindItem(id)->GetItemLabelText(), MyList::columnTitle(c));
        updateUI();
        EXPECT_TRUE(bar->IsChecked(id));
        // As a menu click does: the check mark flips before the command.
        bar->Check(id, false);
        command(id);
        EXPECT_EQ(list->GetColumnWidth(c), 0);
        updateUI();
        EXPECT_FALSE(bar->IsChecked(id));
        command(id);
        EXPECT_EQ(list->GetColumnWidth(c), 100);
    }
    wxCommandEvent fromHeader(wxEVT_MENU, ID_COLUMN_FIRST + 4);
    list->GetEventHandler()->ProcessEvent(fromHeader);
    updateUI();
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_COLUMN_FIRST + 4)) << "hidden from the header's menu";
    EXPECT_FALSE(bar->FindItem(ID_VIEW_COLUMN_FIRST + MyList::idColumn)) << "the ID column is not the user's";
}

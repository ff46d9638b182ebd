// The main window itself: where it opens and how large, and its tool bar.
#include "ids.h"
#include "settings.h"
#include "ui_fixture.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/toolbar.h>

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

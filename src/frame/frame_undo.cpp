// Undo and Redo: the Edit menu's first items, their tools and keys.
#include "MyList.h"
#include "history.h"
#include "ids.h"
#include "session.h"
#include "wxWidgetsFrame.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

void Mainwnd::startHistory()
{
    History& steps = history();
    steps.SetUndoAccelerator("\tCtrl+Z");
    steps.SetRedoAccelerator("\tCtrl+Shift+Z");
    steps.SetEditMenu(menuEdit);
    steps.setView([this](const std::vector<int>& rows) { list->showChanged(rows); });
    steps.setFollowed([this] {
        // Back at the saved state: the recovery copy holds nothing to restore.
        if (!history().modified())
            app->dropRecoveryCopy();
        showStatus();
    });
    steps.startFresh(true);

    // Ctrl+Y redoes too, as it does in many programs.
    wxAcceleratorEntry redo(wxACCEL_CTRL, 'Y', wxID_REDO);
    SetAcceleratorTable(wxAcceleratorTable(1, &redo));

    // The quick search box keeps the undo keys for its own text: they never
    // change contacts while the user is typing a search.
    searchBox->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (!event.ControlDown() || (key != 'Z' && key != 'Y')) {
            event.Skip();
            return;
        }
        if (key == 'Z' && !event.ShiftDown()) {
            if (searchBox->CanUndo())
                searchBox->Undo();
        } else if (searchBox->CanRedo()) {
            searchBox->Redo();
        }
    });
}

void Mainwnd::OnUndo(wxCommandEvent&) { history().Undo(); }

void Mainwnd::OnRedo(wxCommandEvent&) { history().Redo(); }

namespace {

// The tool's tip says what it would undo or redo, as the menu item does.
void showTip(wxToolBar* tools, int id, const wxString& menuLabel)
{
    const wxString tip = wxStripMenuCodes(menuLabel);
    if (tools && tools->FindById(id) && tools->GetToolShortHelp(id) != tip)
        tools->SetToolShortHelp(id, tip);
}

} // namespace

void Mainwnd::OnUpdateUndo(wxUpdateUIEvent& event)
{
    event.Enable(history().CanUndo());
    if (event.GetId() == ID_TOOL_UNDO)
        showTip(toolBar, ID_TOOL_UNDO, history().GetUndoMenuLabel());
}

void Mainwnd::OnUpdateRedo(wxUpdateUIEvent& event)
{
    event.Enable(history().CanRedo());
    if (event.GetId() == ID_TOOL_REDO)
        showTip(toolBar, ID_TOOL_REDO, history().GetRedoMenuLabel());
}

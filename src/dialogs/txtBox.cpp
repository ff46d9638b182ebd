#include "txtBox.h"

#include <wx/utils.h>

wxIMPLEMENT_CLASS(txtBox, wxTextCtrl);

// clang-format off
wxBEGIN_EVENT_TABLE(txtBox, wxTextCtrl)
    EVT_KEY_DOWN(txtBox::OnKeyPress)
wxEND_EVENT_TABLE()
// clang-format on

txtBox::txtBox(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text")
{}

void txtBox::OnKeyPress(wxKeyEvent& event)
{
    // The backslash key, with or without Shift (which types "|", the
    // separator of contact files), types nothing.
    if (event.GetKeyCode() == '\\') {
        wxBell();
        return;
    }
    event.Skip();
}

// The text box of the contact dialogs: an ordinary text control that
// refuses the backslash key.
#pragma once

#include <wx/textctrl.h>

class txtBox : public wxTextCtrl {
public:
    txtBox(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size, long style);

    void OnKeyPress(wxKeyEvent& event);

private:
    wxDECLARE_CLASS(txtBox);
    wxDECLARE_EVENT_TABLE();
};

// What screen readers hear of the windows' controls: their names and
// descriptions, and which label names which control. The toolkit gives a text field no name of its
// own, so a reader would otherwise guess one from whatever text comes near.
#pragma once

#include <wx/string.h>

class wxStaticText;
class wxWindow;

// Gives `window` the name a screen reader announces; where the keyboard
// goes to a window inside it (a list's rows), that window gets it too.
void setAccessibleName(wxWindow* window, const wxString& name);

// What a screen reader reads of `window` beyond its name (a list's count
// and its focused row, say).
void setAccessibleDescription(wxWindow* window, const wxString& description);

// Ties `label` to the control it stands before: the control takes the
// label's text (without its mnemonic and colon) as its name, readers know
// the label names it, and the label's mnemonic moves the keyboard there.
void labelControl(wxStaticText* label, wxWindow* control);

// Announces a top-level window as a dialog with `name`, whatever its title.
void setAccessibleDialog(wxWindow* dialog, const wxString& name);

// The label's text as a name: no mnemonic, no colon at the end.
wxString nameOfLabel(const wxString& labelText);

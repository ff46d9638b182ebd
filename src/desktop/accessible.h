// What screen readers are told of a window beyond what the toolkit says:
// its name and a description, given to the window's object on the desktop's
// accessibility bus. Where the toolkit has no such object, nothing happens.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

void setAccessibleName(wxWindow* window, const wxString& name);
void setAccessibleDescription(wxWindow* window, const wxString& description);

#include "desktop.h"

#include <wx/utils.h>

// The toolkit asks the desktop's own launcher first and falls back to
// xdg-open, started with the address as its one argument.
bool openOnDesktop(const wxString& address) { return wxLaunchDefaultBrowser(address); }

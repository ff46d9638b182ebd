#include "clipboard.h"

#include "wxWidgetsApp.h"

#include <wx/clipbrd.h>

bool clipboardHasContacts()
{
    // Asking the clipboard waits for its owner and lets events run meanwhile,
    // and those events may ask again: such a nested question gets the last answer.
    static bool asking = false;
    static bool offered = false;
    if (asking)
        return offered;
    asking = true;
    offered = wxTheClipboard->IsSupported(getApp()->clipFormat);
    asking = false;
    return offered;
}

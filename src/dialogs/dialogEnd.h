// How the program's dialogs end.
#pragma once

#include <wx/dialog.h>

// Ends `dialog` with `result`: its modal loop, when it runs one; otherwise
// (shown without one, as the tests do) the dialog keeps the result and hides.
inline void endDialog(wxDialog* dialog, int result)
{
    if (dialog->IsModal()) {
        dialog->EndModal(result);
    } else {
        dialog->SetReturnCode(result);
        dialog->Hide();
    }
}

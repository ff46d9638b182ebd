#include "clipboard.h"

#include "wxWidgetsApp.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace {

// Whether the clipboard holds contacts this program put there.
bool ownsContacts = false;

} // namespace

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

bool putContactsOnClipboard(const std::string& payload)
{
    wxClipboardLocker open;
    if (!open)
        return false;
    auto* data = new wxCustomDataObject(getApp()->clipFormat);
    // The payload goes with its NUL, as copies of the program expect.
    data->SetData(payload.size() + 1, payload.c_str());
    ownsContacts = wxTheClipboard->SetData(data);
    return ownsContacts;
}

bool takeContactsFromClipboard(std::string& payload)
{
    wxClipboardLocker open;
    if (!open || !wxTheClipboard->IsSupported(getApp()->clipFormat))
        return false;
    wxCustomDataObject data(getApp()->clipFormat);
    if (!wxTheClipboard->GetData(data))
        return false;
    payload.assign(static_cast<const char*>(data.GetData()), data.GetSize());
    return true;
}

void keepClipboardAfterExit()
{
    // On this desktop the clipboard's data lives in the program that put it
    // there; a clipboard manager, where one runs, takes a copy now.
    if (ownsContacts && wxTheClipboard->IsSupported(getApp()->clipFormat))
        wxTheClipboard->Flush();
    ownsContacts = false;
}

#include "menus.h"

#include "artwork.h"

#include <wx/wxcrt.h>

void appendItems(wxMenu* menu, std::initializer_list<MenuEntry> entries)
{
    for (const MenuEntry& e : entries) {
        if (e.id == wxID_SEPARATOR) {
            menu->AppendSeparator();
            continue;
        }
        auto* item = new wxMenuItem(menu, e.id, wxGetTranslation(e.label));
        if (e.bitmap)
            item->SetBitmap(loadBundle(e.bitmap));
        menu->Append(item);
    }
}

wxUniChar mnemonicOf(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] != '&')
            return static_cast<wxUniChar>(wxTolower(label[i + 1]));
        ++i; // "&&" shows one "&"
    }
    return 0;
}

namespace {

// Where the mnemonic of `text` goes among the letters `used` leaves free:
// a capital first, as a word's first letter reads best, then a letter after
// the first word (which is often "by" or an article), then any; npos if
// every letter is taken.
size_t freeLetter(const wxString& text, const wxString& used)
{
    const auto isFree = [&](size_t i) {
        return wxIsalnum(text[i]) && used.Find(static_cast<wxUniChar>(wxTolower(text[i]))) == wxNOT_FOUND;
    };
    for (size_t i = 0; i < text.length(); ++i)
        if (wxIsupper(text[i]) && isFree(i))
            return i;
    const size_t space = text.find(' ');
    for (size_t i = space == wxString::npos ? 0 : space; i < text.length(); ++i)
        if (isFree(i))
            return i;
    for (size_t i = 0; i < text.length(); ++i)
        if (isFree(i))
            return i;
    return wxString::npos;
}

} // namespace

void giveMnemonics(wxMenu* menu)
{
    wxString used;
    for (const wxMenuItem* item : menu->GetMenuItems())
        if (const wxUniChar m = mnemonicOf(item->GetItemLabel()); m != 0)
            used += m;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        const wxString label = item->GetItemLabel();
        if (item->IsSeparator() || mnemonicOf(label) != 0)
            continue;
        wxString text = label.BeforeFirst('\t');
        const wxString keys = label.Mid(text.length());
        text.Replace("&", "&&");
        const size_t at = freeLetter(text, used);
        if (at == wxString::npos)
            continue;
        used += static_cast<wxUniChar>(wxTolower(text[at]));
        item->SetItemLabel(text.Left(at) + "&" + text.Mid(at) + keys);
    }
}

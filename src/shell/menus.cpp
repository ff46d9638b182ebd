#include "menus.h"

#include "artwork.h"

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

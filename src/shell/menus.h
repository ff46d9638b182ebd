// Menus built from tables: the main window's and the contact list's.
#pragma once

#include <wx/menu.h>

#include <initializer_list>

struct MenuEntry {
    int id; // wxID_SEPARATOR: a separator
    const char* label;
    const char* bitmap; // a picture's name; nullptr: none
};

const MenuEntry menuSeparator = {wxID_SEPARATOR, nullptr, nullptr};

// Appends the entries to the menu, each with its picture.
void appendItems(wxMenu* menu, std::initializer_list<MenuEntry> entries);

// The letter that opens a menu label from the keyboard, in lower case;
// 0 when the label has none.
wxUniChar mnemonicOf(const wxString& label);

// Gives each item of `menu` that has no mnemonic one of its own letters that
// no other item of the menu uses. For menus built from texts shown elsewhere
// too (column titles), where the texts cannot carry one.
void giveMnemonics(wxMenu* menu);

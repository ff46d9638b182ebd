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

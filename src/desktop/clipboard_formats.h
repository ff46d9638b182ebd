// What a copy offers other programs besides the contacts for copies of
// this program: the same contacts as a vCard and as readable lines of text.
#pragma once

#include <string>
#include <vector>

// The contacts at `indexes` as vCard 3.0, in UTF-8; empty for none.
std::string contactsAsVCard(const std::vector<int>& indexes);
// One line per contact, "Name <e-mail>, phone, phone", in UTF-8: what a
// mail or a text pasted into gets. Parts a contact lacks are left out.
std::string contactsAsText(const std::vector<int>& indexes);

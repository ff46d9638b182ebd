// The program's vCard reader and writer as the sync uses them: the one
// place in this folder that knows where they live.
#pragma once

#include "Person.h"

#include <string>
#include <string_view>

// The first card of `text` read as a contact, as an import would read it.
// False when the text holds no card with anything in it.
bool contactOfCard(std::string_view text, Person& out);

// A contact as a card of `version` 3 or 4, CRLF line ends, folded lines.
std::string cardOfContact(const Person& person, int version);

// Whether `bytes` may be read as a contact file of this program: not a vCard
// or CSV file, which a sync must not overwrite with a contact file.
bool isContactFileContent(std::string_view bytes);

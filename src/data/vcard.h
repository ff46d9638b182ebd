// vCard files: cards of version 2.1, 3.0 and 4.0 in, 3.0 or 4.0 out.
#pragma once

#include "exchange.h"

#include <string>
#include <string_view>
#include <vector>

// Reads every card of `text` into `out`. Text without a charset of its own
// is UTF-8 where it is valid UTF-8 and Windows-1252 elsewhere; values that
// name a charset (CHARSET=) are decoded from it. What has no place in a
// contact and what cannot be read is told in `log`; nothing stops the reading.
void readVCards(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log);

// Appends one contact as a card of `version` 3 or 4, with CRLF line ends
// and lines folded at 75 bytes.
void appendVCard(std::string& out, const Person& person, int version);

// The compact phone list on paper: one line per contact with its name,
// phones and e-mail address in columns, under a header row that starts
// every page.
#pragma once

#include "printing.h"

// Lays out the lines of these contacts (contact indexes), in this order.
void layoutPhoneList(PageLayout& page, const std::vector<int>& contacts);

// CSV files (RFC 4180): comma, semicolon or tab separated, with or without
// a byte-order mark, with the column names that address books and mail
// programs write in their exports, and our own header on export.
#pragma once

#include "draft.h"

#include <string>
#include <string_view>
#include <vector>

// Reads the rows of `text` (its first row names the columns) into `out`.
void readCsv(std::string_view text, std::vector<ContactDraft>& out, ImportLog& log);

// Whether the first row of `text` names a column of contacts that we know.
bool hasKnownCsvHeader(std::string_view text);

// Our header row, then one row per contact appended by appendCsvRow.
void appendCsvHeader(std::string& out);
void appendCsvRow(std::string& out, const Person& person);

// Importing and exporting vCard and CSV files from the user interface: the
// file prompts (which tests replace), the progress dialog and the boxes
// that tell the outcome.
#pragma once

#include "exchange.h"

#include <wx/string.h>

#include <functional>
#include <vector>

// Asks for a file to import; empty when the user cancelled.
using ImportPrompt = std::function<wxString()>;
// Asks for a file to export to and its format; an empty path when the user
// cancelled. `selectedOnly` tells whether only the selected contacts go.
struct ExportTarget {
    wxString path;
    ExportFormat format = ExportFormat::VCard3;
};
using ExportPrompt = std::function<ExportTarget(bool selectedOnly)>;

void setExchangePrompts(ImportPrompt importPrompt, ExportPrompt exportPrompt);
void resetExchangePrompts();

// Asks for a file and appends its contacts to the store, calls `showAdded`
// when some were, then tells in one box how many were added and what was
// left out. Returns the contacts added.
long long importWithPrompt(const std::function<void()>& showAdded);

// Asks for a file and a format and writes the contacts at `indexes` (all
// when empty) to it; a failure is told in an error box. Returns whether a
// file was written.
bool exportWithPrompt(const std::vector<int>& indexes);

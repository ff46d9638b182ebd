// Text for a terminal and paths from a command line: for the programs that
// run without a window (`dorvane --convert`, `dorvane --sync`), and for what
// the window program says on standard error as it ends.
#pragma once

#include <wx/string.h>

#include <cstdio>

// Writes `text` and a line end to `to` (stdout or stderr) as UTF-8.
void say(FILE* to, const wxString& text);

// A path as the system gave it: bytes that need be no text of the locale.
wxString pathArgument(const char* arg);

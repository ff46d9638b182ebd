// The user's language for the texts the program shows.
#pragma once

#include <wx/init.h>

#include <optional>

// Shows the program's texts, and the toolkit's own, in the language the
// environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), where a
// translation exists. Numbers, dates and file content stay as they are.
void useUserLanguage();

// Starts a command-line run in the user's character set and language: the
// locale, the toolkit's base library (held by `toolkit` until it ends) and
// the translations. False, said on stderr, when the toolkit cannot start.
bool startCommandLine(std::optional<wxInitializer>& toolkit, int& argc, char** argv);

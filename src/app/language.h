// The user's language for the texts the program shows.
#pragma once

// Shows the program's texts, and the toolkit's own, in the language the
// environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), where a
// translation exists. Numbers, dates and file content stay as they are.
void useUserLanguage();

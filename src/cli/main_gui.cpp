// The windows of the program; `dorvane` starts this with its own arguments.
#include "arguments.h"
#include "wxWidgetsApp.h"

#include <clocale>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

int main(int argc, char** argv)
{
    // The user's character type: which bytes are letters of which case, and
    // how the C library turns text into wide characters and back. The
    // toolkit leaves the program in the "C" locale, where only ASCII letters
    // have a case. Numbers and dates keep the "C" forms the program writes.
    std::setlocale(LC_CTYPE, "");
    // The user's language for messages, the toolkit's dialogs and the system's
    // error texts, and the names of months and days on the calendars. The
    // program formats no dates with the C library, so files stay as they are.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_TIME, "");
    std::vector<wxString> args;
    if (!argumentsAsUtf8(argc, argv, args))
        return wxEntry(argc, argv);
    std::vector<wchar_t*> wide;
    for (wxString& arg : args)
        wide.push_back(const_cast<wchar_t*>(arg.wc_str()));
    wide.push_back(nullptr);
    return wxEntry(argc, wide.data());
}

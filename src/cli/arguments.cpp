/*
 * Probes the environment's character set and, only where that is plain ASCII, decodes the
 * arguments as UTF-8.
 */
#include "arguments.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace {

bool localeIsAscii()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the next setlocale call may overwrite the returned string.
    const std::string restore = current ? current : "C";
    // An unknown locale name leaves the C locale, plain ASCII as well.
    std::setlocale(LC_CTYPE, "");
    const bool ascii = std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0;
    std::setlocale(LC_CTYPE, restore.c_str());
    return ascii;
}

} // namespace

bool argumentsAsUtf8(int argc, char** argv, std::vector<wxString>& out)
{
    if (!localeIsAscii())
        return false;
    out.clear();
    for (int i = 0; i < argc; ++i) {
        out.push_back(wxString::FromUTF8(argv[i]));
        // FromUTF8 gives an empty string for invalid bytes; an argument that is itself empty
        // passes.
        if (out.back().empty() && argv[i][0] != '\0')
            return false; // not UTF-8
    }
    return true;
}

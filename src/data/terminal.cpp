/*
 * Prints UTF-8 lines and decodes path arguments, trying UTF-8 when the file-name conversion of a
 * non-empty argument yields nothing.
 */
#include "terminal.h"

#include <wx/strconv.h>

void say(FILE* to, const wxString& text) { std::fprintf(to, "%s\n", static_cast<const char*>(text.utf8_str())); }

wxString pathArgument(const char* arg)
{
    wxString path(arg, wxConvFileName ? *wxConvFileName : wxConvLibc);
    if (path.empty() && *arg)
        path = wxString::FromUTF8(arg);
    return path;
}

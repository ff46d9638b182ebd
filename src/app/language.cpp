#include "language.h"

#include <wx/translation.h>

#include <climits>

#include <unistd.h>

void useUserLanguage()
{
    // The catalogues sit beside the built program (locale/) and, installed,
    // in share/locale beside bin/, wherever the prefix is.
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        const wxString program = wxString::FromUTF8(self, static_cast<size_t>(n));
        const wxString dir = program.BeforeLast('/');
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(dir + "/locale");
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(dir + "/../share/locale");
    }
    // The translations alone, not wxLocale: that would switch numbers and
    // dates to the user's forms too, and the program keeps the "C" ones.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
    translations->AddCatalog("dorvane");
}

#include "language.h"

#include <wx/tokenzr.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <climits>
#include <clocale>
#include <cstdio>

#include <unistd.h>

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"
wxString languageOf(const wxString& locale) { return locale.BeforeFirst('.').BeforeFirst('@'); }

// The languages the user asks for, best first, as the C library's own
// translations take them: LANGUAGE, a list, unless the messages' locale is
// "C" or "POSIX" (as scripts set to get the untranslated texts); otherwise
// the locale of LC_ALL, LC_MESSAGES or LANG, the first that is set. Unlike
// the C library, LANGUAGE alone works where no locale is set at all.
wxArrayString wantedLanguages()
{
    wxString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (wxGetEnv(name, &locale) && !locale.empty())
            break;
    if (locale == "C" || locale == "POSIX")
        return {};
    wxString list;
    if (wxGetEnv("LANGUAGE", &list) && !list.empty())
        return wxStringTokenize(list, ":");
    wxArrayString wanted;
    if (!locale.empty())
        wanted.push_back(locale);
    return wanted;
}

} // namespace

void useUserLanguage()
{
    // English, which the texts are written in, needs no catalogue; finding
    // none spares every start in an English or C locale the toolkit's
    // language table and a search of the catalogue folders (a few ms).
    const wxArrayString wanted = wantedLanguages();
    bool other = false;
    for (const wxString& language : wanted) {
        const wxString base = languageOf(language).BeforeFirst('_');
        if (base == "en")
            break;
        if (!base.empty() && base != "C" && base != "POSIX") {
            other = true;
            break;
        }
    }
    if (!other)
        return;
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
    // The first language asked for that the program speaks: English, which
    // its texts are written in, or one it has a catalogue for.
    const wxArrayString available = translations->GetAvailableTranslations("dorvane");
    wxString chosen = "en";
    for (const wxString& asked : wanted) {
        const wxString language = languageOf(asked), base = language.BeforeFirst('_');
        if (base == "en")
            break;
        if (available.Index(language) != wxNOT_FOUND || available.Index(base) != wxNOT_FOUND) {
            chosen = language;
            break;
        }
    }
    translations->SetLanguage(chosen);
    translations->AddStdCatalog();
    translations->AddCatalog("dorvane");
}

bool startCommandLine(std::optional<wxInitializer>& toolkit, int& argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    toolkit.emplace(argc, argv);
    if (!toolkit->IsOk()) {
        std::fputs("dorvane: the toolkit could not start.\n", stderr);
        return false;
    }
    useUserLanguage();
    return true;
}

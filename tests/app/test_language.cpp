// The program in the user's language: menus, list, status bar, messages and
// the command line's help follow LANGUAGE, as the rest of the desktop does.
#include "exchange.h"
#include "ids.h"
#include "language.h"
#include "ui_fixture.h"

#include <wx/menu.h>
#include <wx/translation.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Language {
    const char* code;
    const char* file;      // a menu's title
    const char* paste;     // a menu item, shortcut kept
    const char* print;     // a menu item whose shortcut follows an ellipsis
    const char* sortMenu;  // an item of the sort menu
    const char* column;    // a column title of the list
    const char* status;    // the contact count of the status bar
    const char* removeAll; // a message box's question
    const char* added;     // a message built from a count
    const char* help;      // the first line of `dorvane --help`
};

const Language languages[] = {
    {"de", "Datei", "Einfügen\tCtrl+V", "Drucken …\tCtrl+P", "nach Name", "Telefon privat", "3 Kontakte",
     "Möchten Sie wirklich alle Kontakte löschen?", "1 Kontakt wurde hinzugefügt.", "Aufruf: dorvane [--] [DATEI]"},
    {"fr", "Fichier", "Coller\tCtrl+V", "Imprimer…\tCtrl+P", "par nom", "Téléphone fixe", "3 contacts",
     "Voulez-vous vraiment supprimer tous les contacts\u00a0?", "1 contact a été ajouté.",
     "Utilisation\u00a0: dorvane [--] [FICHIER]"},
};

std::string firstLineOfHelp(const char* language)
{
    const std::string command = std::string("env LANGUAGE=") + language + " " + DORVANE_BIN + " --help";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return {};
    char line[256] = "";
    if (!std::fgets(line, sizeof line, out))
        line[0] = '\0';
    ::pclose(out);
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class LanguageTest : public AppTest {
protected:
    void TearDown() override
    {
        AppTest::TearDown();
        ::unsetenv("LANGUAGE");
        wxTranslations::Set(nullptr);
    }
};

TEST_F(LanguageTest, MenusListAndMessagesFollowLanguage)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(DORVANE_LOCALE_DIR);
    for (const Language& l : languages) {
        SCOPED_TRACE(l.code);
        ::setenv("LANGUAGE", l.code, 1);
        useUserLanguage();
        start();
        contacts(3);
        updateUI();
        wxMenuBar* bar = frame->GetMenuBar();
        EXPECT_EQ(bar->GetMenuLabelText(0), wxString::FromUTF8(l.file));
        EXPECT_EQ(bar->GetLabel(wxID_PASTE), wxString::FromUTF8(l.paste));
        EXPECT_EQ(bar->GetLabel(wxID_PRINT), wxString::FromUTF8(l.print));
        EXPECT_EQ(bar->GetLabel(ID_SORT_FIRST), wxString::FromUTF8(l.sortMenu));
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(1, column);
        EXPECT_EQ(column.GetText(), wxString::FromUTF8(l.column));
        EXPECT_TRUE(waitFor([&] { return frame->GetStatusBar()->GetStatusText(0) == wxString::FromUTF8(l.status); }))
            << frame->GetStatusBar()->GetStatusText(0);
        wxTEST_DIALOG(command(ID_REMOVE_ALL), ExpectMessage(wxID_NO, wxString::FromUTF8(l.removeAll)));
        ImportResult imported;
        imported.ok = true;
        imported.added = 1;
        EXPECT_EQ(importSummary(imported), wxString::FromUTF8(l.added));
        EXPECT_EQ(firstLineOfHelp(l.code), l.help);
        stop();
    }
}

} // namespace

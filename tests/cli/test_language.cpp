// The program in the user's language: menus, list, status bar, messages and
// the command line's help follow LANGUAGE, as the rest of the desktop does.
#include "MyList.h"
#include "dlgDuplicates.h"
#include "exchange.h"
#include "ids.h"
#include "language.h"
#include "menus.h"
#include "ui_fixture.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/translation.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Language {
    const char* code;
    const char* file;      // a menu's title
    const char* paste;     // a menu item, mnemonic and shortcut kept
    const char* print;     // a menu item whose shortcut follows an ellipsis
    const char* sortMenu;  // an item of the sort menu, with the mnemonic it was given
    const char* column;    // a column title of the list
    const char* status;    // the contact count of the status bar
    const char* removeAll; // a message box's question
    const char* added;     // a message built from a count
    const char* help;      // the first line of `dorvane --help`
};

const Language languages[] = {
    {"de", "Datei", "E&infügen\tCtrl+V", "&Drucken …\tCtrl+P", "nach &Name", "Telefon privat", "3 Kontakte",
     "Möchten Sie wirklich alle Kontakte löschen?", "1 Kontakt wurde hinzugefügt.", "Aufruf: dorvane [--] [DATEI]"},
    {"fr", "Fichier", "C&oller\tCtrl+V", "Im&primer…\tCtrl+P", "par &nom", "Téléphone fixe", "3 contacts",
     "Voulez-vous vraiment supprimer tous les contacts\u00a0?", "1 contact a été ajouté.",
     "Utilisation\u00a0: dorvane [--] [FICHIER]"},
};

// `dorvane --help` run with only these locale variables set.
std::string firstLineOfHelp(const std::string& environment)
{
    const std::string command =
        "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " " + DORVANE_BIN + " --help";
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
        EXPECT_EQ(firstLineOfHelp(std::string("LANGUAGE=") + l.code), l.help);
        stop();
    }
}

// Every menu title and item opens from the keyboard: each has a mnemonic,
// none shared within its menu, in every language.
void expectOwnMnemonics(const wxString& where, const std::vector<wxString>& labels)
{
    std::map<wxUniChar, wxString> taken;
    for (const wxString& label : labels) {
        const wxUniChar m = mnemonicOf(label);
        if (m == 0) {
            ADD_FAILURE() << where << ": no mnemonic in \"" << label << "\"";
            continue;
        }
        const auto [other, fresh] = taken.emplace(m, label);
        EXPECT_TRUE(fresh) << where << ": \"" << label << "\" and \"" << other->second << "\"";
    }
}

void expectOwnMnemonics(const wxString& where, const wxMenu& menu)
{
    std::vector<wxString> labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        labels.push_back(item->GetItemLabel());
        if (item->GetSubMenu())
            expectOwnMnemonics(where + " > " + item->GetItemLabelText(), *item->GetSubMenu());
    }
    expectOwnMnemonics(where, labels);
}

TEST_F(LanguageTest, EveryMenuAndTheDuplicatesButtonsHaveMnemonicsOfTheirOwn)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(DORVANE_LOCALE_DIR);
    for (const char* code : {"en", "de", "fr"}) {
        SCOPED_TRACE(code);
        ::setenv("LANGUAGE", code, 1);
        useUserLanguage();
        start();
        contacts(3);
        updateUI();
        wxMenuBar* bar = frame->GetMenuBar();
        std::vector<wxString> titles;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
            titles.push_back(bar->GetMenuLabel(i));
            expectOwnMnemonics(bar->GetMenuLabelText(i), *bar->GetMenu(i));
        }
        expectOwnMnemonics("menu bar", titles);
        expectOwnMnemonics("list", list->contextMenu());
        expectOwnMnemonics("header", list->columnMenu());

        dlgDuplicates duplicates("Find Duplicates");
        std::vector<wxString> buttons;
        for (const wxWindow* child : duplicates.GetChildren())
            if (dynamic_cast<const wxButton*>(child))
                buttons.push_back(child->GetLabel());
        EXPECT_EQ(buttons.size(), 5U);
        expectOwnMnemonics("duplicates", buttons);
        stop();
    }
}

// The language comes as the C library's translations take it: LANGUAGE
// first unless the locale is "C" (which scripts set to get the untranslated
// texts), then LC_ALL, LC_MESSAGES, LANG; English where none is spoken.
TEST(Language, ComesFromTheEnvironmentAsElsewhereOnTheDesktop)
{
    const char* const english = "Usage: dorvane [--] [FILE]";
    const char* const german = "Aufruf: dorvane [--] [DATEI]";
    const char* const french = "Utilisation\u00a0: dorvane [--] [FICHIER]";
    const struct {
        const char* environment;
        const char* help;
    } cases[] = {
        {"", english},
        {"LANG=de_DE.UTF-8", german},
        {"LANG=fr_CA.UTF-8", french},
        {"LANG=de_DE.UTF-8 LC_MESSAGES=fr_FR.UTF-8", french},
        {"LANG=fr_FR.UTF-8 LC_ALL=de_DE.UTF-8", german},
        {"LANG=de_DE.UTF-8 LANGUAGE=fr", french},
        {"LANG=de_DE.UTF-8 LANGUAGE=en", english},
        {"LANG=de_DE.UTF-8 LANGUAGE=it:fr", french},
        {"LANG=de_DE.UTF-8 LANGUAGE=it", english},
        {"LANG=de_DE.UTF-8 LC_ALL=C", english},
        {"LANG=C LANGUAGE=fr", english},
        {"LANG=C.UTF-8 LANGUAGE=de", german},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstLineOfHelp(c.environment), c.help) << c.environment;
}

} // namespace

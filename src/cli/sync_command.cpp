#include "sync_command.h"

#include "Person.h"
#include "carddav.h"
#include "contactfile.h"
#include "safefile.h"
#include "secrets.h"
#include "syncengine.h"
#include "syncstate.h"
#include "vcardio.h"

#include <wx/translation.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void say(FILE* to, const wxString& text) { std::fprintf(to, "%s\n", static_cast<const char*>(text.utf8_str())); }

int failed(const wxString& text)
{
    say(stderr, "dorvane: " + text);
    return 1;
}

wxString pathArgument(const char* arg)
{
    wxString path(arg, wxConvFileName ? *wxConvFileName : wxConvLibc);
    if (path.empty() && *arg)
        path = wxString::FromUTF8(arg);
    return path;
}

} // namespace

int runSyncCommand(int argc, char** argv)
{
    const char* file = nullptr;
    std::string server, user;
    bool passwordStdin = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (arg == "--user" && i + 1 < argc)
            user = argv[++i];
        else if (arg == "--password-stdin")
            passwordStdin = true;
        else if (arg.rfind("--", 0) != 0 && !file)
            file = argv[i];
        else {
            const wxString unexpected(argv[i], *wxConvFileName);
            say(stderr, wxString::Format(_("dorvane: --sync FILE [--server URL --user NAME] [--password-stdin]: "
                                           "unexpected \"%s\"."),
                                         unexpected.empty() ? wxString::FromUTF8(argv[i]) : unexpected));
            return 2;
        }
    }
    if (!file || server.empty() != user.empty()) {
        say(stderr, _("dorvane: --sync needs the contact FILE, and --server with --user together."));
        return 2;
    }
    const wxString path = pathArgument(file);
    wxString error;

    std::string password;
    if (passwordStdin) {
        // Never from an argument or the environment, which other users' tools can see.
        if (!std::getline(std::cin, password) && password.empty())
            return failed(_("--password-stdin: no password on standard input."));
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }

    SyncAccount account;
    const wxString accountPath = syncAccountPath(path);
    if (!server.empty()) {
        if (!passwordStdin)
            return failed(_("Setting up an account needs the password: give it with --password-stdin."));
        CardDavClient client(user, password);
        std::vector<AddressBook> books;
        DavError dav;
        if (!client.discover(server, books, dav))
            return failed(wxString::FromUTF8(server + ": " + dav.message));
        account = {server, user, books.front().url};
        if (books.size() > 1)
            say(stdout, wxString::Format(_("%zu address books were found; syncing with %s."), books.size(),
                                         wxString::FromUTF8(account.book)));
        if (!saveSyncAccount(accountPath, account, error))
            return failed(error);
        storePassword(account, password, error); // where no secret store runs, it stays in memory
    } else {
        bool missing = false;
        if (!loadSyncAccount(accountPath, account, missing, error))
            return failed(missing ? wxString::Format(_("%s has no sync account yet: set one up with --sync %s --server "
                                                       "URL --user NAME --password-stdin."),
                                                     path, path)
                                  : error);
        if (!passwordStdin && !lookupPassword(account, password, error))
            return failed(error + " " + _("Give the password with --password-stdin."));
    }

    // The contact file; a missing one is made by the sync.
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(path, bytes, error, missing) && !missing)
        return failed(path + ": " + error);
    if (!missing && !isContactFileContent(bytes.view()))
        return failed(wxString::Format(_("%s is no Dorvane contact file; import it into one, and sync that."), path));
    if (!missing)
        readContacts(bytes.view());
    const std::string before(missing ? std::string_view() : bytes.view());

    SyncState state;
    const wxString statePath = syncStatePath(path);
    if (!loadSyncState(statePath, state, error)) {
        // Nothing is removed on either side without the state: the sync
        // starts again, matching contacts by content.
        say(stderr, "dorvane: " + error + " " + _("The contacts are matched by their content this time."));
        state = SyncState();
    }
    if (state.book != account.book) {
        state = SyncState();
        state.book = account.book;
    }

    SyncSession session(state, before);
    CardDavClient client(account.user, password);
    const SyncSummary summary = session.run(client);

    // The file and the state are written together, also after a failure:
    // both then hold what was done.
    std::string after;
    writeContacts(after);
    if (missing || after != before) {
        if (!writeFileAtomically(path, after, error))
            return failed(path + ": " + error);
    }
    session.noteSaved(after);
    if (!saveSyncState(statePath, state, error))
        return failed(error);

    say(stdout, syncSummaryText(summary));
    if (!summary.ok)
        return failed(wxString::FromUTF8(summary.error.message));
    return 0;
}

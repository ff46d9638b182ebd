#include "sync_command.h"

#include "Person.h"
#include "carddav.h"
#include "contactfile.h"
#include "safefile.h"
#include "secrets.h"
#include "syncengine.h"
#include "syncfile.h"
#include "syncstate.h"
#include "terminal.h"
#include "vcardio.h"

#include <wx/translation.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int failed(const wxString& text)
{
    say(stderr, "dorvane: " + text);
    return 1;
}

// The sync of the file named on the command line, through the global store.
class CommandFront : public SyncFront {
public:
    explicit CommandFront(const wxString& path) : path_(path) {}

    bool read(std::string_view bytes, bool missing, std::vector<Person*>*& records, wxString& error) override
    {
        // A missing file is made by the sync.
        if (!missing && !isContactFileContent(bytes)) {
            error = wxString::Format(_("%s is no Dorvane contact file; import it into one, and sync that."), path_);
            return false;
        }
        if (!missing)
            readContacts(bytes);
        records = &People.records;
        return true;
    }

    // The bytes only: the sync writes them after the state.
    bool write(std::vector<Person*>*&, std::string& written, wxString&) override
    {
        writeContacts(written);
        return true;
    }
    bool writesFile() const override { return false; }

    void note(const wxString& text) override { say(stderr, "dorvane: " + text); }

private:
    wxString path_;
};

} // namespace

int runSyncCommand(int argc, char** argv)
{
    const char* file = nullptr;
    std::string server, user;
    bool passwordStdin = false, upload = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (arg == "--user" && i + 1 < argc)
            user = argv[++i];
        else if (arg == "--password-stdin")
            passwordStdin = true;
        else if (arg == "--upload")
            upload = true; // the answer to a book found emptied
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
        std::string assumed;
        CardDavClient::completeAddress(server, assumed);
        if (!assumed.empty())
            say(stdout, wxString::FromUTF8(assumed));
        if (!client.discover(server, books, dav))
            return failed(wxString::FromUTF8(CardDavClient::shownAddress(server) + ": " + dav.message));
        // Set up again, the account keeps its book where the server still lists it, and its trusted key.
        SyncAccount before;
        bool none = false;
        wxString unread;
        loadSyncAccount(accountPath, before, none, unread);
        account.server = server;
        account.user = user;
        account.book = books.front().url;
        account.automatic = before.book.empty() || before.automatic;
        for (const AddressBook& book : books)
            if (book.url == before.book) {
                account.book = before.book;
                account.pin = before.pin;
            }
        if (books.size() > 1)
            say(stdout, wxString::Format(_("%zu address books were found; syncing with %s."), books.size(),
                                         wxString::FromUTF8(account.book)));
        if (!saveSyncAccount(accountPath, account, error))
            return failed(accountPath + ": " + error);
        if (storePassword(account, password, error) != SecretKept::Stored)
            say(stderr, "dorvane: " + wxString::Format(_("The password was not kept, as no secret store took it "
                                                         "(%s): give it with --password-stdin at each sync."),
                                                       error));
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

    SyncFile syncFile;
    syncFile.setUploadAgain(upload);
    CommandFront front(path);
    const SyncOutcome outcome = syncFile.sync(path, account, password, front);
    if (!outcome.ran)
        return failed(outcome.fileError);
    say(stdout, syncSummaryText(outcome.summary));
    if (!outcome.fileError.empty())
        return failed(outcome.fileError);
    if (!outcome.stateError.empty())
        return failed(outcome.stateError);
    if (outcome.summary.error.kind == DavFailure::BookEmptied)
        return failed(wxString::FromUTF8(outcome.summary.error.message) + " " +
                      _("To upload them, run the sync again with --upload."));
    if (!outcome.summary.ok)
        return failed(wxString::FromUTF8(outcome.summary.error.message));
    return 0;
}

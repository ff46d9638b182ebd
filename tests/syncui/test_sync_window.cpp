// Sync Settings and Sync Now in the window, against a real Radicale started
// on 127.0.0.1 (see sync/servers.h).
#include "Person.h"
#include "autosync.h"
#include "dlgProgress.h"
#include "dlgSyncSettings.h"
#include "history.h"
#include "ids.h"
#include "secrets.h"
#include "servers.h"
#include "syncstate.h"
#include "syncwork.h"
#include "ui_fixture.h"
#include "vcardio.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/regex.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the main window through syncs with a CardDAV server of the fixture's own, then compares
// the list in memory, the contacts file and the cards on the server. A test usually writes a
// contacts file, gives it an account through the settings dialog or setAccount(), starts the app
// with it and sends menu commands. Dialogs are answered by expectation objects, in the order in
// which wxTEST_DIALOG lists them. Where something must happen during a running sync, a wxTimer
// does it, because command() returns only after the sync. An account has to be in place before the
// file is opened for automatic sync to begin there.
class SyncWindow : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // No secret store: the password is kept in memory, as on a desktop without one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        // A fatal failure in SetUp() makes gtest skip the test body, so without a server a test
        // ends here with the reason and not in a row of later failures.
        std::string why;
        ASSERT_TRUE(radicale.start(why)) << why;
    }

    // The cards on the server, by href.
    std::map<std::string, std::string> serverCards()
    {
        // A client separate from the app's own sync, so that the tests compare what the server
        // really holds and not what the app believes it sent.
        CardDavClient client(radicale.user(), radicale.password());
        DavError error;
        std::vector<CardRef> refs;
        std::vector<RemoteCard> cards;
        EXPECT_TRUE(client.open(radicale.book(), error)) << error.message;
        EXPECT_TRUE(client.list(refs, error)) << error.message;
        // Listing gives references only; the text of the cards comes with a second request for the
        // hrefs collected here.
        std::vector<std::string> hrefs;
        for (const CardRef& r : refs)
            hrefs.push_back(r.href);
        // The checks here are EXPECT_, not ASSERT_, since gtest allows a fatal assertion only in a
        // function that returns void.
        EXPECT_TRUE(client.fetch(hrefs, cards, error)) << error.message;
        // Callers index the returned map with [], which gives an empty text for an href that is
        // not on the server. A comparison with a real card then fails instead of crashing.
        std::map<std::string, std::string> out;
        for (RemoteCard& c : cards)
            out[c.href] = c.text;
        return out;
    }

    // Finds the first record with this first name, or -1 when there is none. A caller that casts
    // the result to size_t must know that the name is present, as -1 would become a huge index.
    int indexOf(const std::string& first)
    {
        for (size_t i = 0; i < People.records.size(); ++i)
            if (People.records[i]->text(Person::Fname) == first)
                return static_cast<int>(i);
        return -1;
    }

    // The file's account as Sync Settings leaves it, its password kept for this run.
    void setAccount(const std::string& file, const std::string& server, const std::string& book, bool automatic,
                    const std::string& password = "")
    {
        const SyncAccount account{server, radicale.user(), book, {}, automatic};
        wxString error;
        // A failure leaves this helper but not the test that called it; the test goes on and is
        // reported as failed.
        ASSERT_TRUE(saveSyncAccount(syncAccountPath(wxString::FromUTF8(file)), account, error)) << error;
        // An empty argument stands for the server's real password, so a test passes one only to
        // begin with a log-in that will be refused.
        keepPasswordForRun(account, password.empty() ? radicale.password() : password);
    }

    // Field 2 of the status bar is the one that tells of the sync; field 0 holds the number of
    // contacts.
    wxString syncStatus() { return frame->GetStatusBar()->GetStatusText(2); }

    TestServer radicale{ServerKind::Radicale};
};

// A server that takes connections and never answers, until it ends after `seconds`.
class SilentServer {
public:
    // The socket listens but accept() is never called. The system itself completes connections
    // that wait in the queue, so a client connects, sends its request and then waits for an answer
    // that does not come.
    explicit SilentServer(int seconds)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        // The port stays 0 in the zeroed address, which lets the system choose a free one;
        // getsockname() reads it back below. Tests running side by side thus do not fight over a
        // number.
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), size), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        // The thread sets an upper limit on the wait. It looks at done_ every 50 ms, so 20 seconds
        // are 20 * 20 = 400 rounds, and then closes the socket, which ends the connections still
        // queued and frees a client that would not stop.
        closer_ = std::thread([this, seconds] {
            for (int i = 0; i < seconds * 20 && !done_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::close(fd_);
        });
    }
    ~SilentServer()
    {
        // The flag has to be set before the join, or the destructor would wait for the full number
        // of seconds instead of about 50 ms. The join itself is needed because destroying a
        // running std::thread ends the program.
        done_ = true;
        closer_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1, port_ = 0;
    // Written by the test's thread and read by the closing one, hence atomic.
    std::atomic<bool> done_{false};
    std::thread closer_;
};

// Answers the password prompt of Sync Now.
class AnswerPassword : public wxExpectModalBase<wxPasswordEntryDialog, AnswerPassword> {
public:
    explicit AnswerPassword(std::string password) : password_(std::move(password)) {}

protected:
    // The wxWidgets test hook calls this in place of the modal loop, and the value returned here
    // is what ShowModal() gives to the app.
    int OnInvoked(wxPasswordEntryDialog* dialog) const override
    {
        dialog->SetValue(wxString::FromUTF8(password_));
        return wxID_OK;
    }
    // Names the dialog in the failure message when it was expected but did not appear.
    wxString GetDefaultDescription() const override { return "the password prompt"; }

private:
    std::string password_;
};

// Does to the settings dialog what the user does, then presses OK; the
// dialog ends only when OK lets it.
class EditSettings : public wxExpectModalBase<dlgSyncSettings, EditSettings> {
public:
    explicit EditSettings(std::function<void(dlgSyncSettings*)> edit) : edit_(std::move(edit)) {}

protected:
    int OnInvoked(dlgSyncSettings* dialog) const override
    {
        edit_(dialog);
        // With no modal loop there is no dialog to stay open after a refused OK, so a refusal ends
        // it as Cancel would. A test can tell the two apart by whether the account changed.
        return dialog->accept() ? wxID_OK : wxID_CANCEL;
    }
    wxString GetDefaultDescription() const override { return "the sync settings"; }

private:
    std::function<void(dlgSyncSettings*)> edit_;
};

// Fills the settings dialog as the user does, presses Test, then OK.
class FillSettings : public wxExpectModalBase<dlgSyncSettings, FillSettings> {
public:
    FillSettings(std::string server, std::string user, std::string password)
        : server_(std::move(server)), user_(std::move(user)), password_(std::move(password))
    {}

protected:
    int OnInvoked(dlgSyncSettings* dialog) const override
    {
        // ChangeValue() sets the text without sending a text event, so the dialog is not told of
        // typing; the explicit test() below is what looks for the books.
        dialog->serverField()->ChangeValue(wxString::FromUTF8(server_));
        dialog->userField()->ChangeValue(wxString::FromUTF8(user_));
        dialog->passwordField()->ChangeValue(wxString::FromUTF8(password_));
        // The test must succeed before OK is returned, since it is what finds the address book for
        // the account. OK is returned directly here, without a call to accept().
        EXPECT_TRUE(dialog->test()) << dialog->statusText();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the sync settings"; }

private:
    std::string server_, user_, password_;
};

} // namespace

TEST_F(SyncWindow, TestSaysWhatFailed)
{
    // A web page with status 200 stands for a server that is reachable but speaks no CardDAV: a
    // good status alone must not pass as success. The body <html> is six characters, as
    // Content-Length says.
    CannedServer web(
        std::vector<std::string>(12, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>"));
    struct Case {
        std::string server, password;
        DavFailure failure;
        const char* says;
    } const cases[] = {
        {radicale.base(), radicale.password(), DavFailure::None, "1 address book was found"},
        {radicale.base(), "wrong", DavFailure::LoginRefused, "refused the log-in"},
        {web.base(), radicale.password(), DavFailure::NotCardDav, "not a CardDAV server"},
        {"http://127.0.0.1:1/", radicale.password(), DavFailure::NoServer, "No such server"},
        {"http://example.org/", radicale.password(), DavFailure::BadAddress, "cannot be used"},
        {radicale.base().substr(7), radicale.password(), DavFailure::None, "http:// was taken"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + " " + c.password);
        // A new dialog for each row, so that a book or a status text found for one case cannot
        // make the next one pass.
        dlgSyncSettings dialog(frame, SyncAccount(), std::string());
        dialog.serverField()->ChangeValue(wxString::FromUTF8(c.server));
        dialog.userField()->ChangeValue(wxString::FromUTF8(radicale.user()));
        dialog.passwordField()->ChangeValue(wxString::FromUTF8(c.password));
        EXPECT_EQ(dialog.test(), c.failure == DavFailure::None);
        EXPECT_EQ(dialog.lastFailure(), c.failure);
        // Only a part of the sentence is looked for, which leaves the rest of the wording free to
        // change.
        EXPECT_NE(dialog.statusText().Find(c.says), wxNOT_FOUND) << dialog.statusText();
        // Discovery from the base address finds the book itself, and only a found book is kept.
        EXPECT_EQ(dialog.account().book, c.failure == DavFailure::None ? radicale.book() : "");
        EXPECT_EQ(dialog.bookChoice()->GetCount(), c.failure == DavFailure::None ? 1u : 0u);
    }
}

// A server with a certificate of its own is trusted by its fingerprint, in
// the account, once the user said yes to it.
TEST_F(SyncWindow, TestTrustsAServersOwnCertificateByItsFingerprint)
{
    // mkdtemp() writes the final name over the six X, so this has to be an array that can be
    // changed and not a pointer to a literal.
    char tmpl[] = "/tmp/dorvane-tls-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string make = "cd '" + dir +
                             "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout own.key -out own.pem -days 2 "
                             "-subj /CN=own -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1 && openssl x509 -in "
                             "own.pem -noout -fingerprint -sha256 | sed 's/.*=//' > own.fp";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string fingerprint;
    std::getline(std::ifstream(dir + "/own.fp"), fingerprint);
    // A second server beside the fixture's. Its certificate and key are set before start(), so
    // that it comes up with TLS.
    TestServer tls(ServerKind::Radicale);
    tls.useTls(dir + "/own.pem", dir + "/own.key");
    std::string why;
    ASSERT_TRUE(tls.start(why)) << why;
    start();
    dlgSyncSettings dialog(frame, SyncAccount(), std::string());
    dialog.serverField()->ChangeValue(wxString::FromUTF8(tls.base()));
    dialog.userField()->ChangeValue(wxString::FromUTF8(tls.user()));
    dialog.passwordField()->ChangeValue(wxString::FromUTF8(tls.password()));
    // No must fail the test as a certificate problem and leave no pin in the account; a pin left
    // behind would let the next test pass without a question.
    wxTEST_DIALOG(EXPECT_FALSE(dialog.test()), ExpectMessage(wxID_NO, "Trust this certificate?"));
    EXPECT_EQ(dialog.lastFailure(), DavFailure::Certificate);
    EXPECT_NE(dialog.statusText().Find("self-signed"), wxNOT_FOUND) << dialog.statusText();
    EXPECT_TRUE(dialog.account().pin.empty());
    // The question has to show the fingerprint that openssl worked out above, a value that does
    // not come from the app's own code. Yes puts a pin in the account, and the same test() then
    // goes on to find the book.
    wxTEST_DIALOG(EXPECT_TRUE(dialog.test()) << dialog.statusText(), ExpectMessage(wxID_YES, fingerprint));
    EXPECT_EQ(dialog.account().book, tls.book());
    EXPECT_FALSE(dialog.account().pin.empty());
    EXPECT_TRUE(dialog.test()) << "asked nothing more"; // an unexpected question fails here
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Takes one card through three syncs: the first joins both sides, the second sends an edit, the
// third a removal. The card's text is compared after the later two, so a loss in any step shows.
TEST_F(SyncWindow, SyncNowSyncsSavesAndKeepsThePhonesCardWhole)
{
    // A card from a phone, with a photo and properties this program does not hold.
    const std::string book = radicale.book();
    const std::string href = book.substr(book.find('/', 8)) + "phone-1.vcf";
    const std::string phone =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nN:Doe;Cleo;;;\r\nFN:Cleo Doe\r\nTEL;TYPE=CELL:+1 555 0001\r\n"
        "TEL;TYPE=WORK:+1 555 0100\r\nTEL;TYPE=FAX:+1 555 0199\r\nitem1.ADR;TYPE=HOME:;;1 Main St;Springfield;;;US\r\n"
        "item1.X-ABLABEL:home\r\nADR;TYPE=WORK:;;2 Side St;Shelbyville;;;US\r\nX-SPOUSE:Sam\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR"
        "9awAAAABJRU5ErkJggg==\r\nEND:VCARD\r\n";
    // The base address ends in a slash already, so the leading one of the path is dropped.
    ASSERT_LT(http("PUT", radicale.base() + href.substr(1), phone, {"Content-Type: text/vcard"}).status, 300);

    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    start({file});
    // Two dialogs come one after the other: the settings, then the notice that the password cannot
    // be stored. From there on the password lives only as long as the run.
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "No secret store"));

    // The window serves its events while the sync waits for the server.
    int servedDuringSync = 0;
    wxTimer timer;
    // The timer can fire only when the window's event loop runs, and offThreadWorkRunning() adds 1
    // just for ticks during the work. Were the sync to block the window, the count would stay at
    // 0.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { servedDuringSync += offThreadWorkRunning(); });
    timer.Start(2);
    // The phone's card comes here and the two contacts of the file go up, which makes the three
    // cards checked below.
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK,
                                                      "Here: 1 added, 0 changed, 0 removed.\n"
                                                      "On the server: 2 added, 0 changed, 0 removed.",
                                                      "Sync Now"));
    timer.Stop();
    EXPECT_GT(servedDuringSync, 0);
    EXPECT_EQ(serverCards().size(), 3u);
    ASSERT_GE(indexOf("Cleo"), 0);
    // The sync saves the file by itself, so nothing is left to save, and the steps to undo from
    // before it are gone.
    EXPECT_FALSE(app->modified);
    EXPECT_NE(readFile(file).find("Cleo"), std::string::npos) << "saved after the sync";
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "3 Contacts");
    EXPECT_FALSE(history().CanUndo());
    // The server keeps the card in its own order of lines: that is what must stay.
    const std::string before = serverCards()[href];

    // An edit of the phone's contact here: only its cell line changes on the server.
    People_setCphone("+1 555 7777", indexOf("Cleo"));
    // The record was set directly and not through the window, so the test itself has to mark the
    // list as changed.
    history().markChanged();
    wxTEST_DIALOG(command(ID_TOOL_SYNC), ExpectMessage(wxID_OK, "On the server: 0 added, 1 changed", "Sync Now"));
    // The expected card is the server's old text with one line replaced, compared byte for byte. A
    // lost photo, a dropped X-SPOUSE or a changed order of lines would all fail it.
    std::string expected = before;
    const std::string oldLine = "TEL;TYPE=CELL:+1 555 0001\r\n";
    // Without this check a missing line would give npos, and replace() would throw instead of
    // showing the card.
    ASSERT_NE(expected.find(oldLine), std::string::npos) << before;
    expected.replace(expected.find(oldLine), oldLine.size(), "TEL;TYPE=CELL:+1 555 7777\r\n");
    EXPECT_EQ(serverCards()[href], expected);

    // A removal here travels; nothing else changes.
    People.records[static_cast<size_t>(indexOf("Name00001"))]->setText(Person::Fname, "");
    // A contact is removed by emptying its first name and then closing up the list; the sync finds
    // it gone and removes its card, leaving 3 - 1 = 2.
    People_defrag();
    history().markChanged();
    wxTEST_DIALOG(command(ID_SYNC_NOW),
                  ExpectMessage(wxID_OK, "On the server: 0 added, 0 changed, 1 removed", "Sync Now"));
    EXPECT_EQ(serverCards().size(), 2u);
    EXPECT_EQ(serverCards()[href], expected);
}

TEST_F(SyncWindow, StopInTheProgressWindowKeepsWhatWasDoneAndTheNextSyncFinishes)
{
    const std::string file = testFile("many.dvn");
    // Enough contacts that the timer, at 20 ms, can press Stop while part of them is still to be
    // sent.
    writeFile(file, contactsFile(260));
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "No secret store"));

    // Stop is pressed once the progress window shows.
    bool stopped = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // "dialog" is the name wxWidgets gives to dialogs by default, so the cast is needed to
        // pick out the progress window. It also turns "no window yet" into null, and the next tick
        // tries again.
        auto* progress = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"));
        if (progress && !stopped) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            // The event goes straight to the button's handler, so no real pointer or focus is
            // needed.
            progress->stopButton()->GetEventHandler()->ProcessEvent(click);
            stopped = true;
        }
    });
    timer.Start(20);
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync was stopped", "Sync Now"));
    timer.Stop();
    ASSERT_TRUE(stopped) << "no progress window";
    // Stop has to leave a part undone, but the frame must be usable again and the file saved, just
    // as after a full sync.
    EXPECT_LT(serverCards().size(), 260u);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(app->modified);

    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync is done", "Sync Now"));
    // Exactly 260 on both sides: the second sync sends the rest, and the cards that went up before
    // the stop are neither sent twice nor brought back as new contacts.
    EXPECT_EQ(serverCards().size(), 260u);
    EXPECT_EQ(People_size(), 260);
}

// A book made again on the server: Sync Now removes nothing and asks; No or
// Escape leaves both sides as they are, Yes uploads the file's contacts.
TEST_F(SyncWindow, ABookMadeAgainIsFilledAgainOnlyWhenTheUserSaysSo)
{
    const std::string file = testFile("again.dvn");
    writeFile(file, contactsFile(2));
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "No secret store"));
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "On the server: 2 added", "Sync Now"));
    std::string why;
    // The new book is empty while the file's last sync knows of two cards. Taken at face value
    // that would mean two removals here.
    ASSERT_TRUE(radicale.remakeBook(why)) << why;
    const std::string before = readFile(file);

    // The second round also shows that the first refusal settled nothing: the same question comes
    // again. Each time the question is followed by a report naming the two cards that are gone.
    for (int answer : {wxID_NO, wxID_CANCEL}) {
        wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(answer, "Upload the contacts", "Sync Now"),
                      ExpectMessage(wxID_OK, "none of the cards of the last sync (2)", "Sync Now"));
        EXPECT_EQ(People_size(), 2);
        EXPECT_TRUE(serverCards().empty());
        EXPECT_EQ(readFile(file), before);
    }
    // Yes treats both contacts as new for the server, so the report counts them as added.
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_YES, "Upload the contacts", "Sync Now"),
                  ExpectMessage(wxID_OK, "On the server: 2 added", "Sync Now"));
    EXPECT_EQ(People_size(), 2);
    EXPECT_EQ(serverCards().size(), 2u);
}

TEST_F(SyncWindow, SettingsKeepTheBookUntilTheUserPicksAnotherAndConfirms)
{
    // Two more books beside the one the tests sync with; the account's is
    // one that the server does not list first.
    for (const char* name : {"aaa", "zzz"}) {
        std::string why;
        ASSERT_FALSE(radicale.makeBook(name, why).empty()) << why;
    }
    std::vector<AddressBook> books;
    DavError error;
    CardDavClient client(radicale.user(), radicale.password());
    ASSERT_TRUE(client.discover(radicale.base(), books, error)) << error.message;
    // The fixture's own book and the two made above.
    ASSERT_EQ(books.size(), 3u);
    // Taken from the server's own order: the account gets the last book, so code that falls back
    // to the first one in the list would change it and be noticed.
    const std::string mine = books.back().url, other = books.front().url;

    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    setAccount(file, radicale.base(), mine, false);
    start({file});
    // Reads the account from its file each time, so the checks see what was saved and not what a
    // dialog held.
    auto bookNow = [&] {
        SyncAccount account;
        bool missing = false;
        wxString why;
        EXPECT_TRUE(loadSyncAccount(syncAccountPath(wxString::FromUTF8(file)), account, missing, why)) << why;
        return account.book;
    };
    // Returns the edit to run later inside the dialog. The address is copied into it because it
    // must outlast this call.
    auto pick = [&](const std::string& url) {
        return [url](dlgSyncSettings* dialog) {
            ASSERT_TRUE(dialog->test()) << dialog->statusText();
            for (unsigned i = 0; i < dialog->bookChoice()->GetCount(); ++i)
                if (dialog->bookChoice()->GetString(i).Contains(wxString::FromUTF8(url)))
                    dialog->bookChoice()->SetSelection(static_cast<int>(i));
            // SetSelection() sends no event, so the choice is announced by hand; otherwise the
            // dialog would not learn that the user picked something.
            wxCommandEvent chosen(wxEVT_CHOICE, dialog->bookChoice()->GetId());
            chosen.SetEventObject(dialog->bookChoice());
            dialog->bookChoice()->GetEventHandler()->ProcessEvent(chosen);
        };
    };

    // Retyping the password or the user name finds the books again, and keeps the book.
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), EditSettings([&](dlgSyncSettings* d) {
                      // SetValue(), unlike ChangeValue(), sends a text event, so emptying and
                      // refilling the field looks to the dialog like typing.
                      d->passwordField()->SetValue("");
                      d->passwordField()->SetValue(wxString::FromUTF8(radicale.password()));
                  }),
                  ExpectMessage(wxID_OK, "No secret store"));
    EXPECT_EQ(bookNow(), mine);
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), EditSettings([&](dlgSyncSettings* d) {
                      d->userField()->SetValue("");
                      d->userField()->SetValue(wxString::FromUTF8(radicale.user()));
                  }),
                  ExpectMessage(wxID_OK, "No secret store"));
    EXPECT_EQ(bookNow(), mine);

    // Another book picked is asked about: No keeps the dialog open, Yes changes it.
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), EditSettings(pick(other)),
                  ExpectMessage(wxID_NO, "Sync it with " + wxString::FromUTF8(other), "Sync Settings"));
    // After No, accept() returns false and the dialog ends as cancelled. That is why no notice
    // about the secret store is expected in this case, while after Yes it is.
    EXPECT_EQ(bookNow(), mine);
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), EditSettings(pick(other)),
                  ExpectMessage(wxID_YES, "Sync it with " + wxString::FromUTF8(other), "Sync Settings"),
                  ExpectMessage(wxID_OK, "No secret store"));
    EXPECT_EQ(bookNow(), other);
}

TEST_F(SyncWindow, ARefusedLogInAsksAgainOncePerSyncNowAndKeepsOnlyAPasswordThatWorked)
{
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    setAccount(file, radicale.base(), radicale.book(), false, "wrong");
    // The same server, user and book as saved above, used to look up the password that is kept for
    // them.
    const SyncAccount account{radicale.base(), radicale.user(), radicale.book(), {}, false};
    auto kept = [&] {
        std::string password;
        wxString error;
        EXPECT_TRUE(lookupPassword(account, password, error)) << error;
        return password;
    };
    start({file});

    // One prompt and then the report: a second prompt in the same sync would be an unexpected
    // dialog and fail. The refused answer must not replace the password kept before.
    wxTEST_DIALOG(command(ID_SYNC_NOW), AnswerPassword("also wrong"),
                  ExpectMessage(wxID_OK, "refused the log-in", "Sync Now"));
    EXPECT_EQ(kept(), "wrong");
    wxTEST_DIALOG(command(ID_SYNC_NOW), AnswerPassword(radicale.password()),
                  ExpectMessage(wxID_OK, "The sync is done", "Sync Now"));
    EXPECT_EQ(kept(), radicale.password());
    // No prompt is listed, so this passes only if the password that worked was kept and used.
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync is done", "Sync Now"));
}

TEST_F(SyncWindow, ACountPastTheEndShowsAsTheEndOfTheGauge)
{
    start();
    WorkerProgress progress;
    // -1 is below anything a gauge shows, so it remains if no gauge was ever seen.
    int shown = -1;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge")))
            shown = std::max(shown, gauge->GetValue());
    });
    timer.Start(5);
    // What a resumed sync does: more steps than it counted at the start.
    runOffThread(
        [&] {
            progress.begin("x");
            progress.setProgress(130);
            // Holds the worker long enough for the window to appear and for the 5 ms timer to read
            // it.
            wxMilliSleep(300);
        },
        &progress, frame, "Syncing");
    timer.Stop();
    EXPECT_EQ(shown, 100);
}

// The progress window's title follows what the work says it is doing.
TEST_F(SyncWindow, TheProgressWindowSaysWhatTheWorkIsDoing)
{
    start();
    WorkerProgress progress;
    // A set, since the timer meets the same title many times. The comparison at the end is exact,
    // so any third title fails too.
    std::set<wxString> titles;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* dialog = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog")))
            titles.insert(dialog->GetTitle());
    });
    timer.Start(5);
    runOffThread(
        [&] {
            // The text given to begin() is not expected as a title: "Syncing" has to stay until
            // say() is called. The pauses on both sides of say() let the timer see each title.
            progress.begin("x");
            wxMilliSleep(150);
            progress.say("Sending 152 of 1,500 contacts...");
            wxMilliSleep(300);
        },
        &progress, frame, "Syncing");
    timer.Stop();
    EXPECT_EQ(titles, (std::set<wxString>{"Syncing", "Sending 152 of 1,500 contacts..."}));
}

TEST_F(SyncWindow, StopEscapeAndClosingTheProgressWindowEndASyncThatWaitsForTheServer)
{
    // The 20 seconds are twice the 10 that a stop may take below. A sync that ignored the stop and
    // ended only with the server would be too late to pass.
    SilentServer silent(20);
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    // No request is answered, so neither the path nor the password is ever checked.
    setAccount(file, silent.base(), silent.base() + "ana/contacts/", false);
    start({file});
    const std::function<void(dlgProgress*)> ways[] = {
        [](dlgProgress* d) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(d->stopButton());
            d->stopButton()->GetEventHandler()->ProcessEvent(click);
        },
        [](dlgProgress* d) {
            // wxEVT_CHAR_HOOK is the event in which a dialog sees Escape before its controls do.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            d->GetEventHandler()->ProcessEvent(escape);
        },
        [](dlgProgress* d) { d->Close(); },
    };
    for (const auto& way : ways) {
        // The window shows while the first request waits, and its Stop is there to press.
        bool stopped = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* progress = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"));
            if (progress && progress->IsShown() && progress->stopButton()->IsEnabled() && !stopped) {
                // Set before the window is told to stop, because that may run events and let the
                // timer fire again inside this callback.
                stopped = true;
                way(progress);
            }
        });
        timer.Start(50);
        const wxLongLong started = wxGetLocalTimeMillis();
        wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync was stopped", "Sync Now"));
        timer.Stop();
        EXPECT_TRUE(stopped) << "no progress window";
        EXPECT_LT(wxGetLocalTimeMillis() - started, 10000);
        // Checked in every round, as the next one sends its command to the same frame.
        EXPECT_TRUE(frame->IsEnabled());
    }
}

TEST_F(SyncWindow, TestInSyncSettingsCanBeCancelled)
{
    SilentServer silent(20);
    start();
    dlgSyncSettings dialog(frame, SyncAccount(), std::string());
    dialog.serverField()->ChangeValue(wxString::FromUTF8(silent.base()));
    dialog.userField()->ChangeValue("ana");
    // Shown without a modal loop, so that test() can be called directly below while the buttons
    // still take events.
    dialog.Show();
    auto* cancel = dialog.FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    bool pressed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Cancel is pressed only while the worker runs; before that it would close the dialog
        // instead of stopping a test.
        if (offThreadWorkRunning() && cancel->IsEnabled() && !pressed) {
            EXPECT_FALSE(dialog.serverField()->IsEnabled()) << "the fields hold still while the test runs";
            pressed = true;
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
    });
    timer.Start(50);
    const wxLongLong started = wxGetLocalTimeMillis();
    EXPECT_FALSE(dialog.test());
    timer.Stop();
    EXPECT_TRUE(pressed) << "Cancel was greyed out during the test";
    // A stop by the user has its own outcome and is not reported as a server that could not be
    // reached.
    EXPECT_EQ(dialog.lastFailure(), DavFailure::Stopped);
    EXPECT_LT(wxGetLocalTimeMillis() - started, 10000);
    EXPECT_TRUE(dialog.serverField()->IsEnabled());
}

TEST_F(SyncWindow, AStateThatCannotBeWrittenIsSaidAndARemovalStillTravels)
{
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(3));
    setAccount(file, radicale.base(), radicale.book(), false);
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "On the server: 3 added", "Sync Now"));

    // The state's place taken by a folder: no write there succeeds, also as root.
    const std::string state(syncStatePath(wxString::FromUTF8(file)).utf8_str());
    // Succeeds only if the first sync has written a state, which makes this a check as well as a
    // clearing of the place.
    ASSERT_EQ(std::remove(state.c_str()), 0);
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    // A file inside keeps the folder from being removed as an empty one to make room for the
    // state.
    writeFile(state + "/in-the-way", "x");
    People.records[static_cast<size_t>(indexOf("Name00001"))]->setText(Person::Fname, "");
    People_defrag();
    history().markChanged();
    // Saving reports the state's path although the contacts themselves are written; the message is
    // about the second file.
    wxTEST_DIALOG(command(wxID_SAVE), ExpectMessage(wxID_OK, "could not be written to " + wxString::FromUTF8(state)));
    EXPECT_FALSE(app->modified) << "the contacts themselves were saved";
    wxTEST_DIALOG(
        command(ID_SYNC_NOW),
        ExpectMessage(wxID_OK, "The sync state could not be written to " + wxString::FromUTF8(state), "Sync Now"));
    EXPECT_TRUE(syncStatus().StartsWith("Sync failed")) << syncStatus();

    // Once it can be written again, the removal has gone up and stays.
    ASSERT_EQ(std::system(("rm -rf '" + state + "'").c_str()), 0);
    // All counts are zero because the removal reached the server during the sync that could not
    // write its state. Had the missing state brought the contact back, one would be added on
    // either side.
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK,
                                                      "Here: 0 added, 0 changed, 0 removed.\n"
                                                      "On the server: 0 added, 0 changed, 0 removed.",
                                                      "Sync Now"));
    EXPECT_EQ(People_size(), 2);
    EXPECT_EQ(serverCards().size(), 2u);
}

TEST_F(SyncWindow, AKeyringNotUnlockedKeepsThePasswordForTheRunAndIsAskedAtTheNextSettings)
{
    int asked = 0;
    // Takes the place of the real call to the keyring: it counts the requests and always answers
    // that the keyring was not unlocked.
    setSecretStoreCall([&](const SyncAccount&, const std::string&, wxString& error) {
        ++asked;
        error = "the prompt was dismissed";
        return SecretKept::NotUnlocked;
    });
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "keyring was not unlocked"));
    EXPECT_EQ(asked, 1);
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync is done", "Sync Now"));
    EXPECT_EQ(asked, 1) << "a sync does not ask the keyring again";
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "keyring was not unlocked"));
    EXPECT_EQ(asked, 2);
    setSecretStoreCall(nullptr);
}

TEST_F(SyncWindow, SyncsOnItsOwnAndTellsOnlyTheStatusBar)
{
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    setAccount(file, radicale.base(), radicale.book(), true);
    start();
    // The interval is a setting of a running app, so the app is first started without a file; the
    // restart then opens the file with the interval in force.
    app->settings().syncInterval(2);
    restart({file});
    const wxRegEx synced("^Synced [0-2][0-9]:[0-5][0-9]$");

    // When the file is opened.
    ASSERT_TRUE(waitFor([&] { return synced.Matches(syncStatus()); }, 10000)) << syncStatus();
    EXPECT_EQ(serverCards().size(), 2u);

    // A card added on the server, as a web address book adds it.
    auto addThere = [&](const std::string& first) {
        // The name serves as file name, UID and first name. In N the family name comes first, so
        // "Web;Dana" gives the first name that indexOf() looks for.
        ASSERT_LT(http("PUT", radicale.book() + first + ".vcf",
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + first + "\r\nN:Web;" + first + ";;;\r\nFN:" + first +
                           " Web\r\nEND:VCARD\r\n",
                       {"Content-Type: text/vcard"})
                      .status,
                  300);
    };

    // At the interval: a card added on the server arrives.
    addThere("Dana");
    ASSERT_TRUE(waitFor([&] { return indexOf("Dana") >= 0; }, 10000));
    EXPECT_FALSE(app->modified);

    // Not while a dialog is open; once it is closed, the next card arrives.
    addThere("Finn");
    {
        wxDialog open(frame, wxID_ANY, "Open");
        open.Show();
        // A waitFor() that should fail uses up its whole time, which gives an unwanted sync the
        // chance to show itself.
        EXPECT_FALSE(waitFor([&] { return indexOf("Finn") >= 0; }, 3000));
    }
    ASSERT_TRUE(waitFor([&] { return indexOf("Finn") >= 0; }, 10000));

    // Not while there are changes to save; after the save, they go up.
    People_add();
    People_setFname("Eve", People_size() - 1);
    history().markChanged();
    // The server holds the file's two contacts, Dana and Finn, so a fifth card can only be Eve
    // going up before the save.
    EXPECT_FALSE(waitFor([&] { return serverCards().size() > 4; }, 3000));
    command(wxID_SAVE);
    EXPECT_TRUE(waitFor([&] { return serverCards().size() == 5; }, 10000));

    // A failure shows in the status bar, in no box of its own; a click there tells the rest.
    radicale.stop();
    ASSERT_TRUE(waitFor([&] { return syncStatus().StartsWith("Sync failed"); }, 10000)) << syncStatus();
    wxRect field;
    ASSERT_TRUE(frame->GetStatusBar()->GetFieldRect(2, field));
    wxMouseEvent click(wxEVT_LEFT_UP);
    // A point just inside the left edge of field 2 and halfway down, so that the handler, which is
    // given only a position, finds the sync's field.
    click.SetPosition(wxPoint(field.x + 4, field.y + field.height / 2));
    click.SetEventObject(frame->GetStatusBar());
    wxTEST_DIALOG(frame->GetStatusBar()->GetEventHandler()->ProcessEvent(click),
                  ExpectMessage(wxID_OK, "The sync failed", "Sync Now"));

    // A new list has no sync to tell of.
    command(wxID_NEW);
    // The text of the failed sync belongs to the old file and has to go with it.
    EXPECT_TRUE(waitFor([&] { return syncStatus().empty(); }, 2000)) << syncStatus();
}

TEST_F(SyncWindow, SyncAutomaticallyIsOnForANewAccountAndOffWhenUnticked)
{
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    start({file});
    bool ticked = false;
    // Works through references to the test's own server and flag: OnInvoked() is const, but it may
    // still write through the reference, and the test can read the result afterwards.
    class Untick : public wxExpectModalBase<dlgSyncSettings, Untick> {
    public:
        Untick(const TestServer& s, bool& ticked) : s_(s), ticked_(ticked) {}

    protected:
        int OnInvoked(dlgSyncSettings* dialog) const override
        {
            // Read before anything is filled in, so this is the value that a new account starts
            // with.
            ticked_ = dialog->automaticBox()->GetValue();
            dialog->serverField()->ChangeValue(wxString::FromUTF8(s_.base()));
            dialog->userField()->ChangeValue(wxString::FromUTF8(s_.user()));
            dialog->passwordField()->ChangeValue(wxString::FromUTF8(s_.password()));
            dialog->automaticBox()->SetValue(false);
            // Test is not pressed here, so accept() has to find the book from the base address
            // itself.
            return dialog->accept() ? wxID_OK : wxID_CANCEL;
        }

    private:
        const TestServer& s_;
        bool& ticked_;
    };
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), Untick(radicale, ticked), ExpectMessage(wxID_OK, "No secret store"));
    EXPECT_TRUE(ticked);
    SyncAccount account;
    bool missing = false;
    wxString error;
    ASSERT_TRUE(loadSyncAccount(syncAccountPath(wxString::FromUTF8(file)), account, missing, error)) << error;
    EXPECT_FALSE(account.automatic);
    // Waits the full 2.5 seconds, since nothing may appear in the sync's field when automatic sync
    // is off.
    EXPECT_FALSE(waitFor([&] { return !syncStatus().empty(); }, 2500)) << syncStatus();
}

TEST_F(SyncWindow, AnAutomaticSyncLeavesAFileThatAnotherProgramChangedAndAsksNothing)
{
    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    setAccount(file, radicale.base(), radicale.book(), true);
    start();
    app->settings().syncInterval(1);
    restart({file});
    // A first sync has to succeed, so that the change below comes to a file that the app already
    // knows.
    ASSERT_TRUE(waitFor([&] { return syncStatus().StartsWith("Synced"); }, 10000)) << syncStatus();

    // Five contacts against the two in memory, so a mix of the two in either direction would show
    // in the checks at the end.
    const std::string theirs = contactsFile(5);
    writeFile(file, theirs);
    // "Not synced: the file was changed by another program.", as far as the bar has room.
    ASSERT_TRUE(waitFor([&] { return syncStatus().StartsWith("Not synced: the"); }, 10000)) << syncStatus();
    EXPECT_EQ(readFile(file), theirs);
    EXPECT_EQ(People_size(), 2);
}

TEST_F(SyncWindow, AutomaticTurnsNeverStackAndSavesInARowMakeOne)
{
    start();
    // The callback counts its starts in turns and how many calls are open at once in inside;
    // deepest keeps the largest such number. A turn takes about lasts milliseconds.
    int turns = 0, inside = 0, deepest = 0, lasts = 1200;
    AutoSync automatic([&] {
        ++turns;
        // A turn started from within another would raise inside to 2, and deepest would keep that
        // after both had ended.
        deepest = std::max(deepest, ++inside);
        // A sync serves events while it waits for the server: timers fire meanwhile.
        waitFor([] { return false; }, lasts);
        --inside;
        return AutoSync::Turn::Done;
    });
    // The interval passes during the turn that opening started.
    automatic.opened(1);
    // Waiting for inside to be 0 makes sure the turn is over before deepest is judged.
    ASSERT_TRUE(waitFor([&] { return turns >= 1 && inside == 0; }, 5000));
    EXPECT_EQ(deepest, 1);

    // Ends the short interval, and the next opening uses a long one, so from here on turns come
    // from opening and saving alone and can be counted exactly.
    automatic.stop();
    lasts = 0;
    automatic.opened(3600);
    ASSERT_TRUE(waitFor([&] { return turns == 2; }, 5000)) << turns;
    for (int i = 0; i < 3; ++i)
        automatic.saved();
    // Three saves in a row lead to one turn, the third in all, once the delay after a save has
    // passed; 2 seconds are allowed on top. The last check then waits another second for a turn
    // too many.
    EXPECT_TRUE(waitFor([&] { return turns == 3; }, AutoSync::saveDelayMs + 2000)) << turns;
    EXPECT_FALSE(waitFor([&] { return turns > 3; }, 1000)) << turns;
}

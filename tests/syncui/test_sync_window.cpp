// Sync Settings and Sync Now in the window, against a real Radicale started
// on 127.0.0.1 (see sync/servers.h).
#include "Person.h"
#include "dlgProgress.h"
#include "dlgSyncSettings.h"
#include "history.h"
#include "ids.h"
#include "servers.h"
#include "syncwork.h"
#include "ui_fixture.h"
#include "vcardio.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>

namespace {

class SyncWindow : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // No secret store: the password is kept in memory, as on a desktop without one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        std::string why;
        ASSERT_TRUE(radicale.start(why)) << why;
    }

    // The cards on the server, by href.
    std::map<std::string, std::string> serverCards()
    {
        CardDavClient client(radicale.user(), radicale.password());
        DavError error;
        std::vector<CardRef> refs;
        std::vector<RemoteCard> cards;
        EXPECT_TRUE(client.open(radicale.book(), error)) << error.message;
        EXPECT_TRUE(client.list(refs, error)) << error.message;
        std::vector<std::string> hrefs;
        for (const CardRef& r : refs)
            hrefs.push_back(r.href);
        EXPECT_TRUE(client.fetch(hrefs, cards, error)) << error.message;
        std::map<std::string, std::string> out;
        for (RemoteCard& c : cards)
            out[c.href] = c.text;
        return out;
    }

    int indexOf(const std::string& first)
    {
        for (size_t i = 0; i < People.records.size(); ++i)
            if (People.records[i]->text(Person::Fname) == first)
                return static_cast<int>(i);
        return -1;
    }

    TestServer radicale{ServerKind::Radicale};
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
        dialog->serverField()->ChangeValue(wxString::FromUTF8(server_));
        dialog->userField()->ChangeValue(wxString::FromUTF8(user_));
        dialog->passwordField()->ChangeValue(wxString::FromUTF8(password_));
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
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + " " + c.password);
        dlgSyncSettings dialog(frame, SyncAccount(), std::string());
        dialog.serverField()->ChangeValue(wxString::FromUTF8(c.server));
        dialog.userField()->ChangeValue(wxString::FromUTF8(radicale.user()));
        dialog.passwordField()->ChangeValue(wxString::FromUTF8(c.password));
        EXPECT_EQ(dialog.test(), c.failure == DavFailure::None);
        EXPECT_EQ(dialog.lastFailure(), c.failure);
        EXPECT_NE(dialog.statusText().Find(c.says), wxNOT_FOUND) << dialog.statusText();
        // Discovery from the base address finds the book itself, and only a found book is kept.
        EXPECT_EQ(dialog.account().book, c.failure == DavFailure::None ? radicale.book() : "");
        EXPECT_EQ(dialog.bookChoice()->GetCount(), c.failure == DavFailure::None ? 1u : 0u);
    }
}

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
    ASSERT_LT(http("PUT", radicale.base() + href.substr(1), phone, {"Content-Type: text/vcard"}).status, 300);

    const std::string file = testFile("book.dvn");
    writeFile(file, contactsFile(2));
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "No secret store"));

    // The window serves its events while the sync waits for the server.
    int servedDuringSync = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { servedDuringSync += offThreadWorkRunning(); });
    timer.Start(2);
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK,
                                                      "Here: 1 added, 0 changed, 0 removed.\n"
                                                      "On the server: 2 added, 0 changed, 0 removed.",
                                                      "Sync Now"));
    timer.Stop();
    EXPECT_GT(servedDuringSync, 0);
    EXPECT_EQ(serverCards().size(), 3u);
    ASSERT_GE(indexOf("Cleo"), 0);
    EXPECT_FALSE(app->modified);
    EXPECT_NE(readFile(file).find("Cleo"), std::string::npos) << "saved after the sync";
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "3 Contacts");
    EXPECT_FALSE(history().CanUndo());
    // The server keeps the card in its own order of lines: that is what must stay.
    const std::string before = serverCards()[href];

    // An edit of the phone's contact here: only its cell line changes on the server.
    People_setCphone("+1 555 7777", indexOf("Cleo"));
    history().markChanged();
    wxTEST_DIALOG(command(ID_TOOL_SYNC), ExpectMessage(wxID_OK, "On the server: 0 added, 1 changed", "Sync Now"));
    std::string expected = before;
    const std::string oldLine = "TEL;TYPE=CELL:+1 555 0001\r\n";
    ASSERT_NE(expected.find(oldLine), std::string::npos) << before;
    expected.replace(expected.find(oldLine), oldLine.size(), "TEL;TYPE=CELL:+1 555 7777\r\n");
    EXPECT_EQ(serverCards()[href], expected);

    // A removal here travels; nothing else changes.
    People.records[static_cast<size_t>(indexOf("Name00001"))]->setText(Person::Fname, "");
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
    writeFile(file, contactsFile(260));
    start({file});
    wxTEST_DIALOG(command(ID_SYNC_SETTINGS), FillSettings(radicale.base(), radicale.user(), radicale.password()),
                  ExpectMessage(wxID_OK, "No secret store"));

    // Stop is pressed once the progress window shows.
    bool stopped = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* progress = dynamic_cast<dlgProgress*>(wxWindow::FindWindowByName("dialog"));
        if (progress && !stopped) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            progress->stopButton()->GetEventHandler()->ProcessEvent(click);
            stopped = true;
        }
    });
    timer.Start(20);
    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync was stopped", "Sync Now"));
    timer.Stop();
    ASSERT_TRUE(stopped) << "no progress window";
    EXPECT_LT(serverCards().size(), 260u);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(app->modified);

    wxTEST_DIALOG(command(ID_SYNC_NOW), ExpectMessage(wxID_OK, "The sync is done", "Sync Now"));
    EXPECT_EQ(serverCards().size(), 260u);
    EXPECT_EQ(People_size(), 260);
}

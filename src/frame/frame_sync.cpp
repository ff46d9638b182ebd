// File > Sync Settings and Sync Now: the open contact file synced with its
// CardDAV address book, when asked and on its own. The network part runs on
// a worker thread with the contacts copied; the copy becomes the store on
// the main thread when the sync ended, and the file is saved before and
// after with its sync state.
#include "MyList.h"
#include "Person.h"
#include "artwork.h"
#include "dlgSyncSettings.h"
#include "fileio.h"
#include "history.h"
#include "ids.h"
#include "safefile.h"
#include "secrets.h"
#include "syncengine.h"
#include "syncfile.h"
#include "syncstate.h"
#include "syncwork.h"
#include "session.h"
#include "wxWidgetsFrame.h"

#include <wx/control.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

namespace {

// The status bar's field that tells how the last sync went, left of the search box.
constexpr int syncField = 2;

// The window's side of a sync: the contacts copied off the store, the
// network away from the event loop, the copy made the store and saved.
class WindowFront : public SyncFront {
public:
    WindowFront(wxWindow* owner, MyList* list, const wxString& path, bool automatic, wxString& notes)
        : owner_(owner), list_(list), path_(path), automatic_(automatic), notes_(notes)
    {}
    ~WindowFront() override
    {
        for (Person* p : copy_)
            delete p;
    }

    bool read(std::string_view, bool, std::vector<Person*>*& records, wxString&) override
    {
        // The file was just saved from the store: the store is its contacts.
        copy_.reserve(People.records.size());
        for (const Person* p : People.records)
            copy_.push_back(new Person(*p));
        records = &copy_;
        return true;
    }

    void run(CardDavClient& client, const std::function<void()>& work) override
    {
        client.setStopFlag(progress_.stopFlag());
        // A sync of its own shows its progress only when it takes a while;
        // one the user asked for shows Stop from its first request.
        runOffThread(work, &progress_, owner_, _("Syncing the contact file"), automatic_ ? 1500 : 0);
    }

    void note(const wxString& text) override { notes_ += text + "\n"; }

    bool write(std::vector<Person*>*& records, std::string& written, wxString& error) override
    {
        // The copy becomes the store, also after a failure: it holds what was done.
        std::swap(People.records, copy_);
        records = &People.records;
        for (Person* p : copy_)
            delete p;
        copy_.clear();
        People_sort(People_getSort(), People_getAsc());
        list_->refreshItems();
        // Saved with the state beside it. The sync's changes are no steps to
        // undo: what is on the server would not follow an undo.
        Session* app = session();
        history().markChanged();
        wxString failure;
        bool saved = false;
        if (!automatic_) {
            saved = fSaveCurrent(path_);
        } else {
            // A sync of its own asks nothing: a file that another program
            // wrote meanwhile stays, and the contacts wait unsaved for the user.
            const FileIdentity now = fileIdentityOf(path_);
            if (now.exists && now != app->fileIdentity)
                failure = _("Another program changed the file meanwhile.");
            else
                saved = fSave(path_, &failure);
        }
        history().startFresh(saved);
        if (!saved) {
            error = wxString::Format(_("The synced contacts were not saved to %s."), path_);
            if (!failure.empty())
                error += "\n" + failure;
            return false;
        }
        app->dropRecoveryCopy();
        FileBytes bytes;
        bool missing = false;
        if (!readFileUntilNul(path_, bytes, error, missing)) {
            error = path_ + ": " + error;
            return false;
        }
        written = std::string(bytes.view());
        return true;
    }

private:
    wxWindow* owner_;
    MyList* list_;
    wxString path_;
    bool automatic_;
    wxString& notes_; // said with the summary
    WorkerProgress progress_;
    std::vector<Person*> copy_;
};

// Whether the log-in was taken: the password is then worth keeping.
bool loginWorked(const SyncOutcome& outcome)
{
    const DavFailure kind = outcome.summary.error.kind;
    return outcome.ran && (outcome.summary.ok || (kind != DavFailure::LoginRefused && kind != DavFailure::NoServer &&
                                                  kind != DavFailure::Certificate && kind != DavFailure::BadAddress &&
                                                  kind != DavFailure::Stopped));
}

// Whether a window other than the main one is open: a dialog holds the user.
bool dialogOpen(const wxWindow* frame)
{
    for (const wxWindow* w : wxTopLevelWindows)
        if (w != frame && w->IsShown())
            return true;
    return false;
}

} // namespace

void Mainwnd::addSyncCommands()
{
    // After Export in the File menu, and after Save on the tool bar.
    size_t at = 0;
    menuFile->FindChildItem(ID_EXPORT, &at);
    menuFile->InsertSeparator(++at);
    menuFile->Insert(++at, ID_SYNC_SETTINGS, _("S&ync Settings..."));
    auto* now = new wxMenuItem(menuFile, ID_SYNC_NOW, _("Syn&c Now\tCtrl+Shift+S"));
    now->SetBitmap(loadBundle("mSync"));
    menuFile->Insert(++at, now);
    const int save = toolBar->GetToolPos(ID_TOOL_SAVE);
    toolBar->InsertTool(static_cast<size_t>(save + 1), ID_TOOL_SYNC, now->GetItemLabelText(), loadBundle("tSync"),
                        wxNullBitmap, wxITEM_NORMAL, _("Sync with the server"));
    toolBar->Realize();
    Bind(wxEVT_MENU, &Mainwnd::OnSyncSettings, this, ID_SYNC_SETTINGS);
    Bind(wxEVT_MENU, &Mainwnd::OnSyncNow, this, ID_SYNC_NOW);
    Bind(wxEVT_MENU, &Mainwnd::OnSyncNow, this, ID_TOOL_SYNC);

    autoSync = std::make_unique<AutoSync>([this] { return autoSyncTurn(); });
    // After the command that opened or saved is done, when the current file is known.
    app->syncFile->setListener([this](bool opened) { CallAfter([this, opened] { followSyncFile(opened); }); });
    // The search box moves after the bar took its new size; the status follows.
    statusBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        CallAfter([this] { showSyncStatus(syncStatus, wxString()); });
        event.Skip();
    });
    // A click on the sync's status shows what the last sync did.
    statusBar->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        wxRect field;
        if (!syncSummary.empty() && statusBar->GetFieldRect(syncField, field) && field.Contains(event.GetPosition()) &&
            event.GetPosition().x < searchLabel->GetPosition().x)
            wxMessageBox(syncSummary, _("Sync Now"), wxOK | wxICON_INFORMATION, this);
        event.Skip();
    });
}

void Mainwnd::followSyncFile(bool opened)
{
    SyncAccount account;
    bool missing = false;
    wxString error;
    const wxString path = app->currentFile;
    if (opened || path != syncedFile) {
        // What the status bar said was of another file, or of the account before.
        syncSummary.clear();
        showSyncStatus(wxString(), wxString());
    }
    if (path.empty() || !loadSyncAccount(syncAccountPath(path), account, missing, error) || !account.automatic) {
        autoSync->stop();
        syncedFile.clear();
        return;
    }
    if (opened || path != syncedFile) {
        syncedFile = path;
        autoSync->opened(app->settings().syncInterval());
    } else {
        autoSync->saved();
    }
}

AutoSync::Turn Mainwnd::autoSyncTurn()
{
    // Never over the user's work: a dialog open, an edit under way, a
    // loop's progress window, changes not saved yet (their save brings a
    // sync), or a sync already running.
    if (syncing || !IsShown() || !IsEnabled() || dialogOpen(this) || history().modified() || list->GetEditControl())
        return AutoSync::Turn::Busy;
    if (app->currentFile != syncedFile || syncedFile.empty())
        return AutoSync::Turn::Done;
    const FileIdentity now = fileIdentityOf(syncedFile);
    if (now.exists && now != app->fileIdentity) {
        // Another program wrote the file: the user decides, at the next save or Sync Now.
        showSyncStatus(_("Not synced: the file was changed by another program."), wxString());
        return AutoSync::Turn::Done;
    }
    syncCurrentFile(true);
    return AutoSync::Turn::Done;
}

void Mainwnd::showSyncStatus(const wxString& text, const wxString& summary)
{
    syncStatus = text;
    if (!summary.empty())
        syncSummary = summary;
    // The field runs under the search box: the text ends short of its label.
    wxRect field;
    if (!statusBar->GetFieldRect(syncField, field))
        return;
    wxClientDC dc(statusBar);
    dc.SetFont(statusBar->GetFont());
    const int room = searchLabel->GetPosition().x - field.x - 12;
    statusBar->SetStatusText(room > 0 ? wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room) : wxString(), syncField);
}

bool Mainwnd::editSyncAccount()
{
    // The account belongs to the contact file: it needs a name first.
    if (app->currentFile.empty() && !saveNow())
        return false;
    const wxString path = app->currentFile;
    SyncAccount account;
    bool missing = false;
    wxString error;
    if (!loadSyncAccount(syncAccountPath(path), account, missing, error) && !missing)
        wxMessageBox(error, "Dorvane", wxOK | wxICON_WARNING, this);
    std::string password;
    if (!account.book.empty())
        lookupPassword(account, password, error);

    dlgSyncSettings dialog(this, account, password);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const SyncAccount chosen = dialog.account();
    if (!account.book.empty() && (account.book != chosen.book || account.user != chosen.user))
        forgetPassword(account);
    if (!saveSyncAccount(syncAccountPath(path), chosen, error)) {
        wxMessageBox(syncAccountPath(path) + ":\n" + error, "Dorvane", wxOK | wxICON_ERROR, this);
        return false;
    }
    switch (storePassword(chosen, dialog.password(), error)) {
    case SecretKept::Stored:
        break;
    case SecretKept::NoStore:
        wxMessageBox(_("No secret store runs on this desktop: the password is kept until Dorvane ends, and asked "
                       "for again after that."),
                     "Dorvane", wxOK | wxICON_INFORMATION, this);
        break;
    case SecretKept::NotUnlocked:
        // Asked again at the next Sync Settings, not at every sync meanwhile.
        wxMessageBox(_("The keyring was not unlocked: the password is kept until Dorvane ends, and the keyring is "
                       "asked again at the next Sync Settings."),
                     "Dorvane", wxOK | wxICON_INFORMATION, this);
        break;
    }
    followSyncFile(true);
    return true;
}

void Mainwnd::OnSyncSettings(wxCommandEvent&) { editSyncAccount(); }

void Mainwnd::OnSyncNow(wxCommandEvent&) { syncCurrentFile(false); }

void Mainwnd::syncCurrentFile(bool automatic)
{
    if (syncing)
        return;
    // The file and its state agree before the sync: what the user removed
    // here since the last sync is known as removed.
    if (!automatic && (app->currentFile.empty() || history().modified() || !wxFileName::FileExists(app->currentFile))) {
        if (!saveNow())
            return;
    }
    const wxString path = app->currentFile;
    SyncAccount account;
    bool missing = false;
    wxString error;
    if (!loadSyncAccount(syncAccountPath(path), account, missing, error)) {
        if (automatic)
            return;
        if (!missing) {
            wxMessageBox(error, "Dorvane", wxOK | wxICON_ERROR, this);
            return;
        }
        if (!editSyncAccount() || !loadSyncAccount(syncAccountPath(path), account, missing, error))
            return;
    }
    auto askPassword = [&](std::string& password) {
        wxPasswordEntryDialog ask(this,
                                  wxString::Format(_("The password of %s at %s:"), wxString::FromUTF8(account.user),
                                                   wxString::FromUTF8(account.server)),
                                  _("Sync Now"));
        if (ask.ShowModal() != wxID_OK)
            return false;
        password = ask.GetValue().utf8_str();
        return true;
    };
    std::string password;
    bool typed = false;
    if (!lookupPassword(account, password, error)) {
        if (automatic) {
            showSyncStatus(_("Not synced: the password is needed; press Sync Now."), wxString());
            return;
        }
        if (!askPassword(password))
            return;
        typed = true;
    }

    syncing = true;
    showSyncStatus(_("Syncing..."), wxString());
    SyncOutcome outcome;
    wxString notes;
    bool uploading = false;
    for (int attempt = 0;; ++attempt) {
        notes.clear();
        WindowFront front(this, list, path, automatic, notes);
        outcome = app->syncFile->sync(path, account, password, front);
        // A book found emptied changed nothing: its contacts go up again
        // only when the user says so.
        if (!automatic && !uploading && outcome.summary.error.kind == DavFailure::BookEmptied &&
            wxMessageBox(wxString::FromUTF8(outcome.summary.error.message) + "\n\n" +
                             _("Upload the contacts of this file to the address book again?"),
                         _("Sync Now"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES) {
            uploading = true;
            app->syncFile->setUploadAgain(true);
            continue;
        }
        // A refused log-in asks once per Sync Now; the password that was
        // refused is not kept for the next one.
        if (automatic || attempt > 0 || outcome.summary.error.kind != DavFailure::LoginRefused ||
            !askPassword(password))
            break;
        typed = true;
    }
    app->syncFile->setUploadAgain(false);
    syncing = false;
    // Only a password that worked replaces the one kept.
    if (typed && loginWorked(outcome))
        storePassword(account, password, error);
    showStatus();

    wxString text = notes + (outcome.ran ? syncSummaryText(outcome.summary) : wxString());
    for (const wxString& problem : {outcome.fileError, outcome.stateError})
        if (!problem.empty())
            text += (text.empty() ? "" : "\n") + problem;
    if (outcome.ok())
        showSyncStatus(wxString::Format(_("Synced %s"), wxDateTime::Now().Format("%H:%M")), text);
    else if (outcome.summary.stopped)
        showSyncStatus(_("The sync was stopped."), text);
    else {
        // The status bar holds one line; a click there shows the rest.
        const wxString why = !outcome.stateError.empty()  ? outcome.stateError
                             : !outcome.fileError.empty() ? outcome.fileError
                                                          : wxString::FromUTF8(outcome.summary.error.message);
        showSyncStatus(wxString::Format(_("Sync failed: %s"), why.BeforeFirst('\n')), text);
    }
    // A sync of its own never shows a box: the status bar tells, and a click there.
    if (!automatic)
        wxMessageBox(text, _("Sync Now"),
                     wxOK | (outcome.ok() && outcome.summary.conflicts.empty() ? wxICON_INFORMATION : wxICON_WARNING),
                     this);
}

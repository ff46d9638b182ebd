// File > Sync Settings and Sync Now: the open contact file synced with its
// CardDAV address book. The network part runs on a worker thread with the
// contacts copied; the copy becomes the store on the main thread when the
// sync ended, and the file is saved before and after with its sync state.
#include "MyList.h"
#include "Person.h"
#include "artwork.h"
#include "dlgSyncSettings.h"
#include "fileio.h"
#include "history.h"
#include "ids.h"
#include "secrets.h"
#include "syncengine.h"
#include "syncfile.h"
#include "syncstate.h"
#include "syncwork.h"
#include "session.h"
#include "wxWidgetsFrame.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

void Mainwnd::addSyncCommands()
{
    // After Export in the File menu, and after Save on the tool bar.
    size_t at = 0;
    menuFile->FindChildItem(ID_EXPORT, &at);
    menuFile->InsertSeparator(++at);
    menuFile->Insert(++at, ID_SYNC_SETTINGS, _("Sync Settings..."));
    auto* now = new wxMenuItem(menuFile, ID_SYNC_NOW, _("Sync Now\tCtrl+Shift+S"));
    now->SetBitmap(loadBitmap("mSync"));
    menuFile->Insert(++at, now);
    const int save = toolBar->GetToolPos(ID_TOOL_SAVE);
    toolBar->InsertTool(static_cast<size_t>(save + 1), ID_TOOL_SYNC, wxString(), loadBitmap("tSync"), wxNullBitmap,
                        wxITEM_NORMAL, _("Sync with the server"));
    toolBar->Realize();
    Bind(wxEVT_MENU, &Mainwnd::OnSyncSettings, this, ID_SYNC_SETTINGS);
    Bind(wxEVT_MENU, &Mainwnd::OnSyncNow, this, ID_SYNC_NOW);
    Bind(wxEVT_MENU, &Mainwnd::OnSyncNow, this, ID_TOOL_SYNC);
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
        wxMessageBox(error, "Dorvane", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (!storePassword(chosen, dialog.password(), error))
        wxMessageBox(_("No secret store runs on this desktop: the password is kept until Dorvane ends, and asked "
                       "for again after that."),
                     "Dorvane", wxOK | wxICON_INFORMATION, this);
    return true;
}

void Mainwnd::OnSyncSettings(wxCommandEvent&) { editSyncAccount(); }

void Mainwnd::OnSyncNow(wxCommandEvent&)
{
    // The file and its state agree before the sync: what the user removed
    // here since the last sync is known as removed.
    if (app->currentFile.empty() || history().modified() || !wxFileName::FileExists(app->currentFile)) {
        if (!saveNow())
            return;
    }
    const wxString path = app->currentFile;
    SyncAccount account;
    bool missing = false;
    wxString error;
    if (!loadSyncAccount(syncAccountPath(path), account, missing, error)) {
        if (!missing) {
            wxMessageBox(error, "Dorvane", wxOK | wxICON_ERROR, this);
            return;
        }
        if (!editSyncAccount() || !loadSyncAccount(syncAccountPath(path), account, missing, error))
            return;
    }
    std::string password;
    if (!lookupPassword(account, password, error)) {
        wxPasswordEntryDialog ask(this,
                                  wxString::Format(_("The password of %s at %s:"), wxString::FromUTF8(account.user),
                                                   wxString::FromUTF8(account.server)),
                                  _("Sync Now"));
        if (ask.ShowModal() != wxID_OK)
            return;
        password = ask.GetValue().utf8_str();
        storePassword(account, password, error); // in memory at least, for this run
    }

    // The sync works on a copy of the contacts away from the window.
    std::vector<Person*> copy;
    copy.reserve(People.records.size());
    for (const Person* p : People.records)
        copy.push_back(new Person(*p));
    SyncSession* session = syncFileSession(path, account.book, copy, error);
    if (!session) {
        for (Person* p : copy)
            delete p;
        wxMessageBox(path + ":\n" + error, "Dorvane", wxOK | wxICON_ERROR, this);
        return;
    }
    statusBar->SetStatusText(_("Syncing..."), 1);
    SyncSummary summary;
    WorkerProgress progress;
    {
        CardDavClient client(account.user, password);
        client.setStopFlag(progress.stopFlag());
        runOffThread([&] { summary = session->run(client, &progress); }, &progress, this);
    }

    // The copy becomes the store, also after a failure: it holds what was done.
    std::swap(People.records, copy);
    session->rebind(People.records);
    for (Person* p : copy)
        delete p;
    if (summary.storeChanged())
        People_sort(People_getSort(), People_getAsc());
    list->refreshItems();
    // Saved with the state beside it. The sync's changes are no steps to
    // undo: what is on the server would not follow an undo.
    history().markChanged();
    const bool saved = fSaveCurrent(path);
    history().startFresh(saved);
    if (saved)
        app->dropRecoveryCopy();
    showStatus();
    wxMessageBox(syncSummaryText(summary), _("Sync Now"),
                 wxOK | (summary.ok && summary.conflicts.empty() ? wxICON_INFORMATION : wxICON_WARNING), this);
}

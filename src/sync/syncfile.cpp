#include "syncfile.h"

#include "carddav.h"
#include "safefile.h"

#include <wx/filename.h>
#include <wx/translation.h>

wxString stateWriteError(const wxString& path, const wxString& reason)
{
    return wxString::Format(_("The sync state could not be written to %s: %s"), path, reason);
}

SyncFile::SyncFile() = default;
SyncFile::~SyncFile() = default;

void SyncFile::track(const wxString& path, std::vector<Person*>& records)
{
    session_.reset();
    path_.clear();
    stateUnwritten_ = false;
    const wxString statePath = syncStatePath(path);
    if (!wxFileName::FileExists(statePath))
        return;
    wxString error;
    state_ = SyncState();
    if (!loadSyncState(statePath, state_, error))
        return; // the next sync starts again from the contents
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(path, bytes, error, missing))
        return;
    path_ = path;
    statePath_ = statePath;
    session_ = std::make_unique<SyncSession>(state_, bytes.view(), records);
}

void SyncFile::opened(const wxString& path, std::vector<Person*>& records)
{
    track(path, records);
    if (listener_)
        listener_(true);
}

void SyncFile::closed()
{
    session_.reset();
    path_.clear();
    stateUnwritten_ = false;
    if (listener_)
        listener_(true);
}

bool SyncFile::saved(const wxString& path, std::vector<Person*>& records, wxString& error)
{
    if (syncing_)
        return true;
    if (listener_)
        listener_(false);
    if (!session_ || path_ != path) {
        // Saved under another name: that file's own state, if any, from now on.
        track(path, records);
        return true;
    }
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(path, bytes, error, missing)) {
        error = path + ": " + error;
        return false;
    }
    session_->noteSaved(bytes.view());
    wxString reason;
    stateUnwritten_ = !saveSyncState(statePath_, state_, reason);
    if (stateUnwritten_)
        error = stateWriteError(statePath_, reason);
    return !stateUnwritten_;
}

SyncOutcome SyncFile::sync(const wxString& path, const SyncAccount& account, const std::string& password,
                           SyncFront& front, ProgressView* progress)
{
    SyncOutcome out;
    // The state on disk, unless the last write of it failed: then the one
    // here holds what it lacks (a removal saved since, above all).
    if (!(session_ && path_ == path && stateUnwritten_)) {
        wxString error;
        state_ = SyncState();
        if (!loadSyncState(syncStatePath(path), state_, error)) {
            // Nothing is removed on either side without the state: the sync
            // starts again, matching contacts by content.
            front.note(error + " " + _("The contacts are matched by their content this time."));
            state_ = SyncState();
        }
    }
    session_.reset();
    path_ = path;
    statePath_ = syncStatePath(path);
    if (state_.book != account.book) {
        state_ = SyncState();
        state_.book = account.book;
    }

    FileBytes bytes;
    bool missing = false;
    wxString error;
    if (!readFileUntilNul(path, bytes, error, missing) && !missing) {
        out.fileError = path + ": " + error;
        return out;
    }
    const std::string_view before = missing ? std::string_view() : bytes.view();
    std::vector<Person*>* records = nullptr;
    if (!front.read(before, missing, records, error)) {
        out.fileError = error;
        return out;
    }
    session_ = std::make_unique<SyncSession>(state_, before, *records);
    session_->setUploadAgain(uploadAgain_);
    {
        CardDavClient client(account.user, password);
        client.setPinnedKey(account.pin);
        front.run(client, [&] { out.summary = session_->run(client, progress); });
    }
    out.ran = true;

    // The file and the state are written together, also after a failure:
    // both then hold what was done.
    std::string written;
    syncing_ = true;
    const bool wrote = front.write(records, written, error);
    syncing_ = false;
    session_->rebind(*records);
    if (wrote && !front.writesFile()) {
        // The state first: a file written beside a state that failed would
        // bring back at the next sync the contacts removed here.
        if (missing || written != before) {
            stateUnwritten_ = !session_->saveInStep(path, written, statePath_, error);
            if (stateUnwritten_)
                out.stateError = error;
            return out;
        }
    }
    if (!wrote) {
        // The contacts hold what the state here says; a later save writes both.
        out.fileError = error;
        stateUnwritten_ = true;
        return out;
    }
    session_->noteSaved(written);
    stateUnwritten_ = !saveSyncState(statePath_, state_, error);
    if (stateUnwritten_)
        out.stateError = stateWriteError(statePath_, error);
    return out;
}

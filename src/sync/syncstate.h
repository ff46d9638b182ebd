// What the sync remembers of a contact file between syncs, in a file of
// its own under the user's state folder (the contact file's format stays as
// it is): the account, and for each server card its address, version,
// UID, the server's text as last seen and the local contact it is.
#pragma once

#include "safefile.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The keys of a contact's details beside the records of an entry: kept
// apart from the records (which stay as older versions wrote them), and
// held only for a contact that has details, so that an entry of one without
// costs no more than before.
class SyncDetailKeys {
public:
    SyncDetailKeys() = default;
    SyncDetailKeys(const SyncDetailKeys& o) : keys_(o.keys_ ? new Keys(*o.keys_) : nullptr) {}
    SyncDetailKeys(SyncDetailKeys&&) noexcept = default;
    SyncDetailKeys& operator=(const SyncDetailKeys& o)
    {
        if (this != &o)
            keys_.reset(o.keys_ ? new Keys(*o.keys_) : nullptr);
        return *this;
    }
    SyncDetailKeys& operator=(SyncDetailKeys&&) noexcept = default;

    // Of the contact as both sides agreed at the last sync, and as last saved here; empty for none.
    const std::string& synced() const { return keys_ ? keys_->synced : none(); }
    const std::string& local() const { return keys_ ? keys_->local : none(); }
    void set(std::string synced, std::string local)
    {
        if (synced.empty() && local.empty())
            keys_.reset();
        else
            keys_.reset(new Keys{std::move(synced), std::move(local)});
    }
    void setLocal(std::string local)
    {
        if (keys_ || !local.empty())
            set(synced(), std::move(local));
    }

private:
    struct Keys {
        std::string synced, local;
    };
    static const std::string& none()
    {
        static const std::string empty;
        return empty;
    }
    std::unique_ptr<Keys> keys_;
};

struct SyncEntry {
    std::string href, etag, uid;
    std::string serverText;   // the card as the server last gave it
    std::string syncedRecord; // the local contact as both sides agreed at the last sync
    std::string localRecord;  // the local contact as last saved by this program
    SyncDetailKeys details;   // the details of those two
    bool removedHere = false; // removed in a save by this program since the last sync
};

struct SyncState {
    std::string book;     // the address book these cards belong to
    std::string token;    // the server's sync token after the last complete sync
    std::string fileHash; // of the contact file last written together with this state
    bool noSyncReport = false; // the server refused the changes report: the book is listed whole
    // The contacts hold their cards' properties as details; a state of an
    // older version kept them hidden on the server.
    bool detailsShown = true;
    std::vector<SyncEntry> entries;
    // The state file as last read or written here: a save that would write
    // the same bytes to the same, untouched file leaves it be, since at
    // 100,000 cards writing it costs more than saving the contact file.
    struct OnDisk {
        wxString path;
        std::string hash;
        FileIdentity identity;
    } onDisk;
};

// The account of a contact file. The password is not here: it lives in the
// desktop's secret store, or in memory only.
struct SyncAccount {
    std::string server; // as the user gave it
    std::string user;
    std::string book;      // the address book found from it
    std::string pin;       // the server's key the user trusted by its fingerprint ("sha256//..."), or empty
    bool automatic = true; // synced on its own while the window shows the file
};

// Where a contact file's sync files live: $XDG_STATE_HOME/dorvane/sync/
// (~/.local/state/dorvane/sync/), named after the file's absolute path.
wxString syncStatePath(const wxString& contactFile);
wxString syncAccountPath(const wxString& contactFile);

// False with the reason when the file exists but cannot be read or is
// damaged; a missing file gives an empty state and true.
bool loadSyncState(const wxString& path, SyncState& state, wxString& error);
// Crash-safe, like the contact file: the old state stays until the new one is whole.
bool saveSyncState(const wxString& path, SyncState& state, wxString& error);

bool loadSyncAccount(const wxString& path, SyncAccount& account, bool& missing, wxString& error);
bool saveSyncAccount(const wxString& path, const SyncAccount& account, wxString& error);

// A short fingerprint of bytes (64-bit FNV-1a, in hex).
std::string fingerprint(std::string_view bytes);

// The contact file's hash kept in the state: 64 bits over words, several at
// a time, as FNV-1a byte by byte cost as much as the file's save at 100,000
// contacts. Marked, so that a hash an older version kept (a fingerprint())
// is still told apart and recognised.
std::string contactFileHash(std::string_view bytes);
// Whether `kept` (the state's fileHash) names these bytes, in either form.
bool isContactFileHash(const std::string& kept, std::string_view bytes);

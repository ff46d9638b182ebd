#include "syncfile.h"

#include "safefile.h"
#include "syncengine.h"
#include "syncstate.h"

#include <wx/filename.h>

#include <memory>

namespace {

struct Tracked {
    wxString path, statePath;
    SyncState state;
    std::unique_ptr<SyncSession> session;
};

std::unique_ptr<Tracked>& tracked()
{
    static std::unique_ptr<Tracked> t;
    return t;
}

// Ties the store to the file's state, where the file has one.
void track(const wxString& path)
{
    tracked().reset();
    const wxString statePath = syncStatePath(path);
    if (!wxFileName::FileExists(statePath))
        return;
    auto t = std::make_unique<Tracked>();
    wxString error;
    if (!loadSyncState(statePath, t->state, error))
        return; // the next sync starts again from the contents
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(path, bytes, error, missing))
        return;
    t->path = path;
    t->statePath = statePath;
    t->session = std::make_unique<SyncSession>(t->state, bytes.view());
    tracked() = std::move(t);
}

} // namespace

void syncFileOpened(const wxString& path) { track(path); }

SyncSession* syncFileSession(const wxString& path, const std::string& book, std::vector<Person*>& records,
                             wxString& error)
{
    tracked().reset();
    auto t = std::make_unique<Tracked>();
    t->path = path;
    t->statePath = syncStatePath(path);
    if (!loadSyncState(t->statePath, t->state, error)) {
        // Nothing is removed on either side without the state: the sync
        // starts again, matching contacts by content.
        t->state = SyncState();
    }
    if (t->state.book != book) {
        t->state = SyncState();
        t->state.book = book;
    }
    FileBytes bytes;
    bool missing = false;
    if (!readFileUntilNul(path, bytes, error, missing))
        return nullptr;
    t->session = std::make_unique<SyncSession>(t->state, bytes.view(), records);
    tracked() = std::move(t);
    error.clear();
    return tracked()->session.get();
}

void syncFileClosed() { tracked().reset(); }

void syncFileSaved(const wxString& path)
{
    Tracked* t = tracked().get();
    if (!t || t->path != path) {
        // Saved under another name: that file's own state, if any, from now on.
        track(path);
        return;
    }
    FileBytes bytes;
    bool missing = false;
    wxString error;
    if (!readFileUntilNul(path, bytes, error, missing))
        return;
    t->session->noteSaved(bytes.view());
    saveSyncState(t->statePath, t->state, error);
}

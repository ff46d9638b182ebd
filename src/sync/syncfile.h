// One contact file's sync: its state kept in step with the file's saves, so
// that a contact edited or removed here is known as that at the next sync
// (by this program's window or by `dorvane --sync`), not as a contact
// removed and another added; and the one sequence of a sync that both the
// window and the command line run: read the file, sync, write the file,
// write the state.
#pragma once

#include "syncengine.h"
#include "syncstate.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CardDavClient;
class Person;

// What a front end does for a sync of a contact file.
class SyncFront {
public:
    virtual ~SyncFront() = default;
    // The contacts the sync works on, from the file's `bytes` as they are
    // now (`missing` when there is no file yet): in `records`. False with
    // the reason when the file cannot be synced.
    virtual bool read(std::string_view bytes, bool missing, std::vector<Person*>*& records, wxString& error) = 0;
    // Runs `work`, the part that talks to the server through `client`:
    // here, or away from the event loop.
    virtual void run(CardDavClient& client, const std::function<void()>& work)
    {
        (void)client;
        work();
    }
    // Writes the synced contacts to the file, also after a failed sync;
    // `written` gets the file's bytes as now on disk. `records` may be
    // pointed at where the contacts are afterwards. False with the reason.
    virtual bool write(std::vector<Person*>*& records, std::string& written, wxString& error) = 0;
    // Something the user should know that does not stop the sync.
    virtual void note(const wxString& text) { (void)text; }
    // False when write() only gives the bytes and leaves writing the file
    // to the sync, which then writes the state first and the file after it,
    // and neither when the state cannot be written.
    virtual bool writesFile() const { return true; }
};

struct SyncOutcome {
    SyncSummary summary;
    bool ran = false;    // the server was asked
    wxString fileError;  // the contact file could not be read or written
    wxString stateError; // the sync state could not be written, with its path
    bool ok() const { return ran && summary.ok && fileError.empty() && stateError.empty(); }
};

// The sentence for a sync state that could not be written to `path`.
wxString stateWriteError(const wxString& path, const wxString& reason);

class SyncFile {
public:
    SyncFile();
    ~SyncFile();
    SyncFile(const SyncFile&) = delete;
    SyncFile& operator=(const SyncFile&) = delete;

    // After the contact file at `path` was read into `records` (the store).
    void opened(const wxString& path, std::vector<Person*>& records);
    // After `records` were saved to `path`. False, with the reason naming
    // the state's path, when the state could not be written: what it
    // should have learnt is then kept here for the next sync.
    bool saved(const wxString& path, std::vector<Person*>& records, wxString& error);
    // After the store was emptied for a new file: what is saved next is no edit of the old one.
    void closed();

    // Told after opened() and closed() (true) and after each save that is
    // not a sync's own (false): the window's automatic sync follows them.
    void setListener(std::function<void(bool opened)> listener) { listener_ = std::move(listener); }

    // One sync of the contact file at `path` with `account`'s book: the
    // state is read (a damaged one, or one of another book, starts afresh,
    // matching contacts by content and removing nothing), the file read
    // and synced through `front`, written, and the state written beside it.
    SyncOutcome sync(const wxString& path, const SyncAccount& account, const std::string& password, SyncFront& front,
                     ProgressView* progress = nullptr);
    // Whether the next sync, finding the book emptied, uploads the contacts again.
    void setUploadAgain(bool again) { uploadAgain_ = again; }

private:
    void track(const wxString& path, std::vector<Person*>& records);

    wxString path_, statePath_;
    SyncState state_;
    std::unique_ptr<SyncSession> session_;
    bool stateUnwritten_ = false; // the state here knows more than the one on disk
    bool syncing_ = false;        // a sync's own save: the sync writes the state
    bool uploadAgain_ = false;
    std::function<void(bool)> listener_;
};

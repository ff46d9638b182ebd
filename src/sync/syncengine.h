// Two-way sync of the contact store with one address book.
//
// Nothing is lost: a contact changed on both sides keeps the server's
// version and the local one as a second contact; a removal travels only
// when the user removed something (a card removed on the server, or a
// contact removed here and saved by this program since the last sync); a
// first sync, a lost state or a contact file changed by another program
// matches contacts by content and removes nothing. Every step leaves the
// state as it is on both sides, so an interrupted sync is finished by the
// next one without duplicates.
#pragma once

#include "Person.h"
#include "bookserver.h"
#include "carddav.h"
#include "progress.h"
#include "syncstate.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

struct SyncSummary {
    bool ok = true;
    bool stopped = false;
    DavError error;
    long long addedHere = 0, changedHere = 0, removedHere = 0;
    long long addedThere = 0, changedThere = 0, removedThere = 0;
    std::vector<std::string> conflicts;   // names of contacts kept twice
    std::vector<std::string> keptChanged; // changed here, removed there: kept once
    std::vector<std::string> restored;    // removed here, changed there: back here
    std::vector<std::string> unreadable;  // cards that could not be read
    std::vector<SkippedCard> skipped;     // cards the server sent that were left out, and why
    long requests = 0;
    bool storeChanged() const { return addedHere || changedHere || removedHere; }
};

// The summary in a few lines, for the summary box and the command line.
wxString syncSummaryText(const SyncSummary& summary);

// The state's cards tied to the contacts of a store: the global `People`,
// or a copy of its contacts that a sync works on away from the window.
class SyncSession {
public:
    // Ties the state to the store just read from the contact file whose
    // bytes are `fileBytes`. A file other than the one last written with
    // the state (older, changed by another program) is trusted with no
    // removal. `records` are the store's contacts, which the sync changes.
    SyncSession(SyncState& state, std::string_view fileBytes, std::vector<Person*>& records = People.records);

    // The contacts moved to `records` (the copy a sync worked on became the store).
    void rebind(std::vector<Person*>& records) { records_ = &records; }

    // After the contact file was saved by this program as `fileBytes`: the
    // contacts' new values, and which were removed, go into the state, to
    // be written beside the file.
    void noteSaved(std::string_view fileBytes);

    // Saves the contact file `path` as `fileBytes` with the state beside it
    // at `statePath`. The state goes first: when it cannot be written the
    // file is left as it was, so that a removal saved here is never undone
    // by a next sync that finds the file out of step with its state. False
    // with the reason when either write failed.
    bool saveInStep(const wxString& path, std::string_view fileBytes, const wxString& statePath, wxString& error);

    // One sync through `client` (whose book is opened here). Changes the
    // store and the state; the caller saves both, also after a failure.
    // The global store is marked modified only when it is the one changed.
    // A book that lost every card of the last sync at once fails with
    // DavFailure::BookEmptied and changes nothing.
    SyncSummary run(BookServer& client, ProgressView* progress = nullptr);

    // The answer to DavFailure::BookEmptied: when the next run finds the
    // book emptied, it forgets the state and goes on as a first sync, the
    // contacts here matched by content with the book's and the rest
    // uploaded. A book not emptied is synced as usual.
    void setUploadAgain(bool again) { uploadAgain_ = again; }

private:
    struct Run;
    SyncSummary runOnce(BookServer& client, ProgressView* progress);
    SyncState& state_;
    std::vector<Person*>* records_;
    std::vector<Person*> bound_; // per entry: its contact, or null
    bool uploadAgain_ = false;
};

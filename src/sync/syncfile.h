// Keeps the sync state of the contact file open in the window in step with
// its saves, so that a contact edited or removed here is known as that at
// the next sync (by this program's window or by `dorvane --sync`), not as a
// contact removed and another added.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

// After the contact file at `path` was read into the store.
void syncFileOpened(const wxString& path);
// After the store was saved to `path`.
void syncFileSaved(const wxString& path);
// After the store was emptied for a new file: what is saved next is no edit of the old one.
void syncFileClosed();

class Person;
class SyncSession;

// For a sync of the window's contacts: the state of the contact file at
// `path` (just saved), for the address book `book` (a state of another book
// is started afresh), tied to `records`, a copy of the store the sync works
// on away from the window. The session stays tracked for the saves that
// follow; once the copy became the store, rebind it to `People.records`.
// Null with the reason when the file or its state cannot be read.
SyncSession* syncFileSession(const wxString& path, const std::string& book, std::vector<Person*>& records,
                             wxString& error);

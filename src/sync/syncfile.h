// Keeps the sync state of the contact file open in the window in step with
// its saves, so that a contact edited or removed here is known as that at
// the next sync (by this program's window or by `dorvane --sync`), not as a
// contact removed and another added.
#pragma once

#include <wx/string.h>

// After the contact file at `path` was read into the store.
void syncFileOpened(const wxString& path);
// After the store was saved to `path`.
void syncFileSaved(const wxString& path);
// After the store was emptied for a new file: what is saved next is no edit of the old one.
void syncFileClosed();

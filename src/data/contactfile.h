// The contact file format. A file is a run of fields, each ended by "|":
// the sort index, the ascending flag and the number of contacts, then 16
// fields per contact (its record text form, which the clipboard shares):
// first name, last name, home phone, cell phone, e-mail, alternate e-mail,
// web page, birthday flag, birthday day, month (1-12) and year, address,
// city, country, notes, category.
//
// Files are written in UTF-8. Reading takes UTF-8 when the records are valid
// UTF-8 and Windows-1252 (files of the older 8-bit version) otherwise. Fields
// are not escaped: a "|" inside a text field ends it early on reading.
//
// The contacts' details follow the last record in a block of their own
// (detailsblock.h), in files and on the clipboard alike; contacts without
// details are written exactly as before.
#pragma once

#include "Person.h"
#include "progress.h"
#include "safefile.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

// Replaces the store with the contacts in `bytes`, a whole file's content
// (which ends at the first NUL byte). A header announcing more contacts than
// the data holds gives at most one empty contact past the data. Returns false
// when the user stopped the read; the contacts read so far stay. Details that
// could not be read are said in `warning` (empty when all were read); the
// fields are read all the same.
bool readContacts(std::string_view bytes, ProgressView* progress = nullptr, wxString* warning = nullptr);

// The whole store in the file format. Returns false when the user stopped;
// `out` is then incomplete and must not be written anywhere.
bool writeContacts(std::string& out, ProgressView* progress = nullptr);

// Appends the record text form of one contact.
void appendRecord(std::string& out, const Person& person);
// Appends the header of a file of `count` contacts in the store's sort order;
// with `count` records after it, and then their appendDetailsBlock
// (detailsblock.h), it makes a whole file (as written a piece at a time).
void appendHeader(std::string& out, int count);

// Contacts on the clipboard: their number, then their records and their
// details, in the same text form and encoding as in files, so that copies of
// the program exchange them byte for byte. The clipboard adds a NUL at the end.
std::string copyContacts(const std::vector<int>& indexes);
// Appends the contacts of a payload to the store. Another program can put
// anything under our format's name: as in files, a count larger than the
// records gives at most one empty contact past them. Returns false when the
// user stopped; the contacts appended so far stay. `warning` as for readContacts.
bool pasteContacts(std::string_view payload, ProgressView* progress = nullptr, wxString* warning = nullptr);

struct FileResult {
    bool ok = true;
    bool stopped = false;  // the user stopped the loop
    bool missing = false;  // the file does not exist
    wxString error;        // why it failed, in the system's words
    wxString warning;      // read, but some details were left out: why, for the user
    FileIdentity identity; // the file as read or written
};

// Reads the file into the store. When the file cannot be read the store is
// left as it was and the result says why.
FileResult loadContactFile(const wxString& path, ProgressView* progress = nullptr);

// Writes the store to the file. The old file is replaced only by a complete
// new one: a failed or stopped save leaves it byte for byte as it was, also
// when there is not memory enough for the file's text.
FileResult saveContactFile(const wxString& path, ProgressView* progress = nullptr);

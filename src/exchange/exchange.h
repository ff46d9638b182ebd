// Exchanging contacts with other programs: vCard and CSV files beside our
// own contact files. Recognises a file's kind from its content, and imports
// and exports through the readers and writers of each kind (vcard.h, csvfile.h),
// for the File menu and for `dorvane --convert` alike.
#pragma once

#include "contactfile.h"
#include "draft.h"
#include "progress.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

enum class ExchangeKind { Unknown, ContactFile, VCard, Csv };

// What the bytes of a file are, from their content alone: text in UTF-8
// or 8 bits, or in UTF-16 or UTF-32 with or without a byte-order mark.
ExchangeKind kindOfContent(std::string_view bytes);

// The same from the beginning of a file; false with the reason when it
// cannot be read.
bool kindOfFile(const wxString& path, ExchangeKind& kind, wxString& error);

enum class ExportFormat { VCard3, VCard4, Csv, ContactFile };

// The format a path's extension asks for (.vcf/.vcard, .csv, .dvn);
// `vcard4` picks vCard 4.0 over 3.0. Returns false for any other extension.
bool exportFormatOfPath(const wxString& path, bool vcard4, ExportFormat& format);

struct ImportResult {
    bool ok = true;
    bool stopped = false;
    wxString error;                    // why nothing was imported
    long long added = 0;               // contacts appended to the store
    long long details = 0;             // their details: the values beyond the fields
    long long leftOut = 0;             // values with no place in a contact
    long long keptInNotes = 0;         // of them, those kept in the notes as "Label: value" lines
    std::vector<wxString> problems;    // parts of the file that could not be read
    std::vector<wxString> assumptions; // what the file left open: its charset, the order of its dates
    long long moreProblems = 0;
};

// Appends the contacts in `bytes` (a vCard or CSV file; our own contact
// files are opened, not imported) to the store, without sorting it. Above 100 contacts
// `progress` is shown and the user may stop; the contacts added so far stay.
ImportResult importContacts(std::string_view bytes, ProgressView* progress = nullptr);
// The same from a file; large vCard files are read a piece at a time.
ImportResult importContactFile(const wxString& path, ProgressView* progress = nullptr);

// The contacts at `indexes` (all contacts when empty) in `format`. Returns
// false when the user stopped; `out` must then not be written anywhere.
bool exportContacts(std::string& out, ExportFormat format, const std::vector<int>& indexes,
                    ProgressView* progress = nullptr);
// Writes them to the file, crash-safe: the file is replaced only by a complete new one.
FileResult exportContactFile(const wxString& path, ExportFormat format, const std::vector<int>& indexes,
                             ProgressView* progress = nullptr);

// The import's outcome in a few lines, for the summary box and the command line.
wxString importSummary(const ImportResult& result);

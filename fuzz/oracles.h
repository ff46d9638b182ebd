// Properties of the contact data that hold for every input whatever. The fuzz
// targets check them on generated inputs; the data tests check them on the
// inputs kept in tests/data/ (seed files and inputs that once broke them).
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// Reads `bytes` as a contact file, writes the store, reads and writes that
// text again. The store must stay within n / 16 + 2 contacts for n bytes,
// hold valid UTF-8 without "|", and the first text written must be UTF-8 with
// LF line breaks that comes out of the second round unchanged. Returns what
// went wrong; empty when all holds.
std::string checkContactFile(std::string_view bytes);

// Splits `bytes` at its first NUL into a text and a pattern, runs the e-mail
// check on both and the matching on them. An empty pattern, the text itself
// and any prefix of it must match the text, and a pattern must give the same
// answer on the text held as UTF-8 (as the store holds fields), on the
// toolkit's string, and by the matching rule worked out plainly. Returns what
// went wrong; empty when all holds.
std::string checkMatching(std::string_view bytes);

// Imports `bytes` as a vCard or CSV file into an empty store. Every contact
// must have a first name and hold valid UTF-8 without "|", NUL or CR; and
// exporting the contacts as vCard 3.0, vCard 4.0 and CSV and importing each
// again must give the same contacts, with nothing left out. Returns what
// went wrong; empty when all holds.
std::string checkExchange(std::string_view bytes);

// `bytes` as text: UTF-8 where it is valid, any other byte as the character
// of the same number, so that every byte string gives some string.
wxString decodeLeniently(std::string_view bytes);

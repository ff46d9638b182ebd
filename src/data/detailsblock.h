// The details of a contact file's contacts (details.h), kept in a block
// after the last record that the header announces. Readers of the plain
// format stop at that record, so a file with details still gives them every
// contact's fourteen fields; a file whose contacts hold no details has no
// block and is byte for byte what it always was.
//
// The block, always UTF-8 whatever the records' charset:
//
//   |                                   the last record's last "|"
//   DORVANE-DETAILS 1 <entries>         the mark, the version, the number of entries
//   @<record> <bytes> <crc32c>          one entry per contact with details: its place
//   <bytes of its details>              among the records, the length of its lines
//   ...                                 and their CRC-32C (8 hex digits)
//   END <bytes>                         the bytes from the mark to this line
//
// (each line ended by LF). An entry holds one line per detail in the form of
// a vCard content line, GROUP.NAME;PARAM=value:value; a field's origin has
// the parameter X-DORVANE-FIELD=<field> first (-1: none, before a card's own
// parameter of that name). The bytes that would end a line or a piece of it
// (LF, CR, NUL and "^" itself everywhere, ; and : in names and parameters,
// . = and " in names) are written as "^" and two hex digits, so no value can
// break the block. Only entries of UTF-8 are taken.
//
// The last line lets a reader find the block from the end of the content
// without looking at the records; a block that lost its end (a file cut
// short) is found after the records instead. Each entry is checked on its
// own: a damaged one costs that contact's details and no others'.
#pragma once

#include "details.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends the block of the contacts `records[indexes[k]]` (all of `records`
// when `indexes` is empty), each entry under its place k among them. Appends
// nothing when none of them holds details.
void appendDetailsBlock(std::string& out, const std::vector<Person*>& records, const std::vector<int>& indexes = {});

// Where the records of a content end and its block begins.
struct DetailsBlockPlace {
    size_t recordsEnd = 0;  // the records are content[0, recordsEnd)
    std::string_view block; // the block from its mark, empty when there is none
};
// `leadingFields` is the number of fields before the records (3 in a file,
// 1 on the clipboard) and `announced` the records' number as the content
// says, which a block found after the records must leave room for.
DetailsBlockPlace findDetailsBlock(std::string_view content, int leadingFields, int announced);

// The block at the start of `rest`, the content after the records' last
// field, when one begins there; empty when none does. For a block cut short
// where its last byte happens to be a "|".
std::string_view detailsBlockAfterRecords(std::string_view rest);

struct DetailsBlockRead {
    int lost = 0;           // contacts whose details were damaged, or that name no record read
    bool newerForm = false; // a version this program does not read: nothing was taken
};
// Told of the bytes of the block read so far, from its start, which the
// caller may then give back to the system (a file's bytes, once their
// details are in the store).
using DetailsBlockReadSoFar = void (*)(const char* begin, const char* end);
// Reads the entries of `block` (from the above) into the contacts `records`,
// `count` of them: the entry of place k goes to records[k].
DetailsBlockRead readDetailsBlock(std::string_view block, Person* const* records, size_t count,
                                  DetailsBlockReadSoFar readSoFar = nullptr);

// The CRC-32C (Castagnoli, as iSCSI and ext4 use it) that each entry
// carries, of its first line up to the CRC and then its lines; `crc`, the
// CRC of the bytes before, continues it.
uint32_t crc32cOf(std::string_view bytes, uint32_t crc = 0);
// The same without the processor's instruction, as processors without it compute it.
uint32_t crc32cByTable(std::string_view bytes, uint32_t crc = 0);

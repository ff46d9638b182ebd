// CSV files (RFC 4180): comma, semicolon or tab separated, with or without
// a byte-order mark, with the column names that address books and mail
// programs write in their exports (csvcolumns.h), and our own header on export.
#pragma once

#include "draft.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A CSV file being imported. Made, it has read the file once for its
// columns, its rows and the order of its dates; read() then turns each row
// into a contact. Text that is not UTF-8 is decoded by the charset guessed
// for it. What has no place and what cannot be read is told in `log`.
class CsvReader {
public:
    using Sink = std::function<bool(ContactDraft&)>;
    // `text` must outlive the reader.
    CsvReader(std::string_view text, ImportLog& log);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The rows below the first, each at most one contact; 0 when the first
    // row names no column that we know.
    long long rows() const;
    // Gives every contact to the sink, which returns false to stop the
    // reading; false when it was stopped.
    bool read(const Sink& sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether the first row of `text` names a column of contacts that we know.
bool hasKnownCsvHeader(std::string_view text);

// Our header row, then one row per contact appended by appendCsvRow.
void appendCsvHeader(std::string& out);
void appendCsvRow(std::string& out, const Person& person);

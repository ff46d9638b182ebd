// Whole-file reading and crash-safe replacement of files.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <string_view>

struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// Reads the file up to its first NUL byte, if any (nothing after it is ever
// used). On failure returns false with the system's reason in `error`, and
// `missing` tells whether the file does not exist.
bool readFileUntilNul(const wxString& path, FileBytes& out, wxString& error, bool& missing);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so that at every moment `path` holds either the
// whole old content or the whole new one. An existing file keeps its
// permission bits; a symbolic link keeps pointing at the file it names.
// On failure the temporary file is removed, `path` is untouched, and
// `error` says why.
bool writeFileAtomically(const wxString& path, std::string_view data, wxString& error);

// The same in pieces, for a file built as it is written: open(), write()
// as often as needed, then commit(), which flushes the file to disk and
// renames it over the path. Until commit() the path is untouched; a writer
// destroyed without commit() removes its temporary file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open(const wxString& path, wxString& error);
    bool write(std::string_view data, wxString& error);
    bool commit(wxString& error);

private:
    int fd_ = -1;
    long long written_ = 0;
    std::string target_, temp_, dir_;
};

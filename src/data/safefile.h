// Whole-file reading and crash-safe replacement of files.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// What tells one state of a file on disk from another: another program that
// rewrites or replaces the file changes at least one of these.
struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;

    bool operator==(const FileIdentity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the file at `path` (of the file a link names); `exists` is
// false when there is none.
FileIdentity fileIdentityOf(const wxString& path);

// Opens the file at `path` for reading. Only a regular file is opened: a
// named pipe would wait for a writer, and a device may act on being opened,
// so anything else is refused with a message before it is opened. Returns
// the descriptor, or -1 with the reason in `error`; `missing` tells whether
// nothing is there.
int openFileForReading(const wxString& path, wxString& error, bool& missing);

// Reads the file up to its first NUL byte, if any (nothing after it is ever
// used). On failure returns false with the system's reason in `error`, and
// `missing` tells whether the file does not exist. `identity`, when given,
// receives the identity of the file read.
bool readFileUntilNul(const wxString& path, FileBytes& out, wxString& error, bool& missing,
                      FileIdentity* identity = nullptr);
// The same from a descriptor opened for reading, from where it stands.
bool readDescriptorUntilNul(int fd, FileBytes& out, wxString& error, FileIdentity* identity = nullptr);

// Why a file of the mode `mode` (from stat) is no file to read or write:
// it is a named pipe, a socket, a device. Empty for a regular file.
wxString notRegularFileReason(mode_t mode);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so that at every moment `path` holds either the
// whole old content or the whole new one (see AtomicFileWriter for what an
// existing file keeps). On failure `path` is untouched, no temporary file
// is left, and `error` says why. `identity`, when given, receives the
// identity of the file written.
bool writeFileAtomically(const wxString& path, std::string_view data, wxString& error,
                         FileIdentity* identity = nullptr);

// The same in pieces, for a file built as it is written: open(), write()
// as often as needed, then commit(), which flushes the file to disk and
// renames it over the path. Until commit() the path is untouched; a writer
// destroyed without commit() removes its temporary file.
//
// A file that this user may not write is refused ("Permission denied")
// before anything is written, and so is anything at the path that is not a
// regular file (a named pipe, a socket, a device). An existing file keeps
// its permission bits, its owner and group where the system allows, its
// extended attributes and its access control lists, each as far as the file
// system can hold them: a FAT disk holds none, and the file is replaced all
// the same. A symbolic link keeps pointing at the file it names; a link
// whose file is missing gets that file when its folder exists. A file with
// more than one hard link is written in place, after a flushed copy of its
// old content beside it (see open()).
class AtomicFileWriter {
public:
    AtomicFileWriter();
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open(const wxString& path, wxString& error);
    // For a file of the program's own in a folder already checked to be the
    // user's own (`folderFd`, at `folderPath`): the file `name` there,
    // readable by this user alone whatever the umask. Whatever stands at the
    // name (a link too) is replaced, never followed.
    bool openPrivate(int folderFd, const std::string& folderPath, const std::string& name, wxString& error);
    bool write(std::string_view data, wxString& error);
    bool commit(wxString& error);
    // The identity of the file written, once commit() succeeded.
    const FileIdentity& identity() const { return identity_; }

    // Gives up every write still open, as their destruction would: for a
    // program that must end at once.
    static void abandonAll();

private:
    bool openInPlace(const std::string& fullPath, long nameMax, wxString& error);
    // Makes the temporary file in the folder, with the mode `mode`.
    bool createTemporary(mode_t mode, wxString& error);
    // Removes what this writer made; false when a write in place failed and
    // the copy of the old content had to stay.
    bool abandon();
    bool restoreInPlace();
    // Abandons the write and says why in `error`.
    bool fail(int err, wxString& error);
    bool fail(const wxString& why, wxString& error);

    int dirFd_ = -1;
    int fd_ = -1;
    bool anonymous_ = false; // the temporary file has no name until commit()
    bool inPlace_ = false;   // writing over the file itself
    long long written_ = 0;
    std::string dir_;    // the folder of the file written
    std::string name_;   // its name in that folder
    std::string prefix_; // how the names of our temporary files there begin
    std::string temp_;   // the temporary file's name in that folder, while it has one
    std::string backup_; // the copy of the old content when writing in place
    FileIdentity identity_;
};

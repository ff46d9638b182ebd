// The program's state folder: what it keeps for the user between runs
// (recovery copies of unsaved changes, the sync's state), in the user's own
// state home and nowhere else. Another user must not be able to read these
// files, nor make the program write them through a link of theirs, so the
// folders are made with mode 0700, checked to be the user's own, and the
// files are reached from the checked folder without following links.
#pragma once

#include "safefile.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

// Where the folder is: dorvane in $XDG_STATE_HOME, else in ~/.local/state of
// $HOME, else of the home that the password database gives this user; with
// `sub`, the folder of that name inside it. Empty when no home is known.
std::string stateFolderPath(const std::string& sub = std::string());

class StateFolder {
public:
    StateFolder() = default;
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // Opens the state folder, or its folder `sub`, making what is missing.
    // A folder that is a link, belongs to another user or that others may
    // write is refused; false with the reason in `error`.
    bool open(const std::string& sub, wxString& error);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // Writes the file `name` in the folder crash-safe, readable by this
    // user alone whatever the umask.
    bool write(const std::string& name, std::string_view data, wxString& error) const;
    // Reads the file `name`; a link or anything but a regular file there is
    // refused. `missing` tells that there is no file of that name.
    bool read(const std::string& name, FileBytes& out, wxString& error, bool& missing,
              FileIdentity* identity = nullptr) const;
    bool remove(const std::string& name) const;
    // The names of the folder's entries.
    std::vector<std::string> names() const;

private:
    int fd_ = -1;
    std::string path_;
};

// Opens the file `name` in the folder `folderFd` for reading without
// following a link or waiting on a named pipe; -1 with the reason in
// `error` when it cannot, or it is no regular file.
int openInFolder(int folderFd, const std::string& name, wxString& error, bool& missing);

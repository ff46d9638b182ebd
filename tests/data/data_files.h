// Files for the data tests: whole files read and written, a directory of a
// test's own, and the store as the text of a contact file.
#pragma once

#include "contactfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The store as writeContacts gives it.
inline std::string written()
{
    std::string out;
    EXPECT_TRUE(writeContacts(out));
    return out;
}

// A contact file's text without the block of details after its last record.
inline std::string withoutDetails(const std::string& file)
{
    const size_t block = file.find("|\nDORVANE-DETAILS ");
    return block == std::string::npos ? file : file.substr(0, block + 1);
}

// The store's records in the contact file's text form, without the header
// and without the details (which tests compare apart).
inline std::string records()
{
    const std::string all = withoutDetails(written());
    size_t at = 0;
    for (int bars = 0; bars < 3; ++bars)
        at = all.find('|', at) + 1;
    return all.substr(at);
}

// A fresh directory, removed with everything in it afterwards.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/dorvane-test-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    // The names in the directory, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string path;
};

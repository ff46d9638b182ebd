// The sync state file: what is written is read back whole; a damaged file
// is told as such, never half read.
#include "safefile.h"
#include "syncstate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

TEST(SyncStateFile, ReadsBackWhatWasWrittenAndRefusesADamagedFile)
{
    char tmpl[] = "/tmp/dorvane-state-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    const wxString path = syncStatePath(dir + "/contacts.dvn");
    EXPECT_TRUE(path.StartsWith(wxString(dir + "/state/dorvane/sync/contacts-"))) << path;
    EXPECT_NE(path, syncStatePath(dir + "/other/contacts.dvn"));

    SyncState state, read;
    wxString error;
    EXPECT_TRUE(loadSyncState(path, read, error)) << "a missing state is an empty one";
    EXPECT_TRUE(read.entries.empty());

    state.book = "http://127.0.0.1:5232/ana/contacts/";
    state.token = "http://radicale.org/ns/sync/1 2";
    state.fileHash = fingerprint("file");
    SyncEntry e;
    e.href = "/ana/contacts/a b.vcf";
    e.etag = "\"x 1\"";
    e.uid = "u\n1";
    e.serverText = "BEGIN:VCARD\r\nNOTE:card 12\r\n \r\nEND:VCARD\r\n";
    e.syncedRecord = "Ana|Lima|";
    e.localRecord = "Ana|Lima-Edited|";
    e.details.set("D0:3:TEL0:8:+55 1\n2", ""); // details removed here since
    state.entries.push_back(e);
    e.removedHere = true;
    e.href = "/ana/contacts/b.vcf";
    e.localRecord = e.syncedRecord;
    e.details.set("", "D0:3:TEL0:1:9"); // details added here since
    state.entries.push_back(e);
    ASSERT_TRUE(saveSyncState(path, state, error)) << error;
    ASSERT_TRUE(loadSyncState(path, read, error)) << error;
    EXPECT_EQ(read.book, state.book);
    EXPECT_EQ(read.token, state.token);
    EXPECT_EQ(read.fileHash, state.fileHash);
    EXPECT_TRUE(read.detailsShown);
    ASSERT_EQ(read.entries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.entries[i].href, state.entries[i].href);
        EXPECT_EQ(read.entries[i].etag, state.entries[i].etag);
        EXPECT_EQ(read.entries[i].uid, state.entries[i].uid);
        EXPECT_EQ(read.entries[i].serverText, state.entries[i].serverText);
        EXPECT_EQ(read.entries[i].syncedRecord, state.entries[i].syncedRecord);
        EXPECT_EQ(read.entries[i].localRecord, state.entries[i].localRecord);
        EXPECT_EQ(read.entries[i].details.synced(), state.entries[i].details.synced());
        EXPECT_EQ(read.entries[i].details.local(), state.entries[i].details.local());
        EXPECT_EQ(read.entries[i].removedHere, state.entries[i].removedHere);
    }

    // Cut anywhere but at the end, or with a length that lies, it is damaged.
    FileBytes bytes;
    bool missing;
    ASSERT_TRUE(readFileUntilNul(path, bytes, error, missing));
    const std::string whole(bytes.view());
    for (size_t cut : {size_t(5), whole.size() / 2, whole.size() - 3}) {
        ASSERT_TRUE(writeFileAtomically(path, whole.substr(0, cut), error));
        EXPECT_FALSE(loadSyncState(path, read, error)) << cut;
        EXPECT_TRUE(read.entries.empty());
    }
    std::string lying = whole;
    lying.replace(lying.find("text ") + 5, 2, "99");
    ASSERT_TRUE(writeFileAtomically(path, lying, error));
    EXPECT_FALSE(loadSyncState(path, read, error));
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The account keeps the key the user trusted; an account without one stays as it was.
TEST(SyncAccountFile, KeepsTheTrustedKey)
{
    char tmpl[] = "/tmp/dorvane-account-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const wxString path = dir + "/contacts.account";
    for (const std::string pin : {"sha256//n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=", ""}) {
        const SyncAccount account{"https://dav.example.org/", "ana", "https://dav.example.org/ana/book/", pin};
        wxString error;
        ASSERT_TRUE(saveSyncAccount(path, account, error)) << error;
        SyncAccount read;
        bool missing = true;
        ASSERT_TRUE(loadSyncAccount(path, read, missing, error)) << error;
        EXPECT_EQ(read.book, account.book);
        EXPECT_EQ(read.pin, pin);
    }
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace

namespace {

// The sync's files go through the same checked state folder as recovery
// copies: one another user made or can write, or a link planted for it, is
// refused, and nothing is written through it or read from it.
TEST(SyncStateFile, LivesOnlyInAFolderOfTheUsersOwn)
{
    char tmpl[] = "/tmp/dorvane-state-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    const std::string sync = dir + "/state/dorvane/sync", elsewhere = dir + "/elsewhere";
    const wxString path = syncStatePath(dir + "/contacts.dvn");
    const std::string name = std::string(path.fn_str()).substr(sync.size() + 1);
    SyncState state;
    state.book = "http://127.0.0.1:5232/ana/contacts/";
    struct Case {
        const char* what;
        std::string make; // shell commands
        const char* message;
    };
    const Case cases[] = {
        {"a link", "mkdir -p " + dir + "/state/dorvane && ln -s " + elsewhere + " " + sync,
         "%s is a link or a file, not a folder, so Dorvane keeps nothing there."},
        {"writable by all", "mkdir -p " + sync + " && chmod 777 " + sync,
         "The folder %s can be written by other users, so Dorvane keeps nothing there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            std::system(("rm -rf " + dir + "/state " + elsewhere + " && mkdir -m 777 " + elsewhere + " && " + c.make +
                         " && printf 'dorvane-sync-state 1\\nbook 3\\nxyz\\n' > " + elsewhere + "/" + name)
                            .c_str()),
            0);
        wxString error;
        SyncState read;
        EXPECT_FALSE(loadSyncState(path, read, error));
        EXPECT_EQ(read.book, "") << "a planted state is not read";
        EXPECT_EQ(error, wxString::Format(c.message, sync));
        EXPECT_FALSE(saveSyncState(path, state, error));
        EXPECT_EQ(error, wxString::Format(c.message, sync));
        EXPECT_EQ(std::system(("grep -q xyz " + elsewhere + "/" + name).c_str()), 0) << "nothing written through it";
    }
    std::system(("rm -rf " + dir).c_str());
}

} // namespace

// The contact file's hash tells apart files one byte apart wherever that
// byte is (in each run of words and in the tail), and a state of an older
// version, which kept another hash, still recognises its file.
TEST(SyncStateFile, TellsTheContactFileItWasWrittenWith)
{
    const std::string file(101, 'a'); // three runs of 32 bytes and a tail of 5
    std::set<std::string> hashes = {contactFileHash(file)};
    for (size_t at : {0, 9, 17, 31, 32, 63, 95, 96, 100}) {
        std::string other = file;
        other[at] = 'b';
        EXPECT_TRUE(hashes.insert(contactFileHash(other)).second) << "changed at " << at;
    }
    for (size_t size : {0, 1, 31, 32, 33, 100})
        EXPECT_TRUE(hashes.insert(contactFileHash(file.substr(0, size))).second) << "cut to " << size;

    const struct {
        std::string kept, bytes;
        bool same;
    } cases[] = {
        {contactFileHash(file), file, true},
        {contactFileHash(file), file + "\n", false},
        {fingerprint(file), file, true}, // as an older version kept it
        {fingerprint(file), file + "\n", false},
        {"", "", false},
        {"", file, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isContactFileHash(c.kept, c.bytes), c.same) << c.kept << " / " << c.bytes.size();
}

// A save writes whenever the file on disk is not what it would write: the
// state changed, or the file was damaged, replaced or removed since it was
// read; only a state saved again unchanged over its untouched file may
// leave the file be.
TEST(SyncStateFile, ASaveLeavesNoOtherFileThanItsOwn)
{
    char tmpl[] = "/tmp/dorvane-state-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    const wxString path = syncStatePath(dir + "/contacts.dvn");
    wxString error;
    SyncState state;
    state.book = "http://127.0.0.1:5232/ana/contacts/";
    state.token = "t1";
    SyncEntry e;
    e.href = "/ana/contacts/a.vcf";
    e.serverText = "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n";
    e.syncedRecord = e.localRecord = "Ana|";
    // Enough cards for the state to be looked at in several pieces.
    for (int i = 0; i < 300; ++i) {
        state.entries.push_back(e);
        e.href = "/ana/contacts/" + std::to_string(i) + ".vcf";
        e.serverText += "NOTE:" + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(saveSyncState(path, state, error)) << error;

    const struct {
        const char* what;
        std::function<void(SyncState&)> meanwhile;
        bool written;
    } cases[] = {
        {"nothing", [](SyncState&) {}, false},
        {"the state changed", [](SyncState& s) { s.entries[0].localRecord = "Ana Edited|"; }, true},
        {"the token changed", [](SyncState& s) { s.token = "t2"; }, true},
        {"the file damaged",
         [&](SyncState&) { ASSERT_TRUE(writeFileAtomically(path, "dorvane-sync-state 1\nbook 9\nx", error)); }, true},
        {"the file emptied", [&](SyncState&) { ASSERT_TRUE(writeFileAtomically(path, "", error)); }, true},
        {"the file removed", [&](SyncState&) { ASSERT_EQ(std::remove(path.fn_str()), 0); }, true},
    };
    for (const auto& c : cases) {
        SyncState loaded, again;
        ASSERT_TRUE(loadSyncState(path, loaded, error)) << c.what << ": " << error;
        c.meanwhile(loaded);
        const SyncState expected = loaded;
        const FileIdentity before = fileIdentityOf(path);
        ASSERT_TRUE(saveSyncState(path, loaded, error)) << c.what << ": " << error;
        EXPECT_EQ(fileIdentityOf(path) != before, c.written) << c.what;
        ASSERT_TRUE(loadSyncState(path, again, error)) << c.what << ": " << error;
        EXPECT_EQ(again.token, expected.token) << c.what;
        ASSERT_EQ(again.entries.size(), 300u) << c.what;
        EXPECT_EQ(again.entries[0].localRecord, expected.entries[0].localRecord) << c.what;
    }
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

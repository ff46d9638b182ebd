/*
 * Keeps the sync state and the sync account of a contact file on disk, each as a first line naming
 * the format followed by named values with their lengths. Loading fetches the whole file, checks
 * that first line and walks the values; saving builds the same text and hands it to one writer.
 * Loading and saving a state both note in it the path, hash and identity of the file on disk, and
 * a later save uses these to leave an unchanged file alone. The hashing here also serves to
 * recognise a contact file's bytes.
 */
#include "syncstate.h"

#include "carddav.h"
#include "safefile.h"
#include "statefolder.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstdlib>
#include <cstring>

namespace {

// Compared byte for byte when loading, line end included, so changing this text makes every state
// already on disk count as damaged.
const char* const stateMagic = "dorvane-sync-state 1\n";
const char* const accountMagic = "dorvane-sync-account 1\n";

// Converts from native file name bytes; nameInSyncFolder() converts back with fn_str() and
// compares with the same folder, so the two must agree.
wxString syncFolder() { return wxString(stateFolderPath("sync").c_str(), wxConvFile); }

wxString baseName(const wxString& contactFile)
{
    wxFileName name(contactFile);
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxString full = name.GetFullPath();
    // The fingerprint of the absolute path keeps files of the same name in different folders
    // apart, and also a.x from a.y, as GetName() drops the extension. A contact file that is moved
    // or renamed therefore gets another state and account.
    return syncFolder() + "/" + name.GetName() + "-" + wxString::FromUTF8(fingerprint(full.utf8_string()));
}

// Each value: its name, its length, a line end, its bytes, a line end;
// values can hold any bytes, cards with their line ends included.
void put(std::string& out, const char* key, std::string_view value)
{
    char number[24];
    const size_t keySize = std::strlen(key);
    const size_t digits = static_cast<size_t>(std::to_chars(number, number + sizeof number, value.size()).ptr - number);
    const size_t at = out.size();
    // The 3 are the space and the two line ends: key "uid" with value "ab" takes 3 + 1 + 2 + 3 = 9
    // bytes, "uid 2", line end, "ab", line end.
    out.resize(at + keySize + digits + value.size() + 3);
    char* p = out.data() + at;
    std::memcpy(p, key, keySize);
    p += keySize;
    *p++ = ' ';
    std::memcpy(p, number, digits);
    p += digits;
    *p++ = '\n';
    if (!value.empty())
        std::memcpy(p, value.data(), value.size());
    p[value.size()] = '\n';
}

// Walks the values written by put(). The keys and values it hands out are views into the text, so
// the bytes read must outlive them.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool atEnd() const { return at_ >= text_.size(); }
    // The next value; false at a damaged place.
    bool next(std::string_view& key, std::string_view& value)
    {
        const size_t space = text_.find(' ', at_);
        const size_t lf = text_.find('\n', at_);
        // A space after the line end belongs to a later value, so this line has no length.
        if (space == std::string_view::npos || lf == std::string_view::npos || space > lf)
            return false;
        key = text_.substr(at_, space - at_);
        const std::string_view number = text_.substr(space + 1, lf - space - 1);
        size_t size = 0;
        // At most 15 digits keep the sum below from overflowing a 64-bit size.
        if (number.empty() || number.size() > 15)
            return false;
        for (const char c : number) {
            if (c < '0' || c > '9')
                return false;
            size = size * 10 + static_cast<size_t>(c - '0');
        }
        // The order matters: the first test keeps the subtraction in the second from wrapping, and
        // both keep the index in the third inside the text. For the 9 bytes of "uid" with "ab", lf
        // is 5 and 3 bytes follow: 2 for the value and 1 for the line end at index 8.
        if (size > text_.size() - lf - 1 || text_.size() - lf - 1 - size < 1 || text_[lf + 1 + size] != '\n')
            return false;
        value = text_.substr(lf + 1, size);
        at_ = lf + 2 + size;
        return true;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The sync's files are reached through the checked state folder, so that
// no other user can plant a state or a link there. The name of `path` in
// that folder; empty for a file elsewhere.
std::string nameInSyncFolder(const wxString& path)
{
    const std::string native(path.fn_str());
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos || native.compare(0, slash, stateFolderPath("sync")) != 0)
        return std::string();
    return native.substr(slash + 1);
}

// A sync folder that cannot be opened is an error with `missing` still false, so it is not taken
// for a file that does not exist yet.
bool readAll(const wxString& path, FileBytes& bytes, bool& missing, wxString& error)
{
    missing = false;
    const std::string name = nameInSyncFolder(path);
    if (name.empty())
        return readFileUntilNul(path, bytes, error, missing);
    StateFolder folder;
    return folder.open("sync", error) && folder.read(name, bytes, error, missing);
}

// Chooses the way by the same test as readAll(), so a file is written where it is later read.
bool writeAll(const wxString& path, std::string_view data, wxString& error)
{
    const std::string name = nameInSyncFolder(path);
    if (name.empty())
        return writeFileAtomically(path, data, error);
    StateFolder folder;
    return folder.open("sync", error) && folder.write(name, data, error);
}

} // namespace

// FNV-1a over the bytes, as 16 hex digits. It names the files in the sync folder and checks kept
// hashes that carry no mark, so another result would cut existing files off from their contact
// file.
std::string fingerprint(std::string_view bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char hex[17];
    // Filled from the last digit back, lowest four bits first, so leading zeros stay and the
    // length is fixed.
    for (int i = 15; i >= 0; --i, h >>= 4)
        hex[i] = "0123456789abcdef"[h & 15];
    hex[16] = 0;
    return hex;
}

namespace {

// Neither "w" nor ":" is a hex digit, so a marked hash cannot be confused with a plain
// fingerprint.
const char* const fileHashMark = "w1:";

// Each step can be undone, so two different inputs never give the same result; the shifts bring
// high bits down to where the multiplies spread them again.
uint64_t mixed(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// contactFileHash() over bytes given in pieces: the same hash whatever the pieces.
class WordHash {
public:
    void add(std::string_view bytes)
    {
        size_ += bytes.size();
        // Bytes left from the last call go first, to keep blocks at the same places however the
        // input is cut. With 20 bytes and then 50, 12 complete the first block, 32 make the second
        // and 6 wait.
        if (pending_) {
            const size_t take = std::min(bytes.size(), sizeof block_ - pending_);
            std::memcpy(block_ + pending_, bytes.data(), take);
            pending_ += take;
            bytes.remove_prefix(take);
            if (pending_ < sizeof block_)
                return;
            words(block_);
            pending_ = 0;
        }
        for (; bytes.size() >= sizeof block_; bytes.remove_prefix(sizeof block_))
            words(bytes.data());
        std::memcpy(block_, bytes.data(), bytes.size());
        pending_ = bytes.size();
    }
    // Works on a copy of the chains and changes nothing in the object. Starting from the total
    // size lets the length count as well as the contents.
    std::string finish() const
    {
        uint64_t h = size_;
        for (uint64_t l : lane_)
            h = mixed(h ^ l) * prime;
        // Only the first pending_ bytes count; the rest of the block may hold bytes of an earlier
        // one.
        for (size_t i = 0; i < pending_; ++i)
            h = (h ^ static_cast<unsigned char>(block_[i])) * 0x100000001b3ull;
        h = mixed(h);
        char hex[17];
        for (int i = 15; i >= 0; --i, h >>= 4)
            hex[i] = "0123456789abcdef"[h & 15];
        hex[16] = 0;
        return fileHashMark + std::string(hex);
    }

private:
    static constexpr uint64_t prime = 0x9e3779b97f4a7c15ull;
    // Four chains apart, so that the multiplies overlap.
    void words(const char* p)
    {
        // Each 8-byte word goes to its own chain, and memcpy allows any alignment. The words are
        // taken in the machine's byte order, so from 32 bytes on the hash depends on it.
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + 8 * k, 8);
            lane_[k] = (lane_[k] ^ w) * prime;
            lane_[k] ^= lane_[k] >> 29;
        }
    }
    // Different starts make the same word count differently in each chain. Hashes kept on disk
    // depend on these values.
    uint64_t lane_[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull, 0x082efa98ec4e6c89ull};
    char block_[32];
    size_t pending_ = 0;
    uint64_t size_ = 0;
};

} // namespace

std::string contactFileHash(std::string_view bytes)
{
    WordHash h;
    h.add(bytes);
    return h.finish();
}

// The mark tells which of the two hashes was kept. An empty one matches no file, not even an empty
// file.
bool isContactFileHash(const std::string& kept, std::string_view bytes)
{
    if (kept.empty())
        return false;
    if (kept.compare(0, std::strlen(fileHashMark), fileHashMark) == 0)
        return kept == contactFileHash(bytes);
    return kept == fingerprint(bytes);
}

wxString syncStatePath(const wxString& contactFile) { return baseName(contactFile) + ".state"; }
wxString syncAccountPath(const wxString& contactFile) { return baseName(contactFile) + ".account"; }

// A state that does not exist yet is a success with an empty state; an unreadable or damaged one
// gives false, also with an empty state, never with half of the entries.
bool loadSyncState(const wxString& path, SyncState& state, wxString& error)
{
    state = SyncState();
    FileBytes bytes;
    bool missing = false;
    if (!readAll(path, bytes, missing, error))
        return missing;
    const std::string_view text = bytes.view();
    const SyncState::OnDisk read{path, contactFileHash(text), fileIdentityOf(path)};
    // The state file holds no NUL; one found is where reading stopped.
    if (text.compare(0, std::strlen(stateMagic), stateMagic) != 0) {
        error = wxString::Format(_("The sync state %s is damaged."), path);
        return false;
    }
    // Written by a version that kept the cards' other properties hidden, unless it says otherwise.
    state.detailsShown = false;
    Reader r(text.substr(std::strlen(stateMagic)));
    std::string_view key, value;
    // The card that the following values belong to. It is set again at each "card", the one place
    // where entries are added, so growth of the list cannot leave it dangling.
    SyncEntry* entry = nullptr;
    while (!r.atEnd()) {
        if (!r.next(key, value)) {
            state = SyncState();
            error = wxString::Format(_("The sync state %s is damaged."), path);
            return false;
        }
        // Values with an unknown name, and a card's values before the first card, are passed over
        // without an error.
        if (key == "book")
            state.book = value;
        else if (key == "token")
            state.token = value;
        else if (key == "file")
            state.fileHash = value;
        else if (key == "noreport")
            state.noSyncReport = value == "1";
        else if (key == "card")
            entry = &state.entries.emplace_back(), entry->href = CardDavClient::canonicalHref(std::string(value));
        else if (entry && key == "etag")
            entry->etag = value;
        else if (entry && key == "uid")
            entry->uid = value;
        else if (entry && key == "text")
            entry->serverText = value;
        else if (entry && key == "synced")
            entry->syncedRecord = entry->localRecord = value; // "local" follows where it differs
        else if (entry && key == "local")
            entry->localRecord = value;
        else if (entry && key == "synceddetails")
            entry->details.set(std::string(value), std::string(value)); // as "synced"
        else if (entry && key == "localdetails")
            entry->details.setLocal(std::string(value));
        else if (entry && key == "removed")
            entry->removedHere = value == "1";
        else if (key == "details")
            state.detailsShown = value == "1";
    }
    // Set only after a complete read, so that a damaged file is never taken as known and the next
    // save writes it anew.
    state.onDisk = read;
    return true;
}

namespace {

// The state file's bytes into `out`; `spill(out)`, when given, is called
// whenever `out` holds a good piece, and may empty it.
void writeState(const SyncState& state, std::string& out, const std::function<void(std::string&)>& spill)
{
    out += stateMagic;
    put(out, "book", state.book);
    put(out, "token", state.token);
    put(out, "file", state.fileHash);
    if (state.noSyncReport)
        put(out, "noreport", "1");
    if (state.detailsShown)
        put(out, "details", "1");
    // "card" must come first in each entry, and "synced" before "local", because loading fills
    // both records from "synced" and then replaces the local one.
    for (const SyncEntry& e : state.entries) {
        put(out, "card", e.href);
        put(out, "etag", e.etag);
        put(out, "uid", e.uid);
        put(out, "text", e.serverText);
        put(out, "synced", e.syncedRecord);
        // Compared with the synced record, not with empty: a local record that became empty is
        // still written, with length 0, or loading would bring the synced one back.
        if (e.localRecord != e.syncedRecord)
            put(out, "local", e.localRecord);
        if (!e.details.synced().empty())
            put(out, "synceddetails", e.details.synced());
        if (e.details.local() != e.details.synced())
            put(out, "localdetails", e.details.local());
        if (e.removedHere)
            put(out, "removed", "1");
        // Checked between entries, so a piece can exceed 64 KB by up to one whole entry; the
        // caller's buffer is reserved larger for that.
        if (spill && out.size() >= 64 * 1024)
            spill(out);
    }
    if (spill)
        spill(out);
}

} // namespace

bool saveSyncState(const wxString& path, SyncState& state, wxString& error)
{
    // Over the same untouched file, first only its hash, a piece at a time
    // in a buffer that stays in the cache: most saves change nothing.
    if (state.onDisk.path == path && state.onDisk.identity.exists && state.onDisk.identity == fileIdentityOf(path)) {
        WordHash h;
        std::string piece;
        piece.reserve(128 * 1024);
        // WordHash does not depend on where the pieces end, so the result can be compared with the
        // hash taken over the whole text.
        writeState(state, piece, [&](std::string& p) {
            h.add(p);
            p.clear();
        });
        if (h.finish() == state.onDisk.hash)
            return true;
    }
    std::string out;
    // An estimate to avoid regrowth: the fixed numbers allow for names, lengths and line ends. A
    // wrong one costs only time.
    size_t size = 200 + state.book.size() + state.token.size();
    for (const SyncEntry& e : state.entries)
        size += 120 + e.href.size() + e.etag.size() + e.uid.size() + e.serverText.size() + e.syncedRecord.size() +
                (e.localRecord != e.syncedRecord ? e.localRecord.size() : 0) + e.details.synced().size() +
                (e.details.local() != e.details.synced() ? e.details.local().size() : 0);
    out.reserve(size);
    writeState(state, out, nullptr);
    // Forgotten before the write, so after a failure the next save cannot take the file for up to
    // date and skips nothing.
    state.onDisk = SyncState::OnDisk();
    if (!writeAll(path, out, error))
        return false;
    state.onDisk = {path, contactFileHash(out), fileIdentityOf(path)};
    return true;
}

// Unlike loadSyncState(), a missing file gives false here, and `missing` tells it from the other
// failures.
bool loadSyncAccount(const wxString& path, SyncAccount& account, bool& missing, wxString& error)
{
    account = SyncAccount();
    FileBytes bytes;
    if (!readAll(path, bytes, missing, error))
        return false;
    const std::string_view text = bytes.view();
    if (text.compare(0, std::strlen(accountMagic), accountMagic) != 0) {
        error = wxString::Format(_("The sync account %s is damaged."), path);
        return false;
    }
    Reader r(text.substr(std::strlen(accountMagic)));
    std::string_view key, value;
    while (!r.atEnd() && r.next(key, value)) {
        if (key == "server")
            account.server = value;
        else if (key == "user")
            account.user = value;
        else if (key == "book")
            account.book = value;
        else if (key == "pin")
            account.pin = value;
        else if (key == "auto")
            account.automatic = value != "0";
    }
    // Without a book there is nothing to sync with, so such an account counts as not loaded.
    return !account.book.empty();
}

bool saveSyncAccount(const wxString& path, const SyncAccount& account, wxString& error)
{
    std::string out = accountMagic;
    put(out, "server", account.server);
    put(out, "user", account.user);
    put(out, "book", account.book);
    // An absent pin loads as the default of a new account.
    if (!account.pin.empty())
        put(out, "pin", account.pin);
    put(out, "auto", account.automatic ? "1" : "0");
    return writeAll(path, out, error);
}

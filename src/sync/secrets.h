// The sync password in the desktop's secret store (the Secret Service that
// GNOME Keyring, KWallet and others provide), never in a file in clear.
// Where no secret store runs, the password is kept in this process's memory
// only, and the user is asked again at the next start.
#pragma once

#include "syncstate.h"

#include <wx/string.h>

#include <functional>
#include <string>

enum class SecretKept {
    Stored,      // in the secret store
    NoStore,     // no secret store answered: kept in memory only
    NotUnlocked, // the user declined to unlock it (or make it): kept in memory only
};
// Stores the account's password; where the secret store did not take it,
// it is kept in this process's memory, and `error` gives the store's reason.
SecretKept storePassword(const SyncAccount& account, const std::string& password, wxString& error);
// Keeps the password in this process's memory only, for this run.
void keepPasswordForRun(const SyncAccount& account, const std::string& password);
// The account's password from the secret store or this process's memory;
// false with the reason when neither holds it.
bool lookupPassword(const SyncAccount& account, std::string& password, wxString& error);
// Forgets it everywhere (an account replaced or removed).
void forgetPassword(const SyncAccount& account);

// The secret store's side of storePassword, replaced by the tests of what
// the windows say about its answers; an empty function restores it.
using SecretStoreCall = std::function<SecretKept(const SyncAccount&, const std::string&, wxString&)>;
void setSecretStoreCall(SecretStoreCall call);

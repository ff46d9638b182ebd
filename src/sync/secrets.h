// The sync password in the desktop's secret store (the Secret Service that
// GNOME Keyring, KWallet and others provide), never in a file in clear.
// Where no secret store runs, the password is kept in this process's memory
// only, and the user is asked again at the next start.
#pragma once

#include "syncstate.h"

#include <wx/string.h>

#include <string>

// Stores the account's password. False where no secret store answered: the
// password is then kept in memory only, and `error` says so.
bool storePassword(const SyncAccount& account, const std::string& password, wxString& error);
// The account's password from the secret store or this process's memory;
// false with the reason when neither holds it.
bool lookupPassword(const SyncAccount& account, std::string& password, wxString& error);
// Forgets it everywhere (an account replaced or removed).
void forgetPassword(const SyncAccount& account);

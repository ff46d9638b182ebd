/*
 * Keeps sync passwords in two places, a map in this process and the libsecret service, both keyed
 * by book and user. Storing writes the map first and then the service, so a lookup, which reads
 * the map first, still succeeds in this run when the service refuses. Forgetting clears both. A
 * mutex guards the map and is released before the service is called, since that call can block on
 * a prompt.
 */
#include "secrets.h"

#include <libsecret/secret.h>
#include <wx/translation.h>

#include <map>
#include <mutex>

namespace {

const SecretSchema* schema()
{
    // The attribute names must match those passed to the store, lookup and clear calls, as
    // libsecret checks them against the schema. The null name ends the list.
    static const SecretSchema s = {"org.dorvane.Sync",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"book", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

std::mutex memoryLock;
std::map<std::pair<std::string, std::string>, std::string>& memory()
{
    static std::map<std::pair<std::string, std::string>, std::string> m;
    return m;
}

// Takes ownership of `e` and frees it, so callers must not touch it afterwards. A null `e` gives
// "no answer".
wxString reason(GError* e)
{
    const wxString text = e && e->message ? wxString::FromUTF8(e->message) : wxString("no answer");
    if (e)
        g_error_free(e);
    return text;
}

// Whether the store answered but its keyring stayed locked: the user
// dismissed the prompt to unlock (or to make) it.
bool declined(const GError* e)
{
    // A failure that set no error counts as declined too: storeInService then returns NotUnlocked
    // with the text "no answer".
    return !e || g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
           g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
}

SecretKept storeInService(const SyncAccount& account, const std::string& password, wxString& error)
{
    GError* e = nullptr;
    const std::string label = "Dorvane sync: " + account.user + " at " + account.book;
    if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &e,
                                   "book", account.book.c_str(), "user", account.user.c_str(), nullptr))
        return SecretKept::Stored;
    // Must come before reason(), which frees `e`.
    const bool locked = declined(e);
    error = reason(e);
    return locked ? SecretKept::NotUnlocked : SecretKept::NoStore;
}

SecretStoreCall& storeCall()
{
    static SecretStoreCall call;
    return call;
}

} // namespace

void setSecretStoreCall(SecretStoreCall call) { storeCall() = std::move(call); }

void keepPasswordForRun(const SyncAccount& account, const std::string& password)
{
    std::lock_guard<std::mutex> lock(memoryLock);
    memory()[{account.book, account.user}] = password;
}

SecretKept storePassword(const SyncAccount& account, const std::string& password, wxString& error)
{
    keepPasswordForRun(account, password);
    return storeCall() ? storeCall()(account, password, error) : storeInService(account, password, error);
}

bool lookupPassword(const SyncAccount& account, std::string& password, wxString& error)
{
    {
        std::lock_guard<std::mutex> lock(memoryLock);
        auto found = memory().find({account.book, account.user});
        if (found != memory().end()) {
            // A hit never asks the service, so a password changed there by another program goes
            // unnoticed while the map holds one.
            password = found->second;
            return true;
        }
    }
    GError* e = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &e, "book", account.book.c_str(), "user",
                                                account.user.c_str(), nullptr);
    // A password found here is not copied into the map, so the next lookup asks the service again.
    if (secret) {
        password = secret;
        secret_password_free(secret);
        return true;
    }
    // A null result without an error means that no item matched. Otherwise reason() both words the
    // failure and frees `e`.
    error = e ? wxString::Format(_("The secret store could not be asked for the password (%s)."), reason(e))
              : _("The secret store holds no password for this account.");
    return false;
}

void forgetPassword(const SyncAccount& account)
{
    {
        std::lock_guard<std::mutex> lock(memoryLock);
        // Erasing an absent key does nothing, so an account whose password is only in the service
        // is fine here.
        memory().erase({account.book, account.user});
    }
    GError* e = nullptr;
    secret_password_clear_sync(schema(), nullptr, &e, "book", account.book.c_str(), "user", account.user.c_str(),
                               nullptr);
    if (e)
        g_error_free(e);
}

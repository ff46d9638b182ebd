// File > Sync Settings: the contact file's CardDAV account. The address
// may be a server's base address; the address books found from it are
// listed to choose one, and the book chosen stays unless the user picks
// another. "Test" checks the address and the log-in and says what failed;
// Cancel stops it.
#pragma once

#include "carddav.h"
#include "syncstate.h"

#include <wx/dialog.h>

#include <atomic>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class dlgSyncSettings : public wxDialog {
public:
    dlgSyncSettings(wxWindow* parent, const SyncAccount& account, const std::string& password);

    // Finds the address books from the address with the user name and
    // password as typed, away from the event loop; the status line says
    // what failed. True when at least one book was found.
    bool test();
    // What OK does: tests the account unless the books listed were found
    // with it as typed, and asks before the address book changes. Whether
    // the dialog may end with the account as set.
    bool accept();
    // What test() last found or failed on.
    DavFailure lastFailure() const { return failure_; }
    wxString statusText() const;

    // The account as set (valid after OK) and its password.
    SyncAccount account() const;
    std::string password() const;

    wxTextCtrl* serverField() const { return server_; }
    wxTextCtrl* userField() const { return user_; }
    wxTextCtrl* passwordField() const { return password_; }
    wxChoice* bookChoice() const { return book_; }
    wxCheckBox* automaticBox() const { return automatic_; }
    wxButton* cancelButton() const { return cancel_; }

private:
    void OnTest(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnEdited(wxCommandEvent& event);
    void OnBookChosen(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void enableFields(bool on);
    void showBooks(const std::string& keep);
    void showAllOfStatus();
    // Whether the books listed were found with the fields as they are.
    bool testedAsTyped() const;

    wxTextCtrl* server_;
    wxTextCtrl* user_;
    wxTextCtrl* password_;
    wxChoice* book_;
    wxStaticText* status_;
    wxCheckBox* automatic_;
    wxButton* testButton_;
    wxButton* ok_;
    wxButton* cancel_;
    std::vector<AddressBook> books_;
    std::string testedWith_; // server, user and password the books were found with
    DavFailure failure_ = DavFailure::None;
    std::string pin_; // the server key the user trusted by its fingerprint
    std::string bookWas_; // the account's book when the dialog opened
    std::string picked_;  // the book the user chose in the list, if any
    bool testing_ = false;
    std::atomic<bool> stop_{false}; // Cancel during a test
};

// The sentence a failed check leads with, by what failed.
wxString syncFailureHeading(DavFailure failure);

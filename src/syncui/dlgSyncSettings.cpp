#include "dlgSyncSettings.h"

#include "syncwork.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

std::string utf8(const wxTextCtrl* field) { return std::string(field->GetValue().Trim().Trim(false).utf8_str()); }

wxString bookLabel(const AddressBook& book)
{
    const wxString url = wxString::FromUTF8(book.url);
    return book.name.empty() ? url : wxString::FromUTF8(book.name) + " (" + url + ")";
}

} // namespace

wxString syncFailureHeading(DavFailure failure)
{
    switch (failure) {
    case DavFailure::NoServer:
        return _("No such server: nothing answers at this address.");
    case DavFailure::LoginRefused:
        return _("The server refused the log-in.");
    case DavFailure::NotCardDav:
        return _("This is not a CardDAV server: no address book was found there.");
    case DavFailure::Certificate:
        return _("The server's certificate is not trusted.");
    case DavFailure::BadAddress:
        return _("The address cannot be used.");
    case DavFailure::Stopped:
        return _("The test was stopped.");
    default:
        return _("The server gave an unexpected answer.");
    }
}

namespace {

// The heading, then the details, unless they only say it again.
wxString failureText(DavFailure failure, const std::string& detail)
{
    const wxString heading = syncFailureHeading(failure), more = wxString::FromUTF8(detail);
    return more.StartsWith(heading.BeforeLast('.')) ? more : heading + "\n" + more;
}

} // namespace

dlgSyncSettings::dlgSyncSettings(wxWindow* parent, const SyncAccount& account, const std::string& password)
    : wxDialog(parent, wxID_ANY, _("Sync Settings"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1, 1);
    auto row = [&](const wxString& label, wxWindow* field) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
    };
    server_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(account.server), wxDefaultPosition, wxSize(360, -1));
    server_->SetHint("https://cloud.example.org/");
    user_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(account.user));
    password_ =
        new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(password), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    book_ = new wxChoice(this, wxID_ANY);
    row(_("Server address:"), server_);
    row(_("User name:"), user_);
    row(_("Password:"), password_);
    row(_("Address book:"), book_);

    status_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(440, 60), wxST_NO_AUTORESIZE);
    testButton_ = new wxButton(this, wxID_ANY, _("Test"));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(testButton_, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer(1);
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault(); // Enter in a field keeps the account, testing it first
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    top->Add(status_, 1, wxEXPAND | wxLEFT | wxRIGHT, 12);
    top->Add(buttons, 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);

    pin_ = account.pin;
    if (!account.book.empty()) {
        books_.push_back({account.book, std::string()});
        testedWith_ = account.server + '\n' + account.user + '\n' + password;
    }
    showBooks(account.book);

    testButton_->Bind(wxEVT_BUTTON, &dlgSyncSettings::OnTest, this);
    Bind(wxEVT_BUTTON, &dlgSyncSettings::OnOK, this, wxID_OK);
    for (wxTextCtrl* field : {server_, user_, password_})
        field->Bind(wxEVT_TEXT, &dlgSyncSettings::OnEdited, this);
    server_->SetFocus();
}

void dlgSyncSettings::showBooks(const std::string& keep)
{
    book_->Clear();
    int chosen = 0;
    for (size_t i = 0; i < books_.size(); ++i) {
        book_->Append(bookLabel(books_[i]));
        if (books_[i].url == keep)
            chosen = static_cast<int>(i);
    }
    if (!books_.empty())
        book_->SetSelection(chosen);
    book_->Enable(books_.size() > 1);
}

bool dlgSyncSettings::testedAsTyped() const
{
    return !books_.empty() && testedWith_ == utf8(server_) + '\n' + utf8(user_) + '\n' + password();
}

void dlgSyncSettings::OnEdited(wxCommandEvent& event)
{
    // Books found with other values belong to another account.
    if (!books_.empty() && !testedAsTyped()) {
        books_.clear();
        showBooks(std::string());
        status_->SetLabel(_("Press Test to find the address books."));
    }
    event.Skip();
}

bool dlgSyncSettings::test()
{
    const std::string server = utf8(server_), user = utf8(user_), pass = password();
    const int previous = book_->GetSelection();
    const std::string keep = previous >= 0 && static_cast<size_t>(previous) < books_.size() ? books_[previous].url : "";
    status_->SetLabel(_("Testing..."));
    std::vector<AddressBook> found;
    DavError error;
    bool ok = false;
    if (server.empty()) {
        error = {DavFailure::BadAddress, std::string(_("Type the server's address.").utf8_str())};
    } else {
        std::string fingerprint, pin;
        auto find = [&] {
            runOffThread([&] {
                CardDavClient client(user, pass);
                client.setPinnedKey(pin_);
                ok = client.discover(server, found, error);
                fingerprint = client.certificateFingerprint();
                pin = client.certificatePin();
            });
        };
        find();
        // A server's own certificate is trusted only by the user, who can
        // compare its fingerprint with the one its owner gave.
        if (!ok && error.kind == DavFailure::Certificate && !pin.empty() &&
            wxMessageDialog(this,
                            wxString::Format(_("%s\n\nIts SHA-256 fingerprint is:\n%s\n\nTrust it only if this is "
                                               "the fingerprint the server's owner gave you. Trust this certificate?"),
                                             wxString::FromUTF8(error.message), wxString::FromUTF8(fingerprint)),
                            "Dorvane", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)
                    .ShowModal() == wxID_YES) {
            pin_ = pin;
            find();
        }
    }
    failure_ = ok ? DavFailure::None : error.kind;
    books_ = ok ? found : std::vector<AddressBook>();
    testedWith_ = server + '\n' + user + '\n' + pass;
    showBooks(keep);
    if (ok)
        status_->SetLabel(wxString::Format(wxPLURAL("The log-in works: %zu address book was found.",
                                                    "The log-in works: %zu address books were found.", found.size()),
                                           found.size()));
    else
        status_->SetLabel(failureText(failure_, error.message));
    std::string assumed; // the scheme taken for an address typed without one
    CardDavClient::completeAddress(server, assumed);
    if (!assumed.empty())
        status_->SetLabel(wxString::FromUTF8(assumed) + "\n" + status_->GetLabel());
    status_->Wrap(status_->GetSize().GetWidth());
    return ok;
}

wxString dlgSyncSettings::statusText() const { return status_->GetLabel(); }

void dlgSyncSettings::OnTest(wxCommandEvent&) { test(); }

void dlgSyncSettings::OnOK(wxCommandEvent&)
{
    // An account is kept only with an address book found for it.
    if (testedAsTyped() || test())
        EndModal(wxID_OK);
}

SyncAccount dlgSyncSettings::account() const
{
    SyncAccount a;
    a.pin = pin_;
    a.server = utf8(server_);
    a.user = utf8(user_);
    const int chosen = book_->GetSelection();
    if (chosen >= 0 && static_cast<size_t>(chosen) < books_.size())
        a.book = books_[static_cast<size_t>(chosen)].url;
    return a;
}

std::string dlgSyncSettings::password() const { return std::string(password_->GetValue().utf8_str()); }

/*
 * Shows the account form and lets its values out only together with an address book found for
 * them. A test keeps the books it found beside the server, user and password it used, and an edit
 * that departs from those values empties the list. OK therefore either takes the list as it stands
 * or tests first, and account() reads the book from the selection left by that. The search itself
 * runs on a worker thread while this thread goes on serving events, which is how Cancel can reach
 * it through stop_.
 */
#include "dlgSyncSettings.h"

#include "accessible_names.h"
#include "screen.h"
#include "syncwork.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// GetValue() gives a copy, so trimming leaves the text in the field as typed: " ann " is read as
// "ann" and still shown with its blanks.
std::string utf8(const wxTextCtrl* field) { return std::string(field->GetValue().Trim().Trim(false).utf8_str()); }

// The account's own book is listed at opening with no name, so it shows as its bare address until
// a test brings the name.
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
    // None ends here too, so the heading makes sense only after a failure.
    default:
        return _("The server gave an unexpected answer.");
    }
}

namespace {

// The heading, then the details, unless they only say it again.
wxString failureText(DavFailure failure, const std::string& detail)
{
    // The heading is compared without its full stop, so a detail that goes on from the same words,
    // as in "The server refused the log-in: wrong password", is shown alone instead of under its
    // own repetition.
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
    // The fields exist before their labels, so creation order alone would put each label after its
    // field.
    auto row = [&](const wxString& text, wxWindow* field) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        // The label comes right before its field in the order of the keyboard.
        label->MoveBeforeInTabOrder(field);
        labelControl(label, field);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
    };
    server_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(account.server), wxDefaultPosition, wxSize(360, -1));
    server_->SetHint("https://cloud.example.org/");
    user_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(account.user));
    password_ =
        new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(password), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    book_ = new wxChoice(this, wxID_ANY);
    row(_("&Server address:"), server_);
    row(_("&User name:"), user_);
    row(_("&Password:"), password_);
    row(_("&Address book:"), book_);
    automatic_ = new wxCheckBox(this, wxID_ANY, _("S&ync automatically"));
    automatic_->SetValue(account.automatic);
    automatic_->SetToolTip(_("When the file is opened, a few seconds after each save, and every few minutes while "
                             "it is open."));
    // Fills the label column, so that the check box lines up with the fields.
    grid->AddSpacer(0);
    grid->Add(automatic_);

    status_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(440, 60), wxST_NO_AUTORESIZE);
    testButton_ = new wxButton(this, wxID_ANY, _("&Test"));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(testButton_, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer(1);
    ok_ = new wxButton(this, wxID_OK, _("&OK"));
    ok_->SetDefault(); // Enter in a field keeps the account, testing it first
    buttons->Add(ok_, 0, wxRIGHT, 8);
    cancel_ = new wxButton(this, wxID_CANCEL, _("&Cancel"));
    buttons->Add(cancel_);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    top->Add(status_, 1, wxEXPAND | wxLEFT | wxRIGHT, 12);
    top->Add(buttons, 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    keepOnScreen(this);
    setAccessibleDialog(this, GetTitle());

    pin_ = account.pin;
    bookWas_ = account.book;
    // The stored book counts as found with the stored values, so OK on an unchanged dialog needs
    // no server. An account without a book leaves the list empty, and OK then has to test.
    if (!account.book.empty()) {
        books_.push_back({account.book, std::string()});
        testedWith_ = account.server + '\n' + account.user + '\n' + password;
    }
    showBooks(account.book);

    testButton_->Bind(wxEVT_BUTTON, &dlgSyncSettings::OnTest, this);
    Bind(wxEVT_BUTTON, &dlgSyncSettings::OnOK, this, wxID_OK);
    // Escape and closing the window come here as Cancel does.
    Bind(wxEVT_BUTTON, &dlgSyncSettings::OnCancel, this, wxID_CANCEL);
    book_->Bind(wxEVT_CHOICE, &dlgSyncSettings::OnBookChosen, this);
    for (wxTextCtrl* field : {server_, user_, password_})
        field->Bind(wxEVT_TEXT, &dlgSyncSettings::OnEdited, this);
    server_->SetFocus();
}

// Selects the book whose address is `keep`, or the first when none matches. Selecting from code
// sends no choice event, so picked_ holds only what the user chose.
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
    // The line ends keep the parts apart: user "ab" with password "c" and user "a" with password
    // "bc" would otherwise join to the same text.
    return !books_.empty() && testedWith_ == utf8(server_) + '\n' + utf8(user_) + '\n' + password();
}

void dlgSyncSettings::OnEdited(wxCommandEvent& event)
{
    // Books found with other values belong to another account.
    if (!books_.empty() && !testedAsTyped()) {
        // Typing the old values back does not bring the books back; only a test does. picked_
        // stays, so that test can select the same book again.
        books_.clear();
        showBooks(std::string());
        status_->SetLabel(_("Press Test to find the address books."));
    }
    event.Skip();
}

void dlgSyncSettings::OnBookChosen(wxCommandEvent& event)
{
    const int chosen = book_->GetSelection();
    // GetSelection() is -1 with nothing selected. The list's rows and books_ share their indexes,
    // as showBooks() fills one from the other.
    if (chosen >= 0 && static_cast<size_t>(chosen) < books_.size())
        picked_ = books_[static_cast<size_t>(chosen)].url;
    event.Skip();
}

// Without Skip() the dialog's own Cancel handling does not run, so the dialog outlives the worker,
// which still uses its members and the locals of test().
void dlgSyncSettings::OnCancel(wxCommandEvent& event)
{
    // During a test, Cancel stops the test; the dialog stays to say so.
    if (testing_)
        stop_ = true;
    else
        event.Skip();
}

// Cancel is left out on purpose: it must stay usable to stop the test.
void dlgSyncSettings::enableFields(bool on)
{
    for (wxWindow* w : std::initializer_list<wxWindow*>{server_, user_, password_, book_, automatic_, testButton_, ok_})
        w->Enable(on);
    // The loop has just enabled the list even when it holds a single book.
    if (on)
        book_->Enable(books_.size() > 1);
}

bool dlgSyncSettings::test()
{
    // Events are served during the search, so a second call can arrive inside the first.
    if (testing_)
        return false;
    // Read before the worker starts: the worker touches no controls, and testedWith_ records
    // exactly what was tested.
    const std::string server = utf8(server_), user = utf8(user_), pass = password();
    // The book the user picked, or else the account's own: a test finds the
    // books again, and must not fall back to the first one listed.
    const std::string keep = picked_.empty() ? bookWas_ : picked_;
    status_->SetLabel(_("Testing..."));
    std::vector<AddressBook> found;
    DavError error;
    bool ok = false;
    if (server.empty()) {
        error = {DavFailure::BadAddress, std::string(_("Type the server's address.").utf8_str())};
    } else {
        std::string fingerprint, pin;
        testing_ = true;
        stop_ = false;
        enableFields(false);
        // Returns once the worker has been joined, so its results can be read without a lock.
        // Passing this dialog as the window kept enabled lets Cancel work while other windows are
        // held.
        auto find = [&] {
            runOffThread(
                [&] {
                    CardDavClient client(user, pass);
                    client.setStopFlag(&stop_);
                    client.setPinnedKey(pin_);
                    ok = client.discover(server, found, error);
                    fingerprint = client.certificateFingerprint();
                    pin = client.certificatePin();
                },
                nullptr, nullptr, wxString(), 0, this);
        };
        find();
        // A server's own certificate is trusted only by the user, who can
        // compare its fingerprint with the one its owner gave.
        if (!ok && !stop_ && error.kind == DavFailure::Certificate && !pin.empty() &&
            wxMessageDialog(this,
                            wxString::Format(_("%s\n\nIts SHA-256 fingerprint is:\n%s\n\nTrust it only if this is "
                                               "the fingerprint the server's owner gave you. Trust this certificate?"),
                                             wxString::FromUTF8(error.message), wxString::FromUTF8(fingerprint)),
                            "Dorvane", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)
                    .ShowModal() == wxID_YES) {
            // The second search makes a new client, which takes the key just accepted.
            pin_ = pin;
            find();
        }
        testing_ = false;
        enableFields(true);
        // A stop replaces whatever error the broken-off request left; a search that succeeded
        // before the stop took hold still counts.
        if (!ok && stop_)
            error = {DavFailure::Stopped, std::string()};
    }
    failure_ = ok ? DavFailure::None : error.kind;
    // A failure empties the list, so testedAsTyped() is false and OK tests again.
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
    // Reads the label back, so it must follow the result set above, whether success or failure.
    if (!assumed.empty())
        status_->SetLabel(wxString::FromUTF8(assumed) + "\n" + status_->GetLabel());
    // Puts line breaks into the label itself; the measuring that follows counts only breaks
    // already in the text.
    status_->Wrap(status_->GetSize().GetWidth());
    showAllOfStatus();
    return ok;
}

void dlgSyncSettings::showAllOfStatus()
{
    // The status takes the lines it says, however large the font; the
    // dialog grows to hold them, within the screen.
    wxClientDC dc(status_);
    dc.SetFont(status_->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(status_->GetLabel(), &width, &height);
    // Never below the first height: text 48 high keeps 60, text 95 high gets 95.
    status_->SetMinSize(wxSize(440, std::max(60, static_cast<int>(height))));
    const wxSize fitting = GetSizer()->ComputeFittingWindowSize(this);
    wxSize size = GetSize();
    if (fitting.GetHeight() > size.GetHeight() || fitting.GetWidth() > size.GetWidth()) {
        // Each side only grows: a window of 500 by 300 that needs 460 by 340 becomes 500 by 340,
        // keeping the width the user gave it.
        size.IncTo(fitting);
        SetSize(size);
        keepOnScreen(this);
    }
    // Needed even when the window keeps its size, since the status line's minimum may have
    // changed.
    Layout();
}

wxString dlgSyncSettings::statusText() const { return status_->GetLabel(); }

void dlgSyncSettings::OnTest(wxCommandEvent&) { test(); }

// The event is not skipped, so a refusal by accept() leaves the dialog open.
void dlgSyncSettings::OnOK(wxCommandEvent&)
{
    if (accept())
        EndModal(wxID_OK);
}

bool dlgSyncSettings::accept()
{
    // An account is kept only with an address book found for it.
    if (!testedAsTyped() && !test())
        return false;
    // Read after the test, which may have changed the list and its selection.
    const std::string book = account().book;
    // With no earlier book there is nothing to mix up, so no question is asked. Answering No keeps
    // the dialog open for another choice.
    if (bookWas_.empty() || book == bookWas_)
        return true;
    // Another book holds other contacts: they would come into this file,
    // and its contacts would go into that book.
    return wxMessageDialog(this,
                           wxString::Format(_("This contact file was synced with the address book %s. Sync it with %s "
                                              "from now on?"),
                                            wxString::FromUTF8(bookWas_), wxString::FromUTF8(book)),
                           _("Sync Settings"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION)
               .ShowModal() == wxID_YES;
}

SyncAccount dlgSyncSettings::account() const
{
    SyncAccount a;
    a.pin = pin_;
    a.server = utf8(server_);
    a.user = utf8(user_);
    const int chosen = book_->GetSelection();
    // With nothing selected the book stays empty.
    if (chosen >= 0 && static_cast<size_t>(chosen) < books_.size())
        a.book = books_[static_cast<size_t>(chosen)].url;
    a.automatic = automatic_->GetValue();
    return a;
}

// Not trimmed, unlike server and user: blanks can belong to a password, so adding one counts as an
// edit.
std::string dlgSyncSettings::password() const { return std::string(password_->GetValue().utf8_str()); }

// The list's clipboard, mail and web commands.
#include "MyList.h"

#include "Person.h"
#include "addresses.h"
#include "changes.h"
#include "clipboard.h"
#include "clipboard_formats.h"
#include "contactfile.h"
#include "desktop.h"
#include "dlgProgress.h"
#include "exchange.h"
#include "history.h"
#include "session.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include <vector>

namespace {

void showError(const wxString& message)
{
    wxMessageDialog(nullptr, message, "Dorvane", wxOK | wxICON_ERROR).ShowModal();
}

void open(const wxString& address)
{
    if (!openOnDesktop(address))
        showError(wxString::Format(_("No program of this desktop could open \"%s\"."), address));
}

// The list's columns that the mail and web commands read.
enum { webColumn = 3, mailColumn = 4, altMailColumn = 5 };

} // namespace

bool MyList::copySelected()
{
    const std::vector<int> contacts = selectedContacts();
    // The same contacts go out in three forms: the list's own, which pasteItem asks for first
    // unless only cards are offered, a vCard and plain text for other programs.
    return putOnClipboard({copyContacts(contacts), contactsAsVCard(contacts), contactsAsText(contacts)});
}

void MyList::copyItem() { copySelected(); }

// Unlike OnRemoves, this asks no question before removing; the true passed on makes the undo step
// a cut.
void MyList::cutItem()
{
    // Contacts that could not be copied are not removed either.
    if (copySelected())
        removeSelected(true);
}

void MyList::pasteItem()
{
    std::string payload;
    // Another program's contacts come as a vCard; a program that has not
    // told what it offers yet is asked for ours first.
    bool cards = clipboardOffersOnlyCards();
    ClipboardRead read = cards ? takeCardsFromClipboard(payload) : takeContactsFromClipboard(payload);
    // Only a first try for our own form gets this second try. When cards were asked for at once,
    // NoContacts stands and the paste ends without a message.
    if (read == ClipboardRead::NoContacts && !cards) {
        read = takeCardsFromClipboard(payload);
        cards = true;
    }
    switch (read) {
    case ClipboardRead::Contacts:
        break;
    case ClipboardRead::NoContacts:
        return;
    case ClipboardRead::NoAnswer:
        showError(_("The program that holds the clipboard does not answer, so nothing was pasted."));
        return;
    }
    if (cards) {
        pasteCards(payload);
        return;
    }
    // New contacts are appended, so the old size is the index of the first: with 40 contacts and 3
    // pasted, first is 40 and the new ones are 40 to 42. It must be read before pasting.
    const int first = People_size();
    AddingCommand adding;
    {
        DialogProgress progress;
        pasteContacts(payload, &progress);
    }
    history().added(first, StoreAction::Paste);
}

void MyList::pasteCards(const std::string& cards)
{
    const int first = People_size();
    ImportResult result;
    {
        DialogProgress progress;
        result = importContacts(cards, &progress);
    }
    // A card that reads well but holds no contact is reported too, and returning here records no
    // undo step.
    if (!result.ok || result.added == 0) {
        showError(wxString::Format(_("The contacts on the clipboard could not be read.\n\n%s"), importSummary(result)));
        return;
    }
    // The new contacts take their sorted places as one step, and stay
    // selected, so the user sees what came in.
    const std::vector<Person*> added(People.records.begin() + first, People.records.end());
    // This call may move the new contacts away from the end, so their pointers are collected
    // before it and their indexes looked up only after it.
    history().added(first, StoreAction::Paste);
    showChanged(People_positionsOf(added));
}

void MyList::goWeb()
{
    // With no row selected GetFirstSelected gives -1, for which getText returns an empty text, so
    // that case ends in the message below too. With several selected, the first row counts.
    const wxString page = getText(static_cast<int>(GetFirstSelected()), webColumn);
    if (page.empty()) {
        showError(_("The selected contact does not have a web page!"));
        return;
    }
    open(webPageAddress(page));
}

void MyList::goMail()
{
    const int row = static_cast<int>(GetFirstSelected());
    const wxString mail = getText(row, mailColumn), altMail = getText(row, altMailColumn);
    if (mail.empty() && altMail.empty()) {
        showError(_("The selected contact does not have an e-mail address!"));
        return;
    }
    wxString address = mail.empty() ? altMail : mail;
    // The user is asked only when both addresses are filled in; a single one is used directly,
    // whichever column holds it.
    if (!mail.empty() && !altMail.empty()) {
        const wxString choices[] = {mail, altMail};
        wxSingleChoiceDialog choice(nullptr, _("Please select an e-mail address:"), "Dorvane", 2, choices, nullptr,
                                    wxCHOICEDLG_STYLE);
        if (choice.ShowModal() != wxID_OK)
            return;
        address = choices[choice.GetSelection() == 1 ? 1 : 0];
    }
    open(mailtoAddress(address));
}

void MyList::OnCut(wxCommandEvent&) { cutItem(); }
void MyList::OnCopy(wxCommandEvent&) { copyItem(); }
void MyList::OnPaste(wxCommandEvent&) { pasteItem(); }
void MyList::OnMail(wxCommandEvent&) { goMail(); }
void MyList::OnWeb(wxCommandEvent&) { goWeb(); }

// The contact pane beside or below the list: the one selected contact whole,
// with its photo, its fields and details, its groups and birthday, and its
// phone, e-mail and web addresses as links that open on the desktop.
#pragma once

#include <wx/scrolwin.h>

class wxHyperlinkEvent;

class ContactPane : public wxScrolledWindow {
public:
    explicit ContactPane(wxWindow* parent, int id = wxID_ANY);

    // What the list has selected: `count` contacts, the first of them
    // `contact`. Only the one contact's content is built, and only while the
    // pane is shown: a hidden pane notes the selection and builds it when
    // shown again. The pane is built as soon as the events at hand are
    // through.
    void showSelection(int count, int contact);
    // The store changed (an edit, a sort, an undo): what is shown is built
    // again, now or when the pane is next shown.
    void storeChanged();

    // Called by whoever shows or hides the pane, after it did.
    void visibilityChanged();

    // How many times the pane built its content: what the tests count.
    int builds() const { return builds_; }

    // The "tel:" address of a phone number: ASCII letters and digits, "+",
    // "*" and the separators "-", ".", "(", ")" as they are, "#", ";" and
    // every other character percent-encoded (so the number stays one number,
    // without parameters), white space left out.
    static wxString telAddress(const wxString& number);
    // A date of a card ("1980-03-08", "19800308", "--0308", a year of 1604
    // or 0000 for none) as a reader reads it ("8 March 1980", "8 March");
    // a text of no such form as it is.
    static wxString dateText(const wxString& value);
    static wxString dateText(int day, int month, int year);

private:
    void rebuildSoon();
    void rebuild();
    void buildContact(int contact);
    void buildMessage(const wxString& message);
    void OnLink(wxHyperlinkEvent& event);

    int count_ = 0, contact_ = -1; // what is wanted
    bool stale_ = true;            // what is shown is not what is wanted
    bool rebuildAsked = false;
    int builds_ = 0;
};

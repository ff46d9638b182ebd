// The editor's page of a contact's details: the photo, the organisation,
// job title, nickname and groups, and the lists of further phones, e-mail
// addresses, postal addresses, web and messaging addresses, dates and
// related people. What the user leaves alone is handed back exactly as it
// came, and so is every detail the page does not show.
#pragma once

#include "details.h"

#include <wx/scrolwin.h>

#include <functional>
#include <string>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckListBox;
class wxComboBox;
class wxFlexGridSizer;
class wxStaticBitmap;
class wxTextCtrl;

class DetailsPage : public wxScrolledWindow {
public:
    // `details` are the contact's; `fileGroups` every group used in the file.
    DetailsPage(wxWindow* parent, const ContactDetails& details, const std::vector<std::string>& fileGroups);

    // The lists of rows, in the order they are shown.
    enum List { Phones, Mails, Addresses, Webs, Messaging, Dates, Related, ListCount };
    // The parts of an address row, in the order shown.
    enum AddressPart { Street, Extended, Locality, Region, PostalCode, Country, AddressPartCount };

    // The details as the user left them.
    ContactDetails result() const;
    // The first thing typed that cannot be kept, or an empty string; the
    // control that holds it takes the keyboard.
    wxString refusal();

    // The controls, for the tests that fill them in.
    int rowCount(List list) const;
    void addRow(List list);
    void removeRow(List list, int row);
    wxComboBox* kind(List list, int row) const;
    wxTextCtrl* value(List list, int row, int part = 0) const;
    wxTextCtrl* organisation() const { return orgName; }
    wxTextCtrl* units() const { return orgUnits; }
    wxTextCtrl* jobTitle() const { return title; }
    wxTextCtrl* nickname() const { return nick; }
    wxCheckListBox* groups() const { return groupList; }
    wxTextCtrl* newGroup() const { return groupEntry; }
    void addTypedGroup();
    // Asks for a picture and takes it as the photo; false when none was taken.
    bool choosePhoto();
    void removePhoto();
    bool hasPhoto() const;
    wxStaticBitmap* photoView() const { return photo; }

    // Asks the user for a picture file; an empty path when none was chosen.
    // Tests put an answer of their own here.
    static std::function<wxString(wxWindow*)>& photoPrompt();

private:
    struct Row {
        int original = -1; // the detail's place among the contact's; -1 for a new row
        wxComboBox* kind = nullptr;
        std::vector<wxTextCtrl*> parts;
        wxButton* remove = nullptr;
        wxString kindShown;
        std::vector<wxString> partsShown;
        bool removed = false;
    };
    struct Section {
        wxFlexGridSizer* grid = nullptr;
        wxButton* add = nullptr;
        std::vector<Row> rows;
    };

    void makeRow(List list, int original);
    void showPhoto();
    void relayout();
    const Row* row(List list, int index) const;

    ContactDetails original;
    Section sections[ListCount];
    wxStaticBitmap* photo = nullptr;
    wxButton* photoRemove = nullptr;
    // The photo as chosen or removed; untouched while photoChanged is false.
    bool photoChanged = false;
    bool photoSet = false;
    Detail chosenPhoto;
    wxTextCtrl* orgName = nullptr;
    wxTextCtrl* orgUnits = nullptr;
    wxTextCtrl* title = nullptr;
    wxTextCtrl* nick = nullptr;
    wxString orgNameShown, orgUnitsShown, titleShown, nickShown;
    wxCheckListBox* groupList = nullptr;
    wxTextCtrl* groupEntry = nullptr;
};

// A picture file made a photo detail: JPEG or PNG, scaled to at most 512
// pixels on its longer side (then JPEG, or PNG where it has transparency).
// False when the bytes are no JPEG or PNG picture.
bool photoFromFile(const std::string& bytes, Detail& photo);

#include "print_command.h"

#include "MyList.h"
#include "Person.h"
#include "accessible_names.h"
#include "ids.h"
#include "printing.h"
#include "screen.h"
#include "session.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

PrintOutcome printWithDialog(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& settings)
{
    // The toolkit's printer shows the desktop's dialog and prints in one
    // job: its print dialog alone returns no usable device on this desktop.
    wxPrinter printer(&settings);
    if (printer.Print(parent, &printout, true)) {
        settings = printer.GetPrintDialogData();
        return PrintOutcome::Printed;
    }
    return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? PrintOutcome::Cancelled : PrintOutcome::Failed;
}

PrintRunner runner = printWithDialog;

// The preview's Print button runs the main window's print command, so that
// it prints as the menu does.
class ContactsPreview : public wxPrintPreview {
public:
    ContactsPreview(const std::vector<int>& contacts, bool phoneList, wxPrintDialogData* settings,
                    wxWindow* mainWindow)
        : wxPrintPreview(new ContactsPrintout(contacts, phoneList), new ContactsPrintout(contacts, phoneList),
                         settings),
          mainWindow_(mainWindow)
    {}

    bool Print(bool) override
    {
        wxWindow* mainWindow = mainWindow_;
        GetFrame()->Close(true);
        wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
        mainWindow->GetEventHandler()->AddPendingEvent(print);
        return true;
    }

private:
    wxWindow* mainWindow_;
};

// The preview's bar offers the two layouts beside its buttons. The choice
// is kept as a setting for Print too, and the preview opens again in it.
class LayoutControlBar : public wxPreviewControlBar {
public:
    LayoutControlBar(wxPrintPreviewBase* preview, wxWindow* parent, wxWindow* mainWindow)
        : wxPreviewControlBar(preview, wxPREVIEW_DEFAULT, parent), mainWindow_(mainWindow)
    {}

    void CreateButtons() override
    {
        wxPreviewControlBar::CreateButtons();
        const wxString layouts[] = {_("Contact Cards"), _("Phone List")};
        layout_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, layouts);
        layout_->SetName("layout");
        layout_->SetSelection(session()->settings().printPhoneList() ? 1 : 0);
        // TRANSLATORS: the name of the choice of the printed layout, for screen readers
        layout_->SetToolTip(_("Layout of the printed pages"));
        // Named as in the print question, and reached by its letter.
        auto* label = new wxStaticText(this, wxID_ANY, wxGETTEXT_IN_CONTEXT("print", "&Layout:"));
        labelControl(label, layout_);
        GetSizer()->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        GetSizer()->Add(layout_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
        Layout();
        layout_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
            session()->settings().printPhoneList(event.GetSelection() == 1);
            wxWindow* mainWindow = mainWindow_;
            GetParent()->Close(true);
            wxCommandEvent again(wxEVT_MENU, ID_PRINT_PREVIEW);
            mainWindow->GetEventHandler()->AddPendingEvent(again);
        });
    }

private:
    wxWindow* mainWindow_;
    wxChoice* layout_ = nullptr;
};

class LayoutPreviewFrame : public wxPreviewFrame {
public:
    LayoutPreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title)
        : wxPreviewFrame(preview, parent, title, wxPoint(50, 50), wxSize(760, 880)), mainWindow_(parent)
    {}

protected:
    void CreateControlBar() override
    {
        m_controlBar = new LayoutControlBar(m_printPreview, this, mainWindow_);
        m_controlBar->CreateButtons();
    }

private:
    wxWindow* mainWindow_;
};

} // namespace

void setPrintRunner(PrintRunner r) { runner = std::move(r); }
void resetPrintRunner() { runner = printWithDialog; }

std::vector<int> contactsToPrint(MyList* list)
{
    std::vector<int> contacts = list->selectedContacts();
    // "All" is every row the list shows, a filtered list's too.
    return contacts.empty() ? list->shownContacts() : contacts;
}

wxIMPLEMENT_CLASS(dlgPrintScope, wxDialog);

dlgPrintScope::dlgPrintScope(int selected, int total, bool phoneList)
    : wxDialog(nullptr, wxID_ANY, "Dorvane", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Some contacts are selected. Which contacts do you want to print?")), 0,
             wxALL, 12);
    auto* layoutRow = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, wxID_ANY, wxGETTEXT_IN_CONTEXT("print", "&Layout:"));
    const wxString layouts[] = {_("Contact Cards"), _("Phone List")};
    layout_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, layouts);
    layout_->SetSelection(phoneList ? 1 : 0);
    labelControl(label, layout_);
    layoutRow->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    layoutRow->Add(layout_, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(layoutRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    selected_ = new wxButton(
        this, wxID_YES,
        wxString::Format(wxPLURAL("Print the %d selected contact", "Print the %d selected contacts", selected),
                         selected));
    all_ = new wxButton(this, wxID_NO,
                        wxString::Format(wxPLURAL("Print all %d contact", "Print all %d contacts", total), total));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    buttons->AddStretchSpacer();
    for (wxButton* b : {selected_, all_, cancel}) {
        buttons->Add(b, 0, wxLEFT, 8);
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { EndModal(e.GetId()); });
    }
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    // Enter prints the selection, as the question always did; Escape cancels.
    selected_->SetDefault();
    SetEscapeId(wxID_CANCEL);
    CentreOnScreen();
    keepOnScreen(this);
    selected_->SetFocus();
}

bool dlgPrintScope::phoneList() const { return layout_->GetSelection() == 1; }

PrintScope askPrintScope(int selected, int total, bool& phoneList)
{
    dlgPrintScope question(selected, total, phoneList);
    const int answer = question.ShowModal();
    if (answer == wxID_YES || answer == wxID_NO)
        phoneList = question.phoneList();
    switch (answer) {
    case wxID_YES:
        return PrintScope::Selected;
    case wxID_NO:
        return PrintScope::All;
    default:
        return PrintScope::Cancelled;
    }
}

void printContacts(wxWindow* parent, MyList* list)
{
    std::vector<int> contacts = contactsToPrint(list);
    if (contacts.empty())
        return;
    // A selection is easily left behind (a quick search leaves one row
    // selected): when it is not every row, the user says which to print.
    Session* app = session();
    bool phoneList = app->settings().printPhoneList();
    const int selected = list->GetSelectedItemCount(), total = list->GetItemCount();
    if (selected > 0 && selected < total) {
        const PrintScope scope = askPrintScope(selected, total, phoneList);
        if (scope != PrintScope::Cancelled)
            app->settings().printPhoneList(phoneList);
        switch (scope) {
        case PrintScope::Selected:
            break;
        case PrintScope::All:
            contacts = list->shownContacts();
            break;
        case PrintScope::Cancelled:
            return;
        }
    }
    wxPrintDialogData settings = app->printSettings;
    // The desktop's dialog offers the toolkit's selection choice only as
    // its "current page", which prints the first page alone: the selected
    // rows decide what is printed, and the dialog opens on all its pages.
    settings.EnableSelection(false);
    settings.SetSelection(false);
    settings.SetAllPages(true);
    ContactsPrintout printout(std::move(contacts), phoneList);
    switch (runner(parent, printout, settings)) {
    case PrintOutcome::Printed:
        app->printSettings = settings;
        break;
    case PrintOutcome::Cancelled:
        break;
    case PrintOutcome::Failed:
        wxMessageDialog(nullptr, _("Could not start printing!"), "Dorvane", wxOK | wxICON_ERROR).ShowModal();
        break;
    }
}

void previewContacts(wxWindow* parent, MyList* list)
{
    const std::vector<int> contacts = contactsToPrint(list);
    if (contacts.empty())
        return;
    auto* preview =
        new ContactsPreview(contacts, session()->settings().printPhoneList(), &session()->printSettings, parent);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageDialog(nullptr, _("Could not show the print preview!"), "Dorvane", wxOK | wxICON_ERROR).ShowModal();
        return;
    }
    // The title says what the pages show: the selection or every contact.
    const int n = static_cast<int>(contacts.size());
    const wxString title =
        list->GetSelectedItemCount() > 0 && n < People_size()
            ? wxString::Format(
                  wxPLURAL("Print Preview - the %d selected contact", "Print Preview - the %d selected contacts", n), n)
            : wxString::Format(wxPLURAL("Print Preview - %d contact", "Print Preview - all %d contacts", n), n);
    auto* frame = new LayoutPreviewFrame(preview, parent, title);
    frame->Initialize();
    keepOnScreen(frame);
    frame->Show();
    // Opened from a menu, the window would stay behind the main window's
    // keyboard focus until clicked.
    frame->Raise();
}

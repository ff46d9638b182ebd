#include "print_command.h"

#include "MyList.h"
#include "Person.h"
#include "ids.h"
#include "printing.h"
#include "screen.h"
#include "session.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/sizer.h>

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

PrintScope askPrintScope(int selected, int total)
{
    wxMessageDialog question(nullptr, _("Some contacts are selected. Which contacts do you want to print?"), "Dorvane",
                             wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    question.SetYesNoCancelLabels(
        wxString::Format(wxPLURAL("Print the %d selected contact", "Print the %d selected contacts", selected),
                         selected),
        wxString::Format(wxPLURAL("Print all %d contact", "Print all %d contacts", total), total), _("Cancel"));
    switch (question.ShowModal()) {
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
    const int selected = list->GetSelectedItemCount(), total = list->GetItemCount();
    if (selected > 0 && selected < total) {
        switch (askPrintScope(selected, total)) {
        case PrintScope::Selected:
            break;
        case PrintScope::All:
            contacts = list->shownContacts();
            break;
        case PrintScope::Cancelled:
            return;
        }
    }
    Session* app = session();
    wxPrintDialogData settings = app->printSettings;
    // The desktop's dialog offers the toolkit's selection choice only as
    // its "current page", which prints the first page alone: the selected
    // rows decide what is printed, and the dialog opens on all its pages.
    settings.EnableSelection(false);
    settings.SetSelection(false);
    settings.SetAllPages(true);
    ContactsPrintout printout(std::move(contacts), app->settings().printPhoneList());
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

// The print command and the print preview of the main window.
#pragma once

#include <wx/cmndata.h>
#include <wx/dialog.h>

#include <functional>
#include <vector>

class MyList;
class wxButton;
class wxChoice;
class wxPrintout;
class wxWindow;

enum class PrintOutcome {
    Printed,   // the user chose OK and the pages went to the printer
    Cancelled, // the user closed the print dialog without printing
    Failed,    // printing could not start
};

// Prints the printout through the desktop's print dialog, which starts from
// `settings` (printer, copies, pages) and, once printed, leaves the user's
// choices there. Tests replace it: the desktop's dialog cannot be answered
// from inside the program.
using PrintRunner = std::function<PrintOutcome(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& settings)>;
void setPrintRunner(PrintRunner runner);
void resetPrintRunner();

// What printing and the preview show: the contacts of the selected rows of
// the main list, or every contact when no row is selected.
std::vector<int> contactsToPrint(MyList* list);

// What to print when some rows, but not all, are selected.
enum class PrintScope { Selected, All, Cancelled };

// The question which: "Print the 1 selected contact" (the default, ending
// the dialog with wxID_YES), "Print all 31 contacts" (wxID_NO), or Cancel;
// and in which layout, contact cards or the phone list.
class dlgPrintScope : public wxDialog {
public:
    dlgPrintScope(int selected, int total, bool phoneList);

    bool phoneList() const;
    // For the tests, which answer it as the user does.
    wxButton* selectedButton() const { return selected_; }
    wxButton* allButton() const { return all_; }
    wxChoice* layoutChoice() const { return layout_; }

private:
    wxButton* selected_;
    wxButton* all_;
    wxChoice* layout_;

    wxDECLARE_CLASS(dlgPrintScope);
};

// Asks the question; `phoneList` is the layout it starts with and, unless
// cancelled, the one chosen.
PrintScope askPrintScope(int selected, int total, bool& phoneList);

// The print command: asks which contacts, and in which layout, when some
// but not all rows are selected, then prints them, keeping the layout and
// the print dialog's settings for the next job; reports a job that could
// not start.
void printContacts(wxWindow* parent, MyList* list);

// Opens the toolkit's preview window on the contacts to print, its title
// saying whether they are the selected ones or all. Its Print
// button closes it and runs the print command.
void previewContacts(wxWindow* parent, MyList* list);

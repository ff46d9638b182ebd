// The Edit, View, Contacts, Action and Help menus, their tools, and the
// enabling of menu items and tools.
#include "ContactPane.h"
#include "MyList.h"
#include "Person.h"
#include "clipboard.h"
#include "collation.h"
#include "dlgBirth.h"
#include "dlgDuplicates.h"
#include "dlgFind.h"
#include "fields.h"
#include "history.h"
#include "ids.h"
#include "print_command.h"
#include "session.h"
#include "wxWidgetsFrame.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {

// After the find dialog or the birthday viewer, which end with 1 when
// contacts were edited or removed through their lists. They only mark the
// contacts they remove, so that the indexes their lists hold stay valid
// while they are open: the store is compacted here, each change one step.
void showResultChanges(int dialogResult, ResultChanges& changes, MyList* list)
{
    if (dialogResult != 1 && changes.empty())
        return;
    changes.commit();
    list->UpdateWindowUI();
}

} // namespace

// Edit menu.

void Mainwnd::OnCut(wxCommandEvent&) { list->cutItem(); }

void Mainwnd::OnCopy(wxCommandEvent&) { list->copyItem(); }

void Mainwnd::OnPaste(wxCommandEvent&) { list->pasteItem(); }

void Mainwnd::OnSelectAll(wxCommandEvent&) { list->selectAll(true); }

void Mainwnd::OnFind(wxCommandEvent&)
{
    ResultChanges changes;
    dlgFind dialog(nullptr, -1, "Dorvane", wxPoint(50, 50));
    dialog.matchAccents(menuView->IsChecked(ID_VIEW_MATCH_ACCENTS));
    showResultChanges(dialog.ShowModal(), changes, list);
}

// Each merge and edit in the dialog is a step of its own as it is made.
void Mainwnd::OnFindDuplicates(wxCommandEvent&)
{
    dlgDuplicates dialog(_("Find Duplicates"), session()->currentFile);
    dialog.ShowModal();
    list->UpdateWindowUI();
}

void Mainwnd::OnUpdateMultipleSel(wxUpdateUIEvent& event) { event.Enable(list->GetSelectedItemCount() > 0); }

void Mainwnd::OnUpdatePaste(wxUpdateUIEvent& event) { event.Enable(clipboardHasContacts()); }

// View menu.

void Mainwnd::OnToolbar(wxCommandEvent&)
{
    GetToolBar()->Show(menuView->IsChecked(ID_VIEW_TOOLBAR));
    SendSizeEvent();
}

void Mainwnd::OnStatusbar(wxCommandEvent&)
{
    GetStatusBar()->Show(menuView->IsChecked(ID_VIEW_STATUSBAR));
    SendSizeEvent();
}

void Mainwnd::OnGrid(wxCommandEvent&) { list->showGrid(menuView->IsChecked(ID_VIEW_GRID)); }

void Mainwnd::OnFitColumns(wxCommandEvent&) { list->fitColumns(); }

// The list's own state decides, not the check mark: the menu flips that
// before the command arrives.
void Mainwnd::OnViewColumn(wxCommandEvent& event)
{
    const int column = event.GetId() - ID_VIEW_COLUMN_FIRST;
    list->showColumn(column, !list->columnShown(column));
}

void Mainwnd::OnUpdateViewColumn(wxUpdateUIEvent& event)
{
    event.Check(list->columnShown(event.GetId() - ID_VIEW_COLUMN_FIRST));
}

int sortItem(int key)
{
    return key < ID_SORT_LAST - ID_SORT_FIRST + 1 ? ID_SORT_FIRST + key
                                                  : ID_SORT_DETAIL_FIRST + key - organisationSortKey;
}

int sortKeyOfItem(int id)
{
    return id >= ID_SORT_DETAIL_FIRST ? organisationSortKey + id - ID_SORT_DETAIL_FIRST : id - ID_SORT_FIRST;
}

void Mainwnd::OnSortBy(wxCommandEvent& event) { history().sort(sortKeyOfItem(event.GetId()), People_getAsc()); }

void Mainwnd::OnSortAsc(wxCommandEvent& event) { history().sort(People_getSort(), event.GetId() == ID_SORT_ASCENDING); }

// The list takes the new order at once, as a sort the user can undo.
void Mainwnd::OnSortLikeDictionary(wxCommandEvent& event)
{
    setDictionaryOrder(event.IsChecked());
    history().sort(People_getSort(), People_getAsc());
}

void Mainwnd::OnUpdateSortBy(wxUpdateUIEvent& event)
{
    if (sortKeyOfItem(event.GetId()) == People_getSort())
        menuSort->Check(event.GetId(), true);
}

void Mainwnd::OnUpdateSortAsc(wxUpdateUIEvent&)
{
    menuSort->Check(People_getAsc() ? ID_SORT_ASCENDING : ID_SORT_DESCENDING, true);
}

void Mainwnd::OnUpdateStatusBar(wxUpdateUIEvent&)
{
    showStatus();
    wxUpdateUIEvent::SetUpdateInterval(300);
}

void Mainwnd::showStatus()
{
    if (!recoveryProblem.empty()) {
        statusBar->SetStatusText(
            wxString::Format(_("Unsaved changes cannot be kept for recovery: %s"), recoveryProblem), 0);
        return;
    }
    if (searchStepRow >= 0 && list->GetSelectedItemCount() == 1 && list->IsSelected(searchStepRow))
        statusBar->SetStatusText(searchStepText, 0);
    else {
        searchStepRow = -1;
        // The first change ends the greeting, and the count comes back.
        if (history().modified() && !birthdayGreeting.empty())
            return showGreeting(wxString());
        statusBar->SetStatusText(
            !birthdayGreeting.empty()
                ? birthdayGreeting
            : list->filtered()
                // TRANSLATORS: the contacts the list shows while it filters, of all contacts
                ? wxString::Format(wxPLURAL("%d of %d Contact", "%d of %d Contacts", People_size()),
                                   list->GetItemCount(), People_size())
                : wxString::Format(wxPLURAL("%d Contacts", "%d Contacts", People_size()), People_size()),
            0);
    }
    statusBar->SetStatusText(history().modified() ? _("Modified") : wxString(), 1);
}

void Mainwnd::OnStoreShown(wxCommandEvent&)
{
    showStatus();
    pane->storeChanged();
    followSelection();
}

// The menu sets the check marks before the command arrives.
void Mainwnd::OnViewPane(wxCommandEvent&)
{
    placePane(menuView->IsChecked(ID_VIEW_CONTACT_PANE), menuView->IsChecked(ID_VIEW_PANE_BELOW));
}

void Mainwnd::showRecoveryProblem(const wxString& problem)
{
    // Work that cannot be kept matters more than the count and the marker
    // (the text says that changes are unsaved): while it stands, it takes
    // their place and all the room left of the search box, and the bar's
    // tip holds it whole for a window too narrow to show it.
    const bool otherFields = problem.empty() != recoveryProblem.empty();
    recoveryProblem = problem;
    if (otherFields && problem.empty()) {
        const int widths[] = {-3, -2, -10}; // as the bar was built
        statusBar->SetFieldsCount(3, widths);
        statusBar->SetWindowStyleFlag(statusBar->GetWindowStyleFlag() & ~wxSTB_ELLIPSIZE_END);
    } else if (otherFields) {
        const int widths[] = {-1, 232};
        statusBar->SetFieldsCount(2, widths);
        statusBar->SetStatusText(wxString(), 1);
        statusBar->SetWindowStyleFlag(statusBar->GetWindowStyleFlag() | wxSTB_ELLIPSIZE_END);
    }
    if (problem.empty())
        statusBar->UnsetToolTip();
    else
        statusBar->SetToolTip(wxString::Format(_("Unsaved changes cannot be kept for recovery: %s"), problem));
    showStatus();
}

// Contacts menu.

void Mainwnd::OnAdd(wxCommandEvent&) { list->addItem(); }

void Mainwnd::OnEdit(wxCommandEvent&) { list->editItem(); }

void Mainwnd::OnRemoves(wxCommandEvent&)
{
    if (MyList::confirmRemoveSelected())
        list->removeSelected();
}

void Mainwnd::OnRemovea(wxCommandEvent&)
{
    if (MyList::confirmRemoveAll(list))
        list->removeAll();
}

void Mainwnd::OnBirth(wxCommandEvent&)
{
    ResultChanges changes;
    dlgBirth dialog(nullptr, -1, "Dorvane", wxPoint(50, 50));
    showResultChanges(dialog.ShowModal(), changes, list);
}

void Mainwnd::greetBirthdays()
{
    const wxDateTime today = dlgBirth::today();
    const wxString day = today.FormatISODate();
    Settings settings = app->settings();
    if (settings.birthdaysToldOn() == day)
        return;
    std::vector<wxString> names;
    for (const UpcomingBirthday& b : upcomingBirthdays(today, 0))
        names.push_back((People_getFname(b.contact) + " " + People_getLname(b.contact)).Strip(wxString::both));
    if (names.empty())
        return;
    // A few names whole; more would not fit the bar.
    constexpr size_t named = 3;
    wxString list;
    for (size_t i = 0; i < names.size() && i < named; ++i)
        list += (i ? ", " : "") + names[i];
    const int n = static_cast<int>(names.size());
    const wxString greeting =
        names.size() <= named
            ? wxString::Format(wxPLURAL("Today: %s's birthday", "Today: the birthdays of %s", n), list)
            : wxString::Format(wxPLURAL("Today: the birthdays of %s and %d other",
                                        "Today: the birthdays of %s and %d others", n - static_cast<int>(named)),
                               list, n - static_cast<int>(named));
    settings.birthdaysToldOn(day);
    showGreeting(greeting);
}

void Mainwnd::showGreeting(const wxString& greeting)
{
    if (greeting == birthdayGreeting)
        return;
    birthdayGreeting = greeting;
    // The line takes the room of the fields left of the search box while it
    // stands; the recovery problem, which wins over it, keeps its own.
    if (recoveryProblem.empty()) {
        const int greetingWidths[] = {-1, 0, 240}, usual[] = {-3, -2, -10}; // as the bar was built
        statusBar->SetStatusWidths(3, greeting.empty() ? usual : greetingWidths);
    }
    showStatus();
}

void Mainwnd::OnUpdateSingleSel(wxUpdateUIEvent& event) { event.Enable(list->GetSelectedItemCount() == 1); }

// Action and Help menus.

void Mainwnd::OnMail(wxCommandEvent&) { list->goMail(); }

void Mainwnd::OnWeb(wxCommandEvent&) { list->goWeb(); }

void Mainwnd::OnAbout(wxCommandEvent&)
{
    wxMessageDialog(nullptr, _("Dorvane 2.3\n\nComments and bug reports are welcome on the project's issue tracker."),
                    _("About Dorvane"), wxOK)
        .ShowModal();
}

// File menu: printing.

void Mainwnd::OnPrint(wxCommandEvent&) { printContacts(this, list); }

void Mainwnd::OnPrintPreview(wxCommandEvent&) { previewContacts(this, list); }

void Mainwnd::OnUpdatePrint(wxUpdateUIEvent& event) { event.Enable(list->GetItemCount() > 0); }

// The duplicates dialog: lists the groups of contacts that are probably the
// same person, each with why it was grouped, and merges a group into one
// contact (a choice beside each field whose values differ picks the one
// kept), drops a group (remembered for the contact file), opens a contact in the editor, or
// merges every group of identical contacts at once. Each merge and each edit
// is a step of the history at once, so the main list and status bar follow.
#pragma once

#include "duplicates.h"
#include "history.h"

#include <wx/dialog.h>

#include <memory>
#include <unordered_map>
#include <vector>

class NotDuplicates;
class wxButton;
class wxChoice;
class wxListBox;
class wxListView;
class wxListEvent;
class wxScrolledWindow;
class wxStaticText;

class dlgDuplicates : public wxDialog {
public:
    enum { ID_GROUPS = 1401, ID_MEMBERS, ID_MERGE, ID_NOT_DUPLICATES, ID_MERGE_IDENTICAL, ID_OPEN };

    // The dialog has no parent, as the program's other dialogs.
    // The groups called no duplicates are remembered for `contactFile`.
    explicit dlgDuplicates(const wxString& title, const wxString& contactFile = wxString());
    ~dlgDuplicates() override;

    // For the tests, which drive the dialog as the user does.
    wxListView* groupList() const { return groups_; }
    wxListBox* memberList() const { return members_; }
    // The choice beside field `f` (a MergePlan field) of the group shown;
    // nullptr when its contacts hold one value there or none.
    wxChoice* choice(int f) const { return choices_[static_cast<size_t>(f)]; }
    // The names of the contacts of each group listed, in order.
    std::vector<std::vector<wxString>> groupNames() const;

private:
    struct Group {
        std::vector<Person*> contacts;
        std::vector<MatchReason> reasons;
    };

    void OnGroupSelected(wxListEvent& event);
    void OnMerge(wxCommandEvent& event);
    void OnNotDuplicates(wxCommandEvent& event);
    void OnMergeIdentical(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);

    // Finds the groups again (the store changed) and shows them, the group
    // at `row` selected.
    void refresh(long row);
    void showGroup();
    long selectedGroup() const;
    static MergePlan planOf(const Group& group);
    using Positions = std::unordered_map<const Person*, int>;
    static Positions positions();
    static History::Merge mergeOf(const Group& group, const MergePlan& plan, const Positions& positions);

    std::unique_ptr<NotDuplicates> notDuplicates;
    std::vector<Group> found_;
    std::unique_ptr<MergePlan> plan_; // of the group shown
    wxListView* groups_;
    wxStaticText* count_;
    wxStaticText* why_;
    wxListBox* members_;
    wxScrolledWindow* fields_;
    wxButton* merge_;
    wxButton* notDuplicates_;
    wxButton* mergeIdentical_;
    wxButton* open_;
    std::vector<wxChoice*> choices_;

    wxDECLARE_CLASS(dlgDuplicates);
    wxDECLARE_EVENT_TABLE();
};

// Undo and redo of every change the user makes to the contacts. Each action
// is one step of the toolkit's command processor, and a step holds only what
// it changed (the contacts it took out, a contact's values before and after,
// where a sort moved contacts), never a copy of the store.
#pragma once

#include "Person.h"

#include <wx/cmdproc.h>

#include <functional>
#include <string>
#include <vector>

// The actions that change contacts; each names its step in the Undo and Redo labels.
enum class StoreAction { Add, Edit, Remove, Cut, RemoveAll, Paste, Import, Sort, Merge };

class History : public wxCommandProcessor {
public:
    // Shows the store after a step, with the rows of the contacts the step
    // brought back or changed selected.
    using View = std::function<void(const std::vector<int>& rows)>;
    void setView(View view) { view_ = std::move(view); }
    void show(const std::vector<int>& rows) const
    {
        if (view_)
            view_(rows);
    }

    // Told after every step, once the modified flag follows it (the status
    // bar shows the flag and the count at once).
    void setFollowed(std::function<void()> followed) { followed_ = std::move(followed); }

    // Forgets every step, for a store just read or cleared; `saved` tells
    // whether the store now is as a file holds it.
    void startFresh(bool saved);
    // The store was written to its file just now.
    void markSaved();
    // The store changed other than by a step (sorted by the store itself,
    // restored from a recovery copy, synced): it differs from its file.
    void markChanged();
    // Whether the store differs from what was last saved or opened.
    bool isDirty() const { return !savedReachable_ || GetCurrentCommand() != saved_; }
    // The modified flag: whether the contacts differ from the file. The
    // history is its only writer.
    bool modified() const { return modified_; }

    // The user's actions, each done now as one step; false when it changed nothing.
    // Removes the contacts at `positions` (ascending).
    bool remove(const std::vector<int>& positions, StoreAction action);
    // The contacts appended from `first` on (by the editor, a paste or an
    // import) take their sorted places.
    bool added(int first, StoreAction action);
    // The editor changed contact `index`, which held `before`: it takes its sorted place.
    bool edited(int index, const Person& before);
    // Sorts by a key (0 to 9) and direction.
    bool sort(int key, bool ascending);
    // Duplicates merged, all in one step: each contact `kept` takes the
    // values `merged`, and the contacts at `others` go.
    struct Merge {
        int kept;
        Person merged;
        std::vector<int> others;
    };
    bool merge(const std::vector<Merge>& merges);

    // The modified flag follows each step.
    bool Submit(wxCommand* command, bool storeIt = true) override;
    void Store(wxCommand* command) override;
    bool Undo() override;
    bool Redo() override;

    // The bytes the step that Undo would undo holds; 0 when there is none.
    size_t currentStepBytes() const;

private:
    friend class AddingCommand;
    void follow();

    bool modified_ = false;
    View view_;
    std::function<void()> followed_;
    const wxCommand* saved_ = nullptr; // the step done when last saved; nullptr: none
    bool savedReachable_ = true;       // false once that state cannot come back
};

// The history of the contacts open now.
History& history();

// Held by a command that adds contacts (a paste, an import) for as long as
// it runs: when the command fails by an exception, the contacts it added go
// again and the modified flag is as it was, so that a failure changes
// nothing. The store is left alone if it lost any contact it held before
// (then it is no longer the store the command started from).
class AddingCommand {
public:
    AddingCommand();
    ~AddingCommand();
    AddingCommand(const AddingCommand&) = delete;
    AddingCommand& operator=(const AddingCommand&) = delete;

private:
    void takeBack();

    std::vector<Person*> before_;
    bool modifiedBefore_;
    int exceptionsBefore_;
};

// Changes made through the result list of the find dialog or the birthday
// viewer while it is open. Such a list only marks the contacts it removes,
// so that the contact indexes it holds stay valid; when the dialog has
// ended, commit() makes each change one step of the history, in the order
// the user made them. Lists note their changes into the one that lives.
class ResultChanges {
public:
    ResultChanges();
    ~ResultChanges();
    ResultChanges(const ResultChanges&) = delete;
    ResultChanges& operator=(const ResultChanges&) = delete;

    // The editor changed contact `index`, which held `before`.
    static void noteEdit(int index, const Person& before);
    // Begins a removal (a cut when `cut`); markRemoved then marks its contacts.
    static void startRemoval(bool cut);
    // Marks contact `index` for removal, noting what the mark hides.
    static void markRemoved(int index);

    // Whether anything was noted.
    bool empty() const { return entries.empty(); }
    // Makes each change one step, compacting and sorting as the main list does.
    void commit();

private:
    struct Entry {
        StoreAction action;
        Person* contact = nullptr;      // an edit: the contact
        Person other;                   // an edit: the values it does not hold now
        std::vector<Person*> removed;   // a removal: its contacts
        std::vector<std::string> names; // a removal: their first names before the mark
    };
    std::vector<Entry> entries;
    static ResultChanges* current;
};

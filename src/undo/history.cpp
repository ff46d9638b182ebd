#include "history.h"

#include "changes.h"
#include "ordering.h"
#include "text.h"

#include <wx/translation.h>

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace {

wxString countLabel(StoreAction action, int n)
{
    switch (action) {
    case StoreAction::Cut:
        return wxString::Format(wxPLURAL("Cut %d Contact", "Cut %d Contacts", n), n);
    case StoreAction::Paste:
        return wxString::Format(wxPLURAL("Paste %d Contact", "Paste %d Contacts", n), n);
    default:
        return wxString::Format(wxPLURAL("Remove %d Contact", "Remove %d Contacts", n), n);
    }
}

wxString nameLabel(StoreAction action, const wxString& name)
{
    switch (action) {
    case StoreAction::Add:
        return wxString::Format(_("Add %s"), name);
    case StoreAction::Edit:
        return wxString::Format(_("Edit %s"), name);
    case StoreAction::Cut:
        return wxString::Format(_("Cut %s"), name);
    case StoreAction::Paste:
        return wxString::Format(_("Paste %s"), name);
    default:
        return wxString::Format(_("Remove %s"), name);
    }
}

// What an Undo or Redo label calls a step on `contacts`.
wxString label(StoreAction action, const std::vector<Person*>& contacts)
{
    switch (action) {
    case StoreAction::Import:
        return _("Import");
    case StoreAction::RemoveAll:
        return _("Remove All");
    case StoreAction::Sort:
        return _("Sort");
    case StoreAction::Merge:
        if (contacts.size() != 1) {
            const int n = static_cast<int>(contacts.size());
            return wxString::Format(wxPLURAL("Merge %d Group", "Merge %d Groups", n), n);
        }
        return wxString::Format(_("Merge %s"), contactName(*contacts.front()));
    default:
        break;
    }
    if (contacts.size() == 1)
        return nameLabel(action, contactName(*contacts.front()));
    return countLabel(action, static_cast<int>(contacts.size()));
}

std::vector<int> asInts(const std::vector<uint32_t>& positions) { return {positions.begin(), positions.end()}; }

class Step : public wxCommand {
public:
    explicit Step(const wxString& name) : wxCommand(true, name) {}
    virtual size_t bytes() const = 0;
};

// Every step shows the store again as it is now. Done the first time, a
// removal leaves no row selected, while what was just added or edited is
// selected and scrolled to in its sorted place, so the user sees it; undone
// or done again, a step selects the contacts it brought back or changed.

// Contacts taken out of the store; undone, they return to the places they had.
class RemoveStep : public Step {
public:
    RemoveStep(const std::vector<int>& positions, StoreAction action)
        : Step(label(action, contactsAt(positions))), first(positions)
    {}
    ~RemoveStep() override
    {
        if (out)
            for (Person* p : taken.contacts)
                delete p;
    }
    bool Do() override
    {
        taken = People_take(first.empty() ? asInts(taken.positions) : first);
        first.clear();
        first.shrink_to_fit();
        out = true;
        history().show({});
        return true;
    }
    bool Undo() override
    {
        People_put(taken);
        out = false;
        history().show(asInts(taken.positions));
        return true;
    }
    size_t bytes() const override
    {
        return sizeof *this + taken.positions.capacity() * sizeof(uint32_t) +
               taken.contacts.capacity() * (sizeof(Person*) + sizeof(Person));
    }

private:
    static std::vector<Person*> contactsAt(const std::vector<int>& positions)
    {
        std::vector<Person*> contacts;
        for (int i : positions)
            contacts.push_back(People.records[static_cast<size_t>(i)]);
        return contacts;
    }

    std::vector<int> first; // the positions, until the first Do takes them
    TakenContacts taken;
    bool out = false; // the contacts are out of the store and owned here
};

// Contacts appended by the editor, a paste or an import, then sorted into place.
class AddStep : public Step {
public:
    AddStep(int firstNew, StoreAction action)
        : Step(wxString()), added(People.records.begin() + firstNew, People.records.end())
    {
        m_commandName = label(action, added);
    }
    ~AddStep() override
    {
        if (out)
            for (Person* p : added)
                delete p;
    }
    bool Do() override
    {
        if (added.empty())
            return false;
        if (first) {
            const std::vector<Person*> before = People.records;
            People_sort(People_getSort(), People_getAsc());
            order.record(before, added);
            first = false;
            history().show(People_positionsOf(added));
            return true;
        }
        People.records.insert(People.records.end(), added.begin(), added.end());
        out = false;
        order.redo();
        history().show(People_positionsOf(added));
        return true;
    }
    bool Undo() override
    {
        order.undo();
        People.records.resize(People.records.size() - added.size());
        out = true;
        history().show({});
        return true;
    }
    size_t bytes() const override
    {
        return sizeof *this + order.bytes() + added.capacity() * (sizeof(Person*) + sizeof(Person));
    }

private:
    std::vector<Person*> added;
    Reorder order;
    bool first = true;
    bool out = false; // undone: the contacts are owned here
};

// A contact the editor changed, then sorted into place.
class EditStep : public Step {
public:
    EditStep(Person* changed, const Person& before)
        : Step(label(StoreAction::Edit, {changed})), contact(changed), other(before)
    {}
    bool Do() override
    {
        if (first) {
            // OK in the editor writes the contact even when nothing was
            // changed: that is a step too, so that the flag and the history agree.
            const std::vector<Person*> before = People.records;
            People_sort(People_getSort(), People_getAsc());
            order.record(before, {contact});
            first = false;
            history().show(People_positionsOf({contact}));
            return true;
        }
        swapValues();
        order.redo();
        history().show(People_positionsOf({contact}));
        return true;
    }
    bool Undo() override
    {
        order.undo();
        swapValues();
        history().show(People_positionsOf({contact}));
        return true;
    }
    size_t bytes() const override { return sizeof *this + order.bytes() + other.textSize(); }

private:
    void swapValues()
    {
        const Person now(*contact);
        *contact = other;
        other = now;
    }

    Person* contact;
    Person other; // the values the contact does not hold now
    Reorder order;
    bool first = true;
};

// A change of the sort key or direction and the order it gave.
class SortStep : public Step {
public:
    SortStep(int key, bool ascending) : Step(label(StoreAction::Sort, {})), key(key), ascending(ascending) {}
    bool Do() override
    {
        if (first) {
            oldKey = People_getSort();
            oldAscending = People_getAsc();
            std::vector<uint32_t> from;
            People_sortMoves(key, ascending, from);
            key = People_getSort();
            ascending = People_getAsc();
            order.recordSort(from);
            if (!order.changed() && key == oldKey && ascending == oldAscending)
                return false;
            first = false;
        } else {
            order.redo();
            People_setSort(key);
            People_setAsc(ascending);
        }
        history().show({});
        return true;
    }
    bool Undo() override
    {
        order.undo();
        People_setSort(oldKey);
        People_setAsc(oldAscending);
        history().show({});
        return true;
    }
    size_t bytes() const override { return sizeof *this + order.bytes(); }

private:
    int key, oldKey = 0;
    bool ascending, oldAscending = true;
    Reorder order;
    bool first = true;
};

// Duplicates merged: the contacts kept take the merged values, the others
// go, and the kept ones take their sorted places.
class MergeStep : public Step {
public:
    explicit MergeStep(const std::vector<History::Merge>& merges) : Step(wxString())
    {
        std::vector<int> others;
        for (const History::Merge& m : merges) {
            kept.push_back(People.records[static_cast<size_t>(m.kept)]);
            values.push_back(m.merged);
            others.insert(others.end(), m.others.begin(), m.others.end());
        }
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        first = others;
        m_commandName = label(StoreAction::Merge, kept);
    }
    ~MergeStep() override
    {
        if (out)
            for (Person* p : taken.contacts)
                delete p;
    }
    bool Do() override
    {
        swapValues();
        taken = People_take(first.empty() ? asInts(taken.positions) : first);
        first.clear();
        first.shrink_to_fit();
        out = true;
        if (!sorted) {
            const std::vector<Person*> before = People.records;
            People_sort(People_getSort(), People_getAsc());
            order.record(before, kept);
            sorted = true;
            history().show({});
            return true;
        }
        order.redo();
        history().show(People_positionsOf(kept));
        return true;
    }
    bool Undo() override
    {
        order.undo();
        People_put(taken);
        out = false;
        swapValues();
        std::vector<Person*> back = kept;
        back.insert(back.end(), taken.contacts.begin(), taken.contacts.end());
        history().show(People_positionsOf(back));
        return true;
    }
    size_t bytes() const override
    {
        size_t n = sizeof *this + order.bytes() + taken.positions.capacity() * sizeof(uint32_t) +
                   taken.contacts.capacity() * (sizeof(Person*) + sizeof(Person));
        for (const Person& v : values)
            n += sizeof(Person*) + sizeof(Person) + v.textSize();
        return n;
    }

private:
    void swapValues()
    {
        for (size_t i = 0; i < kept.size(); ++i) {
            const Person now(*kept[i]);
            *kept[i] = values[i];
            values[i] = now;
        }
    }

    std::vector<Person*> kept;
    std::vector<Person> values; // the values the kept contacts do not hold now
    std::vector<int> first;     // the positions of the others, until the first Do takes them
    TakenContacts taken;
    Reorder order;
    bool sorted = false;
    bool out = false; // the others are out of the store and owned here
};

} // namespace

History& history()
{
    static History instance;
    return instance;
}

void History::startFresh(bool saved)
{
    ClearCommands();
    saved_ = nullptr;
    savedReachable_ = saved;
    modified_ = !saved;
    SetMenuStrings();
}

void History::markSaved()
{
    saved_ = GetCurrentCommand();
    savedReachable_ = true;
    modified_ = false;
}

void History::markChanged() { modified_ = true; }

bool History::remove(const std::vector<int>& positions, StoreAction action)
{
    return !positions.empty() && Submit(new RemoveStep(positions, action));
}

bool History::added(int first, StoreAction action)
{
    return first < People_size() && Submit(new AddStep(first, action));
}

bool History::edited(int index, const Person& before)
{
    return Submit(new EditStep(People.records[static_cast<size_t>(index)], before));
}

bool History::sort(int key, bool ascending) { return Submit(new SortStep(key, ascending)); }

bool History::merge(const std::vector<Merge>& merges) { return !merges.empty() && Submit(new MergeStep(merges)); }

bool History::Submit(wxCommand* command, bool storeIt)
{
    const bool done = wxCommandProcessor::Submit(command, storeIt);
    follow();
    return done;
}

void History::Store(wxCommand* command)
{
    // The steps past the current one are dropped: when the saved state is
    // among them, no undo or redo reaches it again.
    if (savedReachable_ && saved_) {
        auto node = m_currentCommand ? m_currentCommand->GetNext() : m_commands.GetFirst();
        for (; node; node = node->GetNext())
            if (node->GetData() == saved_)
                savedReachable_ = false;
    }
    wxCommandProcessor::Store(command);
}

bool History::Undo()
{
    const bool done = wxCommandProcessor::Undo();
    follow();
    return done;
}

bool History::Redo()
{
    const bool done = wxCommandProcessor::Redo();
    follow();
    return done;
}

size_t History::currentStepBytes() const
{
    const auto* step = dynamic_cast<const Step*>(GetCurrentCommand());
    return step ? step->bytes() : 0;
}

void History::follow()
{
    modified_ = isDirty();
    if (followed_)
        followed_();
}

// A command that adds contacts, taken back when it fails.

AddingCommand::AddingCommand()
    : before_(People.records), modifiedBefore_(history().modified()), exceptionsBefore_(std::uncaught_exceptions())
{}

AddingCommand::~AddingCommand()
{
    if (std::uncaught_exceptions() <= exceptionsBefore_)
        return;
    // Unwinding: nothing may escape from here.
    try {
        takeBack();
    } catch (...) {
    }
}

void AddingCommand::takeBack()
{
    const std::unordered_set<Person*> kept(before_.begin(), before_.end());
    size_t found = 0;
    for (Person* p : People.records)
        found += kept.count(p);
    if (found != before_.size())
        return;
    for (Person* p : People.records)
        if (!kept.count(p))
            delete p;
    People.records.swap(before_);
    before_.clear();
    History& steps = history();
    steps.modified_ = modifiedBefore_;
    steps.show({});
    if (steps.followed_)
        steps.followed_();
}

// Changes made through a dialog's result list.

ResultChanges* ResultChanges::current = nullptr;

ResultChanges::ResultChanges() { current = this; }

ResultChanges::~ResultChanges()
{
    if (current == this)
        current = nullptr;
}

void ResultChanges::noteEdit(int index, const Person& before)
{
    if (!current)
        return;
    Entry entry;
    entry.action = StoreAction::Edit;
    entry.contact = People.records[static_cast<size_t>(index)];
    entry.other = before;
    current->entries.push_back(std::move(entry));
}

void ResultChanges::startRemoval(bool cut)
{
    if (!current)
        return;
    Entry entry;
    entry.action = cut ? StoreAction::Cut : StoreAction::Remove;
    current->entries.push_back(std::move(entry));
}

void ResultChanges::markRemoved(int index)
{
    Person* p = People.records[static_cast<size_t>(index)];
    if (current && !current->entries.empty() && current->entries.back().action != StoreAction::Edit &&
        !p->text(Person::Fname).empty()) {
        current->entries.back().removed.push_back(p);
        current->entries.back().names.emplace_back(p->text(Person::Fname));
    }
    p->setText(Person::Fname, {});
}

void ResultChanges::commit()
{
    // Back to the store as it was when the dialog opened: nothing has moved
    // since, only values changed and marks were set.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->action == StoreAction::Edit) {
            const Person now(*e->contact);
            *e->contact = e->other;
            e->other = now;
        } else {
            for (size_t i = 0; i < e->removed.size(); ++i)
                e->removed[i]->setText(Person::Fname, e->names[i]);
        }
    }
    // Then each change again, as a step.
    for (Entry& e : entries) {
        if (e.action == StoreAction::Edit) {
            const Person before(*e.contact);
            *e.contact = e.other;
            history().Submit(new EditStep(e.contact, before));
        } else if (!e.removed.empty()) {
            history().remove(People_positionsOf(e.removed), e.action);
        }
    }
    entries.clear();
}

/*
 * Finds groups of matching contacts in the store, lists them and lets the user merge, dismiss or
 * edit them. Control circles through refresh(): it searches the store again, leaves out the groups
 * already dismissed, fills the list and ends in showGroup(), which builds the merge plan and the
 * controls for the selected row. Row numbers of the list are indexes into found_, whose groups
 * only borrow the store's contacts. So a handler that has changed the store or the dismissed
 * groups must call refresh() before anything reads found_ again.
 */
#include "dlgDuplicates.h"

#include "Person.h"
#include "accessible_names.h"
#include "accessible_table.h"
#include "changes.h"
#include "dialogEnd.h"
#include "dlgAdd.h"
#include "notduplicates.h"
#include "screen.h"
#include "text.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

wxIMPLEMENT_CLASS(dlgDuplicates, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgDuplicates, wxDialog)
    EVT_LIST_ITEM_SELECTED(dlgDuplicates::ID_GROUPS, dlgDuplicates::OnGroupSelected)
    EVT_BUTTON(dlgDuplicates::ID_MERGE, dlgDuplicates::OnMerge)
    EVT_BUTTON(dlgDuplicates::ID_NOT_DUPLICATES, dlgDuplicates::OnNotDuplicates)
    EVT_BUTTON(dlgDuplicates::ID_MERGE_IDENTICAL, dlgDuplicates::OnMergeIdentical)
    EVT_BUTTON(dlgDuplicates::ID_OPEN, dlgDuplicates::OnOpen)
    EVT_LISTBOX_DCLICK(dlgDuplicates::ID_MEMBERS, dlgDuplicates::OnOpen)
    EVT_BUTTON(wxID_CLOSE, dlgDuplicates::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The name case leaves the switch and shares the final return, so a kind not listed in the switch
// would read as a matching name too.
wxString reasonText(const MatchReason& r)
{
    const wxString value = utf8ToWx(r.value);
    switch (r.kind) {
    case MatchKind::Mail:
        return wxString::Format(_("same e-mail address %s"), value);
    case MatchKind::Phone:
        return wxString::Format(_("same phone number %s"), value);
    case MatchKind::Name:
        break;
    }
    return wxString::Format(_("same name %s"), value);
}

// The separator goes in only once there is text before it: "a", "b" with ", " gives "a, b", while
// an empty first part leaves no separator at the front. An empty list gives an empty string.
wxString joined(const std::vector<wxString>& parts, const wxString& between)
{
    wxString out;
    for (const wxString& p : parts)
        out += (out.empty() ? "" : between) + p;
    return out;
}

// One line for a contact of the group: its name and what tells it apart.
wxString memberLine(const Person& p)
{
    // The name goes in first and empty fields are skipped, so a contact with just a cell phone 555
    // and the city Oslo reads as name · 555 · Oslo.
    std::vector<wxString> parts{contactName(p)};
    for (const Person::Field f : {Person::Mail, Person::Amail, Person::Hphone, Person::Cphone, Person::City})
        if (!p.text(f).empty())
            parts.push_back(utf8ToWx(p.text(f)));
    // Spelled as UTF-8: a narrow literal is read in the locale's charset,
    // where the C locale drops the dot and the spaces with it.
    return joined(parts, wxString::FromUTF8(" \xC2\xB7 "));
}

// A photo small enough to choose from beside its choice; an empty bitmap
// where its bytes are not in the card or are no picture.
wxBitmap thumbnail(const Detail& photo)
{
    // The longest edge of a thumbnail in pixels. The two early returns give a blank bitmap of this
    // size, so the row keeps its place beside the choice.
    const int side = 64;
    std::string bytes;
    if (!detailBytes(photo, bytes))
        return wxBitmap(side, side);
    // wxImage decodes only formats whose handler is registered. The handlers are global to the
    // program, so each is looked up first and added once; wxImage owns it from then on.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // The stream reads straight from the string's memory without copying it, so the bytes must
    // live until the image is decoded.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxLogNull quiet; // a damaged picture shows as none, without a box
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    if (!image.IsOk())
        return wxBitmap(side, side);
    // The longer edge sets the scale, and the cap at 1.0 keeps small pictures from growing. A
    // 256x128 photo has scale 0.25 and becomes 64x32; a 30x20 one stays as it is.
    const double scale = std::min(1.0, double(side) / std::max(image.GetWidth(), image.GetHeight()));
    // A very narrow picture would round down to nothing: 1024x8 scales by 0.0625 to 64x0.5, which
    // truncates to 0. The minimum of 1 keeps both sides valid for Rescale.
    image.Rescale(std::max(1, int(image.GetWidth() * scale)), std::max(1, int(image.GetHeight() * scale)),
                  wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

} // namespace

// Builds the controls from top to bottom, then fills them through refresh(). The dismissed groups
// are loaded in the initializer list because refresh() consults them, and choices_ starts with one
// null entry for each plan field so that it can be indexed by field number straight away.
dlgDuplicates::dlgDuplicates(const wxString& title, const wxString& contactFile)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(760, 800),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      notDuplicates(std::make_unique<NotDuplicates>(contactFile)), choices_(MergePlan::FieldCount, nullptr)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    count_ = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(count_, 0, wxALL, 8);
    groups_ = new wxListView(this, ID_GROUPS, wxDefaultPosition, wxSize(-1, 150),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    groups_->AppendColumn(_("Contacts"), wxLIST_FORMAT_LEFT, 330);
    groups_->AppendColumn(_("Grouped by"), wxLIST_FORMAT_LEFT, 390);
    setAccessibleName(groups_, _("Groups of duplicates"));
    // Where the list keeps its rows in an inner window, that window needs the accessible name as
    // well; where both are the same window, once is enough.
    if (wxWindow* rows = groups_->GetTargetWindow(); rows && rows != groups_)
        setAccessibleName(rows, _("Groups of duplicates"));
    describeAsTable(groups_);
    sizer->Add(groups_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    why_ = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(why_, 0, wxEXPAND | wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Contacts in this &group:")), 0, wxLEFT | wxRIGHT, 8);
    auto* memberRow = new wxBoxSizer(wxHORIZONTAL);
    members_ = new wxListBox(this, ID_MEMBERS, wxDefaultPosition, wxSize(-1, 90));
    setAccessibleName(members_, _("Contacts in this group"));
    memberRow->Add(members_, 1, wxEXPAND | wxRIGHT, 8);
    open_ = new wxButton(this, ID_OPEN, _("&Open in Editor..."));
    memberRow->Add(open_, 0, wxALIGN_TOP);
    sizer->Add(memberRow, 0, wxEXPAND | wxALL, 8);

    sizer->Add(new wxStaticText(this, wxID_ANY,
                                _("The merged contact keeps these values; values not kept are added to its notes:")),
               0, wxLEFT | wxRIGHT, 8);
    fields_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 330), wxVSCROLL | wxBORDER_SUNKEN);
    fields_->SetScrollRate(0, 10);
    sizer->Add(fields_, 1, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    merge_ = new wxButton(this, ID_MERGE, _("&Merge"));
    notDuplicates_ = new wxButton(this, ID_NOT_DUPLICATES, _("&Not Duplicates"));
    mergeIdentical_ = new wxButton(this, ID_MERGE_IDENTICAL, _("Merge &All Identical"));
    buttons->Add(merge_, 0, wxRIGHT, 8);
    buttons->Add(notDuplicates_, 0, wxRIGHT, 8);
    buttons->Add(mergeIdentical_, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, _("&Close")));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    // Esc and the title bar's close box now act as a press of the Close button, so these ways out
    // all end in OnClose().
    SetEscapeId(wxID_CLOSE);
    // Smaller screens than the dialog's size get it whole, its buttons in reach.
    SetSize(withinWorkArea(GetRect()).GetSize());
    CentreOnScreen();

    // This has to come after the last control is made: refresh() and showGroup() enable buttons
    // and fill controls without checking the pointers.
    refresh(0);
    groups_->SetFocus();
}

std::vector<std::vector<wxString>> dlgDuplicates::groupNames() const
{
    std::vector<std::vector<wxString>> names;
    for (const Group& g : found_) {
        names.emplace_back();
        for (const Person* p : g.contacts)
            names.back().push_back(contactName(*p));
    }
    return names;
}

// Defined here and not in the header, where NotDuplicates is only declared: unique_ptr needs the
// complete type to delete it.
dlgDuplicates::~dlgDuplicates() = default;

// Rebuilds found_ and the list from the store as it is now. The row is only a wish and is clamped
// to the new list, so callers may pass the old row or -1.
void dlgDuplicates::refresh(long row)
{
    // The button pressed may go grey below, leaving the keyboard nowhere:
    // the list of groups takes it, where the user goes on.
    groups_->SetFocus();
    found_.clear();
    for (DuplicateGroup& g : findDuplicates(People.records)) {
        // The search gives positions in the store; they are turned into pointers at once, which
        // the group borrows and does not own.
        Group group;
        for (int i : g.contacts)
            group.contacts.push_back(People.records[static_cast<size_t>(i)]);
        // A group is recognised by the values of its contacts, made by the same groupValues() that
        // OnNotDuplicates() stores. Both places must use the same function, or a dismissed group
        // would come back.
        if (notDuplicates->contains(groupValues(group.contacts)))
            continue;
        group.reasons = std::move(g.reasons);
        found_.push_back(std::move(group));
    }

    bool anyIdentical = false;
    groups_->DeleteAllItems();
    for (const Group& g : found_) {
        std::vector<wxString> names, reasons;
        for (const Person* p : g.contacts)
            names.push_back(contactName(*p));
        for (const MatchReason& r : g.reasons)
            reasons.push_back(reasonText(r));
        // Rows are added in the order of found_, and selectedGroup() relies on that to serve as an
        // index into it.
        const long item = groups_->InsertItem(groups_->GetItemCount(), joined(names, ", "));
        groups_->SetItem(item, 1, joined(reasons, "; "));
        // Once one identical group is found, the short circuit saves building plans for the rest.
        anyIdentical = anyIdentical || planOf(g).identical();
    }
    const int n = static_cast<int>(found_.size());
    count_->SetLabel(n ? wxString::Format(wxPLURAL("%d group of contacts that may be the same person:",
                                                   "%d groups of contacts that may be the same person:", n),
                                          n)
                       : _("No duplicates found."));
    mergeIdentical_->Enable(anyIdentical);
    if (n) {
        // After merging the last of three groups, row 2 is asked for but only two remain, so row 1
        // is selected. A row of -1, meaning no selection, becomes 0.
        row = std::min<long>(std::max<long>(row, 0), n - 1);
        groups_->Select(row);
        groups_->Focus(row);
    }
    // Called directly as well as through the selection event, because an empty list selects
    // nothing and the old group's controls still have to go.
    showGroup();
}

// Gives -1 when no row is selected; callers check for it before indexing found_.
long dlgDuplicates::selectedGroup() const { return groups_->GetFirstSelected(); }

MergePlan dlgDuplicates::planOf(const Group& group)
{
    // A vector of Person* does not convert to a vector of const Person*, so the pointers are
    // copied over by range.
    return MergePlan(std::vector<const Person*>(group.contacts.begin(), group.contacts.end()));
}

// Throws away the controls and plan of the previous group and builds those of the selected one.
// With no valid selection it leaves the buttons grey, the areas empty and plan_ null, which
// OnMerge() takes as nothing to merge.
void dlgDuplicates::showGroup()
{
    const long g = selectedGroup();
    const bool shown = g >= 0 && g < static_cast<long>(found_.size());
    merge_->Enable(shown);
    notDuplicates_->Enable(shown);
    open_->Enable(shown);
    members_->Clear();
    fields_->DestroyChildren();
    // DestroyChildren() has just deleted the choice controls, so the pointers to them must be
    // cleared here; OnMerge() and choice() would otherwise reach deleted windows.
    std::fill(choices_.begin(), choices_.end(), nullptr);
    plan_.reset();
    if (!shown) {
        why_->SetLabel(wxString());
        fields_->SetSizer(nullptr);
        return;
    }
    const Group& group = found_[static_cast<size_t>(g)];
    std::vector<wxString> reasons;
    for (const MatchReason& r : group.reasons)
        reasons.push_back(reasonText(r));
    why_->SetLabel(wxString::Format(_("Grouped by: %s"), joined(reasons, "; ")));
    // The 16 pixels are the 8-pixel border on the left and right of this text in the sizer.
    why_->Wrap(GetClientSize().x - 16);
    for (const Person* p : group.contacts)
        members_->Append(memberLine(*p));
    // The first contact starts selected, so the Open button has something to act on at once.
    members_->SetSelection(0);

    plan_ = std::make_unique<MergePlan>(planOf(group));
    auto* grid = new wxFlexGridSizer(2, 4, 10);
    grid->AddGrowableCol(1);
    // Makes one row per field that has a value: plain text for a single value, a choice for
    // several. Fields with no value get no row, and their entry in choices_ stays null.
    for (int f = 0; f < MergePlan::FieldCount; ++f) {
        std::vector<wxString> values;
        if (f == Person::Notes) {
            for (const Person* p : group.contacts)
                if (!p->text(Person::Notes).empty())
                    values.push_back(utf8ToWx(p->text(Person::Notes)));
            if (values.empty())
                continue;
            // Notes offer no choice: those of the contacts are run together into one preview line,
            // cut to 200 characters. The cut affects only what is shown here, not the plan.
            values = {joined(values, " / ").Left(200)};
        } else {
            for (const std::string& v : plan_->values(f))
                values.push_back(utf8ToWx(v));
        }
        if (values.empty())
            continue;
        // TRANSLATORS: a field's name before the values found for it
        grid->Add(new wxStaticText(fields_, wxID_ANY, wxString::Format(_("%s:"), mergeFieldLabel(f))), 0,
                  wxALIGN_CENTER_VERTICAL);
        if (values.size() == 1 || f == Person::Notes) {
            grid->Add(new wxStaticText(fields_, wxID_ANY, values.front(), wxDefaultPosition, wxDefaultSize,
                                       wxST_ELLIPSIZE_END),
                      1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
            continue;
        }
        auto* choice = new wxChoice(fields_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    static_cast<int>(values.size()), values.data());
        // The items were added in the order of plan_->values(f), so an item's position is the very
        // index that kept() returns and keep() takes. Sorting the items would break this.
        choice->SetSelection(plan_->kept(f));
        choice->Bind(wxEVT_CHOICE, [this, f](wxCommandEvent& e) {
            if (plan_)
                plan_->keep(f, e.GetSelection());
        });
        choices_[static_cast<size_t>(f)] = choice;
        if (f != MergePlan::Photo) {
            grid->Add(choice, 1, wxEXPAND);
            continue;
        }
        // The photo chosen shows beside its choice.
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* picture = new wxStaticBitmap(fields_, wxID_ANY, thumbnail(plan_->photos()[plan_->kept(f)]));
        row->Add(choice, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        row->Add(picture);
        // wxWidgets calls the handler bound last first, so this one updates the picture and then
        // needs Skip() to let the earlier handler record the choice in the plan. That one does not
        // skip, so binding them the other way round would leave the picture unchanged.
        choice->Bind(wxEVT_CHOICE, [this, picture](wxCommandEvent& e) {
            if (plan_ && e.GetSelection() >= 0)
                picture->SetBitmap(thumbnail(plan_->photos()[static_cast<size_t>(e.GetSelection())]));
            e.Skip();
        });
        grid->Add(row, 1, wxEXPAND);
    }
    // The details need no choice: the merged contact keeps them all, each once.
    const Person merged = plan_->merged();
    const auto& items = detailsOf(merged).items;
    // Counts only what has no row above: values that belong to a field and photos are left out,
    // and so are labels.
    const int details = static_cast<int>(std::count_if(items.begin(), items.end(), [](const Detail& d) {
        return !d.isField() && detailKind(d.name) != DetailKind::Label && detailKind(d.name) != DetailKind::Photo;
    }));
    if (details > 0) {
        // TRANSLATORS: the merge's row for the values beyond the fields (phones, addresses, groups, ...)
        grid->Add(new wxStaticText(fields_, wxID_ANY, wxGETTEXT_IN_CONTEXT("merge", "Details:")), 0,
                  wxALIGN_CENTER_VERTICAL);
        grid->Add(
            new wxStaticText(fields_, wxID_ANY,
                             wxString::Format(wxPLURAL("%d kept, each once", "%d kept, each once", details), details)),
            1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND | wxALL, 6);
    fields_->SetSizer(outer);
    // The scrolled area takes its virtual size from the sizer, so this must follow SetSizer() for
    // the scroll bar to cover all the rows.
    fields_->FitInside();
    fields_->Layout();
    Layout();
}

void dlgDuplicates::OnGroupSelected(wxListEvent&) { showGroup(); }

// Turns a plan into the record the history takes: the position kept, the merged contact and the
// positions of the others. Each contact must be in `positions`, as at() throws for one that is
// not.
History::Merge dlgDuplicates::mergeOf(const Group& group, const MergePlan& plan, const Positions& positions)
{
    // The first contact of the group is kept: the store still holds it where the user left it.
    History::Merge m{positions.at(group.contacts.front()), plan.merged(), {}};
    for (size_t i = 1; i < group.contacts.size(); ++i)
        m.others.push_back(positions.at(group.contacts[i]));
    // The others go in ascending order whatever their order in the group: contacts at 7, 5 and 2
    // give 7 as the one kept and 2, 5 as the others.
    std::sort(m.others.begin(), m.others.end());
    return m;
}

// Where each contact is in the store, found in one pass however many groups merge.
dlgDuplicates::Positions dlgDuplicates::positions()
{
    // Keyed by the pointer itself, so two contacts with equal values still have separate entries.
    // The map holds only until the store changes.
    Positions where;
    where.reserve(People.records.size());
    for (size_t i = 0; i < People.records.size(); ++i)
        where.emplace(People.records[i], static_cast<int>(i));
    return where;
}

void dlgDuplicates::OnMerge(wxCommandEvent&)
{
    const long g = selectedGroup();
    // plan_ is null whenever no group is shown, so there is nothing to merge then.
    if (g < 0 || !plan_)
        return;
    // The choices shown are what the user sees: take them as they are now.
    for (int f = 0; f < MergePlan::FieldCount; ++f)
        if (wxChoice* c = choices_[static_cast<size_t>(f)]; c && c->GetSelection() >= 0)
            plan_->keep(f, c->GetSelection());
    // The positions are taken right before the merge, so they match the store that the history is
    // about to change.
    history().merge({mergeOf(found_[static_cast<size_t>(g)], *plan_, positions())});
    refresh(g);
}

void dlgDuplicates::OnNotDuplicates(wxCommandEvent&)
{
    const long g = selectedGroup();
    if (g < 0)
        return;
    wxString error;
    // When saving fails, the user is told, and the refresh below still runs: it asks notDuplicates
    // which groups to leave out.
    if (!notDuplicates->add(groupValues(found_[static_cast<size_t>(g)].contacts), error))
        wxMessageDialog(nullptr,
                        wxString::Format(_("The group is dropped until Dorvane ends, but it could not be remembered: %s"),
                                         error),
                        "Dorvane", wxOK | wxICON_ERROR)
            .ShowModal();
    refresh(g);
}

void dlgDuplicates::OnMergeIdentical(wxCommandEvent&)
{
    std::vector<History::Merge> merges;
    // One map serves every group, and all merges go to the history in a single call. Each position
    // therefore refers to the store before any of them; merging group by group would need fresh
    // positions each time.
    const Positions where = positions();
    for (const Group& g : found_)
        if (const MergePlan plan = planOf(g); plan.identical())
            merges.push_back(mergeOf(g, plan, where));
    history().merge(merges);
    refresh(selectedGroup());
}

void dlgDuplicates::OnOpen(wxCommandEvent&)
{
    const long g = selectedGroup();
    const int m = members_->GetSelection();
    if (g < 0 || m < 0)
        return;
    Person* contact = found_[static_cast<size_t>(g)].contacts[static_cast<size_t>(m)];
    // The editor takes a position in the store, not a pointer, so the selected contact is looked
    // up first.
    const int index = People_positionsOf({contact}).front();
    // A full copy made before the editor opens, since OK writes the new values into the store; the
    // history needs the old ones beside the position.
    const Person before(*contact);
    dlgAdd editor(nullptr, -1, "Dorvane", wxPoint(50, 50), index, false);
    // Cancelling leaves the store as it was, so no history step is made and the list need not be
    // rebuilt.
    if (editor.ShowModal() != wxID_OK)
        return;
    history().edited(index, before);
    // The edit may have added, changed or removed a match, so the groups are searched again and
    // the same row is selected if it still exists.
    refresh(g);
}

void dlgDuplicates::OnClose(wxCommandEvent&) { endDialog(this, wxID_CLOSE); }

/*
 * Builds the page that edits a contact's details and turns what its controls hold into a
 * ContactDetails again. The constructor fills the controls from the copy in `original` and keeps
 * the text each one first showed; result() starts from `original` once more and writes back only
 * what differs from that text. Rows point into `original` by index, and result() turns the index
 * into a mark, because erasing and adding move the items about. A chosen or removed photo waits in
 * chosenPhoto, photoChanged and photoSet until then. result() checks no value, so refusal() has to
 * be asked first.
 */
#include "detailsPage.h"

#include "accessible_names.h"
#include "mail.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// A kind a row can be given from its list: the word a card stores, and
// what the user reads.
struct KindChoice {
    // Compared without regard to case and written to the card untranslated.
    const char* word;
    // Only marked for translation here; it is translated with wxGetTranslation() where it is shown
    // or compared.
    const char* shown;
};

const KindChoice phoneKinds[] = {{"home", wxTRANSLATE("Home")},   {"work", wxTRANSLATE("Work")},
                                 {"cell", wxTRANSLATE("Cell")},   {"fax", wxTRANSLATE("Fax")},
                                 {"pager", wxTRANSLATE("Pager")}, {"other", wxTRANSLATE("Other")}};
const KindChoice placeKinds[] = {
    {"home", wxTRANSLATE("Home")}, {"work", wxTRANSLATE("Work")}, {"other", wxTRANSLATE("Other")}};
// The anniversary has to stay first: kindShown() and makeRow() take entry 0 for it.
const KindChoice dateKinds[] = {{"anniversary", wxTRANSLATE("Anniversary")}};
const KindChoice relatedKinds[] = {{"spouse", wxTRANSLATE("Spouse")},
                                   {"child", wxTRANSLATE("Child")},
                                   {"parent", wxTRANSLATE("Parent")},
                                   {"sibling", wxTRANSLATE("Sibling")},
                                   {"friend", wxTRANSLATE("Friend")},
                                   {"co-worker", wxTRANSLATE("Colleague")},
                                   {"emergency", wxTRANSLATE("Emergency contact")}};

// What sets one list of the page apart from the others, so that makeRow() and result() can serve
// them all with the same code.
struct ListInfo {
    DetailKind kind;
    const char* property; // of a new row
    const char* heading;
    const char* add;
    // Hint and accessible name of the single value field; nullptr for addresses, whose fields are
    // named by addressNames.
    const char* valueName;
    const KindChoice* kinds;
    size_t kindCount;
};

// Takes the length from the array's type, so a kind added to a table needs no number changed
// elsewhere.
template <size_t N> constexpr size_t count(const KindChoice (&)[N]) { return N; }

// Indexed by DetailsPage::List, so the entries must stand in the order of that enum.
const ListInfo lists[DetailsPage::ListCount] = {
    {DetailKind::Phone, "TEL", wxTRANSLATE("Phones"), wxTRANSLATE("Add &Phone"), wxTRANSLATE("Phone number"),
     phoneKinds, count(phoneKinds)},
    {DetailKind::Mail, "EMAIL", wxTRANSLATE("E-mail addresses"), wxTRANSLATE("Add &E-mail"),
     wxTRANSLATE("E-mail address"), placeKinds, count(placeKinds)},
    {DetailKind::Address, "ADR", wxTRANSLATE("Addresses"), wxTRANSLATE("Add &Address"), nullptr, placeKinds,
     count(placeKinds)},
    {DetailKind::Web, "URL", wxTRANSLATE("Web addresses"), wxTRANSLATE("Add We&b Address"), wxTRANSLATE("Web address"),
     placeKinds, count(placeKinds)},
    {DetailKind::Messaging, "IMPP", wxTRANSLATE("Messaging"), wxTRANSLATE("Add &Messaging Address"),
     wxTRANSLATE("Messaging address"), placeKinds, count(placeKinds)},
    {DetailKind::Date, "ANNIVERSARY", wxTRANSLATE("Dates"), wxTRANSLATE("Add Da&te"),
     wxTRANSLATE("Date (year-month-day)"), dateKinds, count(dateKinds)},
    {DetailKind::Related, "RELATED", wxTRANSLATE("Related people"), wxTRANSLATE("Add &Related Person"),
     wxTRANSLATE("Name"), relatedKinds, count(relatedKinds)},
};

// The parts of an address row in the order shown, and where ADR keeps each.
const int addressParts[DetailsPage::AddressPartCount] = {AdrStreet, AdrExtended,   AdrLocality,
                                                         AdrRegion, AdrPostalCode, AdrCountry};
// In the same order as addressParts: makeRow() reads both with one index.
const char* const addressNames[DetailsPage::AddressPartCount] = {
    wxTRANSLATE("Street"), wxTRANSLATE("Extended address"), wxTRANSLATE("City"),
    wxTRANSLATE("Region"), wxTRANSLATE("Postal code"),      wxTRANSLATE("Country")};

// Side in pixels of the square the photo is shown in.
const int photoSide = 96;
// Longest side in pixels a chosen photo may have before photoFromFile() scales it down.
const size_t photoLimit = 512;

// The details the page edits are found again among the results by a mark
// in `field`, which no detail of a file holds (a field's number is never
// below noField).
int markOf(int original) { return Detail::noField - 1 - original; }

// Finds a detail by its mark, or gives nullptr once it has been erased. The pointer holds only
// until the items next grow or shrink, so code that changes the list keeps the mark and looks the
// detail up again.
Detail* marked(ContactDetails& details, int mark)
{
    for (Detail& d : details.items)
        if (d.field == mark)
            return &d;
    return nullptr;
}

// Takes out a detail, and the label of its group when nothing else of the
// group is left for it to name.
void eraseMarked(ContactDetails& details, int mark)
{
    auto it =
        std::find_if(details.items.begin(), details.items.end(), [&](const Detail& d) { return d.field == mark; });
    if (it == details.items.end())
        return;
    // Copied, because the erase below destroys the detail that holds the name.
    const std::string group = it->group;
    details.items.erase(it);
    if (group.empty())
        return;
    auto inGroup = [&](const Detail& d) { return wxString(d.group).IsSameAs(wxString(group), false); };
    // With item1.TEL and item1.X-ABLABEL, taking out the phone leaves only the label, which then
    // goes too. If item1.EMAIL is still there, the label stays for it. Group names are compared
    // without regard to case.
    const bool named = std::any_of(details.items.begin(), details.items.end(),
                                   [&](const Detail& d) { return inGroup(d) && d.name != "X-ABLABEL"; });
    if (!named)
        details.items.erase(std::remove_if(details.items.begin(), details.items.end(),
                                           [&](const Detail& d) { return inGroup(d) && d.name == "X-ABLABEL"; }),
                            details.items.end());
}

// Bytes that are not valid UTF-8 come out as an empty string, so such a value starts as an empty
// field.
wxString fromUtf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string toUtf8(const wxString& s)
{
    // The buffer is held in a variable because data() points into it, and the length is passed
    // along so that a zero byte inside the text does not cut it short.
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

// "a, b , c" as the list it stands for, without empty items.
std::vector<std::string> splitList(const wxString& text)
{
    std::vector<std::string> out;
    wxString rest = text;
    while (!rest.empty()) {
        // Without a comma BeforeFirst() gives the whole rest and AfterFirst() gives nothing, which
        // ends the loop. For "a, b , c" the items are "a", " b " and " c" before trimming; an item
        // of blanks alone is dropped.
        wxString item = rest.BeforeFirst(',');
        rest = rest.AfterFirst(',');
        item.Trim(true).Trim(false);
        if (!item.empty())
            out.push_back(toUtf8(item));
    }
    return out;
}

// Joins the items from position `from` on; the organisation passes 1 to leave out its name. A
// `from` past the end gives an empty string.
wxString joinList(const std::vector<std::string>& items, size_t from = 0)
{
    wxString out;
    for (size_t i = from; i < items.size(); ++i) {
        if (!out.empty())
            out += ", ";
        out += fromUtf8(items[i]);
    }
    return out;
}

wxString markupText(wxString text)
{
    // The ampersand goes first, or it would escape those that the next two lines put in: "<" would
    // end as "&amp;lt;".
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    return text;
}

// The property names an anniversary may be stored under. applyKind() keeps the one a detail
// already has and gives ANNIVERSARY only to one that had none of them.
bool isAnniversary(const Detail& d)
{
    return d.name == "ANNIVERSARY" || d.name == "X-ANNIVERSARY" || d.name == "X-EVOLUTION-ANNIVERSARY";
}

// The kind of a row as the user reads it.
wxString kindShown(const ContactDetails& details, const Detail& d, const ListInfo& info)
{
    const wxString label = fromUtf8(details.labelOf(d));
    // An anniversary is told by its property name, not by a label, so without a label it is shown
    // as the first date kind.
    if (label.empty() && info.kind == DetailKind::Date && isAnniversary(d))
        return wxGetTranslation(dateKinds[0].shown);
    for (size_t k = 0; k < info.kindCount; ++k)
        if (label.IsSameAs(info.kinds[k].word, false))
            return wxGetTranslation(info.kinds[k].shown);
    // A label outside the list is shown as it stands; the box can be typed in, so it need not be
    // one of the choices.
    return label;
}

// Gives a detail the kind typed or chosen for it.
void applyKind(ContactDetails& details, int mark, const ListInfo& info, const wxString& shown)
{
    // The marked detail must still be in the list, since the pointer found below is used
    // unchecked. Both the translated name and the stored word lead to the stored word, so "CELL"
    // typed by hand becomes "cell"; other text becomes the label as typed, less the blanks around
    // it.
    wxString typed = shown;
    typed.Trim(true).Trim(false);
    std::string word = toUtf8(typed);
    for (size_t k = 0; k < info.kindCount; ++k)
        if (typed == wxGetTranslation(info.kinds[k].shown) || typed.IsSameAs(info.kinds[k].word, false))
            word = info.kinds[k].word;
    Detail* d = marked(details, mark);
    if (info.kind == DetailKind::Date) {
        // An anniversary is a property of its own; another date is named by its label.
        if (word == "anniversary") {
            // The detail is looked up again after setLabel(), which is handed the whole list,
            // rather than reached through the pointer taken before the call.
            details.setLabel(*d, "");
            if (!isAnniversary(*marked(details, mark)))
                marked(details, mark)->name = "ANNIVERSARY";
            return;
        }
        // An anniversary given another name becomes a plain date, named by the label set at the
        // end. With the kind left empty it stays an anniversary.
        if (isAnniversary(*d) && !word.empty())
            d->name = "X-ABDATE";
    }
    if (info.kind == DetailKind::Related && d->name == "RELATED") {
        // RELATED names its relation by a TYPE word of its own.
        const bool known =
            std::any_of(info.kinds, info.kinds + info.kindCount, [&](const KindChoice& c) { return word == c.word; });
        // A relation from the list goes into TYPE and any label is cleared, so that the two cannot
        // disagree. A relation typed freely falls through to the label.
        if (known) {
            details.setLabel(*d, "");
            marked(details, mark)->setParam("TYPE", word);
            return;
        }
    }
    details.setLabel(*d, word);
}

// Accepts a full date with or without hyphens, and a month and day without a year. refusal()
// passes it text already trimmed and not empty.
bool validDate(const wxString& text)
{
    wxDateTime date;
    wxString::const_iterator end;
    // ParseFormat() is content with a matching beginning, so the end is compared too:
    // "1990-06-05x" parses but stops before the "x" and is refused.
    for (const char* format : {"%Y-%m-%d", "%Y%m%d"})
        if (date.ParseFormat(text, format, &end) && end == text.end())
            return true;
    // A date without a year: "--0308", "--03-08".
    if (text.StartsWith("--")) {
        // The year is taken from the default date. 2000 is a leap year, so "--0229" passes; with a
        // common year the 29th of February would be refused.
        const wxString rest = text.Mid(2);
        for (const char* format : {"%m%d", "%m-%d"})
            if (date.ParseFormat(rest, format, wxDateTime(1, wxDateTime::Jan, 2000), &end) && end == rest.end())
                return true;
    }
    return false;
}

// Compares as unsigned char: where char is signed, a byte 0xFF reads as -1 and would never equal
// 0xFF. Bytes shorter than the head do not match.
bool startsWith(const std::string& bytes, std::initializer_list<unsigned char> head)
{
    if (bytes.size() < head.size())
        return false;
    size_t i = 0;
    for (unsigned char c : head)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

// Looks for each handler before adding it, so repeated calls register it once. wxImage takes over
// the handlers and deletes them.
void addImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

// Decodes a JPEG or PNG held in memory; false for empty or damaged bytes. The image is meant to be
// used only after true.
bool decodeImage(const std::string& bytes, wxImage& image)
{
    addImageHandlers();
    if (bytes.empty())
        return false;
    wxLogNull quiet; // a damaged picture is said by the caller, not by the toolkit's log
    // The stream reads from `bytes` in place, without a copy, so they must outlive it.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return image.LoadFile(in, wxBITMAP_TYPE_ANY) && image.IsOk();
}

} // namespace

// `file` is the content of a picture file, not its path. `photo` is written only at the end, so on
// false it still holds what it held before.
bool photoFromFile(const std::string& file, Detail& photo)
{
    // The first bytes decide the type, so the name of the file plays no part and a picture of
    // another format is refused before decoding.
    const bool jpeg = startsWith(file, {0xFF, 0xD8, 0xFF});
    const bool png = startsWith(file, {0x89, 'P', 'N', 'G'});
    wxImage image;
    if ((!jpeg && !png) || !decodeImage(file, image))
        return false;
    // A picture within the limit keeps its own bytes and is not compressed a second time; decoding
    // it above only proved that it can be read.
    std::string bytes = file;
    std::string type = jpeg ? "JPEG" : "PNG";
    // A picture of 4000 by 3000 has the longer side 4000 and the scale 0.128, which gives 512 by
    // 384.
    const size_t longer = static_cast<size_t>(std::max(image.GetWidth(), image.GetHeight()));
    if (longer > photoLimit) {
        // A photo is shown small: a camera's picture would cost the file megabytes.
        const double scale = static_cast<double>(photoLimit) / static_cast<double>(longer);
        // The 0.5 rounds to the nearest pixel. The lower bound of 1 is for very thin pictures:
        // 5000 by 2 would otherwise come out with a height of 0, which Rescale() does not take.
        image.Rescale(std::max(1, static_cast<int>(image.GetWidth() * scale + 0.5)),
                      std::max(1, static_cast<int>(image.GetHeight() * scale + 0.5)), wxIMAGE_QUALITY_HIGH);
        // JPEG cannot hold transparency, so a scaled picture that has some is written as PNG. The
        // type follows what is written, not what was read: a large opaque PNG becomes a JPEG.
        const bool transparent = image.HasAlpha() || image.HasMask();
        type = transparent ? "PNG" : "JPEG";
        if (!transparent)
            image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
        wxMemoryOutputStream out;
        if (!image.SaveFile(out, transparent ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG))
            return false;
        bytes.resize(out.GetSize());
        out.CopyTo(bytes.data(), bytes.size());
    }
    photo = Detail();
    photo.name = "PHOTO";
    // ENCODING=b tells readers that the value is base64, so it has to go together with
    // encodeBase64() below.
    photo.params = {{"ENCODING", "b"}, {"TYPE", type}};
    photo.value = encodeBase64(bytes);
    return true;
}

// Returned by reference and shared by all pages: assigning another function here replaces the file
// dialog for each of them. The function gives the path, or an empty string when the user cancels.
std::function<wxString(wxWindow*)>& DetailsPage::photoPrompt()
{
    static std::function<wxString(wxWindow*)> prompt = [](wxWindow* parent) {
        wxFileDialog dialog(parent, _("Choose a photo"), wxString(), wxString(),
                            _("Pictures (*.jpg, *.jpeg, *.png)|*.jpg;*.jpeg;*.png;*.JPG;*.JPEG;*.PNG"),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    return prompt;
}

DetailsPage::DetailsPage(wxWindow* parent, const ContactDetails& details, const std::vector<std::string>& fileGroups)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL),
      original(details)
{
    SetName("DetailsPage");
    auto* top = new wxBoxSizer(wxVERTICAL);

    // The photo beside its buttons, then the organisation and the names of the contact's work.
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    photo = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(photoSide, photoSide));
    photo->SetMinSize(wxSize(photoSide, photoSide));
    auto* choose = new wxButton(this, wxID_ANY, _("C&hoose Photo..."));
    photoRemove = new wxButton(this, wxID_ANY, _("Remo&ve Photo"));
    choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choosePhoto(); });
    photoRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { removePhoto(); });
    auto* photoButtons = new wxBoxSizer(wxVERTICAL);
    photoButtons->Add(choose, 0, wxEXPAND | wxBOTTOM, 6);
    photoButtons->Add(photoRemove, 0, wxEXPAND);
    head->Add(photo, 0, wxRIGHT, 10);
    head->Add(photoButtons, 0, wxRIGHT, 20);

    auto* work = new wxFlexGridSizer(2, 6, 8);
    work->AddGrowableCol(1);
    // Makes one labelled field and notes in `shown` the text it starts with, which result() later
    // compares with the text it finds.
    auto labelled = [&](const wxString& label, const wxString& value, wxString& shown) {
        auto* text = new wxStaticText(this, wxID_STATIC, label);
        auto* field = new wxTextCtrl(this, wxID_ANY, value);
        labelControl(text, field);
        work->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        work->Add(field, 1, wxEXPAND);
        shown = value;
        return field;
    };
    std::vector<std::string> org;
    // Without an organisation `org` stays empty; the name then starts empty, and joinList() from 1
    // has nothing to join.
    if (const Detail* d = original.first(DetailKind::Organisation))
        org = d->parts();
    orgName = labelled(_("Organi&sation:"), org.empty() ? wxString() : fromUtf8(org[0]), orgNameShown);
    orgUnits = labelled(_("&Department:"), joinList(org, 1), orgUnitsShown);
    title = labelled(_("&Job title:"), fromUtf8(original.jobTitle()), titleShown);
    const Detail* nickDetail = original.first(DetailKind::Nickname);
    nick = labelled(_("&Nickname:"), nickDetail ? joinList(nickDetail->listItems()) : wxString(), nickShown);
    head->Add(work, 1, wxEXPAND);
    top->Add(head, 0, wxEXPAND | wxALL, 10);

    // The groups: those of the file to tick, and a new one to type.
    auto* groupLabel = new wxStaticText(this, wxID_STATIC, _("&Groups:"));
    wxArrayString choices;
    const std::vector<std::string> own = original.groups();
    for (const std::string& g : fileGroups)
        choices.Add(fromUtf8(g));
    // Groups of the contact that the file's list lacks are offered as well. This also lets the
    // loop that ticks them below find every one, as Check() needs a valid position.
    for (const std::string& g : own)
        if (choices.Index(fromUtf8(g)) == wxNOT_FOUND)
            choices.Add(fromUtf8(g));
    choices.Sort();
    groupList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, 90), choices);
    for (const std::string& g : own)
        groupList->Check(groupList->FindString(fromUtf8(g), true));
    labelControl(groupLabel, groupList);
    auto* entryLabel = new wxStaticText(this, wxID_STATIC, _("Ne&w group:"));
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and Enter would not add
    // the group.
    groupEntry = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    labelControl(entryLabel, groupEntry);
    auto* addGroup = new wxButton(this, wxID_ANY, _("Add Gro&up"));
    addGroup->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addTypedGroup(); });
    groupEntry->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { addTypedGroup(); });
    auto* groupSide = new wxBoxSizer(wxVERTICAL);
    groupSide->Add(entryLabel, 0, wxBOTTOM, 4);
    groupSide->Add(groupEntry, 0, wxEXPAND | wxBOTTOM, 6);
    groupSide->Add(addGroup, 0);
    auto* groupRow = new wxBoxSizer(wxHORIZONTAL);
    groupRow->Add(groupList, 1, wxEXPAND | wxRIGHT, 12);
    groupRow->Add(groupSide, 0);
    top->Add(groupLabel, 0, wxLEFT | wxRIGHT, 10);
    top->Add(groupRow, 0, wxEXPAND | wxALL, 10);

    // The lists, each under its heading and above its Add button.
    for (int l = 0; l < ListCount; ++l) {
        const ListInfo& info = lists[l];
        // A heading names its list; the keyboard reaches the rows in their order.
        auto* heading = new wxStaticText(this, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize, 0, "heading");
        heading->SetLabelMarkup("<b>" + markupText(wxGetTranslation(info.heading)) + "</b>");

        Section& s = sections[l];
        s.grid = new wxFlexGridSizer(3, 6, 8);
        s.grid->AddGrowableCol(1);
        s.add = new wxButton(this, wxID_ANY, wxGetTranslation(info.add));
        s.add->Bind(wxEVT_BUTTON, [this, l](wxCommandEvent&) {
            addRow(static_cast<List>(l));
            // The row just made is the last one, and the cursor goes into its first value field,
            // ready for typing.
            if (Row* r = &sections[l].rows.back(); r->kind)
                r->parts[0]->SetFocus();
        });
        top->Add(heading, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        top->Add(s.grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
        top->Add(s.add, 0, wxLEFT | wxTOP, 10);
        // The row remembers the position in original.items. Items for which isField() holds get no
        // row here and no mark in result().
        for (size_t i = 0; i < original.items.size(); ++i) {
            const Detail& d = original.items[i];
            if (!d.isField() && detailKind(d.name) == info.kind)
                makeRow(static_cast<List>(l), static_cast<int>(i));
        }
    }
    top->AddSpacer(10);
    SetSizer(top);
    SetScrollRate(0, 12);
    showPhoto();
}

// Adds a row to a list: for the detail at position `at` of original.items, or an empty one when
// `at` is -1. The caller lays the page out afterwards.
void DetailsPage::makeRow(List list, int at)
{
    const ListInfo& info = lists[list];
    Section& s = sections[list];
    Row r;
    r.original = at;
    wxArrayString kinds;
    for (size_t k = 0; k < info.kindCount; ++k)
        kinds.Add(wxGetTranslation(info.kinds[k].shown));
    // Stands in for the detail of a new row, so that parts() and text() can be read below in
    // either case. It must be declared outside the choice, as `d` refers to it until the end.
    Detail none;
    const Detail& d = at >= 0 ? original.items[static_cast<size_t>(at)] : none;
    if (at >= 0)
        r.kindShown = kindShown(original, d, info);
    else if (list == Dates)
        r.kindShown = kinds[0];
    // Starts with kindShown, the text result() compares the box with; a new date starts as an
    // anniversary.
    r.kind = new wxComboBox(this, wxID_ANY, r.kindShown, wxDefaultPosition, wxSize(140, -1), kinds, wxCB_DROPDOWN);
    setAccessibleName(r.kind, _("Kind"));
    // The Add button was made before the rows and would come first in the tab order, so each
    // control of a row is moved in front of it.
    r.kind->MoveBeforeInTabOrder(s.add);
    wxSizer* values;
    if (list == Addresses) {
        const std::vector<std::string> parts = d.parts();
        auto* grid = new wxFlexGridSizer(3, 4, 6);
        for (int p = 0; p < AddressPartCount; ++p) {
            // An address may be stored with fewer parts than the row shows; the missing ones start
            // empty.
            const size_t index = static_cast<size_t>(addressParts[p]);
            const wxString value = index < parts.size() ? fromUtf8(parts[index]) : wxString();
            auto* field = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxSize(110, -1));
            field->SetHint(wxGetTranslation(addressNames[p]));
            setAccessibleName(field, wxGetTranslation(addressNames[p]));
            field->MoveBeforeInTabOrder(s.add);
            grid->Add(field, 1, wxEXPAND);
            r.parts.push_back(field);
            // Kept in step with `parts`: result() compares the two position by position.
            r.partsShown.push_back(value);
        }
        for (int c = 0; c < 3; ++c)
            grid->AddGrowableCol(c);
        values = grid;
    } else {
        const wxString value = fromUtf8(d.text());
        auto* field = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxSize(220, -1));
        field->SetHint(wxGetTranslation(info.valueName));
        setAccessibleName(field, wxGetTranslation(info.valueName));
        field->MoveBeforeInTabOrder(s.add);
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        box->Add(field, 1, wxEXPAND);
        values = box;
        r.parts.push_back(field);
        r.partsShown.push_back(value);
    }
    r.remove = new wxButton(this, wxID_ANY, _("Remove"));
    r.remove->MoveBeforeInTabOrder(s.add);
    // The place in `rows`, which stays right because rows are marked as removed and never erased.
    // A pointer to the row would not do, since the vector may move its rows when it grows.
    const size_t index = s.rows.size();
    r.remove->Bind(wxEVT_BUTTON, [this, list, index](wxCommandEvent&) {
        // The button goes with its row: it is taken away once its click is done.
        CallAfter([this, list, index] {
            // removeRow() counts only the rows still shown, so the place is turned into such a
            // number. With rows 0, 1 and 2 and row 0 removed, the button of row 2 counts one shown
            // row before it and passes 1.
            removeRow(list, static_cast<int>(std::count_if(sections[list].rows.begin(),
                                                           sections[list].rows.begin() + static_cast<long>(index),
                                                           [](const Row& x) { return !x.removed; })));
            // The button that had the focus is gone, so the keyboard goes on from the list's Add
            // button.
            sections[list].add->SetFocus();
        });
    });
    s.grid->Add(r.kind, 0, wxALIGN_TOP);
    s.grid->Add(values, 1, wxEXPAND);
    s.grid->Add(r.remove, 0, wxALIGN_TOP);
    s.rows.push_back(std::move(r));
}

void DetailsPage::relayout()
{
    // FitInside() renews the scrolled area for the changed number of rows; Layout() then places
    // the controls.
    FitInside();
    Layout();
}

// Finds a row by its number among those still shown, or gives nullptr when there is none. The
// number is counted down only at rows not removed, as the test for `removed` comes first.
const DetailsPage::Row* DetailsPage::row(List list, int index) const
{
    for (const Row& r : sections[list].rows)
        if (!r.removed && index-- == 0)
            return &r;
    return nullptr;
}

int DetailsPage::rowCount(List list) const
{
    return static_cast<int>(
        std::count_if(sections[list].rows.begin(), sections[list].rows.end(), [](const Row& r) { return !r.removed; }));
}

void DetailsPage::addRow(List list)
{
    makeRow(list, -1);
    relayout();
}

void DetailsPage::removeRow(List list, int index)
{
    // row() is const for the sake of the readers; the page itself is not const here, so the row
    // may be changed.
    Row* r = const_cast<Row*>(row(list, index));
    if (!r)
        return;
    // The row is kept and only marked: result() needs it to take the detail out, and the other
    // rows' Remove buttons count on their places.
    r->removed = true;
    r->kind->Destroy();
    for (wxTextCtrl* t : r->parts)
        t->Destroy();
    r->remove->Destroy();
    // The controls are on their way out, so nothing may reach them through the row any more.
    r->kind = nullptr;
    r->parts.clear();
    r->remove = nullptr;
    relayout();
}

wxComboBox* DetailsPage::kind(List list, int index) const
{
    const Row* r = row(list, index);
    return r ? r->kind : nullptr;
}

// Only address rows have parts beyond 0. Gives nullptr for a row that is not shown or a part it
// does not have.
wxTextCtrl* DetailsPage::value(List list, int index, int part) const
{
    const Row* r = row(list, index);
    return r && part < static_cast<int>(r->parts.size()) ? r->parts[static_cast<size_t>(part)] : nullptr;
}

void DetailsPage::addTypedGroup()
{
    wxString name = groupEntry->GetValue();
    name.Trim(true).Trim(false);
    if (name.empty())
        return;
    // A name already listed is ticked instead of listed twice. Upper and lower case make different
    // groups, as in the rest of the page.
    int at = groupList->FindString(name, true);
    if (at == wxNOT_FOUND)
        at = groupList->Append(name);
    groupList->Check(static_cast<unsigned>(at));
    groupEntry->Clear();
}

// Until the user changes the photo the contact's own counts; afterwards photoSet alone decides.
bool DetailsPage::hasPhoto() const { return photoChanged ? photoSet : original.first(DetailKind::Photo) != nullptr; }

// True only when a new photo was taken. After a cancelled dialog or an unreadable file the photo
// stays as it was.
bool DetailsPage::choosePhoto()
{
    const wxString path = photoPrompt()(this);
    if (path.empty())
        return false;
    std::string bytes;
    wxFFile file;
    {
        wxLogNull quiet;
        if (file.Open(path, "rb")) {
            const wxFileOffset size = file.Length();
            // Length() is negative when the size cannot be told, so this leaves out that case as
            // well as an empty file.
            if (size > 0) {
                bytes.resize(static_cast<size_t>(size));
                // A file read only in part counts as not read. The bytes stay empty,
                // photoFromFile() refuses them, and the message below covers this case too.
                if (file.Read(bytes.data(), bytes.size()) != bytes.size())
                    bytes.clear();
            }
        }
    }
    Detail chosen;
    if (!photoFromFile(bytes, chosen)) {
        wxMessageDialog(this, wxString::Format(_("The file %s could not be read as a JPEG or PNG picture."), path),
                        "Dorvane", wxOK | wxICON_ERROR)
            .ShowModal();
        return false;
    }
    chosenPhoto = std::move(chosen);
    photoChanged = photoSet = true;
    showPhoto();
    return true;
}

void DetailsPage::removePhoto()
{
    // Only noted here; the detail itself is taken out by result().
    photoChanged = true;
    photoSet = false;
    showPhoto();
}

void DetailsPage::showPhoto()
{
    const Detail* shown = photoChanged ? (photoSet ? &chosenPhoto : nullptr) : original.first(DetailKind::Photo);
    wxImage image;
    std::string bytes;
    if (shown && detailBytes(*shown, bytes) && decodeImage(bytes, image)) {
        // The smaller ratio makes the whole picture fit: 512 by 384 gives 0.1875 and 0.25, so it
        // is shown at 96 by 72. A picture smaller than the square is not enlarged.
        const double scale = std::min(static_cast<double>(photoSide) / image.GetWidth(),
                                      static_cast<double>(photoSide) / image.GetHeight());
        if (scale < 1)
            image.Rescale(std::max(1, static_cast<int>(image.GetWidth() * scale)),
                          std::max(1, static_cast<int>(image.GetHeight() * scale)), wxIMAGE_QUALITY_HIGH);
        photo->SetBitmap(wxBitmap(image));
    } else {
        photo->SetBitmap(wxNullBitmap);
    }
    // A photo kept as an address has nothing to show, but it is there.
    setAccessibleName(photo, shown ? _("Photo") : _("No photo"));
    // Depends on whether there is a photo, not on whether it could be drawn, so one that cannot be
    // shown can still be removed.
    photoRemove->Enable(shown != nullptr);
}

// Gives the message for the first value that keeps the page from being accepted and puts the focus
// on it, or an empty string when there is none.
wxString DetailsPage::refusal()
{
    for (int l = 0; l < ListCount; ++l)
        for (const Row& r : sections[l].rows) {
            if (r.removed)
                continue;
            wxString typed = r.parts[0]->GetValue();
            typed.Trim(true).Trim(false);
            // An empty value is left to result(), which drops the row. A value still as it was
            // shown is let through, so an odd date from a file does not stop the user from
            // changing something else.
            if (typed.empty() || typed == r.partsShown[0])
                continue;
            const bool bad = (l == Mails && !mail_isValid(typed)) || (l == Dates && !validDate(typed));
            if (!bad)
                continue;
            r.parts[0]->SetFocus();
            return l == Mails ? _("Please enter a valid e-mail!")
                              : _("Please enter dates as year-month-day, such as 1990-06-05.");
        }
    return wxString();
}

ContactDetails DetailsPage::result() const
{
    ContactDetails out = original;
    // The mark is made from the position in `original`, so a row's index leads to its detail
    // however far the items have moved since.
    for (size_t i = 0; i < out.items.size(); ++i)
        if (!out.items[i].isField())
            out.items[i].field = markOf(static_cast<int>(i));
    // New details carry on the numbering: with 5 items the last one is marked noField - 5 and the
    // first new one noField - 6, so no two marks are equal.
    int fresh = static_cast<int>(out.items.size());
    // Returns the mark and not a pointer, because the next push_back() may move the items.
    auto added = [&](const char* name) {
        Detail d;
        d.name = name;
        d.field = markOf(fresh++);
        out.items.push_back(std::move(d));
        return out.items.back().field;
    };
    auto trimmed = [](wxString s) { return s.Trim(true).Trim(false); };

    for (int l = 0; l < ListCount; ++l) {
        const ListInfo& info = lists[l];
        for (const Row& r : sections[l].rows) {
            if (r.removed) {
                if (r.original >= 0)
                    eraseMarked(out, markOf(r.original));
                continue;
            }
            std::vector<wxString> now;
            bool changed = false, empty = true;
            for (size_t p = 0; p < r.parts.size(); ++p) {
                now.push_back(trimmed(r.parts[p]->GetValue()));
                changed = changed || now[p] != r.partsShown[p];
                empty = empty && now[p].empty();
            }
            const bool kindChanged = r.kind->GetValue() != r.kindShown;
            // An existing row left alone is skipped, and its detail keeps its exact form. A new
            // row goes on even when nothing was typed, to be dropped just below.
            if (!changed && !kindChanged && r.original >= 0)
                continue;
            if (empty) {
                // A row emptied is a detail removed; an empty new row is no detail.
                if (r.original >= 0)
                    eraseMarked(out, markOf(r.original));
                continue;
            }
            const int mark = r.original >= 0 ? markOf(r.original) : added(info.property);
            Detail* d = marked(out, mark);
            // RELATED normally holds an address of the person; VALUE=text says that this one is a
            // plain name.
            if (r.original < 0 && l == Related)
                d->setParam("VALUE", "text");
            if (changed) {
                if (l == Addresses) {
                    std::vector<std::string> parts = d->parts();
                    // Makes room for each part written below. Parts the row has no field for keep
                    // what they held.
                    parts.resize(std::max<size_t>(parts.size(), AdrPartCount));
                    for (int p = 0; p < AddressPartCount; ++p)
                        parts[static_cast<size_t>(addressParts[p])] = toUtf8(now[static_cast<size_t>(p)]);
                    d->setParts(parts);
                } else {
                    d->setText(toUtf8(now[0]));
                }
            }
            // Comes after the value is written, since applyKind() may change the list and `d` is
            // not used again. A new row always has its kind applied, even the one it started with.
            if (kindChanged || r.original < 0)
                applyKind(out, mark, info, r.kind->GetValue());
        }
    }

    // The organisation's name and units are one property.
    if (trimmed(orgName->GetValue()) != orgNameShown || trimmed(orgUnits->GetValue()) != orgUnitsShown) {
        const Detail* had = original.first(DetailKind::Organisation);
        // first() points into original.items, so the distance from the start is the index the mark
        // is made from. The 0 is never looked up: the mark is used only where `had` is set.
        const int mark = had ? markOf(static_cast<int>(had - original.items.data())) : 0;
        std::vector<std::string> parts = splitList(orgUnits->GetValue());
        // The name always takes the first place: "Acme" with "Sales, East" gives Acme, Sales,
        // East. With the name empty and a unit present an empty first part remains, so that the
        // unit is not read as the name.
        parts.insert(parts.begin(), toUtf8(trimmed(orgName->GetValue())));
        if (parts.size() == 1 && parts[0].empty()) {
            if (had)
                eraseMarked(out, mark);
        } else {
            marked(out, had ? mark : added("ORG"))->setParts(parts);
        }
    }
    // Carries one field over to the single property behind it: nothing when unchanged, the detail
    // erased when emptied, and otherwise the first such detail rewritten or a new one added.
    auto single = [&](DetailKind kind, const char* name, const wxString& now, const wxString& shown, bool list) {
        if (trimmed(now) == shown)
            return;
        const Detail* had = original.first(kind);
        const int mark = had ? markOf(static_cast<int>(had - original.items.data())) : 0;
        if (trimmed(now).empty()) {
            if (had)
                eraseMarked(out, mark);
            return;
        }
        Detail* d = marked(out, had ? mark : added(name));
        if (list)
            d->setListItems(splitList(now));
        else
            d->setText(toUtf8(trimmed(now)));
    };
    single(DetailKind::JobTitle, "TITLE", title->GetValue(), titleShown, false);
    single(DetailKind::Nickname, "NICKNAME", nick->GetValue(), nickShown, true);

    if (photoChanged) {
        // One photo: the chosen one takes the place of the one it replaces.
        const Detail* had = original.first(DetailKind::Photo);
        if (had && photoSet) {
            Detail* d = marked(out, markOf(static_cast<int>(had - original.items.data())));
            // The assignment below replaces `field` along with the rest, so the mark is kept aside
            // and the detail can still be found by it.
            const int mark = d->field;
            *d = chosenPhoto;
            d->field = mark;
        } else if (had) {
            eraseMarked(out, markOf(static_cast<int>(had - original.items.data())));
        } else if (photoSet) {
            *marked(out, added("PHOTO")) = chosenPhoto;
        }
    }

    // Takes the marks off again. They all lie below noField, so items with a real field number are
    // not touched.
    for (Detail& d : out.items)
        if (d.field < Detail::noField)
            d.field = Detail::noField;

    // The groups in the order the contact had them, new ones after.
    std::vector<std::string> groups;
    // Keeps the contact's own groups that are still ticked. The loop after it adds the other
    // ticked ones, and its search in `groups` keeps these from being added twice.
    for (const std::string& g : original.groups()) {
        const int at = groupList->FindString(fromUtf8(g), true);
        if (at != wxNOT_FOUND && groupList->IsChecked(static_cast<unsigned>(at)))
            groups.push_back(g);
    }
    for (unsigned i = 0; i < groupList->GetCount(); ++i) {
        const std::string g = toUtf8(groupList->GetString(i));
        if (groupList->IsChecked(i) && std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    }
    // Set only when they differ, so that groups left alone stay stored as they were.
    if (groups != original.groups())
        out.setGroups(groups);
    return out;
}

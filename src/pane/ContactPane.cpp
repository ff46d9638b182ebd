#include "ContactPane.h"

#include "Person.h"
#include "accessible_names.h"
#include "addresses.h"
#include "desktop.h"
#include "details.h"
#include "fields.h"

#include <wx/bitmap.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The dates as a reader reads them; the day (and year) go in as numbers.
const char* const dayMonth[12] = {
    wxTRANSLATE("%d January"),   wxTRANSLATE("%d February"), wxTRANSLATE("%d March"),    wxTRANSLATE("%d April"),
    wxTRANSLATE("%d May"),       wxTRANSLATE("%d June"),     wxTRANSLATE("%d July"),     wxTRANSLATE("%d August"),
    wxTRANSLATE("%d September"), wxTRANSLATE("%d October"),  wxTRANSLATE("%d November"), wxTRANSLATE("%d December"),
};
const char* const dayMonthYear[12] = {
    wxTRANSLATE("%d January %d"), wxTRANSLATE("%d February %d"), wxTRANSLATE("%d March %d"),
    wxTRANSLATE("%d April %d"),   wxTRANSLATE("%d May %d"),      wxTRANSLATE("%d June %d"),
    wxTRANSLATE("%d July %d"),    wxTRANSLATE("%d August %d"),   wxTRANSLATE("%d September %d"),
    wxTRANSLATE("%d October %d"), wxTRANSLATE("%d November %d"), wxTRANSLATE("%d December %d"),
};

// Birthdays and dates kept without their year carry one of these.
bool noYear(int year) { return year == 1604 || year == 0; }

// The contact's photo scaled to fit in `size` pixels square, drawn with
// `scale` screen pixels to a pixel (2 on a screen at twice the size), so it
// stays sharp; a null bitmap when it has none or its bytes are no picture.
wxBitmap photoOf(const ContactDetails& details, int size, double scale)
{
    size = static_cast<int>(size * scale);
    const Detail* photo = details.first(DetailKind::Photo);
    std::string bytes;
    if (!photo || !detailBytes(*photo, bytes))
        return wxBitmap();
    // JPEG, GIF, TIFF, ... besides the PNG the program's own pictures are.
    static const bool handlers = [] {
        wxInitAllImageHandlers();
        return true;
    }();
    (void)handlers;
    wxLogNull quiet; // a damaged picture is left out, not reported in a box
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return wxBitmap();
    const int longest = std::max(image.GetWidth(), image.GetHeight());
    if (longest > size)
        image.Rescale(std::max(1, image.GetWidth() * size / longest), std::max(1, image.GetHeight() * size / longest),
                      wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image, wxBITMAP_SCREEN_DEPTH, scale);
}

// A detail's label as the user reads it: the common kinds in the user's
// language, a label of the user's or of the card as written.
wxString labelText(const ContactDetails& details, const Detail& detail)
{
    const wxString label = wxString::FromUTF8(details.labelOf(detail));
    wxString shown;
    for (wxString word : wxSplit(label, ',', '\0')) {
        word.Trim(true).Trim(false);
        const wxString lower = word.Lower();
        if (word.empty() || lower == "internet" || lower == "x400")
            continue; // what every e-mail address is says nothing
        if (lower == "home")
            word = _("home");
        else if (lower == "work")
            word = _("work");
        else if (lower == "cell")
            word = _("mobile");
        else if (lower == "fax")
            word = _("fax");
        else if (lower == "pager")
            word = _("pager");
        else if (lower == "other")
            word = _("other");
        shown += (shown.empty() ? "" : ", ") + word;
    }
    return shown;
}

// "Phone:" or "Phone (work):".
wxString rowLabel(const wxString& kind, const wxString& label)
{
    return label.empty() ? wxString::Format(_("%s:"), kind) : wxString::Format(_("%s (%s):"), kind, label);
}

wxString kindTitle(const Detail& detail)
{
    switch (detailKind(detail.name)) {
    case DetailKind::Phone:
        return _("Phone");
    case DetailKind::Mail:
        return _("E-mail");
    case DetailKind::Address:
        return _("Address");
    case DetailKind::Web:
        return _("Web Page");
    case DetailKind::Messaging:
        return _("Messaging");
    case DetailKind::Role:
        return _("Role");
    case DetailKind::Nickname:
        return _("Nickname");
    case DetailKind::Date:
        return detail.name.find("ANNIVERSARY") != std::string::npos ? _("Anniversary") : _("Date");
    case DetailKind::Related:
        return _("Related");
    case DetailKind::OtherName:
        return _("Other Name");
    default:
        return wxString();
    }
}

wxString joined(const std::vector<std::string>& items, const wxString& between)
{
    wxString text;
    for (const std::string& item : items)
        if (!item.empty())
            text += (text.empty() ? "" : between) + wxString::FromUTF8(item);
    return text;
}

// A postal address on lines: the street and its additions, then the postal
// code and place, the region, the country.
wxString addressText(const Detail& detail)
{
    std::vector<std::string> parts = detail.parts();
    parts.resize(AdrPartCount);
    const std::string place = joined({parts[AdrPostalCode], parts[AdrLocality]}, " ").utf8_string();
    return joined({parts[AdrPoBox], parts[AdrExtended], parts[AdrStreet], place, parts[AdrRegion], parts[AdrCountry]},
                  "\n");
}

enum class Link { None, Phone, Mail, Web };

wxString addressOf(Link link, const wxString& value)
{
    switch (link) {
    case Link::Phone:
        return ContactPane::telAddress(value);
    case Link::Mail:
        return mailtoAddress(value);
    case Link::Web:
        return webPageAddress(value);
    case Link::None:
        break;
    }
    return wxString();
}

// Lays out one contact below its name, organisation and photo: each value
// under its label, so that a narrow pane, a long translation or a large
// font cuts neither.
class Rows {
public:
    Rows(wxWindow* pane, wxSizer* sizer) : pane_(pane), rows_(new wxBoxSizer(wxVERTICAL))
    {
        sizer->Add(rows_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, pane->FromDIP(10));
    }

    void add(const wxString& label, const wxString& value, Link link = Link::None)
    {
        if (value.empty())
            return;
        auto* title = new wxStaticText(pane_, wxID_ANY, wxControl::EscapeMnemonics(label));
        title->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        rows_->Add(title, 0, wxTOP, pane_->FromDIP(6));
        if (link == Link::None) {
            rows_->Add(new wxStaticText(pane_, wxID_ANY, wxControl::EscapeMnemonics(value)));
            return;
        }
        // A link's text takes "&" for a mnemonic too ("?a=1&b=2").
        auto* control =
            new wxHyperlinkCtrl(pane_, wxID_ANY, wxControl::EscapeMnemonics(value), addressOf(link, value),
                                wxDefaultPosition, wxDefaultSize, wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER);
        // Readers hear what the link is as well as where it goes.
        setAccessibleName(control, wxString::Format(_("%s: %s"), nameOfLabel(label), value));
        // Enter is also the window's key for editing the contact: on a
        // link it opens the link, as links do.
        control->Bind(wxEVT_CHAR_HOOK, [control](wxKeyEvent& event) {
            if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) {
                event.Skip();
                return;
            }
            wxHyperlinkEvent open(control, control->GetId(), control->GetURL());
            control->GetEventHandler()->ProcessEvent(open);
        });
        rows_->Add(control);
    }

private:
    wxWindow* pane_;
    wxBoxSizer* rows_;
};

} // namespace

ContactPane::ContactPane(wxWindow* parent, int id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetScrollRate(FromDIP(8), FromDIP(8));
    setAccessibleName(this, _("Contact Pane"));
    Bind(wxEVT_HYPERLINK, &ContactPane::OnLink, this);
    SetSizer(new wxBoxSizer(wxVERTICAL));
}

void ContactPane::showSelection(int count, int contact)
{
    if (count != 1)
        contact = -1;
    if (count == count_ && contact == contact_ && !stale_)
        return;
    count_ = count;
    contact_ = contact;
    stale_ = true;
    rebuildSoon();
}

void ContactPane::storeChanged()
{
    // "No contact is selected" and "3 contacts are selected" stay true.
    if (count_ != 1)
        return;
    stale_ = true;
    rebuildSoon();
}

void ContactPane::visibilityChanged() { rebuildSoon(); }

void ContactPane::rebuildSoon()
{
    // A click that selects a range of rows, or a selection replaced, tells
    // of each row: the pane is built once, when the events are through.
    if (rebuildAsked || !IsShown() || !stale_)
        return;
    rebuildAsked = true;
    CallAfter([this] {
        rebuildAsked = false;
        if (IsShown() && stale_)
            rebuild();
    });
}

void ContactPane::rebuild()
{
    stale_ = false;
    ++builds_;
    Freeze();
    // The focus must not stay on a link that goes.
    const bool hadFocus = FindFocus() && IsDescendant(FindFocus());
    DestroyChildren();
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (count_ == 1 && contact_ >= 0 && contact_ < People_size())
        buildContact(contact_);
    else if (count_ == 0)
        buildMessage(_("No contact is selected."));
    else
        buildMessage(
            wxString::Format(wxPLURAL("%d contact is selected.", "%d contacts are selected.", count_), count_));
    FitInside();
    Layout();
    Scroll(0, 0);
    if (hadFocus)
        SetFocus();
    Thaw();
}

void ContactPane::buildMessage(const wxString& message)
{
    auto* text = new wxStaticText(this, wxID_ANY, message);
    text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    GetSizer()->Add(text, 0, wxALL, FromDIP(10));
}

void ContactPane::buildContact(int contact)
{
    const Person& person = *People.records[static_cast<size_t>(contact)];
    const ContactDetails& details = detailsOf(person);
    wxSizer* sizer = GetSizer();
    const int gap = FromDIP(10);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    const wxBitmap photo = photoOf(details, FromDIP(96), GetContentScaleFactor());
    wxString name = People_getFname(contact) + " " + People_getLname(contact);
    name.Trim(true).Trim(false);
    if (photo.IsOk()) {
        auto* picture = new wxStaticBitmap(this, wxID_ANY, photo);
        setAccessibleName(picture, wxString::Format(_("Photo of %s"), name));
        header->Add(picture, 0, wxRIGHT | wxALIGN_TOP, gap);
    }
    auto* titles = new wxBoxSizer(wxVERTICAL);
    auto* nameText = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(name));
    nameText->SetFont(GetFont().Bold().Larger());
    titles->Add(nameText, 0, wxBOTTOM, FromDIP(4));
    for (const std::string& line : {details.jobTitle(), details.organisation()})
        if (!line.empty())
            titles->Add(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(wxString::FromUTF8(line))));
    header->Add(titles, 1, wxALIGN_TOP);
    sizer->Add(header, 0, wxEXPAND | wxALL, gap);

    Rows rows(this, sizer);
    // A phone or e-mail field read from a card keeps that card's kind.
    auto fieldLabel = [&](Person::Field field, const wxString& kind) {
        const ContactField& f = contactField(field);
        const Detail* origin = details.origin(field);
        const wxString label = origin ? labelText(details, *origin) : wxString();
        if (!label.empty() && !kind.empty())
            return rowLabel(kind, label);
        return *f.printLabel ? wxGetTranslation(f.printLabel) : rowLabel(wxGetTranslation(f.mergeName), wxString());
    };
    const struct {
        Person::Field field;
        Link link;
    } fieldRows[] = {{Person::Hphone, Link::Phone}, {Person::Cphone, Link::Phone}, {Person::Mail, Link::Mail},
                     {Person::Amail, Link::Mail},   {Person::Web, Link::Web},      {Person::Address, Link::None},
                     {Person::City, Link::None},    {Person::Country, Link::None}};
    for (const auto& row : fieldRows) {
        const wxString kind = row.link == Link::Phone ? _("Phone") : row.link == Link::Mail ? _("E-mail") : wxString();
        rows.add(fieldLabel(row.field, kind), wxString::FromUTF8(std::string(person.text(row.field))), row.link);
    }

    for (const Detail& detail : details.items) {
        if (detail.isField())
            continue;
        const wxString label = rowLabel(kindTitle(detail), labelText(details, detail));
        switch (detailKind(detail.name)) {
        case DetailKind::Phone:
            rows.add(label, wxString::FromUTF8(detail.text()), Link::Phone);
            break;
        case DetailKind::Mail:
            rows.add(label, wxString::FromUTF8(detail.text()), Link::Mail);
            break;
        case DetailKind::Web:
            rows.add(label, wxString::FromUTF8(detail.text()), Link::Web);
            break;
        case DetailKind::Address:
            rows.add(label, addressText(detail));
            break;
        case DetailKind::Date:
            rows.add(label, dateText(wxString::FromUTF8(detail.text())));
            break;
        case DetailKind::Nickname:
            rows.add(label, joined(detail.listItems(), ", "));
            break;
        case DetailKind::OtherName:
            rows.add(label, joined(detail.parts(), " "));
            break;
        case DetailKind::Messaging:
        case DetailKind::Role:
        case DetailKind::Related:
            rows.add(label, wxString::FromUTF8(detail.text()));
            break;
        default:
            break; // shown above (organisation, job title, photo), below (groups), or kept unshown
        }
    }
    rows.add(rowLabel(_("Groups"), wxString()), joined(details.groups(), ", "));
    static const char* const categories[] = {wxTRANSLATE("Friend"), wxTRANSLATE("Family"), wxTRANSLATE("Love"),
                                             wxTRANSLATE("Business"), wxTRANSLATE("Other")};
    if (person.icon >= 0 && person.icon < static_cast<int>(std::size(categories)))
        rows.add(rowLabel(_("Category"), wxString()), wxGetTranslation(categories[person.icon]));
    if (person.hasBirthday()) {
        const wxDateTime birthday = People_getBirthday(contact);
        if (birthday.IsValid())
            rows.add(_("Birthday:"), dateText(birthday.GetDay(), birthday.GetMonth() + 1, birthday.GetYear()));
    }
    rows.add(wxGetTranslation(contactField(Person::Notes).printLabel),
             wxString::FromUTF8(std::string(person.text(Person::Notes))));
}

void ContactPane::OnLink(wxHyperlinkEvent& event)
{
    // Not skipped: the toolkit would open the address its own way as well.
    if (!openOnDesktop(event.GetURL()))
        wxMessageDialog(this, wxString::Format(_("No program of this desktop could open \"%s\"."), event.GetURL()),
                        "Dorvane", wxOK | wxICON_ERROR)
            .ShowModal();
}

wxString ContactPane::telAddress(const wxString& number)
{
    wxString address = "tel:";
    const wxScopedCharBuffer utf8 = number.utf8_str();
    for (const char* c = utf8.data(); *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (std::isalnum(byte) || std::strchr("+*-.()", byte))
            address += static_cast<char>(byte);
        else if (!std::isspace(byte))
            address += wxString::Format("%%%02X", byte);
    }
    return address;
}

wxString ContactPane::dateText(int day, int month, int year)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return wxString();
    if (noYear(year))
        return wxString::Format(wxGetTranslation(dayMonth[month - 1]), day);
    return wxString::Format(wxGetTranslation(dayMonthYear[month - 1]), day, year);
}

wxString ContactPane::dateText(const wxString& value)
{
    wxString date = value.BeforeFirst('T');
    const bool yearless = date.StartsWith("--");
    wxString digits;
    for (wxUniChar c : date)
        if (wxIsdigit(c))
            digits += c;
        else if (c != '-')
            return value;
    unsigned long year = 0, month = 0, day = 0;
    const bool parsed = yearless ? digits.length() == 4 && digits.Left(2).ToULong(&month) && digits.Mid(2).ToULong(&day)
                                 : digits.length() == 8 && digits.Left(4).ToULong(&year) &&
                                       digits.Mid(4, 2).ToULong(&month) && digits.Mid(6).ToULong(&day);
    if (!parsed)
        return value;
    const wxString text = dateText(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
    return text.empty() ? value : text;
}

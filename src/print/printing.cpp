#include "printing.h"

#include "MyList.h"
#include "Person.h"
#include "details.h"
#include "exchange.h"
#include "fields.h"
#include "phonelist.h"
#include "session.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>

namespace {

// Space between the ruled lines and the text of a block, and between the
// widest label and the values.
const int ruleGap = 10;
const int labelGap = 15;

// The label of the printed birthday, which comes before the notes.
const char birthdayLabel[] = wxTRANSLATE("Birthday:");

// The side of the square a photo is printed within.
const int photoSide = 64;

// The details printed, in this order of their kinds, and their labels:
// the fields' own where they are the same, else in the context "print".
struct PrintedKind {
    DetailKind kind;
    const char* label;
    bool inContext;
};
const PrintedKind printedKinds[] = {
    {DetailKind::Organisation, wxTRANSLATE_IN_CONTEXT("print", "Organisation:"), true},
    {DetailKind::JobTitle, wxTRANSLATE_IN_CONTEXT("print", "Job Title:"), true},
    {DetailKind::Role, wxTRANSLATE_IN_CONTEXT("print", "Role:"), true},
    {DetailKind::Nickname, wxTRANSLATE_IN_CONTEXT("print", "Nickname:"), true},
    {DetailKind::OtherName, wxTRANSLATE_IN_CONTEXT("print", "Other Name:"), true},
    {DetailKind::Phone, wxTRANSLATE_IN_CONTEXT("print", "Phone:"), true},
    {DetailKind::Mail, wxTRANSLATE("E-mail:"), false},
    {DetailKind::Address, wxTRANSLATE("Address:"), false},
    {DetailKind::Web, wxTRANSLATE("Web Page:"), false},
    {DetailKind::Messaging, wxTRANSLATE_IN_CONTEXT("print", "Messaging:"), true},
    {DetailKind::Date, wxTRANSLATE_IN_CONTEXT("print", "Date:"), true},
    {DetailKind::Related, wxTRANSLATE_IN_CONTEXT("print", "Related:"), true},
    {DetailKind::Groups, wxTRANSLATE_IN_CONTEXT("print", "Groups:"), true},
};

wxString printedLabel(const PrintedKind& k)
{
    return k.inContext ? wxGetTranslation(k.label, wxString(), "print") : wxGetTranslation(k.label);
}

} // namespace

float PageGeometry::scale(int printerPPI, int screenPPI)
{
    return static_cast<float>(printerPPI) / static_cast<float>(screenPPI);
}

PageGeometry PageGeometry::of(int printerPPI, int screenPPI, wxSize pagePixels, float marginTop, float marginBottom,
                              float marginLeft, float marginRight)
{
    const float s = scale(printerPPI, screenPPI);
    // A margin in inches times the printer's dots per inch, in logical units:
    // the screen's resolution, computed as the device does.
    const float perInch = static_cast<float>(printerPPI) / s;
    PageGeometry g;
    g.width = static_cast<float>(pagePixels.x) / s;
    g.height = static_cast<float>(pagePixels.y) / s;
    g.top = marginTop * perInch;
    g.bottom = marginBottom * perInch;
    g.left = marginLeft * perInch;
    g.right = marginRight * perInch;
    return g;
}

PageLayout::PageLayout(wxDC* measure, const PageGeometry& geometry, const wxFont& labelFont, const wxFont& valueFont)
    : measure_(measure), geometry_(geometry), labelFont_(labelFont), valueFont_(valueFont)
{
    measure_->SetFont(labelFont_);
    measure_->GetTextExtent(wxGetTranslation("Home Phone:"), &labelWidth_, &lineHeight_);
    // A translation may make another label the widest.
    for (const ContactField& field : contactFields)
        if (*field.printLabel)
            labelWidth_ = std::max(labelWidth_, measure_->GetTextExtent(wxGetTranslation(field.printLabel)).x);
    labelWidth_ = std::max(labelWidth_, measure_->GetTextExtent(wxGetTranslation(birthdayLabel)).x);
    // Only values are measured from here on.
    measure_->SetFont(valueFont_);
}

int PageLayout::valueColumn() const { return static_cast<int>(geometry_.left + indent_ + labelWidth_ + labelGap); }

void PageLayout::fitLabel(const wxString& label)
{
    measure_->SetFont(labelFont_);
    labelWidth_ = std::max(labelWidth_, measure_->GetTextExtent(label).x);
    measure_->SetFont(valueFont_);
}

void PageLayout::add(PrintItem item)
{
    if (pageEnded_) {
        pages_.emplace_back();
        pageEnded_ = false;
    }
    pages_.back().push_back(std::move(item));
}

namespace {

// How many characters of `line`, from `from`, fit in `room` as drawn. Each
// candidate is measured whole: ligatures and combining marks make the
// width of a text differ from the sum of its characters' widths. At least
// one character a line, however narrow the page, with the marks that
// follow it.
size_t fittingLength(wxDC* dc, const wxString& line, size_t from, int room)
{
    const size_t n = line.size() - from;
    auto width = [&](size_t length) { return dc->GetTextExtent(line.substr(from, length)).x; };
    if (width(n) <= room)
        return n;
    size_t fits = 1, crosses = n; // fits: known to fit (or forced); crosses: known to cross
    while (crosses - fits > 1) {
        const size_t middle = fits + (crosses - fits) / 2;
        if (width(middle) <= room)
            fits = middle;
        else
            crosses = middle;
    }
    if (fits == 1) {
        // A forced first character keeps the marks drawn on it.
        const int first = width(1);
        while (fits < n && width(fits + 1) <= first)
            ++fits;
    }
    return fits;
}

// Adds one line of a value at the value column, wrapping before a character
// that would cross the right margin: `nextLine` moves to the next line.
template <class NextLine>
void addWrapped(PageLayout* page, const wxString& line, int pageWidth, int* y, NextLine&& nextLine)
{
    if (line.empty())
        return;
    const int column = page->valueColumn();
    const int room = static_cast<int>(pageWidth - page->geometry().right) - column;
    const size_t n = line.size();
    for (size_t from = 0; from < n;) {
        const size_t length = fittingLength(page->dc(), line, from, room);
        page->add({PrintItem::Value, column, *y, 0, line.substr(from, length)});
        from += length;
        if (from < n)
            nextLine();
    }
}

} // namespace

void DrawTextLine(PageLayout* page, int* y, const wxString& label, const wxString& text, int pageHeight, int pageWidth)
{
    const bool blank = label == "newline";
    if (!blank && text.empty())
        return;
    const PageGeometry& g = page->geometry();
    const int step = page->lineHeight() * 3 / 2;
    auto breakAtBottom = [&] {
        if (*y - g.top < pageHeight - (g.top + g.bottom))
            return false;
        *y = static_cast<int>(g.top);
        page->breakPage();
        return true;
    };

    breakAtBottom();
    if (!blank && !label.empty())
        page->add({PrintItem::Label, static_cast<int>(g.left) + page->indent(), *y, 0, label});

    // Values wrap at their own line breaks; every line starts at the value column.
    auto nextLine = [&] {
        *y += step;
        breakAtBottom();
    };
    size_t start = 0;
    for (bool first = true;; first = false) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        if (!first)
            nextLine();
        addWrapped(page, text.substr(start, stop - start), pageWidth, y, nextLine);
        if (end == text.size())
            break;
        start = end + 1;
    }

    if (!breakAtBottom())
        *y += step;
}

namespace {

// "7/3/1980": day, month and year without leading zeros; "7/3" for a
// birthday whose year is not known.
wxString birthdayText(const wxDateTime& date)
{
    const int day = date.GetDay(), month = static_cast<int>(date.GetMonth()) + 1;
    if (date.GetYear() == yearlessBirthdayYear)
        return wxString::Format("%d/%d", day, month);
    return wxString::Format("%d/%d/%d", day, month, date.GetYear());
}

// A date of the details as birthdays print: "12/6/2010", "12/6" without
// a year; as written when it is no date of those forms.
wxString dateText(const std::string& value)
{
    std::string digits;
    for (const char c : value)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == 'T')
            break;
    if (value.rfind("--", 0) == 0 && digits.size() == 4)
        return wxString::Format("%d/%d", std::stoi(digits.substr(2)), std::stoi(digits.substr(0, 2)));
    if (digits.size() == 8 && value.find_first_not_of("0123456789-") >= value.find('T'))
        return wxString::Format("%d/%d/%d", std::stoi(digits.substr(6)), std::stoi(digits.substr(4, 2)),
                                std::stoi(digits.substr(0, 4)));
    return wxString::FromUTF8(value);
}

// A detail's value as printed, its label after it: "0171 222 (work)".
wxString detailText(const ContactDetails& details, const Detail& d)
{
    wxString text;
    auto joinParts = [&](const std::vector<std::string>& parts, const char* between) {
        for (const std::string& part : parts)
            if (!part.empty())
                text += (text.empty() ? "" : between) + wxString::FromUTF8(part);
    };
    switch (detailKind(d.name)) {
    case DetailKind::Address: {
        // One line each for the street's parts, the town with its code, the region, the country.
        std::vector<std::string> parts = d.parts();
        parts.resize(AdrPartCount);
        std::string town = parts[AdrPostalCode];
        if (!parts[AdrLocality].empty())
            town += (town.empty() ? "" : " ") + parts[AdrLocality];
        joinParts({parts[AdrPoBox], parts[AdrExtended], parts[AdrStreet], town, parts[AdrRegion], parts[AdrCountry]},
                  "\n");
        break;
    }
    case DetailKind::Organisation:
        joinParts(d.parts(), ", ");
        break;
    case DetailKind::OtherName:
        joinParts(d.parts(), " ");
        break;
    case DetailKind::Date:
        text = dateText(d.text());
        break;
    default:
        text = wxString::FromUTF8(d.text());
    }
    const std::string label = details.labelOf(d);
    if (text.empty() || label.empty())
        return text;
    // An address of several lines has the label after its first.
    const wxString first = text.BeforeFirst('\n'), rest = text.Mid(first.size());
    // TRANSLATORS: a printed value and its label, as in "0171 222 (work)"
    return wxString::Format(wxGETTEXT_IN_CONTEXT("print", "%s (%s)"), first, wxString::FromUTF8(label)) + rest;
}

wxString groupsText(const ContactDetails& details)
{
    wxString text;
    for (const std::string& g : details.groups())
        text += (text.empty() ? "" : ", ") + wxString::FromUTF8(g);
    return text;
}

void layoutContact(PageLayout& page, int* y, int i, int pageHeight, int pageWidth)
{
    auto line = [&](const char* label, const wxString& text) {
        DrawTextLine(&page, y, *label ? wxGetTranslation(label) : wxString(), text, pageHeight, pageWidth);
    };
    const wxString mail = People_getMail(i), alternate = People_getaMail(i);
    for (const ContactField& field : contactFields) {
        switch (field.field) {
        case Person::Mail:
            // The second address goes under the first, without a label of
            // its own; alone, it takes the first one's label.
            line(field.printLabel, mail.empty() ? alternate : mail);
            break;
        case Person::Amail:
            if (!mail.empty())
                line(field.printLabel, alternate);
            break;
        case Person::Notes:
            if (People_getBirthdayBool(i)) {
                // A contact can be marked as having a birthday without a
                // date: there is no date to print then.
                const wxDateTime birthday = People_getBirthday(i);
                if (birthday.IsValid())
                    line(birthdayLabel, birthdayText(birthday));
            }
            line(field.printLabel, People_getNotes(i));
            break;
        default:
            line(field.printLabel, People_getText(i, field.field));
        }
    }
    const ContactDetails& details = People_getDetails(i);
    if (details.empty())
        return;
    for (const PrintedKind& k : printedKinds) {
        const wxString label = printedLabel(k);
        if (k.kind == DetailKind::Groups) {
            DrawTextLine(&page, y, label, groupsText(details), pageHeight, pageWidth);
            continue;
        }
        for (const Detail& d : details.items)
            if (!d.isField() && detailKind(d.name) == k.kind)
                DrawTextLine(&page, y, label, detailText(details, d), pageHeight, pageWidth);
    }
}

// The contact's photo within the square it is printed in; an empty bitmap
// when it has none that can be shown (an address, damaged bytes).
wxBitmap photoOf(int i)
{
    const Detail* photo = People_getDetails(i).first(DetailKind::Photo);
    std::string bytes;
    if (!photo || !detailBytes(*photo, bytes))
        return wxBitmap();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxLogNull quiet; // a damaged picture prints as none, without a box
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    if (!image.IsOk())
        return wxBitmap();
    const double scale = static_cast<double>(photoSide) / std::max(image.GetWidth(), image.GetHeight());
    image.Rescale(std::max(1, static_cast<int>(image.GetWidth() * scale)),
                  std::max(1, static_cast<int>(image.GetHeight() * scale)), wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

// The labels of the details these contacts print, so that their values
// start in one column with the fields'.
void fitDetailLabels(PageLayout& page, const std::vector<int>& contacts)
{
    bool fitted[std::size(printedKinds)] = {};
    for (int i : contacts) {
        const ContactDetails& details = People_getDetails(i);
        for (const Detail& d : details.items)
            for (size_t k = 0; k < std::size(printedKinds); ++k)
                if (!fitted[k] && !d.isField() && detailKind(d.name) == printedKinds[k].kind) {
                    page.fitLabel(printedLabel(printedKinds[k]));
                    fitted[k] = true;
                }
    }
}

} // namespace

void layoutContacts(PageLayout& page, const std::vector<int>& contacts)
{
    const PageGeometry& g = page.geometry();
    const int top = static_cast<int>(g.top), bottom = static_cast<int>(g.bottom);
    const int pageHeight = static_cast<int>(g.height), pageWidth = static_cast<int>(g.width);
    const int left = static_cast<int>(g.left), ruleEnd = static_cast<int>(g.width - g.right);
    fitDetailLabels(page, contacts);
    int y = top;
    for (int i : contacts) {
        const wxBitmap photo = People_getDetails(i).empty() ? wxBitmap() : photoOf(i);
        // A block with a photo starts where the photo fits under its rule.
        const int room = photo.IsOk() ? ruleGap + photoSide : 0;
        if (y - top >= g.height - (top + bottom) || (room && y + room > g.height - bottom)) {
            y = top;
            page.breakPage();
        }
        page.add({PrintItem::Rule, left, y, ruleEnd, {}});
        y += ruleGap;
        if (photo.IsOk()) {
            const int blockTop = y;
            page.add({PrintItem::Picture, left, y, left + photo.GetWidth(), {}, photo, y + photo.GetHeight()});
            page.setIndent(photoSide + labelGap);
            const size_t pagesBefore = page.pages().size();
            layoutContact(page, &y, i, pageHeight, pageWidth);
            page.setIndent(0);
            // A short block is as tall as its photo.
            if (page.pages().size() == pagesBefore)
                y = std::max(y, blockTop + photoSide);
        } else {
            layoutContact(page, &y, i, pageHeight, pageWidth);
        }
        y += ruleGap;
        page.add({PrintItem::Rule, left, y, ruleEnd, {}});
        DrawTextLine(&page, &y, "newline", wxString(), pageHeight, pageWidth);
        DrawTextLine(&page, &y, "newline", wxString(), pageHeight, pageWidth);
    }
}

std::vector<int> allContacts()
{
    std::vector<int> contacts(static_cast<size_t>(People_size()));
    for (size_t i = 0; i < contacts.size(); ++i)
        contacts[i] = static_cast<int>(i);
    return contacts;
}

ContactsPrintout::ContactsPrintout(std::vector<int> contacts, bool phoneList)
    : wxPrintout("Dorvane"), contacts_(std::move(contacts)), phoneList_(phoneList)
{}

void ContactsPrintout::OnPreparePrinting()
{
    int printerPPI = 0, screenPPI = 0, unused = 0, width = 0, height = 0;
    GetPPIPrinter(&printerPPI, &unused);
    GetPPIScreen(&screenPPI, &unused);
    GetPageSizePixels(&width, &height);
    pages_.clear();
    if (printerPPI <= 0 || screenPPI <= 0)
        return;
    Session* app = session();
    const PageGeometry geometry = PageGeometry::of(printerPPI, screenPPI, {width, height}, app->marginTop,
                                                   app->marginBottom, app->marginLeft, app->marginRight);
    // Text is measured on the device that draws it, scaled as it is when it
    // draws. A preview has only a bitmap of the page: it measures as the
    // screen does, which is what a logical unit is.
    wxDC* dc = GetDC();
    wxBitmap pixel(1, 1);
    wxMemoryDC screen(pixel);
    if (dc && !IsPreview()) {
        const float s = PageGeometry::scale(printerPPI, screenPPI);
        dc->SetUserScale(s, s);
    } else {
        dc = &screen;
    }
    PageLayout layout(dc, geometry, app->labelFont, app->valueFont);
    if (phoneList_)
        layoutPhoneList(layout, contacts_);
    else
        layoutContacts(layout, contacts_);
    pages_ = layout.takePages();
}

void ContactsPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *pageFrom = 1;
    *maxPage = *pageTo = pageCount();
}

bool ContactsPrintout::HasPage(int page) { return page >= 1 && page <= pageCount(); }

bool ContactsPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page))
        return false;
    MapScreenSizeToPage();
    Session* app = session();
    drawPage(dc, pages_[static_cast<size_t>(page - 1)], app->labelFont, app->valueFont);
    return true;
}

void drawPage(wxDC* dc, const PrintPage& page, const wxFont& labelFont, const wxFont& valueFont)
{
    dc->SetBackgroundMode(wxTRANSPARENT);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    dc->SetPen(*wxBLACK_PEN);
    dc->SetTextForeground(*wxBLACK);
    const wxFont* current = nullptr;
    for (const PrintItem& item : page) {
        if (item.kind == PrintItem::Rule) {
            dc->DrawLine(item.x, item.y, item.x2, item.y);
            continue;
        }
        if (item.kind == PrintItem::Picture) {
            dc->DrawBitmap(item.picture, item.x, item.y);
            continue;
        }
        const wxFont* font = item.kind == PrintItem::Label ? &labelFont : &valueFont;
        if (font != current) {
            dc->SetFont(*font);
            current = font;
        }
        dc->DrawText(item.text, item.x, item.y);
    }
}

bool printDocument(wxPrintout& printout, wxDC* dc)
{
    if (!dc || !dc->IsOk() || !printout.SetUp(*dc))
        return false;
    printout.OnPreparePrinting();
    printout.OnBeginPrinting();
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    if (!printout.OnBeginDocument(from, to)) {
        printout.SetDC(nullptr);
        return false;
    }
    bool ok = true;
    for (int page = from; ok && page <= to; ++page) {
        if (!printout.HasPage(page))
            continue;
        dc->StartPage();
        ok = printout.OnPrintPage(page);
        dc->EndPage();
    }
    printout.OnEndDocument();
    printout.OnEndPrinting();
    printout.SetDC(nullptr);
    return ok;
}

void PrintSelected(wxDC* dc, MyList* list)
{
    ContactsPrintout printout(list->selectedContacts());
    printDocument(printout, dc);
}

void PrintAll(wxDC* dc)
{
    ContactsPrintout printout(allContacts());
    printDocument(printout, dc);
}

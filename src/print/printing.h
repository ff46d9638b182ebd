// Printed contacts: each contact is a block of labelled lines between two
// ruled lines, flowing from page to page. The contacts are laid out once
// into pages of drawing steps; printing and the preview then draw those
// pages, so both show the same thing and the page count is known before the
// first page is printed.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/prntbase.h>
#include <wx/string.h>

#include <vector>

class MyList;

// One thing drawn on a page, in logical units (one unit is one screen pixel).
struct PrintItem {
    enum Kind { Label, Value, Rule, Picture } kind;
    int x, y;
    int x2;             // Rule: the line runs from (x, y) to (x2, y); Picture: its right edge
    wxString text;      // Label, Value: drawn with its top-left corner at (x, y)
    wxBitmap picture{}; // Picture: drawn from (x, y) to (x2, y2)
    int y2 = 0;
};
using PrintPage = std::vector<PrintItem>;

// The size of a page and its margins, in logical units.
struct PageGeometry {
    float width = 0, height = 0;                    // the page
    float top = 0, bottom = 0, left = 0, right = 0; // the margins
    // From the printer's resolution and page size in printer pixels, the
    // screen's resolution and the margins in inches.
    static PageGeometry of(int printerPPI, int screenPPI, wxSize pagePixels, float marginTop, float marginBottom,
                           float marginLeft, float marginRight);
    // The user scale that makes one logical unit one screen pixel.
    static float scale(int printerPPI, int screenPPI);
};

// The pages being laid out: where text and lines go, and how wide text is.
class PageLayout {
public:
    // `measure` must have the user scale of the drawing device context, so
    // that it measures text in logical units.
    PageLayout(wxDC* measure, const PageGeometry& geometry, const wxFont& labelFont, const wxFont& valueFont);

    const PageGeometry& geometry() const { return geometry_; }
    // The width of "Home Phone:" in the label font: every value starts at
    // this distance (plus a gap) from the left margin.
    int labelWidth() const { return labelWidth_; }
    // The height of a line of labels; lines are 3/2 of it apart.
    int lineHeight() const { return lineHeight_; }
    // Left edge of values: left margin + indent + label width + gap.
    int valueColumn() const;
    // Where the labels start, right of the left margin: a block with a
    // photo starts right of it.
    int indent() const { return indent_; }
    void setIndent(int indent) { indent_ = indent; }
    // Makes room for `label` (in the label font) in the label column.
    void fitLabel(const wxString& label);

    // Ends the current page: the next thing drawn starts a new one. A page
    // that nothing is drawn on is never started.
    void breakPage() { pageEnded_ = true; }
    void add(PrintItem item);
    wxDC* dc() const { return measure_; }
    const wxFont& labelFont() const { return labelFont_; }
    const wxFont& valueFont() const { return valueFont_; }

    const std::vector<PrintPage>& pages() const { return pages_; }
    std::vector<PrintPage> takePages() { return std::move(pages_); }

private:
    wxDC* measure_;
    PageGeometry geometry_;
    wxFont labelFont_, valueFont_;
    int labelWidth_ = 0, lineHeight_ = 0;
    int indent_ = 0;
    bool pageEnded_ = true;
    std::vector<PrintPage> pages_;
};

// Prints one labelled field at the running position *y and moves it down:
// the value wraps at the right margin and at its line breaks, continuing at
// the value column, and pages break at the bottom margin. An empty value
// prints nothing; the label "newline" prints a blank line.
void DrawTextLine(PageLayout* page, int* y, const wxString& label, const wxString& text, int pageHeight, int pageWidth);

// Lays out the blocks of these contacts (contact indexes), in this order:
// the fields, then the details a person reads (each with its label; the
// card's bookkeeping is not printed), and the photo small on the left.
void layoutContacts(PageLayout& page, const std::vector<int>& contacts);

// Every contact of the store, in order.
std::vector<int> allContacts();

// The printed document of some contacts, for the toolkit's printing and preview.
class ContactsPrintout : public wxPrintout {
public:
    // `phoneList`: one line per contact rather than a block.
    explicit ContactsPrintout(std::vector<int> contacts, bool phoneList = false);

    void OnPreparePrinting() override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<PrintPage>& pages() const { return pages_; }

private:
    std::vector<int> contacts_;
    bool phoneList_;
    std::vector<PrintPage> pages_;
};

// Draws a laid-out page on a device context whose user scale is set.
void drawPage(wxDC* dc, const PrintPage& page, const wxFont& labelFont, const wxFont& valueFont);

// Prints the printout on the device context as one document titled
// "Dorvane", as the toolkit's printer does: lay out, then every page.
// Used where the device context is not the desktop's printer (a PostScript
// file); returns false when the device context cannot be used.
bool printDocument(wxPrintout& printout, wxDC* dc);

// Print the contacts of the selected rows of the main list, or every
// contact, as one document on the device context.
void PrintSelected(wxDC* dc, MyList* list);
void PrintAll(wxDC* dc);

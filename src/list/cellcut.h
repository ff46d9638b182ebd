// Cells too wide for their column, cut before the list draws them.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

class wxWindow;

// The list draws a text wider than its column by measuring it whole, then
// measuring its characters one at a time from the end until what is left
// fits beside "...": a long address in a narrow column costs some twenty
// measurements, most of a repaint's time. Handed only a start of the text
// that still overflows the column, it draws the same cell with a few.
class CellCutter {
public:
    // `text`, or a start of it that is still wider than `columnWidth` pixels
    // in the font of `window` by some characters, so the list cuts it where
    // it would have cut the whole. Texts beyond printable ASCII are kept
    // whole: their widths are not the sum of their characters'.
    wxString cut(const wxString& text, int columnWidth, wxWindow* window);

private:
    void measure(wxWindow* window);

    wxFont font_;
    double widths_[128] = {};
    double widest_ = 0;
};

#include "cellcut.h"

#include <wx/window.h>

#include <algorithm>

void CellCutter::measure(wxWindow* window)
{
    font_ = window->GetFont();
    widest_ = 0;
    // Ten of each, so the widths hold the fractions the whole pixels of one would round away.
    for (int c = 32; c < 127; ++c) {
        widths_[c] = window->GetTextExtent(wxString(static_cast<wxChar>(c), 10)).x / 10.0;
        widest_ = std::max(widest_, widths_[c]);
    }
}

wxString CellCutter::cut(const wxString& text, int columnWidth, wxWindow* window)
{
    const size_t fewest = 8; // shorter texts cost little either way
    if (columnWidth <= 0 || text.length() < fewest)
        return text;
    if (!font_.IsOk() || font_ != window->GetFont())
        measure(window);
    // A few characters' room past the column, for the kerning the sum of widths does not see.
    const double enough = columnWidth + 3 * widest_;
    double width = 0;
    size_t length = 0;
    for (const wxUniChar c : text) {
        if (!c.IsAscii() || c.GetValue() < 32 || c.GetValue() == 127)
            return text;
        width += widths_[c.GetValue()];
        ++length;
        if (width > enough)
            break;
    }
    if (width <= enough || length == text.length())
        return text;
    // Measured once whole, so a start that fits after all is never shown without its "...".
    const wxString start = text.Left(length);
    return window->GetTextExtent(start).x > columnWidth + widest_ ? start : text;
}

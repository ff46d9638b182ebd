/*
 * Fits window rectangles to a screen's work area. keepOnScreen asks withinWorkArea for the fitted
 * rectangle, which in turn picks its screen through workAreaFor.
 */
#include "screen.h"

#include <wx/display.h>
#include <wx/window.h>

#include <algorithm>

wxRect workAreaFor(const wxRect& rect)
{
    wxRect best;
    // Below zero, so that the first screen is taken even with an overlap of 0.
    long bestOverlap = -1;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect area = wxDisplay(i).GetClientArea();
        const wxRect overlap = area.Intersect(rect);
        const long size = overlap.IsEmpty() ? 0 : static_cast<long>(overlap.width) * overlap.height;
        if (size > bestOverlap) {
            best = area;
            bestOverlap = size;
        }
    }
    return best;
}

wxRect withinWorkArea(const wxRect& rect)
{
    const wxRect area = workAreaFor(rect);
    if (area.IsEmpty())
        return rect;
    wxRect fitted = rect;
    fitted.width = std::min(fitted.width, area.width);
    fitted.height = std::min(fitted.height, area.height);
    // Needs the width already cut down. In an area from 0 to 1919, a window 400 wide at 1800 moves
    // to 1520.
    fitted.x = std::max(area.x, std::min(fitted.x, area.GetRight() + 1 - fitted.width));
    fitted.y = std::max(area.y, std::min(fitted.y, area.GetBottom() + 1 - fitted.height));
    return fitted;
}

void keepOnScreen(wxWindow* window)
{
    const wxRect wanted = window->GetRect();
    const wxRect fitted = withinWorkArea(wanted);
    if (fitted != wanted)
        window->SetSize(fitted);
}

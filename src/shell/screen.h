// Keeping windows on the screen: a window opened larger than the screen's
// work area (the screen less the desktop's panels) or off every screen
// hides its buttons and edges out of the user's reach.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The work area of the screen that holds most of `rect`, or of the first
// screen where none does.
wxRect workAreaFor(const wxRect& rect);

// `rect` made no larger than that work area and moved, as little as
// possible, to lie wholly inside it.
wxRect withinWorkArea(const wxRect& rect);

// Shrinks and moves a top-level window that is not shown yet so that it
// lies within the work area of its screen.
void keepOnScreen(wxWindow* window);

// A top-level window's first showing under a window manager.
#pragma once

class wxWindow;

// Lays `window` out at its own size when it is first shown. Under a window
// manager the toolkit makes the window before showing it and, until the
// manager answers, gives its contents the smallest room they can take: a
// tool bar two pixels wide, which the desktop's toolkit warns about at every
// start. Call it once, before the first Show().
void layOutAtOwnSizeWhenShown(wxWindow* window);

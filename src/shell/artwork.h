// The program's named pictures: list, category and menu pictures (16 x 16),
// tool pictures (24 x 24), the main icon and the splash picture. All are
// built into the program. In every picture but the splash, magenta
// (255, 0, 255) is transparent. Each but the icon is also drawn at twice its
// size, as NAME@2x, for screens at 2x scale.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

// The transparent colour of the program's pictures.
const wxColour maskColour(255, 0, 255);

// Whether a picture of that name is built in.
bool hasPicture(const wxString& name);
// The picture, with magenta as its mask. An unknown name gives an empty
// bitmap of 16 x 16 rather than failing.
wxBitmap loadBitmap(const wxString& name);
// The picture at both of its sizes, so that the toolkit shows the sharp one
// at every scale of the screen.
wxBitmapBundle loadBundle(const wxString& name);
// The program's icon in the sizes it is drawn in.
wxIconBundle loadMainIcons();

/*
 * Looks pictures up by name in the embedded table and decodes their PNG data afresh at each call.
 * The bundle and icon loaders both go through loadBitmap, so a name missing from the table gives
 * them its blank bitmap too.
 */
#include "artwork.h"

#include "artwork_data.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

namespace {

const EmbeddedPicture* find(const wxString& name)
{
    // Kept in a local because the loop reads its pointer on every pass.
    const wxScopedCharBuffer key = name.utf8_str();
    for (int i = 0; i < embeddedPictureCount; ++i)
        if (std::strcmp(embeddedPictures[i].name, key.data()) == 0)
            return &embeddedPictures[i];
    return nullptr;
}

wxImage decode(const EmbeddedPicture& picture)
{
    // Registered once, on first need; wxImage then owns the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(picture.data, picture.size);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

} // namespace

bool hasPicture(const wxString& name) { return find(name) != nullptr; }

wxBitmap loadBitmap(const wxString& name)
{
    const EmbeddedPicture* picture = find(name);
    if (!picture)
        return wxBitmap(16, 16);
    wxImage image = decode(*picture);
    // A picture with an alpha channel keeps that transparency; magenta becomes the mask only
    // without one.
    if (!image.HasAlpha())
        image.SetMaskColour(maskColour.Red(), maskColour.Green(), maskColour.Blue());
    return wxBitmap(image);
}

wxBitmapBundle loadBundle(const wxString& name)
{
    const wxString large = name + "@2x";
    if (!hasPicture(large))
        return wxBitmapBundle(loadBitmap(name));
    return wxBitmapBundle::FromBitmaps(loadBitmap(name), loadBitmap(large));
}

wxIconBundle loadMainIcons()
{
    wxIconBundle icons;
    for (const char* name : {"mainIcon", "mainIcon128"}) {
        wxIcon icon;
        icon.CopyFromBitmap(loadBitmap(name));
        icons.AddIcon(icon);
    }
    return icons;
}

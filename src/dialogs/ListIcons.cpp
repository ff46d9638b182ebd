#include "ListIcons.h"

#include "accessible_table.h"
#include "artwork.h"

#include <wx/imaglist.h>

#include <algorithm>

wxIMPLEMENT_ABSTRACT_CLASS(ListIcons, wxListView);

namespace {

struct Category {
    const char* label;
    const char* picture;
};

const Category categories[ListIcons::categoryCount] = {
    {wxTRANSLATE("Friend"), "lFriend"},     {wxTRANSLATE("Family"), "lFamily"}, {wxTRANSLATE("Love"), "lLove"},
    {wxTRANSLATE("Business"), "lBusiness"}, {wxTRANSLATE("Other"), "lOther"},
};

} // namespace

ListIcons::ListIcons(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    // A list of pictures with their names beside them, one under the other:
    // this desktop's small-icon view puts names under the pictures and
    // leaves no room for all five.
    : wxListView(parent, id, pos, size, wxLC_LIST | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl")
{
    wxVector<wxBitmapBundle> pictures;
    for (const Category& c : categories)
        pictures.push_back(loadBundle(c.picture));
    SetSmallImages(pictures);
    for (int i = 0; i < categoryCount; ++i)
        InsertItem(i, wxGetTranslation(categories[i].label), i);
    // Readers hear the items by their names.
    describeAsTable(this);

    // Ctrl-click on the chosen category leaves none chosen. The toolkit's
    // single-choice list would choose it again, so the click is handled here,
    // on the window inside the list that receives it (the only one: a list
    // of this kind has no header).
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            int flags = 0;
            const long item = HitTest(event.GetPosition(), flags);
            if (event.ControlDown() && item != wxNOT_FOUND && IsSelected(item)) {
                Select(item, false);
                return;
            }
            event.Skip();
        });
}

wxSize ListIcons::DoGetBestClientSize() const
{
    int width = 0, lineHeight = 16;
    for (int i = 0; i < categoryCount; ++i) {
        const wxSize text = GetTextExtent(GetItemText(i));
        width = std::max(width, text.GetWidth());
        lineHeight = std::max(lineHeight, text.GetHeight());
    }
    // The picture and the spacing the list puts around each item.
    return wxSize(16 + width + 24, categoryCount * (lineHeight + 8) + 8);
}

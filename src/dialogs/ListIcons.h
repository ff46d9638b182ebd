// The five contact categories as small pictures with their names; the user
// picks at most one. The item index is the category number.
#pragma once

#include <wx/listctrl.h>

class ListIcons : public wxListView {
public:
    ListIcons(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    static const int categoryCount = 5;

protected:
    // Room for the five names, one under the other, in the font shown.
    wxSize DoGetBestClientSize() const override;

private:
    wxDECLARE_ABSTRACT_CLASS(ListIcons);
};

#include "phonelist.h"

#include "Person.h"

#include <wx/control.h>
#include <wx/intl.h>

#include <algorithm>

namespace {

// Translated when drawn.
const char* const columns[] = {wxTRANSLATE("Name"), wxTRANSLATE("Home Phone"), wxTRANSLATE("Cell Phone"),
                               wxTRANSLATE("E-mail")};
const int gap = 8; // between a column's text and the next column

wxString cellOf(int contact, size_t column)
{
    switch (column) {
    case 0: {
        // As the list shows it: last name first, so the paper reads in its order.
        const wxString last = People_getLname(contact), first = People_getFname(contact);
        return last.empty() ? first : last + ", " + first;
    }
    case 1:
        return People_getHphone(contact);
    case 2:
        return People_getCphone(contact);
    default: {
        const wxString mail = People_getMail(contact);
        return mail.empty() ? People_getaMail(contact) : mail;
    }
    }
}

} // namespace

void layoutPhoneList(PageLayout& page, const std::vector<int>& contacts)
{
    const PageGeometry& g = page.geometry();
    const int top = static_cast<int>(g.top), left = static_cast<int>(g.left);
    const int right = static_cast<int>(g.width - g.right), bottom = static_cast<int>(g.height - g.bottom);
    const int width = right - left;
    wxDC* dc = page.dc();
    // The phone columns are as wide as their widest number or title, up to
    // three tenths of the line each; the name and the e-mail share the rest.
    int phoneWidth[2] = {0, 0};
    for (size_t p = 0; p < 2; ++p) {
        dc->SetFont(page.labelFont());
        phoneWidth[p] = dc->GetTextExtent(wxGetTranslation(columns[p + 1])).x;
        dc->SetFont(page.valueFont());
        for (int contact : contacts)
            phoneWidth[p] = std::max(phoneWidth[p], dc->GetTextExtent(cellOf(contact, p + 1)).x);
        phoneWidth[p] = std::min(phoneWidth[p] + gap + 2, width * 3 / 10);
    }
    const int rest = width - phoneWidth[0] - phoneWidth[1];
    int x[std::size(columns) + 1];
    x[0] = left;
    x[1] = left + rest / 2;
    x[2] = x[1] + phoneWidth[0];
    x[3] = x[2] + phoneWidth[1];
    x[4] = right;
    // Lines a fifth of their height apart: a list to read down, not a form.
    const int step = page.lineHeight() * 6 / 5;

    int y = bottom; // the first line starts a page
    for (int contact : contacts) {
        if (y + step > bottom) {
            page.breakPage();
            y = top;
            dc->SetFont(page.labelFont());
            for (size_t c = 0; c < std::size(columns); ++c)
                page.add({PrintItem::Label, x[c], y,
                          0, wxControl::Ellipsize(wxGetTranslation(columns[c]), *dc, wxELLIPSIZE_END,
                                                  x[c + 1] - x[c] - gap)});
            y += step;
            page.add({PrintItem::Rule, left, y, right, {}});
            y += step / 4;
        }
        dc->SetFont(page.valueFont());
        for (size_t c = 0; c < std::size(columns); ++c) {
            wxString text = cellOf(contact, c);
            text.Replace("\n", " ");
            if (!text.empty())
                page.add({PrintItem::Value, x[c], y, 0,
                          wxControl::Ellipsize(text, *dc, wxELLIPSIZE_END, x[c + 1] - x[c] - gap)});
        }
        y += step;
    }
}

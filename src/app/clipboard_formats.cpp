/*
 * Turns the contacts at the given store indexes into UTF-8 text, either as vCard 3.0 or as one
 * plain line for each contact.
 */
#include "clipboard_formats.h"

#include "Person.h"
#include "exchange.h"

std::string contactsAsVCard(const std::vector<int>& indexes)
{
    // The writer takes "no contacts" for all of them.
    std::string out;
    if (!indexes.empty())
        exportContacts(out, ExportFormat::VCard3, indexes);
    return out;
}

std::string contactsAsText(const std::vector<int>& indexes)
{
    wxString out;
    for (int i : indexes) {
        wxString line = People_getFname(i);
        const wxString last = People_getLname(i);
        if (!last.empty())
            line += (line.empty() ? "" : " ") + last;
        const wxString mail = People_getMail(i).empty() ? People_getaMail(i) : People_getMail(i);
        if (!mail.empty())
            line += (line.empty() ? "<" : " <") + mail + ">";
        for (const wxString& phone : {People_getHphone(i), People_getCphone(i)})
            if (!phone.empty())
                line += (line.empty() ? "" : ", ") + phone;
        out += line + "\n";
    }
    const wxScopedCharBuffer utf8 = out.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

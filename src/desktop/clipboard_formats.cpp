/*
 * Turns contact indexes into the two forms a copy offers other programs: a vCard through
 * exportContacts(), and lines of text put together straight from People.records. The text form
 * uses each index unchecked, so it must name an existing record.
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
    // Built from the records' own UTF-8 bytes: a copy of every contact
    // stays quick.
    std::string out;
    for (int i : indexes) {
        const Person& p = *People.records[static_cast<size_t>(i)];
        const size_t start = out.size();
        // The gap goes in only after something is on the line: a contact with nothing but a Cphone
        // gives the bare number, without ", " before it.
        auto add = [&](const char* gap, std::string_view part) {
            if (part.empty())
                return;
            if (out.size() > start)
                out += gap;
            out += part;
        };
        add("", p.text(Person::Fname));
        add(" ", p.text(Person::Lname));
        const std::string_view mail = p.text(Person::Mail).empty() ? p.text(Person::Amail) : p.text(Person::Mail);
        if (!mail.empty()) {
            out += out.size() > start ? " <" : "<";
            out += mail;
            out += '>';
        }
        add(", ", p.text(Person::Hphone));
        add(", ", p.text(Person::Cphone));
        out += '\n';
    }
    return out;
}

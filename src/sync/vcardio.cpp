#include "vcardio.h"

#include "exchange.h"
#include "vcard.h"

#include <vector>

bool contactOfCard(std::string_view text, Person& out)
{
    std::vector<ContactDraft> drafts;
    ImportLog log;
    log.keepInNotes = false; // the server's card keeps what has no place here
    readVCards(text, drafts, log);
    if (drafts.empty())
        return false;
    const ContactDraft& d = drafts.front();
    out = Person();
    for (int f = 0; f < Person::FieldCount; ++f)
        out.setText(static_cast<Person::Field>(f), d.text[f]);
    out.birthdayBool = d.birthday;
    out.bdDay = d.birthday ? d.day : 0;
    out.bdMonth = d.birthday ? d.month : 0;
    out.bdYear = d.birthday ? d.year : 0;
    out.icon = d.icon;
    return true;
}

std::string cardOfContact(const Person& person, int version)
{
    std::string out;
    appendVCard(out, person, version >= 4 ? 4 : 3);
    return out;
}

bool isContactFileContent(std::string_view bytes)
{
    // What is neither is read as a contact file, as the window opens it.
    const ExchangeKind kind = kindOfContent(bytes);
    return kind != ExchangeKind::VCard && kind != ExchangeKind::Csv;
}

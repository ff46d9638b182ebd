// The contact record and the one contact store of the program.
//
// Every window, file and clipboard operation reaches contacts through the
// People_ functions below, addressing a contact by its position in the store
// (its contact index). No function checks its index: callers guarantee
// 0 <= index < People_size().
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct SharedTextBlock;
class ContactDetails;
// Frees a contact's details where their type is known.
struct ContactDetailsDeleter {
    void operator()(ContactDetails* details) const;
};
using ContactDetailsPtr = std::unique_ptr<ContactDetails, ContactDetailsDeleter>;

// One contact. The eleven text fields are held together as UTF-8 in one
// buffer: a store of 100,000 contacts then costs little more than its file.
// Contacts read at once (a file, a paste, an import) share one block of
// text, which is freed when the last of them is gone or changed; a contact
// gets a buffer of its own when one of its fields is changed.
class Person {
public:
    enum Field { Fname, Lname, Hphone, Cphone, Mail, Amail, Web, Address, City, Country, Notes, FieldCount };

    Person() = default;
    Person(const Person& other);
    Person& operator=(const Person& other);
    ~Person();

    // The field's bytes (UTF-8), valid until the field or the record changes.
    std::string_view text(Field f) const
    {
        const uint32_t begin = f == 0 ? 0 : end_[f - 1];
        return {text_ + begin, end_[f] - begin};
    }
    void setText(Field f, std::string_view utf8);
    // Bytes of all text fields together.
    size_t textSize() const { return end_[FieldCount - 1]; }
    // Points the fields at `text`, which holds them back to back (ends[f] is
    // where field f ends), inside the block the store handed out last
    // (PeopleStore::newTextBlock). Used by the readers.
    void useStoreText(const char* text, const uint32_t (&ends)[FieldCount]);

    // Birthday as a calendar date; day 0 means that no date is set.
    int bdDay = 0;
    int bdMonth = 0; // 1 to 12
    int bdYear = 0;
    bool birthdayBool = false;
    // Whether the contact has a birthday to show, find and write: marked as
    // having one, with a date set.
    bool hasBirthday() const { return birthdayBool && bdDay != 0; }
    int icon = 0; // category: 0 Friend, 1 Family, 2 Love, 3 Business, 4 Other; any integer is kept

    // The values beyond the fourteen fields (details.h); nullptr when the
    // contact has none, which most have, so that they cost nothing there.
    const ContactDetails* details() const { return details_.get(); }
    // Replaces them; nullptr or an empty set frees them.
    void setDetails(ContactDetailsPtr details);

private:
    void release();

    ContactDetailsPtr details_;

    const char* text_ = nullptr;
    SharedTextBlock* block_ = nullptr; // the shared block text_ points into; none: text_ is this contact's own
    uint32_t end_[FieldCount] = {};
};

// The store: owns its records, in display order, and the order they were last sorted in.
struct PeopleStore {
    std::vector<Person*> records;
    int sortIndex = 0;
    bool ascending = true;

    PeopleStore() = default;
    PeopleStore(const PeopleStore&) = delete;
    PeopleStore& operator=(const PeopleStore&) = delete;
    ~PeopleStore();
    void clear();
    // Room for the text of contacts read at once. The block lives while a
    // contact uses it; one that none has used yet lives until the next
    // block is made or the store is cleared.
    char* newTextBlock(size_t size);
    // Appends an empty contact (no text, no birthday, category 0) and returns it.
    Person& newRecord();

private:
    friend class Person;
    // The block holding `text`; nullptr when none of the store's blocks does.
    SharedTextBlock* blockOf(const char* text) const;
    // A contact stops using `block`; the last one to go frees it.
    void release(SharedTextBlock* block);

    std::vector<std::unique_ptr<SharedTextBlock>> textBlocks_;
};

extern PeopleStore People;

// Called by People_sort: every sort marks the contacts as changed. The
// application object installs it; the data layer knows no windows.
using ModifiedHook = void (*)();
void People_setModifiedHook(ModifiedHook hook);
// Runs the hook, if one is installed.
void People_markModified();

int People_size();
// Appends a contact with every field empty, no birthday and category 0.
void People_add();
// Removes every contact; the sort state stays.
void People_clear();
// Drops every contact whose first name is empty (the removal mark), keeping the others' order.
void People_defrag();

wxString People_getFname(int index);
wxString People_getLname(int index);
wxString People_getHphone(int index);
wxString People_getCphone(int index);
wxString People_getMail(int index);
wxString People_getaMail(int index);
wxString People_getWeb(int index);
wxString People_getAddress(int index);
wxString People_getCity(int index);
wxString People_getCountry(int index);
wxString People_getNotes(int index);
// Any text field, as the getters and setters of each field give and take it.
wxString People_getText(int index, Person::Field field);
void People_setText(int index, Person::Field field, const wxString& value);

void People_setFname(wxString value, int index);
void People_setLname(wxString value, int index);
void People_setHphone(wxString value, int index);
void People_setCphone(wxString value, int index);
void People_setMail(wxString value, int index);
void People_setaMail(wxString value, int index);
void People_setWeb(wxString value, int index);
void People_setAddress(wxString value, int index);
void People_setCity(wxString value, int index);
void People_setCountry(wxString value, int index);
void People_setNotes(wxString value, int index);

int People_getIcon(int index);
void People_setIcon(int icon, int index);
bool People_getBirthdayBool(int index);
void People_setBirthdayBool(int flag, int index);

// The birthday date; wxInvalidDateTime when none was ever set.
wxDateTime People_getBirthday(int index);
void People_getBirthday(wxDateTime& out, int index);
// Numbers that do not form a date from 1 January 1 to 31 December 9999
// leave the contact with no date (written to files as 0|0|0).
void People_setBirthday(int day, wxDateTime::Month month, int year, int index);
void People_setBirthday(int day, int month, int year, int index); // month 1 to 12

void People_setSort(int index);
int People_getSort();
void People_setAsc(bool ascending);
bool People_getAsc();

// Sorts by key 0 to 9 (name, home phone, cell phone, web page, e-mail,
// alternate e-mail, address, city, country, category) and records the key and
// direction; contacts with equal keys keep their order. Other keys sort
// nothing. Always marks the contacts as changed.
void People_sort(int index, bool ascending);

// Whether (day, month 1-12, year) is a date the store keeps.
bool isStorableDate(int day, int month, int year);

#include "Person.h"

#include "details.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <functional>

PeopleStore People;

struct SharedTextBlock {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t users = 0; // contacts whose text lies in it
};

namespace {

ModifiedHook modifiedHook = nullptr;

Person& at(int index) { return *People.records[static_cast<size_t>(index)]; }

wxString getText(int index, Person::Field f) { return utf8ToWx(at(index).text(f)); }

void setText(int index, Person::Field f, const wxString& value) { at(index).setText(f, wxToUtf8(value)); }

int daysInMonth(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

Person::Person(const Person& other) { *this = other; }

Person::~Person() { release(); }

void ContactDetailsDeleter::operator()(ContactDetails* details) const { delete details; }

void Person::setDetails(ContactDetailsPtr details)
{
    if (details && details->empty())
        details.reset();
    details_ = std::move(details);
}

Person& Person::operator=(const Person& other)
{
    if (this == &other)
        return *this;
    const size_t size = other.textSize();
    char* copy = size ? new char[size] : nullptr;
    if (size)
        std::memcpy(copy, other.text_, size);
    release();
    text_ = copy;
    std::copy(other.end_, other.end_ + FieldCount, end_);
    bdDay = other.bdDay;
    bdMonth = other.bdMonth;
    bdYear = other.bdYear;
    birthdayBool = other.birthdayBool;
    icon = other.icon;
    details_.reset(other.details_ ? new ContactDetails(*other.details_) : nullptr);
    return *this;
}

void Person::release()
{
    if (block_)
        People.release(block_);
    else
        delete[] text_;
    text_ = nullptr;
    block_ = nullptr;
}

void Person::setText(Field f, std::string_view utf8)
{
    const std::string_view old = text(f);
    const size_t total = textSize();
    const size_t begin = static_cast<size_t>(old.data() - text_);
    const size_t size = total - old.size() + utf8.size();
    char* next = size ? new char[size] : nullptr;
    char* out = next;
    if (begin)
        out = std::copy(text_, text_ + begin, out);
    out = std::copy(utf8.begin(), utf8.end(), out);
    std::copy(text_ + begin + old.size(), text_ + total, out);
    release();
    text_ = next;
    const auto delta = static_cast<int64_t>(utf8.size()) - static_cast<int64_t>(old.size());
    for (int i = f; i < FieldCount; ++i)
        end_[i] = static_cast<uint32_t>(end_[i] + delta);
}

void Person::useStoreText(const char* text, const uint32_t (&ends)[FieldCount])
{
    release();
    const size_t size = ends[FieldCount - 1];
    if (size == 0) {
        std::fill(end_, end_ + FieldCount, 0);
        return;
    }
    SharedTextBlock* block = People.blockOf(text);
    if (block) {
        ++block->users;
        text_ = text;
        block_ = block;
    } else {
        // Not from the store's blocks: the contact keeps a copy of its own.
        char* copy = new char[size];
        std::memcpy(copy, text, size);
        text_ = copy;
    }
    std::copy(ends, ends + FieldCount, end_);
}

PeopleStore::~PeopleStore() { clear(); }

void PeopleStore::clear()
{
    for (Person* p : records)
        delete p;
    records.clear();
    // Contacts held outside the store (the undo history's removed ones)
    // still use their blocks, which go with the last of them.
    textBlocks_.erase(std::remove_if(textBlocks_.begin(), textBlocks_.end(),
                                     [](const std::unique_ptr<SharedTextBlock>& b) { return b->users == 0; }),
                      textBlocks_.end());
}

char* PeopleStore::newTextBlock(size_t size)
{
    // A block that no contact took (nothing was read into it) goes now.
    if (!textBlocks_.empty() && textBlocks_.back()->users == 0)
        textBlocks_.pop_back();
    auto block = std::make_unique<SharedTextBlock>();
    block->size = size ? size : 1;
    block->bytes.reset(new char[block->size]);
    textBlocks_.push_back(std::move(block));
    return textBlocks_.back()->bytes.get();
}

SharedTextBlock* PeopleStore::blockOf(const char* text) const
{
    // Readers fill the newest block, so the search starts there.
    for (auto it = textBlocks_.rbegin(); it != textBlocks_.rend(); ++it) {
        const char* begin = (*it)->bytes.get();
        if (std::less_equal<const char*>()(begin, text) && std::less<const char*>()(text, begin + (*it)->size))
            return it->get();
    }
    return nullptr;
}

void PeopleStore::release(SharedTextBlock* block)
{
    if (--block->users > 0)
        return;
    const auto it = std::find_if(textBlocks_.begin(), textBlocks_.end(),
                                 [block](const std::unique_ptr<SharedTextBlock>& b) { return b.get() == block; });
    if (it != textBlocks_.end())
        textBlocks_.erase(it);
}

void People_setModifiedHook(ModifiedHook hook) { modifiedHook = hook; }

void People_markModified()
{
    if (modifiedHook)
        modifiedHook();
}

int People_size() { return static_cast<int>(People.records.size()); }

Person& PeopleStore::newRecord()
{
    records.push_back(new Person);
    return *records.back();
}

void People_add() { People.newRecord(); }

void People_clear() { People.clear(); }

void People_defrag()
{
    auto& records = People.records;
    const auto kept = std::stable_partition(records.begin(), records.end(),
                                            [](const Person* p) { return !p->text(Person::Fname).empty(); });
    for (auto it = kept; it != records.end(); ++it)
        delete *it;
    records.erase(kept, records.end());
}

wxString People_getText(int index, Person::Field field) { return getText(index, field); }
void People_setText(int index, Person::Field field, const wxString& value) { setText(index, field, value); }

wxString People_getFname(int index) { return getText(index, Person::Fname); }
wxString People_getLname(int index) { return getText(index, Person::Lname); }
wxString People_getHphone(int index) { return getText(index, Person::Hphone); }
wxString People_getCphone(int index) { return getText(index, Person::Cphone); }
wxString People_getMail(int index) { return getText(index, Person::Mail); }
wxString People_getaMail(int index) { return getText(index, Person::Amail); }
wxString People_getWeb(int index) { return getText(index, Person::Web); }
wxString People_getAddress(int index) { return getText(index, Person::Address); }
wxString People_getCity(int index) { return getText(index, Person::City); }
wxString People_getCountry(int index) { return getText(index, Person::Country); }
wxString People_getNotes(int index) { return getText(index, Person::Notes); }

void People_setFname(wxString value, int index) { setText(index, Person::Fname, value); }
void People_setLname(wxString value, int index) { setText(index, Person::Lname, value); }
void People_setHphone(wxString value, int index) { setText(index, Person::Hphone, value); }
void People_setCphone(wxString value, int index) { setText(index, Person::Cphone, value); }
void People_setMail(wxString value, int index) { setText(index, Person::Mail, value); }
void People_setaMail(wxString value, int index) { setText(index, Person::Amail, value); }
void People_setWeb(wxString value, int index) { setText(index, Person::Web, value); }
void People_setAddress(wxString value, int index) { setText(index, Person::Address, value); }
void People_setCity(wxString value, int index) { setText(index, Person::City, value); }
void People_setCountry(wxString value, int index) { setText(index, Person::Country, value); }
void People_setNotes(wxString value, int index) { setText(index, Person::Notes, value); }

int People_getIcon(int index) { return at(index).icon; }
void People_setIcon(int icon, int index) { at(index).icon = icon; }
bool People_getBirthdayBool(int index) { return at(index).birthdayBool; }
void People_setBirthdayBool(int flag, int index) { at(index).birthdayBool = flag != 0; }

wxDateTime People_getBirthday(int index)
{
    const Person& p = at(index);
    if (p.bdDay == 0)
        return wxInvalidDateTime;
    // Noon, so that no daylight-saving change can move the date when it is broken down again.
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(p.bdDay), static_cast<wxDateTime::Month>(p.bdMonth - 1),
                      p.bdYear, 12);
}

void People_getBirthday(wxDateTime& out, int index) { out = People_getBirthday(index); }

bool isStorableDate(int day, int month, int year)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(month, year);
}

void People_setBirthday(int day, int month, int year, int index)
{
    Person& p = at(index);
    if (!isStorableDate(day, month, year)) {
        p.bdDay = p.bdMonth = p.bdYear = 0;
        return;
    }
    p.bdDay = day;
    p.bdMonth = month;
    p.bdYear = year;
}

void People_setBirthday(int day, wxDateTime::Month month, int year, int index)
{
    const int number = month >= wxDateTime::Jan && month <= wxDateTime::Dec ? static_cast<int>(month) + 1 : 0;
    People_setBirthday(day, number, year, index);
}

void People_setSort(int index) { People.sortIndex = index; }
int People_getSort() { return People.sortIndex; }
void People_setAsc(bool ascending) { People.ascending = ascending; }
bool People_getAsc() { return People.ascending; }

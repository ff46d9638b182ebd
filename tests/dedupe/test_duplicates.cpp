/*
 * Tests how duplicate contacts are found, how a group is merged into one contact, and how groups
 * the user has dismissed are remembered. Contacts are built from rows of six text fields, with
 * contact and setDetails adding the rest. The name, phone and mail keys decide which contacts
 * findDuplicates joins, and its groups refer to contacts by index into the list it was given. A
 * MergePlan takes pointers to such contacts, lists the differing values, accepts picks through
 * keep and builds the result in merged. The last tests cover the text format of the remembered
 * groups, their file names and the hash that ties them to contact values.
 */
#include "duplicates.h"
#include "notduplicates.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rows are written as brace lists, so the order of the members gives each string its meaning. The
// pointers refer to string literals and own nothing.
struct Row {
    const char *first, *last, *home, *cell, *mail, *altMail;
};

// The fields a row gives.
void fill(Person& p, const Row& r)
{
    p.setText(Person::Fname, r.first);
    p.setText(Person::Lname, r.last);
    p.setText(Person::Hphone, r.home);
    p.setText(Person::Cphone, r.cell);
    p.setText(Person::Mail, r.mail);
    p.setText(Person::Amail, r.altMail);
}

// Owns the contacts of a test and offers the raw pointers findDuplicates takes. Each Person sits
// in its own allocation, so its address stays the same when the vector grows; the pointers are
// valid as long as this object lives.
class Contacts {
public:
    explicit Contacts(std::initializer_list<Row> rows)
    {
        // One record per row in the same order, so a row's position is the index that appears in
        // the expected groups.
        for (const Row& r : rows) {
            owned.push_back(std::make_unique<Person>());
            fill(*owned.back(), r);
            records.push_back(owned.back().get());
        }
    }
    std::vector<Person*> records;

private:
    std::vector<std::unique_ptr<Person>> owned;
};

TEST(PhoneKey, KeepsTheNationalDigits)
{
    // The key drops the country code, written with + or 00, and the leading zero of a national
    // number: "+49 30 1234567" and "030 1234567" both give 301234567. The bracketed zero after +44
    // goes as well, and "555-123-4567", having neither, only loses its dashes. Numbers as short as
    // 112 give an empty key, even behind a country code.
    const struct {
        const char* written;
        const char* key;
    } cases[] = {
        {"+49 30 1234567", "301234567"},
        {"0049 30 1234567", "301234567"},
        {"030 1234567", "301234567"},
        {"030/123 45 67", "301234567"},
        {"+44 (0)20 7946 0958", "2079460958"},
        {"020 7946 0958", "2079460958"},
        {"+1 (555) 123-4567", "5551234567"},
        {"555-123-4567", "5551234567"},
        {"+353 1 234 5678", "12345678"}, // a code of three digits
        {"+7 495 123-45-67", "4951234567"},
        {"112", ""},
        {"+49 112", ""},
        {"ext. 12", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phoneKey(c.written), c.key) << c.written;
    // The optional second argument receives the country code alone, without the 00 in front of it.
    std::string country;
    phoneKey("0039 06 1234567", &country);
    EXPECT_EQ(country, "39");
}

TEST(NameAndMailKeys, FoldCaseAccentsAndSpaces)
{
    // Accents and ß are folded, but letters are not dropped: "Emil" and "Émile" differ by the
    // final e. The key also keeps the border between first and last name, since otherwise "Ann
    // Marie" + "Lee" and "Ann" + "Marie Lee" would both read "ann marie lee".
    const struct {
        const char *first1, *last1, *first2, *last2;
        bool same;
    } names[] = {
        {"Émile", "Zola", "EMILE", "zola", true},        {"  Anna ", "Berg", "Anna", "Berg", true},
        {"Anna  Maria", "B", "anna maria", "b", true},   {"Jürgen", "Straße", "JURGEN", "STRASSE", true},
        {"Ann Marie", "Lee", "Ann", "Marie Lee", false}, {"Emil", "Zola", "Émile", "Zola", false},
        {"Anna", "Berg", "Anna", "Berger", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(nameKey(n.first1, n.last1) == nameKey(n.first2, n.last2), n.same) << n.first1 << " " << n.last1;
    // A contact without a name gives an empty key, not a bare separator between two empty parts.
    EXPECT_EQ(nameKey("", ""), "");

    EXPECT_EQ(mailKey(" Anna.Berg@Example.ORG "), "anna.berg@example.org");
    EXPECT_EQ(mailKey("ÄB@Müller.de"), mailKey("äb@müller.de"));
    EXPECT_EQ(mailKey("A\xCC\x88@x.de"), mailKey("ä@x.de")); // the mark typed separately
    EXPECT_NE(mailKey("anna@example.org"), mailKey("anna@example.com"));
}

TEST(FindDuplicates, FindsExactlyThePlantedGroups)
{
    const Contacts c{
        {"Anna", "Berg", "", "", "anna.berg@example.org", ""},         // 0
        {"Bob", "Stone", "", "+49 30 1234567", "", ""},                // 1
        {"Ann", "Bergman", "", "", "Anna.Berg@Example.ORG", ""},       // 2: 0's e-mail in another case
        {"B.", "Stone", "030 1234567", "", "", ""},                    // 3: 1's phone written another way
        {"Bobby", "S", "", "0049 (30) 123-4567", "", ""},              // 4: and a third way
        {"Émile", "Zola", "", "", "", ""},                             // 5
        {"emile", "ZOLA", "", "", "", ""},                             // 6: 5 without accents
        {"Chris", "Tang", "", "", "chris@tang.net", ""},               // 7
        {"K.", "Tang", "0171 5550001", "", "", ""},                    // 8
        {"Kris", "Tang", "", "+49 171 5550001", "", "CHRIS@tang.net"}, // 9: 7 by e-mail, 8 by phone
        {"Emil", "Zola", "", "", "", ""},                              // near names, none of them matches
        {"Anna", "Berger", "", "", "", ""},
        {"Jon", "Smith", "", "", "", ""},
        {"John", "Smith", "", "", "", ""},
        {"Ann Marie", "Lee", "", "", "", ""},
        {"Ann", "Marie Lee", "", "", "", ""},
        {"Pat", "One", "112", "", "", ""}, // a service number joins nobody
        {"Sam", "Two", "", "112", "", ""},
        {"Lucas", "Silva", "+351 91 555 0134", "", "", ""}, // one number in two countries
        {"Sofía", "Martínez", "", "+34 91 555 0134", "", ""},
        {"Rui", "Sá", "91 555 0134", "", "", ""}, // without a code: which of the two is unknown
        {"Jürgen", "Straß", "", "", "", ""},      // 21
        {"JURGEN", "STRASS", "", "", "", ""},     // 22
    };
    const std::vector<DuplicateGroup> groups = findDuplicates(c.records);

    // Groups come ordered by their first contact, and the contacts in each by index. Contacts 7
    // and 8 share nothing with each other; 9 joins them, through the e-mail of 7 and the phone of
    // 8. Indices 10 to 20 must not appear at all.
    const std::vector<std::vector<int>> expected = {{0, 2}, {1, 3, 4}, {5, 6}, {7, 8, 9}, {21, 22}};
    ASSERT_EQ(groups.size(), expected.size());
    using Reasons = std::multiset<std::pair<MatchKind, std::string>>;
    // Each reason shows the value as the first contact of the group that has it wrote it: "+49 30
    // 1234567" comes from contact 1, not from the other two spellings. The multiset ignores the
    // order of the reasons but notices one given twice.
    const Reasons reasons[] = {
        {{MatchKind::Mail, "anna.berg@example.org"}},
        {{MatchKind::Phone, "+49 30 1234567"}},
        {{MatchKind::Name, "Émile Zola"}},
        {{MatchKind::Mail, "chris@tang.net"}, {MatchKind::Phone, "0171 5550001"}},
        {{MatchKind::Name, "Jürgen Straß"}},
    };
    for (size_t g = 0; g < expected.size(); ++g) {
        EXPECT_EQ(groups[g].contacts, expected[g]) << "group " << g;
        Reasons found;
        for (const MatchReason& r : groups[g].reasons)
            found.insert({r.kind, r.value});
        EXPECT_EQ(found, reasons[g]) << "group " << g;
    }
}

// A shared phone alone joins only first names that could be one person's:
// a household's landline does not make its people one.
TEST(FindDuplicates, APhoneAloneNeedsFirstNamesThatFit)
{
    struct Case {
        const char *first1, *first2;
        bool grouped;
    };
    // In the pairs that fit, one first name begins the other once case, accents and a final dot
    // are ignored: "Bob" in "Bobby", "I." in "Ida", "Ann." in "Anne". Nicknames are not known, so
    // "Robert" and "Bob" stay apart. Pairs that are equal after folding also share the name key,
    // as every last name is Berg.
    const Case cases[] = {
        {"Mum", "Dad", false},     {"Anna", "Erik", false}, {"Robert", "Bob", false}, {"Bob", "Bobby", true},
        {"I.", "Ida", true},       {"ida", "IDA", true},    {"Émile", "emile", true}, {"Jo", "Jo", true},
        {"Ann Marie", "Ann", true}, {"Anne", "Ann.", true},
    };
    for (const Case& c : cases) {
        const Contacts home{{c.first1, "Berg", "030 1234567", "", "", ""},
                            {c.first2, "Berg", "", "+49 30 1234567", "", ""}};
        EXPECT_EQ(findDuplicates(home.records).size(), c.grouped ? 1u : 0u) << c.first1 << " / " << c.first2;
    }
    // Mum and Dad share the landline, Mum and "M." a cell phone, Dad is no duplicate.
    const Contacts family{
        {"Mum", "Berg", "030 1234567", "0171 5550001", "", ""},
        {"Dad", "Berg", "030 1234567", "", "", ""},
        {"M.", "Berg", "", "0171 5550001", "", ""},
        {"Dad", "Berg", "", "", "", ""}, // the name alone groups him with the other Dad
    };
    const auto groups = findDuplicates(family.records);
    // The landline must not link contacts 0 and 1. If it did, the chain through the cell phone and
    // the name would pull all four into one group.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].contacts, (std::vector<int>{0, 2}));
    EXPECT_EQ(groups[1].contacts, (std::vector<int>{1, 3}));
    // Other shared keys still join different first names.
    const Contacts mail{{"Mum", "Berg", "030 1234567", "", "home@berg.se", ""},
                        {"Dad", "Berg", "030 1234567", "", "Home@Berg.se", ""}};
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(findDuplicates(mail.records).size(), 1u);
    // Even inside a group formed by the e-mail, the shared landline is not listed, because "Mum"
    // and "Dad" do not fit.
    EXPECT_EQ(findDuplicates(mail.records)[0].reasons.size(), 1u) << "the phone is no reason of theirs";
}

TEST(FindDuplicates, ChainsOfKeysMakeOneGroup)
{
    // 0 and 2 share a name, 2 and 1 a phone, 1 and 3 an e-mail: a contact is in one group only.
    const Contacts c{
        {"Ida", "Holm", "", "", "", ""},
        {"I.", "Holm", "", "+46 8 1234567", "ida@holm.se", ""},
        {"IDA", "HOLM", "08-123 45 67", "", "", ""},
        {"Ida", "H", "", "", "", "Ida@Holm.se"},
    };
    // The phone link is "+46 8 1234567" against "08-123 45 67", both 81234567, and it holds
    // because "I." fits "IDA". The e-mail link runs from a main address to an alternative one, so
    // both fields feed the same kind of key.
    const auto groups = findDuplicates(c.records);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].contacts, (std::vector<int>{0, 1, 2, 3}));
    // One reason for each link: name, phone and e-mail.
    EXPECT_EQ(groups[0].reasons.size(), 3u);
    EXPECT_TRUE(findDuplicates({}).empty());
}

// Builds a contact with all the values a merge looks at. Day 0 stands for no birthday and leaves
// birthdayBool off; day, month and year are stored as given, without a calendar check.
Person contact(Row r, const char* web, const char* notes, int day, int month, int year, int category)
{
    Person p;
    fill(p, r);
    p.setText(Person::Web, web);
    p.setText(Person::Notes, notes);
    p.bdDay = day;
    p.bdMonth = month;
    p.bdYear = year;
    p.birthdayBool = day != 0;
    p.icon = category;
    return p;
}

TEST(MergePlan, KeepsEveryValueFieldByField)
{
    const Person a = contact({"Anna", "Berg", "030 1234567", "", "anna@berg.de", ""}, "", "met in Rome", 0, 0, 0, 0);
    const Person b =
        contact({"Anna", "Berg", "+49 30 1234567", "0171 555", "", "old@berg.de"}, "berg.de", "", 3, 4, 1980, 1);
    const Person c = contact({"Anna", "Bergová", "", "", "anna@berg.de", ""}, "", "likes tea", 3, 4, 1980, 0);
    MergePlan plan({&a, &b, &c});

    EXPECT_TRUE(plan.conflicts());
    // Three contacts but two values, because the repeated "Berg" is listed once, in the order of
    // the contacts.
    EXPECT_EQ(plan.values(Person::Lname), (std::vector<std::string>{"Berg", "Bergová"}));
    // Values are compared as written and not by phone key, so two spellings of one number remain a
    // choice for the user.
    EXPECT_EQ(plan.values(Person::Hphone), (std::vector<std::string>{"030 1234567", "+49 30 1234567"}));
    // Contact a has no birthday and the other two agree, which leaves a single value and no
    // choice.
    EXPECT_EQ(plan.values(MergePlan::Birthday), (std::vector<std::string>{"1980-04-03"}));
    // The second argument is the position in values(), so 1 picks "+49 30 1234567". Fields without
    // a call to keep take their first value, as the last name "Berg" does.
    plan.keep(Person::Hphone, 1);
    plan.keep(MergePlan::Category, 1);

    const Person m = plan.merged();
    // Empty fields are filled from whichever contact has a value, such as the web address from b.
    // Notes are joined line by line, and after them come the values not picked, each behind its
    // field's label, so "Bergová" and "030 1234567" are not lost. The category not picked leaves
    // no line.
    const struct {
        Person::Field field;
        const char* value;
    } fields[] = {
        {Person::Fname, "Anna"},
        {Person::Lname, "Berg"},
        {Person::Hphone, "+49 30 1234567"},
        {Person::Cphone, "0171 555"},
        {Person::Mail, "anna@berg.de"},
        {Person::Amail, "old@berg.de"},
        {Person::Web, "berg.de"},
        {Person::Address, ""},
        {Person::Notes, "met in Rome\nlikes tea\nLast Name: Bergová\nHome Phone: 030 1234567"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(m.text(f.field), f.value) << mergeFieldLabel(f.field);
    EXPECT_TRUE(m.birthdayBool);
    EXPECT_EQ(m.bdDay, 3);
    EXPECT_EQ(m.bdMonth, 4);
    EXPECT_EQ(m.bdYear, 1980);
    EXPECT_EQ(m.icon, 1);
}

TEST(MergePlan, IdenticalOnlyWhenNoFieldDiffers)
{
    const Row anna = {"Anna", "Berg", "030 1", "", "anna@berg.de", ""};
    const Person base = contact(anna, "", "note", 1, 2, 1990, 0);
    // Empty is not different: a contact with fewer or more filled fields still counts as
    // identical, since merging loses nothing. Two filled values that differ, in a text field,
    // birthday or category, make it false.
    const struct {
        const char* what;
        Person other;
        bool identical;
    } cases[] = {
        {"the same", contact(anna, "", "note", 1, 2, 1990, 0), true},
        {"fewer fields", contact({"Anna", "Berg", "", "", "", ""}, "", "", 0, 0, 0, 0), true},
        {"a field more", contact(anna, "berg.de", "note", 1, 2, 1990, 0), true},
        {"another phone", contact({"Anna", "Berg", "030 2", "", "", ""}, "", "", 0, 0, 0, 0), false},
        {"other notes", contact(anna, "", "other", 1, 2, 1990, 0), false},
        {"another birthday", contact(anna, "", "note", 2, 2, 1990, 0), false},
        {"another category", contact(anna, "", "note", 1, 2, 1990, 3), false},
    };
    for (const auto& c : cases) {
        const MergePlan plan({&base, &c.other});
        EXPECT_EQ(plan.identical(), c.identical) << c.what;
        // Notes held alike by both contacts must appear once, not as "note" on two lines.
        if (c.identical) {
            EXPECT_EQ(plan.merged().text(Person::Notes), "note") << c.what;
        }
    }
}

// A detail written as a card's line: "item1.TEL;TYPE=work:0171 1", with
// " @N" for the origin of field N.
Detail parseDetail(const std::string& line)
{
    Detail d;
    // The split is at the first colon, so a value may contain colons, as an https address does. A
    // line without any colon makes the substr for the value throw.
    std::string head = line.substr(0, line.find(':'));
    d.value = line.substr(head.size() + 1);
    const size_t at = d.value.find(" @");
    if (at != std::string::npos) {
        d.field = std::stoi(d.value.substr(at + 2));
        d.value.erase(at);
    }
    const size_t dot = head.find('.');
    // A dot names a group only in front of the first semicolon; a later one belongs to a
    // parameter. Without a semicolon find returns npos, which is larger than any position, so the
    // dot counts.
    if (dot != std::string::npos && dot < head.find(';')) {
        d.group = head.substr(0, dot);
        head.erase(0, dot + 1);
    }
    // The first piece is the property name and the others are parameters:
    // "PHOTO;ENCODING=b;TYPE=PNG" gives PHOTO with two name and value pairs in their written
    // order.
    std::istringstream parts(head);
    std::getline(parts, d.name, ';');
    for (std::string param; std::getline(parts, param, ';');)
        d.params.push_back({param.substr(0, param.find('=')), param.substr(param.find('=') + 1)});
    return d;
}

// The reverse of parseDetail, so that expected details can be written and compared as plain lines.
// The " @N" ending appears only on details that are the origin of a field.
std::string detailLine(const Detail& d)
{
    std::string line = d.group.empty() ? d.name : d.group + "." + d.name;
    for (const auto& [name, value] : d.params)
        line += ";" + name + "=" + value;
    line += ":" + d.value;
    if (d.isField())
        line += " @" + std::to_string(d.field);
    return line;
}

// Parses the lines in order and hands the finished list to the contact. Even with no lines the
// contact is passed a list object, which is not the same as never calling this.
void setDetails(Person& p, const std::vector<std::string>& lines)
{
    auto details = ContactDetailsPtr(new ContactDetails);
    for (const std::string& line : lines)
        details->items.push_back(parseDetail(line));
    p.setDetails(std::move(details));
}

std::vector<std::string> detailLines(const Person& p)
{
    std::vector<std::string> lines;
    for (const Detail& d : detailsOf(p).items)
        lines.push_back(detailLine(d));
    return lines;
}

// Every phone and e-mail of the details is a key as the fields' are, with
// the fields' rules: case aside, national digits, one country code, and a
// phone alone only for first names that could be one person's.
TEST(FindDuplicates, JoinsThroughThePhonesAndMailsOfTheDetails)
{
    struct Case {
        const char* what;
        Row a, b;
        std::vector<std::string> detailsA, detailsB;
        std::vector<std::pair<MatchKind, std::string>> reasons; // empty: not grouped
    };
    // The last names differ in every pair, so the name key cannot join them and only the details
    // decide. Where both are called Eva, the first names would allow a shared phone: it is the
    // codes 351 and 34, or the short number 112, that keep them apart. In the last case " @4"
    // marks the e-mail as the origin of a field that is itself empty, so it gives no key.
    const Case cases[] = {
        {"a field's e-mail and a detail's",
         {"Anna", "Berg", "", "", "anna@berg.de", ""},
         {"Ann", "Lund", "", "", "", ""},
         {},
         {"EMAIL;TYPE=work:Anna@Berg.DE"},
         {{MatchKind::Mail, "anna@berg.de"}}},
        {"two details' phones",
         {"Bob", "Berg", "", "", "", ""},
         {"Bobby", "Lund", "", "", "", ""},
         {"TEL;TYPE=work:+46 8 123 4567"},
         {"item1.TEL:08-123 45 67", "item1.X-ABLABEL:Office"},
         {{MatchKind::Phone, "+46 8 123 4567"}}},
        {"a detail's phone and a field's, first names that differ",
         {"Mum", "Berg", "030 1234567", "", "", ""},
         {"Dad", "Berg", "", "", "", ""},
         {},
         {"TEL:+49 30 1234567"},
         {}},
        {"two country codes",
         {"Eva", "Berg", "", "", "", ""},
         {"Eva", "Lund", "", "", "", ""},
         {"TEL:+351 91 555 0134"},
         {"TEL:+34 91 555 0134"},
         {}},
        {"a service number", {"Eva", "Berg", "", "", "", ""}, {"Eva", "Lund", "112", "", "", ""}, {"TEL:112"}, {}, {}},
        {"a field's origin is no key of its own",
         {"Eva", "Berg", "", "", "", ""},
         {"Eva", "Lund", "", "", "", ""},
         {"EMAIL:eva@berg.se @4"},
         {"EMAIL:eva@berg.se @4"},
         {}},
    };
    for (const Case& c : cases) {
        Contacts two{c.a, c.b};
        setDetails(*two.records[0], c.detailsA);
        setDetails(*two.records[1], c.detailsB);
        const auto groups = findDuplicates(two.records);
        ASSERT_EQ(groups.size(), c.reasons.empty() ? 0u : 1u) << c.what;
        // The assertion above has already settled that no group was expected, and there is no
        // element 0 to read.
        if (groups.empty())
            continue;
        std::vector<std::pair<MatchKind, std::string>> reasons;
        for (const MatchReason& r : groups[0].reasons)
            reasons.emplace_back(r.kind, r.value);
        EXPECT_EQ(reasons, c.reasons) << c.what;
    }
}

// The merged contact keeps every detail of the group once: a property two
// contacts hold, a group of properties held alike, a phone or e-mail that is
// a field's value or another's, however written, are not repeated; a group name two contacts use apart is told apart;
// the groups make one list, the first UID stays, the photo picked is kept,
// and a field keeps the kind of the contact whose value it keeps.
TEST(MergePlan, KeepsTheUnionOfTheDetails)
{
    Person a = contact({"Anna", "Berg", "030 1", "", "anna@berg.de", ""}, "", "", 0, 0, 0, 0);
    setDetails(a, {"TEL;TYPE=work:030 1 @2", "TEL:0171 555 0101", "item1.EMAIL:work@x.org", "item1.X-ABLABEL:Office",
                   "CATEGORIES:Work", "UID:a", "PHOTO;TYPE=JPEG:/9j/4AAQ"});
    Person b = contact({"Anna", "Berg", "030 2", "", "", ""}, "", "", 0, 0, 0, 0);
    setDetails(b, {"TEL;TYPE=cell:030 2 @2", "TEL:+49 171 5550101", "item1.URL:https://b.example",
                   "item1.X-ABLABEL:Blog", "item2.EMAIL:work@x.org", "item2.X-ABLABEL:Office", "EMAIL:Anna@Berg.DE",
                   "UID:b", "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=", "CATEGORIES:Choir,Work"});
    MergePlan plan({&a, &b});
    // The entries are numbered and give type and size so that two photos can be told apart in a
    // list. The data here is only a few bytes, yet shown as 1 KB and not as 0.
    EXPECT_EQ(plan.values(MergePlan::Photo), (std::vector<std::string>{"Photo 1 (JPEG, 1 KB)", "Photo 2 (PNG, 1 KB)"}));
    EXPECT_FALSE(plan.identical()) << "two photos: the user picks one";
    // Picking b's number also picks the detail it came from: the result has "TEL;TYPE=cell:030 2
    // @2", and a's line with TYPE=work is gone.
    plan.keep(Person::Hphone, 1);
    plan.keep(MergePlan::Photo, 1);
    const Person m = plan.merged();
    EXPECT_EQ(detailLines(m), (std::vector<std::string>{
                                  "TEL:0171 555 0101", "item1.EMAIL:work@x.org", "item1.X-ABLABEL:Office", "UID:a",
                                  "TEL;TYPE=cell:030 2 @2", "item3.URL:https://b.example", "item3.X-ABLABEL:Blog",
                                  "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=", "CATEGORIES:Work,Choir"}));
    EXPECT_EQ(m.text(Person::Notes), "Home Phone: 030 1") << "a photo goes to no notes";

    // A photo kept elsewhere is named by its address.
    Person c = contact({"Anna", "Berg", "", "", "", ""}, "", "", 0, 0, 0, 0);
    setDetails(c, {"PHOTO;VALUE=uri:https://x.example/anna.jpg"});
    // VALUE=uri says that the value is an address and not image data, so there is no type or size
    // to show.
    EXPECT_EQ(MergePlan({&a, &c}).values(MergePlan::Photo),
              (std::vector<std::string>{"Photo 1 (JPEG, 1 KB)", "Photo 2 at https://x.example/anna.jpg"}));

    // Without details, a merge has none.
    const Person plain = contact({"Anna", "Berg", "", "", "", ""}, "", "", 0, 0, 0, 0);
    // The pointer stays null here and does not lead to an empty list.
    EXPECT_EQ(MergePlan({&plain, &plain}).merged().details(), nullptr);
}

// A birthday without a year (stored with the year 1604) is written as people
// write it, in the choice and in the notes.
TEST(MergePlan, WritesABirthdayWithoutAYearAsDayAndMonth)
{
    struct Case {
        int day, month, year;
        const char* text;
    };
    // Only the year 1604 counts as no year; 1605 is written out in full like any other.
    const Case cases[] = {{8, 3, 1604, "8 March"}, {31, 12, 1604, "31 December"}, {8, 3, 1980, "1980-03-08"},
                          {1, 1, 1605, "1605-01-01"}};
    const Row anna{"Anna", "Berg", "", "", "", ""};
    for (const Case& c : cases) {
        const Person kept = contact(anna, "", "", 2, 2, 1990, 0);
        const Person other = contact(anna, "", "", c.day, c.month, c.year, 0);
        const MergePlan plan({&kept, &other});
        EXPECT_EQ(plan.values(MergePlan::Birthday), (std::vector<std::string>{"1990-02-02", c.text}));
        // Nothing is picked, so the first contact's birthday stays and the other one goes to the
        // notes, in the same form as in the list of choices.
        EXPECT_EQ(plan.merged().text(Person::Notes), std::string("Birthday: ") + c.text);
        EXPECT_EQ(plan.merged().bdYear, 1990);
    }
}

} // namespace

// The remembered groups' text: what is written reads back, a damaged line
// costs its group alone, and two files of one name are told apart.
TEST(NotDuplicatesFile, ReadsBackWhatItWroteAndSkipsDamage)
{
    // The largest 64-bit value needs all sixteen hex digits, and the second group has three
    // members, one value repeated.
    const std::set<GroupValues> groups = {{1, 0xffffffffffffffffull}, {7, 7, 42}};
    const std::string text = NotDuplicates::serialize(groups);
    EXPECT_EQ(NotDuplicates::parse(text), groups);
    // This sound line follows most of the damaged ones, so a count of 1 shows that reading went on
    // after the damage.
    const std::string good = "0000000000000001 00000000000000ff\n";
    struct Case {
        std::string text;
        size_t groups;
    };
    // A line needs at least two values of exactly sixteen hex digits with one space between them.
    // The cases break this with letters outside hex, a single value, fifteen digits, two spaces,
    // and a plus sign that common number parsers would accept. The header must match too, or
    // nothing is read.
    const Case cases[] = {
        {"dorvane-not-duplicates 1\n" + good, 1},
        {"dorvane-not-duplicates 2\n" + good, 0}, // a later version is not guessed at
        {"dorvane-not-duplicates 1\n00000000000000zz 0000000000000001\n" + good, 1},
        {"dorvane-not-duplicates 1\n0000000000000001\n" + good, 1}, // one contact is no group
        {"dorvane-not-duplicates 1\n0000000000000001 00000000000000f\n" + good, 1},
        {"dorvane-not-duplicates 1\n0000000000000001  0000000000000002\n" + good, 1},
        {"dorvane-not-duplicates 1\n+000000000000001 0000000000000002\n" + good, 1},
        {"dorvane-not-duplicates 1\n0000000000000001 0000000000000002", 1}, // no line end
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotDuplicates::parse(c.text).size(), c.groups) << c.text;

    // The whole path goes into the name, not just the file's own name, and it is normalized first:
    // "/home/a/../a/./" leads to the same name as "/home/a/".
    EXPECT_NE(NotDuplicates::fileName("/home/a/family.dvn"), NotDuplicates::fileName("/home/b/family.dvn"));
    EXPECT_EQ(NotDuplicates::fileName("/home/a/family.dvn"), NotDuplicates::fileName("/home/a/../a/./family.dvn"));
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(NotDuplicates::fileName("/home/a/family.dvn").rfind("family-", 0), 0u);
}

// A contact's hash follows every value: a change anywhere brings a dropped
// group back.
TEST(NotDuplicatesFile, EveryValueChangesAContactsHash)
{
    Person p;
    p.setText(Person::Fname, "Mum");
    const uint64_t before = contactValuesHash(p);
    // The loop runs to FieldCount, so a text field added to Person is covered without a change
    // here. Appending a letter alters empty fields as well as the filled first name.
    for (int f = 0; f < Person::FieldCount; ++f) {
        Person q = p;
        q.setText(static_cast<Person::Field>(f), std::string(q.text(static_cast<Person::Field>(f))) + "x");
        EXPECT_NE(contactValuesHash(q), before) << "field " << f;
    }
    // Category and birthday are not text fields and need checks of their own. Each starts from a
    // fresh copy of p, so that one change cannot hide that another has no effect.
    Person q = p;
    q.icon = 3;
    EXPECT_NE(contactValuesHash(q), before);
    q = p;
    q.bdDay = 8;
    EXPECT_NE(contactValuesHash(q), before);
}

// Another CardDAV client on the same address book: vdirsyncer keeps a
// folder of cards in step with Radicale and khard edits them, while
// `dorvane --sync` keeps a contact file in step. Both sides end up with the
// same contacts, none lost or doubled, and the other client's lines kept.
#include "Person.h"
#include "contactfile.h"
#include "servers.h"
#include "syncfile.h"
#include "vcardio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::string readAll(const std::string& path)
{
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

class PeerClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dorvane-peer-XXXXXX";
        dir = ::mkdtemp(tmpl);
        for (const char* sub : {"/home", "/vcf", "/status"})
            ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
        // The sync state of the file is found where the program looks for it.
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        std::ofstream(dir + "/vdirsyncer.conf")
            << "[general]\nstatus_path = \"" << dir << "/status/\"\n\n[pair book]\na = \"folder\"\nb = \"server\"\n"
            << "collections = null\n\n[storage folder]\ntype = \"filesystem\"\npath = \"" << dir
            << "/vcf/\"\nfileext = \".vcf\"\n\n[storage server]\ntype = \"carddav\"\nurl = \"" << server.book()
            << "\"\nusername = \"" << server.user() << "\"\npassword = \"" << server.password() << "\"\n";
        std::ofstream(dir + "/khard.conf") << "[addressbooks]\n[[book]]\npath = " << dir
                                           << "/vcf/\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n"
                                           << "[vcard]\npreferred_version = 3.0\n";
        People_clear();
    }
    void TearDown() override
    {
        People_clear();
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // Runs `script` (sh) in the folder with a home of its own; its output is kept in `out`.
    int sh(const std::string& script)
    {
        std::ofstream(dir + "/script.sh") << script;
        const std::string command = "cd '" + dir + "' && HOME='" + dir + "/home' XDG_STATE_HOME='" + dir +
                                    "/state' XDG_CONFIG_HOME='" + dir + "/config' XDG_DATA_HOME='" + dir +
                                    "/data' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent sh script.sh >out.txt 2>&1";
        const int raw = std::system(command.c_str());
        out = readAll(dir + "/out.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    void khard(const std::string& args, const std::string& input = "")
    {
        ASSERT_EQ(sh("printf '%s' '" + input + "' | khard -c khard.conf " + args), 0) << args << ":\n" << out;
    }
    void vdirsyncer() { ASSERT_EQ(sh("vdirsyncer -c vdirsyncer.conf sync"), 0) << out; }
    // `dorvane --sync`, the account set up at the first run; its summary is in `out`.
    void dorvane(bool first = false)
    {
        const std::string setUp = first ? " --server " + server.base() + " --user " + server.user() : "";
        ASSERT_EQ(sh("printf '%s\\n' '" + server.password() + "' | '" + DORVANE_BIN + "' --sync contacts.dvn" + setUp +
                     " --password-stdin"),
                  0)
            << out;
    }
    // Edits the contact file as the window does: opened, changed, saved.
    template <class Edit> void editFile(Edit edit)
    {
        const std::string file = dir + "/contacts.dvn";
        ASSERT_TRUE(loadContactFile(file).ok);
        SyncFile window;
        window.opened(file, People.records);
        edit();
        People_defrag();
        ASSERT_TRUE(saveContactFile(file).ok);
        wxString error;
        ASSERT_TRUE(window.saved(file, People.records, error)) << error;
        window.closed();
    }
    static int indexOf(const std::string& first)
    {
        for (size_t i = 0; i < People.records.size(); ++i)
            if (People.records[i]->text(Person::Fname) == first)
                return static_cast<int>(i);
        return -1;
    }

    // Name and cell number of each contact, counted.
    using Contacts = std::multiset<std::pair<std::string, std::string>>;
    Contacts inFile()
    {
        Contacts c;
        EXPECT_TRUE(loadContactFile(dir + "/contacts.dvn").ok);
        for (const Person* p : People.records)
            c.emplace(std::string(p->text(Person::Fname)) + " " + std::string(p->text(Person::Lname)),
                      std::string(p->text(Person::Cphone)));
        People_clear();
        return c;
    }
    // The other client's cards, as its folder holds them, by name.
    std::multimap<std::string, std::string> cards()
    {
        std::multimap<std::string, std::string> byName;
        DIR* d = ::opendir((dir + "/vcf").c_str());
        while (const dirent* e = d ? ::readdir(d) : nullptr) {
            if (e->d_name[0] == '.')
                continue;
            const std::string text = readAll(dir + "/vcf/" + e->d_name);
            Person p;
            EXPECT_TRUE(contactOfCard(text, p)) << text;
            byName.emplace(std::string(p.text(Person::Fname)) + " " + std::string(p.text(Person::Lname)), text);
        }
        if (d)
            ::closedir(d);
        return byName;
    }
    Contacts inFolder()
    {
        Contacts c;
        for (const auto& [name, text] : cards()) {
            Person p;
            contactOfCard(text, p);
            c.emplace(name, std::string(p.text(Person::Cphone)));
        }
        return c;
    }

    TestServer server{ServerKind::Radicale};
    std::string dir, out;
};

TEST_F(PeerClient, BothClientsAgreeAfterAddingEditingAndRemoving)
{
    // The other client starts the book.
    khard("new -a book", "First name: Ana\nLast name: Peer\nNickname: Annie\nPhone:\n    cell: +1 555 0101\n"
                         "Email:\n    home: ana@example.org\n");
    khard("new -a book", "First name: Ben\nLast name: Peer\nPhone:\n    cell: +1 555 0202\n");
    ASSERT_EQ(sh("vdirsyncer -c vdirsyncer.conf discover"), 0) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());

    // A contact file of its own joins it.
    auto* cleo = new Person;
    cleo->setText(Person::Fname, "Cleo");
    cleo->setText(Person::Lname, "Desk");
    cleo->setText(Person::Cphone, "+1 555 0303");
    People.records.push_back(cleo);
    ASSERT_TRUE(saveContactFile(dir + "/contacts.dvn").ok);
    People_clear();
    ASSERT_NO_FATAL_FAILURE(dorvane(true));
    EXPECT_NE(out.find("Here: 2 added"), std::string::npos) << out;
    EXPECT_NE(out.find("On the server: 1 added"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    Contacts all = {{"Ana Peer", "+1 555 0101"}, {"Ben Peer", "+1 555 0202"}, {"Cleo Desk", "+1 555 0303"}};
    EXPECT_EQ(inFile(), all);
    EXPECT_EQ(inFolder(), all);

    // Each side edits a contact: Ben's number there, Ana's here.
    ASSERT_EQ(sh("khard -c khard.conf show --format yaml Ben </dev/null | sed 's/+1 555 0202/+1 555 0222/' >ben.yaml"),
              0);
    khard("edit -i ben.yaml Ben", "y\n");
    editFile([] { People.records[indexOf("Ana")]->setText(Person::Cphone, "+1 555 0111"); });
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    ASSERT_NO_FATAL_FAILURE(dorvane());
    EXPECT_NE(out.find("Here: 0 added, 1 changed, 0 removed"), std::string::npos) << out;
    EXPECT_NE(out.find("On the server: 0 added, 1 changed, 0 removed"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    all = {{"Ana Peer", "+1 555 0111"}, {"Ben Peer", "+1 555 0222"}, {"Cleo Desk", "+1 555 0303"}};
    EXPECT_EQ(inFile(), all);
    EXPECT_EQ(inFolder(), all);
    // What only the other client holds of Ana is still on her card.
    const std::string ana = cards().find("Ana Peer")->second;
    EXPECT_NE(ana.find("NICKNAME:Annie"), std::string::npos) << ana;
    EXPECT_NE(ana.find("ana@example.org"), std::string::npos) << ana;

    // Each side removes one: Ben there, Cleo here.
    khard("remove --force Ben");
    editFile([] { People.records[indexOf("Cleo")]->setText(Person::Fname, ""); });
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    ASSERT_NO_FATAL_FAILURE(dorvane());
    EXPECT_NE(out.find("Here: 0 added, 0 changed, 1 removed"), std::string::npos) << out;
    EXPECT_NE(out.find("On the server: 0 added, 0 changed, 1 removed"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    all = {{"Ana Peer", "+1 555 0111"}};
    EXPECT_EQ(inFile(), all);
    EXPECT_EQ(inFolder(), all);
    ASSERT_EQ(sh("khard -c khard.conf list --parsable </dev/null"), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    // And then there is nothing to do on either side.
    ASSERT_NO_FATAL_FAILURE(dorvane());
    EXPECT_NE(out.find("Here: 0 added, 0 changed, 0 removed"), std::string::npos) << out;
    EXPECT_NE(out.find("On the server: 0 added, 0 changed, 0 removed"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    EXPECT_EQ(inFolder(), all);
}

// Both clients change the same contact between two syncs: both versions
// are kept, on each side, and nothing else.
TEST_F(PeerClient, AContactChangedByBothIsKeptInBothVersionsOnBothSides)
{
    khard("new -a book", "First name: Ana\nLast name: Peer\nPhone:\n    cell: +1 555 0101\n");
    ASSERT_EQ(sh("vdirsyncer -c vdirsyncer.conf discover"), 0) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    ASSERT_TRUE(saveContactFile(dir + "/contacts.dvn").ok);
    ASSERT_NO_FATAL_FAILURE(dorvane(true));
    ASSERT_EQ(inFile(), (Contacts{{"Ana Peer", "+1 555 0101"}}));

    ASSERT_EQ(sh("khard -c khard.conf show --format yaml Ana </dev/null | sed 's/+1 555 0101/+1 555 0199/' >ana.yaml"),
              0);
    khard("edit -i ana.yaml Ana", "y\n");
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    editFile([] { People.records[indexOf("Ana")]->setText(Person::Cphone, "+1 555 0111"); });
    ASSERT_NO_FATAL_FAILURE(dorvane());
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    const Contacts both = {{"Ana Peer", "+1 555 0111"}, {"Ana Peer", "+1 555 0199"}};
    EXPECT_EQ(inFile(), both);
    EXPECT_EQ(inFolder(), both);

    ASSERT_NO_FATAL_FAILURE(dorvane());
    EXPECT_NE(out.find("Here: 0 added, 0 changed, 0 removed"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(vdirsyncer());
    EXPECT_EQ(inFolder(), both);
}

} // namespace

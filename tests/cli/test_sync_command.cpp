// `dorvane --sync` as a whole process: the account set up from the command
// line, the password from standard input and the desktop's secret store.
#include "carddav.h"
#include "servers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class SyncCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dorvane-cli-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ASSERT_EQ(::mkdir((dir + "/home").c_str(), 0700), 0);
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        std::ifstream sample(std::string(DORVANE_EXAMPLES) + "/sample.dvn", std::ios::binary);
        std::ofstream(dir + "/contacts.dvn", std::ios::binary) << sample.rdbuf();
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }

    // Runs `script` (sh) with a home of its own, where $DORVANE is the program.
    Outcome run(const std::string& script, bool secretStore = false)
    {
        const std::string prefix = "cd '" + dir + "' && HOME='" + dir + "/home' XDG_STATE_HOME='" + dir +
                                   "/state' XDG_CONFIG_HOME='" + dir + "/config' XDG_DATA_HOME='" + dir +
                                   "/data' DORVANE='" + DORVANE_BIN + "' ";
        std::ofstream(dir + "/script.sh") << script;
        std::string command;
        if (secretStore)
            command = prefix + "dbus-run-session -- sh -c 'echo -n unlock | gnome-keyring-daemon --unlock "
                               "--components=secrets >/dev/null 2>&1; sh script.sh'";
        else
            command = prefix + "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent sh script.sh";
        command += " >out.txt 2>err.txt";
        Outcome o;
        const int raw = std::system(command.c_str());
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::stringstream out, err;
        out << std::ifstream(dir + "/out.txt").rdbuf();
        err << std::ifstream(dir + "/err.txt").rdbuf();
        o.out = out.str();
        o.err = err.str();
        return o;
    }
    // Whether any file under the temporary home holds `text` in clear.
    bool anyFileHolds(const std::string& text)
    {
        return std::system(("grep -rqF '" + text + "' '" + dir + "/home' '" + dir + "/state' '" + dir + "/config' '" +
                            dir + "/data' 2>/dev/null")
                               .c_str()) == 0;
    }
    std::string setUp() const
    {
        return "printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync contacts.dvn --server " +
               server.base() + " --user " + server.user() + " --password-stdin";
    }

    TestServer server{ServerKind::Radicale};
    std::string dir;
};

TEST_F(SyncCommand, WithoutASecretStoreThePasswordComesFromStandardInputEachTime)
{
    Outcome o = run("\"$DORVANE\" --sync contacts.dvn");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no sync account"), std::string::npos) << o.err;

    o = run(setUp());
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("On the server: 30 added"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("The password was not kept"), std::string::npos) << o.err;
    EXPECT_FALSE(anyFileHolds(server.password()));

    o = run("\"$DORVANE\" --sync contacts.dvn");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("--password-stdin"), std::string::npos) << o.err;

    o = run("printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync contacts.dvn --password-stdin");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Here: 0 added, 0 changed, 0 removed."), std::string::npos) << o.out;

    o = run("echo wrong | \"$DORVANE\" --sync contacts.dvn --password-stdin");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("refused the log-in"), std::string::npos) << o.err;

    // A vCard file is no contact file to sync: it is left as it was.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\nEND:VCARD\r\n";
    std::ofstream(dir + "/phone.vcf", std::ios::binary) << card;
    o = run("printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync phone.vcf --password-stdin --server " +
            server.base() + " --user " + server.user());
    EXPECT_EQ(o.status, 1);
    std::stringstream kept;
    kept << std::ifstream(dir + "/phone.vcf", std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), card);

    // A password is never taken from an argument.
    o = run("\"$DORVANE\" --sync contacts.dvn --password " + server.password());
    EXPECT_EQ(o.status, 2);
}

TEST_F(SyncCommand, TheSecretStoreKeepsThePasswordForTheNextRuns)
{
    const Outcome o = run(setUp() + " && \"$DORVANE\" --sync contacts.dvn && secret-tool lookup user " + server.user() +
                              " book " + server.book(),
                          true);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("On the server: 30 added"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - server.password().size()), server.password()) << o.out;
    EXPECT_FALSE(anyFileHolds(server.password()));
}

// A book made again on the server: the command removes nothing, fails with
// what it saw, and uploads the contacts again only when told to.
TEST_F(SyncCommand, ABookMadeAgainIsFilledAgainOnlyWithUpload)
{
    ASSERT_EQ(run(setUp()).status, 0);
    std::string why;
    ASSERT_TRUE(server.remakeBook(why)) << why;
    std::stringstream before;
    before << std::ifstream(dir + "/contacts.dvn", std::ios::binary).rdbuf();
    const std::string sync =
        "printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync contacts.dvn --password-stdin";

    Outcome o = run(sync);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("none of the cards of the last sync (30)"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("--upload"), std::string::npos) << o.err;
    std::stringstream after;
    after << std::ifstream(dir + "/contacts.dvn", std::ios::binary).rdbuf();
    EXPECT_EQ(after.str(), before.str());

    o = run(sync + " --upload");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("On the server: 30 added"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Here: 0 added, 0 changed, 0 removed."), std::string::npos) << o.out;
}

} // namespace

namespace {

// A named pipe where the contact file was is refused at once, before the
// sync reads from it (which would wait for a writer) or writes over it.
TEST_F(SyncCommand, ANamedPipeIsNoContactFileToSync)
{
    Outcome o = run(setUp());
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    o = run("rm contacts.dvn && mkfifo contacts.dvn && printf '%s\\n' '" + server.password() +
            "' | timeout 20 \"$DORVANE\" --sync contacts.dvn --password-stdin; s=$?; test -p contacts.dvn || s=9; "
            "exit $s");
    EXPECT_EQ(o.status, 1) << "124: it waited; 9: the pipe was replaced";
    EXPECT_NE(o.err.find("contacts.dvn: This is a named pipe (FIFO), not a regular file."), std::string::npos) << o.err;
}

TEST_F(SyncCommand, AStateThatCannotBeWrittenIsSaidWithItsPath)
{
    Outcome o = run(setUp());
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // The state's place taken by a folder: no write there succeeds, also as root.
    const std::string folder = dir + "/state/dorvane/sync";
    o = run("ls '" + folder + "'/*.state");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string state = o.out.substr(0, o.out.find('\n'));
    ASSERT_EQ(std::system(("rm '" + state + "' && mkdir '" + state + "' && touch '" + state + "/x'").c_str()), 0);

    o = run("printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync contacts.dvn --password-stdin");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("Here: 0 added"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("The sync state could not be written to " + state + ": "), std::string::npos) << o.err;
}

TEST_F(SyncCommand, SetUpAgainTheAccountKeepsItsBook)
{
    // Another book; the file syncs with the one the server does not list first.
    std::string why;
    ASSERT_FALSE(server.makeBook("other", why).empty()) << why;
    CardDavClient client(server.user(), server.password());
    std::vector<AddressBook> books;
    DavError error;
    ASSERT_TRUE(client.discover(server.base(), books, error)) << error.message;
    ASSERT_EQ(books.size(), 2u);
    const std::string own = books[1].url;
    Outcome o = run("printf '%s\\n' '" + server.password() + "' | \"$DORVANE\" --sync contacts.dvn --server " + own +
                    " --user " + server.user() + " --password-stdin");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    o = run(setUp());
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("syncing with " + own + "."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Here: 0 added, 0 changed, 0 removed."), std::string::npos) << o.out;
}

} // namespace

namespace {

// What `dorvane --sync` says comes in the user's language, whole sentences
// of our own, with none of the network library's English inside.
TEST_F(SyncCommand, SaysItsMessagesInTheUsersLanguage)
{
    struct Case {
        const char* environment;
        const char* noAccount; // a file without an account
        const char* done;      // a sync that went well
        const char* refused;   // a wrong password
    };
    const Case cases[] = {
        {"LANG=de_DE.UTF-8 LANGUAGE=de", "hat noch kein Abgleichkonto", "Der Abgleich ist abgeschlossen.",
         "Der Server hat die Anmeldung abgelehnt"},
        {"LANG=fr_FR.UTF-8 LANGUAGE=fr", "n\xE2\x80\x99" "a pas encore de compte de synchronisation",
         "La synchronisation est termin\xC3\xA9" "e.", "a refus\xC3\xA9"},
        {"LANG=C.UTF-8 LANGUAGE=en", "has no sync account yet", "The sync is done.", "refused the log-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const std::string env = std::string("env ") + c.environment + " ";
        Outcome o = run(env + "\"$DORVANE\" --sync contacts.dvn");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.noAccount), std::string::npos) << o.err;

        o = run("printf '%s\\n' '" + server.password() + "' | " + env + "\"$DORVANE\" --sync contacts.dvn --server " +
                server.base() + " --user " + server.user() + " --password-stdin");
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find(c.done), std::string::npos) << o.out;

        o = run("printf 'wrong\\n' | " + env + "\"$DORVANE\" --sync contacts.dvn --password-stdin");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.refused), std::string::npos) << o.err;
        EXPECT_EQ(std::system(("rm -rf '" + dir + "/state'").c_str()), 0); // the next language sets up afresh
    }
}

} // namespace

// `dorvane --convert` of 100,000 contacts as whole processes, both ways
// (.dvn -> .vcf and .vcf -> .dvn), against copying the input file with cp
// (the floor) and against the terminal address book `abook --convert` on
// the same contacts in its own format. Each run is a fresh process, started
// through peak_spawn so that its memory is its own peak resident size and
// not the benchmark's; times are the minimum and median of the runs. Run
// with `make bench`, which installs abook.
#include "contactfile.h"
#include "contacts_gen.h"
#include "details.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int contacts = 100000;
constexpr int runs = 3;

struct Run {
    double seconds = 1e30; // best of the runs
    double median = 1e30;
    long peakKb = 0; // largest of the runs
    bool ok = true;
};

// Runs the command `runs` times, calling `before` ahead of each (to remove
// an output that a program would refuse to replace).
template <class Before> Run measure(const std::vector<std::string>& command, Before before)
{
    Run result;
    static const std::string resultFile = "/tmp/dorvane-bench-peak-" + std::to_string(::getpid());
    std::vector<std::string> words = {PEAK_SPAWN, resultFile};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const std::string& a : words)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        before();
        std::remove(resultFile.c_str());
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            result.ok = false;
            return result;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        int exitStatus = -1;
        long peakKb = 0;
        std::FILE* in = std::fopen(resultFile.c_str(), "r");
        if (!in || std::fscanf(in, "%d %ld", &exitStatus, &peakKb) != 2 || exitStatus != 0)
            result.ok = false;
        if (in)
            std::fclose(in);
        result.peakKb = std::max(result.peakKb, peakKb);
    }
    std::remove(resultFile.c_str());
    std::sort(times.begin(), times.end());
    result.seconds = times.front();
    result.median = times[times.size() / 2];
    return result;
}

Run measure(const std::vector<std::string>& command)
{
    return measure(command, [] {});
}

// Gives every contact details beyond its fields, of the kinds that address
// books of phones and mail programs write: its work, a nickname, a labelled
// number, a chat address and a property of another program's own.
void addDetails()
{
    for (int i = 0; i < static_cast<int>(People.records.size()); ++i) {
        ContactDetails d;
        auto add = [&](std::string group, std::string name, std::string value) {
            Detail x;
            x.group = std::move(group);
            x.name = std::move(name);
            x.value = std::move(value);
            d.items.push_back(std::move(x));
        };
        add("", "ORG", "Acme Works;Research");
        add("", "TITLE", "Engineer");
        add("", "NICKNAME", "Nick" + std::to_string(i % 97));
        add("item1", "TEL", "+1 555 " + std::to_string(1000000 + i));
        add("item1", "X-ABLABEL", "desk");
        add("", "IMPP", "xmpp:user" + std::to_string(i) + "@example.org");
        add("", "X-CUSTOM", "value " + std::to_string(i));
        People_setDetails(i, std::move(d));
    }
}

void report(const char* what, const Run& ours, const Run& floor, const Run& other, bool withAbook = true)
{
    std::printf("%-20s %7d  ours min %7.1f / median %7.1f ms  peak %6.1f MB  floor (cp) %6.1f ms  ratio %6.2f", what,
                contacts, ours.seconds * 1e3, ours.median * 1e3, ours.peakKb / 1024.0, floor.seconds * 1e3,
                ours.seconds / floor.seconds);
    if (!ours.ok)
        std::printf("  FAILED");
    if (other.ok) {
        const double faster = other.seconds / ours.seconds;
        std::printf(
            "  | abook min %7.1f / median %7.1f ms  peak %6.1f MB  ours %.1fx faster (target >= 5%s), memory %s",
            other.seconds * 1e3, other.median * 1e3, other.peakKb / 1024.0, faster, faster >= 5 ? "" : ", MISSED",
            ours.peakKb < other.peakKb ? "below abook's" : "NOT below abook's (MISSED)");
    } else if (withAbook) {
        std::printf("  | abook not available");
    }
    std::printf("\n");
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/dorvane-bench-convert-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    // abook keeps its settings under HOME; give it an empty one.
    ::setenv("HOME", dir.c_str(), 1);
    const std::string dvn = dir + "/contacts.dvn", vcf = dir + "/contacts.vcf", book = dir + "/contacts.abook";
    fillStore(contacts);
    if (!saveContactFile(wxString::FromUTF8(dvn)).ok) {
        std::fprintf(stderr, "cannot write %s\n", dvn.c_str());
        return 1;
    }
    const std::string program = DORVANE_PROGRAM;
    if (!measure({program, "--convert", dvn, vcf}).ok) {
        std::fprintf(stderr, "dorvane --convert failed\n");
        return 1;
    }
    // abook's own format for the same contacts, made by abook from our cards.
    const bool haveAbook = measure({"abook", "--convert", "--informat", "vcard", "--infile", vcf, "--outformat",
                                    "abook", "--outfile", book},
                                   [&] { std::remove(book.c_str()); })
                               .ok;

    const std::string out = dir + "/out";
    auto removeOut = [&] { std::remove(out.c_str()); };

    const Run floorDvn = measure({"cp", dvn, out}, removeOut);
    // Every program writes a file that does not exist yet (abook will not replace one).
    const Run oursToVcf =
        measure({program, "--convert", dvn, out + ".vcf"}, [&] { std::remove((out + ".vcf").c_str()); });
    Run abookToVcf;
    abookToVcf.ok = false;
    if (haveAbook)
        abookToVcf = measure(
            {"abook", "--convert", "--informat", "abook", "--infile", book, "--outformat", "vcard", "--outfile", out},
            removeOut);
    report(".dvn -> .vcf", oursToVcf, floorDvn, abookToVcf);

    const Run floorVcf = measure({"cp", vcf, out}, removeOut);
    const Run oursToDvn =
        measure({program, "--convert", vcf, out + ".dvn"}, [&] { std::remove((out + ".dvn").c_str()); });
    Run abookFromVcf;
    abookFromVcf.ok = false;
    if (haveAbook)
        abookFromVcf = measure(
            {"abook", "--convert", "--informat", "vcard", "--infile", vcf, "--outformat", "abook", "--outfile", out},
            removeOut);
    report(".vcf -> .dvn", oursToDvn, floorVcf, abookFromVcf);

    // The same contacts with seven details each: ours alone, abook keeps no details.
    addDetails();
    const std::string dvnDetails = dir + "/details.dvn", vcfDetails = dir + "/details.vcf";
    Run none;
    none.ok = false;
    bool detailsOk = saveContactFile(wxString::FromUTF8(dvnDetails)).ok &&
                     measure({program, "--convert", dvnDetails, vcfDetails}, [&] { std::remove(vcfDetails.c_str()); }).ok;
    if (detailsOk) {
        const Run toVcf = measure({program, "--convert", dvnDetails, out + ".vcf"},
                                  [&] { std::remove((out + ".vcf").c_str()); });
        report("details .dvn -> .vcf", toVcf, measure({"cp", dvnDetails, out}, removeOut), none, false);
        const Run toDvn = measure({program, "--convert", vcfDetails, out + ".dvn"},
                                  [&] { std::remove((out + ".dvn").c_str()); });
        report("details .vcf -> .dvn", toDvn, measure({"cp", vcfDetails, out}, removeOut), none, false);
        detailsOk = toVcf.ok && toDvn.ok;
    }

    std::system(("rm -rf '" + dir + "'").c_str());
    return oursToVcf.ok && oursToDvn.ok && detailsOk ? 0 : 1;
}

#include "cli.h"

#include "contactfile.h"
#include "exchange.h"
#include "language.h"
#include "terminal.h"

#include <wx/init.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const usage =
    wxTRANSLATE("Usage: dorvane [--] [FILE]\n"
                "       dorvane --convert [--vcard4] IN OUT\n"
                "       dorvane --sync FILE [--server URL --user NAME] [--password-stdin]\n"
                "       dorvane --help | --version\n"
                "\n"
                "Without options, Dorvane opens its window, and the contact file FILE if one is given.\n"
                "A FILE whose name begins with \"-\" follows \"--\".\n"
                "\n"
                "  --convert IN OUT  convert the contacts of IN into OUT without opening a window.\n"
                "                    IN may be a Dorvane contact file (.dvn), a vCard file (.vcf)\n"
                "                    or a CSV file (.csv); its kind is recognised from its content.\n"
                "                    OUT's extension (.dvn, .vcf or .csv) tells what to write;\n"
                "                    an existing OUT is replaced only by a complete new file.\n"
                "  --vcard4          write vCard 4.0 rather than 3.0\n"
                "  --sync FILE       sync the contact file FILE with its CardDAV address book, both ways;\n"
                "                    --server URL --user NAME set up (or replace) FILE's account first,\n"
                "                    finding the address book from the server's address;\n"
                "                    --password-stdin reads the password from standard input\n"
                "  --help            show this text\n"
                "  --version         show the version\n");

int convert(const wxString& in, const wxString& out, bool vcard4)
{
    ExportFormat format;
    if (!exportFormatOfPath(out, vcard4, format)) {
        say(stderr,
            wxString::Format(_("dorvane: %s: unknown kind of file to write; name it .dvn, .vcf or .csv."), out));
        return 2;
    }

    // The contacts pass through the store, as between the menu's import and export.
    ExchangeKind kind;
    wxString error;
    if (!kindOfFile(in, kind, error)) {
        say(stderr, "dorvane: " + in + ": " + error);
        return 1;
    }
    if (kind == ExchangeKind::ContactFile) {
        // Read, not mapped: a file that another program shortens meanwhile
        // must give an error, never end the program.
        const FileResult read = loadContactFile(in);
        if (!read.ok) {
            say(stderr, "dorvane: " + in + ": " + read.error);
            return 1;
        }
        // Details that a damaged block cost are said, as the window says them.
        if (!read.warning.empty())
            say(stderr, "dorvane: " + in + ": " + read.warning);
    } else {
        const ImportResult result = importContactFile(in);
        if (!result.ok) {
            say(stderr, "dorvane: " + in + ": " + importSummary(result));
            return 1;
        }
        // What was left out, and what came beyond the fields, is worth knowing.
        if (result.leftOut || result.details || !result.problems.empty()) {
            const wxString summary = importSummary(result);
            say(stderr, "dorvane: " + in + ": " + summary.AfterFirst('\n'));
        }
    }

    const FileResult written = exportContactFile(out, format, {});
    if (!written.ok) {
        say(stderr, "dorvane: " + out + ": " + written.error);
        return 1;
    }
    return 0;
}

} // namespace

namespace {

// Replaces this process with the program `name` that sits beside this one,
// given the same arguments (argv[0] too, so it goes by the program's name).
int startBeside(const char* name, char** argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    const size_t slash = program.rfind('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + name;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "dorvane: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int startWindows(int, char** argv) { return startBeside("dorvane-gui", argv); }

namespace {

bool isOption(const char* arg) { return arg[0] == '-' && std::strcmp(arg, "--") != 0; }

// The first argument that looks like an option but is none of ours where
// it stands; nullptr when every option is ours. "--" ends the options.
const char* unknownOption(int argc, char** argv)
{
    const bool converting = argc > 1 && std::strcmp(argv[1], "--convert") == 0;
    for (int i = converting ? 2 : 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return nullptr;
        if (isOption(argv[i]) && !(converting && std::strcmp(argv[i], "--vcard4") == 0))
            return argv[i];
    }
    return nullptr;
}

} // namespace

bool isCommandLineRun(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    return first == "--convert" || first == "--sync" || first == "--help" || first == "-h" || first == "--version" ||
           unknownOption(argc, argv);
}

int runCommandLine(int argc, char** argv)
{
    const std::string first = argv[1];
    // The sync's network, XML and secret-store libraries take longer to load
    // than a small conversion takes, so the sync is a program of its own.
    if (first == "--sync")
        return startBeside("dorvane-sync", argv);
    std::optional<wxInitializer> toolkit;
    if (!startCommandLine(toolkit, argc, argv))
        return 1;
    if (first != "--help" && first != "-h" && first != "--version") {
        if (const char* option = unknownOption(argc, argv)) {
            say(stderr, wxString::Format(_("dorvane: unknown option \"%s\""), pathArgument(option)) + "\n\n" +
                            wxGetTranslation(usage).BeforeLast('\n'));
            return 2;
        }
    }
    if (first == "--help" || first == "-h") {
        std::fputs(wxGetTranslation(usage).utf8_str(), stdout);
        return 0;
    }
    if (first == "--version") {
        std::puts("Dorvane 2.3");
        return 0;
    }
    bool vcard4 = false;
    std::vector<const char*> paths;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0)
            options = false;
        else if (options && std::strcmp(argv[i], "--vcard4") == 0)
            vcard4 = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        say(stderr,
            _("dorvane: --convert needs two files, IN and OUT.") + "\n\n" + wxGetTranslation(usage).BeforeLast('\n'));
        return 2;
    }
    const wxString in = pathArgument(paths[0]), out = pathArgument(paths[1]);
    // Out of memory, the conversion fails as any other failure does: the
    // output is replaced only by a complete file, so nothing was written.
    try {
        const int status = convert(in, out, vcard4);
        // The output is complete and closed; taking the store apart contact
        // by contact would only make the user wait for the prompt.
        std::fflush(nullptr);
        std::_Exit(status);
    } catch (const std::bad_alloc&) {
        say(stderr, wxString::Format(_("dorvane: cannot convert %s: %s"), in, wxSysErrorMsgStr(ENOMEM)));
        return 1;
    }
}

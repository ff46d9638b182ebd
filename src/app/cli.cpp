/*
 * Serves the runs that need no window: help, version and the conversion of one contact file into
 * another. isCommandLineRun must have said yes before runCommandLine is called, because the latter
 * reads argv[1] without checking that it exists. A conversion loads IN into memory, tells its kind
 * from the content, fills the store from it and writes the store to OUT in the format its
 * extension names. The exit status is 0 for success, 1 when something failed while running and 2
 * for arguments that cannot be used.
 */
#include "cli.h"

#include "contactfile.h"
#include "exchange.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const usage = "Usage: dorvane [FILE]\n"
                          "       dorvane --convert [--vcard4] IN OUT\n"
                          "       dorvane --help | --version\n"
                          "\n"
                          "Without options, Dorvane opens its window, and the contact file FILE if one is given.\n"
                          "\n"
                          "  --convert IN OUT  convert the contacts of IN into OUT without opening a window.\n"
                          "                    IN may be a Dorvane contact file (.dvn), a vCard file (.vcf)\n"
                          "                    or a CSV file (.csv); its kind is recognised from its content.\n"
                          "                    OUT's extension (.dvn, .vcf or .csv) tells what to write;\n"
                          "                    an existing OUT is replaced only by a complete new file.\n"
                          "  --vcard4          write vCard 4.0 rather than 3.0\n"
                          "  --help            show this text\n"
                          "  --version         show the version\n";

void say(FILE* to, const wxString& text) { std::fprintf(to, "%s\n", static_cast<const char*>(text.utf8_str())); }

// A path as the system gave it: bytes that need be no text of the locale.
wxString pathArgument(const char* arg)
{
    wxString path(arg, wxConvFileName ? *wxConvFileName : wxConvLibc);
    // A failed conversion gives an empty string, so an empty path from an argument that has
    // characters means the bytes did not fit the encoding; UTF-8 is tried then.
    if (path.empty() && *arg)
        path = wxString::FromUTF8(arg);
    return path;
}

int convert(const wxString& in, const wxString& out, bool vcard4)
{
    // Checked before IN is opened, so a wrong extension costs no reading and leaves the store
    // untouched.
    ExportFormat format;
    if (!exportFormatOfPath(out, vcard4, format)) {
        say(stderr, "dorvane: " + out + ": unknown kind of file to write; name it .dvn, .vcf or .csv.");
        return 2;
    }

    // The contacts pass through the store, as between the menu's import and export.
    std::string whole;
    {
        // The kind comes from the content; contact files stop at a NUL byte, the others do not.
        FILE* f = std::fopen(static_cast<const char*>(in.fn_str()), "rb");
        if (!f) {
            say(stderr, "dorvane: " + in + ": " + wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
            return 1;
        }
        char buffer[1 << 16];
        size_t r;
        while ((r = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            whole.append(buffer, r);
        // fread returns 0 both at the end and on an error. Only ferror tells them apart, and it
        // has to be asked before the file is closed.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) {
            say(stderr, "dorvane: " + in + ": the file could not be read.");
            return 1;
        }
    }
    if (kindOfContent(whole) == ExchangeKind::ContactFile) {
        readContacts(whole);
    } else {
        const ImportResult result = importContacts(whole);
        if (!result.ok) {
            say(stderr, "dorvane: " + in + ": " + importSummary(result));
            return 1;
        }
        // What was left out is worth knowing, though the conversion went through.
        if (result.leftOut || !result.problems.empty()) {
            // Only what follows the first line of the summary is shown.
            const wxString summary = importSummary(result);
            say(stderr, "dorvane: " + in + ": " + summary.AfterFirst('\n'));
        }
    }

    // The empty list of indexes stands for all contacts.
    const FileResult written = exportContactFile(out, format, {});
    if (!written.ok) {
        say(stderr, "dorvane: " + out + ": " + written.error);
        return 1;
    }
    return 0;
}

} // namespace

// Only the first argument decides, so "dorvane friends.dvn --help" is not such a run.
bool isCommandLineRun(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    return first == "--convert" || first == "--help" || first == "-h" || first == "--version";
}

int runCommandLine(int argc, char** argv)
{
    // A C program starts in the "C" locale. The user's own has to be set before pathArgument
    // converts the file names.
    std::setlocale(LC_ALL, "");
    // The base library alone: no application object of the windows, so no display is needed.
    wxApp::SetInitializerFunction(nullptr);
    // Must live until the function returns, since its destructor shuts the library down.
    wxInitializer init(argc, argv);
    if (!init.IsOk()) {
        std::fprintf(stderr, "dorvane: the toolkit could not start.\n");
        return 1;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (first == "--version") {
        std::puts("Dorvane 2.3");
        return 0;
    }
    bool vcard4 = false;
    std::vector<const char*> paths;
    for (int i = 2; i < argc; ++i) {
        // The option may stand before, between or after the paths. Anything else counts as a path,
        // so a mistyped option beside two files makes three paths and ends with the usage text and
        // status 2.
        if (std::strcmp(argv[i], "--vcard4") == 0)
            vcard4 = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "dorvane: --convert needs two files, IN and OUT.\n\n%s", usage);
        return 2;
    }
    return convert(pathArgument(paths[0]), pathArgument(paths[1]), vcard4);
}

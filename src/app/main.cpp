#include "cli.h"
#include "wxWidgetsApp.h"

// The program's own entry: the command-line runs (--convert, --help,
// --version) need no display, so they are handled before the windows start.
wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

int main(int argc, char** argv)
{
    if (isCommandLineRun(argc, argv))
        return runCommandLine(argc, argv);
    return wxEntry(argc, argv);
}

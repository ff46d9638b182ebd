#include "cli.h"

// The command-line runs (--convert, --help, --version) need no display and
// none of the window libraries, which take longer to load than a
// conversion takes; everything else is for the windows.
int main(int argc, char** argv)
{
    if (isCommandLineRun(argc, argv))
        return runCommandLine(argc, argv);
    return startWindows(argc, argv);
}

#include "language.h"
#include "sync_command.h"

#include <cstdio>
#include <cstring>

// `dorvane --sync` starts this program with its own arguments: the sync
// needs libraries a conversion or the windows' start should not wait for.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--sync") != 0) {
        std::fprintf(stderr, "dorvane-sync: run it as \"dorvane --sync FILE\".\n");
        return 2;
    }
    std::optional<wxInitializer> toolkit;
    if (!startCommandLine(toolkit, argc, argv))
        return 1;
    return runSyncCommand(argc, argv);
}

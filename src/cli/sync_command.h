// `dorvane --sync FILE [--server URL --user NAME] [--password-stdin]`:
// the sync without a window, for a timer or a cron job.
#pragma once

// argv[1] is "--sync". Returns the exit status: 0 done, 1 failed, 2 bad arguments.
int runSyncCommand(int argc, char** argv);

// The program's command line apart from the windows: --convert, --help and
// --version run without a display, with the toolkit's base library only.
#pragma once

// Whether the arguments ask for something the command line does alone.
bool isCommandLineRun(int argc, char** argv);

// Replaces this process with the window program `dorvane-gui` beside it,
// given the same arguments; returns only when that cannot be done.
int startWindows(int argc, char** argv);

// Runs it; returns the exit status (0 done, 1 failed, 2 bad arguments).
int runCommandLine(int argc, char** argv);

// How the program reads its command line.
#pragma once

#include <wx/string.h>

#include <vector>

// The desktop names files in UTF-8. Where the environment leaves the program
// in the plain "C" locale (no locale set up, or an unknown one) the toolkit
// would read such names as ASCII and the file could not be opened; there,
// when every argument is UTF-8, this reads them so into `out` and returns
// true. Otherwise it returns false and the toolkit's own reading stands.
bool argumentsAsUtf8(int argc, char** argv, std::vector<wxString>& out);

#include "wxWidgetsApp.h"

// The windows of the program; `dorvane` starts this with its own arguments.
wxIMPLEMENT_APP(DorvaneApp);

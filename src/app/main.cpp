#include "wxWidgetsApp.h"

wxIMPLEMENT_APP(DorvaneApp);

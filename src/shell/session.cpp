/*
 * Casts the application object to Session; without one the result is nullptr.
 */
#include "session.h"

#include <wx/app.h>

Session* session() { return dynamic_cast<Session*>(wxApp::GetInstance()); }

// Functions of the desktop toolkit (GTK, GDK, GLib, GIO) that the window
// library does not wrap, found by name in the running program: building
// needs none of their development packages, and where one is missing the
// caller keeps to what the window library does.
#pragma once

#include <wx/utils.h>

#include <dlfcn.h>

#include <cstring>

// The function named `name`; nullptr where the running program has none.
template <class F> F toolkitFunction(const char* name)
{
    F f = nullptr;
    if (void* symbol = ::dlsym(RTLD_DEFAULT, name))
        std::memcpy(&f, &symbol, sizeof f);
    return f;
}

template <class F> void lookUp(F& f, const char* name) { f = toolkitFunction<F>(name); }

// Whether the program shows its windows on an X11 display. The toolkit's
// library holds the calls of every display system it can use, so a call of
// X11's is found by name on Wayland too, where it ends the program.
inline bool onX11Display() { return wxGetDisplayInfo().type == wxDisplayX11; }

#include "desktop.h"

#include <wx/utils.h>

#include <cstdint>

#include <dlfcn.h>

namespace {

// GIO and GDK come with the toolkit and are found in the process at run
// time, so the program builds against the toolkit's headers alone.
struct GioError {
    uint32_t domain;
    int code;
    char* message;
};
using LaunchDefault = int (*)(const char* uri, void* context, GioError** error);
using FreeError = void (*)(GioError* error);
using DefaultDisplay = void* (*)();
using LaunchContext = void* (*)(void* display);
using Unref = void (*)(void* object);

template <class F> F lookUp(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name)); }

} // namespace

bool openOnDesktop(const wxString& address)
{
    static const auto launch = lookUp<LaunchDefault>("g_app_info_launch_default_for_uri");
    static const auto freeError = lookUp<FreeError>("g_error_free");
    static const auto defaultDisplay = lookUp<DefaultDisplay>("gdk_display_get_default");
    static const auto launchContext = lookUp<LaunchContext>("gdk_display_get_app_launch_context");
    static const auto unref = lookUp<Unref>("g_object_unref");
    if (!launch || !freeError || !unref)
        return wxLaunchDefaultBrowser(address); // a toolkit without GIO: its own launcher

    // GIO asks the desktop for the address's default program and starts it
    // with the address as its one argument; unlike xdg-open started in the
    // background, it says whether a program was started. The display's
    // context lets the desktop show that one is starting.
    void* display = defaultDisplay ? defaultDisplay() : nullptr;
    void* context = display && launchContext ? launchContext(display) : nullptr;
    GioError* error = nullptr;
    const bool started = launch(address.utf8_str(), context, &error) != 0;
    if (error)
        freeError(error);
    if (context)
        unref(context);
    return started;
}

#include "desktop.h"

#include "toolkit_calls.h"

#include <wx/utils.h>

#include <cstdint>


namespace {

// GIO and GDK come with the toolkit and are found in the process at run
// time, so the program builds against the toolkit's headers alone.
struct GioError {
    uint32_t domain;
    int code;
    char* message;
};
struct GioList {
    void* data;
    GioList* next;
    GioList* prev;
};
struct Gio {
    void* (*defaultForScheme)(const char* scheme);
    int (*launch)(void* app, GioList* uris, void* context, GioError** error);
    void (*freeError)(GioError* error);
    void (*unref)(void* object);
    void* (*defaultDisplay)();
    void* (*launchContext)(void* display);

    bool ok() const { return defaultForScheme && launch && freeError && unref; }
};

const Gio& gio()
{
    static const Gio calls = [] {
        Gio g{};
        lookUp(g.defaultForScheme, "g_app_info_get_default_for_uri_scheme");
        lookUp(g.launch, "g_app_info_launch_uris");
        lookUp(g.freeError, "g_error_free");
        lookUp(g.unref, "g_object_unref");
        lookUp(g.defaultDisplay, "gdk_display_get_default");
        lookUp(g.launchContext, "gdk_display_get_app_launch_context");
        return g;
    }();
    return calls;
}

} // namespace

bool openOnDesktop(const wxString& address)
{
    if (!gio().ok())
        return wxLaunchDefaultBrowser(address); // a toolkit without GIO: its own launcher

    // The desktop's default program for the address's scheme (a browser for
    // "http", the mail program for "mailto"), started with the address as
    // its one argument. Unlike xdg-open started in the background, this
    // tells whether there was a program and whether it started. The
    // display's context lets the desktop show that one is starting.
    void* app = gio().defaultForScheme(address.BeforeFirst(':').utf8_str());
    if (!app)
        return false;
    const wxScopedCharBuffer uri = address.utf8_str();
    GioList uris{const_cast<char*>(uri.data()), nullptr, nullptr};
    void* display = gio().defaultDisplay ? gio().defaultDisplay() : nullptr;
    void* context = display && gio().launchContext ? gio().launchContext(display) : nullptr;
    GioError* error = nullptr;
    const bool started = gio().launch(app, &uris, context, &error) != 0;
    if (error)
        gio().freeError(error);
    if (context)
        gio().unref(context);
    gio().unref(app);
    return started;
}

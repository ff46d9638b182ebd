/*
 * Passes a window's name or description as UTF-8 to its ATK object, through toolkit functions
 * looked up by name. Both setters share one path, which does nothing when the window, its handle,
 * its accessible object or the toolkit function is missing.
 */
#include "accessible.h"

#include "toolkit_calls.h"

namespace {

using GetAccessible = void* (*)(void* widget);
using SetText = void (*)(void* object, const char* text);

// The window's object on the accessibility bus; nullptr where there is none.
void* accessibleOf(wxWindow* window)
{
    static const auto get = toolkitFunction<GetAccessible>("gtk_widget_get_accessible");
    return get && window && window->GetHandle() ? get(window->GetHandle()) : nullptr;
}

void setText(const char* setter, wxWindow* window, const wxString& text)
{
    const auto set = toolkitFunction<SetText>(setter);
    if (void* object = accessibleOf(window); object && set)
        set(object, text.utf8_str());
}

} // namespace

void setAccessibleName(wxWindow* window, const wxString& name) { setText("atk_object_set_name", window, name); }

void setAccessibleDescription(wxWindow* window, const wxString& description)
{
    setText("atk_object_set_description", window, description);
}

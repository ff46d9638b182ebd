#include "first_show.h"

#include "toolkit_calls.h"

#include <wx/window.h>

namespace {

// The toolkit's rectangle of a widget's room.
struct Allocation {
    int x, y, width, height;
};

} // namespace

void layOutAtOwnSizeWhenShown(wxWindow* window)
{
#ifdef __WXGTK__
    using Realized = int (*)(void* widget);
    using GetAllocation = void (*)(void* widget, Allocation* allocation);
    using SetAllocation = void (*)(void* widget, const Allocation* allocation);
    static const auto realized = toolkitFunction<Realized>("gtk_widget_get_realized");
    static const auto get = toolkitFunction<GetAllocation>("gtk_widget_get_allocation");
    static const auto set = toolkitFunction<SetAllocation>("gtk_widget_set_allocation");
    void* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !realized || !get || !set || realized(widget))
        return;
    // A widget never laid out has the room of one pixel; the window is made
    // with that room and shown in it until the manager's answer comes.
    Allocation room{};
    get(widget, &room);
    if (room.width > 1 || room.height > 1)
        return;
    const wxSize size = window->GetSize();
    const Allocation own{0, 0, size.x, size.y};
    set(widget, &own);
#else
    (void)window;
#endif
}

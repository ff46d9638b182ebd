/*
 * Gives controls the names and descriptions that screen readers announce, through toolkit
 * functions looked up once and kept in one shared table. A wxWidgets control can consist of
 * several native widgets, and a reader may land on more than one of them, so each text is set on
 * the outer widget and on the one that takes the keyboard. labelControl builds on this: it names
 * the control from its label and then links the two widgets.
 */
#include "accessible_names.h"

#include "toolkit_calls.h"

#include <wx/stattext.h>
#include <wx/window.h>

namespace {

using Widget = void*;

// The pointers start as null, and callers test the ones they need before use, so a toolkit without
// one of these functions loses just that feature.
struct Calls {
    Widget (*accessible)(Widget) = nullptr;
    void (*setName)(Widget, const char*) = nullptr;
    void (*setDescription)(Widget, const char*) = nullptr;
    void (*setRole)(Widget, int) = nullptr;
    void (*mnemonicWidget)(Widget, Widget) = nullptr;
    unsigned long (*typeOfLabel)() = nullptr;
    int (*isInstance)(Widget, unsigned long) = nullptr;

    Calls()
    {
        lookUp(accessible, "gtk_widget_get_accessible");
        lookUp(setName, "atk_object_set_name");
        lookUp(setDescription, "atk_object_set_description");
        lookUp(setRole, "atk_object_set_role");
        lookUp(mnemonicWidget, "gtk_label_set_mnemonic_widget");
        lookUp(typeOfLabel, "gtk_label_get_type");
        lookUp(isInstance, "g_type_check_instance_is_a");
    }

    // The type function and the widget are tested first, as typeOfLabel is called to make the last
    // argument.
    bool label(Widget w) const { return typeOfLabel && isInstance && w && isInstance(w, typeOfLabel()); }
};

const Calls& calls()
{
    static const Calls c;
    return c;
}

// The window inside `window` that takes the keyboard, where it is not
// `window` itself (the rows of a list, beside its header).
wxWindow* keyboardWindow(wxWindow* window)
{
    if (window->AcceptsFocus())
        return window;
    for (wxWindow* child : window->GetChildren())
        if (child->AcceptsFocus())
            return child;
    return window;
}

const int dialogRole = 16; // ATK_ROLE_DIALOG

void nameWidget(Widget widget, const wxString& name)
{
    const Calls& c = calls();
    if (widget && c.accessible && c.setName)
        if (Widget object = c.accessible(widget))
            c.setName(object, name.utf8_str());
}

} // namespace

wxString nameOfLabel(const wxString& labelText)
{
    // The mnemonic mark goes first, then trailing colons and spaces one at a time: "&Name :"
    // becomes "Name :", "Name " and at last "Name".
    wxString name = wxStripMenuCodes(labelText, wxStrip_Mnemonics);
    // French puts a (narrow) no-break space before the colon.
    while (!name.empty() && wxString(L" :\u00a0\u202f").Find(name.Last()) != wxNOT_FOUND)
        name.RemoveLast();
    return name;
}

void setAccessibleName(wxWindow* window, const wxString& name)
{
    nameWidget(window->GetHandle(), name);
    wxWindow* keys = keyboardWindow(window);
    // The widget that receives the input can differ from the outer one that GetHandle gives, so
    // both are named.
    nameWidget(keys->GetConnectWidget(), name);
    if (keys != window)
        nameWidget(keys->GetHandle(), name);
}

void setAccessibleDescription(wxWindow* window, const wxString& description)
{
    const Calls& c = calls();
    if (!c.accessible || !c.setDescription)
        return;
    auto describe = [&](Widget widget) {
        if (widget)
            if (Widget object = c.accessible(widget))
                c.setDescription(object, description.utf8_str());
    };
    // Wherever the name goes, so that a reader hears both of whichever it is on.
    describe(window->GetHandle());
    wxWindow* keys = keyboardWindow(window);
    describe(keys->GetConnectWidget());
    if (keys != window)
        describe(keys->GetHandle());
}

void labelControl(wxStaticText* label, wxWindow* control)
{
    setAccessibleName(control, nameOfLabel(label->GetLabel()));
    const Calls& c = calls();
    Widget text = label->GetHandle();
    // The target is the widget that takes the keyboard, since the mnemonic has to move the focus
    // to something that accepts it.
    if (c.mnemonicWidget && c.label(text))
        c.mnemonicWidget(text, keyboardWindow(control)->GetConnectWidget());
}

void setAccessibleDialog(wxWindow* dialog, const wxString& name)
{
    nameWidget(dialog->GetHandle(), name);
    const Calls& c = calls();
    if (c.accessible && c.setRole)
        if (Widget object = c.accessible(dialog->GetHandle()))
            c.setRole(object, dialogRole);
}

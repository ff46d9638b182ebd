#include "clipboard.h"

#include "session.h"
#include "toolkit_calls.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/time.h>

#include <vector>

// On this desktop the clipboard's data stays with the program that put it
// there, and every question about it is a question to that program. A
// program that does not answer (stopped, or busy) would hold a question for
// half a minute, so the program never waits on another one: what the
// clipboard offers is asked in the background whenever its owner changes,
// and a paste waits a moment at most. Questions to ourselves are answered
// at once.

namespace {

// The few calls of GTK and GDK the toolkit does not wrap, found in the
// process at run time (the toolkit loads them), so that the program builds
// against the toolkit's headers alone.
using Atom = void*;
using ReceivedFunc = void (*)(void* clipboard, void* selection, void* data);
using EventFilter = int (*)(void* xevent, void* event, void* data);
struct Gtk {
    Atom (*internAtom)(const char* name, int onlyIfExists);
    void* (*selectionOwner)(Atom selection);
    void (*windowUserData)(void* window, void** data);
    void* (*clipboardGet)(Atom selection);
    void (*requestContents)(void* clipboard, Atom target, ReceivedFunc callback, void* data);
    int (*dataLength)(const void* selection);
    const unsigned char* (*dataBytes)(const void* selection);
    unsigned long (*connect)(void* instance, const char* signal, void (*handler)(), void* data, void* destroy,
                             int flags);
    void (*addFilter)(void* window, EventFilter filter, void* data);
    void (*removeFilter)(void* window, EventFilter filter, void* data);
    unsigned long (*xAtom)(const char* name); // X11 only: never called on another display

    bool ok() const
    {
        return internAtom && selectionOwner && windowUserData && clipboardGet && requestContents && dataLength &&
               dataBytes && connect && addFilter && removeFilter;
    }
};

const Gtk& gtk()
{
    static const Gtk calls = [] {
        Gtk g{};
        lookUp(g.internAtom, "gdk_atom_intern");
        lookUp(g.selectionOwner, "gdk_selection_owner_get");
        lookUp(g.windowUserData, "gdk_window_get_user_data");
        lookUp(g.clipboardGet, "gtk_clipboard_get");
        lookUp(g.requestContents, "gtk_clipboard_request_contents");
        lookUp(g.dataLength, "gtk_selection_data_get_length");
        lookUp(g.dataBytes, "gtk_selection_data_get_data");
        lookUp(g.connect, "g_signal_connect_data");
        lookUp(g.addFilter, "gdk_window_add_filter");
        lookUp(g.removeFilter, "gdk_window_remove_filter");
        lookUp(g.xAtom, "gdk_x11_get_xatom_by_name");
        return g;
    }();
    return calls;
}

Atom clipboardAtom() { return gtk().internAtom("CLIPBOARD", 0); }

// The type other programs read and offer contacts as.
const char* const vcardType = "text/vcard";
// The names plain text goes by. X11's UTF8_STRING comes with the
// toolkit's text there, and GTK names it text/plain;charset=utf-8 elsewhere.
const char* const textTypes[] = {"text/plain;charset=utf-8", "text/plain"};

const wxDataFormat& vcardFormat()
{
    static const wxDataFormat format(vcardType);
    return format;
}

// Whether a window of this process owns the clipboard. The display server
// answers this, never the owner. Another program's window that the toolkit
// has met is known too, but belongs to no widget of ours.
bool ownClipboard()
{
    void* window = gtk().selectionOwner(clipboardAtom());
    void* widget = nullptr;
    if (window)
        gtk().windowUserData(window, &widget);
    return widget != nullptr;
}

// Keeps the answer to "does the clipboard offer contacts?" for a clipboard
// another program owns, and asks again, without waiting, whenever the owner
// changes.
class OfferWatch : public wxEvtHandler {
public:
    OfferWatch()
    {
        Bind(wxEVT_CLIPBOARD_CHANGED, &OfferWatch::answered, this);
        if (gtk().ok())
            gtk().connect(gtk().clipboardGet(clipboardAtom()), "owner-change",
                          reinterpret_cast<void (*)()>(&OfferWatch::ownerChanged), this, nullptr, 0);
        ask();
    }

    bool offered = false;
    bool contacts = false; // in our own form
    bool cards = false;    // as a vCard

private:
    static void ownerChanged(void*, void*, void* self) { static_cast<OfferWatch*>(self)->changed(); }

    void changed()
    {
        // Until the new owner answers, its clipboard offers nothing we know of.
        offered = contacts = cards = false;
        ask();
    }

    void ask()
    {
        if (asking) {
            // The answer on its way is an old owner's: ask again once it is in.
            askAgain = true;
            return;
        }
        asking = wxTheClipboard->IsSupportedAsync(this);
    }

    void answered(wxClipboardEvent& event)
    {
        asking = false;
        if (askAgain) {
            askAgain = false;
            ask();
            return;
        }
        contacts = event.SupportsFormat(session()->clipFormat);
        cards = event.SupportsFormat(vcardFormat());
        offered = contacts || cards;
    }

    bool asking = false;
    bool askAgain = false;
};

OfferWatch& offerWatch()
{
    // Lives as long as the process: the toolkit's clipboard may still hold it
    // as the receiver of an answer when the program ends.
    static OfferWatch* watch = new OfferWatch;
    return *watch;
}

// Whether the clipboard holds contacts this program put there.
bool ownsContacts = false;

// How long a paste waits for the clipboard's owner to answer, and to go on
// with a large transfer, which comes in parts; and at most in all.
constexpr long pasteWaitMs = 1000;
constexpr long pasteTransferMs = 20000;

// A transfer between programs under way: the time its last part arrived.
// The parts come as the display server's SelectionNotify event and as
// PropertyNotify events of the property that GTK receives selections in.
struct Transfer {
    wxLongLong lastPart;
    unsigned long property; // its X atom; 0 when unknown

    struct XPropertyEvent { // the layout of Xlib's XPropertyEvent
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window;
        unsigned long atom;
        unsigned long time;
        int state;
    };

    static int note(void* xevent, void*, void* self)
    {
        constexpr int propertyNotify = 28, selectionNotify = 31; // X11 event types
        auto* transfer = static_cast<Transfer*>(self);
        const auto* event = static_cast<const XPropertyEvent*>(xevent);
        if (event->type == selectionNotify ||
            (event->type == propertyNotify && transfer->property && event->atom == transfer->property))
            transfer->lastPart = wxGetLocalTimeMillis();
        return 0; // and let the toolkit handle the event
    }
};

// One request for the clipboard's contacts. When the owner is late, the
// paste gives up and the request is left for the toolkit's answer to free.
struct Request {
    bool done = false;
    bool abandoned = false;
    bool got = false;
    std::string payload;

    static void received(void*, void* selection, void* data)
    {
        auto* request = static_cast<Request*>(data);
        if (request->abandoned) {
            delete request;
            return;
        }
        const int length = selection ? gtk().dataLength(selection) : -1;
        const unsigned char* bytes = selection ? gtk().dataBytes(selection) : nullptr;
        if (length >= 0 && bytes) {
            request->payload.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            request->got = true;
        }
        request->done = true;
    }
};

// The toolkit's own way, for a toolkit without GTK: it waits as long as the owner takes.
ClipboardRead takeWaiting(const wxDataFormat& format, std::string& payload)
{
    wxClipboardLocker open;
    if (!open || !wxTheClipboard->IsSupported(format))
        return ClipboardRead::NoContacts;
    wxCustomDataObject data(format);
    if (!wxTheClipboard->GetData(data))
        return ClipboardRead::NoContacts;
    payload.assign(static_cast<const char*>(data.GetData()), data.GetSize());
    return ClipboardRead::Contacts;
}

// The clipboard manager's part of the exit. The toolkit hands the
// clipboard over and waits for the manager to say it has a copy, up to ten
// seconds; a working manager says so at once. After a second the wait is
// ended as the manager's answer would end it: GTK waits on its clipboard
// widget for the manager's SelectionNotify event, and is given one.
struct ManagerWait {
    struct SelectionEvent { // the layout of GdkEventSelection
        int type;
        void* window;
        signed char sendEvent;
        Atom selection;
        Atom target;
        Atom property;
        unsigned time;
        void* requestor;
    };

    unsigned (*addTimeout)(unsigned ms, int (*function)(void*), void* data);
    int (*removeSource)(unsigned id);
    void* (*defaultDisplay)();
    void* (*objectData)(void* object, const char* key);
    void* (*newEvent)(int type);
    void (*freeEvent)(void* event);
    void (*emit)(void* instance, const char* signal, ...);

    static const ManagerWait& calls()
    {
        static const ManagerWait calls = [] {
            ManagerWait w{};
            lookUp(w.addTimeout, "g_timeout_add");
            lookUp(w.removeSource, "g_source_remove");
            lookUp(w.defaultDisplay, "gdk_display_get_default");
            lookUp(w.objectData, "g_object_get_data");
            lookUp(w.newEvent, "gdk_event_new");
            lookUp(w.freeEvent, "gdk_event_free");
            lookUp(w.emit, "g_signal_emit_by_name");
            return w;
        }();
        return calls;
    }
    bool ok() const
    {
        return gtk().ok() && addTimeout && removeSource && defaultDisplay && objectData && newEvent && freeEvent &&
               emit;
    }

    static int giveUp(void* fired)
    {
        *static_cast<bool*>(fired) = true;
        const ManagerWait& w = calls();
        void* display = w.defaultDisplay();
        void* widget = display ? w.objectData(display, "gtk-clipboard-widget") : nullptr;
        if (widget) {
            auto* event = static_cast<SelectionEvent*>(w.newEvent(19)); // GDK_SELECTION_NOTIFY
            event->selection = gtk().internAtom("CLIPBOARD_MANAGER", 0);
            int handled = 0;
            w.emit(widget, "selection-notify-event", event, &handled);
            w.freeEvent(event);
        }
        return 0; // once
    }
};

// Hands the clipboard to the clipboard manager, where one runs, waiting a
// second at most for it.
void flushWithinASecond()
{
    const ManagerWait& w = ManagerWait::calls();
    if (!w.ok()) {
        wxTheClipboard->Flush();
        return;
    }
    bool fired = false;
    const unsigned timeout = w.addTimeout(1000, &ManagerWait::giveUp, &fired);
    wxTheClipboard->Flush();
    if (!fired)
        w.removeSource(timeout);
}

// What this program offers on a display other than X11's, where the
// toolkit's clipboard announces its types one at a time and the compositor
// keeps only the first announcement: GTK's own clipboard offers every type
// in one go. Lives until GTK lets it go, when the clipboard changes hands.
struct Offered {
    ClipboardOffer offer;

    enum Info : unsigned { contacts, cards, text };
    struct TargetEntry { // the layout of GtkTargetEntry
        const char* target;
        unsigned flags;
        unsigned info;
    };
    using GetFunc = void (*)(void* clipboard, void* selection, unsigned info, void* data);
    using ClearFunc = void (*)(void* clipboard, void* data);

    struct Calls {
        int (*setWithData)(void* clipboard, const TargetEntry* targets, unsigned count, GetFunc get, ClearFunc clear,
                           void* data);
        void (*setData)(void* selection, Atom type, int format, const unsigned char* bytes, int length);
        Atom (*target)(const void* selection);
        bool ok() const { return gtk().ok() && setWithData && setData && target; }
    };
    static const Calls& calls()
    {
        static const Calls calls = [] {
            Calls c{};
            lookUp(c.setWithData, "gtk_clipboard_set_with_data");
            lookUp(c.setData, "gtk_selection_data_set");
            lookUp(c.target, "gtk_selection_data_get_target");
            return c;
        }();
        return calls;
    }

    // The offer on the clipboard now; nullptr once another program took it.
    static Offered*& current()
    {
        static Offered* offered = nullptr;
        return offered;
    }

    static void give(void*, void* selection, unsigned info, void* data)
    {
        const ClipboardOffer& offer = static_cast<Offered*>(data)->offer;
        // Copies of the program expect the payload with its NUL.
        const std::string& bytes = info == contacts ? offer.payload : info == cards ? offer.vcard : offer.text;
        const size_t length = bytes.size() + (info == contacts ? 1 : 0);
        calls().setData(selection, calls().target(selection), 8, reinterpret_cast<const unsigned char*>(bytes.c_str()),
                        static_cast<int>(length));
    }
    static void clear(void*, void* data)
    {
        auto* offered = static_cast<Offered*>(data);
        if (current() == offered)
            current() = nullptr;
        delete offered;
    }

    static bool put(const ClipboardOffer& offer)
    {
        std::vector<TargetEntry> targets{{"dorvane", 0, contacts}};
        if (!offer.vcard.empty())
            targets.push_back({vcardType, 0, cards});
        if (!offer.text.empty())
            for (const char* type : textTypes)
                targets.push_back({type, 0, text});
        auto* offered = new Offered{offer};
        if (!calls().setWithData(gtk().clipboardGet(clipboardAtom()), targets.data(),
                                 static_cast<unsigned>(targets.size()), &give, &clear, offered)) {
            delete offered;
            return false;
        }
        current() = offered;
        return true;
    }
};

// Through the toolkit: on X11 it serves each type on request.
bool putThroughToolkit(const ClipboardOffer& offer)
{
    wxClipboardLocker open;
    if (!open)
        return false;
    auto* all = new wxDataObjectComposite;
    auto* contacts = new wxCustomDataObject(session()->clipFormat);
    // The payload goes with its NUL, as copies of the program expect.
    contacts->SetData(offer.payload.size() + 1, offer.payload.c_str());
    all->Add(contacts, true);
    if (!offer.vcard.empty()) {
        auto* cards = new wxCustomDataObject(vcardFormat());
        cards->SetData(offer.vcard.size(), offer.vcard.data());
        all->Add(cards);
    }
    if (!offer.text.empty()) {
        // UTF8_STRING and its kin come with the toolkit's text; the
        // desktop's names of plain text are added to them.
        all->Add(new wxTextDataObject(wxString::FromUTF8(offer.text.data(), offer.text.size())));
        for (const char* type : textTypes) {
            auto* text = new wxCustomDataObject(wxDataFormat(type));
            text->SetData(offer.text.size(), offer.text.data());
            all->Add(text);
        }
    }
    return wxTheClipboard->SetData(all);
}

// What the clipboard offers as `type`, waiting as takeContactsFromClipboard says.
ClipboardRead take(const char* type, const wxDataFormat& format, std::string& payload)
{
    if (!gtk().ok())
        return takeWaiting(format, payload);
    offerWatch();
    auto* request = new Request;
    gtk().requestContents(gtk().clipboardGet(clipboardAtom()), gtk().internAtom(type, 0), &Request::received, request);
    // Only the clipboard's own events run meanwhile, as while the toolkit
    // waits for the clipboard: the user's clicks and keys wait their turn.
    wxEventLoopGuarantor loopForWaiting;
    const wxLongLong start = wxGetLocalTimeMillis();
    // The parts of a transfer are X11's events; elsewhere the whole
    // transfer must come within the wait (100,000 contacts take a fraction
    // of it).
    const bool x11 = onX11Display();
    Transfer transfer{start, x11 && gtk().xAtom ? gtk().xAtom("GDK_SELECTION") : 0};
    if (x11)
        gtk().addFilter(nullptr, &Transfer::note, &transfer);
    for (wxLongLong now = start;
         !request->done && now - transfer.lastPart < pasteWaitMs && now - start < pasteTransferMs;
         now = wxGetLocalTimeMillis()) {
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_CLIPBOARD);
        if (!request->done)
            wxMilliSleep(2);
    }
    if (x11)
        gtk().removeFilter(nullptr, &Transfer::note, &transfer);
    if (!request->done) {
        request->abandoned = true;
        return ClipboardRead::NoAnswer;
    }
    const bool got = request->got;
    payload = std::move(request->payload);
    delete request;
    return got ? ClipboardRead::Contacts : ClipboardRead::NoContacts;
}

} // namespace

bool clipboardHasContacts()
{
    if (!gtk().ok())
        return wxTheClipboard->IsSupported(session()->clipFormat);
    OfferWatch& watch = offerWatch();
    if (!onX11Display() && Offered::current())
        return true;
    // Our own clipboard answers at once.
    if (ownClipboard())
        return wxTheClipboard->IsSupported(session()->clipFormat);
    return watch.offered;
}

bool clipboardOffersOnlyCards()
{
    if (!gtk().ok() || ownClipboard() || (!onX11Display() && Offered::current()))
        return false;
    const OfferWatch& watch = offerWatch();
    return watch.cards && !watch.contacts;
}

bool putOnClipboard(const ClipboardOffer& offer)
{
    const bool ours = !onX11Display() && Offered::calls().ok() ? Offered::put(offer) : putThroughToolkit(offer);
    ownsContacts = ours;
    return ours;
}

bool putContactsOnClipboard(const std::string& payload) { return putOnClipboard({payload, {}, {}}); }

ClipboardRead takeContactsFromClipboard(std::string& payload) { return take("dorvane", session()->clipFormat, payload); }

ClipboardRead takeCardsFromClipboard(std::string& cards) { return take(vcardType, vcardFormat(), cards); }

void keepClipboardAfterExit()
{
    // On this desktop the clipboard's data lives in the program that put it
    // there; a clipboard manager, where one runs, takes a copy now. Once
    // another program has taken the clipboard there is nothing of ours to
    // keep, and that program is not asked anything. Clipboard managers are
    // X11's.
    if (ownsContacts && onX11Display() && (!gtk().ok() || ownClipboard()) &&
        wxTheClipboard->IsSupported(session()->clipFormat))
        flushWithinASecond();
    ownsContacts = false;
}

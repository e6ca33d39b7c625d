// The toolkit's text clipboard. Inside it is EUC-JP text shared by every
// widget; towards other X clients it is the CLIPBOARD selection in UTF-8,
// served from a connection of its own so the window layer stays untouched.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "widgets/widgettypes.h"

namespace {

// Keeps one string for the toolkit's widgets and trades it with other X clients. Setting text
// stores it and then claims the selection; getting text asks a foreign owner first and falls back
// to the stored string. Requests from other clients arrive as events and are answered when
// ClipboardService or a waiting fetch drains the queue, so the service has to run regularly for
// pasting elsewhere to work. Without a connection the stored string alone serves.
struct ClipboardX {
    Display *dpy = nullptr;
    Window win = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, text = 0, property = 0;
    int owner = 0;
};

std::string g_text;
ClipboardX g_x;
bool g_tried = false;

// Opens the connection on first need. g_tried is set only once a display is in use, so calls made
// before that do not spend the single attempt; a failed open is not repeated until
// ClipboardShutdown. Callers treat null as "use g_text only".
ClipboardX *connection()
{
    if (g_x.dpy) return &g_x;
    if (g_tried || !ZorGetDisplay()) return nullptr; // no X in use: the clipboard stays internal
    g_tried = true;
    g_x.dpy = XOpenDisplay(nullptr);
    if (!g_x.dpy) return nullptr;
    g_x.win = XCreateSimpleWindow(g_x.dpy, DefaultRootWindow(g_x.dpy), 0, 0, 1, 1, 0, 0, 0);
    g_x.clipboard = XInternAtom(g_x.dpy, "CLIPBOARD", False);
    g_x.utf8 = XInternAtom(g_x.dpy, "UTF8_STRING", False);
    g_x.targets = XInternAtom(g_x.dpy, "TARGETS", False);
    g_x.text = XInternAtom(g_x.dpy, "TEXT", False);
    g_x.property = XInternAtom(g_x.dpy, "KV_CLIPBOARD", False);
    return &g_x;
}

// Replies to every request, also one it cannot serve: ev.property stays None as the refusal and is
// changed only after the data has been stored on the requestor's window. The notify goes last
// because the requestor reads the property when it arrives.
void answer(ClipboardX *c, XSelectionRequestEvent *rq)
{
    XSelectionEvent ev = {};
    ev.type = SelectionNotify;
    ev.display = rq->display;
    ev.requestor = rq->requestor;
    ev.selection = rq->selection;
    ev.target = rq->target;
    ev.time = rq->time;
    ev.property = None;
    // Old clients leave the property out; the target's name is used then.
    Atom prop = rq->property != None ? rq->property : rq->target;
    if (c->owner && rq->selection == c->clipboard) {
        if (rq->target == c->targets) {
            // Xlib takes format 32 data as an array of longs, which is what Atom is, so the list
            // can be passed as it stands.
            Atom list[4] = {c->targets, c->utf8, XA_STRING, c->text};
            XChangeProperty(c->dpy, rq->requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(list), 4);
            ev.property = prop;
        } else if (rq->target == c->utf8 || rq->target == XA_STRING || rq->target == c->text) {
            char *utf = ZorEucToUtf8(g_text.c_str());
            if (utf) {
                Atom type = rq->target == XA_STRING ? XA_STRING : c->utf8;
                XChangeProperty(c->dpy, rq->requestor, prop, type, 8, PropModeReplace,
                                reinterpret_cast<unsigned char *>(utf), static_cast<int>(std::strlen(utf)));
                std::free(utf);
                ev.property = prop;
            }
        }
    }
    XSendEvent(c->dpy, rq->requestor, False, 0, reinterpret_cast<XEvent *>(&ev));
}

void handle(ClipboardX *c, XEvent *ev)
{
    if (ev->type == SelectionRequest) answer(c, &ev->xselectionrequest);
    else if (ev->type == SelectionClear && ev->xselectionclear.selection == c->clipboard) c->owner = 0;
}

// Another client's CLIPBOARD text, or null. Waits a bounded time.
char *fetchForeign(ClipboardX *c)
{
    Window owner = XGetSelectionOwner(c->dpy, c->clipboard);
    if (owner == None || owner == c->win) return nullptr;
    // Removes what an earlier transfer may have left, so the read below cannot pick up old text.
    XDeleteProperty(c->dpy, c->win, c->property);
    XConvertSelection(c->dpy, c->clipboard, c->utf8, c->property, c->win, CurrentTime);
    XFlush(c->dpy);
    uint64_t end = ZorGetTimeMs() + 500;
    while (ZorGetTimeMs() < end) {
        while (XPending(c->dpy)) {
            XEvent ev;
            XNextEvent(c->dpy, &ev);
            // Requests and ownership losses share this queue; handling them here keeps other
            // clients served during the wait.
            if (ev.type != SelectionNotify) {
                handle(c, &ev);
                continue;
            }
            if (ev.xselection.property == None) return nullptr;
            Atom type;
            int format;
            unsigned long n = 0, rest = 0;
            unsigned char *data = nullptr;
            char *result = nullptr;
            // The length counts 32-bit units, so 1 << 20 reads up to 4 MiB. With format 8, n is a
            // byte count.
            if (XGetWindowProperty(c->dpy, c->win, c->property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n,
                                   &rest, &data) == Success &&
                data && format == 8) {
                std::string utf(reinterpret_cast<char *>(data), n);
                result = ZorUtf8ToEuc(utf.c_str());
            }
            if (data) XFree(data);
            return result;
        }
        pollfd p = {ConnectionNumber(c->dpy), POLLIN, 0};
        poll(&p, 1, 10);
    }
    return nullptr;
}

} // namespace

void ClipboardSetText(const char *euc_text)
{
    g_text = euc_text ? euc_text : "";
    if (ClipboardX *c = connection()) {
        XSetSelectionOwner(c->dpy, c->clipboard, c->win, CurrentTime);
        // Ownership is read back because the claim can fail or be overtaken by another client;
        // answer() refuses requests while owner is 0.
        c->owner = XGetSelectionOwner(c->dpy, c->clipboard) == c->win;
        XFlush(c->dpy);
    }
}

char *ClipboardGetText()
{
    if (ClipboardX *c = connection()) {
        if (char *foreign = fetchForeign(c)) {
            // The foreign text replaces the stored one, so it can still be pasted after its owner
            // has gone.
            g_text = foreign;
            return foreign;
        }
    }
    return g_text.empty() ? nullptr : ZorStrDup(g_text.c_str());
}

void ClipboardService()
{
    ClipboardX *c = g_x.dpy ? &g_x : nullptr;
    if (!c) return;
    // XPending flushes the output buffer when its queue is empty, so the replies are sent before
    // this loop ends without an XFlush.
    while (XPending(c->dpy)) {
        XEvent ev;
        XNextEvent(c->dpy, &ev);
        handle(c, &ev);
    }
}

void ClipboardShutdown()
{
    if (g_x.dpy) {
        XDestroyWindow(g_x.dpy, g_x.win);
        XCloseDisplay(g_x.dpy);
    }
    g_x = ClipboardX();
    g_tried = false;
    g_text.clear();
}

void FreeMenuSet();
void FreeMessageSet();

void WidgetToolkitExit()
{
    ClipboardShutdown();
    FreeMenuSet();
    FreeMessageSet();
}

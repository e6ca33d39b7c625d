// Window records, the X display, creation and the window operations.
#include "platform/x11/window.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dirtygrid.h"
#include "platform/textcode.h"
#include "platform/x11/x11_display.h"

namespace {

// Holds the init flag, which gates little: ZorCreateWindow prints a warning when it is clear and
// carries on, while ZorExit_ZorbinaxSystem warns and leaves the display alone.
struct SystemRecord {
    int initialised = 0;
};
SystemRecord g_system;
// The one connection shared by all windows: ZorX11 opens it on first use and
// ZorExit_ZorbinaxSystem closes it. Its windows map leads from X ids back to records.
ZorDisplay *g_display = nullptr;
int g_double_click_ms = 200;
// Upper bound of one idle wait inside the pump. X events end a wait at once;
// the bound only limits how late the main loop's own timers are seen.
constexpr uint64_t kIdleWaitMs = 5;
std::vector<int> g_watched; // ZorWatchFd

void warnNotInitialised() { std::printf(" !!!! Please Call  [ZorInit_ZorbinaxSystem() ] !!! \n"); }

// Replaces Xlib's default handler, which would end the process. The code is kept so that a caller
// can clear xerror, send a request, XSync and then look; ZorCreateImage finds a refused XShmAttach
// that way.
int onXError(Display *, XErrorEvent *e) {
    // Requests on windows that are gone or not yet viewable fail harmlessly.
    if (g_display) g_display->xerror = e->error_code;
    return 0;
}

// Must run before the display and the input method are opened, since Xlib's text functions follow
// the C library's locale.
void setCtypeLocale() {
    // Only the character type: numeric formats of the files must stay "C".
    const char *loc = std::setlocale(LC_CTYPE, "");
    // An environment that names no usable locale, or plain C, would leave non-ASCII text
    // unsupported, so a UTF-8 character type is tried first and "C" is the last resort.
    if (!loc || !std::strcmp(loc, "C") || !std::strcmp(loc, "POSIX")) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
    }
    // The C library may know a locale that Xlib does not; then both fall back to "C".
    if (!XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
    XSetLocaleModifiers("");
}

// Gives the window manager the same limits that ZorResizeWindow clamps to, so a user's drag and a
// program's resize stop at the same sizes. Call it again whenever min_track or max changes.
void setSizeHints(ZorWindow *win, int x, int y) {
    XSizeHints *h = XAllocSizeHints();
    h->flags = PPosition | USPosition | PMinSize | PMaxSize;
    h->x = x;
    h->y = y;
    h->min_width = win->min_track_w;
    h->min_height = win->min_track_h;
    h->max_width = win->max_w;
    h->max_height = win->max_h;
    XSetWMNormalHints(g_display->dpy, win->os_window, h);
    XFree(h);
}

// Without an X window the title just stays in win->title; ZorCreateOsWindow calls this again once
// there is one, so titles survive a restyle.
void applyTitle(ZorWindow *win) {
    if (!win->os_window) return;
    Display *dpy = g_display->dpy;
    char *utf8 = ZorEucToUtf8(win->title ? win->title : "");
    if (!utf8) return;
    // Set twice: here as UTF-8 for window managers that read _NET_WM_NAME, and below as the older
    // WM_NAME and icon name for the others.
    XChangeProperty(dpy, win->os_window, g_display->net_wm_name, g_display->utf8_string, 8, PropModeReplace,
                    reinterpret_cast<unsigned char *>(utf8), static_cast<int>(std::strlen(utf8)));
    XTextProperty tp;
    char *list[1] = {utf8};
    // A positive result counts characters that could not be converted but still yields a property
    // to use and free; negative results are errors and leave nothing to free.
    if (Xutf8TextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &tp) >= Success) {
        XSetWMName(dpy, win->os_window, &tp);
        XSetWMIconName(dpy, win->os_window, &tp);
        XFree(tp.value);
    }
    std::free(utf8);
}

// Brings the transient hint in line with win->owner. It has to run again when either window gets a
// new X id, because the property stores the owner's id, not the record.
void applyOwner(ZorWindow *win) {
    if (!win->os_window) return;
    if (win->owner && win->owner->os_window)
        XSetTransientForHint(g_display->dpy, win->os_window, win->owner->os_window);
    else
        XDeleteProperty(g_display->dpy, win->os_window, XA_WM_TRANSIENT_FOR);
}

// Derives the client size range from content and style. A 640x480 content with scrollbars may grow
// to 656x496 and shrink to 48x48; without bars the range is 1x1 to 640x480. Content size and style
// must be set first.
void setLimits(ZorWindow *win) {
    int bars = (win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0;
    win->min_track_w = win->min_track_h = bars ? 48 : 1;
    win->max_w = win->content_width + bars;
    win->max_h = win->content_height + bars;
}

void unlinkOwned(ZorWindow *owner, ZorWindow *win) {
    if (!owner) return;
    for (int i = 0; i < owner->owned_count; i++)
        if (owner->owned[i] == win) {
            // The last entry fills the gap, so removal needs no shifting but the order of owned
            // windows is not kept.
            owner->owned[i] = owner->owned[--owner->owned_count];
            return;
        }
}

void markAll(ZorWindow *win) { ZorMarkDirty(win->framebuffer, 0, 0, win->content_width, win->content_height); }

// Stops at the first row with a dirty span. A window without a grid has no dirt and so never
// shortens the idle wait.
bool hasDirt(const ZorWindow *w) {
    for (int r = 0; w->dirty_grid && r < w->dirty_grid->rows; r++)
        if (ZorDirtyRowSpans(w->dirty_grid, r, nullptr, 0)) return true;
    return false;
}

// Dispatches every queued event; mode QueuedAfterReading also reads what
// the socket holds.
int pump(ZorDisplay *d, int mode) {
    // Counts every event taken, including those the input method swallows or that match no window,
    // so the caller knows whether the pass was idle.
    int n = 0;
    while (XEventsQueued(d->dpy, mode)) {
        XEvent ev;
        XNextEvent(d->dpy, &ev);
        n++;
        // The input method sees each event first; a filtered one is part of its composition and
        // must not also arrive as a key press.
        if (XFilterEvent(&ev, None)) continue;
        // Late events of destroyed windows find no record and are dropped.
        if (ZorWindow *w = ZorFindWindow(ev.xany.window)) ZorHandleEvent(w, &ev);
    }
    return n;
}

} // namespace

// Resets the flag record and nothing else; the X connection waits until ZorX11 is first called.
int ZorInit_ZorbinaxSystem() {
    g_system = SystemRecord();
    g_system.initialised = 1;
    return 0;
}

int ZorExit_ZorbinaxSystem() {
    if (!g_system.initialised) {
        warnNotInitialised();
        return 0;
    }
    // The connection is closed only when no window is registered, because remaining records still
    // use it. The input method and font set belong to the connection and go before it.
    if (g_display && g_display->windows.empty()) {
        if (g_display->im) XCloseIM(g_display->im);
        if (g_display->im_fontset) XFreeFontSet(g_display->dpy, g_display->im_fontset);
        XCloseDisplay(g_display->dpy);
        delete g_display;
        g_display = nullptr;
    }
    g_system.initialised = 0;
    return 0;
}

// Monotonic time does not jump when the wall clock is set, so the deadlines built on it stay
// valid. 2 s and 500000000 ns give 2500000.
uint64_t ZorGetTimeUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t ZorGetTimeMs() { return ZorGetTimeUs() / 1000u; }

void ZorSetDoubleClickTime(int ms) { g_double_click_ms = ms; }
int ZorGetDoubleClickTime() { return g_double_click_ms; }

// Opens the connection on the first call and returns the same record afterwards. On failure it
// returns null and the next call tries again, but the message is printed once.
ZorDisplay *ZorX11() {
    if (g_display) return g_display;
    setCtypeLocale();
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        static int told = 0;
        if (!told++) ZorPrintErr("cannot open X display\n");
        return nullptr;
    }
    auto *d = new ZorDisplay();
    // Set before the handler is installed, so that errors during the rest of the setup are
    // recorded in xerror.
    g_display = d;
    XSetErrorHandler(onXError);
    d->dpy = dpy;
    d->screen = DefaultScreen(dpy);
    d->root = RootWindow(dpy, d->screen);
    d->visual = DefaultVisual(dpy, d->screen);
    d->depth = DefaultDepth(dpy, d->screen);
    d->wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    d->wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    d->net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    d->utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
    d->net_frame_extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    // Says only that the server has the extension. ZorCreateImage clears it when a real attach is
    // refused.
    d->shm_ok = XShmQueryExtension(dpy) ? 1 : 0;
    ZorRefreshModifiers(d);
    // Reads the colour masks of d->visual, which must be set by now.
    ZorBuildPixelLut(d);
    ZorOpenInputMethod(d);
    return d;
}

_XDisplay *ZorGetDisplay() {
    ZorDisplay *d = ZorX11();
    return d ? d->dpy : nullptr;
}

// Null is a normal answer: events can still be queued for a window whose entry ZorDestroyOsWindow
// has erased.
ZorWindow *ZorFindWindow(Window w) {
    if (!g_display) return nullptr;
    auto it = g_display->windows.find(w);
    return it == g_display->windows.end() ? nullptr : it->second;
}

// Builds the X side of a record: window, hints, title, owner, image and input context. The display
// must be open and setLimits done, since max_w and max_h size both the hints and the image. Used
// for new windows and for restyled ones, which keep their framebuffer.
int ZorCreateOsWindow(ZorWindow *win, int x, int y, int client_w, int client_h) {
    ZorDisplay *d = g_display;
    int kind = static_cast<int>(win->style & 0xFFFF);
    XSetWindowAttributes a = {};
    a.background_pixmap = None; // the framebuffer paints every pixel
    // On a resize the server keeps the old pixels at the top left, where the view also starts.
    a.bit_gravity = NorthWestGravity;
    // Popups bypass the window manager, so they get no frame and stay where they are placed.
    a.override_redirect = kind == ZOR_KIND_POPUP ? True : False;
    a.colormap = DefaultColormap(d->dpy, d->screen);
    win->os = new ZorOsWindow();
    win->os->event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask |
                          FocusChangeMask;
    a.event_mask = static_cast<long>(win->os->event_mask);
    // X rejects a zero size, and its sizes are 16-bit.
    client_w = std::clamp(client_w, 1, 32767);
    client_h = std::clamp(client_h, 1, 32767);
    Window w = XCreateWindow(d->dpy, d->root, x, y, client_w, client_h, 0, d->depth, InputOutput, d->visual,
                             CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWColormap | CWEventMask, &a);
    if (!w) {
        delete win->os;
        win->os = nullptr;
        return -1;
    }
    win->os_window = w;
    win->os->client_w = client_w;
    win->os->client_h = client_h;
    // Registered so that pump can route events of this id to the record.
    d->windows[w] = win;
    XSetWMProtocols(d->dpy, w, &d->wm_delete, 1);
    XClassHint cls;
    cls.res_name = const_cast<char *>("kestravox");
    cls.res_class = const_cast<char *>("ZorbinaxWindow");
    XSetClassHint(d->dpy, w, &cls);
    XWMHints wm = {};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(d->dpy, w, &wm);
    setSizeHints(win, x, y);
    applyTitle(win);
    applyOwner(win);
    win->os->gc = XCreateGC(d->dpy, w, 0, nullptr);
    // The image covers the largest client size, so later resizes need no new image.
    ZorCreateImage(win);
    ZorCreateInputContext(win);
    win->geometry_fresh = 0;
    // Makes the next ZorPresent clamp the origin and redraw the bars for the new client size.
    win->view_changed = 1;
    return 0;
}

// Drops the X side but keeps the record, framebuffer and title, so ZorRestyleWindow can build a
// new window on them. Calling it without an X side does nothing.
void ZorDestroyOsWindow(ZorWindow *win) {
    if (!win->os) return;
    Display *dpy = g_display->dpy;
    if (win->os->ic) XDestroyIC(win->os->ic);
    ZorFreeImage(win);
    if (win->os->gc) XFreeGC(dpy, win->os->gc);
    // Erased before the window goes, so late events find no record.
    g_display->windows.erase(win->os_window);
    XDestroyWindow(dpy, win->os_window);
    XFlush(dpy);
    delete win->os;
    win->os = nullptr;
    win->os_window = 0;
    win->mapped = 0;
    win->has_focus = 0;
    win->mouse_inside = 0;
}

int ZorScreenWidth() {
    ZorDisplay *d = ZorX11();
    return d ? DisplayWidth(d->dpy, d->screen) : 0;
}

int ZorScreenHeight() {
    ZorDisplay *d = ZorX11();
    return d ? DisplayHeight(d->dpy, d->screen) : 0;
}

// Returns a complete but unmapped window; ZorShowWindow puts it on screen. Null means no display,
// a size below 1, or a failed allocation or X window.
ZorWindow *ZorCreateWindow(int width, int height, uint32_t style) {
    if (!g_system.initialised) warnNotInitialised();
    ZorDisplay *d = ZorX11();
    if (!d || width <= 0 || height <= 0) return nullptr;
    auto *win = new ZorWindow();
    win->style = style;
    win->bits_per_pixel = 16;
    win->screen_width = DisplayWidth(d->dpy, d->screen);
    win->screen_height = DisplayHeight(d->dpy, d->screen);
    int bars = (style & ZOR_STYLE_SCROLLBARS) ? 16 : 0;
    // The allocation includes room for the bars, while width and height below are set back to the
    // content. 640x480 with bars allocates 656x496 but reports 640x480.
    win->framebuffer = ZorAllocDrawset(win, 1, width + bars, height + bars);
    if (!win->framebuffer) {
        delete win;
        return nullptr;
    }
    win->framebuffer->width = width;
    win->framebuffer->height = height;
    // One tile more than the whole ones covers a partial tile at the edge: width 650 gives 41
    // columns, or 656 pixels.
    win->dirty_grid = ZorCreateDirtyGrid(width / 16 + 1, height / 16 + 1);
    win->framebuffer->dirty = win->dirty_grid;
    win->framebuffer->dirty_tracking = 1;
    win->bar_colour = ZorRgb(win->framebuffer, 0.66, 0.66, 0.66);
    win->frame_dark = ZorRgb(win->framebuffer, 0, 0, 0);
    win->frame_light = ZorRgb(win->framebuffer, 1, 1, 1);
    if (bars) {
        win->bar_v = ZorAllocDrawset(win, 0, 16, win->framebuffer->alloc_h);
        win->bar_h = ZorAllocDrawset(win, 0, win->framebuffer->alloc_w, 16);
    }
    win->content_width = width;
    win->content_height = height;
    setLimits(win);
    win->next_present_ms = 0;
    if (ZorCreateOsWindow(win, 0, 0, win->max_w, win->max_h) != 0) {
        // Works on a half-built record too, as the X teardown returns at once when win->os is
        // null.
        ZorDeleteWindow(win);
        return nullptr;
    }
    ZorRefreshGeometry(win);
    ZorPresentWindow(win);
    pump(d, QueuedAfterFlush);
    return win;
}

// Owned windows are not deleted with their owner; they live on without one.
void ZorDeleteWindow(ZorWindow *win) {
    if (!win) return;
    if (win->owned_count > 0) {
        std::printf("WARN!! SOS_WindowDestroy Have childs!\n");
        // Owned windows must not keep pointing at a freed record.
        for (int i = 0; i < win->owned_count; i++) {
            win->owned[i]->owner = nullptr;
            applyOwner(win->owned[i]);
        }
    }
    // Otherwise the owner's list would keep a pointer to the freed record.
    unlinkOwned(win->owner, win);
    ZorDestroyOsWindow(win);
    ZorFreeDrawset(win->framebuffer);
    ZorFreeDrawset(win->bar_v);
    ZorFreeDrawset(win->bar_h);
    ZorFreeDirtyGrid(win->dirty_grid);
    std::free(win->title);
    std::free(win->owned);
    delete win;
}

ZorDrawset *ZorGetWindowDrawset(ZorWindow *win) { return win ? win->framebuffer : nullptr; }
unsigned long ZorGetOsWindow(ZorWindow *win) { return win ? win->os_window : 0; }

void ZorPresentWindow(ZorWindow *win) {
    if (win && win->os) ZorPresent(win);
}

// One step of the main loop: presents if due, handles events, sleeps briefly when idle, and
// returns this window's close request. Events of all windows are dispatched here, but only win is
// presented.
int ZorUpdateWindow(ZorWindow *win) {
    if (!win || !win->os || !g_display) return 0;
    ZorDisplay *d = g_display;
    uint64_t now = ZorGetTimeMs();
    if (now >= win->next_present_ms) {
        ZorPresent(win);
        // Limits presenting to once per 40 ms: after one at 1000, calls up to 1039 skip it and
        // 1040 presents again. Pointer and key state are marked stale at the same pace.
        win->next_present_ms = now + 40;
        win->pointer_fresh = 0;
        win->key_map_fresh = 0;
    }
    if (win->bar_grab) ZorBarStep(win);
    // Events Xlib already holds are handled without touching the socket;
    // then one poll both waits (when idle) and tells whether to read.
    int handled = pump(d, QueuedAlready);
    int wait = 0;
    if (!handled) {
        // Sleep until an event comes or something of any window falls due,
        // but never long.
        now = ZorGetTimeMs();
        // The earliest deadline wins. At 1000 the bound gives 1005; a dirty window due at 1002
        // cuts the wait to 2 ms, and one already overdue cuts it to 0.
        uint64_t due = now + kIdleWaitMs;
        for (const auto &entry : d->windows) {
            const ZorWindow *w = entry.second;
            // While a bar is held, press_time serves as its next due time.
            if (w->bar_grab) due = std::min(due, w->press_time);
            if (hasDirt(w)) due = std::min(due, w->next_present_ms);
        }
        // The times are unsigned, so a deadline in the past must be caught before subtracting or
        // the wait would wrap to a huge number.
        wait = due > now ? static_cast<int>(due - now) : 0;
    }
    // Handlers may have queued requests (every other request is flushed
    // where it is made); an idle pass has nothing to send, and XFlush would
    // read the socket too.
    if (handled) XFlush(d->dpy);
    // Input on a watched descriptor ends the wait too; its owner reads it.
    static std::vector<pollfd> fds;
    // Slot 0 is the X socket and the watched descriptors follow. The vector is static to reuse its
    // storage between calls.
    fds.resize(1 + g_watched.size());
    fds[0] = {ConnectionNumber(d->dpy), POLLIN, 0};
    for (size_t i = 0; i < g_watched.size(); i++) fds[i + 1] = {g_watched[i], POLLIN, 0};
    if (poll(fds.data(), fds.size(), wait) > 0 && (fds[0].revents & POLLIN)) pump(d, QueuedAfterReading);
    // Read after pumping, so a close that arrived in this very call is reported now, and cleared
    // so that it is reported once.
    int r = win->close_requested;
    win->close_requested = 0;
    return r;
}

// Adding a descriptor twice makes two entries, and ZorUnwatchFd removes one per call. Negative
// values are ignored.
void ZorWatchFd(int fd) {
    if (fd >= 0) g_watched.push_back(fd);
}

void ZorUnwatchFd(int fd) {
    auto at = std::find(g_watched.begin(), g_watched.end(), fd);
    if (at != g_watched.end()) g_watched.erase(at);
}

void ZorShowWindow(ZorWindow *win) {
    if (!win || !win->os) return;
    XMapRaised(g_display->dpy, win->os_window);
    win->mapped = 1;
    XFlush(g_display->dpy);
}

void ZorHideWindow(ZorWindow *win) {
    if (!win || !win->os) return;
    // Withdrawing, unlike a bare unmap, also tells the window manager to let go of the window.
    XWithdrawWindow(g_display->dpy, win->os_window, g_display->screen);
    win->mapped = 0;
    XFlush(g_display->dpy);
}

void ZorRaiseWindow(ZorWindow *win) {
    if (!win || !win->os) return;
    XRaiseWindow(g_display->dpy, win->os_window);
    XFlush(g_display->dpy);
}

void ZorFocusWindow(ZorWindow *win) {
    if (!win || !win->os) return;
    // Setting the focus to a window that is not viewable is an X error, and mapping takes effect
    // later than the request.
    if (!win->os->viewable) {
        win->os->pending_focus = 1; // focus needs a viewable window; done on MapNotify
        return;
    }
    XSetInputFocus(g_display->dpy, win->os_window, RevertToParent, CurrentTime);
    XFlush(g_display->dpy);
}

void ZorSetWindowTitle(ZorWindow *win, const char *euc_text) {
    if (!win) return;
    // Copied before the old title is freed, so a caller may pass win->title itself.
    char *copy = ZorStrDup(euc_text ? euc_text : "");
    std::free(win->title);
    win->title = copy;
    applyTitle(win);
    if (g_display) XFlush(g_display->dpy);
}

void ZorSetMinimumSize(ZorWindow *win, int w, int h) {
    if (!win || !win->os) return;
    // Kept within 1 and the maximum, so the range never inverts: with max_w 656 a request for 1000
    // becomes 656. Set before the resize below, which clamps to it.
    win->min_track_w = std::clamp(w, 1, std::max(1, win->max_w));
    win->min_track_h = std::clamp(h, 1, std::max(1, win->max_h));
    setSizeHints(win, win->x, win->y);
    if (win->os->client_w < win->min_track_w || win->os->client_h < win->min_track_h)
        ZorResizeWindow(win, std::max(win->os->client_w, win->min_track_w), std::max(win->os->client_h, win->min_track_h));
    XFlush(g_display->dpy);
}

void ZorResizeWindow(ZorWindow *win, int w, int h) {
    if (!win || !win->os) return;
    // The size limits refuse a client larger than the content.
    w = std::clamp(w, win->min_track_w, std::max(win->min_track_w, win->max_w));
    // With limits 48 and 496, a height of 20 becomes 48 and 900 becomes 496.
    h = std::clamp(h, win->min_track_h, std::max(win->min_track_h, win->max_h));
    XResizeWindow(g_display->dpy, win->os_window, w, h);
    // The new size is recorded at once rather than when the server confirms it, so the next
    // present already uses it. Everything is marked dirty because a larger view uncovers content
    // that was not drawn there.
    if (w != win->os->client_w || h != win->os->client_h) {
        win->os->client_w = w;
        win->os->client_h = h;
        win->view_changed = 1;
        markAll(win);
    }
    win->geometry_fresh = 0;
    XFlush(g_display->dpy);
}

void ZorMoveWindow(ZorWindow *win, int x, int y) {
    if (!win || !win->os) return;
    XMoveWindow(g_display->dpy, win->os_window, x, y);
    win->x = x;
    win->y = y;
    win->geometry_fresh = 0;
    XFlush(g_display->dpy);
}

// A null owner detaches the window, and owning itself is refused. Unlinking first means that
// setting the same owner again leaves one entry, not two.
void ZorSetOwner(ZorWindow *win, ZorWindow *owner) {
    if (!win || owner == win) return;
    unlinkOwned(win->owner, win);
    win->owner = owner;
    if (owner) {
        if (owner->owned_count == owner->owned_cap) {
            // Capacity starts at 4 and doubles: 4, 8, 16.
            owner->owned_cap = owner->owned_cap ? owner->owned_cap * 2 : 4;
            owner->owned = static_cast<ZorWindow **>(
                std::realloc(owner->owned, sizeof(ZorWindow *) * static_cast<size_t>(owner->owned_cap)));
        }
        owner->owned[owner->owned_count++] = win;
    }
    // WM_TRANSIENT_FOR can change at any time: no re-creation needed.
    applyOwner(win);
    if (g_display) XFlush(g_display->dpy);
}

// Replaces the X window to apply a new kind or scrollbar setting, keeping content, position and,
// within the new limits, view size. It ends by mapping the window, even if it was hidden before.
void ZorRestyleWindow(ZorWindow *win, uint32_t style) {
    if (!win || !win->os) return;
    // Position and view size must be read while the old window still exists.
    ZorRefreshGeometry(win);
    int ox = win->geometry.outer_x, oy = win->geometry.outer_y;
    int vw = win->geometry.view_w, vh = win->geometry.view_h;
    ZorHideWindow(win);
    ZorDestroyOsWindow(win);
    ZorClearInputState(win);
    win->style = style;
    setLimits(win);
    if (style & ZOR_STYLE_SCROLLBARS) {
        // Made on first need and kept if the bars are switched off later. Content plus 16 is the
        // same length ZorCreateWindow uses.
        if (!win->bar_v) win->bar_v = ZorAllocDrawset(win, 0, 16, win->content_height + 16);
        if (!win->bar_h) win->bar_h = ZorAllocDrawset(win, 0, win->content_width + 16, 16);
    } else {
        // There are no bars left to scroll back with, so the view returns to the top left.
        win->origin_x = win->origin_y = 0;
    }
    win->bar_grab = 0;
    win->arrows_pressed = 0;
    win->x = ox;
    win->y = oy;
    int cw = std::clamp(vw, win->min_track_w, win->max_w);
    int ch = std::clamp(vh, win->min_track_h, win->max_h);
    // On failure the record stays without an X window, and operations that test win->os then do
    // nothing.
    if (ZorCreateOsWindow(win, ox, oy, cw, ch) != 0) return;
    // Owned windows name the X window, which is new.
    for (int i = 0; i < win->owned_count; i++) applyOwner(win->owned[i]);
    markAll(win);
    ZorShowWindow(win);
}

// Fills all 11 entries after refreshing the geometry; with a null window the array is left
// untouched.
void ZorGetWindowInfo(ZorWindow *win, int32_t info[11]) {
    if (!win) return;
    ZorRefreshGeometry(win);
    info[0] = info[1] = 0;
    info[2] = win->geometry.view_w;
    info[3] = win->geometry.view_h;
    info[4] = win->origin_x;
    info[5] = win->origin_y;
    info[6] = win->content_width;
    info[7] = win->content_height;
    info[8] = win->screen_width;
    info[9] = win->screen_height;
    info[10] = win->has_focus ? 1 : 0;
}

void ZorSetMousePosition(ZorWindow *win, int x, int y) {
    if (!win || !win->os) return;
    // With no source window the pointer moves wherever it is now; x and y are client coordinates
    // of win.
    XWarpPointer(g_display->dpy, None, win->os_window, 0, 0, 0, 0, x, y);
    // The pointer has just moved, so the stored position no longer holds.
    win->pointer_fresh = 0;
    g_display->mouse_serial++;
    XFlush(g_display->dpy);
}

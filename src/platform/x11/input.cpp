// Input: X events into press/release records, snapshots, key events and the
// key map; committed input-method text through XIM.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/textcode.h"
#include "platform/x11/x11_display.h"

namespace {

// Leaves out a 16-pixel strip for the vertical bar: a client 640 wide gives 624 with scrollbars
// and 640 without. It works from os->client_w, so it does not depend on geometry_fresh.
int viewW(const ZorWindow *win) {
    return win->os->client_w - ((win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0);
}
int viewH(const ZorWindow *win) {
    return win->os->client_h - ((win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0);
}
// Client coordinates, upper edges excluded: a view 624 wide takes x from 0 to 623. Points on the
// scroll bars fall outside.
bool inView(const ZorWindow *win, int x, int y) { return x >= 0 && y >= 0 && x < viewW(win) && y < viewH(win); }

// Appends to a ring: key_head is the oldest event and the free slot follows from key_count. With
// the head in the last slot and one event waiting, the new one lands in slot 0. A full queue keeps
// the old events and loses the new one.
void queueKey(ZorWindow *win, uint32_t kind, uint32_t code, uint32_t character) {
    if (win->key_count >= ZOR_KEY_QUEUE_SIZE) return; // full: dropped
    int at = (win->key_head + win->key_count) % ZOR_KEY_QUEUE_SIZE;
    win->key_queue[at] = ZorKeyEvent{kind, code, character};
    win->key_count++;
}

// b counts from 0 (X button minus 1). A first_press_ms of 0 means no click is under way;
// ZorPollInput sets it back to 0 when it reports the click's outcome. With an interval of 500 ms,
// presses at 1000 and 1300 make a double click, and x and y stay those of the first press.
void recordPress(ZorWindow *win, int b, int x, int y) {
    if (!inView(win, x, y)) return;
    ZorButtonRecord &r = win->buttons[b];
    uint64_t now = ZorGetTimeMs();
    if (!r.first_press_ms) {
        r.first_press_ms = now;
        r.x = x;
        r.y = y;
        r.is_double = 0;
    } else if (!r.is_double && now - r.first_press_ms <= static_cast<uint64_t>(ZorGetDoubleClickTime())) {
        r.is_double = 1;
    }
    // Counts presses that leave the click state alone too, such as a third quick press or one
    // after the interval but before the next poll.
    r.presses++;
}

void recordRelease(ZorWindow *win, int b, int x, int y) {
    // The first three buttons report a release anywhere, so a drag that ends outside the view
    // still ends. Buttons 3 and 4 here are X's 4 and 5, the wheel, and count only over the view.
    if (b >= 3 && !inView(win, x, y)) return;
    win->buttons[b].releases++;
}

// Keysym of a key that gives no character -> code of a kind-1 event.
uint32_t specialCode(KeySym ks) {
    // Codes are X keysyms, with variants folded together: keypad arrows become the plain arrows,
    // and left and right Shift give one code. Delete does not get here, as keyPress takes it
    // first.
    if (ks >= XK_F1 && ks <= XK_F24) return static_cast<uint32_t>(ks);
    switch (ks) {
    case XK_Home: case XK_Left: case XK_Up: case XK_Right: case XK_Down:
    case XK_Prior: case XK_Next: case XK_End: case XK_Insert: case XK_Print:
    case XK_Pause: case XK_Scroll_Lock: case XK_Num_Lock: case XK_Henkan_Mode:
    case XK_Muhenkan: case XK_Hiragana_Katakana:
        return static_cast<uint32_t>(ks);
    case XK_KP_Home: return XK_Home;
    case XK_KP_Left: return XK_Left;
    case XK_KP_Up: return XK_Up;
    case XK_KP_Right: return XK_Right;
    case XK_KP_Down: return XK_Down;
    case XK_KP_Prior: return XK_Prior;
    case XK_KP_Next: return XK_Next;
    case XK_KP_End: return XK_End;
    case XK_KP_Insert: return XK_Insert;
    case XK_Shift_L: case XK_Shift_R: return XK_Shift_L;
    case XK_Control_L: case XK_Control_R: return XK_Control_L;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return XK_Alt_L;
    case XK_Hiragana: case XK_Katakana: return XK_Hiragana_Katakana;
    case XK_Caps_Lock: case XK_Eisu_toggle: return XK_Caps_Lock;
    // Every key not listed above shares this code, so the reader of the queue cannot tell those
    // keys apart.
    default: return 0xFF2A;
    }
}

// Latin-1 bytes of XLookupString as UTF-8.
void latin1ToUtf8(const char *in, int len, char *out, size_t cap) {
    size_t o = 0;
    // Each turn may write two bytes and the terminator must still fit, hence the margin of 3. Text
    // that does not fit is cut between characters, never inside one.
    for (int i = 0; i < len && o + 3 < cap; i++) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out[o++] = static_cast<char>(c);
        } else {
            // A byte from 0x80 up always takes two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out[o++] = static_cast<char>(0xC0 | (c >> 6));
            out[o++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[o] = 0;
}

// Both lookups below leave the same four results for the branches after them: UTF-8 in text, its
// length, the keysym and a status. Which branch queues the event then depends only on those and
// the keycode.
void keyPress(ZorWindow *win, XKeyEvent *ke) {
    char small[64];
    char *text = small;
    KeySym ks = NoSymbol;
    Status st = XLookupNone;
    int len;
    if (win->os->ic) {
        len = Xutf8LookupString(win->os->ic, ke, text, sizeof small - 1, &ks, &st);
        // On overflow nothing was stored and len is the size needed, so the same event is looked
        // up again in a buffer of that size plus the terminator.
        if (st == XBufferOverflow) {
            text = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
            len = Xutf8LookupString(win->os->ic, ke, text, len, &ks, &st);
        }
        // With any other status the buffer holds no text, whatever len says. A lookup that gives
        // only characters leaves ks at NoSymbol from its initialisation.
        if (st != XLookupChars && st != XLookupBoth) len = 0;
        text[std::max(len, 0)] = 0;
    } else {
        char latin[32];
        len = XLookupString(ke, latin, sizeof latin - 1, &ks, nullptr);
        // Without a context there is no status, so one is made up to let the branches below treat
        // both paths alike.
        st = len > 0 ? XLookupBoth : XLookupKeySym;
        latin1ToUtf8(latin, len, small, sizeof small);
        len = static_cast<int>(std::strlen(small));
    }
    // Must come before the text branch: Delete may also yield the character 127, which would then
    // be queued with code 127 instead of 0xFFFF.
    if (ks == XK_Delete || ks == XK_KP_Delete) {
        queueKey(win, ZOR_KEY_CHAR, 0xFFFF, 127);
    } else if (len > 0) {
        unsigned char c = static_cast<unsigned char>(text[0]);
        // One ASCII character from a real key becomes a key event; text committed by an input
        // method arrives with keycode 0 and goes to ZorQueueImeText. Control characters get 0xFF00
        // added to their code, which matches the keysym for keys like Return: 13 gives code 0xFF0D
        // and character 13.
        if (st == XLookupBoth && len == 1 && c < 0x80 && ke->keycode)
            queueKey(win, ZOR_KEY_CHAR, c < 32 ? 0xFF00u + c : c, c);
        else
            ZorQueueImeText(win, text); // committed or non-ASCII text
    } else if (ks == XK_ISO_Left_Tab) {
        queueKey(win, ZOR_KEY_CHAR, 0xFF09, 9); // Shift+Tab still types a Tab
    } else if (ks != NoSymbol && (st == XLookupKeySym || st == XLookupBoth)) {
        // The keysym is meaningful only with these two statuses.
        queueKey(win, ZOR_KEY_SPECIAL, specialCode(ks), 0);
    }
    if (text != small) std::free(text);
}

// Xlib calls this when an input method server appears. It tears down the local method and its
// contexts, opens the server's method and gives each window a new context.
void imInstantiated(Display *dpy, XPointer, XPointer) {
    ZorDisplay *d = ZorX11();
    // Unregistered before the reopening below, because ZorOpenInputMethod registers this callback
    // again when the server still cannot be opened; unregistering afterwards would remove that
    // registration.
    XUnregisterIMInstantiateCallback(dpy, nullptr, nullptr, nullptr, imInstantiated, nullptr);
    // The stand-in local method and its contexts give way to the server.
    for (auto &entry : d->windows)
        if (entry.second->os && entry.second->os->ic) {
            XDestroyIC(entry.second->os->ic);
            // ZorCreateInputContext skips a window that still has a context, so the pointer must
            // be cleared for the new one to be made. The contexts also have to go before XCloseIM
            // closes the method they belong to.
            entry.second->os->ic = nullptr;
        }
    if (d->im) XCloseIM(d->im);
    d->im = nullptr;
    d->im_local = 0;
    // Replaces the modifiers that ZorOpenInputMethod set to choose the local method; with those
    // still in force, the next XOpenIM would choose it again.
    XSetLocaleModifiers("");
    ZorOpenInputMethod(d);
    for (auto &entry : d->windows) ZorCreateInputContext(entry.second);
}

void imDestroyed(XIM, XPointer, XPointer) {
    // The input method server went away: its contexts are gone with it.
    // Typing goes on without it; a restarted server is picked up again.
    ZorDisplay *d = ZorX11();
    // The pointers are only dropped, not passed to XCloseIM or XDestroyIC, since Xlib has already
    // let go of the objects. Until imInstantiated runs, keyPress falls back to XLookupString.
    d->im = nullptr;
    for (auto &entry : d->windows) entry.second->os->ic = nullptr;
    XRegisterIMInstantiateCallback(d->dpy, nullptr, nullptr, nullptr, imInstantiated, nullptr);
}

} // namespace

// Finds which modifier bits Num Lock and Scroll Lock are bound to, as X does not fix them. The map
// has eight rows of max_keypermod keycodes and the row number is the bit: a key in row 4 gives the
// mask 0x10. A mask stays 0 when its key is bound to nothing.
void ZorRefreshModifiers(ZorDisplay *d) {
    KeyCode kc = XKeysymToKeycode(d->dpy, XK_Num_Lock);
    KeyCode ks = XKeysymToKeycode(d->dpy, XK_Scroll_Lock);
    XModifierKeymap *map = XGetModifierMapping(d->dpy);
    d->num_lock_mask = d->scroll_lock_mask = 0;
    for (int m = 0; m < 8; m++)
        for (int k = 0; k < map->max_keypermod; k++) {
            KeyCode c = map->modifiermap[m * map->max_keypermod + k];
            // A 0 is an empty slot in the map and also what XKeysymToKeycode returns for a missing
            // key; without the test on c the two would match.
            if (c && c == kc) d->num_lock_mask = 1u << m;
            if (c && c == ks) d->scroll_lock_mask = 1u << m;
        }
    XFreeModifiermap(map);
}

void ZorOpenInputMethod(ZorDisplay *d) {
    d->im = XOpenIM(d->dpy, nullptr, nullptr, nullptr);
    d->im_local = 0;
    if (!d->im) {
        // The configured server is not running: the local method gives
        // plain typing until the server starts, which is then taken.
        XRegisterIMInstantiateCallback(d->dpy, nullptr, nullptr, nullptr, imInstantiated, nullptr);
        XSetLocaleModifiers("@im=none");
        d->im = XOpenIM(d->dpy, nullptr, nullptr, nullptr);
        d->im_local = d->im ? 1 : 0;
    }
    if (!d->im) return;
    XIMCallback cb = {nullptr, imDestroyed};
    // Only a server can go away, so the local method gets no destroy callback.
    if (!d->im_local) XSetIMValues(d->im, XNDestroyCallback, &cb, nullptr);
    XIMStyles *styles = nullptr;
    d->im_style = 0;
    // XGetIMValues returns null on success.
    if (!XGetIMValues(d->im, XNQueryInputStyle, &styles, nullptr) && styles) {
        // Over the spot first: the composition is drawn where the caret is.
        const XIMStyle wanted[] = {XIMPreeditPosition | XIMStatusNothing, XIMPreeditPosition | XIMStatusNone,
                                   XIMPreeditPosition | XIMStatusArea,    XIMPreeditNothing | XIMStatusNothing,
                                   XIMPreeditNone | XIMStatusNone,        XIMPreeditNothing | XIMStatusNone,
                                   XIMPreeditNone | XIMStatusNothing};
        // The outer loop runs over our list, so our order of preference decides and not the order
        // in which the method lists its styles.
        for (XIMStyle w : wanted) {
            for (int i = 0; i < styles->count_styles && !d->im_style; i++)
                if (styles->supported_styles[i] == w) d->im_style = w;
            if (d->im_style) break;
        }
        XFree(styles);
    }
    if (!d->im_style) d->im_style = XIMPreeditNothing | XIMStatusNothing;
}

namespace {

// The server draws an over-the-spot composition with a font set of ours;
// Xlib refuses such a context without one. Any font of the size will do
// where the locale's own are missing.
XFontSet imFontSet(ZorDisplay *d) {
    // Made once and shared by all windows. A failure is not remembered, so the next context tries
    // again.
    if (!d->im_fontset) {
        char **missing = nullptr;
        int count = 0;
        char *fallback = nullptr;
        d->im_fontset = XCreateFontSet(d->dpy, "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,-*-*-*-*-*--16-*,*",
                                       &missing, &count, &fallback);
        if (missing) XFreeStringList(missing);
    }
    return d->im_fontset;
}

} // namespace

// Tries the chosen style first and falls back to a context that draws nothing in the window. It
// does nothing without a method or when the window already has a context, so repeated calls are
// harmless.
void ZorCreateInputContext(ZorWindow *win) {
    ZorDisplay *d = ZorX11();
    if (!d->im || !win->os || win->os->ic) return;
    XIC ic = nullptr;
    XFontSet fs = (d->im_style & XIMPreeditPosition) ? imFontSet(d) : nullptr;
    if (fs) {
        XPoint spot = {static_cast<short>(win->ime_x), static_cast<short>(win->ime_y)};
        XVaNestedList pre = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fs, nullptr);
        if (d->im_style & XIMStatusArea) {
            XVaNestedList status = XVaCreateNestedList(0, XNFontSet, fs, nullptr);
            ic = XCreateIC(d->im, XNInputStyle, d->im_style, XNClientWindow, win->os_window, XNFocusWindow,
                           win->os_window, XNPreeditAttributes, pre, XNStatusAttributes, status, nullptr);
            XFree(status);
        } else {
            ic = XCreateIC(d->im, XNInputStyle, d->im_style, XNClientWindow, win->os_window, XNFocusWindow,
                           win->os_window, XNPreeditAttributes, pre, nullptr);
        }
        XFree(pre);
    }
    // Records the style this window really got, which can differ from im_style; ZorSetImePosition
    // reads it to decide whether a spot can be set.
    win->os->ic_style = ic ? d->im_style : XIMPreeditNothing | XIMStatusNothing;
    if (!ic)
        ic = XCreateIC(d->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win->os_window,
                       XNFocusWindow, win->os_window, nullptr);
    if (!ic) return;
    win->os->ic = ic;
    unsigned long filter = 0;
    // The method may need events the window has not selected. XSelectInput replaces the whole
    // mask, so the additions are merged into event_mask and the full value is sent.
    if (!XGetICValues(ic, XNFilterEvents, &filter, nullptr) && (filter & ~win->os->event_mask)) {
        win->os->event_mask |= filter;
        XSelectInput(d->dpy, win->os_window, static_cast<long>(win->os->event_mask));
    }
}

void ZorSetImePosition(ZorWindow *win, int x, int y) {
    if (!win) return;
    // Kept even without a context: ZorCreateInputContext starts a later one at this spot.
    win->ime_x = x;
    win->ime_y = y;
    if (!win->os || !win->os->ic || !(win->os->ic_style & XIMPreeditPosition)) return;
    XPoint spot = {static_cast<short>(x), static_cast<short>(y)};
    XVaNestedList pre = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(win->os->ic, XNPreeditAttributes, pre, nullptr);
    XFree(pre);
    XFlush(ZorX11()->dpy);
}

// Queues one event per character, with code 0 and the EUC-JP code as the character: the bytes 0xA4
// 0xA2 become 0xA4A2. If the queue fills up, the rest of the text is lost.
void ZorQueueImeText(ZorWindow *win, const char *utf8) {
    if (!win || !utf8 || !*utf8) return;
    char *euc = ZorUtf8ToEuc(utf8);
    if (!euc) return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(euc);
    while (*p) {
        uint32_t ch;
        // The tests for a nonzero following byte keep a cut-off character from carrying p past the
        // terminator.
        if (p[0] == 0x8E && p[1]) {
            ch = 0x8E00u + p[1]; // half-width katakana
            p += 2;
        } else if (p[0] == 0x8F && p[1] && p[2]) {
            ch = '?'; // JIS X 0212 has no two-byte code here
            p += 3;
        } else if (p[0] >= 0xA1 && p[0] <= 0xFE && p[1]) {
            ch = p[0] * 256u + p[1];
            p += 2;
        } else {
            ch = *p++;
        }
        queueKey(win, ZOR_KEY_IME, 0, ch);
    }
    std::free(euc);
}

// Drops unpolled presses, a click still under way and waiting keys. The queue's slots keep their
// old contents, which a count of 0 makes unreachable.
void ZorClearInputState(ZorWindow *win) {
    std::memset(win->buttons, 0, sizeof win->buttons);
    win->key_head = win->key_count = 0;
}

// The client and view sizes are copied on each call, as they cost nothing. The screen position and
// frame need round trips to the server and are fetched only after ZorHandleEvent, on a move,
// resize or map, has cleared geometry_fresh.
void ZorRefreshGeometry(ZorWindow *win) {
    if (!win->os) return;
    ZorGeometry &g = win->geometry;
    const int bars = (win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0;
    g.client_w = win->os->client_w;
    g.client_h = win->os->client_h;
    g.view_w = g.client_w - bars;
    g.view_h = g.client_h - bars;
    if (win->geometry_fresh) return;
    ZorDisplay *d = ZorX11();
    Window child;
    int sx = 0, sy = 0;
    XTranslateCoordinates(d->dpy, win->os_window, d->root, 0, 0, &sx, &sy, &child);
    g.client_screen_x = sx;
    g.client_screen_y = sy;
    // The window manager's frame, when it publishes one.
    long left = 0, right = 0, top = 0, bottom = 0;
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d->dpy, win->os_window, d->net_frame_extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &n, &rest, &data) == Success &&
        data && n == 4 && format == 32) {
        // Xlib hands out format 32 data as longs, whatever their width, in the order left, right,
        // top, bottom.
        const long *e = reinterpret_cast<const long *>(data);
        left = e[0];
        right = e[1];
        top = e[2];
        bottom = e[3];
    }
    if (data) XFree(data);
    // With a client of 640x480 at 105,130 and extents 5, 5, 30, 5, the outer window is 650x515 at
    // 100,100. Without the property the extents stay 0 and the outer window equals the client
    // area.
    g.outer_x = sx - static_cast<int>(left);
    g.outer_y = sy - static_cast<int>(top);
    g.outer_w = g.client_w + static_cast<int>(left + right);
    g.outer_h = g.client_h + static_cast<int>(top + bottom);
    win->x = g.outer_x;
    win->y = g.outer_y;
    win->geometry_fresh = 1;
}

void ZorRefreshPointer(ZorWindow *win) {
    if (win->pointer_fresh || !win->os) return;
    ZorDisplay *d = ZorX11();
    uint64_t now = ZorGetTimeMs();
    // One query serves all windows for up to 40 ms, unless an event has raised mouse_serial since.
    // Two windows refreshed 10 ms apart with no event between them cost one round trip. A failed
    // query leaves pointer_valid at 0, so the next call asks again.
    if (!d->pointer_valid || d->pointer_serial != d->mouse_serial || now - d->pointer_ms >= 40) {
        Window root, child;
        int wx, wy;
        d->pointer_valid = XQueryPointer(d->dpy, d->root, &root, &child, &d->pointer_rx, &d->pointer_ry, &wx, &wy,
                                         &d->pointer_mask) ? 1 : 0;
        d->pointer_serial = d->mouse_serial;
        d->pointer_ms = now;
    }
    // Needed before the subtraction: the query is relative to the root, and the client position is
    // worked out from the window's screen position.
    ZorRefreshGeometry(win);
    int rx = d->pointer_rx, ry = d->pointer_ry;
    int wx = rx - win->geometry.client_screen_x, wy = ry - win->geometry.client_screen_y;
    unsigned mask = d->pointer_mask;
    int32_t mods = 0;
    if (mask & ShiftMask) mods |= ZOR_MOD_SHIFT;
    if (mask & LockMask) mods |= ZOR_MOD_CAPS;
    if (mask & ControlMask) mods |= ZOR_MOD_CTRL;
    if (mask & Mod1Mask) mods |= ZOR_MOD_ALT;
    if (d->scroll_lock_mask && (mask & d->scroll_lock_mask)) mods |= ZOR_MOD_SCROLL;
    if (d->num_lock_mask && (mask & d->num_lock_mask)) mods |= ZOR_MOD_NUM;
    if (mask & Button1Mask) mods |= ZOR_MOD_LEFT;
    if (mask & Button2Mask) mods |= ZOR_MOD_MIDDLE;
    if (mask & Button3Mask) mods |= ZOR_MOD_RIGHT;
    win->pointer_cache[0] = rx;
    win->pointer_cache[1] = ry;
    win->pointer_cache[2] = wx;
    win->pointer_cache[3] = wy;
    win->pointer_cache[4] = mods;
    win->pointer_fresh = 1;
}

// Events mostly record changes and mark cached values stale; the server is asked later, by
// ZorPollInput or ZorUpdateKeyMap. win->os must not be null.
void ZorHandleEvent(ZorWindow *win, XEvent *ev) {
    ZorOsWindow *os = win->os;
    const bool bars = (win->style & ZOR_STYLE_SCROLLBARS) != 0;
    switch (ev->type) {
    case Expose:
        ZorRepaintClient(win, ev->xexpose.x, ev->xexpose.y, ev->xexpose.width, ev->xexpose.height);
        break;
    case ConfigureNotify:
        win->geometry_fresh = 0;
        // A plain move also sends this event and needs only the new geometry, not a redraw.
        if (ev->xconfigure.width != os->client_w || ev->xconfigure.height != os->client_h) {
            os->client_w = ev->xconfigure.width;
            os->client_h = ev->xconfigure.height;
            win->view_changed = 1;
            ZorMarkDirty(win->framebuffer, 0, 0, win->content_width, win->content_height);
        }
        break;
    case MapNotify:
        os->viewable = 1;
        win->minimized = 0;
        win->geometry_fresh = 0;
        // X refuses the input focus to a window that is not viewable, so a pending request is
        // carried out here.
        if (os->pending_focus) {
            os->pending_focus = 0;
            ZorFocusWindow(win);
        }
        break;
    case UnmapNotify:
        os->viewable = 0;
        win->minimized = win->mapped; // unmapped by the window manager, not by us
        break;
    case ClientMessage:
        if (ev->xclient.message_type == ZorX11()->wm_protocols &&
            static_cast<Atom>(ev->xclient.data.l[0]) == ZorX11()->wm_delete)
            win->close_requested = 1; // never destroys by itself
        break;
    case FocusIn:
        // This detail only says that the pointer is in the window while the focus follows it; the
        // window has not been given the focus itself.
        if (ev->xfocus.detail == NotifyPointer) break;
        win->has_focus = 1;
        if (os->ic) XSetICFocus(os->ic);
        break;
    case FocusOut:
        if (ev->xfocus.detail == NotifyPointer) break;
        win->has_focus = 0;
        if (os->ic) XUnsetICFocus(os->ic);
        break;
    case EnterNotify:
        // pointer_fresh makes this window recompute its cache, while the raised mouse_serial makes
        // the shared query stale for every window. Without the second, an answer up to 40 ms old
        // could be used again.
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        win->mouse_inside = 1;
        break;
    case LeaveNotify:
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        // A grab sends a leave event although the pointer has not moved, so only real crossings
        // and the end of a grab count.
        if (ev->xcrossing.mode == NotifyNormal || ev->xcrossing.mode == NotifyUngrab) win->mouse_inside = 0;
        break;
    case MotionNotify:
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        // While a button is held, motion is reported beyond the window's edge too, so the position
        // has to be tested.
        win->mouse_inside = ev->xmotion.x >= 0 && ev->xmotion.y >= 0 && ev->xmotion.x < os->client_w &&
                            ev->xmotion.y < os->client_h;
        break;
    case ButtonPress:
    case ButtonRelease: {
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        unsigned b = ev->xbutton.button;
        if (b < 1 || b > 5) break; // horizontal wheel and extra buttons are not reported
        int x = ev->xbutton.x, y = ev->xbutton.y;
        if (ev->type == ButtonPress) {
            // A press on a bar reaches both calls, but recordPress drops it as outside the view.
            if (b == 1 && bars) ZorBarPress(win, x, y);
            recordPress(win, static_cast<int>(b) - 1, x, y);
        } else {
            // Called for every left release, since a bar drag may end anywhere.
            if (b == 1 && bars) ZorBarRelease(win);
            recordRelease(win, static_cast<int>(b) - 1, x, y);
        }
        break;
    }
    case KeyPress:
        // The modifier word is read with the pointer: a key may have changed it.
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        win->key_map_fresh = 0;
        keyPress(win, &ev->xkey);
        break;
    case KeyRelease:
        win->pointer_fresh = 0;
        ZorX11()->mouse_serial++;
        win->key_map_fresh = 0;
        break;
    case MappingNotify:
        // Xlib's own keyboard tables must be renewed first, because ZorRefreshModifiers looks up
        // keycodes in them.
        if (ev->xmapping.request != MappingPointer) XRefreshKeyboardMapping(&ev->xmapping);
        if (ev->xmapping.request == MappingModifier) ZorRefreshModifiers(ZorX11());
        break;
    default:
        break;
    }
}

// Builds the snapshot that ZorGetInput hands out and consumes the button records, so each press
// and release is reported by one poll only.
void ZorPollInput(ZorWindow *win) {
    if (!win || !win->os) return;
    ZorRefreshGeometry(win);
    ZorRefreshPointer(win);
    const ZorGeometry &g = win->geometry;
    ZorInput &in = win->input;
    // Wraps to a signed 16-bit value: 40000 becomes -25536.
    auto s16 = [](int v) { return static_cast<int32_t>(static_cast<int16_t>(v)); };
    uint64_t now = ZorGetTimeMs();
    in.time_ms = static_cast<int32_t>(static_cast<uint32_t>(now));
    in.pointer_screen_x = s16(win->pointer_cache[0]);
    in.pointer_screen_y = s16(win->pointer_cache[1]);
    in.pointer_x = s16(win->pointer_cache[2]);
    in.pointer_y = s16(win->pointer_cache[3]);
    in.client_screen_x = s16(g.client_screen_x);
    in.client_screen_y = s16(g.client_screen_y);
    in.view_w = s16(g.view_w);
    in.view_h = s16(g.view_h);
    in.origin_x = s16(win->origin_x);
    in.origin_y = s16(win->origin_y);
    in.content_w = s16(win->content_width);
    in.content_h = s16(win->content_height);
    in.screen_w = s16(win->screen_width);
    in.screen_h = s16(win->screen_height);
    in.modifiers = win->pointer_cache[4];
    // The tests below use the unwrapped positions, so the wrapping above cannot affect the flags.
    int px = win->pointer_cache[2], py = win->pointer_cache[3];
    bool in_client = win->mouse_inside && px >= 0 && py >= 0 && px < g.client_w && py < g.client_h;
    int ox = win->pointer_cache[0] - g.outer_x, oy = win->pointer_cache[1] - g.outer_y;
    in.flags = 0;
    if (win->has_focus) in.flags |= ZOR_FLAG_FOCUS;
    if (in_client && px < g.view_w && py < g.view_h) in.flags |= ZOR_FLAG_IN_VIEW;
    if (in_client) in.flags |= ZOR_FLAG_IN_CLIENT;
    // Compares coordinates with the framed rectangle only, so it holds even where another window
    // covers this one. The two client flags also need mouse_inside.
    if (ox >= 0 && oy >= 0 && ox < g.outer_w && oy < g.outer_h) in.flags |= ZOR_FLAG_IN_WINDOW;
    const uint64_t interval = static_cast<uint64_t>(ZorGetDoubleClickTime());
    for (int b = 0; b < 5; b++) {
        ZorButtonRecord &r = win->buttons[b];
        in.pressed[b] = static_cast<int32_t>(r.presses);
        in.released[b] = static_cast<int32_t>(r.releases);
        r.presses = r.releases = 0;
        ZorButtonState &s = in.button[b];
        s.press_x = s16(r.x);
        s.press_y = s16(r.y);
        // Outcomes are reported once. With an interval of 500 ms, a press at 1000 is pending in a
        // poll at 1200, single at 1501 and none after that. A second press at 1300 makes the next
        // poll say double at once.
        if (!r.first_press_ms) {
            s.click_state = ZOR_CLICK_NONE;
        } else if (r.is_double) {
            s.click_state = ZOR_CLICK_DOUBLE;
            r.first_press_ms = 0;
        } else if (now - r.first_press_ms > interval) {
            s.click_state = ZOR_CLICK_SINGLE;
            r.first_press_ms = 0;
        } else {
            s.click_state = ZOR_CLICK_PENDING;
        }
    }
    in.content_x = s16(in.pointer_x + in.origin_x);
    in.content_y = s16(in.pointer_y + in.origin_y);
}

// Points into the window itself, so the next ZorPollInput overwrites what the caller sees.
ZorInput *ZorGetInput(ZorWindow *win) { return win ? &win->input : nullptr; }

// Returns the number waiting including the event taken: with three queued it returns 3 and leaves
// two. 0 means the queue was empty, and the event is then zeroed.
int ZorGetKeyEvent(ZorWindow *win, ZorKeyEvent *event) {
    int count = win ? win->key_count : 0;
    if (!count) {
        *event = ZorKeyEvent{0, 0, 0};
        return 0;
    }
    *event = win->key_queue[win->key_head];
    win->key_head = (win->key_head + 1) % ZOR_KEY_QUEUE_SIZE;
    win->key_count--;
    return count;
}

void ZorUpdateKeyMap(ZorWindow *win) {
    if (!win) return;
    if (!win->key_map_fresh && win->os) {
        char keys[32];
        XQueryKeymap(ZorX11()->dpy, keys);
        for (int i = 0; i < 8; i++) {
            uint32_t w = 0;
            // Packs four bytes into a word, lowest first, so keycode k is bit k % 32 of bits[k /
            // 32]: keycode 38 is bit 6 of bits[1]. The cast to unsigned char stops a set top bit
            // from spreading by sign extension.
            for (int k = 0; k < 4; k++) w |= static_cast<uint32_t>(static_cast<unsigned char>(keys[4 * i + k])) << (8 * k);
            win->key_map.bits[i] = w;
        }
        win->key_map_fresh = 1;
    }
    // Copied on every call, because a focus change does not clear key_map_fresh.
    win->key_map.has_focus = win->has_focus;
}

ZorKeyMap *ZorGetKeyMap(ZorWindow *win) { return win ? &win->key_map : nullptr; }

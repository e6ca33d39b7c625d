// The close box of a window as a window manager presses it: WM_DELETE_WINDOW.
#pragma once
#include "platform/x11/window.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>

inline void pressCloseBox(ZorWindow *os)
{
    Display *dpy = ZorGetDisplay();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = os->os_window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, os->os_window, False, NoEventMask, &ev);
    XFlush(dpy);
}

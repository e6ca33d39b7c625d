// The display's size, for windows that may be made as large as the screen.
#include "editor/editwindow/editwindow.h"

#include "platform/x11/window.h"

#include <X11/Xlib.h>

void screenSize(int *w, int *h)
{
    Display *dpy = ZorGetDisplay();
    if (!dpy) {
        *w = 1024;
        *h = 768;
        return;
    }
    int screen = DefaultScreen(dpy);
    *w = DisplayWidth(dpy, screen);
    *h = DisplayHeight(dpy, screen);
}

// Display-level state of the X11 window layer and the Xlib side of a
// window; shared by the files of this folder only.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <unordered_map>

#include "platform/x11/window.h"

struct ZorOsWindow {
    GC gc = nullptr;
    XImage *image = nullptr; // client-sized mirror in the visual's format
    XShmSegmentInfo shm = {};
    int use_shm = 0;
    int image_w = 0, image_h = 0;
    XIC ic = nullptr;
    XIMStyle ic_style = 0; // the style the context was made with
    int client_w = 0, client_h = 0; // from ConfigureNotify
    int bars_dirty = 0;
    int pending_focus = 0;
    int viewable = 0;
    unsigned long event_mask = 0;
};

struct ZorDisplay {
    Display *dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual *visual = nullptr;
    int depth = 0;
    Atom wm_protocols = 0, wm_delete = 0, net_wm_name = 0, utf8_string = 0, net_frame_extents = 0;
    XIM im = nullptr;
    XIMStyle im_style = 0;
    XFontSet im_fontset = nullptr; // for an over-the-spot composition
    int im_local = 0; // im is the local stand-in while the configured server is not running
    int shm_ok = 0;
    int xerror = 0; // last X error code seen by the handler
    unsigned num_lock_mask = 0, scroll_lock_mask = 0;
    uint32_t lut[32768] = {}; // RGB555 -> visual pixel
    int x8r8g8b8 = 0;         // the visual is 0xFF0000/0xFF00/0xFF: converted arithmetically
    // One pointer query serves every window until a mouse event or 40 ms pass.
    uint32_t mouse_serial = 0, pointer_serial = 0;
    uint64_t pointer_ms = 0;
    int pointer_valid = 0, pointer_rx = 0, pointer_ry = 0;
    unsigned pointer_mask = 0;
    std::unordered_map<Window, ZorWindow *> windows;
};

// Opens the display on first use; null when no X server is reachable.
ZorDisplay *ZorX11();
ZorWindow *ZorFindWindow(Window w);

// Creates / destroys the X window of a record (creation, restyle).
int ZorCreateOsWindow(ZorWindow *win, int x, int y, int client_w, int client_h);
void ZorDestroyOsWindow(ZorWindow *win);

// Presentation (present.cpp).
int ZorCreateImage(ZorWindow *win);
void ZorFreeImage(ZorWindow *win);
void ZorPresent(ZorWindow *win);
void ZorRepaintClient(ZorWindow *win, int x, int y, int w, int h);
void ZorBuildPixelLut(ZorDisplay *d);

// Geometry and input (input.cpp).
void ZorRefreshGeometry(ZorWindow *win);
void ZorHandleEvent(ZorWindow *win, XEvent *ev);
void ZorCreateInputContext(ZorWindow *win);
void ZorOpenInputMethod(ZorDisplay *d);
void ZorRefreshModifiers(ZorDisplay *d); // Num Lock / Scroll Lock masks
void ZorClearInputState(ZorWindow *win);
void ZorRefreshPointer(ZorWindow *win);

// Scroll bars (scrollbar.cpp).
void ZorDrawBars(ZorWindow *win);
void ZorBarPress(ZorWindow *win, int x, int y);
void ZorBarRelease(ZorWindow *win);
void ZorBarStep(ZorWindow *win);
void ZorClampOrigin(ZorWindow *win);
void ZorMarkView(ZorWindow *win);

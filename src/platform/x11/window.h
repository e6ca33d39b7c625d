// Native X11 windows that show software framebuffers, their input
// snapshots and key events, the clock, and process start.
#pragma once
#include <cstdint>

#include "platform/drawset.h"

struct ZorDirtyGrid;
struct ZorOsWindow; // Xlib side of a window (images, input context); window.cpp only
struct _XDisplay;

// Process start: the entry hands (argc, argv) to ZorPlatformMain, which calls
// the application's ZorAppMain with them and returns its result unchanged.
int ZorAppMain(int argc, char **argv); // defined by the application
int ZorPlatformMain(int argc, char **argv);

int ZorInit_ZorbinaxSystem();
int ZorExit_ZorbinaxSystem();

uint64_t ZorGetTimeMs();
uint64_t ZorGetTimeUs();

// Style word: low 16 bits the kind, bit 16 built-in scroll bars.
enum : uint32_t {
    ZOR_KIND_POPUP = 0,   // borderless, override-redirect
    ZOR_KIND_FRAMED = 1,  // normal top-level window
    ZOR_KIND_SIZABLE = 2, // normal window with size hints
    ZOR_STYLE_SCROLLBARS = 0x10000,
};

// Mouse buttons of the snapshot.
enum { ZOR_BUTTON_LEFT, ZOR_BUTTON_MIDDLE, ZOR_BUTTON_RIGHT, ZOR_BUTTON_WHEEL_UP, ZOR_BUTTON_WHEEL_DOWN };
// click_state values.
enum { ZOR_CLICK_NONE = 0, ZOR_CLICK_DOUBLE = 1, ZOR_CLICK_SINGLE = 2, ZOR_CLICK_PENDING = 3 };

// Modifier word of the snapshot.
enum : int32_t {
    ZOR_MOD_SHIFT = 1 << 0,
    ZOR_MOD_CAPS = 1 << 1,
    ZOR_MOD_CTRL = 1 << 2,
    ZOR_MOD_ALT = 1 << 3,
    ZOR_MOD_SCROLL = 1 << 5,
    ZOR_MOD_NUM = 1 << 7,
    ZOR_MOD_LEFT = 1 << 8,
    ZOR_MOD_MIDDLE = 1 << 9,
    ZOR_MOD_RIGHT = 1 << 10,
};
// Flag word of the snapshot.
enum : int32_t {
    ZOR_FLAG_FOCUS = 1 << 0,
    ZOR_FLAG_IN_VIEW = 1 << 1,   // over the view: inside the client, not on a scroll bar
    ZOR_FLAG_IN_CLIENT = 1 << 2,
    ZOR_FLAG_IN_WINDOW = 1 << 3, // inside the outer window rectangle
};

struct ZorButtonState {
    int32_t click_state;
    int32_t press_x, press_y; // client coordinates of the first press
};

struct ZorInput {
    int32_t time_ms;
    int32_t pointer_screen_x, pointer_screen_y;
    int32_t pointer_x, pointer_y;
    int32_t client_screen_x, client_screen_y;
    int32_t view_w, view_h;
    int32_t origin_x, origin_y;
    int32_t content_w, content_h;
    int32_t screen_w, screen_h;
    int32_t modifiers;
    int32_t flags;
    int32_t released[5];
    int32_t pressed[5];
    ZorButtonState button[5];
    int32_t content_x, content_y;
};

// Kinds: 1 special key (code = X11 keysym), 2 input-method character
// (character = EUC-JP code), 3 typed character.
struct ZorKeyEvent {
    uint32_t kind;
    uint32_t code;
    uint32_t character;
};
enum { ZOR_KEY_SPECIAL = 1, ZOR_KEY_IME = 2, ZOR_KEY_CHAR = 3 };

// 256 bits; bit n is X11 key code n.
struct ZorKeyMap {
    uint32_t bits[8];
    int32_t has_focus;
};

struct ZorButtonRecord {
    uint32_t presses, releases; // since the last snapshot
    uint64_t first_press_ms;    // 0 = none
    int32_t is_double;
    int32_t x, y;
};

struct ZorGeometry {
    int32_t client_w, client_h;
    int32_t view_w, view_h;
    int32_t client_screen_x, client_screen_y;
    int32_t outer_w, outer_h;
    int32_t outer_x, outer_y;
};

enum { ZOR_KEY_QUEUE_SIZE = 256 };

struct ZorWindow {
    uint32_t style = 0;
    unsigned long os_window = 0; // X window id
    ZorOsWindow *os = nullptr;
    int32_t close_requested = 0;
    ZorWindow *owner = nullptr;
    ZorWindow **owned = nullptr;
    int32_t owned_count = 0, owned_cap = 0;
    char *title = nullptr; // EUC-JP
    int32_t bits_per_pixel = 16;
    int32_t screen_height = 0, screen_width = 0;
    int32_t content_width = 0, content_height = 0;
    int32_t min_track_w = 0, min_track_h = 0;
    int32_t max_w = 0, max_h = 0;
    int32_t x = 0, y = 0;
    ZorGeometry geometry = {};
    int32_t geometry_fresh = 0;
    int32_t origin_x = 0, origin_y = 0;
    int32_t has_focus = 0;
    int32_t mouse_inside = 0;
    int32_t minimized = 0;
    int32_t mapped = 0;
    ZorDrawset *bar_v = nullptr, *bar_h = nullptr;
    ZorPixel bar_colour = 0, frame_dark = 0, frame_light = 0;
    int32_t bar_grab = 0, bar_state = 0;
    int32_t press_x = 0, press_y = 0;
    uint64_t press_time = 0; // next repeat time of a held scroll-bar part
    int32_t thumb_offset_x = 0, thumb_offset_y = 0;
    uint32_t arrows_pressed = 0; // 1 up, 2 down, 4 left, 8 right
    int32_t view_changed = 0;
    ZorDrawset *framebuffer = nullptr;
    ZorDirtyGrid *dirty_grid = nullptr;
    uint64_t next_present_ms = 0;
    ZorButtonRecord buttons[5] = {};
    int32_t pointer_cache[5] = {}; // screen x, y, client x, y, modifiers
    int32_t pointer_fresh = 0;
    ZorInput input = {};
    int32_t key_head = 0, key_count = 0;
    ZorKeyEvent key_queue[ZOR_KEY_QUEUE_SIZE] = {};
    ZorKeyMap key_map = {};
    int32_t key_map_fresh = 0;
    int32_t ime_x = 0, ime_y = 0;
    uint32_t present_count = 0; // rectangles put on screen so far (diagnostics, tests)
};

ZorWindow *ZorCreateWindow(int width, int height, uint32_t style);
int ZorScreenWidth(); // of the display; 0 without one
int ZorScreenHeight();
void ZorDeleteWindow(ZorWindow *window);
// 1 when the user asked to close the window since the previous call. Presents
// when due (at most every 40 ms) and pumps X events.
int ZorUpdateWindow(ZorWindow *window);
// Puts every dirty tile on screen now, regardless of the 40 ms pacing.
void ZorPresentWindow(ZorWindow *window);

void ZorPollInput(ZorWindow *window);
ZorInput *ZorGetInput(ZorWindow *window);
// Count of events queued before the call; 0 leaves *event all zeros.
int ZorGetKeyEvent(ZorWindow *window, ZorKeyEvent *event);
void ZorUpdateKeyMap(ZorWindow *window);
ZorKeyMap *ZorGetKeyMap(ZorWindow *window);

void ZorShowWindow(ZorWindow *window); // map and raise
void ZorHideWindow(ZorWindow *window);
void ZorRaiseWindow(ZorWindow *window);
void ZorFocusWindow(ZorWindow *window);
void ZorSetWindowTitle(ZorWindow *window, const char *euc_text);
void ZorResizeWindow(ZorWindow *window, int w, int h); // client size
// The smallest client size the user may make the window (window managers
// honour it); a smaller window grows to it.
void ZorSetMinimumSize(ZorWindow *window, int w, int h);
void ZorMoveWindow(ZorWindow *window, int x, int y);   // outer position
void ZorSetOwner(ZorWindow *window, ZorWindow *owner); // owner may be null
void ZorRestyleWindow(ZorWindow *window, uint32_t style);
// info: 0, 0, view w, view h, origin x, origin y, content w, content h,
// screen w, screen h, flags (bit 0 focus).
void ZorGetWindowInfo(ZorWindow *window, int32_t info[11]);
void ZorSetImePosition(ZorWindow *window, int x, int y);
void ZorSetMousePosition(ZorWindow *window, int x, int y);
void ZorSetDoubleClickTime(int ms);
int ZorGetDoubleClickTime();
unsigned long ZorGetOsWindow(ZorWindow *window);
_XDisplay *ZorGetDisplay(); // opened on first use; null when there is no X server
// Descriptors whose input ends the pump's idle wait as an X event does (a
// program's output that the main loop reads). Each watch wants its unwatch,
// before the descriptor is closed.
void ZorWatchFd(int fd);
void ZorUnwatchFd(int fd);
ZorDrawset *ZorGetWindowDrawset(ZorWindow *window);

// Queues committed input-method text (UTF-8) as kind-2 events; the XIM path
// uses the same entry.
void ZorQueueImeText(ZorWindow *window, const char *utf8);

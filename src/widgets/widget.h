// The widget toolkit: interface manager, widget managers per window, the
// common widget contract, dispatch, drawing, dialog windows, tooltips, the
// standard palette and the toolkit's text utilities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/drawset.h"
#include "platform/x11/window.h"

struct InterFaceManager;
struct WidgetManager;

// ---------------------------------------------------------------- palette

struct PaletteColour {
    ZorPixel pixel;
    double r, g, b;
};

enum PaletteIndex {
    PAL_GREY80,
    PAL_GREY50,
    PAL_BLACK,
    PAL_WHITE,
    PAL_RED,
    PAL_GREEN,
    PAL_BLUE,
    PAL_YELLOW,
    PAL_CYAN,
    PAL_MAGENTA,
    PAL_DARK_RED,
    PAL_DARK_GREEN,
    PAL_DARK_BLUE,
    PAL_DARK_YELLOW,
    PAL_DARK_CYAN,
    PAL_DARK_MAGENTA,
    PAL_LIGHT_GREY, // dialog background
    PAL_COUNT
};

extern PaletteColour widgetPalette[PAL_COUNT];
inline ZorPixel PalettePixel(int index) { return widgetPalette[index].pixel; }

// Fonts are built in; this fills the standard palette. Safe to call again.
void WidgetToolkitInit();
void WidgetToolkitExit();

// ---------------------------------------------------------------- records

struct WidgetWindow {
    ZorWindow *window = nullptr;
    ZorDrawset *canvas = nullptr;
    ZorDrawset *background = nullptr;
    ZorInput input = {};     // copied from the window once per pass
    ZorKeyMap key_map = {};
    ZorKeyEvent key_event = {}; // kind 0 when none this pass
    uint32_t refreshed_presents = 0; // the window's present count at the last periodic refresh
};

// Widget type codes.
enum {
    WIDGET_BUTTON = 1,
    WIDGET_TEXTBOX = 2,
    WIDGET_LISTBOX = 3,
    WIDGET_LABEL = 4,
    WIDGET_SCROLL = 5,
    WIDGET_CELL = 6,
    WIDGET_EXPRESSION = 7,
    WIDGET_NOTEPAD = 8,
    WIDGET_SCROLL_INNER = 9,
    WIDGET_FRAME = 10,
    WIDGET_DRAW = 11,
    WIDGET_OBJECT = 88,
};

// Enable states.
enum { WIDGET_ENABLED = 0, WIDGET_DISABLED = 1, WIDGET_HIDDEN = 2 };

// Callback of a widget: reason codes are per type (see widgettypes.h).
using WidgetCallback = void (*)(void *widget, int reason, void *arg);

// Every widget record begins with this head; its first word is the type.
struct WidgetHead {
    int32_t type = 0;
    int32_t enable = WIDGET_ENABLED;
    WidgetManager *manager = nullptr;
    double x = 0, y = 0, w = 0, h = 0;
    char *help = nullptr;  // tooltip text (EUC-JP), owned; null = none
    int32_t tip_marked = 0;
    int32_t hover = 0;
    WidgetCallback callback = nullptr;
    void *callback_arg = nullptr;
    intptr_t words[3] = {};
};

// Six slots, in this order. Types 10 and 11 fill only draw and handle.
struct WidgetOps {
    void (*draw)(void *widget);   // redraw, dropping transient highlight
    void (*enable)(void *widget); // enable state 0
    void (*disable)(void *widget); // enable state 1
    void (*redraw)(void *widget); // redraw only
    void (*set_callback)(void *widget, WidgetCallback fn, void *arg, intptr_t w0, intptr_t w1, intptr_t w2);
    void (*handle)(InterFaceManager *ifm, WidgetManager *wm, void *widget, int *index);
};

// How the toolkit makes, frees and resets one widget type. Types 6, 7 and 8
// are registered by the code that implements them.
struct WidgetClass {
    const WidgetOps *ops;
    void *(*create)(WidgetManager *wm, const void *params);
    void (*free)(void *widget);
    void (*end_edit)(void *widget);     // release of the grab; may be null
    void (*pointer_left)(void *widget); // drop hover highlight; may be null
    // For widgets whose grab is an edit (text box, cell grid): whether a
    // press at content point (x, y) is the widget's own. A press elsewhere
    // ends the edit before any widget sees it, so it reaches the widget
    // under the pointer. Null: the grab holds every press (drags).
    int (*owns_point)(const void *widget, int x, int y) = nullptr;
};
void RegisterWidgetClass(int type, const WidgetClass *cls);
const WidgetClass *GetWidgetClass(int type);
const WidgetOps *GetWidgetOps(int type);

struct WidgetEntry {
    int32_t type;
    void *object;
};

struct WidgetManagerOps {
    int (*is_active)(WidgetManager *wm);
    void (*activate)(WidgetManager *wm);
    void (*deactivate)(WidgetManager *wm);
};
extern const WidgetManagerOps widgetManagerOps;

struct WidgetManager {
    WidgetWindow *window = nullptr;
    int32_t inactive = 1;
    int32_t grab = 0;   // 1-based, 0 none
    int32_t focus = -1; // 1-based, -1 no focus traversal
    int32_t count = 0;
    int32_t capacity = 0;
    WidgetEntry *entries = nullptr; // creation order = drawing order
    int32_t close_requested = 0;
    const WidgetManagerOps *ops = &widgetManagerOps;
};

struct InterFaceEntry {
    int32_t reserved = 0;
    int32_t free = 1;
    WidgetManager *manager = nullptr;
};

struct InterFaceManager {
    int32_t count = 0;
    InterFaceEntry *entries = nullptr;
    ZorWindow *tip_window = nullptr;
    ZorDrawset *tip_canvas = nullptr;
    ZorInput *tip_input = nullptr;
    int32_t tip_state = 0; // 0 idle, 1 resting on a widget, 2 shown
    int32_t tip_start = 0;
    int32_t tips_enabled = 1;
    WidgetHead *tip_widget = nullptr; // the marked widget
    char *tip_text = nullptr;         // wrapped text shown (tests read it)
    std::vector<WidgetManager *> modal; // see InterFaceManager_PushModal; the last is on top
};

// ------------------------------------------------------- interface manager

InterFaceManager *CreateInterFace();
InterFaceManager *GetInterFace(); // the one made by CreateInterFace, or null
void InterFaceManager_Free(InterFaceManager *ifm);
void InterFaceManager_Add(InterFaceManager *ifm, WidgetManager *wm);
void InterFaceManager_Remove(InterFaceManager *ifm, WidgetManager *wm);
// 1 when wm is registered in a live slot.
int InterFaceManager_Has(InterFaceManager *ifm, WidgetManager *wm);
// The first live manager on the window, or null.
WidgetManager *InterFaceManager_FindWindow(InterFaceManager *ifm, ZorWindow *window);
void InterFaceManager_Poll(InterFaceManager *ifm);
// Modality, one rule for every window that waits for an answer (message
// boxes, questions, menus, file and colour dialogs, property windows):
// - the waiting window is pushed here for as long as it waits, and popped
//   (or removed from the interface) when it ends;
// - while the stack holds one, the poll gives input only to the top one's
//   window: every other window's presses and keys are dropped (its snapshot
//   is still read, so a menu can see a press elsewhere) and its close box is
//   refused with "[x]阻止";
// - the application's loop runs no window's commands meanwhile, and the
//   waiting code runs the application's own loop pass, never a poll of its
//   own (what another window could do may free what the dialog edits).
void InterFaceManager_PushModal(InterFaceManager *ifm, WidgetManager *wm);
void InterFaceManager_PopModal(InterFaceManager *ifm, WidgetManager *wm);
// The window that takes input while one waits, or null.
WidgetManager *InterFaceManager_ModalTop(const InterFaceManager *ifm);
void InterFaceManager_DrawAll(InterFaceManager *ifm);
void InterFaceManager_EnableTips(InterFaceManager *ifm);
void InterFaceManager_DisableTips(InterFaceManager *ifm);
void InterFaceManager_HideTip(InterFaceManager *ifm);
// The periodic refresh: hides the tip, and every window that put more than
// one change on screen since the last refresh is put on screen whole again.
void InterFaceManager_Refresh(InterFaceManager *ifm);
// The pointer-left reset: tooltip idle, every active manager's widgets
// drop their hover highlight.
void InterFaceManager_ResetHover(InterFaceManager *ifm);

// ----------------------------------------------------------- widget window

WidgetWindow *CreateWidgetWindow(ZorWindow *window);
void FreeWidgetWindow(WidgetWindow *ww);
void WidgetWindow_SaveBackground(WidgetWindow *ww);
void WidgetWindow_RestoreBackground(WidgetWindow *ww);

// ---------------------------------------------------------- widget manager

WidgetManager *CreateWidget(WidgetWindow *ww);
void FreeWidgetManager(WidgetManager *wm);
void *AddWidget(WidgetManager *wm, int type, const void *params);
void DeleteWidget(WidgetManager *wm, int index);
void DeleteWidgetObject(WidgetManager *wm, void *object);
int WidgetManager_IndexOf(WidgetManager *wm, const void *object); // 0-based, -1
void WidgetManager_Draw(WidgetManager *wm);
void WidgetManager_Dispatch(InterFaceManager *ifm, WidgetManager *wm);
void WidgetManager_BringToFront(WidgetManager *wm, void *object);
void WidgetManager_ReleaseGrab(WidgetManager *wm);
int WidgetManager_IsActive(WidgetManager *wm);
void WidgetManager_Activate(WidgetManager *wm);
void WidgetManager_Deactivate(WidgetManager *wm);
// Focus traversal: a manager whose focus is -1 has none; 1-based index.
void WidgetManager_SetFocus(WidgetManager *wm, int focus);

// Enable state through the type's table (draws the change).
void SetWidgetEnable(void *widget, int state);
void SetWidgetHelp(void *widget, const char *euc_text);

// -------------------------------------------------------------- handlers

// The key event of the pass as an edit code (see WidgetEditCode rules).
uint32_t WidgetEditCode(const ZorKeyEvent *ev);
enum : uint32_t {
    EDIT_DELETE = 0xFFFF,
    EDIT_BACKSPACE = 0xFF08,
    EDIT_ENTER = 0xFF0D,
    EDIT_ESCAPE = 0xFF1B,
    EDIT_TAB = 0xFF09,
    EDIT_HOME = 0xFF50,
    EDIT_LEFT = 0xFF51,
    EDIT_UP = 0xFF52,
    EDIT_RIGHT = 0xFF53,
    EDIT_DOWN = 0xFF54,
    EDIT_PAGE_UP = 0xFF55,
    EDIT_PAGE_DOWN = 0xFF56,
    EDIT_END = 0xFF57,
    EDIT_INSERT = 0xFF63,
};

// Pointer helpers for handlers.
int WidgetContains(const WidgetHead *w, int x, int y);
// 1 when the widget may take the pointer: no grab, or it holds the grab.
int WidgetPointerFree(const WidgetManager *wm, const void *widget);
void WidgetTakeGrab(WidgetManager *wm, const void *widget);
ZorDrawset *WidgetCanvas(const WidgetHead *w);
int WidgetHasFocus(const WidgetHead *w);

// ----------------------------------------------------------------- dialogs

struct DialogSlot {
    int32_t reserved = 0;
    int32_t tag = 0;
    int32_t reserved2[2] = {};
    WidgetManager *manager = nullptr;
    uint64_t created_us = 0;
    intptr_t word = 0;
    intptr_t extra[5] = {};
    WidgetWindow *widget_window = nullptr;
};

struct DialogSet {
    int32_t count = 0; // slots allocated
    DialogSlot **slots = nullptr;
};

DialogSet *CreateDialogSet();
void FreeDialogSet(InterFaceManager *ifm, DialogSet *set); // closes every dialog
// Returns the slot index in the set, or -1 when no window could be made.
int OpenDialogWindow(InterFaceManager *ifm, DialogSet *set, uint32_t style, double x, double y, double w, double h,
                     int tag, intptr_t word);
// Removes the manager (freeing its widgets), the widget window and the window.
void CloseDialogWindow(InterFaceManager *ifm, DialogSet *set, int index);
DialogSlot *DialogSetSlot(DialogSet *set, int index);
// Position rule of OpenDialogWindow, for a window of w x h on a screen of
// sw x sh; (px, py) is the previous dialog's client position or null.
void DialogPlace(double x, double y, int w, int h, int sw, int sh, const int *prev, int *outX, int *outY);

// ------------------------------------------------------------ text utilities
// Results are new strings (malloc) owned by the caller.

char *TextWrap(const char *text, int columns, int *width, int *height);
unsigned char *TextCharKinds(const char *text);
char *TextExpandTabs(const char *text, int n);
char *TextUnescapeTabs(const char *text);
char *TextUnescapeTabsToSpace(const char *text);
void TextStripTrailingNewlines(char *text);
// Longest line in half-width cells and number of lines (an empty text has one).
void TextMeasure(const char *text, int *cells, int *lines);

// -------------------------------------------------------- failure messages

// Prints "<what> allocate memory miss!!_n" and aborts.
[[noreturn]] void WidgetAllocMiss(const char *what);
// Prints the message as given and aborts.
[[noreturn]] void WidgetAbort(const char *message);
void *WidgetAlloc(size_t size, const char *message);
void *WidgetRealloc(void *p, size_t size, const char *message);

// Edit windows: one OS window per flow with its scroll bars, gesture
// state, drag and pan in progress, message balloon, palette and symbol
// menu. The main loop reaches them through the hooks installed by
// installEditWindowHooks (editor.h); the model through the UiHooks entries
// filled by fillEditWindowUiHooks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editwindow/editmodes.h"
#include "editor/editwindow/gesture.h"
#include "flow/edit.h"
#include "platform/x11/window.h"

struct AppState;
struct FlowWindow;
struct UiHooks;
struct WidgetWindow;
struct WidgetManager;
struct ScrollWidget;
struct PopupMenu;
struct ZorDrawset;
struct PaletteWindow;
struct ZorWindow;

constexpr int kScrollBarThickness = 12;
constexpr int kArrowScroll = 48;
constexpr double kZoomFactor = 1.4;
constexpr double kZoomMax = 2.0;
// Scale of a new window.
constexpr double kInitialScale = 1.0;

enum { kDragNone = 0, kDragMove = 1, kDragSelect = 2 };
enum { kMenuNone = 0, kMenuSymbol = 1, kMenuPasteTarget = 2, kMenuClipboard = 3 };

struct EditWindow {
    std::vector<int> shownSelection; // selection last shown in the source view
    FlowWindow *win = nullptr; // the loop's record (owned by the window list)
    AppState *app = nullptr;
    FlowEdit edit;
    WidgetWindow *ww = nullptr;
    WidgetManager *wm = nullptr;
    ScrollWidget *hbar = nullptr, *vbar = nullptr;
    ZorDrawset *area = nullptr; // the flow picture before it goes to the window
    GestureState gesture;
    // A key that came while a press was still being decoded, for the pass
    // after it (a click waits 150 ms to know it is not a double click).
    ZorKeyEvent heldKey{};
    uint64_t heldKeyAt = 0;
    int needsRedraw = 1;
    uint64_t redrawAt = 0; // a second drawing clears the one-shot marks
    // Drag in progress (window pixels of the press).
    int drag = kDragNone;
    int dragRecord = -1;
    int dragX = 0, dragY = 0;
    int selectHow = kSelectReplace; // what the next rectangle does
    // Pan in progress (middle button, arrow keys).
    int panning = 0, panX = 0, panY = 0;
    std::string balloon;
    uint64_t balloonUntil = 0;
    PopupMenu *menu = nullptr;
    int menuKind = kMenuNone;
    int menuTipRow = -1; // row whose tip the symbol menu carries
    GridPoint menuAt{0, 0};
    std::vector<FlowWindow *> pasteTargets; // rows of the paste target menu
    std::vector<int> clipRows;              // slots in the rows of the clipboard menu
    int pasteSlot = -1;                     // the clipboard slot the paste takes
    PaletteWindow *palette = nullptr;
    int showRecord = -1; // centred by the next relayout, once the size is known
    // Picked position (content pixels) of the last middle press, Escape or
    // right hold; its page is framed in red and is the one printed.
    int picked = 0;
    double pickedX = 0, pickedY = 0;
    std::string statusShown; // the status text of the last drawing
    std::string statusDrawn; // the part of it that fitted the window
};

// "配置モード" with the palette's symbol type's name, or "接続モード": what a
// click does now, drawn in every edit window's corner.
std::string editStatusText();

// The edit window that owns the loop's record, or null.
EditWindow *editWindowOf(const FlowWindow *win);
// Fills showTitle, flowFreed, balloon, registerWindow and releaseWindow of
// the table with the edit windows' entries; the rest is kept.
void fillEditWindowUiHooks(UiHooks *ui);
// Installs the current UiHooks table with the edit windows' entries filled
// (installEditWindowHooks does this too).
void installEditWindowUiHooks();

// The edit step of one window: gesture decoding and dispatch.
void editStep(AppState *app, FlowWindow *win);
// One gesture at a window point (window pixels), without an input
// snapshot: what the edit step does after decoding.
void editGesture(EditWindow *ew, int code, int px, int py);

// View changes.
void zoomAt(EditWindow *ew, int zoomIn, int px, int py);
void scrollBy(EditWindow *ew, double dx, double dy); // content pixels
void showWindowBalloon(EditWindow *ew, const char *text, int ms);

// Palette pop-up (palette.cpp).
PaletteWindow *openPalette(EditWindow *ew, int screenX, int screenY);
// -2 while open, -1 cancelled, else the chosen button.
int stepPalette(PaletteWindow *p);
void closePalette(PaletteWindow *p);
// Paints the picture of a palette button (symbol icon or drawn image).
void paintPaletteButton(ZorDrawset *ds, int x, int y, int w, int h, int button);
const char *paletteTip(int button);


// Screen size of the display (screen.cpp).
void screenSize(int *w, int *h);

// The palette's OS window (tests find its buttons through it).
ZorWindow *paletteOsWindow(PaletteWindow *p);

// The palette: a pop-up grid of 5 x 5 buttons of 28 pixels, symbol icons
// for the symbol types and drawn pictures for the commands; it closes on a
// choice or on a press outside.
#include "editor/editwindow/editwindow.h"

#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/places.h"
#include "platform/media/jpeg.h"
#include "flow/draw/shapes.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

#include <map>
#include <new>
#include <string>

// Shows a pop-up grid of toggle buttons for an edit window and lets the caller poll for the
// choice. openPalette builds the window in a dialog set shared by all openings; the buttons paint
// themselves through paintPaletteButton, and a click puts the button's index in result.
// stepPalette, called on each pass, returns -2 while the palette is open, -1 when it was dismissed
// and otherwise that index. It closes nothing itself, so the caller must then call closePalette.
struct PaletteWindow {
    EditWindow *owner = nullptr;
    InterFaceManager *ifm = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    ButtonWidget *buttons[kPaletteButtons] = {};
    int result = -2;
    int32_t buttonsDown = 1; // the press that opened it is still held
};

namespace {

constexpr int kButton = 28, kColumns = 5;

// Made at the first opening and kept for later ones; closePalette gives back just the slot.
DialogSet *gPaletteSet = nullptr;

// Indexed by button - kPaletteSymbols, the same order as the picture files in commandPicture.
const char *const kImageTips[5] = {
    "シンボルサイズ、ページレイアウト、印刷",
    "戻る",
    "接続モード(シンボル間の接続・切断するモード)に切替える。",
    "進む",
    "Kestra Exploraを開きます。",
};

// arg is the button's index itself packed into a pointer, so it must not be dereferenced.
void picture(ZorDrawset *ds, int x, int y, int w, int h, int, void *arg)
{
    paintPaletteButton(ds, x, y, w, h, static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

void clicked(void *widget, int reason, void *arg)
{
    if (reason != BUTTON_CLICKED) return;
    auto *p = static_cast<PaletteWindow *>(arg);
    // The callback argument is the palette, so the index is found by comparing widget pointers.
    for (int i = 0; i < kPaletteButtons; i++)
        if (p->buttons[i] == widget) p->result = i;
}

// An arrow along y from x0 to x1 with its head at x1.
void arrow(ZorDrawset *ds, int x0, int x1, int y)
{
    ZorDrawLine(ds, x0, y, x1, y, 0);
    ZorDrawLine(ds, x0, y + 1, x1, y + 1, 0);
    // The head's base lies back towards x0: an arrow from 25 to 2 has its tip at 2 and its base at
    // 6.
    int d = x1 > x0 ? -4 : 4;
    ZorDrawTriangle(ds, x1, y, x1 + d, y - 4, x1 + d, y + 5, 1);
}

} // namespace

const char *paletteTip(int button)
{
    if (button >= kPaletteSymbols && button < kPaletteButtons) return kImageTips[button - kPaletteSymbols];
    const char *text = catalogText(paletteType(button));
    return text ? text : "";
}

namespace {

// The command pictures from their files beside the program, read once;
// null when a file is missing or damaged (the drawn form stands in).
ZorDrawset *commandPicture(int button)
{
    static const char *const kFiles[kPaletteButtons - kPaletteSymbols] = {"printer.jpg", "undo.jpg", "connect_s.jpg",
                                                                           "redo.jpg", "project.jpg"};
    // By path, so that another program directory reads its own files.
    static auto &pictures = *new std::map<std::string, ZorDrawset *>;
    // Symbol buttons give a negative index here and have no picture file.
    int k = button - kPaletteSymbols;
    if (k < 0 || k >= kPaletteButtons - kPaletteSymbols) return nullptr;
    std::string path = dataFilePath(kFiles[k]); // beside the executable, or installed
    auto it = pictures.find(path);
    // A stored null is an answer too: the file is not tried again. The drawset stays in the map,
    // so callers must not free it.
    if (it != pictures.end()) return it->second;
    ZorDrawset *pic = nullptr;
    int w = 0, h = 0;
    // The size is read first, so that the drawset fits the picture exactly and one above 256
    // pixels either way is refused. If the allocation fails the chain stops before loading, and
    // pic stays null.
    if (ZorJpegSize(path.c_str(), &w, &h) == 0 && w <= 256 && h <= 256 && (pic = ZorAllocDrawset(nullptr, 0, w, h)) &&
        ZorLoadJpeg(pic, 0, 0, w, h, path.c_str()) != 0) {
        ZorFreeDrawset(pic);
        pic = nullptr;
    }
    return pictures[path] = pic;
}

} // namespace

// Symbols are drawn by the catalog; the command buttons show their picture
// files, or a drawn form when a file is missing.
void paintPaletteButton(ZorDrawset *ds, int x, int y, int w, int h, int button)
{
    if (button >= 0 && button < kPaletteSymbols) {
        drawSymbol(ds, paletteType(button), x, y, w, h, 0);
        return;
    }
    if (ZorDrawset *pic = commandPicture(button)) {
        // A picture that fits is centred at its own size: 24 x 24 in 28 x 28 starts 2 pixels in. A
        // larger one is scaled to the whole area, whatever its proportions.
        if (pic->width <= w && pic->height <= h)
            ZorBlit(pic, ds, 0, 0, pic->width, pic->height, x + (w - pic->width) / 2, y + (h - pic->height) / 2);
        else
            ZorBlitScaled(pic, 0, 0, pic->width, pic->height, ds, x, y, w, h);
        return;
    }
    ZorSetColor(ds, ZorRgb(ds, 0.1, 0.1, 0.3));
    int cy = y + h / 2;
    switch (button) {
    case kPalettePrint:
        ZorDrawRect(ds, x + 5, y + 2, w - 10, h / 2 - 2, 0);
        ZorDrawRect(ds, x + 1, cy - 1, w - 2, h / 2, 0);
        ZorDrawHLine(ds, x + 5, y + h - 5, w - 10);
        break;
    // Undo and redo are the same arrow with its ends swapped, so the head changes side.
    case kPaletteUndo: arrow(ds, x + w - 3, x + 2, cy); break;
    case kPaletteRedo: arrow(ds, x + 2, x + w - 3, cy); break;
    case kPaletteConnect:
        ZorDrawRect(ds, x + 1, y + 1, 8, 6, 1);
        ZorDrawRect(ds, x + w - 9, y + h - 7, 8, 6, 1);
        ZorDrawLine(ds, x + 5, y + 7, x + 5, cy, 0);
        ZorDrawLine(ds, x + 5, cy, x + w - 5, cy, 0);
        ZorDrawLine(ds, x + w - 5, cy, x + w - 5, y + h - 7, 0);
        break;
    case kPaletteExplorer:
        ZorDrawRect(ds, x + 1, y + 4, w - 2, h - 6, 0);
        ZorDrawRect(ds, x + 1, y + 1, w / 2 - 2, 4, 1);
        for (int k = 0; k < 3; k++) ZorDrawHLine(ds, x + 5, y + 9 + 4 * k, w - 10);
        break;
    default: break;
    }
}

PaletteWindow *openPalette(EditWindow *ew, int screenX, int screenY)
{
    InterFaceManager *ifm = ew->app ? ew->app->interfaceManager : nullptr;
    if (!ifm) return nullptr;
    if (!gPaletteSet) gPaletteSet = CreateDialogSet();
    // Five buttons of 28 and a margin of 2 on both sides make 144 pixels.
    int side = kColumns * kButton + 4;
    int slot = OpenDialogWindow(ifm, gPaletteSet, ZOR_KIND_POPUP, std::max(0, screenX), std::max(0, screenY), side,
                                side, 0, 0);
    if (slot < 0) return nullptr;
    auto *p = new PaletteWindow;
    p->owner = ew;
    p->ifm = ifm;
    p->slot = slot;
    p->wm = DialogSetSlot(gPaletteSet, slot)->manager;
    int choice = editState().palette;
    const Flow *flow = ew->edit.flow;
    for (int i = 0; i < kPaletteButtons; i++) {
        ButtonParams bp;
        // Button 7 is in column 2 of row 1, so it goes to x 58, y 30.
        bp.x = 2 + (i % kColumns) * kButton;
        bp.y = 2 + (i / kColumns) * kButton;
        bp.w = kButton;
        bp.h = kButton;
        bp.form = BUTTON_TOGGLE;
        bp.picture = picture;
        bp.picture_arg = reinterpret_cast<void *>(static_cast<intptr_t>(i));
        ButtonWidget *b = static_cast<ButtonWidget *>(AddWidget(p->wm, WIDGET_BUTTON, &bp));
        p->buttons[i] = b;
        // A button that could not be made stays null in the array and the rest are still added.
        if (!b) continue;
        b->checked = i == choice;
        b->head.callback = clicked;
        b->head.callback_arg = p;
        SetWidgetHelp(b, paletteTip(i));
        // Tested at opening; the state is not followed while the palette is up.
        if ((i == kPaletteUndo && !canUndo(flow)) || (i == kPaletteRedo && !canRedo(flow))) b->head.enable = WIDGET_DISABLED;
    }
    WidgetManager_Activate(p->wm);
    WidgetManager_Draw(p->wm);
    ZorWindow *win = p->wm->window->window;
    ZorShowWindow(win);
    ZorRaiseWindow(win);
    ZorPresentWindow(win);
    return p;
}

int stepPalette(PaletteWindow *p)
{
    if (!p) return -1;
    // A click noted by the callback goes before the dismissal tests, and once set the result is
    // repeated on every further step.
    if (p->result != -2) return p->result;
    // buttonsDown is passed by address so that the press that opened the palette is not taken for
    // one outside it.
    if (PopupPressedOutside(p->ifm, p->wm, &p->buttonsDown)) p->result = -1;
    if (p->wm->window->key_event.kind == ZOR_KEY_CHAR && p->wm->window->key_event.character == 27) p->result = -1;
    return p->result;
}

void closePalette(PaletteWindow *p)
{
    if (!p) return;
    // The slot is read from p, so the window is closed before p is deleted.
    CloseDialogWindow(p->ifm, gPaletteSet, p->slot);
    delete p;
}

ZorWindow *paletteOsWindow(PaletteWindow *p) { return p && p->wm ? p->wm->window->window : nullptr; }

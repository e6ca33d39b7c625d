// The "レイアウト" dialog: a window attached to the active edit window that
// sets the page and symbol size, print range, paper direction and print
// quality of its flow, and starts the preview, the printing and the
// "余白設定" dialog. Controls act at once; the buttons are noted by their
// callbacks and run after the poll (layoutAfterPoll), never inside it.
#include "editor/dialogs/layout.h"

#include <algorithm>
#include <cstdio>

#include "app/appstate.h"
#include "app/envfile.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/printing.h"
#include "editor/editor.h"
#include "flow/flow.h"
#include "widgets/look.h"
#include "widgets/slider.h"
#include "widgets/switch.h"
#include "widgets/toolkitdialog.h"

namespace {

constexpr int kLayoutW = 300, kLayoutH = 200;
constexpr int kMarginW = 320, kMarginH = 190;

LayoutDialog *gLayout = nullptr;
PreviewWindow *gPreview = nullptr;

// Null without a dialog, a target or a flow in the target. The callbacks that change the flow test
// for this, so moving a control then changes nothing in it.
Flow *targetFlow(const LayoutDialog *d)
{
    return d && d->target ? static_cast<Flow *>(d->target->flow) : nullptr;
}

void flowChanged(Flow *flow)
{
    flow->modified = 1;
    flow->autoModified = 1;
}

// The view is rescaled by the ratio of new to old columns: going from 2 to 4 passes 2.0. old is a
// double, so the division keeps its fraction, and at least 1, so a stored 0 cannot divide by zero.
// An equal value returns first and leaves the modified marks alone.
void columnsChanged(void *, int value, void *arg)
{
    auto *d = static_cast<LayoutDialog *>(arg);
    Flow *flow = targetFlow(d);
    if (!flow || value == flow->printColumns) return;
    double old = std::max(1, flow->printColumns);
    flow->printColumns = value;
    flowChanged(flow);
    rescaleEditView(d->target, value / old);
}

// The ratio is the other way round from columnsChanged: symbols going from size 8 to 16 pass 0.5.
// old is held to the slider's range of 4 to 16, as in showValues.
void sizeChanged(void *, int value, void *arg)
{
    auto *d = static_cast<LayoutDialog *>(arg);
    Flow *flow = targetFlow(d);
    if (!flow || value == flow->printSize) return;
    double old = std::clamp(flow->printSize, 4, 16);
    flow->printSize = value;
    flowChanged(flow);
    rescaleEditView(d->target, old / value);
}

// The quality belongs to the shared settings, not to the flow, so nothing is marked as modified
// and it works without a target.
void qualityChanged(void *, int value, void *) { envSettings.dpi = value; }

void rangeChanged(Switch *, int state, void *arg)
{
    if (Flow *flow = targetFlow(static_cast<LayoutDialog *>(arg))) {
        flow->printRange = state;
        flowChanged(flow);
    }
}

void directionChanged(Switch *, int state, void *arg)
{
    auto *d = static_cast<LayoutDialog *>(arg);
    if (Flow *flow = targetFlow(d)) {
        flow->printDirection = state;
        flowChanged(flow);
        rescaleEditView(d->target, 1.0); // the page grid changed
    }
}

// A small sheet of paper, portrait or landscape, with lines of text.
void drawSheet(ZorDrawset *ds, int x, int y, int w, int h)
{
    ZorSetColor(ds, PalettePixel(PAL_WHITE));
    ZorDrawRect(ds, x, y, w, h, 1);
    ZorSetColor(ds, PalettePixel(PAL_BLACK));
    ZorDrawRect(ds, x, y, w, h, 0);
    // A text line every 4 pixels, ending short of the lower edge: a sheet 24 high gets five, one
    // 17 high gets three.
    for (int ly = y + 4; ly < y + h - 3; ly += 4) ZorDrawHLine(ds, x + 3, ly, w - 6);
}

void directionPicture(ZorDrawset *ds, int x, int y, int, int h, int state, void *)
{
    bool landscape = state & LOOK_CHECKED;
    int sw = landscape ? 24 : 17, sh = landscape ? 17 : 24;
    drawSheet(ds, x + 6, y + (h - sh) / 2, sw, sh);
}

// Loads the controls from the flow and the settings, each slider value held to its range, so 10
// columns show as 8. Without a flow only the quality is set. The controls must exist, so
// buildLayout calls this last.
void showValues(LayoutDialog *d)
{
    Flow *flow = targetFlow(d);
    if (flow) {
        SliderSet(d->columns, std::clamp(flow->printColumns, 2, 8));
        SliderSet(d->size, std::clamp(flow->printSize, 4, 16));
        SwitchSet(d->range, flow->printRange ? 1 : 0);
        SwitchSet(d->direction, flow->printDirection ? 1 : 0);
    }
    SliderSet(d->quality, std::clamp(envSettings.dpi, 1024, 4096));
    WidgetManager_Draw(d->wm);
}

void addLabel(WidgetManager *wm, double x, double y, double w, const char *text)
{
    LabelParams lp{x, y, w, 16, text};
    AddWidget(wm, WIDGET_LABEL, &lp);
}

// flag is written by the click callback, so it has to live as long as the button. It points into
// the dialog's struct, which is why that struct is deleted only after its window is closed.
ButtonWidget *addButton(WidgetManager *wm, double x, double y, double w, const char *text, intptr_t *flag)
{
    ButtonParams bp{x, y, w, 24, text};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(b, flagOnClick, flag, 0, 0, 0);
    return b;
}

// The caller keeps the Slider and frees it with FreeSlider once the dialog is closed. arg is the
// dialog struct the callback casts back to, so it must stay valid until then.
Slider *addSlider(WidgetManager *wm, double x, double y, double w, int min, int max, int step, int field,
                  NumberChanged changed, void *arg)
{
    SliderParams sp{x, y, w, 20, min, max, step, field};
    Slider *s = CreateSlider(wm, &sp);
    s->changed = changed;
    s->changed_arg = arg;
    return s;
}

void buildLayout(LayoutDialog *d)
{
    WidgetManager *wm = d->wm;
    // "シンボルサイズ" takes seven full-width characters.
    addLabel(wm, 8, 10, 112, "印刷サイズ");
    d->columns = addSlider(wm, 120, 8, 124, 2, 8, 1, 40, columnsChanged, d);
    addLabel(wm, 8, 38, 112, "シンボルサイズ");
    d->size = addSlider(wm, 120, 36, 124, 4, 16, 1, 40, sizeChanged, d);
    SwitchParams rp{8, 66, 136, 40, "印字範囲\n指定ページ", "印字範囲\n有効ページ"};
    d->range = CreateSwitch(wm, &rp);
    d->range->changed = rangeChanged;
    d->range->changed_arg = d;
    SetWidgetHelp(d->range->face, "指定ページ:赤枠で囲われたページを印刷。(ホイルボタンでページを選択)\n"
                                  "有効ページ:シンボルの有るページを全て印刷。");
    SwitchParams dp{152, 66, 140, 40, "用紙方向\n縦  ", "用紙方向\n横  ", directionPicture, nullptr};
    d->direction = CreateSwitch(wm, &dp);
    d->direction->changed = directionChanged;
    d->direction->changed_arg = d;
    ButtonWidget *preview = addButton(wm, 8, 116, 90, "プレビュー", &d->previewPressed);
    SetWidgetHelp(preview, "ホイルボタンでページを選択できます。");
    addButton(wm, 105, 116, 90, "印刷", &d->printPressed);
    addButton(wm, 202, 116, 90, "余白", &d->marginPressed);
    addLabel(wm, 8, 162, 48, "はやい");
    // Seven positions, 1024 to 4096 in steps of 512.
    d->quality = addSlider(wm, 60, 160, 180, 1024, 4096, 512, 0, qualityChanged, d);
    addLabel(wm, 248, 162, 48, "きれい");
    // The print size field shows "###" until the dialog knows a flow.
    showValues(d);
}

// ------------------------------------------------------------ 余白設定

void paintMargins(DrawWidget *, ZorDrawset *ds, void *arg)
{
    auto *m = static_cast<MarginDialog *>(arg);
    ZorSetColor(ds, PalettePixel(PAL_LIGHT_GREY));
    ZorDrawRect(ds, 0, 0, ds->width, ds->height, 1);
    int w = m->direction ? 120 : 84, h = m->direction ? 84 : 120;
    ZorSetColor(ds, PalettePixel(PAL_WHITE));
    ZorDrawRect(ds, 28, 28, w, h, 1);
    ZorSetColor(ds, PalettePixel(PAL_BLACK));
    ZorDrawRect(ds, 28, 28, w, h, 0);
    // 0.4 pixels a millimetre.
    int x = 28 + static_cast<int>(envSettings.xblank * 0.4), y = 28 + static_cast<int>(envSettings.yblank * 0.4);
    ZorDrawLine(ds, x, 28, x, 28 + h - 1, 0xAAAA);
    ZorDrawLine(ds, 28, y, 28 + w - 1, y, 0xAAAA);
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)mm", envSettings.xblank, envSettings.yblank);
    ZorCharCell cell;
    cell.fg = PalettePixel(PAL_BLACK);
    cell.bg = PalettePixel(PAL_LIGHT_GREY);
    ZorDrawText(ds, 28, 28 + h + 6, text, &cell);
}

// Stores both margins whichever slider moved, so both sliders must exist before either can call
// it. The redraw moves the lines in paintMargins.
void marginChanged(void *, int, void *arg)
{
    auto *m = static_cast<MarginDialog *>(arg);
    envSettings.xblank = m->left->value;
    envSettings.yblank = m->top->value;
    WidgetManager_Draw(m->wm);
}

// Returns null when the window cannot be opened. The direction is taken once, when the dialog
// opens, and m is handed to the callbacks, so it must not be deleted before closeMargins has
// closed the window.
MarginDialog *openMargins(AppState *app, int direction)
{
    auto *m = new MarginDialog;
    m->direction = direction;
    m->wm = OpenToolkitDialog(app->interfaceManager, &m->set, kMarginW, kMarginH, "余白設定", &m->slot);
    if (!m->wm) {
        delete m;
        return nullptr;
    }
    DrawParams dp{0, 0, 160, kMarginH, paintMargins, nullptr, m};
    m->sheet = static_cast<DrawWidget *>(AddWidget(m->wm, WIDGET_DRAW, &dp));
    addLabel(m->wm, 168, 20, 60, "左");
    m->left = addSlider(m->wm, 168, 40, 100, 0, 32, 1, 40, marginChanged, m);
    addLabel(m->wm, 168, 70, 60, "上");
    m->top = addSlider(m->wm, 168, 90, 100, 0, 32, 1, 40, marginChanged, m);
    SliderSet(m->left, std::clamp(envSettings.xblank, 0, 32));
    SliderSet(m->top, std::clamp(envSettings.yblank, 0, 32));
    addButton(m->wm, 210, 150, 80, "ok", &m->okPressed);
    ShowToolkitDialog(m->wm);
    WidgetManager_Draw(m->wm);
    return m;
}

// The window goes first, because its widgets hold pointers to m and into it. Null is accepted:
// closeLayout passes d->margin unchecked.
void closeMargins(AppState *app, MarginDialog *m)
{
    if (!m) return;
    CloseToolkitDialog(app->interfaceManager, &m->set, m->slot);
    FreeSlider(m->left);
    FreeSlider(m->top);
    delete m;
}

// ------------------------------------------------------------ preview

void paintPreview(DrawWidget *, ZorDrawset *ds, void *arg)
{
    auto *p = static_cast<PreviewWindow *>(arg);
    ZorSetColor(ds, PalettePixel(PAL_GREY50));
    ZorDrawRect(ds, 0, 0, ds->width, ds->height, 1);
    if (!p->page) return;
    double outW, outH;
    // The 16 pixels taken off leave a border of 8 on each side of a page that fills the space; max
    // keeps a very thin page at 1 pixel.
    ZorPrintFit(p->page->width, p->page->height, ds->width - 16, ds->height - 16, &outW, &outH);
    int w = std::max(1, static_cast<int>(outW)), h = std::max(1, static_cast<int>(outH));
    ZorBlitScaled(p->page, 0, 0, p->page->width, p->page->height, ds, (ds->width - w) / 2, (ds->height - h) / 2, w,
                  h);
}

// The window is closed before the page is freed, since paintPreview draws from it.
void closePreview(AppState *app)
{
    if (!gPreview) return;
    CloseToolkitDialog(app->interfaceManager, &gPreview->set, gPreview->slot);
    ZorFreeDrawset(gPreview->page);
    delete gPreview;
    gPreview = nullptr;
}

// Takes over ds: each early return frees it, and otherwise closePreview does. ds must not be null.
// A preview already open is closed first, so there is one at a time.
void showPreview(AppState *app, Flow *, PageNumber page, ZorDrawset *ds)
{
    if (!app || !app->interfaceManager) {
        ZorFreeDrawset(ds);
        return;
    }
    closePreview(app);
    auto *p = new PreviewWindow;
    p->page = ds;
    bool landscape = ds->width > ds->height;
    int w = landscape ? 594 : 420, h = landscape ? 420 : 594;
    char title[64];
    std::snprintf(title, sizeof title, "プレビュー <%d,%d>", page.col, page.row);
    p->wm = OpenToolkitDialog(app->interfaceManager, &p->set, w, h, title, &p->slot);
    if (!p->wm) {
        ZorFreeDrawset(ds);
        delete p;
        return;
    }
    DrawParams dp{0, 0, static_cast<double>(w), static_cast<double>(h), paintPreview, nullptr, p};
    AddWidget(p->wm, WIDGET_DRAW, &dp);
    gPreview = p;
    ShowToolkitDialog(p->wm);
    WidgetManager_Draw(p->wm);
}

// ------------------------------------------------------------ the dialog

void closeLayout(AppState *app)
{
    LayoutDialog *d = gLayout;
    if (!d) return;
    // Cleared before anything is closed, so that code reached from here on finds no dialog, and so
    // layoutAfterPoll can tell after printing that d is gone.
    gLayout = nullptr;
    closeMargins(app, d->margin);
    closePreview(app);
    CloseToolkitDialog(app->interfaceManager, &d->set, d->slot);
    FreeSlider(d->columns);
    FreeSlider(d->size);
    FreeSlider(d->quality);
    FreeSwitch(d->range);
    FreeSwitch(d->direction);
    if (d->win) d->win->os = nullptr; // its window is gone with the dialog
    delete d;
}

// Closing (1): the dialog goes; re-attached (2): it follows the new active
// edit window.
void layoutWindowEvent(AppState *app, FlowWindow *win)
{
    LayoutDialog *d = gLayout;
    if (!d || d->win != win) return;
    if (win->closeResult == 1) {
        closeLayout(app);
        return;
    }
    // A window without a flow or no longer in the list is refused, and the dialog stays on its old
    // target.
    FlowWindow *active = win->attached;
    if (active && active->flow && std::find(app->windowList.begin(), app->windowList.end(), active) !=
                                     app->windowList.end()) {
        d->target = active;
        showValues(d);
    }
}

} // namespace

LayoutDialog *currentLayoutDialog() { return gLayout; }
PreviewWindow *currentPreview() { return gPreview; }

bool destroyLayoutWindow(AppState *app, FlowWindow *win)
{
    if (!gLayout || gLayout->win != win) return false;
    // closeLayout still writes to win, so the record may be released only afterwards.
    closeLayout(app);
    releaseWindow(app, win);
    return true;
}

void openLayoutDialog(AppState *app, FlowWindow *target)
{
    if (!app || !app->interfaceManager || !target || !target->flow) return;
    // There is one dialog at a time: a second call only turns the open one to the new target.
    if (gLayout) {
        gLayout->target = target;
        showValues(gLayout);
        ShowToolkitDialog(gLayout->wm);
        return;
    }
    auto *d = new LayoutDialog;
    d->app = app;
    d->target = target;
    d->wm = OpenToolkitDialog(app->interfaceManager, &d->set, kLayoutW, kLayoutH, "レイアウト", &d->slot);
    if (!d->wm) {
        delete d;
        return;
    }
    gLayout = d;
    buildLayout(d);
    auto *win = new FlowWindow;
    win->state = FLOW_WINDOW_AUXILIARY;
    // The record borrows the dialog's own window, so closeLayout sets os back to null when that
    // window goes.
    win->os = d->wm->window->window;
    win->attached = target;
    win->closeCallback = layoutWindowEvent;
    addWindow(app, win);
    d->win = win;
    app->hooks->setOwner(win, target);
    ShowToolkitDialog(d->wm);
}

void layoutAfterPoll(AppState *app)
{
    // Tested before the running guard, so a preview can be closed even while a command waits.
    if (gPreview && gPreview->wm->close_requested) closePreview(app);
    LayoutDialog *d = gLayout;
    if (!d || d->running) return;
    // It sets its edit window's flow: it goes with that window, rather than
    // stay with buttons that could do nothing.
    if (!d->target || std::find(app->windowList.begin(), app->windowList.end(), d->target) == app->windowList.end()) {
        destroyLayoutWindow(app, d->win);
        return;
    }
    // printFlow may wait in the modal print dialog; should this be called again meanwhile, it
    // returns above instead of starting a second command.
    d->running = 1;
    if (MarginDialog *m = d->margin) {
        if (m->okPressed || m->wm->close_requested) {
            d->margin = nullptr;
            closeMargins(app, m);
        }
    }
    // Copied and cleared first: the dialog may be gone after printing, and a press made meanwhile
    // is kept for the next call.
    intptr_t preview = d->previewPressed, print = d->printPressed, margin = d->marginPressed;
    d->previewPressed = d->printPressed = d->marginPressed = 0;
    if (margin && !d->margin) {
        Flow *flow = targetFlow(d);
        d->margin = openMargins(app, flow ? flow->printDirection : 0);
    }
    // When both were pressed the preview wins, and one run is made.
    if ((preview || print) && d->target) printFlow(app, d->target, preview ? 1 : 0);
    // d may have been deleted during the print, so it is compared as a pointer before being
    // written to.
    if (gLayout == d) d->running = 0;
}

// Returns -1 when there is no flow or pickedPosition gives no place, else what printFlowWith
// returns. The edit windows are redrawn after a preview too.
int printFlow(AppState *app, FlowWindow *win, int preview)
{
    double x = 0, y = 0;
    if (!win || !win->flow || pickedPosition(win, &x, &y) != 0) return -1;
    int printed = printFlowWith(app, static_cast<Flow *>(win->flow), x, y, preview, windowPrintHooks());
    redrawEditWindows(app);
    return printed;
}

const PrintHooks *windowPrintHooks()
{
    static const PrintHooks hooks{choosePrinter, showPreview};
    return &hooks;
}

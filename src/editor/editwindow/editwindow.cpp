// Edit windows: the OS window of one flow, its toolkit scroll bars, the
// edit step that turns gestures into editing operations, zoom and pan,
// drawing when something changed, the message balloon, titles.
#include "editor/editwindow/editwindow.h"

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "editor/editor.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/propertydialog.h"
#include "flow/clipboard.h"
#include "flow/draw/flowdraw.h"
#include "flow/draw/page.h"
#include "flow/undo.h"
#include "platform/x11/window.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

std::vector<EditWindow *> gWindows;
AppState *gApp = nullptr;
// The window whose step or drawing runs: closing it is left to the end
// of its drawing, since the loop still uses the record until then.
EditWindow *gBusy = nullptr;
std::vector<EditWindow *> gClosing;

void (*prevRelayout)(AppState *, FlowWindow *) = nullptr;
void (*prevEditStep)(AppState *, FlowWindow *) = nullptr;
void (*prevDraw)(AppState *, FlowWindow *) = nullptr;
void (*prevDestroy)(AppState *, FlowWindow *) = nullptr;
int *(*prevPrintSize)(FlowWindow *) = nullptr;
void (*prevRefresh)(AppState *) = nullptr;

constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
constexpr int kBalloonMs = 3000, kModeMs = 1000, kMarkMs = 600;
constexpr int kMenuWidth = 144;
constexpr uint32_t kKeyRun = 0xFFC2; // F5: "実行"

const MenuItem kSymbolMenu[] = {
    {"パック", 0}, {"削除", 0}, {"コピー", 0}, {"貼付け", 0}, {"-", 0}, {"追加選択", 0}, {"除外選択", 0},
};
const unsigned kSymbolMenuBits[] = {kCapPack, kCapDelete, kCapCopy, kCapPaste, 0, kCapAdd, kCapRemove};
const char *const kSymbolMenuTips[] = {
    "シンボルを一つにまとる。(定義済処理)", "選択中のシンボルを削除", "選択中のシンボルをクリップボードへ複写",
    "クリップボードから張り付け", nullptr, "追加範囲選択", "選択中のシンボルから除外するシンボルを範囲選択",
};

int areaWidth(const EditWindow *ew) { return ew->edit.view.width; }
int areaHeight(const EditWindow *ew) { return ew->edit.view.height; }

double scaleOf(const EditWindow *ew) { return ew->edit.view.scale > 0 ? ew->edit.view.scale : 1.0; }

// Scroll ranges from the scrollable size, positions clamped into them;
// the flow edit keeps the same numbers for the undo steps.
void syncScrollBars(EditWindow *ew)
{
    FlowView &v = ew->edit.view;
    Flow *flow = ew->edit.flow;
    if (!flow) return;
    int W = columnWidthFor(flow->printSize);
    v.columnWidth = W;
    double s = scaleOf(ew);
    int hr = static_cast<int>(W * std::max(v.columns, 1.0f));
    int vr = static_cast<int>(kRowHeight * std::max(v.rows, 1.0f));
    int hp = std::max(1, static_cast<int>(areaWidth(ew) / s));
    int vp = std::max(1, static_cast<int>(areaHeight(ew) / s));
    v.hpos = std::clamp(v.hpos, 0.0, static_cast<double>(std::max(0, hr - hp)));
    v.vpos = std::clamp(v.vpos, 0.0, static_cast<double>(std::max(0, vr - vp)));
    if (ew->hbar) {
        ScrollSetLine(ew->hbar, W); // an arrow moves one column or row of the chart
        ScrollSetRange(ew->hbar, hr, hp);
        ew->hbar->pos = static_cast<int>(v.hpos);
        ew->hbar->changed = 0;
    }
    if (ew->vbar) {
        ScrollSetLine(ew->vbar, kRowHeight);
        ScrollSetRange(ew->vbar, vr, vp);
        ew->vbar->pos = static_cast<int>(v.vpos);
        ew->vbar->changed = 0;
    }
    ew->edit.hpos = static_cast<int>(v.hpos);
    ew->edit.vpos = static_cast<int>(v.vpos);
    ew->edit.hrange = hr;
    ew->edit.vrange = vr;
    ew->needsRedraw = 1;
}

bool holdsPack(const Flow *flow, const Flow *pack)
{
    if (!flow || !flow->table) return false;
    for (const SymbolRecord &r : flow->table->records)
        if (!(r.status & kStatusFree) && r.pack && (r.pack == pack || holdsPack(r.pack, pack))) return true;
    return false;
}

// A bound pack is saved with the routine that holds it, and only routines
// count for the close and exit questions and the automatic save.
void markPackHolder(Flow *flow)
{
    if (!flow || flow->type != kFlowPack || !flow->owner) return;
    for (std::vector<Flow *> *routines : {&flow->owner->entries, &flow->owner->subroutines})
        for (Flow *r : *routines)
            if (holdsPack(r, flow)) {
                r->modified = r->autoModified = 1;
                return;
            }
}

// After every operation that changed the flow.
void afterEdit(EditWindow *ew)
{
    markPackHolder(ew->edit.flow);
    recordStep(&ew->edit);
    syncScrollBars(ew);
    ew->needsRedraw = 1;
}

// After undo or redo the edit carries the restored scroll positions.
void afterUndo(EditWindow *ew)
{
    ew->edit.view.hpos = ew->edit.hpos;
    ew->edit.view.vpos = ew->edit.vpos;
    syncScrollBars(ew);
}

void undoWindow(EditWindow *ew, int redo)
{
    int r = undoRedo(&ew->edit, redo);
    if (r == 1) markPackHolder(ew->edit.flow);
    showUndoResult(&ew->edit, r, redo);
    afterUndo(ew);
}

void paint(EditWindow *ew);

// Undo and redo by key: the result is shown at once and keys that piled up
// meanwhile (a held Ctrl+Z repeating) are dropped, at most 100 of them.
void settleAfterUndo(EditWindow *ew)
{
    if (!ew->win || !ew->win->os || !ew->ww) return;
    paint(ew);
    ZorKeyEvent ev;
    for (int i = 0; i < 100 && ZorGetKeyEvent(ew->win->os, &ev) > 0; i++) {
    }
}

int hasOneShotMarks(const Flow *flow)
{
    for (const SymbolRecord &r : flow->table->records)
        if (!(r.status & kStatusFree) && (r.status & (kStatusChanged | kStatusHighlight))) return 1;
    return 0;
}

// A box filled and framed dark on the chart; the cell writes dark text on it.
ZorCharCell framedBox(ZorDrawset *ds, int x, int y, int w, int h, int fill)
{
    ZorSetColor(ds, envSettings.colours[fill].pixel);
    ZorDrawRect(ds, x, y, w, h, 1);
    ZorSetColor(ds, envSettings.colours[ENV_DARK].pixel);
    ZorDrawRect(ds, x, y, w, h, 0);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    cell.fg = envSettings.colours[ENV_DARK].pixel;
    return cell;
}

void drawBalloon(EditWindow *ew)
{
    int cells = 0, lines = 0;
    textExtent(ew->balloon.c_str(), &cells, &lines);
    int w = cells * 8 + 16, h = lines * 16 + 12;
    int x = 8, y = std::max(0, areaHeight(ew) - h - 8);
    ZorDrawset *ds = ew->area;
    ZorCharCell cell = framedBox(ds, x, y, w, h, ENV_D_YELLOW);
    std::string text = ew->balloon;
    int ty = y + 6;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ZorDrawText(ds, x + 8, ty, text.substr(at, end - at).c_str(), &cell);
        ty += 16;
        at = end + 1;
    }
}

// The mode and the palette's symbol in the chart's top right corner, so
// that what a click will do is always in sight.
void drawStatus(EditWindow *ew)
{
    ew->statusShown = editStatusText();
    // A narrow window shows the head of it, marked as cut.
    ew->statusDrawn = fitMarked(ew->statusShown, std::max(16, areaWidth(ew) - 20));
    int cells = 0, lines = 0;
    textExtent(ew->statusDrawn.c_str(), &cells, &lines);
    int w = cells * 8 + 12, h = 20;
    int x = std::max(0, areaWidth(ew) - w - 4), y = 4;
    ZorCharCell cell = framedBox(ew->area, x, y, w, h, ENV_BACK);
    ZorDrawText(ew->area, x + 6, y + 2, ew->statusDrawn.c_str(), &cell);
}

// Where the chart draws a symbol at grid point (gx, gy): its square.
void symbolBox(const EditWindow *ew, float gx, float gy, int *x, int *y, int *size)
{
    const FlowView &v = ew->edit.view;
    double s = scaleOf(ew);
    double W = v.columnWidth;
    double cx = (gx * W - v.hpos + 2.5 * (static_cast<int>(W) / 8)) * s;
    *size = static_cast<int>(kRowHeight * s);
    *x = static_cast<int>(cx - *size / 2.0);
    *y = static_cast<int>((gy * kRowHeight - v.vpos) * s);
}

// Outline of the rectangle or of the cell a dragged symbol would land on.
void drawDragFeedback(EditWindow *ew)
{
    const ZorInput &in = ew->ww->input;
    ZorDrawset *ds = ew->area;
    ZorSetColor(ds, envSettings.colours[ENV_RED].pixel);
    if (ew->drag == kDragSelect) {
        int x0 = std::min(ew->dragX, in.pointer_x), x1 = std::max(ew->dragX, in.pointer_x);
        int y0 = std::min(ew->dragY, in.pointer_y), y1 = std::max(ew->dragY, in.pointer_y);
        ZorDrawRect(ds, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0);
    } else if (ew->drag == kDragMove) {
        const FlowView &v = ew->edit.view;
        GridPoint g = cellOf(&v, in.pointer_x, in.pointer_y);
        int x, y, size;
        symbolBox(ew, g.x, g.y, &x, &y, &size);
        ZorDrawRect(ds, x - 3, y - 3, size + 6, size + 6, 0);
    }
}

// The source picked in connection mode, until the second click.
void drawPick(EditWindow *ew)
{
    const SymbolRecord *r = symbolAt(ew->edit.flow->table, ew->edit.source);
    if (!r || (r->status & kStatusFree)) return;
    int x, y, size;
    symbolBox(ew, r->x, r->y, &x, &y, &size);
    ZorSetColor(ew->area, envSettings.colours[ENV_GREEN].pixel);
    ZorDrawRect(ew->area, x - 4, y - 4, size + 8, size + 8, 0);
    ZorDrawRect(ew->area, x - 3, y - 3, size + 6, size + 6, 0);
    // A downward pick leaves from the bottom.
    if (ew->edit.direction == 2) ZorDrawRect(ew->area, x + size / 2 - 3, y + size, 6, 6, 1);
}

// The picked page framed in red.
void drawPickedPage(EditWindow *ew)
{
    const FlowView &v = ew->edit.view;
    PageGrid g = pageGridOf(ew->edit.flow);
    PageNumber p = pageAt(ew->edit.flow, ew->pickedX, ew->pickedY);
    double s = scaleOf(ew);
    int x = static_cast<int>(std::lround((g.x0 + p.col * g.width - v.hpos) * s));
    int y = static_cast<int>(std::lround((g.y0 + p.row * g.height - v.vpos) * s));
    int w = static_cast<int>(std::lround(g.width * s)), h = static_cast<int>(std::lround(g.height * s));
    ZorSetColor(ew->area, envSettings.colours[ENV_RED].pixel);
    ZorDrawRect(ew->area, x, y, w, h, 0);
    ZorDrawRect(ew->area, x + 1, y + 1, w - 2, h - 2, 0);
}

void pickAt(EditWindow *ew, int px, int py)
{
    double s = scaleOf(ew);
    ew->picked = 1;
    ew->pickedX = ew->edit.view.hpos + px / s;
    ew->pickedY = ew->edit.view.vpos + py / s;
    ew->needsRedraw = 1;
}

void paint(EditWindow *ew)
{
    ZorDrawset *canvas = ZorGetWindowDrawset(ew->win->os);
    if (!canvas || !ew->area || !ew->edit.flow) return;
    uint64_t now = ZorGetTimeMs();
    if (hasOneShotMarks(ew->edit.flow)) ew->redrawAt = now + kMarkMs;
    drawFlowView(ew->area, &ew->edit.view, &envSettings);
    if (ew->picked) drawPickedPage(ew);
    if (ew->drag != kDragNone) drawDragFeedback(ew);
    if (ew->edit.pickPending) drawPick(ew);
    if (!ew->balloon.empty()) drawBalloon(ew);
    drawStatus(ew);
    ZorBlit(ew->area, canvas, 0, 0, areaWidth(ew), areaHeight(ew), 0, 0);
    ZorSetColor(canvas, PalettePixel(PAL_LIGHT_GREY));
    ZorDrawRect(canvas, areaWidth(ew), areaHeight(ew), kScrollBarThickness, kScrollBarThickness, 1);
    ZorMarkDirty(canvas, areaWidth(ew), areaHeight(ew), kScrollBarThickness, kScrollBarThickness);
    WidgetManager_Draw(ew->wm);
    ew->needsRedraw = 0;
}

ProgramList *programList(EditWindow *ew) { return ew->app ? ew->app->programList : nullptr; }

void openSymbolMenu(EditWindow *ew, GridPoint at)
{
    if (!ew->app || !ew->app->interfaceManager) return;
    MenuItem items[std::size(kSymbolMenu)];
    unsigned caps = selectionCapabilities(&ew->edit, programList(ew));
    for (size_t i = 0; i < std::size(kSymbolMenu); i++) {
        items[i] = kSymbolMenu[i];
        items[i].disabled = kSymbolMenuBits[i] && !(caps & kSymbolMenuBits[i]);
    }
    const ZorInput &in = ew->ww->input;
    ew->menu = OpenPopupMenu(ew->app->interfaceManager, nullptr, in.pointer_screen_x, in.pointer_screen_y, kMenuWidth,
                             items, static_cast<int>(std::size(items)));
    ew->menuKind = ew->menu ? kMenuSymbol : kMenuNone;
    ew->menuTipRow = -1;
    ew->menuAt = at;
    ew->needsRedraw = 1;
}

void pasteInto(EditWindow *from, EditWindow *to, GridPoint at, int slot)
{
    ProgramList *list = programList(from);
    if (!list || slot < 0 || slot >= kClipboardSlots || !list->clipboardSlots[slot]) return;
    if (to->edit.flow && pasteFromClipboard(list, slot, &to->edit, at.x, at.y) > 0) afterEdit(to);
}

// Every clipboard flow by its label; the chosen one is pasted at at.
void openClipboardMenu(EditWindow *ew, GridPoint at)
{
    ProgramList *list = programList(ew);
    if (!ew->app || !ew->app->interfaceManager || !list) return;
    std::vector<std::string> labels;
    ew->clipRows.clear();
    for (int k = 0; k < kClipboardSlots; k++)
        if (list->clipboardSlots[k]) {
            ew->clipRows.push_back(k);
            labels.push_back(clipboardLabel(list, k));
        }
    if (labels.empty()) return;
    std::vector<MenuItem> items;
    for (const std::string &l : labels) items.push_back(MenuItem{l.c_str(), 0});
    const ZorInput &in = ew->ww->input;
    ew->menu = OpenPopupMenu(ew->app->interfaceManager, nullptr, in.pointer_screen_x, in.pointer_screen_y, kMenuWidth,
                             items.data(), static_cast<int>(items.size()));
    ew->menuKind = ew->menu ? kMenuClipboard : kMenuNone;
    ew->menuAt = at;
    ew->needsRedraw = 1;
}

void openPasteTargets(EditWindow *ew);

// The slot is chosen; with several edit windows the target comes next.
void pasteSlotChosen(EditWindow *ew, int slot)
{
    ew->pasteSlot = slot;
    if (gWindows.size() > 1) openPasteTargets(ew);
    else pasteInto(ew, ew, ew->menuAt, slot);
}

// With several edit windows open the user picks the one to paste into.
void openPasteTargets(EditWindow *ew)
{
    std::vector<std::string> titles;
    ew->pasteTargets.clear();
    for (EditWindow *other : gWindows) {
        if (!other->edit.flow) continue;
        ew->pasteTargets.push_back(other->win);
        titles.push_back(windowTitle(other->edit.flow));
    }
    std::vector<MenuItem> items;
    size_t longest = 0;
    for (const std::string &t : titles) {
        items.push_back(MenuItem{t.c_str(), 0});
        longest = std::max(longest, t.size());
    }
    const ZorInput &in = ew->ww->input;
    ew->menu = OpenPopupMenu(ew->app->interfaceManager, nullptr, in.pointer_screen_x, in.pointer_screen_y,
                             static_cast<int>(longest) * 8 + 24, items.data(), static_cast<int>(items.size()));
    ew->menuKind = ew->menu ? kMenuPasteTarget : kMenuNone;
}

void symbolMenuChoice(EditWindow *ew, int item)
{
    FlowEdit *w = &ew->edit;
    ProgramList *list = programList(ew);
    switch (item) {
    case 0:
        combineIntoPack(w);
        afterEdit(ew);
        break;
    case 1:
        deleteSelected(w);
        afterEdit(ew);
        break;
    case 2:
        if (list) copyToClipboard(list, w, 0);
        break;
    case 3: openClipboardMenu(ew, ew->menuAt); break;
    case 5: ew->selectHow = kSelectAdd; break;
    case 6: ew->selectHow = kSelectRemove; break;
    default: break;
    }
    ew->needsRedraw = 1;
}

void paletteChoice(EditWindow *ew, int button)
{
    EditState &st = editState();
    if (button == paletteButtonOf(kSymFreeText) && ew->app && ew->app->interfaceManager) {
        // The free text's text is asked before the symbol is chosen.
        std::string text;
        if (askText(ew->app, "フリーテキスト", "テキスト", st.freeText.c_str(), &text) != 0) return;
        st.freeText = text;
    }
    if (button >= 0 && button < kPaletteSymbols) {
        st.palette = button;
        st.mode = kModePlace;
        ew->edit.pickPending = 0;
        return;
    }
    switch (button) {
    case kPalettePrint:
        if (ew->app) openLayoutDialog(ew->app, ew->win);
        break;
    case kPaletteUndo: undoWindow(ew, 0); break;
    case kPaletteRedo: undoWindow(ew, 1); break;
    case kPaletteConnect:
        st.mode = kModeConnect;
        showWindowBalloon(ew, "接続モード", kModeMs);
        break;
    case kPaletteExplorer:
        if (ew->app) openExplorer(ew->app);
        break;
    default: break;
    }
}

void openPaletteAt(EditWindow *ew)
{
    if (!ew->app || !ew->app->interfaceManager) return;
    const ZorInput &in = ew->ww->input;
    int up = paletteType(editState().palette) == kSymDecision ? 128 : 70;
    ew->palette = openPalette(ew, in.pointer_screen_x - 70, in.pointer_screen_y - up);
}

// The menu is one widget; its tip follows the row under the pointer and
// starts waiting again when the row changes.
void followMenuTip(EditWindow *ew)
{
    PopupMenu *m = ew->menu;
    if (!m->area || m->hover == ew->menuTipRow) return;
    ew->menuTipRow = m->hover;
    const char *tip = m->hover >= 0 && m->hover < static_cast<int>(std::size(kSymbolMenuTips))
                          ? kSymbolMenuTips[m->hover]
                          : nullptr;
    SetWidgetHelp(m->area, tip);
    InterFaceManager *ifm = m->ifm;
    if (ifm && ifm->tip_widget == &m->area->head) {
        InterFaceManager_HideTip(ifm);
        ifm->tip_state = 0;
        ifm->tip_widget = nullptr;
    }
    m->area->head.tip_marked = 0;
}

// Pop-ups are stepped on every pass (the edit step runs only while the
// pointer is over the edit window).
void stepPopups(EditWindow *ew)
{
    bool open = ew->menu || ew->palette;
    // Escape reaches the edit window, which keeps the focus.
    const ZorKeyEvent &key = ew->ww->key_event;
    if (key.kind == ZOR_KEY_CHAR && key.character == 27) {
        if (ew->menu && ew->menu->result == MENU_OPEN) ew->menu->result = MENU_CANCELLED;
        if (ew->palette) {
            closePalette(ew->palette);
            ew->palette = nullptr;
            ew->needsRedraw = 1;
        }
    }
    if (ew->menu && ew->menuKind == kMenuSymbol) followMenuTip(ew);
    if (ew->menu) {
        int r = PopupMenu_Step(ew->menu);
        if (r != MENU_OPEN) {
            ClosePopupMenu(ew->menu);
            int kind = ew->menuKind;
            ew->menu = nullptr;
            ew->menuKind = kMenuNone;
            if (r >= 0 && kind == kMenuSymbol) {
                symbolMenuChoice(ew, r);
            } else if (r >= 0 && kind == kMenuClipboard && r < static_cast<int>(ew->clipRows.size())) {
                pasteSlotChosen(ew, ew->clipRows[static_cast<size_t>(r)]);
            } else if (r >= 0 && kind == kMenuPasteTarget && r < static_cast<int>(ew->pasteTargets.size())) {
                // The target may have closed while the menu was up.
                if (EditWindow *to = editWindowOf(ew->pasteTargets[static_cast<size_t>(r)]))
                    pasteInto(ew, to, ew->menuAt, ew->pasteSlot);
            }
            ew->needsRedraw = 1;
        }
    }
    if (ew->palette) {
        int r = stepPalette(ew->palette);
        if (r != -2) {
            closePalette(ew->palette);
            ew->palette = nullptr;
            if (r >= 0) paletteChoice(ew, r);
            ew->needsRedraw = 1;
        }
    }
    // The pointer was elsewhere: whatever the window was waiting for is over.
    if (open && !ew->menu && !ew->palette) ew->gesture = GestureState{};
}

void finishDrag(EditWindow *ew, int px, int py)
{
    FlowEdit *w = &ew->edit;
    GridPoint to = cellOf(&w->view, px, py);
    int drag = ew->drag;
    ew->drag = kDragNone;
    ew->needsRedraw = 1;
    if (drag == kDragMove) {
        if (dropSymbol(w, ew->dragRecord, to).changed) afterEdit(ew);
        return;
    }
    GridPoint from = cellOf(&w->view, ew->dragX, ew->dragY);
    int how = ew->selectHow;
    ew->selectHow = kSelectReplace;
    if (selectRectangle(w, from, to, how) > 0) openSymbolMenu(ew, to);
}

void destroyEditWindow(AppState *app, EditWindow *ew)
{
    auto it = std::find(gWindows.begin(), gWindows.end(), ew);
    if (it != gWindows.end()) gWindows.erase(it);
    if (ew->menu) ClosePopupMenu(ew->menu);
    if (ew->palette) closePalette(ew->palette);
    InterFaceManager *ifm = app ? app->interfaceManager : nullptr;
    if (ifm && ew->wm && InterFaceManager_Has(ifm, ew->wm)) InterFaceManager_Remove(ifm, ew->wm);
    else FreeWidgetManager(ew->wm);
    FreeWidgetWindow(ew->ww);
    ZorFreeDrawset(ew->area);
    FlowWindow *win = ew->win;
    if (win->os) ZorDeleteWindow(win->os);
    win->os = nullptr;
    delete ew;
    if (app) releaseWindow(app, win);
    else delete win;
}

void closeLater(EditWindow *ew)
{
    ew->edit.flow = nullptr;
    ew->edit.view.flow = nullptr;
    ew->win->flow = nullptr; // nobody may reach the freed flow through the list
    if (std::find(gClosing.begin(), gClosing.end(), ew) == gClosing.end()) gClosing.push_back(ew);
}

void closeDeferred(AppState *app)
{
    std::vector<EditWindow *> closing;
    closing.swap(gClosing);
    for (EditWindow *ew : closing)
        if (std::find(gWindows.begin(), gWindows.end(), ew) != gWindows.end()) destroyEditWindow(app, ew);
}

// ---------------------------------------------------------------- hooks

void relayoutHook(AppState *app, FlowWindow *win)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew) {
        if (prevRelayout) prevRelayout(app, win);
        return;
    }
    if (!ew->edit.flow) return;
    int32_t info[11] = {};
    ZorGetWindowInfo(win->os, info);
    int w = std::max(1, info[2] - kScrollBarThickness), h = std::max(1, info[3] - kScrollBarThickness);
    FlowView &v = ew->edit.view;
    v.width = w;
    v.height = h;
    if (!ew->area || ew->area->width != w || ew->area->height != h) {
        ZorFreeDrawset(ew->area);
        // Blittable, so free text can be drawn in its TrueType font.
        ew->area = ZorAllocDrawset(win->os, 1, w, h);
    }
    if (ew->hbar) {
        ew->hbar->head.x = 0;
        ew->hbar->head.y = h;
        ew->hbar->head.w = w;
        ew->hbar->head.h = kScrollBarThickness;
    }
    if (ew->vbar) {
        ew->vbar->head.x = w;
        ew->vbar->head.y = 0;
        ew->vbar->head.w = kScrollBarThickness;
        ew->vbar->head.h = h;
    }
    layoutEdit(&ew->edit);
    if (ew->showRecord >= 0) {
        const SymbolTable *t = ew->edit.flow->table;
        if (static_cast<size_t>(ew->showRecord) < t->records.size()) {
            const SymbolRecord &r = t->records[static_cast<size_t>(ew->showRecord)];
            double s = scaleOf(ew);
            double W = v.columnWidth;
            v.hpos = r.x * W + 2.5 * (static_cast<int>(W) / 8) - w / s / 2;
            v.vpos = (r.y + 0.5) * kRowHeight - h / s / 2;
        }
        ew->showRecord = -1;
    }
    // A new size drops what was half done.
    ew->edit.pickPending = 0;
    ew->gesture = GestureState{};
    ew->drag = kDragNone;
    ew->panning = 0;
    syncScrollBars(ew);
    ew->needsRedraw = 1;
}

void editStepHook(AppState *app, FlowWindow *win)
{
    if (!editWindowOf(win)) {
        if (prevEditStep) prevEditStep(app, win);
        return;
    }
    editStep(app, win);
}

void drawHook(AppState *app, FlowWindow *win)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew) {
        if (prevDraw) prevDraw(app, win);
        return;
    }
    gBusy = ew;
    ew->app = app;
    stepPopups(ew);
    if (ew->edit.flow) {
        if ((ew->hbar && ew->hbar->changed) || (ew->vbar && ew->vbar->changed)) {
            ew->edit.view.hpos = ew->hbar->pos;
            ew->edit.view.vpos = ew->vbar->pos;
            syncScrollBars(ew);
        }
        uint64_t now = ZorGetTimeMs();
        if (ew->balloonUntil && now >= ew->balloonUntil) {
            ew->balloon.clear();
            ew->balloonUntil = 0;
            ew->needsRedraw = 1;
        }
        if (ew->redrawAt && now >= ew->redrawAt) {
            ew->redrawAt = 0;
            ew->needsRedraw = 1;
        }
        if (ew->edit.view.redraw) ew->needsRedraw = 1;
        // The mode and the palette choice are shared by every window.
        if (ew->statusShown != editStatusText()) ew->needsRedraw = 1;
        if (ew->needsRedraw) paint(ew);
    }
    gBusy = nullptr;
    closeDeferred(app);
}

// The 20-second refresh draws what is still waiting to be drawn: a window
// is not drawn while a dialog holds the input, whatever changed meanwhile.
void refreshHook(AppState *app)
{
    if (prevRefresh) prevRefresh(app);
    for (EditWindow *ew : std::vector<EditWindow *>(gWindows))
        if (ew->needsRedraw && ew->edit.flow && ew->win && ew->win->os && ew->area) paint(ew);
}

void destroyHook(AppState *app, FlowWindow *win)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew) {
        if (prevDestroy) prevDestroy(app, win);
        return;
    }
    destroyEditWindow(app, ew);
}

int *printSizeHook(FlowWindow *win)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew) return prevPrintSize ? prevPrintSize(win) : nullptr;
    return ew->edit.flow ? &ew->edit.flow->printSize : nullptr;
}

// ---------------------------------------------------------------- UiHooks

void uiShowTitle(Flow *flow, const char *title, Instance *)
{
    for (EditWindow *ew : gWindows)
        if (ew->edit.flow == flow && ew->win->os) ZorSetWindowTitle(ew->win->os, title ? title : "");
}

void uiFlowFreed(Flow *flow)
{
    if (gApp) closeEditWindows(gApp, flow);
}

void uiBalloon(Flow *flow, const char *text)
{
    for (EditWindow *ew : gWindows)
        if (ew->edit.flow == flow) showWindowBalloon(ew, text, kBalloonMs);
}

int uiRegisterWindow(void *window)
{
    return gApp && window ? addWindow(gApp, static_cast<FlowWindow *>(window)) : -1;
}

// Takes the window out of the list; the record stays with its owner.
void uiReleaseWindow(void *window)
{
    if (!gApp) return;
    for (FlowWindow *&w : gApp->windowList)
        if (w == window) w = nullptr;
}

UiHooks gUiHooks{};

} // namespace

// ---------------------------------------------------------------- public

std::string editStatusText()
{
    const EditState &st = editState();
    if (st.mode == kModeConnect) return "接続モード";
    // The catalog text's first line is the type's name; the rest explains it.
    const char *type = catalogText(paletteType(st.palette));
    std::string name = type ? type : "";
    return "配置モード  " + name.substr(0, name.find('\n'));
}

EditWindow *editWindowOf(const FlowWindow *win)
{
    if (!win) return nullptr;
    for (EditWindow *ew : gWindows)
        if (ew->win == win) return ew;
    return nullptr;
}

FlowWindow *findEditWindow(AppState *app, const Flow *flow)
{
    for (EditWindow *ew : gWindows)
        if (ew->edit.flow == flow && (!app || ew->app == app)) return ew->win;
    return nullptr;
}

void flowEditedByDialog(AppState *app, Flow *flow)
{
    for (EditWindow *ew : gWindows)
        if (ew->edit.flow == flow && (!app || ew->app == app)) {
            afterEdit(ew);
            return;
        }
    markPackHolder(flow);
}

FlowWindow *openEditWindow(AppState *app, Flow *flow)
{
    if (!app || !flow || !flow->table) return nullptr;
    gApp = app;
    if (FlowWindow *win = findEditWindow(app, flow)) {
        if (win->os) {
            ZorShowWindow(win->os);
            ZorRaiseWindow(win->os);
            ZorFocusWindow(win->os);
        }
        app->currentWindow = win;
        return win;
    }
    int sw = 0, sh = 0;
    screenSize(&sw, &sh);
    // The framebuffer is as large as the screen, so the window can grow to it.
    ZorWindow *os = ZorCreateWindow(std::max(sw, 64), std::max(sh, 64), ZOR_KIND_SIZABLE);
    if (!os) return nullptr;
    ZorSetWindowTitle(os, windowTitle(flow).c_str());
    ZorResizeWindow(os, std::min(kDefaultWidth, std::max(64, sw - 40)), std::min(kDefaultHeight, std::max(64, sh - 60)));
    int cascade = 24 * static_cast<int>(gWindows.size() % 8);
    ZorMoveWindow(os, 32 + cascade, 32 + cascade);

    auto *ew = new EditWindow;
    auto *win = new FlowWindow;
    ew->win = win;
    ew->app = app;
    win->state = std::max(0, flow->type);
    win->os = os;
    win->needsRelayout = 1;
    win->flow = flow;
    initFlowEdit(&ew->edit, flow);
    ew->edit.view.scale = kInitialScale;
    ew->edit.packColour = envSettings.colours[ENV_D_BLUE].pixel;

    ew->ww = CreateWidgetWindow(os);
    ew->wm = CreateWidget(ew->ww);
    ScrollParams hp{0, 0, 16, kScrollBarThickness, SCROLL_HORIZONTAL, 128, 1, 0};
    ScrollParams vp{0, 0, kScrollBarThickness, 16, SCROLL_VERTICAL, 128, 1, 0};
    ew->hbar = static_cast<ScrollWidget *>(AddWidget(ew->wm, WIDGET_SCROLL, &hp));
    ew->vbar = static_cast<ScrollWidget *>(AddWidget(ew->wm, WIDGET_SCROLL, &vp));
    if (app->interfaceManager) InterFaceManager_Add(app->interfaceManager, ew->wm);
    WidgetManager_Activate(ew->wm);

    gWindows.push_back(ew);
    addWindow(app, win);
    layoutEdit(&ew->edit);
    // The first window on a flow starts its history.
    if (!flow->undo || !flow->undo->baseline) recordStep(&ew->edit);
    ZorShowWindow(os);
    ZorFocusWindow(os);
    app->currentWindow = win;
    return win;
}

void closeEditWindows(AppState *app, const Flow *flow)
{
    std::vector<EditWindow *> hit;
    for (EditWindow *ew : gWindows)
        if (ew->edit.flow == flow) hit.push_back(ew);
    for (EditWindow *ew : hit) {
        if (ew == gBusy) closeLater(ew);
        else destroyEditWindow(app, ew);
    }
}

void redrawEditWindows(AppState *)
{
    for (EditWindow *ew : gWindows) ew->needsRedraw = 1;
}

void installEditWindowHooks(AppHooks *hooks)
{
    if (!hooks) return;
    if (hooks->relayout != relayoutHook) prevRelayout = hooks->relayout;
    if (hooks->editStep != editStepHook) prevEditStep = hooks->editStep;
    if (hooks->draw != drawHook) prevDraw = hooks->draw;
    if (hooks->destroyWindow != destroyHook) prevDestroy = hooks->destroyWindow;
    if (hooks->printSize != printSizeHook) prevPrintSize = hooks->printSize;
    if (hooks->refresh != refreshHook) prevRefresh = hooks->refresh;
    hooks->relayout = relayoutHook;
    hooks->editStep = editStepHook;
    hooks->draw = drawHook;
    hooks->destroyWindow = destroyHook;
    hooks->printSize = printSizeHook;
    hooks->refresh = refreshHook;
    installEditWindowUiHooks();
}

void fillEditWindowUiHooks(UiHooks *ui)
{
    ui->showTitle = uiShowTitle;
    ui->flowFreed = uiFlowFreed;
    ui->balloon = uiBalloon;
    ui->registerWindow = uiRegisterWindow;
    ui->releaseWindow = uiReleaseWindow;
}

void installEditWindowUiHooks()
{
    const UiHooks *current = uiHooks();
    if (current != &gUiHooks) gUiHooks = *current;
    fillEditWindowUiHooks(&gUiHooks);
    setUiHooks(&gUiHooks);
}

int pickedPosition(FlowWindow *win, double *x, double *y)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew || !ew->edit.flow) return -1;
    if (ew->picked) {
        *x = ew->pickedX;
        *y = ew->pickedY;
    } else {
        // Nothing picked yet: the first page.
        PageGrid g = pageGridOf(ew->edit.flow);
        *x = g.x0;
        *y = g.y0;
    }
    return 0;
}

void rescaleEditView(FlowWindow *win, double factor)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew || !(factor > 0)) return;
    FlowView &v = ew->edit.view;
    v.hpos *= factor;
    v.vpos *= factor;
    ew->pickedX *= factor;
    ew->pickedY *= factor;
    v.columns = std::max(0.0f, static_cast<float>(v.columns * factor));
    v.rows = std::max(0.0f, static_cast<float>(v.rows * factor));
    layoutEdit(&ew->edit);
    syncScrollBars(ew);
    ew->needsRedraw = 1;
}

void showWindowBalloon(EditWindow *ew, const char *text, int ms)
{
    if (!text) {
        ew->balloon.clear();
        ew->balloonUntil = 0;
    } else {
        ew->balloon = text;
        // Trailing line feeds would only make the box taller.
        while (!ew->balloon.empty() && ew->balloon.back() == '\n') ew->balloon.pop_back();
        ew->balloonUntil = ZorGetTimeMs() + static_cast<uint64_t>(ms);
    }
    ew->needsRedraw = 1;
}

void bringSymbolIntoView(FlowWindow *win, int record)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew) return;
    ew->showRecord = record;
    win->needsRelayout = 1;
}

void scrollBy(EditWindow *ew, double dx, double dy)
{
    ew->edit.view.hpos += dx;
    ew->edit.view.vpos += dy;
    syncScrollBars(ew);
}

void zoomAt(EditWindow *ew, int zoomIn, int px, int py)
{
    FlowView &v = ew->edit.view;
    double s = scaleOf(ew);
    double ns;
    if (zoomIn) {
        if (s >= kZoomMax) return;
        ns = std::min(kZoomMax, s * kZoomFactor);
    } else {
        // Nothing more to see once the whole chart fits.
        double visW = areaWidth(ew) / s, visH = areaHeight(ew) / s;
        if (visW >= (v.maxX + 1.0) * v.columnWidth && visH >= (v.maxY + 2.0) * kRowHeight) return;
        ns = s / kZoomFactor;
    }
    // The content point under the pointer stays where it is.
    double cx = v.hpos + px / s, cy = v.vpos + py / s;
    v.scale = ns;
    v.hpos = std::max(0.0, cx - px / ns);
    v.vpos = std::max(0.0, cy - py / ns);
    syncScrollBars(ew);
}

void editGesture(EditWindow *ew, int code, int px, int py)
{
    FlowEdit *w = &ew->edit;
    if (!w->flow) return;
    EditState &st = editState();
    GridPoint g = gridPointAt(&w->view, px, py);
    GridPoint cell = cellOf(&w->view, px, py);
    if (ew->app && code) {
        ew->app->currentWindow = ew->win;
        ew->win->pendingCommand = -1;
    }
    // The modes first.
    if (code == kGestureClick) {
        ModeResult r = st.mode == kModeConnect ? connectionClick(w, g) : placementClick(w, paletteType(st.palette), g);
        if (r.changed) afterEdit(ew);
        ew->needsRedraw = 1;
        return;
    }
    if (code == kGestureDrag) {
        // Presses are classified as clicks are: the top and bottom fifths of
        // a row band are the gaps above and below its symbol.
        int rec = symbolAtPoint(w, g);
        ew->drag = rec >= 0 ? kDragMove : kDragSelect;
        ew->dragRecord = rec;
        ew->dragX = px;
        ew->dragY = py;
        ew->needsRedraw = 1;
        return;
    }
    if (code != kGesturePan && ew->panning) {
        ew->panning = 0;
        ew->needsRedraw = 1;
    }
    switch (code) {
    case kGestureUndo:
        undoWindow(ew, 0);
        settleAfterUndo(ew);
        break;
    case kGestureRedo:
        undoWindow(ew, 1);
        settleAfterUndo(ew);
        break;
    case kGesturePaste: {
        // Ctrl+Shift+V offers every clipboard flow, Ctrl+V the newest.
        if (ew->ww && (ew->ww->input.modifiers & ZOR_MOD_SHIFT)) {
            openClipboardMenu(ew, g);
            break;
        }
        ProgramList *list = programList(ew);
        int slot = newestClipboardSlot(list);
        if (slot >= 0 && pasteFromClipboard(list, slot, w, g.x, g.y) > 0) afterEdit(ew);
        break;
    }
    case kGestureSpace:
        st.mode = st.mode == kModePlace ? kModeConnect : kModePlace;
        w->pickPending = 0;
        showWindowBalloon(ew, st.mode == kModePlace ? "配置モード" : "接続モード", kModeMs);
        break;
    case kGestureDouble: {
        int rec = -1;
        int r = doubleClickAt(w, g, &rec);
        if (r == 0) afterEdit(ew);
        if (r >= 0 || rec < 0) break;
        // Any other symbol: its property dialog, run until it is left.
        Flow *pack = nullptr;
        if (openSymbolProperties(ew->app, w, rec, &pack) > 0) afterEdit(ew);
        ew->gesture = GestureState{};
        ew->needsRedraw = 1;
        if (pack) openEditWindow(ew->app, pack);
        break;
    }
    case kGestureRightHold: {
        pickAt(ew, px, py);
        int rec = symbolAtPoint(w, g);
        if (rec >= 0) {
            selectSymbol(w, rec);
            ew->needsRedraw = 1;
            openSymbolMenu(ew, cell);
        } else {
            openPaletteAt(ew);
        }
        break;
    }
    case kGestureZoomIn: zoomAt(ew, 1, px, py); break;
    case kGestureZoomOut: zoomAt(ew, 0, px, py); break;
    case kGesturePan:
        if (!ew->panning) {
            ew->panning = 1;
            if (ew->gesture.arrow == kArrowNone) pickAt(ew, px, py);
        } else {
            double s = scaleOf(ew);
            scrollBy(ew, -(px - ew->panX) / s, -(py - ew->panY) / s);
        }
        ew->panX = px;
        ew->panY = py;
        break;
    default: break;
    }
}

namespace {

// A new selection shows its lines in the program's source view.
void followSelection(EditWindow *ew)
{
    if (!ew->app || !ew->edit.flow || !ew->edit.flow->table) return;
    std::vector<int> selected;
    const std::vector<SymbolRecord> &records = ew->edit.flow->table->records;
    for (size_t i = 0; i < records.size(); i++)
        if ((records[i].status & (kStatusSelected | kStatusFree)) == kStatusSelected) selected.push_back(static_cast<int>(i));
    if (selected == ew->shownSelection) return;
    ew->shownSelection = selected;
    showSymbolSource(ew->app, ew->edit.flow, selected);
}

} // namespace

void markSymbol(AppState *app, Flow *flow, int record)
{
    SymbolRecord *r = flow ? symbolAt(flow->table, record) : nullptr;
    if (!r) return;
    r->status |= kStatusJump;
    // Drawn again with the mark, the symbol in the middle.
    if (FlowWindow *win = openEditWindow(app, flow)) bringSymbolIntoView(win, record);
}

namespace {

// Keys come in order, one a pass: one that comes while a press is still
// being decoded waits until the press has given its gesture, then takes
// its turn ahead of any later one. Held longer than a second it is
// dropped (the pointer left the window meanwhile).
void heldKeyTurn(EditWindow *ew)
{
    ZorKeyEvent &now = ew->ww->key_event;
    const ZorInput &in = ew->ww->input;
    bool pressing = in.pressed[ZOR_BUTTON_LEFT] > 0 || in.pressed[ZOR_BUTTON_RIGHT] > 0;
    bool busy = ew->gesture.phase != kPhaseIdle || pressing || ew->menu || ew->palette;
    uint64_t t = ZorGetTimeMs();
    if (ew->heldKey.kind && t - ew->heldKeyAt > 1000) ew->heldKey = ZorKeyEvent{};
    if (busy) {
        // Pop-ups read their keys themselves.
        if (now.kind && !ew->menu && !ew->palette && !ew->heldKey.kind) {
            ew->heldKey = now;
            ew->heldKeyAt = t;
            now = ZorKeyEvent{};
        }
        return;
    }
    if (!ew->heldKey.kind) return;
    std::swap(now, ew->heldKey);
    ew->heldKeyAt = t;
}

} // namespace

void editStep(AppState *app, FlowWindow *win)
{
    EditWindow *ew = editWindowOf(win);
    if (!ew || !ew->edit.flow || !ew->ww) return;
    gApp = app;
    ew->app = app;
    gBusy = ew;
    const ZorInput &in = ew->ww->input;
    heldKeyTurn(ew);
    const ZorKeyEvent &pressed = ew->ww->key_event;
    if (pressed.kind == ZOR_KEY_SPECIAL && pressed.code == kKeyRun && !ew->menu && !ew->palette) {
        gBusy = nullptr;
        buildAndRun(app, ew->edit.flow->owner);
        return;
    }
    GestureInput gi = gestureInputFrom(in, pressed, scaleOf(ew));
    if (envSettings.dclickTime >= 180) gi.doubleClickMs = envSettings.dclickTime; // else never read
    // Presses on the scroll bars are theirs, and pop-ups take the input.
    bool onBars = in.pointer_x >= areaWidth(ew) || in.pointer_y >= areaHeight(ew) || in.pointer_x < 0 ||
                  in.pointer_y < 0;
    if (ew->menu || ew->palette) {
        // What was pending when the pop-up opened is over.
        ew->gesture = GestureState{};
        gBusy = nullptr;
        return;
    }
    if (onBars && ew->gesture.phase == kPhaseIdle) {
        gi.leftPressed = gi.rightPressed = gi.middlePressed = 0;
        gi.leftDown = gi.rightDown = gi.middleDown = 0;
        gi.wheelForward = gi.wheelBackward = 0;
        gi.keyKind = 0;
    }
    bool idle = ew->gesture.phase == kPhaseIdle;
    int code = decodeGesture(&ew->gesture, gi);
    if (ew->gesture.released && ew->drag != kDragNone) finishDrag(ew, in.pointer_x, in.pointer_y);
    if (ew->drag != kDragNone) ew->needsRedraw = 1;
    if (code == kGesturePan && ew->gesture.arrow != kArrowNone) {
        int dx = ew->gesture.arrow == kArrowLeft ? -kArrowScroll : ew->gesture.arrow == kArrowRight ? kArrowScroll : 0;
        int dy = ew->gesture.arrow == kArrowUp ? -kArrowScroll : ew->gesture.arrow == kArrowDown ? kArrowScroll : 0;
        scrollBy(ew, dx, dy);
    }
    bool fromPress = code == kGestureClick || code == kGestureDouble || code == kGestureDrag ||
                     code == kGestureRightClick || code == kGestureRightDouble || code == kGestureRightDrag ||
                     code == kGestureHold || code == kGestureRightHold;
    // Enter and Escape give press codes too; they act at the pointer.
    bool key = idle && gi.keyKind != 0 && gi.leftPressed == 0 && gi.rightPressed == 0;
    int px = fromPress && !key ? ew->gesture.pressX : in.pointer_x;
    int py = fromPress && !key ? ew->gesture.pressY : in.pointer_y;
    // The key is used up here: the pop-up step later in this pass must not
    // take the Escape that opened a pop-up as the one that closes it.
    if (key && code != kGestureNone) ew->ww->key_event = ZorKeyEvent{};
    editGesture(ew, code, px, py);
    if (code) followSelection(ew);
    gBusy = nullptr;
}

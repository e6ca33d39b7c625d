// The statement editor widget: boxes drawn from the ExperFrame's lines,
// the text input drawn inside the current box, keys and input-method text
// fed to the model, clicks into boxes, text selection inside a box, two
// owned scroll bars, and a store whenever editing ends.
#include "editor/dialogs/statementeditor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/x11/window.h"
#include "widgets/keyfocus.h"
#include "widgets/look.h"
#include "widgets/ownedbar.h"
#include "widgets/widget_internal.h"

// paint() redraws the two owned bars through this class's ops, after the box area is filled.
extern const WidgetClass innerScrollWidgetClass;

void RefreshPickerButtons(PickerPanel *panel); // pickerpanel.cpp
void ForgetPickerEditor(PickerPanel *panel);

namespace {

// Lines stand 24 pixels apart and boxes are 20 high, which leaves a gap of 4 between the boxes of
// neighbouring lines.
constexpr int kBar = 16, kLineStep = 24, kFirstX = 8, kFirstY = 4, kBoxHeight = 20, kMinWidth = 16;
constexpr int kKeyEscape = 0xFF1B, kKeyTab = 0xFF09;

// The toolkit's clipboard (the X CLIPBOARD as UTF-8) behind the model's.
void clipboardSet(const char *text) { ClipboardSetText(text); }
std::string clipboardGet()
{
    // The caller owns the returned text and frees it with free; a null result becomes an empty
    // string.
    char *t = ClipboardGetText();
    std::string s = t ? t : "";
    std::free(t);
    return s;
}
const TextClipboardOps kToolkitClipboard = {clipboardSet, clipboardGet};

// The view is the widget without the strips of the two bars: a width of 200 leaves 184. The floor
// of 8 keeps the sizes positive in a tiny widget, also after the 4 pixels of the sunken frame are
// taken off.
int viewW(const StatementEditor *ed) { return std::max(8, static_cast<int>(ed->head.w) - kBar); }
int viewH(const StatementEditor *ed) { return std::max(8, static_cast<int>(ed->head.h) - kBar); }

bool isCurrent(const ExperFrame &f, size_t l, size_t b)
{
    // The indexes are compared as int, because the model's current line and box can be negative
    // and must then match nothing.
    return f.inputOpen && static_cast<int>(l) == f.currentLine && static_cast<int>(b) == f.currentBox;
}

// Measures the display form, the same text that paint() draws, so caret and box widths agree with
// the picture.
int textWidth(const std::string &text) { return LookTextWidth(displayText(text).c_str()); }

// Boxes widen to their texts; the model's positions follow, so its hit
// test finds what is drawn.
void layout(StatementEditor *ed)
{
    ExperFrame &f = ed->frame;
    int widest = 0;
    for (size_t l = 0; l < f.lines.size(); l++) {
        double x = kFirstX, y = kFirstY + kLineStep * static_cast<double>(l);
        auto &boxes = f.lines[l].boxes;
        for (size_t b = 0; b < boxes.size(); b++) {
            ExperBox &box = boxes[b];
            // While a box is open its typed text is in f.input, so that text decides the width
            // instead of box.text.
            const std::string &text = isCurrent(f, l, b) ? f.input : box.text;
            box.x = x;
            box.y = y;
            box.height = kBoxHeight;
            // A text of 30 pixels gives a box of 38, or 42 when it is open and needs room for the
            // caret; 5 pixels would give 13 and is raised to 16.
            box.width = std::max(kMinWidth, textWidth(text) + 8 + (isCurrent(f, l, b) ? 4 : 0));
            x += box.width;
            // The arguments of a call continue the same row right after its box, so widening a box
            // shifts everything to its right.
            for (ArgumentBox &a : box.args) {
                a.x = x;
                a.y = y;
                a.height = kBoxHeight;
                a.width = std::max(kMinWidth, textWidth(a.text) + 12);
                x += a.width;
            }
        }
        widest = std::max(widest, static_cast<int>(x));
    }
    ed->contentW = widest + 24;
    // Three lines give 4 + 72 + 8 = 84 pixels.
    ed->contentH = kFirstY + kLineStep * static_cast<int>(f.lines.size()) + 8;
}

void syncBars(StatementEditor *ed)
{
    // Clamps before the bars get their values, so they show the real position. With 84 pixels of
    // content and a view height of 60, 56 are visible and top ends at 28; content that fits brings
    // it back to 0.
    ed->top = std::clamp(ed->top, 0, std::max(0, ed->contentH - (viewH(ed) - 4)));
    ed->left = std::clamp(ed->left, 0, std::max(0, ed->contentW - (viewW(ed) - 4)));
    if (ScrollWidget *v = ed->bar[0]) {
        v->total = ed->contentH;
        v->page = std::max(1, viewH(ed) - 4);
        v->pos = ed->top;
    }
    if (ScrollWidget *h = ed->bar[1]) {
        h->total = ed->contentW;
        h->page = std::max(1, viewW(ed) - 4);
        h->pos = ed->left;
    }
}

// Pixel offset of a byte of the box text, TABs shown as 4 blanks.
int caretX(const std::string &text, size_t byte) { return textWidth(text.substr(0, std::min(byte, text.size()))); }

// The byte of the input nearest to x (pixels from the text start).
size_t byteAtX(const std::string &text, int x)
{
    size_t p = 0;
    int px = 0;
    while (p < text.size()) {
        // A byte from 0x8E up takes the next byte with it as one character, so the caret does not
        // stop between the two halves. Such a byte at the very end counts alone.
        size_t n = static_cast<unsigned char>(text[p]) >= 0x8E && p + 1 < text.size() ? 2 : 1;
        int w = textWidth(text.substr(p, n));
        // The left half of a character puts the caret before it, the right half after it: for one
        // 8 wide starting at 16, x = 19 stops before it and x = 20 goes on. An x left of the text
        // gives 0, one past the end gives the text's length.
        if (x < px + w / 2) break;
        px += w;
        p += n;
    }
    return p;
}

const ExperBox *currentBox(const StatementEditor *ed)
{
    const ExperFrame &f = ed->frame;
    // Null unless a box is open and both indexes are in range. The result points into the model's
    // vectors, so fetch it again after any call that may change the lines.
    if (!f.inputOpen || f.currentLine < 0 || f.currentLine >= static_cast<int>(f.lines.size())) return nullptr;
    const auto &boxes = f.lines[static_cast<size_t>(f.currentLine)].boxes;
    if (f.currentBox < 0 || f.currentBox >= static_cast<int>(boxes.size())) return nullptr;
    return &boxes[static_cast<size_t>(f.currentBox)];
}

void keepCaretVisible(StatementEditor *ed)
{
    const ExperBox *b = currentBox(ed);
    if (!b) return;
    // Needs the positions of a fresh layout(). The scroll values set below may pass the end of the
    // content; syncBars() has to clamp them afterwards.
    int cx = static_cast<int>(b->x) + 4 + caretX(ed->frame.input, ed->frame.caret);
    int room = viewW(ed) - 8;
    // With a view width of 184 room is 176: a caret at 300 and left at 0 scroll to 148, which
    // shows the caret at 152 with some space to its right.
    if (cx - ed->left > room - 8) ed->left = cx - room + 24;
    // Going back, a caret at 100 with left at 148 scrolls to 68, so 32 pixels before the caret
    // stay visible.
    if (cx < ed->left + 8) ed->left = std::max(0, cx - 32);
    int y = static_cast<int>(b->y);
    if (y < ed->top) ed->top = std::max(0, y - kFirstY);
    // The box's lower edge plus 4 pixels is brought to the bottom of the view: y = 100 in a view
    // height of 64 gives top = 100 + 20 + 4 - 60 = 64.
    if (y + kBoxHeight > ed->top + viewH(ed) - 4) ed->top = y + kBoxHeight + kFirstY - (viewH(ed) - 4);
}

void placeIme(StatementEditor *ed)
{
    WidgetManager *wm = ed->head.manager;
    const ExperBox *b = currentBox(ed);
    if (!b || !wm || !wm->window || !wm->window->window) return;
    const ZorInput &in = wm->window->input;
    // The point is the caret at the lower edge of the open box. 2 is the frame, 4 the text's inset
    // in the box; subtracting the origin turns content coordinates into window coordinates.
    int x = static_cast<int>(ed->head.x) + 2 + static_cast<int>(b->x) + 4 + caretX(ed->frame.input, ed->frame.caret) -
            ed->left - in.origin_x;
    int y = static_cast<int>(ed->head.y) + 2 + static_cast<int>(b->y) + kBoxHeight - ed->top - in.origin_y;
    ZorSetImePosition(wm->window->window, x, y);
}

void drawBoxFrame(ZorDrawset *v, int x, int y, int w, int h, ZorPixel fill, ZorPixel edge)
{
    // The full rectangle is filled with the edge colour first; the smaller fill on top leaves a
    // border one pixel wide.
    LookFill(v, x, y, w, h, edge);
    LookFill(v, x + 1, y + 1, w - 2, h - 2, fill);
}

void paintArgument(ZorDrawset *v, const ArgumentBox &a, int x, int y)
{
    int w = static_cast<int>(a.width), h = kBoxHeight;
    ZorPixel blue = PalettePixel(PAL_DARK_BLUE), grey = PalettePixel(PAL_GREY50);
    // An empty optional argument is grey with a grey edge, so it stands apart from the other
    // arguments, which are white with blue edges.
    bool optional = a.kind == kBoxEmptyOptional;
    drawBoxFrame(v, x + 1, y + 1, w - 2, h - 2, PalettePixel(optional ? PAL_LIGHT_GREY : PAL_WHITE), optional ? grey : blue);
    // Brackets mark where the arguments of a call begin and end.
    bool first = a.kind == kBoxFirstArgument || a.kind == kBoxOnlyArgument;
    // An only argument sets both flags and gets a bar on both sides.
    bool last = a.kind == kBoxLastArgument || a.kind == kBoxOnlyArgument;
    if (first) LookFill(v, x + 1, y + 1, 3, h - 2, blue);
    if (last) LookFill(v, x + w - 4, y + 1, 3, h - 2, blue);
    LookText(v, x + 6, y + 2, displayText(a.text).c_str(), PalettePixel(PAL_BLACK), 0);
}

void paint(StatementEditor *ed)
{
    // Draws with the positions of the last layout() and the scroll values of syncBars(); it
    // computes neither, so both must run first after a change of the model.
    if (!CanPaint(&ed->head)) return;
    ZorDrawset *ds = WidgetCanvas(&ed->head);
    WidgetBox r = BoxOf(&ed->head);
    int vw = viewW(ed), vh = viewH(ed);
    bool dis = ed->head.enable == WIDGET_DISABLED;
    LookFill(ds, r.x, r.y, vw, vh, PalettePixel(dis ? PAL_LIGHT_GREY : PAL_WHITE));
    int ox, oy;
    ZorDrawset v = LookView(ds, r.x + 2, r.y + 2, vw - 4, vh - 4, &ox, &oy);
    const ExperFrame &f = ed->frame;
    // x0 and y0 turn model positions into coordinates of the view v, moved by the scroll offsets.
    int x0 = r.x + 2 - ox - ed->left, y0 = r.y + 2 - oy - ed->top;
    // Lines may be selected upwards, so the two ends are put in order; a negative selFirst means
    // that no line is selected.
    int lo = std::min(f.selFirst, f.selLast), hi = std::max(f.selFirst, f.selLast);
    ZorPixel black = PalettePixel(PAL_BLACK);
    for (size_t l = 0; l < f.lines.size(); l++) {
        int ly = y0 + kFirstY + kLineStep * static_cast<int>(l);
        // Lines outside the view are skipped, with a margin of one line step above and below.
        if (ly + kLineStep < 0 || ly - kLineStep > v.height) continue;
        if (f.selFirst >= 0 && static_cast<int>(l) >= lo && static_cast<int>(l) <= hi)
            LookFill(&v, 0, ly - 2, v.width, kLineStep, PalettePixel(PAL_CYAN));
        const auto &boxes = f.lines[l].boxes;
        for (size_t b = 0; b < boxes.size(); b++) {
            const ExperBox &box = boxes[b];
            int bx = x0 + static_cast<int>(box.x), by = y0 + static_cast<int>(box.y), bw = static_cast<int>(box.width);
            if (isCurrent(f, l, b)) {
                drawBoxFrame(&v, bx, by, bw, kBoxHeight, PalettePixel(PAL_WHITE), PalettePixel(PAL_RED));
                std::string shown = displayText(f.input);
                if (f.anchor >= 0) {
                    // The caret may stand on either side of the anchor, so the selection is put in
                    // order first. Both must lie inside the input, since substr throws for a start
                    // past the end.
                    size_t a = std::min(static_cast<size_t>(f.anchor), f.caret);
                    size_t e = std::max(static_cast<size_t>(f.anchor), f.caret);
                    int sx = caretX(f.input, a), ex = caretX(f.input, e);
                    LookFill(&v, bx + 4 + sx, by + 2, ex - sx, 16, PalettePixel(PAL_DARK_BLUE));
                    LookText(&v, bx + 4, by + 2, shown.c_str(), black, 0);
                    // The selected part again, white on the blue.
                    std::string mid = displayText(f.input.substr(a, e - a));
                    LookText(&v, bx + 4 + sx, by + 2, mid.c_str(), PalettePixel(PAL_WHITE), 0);
                } else {
                    LookText(&v, bx + 4, by + 2, shown.c_str(), black, 0);
                }
                // The caret is drawn only while the editor has the keyboard; an open box without
                // focus keeps its red edge.
                if (ed->focused) LookFill(&v, bx + 4 + caretX(f.input, f.caret), by + 2, 2, 16, PalettePixel(PAL_RED));
            } else if (box.committed) {
                drawBoxFrame(&v, bx + 1, by + 1, bw - 2, kBoxHeight - 2, PalettePixel(PAL_WHITE), PalettePixel(PAL_GREY50));
                LookText(&v, bx + 4, by + 2, displayText(box.text).c_str(), dis ? PalettePixel(PAL_GREY50) : black, 0);
            } else {
                // A box that is not committed is yellow, and its text stays black even when the
                // editor is disabled.
                drawBoxFrame(&v, bx + 1, by + 1, bw - 2, kBoxHeight - 2, PalettePixel(PAL_YELLOW), PalettePixel(PAL_GREY50));
                LookText(&v, bx + 4, by + 2, displayText(box.text).c_str(), black, 0);
            }
            for (const ArgumentBox &a : box.args) paintArgument(&v, a, x0 + static_cast<int>(a.x), y0 + static_cast<int>(a.y));
        }
    }
    // The frame comes after the contents and runs around the view without the bars; the fill below
    // covers the corner where the two bars would meet.
    LookFrame(ds, r.x, r.y, vw, vh, LOOK_SUNKEN);
    WidgetMarkDirty(&ed->head);
    LookFill(ds, r.x + vw, r.y + vh, kBar, kBar, PalettePixel(PAL_GREY80));
    for (ScrollWidget *s : ed->bar)
        if (s) innerScrollWidgetClass.ops->redraw(s);
}

void notify(StatementEditor *ed, int reason)
{
    if (ed->head.callback) ed->head.callback(ed, reason, ed->head.callback_arg);
}

void stored(StatementEditor *ed)
{
    // Counts the store and tells the owner; the lines must have been written by the model before
    // this is called.
    ed->stores++;
    notify(ed, STMTEDIT_STORED);
}

// Editing ended without moving to another box of the editor.
void endAndStore(StatementEditor *ed)
{
    clickOutside(&ed->frame);
    stored(ed);
}

bool inView(const StatementEditor *ed, int x, int y)
{
    // Right and bottom edges are exclusive, and the strips of the bars do not belong to the view.
    return x >= ed->head.x && x < ed->head.x + viewW(ed) && y >= ed->head.y && y < ed->head.y + viewH(ed);
}

bool inKeepArea(const StatementEditor *ed, int x, int y)
{
    // A keepW of 0, the initial value, means that no such area is set.
    return ed->keepW > 0 && x >= ed->keepX && x < ed->keepX + ed->keepW && y >= ed->keepY && y < ed->keepY + ed->keepH;
}

// The argument box at a point: its line, box and argument index.
bool argumentBoxAt(const ExperFrame &f, double x, double y, int *line, int *box, int *arg)
{
    // Tests the positions set by layout(). The outputs are written only on a hit, so after a miss
    // the caller still has its old values.
    for (size_t l = 0; l < f.lines.size(); l++)
        for (size_t b = 0; b < f.lines[l].boxes.size(); b++) {
            const auto &args = f.lines[l].boxes[b].args;
            for (size_t k = 0; k < args.size(); k++) {
                const ArgumentBox &a = args[k];
                if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) {
                    *line = static_cast<int>(l);
                    *box = static_cast<int>(b);
                    *arg = static_cast<int>(k);
                    return true;
                }
            }
        }
    return false;
}

void press(StatementEditor *ed, int cx, int cy)
{
    ExperFrame &f = ed->frame;
    // From content coordinates to model positions: with head.x 10, left 50 and cx 100, x is 100 -
    // 10 - 2 + 50 = 138.
    double x = cx - ed->head.x - 2 + ed->left, y = cy - ed->head.y - 2 + ed->top;
    int line = -1, box = -1, arg = -1;
    if (argumentBoxAt(f, x, y, &line, &box, &arg)) {
        // The box being typed ends first; the call may have moved with it.
        if (f.inputOpen) {
            endEditing(&f);
            layout(ed);
            // Ending the edit can change widths and line contents, so the earlier indexes may no
            // longer fit. If no argument lies under the pointer now, the press has just ended the
            // edit.
            if (!argumentBoxAt(f, x, y, &line, &box, &arg)) return;
        }
        // Only an answer of 0 counts as a store; the layout follows either way.
        if (editArgument(ed, line, box, arg) == 0) stored(ed);
        layout(ed);
        return;
    }
    if (boxAt(&f, x, y, &line, &box)) {
        // A press into the box that is already open skips clickBox and just moves the caret in the
        // typed text.
        if (!isCurrent(f, static_cast<size_t>(line), static_cast<size_t>(box))) {
            clickBox(&f, line, box);
            layout(ed);
        }
        // The caret goes where the box was clicked; a drag selects from there.
        if (const ExperBox *b = currentBox(ed)) {
            f.caret = byteAtX(f.input, static_cast<int>(x - b->x - 4));
            f.anchor = -1;
            ed->dragging = 1;
        }
    } else if (!f.inputOpen) {
        // An editor without an open box starts one at the end of the line.
        int l = static_cast<int>((y - kFirstY) / kLineStep);
        focusBox(&f, f.lines.empty() ? 0 : std::clamp(l, 0, static_cast<int>(f.lines.size()) - 1), -2);
    }
}

void drag(StatementEditor *ed, int cx)
{
    ExperFrame &f = ed->frame;
    const ExperBox *b = currentBox(ed);
    if (!b) return;
    size_t at = byteAtX(f.input, static_cast<int>(cx - ed->head.x - 2 + ed->left - b->x - 4));
    if (at == f.caret) return;
    // The first move away from the pressed place fixes the anchor there; coming back to it clears
    // the anchor, so a drag leaves no empty selection behind.
    if (f.anchor < 0) f.anchor = static_cast<long>(f.caret);
    f.caret = at;
    if (f.anchor == static_cast<long>(at)) f.anchor = -1;
    paint(ed);
}

void seHandle(InterFaceManager *ifm, WidgetManager *wm, void *w, int *index)
{
    auto *ed = static_cast<StatementEditor *>(w);
    const ZorInput &in = InputOf(wm);
    // The bars see the input before the boxes do. A moved bar sets the scroll offset, and
    // syncBars() clamps it and writes it back to the bar.
    for (ScrollWidget *s : ed->bar) {
        if (!OwnedBarHandle(ifm, wm, ed, s, 0)) continue;
        if (s == ed->bar[0]) ed->top = s->pos;
        else ed->left = s->pos;
        syncBars(ed);
        paint(ed);
        *index = 0;
        return;
    }
    bool over = (in.flags & ZOR_FLAG_IN_VIEW) && inView(ed, in.content_x, in.content_y);
    if (in.pressed[ZOR_BUTTON_LEFT] > 0) {
        if (over && WidgetPointerFree(wm, ed)) {
            *index = 0;
            ed->focused = 1;
            KeyFocusTake(wm, ed);
            press(ed, in.content_x, in.content_y);
            StatementEditorChanged(ed);
            return;
        }
        // A press on the picker panel must not end the edit, because its picks go into the open
        // box.
        if (inKeepArea(ed, in.content_x, in.content_y)) return;
        if (ed->frame.inputOpen) endAndStore(ed);
        if (ed->focused) {
            ed->focused = 0;
            StatementEditorChanged(ed);
        }
        return;
    }
    if (ed->dragging) {
        // The drag goes on when the pointer leaves the view; only letting go of the button ends
        // it.
        if (!LeftHeld(wm) || in.released[ZOR_BUTTON_LEFT] > 0) ed->dragging = 0;
        else drag(ed, in.content_x);
    }
    if (over && (in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 || in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0)) {
        // Each wheel step moves three lines, 72 pixels; several steps in one pass add up, and
        // syncBars() clamps the result.
        ed->top += 3 * kLineStep * (in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP]);
        syncBars(ed);
        paint(ed);
        *index = 0;
        return;
    }
    if (ed->focused && !KeyFocusHas(wm, ed)) {
        // Another widget took the keyboard.
        ed->focused = 0;
        if (ed->frame.inputOpen) endAndStore(ed);
        StatementEditorChanged(ed);
        return;
    }
    const ZorKeyEvent &ev = wm->window->key_event;
    // Kind 0 means that there is no key in this pass. A key is also left alone while the editor
    // lacks the focus or the grab is not free.
    if (!ed->focused || ev.kind == 0 || !KeyFocusGrabFree(wm, ed)) return;
    uint32_t code = WidgetEditCode(&ev);
    if (code == 0) return;
    StatementEditorKey(ed, code, static_cast<int>(ev.kind), in.modifiers, in.pressed[ZOR_BUTTON_RIGHT] > 0);
}

void seDraw(void *w)
{
    auto *ed = static_cast<StatementEditor *>(w);
    for (ScrollWidget *s : ed->bar)
        if (s) s->part = 0;
    // A full draw lays out again, while seRedraw paints from the positions already there.
    layout(ed);
    syncBars(ed);
    paint(ed);
}
void seRedraw(void *w) { paint(static_cast<StatementEditor *>(w)); }
// One body serves both the enable and the disable entry of the ops table; the bars take the same
// state as the editor.
template <int State> void seState(void *w)
{
    auto *ed = static_cast<StatementEditor *>(w);
    ed->head.enable = State;
    for (ScrollWidget *s : ed->bar)
        if (s) s->head.enable = State;
    paint(ed);
}

void *seCreate(WidgetManager *wm, const void *params)
{
    auto *p = static_cast<const StatementEditorParams *>(params);
    auto *ed = NewWidget<StatementEditor>(p);
    ed->head.manager = wm;
    ExperFrame &f = ed->frame;
    f.detail = p->detail;
    f.singleHead = p->singleHead;
    f.names.language = p->language;
    f.names.programDir = p->programDir ? p->programDir : "";
    buildRoutinePickers(&f.names, p->routine, p->module, "");
    // Loading comes after the edited object and the names are set in the frame.
    loadEditor(&f);
    // Each bar stops kBar short of the corner they share. The range of 0 to 1 is a start value
    // that syncBars() replaces below, once layout() knows the content size.
    ScrollParams vp{p->x + p->w - kBar, p->y, kBar, p->h - kBar, SCROLL_VERTICAL, 0, 1, 0, kLineStep};
    ScrollParams hp{p->x, p->y + p->h - kBar, p->w - kBar, kBar, SCROLL_HORIZONTAL, 0, 1, 0, SCROLL_TEXT_COLUMN};
    ed->bar[0] = CreateOwnedBar(wm, ed, &vp);
    ed->bar[1] = CreateOwnedBar(wm, ed, &hp);
    layout(ed);
    syncBars(ed);
    return ed;
}

void seFree(void *w)
{
    auto *ed = static_cast<StatementEditor *>(w);
    // Destroyed while a box is open: what was typed is kept.
    if (ed->frame.inputOpen) {
        clickOutside(&ed->frame);
        stored(ed);
    }
    // The panel keeps working on this editor through a pointer, so it has to drop it before the
    // editor is deleted.
    if (ed->panel) ForgetPickerEditor(ed->panel);
    KeyFocusForget(ed);
    for (ScrollWidget *s : ed->bar) FreeOwnedBar(s);
    delete ed;
}

} // namespace

// WidgetStoreCallback fills the callback fields that notify() reads.
const WidgetOps statementEditorOps = {seDraw, seState<WIDGET_ENABLED>, seState<WIDGET_DISABLED>, seRedraw,
                                      WidgetStoreCallback, seHandle};
extern const WidgetClass statementEditorClass = {&statementEditorOps, seCreate, seFree, nullptr, nullptr};

void RegisterStatementEditor()
{
    RegisterWidgetClass(WIDGET_EXPRESSION, &statementEditorClass);
    // Copy and paste in the model go through this table, which has static lifetime, so its address
    // stays valid.
    setTextClipboardOps(&kToolkitClipboard);
}

StatementEditor *CreateStatementEditor(WidgetManager *wm, const StatementEditorParams *p)
{
    // The class is registered on first use, so a dialog can create an editor without any setup.
    if (!GetWidgetClass(WIDGET_EXPRESSION)) RegisterStatementEditor();
    return static_cast<StatementEditor *>(AddWidget(wm, WIDGET_EXPRESSION, p));
}

void StatementEditorStore(StatementEditor *ed)
{
    if (!ed) return;
    // The open box is ended first, so that its typed text is in the lines when storeEditor writes
    // them. The store happens even when no box is open.
    endEditing(&ed->frame);
    storeEditor(&ed->frame);
    stored(ed);
    StatementEditorChanged(ed);
}

void DestroyStatementEditor(StatementEditor *ed)
{
    if (ed && ed->head.manager) DeleteWidgetObject(ed->head.manager, ed);
}

void StatementEditorFocus(StatementEditor *ed, int line, int box)
{
    if (!ed) return;
    focusBox(&ed->frame, line, box);
    ed->focused = 1;
    // Without taking the keyboard, the next pass of seHandle would find the focus elsewhere and
    // end the edit just opened.
    if (ed->head.manager) KeyFocusTake(ed->head.manager, ed);
    StatementEditorChanged(ed);
}

void StatementEditorKey(StatementEditor *ed, uint32_t code, int kind, int modifiers, bool rightPressed)
{
    ExperFrame &f = ed->frame;
    if (!f.inputOpen) return;
    unsigned mods = ((modifiers & ZOR_MOD_SHIFT) ? kModShift : 0u) | ((modifiers & ZOR_MOD_CTRL) ? kModCtrl : 0u);
    int key = static_cast<int>(code);
    if (kind == ZOR_KEY_IME && code >= 0x8E00 && code <= 0xFEFE) {
        // Committed input-method text: one two-byte character per event.
        char two[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
        typeText(&f, two);
        StatementEditorChanged(ed);
        notify(ed, STMTEDIT_EDITED);
        return;
    }
    switch (code) {
    case 1: // Ctrl+A: the whole box text
        f.anchor = 0;
        f.caret = f.input.size();
        StatementEditorChanged(ed);
        return;
    // The control codes of copy, paste and cut become their letter with Ctrl alone, so a held
    // Shift is dropped.
    case 3: key = 'c'; mods = kModCtrl; break;
    case 22: key = 'v'; mods = kModCtrl; break;
    case 24: key = 'x'; mods = kModCtrl; break;
    case '\t': key = kKeyTab; break;
    default:
        // Other control characters type nothing.
        if (code < 0x20) return;
        break;
    }
    // The key may close the box, so inputOpen is tested again afterwards to tell a finished edit
    // from a changed text.
    editorKey(&f, key, mods, rightPressed);
    if (!f.inputOpen) {
        // Escape stored already; a box that went away ended the editing too.
        if (translateKey(key, mods, rightPressed) != kKeyEscape) storeEditor(&f);
        stored(ed);
    } else {
        notify(ed, STMTEDIT_EDITED);
    }
    StatementEditorChanged(ed);
}

void StatementEditorChanged(StatementEditor *ed)
{
    if (!ed) return;
    // The order matters: the caret's place needs the layout, the clamp needs the new scroll
    // offsets, and painting and the input method need the clamped ones.
    layout(ed);
    keepCaretVisible(ed);
    syncBars(ed);
    paint(ed);
    placeIme(ed);
    if (ed->panel) RefreshPickerButtons(ed->panel);
}

bool StatementEditorBoxRect(const StatementEditor *ed, int line, int box, int *x, int *y, int *w, int *h)
{
    // Gives the rectangle of any existing box, open or not, and false with the outputs untouched
    // when an index is out of range. It uses the last layout and scroll offsets, so the rectangle
    // may lie outside the view.
    const ExperFrame &f = ed->frame;
    if (line < 0 || line >= static_cast<int>(f.lines.size())) return false;
    const auto &boxes = f.lines[static_cast<size_t>(line)].boxes;
    if (box < 0 || box >= static_cast<int>(boxes.size())) return false;
    const ExperBox &b = boxes[static_cast<size_t>(box)];
    *x = static_cast<int>(ed->head.x) + 2 + static_cast<int>(b.x) - ed->left;
    *y = static_cast<int>(ed->head.y) + 2 + static_cast<int>(b.y) - ed->top;
    *w = static_cast<int>(b.width);
    *h = static_cast<int>(b.height);
    return true;
}

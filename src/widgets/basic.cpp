// Button, label, frame and draw widgets.
#include <cstring>

#include "widgets/widget_internal.h"

// Provides the button, label, frame and draw-area widgets, each as a table of operations and a
// class record with its create and free functions. Painting checks that the widget can be painted
// and then draws into its canvas. The button keeps its pressed and hover state between input
// rounds and shares the manager's grab with other widgets while the mouse button is down. User
// actions leave through the callback stored in the widget head, or through the draw area's own
// input function.
void WidgetStoreCallback(void *widget, WidgetCallback fn, void *arg, intptr_t w0, intptr_t w1, intptr_t w2)
{
    // Casting straight from the untyped pointer requires the head to sit at the very start of a
    // widget's structure.
    auto *h = static_cast<WidgetHead *>(widget);
    h->callback = fn;
    h->callback_arg = arg;
    h->words[0] = w0;
    h->words[1] = w1;
    h->words[2] = w2;
}

void WidgetNotify(void *widget, int reason)
{
    auto *h = static_cast<WidgetHead *>(widget);
    // The callback may free the widget, so callers must not touch it after this returns.
    if (h->callback) h->callback(widget, reason, h->callback_arg);
}

void WidgetMarkDirty(const WidgetHead *h)
{
    WidgetBox b = BoxOf(h);
    ZorMarkDirty(WidgetCanvas(h), b.x, b.y, b.w, b.h);
}

// ------------------------------------------------------------------- button

namespace {

void buttonPaint(ButtonWidget *b)
{
    if (!CanPaint(&b->head)) return;
    ZorDrawset *ds = WidgetCanvas(&b->head);
    WidgetBox r = BoxOf(&b->head);
    int state = 0;
    // A held button looks pressed just while the pointer is over it; dragging off shows it raised
    // although the press is still on.
    if (b->pressed && b->head.hover) state |= LOOK_PRESSED;
    if (b->head.hover) state |= LOOK_HOVER;
    if (WidgetHasFocus(&b->head)) state |= LOOK_FOCUS;
    if (b->head.enable == WIDGET_DISABLED) state |= LOOK_DISABLED;
    // A plain push button never shows the checked look, whatever its checked field holds.
    if (b->checked && b->form != BUTTON_PUSH) state |= LOOK_CHECKED;
    bool dis = state & LOOK_DISABLED;
    if (b->form == BUTTON_CHECK) {
        LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(PAL_LIGHT_GREY));
        // Centres the 13 pixel box in the height: a button 24 high puts it (24 - 13) / 2 = 5
        // pixels down.
        int cy = r.y + (r.h - 13) / 2;
        LookCheckBox(ds, r.x + 2, cy, state);
        int ox, oy;
        // ox and oy are the view's origin on the canvas. Subtracting them turns canvas positions
        // into positions inside the view.
        ZorDrawset v = LookView(ds, r.x + 20, r.y, r.w - 20, r.h, &ox, &oy);
        LookText(&v, r.x + 20 - ox, r.y + (r.h - 16) / 2 - oy, b->text, PalettePixel(PAL_BLACK), dis);
        if (state & LOOK_FOCUS) LookFocus(ds, r.x + 18, r.y + 1, r.w - 18, r.h - 2);
        WidgetMarkDirty(&b->head);
        return;
    }
    LookButton(ds, r.x, r.y, r.w, r.h, state);
    // Moves the contents one pixel right and down while the button looks pressed or checked.
    int shift = (state & (LOOK_PRESSED | LOOK_CHECKED)) ? 1 : 0;
    int ox, oy;
    ZorDrawset v = LookView(ds, r.x + 3, r.y + 3, r.w - 6, r.h - 6, &ox, &oy);
    if (b->picture) {
        b->picture(&v, r.x + 3 - ox + shift, r.y + 3 - oy + shift, r.w - 6, r.h - 6, state, b->picture_arg);
        // A caption below a picture gets a strip 16 pixels high that starts 22 above the button's
        // bottom edge and so ends 6 above it.
        if (b->text && *b->text)
            LookTextCentred(&v, r.x + 3 - ox + shift, r.y + r.h - 22 - oy + shift, r.w - 6, 16, b->text,
                            PalettePixel(PAL_BLACK), dis);
    } else {
        LookTextCentred(&v, r.x + 3 - ox + shift, r.y + 3 - oy + shift, r.w - 6, r.h - 6, b->text,
                        PalettePixel(PAL_BLACK), dis);
    }
    WidgetMarkDirty(&b->head);
}

// A full draw drops a press in progress, whereas buttonRedraw paints the state as it stands.
void buttonDraw(void *w)
{
    auto *b = static_cast<ButtonWidget *>(w);
    b->pressed = 0;
    buttonPaint(b);
}
void buttonRedraw(void *w) { buttonPaint(static_cast<ButtonWidget *>(w)); }
void buttonDisable(void *w)
{
    auto *b = static_cast<ButtonWidget *>(w);
    b->head.enable = WIDGET_DISABLED;
    b->pressed = 0;
    // Gives the grab back when the button is disabled in the middle of a press, so the pointer
    // does not stay captured.
    if (b->head.manager && b->head.manager->grab > 0 && WidgetPointerFree(b->head.manager, b)) b->head.manager->grab = 0;
    buttonPaint(b);
}

// Click: toggles change state, then the callback, which may free the button.
void buttonClick(ButtonWidget *b, int *index)
{
    if (b->form != BUTTON_PUSH) b->checked = !b->checked;
    b->clicks++;
    // Painted before the callback runs, because the button may no longer exist afterwards.
    buttonPaint(b);
    *index = 0;
    WidgetNotify(b, BUTTON_CLICKED);
}

void buttonHandle(InterFaceManager *, WidgetManager *wm, void *w, int *index)
{
    auto *b = static_cast<ButtonWidget *>(w);
    const ZorInput &in = InputOf(wm);
    // While another widget has the grab, this button ignores both pointer and keys.
    if (!WidgetPointerFree(wm, b)) return;
    bool inside = PointerIn(wm, &b->head);
    // Repaints on a change of hover and not in every round.
    if (inside != static_cast<bool>(b->head.hover)) {
        b->head.hover = inside;
        buttonPaint(b);
    }
    if (!b->pressed && inside && in.pressed[ZOR_BUTTON_LEFT] > 0) {
        b->pressed = 1;
        WidgetTakeGrab(wm, b);
        buttonPaint(b);
        *index = 0;
    }
    if (b->pressed) {
        *index = 0;
        // The press also ends when the left button is simply no longer held, so a release that was
        // not reported cannot leave the button stuck.
        if (in.released[ZOR_BUTTON_LEFT] > 0 || !LeftHeld(wm)) {
            b->pressed = 0;
            // The grab is dropped before the click, since the callback may free the button.
            wm->grab = 0;
            // Releasing outside cancels the click and just repaints; buttonClick does its own
            // painting.
            if (inside) buttonClick(b, index);
            else buttonPaint(b);
        }
        return;
    }
    // Keys are looked at only when no mouse press is going on, because the pressed branch returns
    // above.
    uint32_t code = WidgetEditCode(&wm->window->key_event);
    if (WidgetHasFocus(&b->head) && (code == ' ' || code == EDIT_ENTER)) buttonClick(b, index);
}

// Clears the hover but leaves a press untouched, so coming back while still holding can complete
// the click.
void buttonPointerLeft(void *w)
{
    auto *b = static_cast<ButtonWidget *>(w);
    if (b->head.hover) {
        b->head.hover = 0;
        buttonPaint(b);
    }
}

void *buttonCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const ButtonParams *>(params);
    auto *b = NewWidget<ButtonWidget>(p);
    // The button owns its copy of the text, and a null text stays null. picture_arg is kept as
    // given and is not freed with the button.
    b->text = p->text ? CopyText(p->text) : nullptr;
    b->form = p->form;
    b->picture = p->picture;
    b->picture_arg = p->picture_arg;
    return b;
}

void buttonFree(void *w)
{
    auto *b = static_cast<ButtonWidget *>(w);
    // The text goes back through free and the widget through delete, matching how each was
    // allocated; free accepts a null text.
    std::free(b->text);
    delete b;
}

} // namespace

const WidgetOps buttonWidgetOps = {buttonDraw, EnableSlot<ButtonWidget, buttonPaint, WIDGET_ENABLED>, buttonDisable, buttonRedraw, WidgetStoreCallback,
                                   buttonHandle};
// A const object at namespace scope is local to its file by default; extern makes the class record
// visible to others.
extern const WidgetClass buttonWidgetClass = {&buttonWidgetOps, buttonCreate, buttonFree, nullptr, buttonPointerLeft};

void ButtonSetText(ButtonWidget *b, const char *text)
{
    std::free(b->text);
    b->text = text ? CopyText(text) : nullptr;
    buttonPaint(b);
}

// Sets the mark from the program: no click is counted and no callback runs.
void ButtonSetChecked(ButtonWidget *b, int checked)
{
    b->checked = checked ? 1 : 0;
    buttonPaint(b);
}

// -------------------------------------------------------------------- label

namespace {

void labelPaint(LabelWidget *l)
{
    if (!CanPaint(&l->head)) return;
    ZorDrawset *ds = WidgetCanvas(&l->head);
    WidgetBox r = BoxOf(&l->head);
    if (l->opaque) LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(PAL_LIGHT_GREY));
    int ox, oy;
    ZorDrawset v = LookView(ds, r.x, r.y, r.w, r.h, &ox, &oy);
    int y = r.y;
    // Draws one line per round, 16 pixels apart. For "ab\n\ncd" the lines fall at 0, 16 and 32,
    // the middle one empty; a newline at the very end adds no further line.
    for (const char *line = l->text; line && *line;) {
        const char *nl = std::strchr(line, '\n');
        size_t n = nl ? static_cast<size_t>(nl - line) : std::strlen(line);
        char *one = static_cast<char *>(WidgetAlloc(n + 1, "Label allocate memory Miss!!"));
        std::memcpy(one, line, n);
        int tw = LookTextWidth(one);
        // In a label 100 wide, a 40 pixel line starts at 30 when centred and at 60 when aligned
        // right.
        int x = l->align == LABEL_CENTRE ? r.x + (r.w - tw) / 2 : l->align == LABEL_RIGHT ? r.x + r.w - tw : r.x;
        if (l->head.enable == WIDGET_DISABLED) {
            LookText(&v, x - ox, y - oy, one, l->colour, 1);
        } else {
            ZorCharCell cell;
            // The transparent flag is added unless one of the inverse flags is set.
            cell.flags = l->cell_flags | ((l->cell_flags & (ZOR_CELL_INVERSE | ZOR_CELL_INVERSE2)) ? 0u : static_cast<uint32_t>(ZOR_CELL_TRANSPARENT));
            cell.fg = l->colour;
            cell.bg = PalettePixel(PAL_LIGHT_GREY);
            ZorDrawText(&v, x - ox, y - oy, one, &cell);
        }
        std::free(one);
        y += 16;
        // Null after the last line ends the loop.
        line = nl ? nl + 1 : nullptr;
    }
    WidgetMarkDirty(&l->head);
}

void labelDraw(void *w) { labelPaint(static_cast<LabelWidget *>(w)); }
void labelHandle(InterFaceManager *, WidgetManager *, void *, int *) {}

void *labelCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const LabelParams *>(params);
    auto *l = NewWidget<LabelWidget>(p);
    l->text = CopyText(p->text);
    l->align = p->align;
    // A colour index outside the palette falls back to black. The pixel value is fixed here, at
    // creation.
    l->colour = PalettePixel(p->colour >= 0 && p->colour < PAL_COUNT ? p->colour : PAL_BLACK);
    l->cell_flags = p->cell_flags;
    l->opaque = p->opaque;
    return l;
}

void labelFree(void *w)
{
    auto *l = static_cast<LabelWidget *>(w);
    std::free(l->text);
    delete l;
}

} // namespace

const WidgetOps labelWidgetOps = {labelDraw, EnableSlot<LabelWidget, labelPaint, WIDGET_ENABLED>,
                                  EnableSlot<LabelWidget, labelPaint, WIDGET_DISABLED>, labelDraw, WidgetStoreCallback, labelHandle};
extern const WidgetClass labelWidgetClass = {&labelWidgetOps, labelCreate, labelFree, nullptr, nullptr};

void LabelSetText(LabelWidget *l, const char *text)
{
    std::free(l->text);
    l->text = CopyText(text);
    // A label that has no manager yet just stores the text.
    if (l->head.manager) WidgetManager_Draw(l->head.manager); // the old text may be longer
}

// -------------------------------------------------------------------- frame

namespace {

void frameDraw(void *w)
{
    auto *f = static_cast<FrameWidget *>(w);
    if (!CanPaint(&f->head)) return;
    ZorDrawset *ds = WidgetCanvas(&f->head);
    WidgetBox r = BoxOf(&f->head);
    // With a title, the etched line starts 8 pixels lower, halfway down the 16 pixel title, so the
    // title sits on it.
    int top = f->title && *f->title ? r.y + 8 : r.y;
    if (f->sunken) {
        // The height shrinks by the same 8 pixels, which keeps the bottom edge in place: 100
        // becomes 92.
        LookFrame(ds, r.x, top, r.w, r.h - (top - r.y), LOOK_ETCHED);
    } else {
        LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(PAL_LIGHT_GREY));
        LookFrame(ds, r.x, r.y, r.w, r.h, LOOK_RAISED);
    }
    if (f->title && *f->title) {
        int tw = LookTextWidth(f->title);
        // Blanks the line behind the title, with 4 pixels to spare on either side of the text.
        LookFill(ds, r.x + 8, r.y, tw + 8, 16, PalettePixel(PAL_LIGHT_GREY));
        LookText(ds, r.x + 12, r.y, f->title, PalettePixel(PAL_BLACK), 0);
    }
}

void frameHandle(InterFaceManager *, WidgetManager *, void *, int *) {}

void *frameCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const FrameParams *>(params);
    auto *f = NewWidget<FrameWidget>(p);
    f->title = p->title ? CopyText(p->title) : nullptr;
    f->sunken = p->sunken;
    return f;
}

void frameFree(void *w)
{
    auto *f = static_cast<FrameWidget *>(w);
    std::free(f->title);
    delete f;
}

// --------------------------------------------------------------- draw area

void drawAreaDraw(void *w)
{
    auto *d = static_cast<DrawWidget *>(w);
    if (!CanPaint(&d->head) || !d->paint) return;
    WidgetBox r = BoxOf(&d->head);
    int ox, oy;
    ZorDrawset v = LookView(WidgetCanvas(&d->head), r.x, r.y, r.w, r.h, &ox, &oy);
    // Nothing of the area is visible, so the paint callback is not called.
    if (v.width <= 0) return;
    // The callback draws in the widget's own coordinates from (0, 0).
    if (ox != r.x || oy != r.y) return; // partly off the canvas: clipped away at the top-left
    d->paint(d, &v, d->arg);
    WidgetMarkDirty(&d->head);
}

void drawAreaHandle(InterFaceManager *, WidgetManager *wm, void *w, int *index)
{
    auto *d = static_cast<DrawWidget *>(w);
    if (!d->input) return;
    // The input function is called each time the widget is handled, not just when a key arrives;
    // its non-zero result sets the index.
    if (d->input(d, wm->window, WidgetEditCode(&wm->window->key_event), d->arg)) *index = 0;
}

void *drawAreaCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const DrawParams *>(params);
    auto *d = NewWidget<DrawWidget>(p);
    d->paint = p->paint;
    d->input = p->input;
    d->arg = p->arg;
    return d;
}

// Frees the widget alone; arg remains the business of whoever supplied it.
void drawAreaFree(void *w) { delete static_cast<DrawWidget *>(w); }

} // namespace

// Frames and draw areas leave the enable, disable, redraw and store-callback slots null, so those
// slots need a test before use.
const WidgetOps frameWidgetOps = {frameDraw, nullptr, nullptr, nullptr, nullptr, frameHandle};
extern const WidgetClass frameWidgetClass = {&frameWidgetOps, frameCreate, frameFree, nullptr, nullptr};
const WidgetOps drawWidgetOps = {drawAreaDraw, nullptr, nullptr, nullptr, nullptr, drawAreaHandle};
extern const WidgetClass drawWidgetClass = {&drawWidgetOps, drawAreaCreate, drawAreaFree, nullptr, nullptr};

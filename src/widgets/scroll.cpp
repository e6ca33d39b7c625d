// Scroll widgets: the stand-alone bar (type 5) and the bar carried inside
// another widget (type 9). Both share this code; the inner one tells its
// owner through the callback.
#include <algorithm>

#include "widgets/widget_internal.h"

namespace {

// Turns presses, drags, held parts and wheel clicks into a clamped position and draws the bar from
// it. The handler and the painter both take arrows and thumb from geometry, so what is hit matches
// what is drawn. Moves by the user go through setPos, which repaints and notifies, while
// ScrollSetRange and ScrollSetPos repaint without notifying. Between passes s->part remembers what
// is held: 0 nothing, 1 and 2 the first and last arrow, 3 the thumb, 4 and 5 the track before and
// after it.
constexpr uint32_t kRepeatDelayMs = 300, kRepeatMs = 50;

struct Geometry {
    int len;         // along the bar
    int arrow;       // size of each arrow button
    int track0, track1; // track between the arrows, along the bar
    int thumb0, thumb1;
};

Geometry geometry(const ScrollWidget *s)
{
    WidgetBox r = BoxOf(&s->head);
    Geometry g;
    bool vert = s->orientation == SCROLL_VERTICAL;
    g.len = vert ? r.h : r.w;
    // Half the length caps the arrows, so they cannot overlap in a short bar: 20 wide and 30 long
    // gives two arrows of 15 and no track.
    g.arrow = std::min(vert ? r.w : r.h, g.len / 2);
    g.track0 = g.arrow;
    g.track1 = g.len - g.arrow;
    int track = std::max(0, g.track1 - g.track0);
    int maxPos = ScrollMaxPos(s);
    // With nothing to scroll the thumb fills the track. Returning here also keeps the divisions
    // below from dividing by zero.
    if (s->total <= 0 || maxPos <= 0) {
        g.thumb0 = g.track0;
        g.thumb1 = g.track1;
        return g;
    }
    // The thumb takes the page's share of the track, at least 8 pixels; the products are 64-bit
    // because track times page may exceed an int. A track of 100 with total 200 and page 50 gives
    // size 25 and room 75, so pos 75 of 150 puts the thumb 37 pixels into the track.
    int size = std::max(8, static_cast<int>(static_cast<int64_t>(track) * s->page / s->total));
    size = std::min(size, track);
    int room = track - size;
    g.thumb0 = g.track0 + static_cast<int>(static_cast<int64_t>(room) * s->pos / maxPos);
    g.thumb1 = g.thumb0 + size;
    return g;
}

void paint(ScrollWidget *s)
{
    if (!CanPaint(&s->head)) return;
    ZorDrawset *ds = WidgetCanvas(&s->head);
    WidgetBox r = BoxOf(&s->head);
    Geometry g = geometry(s);
    bool vert = s->orientation == SCROLL_VERTICAL;
    // A bar whose content fits is drawn like a disabled one, without a thumb.
    bool dis = s->head.enable == WIDGET_DISABLED || ScrollMaxPos(s) <= 0;
    LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(PAL_GREY80));
    auto box = [&](int a0, int a1, int *x, int *y, int *w, int *h) {
        *x = vert ? r.x : r.x + a0;
        *y = vert ? r.y + a0 : r.y;
        *w = vert ? r.w : a1 - a0;
        *h = vert ? a1 - a0 : r.h;
    };
    int x, y, w, h;
    box(0, g.arrow, &x, &y, &w, &h);
    LookButton(ds, x, y, w, h, s->part == 1 ? LOOK_PRESSED : 0);
    LookArrow(ds, x, y, w, h, vert ? 0 : 2, dis);
    box(g.len - g.arrow, g.len, &x, &y, &w, &h);
    LookButton(ds, x, y, w, h, s->part == 2 ? LOOK_PRESSED : 0);
    LookArrow(ds, x, y, w, h, vert ? 1 : 3, dis);
    if (!dis) {
        box(g.thumb0, g.thumb1, &x, &y, &w, &h);
        LookButton(ds, x, y, w, h, 0);
    }
}

// An unchanged position returns before the repaint and the callback, so an arrow held at the end
// of the range does not keep notifying. index may be null and is cleared before the callback runs.
void setPos(ScrollWidget *s, int pos, int *index)
{
    pos = std::clamp(pos, 0, std::max(0, ScrollMaxPos(s)));
    if (pos == s->pos) return;
    s->pos = pos;
    s->changed = 1;
    paint(s);
    if (index) *index = 0;
    WidgetNotify(s, SCROLL_CHANGED); // may free the bar's owner; nothing follows
}

// A part held under the pointer grab is no passing highlight: a window
// that redraws while the thumb is dragged keeps the drag. Any other held
// part is dropped, and with it the bar's grab.
void scrollDraw(void *w)
{
    auto *s = static_cast<ScrollWidget *>(w);
    WidgetManager *wm = s->head.manager;
    // grab is an entry number counted from 1, hence the range check before entries[grab - 1]. A
    // bar inside another widget is no entry itself, so its owner's grab counts as its own.
    bool ours = wm && wm->grab > 0 && wm->grab <= wm->count &&
                (wm->entries[wm->grab - 1].object == s || (s->owner && wm->entries[wm->grab - 1].object == s->owner));
    if (s->part && !(ours && wm->window && LeftHeld(wm))) {
        s->part = 0;
        // A grab that stands for the owner is left alone; the owner decides about it.
        if (ours && wm->entries[wm->grab - 1].object == s) wm->grab = 0;
    }
    paint(s);
}
void scrollRedraw(void *w) { paint(static_cast<ScrollWidget *>(w)); }
void scrollDisable(void *w)
{
    auto *s = static_cast<ScrollWidget *>(w);
    s->head.enable = WIDGET_DISABLED;
    s->part = 0;
    paint(s);
}

// Step of a held part: arrows by a line, the track by a page.
int partStep(const ScrollWidget *s, int part)
{
    int line = std::max(1, s->line);
    switch (part) {
    case 1: return -line;
    case 2: return line;
    case 4: return -std::max(1, s->page);
    case 5: return std::max(1, s->page);
    default: return 0;
    }
}

void scrollHandle(InterFaceManager *, WidgetManager *wm, void *w, int *index)
{
    auto *s = static_cast<ScrollWidget *>(w);
    const ZorInput &in = InputOf(wm);
    if (!WidgetPointerFree(wm, s)) return;
    bool vert = s->orientation == SCROLL_VERTICAL;
    WidgetBox r = BoxOf(&s->head);
    int along = vert ? in.content_y - r.y : in.content_x - r.x;
    bool inside = PointerIn(wm, &s->head);
    // A held part is served before the inside test, so a drag goes on when the pointer leaves the
    // bar.
    if (s->part) {
        *index = 0;
        if (in.released[ZOR_BUTTON_LEFT] > 0 || !LeftHeld(wm)) {
            s->part = 0;
            wm->grab = 0;
            paint(s);
            return;
        }
        if (s->part == 3) {
            Geometry g = geometry(s);
            int room = (g.track1 - g.track0) - (g.thumb1 - g.thumb0);
            if (room > 0) {
                // The reverse of the thumb formula in geometry: with room 75 and a largest
                // position of 150, a thumb start 30 pixels into the track gives 60. A pointer
                // beyond the track gives a value out of range, which setPos clamps.
                int at = along - s->drag_offset - g.track0;
                setPos(s, static_cast<int>(static_cast<int64_t>(at) * ScrollMaxPos(s) / room), index);
            }
        } else if (static_cast<uint32_t>(in.time_ms) - s->repeat_ms < 0x80000000u) {
            // The unsigned difference is below 2^31 once the due time is reached, even when the
            // millisecond counter wraps. The next step is timed from now, so a late pass makes one
            // step and not a burst.
            s->repeat_ms = static_cast<uint32_t>(in.time_ms) + kRepeatMs;
            setPos(s, s->pos + partStep(s, s->part), index);
        }
        return;
    }
    if (!inside) return;
    if (in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 || in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0) {
        int d = 3 * std::max(1, s->line) * (in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP]);
        *index = 0;
        setPos(s, s->pos + d, index);
        return;
    }
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0 || ScrollMaxPos(s) <= 0) return;
    Geometry g = geometry(s);
    // The arrows are tested first and the thumb is what remains. With arrow 20, length 140 and the
    // thumb at 57 to 82, a press at 40 gives 4, at 60 gives 3 and at 100 gives 5.
    int part = along < g.arrow ? 1 : along >= g.len - g.arrow ? 2 : along < g.thumb0 ? 4 : along >= g.thumb1 ? 5 : 3;
    s->part = part;
    WidgetTakeGrab(wm, s);
    *index = 0;
    if (part == 3) {
        // Keeps the grabbed point of the thumb under the pointer; without it the thumb would jump
        // on the first move.
        s->drag_offset = along - g.thumb0;
        paint(s);
        return;
    }
    // The first step is made at once and repeats follow after the longer delay. Time and paint
    // come before setPos because its callback may free the bar.
    s->repeat_ms = static_cast<uint32_t>(in.time_ms) + kRepeatDelayMs;
    paint(s);
    setPos(s, s->pos + partStep(s, part), index);
}

void *scrollCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const ScrollParams *>(params);
    auto *s = NewWidget<ScrollWidget>(p);
    s->orientation = p->orientation;
    s->total = std::max(0, p->total);
    s->page = std::max(1, p->page);
    s->line = std::max(1, p->line);
    // ScrollMaxPos reads total and page, so both must be set before the position is clamped.
    s->pos = std::clamp(p->pos, 0, std::max(0, ScrollMaxPos(s)));
    return s;
}

void scrollFree(void *w) { delete static_cast<ScrollWidget *>(w); }

} // namespace

const WidgetOps scrollWidgetOps = {scrollDraw, EnableSlot<ScrollWidget, paint, WIDGET_ENABLED>, scrollDisable, scrollRedraw, WidgetStoreCallback,
                                   scrollHandle};
const WidgetOps innerScrollWidgetOps = scrollWidgetOps;
extern const WidgetClass scrollWidgetClass = {&scrollWidgetOps, scrollCreate, scrollFree, nullptr, nullptr};
extern const WidgetClass innerScrollWidgetClass = {&innerScrollWidgetOps, scrollCreate, scrollFree, nullptr, nullptr};

int ScrollMaxPos(const ScrollWidget *s) { return std::max(0, s->total - s->page); }

// Shrinking the range pulls the position back without a callback: pos 150 with total 120 and page
// 50 becomes 70.
void ScrollSetRange(ScrollWidget *s, int total, int page)
{
    s->total = std::max(0, total);
    s->page = std::max(1, page);
    s->pos = std::clamp(s->pos, 0, ScrollMaxPos(s));
    paint(s);
}

void ScrollSetLine(ScrollWidget *s, int line) { s->line = std::max(1, line); }

// Does not notify, so an owner may call it from its own callback without being called again.
void ScrollSetPos(ScrollWidget *s, int pos)
{
    s->pos = std::clamp(pos, 0, ScrollMaxPos(s));
    paint(s);
}

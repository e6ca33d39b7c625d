// Slider and numeric value field: a Draw widget for the track and thumb, a
// TextBox for the number.
#include "widgets/slider.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "widgets/widget_internal.h"

namespace {

// Turns pointer positions, wheel steps and typed numbers into a value on a step grid, and keeps
// track and field showing the same number. Track input goes through changeTo, which snaps, updates
// both records, redraws and then reports. A typed number reaches it by a longer way: end of
// editing, NumberFieldCommit, sliderFieldChanged. The widgets keep plain pointers to these
// records, so a record has to stay alive while they are drawn or dispatched.
constexpr int kThumb = 10;

void showNumber(NumberField *f)
{
    char buf[24];
    if (f->set) std::snprintf(buf, sizeof buf, "%d", f->value);
    else std::snprintf(buf, sizeof buf, "###");
    TextBoxSetText(f->box, buf);
}

void fieldEvent(void *, int reason, void *arg)
{
    // Edits in progress leave the value alone; the text is read once, when editing ends.
    if (reason == TEXTBOX_EDIT_END) NumberFieldCommit(static_cast<NumberField *>(arg));
}

int snap(const Slider *s, int v)
{
    v = std::clamp(v, s->min, s->max);
    int step = std::max(1, s->step);
    // Rounds to the nearest step counted from min. With 0..10 and step 4, 5 gives (5 + 2) / 4 = 1,
    // so 4; 10 gives 3, so 12, which the next line cuts back to 10. Max stays reachable even off
    // the grid.
    int k = (v - s->min + step / 2) / step;
    return std::min(s->max, s->min + k * step);
}

int thumbX(const Slider *s) // left edge, relative to the track
{
    int room = static_cast<int>(s->track->head.w) - kThumb;
    // An empty range would divide by zero below.
    if (s->max <= s->min) return 0;
    return static_cast<int>(static_cast<int64_t>(room) * (s->value - s->min) / (s->max - s->min));
}

void paintTrack(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto *s = static_cast<Slider *>(arg);
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    bool dis = dw->head.enable == WIDGET_DISABLED;
    LookFill(ds, 0, 0, w, h, PalettePixel(PAL_LIGHT_GREY));
    // Inset by half a thumb, so the groove ends under the thumb's centre at min and at max.
    LookFrame(ds, kThumb / 2, h / 2 - 2, w - kThumb, 4, LOOK_SUNKEN);
    // Ticks at every step when they fit.
    int steps = s->max > s->min ? (s->max - s->min) / std::max(1, s->step) : 0;
    // On a track 110 wide with range 0..100, step 5 leaves 100 / 20 = 5 pixels per tick and draws
    // them; step 2 leaves 2 and draws none.
    if (steps > 0 && (w - kThumb) / steps >= 4) {
        ZorSetColor(ds, PalettePixel(PAL_GREY50));
        for (int i = 0; i <= steps; i++) ZorDrawVLine(ds, kThumb / 2 + (w - kThumb) * i / steps, h - 4, 3);
    }
    if (s->set) LookButton(ds, thumbX(s), 1, kThumb, h - 6, dis ? LOOK_DISABLED : s->dragging ? LOOK_PRESSED : 0);
}

void changeTo(Slider *s, int v)
{
    v = snap(s, v);
    // The first value counts as a move even when it equals the min stored at creation.
    bool moved = !s->set || v != s->value;
    s->value = v;
    s->set = 1;
    if (s->field) {
        s->field->set = 1;
        s->field->value = v;
        showNumber(s->field);
    }
    drawWidgetOps.draw(s->track);
    // Called last, so the callback finds value, field and track already up to date.
    if (moved && s->changed) s->changed(s, v, s->changed_arg);
}

int trackInput(DrawWidget *dw, WidgetWindow *ww, uint32_t, void *arg)
{
    auto *s = static_cast<Slider *>(arg);
    const ZorInput &in = ww->input;
    WidgetManager *wm = dw->head.manager;
    if (s->dragging) {
        // Tested before the pointer position, so a drag goes on outside the track. A left button
        // no longer held ends it too, even without a release event.
        if (in.released[ZOR_BUTTON_LEFT] > 0 || !(in.modifiers & ZOR_MOD_LEFT)) {
            s->dragging = 0;
            // grab is an index into entries counted from 1, with 0 for none; it is cleared only
            // while it still names this widget.
            if (wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].object == dw) wm->grab = 0;
            drawWidgetOps.draw(dw);
        } else {
            changeTo(s, SliderValueAt(s, in.content_x));
        }
        return 1;
    }
    bool inside = (in.flags & ZOR_FLAG_IN_VIEW) && WidgetContains(&dw->head, in.content_x, in.content_y);
    if (!inside || !WidgetPointerFree(wm, dw)) return 0;
    int wheel = in.pressed[ZOR_BUTTON_WHEEL_UP] - in.pressed[ZOR_BUTTON_WHEEL_DOWN];
    if (wheel) {
        changeTo(s, (s->set ? s->value : s->min) + wheel * std::max(1, s->step));
        return 1;
    }
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0) return 0;
    s->dragging = 1;
    WidgetTakeGrab(wm, dw);
    changeTo(s, SliderValueAt(s, in.content_x));
    return 1;
}

void sliderFieldChanged(void *, int value, void *arg)
{
    auto *s = static_cast<Slider *>(arg);
    changeTo(s, value);
}

} // namespace

NumberField *CreateNumberField(WidgetManager *wm, const NumberFieldParams *p)
{
    auto *f = new NumberField;
    f->min = std::min(p->min, p->max);
    f->max = std::max(p->min, p->max);
    TextBoxParams tp{p->x, p->y, p->w, p->h, "###", 12};
    f->box = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    textBoxOps.set_callback(f->box, fieldEvent, f, 0, 0, 0);
    f->owner = f;
    return f;
}

void FreeNumberField(NumberField *f) { delete f; }

void NumberFieldSet(NumberField *f, int value)
{
    f->value = std::clamp(value, f->min, f->max);
    f->set = 1;
    showNumber(f);
}

void NumberFieldCommit(NumberField *f)
{
    const char *t = TextBoxText(f->box);
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(t, &end, 10);
    while (end && *end == ' ') end++;
    // "12 " passes, while "12a", an empty text and "###" restore the display. errno was cleared
    // above because strtol sets it on overflow but does not reset it.
    if (end == t || !end || *end || errno == ERANGE) {
        showNumber(f); // not a number: the old value stays
        return;
    }
    // Clamped as a long before narrowing, so a number too big for int ends at the limit instead of
    // wrapping.
    int clamped = static_cast<int>(std::clamp<long>(v, f->min, f->max));
    bool moved = !f->set || clamped != f->value;
    f->value = clamped;
    f->set = 1;
    showNumber(f);
    if (moved && f->changed) f->changed(f->owner, clamped, f->changed_arg);
}

Slider *CreateSlider(WidgetManager *wm, const SliderParams *p)
{
    auto *s = new Slider;
    s->min = std::min(p->min, p->max);
    s->max = std::max(p->min, p->max);
    s->step = std::max(1, p->step);
    s->value = s->min;
    DrawParams dp{p->x, p->y, p->w, p->h, paintTrack, trackInput, s};
    s->track = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &dp));
    if (p->field_w > 0) {
        NumberFieldParams fp{p->x + p->w + 4, p->y + (p->h - 20) / 2, static_cast<double>(p->field_w), 20, s->min, s->max};
        s->field = CreateNumberField(wm, &fp);
        s->field->changed = sliderFieldChanged;
        s->field->changed_arg = s;
    }
    return s;
}

void FreeSlider(Slider *s)
{
    if (!s) return;
    FreeNumberField(s->field);
    delete s;
}

void SliderSet(Slider *s, int value)
{
    s->value = snap(s, value);
    s->set = 1;
    if (s->field) NumberFieldSet(s->field, s->value);
    drawWidgetOps.draw(s->track);
}

int SliderValueAt(const Slider *s, int x)
{
    int room = static_cast<int>(s->track->head.w) - kThumb;
    int rel = x - static_cast<int>(s->track->head.x) - kThumb / 2;
    // Also keeps the clamp below from getting an upper bound under its lower one.
    if (room <= 0 || s->max <= s->min) return s->min;
    rel = std::clamp(rel, 0, room);
    // Inverse of thumbX with the thumb centred on x. Track at 20, width 110, range 0..50, x 45:
    // rel is 20, and (20 * 50 + 50) / 100 gives 10.
    int v = s->min + static_cast<int>((static_cast<int64_t>(rel) * (s->max - s->min) + room / 2) / room);
    return snap(s, v);
}

// Two-state switch on a Draw widget.
#include "widgets/switch.h"

#include <cstring>

#include "widgets/widget_internal.h"

namespace {

// Draws a push face and flips its state by mouse or space bar. A left press sets pressed and takes
// the grab; the release flips the state only if the pointer is still over the face, then redraws
// and reports. Space flips at once, without the pressed phase. Painting reads state, pressed and
// the enable state from the shared record, which the Draw widget reaches through its argument.
void paintFace(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto *sw = static_cast<Switch *>(arg);
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    bool dis = dw->head.enable == WIDGET_DISABLED;
    int look = (sw->pressed ? LOOK_PRESSED : 0) | (sw->state ? LOOK_CHECKED : 0) | (dis ? LOOK_DISABLED : 0);
    LookButton(ds, 0, 0, w, h, look);
    int x = 6;
    if (sw->picture) {
        // A square with a 4 pixel margin; at height 40 it is 32 wide and the text starts at 42.
        int side = h - 8;
        sw->picture(ds, 4, 4, side, side, look, sw->picture_arg);
        x = side + 10;
    }
    // One text line per caption line, centred as a block.
    const std::string &t = sw->captions[sw->state ? 1 : 0];
    int lines = 1;
    for (char c : t) lines += c == '\n';
    // Lines are 16 pixels high: two lines in a height of 40 start at 4, or at 5 when checked, so
    // the text sinks with the face.
    int y = (h - lines * 16) / 2 + (sw->state ? 1 : 0);
    size_t from = 0;
    for (;;) {
        size_t nl = t.find('\n', from);
        std::string line = t.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        LookText(ds, x, y, line.c_str(), PalettePixel(PAL_BLACK), dis);
        // The last line has no break after it, so the exit comes after drawing; an empty caption
        // still makes one pass.
        if (nl == std::string::npos) break;
        from = nl + 1;
        y += 16;
    }
}

int faceInput(DrawWidget *dw, WidgetWindow *ww, uint32_t code, void *arg)
{
    auto *sw = static_cast<Switch *>(arg);
    const ZorInput &in = ww->input;
    WidgetManager *wm = dw->head.manager;
    bool inside = (in.flags & ZOR_FLAG_IN_VIEW) && WidgetContains(&dw->head, in.content_x, in.content_y);
    if (sw->pressed) {
        if (in.released[ZOR_BUTTON_LEFT] > 0 || !(in.modifiers & ZOR_MOD_LEFT)) {
            sw->pressed = 0;
            // Gives up the grab only if this face still holds it.
            if (wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].object == dw) wm->grab = 0;
            if (inside) {
                sw->state = !sw->state;
                drawWidgetOps.draw(dw);
                if (sw->changed) sw->changed(sw, sw->state, sw->changed_arg);
                return 1;
            }
            drawWidgetOps.draw(dw);
        }
        // While pressed, input counts as taken wherever the pointer is.
        return 1;
    }
    if (WidgetHasFocus(&dw->head) && code == ' ') {
        sw->state = !sw->state;
        drawWidgetOps.draw(dw);
        if (sw->changed) sw->changed(sw, sw->state, sw->changed_arg);
        return 1;
    }
    if (!inside || in.pressed[ZOR_BUTTON_LEFT] <= 0 || !WidgetPointerFree(wm, dw)) return 0;
    sw->pressed = 1;
    WidgetTakeGrab(wm, dw);
    drawWidgetOps.draw(dw);
    return 1;
}

} // namespace

Switch *CreateSwitch(WidgetManager *wm, const SwitchParams *p)
{
    auto *sw = new Switch;
    // Captions are copied, with null stored as empty; picture_arg is kept as a bare pointer and
    // must stay valid while the face is drawn.
    sw->captions[0] = p->off_caption ? p->off_caption : "";
    sw->captions[1] = p->on_caption ? p->on_caption : "";
    sw->picture = p->picture;
    sw->picture_arg = p->picture_arg;
    DrawParams dp{p->x, p->y, p->w, p->h, paintFace, faceInput, sw};
    sw->face = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &dp));
    return sw;
}

void FreeSwitch(Switch *sw) { delete sw; }

void SwitchSet(Switch *sw, int state)
{
    // Reduced to 0 or 1, the form the input code and callbacks use.
    sw->state = state ? 1 : 0;
    drawWidgetOps.draw(sw->face);
}

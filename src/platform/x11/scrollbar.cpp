// Built-in scroll bars: drawn into their own images and operated by the
// platform itself (arrows repeat every 50 ms, thumbs follow the pointer).
#include <algorithm>

#include "platform/x11/x11_display.h"

namespace {

// Runs the two scroll strips from drawing to dragging. A press is classified with the same thumb
// geometry that the drawing uses and stored as a grab; ZorBarStep, called while the grab lasts,
// then moves the view origin until ZorBarRelease ends it. A changed origin is clamped to the
// content, the strips are redrawn into their own images and the view is marked dirty, so the
// result reaches the screen only with the next present. The grab, the press point and the origin
// all live in the ZorWindow record.
enum { kUp = 1, kVThumb = 3, kDown = 5, kLeft = 6, kHThumb = 8, kRight = 10 };

int viewW(const ZorWindow *win) { return win->os->client_w - 16; }
int viewH(const ZorWindow *win) { return win->os->client_h - 16; }

// Thumb start and length along a bar of client length `len`.
void thumb(int len, int origin, int view, int content, int *start, int *size) {
    // The client length also covers two 16-pixel arrows and the 16-pixel corner, hence 48. With
    // len 248, origin 400, view 232 and content 800 the trough is 200, so the thumb starts at 16 +
    // 100 = 116 and is 200 * 232 / 800 = 58 long.
    int trough = len - 48;
    if (content <= 0 || trough <= 0) {
        *start = 16;
        *size = std::max(trough, 0);
        return;
    }
    *start = 16 + trough * origin / content;
    *size = trough * view / content;
}

void box(ZorWindow *win, ZorDrawset *ds, int x, int y, int w, int h, bool pressed) {
    ZorPixel tl = pressed ? win->frame_dark : win->frame_light;
    ZorPixel br = pressed ? win->frame_light : win->frame_dark;
    ZorSetColor(ds, tl);
    ZorDrawHLine(ds, x, y, w);
    ZorDrawVLine(ds, x, y, h);
    ZorSetColor(ds, br);
    ZorDrawHLine(ds, x, y + h - 1, w);
    ZorDrawVLine(ds, x + w - 1, y, h);
}

// Arrow box at (x, y) with its triangle pointing in direction dir (0 up, 1 down, 2 left, 3 right).
void arrow(ZorWindow *win, ZorDrawset *ds, int x, int y, int dir, bool pressed) {
    box(win, ds, x, y, 16, 16, pressed);
    // Only the triangle shifts by a pixel when pressed; the box stays in place and swaps its edge
    // colours.
    int o = pressed ? 1 : 0;
    x += o;
    y += o;
    ZorSetColor(ds, win->frame_dark);
    switch (dir) {
    case 0: ZorDrawTriangle(ds, x + 7, y + 5, x + 3, y + 10, x + 11, y + 10, 1); break;
    case 1: ZorDrawTriangle(ds, x + 3, y + 5, x + 11, y + 5, x + 7, y + 10, 1); break;
    case 2: ZorDrawTriangle(ds, x + 5, y + 7, x + 10, y + 3, x + 10, y + 11, 1); break;
    default: ZorDrawTriangle(ds, x + 5, y + 3, x + 5, y + 11, x + 10, y + 7, 1); break;
    }
}

// The result compares the origin after clamping, so false means the view already stood at its
// limit; ZorBarStep ends the arrow repeat on that.
bool moveOrigin(ZorWindow *win, int dx, int dy) {
    int ox = win->origin_x, oy = win->origin_y;
    win->origin_x += dx;
    win->origin_y += dy;
    ZorClampOrigin(win);
    return ox != win->origin_x || oy != win->origin_y;
}

} // namespace

void ZorClampOrigin(ZorWindow *win) {
    int vw = win->os ? win->os->client_w - ((win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0) : 0;
    int vh = win->os ? win->os->client_h - ((win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0) : 0;
    // min runs before max so that content smaller than the view gives 0: 300 - 400 is -100, which
    // max lifts to 0.
    win->origin_x = std::max(0, std::min(win->origin_x, win->content_width - vw));
    win->origin_y = std::max(0, std::min(win->origin_y, win->content_height - vh));
}

void ZorMarkView(ZorWindow *win) { ZorMarkDirty(win->framebuffer, win->origin_x, win->origin_y, viewW(win), viewH(win)); }

void ZorDrawBars(ZorWindow *win) {
    if (!win->bar_v || !win->bar_h || !win->os) return;
    int W = win->os->client_w, H = win->os->client_h;
    int start, size;
    ZorClearDrawset(win->bar_v, win->bar_colour);
    arrow(win, win->bar_v, 0, 0, 0, win->arrows_pressed & 1);
    // H - 32 leaves the last 16 pixels to the corner, where the two strips meet.
    arrow(win, win->bar_v, 0, H - 32, 1, win->arrows_pressed & 2);
    thumb(H, win->origin_y, viewH(win), win->content_height, &start, &size);
    if (size > 0) box(win, win->bar_v, 0, start, 16, size, false);
    ZorClearDrawset(win->bar_h, win->bar_colour);
    arrow(win, win->bar_h, 0, 0, 2, win->arrows_pressed & 4);
    arrow(win, win->bar_h, W - 32, 0, 3, win->arrows_pressed & 8);
    thumb(W, win->origin_x, viewW(win), win->content_width, &start, &size);
    if (size > 0) box(win, win->bar_h, start, 0, size, 16, false);
    win->os->bars_dirty = 1;
}

void ZorBarPress(ZorWindow *win, int x, int y) {
    int W = win->os->client_w, H = win->os->client_h;
    int state = 0, start, size;
    if (x >= W - 16 && x < W && y >= 0 && y < H - 16) {
        thumb(H, win->origin_y, viewH(win), win->content_height, &start, &size);
        if (y < 16)
            state = kUp;
        else if (y >= H - 32)
            state = kDown;
        else if (y >= start && y < start + size)
            state = kVThumb;
        // The thumb's distance from the trough start at press time; the drag adds the pointer's
        // travel to it, so the thumb does not jump to the pointer.
        win->thumb_offset_y = start - 16;
    } else if (y >= H - 16 && y < H && x >= 0 && x < W - 16) {
        thumb(W, win->origin_x, viewW(win), win->content_width, &start, &size);
        if (x < 16)
            state = kLeft;
        else if (x >= W - 32)
            state = kRight;
        else if (x >= start && x < start + size)
            state = kHThumb;
        win->thumb_offset_x = start - 16;
    }
    if (!state) return; // view, corner or trough
    win->bar_grab = 1;
    win->bar_state = state;
    win->press_x = x;
    win->press_y = y;
    win->press_time = ZorGetTimeMs();
}

void ZorBarRelease(ZorWindow *win) {
    win->bar_grab = 0;
    win->bar_state = 0;
    if (win->arrows_pressed) {
        win->arrows_pressed = 0;
        ZorDrawBars(win);
    }
}

void ZorBarStep(ZorWindow *win) {
    uint64_t now = ZorGetTimeMs();
    // press_time doubles as the time the next step is due: the first step can run at once, later
    // ones 50 ms apart.
    if (!win->bar_grab || now < win->press_time) return;
    int dx = 0, dy = 0;
    uint32_t bit = 0;
    switch (win->bar_state) {
    case kUp: dy = -16, bit = 1; break;
    case kDown: dy = 16, bit = 2; break;
    case kLeft: dx = -16, bit = 4; break;
    case kRight: dx = 16, bit = 8; break;
    default: break;
    }
    if (bit) {
        if (moveOrigin(win, dx, dy)) {
            win->arrows_pressed |= bit;
            ZorDrawBars(win);
            ZorMarkView(win);
            win->press_time = now + 50;
        } else {
            // At the limit the grab ends, so holding the button longer does nothing until a new
            // press.
            win->bar_grab = 0;
            win->arrows_pressed = 0;
            ZorDrawBars(win);
        }
        return;
    }
    ZorRefreshPointer(win);
    int px = win->pointer_cache[2], py = win->pointer_cache[3];
    win->press_time = now + 50;
    bool vertical = win->bar_state == kVThumb;
    int moved = vertical ? py - win->press_y : px - win->press_x;
    if (!moved) return;
    // Trough length is view - 32; a smaller view has nothing to drag.
    int trough = (vertical ? viewH(win) : viewW(win)) - 32;
    if (trough <= 0) return;
    int ox = win->origin_x, oy = win->origin_y;
    // Inverse of thumb(): with a trough of 200, content 800, a thumb offset of 100 and 10 pixels
    // of travel the origin becomes 110 * 800 / 200 = 440.
    if (vertical)
        win->origin_y = (moved + win->thumb_offset_y) * win->content_height / trough;
    else
        win->origin_x = (moved + win->thumb_offset_x) * win->content_width / trough;
    ZorClampOrigin(win);
    if (ox != win->origin_x || oy != win->origin_y) {
        ZorDrawBars(win);
        ZorMarkView(win);
    }
}

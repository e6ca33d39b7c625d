// Frames, faces and marks shared by every widget type.
#include "widgets/look.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "widgets/widget.h"

namespace {

// Draws the toolkit's shapes onto a drawset, setting its colour before the primitives and not
// restoring it afterwards. bevel draws one ring of edges, LookFrame stacks rings into frames, and
// LookButton puts a frame and focus mark over a filled face. LookView cuts out part of a drawset
// for the same functions to draw into.
void hline(ZorDrawset *ds, int x, int y, int w, ZorPixel p)
{
    ZorSetColor(ds, p);
    ZorDrawHLine(ds, x, y, w);
}

void vline(ZorDrawset *ds, int x, int y, int h, ZorPixel p)
{
    ZorSetColor(ds, p);
    ZorDrawVLine(ds, x, y, h);
}

// Light edges top-left, dark bottom-right (swapped for sunken).
void bevel(ZorDrawset *ds, int x, int y, int w, int h, ZorPixel tl, ZorPixel br)
{
    hline(ds, x, y, w, tl);
    vline(ds, x, y, h, tl);
    // Drawn after the first two edges, so the second colour wins the top-right and bottom-left
    // corners.
    hline(ds, x, y + h - 1, w, br);
    vline(ds, x + w - 1, y, h, br);
}

} // namespace

void LookFill(ZorDrawset *ds, int x, int y, int w, int h, ZorPixel pixel)
{
    if (w <= 0 || h <= 0) return;
    ZorSetColor(ds, pixel);
    ZorDrawRect(ds, x, y, w, h, 1);
}

void LookFrame(ZorDrawset *ds, int x, int y, int w, int h, int kind)
{
    if (w < 2 || h < 2) return;
    ZorPixel white = PalettePixel(PAL_WHITE), black = PalettePixel(PAL_BLACK), grey = PalettePixel(PAL_GREY50),
             light = PalettePixel(PAL_GREY80);
    switch (kind) {
    case LOOK_RAISED:
        bevel(ds, x, y, w, h, white, black);
        // The inner ring needs more than 4 pixels each way; smaller boxes keep a single ring.
        if (w > 4 && h > 4) bevel(ds, x + 1, y + 1, w - 2, h - 2, light, grey);
        break;
    case LOOK_SUNKEN:
        bevel(ds, x, y, w, h, grey, white);
        if (w > 4 && h > 4) bevel(ds, x + 1, y + 1, w - 2, h - 2, black, light);
        break;
    case LOOK_ETCHED:
        // Two rings, each one pixel smaller than the box and offset by one: at width 20 the grey
        // one spans columns 0 to 18 and the white one 1 to 19. White comes second and covers grey
        // where they cross.
        bevel(ds, x, y, w - 1, h - 1, grey, grey);
        bevel(ds, x + 1, y + 1, w - 1, h - 1, white, white);
        break;
    default:
        bevel(ds, x, y, w, h, black, black);
        break;
    }
}

void LookButton(ZorDrawset *ds, int x, int y, int w, int h, int state)
{
    ZorPixel face = PalettePixel((state & LOOK_HOVER) && !(state & LOOK_DISABLED) ? PAL_GREY80 : PAL_LIGHT_GREY);
    LookFill(ds, x, y, w, h, face);
    LookFrame(ds, x, y, w, h, (state & (LOOK_PRESSED | LOOK_CHECKED)) ? LOOK_SUNKEN : LOOK_RAISED);
    // An inset of 3 leaves one pixel of face between the two-pixel frame and the dots.
    if (state & LOOK_FOCUS) LookFocus(ds, x + 3, y + 3, w - 6, h - 6);
}

void LookFocus(ZorDrawset *ds, int x, int y, int w, int h)
{
    if (w < 2 || h < 2) return;
    ZorSetColor(ds, PalettePixel(PAL_BLACK));
    for (int i = 0; i < w; i += 2) {
        ZorDrawPixel(ds, x + i, y);
        ZorDrawPixel(ds, x + i, y + h - 1);
    }
    for (int i = 0; i < h; i += 2) {
        ZorDrawPixel(ds, x, y + i);
        ZorDrawPixel(ds, x + w - 1, y + i);
    }
}

void LookCheckBox(ZorDrawset *ds, int x, int y, int state)
{
    LookFill(ds, x, y, 13, 13, PalettePixel((state & LOOK_DISABLED) ? PAL_LIGHT_GREY : PAL_WHITE));
    LookFrame(ds, x, y, 13, 13, LOOK_SUNKEN);
    if (!(state & LOOK_CHECKED)) return;
    ZorSetColor(ds, PalettePixel((state & LOOK_DISABLED) ? PAL_GREY50 : PAL_BLACK));
    // A tick two pixels thick.
    for (int k = 0; k < 2; k++) {
        ZorDrawLine(ds, x + 3, y + 5 + k, x + 5, y + 7 + k, 0xFFFFFFFFu);
        ZorDrawLine(ds, x + 5, y + 7 + k, x + 9, y + 3 + k, 0xFFFFFFFFu);
    }
}

void LookArrow(ZorDrawset *ds, int x, int y, int w, int h, int dir, int disabled)
{
    // s is at least 2, so the arrow stays visible in a tiny box. For 16 by 16 at 0,0 the centre is
    // 8,8 and s is 4: the up arrow has its base from 4,10 to 12,10 and its tip at 8,5.
    int cx = x + w / 2, cy = y + h / 2, s = std::max(2, std::min(w, h) / 4);
    ZorSetColor(ds, PalettePixel(disabled ? PAL_GREY50 : PAL_BLACK));
    switch (dir) {
    case 0: ZorDrawTriangle(ds, cx - s, cy + s / 2, cx + s, cy + s / 2, cx, cy - s / 2 - 1, 1); break;
    case 1: ZorDrawTriangle(ds, cx - s, cy - s / 2, cx + s, cy - s / 2, cx, cy + s / 2 + 1, 1); break;
    case 2: ZorDrawTriangle(ds, cx + s / 2, cy - s, cx + s / 2, cy + s, cx - s / 2 - 1, cy, 1); break;
    default: ZorDrawTriangle(ds, cx - s / 2, cy - s, cx - s / 2, cy + s, cx + s / 2 + 1, cy, 1); break;
    }
}

int LookTextWidth(const char *text)
{
    int w = 0;
    if (!text) return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p;) {
        // A lead byte counts as a pair only when another byte follows, so text cut off inside a
        // character can't carry the loop past the terminator. One ASCII letter and one 16-pixel
        // pair measure 8 + 16 = 24.
        if (p[0] >= 0x8E && p[0] != 0x8F && p[0] != 0xA0 && p[0] <= 0xFE && p[1]) {
            w += p[0] == 0x8E ? 8 : 16;
            p += 2;
        } else {
            w += 8;
            p++;
        }
    }
    return w;
}

int LookText(ZorDrawset *ds, int x, int y, const char *text, ZorPixel fg, int disabled)
{
    if (!text || !*text) return 0;
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    if (disabled) {
        // The white copy, one pixel down and right, goes first because the grey text must lie over
        // it to look engraved.
        cell.fg = PalettePixel(PAL_WHITE);
        ZorDrawText(ds, x + 1, y + 1, text, &cell);
        cell.fg = PalettePixel(PAL_GREY50);
    } else {
        cell.fg = fg;
    }
    ZorDrawText(ds, x, y, text, &cell);
    return LookTextWidth(text);
}

void LookTextCentred(ZorDrawset *ds, int x, int y, int w, int h, const char *text, ZorPixel fg, int disabled)
{
    int tw = LookTextWidth(text);
    // Text wider than the box isn't clipped and sticks out on both sides: 64 pixels in a box of 40
    // start 12 pixels before x.
    LookText(ds, x + (w - tw) / 2, y + (h - 16) / 2, text, fg, disabled);
}

ZorDrawset LookView(ZorDrawset *ds, int x, int y, int w, int h, int *ox, int *oy)
{
    ZorDrawset v;
    // A null drawset counts as size 0 and so ends in the empty view below.
    int aw = ds ? std::min(ds->width, ds->alloc_w) : 0, ah = ds ? std::min(ds->height, ds->alloc_h) : 0;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The box is cut to the drawset: x -5 and width 20 on a drawset 100 wide give x0 0, x1 15 and
    // a view 15 wide.
    int x1 = std::min(x + w, aw), y1 = std::min(y + h, ah);
    *ox = x0;
    *oy = y0;
    if (!ds || !ds->pixels || x0 >= x1 || y0 >= y1) {
        v.width = v.height = 0;
        return v;
    }
    // The view borrows the pixels of ds, so it must not be used once they are freed.
    v.pixels = ds->pixels + static_cast<ptrdiff_t>(y0) * ds->stride + x0;
    v.stride = ds->stride;
    v.alloc_w = v.width = x1 - x0;
    v.alloc_h = v.height = y1 - y0;
    v.colour = ds->colour;
    v.owner = ds->owner;
    v.kind = 0;
    v.dirty = nullptr;
    v.dirty_tracking = 0;
    return v;
}

// Drawsets: 16-bit RGB555 pixel buffers, and every drawing primitive.
#pragma once
#include <cstdint>

struct ZorWindow;    // platform window (x11 layer); only its pixel format and dirty grid are used here
struct ZorDirtyGrid; // see dirtygrid.h

using ZorPixel = uint32_t; // pixel value; 16 significant bits

struct ZorPixelFormat {
    uint32_t mask[3];  // red, green, blue
    int shift[3];
    int max[3];
};
// The RGB555 format every window and drawset uses.
const ZorPixelFormat *ZorDefaultPixelFormat();

struct ZorDrawset {
    void *os_bitmap = nullptr;        // presentation image of the platform (kind 1 only)
    uint16_t *pixels = nullptr;       // top-left first, rows of stride pixels
    int32_t stride = 0;
    int32_t alloc_w = 0, alloc_h = 0;
    int32_t width = 0, height = 0;    // logical size; every primitive clips to it
    ZorPixel colour = 0xFFFFFFFFu;
    ZorWindow *owner = nullptr;
    ZorDirtyGrid *dirty = nullptr;    // the owner's dirty grid (set by the window layer)
    int dirty_tracking = 0;
    int32_t kind = 0;                 // 1 OS-blittable, 0 plain memory
};

struct ZorCharCell {
    uint32_t flags = 0;
    ZorPixel fg = 0, bg = 0;
    uint8_t glyph[16] = {};
    uint32_t code = 0;
    uint32_t part = 0;   // 1 half-width, 2 left half, 3 right half, 4 half-width katakana
    int32_t x = 0, y = 0;
};
enum : uint32_t {
    ZOR_CELL_TRANSPARENT = 1u << 0,
    ZOR_CELL_UNDERLINE = 1u << 1,
    ZOR_CELL_INVERSE = 1u << 2,
    ZOR_CELL_BLANK = 1u << 3,
    ZOR_CELL_INVERSE2 = 1u << 4,
    ZOR_CELL_HALF_INVERSE = 1u << 5,
};

// Row length rule of the OS-blittable kind, in pixels.
// 64-bit inside so that no width overflows the arithmetic.
inline int32_t ZorBlittableStride(int32_t alloc_w)
{
    return static_cast<int32_t>(((2 * static_cast<int64_t>(alloc_w) + 2) & ~int64_t{3}) / 2);
}

ZorDrawset *ZorAllocDrawset(ZorWindow *window, int kind, int w, int h);
void ZorFreeDrawset(ZorDrawset *ds);
ZorDrawset *ZorGetWindowDrawset(ZorWindow *window); // provided by the window layer

void ZorSetColor(ZorDrawset *ds, ZorPixel pixel);
ZorPixel ZorRgb(ZorDrawset *ds, double r, double g, double b);
void ZorPixelToRgb(ZorDrawset *ds, ZorPixel pixel, double *r, double *g, double *b);
void ZorClearDrawset(ZorDrawset *ds, ZorPixel pixel);

void ZorDrawPixel(ZorDrawset *ds, int x, int y);
void ZorDrawHLine(ZorDrawset *ds, int x, int y, int w);
void ZorDrawVLine(ZorDrawset *ds, int x, int y, int h);
void ZorDrawLine(ZorDrawset *ds, int x1, int y1, int x2, int y2, unsigned pattern);
void ZorDrawRect(ZorDrawset *ds, int x, int y, int w, int h, int fill);
void ZorDrawTriangle(ZorDrawset *ds, int x1, int y1, int x2, int y2, int x3, int y3, int fill);
void ZorDrawEllipse(ZorDrawset *ds, int cx, int cy, int rx, int ry, double start, double end, int mode);
// 0 when something was copied, 1 when the clipped area is empty.
int ZorBlit(ZorDrawset *src, ZorDrawset *dst, int sx, int sy, int w, int h, int dx, int dy);
int ZorBlitKeyed(ZorDrawset *src, ZorDrawset *dst, ZorPixel key, int sx, int sy, int w, int h, int dx, int dy);
void ZorBlitScaled(ZorDrawset *src, int sx, int sy, int sw, int sh, ZorDrawset *dst, int dx, int dy, int dw,
                   int dh);
void ZorDrawGlyph(ZorDrawset *ds, int x, int y, ZorCharCell *cell);
void ZorDrawText(ZorDrawset *ds, int x, int y, const char *euc_text, ZorCharCell *cell);
void ZorDrawTextFitted(ZorWindow *window, ZorDrawset *ds, int x, int y, int w, int h, const char *euc_text,
                       ZorCharCell *cell);

// Dirty marking of the tile rule; no-op unless ds->dirty_tracking and ds->dirty.
void ZorMarkDirty(ZorDrawset *ds, int x, int y, int w, int h);
void ZorMarkDirtyPixel(ZorDrawset *ds, int x, int y);

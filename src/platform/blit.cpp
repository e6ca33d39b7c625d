// Copies between drawsets: plain, keyed and scaled.
#include <cstring>
#include <vector>

#include "platform/draw_internal.h"
#include "platform/drawset.h"

namespace {

struct BlitArea {
    int64_t sx, sy, w, h, dx, dy;
};

// A negative source origin moves onto the destination, then the rectangle
// is clipped to the source; a negative destination origin moves onto the
// source, then it is clipped to the destination. False when empty.
bool ClipBlit(const ZorDrawset *src, const ZorDrawset *dst, BlitArea *a)
{
    int sw, sh, dw, dh;
    if (!ZorDrawArea(src, &sw, &sh) || !ZorDrawArea(dst, &dw, &dh)) return false;
    if (a->sx < 0) {
        a->dx -= a->sx;
        a->w += a->sx;
        a->sx = 0;
    }
    if (a->sy < 0) {
        a->dy -= a->sy;
        a->h += a->sy;
        a->sy = 0;
    }
    a->w = std::min(a->w, sw - a->sx);
    a->h = std::min(a->h, sh - a->sy);
    if (a->dx < 0) {
        a->sx -= a->dx;
        a->w += a->dx;
        a->dx = 0;
    }
    if (a->dy < 0) {
        a->sy -= a->dy;
        a->h += a->dy;
        a->dy = 0;
    }
    a->w = std::min(a->w, dw - a->dx);
    a->h = std::min(a->h, dh - a->dy);
    return a->w > 0 && a->h > 0;
}

// Row order that never reads a row already overwritten when src == dst.
struct RowOrder {
    int64_t first, step;
};
RowOrder Order(const ZorDrawset *src, const ZorDrawset *dst, const BlitArea &a)
{
    if (src == dst && a.dy > a.sy) return {a.h - 1, -1};
    return {0, 1};
}

} // namespace

int ZorBlit(ZorDrawset *src, ZorDrawset *dst, int sx, int sy, int w, int h, int dx, int dy)
{
    BlitArea a{sx, sy, w, h, dx, dy};
    if (!ClipBlit(src, dst, &a)) return 1;
    RowOrder o = Order(src, dst, a);
    size_t bytes = static_cast<size_t>(a.w) * sizeof(uint16_t);
    for (int64_t i = 0, r = o.first; i < a.h; i++, r += o.step)
        std::memmove(ZorRowPtr(dst, static_cast<int>(a.dy + r)) + a.dx, ZorRowPtr(src, static_cast<int>(a.sy + r)) + a.sx,
                     bytes);
    ZorMarkDirtyArea(dst, a.dx, a.dy, a.w, a.h);
    return 0;
}

int ZorBlitKeyed(ZorDrawset *src, ZorDrawset *dst, ZorPixel key, int sx, int sy, int w, int h, int dx, int dy)
{
    BlitArea a{sx, sy, w, h, dx, dy};
    if (!ClipBlit(src, dst, &a)) return 1;
    RowOrder o = Order(src, dst, a);
    // Within one row, overlap only matters when copying rightwards.
    bool backwards = src == dst && a.dy == a.sy && a.dx > a.sx;
    uint16_t k = static_cast<uint16_t>(key);
    for (int64_t i = 0, r = o.first; i < a.h; i++, r += o.step) {
        const uint16_t *s = ZorRowPtr(src, static_cast<int>(a.sy + r)) + a.sx;
        uint16_t *d = ZorRowPtr(dst, static_cast<int>(a.dy + r)) + a.dx;
        if (backwards) {
            for (int64_t x = a.w - 1; x >= 0; x--)
                if (s[x] != k) d[x] = s[x];
        } else {
            for (int64_t x = 0; x < a.w; x++)
                if (s[x] != k) d[x] = s[x];
        }
    }
    ZorMarkDirtyArea(dst, a.dx, a.dy, a.w, a.h);
    return 0;
}

void ZorBlitScaled(ZorDrawset *src, int sx, int sy, int sw, int sh, ZorDrawset *dst, int dx, int dy, int dw, int dh)
{
    ZorClip c;
    if (!src || dw <= 0 || dh <= 0 || !ZorClipRect(dst, dx, dy, dw, dh, &c)) return;
    // Source rectangle clipped to the source; destination pixels whose
    // sample falls outside it become 0.
    int aw = 0, ah = 0;
    bool have = ZorDrawArea(src, &aw, &ah) && sw > 0 && sh > 0;
    int64_t sx0 = std::max<int64_t>(sx, 0), sy0 = std::max<int64_t>(sy, 0);
    int64_t sx1 = std::min<int64_t>(static_cast<int64_t>(sx) + sw, aw), sy1 = std::min<int64_t>(static_cast<int64_t>(sy) + sh, ah);
    if (!have || sx0 >= sx1 || sy0 >= sy1) {
        ZorFillClip(dst, c, 0);
        ZorMarkDirtyArea(dst, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
        return;
    }
    // Sampling from a copy keeps a scaled copy within one drawset sound.
    std::vector<uint16_t> copy;
    const uint16_t *base = src->pixels;
    int64_t stride = src->stride, ox = 0, oy = 0;
    if (src == dst) {
        copy.resize(static_cast<size_t>((sx1 - sx0) * (sy1 - sy0)));
        for (int64_t y = sy0; y < sy1; y++)
            std::memcpy(&copy[static_cast<size_t>((y - sy0) * (sx1 - sx0))], ZorRowPtr(src, static_cast<int>(y)) + sx0,
                        static_cast<size_t>(sx1 - sx0) * sizeof(uint16_t));
        stride = sx1 - sx0;
        base = copy.data();
        ox = sx0;
        oy = sy0;
    }
    // Column of every visible destination column, -1 outside the source.
    std::vector<int64_t> cols(static_cast<size_t>(c.x1 - c.x0));
    for (int x = c.x0; x < c.x1; x++) {
        int64_t s = sx + (static_cast<int64_t>(x) - dx) * sw / dw;
        cols[static_cast<size_t>(x - c.x0)] = s >= sx0 && s < sx1 ? s - ox : -1;
    }
    // Rows by an error accumulator: srow = sy + j*sh/dh.
    int64_t j = static_cast<int64_t>(c.y0) - dy;
    int64_t srow = sy + j * sh / dh, rem = (j * sh) % dh;
    for (int y = c.y0; y < c.y1; y++) {
        uint16_t *d = ZorRowPtr(dst, y) + c.x0;
        if (srow < sy0 || srow >= sy1) {
            std::fill_n(d, c.x1 - c.x0, uint16_t{0});
        } else {
            const uint16_t *s = base + (srow - oy) * stride;
            for (size_t i = 0; i < cols.size(); i++) d[i] = cols[i] < 0 ? 0 : s[cols[i]];
        }
        rem += sh;
        srow += rem / dh;
        rem %= dh;
    }
    ZorMarkDirtyArea(dst, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
}

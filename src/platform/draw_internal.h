// Helpers shared by the drawset sources; not for use outside platform/.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/drawset.h"

// Clipped rectangle, end columns and rows exclusive.
struct ZorClip {
    int x0, y0, x1, y1;
};

// Area the primitives may write: the logical size, never more than what
// was allocated (a caller may have set a larger logical size by mistake).
inline bool ZorDrawArea(const ZorDrawset *ds, int *w, int *h)
{
    if (!ds || !ds->pixels) return false;
    *w = std::min(ds->width, ds->alloc_w);
    *h = std::min(ds->height, ds->alloc_h);
    return *w > 0 && *h > 0;
}

// Intersects (x, y, w, h) with the logical area; false when nothing is left.
// 64-bit so that huge coordinates cannot overflow.
inline bool ZorClipRect(const ZorDrawset *ds, int64_t x, int64_t y, int64_t w, int64_t h, ZorClip *c)
{
    int aw, ah;
    if (!ZorDrawArea(ds, &aw, &ah) || w <= 0 || h <= 0) return false;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(x + w, aw), y1 = std::min<int64_t>(y + h, ah);
    if (x0 >= x1 || y0 >= y1) return false;
    *c = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
    return true;
}

inline uint16_t *ZorRowPtr(const ZorDrawset *ds, int y) { return ds->pixels + static_cast<ptrdiff_t>(y) * ds->stride; }

inline bool ZorInArea(const ZorDrawset *ds, int64_t x, int64_t y)
{
    int aw, ah;
    return ZorDrawArea(ds, &aw, &ah) && x >= 0 && y >= 0 && x < aw && y < ah;
}

// Fills n pixels with one value.
void ZorFillRun(uint16_t *p, size_t n, uint16_t v);
// Fills a clipped rectangle with one pixel value, row by row.
void ZorFillClip(ZorDrawset *ds, const ZorClip &c, uint16_t v);
// Dirty marking with 64-bit arguments (areas may lie far outside).
void ZorMarkDirtyArea(ZorDrawset *ds, int64_t x, int64_t y, int64_t w, int64_t h);

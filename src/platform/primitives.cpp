// Pixels, runs, lines, rectangles, triangles and ellipses.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/draw_internal.h"
#include "platform/drawset.h"

namespace {

uint16_t Colour(const ZorDrawset *ds) { return static_cast<uint16_t>(ds->colour); }

// Filled rectangle in 64-bit coordinates: one block fill per row.
void Fill(ZorDrawset *ds, int64_t x, int64_t y, int64_t w, int64_t h)
{
    ZorClip c;
    if (!ZorClipRect(ds, x, y, w, h, &c)) return;
    ZorFillClip(ds, c, Colour(ds));
    ZorMarkDirtyArea(ds, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
}

// Marks the tiles of pixels drawn one by one, skipping repeats of the
// tile just marked (lines mostly stay in one tile for a while).
struct PixelMarker {
    ZorDrawset *ds;
    int last_col = -1, last_row = -1;
    void Mark(int x, int y)
    {
        if (!ds->dirty_tracking || !ds->dirty) return;
        if (x / 16 == last_col && y / 16 == last_row) return;
        last_col = x / 16;
        last_row = y / 16;
        ZorMarkDirtyPixel(ds, x, y);
    }
};

void Plot(ZorDrawset *ds, PixelMarker &m, int64_t x, int64_t y)
{
    if (!ZorInArea(ds, x, y)) return;
    ZorRowPtr(ds, static_cast<int>(y))[x] = Colour(ds);
    m.Mark(static_cast<int>(x), static_cast<int>(y));
}

// Bresenham along the major axis from the endpoint with the smaller major
// coordinate; error starts at half the major length; pattern bit 15 - k%16
// decides step k. Steps outside the area along the major axis are skipped
// arithmetically, so huge coordinates cost nothing.
void Bresenham(ZorDrawset *ds, int64_t x1, int64_t y1, int64_t x2, int64_t y2, unsigned pattern)
{
    int aw, ah;
    if (!ZorDrawArea(ds, &aw, &ah)) return;
    bool xmajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (xmajor ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int64_t a0 = xmajor ? x1 : y1, b0 = xmajor ? y1 : x1;
    uint64_t len = static_cast<uint64_t>(xmajor ? x2 - x1 : y2 - y1);
    int64_t db = xmajor ? y2 - y1 : x2 - x1;
    uint64_t minor = static_cast<uint64_t>(std::llabs(db));
    int64_t step = db < 0 ? -1 : 1;
    int64_t limit = xmajor ? aw : ah;
    int64_t kstart = std::max<int64_t>(0, -a0);
    int64_t kend = std::min<int64_t>(static_cast<int64_t>(len), limit - 1 - a0);
    if (kstart > kend) return;
    // State after kstart steps; err stays in [0, len), products fit in 64 bits.
    uint64_t err0 = len / 2;
    uint64_t sub = static_cast<uint64_t>(kstart) * minor;
    uint64_t n = sub > err0 ? (sub - err0 + len - 1) / len : 0;
    int64_t err = static_cast<int64_t>(err0 + n * len - sub);
    int64_t b = b0 + step * static_cast<int64_t>(n);
    PixelMarker m{ds};
    for (int64_t k = kstart; k <= kend; k++) {
        if (pattern & (1u << (15 - (k & 15)))) {
            if (xmajor)
                Plot(ds, m, a0 + k, b);
            else
                Plot(ds, m, b, a0 + k);
        }
        err -= static_cast<int64_t>(minor);
        if (err < 0) {
            b += step;
            err += static_cast<int64_t>(len);
        }
    }
}

void Line(ZorDrawset *ds, int64_t x1, int64_t y1, int64_t x2, int64_t y2, unsigned pattern)
{
    bool solid = (pattern & 0xFFFF) == 0xFFFF;
    if (solid && x1 == x2) {
        Fill(ds, x1, std::min(y1, y2), 1, std::llabs(y2 - y1) + 1);
        return;
    }
    if (solid && y1 == y2) {
        Fill(ds, std::min(x1, x2), y1, std::llabs(x2 - x1) + 1, 1);
        return;
    }
    Bresenham(ds, x1, y1, x2, y2, pattern);
}

// x of the edge (xa, ya)-(xb, yb) at row y, rounded and kept between the
// edge's end columns.
int64_t EdgeX(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y)
{
    if (yb == ya) return xa;
    double v = static_cast<double>(xa) + static_cast<double>(xb - xa) * static_cast<double>(y - ya) / static_cast<double>(yb - ya);
    int64_t x = static_cast<int64_t>(std::floor(v + 0.5));
    return std::clamp(x, std::min(xa, xb), std::max(xa, xb));
}

void FillTriangle(ZorDrawset *ds, int64_t x[3], int64_t y[3])
{
    int aw, ah;
    if (!ZorDrawArea(ds, &aw, &ah)) return;
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return y[a] < y[b]; });
    int64_t x0 = x[o[0]], y0 = y[o[0]], x1 = x[o[1]], y1 = y[o[1]], x2 = x[o[2]], y2 = y[o[2]];
    int64_t ya = std::max<int64_t>(y0, 0), yb = std::min<int64_t>(y2, ah - 1);
    for (int64_t yy = ya; yy <= yb; yy++) {
        int64_t xl = EdgeX(x0, y0, x2, y2, yy);
        int64_t xs = yy < y1 ? EdgeX(x0, y0, x1, y1, yy) : EdgeX(x1, y1, x2, y2, yy);
        if (y0 == y2) { // all three on one row
            xl = std::min({x0, x1, x2});
            xs = std::max({x0, x1, x2});
        }
        ZorClip c;
        if (ZorClipRect(ds, std::min(xl, xs), yy, std::llabs(xs - xl) + 1, 1, &c)) ZorFillClip(ds, c, Colour(ds));
    }
}

// Half width of the ellipse at row offset dy (0 <= dy <= ry): the pixel
// centres inside the ellipse of radii + 1/4, which gives the same rows as
// the midpoint algorithm for circles and keeps small ellipses round.
int64_t HalfWidth(int64_t rx, int64_t ry, int64_t dy)
{
    double t = static_cast<double>(dy) / (static_cast<double>(ry) + 0.25);
    double v = 1.0 - t * t;
    if (v <= 0) return 0;
    return std::min<int64_t>(rx, static_cast<int64_t>(std::floor((static_cast<double>(rx) + 0.25) * std::sqrt(v))));
}

// Angular range of an arc, in the ellipse's own parameter.
struct Sector {
    bool all = true;
    double start = 0, span = 0, eps = 0;
    int64_t rx = 0, ry = 0;
    bool Has(int64_t dx, int64_t dy) const
    {
        if (all || (dx == 0 && dy == 0)) return true;
        double a = std::atan2(static_cast<double>(dy) * static_cast<double>(rx), static_cast<double>(dx) * static_cast<double>(ry));
        double rel = std::fmod(a - start, 2 * std::numbers::pi);
        if (rel < 0) rel += 2 * std::numbers::pi;
        return rel <= span + eps || rel >= 2 * std::numbers::pi - eps;
    }
};

// Pixels cx+xa .. cx+xb of row y that belong to the sector.
void SectorRun(ZorDrawset *ds, const Sector &s, int64_t cx, int64_t cy, int64_t y, int64_t xa, int64_t xb)
{
    ZorClip c;
    if (!ZorClipRect(ds, cx + xa, y, xb - xa + 1, 1, &c)) return;
    if (s.all) {
        ZorFillClip(ds, c, Colour(ds));
        return;
    }
    uint16_t *row = ZorRowPtr(ds, c.y0);
    for (int x = c.x0; x < c.x1; x++)
        if (s.Has(x - cx, y - cy)) row[x] = Colour(ds);
}

// Rows of the ellipse that lie in the area, each drawn as the outline
// pixels between it and the next row out, or as the whole filled run.
void EllipseRows(ZorDrawset *ds, int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool filled, const Sector &s)
{
    int aw, ah;
    if (!ZorDrawArea(ds, &aw, &ah)) return;
    auto row = [&](int64_t dy, int64_t y) {
        int64_t xw = HalfWidth(rx, ry, dy);
        int64_t lo = 0;
        if (!filled && dy < ry) lo = std::min(HalfWidth(rx, ry, dy + 1) + 1, xw);
        if (filled || lo == 0) {
            SectorRun(ds, s, cx, cy, y, -xw, xw);
        } else {
            SectorRun(ds, s, cx, cy, y, lo, xw);
            SectorRun(ds, s, cx, cy, y, -xw, -lo);
        }
    };
    // Lower half (including the centre row), then the upper half.
    for (int64_t dy = std::max<int64_t>(0, -cy), e = std::min<int64_t>(ry, ah - 1 - cy); dy <= e; dy++) row(dy, cy + dy);
    for (int64_t dy = std::max<int64_t>(1, cy - ah + 1), e = std::min<int64_t>(ry, cy); dy <= e; dy++) row(dy, cy - dy);
}

int64_t ArcPoint(int64_t c, int64_t r, double f) { return static_cast<int64_t>(static_cast<double>(c) + static_cast<double>(r) * f + 0.5); }

} // namespace

void ZorDrawPixel(ZorDrawset *ds, int x, int y)
{
    if (!ds) return;
    PixelMarker m{ds};
    Plot(ds, m, x, y);
}

void ZorDrawHLine(ZorDrawset *ds, int x, int y, int w) { Fill(ds, x, y, w, 1); }

void ZorDrawVLine(ZorDrawset *ds, int x, int y, int h) { Fill(ds, x, y, 1, h); }

void ZorDrawLine(ZorDrawset *ds, int x1, int y1, int x2, int y2, unsigned pattern)
{
    if (ds) Line(ds, x1, y1, x2, y2, pattern);
}

void ZorDrawRect(ZorDrawset *ds, int x, int y, int w, int h, int fill)
{
    if (!ds || w <= 0 || h <= 0) return;
    if (fill == 1) {
        Fill(ds, x, y, w, h);
    } else if (fill == 0) {
        int64_t right = static_cast<int64_t>(x) + w - 1, bottom = static_cast<int64_t>(y) + h - 1;
        Fill(ds, x, y, w, 1);
        Fill(ds, x, bottom, w, 1);
        Fill(ds, x, y, 1, h);
        Fill(ds, right, y, 1, h);
    }
}

void ZorDrawTriangle(ZorDrawset *ds, int x1, int y1, int x2, int y2, int x3, int y3, int fill)
{
    if (!ds) return;
    if (fill == 0) {
        Line(ds, x1, y1, x2, y2, 0xFFFF);
        Line(ds, x1, y1, x3, y3, 0xFFFF);
        Line(ds, x2, y2, x3, y3, 0xFFFF);
    } else if (fill == 1) {
        int64_t x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
        FillTriangle(ds, x, y);
        int64_t minx = std::min({x[0], x[1], x[2]}), miny = std::min({y[0], y[1], y[2]});
        int64_t maxx = std::max({x[0], x[1], x[2]}), maxy = std::max({y[0], y[1], y[2]});
        ZorMarkDirtyArea(ds, minx, miny, maxx - minx + 1, maxy - miny + 1);
    }
}

void ZorDrawEllipse(ZorDrawset *ds, int cx, int cy, int rx, int ry, double start, double end, int mode)
{
    if (!ds || rx < 0 || ry < 0 || mode < 0 || mode > 4) return;
    if (rx == 0 && ry == 0) {
        ZorDrawPixel(ds, cx, cy);
        return;
    }
    if (!std::isfinite(start)) start = 0;
    if (!std::isfinite(end)) end = 0;
    Sector s;
    s.rx = rx;
    s.ry = ry;
    int64_t sx = ArcPoint(cx, rx, std::cos(start)), sy = ArcPoint(cy, ry, std::sin(start));
    int64_t ex = ArcPoint(cx, rx, std::cos(end)), ey = ArcPoint(cy, ry, std::sin(end));
    bool whole = sx == ex && sy == ey;
    if (whole && (mode == 1 || mode == 2)) mode = 0;
    if (whole && mode == 4) mode = 3;
    if (mode == 1 || mode == 2 || mode == 4) {
        s.all = false;
        s.start = std::fmod(start, 2 * std::numbers::pi);
        s.span = std::fmod(end - start, 2 * std::numbers::pi);
        if (s.span <= 0) s.span += 2 * std::numbers::pi;
        s.eps = 0.5 / static_cast<double>(std::max(rx, ry));
    }
    EllipseRows(ds, cx, cy, rx, ry, mode >= 3, s);
    if (mode == 2) {
        Line(ds, cx, cy, sx, sy, 0xFFFF);
        Line(ds, cx, cy, ex, ey, 0xFFFF);
    }
    ZorMarkDirtyArea(ds, static_cast<int64_t>(cx) - rx, static_cast<int64_t>(cy) - ry, 2 * static_cast<int64_t>(rx) + 2,
                     2 * static_cast<int64_t>(ry) + 2);
}

// Drawset allocation, pixel format, colours and clearing.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/draw_internal.h"
#include "platform/drawset.h"

namespace {

// Largest drawset we agree to allocate, in pixels (2 GiB of memory).
constexpr int64_t kMaxPixels = int64_t{1} << 30;

ZorPixelFormat MakeFormat(uint32_t r, uint32_t g, uint32_t b)
{
    ZorPixelFormat f{};
    const uint32_t masks[3] = {r, g, b};
    for (int i = 0; i < 3; i++) {
        f.mask[i] = masks[i];
        f.shift[i] = masks[i] ? __builtin_ctz(masks[i]) : 0;
        f.max[i] = static_cast<int>(masks[i] >> f.shift[i]);
    }
    return f;
}

// trunc(v * max) without clamping; only values that cannot be converted
// at all (NaN, beyond 2^40) give 0.
int64_t Channel(double v, int max)
{
    double t = v * max;
    if (!(std::fabs(t) < 1099511627776.0)) return 0;
    return static_cast<int64_t>(t);
}

} // namespace

const ZorPixelFormat *ZorDefaultPixelFormat()
{
    static const ZorPixelFormat format = MakeFormat(0x7C00, 0x03E0, 0x001F);
    return &format;
}

ZorDrawset *ZorAllocDrawset(ZorWindow *window, int kind, int w, int h)
{
    int64_t stride = kind == 1 ? ZorBlittableStride(w) : w;
    if ((kind != 0 && kind != 1) || w < 1 || h < 1 || w > kMaxPixels || stride * h > kMaxPixels) {
        std::printf("ZorAllocDrawset:error\n");
        return nullptr;
    }
    auto *pixels = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(stride) * h, sizeof(uint16_t)));
    if (!pixels) {
        std::printf("ZorAllocDrawset:error\n");
        return nullptr;
    }
    auto *ds = new ZorDrawset;
    ds->pixels = pixels;
    ds->stride = static_cast<int32_t>(stride);
    ds->alloc_w = ds->width = w;
    ds->alloc_h = ds->height = h;
    ds->owner = window;
    ds->kind = kind;
    return ds;
}

void ZorFreeDrawset(ZorDrawset *ds)
{
    if (!ds) return;
    std::free(ds->pixels);
    delete ds;
}

void ZorSetColor(ZorDrawset *ds, ZorPixel pixel)
{
    if (ds) ds->colour = pixel;
}

// Every window uses the same RGB555 format, so the drawset's owner does
// not change the result.
ZorPixel ZorRgb(ZorDrawset *, double r, double g, double b)
{
    const ZorPixelFormat *f = ZorDefaultPixelFormat();
    int64_t v = Channel(r, f->max[0]) * (int64_t{1} << f->shift[0]) + Channel(g, f->max[1]) * (int64_t{1} << f->shift[1]) +
                Channel(b, f->max[2]) * (int64_t{1} << f->shift[2]);
    return static_cast<ZorPixel>(static_cast<uint64_t>(v));
}

void ZorPixelToRgb(ZorDrawset *, ZorPixel pixel, double *r, double *g, double *b)
{
    const ZorPixelFormat *f = ZorDefaultPixelFormat();
    double *out[3] = {r, g, b};
    for (int i = 0; i < 3; i++)
        if (out[i]) *out[i] = static_cast<double>((pixel & f->mask[i]) >> f->shift[i]) / f->max[i];
}

// Runs are the bulk of all drawing; on x86-64 an AVX2 copy of the fill
// loop is picked at load time when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void ZorFillRun(uint16_t *p, size_t n, uint16_t v)
{
    std::fill_n(p, n, v);
}

void ZorFillClip(ZorDrawset *ds, const ZorClip &c, uint16_t v)
{
    int w = c.x1 - c.x0;
    uint16_t *p = ZorRowPtr(ds, c.y0) + c.x0;
    if (w == ds->stride) {
        ZorFillRun(p, static_cast<size_t>(w) * (c.y1 - c.y0), v);
        return;
    }
    for (int y = c.y0; y < c.y1; y++, p += ds->stride) ZorFillRun(p, static_cast<size_t>(w), v);
}

void ZorClearDrawset(ZorDrawset *ds, ZorPixel pixel)
{
    if (!ds) return;
    ds->colour = pixel;
    ZorClip c;
    if (!ZorClipRect(ds, 0, 0, ds->width, ds->height, &c)) return;
    ZorFillClip(ds, c, static_cast<uint16_t>(pixel));
    ZorMarkDirtyArea(ds, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
}

// Arbitrary bytes as EUC-JP text through ZorDrawText and ZorDrawTextFitted,
// on small drawsets at odd positions and box sizes. The drawset has a guard
// band beyond its logical area that must stay untouched.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dirtygrid.h"
#include "platform/drawset.h"

namespace {

int Pick(const uint8_t *&p, size_t &n)
{
    if (!n) return 0;
    n--;
    return *p++;
}

// Small offsets mostly, now and then one of the extremes.
int Coord(int b)
{
    static const int extremes[] = {INT_MIN, INT_MIN + 7, -100000, 100000, INT_MAX - 7, INT_MAX};
    if (b >= 250) return extremes[b - 250];
    return b - 125;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *p = data;
    size_t n = size;
    int w = 1 + Pick(p, n) % 40, h = 1 + Pick(p, n) % 40;
    int x = Coord(Pick(p, n)), y = Coord(Pick(p, n));
    int bw = Coord(Pick(p, n)), bh = Coord(Pick(p, n));
    uint32_t flags = static_cast<uint32_t>(Pick(p, n)) & 0x3F;
    std::string text(reinterpret_cast<const char *>(p), n); // stops at the first zero byte when drawn

    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, w + 4, h + 4);
    ZorDirtyGrid *grid = ZorCreateDirtyGrid(w / 16 + 1, h / 16 + 1);
    ds->width = w;
    ds->height = h;
    ds->dirty = grid;
    ds->dirty_tracking = 1;
    ZorCharCell cell;
    cell.flags = flags;
    cell.fg = 0x7FFF;
    cell.bg = 0x0001;
    ZorDrawText(ds, x, y, text.c_str(), &cell);
    ZorDrawTextFitted(nullptr, ds, x, y, bw, bh, text.c_str(), &cell);
    for (int yy = 0; yy < ds->alloc_h; yy++)
        for (int xx = 0; xx < ds->alloc_w; xx++)
            if ((xx >= w || yy >= h) && ds->pixels[yy * ds->stride + xx] != 0) std::abort();
    ZorFreeDrawset(ds);
    ZorFreeDirtyGrid(grid);
    return 0;
}

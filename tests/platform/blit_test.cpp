// Plain, keyed and scaled copies between drawsets.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/drawset.h"
#include "platform/image_check.h"

using kvtest::Capture;
using kvtest::Image;
using kvtest::SameImage;

namespace {

// Every pixel names its own position: 1 + x + 32 * y.
ZorDrawset *Numbered(int w, int h)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) ds->pixels[y * ds->stride + x] = static_cast<uint16_t>(1 + x + 32 * y);
    return ds;
}

Image FromRows(int w, int h, std::vector<uint16_t> px) { return Image{w, h, std::move(px)}; }

struct Owned {
    ZorDrawset *ds;
    explicit Owned(ZorDrawset *d) : ds(d) {}
    ~Owned() { ZorFreeDrawset(ds); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    uint16_t At(int x, int y) const { return ds->pixels[y * ds->stride + x]; }
};

} // namespace

// Each case: where the copied pixels must land and from where.
TEST(Blit, ClipsSourceThenDestination)
{
    struct Case {
        int sx, sy, w, h, dx, dy;
        int result, x0, y0, cw, ch, ox, oy; // destination rectangle and dest - source offset
    } cases[] = {
        {2, 1, 4, 3, 8, 5, 0, 8, 5, 2, 2, 6, 4},     // clipped by the destination's right and bottom
        {-2, -1, 5, 4, 0, 0, 0, 2, 1, 3, 3, 2, 1},   // negative source moves onto the destination
        {-3, 0, 6, 2, 1, 0, 0, 4, 0, 3, 2, 4, 0},    // sx = -3: column 0 goes to dx + 3
        {0, 0, 8, 6, -3, -2, 0, 0, 0, 5, 4, -3, -2}, // negative destination moves onto the source
        {6, 4, 5, 5, 1, 1, 0, 1, 1, 2, 2, -5, -3},   // clipped by the source's right and bottom
        {8, 0, 3, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0},     // source starts past its right edge
        {0, 0, 3, 3, 10, 0, 1, 0, 0, 0, 0, 0, 0},    // destination starts past its right edge
        {0, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 8, 6, -20, 0, 1, 0, 0, 0, 0, 0, 0},
        {INT_MIN, 0, INT_MAX, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {-5, 0, INT_MAX, 2, INT_MIN, 0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 0, 0, 0, 0, 0, 0},
    };
    for (auto k : cases) {
        Owned src(Numbered(8, 6));
        Owned dst(ZorAllocDrawset(nullptr, 0, 18, 15));
        dst.ds->width = 10;
        dst.ds->height = 7;
        EXPECT_EQ(ZorBlit(src.ds, dst.ds, k.sx, k.sy, k.w, k.h, k.dx, k.dy), k.result)
            << k.sx << "," << k.sy << " " << k.w << "x" << k.h << " -> " << k.dx << "," << k.dy;
        for (int y = 0; y < dst.ds->alloc_h; y++)
            for (int x = 0; x < dst.ds->alloc_w; x++) {
                bool in = x >= k.x0 && x < k.x0 + k.cw && y >= k.y0 && y < k.y0 + k.ch;
                uint16_t want = in ? src.At(x - k.ox, y - k.oy) : 0;
                ASSERT_EQ(dst.At(x, y), want) << "case " << k.sx << "," << k.sy << " -> " << k.dx << "," << k.dy
                                              << " at " << x << "," << y;
            }
    }
}

// Copies within one drawset in every direction equal copies from a snapshot.
TEST(Blit, OverlappingCopiesWithinOneDrawset)
{
    struct Case {
        int sx, sy, w, h, dx, dy;
    } cases[] = {{1, 1, 8, 4, 3, 2}, {3, 2, 8, 4, 1, 1}, {0, 0, 8, 1, 2, 0}, {2, 0, 8, 1, 0, 0},
                 {0, 0, 12, 5, 0, 1}, {0, 1, 12, 5, 0, 0}, {0, 3, 5, 3, 4, 3}};
    for (int keyed = 0; keyed < 2; keyed++) {
        for (auto k : cases) {
            Owned ds(Numbered(12, 6));
            Owned snap(Numbered(12, 6));
            Owned want(Numbered(12, 6));
            ZorBlit(snap.ds, want.ds, k.sx, k.sy, k.w, k.h, k.dx, k.dy);
            if (keyed)
                ZorBlitKeyed(ds.ds, ds.ds, 0, k.sx, k.sy, k.w, k.h, k.dx, k.dy);
            else
                ZorBlit(ds.ds, ds.ds, k.sx, k.sy, k.w, k.h, k.dx, k.dy);
            EXPECT_TRUE(SameImage(ds.ds, Capture(want.ds),
                                  std::string(keyed ? "keyed" : "blit") + "_overlap_" + std::to_string(k.sx) + "_" +
                                      std::to_string(k.sy) + "_" + std::to_string(k.dx) + "_" + std::to_string(k.dy)));
        }
    }
}

TEST(Blit, KeyedCopySkipsTheKey)
{
    Owned src(ZorAllocDrawset(nullptr, 0, 4, 2));
    const uint16_t s[] = {1, 5, 1, 6, 7, 1, 1, 8};
    std::copy(s, s + 8, src.ds->pixels);
    Owned dst(ZorAllocDrawset(nullptr, 0, 5, 3));
    ZorClearDrawset(dst.ds, 9);
    EXPECT_EQ(ZorBlitKeyed(src.ds, dst.ds, 1, 0, 0, 4, 2, 1, 1), 0);
    EXPECT_TRUE(SameImage(dst.ds, FromRows(5, 3, {9, 9, 9, 9, 9, 9, 9, 5, 9, 6, 9, 7, 9, 9, 8}), "keyed"));
    EXPECT_EQ(ZorBlitKeyed(src.ds, dst.ds, 1, 4, 0, 4, 2, 0, 0), 1);
}

TEST(Blit, ScaledNearestNeighbour)
{
    Owned src(ZorAllocDrawset(nullptr, 0, 2, 2));
    const uint16_t s[] = {1, 2, 3, 4};
    std::copy(s, s + 4, src.ds->pixels);
    Owned up(ZorAllocDrawset(nullptr, 0, 4, 4));
    ZorBlitScaled(src.ds, 0, 0, 2, 2, up.ds, 0, 0, 4, 4);
    EXPECT_TRUE(SameImage(up.ds, FromRows(4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}), "scaled_up"));

    Owned big(Numbered(4, 4));
    Owned down(ZorAllocDrawset(nullptr, 0, 2, 2));
    ZorBlitScaled(big.ds, 0, 0, 4, 4, down.ds, 0, 0, 2, 2);
    EXPECT_TRUE(SameImage(down.ds, FromRows(2, 2, {1, 3, 65, 67}), "scaled_down"));

    // Within one drawset: sampled from the original pixels.
    Owned same(ZorAllocDrawset(nullptr, 0, 4, 4));
    std::copy(s, s + 2, same.ds->pixels);
    std::copy(s + 2, s + 4, same.ds->pixels + 4);
    ZorBlitScaled(same.ds, 0, 0, 2, 2, same.ds, 0, 0, 4, 4);
    EXPECT_TRUE(SameImage(same.ds, Capture(up.ds), "scaled_same_drawset"));

    // A destination clipped at its left and top samples as if unclipped.
    Owned wide(Numbered(6, 3));
    Owned full(ZorAllocDrawset(nullptr, 0, 12, 6)), part(ZorAllocDrawset(nullptr, 0, 9, 4));
    ZorBlitScaled(wide.ds, 0, 0, 6, 3, full.ds, 0, 0, 12, 6);
    ZorBlitScaled(wide.ds, 0, 0, 6, 3, part.ds, -3, -2, 12, 6);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 9; x++) ASSERT_EQ(part.At(x, y), full.At(x + 3, y + 2)) << x << "," << y;
}

// The part of the destination that maps onto clipped-away source is 0;
// outside the destination rectangle nothing changes.
TEST(Blit, ScaledZeroFillsMissingSource)
{
    struct Case {
        int sx, sy, sw, sh;
        std::vector<uint16_t> row0; // destination row 0 of the 8x2 box at (1, 1)
    } cases[] = {
        {2, 0, 4, 2, {3, 3, 4, 4, 0, 0, 0, 0}},  // right half of the source missing
        {-2, 0, 4, 2, {0, 0, 0, 0, 1, 1, 2, 2}}, // left half missing
        {0, -1, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}}, // row -1 missing: first destination row 0
        {9, 0, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}},  // nothing left: all 0
        {0, 0, 0, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (auto k : cases) {
        Owned src(Numbered(4, 2));
        Owned dst(ZorAllocDrawset(nullptr, 0, 10, 4));
        ZorClearDrawset(dst.ds, 9);
        ZorBlitScaled(src.ds, k.sx, k.sy, k.sw, k.sh, dst.ds, 1, 1, 8, 2);
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst.At(x + 1, 1), k.row0[x]) << "sx " << k.sx << " sy " << k.sy << " x " << x;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 10; x++)
                if (y == 0 || y == 3 || x == 0 || x == 9) { ASSERT_EQ(dst.At(x, y), 9) << x << "," << y; }
    }
    // Huge rectangles neither overflow nor write outside.
    Owned src(Numbered(4, 2));
    Owned dst(ZorAllocDrawset(nullptr, 0, 6, 6));
    ZorBlitScaled(src.ds, INT_MIN, INT_MIN, INT_MAX, INT_MAX, dst.ds, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    ZorBlitScaled(src.ds, 0, 0, INT_MAX, INT_MAX, dst.ds, -3, -3, INT_MAX, INT_MAX);
    ZorBlitScaled(src.ds, 0, 0, 4, 2, dst.ds, 0, 0, 0, 5);
    ZorBlitScaled(src.ds, 0, 0, 4, 2, dst.ds, 0, 0, -4, 5);
}

// Drawsets, colours, primitives and copies, checked pixel by pixel.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/drawset.h"
#include "platform/image_check.h"

using kvtest::Capture;
using kvtest::Image;
using kvtest::Picture;
using kvtest::SameImage;

namespace {

// All 15 colour bits are set. What matters to the checks is that it is not 0, since 0 marks an
// untouched pixel.
constexpr ZorPixel kWhite = 0x7FFF;

// A drawset whose allocation is 8 pixels larger each way than its logical
// area, so that a write past the right or bottom edge shows in the guard.
struct Canvas {
    ZorDrawset *ds;
    // Only the logical size is reduced after allocation. The stride still belongs to the larger
    // buffer, so the guard pixels can be addressed with the same formula as the others.
    Canvas(int w, int h, int kind = 0) : ds(ZorAllocDrawset(nullptr, kind, w + 8, h + 8))
    {
        ds->width = w;
        ds->height = h;
        ZorSetColor(ds, kWhite);
    }
    ~Canvas() { ZorFreeDrawset(ds); }
    // A copy would free the drawset twice.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    // There is no bounds check: x and y must lie within the allocation, guard included.
    uint16_t At(int x, int y) const { return ds->pixels[static_cast<size_t>(y) * ds->stride + x]; }
    // Counts non-zero pixels right of or below the logical area. It depends on a zeroed allocation
    // and a non-zero drawing colour.
    int GuardWrites() const
    {
        int n = 0;
        for (int y = 0; y < ds->alloc_h; y++)
            for (int x = 0; x < ds->alloc_w; x++)
                if ((x >= ds->width || y >= ds->height) && At(x, y)) n++;
        return n;
    }
    int Painted() const
    {
        int n = 0;
        for (int y = 0; y < ds->height; y++)
            for (int x = 0; x < ds->width; x++) n += At(x, y) != 0;
        return n;
    }
};

} // namespace

TEST(Drawset, AllocationSizesAndStride)
{
    // Kind 1 rounds the stride up to an even number of pixels, so 5 becomes 6 and 1023 becomes
    // 1024; kind 0 keeps the width as it is.
    struct Case {
        int kind, w, stride;
    } cases[] = {{1, 1, 2}, {1, 2, 2}, {1, 3, 4}, {1, 4, 4}, {1, 5, 6}, {1, 1023, 1024}, {0, 3, 3}, {0, 5, 5}};
    for (auto c : cases) {
        ZorDrawset *ds = ZorAllocDrawset(nullptr, c.kind, c.w, 3);
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->stride, c.stride) << "kind " << c.kind << " w " << c.w;
        EXPECT_EQ(ds->stride, c.kind == 1 ? ZorBlittableStride(c.w) : c.w);
        EXPECT_EQ(ds->width, c.w);
        EXPECT_EQ(ds->height, 3);
        EXPECT_EQ(ds->kind, c.kind);
        EXPECT_EQ(ds->colour, 0xFFFFFFFFu);
        // The loop runs over the stride rather than the width, so the padding pixels of odd kind 1
        // widths must be zero as well.
        for (int i = 0; i < ds->stride * 3; i++) ASSERT_EQ(ds->pixels[i], 0);
        ZorFreeDrawset(ds);
    }
}

TEST(Drawset, BadAllocationPrintsAndReturnsNull)
{
    // Covers zero and negative sizes, sizes whose product is far too large (1 << 20 squared is
    // 2^40 pixels), and a kind other than 0 and 1. All take the same exit: one fixed message and a
    // null result.
    struct Case {
        int kind, w, h;
    } cases[] = {{0, 0, 5}, {1, 5, 0}, {0, -1, 5}, {1, 5, -7}, {1, INT_MAX, INT_MAX}, {0, 1 << 20, 1 << 20}, {2, 4, 4}};
    for (auto c : cases) {
        testing::internal::CaptureStdout();
        ZorDrawset *ds = ZorAllocDrawset(nullptr, c.kind, c.w, c.h);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ds, nullptr) << c.kind << " " << c.w << "x" << c.h;
        EXPECT_EQ(out, "ZorAllocDrawset:error\n");
    }
    ZorFreeDrawset(nullptr);
}

TEST(Drawset, RgbConversion)
{
    Canvas c(1, 1);
    // Each channel is multiplied by 31 and truncated, not rounded: 0.5 gives 15.5 and so 15, and
    // 0.999 gives 30.969 and so 30. The parts are then placed at bits 10, 5 and 0.
    struct Case {
        double r, g, b;
        ZorPixel pixel;
    } cases[] = {
        {1.0, 1.0, 1.0, 0x7FFF}, {0.5, 0.5, 0.5, 0x3DEF}, {1.0, 0.0, 0.0, 0x7C00}, {0.0, 1.0, 0.0, 0x03E0},
        {0.0, 0.0, 1.0, 0x001F}, {0.0, 0.0, 0.0, 0},       {0.999, 0, 0, 30 << 10},
        {0.0, 0.0, 2.0, 62},     // no clamping: blue spills into green
        {0.0, 0.0, -0.1, 0xFFFFFFFDu}, // trunc(-3.1) = -3
    };
    for (auto k : cases) EXPECT_EQ(ZorRgb(c.ds, k.r, k.g, k.b), k.pixel) << k.r << " " << k.g << " " << k.b;

    double r, g, b;
    ZorPixelToRgb(c.ds, 0x7C00, &r, &g, &b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(b, 0.0);
    ZorPixelToRgb(c.ds, 0x3DEF, &r, &g, &b);
    // The round trip is lossy: 0.5 was stored as 15 and comes back as 15/31, about 0.484. Full
    // intensity, 31/31, returns as exactly 1.
    EXPECT_DOUBLE_EQ(r, 15.0 / 31);
    EXPECT_DOUBLE_EQ(g, 15.0 / 31);
    EXPECT_DOUBLE_EQ(b, 15.0 / 31);
    const ZorPixelFormat *f = ZorDefaultPixelFormat();
    EXPECT_EQ(f->shift[0], 10);
    EXPECT_EQ(f->shift[1], 5);
    EXPECT_EQ(f->shift[2], 0);
    EXPECT_EQ(f->max[0], 31);
}

TEST(Drawset, ClearFillsOnlyTheLogicalArea)
{
    Canvas c(5, 3);
    ZorClearDrawset(c.ds, 0x1234);
    // Clearing also makes the given value the current drawing colour.
    EXPECT_EQ(c.ds->colour, 0x1234u);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) ASSERT_EQ(c.At(x, y), 0x1234);
    EXPECT_EQ(c.GuardWrites(), 0);
}

// Runs and filled rectangles against every edge: the painted pixels are
// exactly the intersection with the logical area.
TEST(Primitives, RectanglesClipAtEveryEdge)
{
    // The extreme cases have ends outside the int range or just short of the area: INT_MIN +
    // INT_MAX = -1 paints nothing, while -100 with width INT_MAX covers the whole of row 3.
    struct Case {
        int x, y, w, h;
    } cases[] = {
        {-3, 2, 6, 2}, {8, 1, 10, 3},  {2, -4, 3, 6},  {2, 5, 3, 9},   {-5, -5, 30, 30}, {10, 0, 5, 5},
        {0, 7, 5, 5},  {-9, 0, 9, 3},  {0, -9, 3, 9},  {3, 3, 0, 2},   {3, 3, 2, -1},    {INT_MIN, 2, INT_MAX, 1},
        {INT_MAX - 1, 0, INT_MAX, 5}, {1, INT_MIN, 2, INT_MAX}, {-100, 3, INT_MAX, 1},
    };
    for (auto k : cases) {
        for (int prim = 0; prim < 3; prim++) {
            Canvas c(10, 7);
            // The run primitives are one pixel thick, so the case's height is ignored for the
            // horizontal run and its width for the vertical one.
            int w = prim == 2 ? 1 : k.w, h = prim == 1 ? 1 : k.h;
            if (prim == 0) ZorDrawRect(c.ds, k.x, k.y, k.w, k.h, 1);
            if (prim == 1) ZorDrawHLine(c.ds, k.x, k.y, k.w);
            if (prim == 2) ZorDrawVLine(c.ds, k.x, k.y, k.h);
            int expected = 0;
            for (int y = 0; y < 7; y++) {
                for (int x = 0; x < 10; x++) {
                    // The sums are made in 64 bits because x + w can pass INT_MAX, as in INT_MAX -
                    // 1 plus INT_MAX. In int the expected answer itself would overflow.
                    bool in = x >= k.x && static_cast<int64_t>(x) < static_cast<int64_t>(k.x) + w && y >= k.y &&
                              static_cast<int64_t>(y) < static_cast<int64_t>(k.y) + h;
                    expected += in;
                    ASSERT_EQ(c.At(x, y) != 0, in) << "prim " << prim << " rect " << k.x << "," << k.y << " " << k.w
                                                   << "x" << k.h << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(c.Painted(), expected);
            EXPECT_EQ(c.GuardWrites(), 0);
        }
    }
}

TEST(Primitives, RectangleOutline)
{
    Canvas c(7, 5);
    // The last argument selects the style: 0 draws the outline and 1 fills.
    ZorDrawRect(c.ds, 1, 1, 5, 3, 0);
    ZorDrawRect(c.ds, 0, 0, 7, 5, 2); // not a fill value: draws nothing
    ZorDrawRect(c.ds, 0, 0, 7, 5, -1);
    EXPECT_TRUE(SameImage(c.ds, Picture({".......", ".#####.", ".#...#.", ".#####.", "......."}), "rect_outline"));

    Canvas one(5, 5);
    ZorDrawRect(one.ds, 2, 1, 1, 3, 0); // left and right edges coincide
    EXPECT_TRUE(SameImage(one.ds, Picture({".....", "..#..", "..#..", "..#..", "....."}), "rect_outline_w1"));

    // Each edge clipped separately: only the right and bottom edges show.
    Canvas part(5, 4);
    // The box spans x -3..2 and y -2..2. Its left and top edges are off the area, so column 2 and
    // row 2 remain. Clipping the box first and outlining the result would wrongly draw edges along
    // x = 0 and y = 0.
    ZorDrawRect(part.ds, -3, -2, 6, 5, 0);
    EXPECT_TRUE(SameImage(part.ds, Picture({"..#..", "..#..", "###..", "....."}), "rect_outline_clipped"));
}

TEST(Primitives, PixelsClipAndLineEndpoints)
{
    Canvas c(4, 3);
    // Six points lie outside, one step past each edge or at the int limits; only the two opposite
    // corners (0, 0) and (3, 2) may be painted.
    int pts[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MIN}, {INT_MAX, 1}, {0, 0}, {3, 2}};
    for (auto &p : pts) ZorDrawPixel(c.ds, p[0], p[1]);
    EXPECT_TRUE(SameImage(c.ds, Picture({"#...", "....", "...#"}), "pixels"));
    EXPECT_EQ(c.GuardWrites(), 0);
}

TEST(Primitives, LinePatternAndBresenham)
{
    Canvas pat(16, 1);
    // The pattern is read from its top bit: bit 15 belongs to the first pixel, so 0xF0F0 starts
    // with four painted pixels. Reading from the low bit would start with a gap.
    ZorDrawLine(pat.ds, 0, 0, 15, 0, 0xF0F0);
    EXPECT_TRUE(SameImage(pat.ds, Picture({"####....####...."}), "line_pattern_f0f0"));

    // Drawn from the endpoint with the smaller major coordinate either way.
    const std::vector<std::string> diag = {"##......", "..##....", "....##..", "......##"};
    Canvas a(8, 4), b(8, 4);
    // Where the minor step falls depends on the end the line starts from, so both directions must
    // be put in the same order first to give the same pixels.
    ZorDrawLine(a.ds, 0, 0, 7, 3, 0xFFFF);
    ZorDrawLine(b.ds, 7, 3, 0, 0, 0xFFFF);
    EXPECT_TRUE(SameImage(a.ds, Picture(diag), "line_diag"));
    EXPECT_TRUE(SameImage(b.ds, Picture(diag), "line_diag_reversed"));

    // Steep line: y is the major axis; pattern counts steps, not pixels drawn.
    Canvas s(3, 6);
    // 0xAAAA paints every second step, here y = 0, 2 and 4. The x positions there are the rounded
    // values of 0, 0.8 and 1.6.
    ZorDrawLine(s.ds, 0, 0, 2, 5, 0xAAAA);
    EXPECT_TRUE(SameImage(s.ds, Picture({"#..", "...", ".#.", "...", "..#", "..."}), "line_steep_pattern"));

    // Solid vertical and horizontal lines are runs from the smaller end.
    Canvas v(3, 5);
    ZorDrawLine(v.ds, 1, 4, 1, 1, 0xFFFF);
    // The low 16 bits are all set, so this counts as a solid line.
    ZorDrawLine(v.ds, 2, 0, 0, 0, 0x1FFFF); // bits above 16 do not matter
    EXPECT_TRUE(SameImage(v.ds, Picture({"###", ".#.", ".#.", ".#.", ".#."}), "line_runs"));
}

// A line clipped by the area draws exactly what the same line shows through
// a window into a larger drawset: the pattern and error term skipped to the
// edge arithmetically match stepping through.
TEST(Primitives, ClippedLinesMatchUnclipped)
{
    struct Case {
        int x1, y1, x2, y2;
        unsigned pattern;
    } cases[] = {
        {-30, -10, 30, 10, 0xFFFF}, {-4, 0, 15, 0, 0xF0F0},  {-17, 3, 40, 12, 0xCCCC}, {5, -40, 12, 33, 0xF00F},
        {25, 25, -8, -3, 0xFFFE},   {-60, 19, 60, -1, 0xE38E}, {19, -45, -1, 45, 0xFFFF}, {-3, -3, 22, 22, 0x8888},
    };
    // Shifting by 64 puts every endpoint inside the 150 x 150 drawset: coordinates run from -60 to
    // 60, so they become 4 to 124. The line in big is therefore never clipped and can serve as the
    // reference.
    const int off = 64;
    for (auto k : cases) {
        Canvas small(20, 20), big(150, 150);
        ZorDrawLine(small.ds, k.x1, k.y1, k.x2, k.y2, k.pattern);
        ZorDrawLine(big.ds, k.x1 + off, k.y1 + off, k.x2 + off, k.y2 + off, k.pattern);
        Image window{20, 20, {}};
        // The window starts at (64, 64), the point that corresponds to (0, 0) in the small
        // drawset.
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) window.px.push_back(big.At(x + off, y + off));
        EXPECT_TRUE(SameImage(small.ds, window, "line_clip_" + std::to_string(k.x1) + "_" + std::to_string(k.y1)));
        EXPECT_EQ(small.GuardWrites(), 0);
    }
    // Lines across the whole integer range finish at once and stay inside.
    Canvas c(20, 20);
    // The coordinate differences here are 2^32 - 1, too large for an int. This line has x = y
    // throughout, so every diagonal pixel must be set.
    ZorDrawLine(c.ds, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFF);
    for (int i = 0; i < 20; i++) EXPECT_NE(c.At(i, i), 0) << i;
    // Along this line x + y stays -1, so it passes just outside the corner at (0, 0).
    ZorDrawLine(c.ds, INT_MAX, INT_MIN, INT_MIN, INT_MAX, 0x5555);
    ZorDrawLine(c.ds, INT_MIN, 5, INT_MAX, 5, 0xFFFF);
    ZorDrawLine(c.ds, 7, INT_MAX, 7, INT_MIN, 0xFFFF);
    EXPECT_EQ(c.GuardWrites(), 0);
}

TEST(Primitives, Triangles)
{
    Canvas f(9, 5);
    // Both slanted sides move one column per row, so the filled rows are 1, 3, 5, 7 and 9 pixels
    // wide, with both edge pixels included.
    ZorDrawTriangle(f.ds, 4, 0, 0, 4, 8, 4, 1);
    EXPECT_TRUE(SameImage(f.ds,
                          Picture({"....#....", "...###...", "..#####..", ".#######.", "#########"}),
                          "triangle_filled"));

    Canvas o(9, 5);
    ZorDrawTriangle(o.ds, 4, 0, 0, 4, 8, 4, 0);
    EXPECT_TRUE(SameImage(o.ds,
                          Picture({"....#....", "...#.#...", "..#...#..", ".#.....#.", "#########"}),
                          "triangle_outline"));

    Canvas none(9, 5);
    // A fill value other than 0 and 1 draws nothing.
    ZorDrawTriangle(none.ds, 4, 0, 0, 4, 8, 4, 3);
    EXPECT_EQ(none.Painted(), 0);

    // Any filled triangle stays inside its bounding box and covers its
    // vertices; flat ones are a single run.
    struct Case {
        // The cases include a single point, a horizontal and a vertical line, where dividing by
        // the height or width of an edge would be a division by zero.
        int x1, y1, x2, y2, x3, y3;
    } cases[] = {{1, 1, 18, 4, 6, 17}, {0, 0, 0, 0, 0, 0}, {2, 5, 15, 5, 9, 5}, {3, 2, 3, 15, 3, 9}, {17, 1, 2, 2, 10, 18}};
    for (auto k : cases) {
        Canvas c(20, 20);
        ZorDrawTriangle(c.ds, k.x1, k.y1, k.x2, k.y2, k.x3, k.y3, 1);
        int minx = std::min({k.x1, k.x2, k.x3}), maxx = std::max({k.x1, k.x2, k.x3});
        int miny = std::min({k.y1, k.y2, k.y3}), maxy = std::max({k.y1, k.y2, k.y3});
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                if (c.At(x, y)) { EXPECT_TRUE(x >= minx && x <= maxx && y >= miny && y <= maxy) << x << "," << y; }
        EXPECT_NE(c.At(k.x1, k.y1), 0);
        EXPECT_NE(c.At(k.x2, k.y2), 0);
        EXPECT_NE(c.At(k.x3, k.y3), 0);
        // The integer mean of the vertices lies within each of these shapes, so this check catches
        // an unfilled interior. For the flat case it is (8, 5), a point on the run.
        EXPECT_NE(c.At((k.x1 + k.x2 + k.x3) / 3, (k.y1 + k.y2 + k.y3) / 3), 0);
    }
    Canvas huge(10, 10);
    // The edge differences exceed the int range. No image is expected here; the calls have to
    // return and leave the guard alone.
    ZorDrawTriangle(huge.ds, INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX, 1);
    ZorDrawTriangle(huge.ds, INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX, 0);
    EXPECT_EQ(huge.GuardWrites(), 0);
}

TEST(Primitives, EllipseStaysInsideItsBox)
{
    const double pi = std::numbers::pi;
    struct Case {
        int rx, ry;
        double start, end;
    } cases[] = {{9, 6, 0.3, 2.0}, {1, 7, 1.0, 5.0}, {12, 1, -1.0, 1.0}, {5, 5, 0, pi / 2}, {0, 4, 0, pi}, {6, 0, 0, 1}, {11, 11, 4, 0.5}};
    for (auto k : cases) {
        // Modes 0 and 3 draw the whole outline and the whole filled ellipse; 1 is an arc, 2 a pie
        // outline and 4 a filled pie. The angles matter only to the last three.
        for (int mode = 0; mode <= 4; mode++) {
            Canvas c(40, 40);
            ZorDrawEllipse(c.ds, 20, 20, k.rx, k.ry, k.start, k.end, mode);
            int n = 0;
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 40; x++)
                    if (c.At(x, y)) {
                        n++;
                        EXPECT_TRUE(std::abs(x - 20) <= k.rx && std::abs(y - 20) <= k.ry)
                            << "mode " << mode << " r " << k.rx << "," << k.ry << " pixel " << x << "," << y;
                    }
            EXPECT_GT(n, 0) << "mode " << mode;
            // These two modes ignore start and end, so all four axis ends must be painted even
            // when the case gives a short arc.
            if (mode == 0 || mode == 3) {
                // Both axis ends are part of the whole shape.
                EXPECT_NE(c.At(20 + k.rx, 20), 0);
                EXPECT_NE(c.At(20 - k.rx, 20), 0);
                EXPECT_NE(c.At(20, 20 + k.ry), 0);
                EXPECT_NE(c.At(20, 20 - k.ry), 0);
            }
        }
    }
    Canvas dot(5, 5);
    // With both radii 0 the ellipse shrinks to its centre pixel.
    ZorDrawEllipse(dot.ds, 2, 3, 0, 0, 0, 1, 3);
    EXPECT_TRUE(SameImage(dot.ds, Picture({".....", ".....", ".....", "..#..", "....."}), "ellipse_r0"));
}

TEST(Primitives, EllipseShapes)
{
    Canvas o(9, 7);
    // With centre (4, 3) and radii 4 and 3 the shape spans columns 0 to 8 and rows 0 to 6, so it
    // touches every edge of the 9 x 7 area without being clipped.
    ZorDrawEllipse(o.ds, 4, 3, 4, 3, 0, 0, 0);
    EXPECT_TRUE(SameImage(o.ds,
                          Picture({"...###...", ".##...##.", "#.......#", "#.......#", "#.......#", ".##...##.", "...###..."}),
                          "ellipse_outline"));
    Canvas f(9, 7);
    ZorDrawEllipse(f.ds, 4, 3, 4, 3, 0, 0, 3);
    EXPECT_TRUE(SameImage(f.ds,
                          Picture({"...###...", ".#######.", "#########", "#########", "#########", ".#######.", "...###..."}),
                          "ellipse_filled"));
    // Quarter pie from angle 0 to pi/2: y grows downwards, so the lower right.
    Canvas q(9, 7);
    ZorDrawEllipse(q.ds, 4, 3, 4, 3, 0, std::numbers::pi / 2, 4);
    EXPECT_TRUE(SameImage(q.ds,
                          Picture({".........", ".........", ".........", "....#####", "....#####", "....####.", "....##..."}),
                          "ellipse_quarter_pie"));
    // Pie outline: the arc plus both radii.
    Canvas p(9, 7);
    ZorDrawEllipse(p.ds, 4, 3, 4, 3, 0, std::numbers::pi / 2, 2);
    EXPECT_TRUE(SameImage(p.ds,
                          Picture({".........", ".........", ".........", "....#####", "....#...#", "....#.##.", "....##..."}),
                          "ellipse_pie_outline"));
}

// Arcs whose two end points fall on the same pixel draw the whole ellipse.
TEST(Primitives, EllipseCoincidingEnds)
{
    const double pi = std::numbers::pi;
    // The last case shows that pixels are compared, not angles: 0.001 radians at radius 12 moves
    // the end by about 0.012 pixels, so both ends fall on the same pixel.
    struct Case {
        double start, end;
    } ends[] = {{0, 0}, {0, 2 * pi}, {1.0, 1.0 + 2 * pi}, {2.5, 2.5}, {1.0, 1.001}};
    // Each partial mode is paired with the whole shape it turns into. The pie outline must match
    // mode 0 exactly, so its radii disappear too.
    struct Pair {
        int mode, same_as;
    } pairs[] = {{1, 0}, {2, 0}, {4, 3}};
    for (auto e : ends) {
        for (auto pr : pairs) {
            Canvas a(30, 20), b(30, 20);
            ZorDrawEllipse(a.ds, 15, 10, 12, 8, e.start, e.end, pr.mode);
            ZorDrawEllipse(b.ds, 15, 10, 12, 8, e.start, e.end, pr.same_as);
            EXPECT_TRUE(SameImage(a.ds, Capture(b.ds),
                                  "ellipse_coinciding_mode" + std::to_string(pr.mode) + "_" + std::to_string(e.start)));
        }
    }
    // Distinct ends: an arc is a strict part of the outline.
    Canvas arc(30, 20), whole(30, 20);
    ZorDrawEllipse(arc.ds, 15, 10, 12, 8, 0, 1.5, 1);
    ZorDrawEllipse(whole.ds, 15, 10, 12, 8, 0, 0, 0);
    // Fewer pixels than the outline, together with the check below that each one also belongs to
    // it, makes the arc a strict subset.
    EXPECT_LT(arc.Painted(), whole.Painted());
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++)
            if (arc.At(x, y)) { EXPECT_NE(whole.At(x, y), 0) << x << "," << y; }
}

TEST(Primitives, HugeEllipsesAndBadModes)
{
    Canvas c(16, 16);
    for (int mode = 0; mode <= 4; mode++) {
        // The radii are far larger than the area, so work has to be limited to the visible part
        // for the call to finish quickly.
        ZorDrawEllipse(c.ds, 0, 0, INT_MAX, INT_MAX, 0.5, 1.0, mode);
        // The angles are not finite here, so they must not lead to an invalid pixel position or an
        // endless loop.
        ZorDrawEllipse(c.ds, INT_MIN, INT_MAX, INT_MAX, 3, NAN, INFINITY, mode);
    }
    EXPECT_EQ(c.GuardWrites(), 0);
    Canvas n(16, 16);
    // An unknown mode and a negative radius both draw nothing, unlike a radius of 0, which still
    // paints.
    ZorDrawEllipse(n.ds, 8, 8, 4, 4, 0, 0, 5);
    ZorDrawEllipse(n.ds, 8, 8, -4, 4, 0, 0, 3);
    EXPECT_EQ(n.Painted(), 0);
}

TEST(Primitives, NullDrawsetIsIgnored)
{
    // These calls return nothing, so the test is simply that each one comes back without using the
    // null pointer.
    ZorSetColor(nullptr, 1);
    ZorClearDrawset(nullptr, 1);
    ZorDrawPixel(nullptr, 0, 0);
    ZorDrawHLine(nullptr, 0, 0, 5);
    ZorDrawVLine(nullptr, 0, 0, 5);
    ZorDrawLine(nullptr, 0, 0, 5, 3, 0xF0F0);
    ZorDrawRect(nullptr, 0, 0, 5, 5, 0);
    ZorDrawTriangle(nullptr, 0, 0, 5, 5, 0, 5, 1);
    ZorDrawEllipse(nullptr, 5, 5, 3, 3, 0, 1, 4);
    ZorMarkDirty(nullptr, 0, 0, 5, 5);
    ZorMarkDirtyPixel(nullptr, 0, 0);
    Canvas c(4, 4);
    // The plain and keyed copies return 1 when nothing was copied, so a null drawset looks to the
    // caller like a fully clipped rectangle.
    EXPECT_EQ(ZorBlit(nullptr, c.ds, 0, 0, 4, 4, 0, 0), 1);
    EXPECT_EQ(ZorBlit(c.ds, nullptr, 0, 0, 4, 4, 0, 0), 1);
    EXPECT_EQ(ZorBlitKeyed(nullptr, c.ds, 0, 0, 0, 4, 4, 0, 0), 1);
    ZorBlitScaled(nullptr, 0, 0, 4, 4, c.ds, 0, 0, 4, 4); // nothing to sample from: no-op
    ZorBlitScaled(c.ds, 0, 0, 4, 4, nullptr, 0, 0, 4, 4);
    // With no source the scaled copy leaves the destination alone, and the earlier copies must not
    // have painted it either.
    EXPECT_EQ(c.Painted(), 0);
}

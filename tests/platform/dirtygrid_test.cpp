// The dirty grid and the tile rule of dirty marking.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "platform/dirtygrid.h"
#include "platform/drawset.h"

namespace {

using Spans = std::vector<std::pair<int, int>>;

// The loop stops at both the returned count and 64, so a count above the buffer size would never
// be read past buf. The rows built here stay far below that: the busiest holds 11 spans.
Spans RowSpans(const ZorDirtyGrid *g, int row)
{
    ZorDirtySpan buf[64];
    int n = ZorDirtyRowSpans(g, row, buf, 64);
    Spans s;
    for (int i = 0; i < n && i < 64; i++) s.push_back({buf[i].x, buf[i].w});
    return s;
}

// A tracked drawset with its own grid, as a window framebuffer has.
struct Tracked {
    // Both pointers are owned here. The constructor links the grid to the drawset, and the
    // destructor releases each one separately.
    ZorDrawset *ds;
    ZorDirtyGrid *grid;
    // The extra tile each way covers the partial tile at the right and bottom edges: 150 x 100
    // pixels give 150/16 + 1 = 10 columns and 100/16 + 1 = 7 rows.
    Tracked(int w, int h) : ds(ZorAllocDrawset(nullptr, 1, w, h)), grid(ZorCreateDirtyGrid(w / 16 + 1, h / 16 + 1))
    {
        ds->dirty = grid;
        ds->dirty_tracking = 1;
        ZorSetColor(ds, 0x7FFF);
    }
    ~Tracked()
    {
        // The drawset goes first, while the grid its dirty field points to still exists.
        ZorFreeDrawset(ds);
        ZorFreeDirtyGrid(grid);
    }
    // A copy would free the same drawset and grid twice.
    Tracked(const Tracked &) = delete;
    Tracked &operator=(const Tracked &) = delete;
    // Every row as its list of spans; empty rows left out.
    std::vector<std::pair<int, Spans>> Rows() const
    {
        std::vector<std::pair<int, Spans>> r;
        for (int y = 0; y < grid->rows; y++)
            if (!RowSpans(grid, y).empty()) r.push_back({y, RowSpans(grid, y)});
        return r;
    }
};

} // namespace

TEST(DirtyGrid, AddingMergesOverlappingAndTouchingSpans)
{
    // Spans are {column, width} with an exclusive end. In "swallows several" the last span covers
    // columns 3 to 10, so it joins those at 2, 6 and 10 into 2..11, while the one at 14 stays
    // apart. In "huge" the first span ends at INT_MIN + INT_MAX = -1 and adds nothing; the second
    // is cut to all 20 columns. The INT_MAX cases have ends that do not fit in an int.
    struct Case {
        const char *name;
        Spans adds;
        Spans want;
    } cases[] = {
        {"one", {{2, 3}}, {{2, 3}}},
        {"apart", {{7, 2}, {2, 3}}, {{2, 3}, {7, 2}}},
        {"touching after", {{2, 3}, {5, 2}}, {{2, 5}}},
        {"touching before", {{5, 2}, {2, 3}}, {{2, 5}}},
        {"inside", {{2, 8}, {4, 1}}, {{2, 8}}},
        {"swallows several", {{2, 2}, {6, 2}, {10, 2}, {14, 1}, {3, 8}}, {{2, 10}, {14, 1}}},
        {"joins the next only", {{2, 2}, {6, 2}, {10, 2}, {5, 1}}, {{2, 2}, {5, 3}, {10, 2}}},
        {"bridges a gap", {{0, 2}, {4, 2}, {2, 2}}, {{0, 6}}},
        {"clipped left", {{-3, 5}}, {{0, 2}}},
        {"clipped right", {{18, 10}}, {{18, 2}}},
        {"outside", {{25, 3}, {-9, 4}, {3, 0}, {3, -2}, {INT_MAX - 1, INT_MAX}, {INT_MIN, 2}}, {}},
        {"huge", {{INT_MIN, INT_MAX}, {-1, INT_MAX}}, {{0, 20}}},
    };
    for (auto &k : cases) {
        // Each case starts on a fresh grid and adds to row 1 only, so row 0 also shows whether a
        // span leaked into another row.
        ZorDirtyGrid *g = ZorCreateDirtyGrid(20, 2);
        for (auto [x, w] : k.adds) ZorDirtyAddSpan(g, 1, x, w);
        EXPECT_EQ(RowSpans(g, 1), k.want) << k.name;
        EXPECT_TRUE(RowSpans(g, 0).empty()) << k.name;
        ZorFreeDirtyGrid(g);
    }
}

TEST(DirtyGrid, EveryOtherTileThenTheGaps)
{
    ZorDirtyGrid *g = ZorCreateDirtyGrid(21, 1);
    // Single tiles with one-tile gaps give the most separate spans a row can hold: (21 + 1) / 2 =
    // 11. Filling the ten gaps must then leave one span.
    for (int x = 0; x < 21; x += 2) ZorDirtyAddSpan(g, 0, x, 1);
    EXPECT_EQ(RowSpans(g, 0).size(), 11u);
    for (int x = 1; x < 21; x += 2) ZorDirtyAddSpan(g, 0, x, 1);
    EXPECT_EQ(RowSpans(g, 0), (Spans{{0, 21}}));
    // Nodes come back to the pool: the same again works.
    ZorDirtyClear(g);
    for (int round = 0; round < 3; round++) {
        // Columns are added from right to left, so each new span goes in front of those already
        // there. Taking until 0 is returned empties the row before the next round.
        for (int x = 20; x >= 0; x -= 2) ZorDirtyAddSpan(g, 0, x, 1);
        int x, w, n = 0;
        while (ZorDirtyTakeSpan(g, 0, -1, &x, &w)) n++;
        EXPECT_EQ(n, 11);
    }
    // Rows -1 and 1 lie outside this one-row grid, so both calls must return without touching it.
    ZorDirtyAddSpan(g, -1, 0, 1);
    ZorDirtyAddSpan(g, 1, 0, 1);
    ZorFreeDirtyGrid(g);
    // A zero or negative size, or a cell count too large to hold, gives no grid, so there is
    // nothing to free.
    EXPECT_EQ(ZorCreateDirtyGrid(0, 4), nullptr);
    EXPECT_EQ(ZorCreateDirtyGrid(4, -1), nullptr);
    EXPECT_EQ(ZorCreateDirtyGrid(INT_MAX, INT_MAX), nullptr);
}

TEST(DirtyGrid, TakingRemovesTheFirstSpanAfterAColumn)
{
    // Spans start at columns 1, 5 and 9. The column argument is an exclusive lower bound on the
    // start: 5 skips the span at 5 and takes 9, 4 takes 5, and -1 takes whatever comes first.
    ZorDirtyGrid *g = ZorCreateDirtyGrid(20, 1);
    ZorDirtyAddSpan(g, 0, 1, 2);
    ZorDirtyAddSpan(g, 0, 5, 1);
    ZorDirtyAddSpan(g, 0, 9, 3);
    int x = -1, w = -1;
    ASSERT_EQ(ZorDirtyTakeSpan(g, 0, 5, &x, &w), 1);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(w, 3);
    ASSERT_EQ(ZorDirtyTakeSpan(g, 0, -1, &x, &w), 1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(w, 2);
    // Only the span at 5 is left, and it does not start after column 5, so nothing is taken. The
    // same span is found with 4 below.
    EXPECT_EQ(ZorDirtyTakeSpan(g, 0, 5, &x, &w), 0);
    ASSERT_EQ(ZorDirtyTakeSpan(g, 0, 4, &x, &w), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(ZorDirtyTakeSpan(g, 0, -1, &x, &w), 0);
    // A row outside the grid answers like an empty one.
    EXPECT_EQ(ZorDirtyTakeSpan(g, 3, -1, &x, &w), 0);
    ZorFreeDirtyGrid(g);
}

// Rows y/16 .. (y+h-1)/16 get the span at column x/16 of (w+16)/16 + 1 tiles.
TEST(DirtyGrid, TileRuleOfMarking)
{
    using Rows = std::vector<std::pair<int, Spans>>;
    // In the first case x = 20 gives column 1, (10 + 16)/16 + 1 = 2 tiles, and rows 5/16 = 0 to
    // 34/16 = 2. The 200-pixel case would need 216/16 + 1 = 14 tiles from column 6, of which 4
    // exist.
    struct Case {
        int x, y, w, h;
        Rows want;
    } cases[] = {
        {20, 5, 10, 30, {{0, {{1, 2}}}, {1, {{1, 2}}}, {2, {{1, 2}}}}},
        {0, 0, 16, 16, {{0, {{0, 3}}}}},
        {33, 40, 1, 1, {{2, {{2, 2}}}}},
        {0, 0, 1, 17, {{0, {{0, 2}}}, {1, {{0, 2}}}}},
        {100, 60, 200, 5, {{3, {{6, 4}}}, {4, {{6, 4}}}}}, // clipped to the 10 columns
        {-40, -40, 10, 10, {}},                 // entirely above and left
        {0, 0, 0, 5, {}},
    };
    for (auto &k : cases) {
        Tracked t(150, 100);
        ZorMarkDirty(t.ds, k.x, k.y, k.w, k.h);
        EXPECT_EQ(t.Rows(), k.want) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    }
    Tracked p(150, 100);
    // A single pixel follows the same rule as a 1 x 1 rectangle: column 40/16 = 2, row 17/16 = 1,
    // and (1 + 16)/16 + 1 = 2 tiles.
    ZorMarkDirtyPixel(p.ds, 40, 17);
    EXPECT_EQ(p.Rows(), (Rows{{1, {{2, 2}}}}));

    Tracked off(150, 100);
    // The grid stays attached, so this shows that the flag alone stops marking, both for a direct
    // call and for a drawing primitive.
    off.ds->dirty_tracking = 0;
    ZorMarkDirty(off.ds, 0, 0, 50, 50);
    ZorDrawRect(off.ds, 0, 0, 50, 50, 1);
    EXPECT_TRUE(off.Rows().empty());
}

TEST(DirtyGrid, PrimitivesMarkWhatTheyTouch)
{
    using Rows = std::vector<std::pair<int, Spans>>;
    {
        Tracked t(150, 100);
        ZorDrawPixel(t.ds, 40, 17);
        ZorDrawPixel(t.ds, -1, 17); // outside: nothing drawn, nothing marked
        EXPECT_EQ(t.Rows(), (Rows{{1, {{2, 2}}}}));
    }
    {
        Tracked t(150, 100);
        // The clipped run is 100 pixels long, which makes (100 + 16)/16 + 1 = 8 tiles from column
        // 0.
        ZorDrawHLine(t.ds, -20, 20, 120); // marked as clipped: (0, 20, 100, 1)
        EXPECT_EQ(t.Rows(), (Rows{{1, {{0, 8}}}}));
    }
    {
        Tracked t(150, 100);
        // Marking the 41-pixel bounding box instead would give (41 + 16)/16 + 1 = 4 tiles in every
        // row, so the narrow staggered spans tell the two apart.
        ZorDrawLine(t.ds, 0, 0, 40, 40, 0xFFFF); // pixel by pixel, 2 tiles each
        EXPECT_EQ(t.Rows(), (Rows{{0, {{0, 2}}}, {1, {{1, 2}}}, {2, {{2, 2}}}}));
    }
    {
        Tracked t(150, 100);
        ZorCharCell c;
        ZorDrawText(t.ds, 16, 32, "AB", &c); // (16, 32, 16, 16)
        EXPECT_EQ(t.Rows(), (Rows{{2, {{1, 3}}}}));
    }
    {
        Tracked t(150, 100);
        ZorDrawset *src = ZorAllocDrawset(nullptr, 0, 8, 8);
        // The mark lands on the destination, at column 64/16 = 4 and row 80/16 = 5.
        ZorBlit(src, t.ds, 0, 0, 8, 8, 64, 80); // (64, 80, 8, 8)
        EXPECT_EQ(t.Rows(), (Rows{{5, {{4, 2}}}}));
        ZorFreeDrawset(src);
    }
    {
        Tracked t(150, 100);
        // Eighteen pixels from 32 reach 49, so rows 2 and 3 are marked, each with (18 + 16)/16 + 1
        // = 3 tiles.
        ZorDrawEllipse(t.ds, 40, 40, 8, 8, 0, 1, 1); // (32, 32, 18, 18)
        EXPECT_EQ(t.Rows(), (Rows{{2, {{2, 3}}}, {3, {{2, 3}}}}));
    }
    {
        Tracked t(150, 100);
        ZorDrawTriangle(t.ds, 10, 10, 30, 10, 20, 20, 1); // bounding box (10, 10, 21, 11)
        EXPECT_EQ(t.Rows(), (Rows{{0, {{0, 3}}}, {1, {{0, 3}}}}));
    }
}

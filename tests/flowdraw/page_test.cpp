/*
 * Checks how a chart is cut into print pages: finding the page under a point, sizing it in pixels,
 * listing pages that hold symbols and drawing one. The two tests that depend on symbol positions
 * run relayout first, because it writes the records' coordinates. Column numbers go negative left
 * of the grid's origin.
 */
#include <gtest/gtest.h>

#include "flow/draw/page.h"
#include "flowdraw/chart.h"

namespace {

// GoogleTest's EXPECT_EQ could not find this operator from its own namespace, so pages are
// compared inside EXPECT_TRUE.
bool operator==(PageNumber a, PageNumber b) { return a.col == b.col && a.row == b.row; }

TEST(Pages, GridLookupAndPixelSize)
{
    Chart c;
    c.flow->printColumns = 2; // column width 230: pages 460 wide, 650.5 high
    PageGrid g = pageGridOf(c.flow);
    EXPECT_DOUBLE_EQ(g.width, 460);
    EXPECT_NEAR(g.height, 650.54, 0.01);
    // A page's right edge belongs to the next page, and 0.1 left of the origin is column -1, not
    // 0.
    struct Case {
        double x, y;
        PageNumber page;
    } cases[] = {
        {g.x0, g.y0, {0, 0}},
        {g.x0 + 459.9, g.y0 + 650, {0, 0}},
        {g.x0 + 460, g.y0, {1, 0}},
        {g.x0 - 0.1, g.y0 + 651, {-1, 1}},
    };
    for (const Case &k : cases) EXPECT_TRUE(pageAt(c.flow, k.x, k.y) == k.page) << k.x << "," << k.y;
    int w, h;
    // The size given is the longer side: 2048 / 1.4142 gives 1448.
    pagePixelSize(c.flow, 2048, &w, &h);
    EXPECT_EQ(w, 1448);
    EXPECT_EQ(h, 2048);
    c.flow->printDirection = 1;
    pagePixelSize(c.flow, 4096, &w, &h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 2896);
}

// Pages with symbols come row by row: (1, 0) before (0, 1).
TEST(Pages, WithSymbolsInRowOrder)
{
    Chart c;
    c.flow->printColumns = 2;
    // Row 20 at 48 pixels a row is 960, beyond the 650.5 page height; column 3 starts at 690,
    // beyond 460.
    c.below(0, kSymCalc, 20);
    int h = c.column(3);
    c.below(h, kSymDecision, 2);
    FlowView view;
    view.flow = c.flow;
    relayout(&view, 7);
    std::vector<PageNumber> pages = pagesWithSymbols(c.flow);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[0] == (PageNumber{0, 0}));
    EXPECT_TRUE(pages[1] == (PageNumber{1, 0}));
    EXPECT_TRUE(pages[2] == (PageNumber{0, 1}));
    EXPECT_TRUE(pageHasSymbols(c.flow, {1, 0}));
    EXPECT_FALSE(pageHasSymbols(c.flow, {1, 1}));
}

// A printed page keeps a free text's TrueType face: its text is taller than
// the built-in 16-pixel font.
TEST(Pages, FreeTextKeepsItsFace)
{
    Chart c;
    c.bigRedFreeText();
    FlowView view;
    view.flow = c.flow;
    relayout(&view, 7);
    EnvSettings env = testSettings();
    ZorDrawset *ds = renderPage(c.flow, &env, PageNumber{0, 0}, 1024);
    ASSERT_NE(ds, nullptr);
    // With no red pixel found, bottom - top stays far below zero and the height check fails.
    int red = 0, top = 1 << 30, bottom = -1;
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++)
            if (ds->pixels[y * ds->stride + x] == 0x7C00) {
                red++;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ZorFreeDrawset(ds);
    EXPECT_GT(red, 30);
    EXPECT_GT(bottom - top, 18);
}

} // namespace

// Drawing flows: lanes, lines, labels, packs, status marks, thinning, and
// golden pictures of small charts.
#include <filesystem>

#include "chart.h"

namespace {

// Lays the chart out (closed packs collapsed) and draws the view.
struct Picture {
    ZorDrawset *ds = nullptr;
    FlowView v;
    Picture(Chart &c, const EnvSettings &env, int w, int h, double scale = 1.0, int kind = 0)
    {
        v.flow = c.flow;
        v.scale = scale;
        v.width = w;
        v.height = h;
        relayout(&v, 7);
        ds = ZorAllocDrawset(nullptr, kind, w, h);
        drawFlowView(ds, &v, &env);
    }
    ~Picture() { ZorFreeDrawset(ds); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    int count(ZorPixel p) const
    {
        int n = 0;
        for (int y = 0; y < ds->height; y++)
            for (int x = 0; x < ds->width; x++) n += pixelAt(ds, x, y) == p;
        return n;
    }
};

// Column with junctions 1 and 4 and decisions returning to them:
// D1 (row 3) and D2 (row 6) both to J1, D3 (row 7) to J2.
struct LaneChart : Chart {
    int j1, a, d1, j2, b, d2, d3, end;
    LaneChart()
    {
        j1 = below(0, kSymSideMerge);
        a = below(j1, kSymCalc, 1, kJoined, "count");
        d1 = below(a, kSymDecision);
        j2 = below(d1, kSymSideMerge);
        b = below(j2, kSymCalc);
        d2 = below(b, kSymDecision);
        d3 = below(d2, kSymDecision);
        end = below(d3, kSymEnd);
        setLink2(t, d1, j1, 0, kJoined);
        setLink2(t, d2, j1, 0, kJoined);
        setLink2(t, d3, j2, 0, kJoined);
    }
};

TEST(Lanes, SharedTargetSharesALanePassingLineTakesTheNext)
{
    LaneChart c;
    FlowView v;
    v.flow = c.flow;
    relayout(&v, 0);
    SymbolTable *t = c.t;
    int bit = allocateLane(t, c.d1, c.j1, 6);
    EXPECT_EQ(bit, 1);
    t->records[c.d1].lanes = t->records[c.j1].lanes = bit;
    EXPECT_EQ(allocateLane(t, c.d2, c.j1, 6), 1); // same target: same lane
    t->records[c.d2].lanes = 1;
    EXPECT_EQ(allocateLane(t, c.d3, c.j2, 6), 2); // passes D2's lane 1
    EXPECT_EQ(allocateLane(t, c.d3, c.j2, 1), 0); // no lane left
    EXPECT_EQ(allocateLane(t, c.d3, c.j2, 0), 0);
    // The lower record's lane word is cleared first.
    t->records[c.d3].lanes = 4;
    allocateLane(t, c.d3, c.j2, 6);
    EXPECT_EQ(t->records[c.d3].lanes, 0);
    EXPECT_EQ(allocateLane(t, -1, c.j2, 6), 0);
}

TEST(Lanes, DrawingStoresLanesAndColoursUpwardReturns)
{
    LaneChart c;
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    Picture p(c, env, 300, 480);
    EXPECT_EQ(c[c.d1].lanes, 1);
    EXPECT_EQ(c[c.d2].lanes, 1);
    EXPECT_EQ(c[c.d3].lanes, 2);
    EXPECT_EQ(c[c.j2].lanes, 2);
    // Lane 1 of column 0: x = box left - 0.4c = 46 - 19.2; upward, so [connectiondline].
    ZorPixel dline = env.colours[ENV_CONNECTION_DLINE].pixel;
    EXPECT_EQ(pixelAt(p.ds, 27, 2 * 48 + 24), dline);
    // Lane 2 lies P/2 = 3 pixels further left.
    EXPECT_EQ(pixelAt(p.ds, 24, 6 * 48 + 24), dline);
    expectImage(p.ds, "chart_lanes");
}

TEST(Lanes, NoLanesGivesStubs)
{
    LaneChart c;
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    env.lineNumber = 0;
    Picture p(c, env, 300, 480);
    EXPECT_EQ(c[c.d1].lanes, 0);
    EXPECT_EQ(p.count(env.colours[ENV_CONNECTION_DLINE].pixel), 0);
    // Stub of D1 at x = box left - c/2 - e, e = 0.
    EXPECT_EQ(pixelAt(p.ds, 22, 3 * 48 + 24), env.colours[ENV_CONNECTION_LINE].pixel);
    expectImage(p.ds, "chart_stubs");
}

TEST(Draw, ColumnJoinedUnjoinedAndTexts)
{
    Chart c;
    int a = c.below(0, kSymCalc, 1, kJoined, "init");
    c.t->records[a].comment2 = "x = 0";
    int b = c.below(a, kSymCalc, 1, kUnjoined, "apart"); // a cut line
    int d = c.below(b, kSymDecision, 1, kJoined, "x < 10");
    int e = c.below(d, kSymCalc, 1, kJoined);
    c.t->records[d].attrHigh = 0; // polarity clear: "no" below, "yes" aside
    c.below(e, kSymEnd, 1);
    EnvSettings env = testSettings();
    Picture p(c, env, 300, 320);
    // The joined line runs down the box centre (70) between start and calc.
    ZorPixel line = env.colours[ENV_CONNECTION_LINE].pixel;
    EXPECT_EQ(pixelAt(p.ds, 70, 40), line);
    EXPECT_EQ(pixelAt(p.ds, 70, 56), line);
    // No line between the cut pair.
    EXPECT_NE(pixelAt(p.ds, 70, 2 * 48 + 2), line);
    expectImage(p.ds, "chart_column");
}

TEST(Draw, GridsFollowTheDisplayOptions)
{
    Chart c;
    c.below(0, kSymEnd);
    EnvSettings env = testSettings();
    env.colours[ENV_GRID] = {1, 0, 0.5, 0};
    env.colours[ENV_MGRID] = {0.5, 0, 1, 0};
    env.colours[ENV_PAGEGRID] = {0, 0.5, 1, 0};
    computeEnvironmentPixels(&env);
    struct Case {
        int grid, mgrid, page;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 0}, {0, 0, 0}};
    for (const Case &k : cases) {
        env.gridDisplay = k.grid;
        env.mgridDisplay = k.mgrid;
        env.pageGridDisplay = k.page;
        Picture p(c, env, 600, 1200);
        EXPECT_EQ(p.count(env.colours[ENV_GRID].pixel) > 0, k.grid == 1);
        EXPECT_EQ(p.count(env.colours[ENV_MGRID].pixel) > 0, k.mgrid == 1);
        EXPECT_EQ(p.count(env.colours[ENV_PAGEGRID].pixel) > 0, k.page == 1);
    }
}

TEST(Draw, StatusMarksAndOneShotBits)
{
    Chart c;
    int a = c.below(0, kSymCalc);
    int b = c.below(a, kSymCalc);
    c.t->records[a].status |= kStatusSelected | kStatusHighlight;
    c.t->records[b].status |= kStatusChanged | kStatusJump;
    c.t->records[c.heads[0]].status |= kStatusChanged;
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    Picture p(c, env, 300, 200);
    EXPECT_EQ(c[a].status & kStatusSelected, kStatusSelected);
    EXPECT_EQ(c[a].status & kStatusHighlight, 0u);
    EXPECT_EQ(c[b].status & kStatusChanged, 0u);
    EXPECT_EQ(c[b].status & kStatusJump, kStatusJump);
    EXPECT_EQ(c[c.heads[0]].status & kStatusChanged, 0u);
    // Selection outline one pixel outside the box (left 46, top 48).
    EXPECT_EQ(pixelAt(p.ds, 45, 47 + 10), env.colours[ENV_RED].pixel);
    EXPECT_EQ(pixelAt(p.ds, 44, 47 + 10), env.colours[ENV_GREEN].pixel);
    EXPECT_EQ(pixelAt(p.ds, 43, 96 + 5), env.colours[ENV_BLUE].pixel);
    expectImage(p.ds, "chart_marks");
}

// A grid of columns x rows of process symbols, every one highlighted.
struct Grid : Chart {
    std::vector<std::vector<int>> cols;
    Grid(int ncols, int nrows)
    {
        for (int x = 0; x < ncols; x++) {
            int prev = x == 0 ? 0 : column(1);
            std::vector<int> col;
            for (int y = 0; y < nrows; y++) {
                prev = below(prev, kSymCalc);
                t->records[prev].status |= kStatusHighlight;
                col.push_back(prev);
            }
            cols.push_back(col);
        }
    }
    int drawn(int x, int y) const { return !(t->records[cols[x][y]].status & kStatusHighlight); }
    int anyDrawn(int x) const
    {
        for (size_t y = 0; y < cols[x].size(); y++)
            if (drawn(x, static_cast<int>(y))) return 1;
        return 0;
    }
};

TEST(Draw, ThinningAtSmallScales)
{
    EnvSettings env = testSettings();
    {
        Grid g(6, 12);
        Picture p(g, env, 200, 200, 0.005);
        for (int x = 0; x < 6; x++) EXPECT_EQ(g.anyDrawn(x), x % 2 == 0) << x;
        // Every third record of a column (after the head and the start terminal).
        int n = 0;
        for (int y = 0; y < 12; y++) n += g.drawn(0, y);
        EXPECT_EQ(n, 4);
    }
    {
        Grid g(7, 6);
        Picture p(g, env, 200, 200, 0.015);
        // Columns 1 and 4 follow multiples of 3 and are skipped.
        for (int x = 0; x < 7; x++) EXPECT_EQ(g.anyDrawn(x), x != 1 && x != 4) << x;
    }
    {
        Grid g(7, 6);
        Picture p(g, env, 200, 200, 0.05);
        for (int x = 0; x < 7; x++)
            for (int y = 0; y < 6; y++) EXPECT_TRUE(g.drawn(x, y)) << x << "," << y;
    }
}

TEST(Draw, BrokenColumnDoesNotHang)
{
    Chart c;
    int a = c.below(0, kSymCalc);
    int b = c.below(a, kSymCalc);
    c.t->records[b].next1 = a;
    c.t->records[b].y = 1; // a loop that never goes below the visible rows
    c.t->records[a].y = 1;
    EnvSettings env = testSettings();
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, 100, 100);
    FlowView v;
    v.flow = c.flow;
    v.width = v.height = 100;
    rebuildColumnIndex(c.t);
    drawFlowView(ds, &v, &env);
    ZorFreeDrawset(ds);
}

// Decision in column 0 branching to column 2, branch-out junction to
// column 1, and paired jump terminals across and within columns.
struct CrossChart : Chart {
    int dec, merge, side, out, in, far;
    int jOut, jIn, jOut2, jIn2;
    CrossChart()
    {
        dec = below(0, kSymDecision, 1, kJoined, "ready");
        int calc = below(dec, kSymCalc);
        int bo = below(calc, kSymBranchOut2);
        jOut = below(bo, kSymJumpOut, 2);
        int h1 = column(1);
        jIn = below(h1, kSymJumpIn, 1);
        in = below(jIn, kSymMerge, 2);
        jOut2 = below(in, kSymJumpOut, 1);
        jIn2 = below(jOut2, kSymJumpIn, 2);
        int h2 = column(1);
        merge = below(h2, kSymMerge, 1);
        side = below(merge, kSymCalc);
        setLink2(t, dec, merge, 2, kJoined);
        setLink2(t, bo, in, 1, kJoined);
        setJumpPartners(t, jOut, jIn);
        setJumpPartners(t, jOut2, jIn2);
        out = bo;
        far = side;
    }
};

TEST(Draw, CrossColumnLinesAndJumpTerminals)
{
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    for (int option : {1, 0}) {
        CrossChart c;
        env.sortOption = option;
        Picture p(c, env, 720, 400);
        // Jump line from column 0 (row 5) to column 1 (row 1): its middle.
        ZorPixel line = env.colours[ENV_CONNECTION_LINE].pixel;
        int lanePixels = 0;
        // The same-column pair (rows 4 and 6 of column 1) uses a lane.
        for (int y = 4 * 48 + 24; y < 6 * 48 + 24; y++) lanePixels += pixelAt(p.ds, 276 - 19, y) == line;
        EXPECT_EQ(lanePixels > 40, option == 1) << option;
        expectImage(p.ds, option ? "chart_cross_jumps_on" : "chart_cross_jumps_off");
    }
}

TEST(Draw, SourceLabelsAndDisconnect)
{
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    env.sortOption = 1;
    CrossChart c;
    Picture on(c, env, 720, 400);
    expectImage(on.ds, "chart_labels_on");
    env.jmpLabelDisplay = 0;
    Picture off(c, env, 720, 400);
    int differ = 0;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 720; x++) differ += pixelAt(on.ds, x, y) != pixelAt(off.ds, x, y);
    EXPECT_GT(differ, 50);
}

// Outer pack over two columns with an inner pack in column 0.
struct PackChart : Chart {
    int top, inner, innerBottom, bottom, top2, bottom2;
    PackChart()
    {
        top = below(0, kSymPackTop);
        int a = below(top, kSymCalc);
        inner = below(a, kSymPackTop);
        int b = below(inner, kSymCalc);
        innerBottom = below(b, kSymPackBottom);
        int d = below(innerBottom, kSymCalc);
        bottom = below(d, kSymPackBottom);
        below(bottom, kSymEnd);
        int h = column(1);
        top2 = below(h, kSymPackTop, 1);
        int e = below(top2, kSymCalc);
        bottom2 = below(e, kSymPackBottom);
        setLink2(t, top, top2, 1, 0);
        setLink2(t, bottom, bottom2, 1, 0);
        setPackLineWidth(t, top, 2);
        setPackLineWidth(t, inner, 1);
        EnvSettings env = testSettings();
        setPackAttribute(t, top, static_cast<int>(env.colours[ENV_D_BLUE].pixel));
        setPackAttribute(t, inner, static_cast<int>(env.colours[ENV_D_MAGENTA].pixel));
    }
};

TEST(Draw, PacksOpenAndClosed)
{
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    {
        PackChart c;
        Picture p(c, env, 500, 480);
        ZorPixel outer = env.colours[ENV_D_BLUE].pixel;
        // Left bracket of the outer pack at x_L = 70 - 0.28 * 230 = 5.6, 2 pixels wide.
        EXPECT_EQ(pixelAt(p.ds, 5, 4 * 48), outer);
        // The two pieces are joined along their tops and their bottoms.
        EXPECT_EQ(pixelAt(p.ds, 180, static_cast<int>(c[c.top].y) * 48 + 24), outer);
        EXPECT_EQ(pixelAt(p.ds, 180, static_cast<int>(c[c.bottom].y) * 48 + 24), outer);
        EXPECT_GT(p.count(env.colours[ENV_D_MAGENTA].pixel), 40);
        expectImage(p.ds, "chart_packs_open");
    }
    {
        PackChart c;
        setPackClosed(c.t, c.top, 1);
        Picture p(c, env, 500, 480);
        // Inside the closed pack nothing is drawn, so the inner frame is gone.
        EXPECT_EQ(p.count(env.colours[ENV_D_MAGENTA].pixel), 0);
        EXPECT_EQ(c[c.bottom].y, c[c.top].y + 1);
        expectImage(p.ds, "chart_packs_closed");
    }
}

// Comments and statements zoomed out: a smaller font down to about six
// pixels, none below; a statement longer than its room ends with "…".
TEST(Draw, TextsShrinkWithTheScaleAndLongOnesEndWithAMark)
{
    Chart c;
    int a = c.below(0, kSymCalc, 1, kJoined, "合計");
    c.t->records[a].comment2 = "total = total + price * count + tax * count + shipping";
    int b = c.below(a, kSymCalc, 1, kJoined, "init");
    c.t->records[b].comment2 = "i = 0";
    c.below(b, kSymEnd, 1);
    EnvSettings env = testSettings();
    // Colours nothing else uses, to find the texts by.
    env.colours[ENV_FONT_PREV] = {0.6, 0.0, 0.6, 0};
    env.colours[ENV_FONT_COMM] = {0.0, 0.6, 0.6, 0};
    computeEnvironmentPixels(&env);
    ZorPixel prev = env.colours[ENV_FONT_PREV].pixel, comm = env.colours[ENV_FONT_COMM].pixel;
    struct Case {
        double scale;
        int maxHeight; // rows of statement ink in the first symbol's band; 0: hidden
    } const cases[] = {{1.0, 16}, {0.5, 8}, {0.375, 6}, {0.3, 0}};
    for (const Case &k : cases) {
        Picture p(c, env, 300, 200, k.scale);
        // Statement ink by rows, in the first symbol's band only.
        int top = static_cast<int>(48 * k.scale), rows = 0, ink = 0;
        for (int y = top; y < top + static_cast<int>(48 * k.scale); y++) {
            int n = 0;
            for (int x = 0; x < p.ds->width; x++) n += pixelAt(p.ds, x, y) == prev;
            rows += n > 0;
            ink += n;
        }
        EXPECT_LE(rows, k.maxHeight) << k.scale;
        if (k.maxHeight) EXPECT_GE(rows, k.maxHeight / 2) << k.scale;
        else EXPECT_EQ(ink + p.count(comm), 0) << k.scale;
        if (k.scale == 1.0) expectImage(p.ds, "chart_text_long");
        if (k.scale == 0.5) expectImage(p.ds, "chart_text_0.5");
    }
}

TEST(Draw, SmallScales)
{
    EnvSettings env = testSettings();
    for (double scale : {0.25, 0.05, 0.015}) {
        Grid g(40, 80);
        for (auto &col : g.cols)
            for (int r : col) g.t->records[r].status = 0;
        for (int x = 0; x < 40; x += 3) {
            int dec = g.cols[x][12];
            g.t->records[dec].type = kSymDecision;
            setLink2(g.t, dec, g.cols[x][4], 0, 0);
        }
        Picture p(g, env, 320, 240, scale);
        char name[64];
        std::snprintf(name, sizeof name, "chart_scale_%g", scale);
        expectImage(p.ds, name);
    }
}

TEST(Render, PngOfAWholeChart)
{
    CrossChart c;
    EnvSettings env = testSettings();
    std::filesystem::create_directories(KV_TEST_OUT_DIR);
    std::string path = std::string(KV_TEST_OUT_DIR) + "/render.png";
    ASSERT_EQ(renderFlowToPng(c.flow, &env, path.c_str(), 0.5), 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_EQ(readPngRgb(path.c_str(), &w, &h, &rgb), 0);
    EXPECT_EQ(w, 345); // three columns of 230 at half size
    EXPECT_EQ(h, (6 + 2) * 24);
    EXPECT_EQ(renderFlowToPng(c.flow, &env, path.c_str(), 1000.0), -1);
    EXPECT_EQ(renderFlowToPng(c.flow, &env, "/nonexistent-dir/x.png", 1.0), -1);
    EXPECT_EQ(readPngRgb("/nonexistent-dir/x.png", &w, &h, &rgb), -1);
}

} // namespace

namespace {

TEST(Draw, FreeTextAtItsPlaceAndBesideItsSymbol)
{
    Chart c;
    int a = c.below(0, kSymCalc, 1, kJoined, "sum");
    int loose = c.add(kSymFreeText);
    c.t->records[loose].comment2 = "note";
    c.t->records[loose].x = 1;
    c.t->records[loose].y = 2;
    linkFreeText(c.t, loose);
    int attached = c.add(kSymFreeText);
    c.t->records[attached].comment2 = "about sum";
    c.t->records[attached].x = kAttachedX;
    c.t->records[attached].y = static_cast<float>(a);
    linkFreeText(c.t, attached);
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    env.sortOption = 8;
    Picture p(c, env, 460, 200);
    // Layout leaves free text where it is.
    EXPECT_EQ(c[loose].x, 1.0f);
    EXPECT_EQ(c[attached].x, kAttachedX);
    ZorPixel comm = env.colours[ENV_FONT_COMM].pixel;
    int inLoose = 0;
    for (int y = 2 * 48 + 16; y < 2 * 48 + 32; y++)
        for (int x = 276; x < 276 + 32; x++) inLoose += pixelAt(p.ds, x, y) == comm;
    EXPECT_GT(inLoose, 10);
    expectImage(p.ds, "chart_free_text");
}

// A free text with its own size and colour is drawn in TrueType on the
// blittable kind, and in the built-in font (same colour) elsewhere.
TEST(Draw, FreeTextLookSizeAndColour)
{
    Chart c;
    c.bigRedFreeText();
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        Picture p(c, env, 460, 240, 1.0, kind);
        int top = 1 << 30, bottom = -1, red = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 240; x < 460; x++)
                if (pixelAt(p.ds, x, y) == 0x7C00) {
                    red++;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(red, 30);
        if (kind == 1) {
            EXPECT_GT(bottom - top, 18); // 28-pixel face
        } else {
            EXPECT_LE(bottom - top, 16); // 16-pixel built-in font
        }
    }
}

} // namespace

namespace {

TEST(Draw, ScrolledViewStubsTowardHiddenEnds)
{
    LaneChart c;
    EnvSettings env = testSettings();
    env.gridDisplay = env.mgridDisplay = env.pageGridDisplay = 0;
    FlowView v;
    v.flow = c.flow;
    v.width = 300;
    v.height = 200;
    v.hpos = -100;       // column 0 starts 100 pixels in
    v.vpos = 48 * 2.5;   // rows above 2 are out of view, so J1 is hidden
    relayout(&v, 0);
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, v.width, v.height);
    drawFlowView(ds, &v, &env);
    // D1 (row 3): box left 146, top 24; its stub runs at x = 146 - 24 - 41
    // from the centre height up to a quarter below the box top, arrowhead on top.
    ZorPixel line = env.colours[ENV_CONNECTION_LINE].pixel;
    for (int y = 24 + 12; y <= 24 + 24; y++) EXPECT_EQ(pixelAt(ds, 81, y), line) << y;
    EXPECT_EQ(pixelAt(ds, 81 - 3, 24 + 12 + 7), line); // the filled arrowhead
    EXPECT_EQ(c[c.d1].lanes, 0);                       // no lane line was drawn for it
    expectImage(ds, "chart_scrolled");
    ZorFreeDrawset(ds);
}

} // namespace

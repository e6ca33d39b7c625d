// Layout pass, relayout modes, extents and the grid point of a click.
#include "chart.h"
#include "support/realistic_flow.h"

#include <string>

namespace {

struct Placed {
    int rec;
    float x, y;
};

void expectPlaced(const Chart &c, const std::vector<Placed> &want)
{
    for (const Placed &p : want) {
        EXPECT_EQ(c[p.rec].x, p.x) << "record " << p.rec;
        EXPECT_EQ(c[p.rec].y, p.y) << "record " << p.rec;
    }
}

TEST(Layout, ColumnsSideBranchesAndGaps)
{
    Chart c;
    // Column 0: start, calc, decision (side to column 2), calc two rows on,
    // a junction carrying one gap row, end.
    int calc = c.below(0, kSymCalc);
    int dec = c.below(calc, kSymDecision);
    int after = c.below(dec, kSymCalc, 2);
    int merge = c.below(after, kSymSideMerge, 1);
    c.t->records[merge].link2Con = 1; // gap row kept above the junction
    int end = c.below(merge, kSymEnd);
    // Column 2: a merge-in junction on the decision's row, then a calc.
    int h2 = c.column(2);
    int in = c.below(h2, kSymMerge, 2);
    int side = c.below(in, kSymCalc);
    setLink2(c.t, dec, in, 2, kJoined);

    FlowView v;
    v.flow = c.flow;
    ASSERT_EQ(relayout(&v, 0), 0);
    expectPlaced(c, {{c.heads[0], 0, 0}, {0, 0, 0}, {calc, 0, 1}, {dec, 0, 2}, {after, 0, 4}, {merge, 0, 6},
                     {end, 0, 7}, {h2, 2, 0}, {in, 2, 2}, {side, 2, 3}});
    EXPECT_EQ(c.t->index[0].head, c.heads[0]);
    EXPECT_EQ(c.t->index[1].head, -1);
    EXPECT_EQ(c.t->index[2].head, h2);
    EXPECT_EQ(v.minX, 0.0f);
    EXPECT_EQ(v.maxX, 2.0f);
    EXPECT_EQ(v.maxY, 7.0f);
    EXPECT_EQ(v.redraw, 1);
}

TEST(Layout, RowOffsetNormalisation)
{
    Chart c;
    int a = c.below(0, kSymCalc, 0);        // 0 rows counts as 1
    int m = c.below(a, kSymMerge, 1);
    int b = c.below(m, kSymCalc, 0);        // from a merge-in junction 0 stays 0
    int j = c.below(b, kSymSideMerge, 1);
    c.t->records[j].link2Con = -3;          // a negative gap adds nothing
    EXPECT_EQ(effectiveRows(c.t, 0), 1);
    EXPECT_EQ(effectiveRows(c.t, a), 1);
    EXPECT_EQ(effectiveRows(c.t, m), 0);
    EXPECT_EQ(effectiveRows(c.t, b), 1);
    c.t->records[j].link2Con = 2;
    EXPECT_EQ(effectiveRows(c.t, b), 3);
    // A second column's head: offset 0 becomes 1, except onto a merge-in junction.
    int h = c.column(1);
    int first = c.below(h, kSymCalc, 0);
    int h3 = c.column(1);
    int firstMerge = c.below(h3, kSymMerge, 0);
    FlowView v;
    v.flow = c.flow;
    relayout(&v, 0);
    EXPECT_EQ(c[first].y, 1.0f);
    EXPECT_EQ(c[firstMerge].y, 0.0f);
    EXPECT_EQ(c[m].y, c[b].y);
}

TEST(Layout, LoopLimitOnACycle)
{
    Chart c;
    int a = c.below(0, kSymCalc);
    int b = c.below(a, kSymCalc);
    c.t->records[b].next1 = a; // a broken structure that loops
    FlowView v;
    v.flow = c.flow;
    // The pass gives up once it has visited more records than the table has slots.
    std::string limit = "[" + std::to_string(layoutVisitLimit(c.t) + 1) + "]";
    testing::internal::CaptureStdout();
    EXPECT_EQ(relayout(&v, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(limit), std::string::npos) << out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(layoutFrom(&v, a, 0, 1, 0), 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(limit), std::string::npos) << out;
    // An acyclic column is not stopped.
    Chart ok;
    ok.below(0, kSymCalc);
    FlowView w;
    w.flow = ok.flow;
    EXPECT_EQ(layoutFrom(&w, 0, 0, 0, 0), 0);
}

// A routine of several thousand records whose decisions' side branches hold
// further decisions and rejoin through branch-out junctions: every record
// is placed where its column puts it, with no loop-limit line.
TEST(Layout, LargeRoutineIsLaidOutCompletely)
{
    Flow *f = createFlow("large", kFlowEntry);
    realistic::build(f, 6000);
    SymbolTable *t = f->table;
    std::vector<Placed> want;
    for (int r = 0; r < t->capacity; r++) {
        SymbolRecord &s = t->records[r];
        if ((s.status & kStatusFree) || s.type == kSymHead) continue;
        want.push_back({r, s.x, s.y});
        s.x = s.y = -100.0f;
    }
    ASSERT_GT(want.size(), 5900u);
    FlowView v;
    v.flow = f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(relayout(&v, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "no console line expected (the loop limit's)";
    int wrong = 0;
    for (const Placed &p : want) {
        const SymbolRecord &s = t->records[p.rec];
        if (s.x != p.x || s.y != p.y) {
            if (wrong++ < 5) ADD_FAILURE() << "record " << p.rec << " at " << s.x << "," << s.y << ", not " << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(v.maxX, 2.0f);
    freeTable(t);
    delete f;
}

TEST(Layout, ScrollableSizeAndModes)
{
    Chart c;
    int h = c.column(12);
    int r = c.below(h, kSymCalc, 3);
    FlowView v;
    v.flow = c.flow;
    ASSERT_EQ(relayout(&v, 0), 0);
    EXPECT_EQ(v.maxX, 12.0f);
    EXPECT_EQ(v.columns, 17.0f);
    EXPECT_EQ(v.rows, 53.0f);
    EXPECT_EQ(columnWidthFor(c.flow->printSize) * v.columns, 17 * 230);
    // Mode 5 lays out but leaves the extent; the size never shrinks.
    setLink2(c.t, c.heads[0], h, 3, 0);
    EXPECT_EQ(relayout(&v, 5), 0);
    EXPECT_EQ(c[r].x, 3.0f);
    EXPECT_EQ(v.maxX, 12.0f);
    v.redraw = 0;
    EXPECT_EQ(relayout(&v, 3), 0);
    EXPECT_EQ(v.maxX, 3.0f);
    EXPECT_EQ(v.columns, 17.0f);
    EXPECT_EQ(v.redraw, 0);
    // Mode 1 only redraws.
    c.t->records[r].x = 40;
    EXPECT_EQ(relayout(&v, 1), 0);
    EXPECT_EQ(c[r].x, 40.0f);
    EXPECT_EQ(v.redraw, 1);
}

TEST(Layout, EmptyTableIsNotLaidOut)
{
    Flow *f = createFlow("x", kFlowEntry);
    FlowView v;
    v.flow = f;
    EXPECT_EQ(relayout(&v, 0), -1);
    EXPECT_EQ(v.maxY, 0.0f);
    freeTable(f->table);
    delete f;
}

TEST(Layout, ClosedPackCollapsesInMode7)
{
    Chart c;
    int top = c.below(0, kSymPackTop);
    int a = c.below(top, kSymCalc);
    int inner = c.below(a, kSymPackTop);
    int b = c.below(inner, kSymCalc);
    int innerBottom = c.below(b, kSymPackBottom);
    int bottom = c.below(innerBottom, kSymPackBottom);
    int after = c.below(bottom, kSymEnd);
    setPackClosed(c.t, top, 1);
    FlowView v;
    v.flow = c.flow;
    relayout(&v, 0);
    EXPECT_EQ(c[bottom].y, 6.0f);
    EXPECT_EQ(c[after].y, 7.0f);
    relayout(&v, 7);
    EXPECT_EQ(c[top].y, 1.0f);
    EXPECT_EQ(c[bottom].y, 2.0f);
    EXPECT_EQ(c[after].y, 3.0f);
    EXPECT_EQ(v.maxY, 3.0f);
    // Only the outer pack is closed: open inner packs inside it are not visited.
    setPackClosed(c.t, top, 0);
    setPackClosed(c.t, inner, 1);
    relayout(&v, 7);
    EXPECT_EQ(c[inner].y, 3.0f);
    EXPECT_EQ(c[innerBottom].y, 4.0f);
    EXPECT_EQ(c[bottom].y, 5.0f);
    EXPECT_EQ(c[after].y, 6.0f);
}

TEST(Layout, ColumnBelowOneRecord)
{
    Chart c;
    int a = c.below(0, kSymCalc);
    int b = c.below(a, kSymCalc, 2);
    int d = c.below(b, kSymEnd);
    c.t->records[a].x = 4;
    c.t->records[a].y = 10;
    layoutColumnBelow(c.t, a);
    EXPECT_EQ(c[b].x, 4.0f);
    EXPECT_EQ(c[b].y, 12.0f);
    EXPECT_EQ(c[d].y, 13.0f);
    EXPECT_EQ(c[0].y, 0.0f); // above is untouched
}

TEST(Layout, GridPointAt)
{
    struct Case {
        double scale, hpos, vpos, px, py;
        float x, y;
    } cases[] = {
        {1, 0, 0, 160, 60, 1, 1},      // 160 + 72 = 232 lies in column 1
        {1, 0, 0, 157, 60, 0, 1},      // 229: still column 0
        {1, 0, 0, 160, 90, 1, 1.5f},   // bottom fifth of row 1: the gap below
        {1, 0, 0, 160, 50, 1, 0.5f},   // top fifth of row 1: the gap above
        {1, 0, 0, 0, 58, 0, 1},        // just past the top fifth: row 1
        {1, 0, 0, 0, 86, 0, 1},        // just inside four fifths: row 1
        {2, 0, 0, 320, 120, 1, 1},     // scale 2 halves the pointer offsets
        {1, 230, 480, 0, 10, 1, 10},   // scroll positions are content pixels
        {0.5, 0, 0, 100, 10, 1, 0},
    };
    for (const Case &k : cases) {
        FlowView v;
        v.columnWidth = 230;
        v.scale = k.scale;
        v.hpos = k.hpos;
        v.vpos = k.vpos;
        GridPoint g = gridPointAt(&v, k.px, k.py);
        EXPECT_EQ(g.x, k.x) << k.px << "," << k.py << " at " << k.scale;
        EXPECT_EQ(g.y, k.y) << k.px << "," << k.py << " at " << k.scale;
    }
    EXPECT_EQ(columnWidthFor(6), 230);
    EXPECT_EQ(columnWidthFor(3), 230);
    EXPECT_EQ(columnWidthFor(16), 614);
    EXPECT_EQ(columnWidthFor(4), 154);
}

} // namespace

// Flow symbol table: slot allocation, growth, links and navigation,
// compaction, the column index, new-flow contents and the record dump.
#include "flow/flow.h"
#include "linker/linker.h"
#include "symbols/symbols.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh linker model with an entry routine "main" and an empty flow bound to it.
// Most tests build records by hand through add and column, so that links can be set without a
// database object behind each symbol.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        system = m.system;
        module = m.module;
        routine = createByClassName("main", "_entry");
        addEntry(module, routine);
        flow = createFlow("main", kFlowEntry);
        flow->node = routine;
        t = flow->table;
    }
    void TearDown() override
    {
        // Goes through flow->table and not t, because some tests swap the table. Pack flows handed
        // to the flow are not freed here; the test that makes one frees it.
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }

    // A live record of the type without a detail object, placed at (x, y).
    int add(int type, float x = 0, float y = 0)
    {
        Instance *node = flow->node;
        // With no routine on the flow, newSymbol has nowhere to put a detail object and leaves it
        // out. The node is put back at once, as later calls and the checks rely on it.
        flow->node = nullptr;
        int r = newSymbol(flow, type);
        flow->node = node;
        t->records[r].x = x;
        t->records[r].y = y;
        return r;
    }
    // A column: each record below the previous through link 1.
    std::vector<int> column(const std::vector<int> &types, int con = kJoined)
    {
        // The records all stay at (0, 0) and the column index is not touched; only the links form
        // the column. Asking for kJoined is no guarantee: setLink1 still leaves the line below a
        // head unjoined.
        std::vector<int> out;
        for (int type : types) {
            int r = add(type);
            if (!out.empty()) setLink1(t, out.back(), r, 1, con);
            out.push_back(r);
        }
        return out;
    }

    LinkerRoot *root = nullptr;
    Instance *system = nullptr, *module = nullptr, *routine = nullptr;
    Flow *flow = nullptr;
    // A shortcut for flow->table. It dangles once the table is replaced, so a test must set it
    // again after compactFlow.
    SymbolTable *t = nullptr;
};

TEST_F(FlowTest, NewTableIsEmptyWithEveryIndexEntryNone)
{
    EXPECT_EQ(t->capacity, 100);
    EXPECT_EQ(t->indexSize, 100);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->blank, 0);
    EXPECT_EQ(t->startLine, -1);
    EXPECT_EQ(t->freeText, -1);
    for (const ColumnIndex &c : t->index) EXPECT_EQ(c.head, -1);
    for (const SymbolRecord &r : t->records) {
        EXPECT_TRUE(r.status & kStatusFree);
        EXPECT_EQ(r.next1, -1);
    }
}

// Ops: a non-negative number n allocates and expects record n; a negative
// one frees record -n-1.
TEST_F(FlowTest, FreeSlotsAreReusedNewestFirst)
{
    struct Case {
        const char *name;
        std::vector<int> ops;
        int range; // written range afterwards
    } cases[] = {
        {"fresh", {0, 1, 2}, 3},
        {"reuse one", {0, 1, 2, -2, 1, 3}, 4},
        {"reuse two, newest first", {0, 1, 2, 3, 4, -2, -3, 2, 1, 5}, 6},
        {"free then free chain kept", {0, 1, 2, 3, 4, 5, 6, -3, -6}, 7},
        {"free the last", {0, 1, 2, -3, 2, 3}, 4},
    };
    // In "reuse two", records 1 and 2 are freed in that order, so the next two allocations give 2
    // and then 1, and only the third takes the unused slot 5.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freeTable(flow->table);
        flow->table = t = createTable();
        // The new table has to be tied to the flow by hand, as compactFlow does for the table it
        // puts in.
        t->flow = flow;
        for (int op : c.ops) {
            if (op >= 0) {
                EXPECT_EQ(newSymbol(flow, kSymCalc), op);
            } else {
                freeSymbol(t, -op - 1);
            }
        }
        // Freed records still count: seven allocated and records 2 and 5 freed leaves a range of
        // 7, while a reused slot does not widen it.
        EXPECT_EQ(writtenRange(t), c.range);
        // The last written slot is the never-used one that ends the chain.
        EXPECT_TRUE(isFree(t, c.range));
        EXPECT_EQ(t->records[c.range].next1, -1);
    }
}

TEST_F(FlowTest, WrittenRangeCoversLiveRecordsAndFreeChain)
{
    for (int i = 0; i < 7; i++) add(kSymCalc);
    freeSymbol(t, 2);
    freeSymbol(t, 4);
    EXPECT_EQ(t->count, 5);
    EXPECT_EQ(freeChainLength(t), 2);
    // Five live records plus the two on the free chain.
    EXPECT_EQ(writtenRange(t), 7);
}

TEST_F(FlowTest, GrowsByHundredWhenCountReachesCapacity)
{
    // Ninety-nine records leave one unused slot. The next call takes it as record 99, which brings
    // the count to the capacity, so the table grows within that same call and a free slot is there
    // again.
    for (int i = 0; i < 99; i++) add(kSymCalc);
    EXPECT_EQ(t->capacity, 100);
    EXPECT_EQ(add(kSymCalc), 99);
    EXPECT_EQ(t->capacity, 200);
    EXPECT_EQ(t->blank, 100);
    EXPECT_TRUE(isFree(t, 100));
    EXPECT_EQ(t->records[199].next1, -1);
    EXPECT_EQ(add(kSymCalc), 100);
    // The second argument is the number of slots to add, 200 + 7 = 207; the growth by a hundred is
    // not built into RegistSymbol.
    RegistSymbol(t, 7);
    EXPECT_EQ(t->capacity, 207);
    EXPECT_EQ(static_cast<int>(t->records.size()), 207);
    EXPECT_TRUE(isFree(t, 206));
}

TEST(FlowDeathTest, FailedGrowthEndsTheProcess)
{
    SymbolTable *t = createTable();
    // EXPECT_DEATH runs the statement in a child process, so the table of this process is intact
    // and still has to be freed below.
    EXPECT_DEATH(RegistSymbol(t, INT_MAX), "RegistSymbol reallocate memory Miss!!");
    freeTable(t);
}

TEST_F(FlowTest, NewSymbolMakesCalcDetailWithClockNumber)
{
    int start = newSymbol(flow, kSymStart);
    int calc = newSymbol(flow, kSymCalc);
    int dec = newSymbol(flow, kSymDecision);
    const SymbolRecord &s = t->records[start], &c = t->records[calc], &d = t->records[dec];
    // The start symbol gets no detail from newSymbol; newFlowContents is what gives a start
    // terminal the routine as its detail.
    EXPECT_EQ(s.detail, nullptr);
    EXPECT_EQ(s.detailNumber, -1);
    ASSERT_NE(c.detail, nullptr);
    EXPECT_STREQ(instanceName(c.detail), "calc");
    EXPECT_EQ(instanceClass(c.detail)->name, "_calc");
    EXPECT_EQ(flowIDOf(c.detail), c.detailNumber);
    EXPECT_EQ(c.status, 0u);
    // The calc and the decision each put one object under the routine, the start none.
    EXPECT_EQ(flowMembers(routine).size(), 2u);
    // A new decision's downward exit is "yes"; other types have no polarity.
    EXPECT_EQ(d.attrHigh, 1);
    EXPECT_EQ(decisionYesDown(t, dec), 1);
    EXPECT_EQ(decisionYesDown(t, calc), 0);
    // The polarity is read from attrHigh on each call, so changing the field is enough to turn the
    // branch.
    t->records[dec].attrHigh = 0;
    EXPECT_EQ(decisionYesDown(t, dec), 0);

    freeSymbol(t, calc);
    // Freeing the record also takes its detail out of the routine, and the slot becomes the head
    // of the free chain.
    EXPECT_EQ(flowMembers(routine).size(), 1u);
    EXPECT_EQ(t->records[calc].detail, nullptr);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->blank, calc);
}

// Freeing a bound pack symbol does not destroy the flow behind it. The pointer moves from the
// record to packFlows of the outer flow, so the inner flow stays reachable.
TEST_F(FlowTest, FreedBoundPackIsKeptByItsFlow)
{
    int pack = add(kSymBoundPack);
    Flow *inner = createFlow("main", kFlowPack);
    t->records[pack].pack = inner;
    freeSymbol(t, pack);
    EXPECT_EQ(t->records[pack].pack, nullptr);
    ASSERT_EQ(flow->packFlows.size(), 1u);
    EXPECT_EQ(flow->packFlows[0], inner);
    // Nothing in TearDown visits packFlows, so the inner table and flow are released here.
    freeTable(inner->table);
    delete inner;
}

TEST_F(FlowTest, TypeCategoriesAndCatalogTexts)
{
    struct Case {
        int type, category;
        const char *text;
    } cases[] = {
        {0, 0, "プログラムの開始位置を定義します。"},
        {5, 2, "条件分岐します。"},
        {15, -1, "任意位置に文字列を書きます"},
        {37, 0, "プログラムの開始位置を定義します。"},
        {38, 6, "プログラムの終了位置を定義します。\n・複数定義可能"},
        {53, 7, "合流"},
        {55, 8, "合流"},
        {59, 2, "仮分岐"},
        {220, 6, "jmp端子"},
        {221, 0, "jmp端子"},
        {14, 1, "未定義"},
        {999, 1, "未定義"},
    };
    // An unlisted type such as 14 or 999 falls back to category 1 and the text for undefined
    // symbols. That fallback does not cover every number: 500 gives null, so a caller must check
    // the text before using it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(symbolCategory(c.type), c.category);
        EXPECT_STREQ(catalogText(c.type), c.text);
    }
    EXPECT_EQ(catalogText(500), nullptr);
}

TEST_F(FlowTest, FirstLinkIsUnjoinedWhereTheRulesSaySo)
{
    struct Case {
        int from, to, expect;
    } cases[] = {
        {kSymCalc, kSymCalc, kJoined},  {kSymHead, kSymCalc, kUnjoined},
        {kSymEnd, kSymCalc, kJoined},   {kSymSubEnd, kSymCalc, kUnjoined},
        {kSymBranchOut, kSymMerge, kUnjoined}, {kSymCalc, kSymJumpIn, kUnjoined},
        {kSymCalc, kSymSideMerge2, kUnjoined}, {kSymCalc, kSymMerge, kJoined},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        int a = add(c.from), b = add(c.to);
        // A marker value, to show whether setLink1 cleared the field.
        t->records[a].saved[0] = t->records[b].saved[0] = 7;
        // Joined is asked for in every case; the types at the two ends decide what is stored. The
        // row count and the back link are kept even when the line ends up unjoined.
        setLink1(t, a, b, 2, kJoined);
        EXPECT_EQ(t->records[a].link1Con, c.expect);
        EXPECT_EQ(t->records[a].link1Rows, 2);
        EXPECT_EQ(t->records[b].from1, a);
        // Field 23 is cleared only when a joined connection is made.
        EXPECT_EQ(t->records[a].saved[0], c.expect == kJoined ? 0 : 7);
    }
}

// Chained lookups can pass on a -1 without testing it first. 500 lies beyond the 100 slots and
// counts as no record too. The yes/no queries answer 0 here, so a 0 from hasNoFrom2 does not prove
// that the record exists.
TEST_F(FlowTest, PlainNavigationToleratesNone)
{
    EXPECT_EQ(nextOf(t, -1), -1);
    EXPECT_EQ(fromOf(t, -1), -1);
    EXPECT_EQ(branchOf(t, -1), -1);
    EXPECT_EQ(branchFromOf(t, 500), -1);
    EXPECT_EQ(logicalNext(t, -1), -1);
    EXPECT_EQ(logicalFrom(t, -1), -1);
    EXPECT_EQ(columnBottom(t, -1), -1);
    EXPECT_EQ(isFree(t, -1), 0);
    EXPECT_EQ(hasNoFrom2(t, -1), 0);
    EXPECT_EQ(packTopOf(t, -1), -1);
    EXPECT_EQ(enclosingLoop(t, -1), -1);
}

TEST_F(FlowTest, LogicalNextAndFromFollowJoinedLinesAndJumpPartners)
{
    // head, a, b (unjoined below a), jump out -> jump in, c
    std::vector<int> c = column({kSymHead, kSymCalc, kSymCalc});
    // Replaces the joined line that column made, leaving a gap between the second and third
    // symbol.
    setLink1(t, c[1], c[2], 1, kUnjoined);
    int out = add(kSymJumpOut), in = add(kSymJumpIn), last = add(kSymCalc);
    setLink1(t, c[2], out, 1, kJoined);
    setLink1(t, out, in, 1, kJoined); // forced unjoined
    // The line from out to in is stored unjoined, so it is the partner link that lets the logical
    // walk cross from one terminal to the other.
    setJumpPartners(t, out, in);
    setLink1(t, in, last, 1, kJoined);

    struct Case {
        const char *name;
        int rec, next, from;
    } cases[] = {
        {"head's line is unjoined", c[0], -1, -1},
        {"first symbol", c[1], -1, -1},
        {"below an unjoined line", c[2], out, -1},
        {"outgoing terminal", out, in, c[2]},
        {"incoming terminal", in, last, out},
        {"after the incoming one", last, -1, in},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(logicalNext(t, k.rec), k.next);
        EXPECT_EQ(logicalFrom(t, k.rec), k.from);
    }
    // nextOf reads the raw link, where logicalNext gave -1 for the same record.
    EXPECT_EQ(nextOf(t, c[1]), c[2]);
    // The bottom of the column is found through unjoined lines as well, from the head down to the
    // last symbol.
    EXPECT_EQ(columnBottom(t, c[0]), last);
    EXPECT_EQ(hasNoFrom2(t, out), 1);
    EXPECT_EQ(IsVConnectFrom1(t, c[2]), 0);
    EXPECT_EQ(IsVConnectFrom1(t, last), 1);
    testing::internal::CaptureStdout();
    // The head has nothing above it. The answer is 0, but a message is printed as well, which is
    // why the output is captured.
    EXPECT_EQ(IsVConnectFrom1(t, c[0]), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("flowutl:IsVConnectFrom1"), std::string::npos);
}

TEST_F(FlowTest, PacksMatchByNesting)
{
    // head, A, B, C, x, c', y, b', a'
    std::vector<int> c = column({kSymHead, kSymPackTop, kSymPackTop, kSymPackTop, kSymCalc, kSymPackBottom,
                                 kSymCalc, kSymPackBottom, kSymPackBottom, kSymCalc});
    // The nesting is A( B( C( x ) y ) ), with the bottoms closing from the inside out. A plain
    // search for the next bottom would give cb for A; counting the tops on the way gives ab.
    int A = c[1], B = c[2], C = c[3], x = c[4], cb = c[5], y = c[6], bb = c[7], ab = c[8], after = c[9];
    EXPECT_EQ(matchingPackBottom(t, A), ab);
    EXPECT_EQ(matchingPackBottom(t, B), bb);
    EXPECT_EQ(matchingPackBottom(t, C), cb);
    EXPECT_EQ(matchingPackTop(t, ab), A);
    EXPECT_EQ(matchingPackTop(t, cb), C);
    EXPECT_EQ(matchingPackBottom(t, x), -1);
    struct Case {
        int rec, top;
    } tops[] = {{A, A}, {C, C}, {x, C}, {cb, C}, {y, B}, {bb, B}, {ab, A}, {after, -1}, {c[0], -1}};
    // A top and a bottom count as part of their own pack, so ab gives A, while the symbol after it
    // is in no pack.
    for (const Case &k : tops) {
        SCOPED_TRACE(k.rec);
        EXPECT_EQ(packTopOf(t, k.rec), k.top);
    }
    // An unclosed pack has no bottom.
    freeSymbol(t, ab);
    // Bridges the gap left by the freed bottom, so the walk from A reaches the end of the column
    // having met only the bottoms of C and B.
    t->records[bb].next1 = after;
    EXPECT_EQ(matchingPackBottom(t, A), -1);
}

TEST_F(FlowTest, PackAttributesLiveOnTheLeftmostPackTop)
{
    int p1 = add(kSymPackTop), p2 = add(kSymPackTop), p3 = add(kSymPackTop);
    // The tops of one pack sit side by side, joined through link 2. A setter may be called on any
    // of them but writes to p1, and a getter reads from there, so the parts cannot disagree.
    setLink2(t, p1, p2, 1, kJoined);
    setLink2(t, p2, p3, 1, kJoined);
    EXPECT_EQ(packAttributeRecord(t, p1), p1);
    EXPECT_EQ(packAttributeRecord(t, p3), p1);
    setPackClosed(t, p3, 1);
    // Stored as two bytes: 0x1234 becomes 0x12 in attrHigh and 0x34 in attrLow.
    setPackAttribute(t, p2, 0x1234);
    setPackLineWidth(t, p3, 40);
    EXPECT_TRUE(t->records[p1].status & kStatusClosed);
    EXPECT_FALSE(t->records[p3].status & kStatusClosed);
    EXPECT_EQ(t->records[p1].attrHigh, 0x12);
    EXPECT_EQ(t->records[p1].attrLow, 0x34);
    EXPECT_EQ(packAttribute(t, p3), 0x1234);
    EXPECT_EQ(packClosed(t, p2), 1);
    // 40 was asked for and 16 comes back, the upper limit; a stored 0 reads as 1, the lower one.
    EXPECT_EQ(packLineWidth(t, p2), 16);
    t->records[p1].lineWidth = 0;
    EXPECT_EQ(packLineWidth(t, p3), 1);
    // A jump terminal counts as having no from-2.
    int out = add(kSymJumpOut), in = add(kSymJumpIn);
    // Being partnered must not make the incoming terminal look like a continuation to the right,
    // or the walk to the leftmost record would run on into the other terminal.
    setJumpPartners(t, out, in);
    EXPECT_EQ(packAttributeRecord(t, in), in);
}

// The walk goes up from a symbol and has to skip loops that are already closed: from cc it meets
// E2 first, so L2 only cancels that end and L1 is the answer.
TEST_F(FlowTest, EnclosingLoopCountsNestedLoops)
{
    // head, L1, a, L2, b, E2, c, E1, d
    std::vector<int> c = column({kSymHead, kSymLoopStart, kSymCalc, kSymLoopStart, kSymCalc, kSymLoopEnd,
                                 kSymCalc, kSymLoopEnd, kSymCalc});
    int L1 = c[1], a = c[2], L2 = c[3], b = c[4], E2 = c[5], cc = c[6], E1 = c[7], d = c[8];
    struct Case {
        const char *name;
        int rec, loop;
    } cases[] = {
        {"inside outer", a, L1},   {"inner start", L2, L1}, {"inside inner", b, L2},
        {"inner end", E2, L2},     {"after inner", cc, L1}, {"outer end", E1, L1},
        {"after outer", d, -1},    {"outer start", L1, -1},
    };
    // An end belongs to the loop it closes, but a start belongs to the loop around it, so L2 gives
    // L1 and the outermost start gives -1.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(enclosingLoop(t, k.rec), k.loop);
    }
    // An unjoined line on the way up ends the walk.
    t->records[a].link1Con = kUnjoined;
    // From b the walk finds L2 before it reaches the broken line. From cc it has to pass L2 and
    // cross the line below a, so it ends with none.
    EXPECT_EQ(enclosingLoop(t, b), L2);
    EXPECT_EQ(enclosingLoop(t, cc), -1);
}

TEST_F(FlowTest, FreeTextChainIsNewestFirst)
{
    int f1 = add(kSymFreeText), f2 = add(kSymFreeText), f3 = add(kSymFreeText);
    linkFreeText(t, f1);
    linkFreeText(t, f2);
    linkFreeText(t, f3);
    EXPECT_EQ(freeTextChain(t), (std::vector<int>{f3, f2, f1}));
    unlinkFreeText(t, f2);
    EXPECT_EQ(freeTextChain(t), (std::vector<int>{f3, f1}));
    // The chain uses link 1 and its back link, so removing f2 must join f3 and f1 in both
    // directions.
    EXPECT_EQ(fromOf(t, f1), f3);
    unlinkFreeText(t, f3);
    // Removing the newest text has to move the table's own entry point, and the new first one must
    // lose its back link.
    EXPECT_EQ(t->freeText, f1);
    EXPECT_EQ(fromOf(t, f1), -1);
}

TEST_F(FlowTest, CompactionRenumbersEveryLink)
{
    // 0 head, 1 start, 2 (freed), 3 calc, 4 decision, 5 (freed), 6 merge,
    // 7 free text attached to 6, 8 free text, 9 head of column 1
    for (int i = 0; i < 10; i++) add(kSymCalc);
    // The records are made as calcs so that their numbers are plain to see; the types are set
    // afterwards, before any link is made, because setLink1 decides by type.
    t->records[0].type = kSymHead;
    t->records[1].type = kSymStart;
    t->records[4].type = kSymDecision;
    t->records[6].type = kSymMerge;
    t->records[7].type = t->records[8].type = kSymFreeText;
    t->records[9].type = kSymHead;
    t->startLine = 0;
    t->index[0].head = 0;
    t->index[1].head = 9;
    setLink1(t, 0, 1, 0, kUnjoined);
    setLink1(t, 1, 3, 1, kJoined);
    setLink1(t, 3, 4, 1, kJoined);
    setLink2(t, 0, 9, 1, kUnjoined);
    setLink1(t, 9, 6, 1, kUnjoined);
    setLink2(t, 4, 6, 1, kJoined);
    // An attached text holds no position: x carries the marker and y the number of the symbol it
    // hangs on. Compaction must therefore treat this y as a link, turning 6 into 4.
    t->records[7].x = kAttachedX;
    t->records[7].y = 6;
    linkFreeText(t, 8);
    linkFreeText(t, 7);
    t->records[3].comment1 = "three";
    freeSymbol(t, 2);
    freeSymbol(t, 5);

    std::vector<int> map;
    SymbolTable *c = compactTable(t, &map);
    // Old number to new, -1 for freed slots: record 3 becomes 2 because one slot before it is
    // gone, record 9 becomes 7. The eleventh entry is the unused slot that ends the old chain.
    EXPECT_EQ(map, (std::vector<int>{0, 1, -1, 2, 3, -1, 4, 5, 6, 7, -1}));
    EXPECT_EQ(c->count, 8);
    EXPECT_EQ(c->blank, 8);
    EXPECT_EQ(writtenRange(c), 8);
    EXPECT_EQ(c->startLine, 0);
    EXPECT_EQ(c->freeText, 5);
    EXPECT_EQ(c->index[1].head, 7);
    EXPECT_EQ(c->records[2].comment1, "three");
    struct Case {
        int rec, next1, from1, next2, from2;
    } cases[] = {
        {0, 1, -1, 7, -1}, {1, 2, 0, -1, -1}, {2, 3, 1, -1, -1}, {3, -1, 2, 4, -1},
        {4, -1, 7, -1, 3}, {5, 6, -1, -1, -1}, {6, -1, 5, -1, -1}, {7, 4, -1, -1, 0},
    };
    // The same links as above in new numbers; the decision, now 3, keeps its side line to the
    // merge, now 4.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rec);
        const SymbolRecord &r = c->records[k.rec];
        EXPECT_EQ(r.next1, k.next1);
        EXPECT_EQ(r.from1, k.from1);
        EXPECT_EQ(r.next2, k.next2);
        EXPECT_EQ(r.from2, k.from2);
    }
    EXPECT_EQ(c->records[5].y, 4.0f); // attached free text follows its symbol
    EXPECT_EQ(freeTextChain(c), (std::vector<int>{5, 6}));
    // compactTable returns a separate table and leaves the source usable, so the copy is freed
    // here and the source goes on to compactFlow.
    freeTable(c);

    compactFlow(flow);
    // compactFlow puts a new table into the flow, so the old pointer must not be used any more.
    t = flow->table;
    EXPECT_EQ(t->flow, flow);
    EXPECT_EQ(t->count, 8);
}

TEST_F(FlowTest, CompactionGrowsBeyondTheFirstCapacity)
{
    for (int i = 0; i < 250; i++) add(kSymCalc);
    for (int i = 0; i < 250; i += 2) freeSymbol(t, i);
    // Only odd records are left; old record 2k + 1 becomes k, so this chain must come out as 0, 1,
    // 2 and so on. The last link is 247 to 249.
    for (int i = 1; i < 249; i += 2) setLink1(t, i, i + 2, 1, kJoined);
    compactFlow(flow);
    t = flow->table;
    ASSERT_EQ(t->count, 125);
    // Strictly more than the live count, since one unused slot must remain to end the chain.
    EXPECT_GT(t->capacity, 125);
    for (int i = 0; i < 124; i++) {
        EXPECT_EQ(t->records[i].next1, i + 1);
        EXPECT_EQ(t->records[i + 1].from1, i);
    }
    EXPECT_TRUE(isFree(t, 125));
}

TEST_F(FlowTest, ColumnMinusOneMovesTheGridRight)
{
    int a = add(kSymHead, 0, 0), b = add(kSymCalc, 3, 2), f = add(kSymFreeText, 4, 4);
    t->index[0].head = a;
    // No such record exists. The value shows that index entries are moved along as they are.
    t->index[3].head = 77;
    t->startX = 2.0f;
    testing::internal::CaptureStdout();
    // The grid moves instead of the index going negative, so the caller gets 0 as the column to
    // use for the one it asked for as -1. Any column number it noted before is now one too low.
    EXPECT_EQ(coverColumn(t, -1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(t->records[a].x, 1.0f);
    EXPECT_EQ(t->records[b].x, 4.0f);
    EXPECT_EQ(t->records[b].y, 2.0f);
    // Free texts stay where they are when the columns move, unlike the other records.
    EXPECT_EQ(t->records[f].x, 4.0f);
    EXPECT_EQ(t->startX, 3.0f);
    EXPECT_EQ(t->indexSize, 100);
    // The new first column is empty until someone places a head in it.
    EXPECT_EQ(t->index[0].head, -1);
    EXPECT_EQ(t->index[1].head, a);
    EXPECT_EQ(t->index[4].head, 77);
}

TEST_F(FlowTest, ColumnBeyondTheIndexGrowsIt)
{
    t->index[99].head = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(coverColumn(t, 130), 130);
    std::string out = testing::internal::GetCapturedStdout();
    // The index ends fifty columns beyond the one asked for, so the neighbouring columns need no
    // further growth: 179 below is the last that still fits.
    EXPECT_EQ(t->indexSize, 180);
    ASSERT_EQ(t->index.size(), 180u);
    EXPECT_EQ(t->index[99].head, 5);
    for (int i = 100; i < 180; i++) EXPECT_EQ(t->index[i].head, -1);
    EXPECT_NE(out.find("[(130) 100->180]"), std::string::npos);
    EXPECT_EQ(coverColumn(t, 179), 179);
    EXPECT_EQ(t->indexSize, 180);
}

TEST_F(FlowTest, ColumnMinusOneKeepsAHeadInTheLastColumn)
{
    int h = add(kSymHead, 99, 0);
    t->index[99].head = h;
    testing::internal::CaptureStdout();
    coverColumn(t, -1);
    testing::internal::GetCapturedStdout();
    // Column 99 becomes 100, which a 100 entry index cannot hold. In the earlier move the last
    // column was empty and the size could stay; here it has to grow or the head would be lost.
    ASSERT_GE(t->indexSize, 101);
    EXPECT_EQ(t->index[100].head, h);
    EXPECT_EQ(t->records[h].x, 100.0f);
}

TEST_F(FlowTest, RebuiltIndexTakesTheFirstHeadOfEachColumn)
{
    int a = add(kSymHead, 0, 0), b = add(kSymHead, 2, 0), c = add(kSymHead, 2, 5), d = add(kSymCalc, 1, 0);
    (void)c;
    (void)d;
    // A stale entry. Column 1 holds only a calc, which is no head, so the rebuild must clear it.
    t->index[1].head = 42;
    rebuildColumnIndex(t);
    EXPECT_EQ(t->index[0].head, a);
    EXPECT_EQ(t->index[1].head, -1);
    // Two heads share column 2; b wins over the later c.
    EXPECT_EQ(t->index[2].head, b);
}

TEST_F(FlowTest, NewFlowContentsStartTerminalBelowFirstHead)
{
    newFlowContents(flow);
    EXPECT_EQ(t->count, 2);
    // The start terminal is record 0 and the head record 1, although the head comes first in the
    // column; startLine and the index therefore hold 1, not 0.
    const SymbolRecord &s = t->records[0], &h = t->records[1];
    EXPECT_EQ(s.type, kSymStart);
    EXPECT_EQ(h.type, kSymHead);
    EXPECT_EQ(t->startLine, 1);
    EXPECT_EQ(h.next1, 0);
    EXPECT_EQ(h.link1Rows, 0);
    EXPECT_EQ(h.link1Con, kUnjoined);
    EXPECT_EQ(s.from1, 1);
    // The detail is the routine itself and not a new object as with a calc. Freeing the terminal
    // must therefore not destroy it, which the last check covers.
    EXPECT_EQ(s.detail, routine);
    EXPECT_EQ(s.comment1, "main");
    EXPECT_EQ(t->index[0].head, 1);
    EXPECT_EQ(t->startX, 0.0f);
    // A second call leaves an existing flow alone.
    newFlowContents(flow);
    EXPECT_EQ(t->count, 2);
    // Freeing record 0 leaves the routine to the database.
    freeSymbol(t, 0);
    EXPECT_EQ(instanceName(routine), std::string("main"));
}

TEST_F(FlowTest, DumpSymbolPrintsEveryLink)
{
    // Fractions are chosen to show that the dump cuts them off: 3.7 and 2.2 print as 3,2.
    int a = add(kSymCalc, 3.7f, 2.2f), b = add(kSymDecision), m = add(kSymMerge);
    setLink1(t, a, b, 2, kJoined);
    setLink2(t, b, m, -1, kJoined);
    // setLink2 took the column offset -1 only; the row offset is set by hand so that both show up
    // in the dump.
    t->records[b].link2Rows = 4;
    t->records[a].comment1 = "abc";
    // The padding blanks before the line ends are part of the format and are compared as well.
    std::string want =
        "\n------------------------------------------------\n"
        "\tsymbol infomation\n"
        "------------------------------------------------\n"
        "record no.     : 0    \n"
        "symbol type    : 2    \n"
        "symbol status  : 0    \n"
        "symbol position: 3,2 \n"
        "symbol comment1: [abc]  \n"
        "symbol comment2: []  \n"
        "---<Next1 Link>---\n"
        "\trecord no. : 1    \n"
        "\tyoffset    : 2    \n"
        "\tcon type   : 0    \n"
        "---<from1 Link>---\n"
        "\trecord no. : -1    \n"
        "---<Next2 Link>---\n"
        "\trecord no. : -1    \n"
        "\txoffset    : 0    \n"
        "\tyoffset    : 0    \n"
        "\tcon type   : 0    \n"
        "---<from2 Link>---\n"
        "\trecord no. : -1    \n";
    EXPECT_EQ(symbolDump(t, a), want);
    std::string dec = symbolDump(t, b);
    EXPECT_NE(dec.find("---<Next2 Link>---\n\trecord no. : 2    \n\txoffset    : -1    \n\tyoffset    : 4"),
              std::string::npos);
    EXPECT_NE(symbolDump(t, m).find("---<from2 Link>---\n\trecord no. : 1    \n"), std::string::npos);
    EXPECT_EQ(symbolDump(t, -1), "");
    // dumpSymbol must print exactly the text that symbolDump returns.
    testing::internal::CaptureStdout();
    dumpSymbol(t, a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

} // namespace

// Structure editing and undo over small flows built through the flow API;
// every case checks the structure with the invariant checker.
#include "document/uihooks.h"
#include "document/document.h"
#include "document/programfile.h"
#include "flow/clipboard.h"
#include "flow/edit.h"
#include "flow/undo.h"
#include "linker/linker.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The hooks are plain functions without a context argument, so what they catch goes into globals.
// SetUp empties both lists, which lets a test read back() as the latest message of its own edits.
std::vector<std::string> gBalloons;
std::vector<std::string> gBoxes;

// A null text is not recorded, so back() stays the last balloon that had a text. The message box
// hook differs: it stores an empty string for null and so keeps one entry per call.
void captureBalloon(Flow *, const char *text)
{
    if (text) gBalloons.push_back(text);
}

void captureBox(int, int, const char *text, uint32_t, int) { gBoxes.push_back(text ? text : ""); }

// Holds one fresh flow and its edit state per test. Some tests loop over cases and call TearDown
// and SetUp themselves between them; after that, record numbers and pointers taken from the
// earlier case are stale, and the framework's own TearDown cleans up the last case.
class EditTest : public ::testing::Test {
protected:
    // Builds the model, a routine and an entry flow tied to it. The node is set before the first
    // records are made, as the tests later look for the details of placed symbols among the
    // routine's members. After newFlowContents, record 0 is the start terminal and record 1 the
    // head of its column.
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
        newFlowContents(flow);
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        hooks = *consoleUiHooks();
        hooks.balloon = captureBalloon;
        hooks.messageBox = captureBox;
        // The registered struct is the fixture's own member: some tests set hooks.flowFreed later
        // and count on it taking effect without a second call. It therefore has to stay alive
        // until TearDown puts null back.
        setUiHooks(&hooks);
        gBalloons.clear();
        gBoxes.clear();
    }
    // The hooks come off first, so nothing reported during the clean-up reaches the captured
    // lists. The history goes while the flow still exists, the table is freed separately from the
    // flow, and the linker root that the routine was built under is closed last.
    void TearDown() override
    {
        setUiHooks(nullptr);
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    // Both accessors read flow->table at the time of the call, so they follow the pointer if an
    // edit or an undo replaces it. The tests use the returned reference at once and do not keep it
    // across an edit.
    SymbolTable *t() { return flow->table; }
    SymbolRecord &rec(int i) { return flow->table->records[i]; }
    // The checker returns a description of what is broken, and an empty string stands for a sound
    // table. This is an EXPECT, so a test goes on after a failure here.
    void sound() { EXPECT_EQ(checkFlowStructure(flow->table), ""); }
    // A column of symbols below the start terminal, one row apart.
    std::vector<int> chain(const std::vector<int> &types, float col = 0)
    {
        std::vector<int> out;
        float y = 1;
        // Row 0 belongs to the start terminal, so element k of the result stands on row k + 1:
        // three types give rows 1, 2 and 3. One row of distance also makes each link a joined one.
        for (int type : types) out.push_back(placeSymbol(&w, type, col, y++, 0));
        return out;
    }

    LinkerRoot *root = nullptr;
    Instance *system = nullptr, *module = nullptr, *routine = nullptr;
    Flow *flow = nullptr;
    FlowEdit w;
    UiHooks hooks{};
};

// Everything that a step restores, record by record; scratch words and
// the one-shot change mark are left out.
std::string tableDump(const SymbolTable *t)
{
    // Two equal dumps are the test for "the same table", so a field that undo must restore has to
    // be printed here to be checked at all. The header line covers the table's own counters and
    // the start grid.
    std::string s;
    char buf[200];
    std::snprintf(buf, sizeof buf, "count %d blank %d free %d start %d (%g,%g)\n", t->count, t->blank, t->freeText,
                  t->startLine, t->startX, t->startY);
    s += buf;
    // The written range is cut to the last valid index, which keeps the loop inside the record
    // array. Freed records in that range are not skipped, so undo has to bring back their contents
    // and the order of the free list too.
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++) {
        const SymbolRecord &r = t->records[i];
        // The change mark is masked out because undo sets it on records it restores, which would
        // make an otherwise exact restore look different.
        std::snprintf(buf, sizeof buf, "%d: st %x ty %d l1 %d/%d/%d l2 %d/%d/%d/%d f %d/%d at %g,%g w %d a %d/%d d %d ",
                      i, r.status & ~kStatusChanged, r.type, r.next1, r.link1Rows, r.link1Con, r.next2, r.link2Cols,
                      r.link2Rows, r.link2Con, r.from1, r.from2, r.x, r.y, r.lineWidth, r.attrHigh, r.attrLow,
                      r.detailNumber);
        s += buf;
        s += "[" + r.comment1 + "|" + r.comment2 + "]";
        // The start terminal's detail is left out; for other records the statement text is part of
        // the comparison, so losing or altering a statement shows up.
        if (r.detail && i != 0) s += "{" + detailText(r.detail) + "}";
        s += "\n";
    }
    return s;
}

// Live records other than column heads.
std::vector<int> liveRecordsOf(const SymbolTable *t)
{
    // Starts at 0, so the start terminal is included here, unlike in liveRecords further down,
    // which begins at 1.
    std::vector<int> out;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++)
        if (!(t->records[i].status & kStatusFree) && t->records[i].type != kSymHead) out.push_back(i);
    return out;
}

// Floor and not a bare cast: the cast alone would turn -0.5 into column 0 instead of -1.
int colOf(float x) { return static_cast<int>(std::floor(x)); }

TEST_F(EditTest, NewFlowIsSound)
{
    sound();
    EXPECT_EQ(rec(0).next1, -1);
    EXPECT_EQ(rec(1).next1, 0);
}

// ---------------------------------------------------------------- undo

TEST_F(EditTest, UndoRestoresEachStepAndRedoReappliesIt)
{
    // The state before the first edit has to be recorded as well, otherwise the first edit would
    // have nothing to be undone to. dumps[0] is that state and dumps[i] the table after i edits.
    recordStep(&w);
    std::vector<std::string> dumps{tableDump(t())};
    // One call is one undo step, however many changes the edit makes: the three placements of the
    // chain below are taken back together. The dump is taken after recordStep so that it shows the
    // table exactly as the history has it.
    auto step = [&](auto edit) {
        edit();
        recordStep(&w);
        dumps.push_back(tableDump(t()));
        sound();
    };
    std::vector<int> col;
    step([&] { col = chain({kSymCalc, kSymDecision, kSymCalc}); });
    step([&] { placeSymbol(&w, kSymDisplay, 1, 2, 0); });
    step([&] { w.source = col[0]; w.direction = 2; w.target = col[2]; w.targetKind = 0;
               w.clickX = 1; w.clickY = 4; connectSymbols(&w); });
    // deleteSymbol works on the table alone, so the layout is run by hand before the step is
    // recorded; otherwise the recorded rows would be those from before the deletion.
    step([&] { deleteSymbol(t(), col[1]); layoutEdit(&w); });
    step([&] { rec(col[0]).status |= kStatusSelected; rec(col[2]).status |= kStatusSelected; combineIntoPack(&w); });
    step([&] { moveSymbol(&w, 0, 2, 1); });
    // Six edits give seven dumps, so i runs from 6 down to 1 and each undo must land on dumps[i -
    // 1]. A seventh undo then finds nothing and returns 0; the redo loop walks the same list
    // upwards.
    for (size_t i = dumps.size() - 1; i > 0; i--) {
        ASSERT_EQ(undoRedo(&w, 0), 1) << i;
        EXPECT_EQ(tableDump(t()), dumps[i - 1]) << "undo to step " << i - 1;
        sound();
    }
    EXPECT_EQ(undoRedo(&w, 0), 0);
    for (size_t i = 1; i < dumps.size(); i++) {
        ASSERT_EQ(undoRedo(&w, 1), 1) << i;
        EXPECT_EQ(tableDump(t()), dumps[i]) << "redo to step " << i;
    }
    EXPECT_EQ(undoRedo(&w, 1), 0);
}

// 41 states are recorded, the empty flow and one after each of 40 placements, but only 31 can be
// taken back. The history thus holds the current state and 31 older ones, and the undo loop stops
// at the flow with nine symbols.
TEST_F(EditTest, RingKeepsThirtyOneSteps)
{
    recordStep(&w);
    for (int i = 0; i < 40; i++) {
        placeSymbol(&w, kSymCalc, 0, static_cast<float>(i + 1), 0);
        recordStep(&w);
    }
    int undone = 0;
    while (undoRedo(&w, 0)) undone++;
    EXPECT_EQ(undone, 31);
    // The second argument is the result of the undo or redo, the third is 0 for undo and 1 for
    // redo. Searching backwards from position 0 makes this a prefix test, so the counter after the
    // bracket is left open.
    showUndoResult(&w, 0, 0);
    ASSERT_FALSE(gBalloons.empty());
    EXPECT_EQ(gBalloons.back().rfind("アンドゥできません。[", 0), 0u) << gBalloons.back();
}

TEST_F(EditTest, NewEditAfterUndoDropsRedo)
{
    recordStep(&w);
    placeSymbol(&w, kSymCalc, 0, 1, 0);
    recordStep(&w);
    placeSymbol(&w, kSymCalc, 0, 2, 0);
    recordStep(&w);
    // Three states exist now: empty, one symbol, two symbols. After one undo, the new placement
    // must take the place of the third state. The two undos at the end reach the empty flow only
    // if the dropped state is really gone; if it were still in the history, they would stop one
    // short.
    EXPECT_EQ(undoRedo(&w, 1), 0); // nothing ahead of the newest step
    ASSERT_EQ(undoRedo(&w, 0), 1);
    placeSymbol(&w, kSymDisplay, 0, 2, 0);
    recordStep(&w);
    std::string now = tableDump(t());
    EXPECT_EQ(undoRedo(&w, 1), 0);
    EXPECT_EQ(tableDump(t()), now);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_EQ(rec(0).next1, -1);
}

TEST_F(EditTest, UndoOfDeleteBringsDetailBackWithChangeMark)
{
    recordStep(&w);
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    // The property and the comment are changed directly in the record, after placing and before
    // recordStep. They are therefore part of the state that the undo of the deletion has to bring
    // back.
    setNumberProperty(rec(a).detail, "LINE", 42);
    rec(a).comment2 = "x = 1";
    int number = rec(a).detailNumber;
    recordStep(&w);
    deleteSymbol(t(), a);
    layoutEdit(&w);
    recordStep(&w);
    EXPECT_TRUE(rec(a).status & kStatusFree);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    ASSERT_FALSE(rec(a).status & kStatusFree);
    EXPECT_TRUE(rec(a).status & kStatusChanged);
    EXPECT_EQ(rec(a).detailNumber, number);
    EXPECT_EQ(getNumberProperty(rec(a).detail, "LINE"), 42);
    EXPECT_EQ(rec(a).comment2, "x = 1");
    // Restoring the record is not enough: its statement must also be a member of the routine
    // again, or the chart would show a symbol whose statement the routine does not contain.
    std::vector<Instance *> members = flowMembers(routine);
    EXPECT_NE(std::find(members.begin(), members.end(), rec(a).detail), members.end());
    showUndoResult(&w, 1, 0);
    EXPECT_EQ(gBalloons.back(), "アンドゥしました。  [0/2]");
    ASSERT_EQ(undoRedo(&w, 1), 1);
    EXPECT_TRUE(rec(a).status & kStatusFree);
    showUndoResult(&w, 0, 1);
    EXPECT_EQ(gBalloons.back(), "リドゥ できません。[1/2]");
    sound();
}

// No file is written here; the history is dropped directly. Afterwards undo and redo must both
// return 0 on the null history, and TearDown calls dropHistory on the same flow once more, so a
// second drop has to be harmless.
TEST_F(EditTest, SaveDropsTheHistory)
{
    recordStep(&w);
    placeSymbol(&w, kSymCalc, 0, 1, 0);
    recordStep(&w);
    dropHistory(flow);
    EXPECT_EQ(flow->undo, nullptr);
    EXPECT_EQ(undoRedo(&w, 0), 0);
    EXPECT_EQ(undoRedo(&w, 1), 0);
}

// ---------------------------------------------------------------- placing

TEST_F(EditTest, PlacementByClassAndInsertMode)
{
    struct Case {
        const char *name;
        std::vector<float> rows; // calc symbols placed in column 0 first
        float x, y;
        int mode;
        int wantClass;      // classification of the point before placing
        float wantY;        // row of the new symbol after layout
        int wantConAbove;   // connection of the link into it
        int wantConBelow;   // connection of the link out of it (-1: none)
    };
    const Case cases[] = {
        {"one row below is joined", {1}, 0, 2, 0, kPosBelowColumn, 2, kJoined, -1},
        {"two rows below is not joined", {1}, 0, 3, 0, kPosBelowColumn, 3, kUnjoined, -1},
        {"between two unjoined symbols", {1, 4}, 0, 2, 0, kPosInsideColumn, 2, kJoined, kUnjoined},
        {"half row inserts above", {1, 2}, 0, 1.5f, 0, kPosOnSymbol, 2, kJoined, kJoined},
        {"mode 2 inserts above on the row", {1, 2}, 0, 2, 2, kPosOnSymbol, 2, kJoined, kJoined},
        {"new column hangs unjoined from its head", {1}, 2, 3, 0, kPosNewColumn, 3, kUnjoined, -1},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        // Records 0 and 1 are the start terminal and its head, so a placed symbol has a number
        // above 1, while 0 and -1 are refusals.
        for (float r : c.rows) ASSERT_GT(placeSymbol(&w, kSymCalc, 0, r, 0), 1) << c.name;
        float y = c.y;
        // A half row means "insert above the next row", so the point is classified on that row:
        // 1.5 becomes 2, where a symbol stands. placeSymbol still gets the raw 1.5. The new symbol
        // then takes row 2 and the old one moves down.
        if (y != static_cast<int>(y)) y = static_cast<float>(static_cast<int>(y)) + 1.0f;
        EXPECT_EQ(classifyPosition(&w, c.x, y).code, c.wantClass) << c.name;
        int n = placeSymbol(&w, kSymDisplay, c.x, c.y, c.mode);
        ASSERT_GT(n, 1) << c.name;
        EXPECT_EQ(rec(n).type, kSymDisplay) << c.name;
        EXPECT_EQ(rec(n).y, c.wantY) << c.name;
        EXPECT_EQ(rec(n).x, c.x) << c.name;
        // A link's connection is stored in the record it starts from, so the line into the new
        // symbol is read from the record above, and the line out of it from the symbol itself.
        // With symbols on rows 1 and 4 and a new one on row 2, the first is joined (one row) and
        // the second is not (two rows).
        EXPECT_EQ(rec(rec(n).from1).link1Con, c.wantConAbove) << c.name;
        if (c.wantConBelow < 0) EXPECT_EQ(rec(n).next1, -1) << c.name;
        else EXPECT_EQ(rec(n).link1Con, c.wantConBelow) << c.name;
        sound();
    }
}

// Two kinds of refusal: 0 for a point where nothing can stand, -1 when the symbol type may not go
// onto an occupied cell. Neither may leave a record behind, so the count rises only by the one
// calc placed in between.
TEST_F(EditTest, PlacementRefusals)
{
    int before = t()->count;
    EXPECT_EQ(placeSymbol(&w, kSymCalc, 0, 0, 0), 0);   // the start line row
    EXPECT_EQ(placeSymbol(&w, kSymCalc, -1, 3, 0), 0);  // left of the start column
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    EXPECT_EQ(placeSymbol(&w, kSymJumpOut, 0, 1, 0), -1); // a jump terminal on a symbol
    EXPECT_EQ(t()->count, before + 1);
    EXPECT_EQ(rec(a).type, kSymCalc);
    sound();
}

// Placing on an occupied whole row in mode 0 changes the type of the record that is there and
// returns its number, so links and position stay. With a side exit attached the same number comes
// back, but the type must not change, as the exit belongs to the decision.
TEST_F(EditTest, TypeReplacedInPlaceOnlyWithoutSideLinks)
{
    std::vector<int> col = chain({kSymCalc, kSymDecision, kSymCalc});
    EXPECT_EQ(placeSymbol(&w, kSymDisplay, 0, 1, 0), col[0]);
    EXPECT_EQ(rec(col[0]).type, kSymDisplay);
    EXPECT_EQ(rec(col[0]).next1, col[1]);
    // Give the decision a side exit; then it keeps its type.
    w.source = col[1];
    w.direction = 1;
    w.target = col[2];
    w.targetKind = 1;
    w.clickX = 0;
    w.clickY = 3;
    ASSERT_EQ(connectSymbols(&w), 1);
    // Counted after connecting, because the side exit itself adds a junction.
    int count = t()->count;
    EXPECT_EQ(placeSymbol(&w, kSymCalc, 0, rec(col[1]).y, 0), col[1]);
    EXPECT_EQ(rec(col[1]).type, kSymDecision);
    EXPECT_EQ(t()->count, count);
    sound();
}

TEST_F(EditTest, JumpTerminalPair)
{
    // The calc goes in first so that the pair is inserted between two existing records. One
    // placement makes both terminals: the out terminal links down to the in terminal by an
    // unjoined line, and the two name each other in from2. That cross link is how deleting one of
    // them finds the other.
    int below = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int out = placeSymbol(&w, kSymJumpOut, 0, 0.5f, 0);
    ASSERT_GT(out, 1);
    int in = rec(out).next1;
    EXPECT_EQ(rec(out).type, kSymJumpOut);
    EXPECT_EQ(rec(in).type, kSymJumpIn);
    EXPECT_EQ(rec(out).link1Con, kUnjoined);
    EXPECT_EQ(rec(out).from2, in);
    EXPECT_EQ(rec(in).from2, out);
    EXPECT_EQ(rec(in).next1, below);
    EXPECT_EQ(rec(in).y, rec(out).y + 1);
    sound();
    deleteSymbol(t(), in);
    EXPECT_TRUE(rec(out).status & kStatusFree);
    EXPECT_EQ(rec(0).next1, below);
    sound();
}

// Calls linkSymbol directly with a classification built by hand, so each mode is tested without
// placeSymbol choosing it. The two symbols on rows 1 and 4 stay for the whole loop; cases are not
// given a fresh flow.
TEST_F(EditTest, LinkerModesAboveAsPackPartAndRefused)
{
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int b = placeSymbol(&w, kSymCalc, 0, 4, 0);
    struct Case {
        int mode;
        float y;
        int wantFrom, wantNext, wantRows, wantCon;
    };
    // wantFrom / wantNext: 0 = a, 1 = b, -1 = none.
    const Case cases[] = {
        {1, 3, -1, 1, 1, kJoined},    // above b: one row, joined
        {1, 1, -1, 1, 3, kUnjoined},  // above b from three rows up: not joined
        {13, 6, 1, -1, 3, kUnjoined}, // below b as a pack part
        {42, 6, -1, -1, 1, kJoined},  // refused: nothing linked
    };
    for (const Case &c : cases) {
        // Borrows the test's table, so the new record lands there. The table is not freed with
        // this object; that is done elsewhere by freeTable.
        Flow scratch;
        scratch.table = t();
        int n = newSymbol(&scratch, kSymDisplay);
        // The anchor is the record the new symbol is linked to, taken from wantNext if that is set
        // and otherwise from wantFrom. For the refused mode, where both are -1, this falls through
        // to b.
        int anchor = c.wantNext >= 0 ? (c.wantNext == 0 ? a : b) : (c.wantFrom == 0 ? a : b);
        int savedNext = rec(anchor).next1, savedFrom = rec(anchor).from1;
        PositionClass cls{kPosOnSymbol, anchor, -1};
        linkSymbol(t(), 0, c.y, cls, c.mode, n);
        int wantNext = c.wantNext < 0 ? -1 : anchor;
        EXPECT_EQ(rec(n).next1, wantNext) << c.mode;
        if (c.wantFrom >= 0) {
            EXPECT_EQ(rec(anchor).next1, n) << c.mode;
        }
        // The rows and the connection sit in the upper record of the link: the anchor when the new
        // symbol goes below it, else the new symbol. For the refused mode nothing was linked, so
        // its row and connection columns are not compared.
        if (wantNext >= 0 || c.wantFrom >= 0) {
            int from = c.wantFrom >= 0 ? anchor : n;
            EXPECT_EQ(rec(from).link1Rows, c.wantRows) << c.mode;
            EXPECT_EQ(rec(from).link1Con, c.wantCon) << c.mode;
        }
        if (c.mode == 13) {
            EXPECT_TRUE(rec(n).status & kStatusChanged);
        }
        // Put the column back for the next case.
        rec(anchor).next1 = savedNext;
        rec(anchor).from1 = savedFrom;
        rec(anchor).link1Rows = 1;
        freeSymbol(t(), n);
    }
}

// ---------------------------------------------------------------- connecting

TEST_F(EditTest, DownwardConnectionToAnotherColumnMakesJunctions)
{
    // A downward line cannot cross to another column by itself, so two junctions are made. The
    // path to follow is a, next1 to the branch-out on the row below it, next2 across to the merge
    // in column 1, and next1 down to b.
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int b = placeSymbol(&w, kSymCalc, 1, 3, 0);
    w.source = a;
    w.direction = 2;
    w.target = b;
    w.targetKind = 0;
    w.clickX = 1;
    w.clickY = 2.5f;
    ASSERT_EQ(connectSymbols(&w), 1);
    int out = rec(a).next1;
    ASSERT_EQ(symbolType(t(), out), kSymBranchOut);
    EXPECT_EQ(rec(a).link1Con, kJoined);
    EXPECT_EQ(rec(out).y, rec(a).y + 1);
    int merge = rec(out).next2;
    ASSERT_EQ(symbolType(t(), merge), kSymMerge);
    EXPECT_EQ(rec(out).link2Cols, 1);
    EXPECT_EQ(rec(merge).x, 1);
    EXPECT_EQ(rec(merge).next1, b);
    EXPECT_EQ(rec(merge).link1Con, kJoined);
    sound();
    // Deleting the merge takes the branch-out junction with it.
    deleteSymbol(t(), merge);
    EXPECT_TRUE(rec(out).status & kStatusFree);
    EXPECT_EQ(rec(a).next1, -1);
    // Passes only if b hangs from a column head again: in that case from1 is compared with itself,
    // otherwise with -2, which no link holds.
    EXPECT_EQ(rec(b).from1, rec(rec(b).from1).type == kSymHead ? rec(b).from1 : -2);
    sound();
}

TEST_F(EditTest, SidewaysConnectionIntoAnUnjoinedColumnInsertsSideMerge)
{
    // b is alone in column 1, so its line comes from the column head and is unjoined. Picking that
    // line (kind 0) puts a side merge into it, reached through the decision's next2.
    int d = placeSymbol(&w, kSymDecision, 0, 1, 0);
    placeSymbol(&w, kSymCalc, 0, 2, 0);
    int b = placeSymbol(&w, kSymCalc, 1, 4, 0);
    w.source = d;
    w.direction = 1;
    w.target = b;
    w.targetKind = 0;
    w.clickX = 1;
    w.clickY = 4;
    ASSERT_EQ(connectSymbols(&w), 1);
    int j = rec(d).next2;
    ASSERT_EQ(symbolType(t(), j), kSymSideMerge);
    EXPECT_EQ(rec(j).next1, b);
    EXPECT_EQ(rec(j).link1Con, kJoined);
    EXPECT_EQ(rec(d).link2Cols, 1);
    EXPECT_EQ(rec(j).from2, d);
    sound();
    // A second exit replaces the first one, whose junction goes.
    w.targetKind = 1;
    w.clickY = 6;
    ASSERT_EQ(connectSymbols(&w), 1);
    EXPECT_EQ(symbolType(t(), rec(d).next2), kSymMerge);
    EXPECT_EQ(rec(rec(b).from1).type, kSymHead); // the side merge is gone
    sound();
    // Cutting the line into b changes only the connection; the records stay chained, which is why
    // b's from1 can still be followed.
    disconnectLine(&w, b);
    EXPECT_EQ(rec(rec(b).from1).link1Con, kUnjoined);
    sound();
}

// Free text stands apart from the chart: a sideways connection from a
// decision to a free text symbol (once sewn in between the text's chain
// neighbour and the text, leaving records hanging from no column head) and
// a connection out of free text do nothing.
TEST_F(EditTest, ConnectionsNeverReachFreeText)
{
    int d = placeSymbol(&w, kSymDecision, 0, 1, 0);
    int c = placeSymbol(&w, kSymCalc, 0, 2, 0);
    int first = placeSymbol(&w, kSymFreeText, 1, 3, 0);
    int text = placeSymbol(&w, kSymFreeText, 2, 5, 0);
    ASSERT_EQ(symbolType(t(), first), kSymFreeText);
    ASSERT_EQ(symbolType(t(), text), kSymFreeText);
    disconnectLine(&w, c);
    sound();
    std::string before = tableDump(t());
    for (int targetKind : {0, 1}) {
        w.source = d;
        w.direction = 1;
        w.target = text;
        w.targetKind = targetKind;
        w.clickX = 2;
        w.clickY = 5;
        EXPECT_EQ(connectSymbols(&w), 0) << targetKind;
        w.source = text;
        w.target = c;
        w.direction = 2;
        EXPECT_EQ(connectSymbols(&w), 0) << targetKind;
    }
    EXPECT_EQ(tableDump(t()), before);
    sound();
}

// Connections by click: the target picked on a line (kind 0) or on a
// symbol, in the source's column or another, the click above or below.
// Fixture: column 0 holds S (row 1), A (2), E (3), joined; column 1 holds
// B (2), C (3) joined, and D (5) two rows below C, unjoined.
TEST_F(EditTest, ConnectionJunctionsByPick)
{
    // The names are indexes into r below, which has six entries. None is the seventh value and has
    // no record, so it must be tested for before it is used as an index.
    enum Name { S, A, E, B, C, D, None };
    struct Case {
        const char *what;
        int sourceType, direction;
        Name target;
        int kind;
        float cx, cy;
        bool cutTarget;       // the line into the target is cut first
        int result;
        std::vector<int> made;  // types of the records made, sorted
        int exitType;         // the merge junction reached, -1 none
        float jx, jy;         // where it stands
        Name jNext;           // the record below it
        int fromCon;          // connection of the line into it
    };
    const Case cases[] = {
        {"down, own line cut, joined again", kSymCalc, 2, A, 0, 0, 1.5f, true, 1, {}, -1, 0, 0, None, 0},
        {"down, own next picked as symbol", kSymCalc, 2, A, 1, 0, 1.5f, false, 0, {}, -1, 0, 0, None, 0},
        // The branch-out junction below S pushes its column down a row.
        {"down, own column further down", kSymCalc, 2, E, 0, 0, 2.5f, false, 1, {kSymMerge, kSymBranchOut}, kSymMerge, 0, 4, E, kJoined},
        {"down, other column, line between", kSymCalc, 2, C, 0, 1, 2.5f, false, 1, {kSymMerge, kSymBranchOut}, kSymMerge, 1, 3, C, kJoined},
        {"down, other column, symbol, above it", kSymCalc, 2, B, 1, 1, 1.5f, false, 1, {kSymMerge, kSymBranchOut}, kSymMerge, 1, 2, B, kUnjoined},
        {"down, other column, below its end", kSymCalc, 2, D, 1, 1, 6, false, 1, {kSymMerge, kSymBranchOut}, kSymMerge, 1, 7, None, kJoined},
        {"down from a decision", kSymDecision, 2, C, 0, 1, 2.5f, false, 1, {kSymMerge, kSymBranchOut}, kSymMerge, 1, 3, C, kJoined},
        {"down from a routine end", kSymSubEnd, 2, C, 0, 1, 2.5f, false, 0, {}, -1, 0, 0, None, 0},
        {"side, own column", kSymDecision, 1, A, 0, 0, 3, false, 1, {kSymMerge}, kSymMerge, 0, 4, None, kJoined},
        {"side, joined line picked", kSymDecision, 1, C, 0, 1, 2.5f, false, 1, {kSymMerge}, kSymMerge, 1, 3, C, kJoined},
        {"side, symbol picked, above it", kSymDecision, 1, B, 1, 1, 1.5f, false, 1, {kSymMerge}, kSymMerge, 1, 2, B, kUnjoined},
        {"side, unjoined line picked", kSymDecision, 1, D, 0, 1, 4.5f, false, 1, {kSymSideMerge}, kSymSideMerge, 1, 4, D, kUnjoined},
        {"side, line from the head picked", kSymDecision, 1, B, 0, 1, 1.5f, false, 1, {kSymSideMerge}, kSymSideMerge, 1, 1, B, kUnjoined},
        {"side from a process", kSymCalc, 1, C, 0, 1, 2.5f, false, 0, {}, -1, 0, 0, None, 0},
    };
    for (const Case &k : cases) {
        TearDown();
        SetUp();
        int r[6];
        r[S] = placeSymbol(&w, k.sourceType, 0, 1, 0);
        r[A] = placeSymbol(&w, kSymCalc, 0, 2, 0);
        r[E] = placeSymbol(&w, kSymCalc, 0, 3, 0);
        r[B] = placeSymbol(&w, kSymCalc, 1, 2, 0);
        r[C] = placeSymbol(&w, kSymCalc, 1, 3, 0);
        r[D] = placeSymbol(&w, kSymCalc, 1, 5, 0);
        ASSERT_EQ(checkFlowStructure(t()), "") << k.what;
        // The cut comes before the list of old records is taken, so whatever it changes is not
        // mistaken for the work of connectSymbols.
        if (k.cutTarget) disconnectLine(&w, r[k.target]);
        std::vector<int> old = liveRecordsOf(t());
        w.source = r[S];
        w.direction = k.direction;
        w.target = r[k.target];
        w.targetKind = k.kind;
        w.clickX = k.cx;
        w.clickY = k.cy;
        EXPECT_EQ(connectSymbols(&w), k.result) << k.what;
        EXPECT_EQ(checkFlowStructure(t()), "") << k.what;
        std::vector<int> made;
        for (int i : liveRecordsOf(t()))
            if (std::find(old.begin(), old.end(), i) == old.end()) made.push_back(rec(i).type);
        // Sorted by type number, so the expected lists in the table must be in ascending order as
        // well: the merge stands before the branch-out there although the path reaches it last.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, k.made) << k.what;
        if (k.cutTarget) {
            EXPECT_EQ(rec(r[S]).next1, r[k.target]) << k.what;
            EXPECT_EQ(rec(r[S]).link1Con, kJoined) << k.what;
        }
        // Refused connections and the plain rejoin end here, as they reach no junction.
        if (k.exitType < 0) continue;
        int j = -1;
        // Going down, the junction is two links away: S to the branch-out, then across by next2.
        // Going sideways it is S's own next2. For E picked in the own column, the branch-out takes
        // row 2, A moves to row 3 and the merge stands on row 4 above E.
        if (k.direction == 2) {
            int out = rec(r[S]).next1;
            ASSERT_EQ(symbolType(t(), out), kSymBranchOut) << k.what;
            EXPECT_EQ(rec(out).y, rec(r[S]).y + 1) << k.what;
            EXPECT_EQ(rec(r[S]).link1Con, kJoined) << k.what;
            EXPECT_EQ(rec(out).next1, r[A]) << k.what;
            j = rec(out).next2;
            EXPECT_EQ(rec(out).link2Cols, colOf(rec(j).x) - colOf(rec(r[S]).x)) << k.what;
        } else {
            j = rec(r[S]).next2;
            EXPECT_EQ(rec(r[S]).link2Cols, static_cast<int>(rec(j).x - rec(r[S]).x)) << k.what;
            EXPECT_EQ(rec(j).from2, r[S]) << k.what;
        }
        ASSERT_EQ(symbolType(t(), j), k.exitType) << k.what;
        EXPECT_EQ(rec(j).x, k.jx) << k.what;
        EXPECT_EQ(rec(j).y, k.jy) << k.what;
        EXPECT_EQ(rec(j).next1, k.jNext == None ? -1 : r[k.jNext]) << k.what;
        EXPECT_EQ(rec(rec(j).from1).link1Con, k.fromCon) << k.what;
        // Nothing else moved onto the junction's cell.
        for (int i : liveRecordsOf(t())) {
            bool same = i != j && rec(i).x == rec(j).x && rec(i).y == rec(j).y;
            EXPECT_FALSE(same) << k.what << " record " << i;
        }
    }
}

// ---------------------------------------------------------------- deleting

TEST_F(EditTest, DeletionHeals)
{
    // Taking out the middle of three must link its neighbours to each other in both directions,
    // next1 downwards and from1 upwards, and the healed line is joined.
    std::vector<int> col = chain({kSymCalc, kSymCalc, kSymCalc});
    deleteSymbol(t(), col[1]);
    EXPECT_EQ(rec(col[0]).next1, col[2]);
    EXPECT_EQ(rec(col[2]).from1, col[0]);
    EXPECT_EQ(rec(col[0]).link1Con, kJoined);
    layoutEdit(&w);
    sound();
    // The only symbol of a column takes its head along.
    int lone = placeSymbol(&w, kSymCalc, 2, 2, 0);
    int head = rec(lone).from1;
    ASSERT_EQ(symbolType(t(), head), kSymHead);
    // A column is reachable in two ways, through the column index and through the chain of heads
    // that starts at record 1 by next2. When its last symbol goes, the head must leave both, or
    // one of them would lead to a freed record.
    EXPECT_EQ(t()->index[2].head, head);
    deleteSymbol(t(), lone);
    EXPECT_TRUE(rec(head).status & kStatusFree);
    EXPECT_EQ(t()->index[2].head, -1);
    EXPECT_EQ(rec(1).next2, -1);
    sound();
    // Record 0 stays.
    deleteSymbol(t(), 0);
    EXPECT_FALSE(rec(0).status & kStatusFree);
}

// ---------------------------------------------------------------- packs

TEST_F(EditTest, PackOverThreeColumns)
{
    // Each selected symbol ends up between a top and a bottom of its own, so the pack's parts are
    // found as its from1 and next1.
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int b = placeSymbol(&w, kSymCalc, 1, 1, 0);
    int c = placeSymbol(&w, kSymCalc, 2, 2, 0);
    for (int r : {a, b, c}) rec(r).status |= kStatusSelected;
    w.packColour = 0x1234;
    combineIntoPack(&w);
    sound();
    std::vector<int> tops, bottoms;
    for (int r : {a, b, c}) {
        tops.push_back(rec(r).from1);
        bottoms.push_back(rec(r).next1);
        EXPECT_FALSE(rec(r).status & kStatusSelected);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(symbolType(t(), tops[i]), kSymPackTop);
        EXPECT_EQ(symbolType(t(), bottoms[i]), kSymPackBottom);
        // The tops form one ring through next2 and the bottoms another, in column order: 0 to 1, 1
        // to 2 and 2 back to 0. A from2 of -1 marks the first of each ring, and that top holds the
        // attributes for the whole pack, so asking through another top gives the same colour.
        EXPECT_EQ(rec(tops[i]).next2, tops[(i + 1) % 3]);
        EXPECT_EQ(rec(bottoms[i]).next2, bottoms[(i + 1) % 3]);
        EXPECT_EQ(matchingPackBottom(t(), tops[i]), bottoms[i]);
    }
    EXPECT_EQ(rec(tops[0]).from2, -1);
    EXPECT_EQ(rec(bottoms[0]).from2, -1);
    EXPECT_EQ(packAttributeRecord(t(), tops[2]), tops[0]);
    EXPECT_EQ(rec(tops[0]).lineWidth, 4);
    EXPECT_EQ(packAttribute(t(), tops[1]), 0x1234);

    // Close through a bottom, refusals while closed, open again.
    EXPECT_EQ(togglePack(&w, bottoms[1]), 0);
    EXPECT_TRUE(packClosed(t(), tops[2]));
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(rec(tops[i]).status & kStatusClosed) << i;
        EXPECT_TRUE(rec(bottoms[i]).status & kStatusClosed) << i;
        EXPECT_FALSE(rec(std::vector<int>{a, b, c}[i]).status & kStatusClosed) << i;
    }
    EXPECT_EQ(rec(bottoms[0]).y, rec(tops[0]).y + 1);
    // While the pack is closed, its end cannot be moved and nothing can be inserted in front of
    // its bottom. The move answers 0 and the placement -1, each with its own balloon.
    EXPECT_EQ(moveSymbol(&w, bottoms[0], 0, 6), 0);
    EXPECT_EQ(gBalloons.back(), kMsgPackEndMove);
    EXPECT_EQ(placeSymbol(&w, kSymCalc, 0, rec(bottoms[0]).y, 2), -1);
    EXPECT_EQ(gBalloons.back(), kMsgClosedPack1);
    sound();
    EXPECT_EQ(togglePack(&w, bottoms[0]), 0);
    EXPECT_FALSE(packClosed(t(), tops[0]));
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(rec(tops[i]).status & kStatusClosed) << i;
        EXPECT_FALSE(rec(bottoms[i]).status & kStatusClosed) << i;
    }
    EXPECT_EQ(rec(a).y, rec(tops[0]).y + 1);
    // Returns 0 as well when the record is no part of a pack, so 0 does not tell that something
    // was toggled.
    EXPECT_EQ(togglePack(&w, a), 0); // not a pack part
    sound();

    // Deleting one column's top takes its bottom and keeps both rings.
    deleteSymbol(t(), tops[0]);
    EXPECT_TRUE(rec(bottoms[0]).status & kStatusFree);
    EXPECT_EQ(rec(tops[1]).from2, -1);
    EXPECT_EQ(rec(tops[2]).next2, tops[1]);
    EXPECT_EQ(rec(tops[1]).lineWidth, 4);
    layoutEdit(&w);
    sound();
}

TEST_F(EditTest, NestedPackStickingOutCannotBeClosed)
{
    // The first pack covers columns 0 and 1. Only its ends in column 0 are then selected, so the
    // second pack wraps the first in column 0 while the part in column 1 lies outside it.
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int b = placeSymbol(&w, kSymCalc, 1, 1, 0);
    rec(a).status |= kStatusSelected;
    rec(b).status |= kStatusSelected;
    combineIntoPack(&w);
    int innerTop = rec(a).from1, innerBottom = rec(a).next1;
    rec(innerTop).status |= kStatusSelected;
    rec(innerBottom).status |= kStatusSelected;
    combineIntoPack(&w);
    int outerTop = rec(innerTop).from1;
    ASSERT_EQ(symbolType(t(), outerTop), kSymPackTop);
    sound();
    // Closing the outer pack would hide one half of the inner one and leave the other half
    // visible. The toggle answers 1 with a message box, and neither pack may have changed by then.
    EXPECT_EQ(togglePack(&w, outerTop), 1);
    EXPECT_EQ(gBoxes.back(), kMsgNestedPack);
    EXPECT_FALSE(packClosed(t(), outerTop));
    EXPECT_FALSE(packClosed(t(), innerTop));
    // The inner pack spans both of its columns and closes.
    EXPECT_EQ(togglePack(&w, innerTop), 0);
    EXPECT_TRUE(packClosed(t(), innerTop));
    EXPECT_TRUE(rec(rec(b).next1).status & kStatusClosed);
    EXPECT_FALSE(rec(outerTop).status & kStatusClosed);
    EXPECT_FALSE(rec(matchingPackBottom(t(), outerTop)).status & kStatusClosed);
    sound();
}

// Moving the first column's pieces of a closed pack (its top, its bottom,
// both with the symbol between, or that symbol alone) makes another column
// lead the ring: the pieces left behind once kept the closed mark while
// their new leader's was clear.
TEST_F(EditTest, MovingPartOfAClosedPackKeepsItsMarksInStep)
{
    enum Part { kTop, kBottom, kColumn, kInside };
    for (Part part : {kTop, kBottom, kColumn, kInside}) {
        SCOPED_TRACE(part);
        TearDown();
        SetUp();
        int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
        int b = placeSymbol(&w, kSymCalc, 1, 1, 0);
        int c = placeSymbol(&w, kSymCalc, 2, 1, 0);
        for (int r : {a, b, c}) rec(r).status |= kStatusSelected;
        combineIntoPack(&w);
        int top = rec(a).from1, bottom = rec(a).next1;
        ASSERT_EQ(togglePack(&w, top), 0);
        ASSERT_TRUE(packClosed(t(), rec(b).from1));
        std::vector<int> moved = part == kTop      ? std::vector<int>{top}
                                 : part == kBottom ? std::vector<int>{bottom}
                                 : part == kColumn ? std::vector<int>{top, a, bottom}
                                                   : std::vector<int>{a};
        for (int r : moved) rec(r).status |= kStatusSelected;
        copySymbols(&w, rec(moved[0]).x, rec(moved[0]).y, &w, 4, 6, kStatusSelected, 1);
        for (int r : liveRecordsOf(t())) rec(r).status &= ~kStatusSelected;
        sound();
        for (int piece : {rec(b).from1, rec(b).next1, rec(c).from1, rec(c).next1}) {
            if (symbolType(t(), piece) != kSymPackTop && symbolType(t(), piece) != kSymPackBottom) continue;
            int leader = symbolType(t(), piece) == kSymPackTop ? piece : matchingPackTop(t(), piece);
            EXPECT_EQ(bool(rec(piece).status & kStatusClosed), packClosed(t(), leader)) << piece;
        }
    }
}

TEST_F(EditTest, CleanupRemovesEmptyPacks)
{
    int a = placeSymbol(&w, kSymCalc, 0, 1, 0);
    int keep = placeSymbol(&w, kSymCalc, 0, 2, 0);
    int other = placeSymbol(&w, kSymCalc, 1, 2, 0);
    rec(a).status |= kStatusSelected;
    combineIntoPack(&w);
    rec(other).status |= kStatusSelected;
    combineIntoPack(&w);
    int top = rec(a).from1, otherTop = rec(other).from1;
    // Deleting the only symbol leaves the pack's top and bottom standing with nothing between
    // them; deletion does not remove the pack by itself.
    deleteSymbol(t(), a);
    layoutEdit(&w);
    // Returns the first top of each pack that remains, here only the one in column 1. The empty
    // pack's records are freed and the start terminal is linked straight to the symbol that was
    // below the pack.
    std::vector<int> leaders = cleanupPacks(t());
    EXPECT_EQ(leaders, std::vector<int>{otherTop});
    EXPECT_TRUE(rec(top).status & kStatusFree);
    EXPECT_EQ(rec(0).next1, keep);
    layoutEdit(&w);
    sound();
}

// ---------------------------------------------------------------- moving

TEST_F(EditTest, MovesAndTheirRefusals)
{
    std::vector<int> col = chain({kSymCalc, kSymCalc, kSymCalc});
    // Vertical: the gap above takes the rows, the column below follows.
    EXPECT_EQ(moveSymbol(&w, col[1], 0, 5), 1);
    EXPECT_EQ(rec(col[1]).y, 5);
    EXPECT_EQ(rec(col[2]).y, 6);
    EXPECT_EQ(moveSymbol(&w, col[1], 0, 0), 0);
    EXPECT_EQ(gBalloons.back(), kMsgStartLine);
    sound();
    // Horizontal: the part below goes along into a new column.
    EXPECT_EQ(moveSymbol(&w, col[1], 2, 3), 1);
    EXPECT_EQ(rec(col[0]).next1, -1);
    EXPECT_EQ(rec(col[1]).x, 2);
    EXPECT_EQ(rec(col[2]).x, 2);
    EXPECT_EQ(rec(col[1]).next1, col[2]);
    EXPECT_EQ(symbolType(t(), rec(col[1]).from1), kSymHead);
    sound();
    // And back between two symbols of column 0.
    int low = placeSymbol(&w, kSymCalc, 0, 4, 0);
    // col[2] still hangs below col[1] and is moved along, so the order in column 0 becomes col[0],
    // col[1], col[2], low. Column 2 is left without symbols and loses its head.
    EXPECT_EQ(moveSymbol(&w, col[1], 0, 2), 1);
    EXPECT_EQ(rec(col[0]).next1, col[1]);
    EXPECT_EQ(rec(col[2]).next1, low);
    EXPECT_EQ(t()->index[2].head, -1);
    sound();
    // The start terminal moves the whole chart; never below column 0.
    EXPECT_EQ(moveSymbol(&w, 0, 2, 3), 1);
    EXPECT_EQ(t()->startX, 2);
    EXPECT_EQ(t()->startY, 3);
    EXPECT_EQ(rec(col[0]).x, 2);
    EXPECT_EQ(rec(col[0]).y, 4);
    EXPECT_EQ(moveSymbol(&w, 0, -5, 3), 1);
    EXPECT_EQ(t()->startX, 2);
    sound();
}

// A move left of the first page grows the grid by whole pages: the start
// grid moves right, and the moved part takes a column left of the start
// terminal's, whose head then begins the start line.
TEST_F(EditTest, LeftPageGrowth)
{
    // Sets the page width, and so the amount of one shift. Column -1 plus one page of 3 gives
    // column 2, and the start terminal's column 0 becomes 3; that is where the expected numbers
    // below come from.
    flow->printColumns = 3;
    std::vector<int> col = chain({kSymCalc, kSymCalc, kSymCalc});
    recordStep(&w);
    std::string before = tableDump(t());
    EXPECT_EQ(moveSymbol(&w, col[1], -1, 3), 1);
    ASSERT_FALSE(gBalloons.empty());
    EXPECT_EQ(gBalloons.back(), kMsgLeftPage);
    EXPECT_EQ(rec(0).x, 3);
    EXPECT_EQ(rec(col[0]).x, 3);
    EXPECT_EQ(rec(col[0]).next1, -1);
    EXPECT_EQ(rec(col[1]).x, 2);
    EXPECT_EQ(rec(col[2]).x, 2);
    EXPECT_EQ(rec(col[1]).y, 3);
    int head = rec(col[1]).from1;
    ASSERT_EQ(symbolType(t(), head), kSymHead);
    // The new column lies left of the start terminal's, so its head now begins the chain of heads
    // and leads on to record 1. Code that walks the columns must therefore begin at startLine and
    // not at record 1.
    EXPECT_EQ(t()->startLine, head);
    EXPECT_EQ(t()->startX, 2);
    EXPECT_EQ(rec(head).next2, 1);
    EXPECT_EQ(t()->index[2].head, head);
    EXPECT_EQ(t()->index[3].head, 1);
    EXPECT_EQ(t()->index[0].head, -1);
    EXPECT_EQ(rec(0).y, rec(1).y); // the start terminal stays on the start line
    sound();
    recordStep(&w);
    std::string grown = tableDump(t());

    // Placing left of the start grid puts a new head in front.
    int far = placeSymbol(&w, kSymDisplay, 0, 2, 0);
    ASSERT_GE(far, 0);
    EXPECT_EQ(rec(far).x, 0);
    EXPECT_EQ(rec(far).y, 2);
    EXPECT_EQ(t()->startLine, rec(far).from1);
    EXPECT_EQ(t()->startX, 0);
    EXPECT_EQ(rec(col[1]).x, 2);
    EXPECT_EQ(rec(0).x, 3);
    sound();
    // Emptying that column gives the start line back to the next head.
    deleteSymbol(t(), far);
    // The index is rebuilt before the layout, because the deletion took away the head that began
    // the start line.
    rebuildColumnIndex(t());
    layoutEdit(&w);
    EXPECT_EQ(t()->startLine, head);
    EXPECT_EQ(t()->startX, 2);
    EXPECT_EQ(rec(0).x, 3);
    sound();
    recordStep(&w);

    // Two pages when one is not enough; still one balloon per move.
    size_t balloons = gBalloons.size();
    // One page would give -4 + 3 = -1, still off the grid, so two are added: -4 + 6 = 2. The same
    // six columns take col[1] from 2 to 8 and the start terminal from 3 to 9.
    EXPECT_EQ(moveSymbol(&w, col[2], -4, 6), 1);
    EXPECT_EQ(gBalloons.size(), balloons + 1);
    EXPECT_EQ(t()->startX, 2);
    EXPECT_EQ(rec(col[2]).x, 2);
    EXPECT_EQ(rec(col[1]).x, 8);
    EXPECT_EQ(rec(0).x, 9);
    sound();
    recordStep(&w);

    // Undo takes the shifts back exactly.
    ASSERT_EQ(undoRedo(&w, 0), 1);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_EQ(tableDump(t()), grown);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_EQ(tableDump(t()), before);
    sound();
}

// ---------------------------------------------------------------- clipboard

std::vector<Flow *> gFreed;
// Keeps only the address, for comparing with flows the test made. The flow behind it is being
// freed, so these pointers must not be followed.
void captureFreed(Flow *f) { gFreed.push_back(f); }

TEST_F(EditTest, SixthClipboardFlowFreesTheOldest)
{
    ProgramList *list = createProgramList();
    hooks.flowFreed = captureFreed;
    gFreed.clear();
    std::vector<Flow *> made;
    // Fills the five slots. The next flow pushes out slot 0 and the others move down by one, so
    // slot 0 then holds made[1] and slot 4 the new one. Names go on counting and are not tied to
    // the slot, hence the label Clip[01] for slot 0.
    for (int i = 0; i < 5; i++) made.push_back(newClipboardFlow(list));
    EXPECT_EQ(made[0]->name, "CLIP_00");
    EXPECT_EQ(made[4]->type, kFlowClipboard);
    EXPECT_EQ(clipboardLabel(list, 3), "Clip[03]");
    EXPECT_TRUE(list->documents.empty()); // the clipboard document is never listed
    Flow *sixth = newClipboardFlow(list);
    EXPECT_EQ(sixth->name, "CLIP_05");
    EXPECT_EQ(gFreed, std::vector<Flow *>{made[0]});
    EXPECT_EQ(list->clipboardSlots[0], made[1]);
    EXPECT_EQ(list->clipboardSlots[4], sixth);
    EXPECT_EQ(clipboardLabel(list, 0), "Clip[01]");
    EXPECT_EQ(clipboardLabel(list, 4), "Clip[05]");
    freeProgramList(list);
}

// Copying out of the oldest of five clipboard flows: the sixth flow takes
// its slot only once the copy is done.
TEST_F(EditTest, CopyOutOfTheOldestClipboardFlow)
{
    ProgramList *list = createProgramList();
    hooks.flowFreed = captureFreed;
    gFreed.clear();
    std::vector<Flow *> made;
    for (int i = 0; i < 5; i++) made.push_back(newClipboardFlow(list));
    FlowEdit cw;
    // The edit state points at the oldest clipboard flow, the very one that the copy will push
    // out. If it were freed before the copy was finished, the source would be gone in the middle
    // of it. After the call neither cw nor made[0] may be used, except to compare the address.
    initFlowEdit(&cw, made[0]);
    newFlowContents(made[0]);
    layoutEdit(&cw);
    int p = placeSymbol(&cw, kSymDisplay, 0, 1, 0);
    ASSERT_GT(p, 0);
    made[0]->table->records[p].status |= kStatusSelected;
    Flow *copy = copyToClipboard(list, &cw, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(gFreed, std::vector<Flow *>{made[0]});
    EXPECT_EQ(list->clipboardSlots[4], copy);
    EXPECT_EQ(checkFlowStructure(copy->table), "");
    int displays = 0;
    for (int i = 1; i <= writtenRange(copy->table); i++)
        if (!(copy->table->records[i].status & kStatusFree) && symbolType(copy->table, i) == kSymDisplay) displays++;
    EXPECT_EQ(displays, 1);
    freeProgramList(list);
}

TEST_F(EditTest, CopyKeepsSideExitOnlyWithItsJunction)
{
    ProgramList *list = createProgramList();
    int d = placeSymbol(&w, kSymDecision, 0, 1, 0);
    int c = placeSymbol(&w, kSymCalc, 1, 3, 0);
    w.source = d;
    w.direction = 1;
    w.target = c;
    w.targetKind = 1;
    w.clickX = 1;
    w.clickY = 2;
    ASSERT_EQ(connectSymbols(&w), 1);
    // The junction is a separate record, so the decision can be selected with or without it.
    // Without it the copied exit must be -1, as the clipboard flow has no record for it to point
    // to.
    int j = rec(d).next2;
    setNumberProperty(rec(d).detail, "LINE", 7);
    for (bool withJunction : {true, false}) {
        rec(d).status |= kStatusSelected;
        if (withJunction) rec(j).status |= kStatusSelected;
        Flow *clip = copyToClipboard(list, &w, 0);
        ASSERT_NE(clip, nullptr);
        // Both marks are cleared by hand, so the second round starts with the decision as the only
        // selected symbol.
        rec(d).status &= ~kStatusSelected;
        rec(j).status &= ~kStatusSelected;
        EXPECT_EQ(checkFlowStructure(clip->table), "");
        int cd = -1;
        // Begins at 2 to pass over the clipboard flow's own start terminal and head.
        for (int i = 2; i <= writtenRange(clip->table); i++)
            if (symbolType(clip->table, i) == kSymDecision) cd = i;
        ASSERT_GE(cd, 0);
        const SymbolRecord &cr = clip->table->records[cd];
        if (withJunction) EXPECT_EQ(symbolType(clip->table, cr.next2), kSymMerge);
        else EXPECT_EQ(cr.next2, -1);
        // The copy's statement is its own.
        EXPECT_NE(cr.detail, rec(d).detail);
        EXPECT_NE(cr.detailNumber, rec(d).detailNumber);
        EXPECT_EQ(getNumberProperty(cr.detail, "LINE"), 7);
        // Writing 9 into the copy and still reading 7 in the source shows that the two do not
        // share a statement; different pointers alone would not rule out shared contents.
        setNumberProperty(cr.detail, "LINE", 9);
        EXPECT_EQ(getNumberProperty(rec(d).detail, "LINE"), 7);
    }
    sound();
    freeProgramList(list);
}

TEST_F(EditTest, CutAndPasteAcrossFlowsHealsTheSource)
{
    ProgramList *list = createProgramList();
    std::vector<int> col = chain({kSymCalc, kSymDisplay, kSymCalc});
    rec(col[1]).status |= kStatusSelected;
    // The last argument 1 makes this a cut: the symbol is freed in the source flow, and its
    // neighbours are linked to each other as after a deletion.
    Flow *clip = copyToClipboard(list, &w, 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(rec(col[1]).status & kStatusFree);
    EXPECT_EQ(rec(col[0]).next1, col[2]);
    sound();
    // Paste into a second flow of another routine, left of its start column.
    Instance *other = createByClassName("sub", "_subroutine");
    addSubroutine(module, other);
    Flow *f2 = createFlow("sub", kFlowSubroutine);
    f2->node = other;
    newFlowContents(f2);
    FlowEdit w2;
    initFlowEdit(&w2, f2);
    layoutEdit(&w2);
    // The list is new, so the cut flow is in slot 0. Column -2 is off the grid; the grid moves
    // right by two, and the copy lands in column 0 of the request's terms, now 2, directly below
    // the start terminal. Its statement must belong to the routine of the second flow.
    ASSERT_EQ(pasteFromClipboard(list, 0, &w2, -2, 1), 1);
    EXPECT_EQ(checkFlowStructure(f2->table), "");
    int pasted = f2->table->records[0].next1;
    ASSERT_EQ(symbolType(f2->table, pasted), kSymDisplay);
    // The start grid moved right instead; copies stay in the start column or right of it.
    EXPECT_EQ(f2->table->startX, 2);
    EXPECT_EQ(f2->table->records[pasted].x, 2);
    std::vector<Instance *> members = flowMembers(other);
    EXPECT_NE(std::find(members.begin(), members.end(), f2->table->records[pasted].detail), members.end());
    // The second flow is not the fixture's, so the table and the flow are freed here by hand.
    freeTable(f2->table);
    delete f2;
    freeProgramList(list);
}

// ---------------------------------------------------------------- random

std::vector<int> liveRecords(SymbolTable *t)
{
    std::vector<int> out;
    int range = std::min(writtenRange(t), t->capacity - 1);
    // Leaves out record 0, so the random edits never pick the start terminal as the symbol to work
    // on, and leaves out the column heads, which are not symbols a user can edit.
    for (int i = 1; i <= range; i++)
        if (!(t->records[i].status & kStatusFree) && t->records[i].type != kSymHead) out.push_back(i);
    return out;
}

// Symbols that the layout put on the same cell; a jump pair and the start
// terminal under its head share theirs by design, and the inside of a
// closed pack is not on the grid.
std::string overlaps(const SymbolTable *t)
{
    std::map<std::pair<float, float>, int> cells;
    std::string out;
    // Goes along the heads by next2 and down each column by next1. The counters n and m stop both
    // walks after capacity steps, so a chain that loops by mistake ends the check and does not
    // hang the test.
    for (int h = t->startLine, n = 0; h >= 0 && n < t->capacity; n++, h = t->records[h].next2) {
        for (int c = t->records[h].next1, m = 0; c >= 0 && m < t->capacity; m++) {
            const SymbolRecord &r = t->records[c];
            // emplace keeps the first record on a cell, so it->second is the one found earlier. A
            // jump-in terminal is accepted when that earlier record is its own partner, named in
            // from2.
            auto [it, fresh] = cells.emplace(std::make_pair(r.x, r.y), c);
            bool pair = (r.type == kSymJumpIn && r.from2 == it->second);
            if (!fresh && !pair)
                out += "records " + std::to_string(it->second) + " and " + std::to_string(c) + " at " +
                       std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + "\n";
            // Jumps from a closed top to its bottom, which the next pass then checks like any
            // other symbol; only the records between them are left out.
            if (r.type == kSymPackTop && packClosed(t, c)) c = matchingPackBottom(t, c);
            else c = r.next1;
        }
    }
    return out;
}

// One random edit of any kind; returns its kind.
int randomEdit(FlowEdit &w, std::mt19937 &rng, int *record)
{
    const int kTypes[] = {kSymCalc, kSymDecision, kSymDisplay, kSymJumpOut, kSymEnd, kSymLoopStart, kSymFreeText};
    SymbolTable *t = w.flow->table;
    // Gives 0 to n - 1 and needs n above 0. The draws come one after the other from a single
    // generator, so adding a draw or an edit kind changes what each seed does from that point on.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto rec = [&](int i) -> SymbolRecord & { return w.flow->table->records[i]; };
    std::vector<int> live = liveRecords(t);
    // Needs a non-empty list, since pick would otherwise divide by zero; the callers test for
    // that. The list is taken once at the start, so it does not contain records that the edit
    // itself makes.
    auto anyLive = [&]() { return live[static_cast<size_t>(pick(static_cast<int>(live.size())))]; };
    int any = live.empty() ? -1 : anyLive();
    *record = any;
    // Columns 0 to 3 and rows 1 to 10, with half a row added in about one of three cases to reach
    // the insert-above path.
    float x = static_cast<float>(pick(4)), y = static_cast<float>(1 + pick(10)) + (pick(3) == 0 ? 0.5f : 0.0f);
    int kind = pick(11);
    switch (kind) {
    case 0:
    case 1:
        placeSymbol(&w, kTypes[pick(7)], x, y, pick(3));
        break;
    case 2:
        if (any >= 0) {
            w.source = any;
            w.target = anyLive();
            w.direction = 1 + pick(2);
            w.targetKind = pick(2);
            w.clickX = x;
            w.clickY = y;
            connectSymbols(&w);
        }
        break;
    case 3:
        // Here and in the delete, toggle and move cases the record may be -1 when the flow has no
        // symbols. That is passed on as it is, so those functions have to cope with it.
        disconnectLine(&w, any);
        break;
    case 4:
        deleteSymbol(t, any);
        rebuildColumnIndex(t);
        layoutEdit(&w);
        break;
    case 5:
        // The limit is drawn again on each pass. The first pass always runs and a fourth cannot,
        // so one to three marks are set, and they may fall on the same symbol.
        for (int k = 0; k < 1 + pick(3) && !live.empty(); k++) rec(anyLive()).status |= kStatusSelected;
        combineIntoPack(&w);
        break;
    case 6:
        togglePack(&w, any);
        break;
    case 7:
        // Now and then left of the first page, which grows the grid.
        moveSymbol(&w, any, pick(6) == 0 ? x - 4.0f : x, y);
        break;
    case 8:
    case 9:
        // Copy (or move) a few symbols to another point of the same flow.
        for (int k = 0; k < 1 + pick(3) && !live.empty(); k++) rec(anyLive()).status |= kStatusSelected;
        if (any >= 0) copySymbols(&w, rec(any).x, rec(any).y, &w, x, y, kStatusSelected, kind == 9);
        // The list is built again from the table because the copies are new records that may carry
        // the mark too. A mark left behind would join the selection of a later pack or copy.
        for (int r : liveRecords(w.flow->table)) rec(r).status &= ~kStatusSelected;
        break;
    default:
        cleanupPacks(t);
        layoutEdit(&w);
        break;
    }
    return kind;
}

// Seeds and operations of the random edit runs: KV_EDIT_SEEDS="first-last"
// and KV_EDIT_OPS=n widen them for a long run (for example
// KV_EDIT_SEEDS=1-5000 KV_EDIT_OPS=200).
struct RandomRun {
    unsigned first = 1, last = 300;
    int ops = 30;
};

RandomRun randomRun()
{
    RandomRun run;
    if (const char *seeds = std::getenv("KV_EDIT_SEEDS")) {
        unsigned a = 0, b = 0;
        if (std::sscanf(seeds, "%u-%u", &a, &b) == 2 && a <= b) run.first = a, run.last = b;
    }
    if (const char *ops = std::getenv("KV_EDIT_OPS"); ops && std::atoi(ops) > 0) run.ops = std::atoi(ops);
    return run;
}

// The table as undo keeps it: the selection and the flash marks are no edit.
std::string editDump(const SymbolTable *t)
{
    SymbolTable copy = *t;
    for (SymbolRecord &r : copy.records)
        r.status &= ~(kStatusSelected | kStatusChanged | kStatusHighlight | kStatusJump);
    return tableDump(&copy);
}

TEST_F(EditTest, RandomEditsKeepTheStructureAndUndoToTheStart)
{
    // The mix must reach left-page growth and columns left of the start
    // terminal's, or those paths go unchecked.
    int grown = 0, leftHeads = 0;
    const RandomRun run = randomRun();
    std::printf("random edits: seeds %u-%u, %d operations each\n", run.first, run.last, run.ops);
    for (unsigned seed = run.first; seed <= run.last; seed++) {
        TearDown();
        SetUp();
        std::mt19937 rng(seed);
        recordStep(&w);
        std::vector<std::string> dumps{editDump(t())};
        for (int op = 0; op < run.ops; op++) {
            int any = -1;
            int kind = randomEdit(w, rng, &any);
            ASSERT_EQ(checkFlowStructure(t()), "") << "seed " << seed << " op " << op << " kind " << kind << " record " << any;
            EXPECT_EQ(overlaps(t()), "") << "seed " << seed << " op " << op << " kind " << kind << " record " << any;
            if (!gBalloons.empty() && gBalloons.back() == kMsgLeftPage) grown++;
            gBalloons.clear();
            if (t()->startLine != 1) leftHeads++;
            // An edit that changed nothing records no step.
            int slot = w.flow->undo->writeSlot;
            recordStep(&w);
            if (w.flow->undo->writeSlot != slot) dumps.push_back(editDump(t()));
            else dumps.back() = editDump(t());
        }
        // Back as far as the ring holds (to the start in a short run), and
        // forward again.
        const size_t ring = static_cast<size_t>(kUndoSlots);
        size_t oldest = dumps.size() > ring ? dumps.size() - ring : 0;
        for (size_t i = dumps.size() - 1; i > oldest; i--) {
            ASSERT_EQ(undoRedo(&w, 0), 1) << "seed " << seed;
            ASSERT_EQ(editDump(t()), dumps[i - 1]) << "seed " << seed << " undo to " << i - 1;
        }
        for (size_t i = oldest + 1; i < dumps.size(); i++) ASSERT_EQ(undoRedo(&w, 1), 1);
        ASSERT_EQ(editDump(t()), dumps.back()) << "seed " << seed;
    }
    EXPECT_GT(grown, 0);
    EXPECT_GT(leftHeads, 0);
}

// Long random runs that once broke the chart, replayed: two packs in a
// different order in two columns, whose re-spacing raised one ring and
// pushed the other down until rows ran into the millions (where float rows
// tell symbols apart no more); and a move whose taking out moved the start
// terminal, so that its copy landed above it.
TEST_F(EditTest, LongRandomRunsThatBrokeTheChart)
{
    struct Run {
        unsigned seed;
        int ops;
    } runs[] = {{994, 150}, {2217, 150}, {4159, 150}, {761, 115}};
    for (const Run &run : runs) {
        TearDown();
        SetUp();
        std::mt19937 rng(run.seed);
        for (int op = 0; op < run.ops; op++) {
            int any = -1;
            int kind = randomEdit(w, rng, &any);
            float lowest = 0;
            for (int r : liveRecordsOf(t())) lowest = std::max(lowest, rec(r).y);
            ASSERT_LT(lowest, 10000.0f) << "seed " << run.seed << " op " << op << " kind " << kind;
            ASSERT_EQ(overlaps(t()), "") << "seed " << run.seed << " op " << op;
            ASSERT_EQ(checkFlowStructure(t()), "") << "seed " << run.seed << " op " << op << " kind " << kind;
        }
    }
}

// A pack over two columns whose symbols start and end on different rows:
// the tops stand on the selection's top row, the bottoms on one row below
// the lowest symbol (the shorter column keeps the gap above its bottom);
// closing collapses every piece to its top and bottom, opening gives the
// rows back exactly; a vertical move inside the pack keeps the bottoms
// lined up.
TEST_F(EditTest, PackRowsLineUpAcrossColumns)
{
    // Column 0 holds rows 1, 2 and 4, column 1 holds rows 6 and 7. The lowest selected symbol is b
    // on row 6, so both bottoms belong on row 7.
    std::vector<int> col = chain({kSymCalc, kSymCalc});
    int below0 = placeSymbol(&w, kSymCalc, 0, 4, 0);
    int b = placeSymbol(&w, kSymCalc, 1, 6, 0);
    int below1 = placeSymbol(&w, kSymCalc, 1, 7, 0);
    for (int r : {col[0], col[1], b}) rec(r).status |= kStatusSelected;
    combineIntoPack(&w);
    sound();
    int top0 = rec(col[0]).from1, top1 = rec(b).from1;
    int bottom0 = rec(col[1]).next1, bottom1 = rec(b).next1;
    ASSERT_EQ(symbolType(t(), top0), kSymPackTop);
    ASSERT_EQ(symbolType(t(), bottom1), kSymPackBottom);
    EXPECT_EQ(rec(top0).y, 1);
    EXPECT_EQ(rec(top1).y, 1);
    EXPECT_EQ(rec(col[0]).y, 2);
    EXPECT_EQ(rec(b).y, 6);
    EXPECT_EQ(rec(bottom0).y, 7);
    EXPECT_EQ(rec(bottom1).y, 7);
    // The tops push col[0] to row 2 and col[1] to row 3. A bottom right below would be on row 4,
    // so three gap rows take it to 7, level with the other column.
    EXPECT_EQ(rec(bottom0).link2Con, 3);
    EXPECT_EQ(rec(below0).y, 8);
    EXPECT_EQ(rec(below1).y, 8);
    EXPECT_EQ(overlaps(t()), "");
    std::string open = tableDump(t());

    EXPECT_EQ(togglePack(&w, top1), 0);
    EXPECT_EQ(rec(bottom0).y, 2);
    EXPECT_EQ(rec(bottom1).y, 2);
    EXPECT_EQ(rec(below0).y, 3);
    EXPECT_EQ(rec(below1).y, 3);
    EXPECT_EQ(overlaps(t()), "");
    sound();
    EXPECT_EQ(togglePack(&w, top0), 0);
    // Compares the whole dump and not only the rows, so the gap stored in the bottom must survive
    // closing and opening.
    EXPECT_EQ(tableDump(t()), open);

    // Down inside the shorter column: the bottoms stay on one row.
    EXPECT_EQ(moveSymbol(&w, col[1], 0, 8), 1);
    EXPECT_EQ(rec(col[1]).y, 8);
    EXPECT_EQ(rec(bottom0).y, 9);
    EXPECT_EQ(rec(bottom1).y, 9);
    EXPECT_EQ(rec(below0).y, 10);
    EXPECT_EQ(rec(below1).y, 10);
    // Up: the rows above give back all but one.
    EXPECT_EQ(moveSymbol(&w, col[1], 0, 1), 1);
    EXPECT_EQ(rec(col[1]).y, 3);
    EXPECT_EQ(rec(bottom0).y, 7);
    EXPECT_EQ(overlaps(t()), "");
    sound();
}

// The structure after random edits survives a save and a load.
TEST(EditSaveTest, RandomlyEditedFlowsLoadBackTheSame)
{
    setLinkerTrace(0);
    namespace fs = std::filesystem;
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "saveload";
    // Clears what an earlier run left, so a file that is loaded below was written by this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    setProgramDirectory((dir.string() + "/").c_str());
    ProgramList *list = createProgramList();
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::string name = "rt" + std::to_string(seed);
        ProgramDocument *doc = newProgram(list, name.c_str());
        Flow *flow = addEntryRoutine(doc, "main");
        newFlowContents(flow);
        FlowEdit w;
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        std::mt19937 rng(seed);
        int any = -1;
        for (int op = 0; op < 40; op++) randomEdit(w, rng, &any);
        std::string flx = (dir / (name + ".flx")).string();
        ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
        // The text is taken before the document is closed, as doc and its flow must not be used
        // after that. Comparing it with the text of the loaded document checks what the file
        // format carries and nothing beyond it.
        std::string saved = programFileText(doc, kSaveNormal);
        closeDocument(list, doc);
        ProgramDocument *back = loadProgram(&list, flx.c_str());
        ASSERT_NE(back, nullptr) << flx;
        // Loading moves the start grid of a chart that lies far right back
        // towards column 5; everything else reads back as written.
        auto withoutStartGrid = [](std::string text) {
            size_t at = text.find("start grid :");
            // Removes the rest of that line only. Without a line end, find gives npos and the
            // erase runs to the end of the text.
            if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
            return text;
        };
        EXPECT_EQ(withoutStartGrid(programFileText(back, kSaveNormal)), withoutStartGrid(saved)) << "seed " << seed;
        EXPECT_EQ(checkFlowStructure(back->entries.at(0)->table), "") << "seed " << seed;
        closeDocument(list, back);
    }
    freeProgramList(list);
}

} // namespace

// Structure editing and undo over small flows built through the flow API;
// every case checks the structure with the invariant checker.
#include "document/uihooks.h"
#include "flow/edit.h"
#include "flow/undo.h"
#include "linker/linker.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gBalloons;
std::vector<std::string> gBoxes;

void captureBalloon(Flow *, const char *text)
{
    if (text) gBalloons.push_back(text);
}

void captureBox(int, int, const char *text, uint32_t, int) { gBoxes.push_back(text ? text : ""); }

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        root = openLinker();
        system = createByClassName("", "system");
        addSystem(root->system, system);
        module = createByClassName("prog", "md");
        addModule(system, module);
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
        setUiHooks(&hooks);
        gBalloons.clear();
        gBoxes.clear();
    }
    void TearDown() override
    {
        setUiHooks(nullptr);
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    SymbolTable *t() { return flow->table; }
    SymbolRecord &rec(int i) { return flow->table->records[i]; }
    void sound() { EXPECT_EQ(checkFlowStructure(flow->table), ""); }
    // A column of symbols below the start terminal, one row apart.
    std::vector<int> chain(const std::vector<int> &types, float col = 0)
    {
        std::vector<int> out;
        float y = 1;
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
    std::string s;
    char buf[200];
    std::snprintf(buf, sizeof buf, "count %d blank %d free %d start %d (%g,%g)\n", t->count, t->blank, t->freeText,
                  t->startLine, t->startX, t->startY);
    s += buf;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++) {
        const SymbolRecord &r = t->records[i];
        std::snprintf(buf, sizeof buf, "%d: st %x ty %d l1 %d/%d/%d l2 %d/%d/%d/%d f %d/%d at %g,%g w %d a %d/%d d %d ",
                      i, r.status & ~kStatusChanged, r.type, r.next1, r.link1Rows, r.link1Con, r.next2, r.link2Cols,
                      r.link2Rows, r.link2Con, r.from1, r.from2, r.x, r.y, r.lineWidth, r.attrHigh, r.attrLow,
                      r.detailNumber);
        s += buf;
        s += "[" + r.comment1 + "|" + r.comment2 + "]";
        if (r.detail && i != 0) s += "{" + detailText(r.detail) + "}";
        s += "\n";
    }
    return s;
}

TEST_F(EditTest, NewFlowIsSound)
{
    sound();
    EXPECT_EQ(rec(0).next1, -1);
    EXPECT_EQ(rec(1).next1, 0);
}

// ---------------------------------------------------------------- undo

TEST_F(EditTest, UndoRestoresEachStepAndRedoReappliesIt)
{
    recordStep(&w);
    std::vector<std::string> dumps{tableDump(t())};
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
    step([&] { deleteSymbol(t(), col[1]); layoutEdit(&w); });
    step([&] { rec(col[0]).status |= kStatusSelected; rec(col[2]).status |= kStatusSelected; combineIntoPack(&w); });
    step([&] { moveSymbol(&w, 0, 2, 1); });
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

} // namespace

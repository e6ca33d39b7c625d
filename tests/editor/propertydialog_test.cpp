// The symbol property dialogs without a window: which dialog a symbol
// gets, and writing the edited comment, branch direction and pack line
// width back into the flow, with the undo step that follows.
#include "editor/editmodes.h"
#include "editor/propertydialog.h"
#include "flow/edit.h"
#include "flow/undo.h"
#include "linker/linker.h"
#include "support/model_fixture.h"
#include "mainflow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PropertyKind, ByTypeAndFlow)
{
    struct Case {
        int type, flowType, kind;
    } cases[] = {
        {kSymStart, kFlowEntry, kPropsRoutine},        {kSymStart, kFlowSubroutine, kPropsRoutine},
        {kSymStart, kFlowPack, kPropsNone},            {kSymEnd, kFlowEntry, kPropsStatement},
        {kSymCalc, kFlowEntry, kPropsStatement},       {kSymString, kFlowEntry, kPropsStatement},
        {kSymLoopStart, kFlowEntry, kPropsStatement},  {kSymCall, kFlowEntry, kPropsStatement},
        {999, kFlowEntry, kPropsStatement},            {kSymDecision, kFlowEntry, kPropsDecision},
        {kSymLoopEnd, kFlowEntry, kPropsCommentOnly},  {kSymBreak, kFlowEntry, kPropsCommentOnly},
        {kSymEndSwitch, kFlowEntry, kPropsCommentOnly}, {kSymDefault, kFlowEntry, kPropsCommentOnly},
        {kSymJumpOut, kFlowEntry, kPropsCommentOnly},  {kSymJumpIn, kFlowEntry, kPropsCommentOnly},
        {kSymBoundPack, kFlowEntry, kPropsBoundPack},  {kSymPackTop, kFlowEntry, kPropsPackTop},
        {kSymFreeText, kFlowEntry, kPropsFreeText},
    };
    for (const Case &c : cases) EXPECT_EQ(propertyKind(c.type, c.flowType), c.kind) << c.type << "/" << c.flowType;

    testing::internal::CaptureStdout();
    EXPECT_EQ(propertyKind(-3, kFlowEntry), kPropsNone);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PROPERTY 異常!!\n");
}

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        flow = newMainFlow(m);
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        recordStep(&w);
    }
    void TearDown() override
    {
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    SymbolRecord &rec(int i) { return flow->table->records[i]; }

    LinkerRoot *root = nullptr;
    Flow *flow = nullptr;
    FlowEdit w;
};

// Comment and branch direction of a decision: kept edits change the flow
// and undo takes the comment back; unchanged ones leave the flow alone.
TEST_F(PropertiesTest, DecisionCommentAndDirection)
{
    int dec = placeSymbol(&w, kSymDecision, 0, 1, 0);
    ASSERT_GT(dec, 0);
    rec(dec).comment1 = "前";
    recordStep(&w);
    flow->modified = flow->autoModified = 0;

    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, dec, &p));
    EXPECT_EQ(p.comment, "前");
    EXPECT_EQ(p.yesDown, 1); // a new decision says yes downwards

    // Read and written back untouched: nothing changes (what a dropped
    // dialog leaves behind).
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 0);
    EXPECT_EQ(flow->modified, 0);

    int high = rec(dec).attrHigh;
    p.comment = "個数が10以上";
    p.yesDown = 0;
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 1);
    EXPECT_EQ(rec(dec).comment1, "個数が10以上");
    EXPECT_EQ(decisionYesDown(flow->table, dec), 0);
    EXPECT_EQ(rec(dec).attrHigh, high & ~1); // only the polarity bit moves
    EXPECT_EQ(flow->modified, 1);
    EXPECT_EQ(flow->autoModified, 1);
    p.yesDown = 1;
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 1);
    EXPECT_EQ(decisionYesDown(flow->table, dec), 1);

    recordStep(&w);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_EQ(rec(dec).comment1, "前");
    ASSERT_EQ(undoRedo(&w, 1), 1);
    EXPECT_EQ(rec(dec).comment1, "個数が10以上");
}

// Field 6 is no polarity on other symbols: a process keeps it whatever
// the record says; free and missing records are refused.
TEST_F(PropertiesTest, OtherSymbolsAndMissingRecords)
{
    int calc = placeSymbol(&w, kSymCalc, 0, 1, 0);
    ASSERT_GT(calc, 0);
    rec(calc).attrHigh = 6;
    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, calc, &p));
    p.yesDown = 1;
    p.comment = "計算";
    EXPECT_EQ(applySymbolProperties(flow, calc, p), 1);
    EXPECT_EQ(rec(calc).attrHigh, 6);
    EXPECT_EQ(rec(calc).comment1, "計算");

    EXPECT_FALSE(readSymbolProperties(flow->table, -1, &p));
    EXPECT_FALSE(readSymbolProperties(flow->table, 100000, &p));
    EXPECT_EQ(applySymbolProperties(flow, -1, p), -1);
    int freeSlot = static_cast<int>(flow->table->records.size()) - 1;
    ASSERT_TRUE(rec(freeSlot).status & kStatusFree);
    EXPECT_FALSE(readSymbolProperties(flow->table, freeSlot, &p));
    EXPECT_EQ(applySymbolProperties(flow, freeSlot, p), -1);
    EXPECT_EQ(applySymbolProperties(nullptr, calc, p), -1);
}

// A pack top's line width and colour go to the pack's attribute record,
// the width kept within 1..16.
TEST_F(PropertiesTest, PackTopLineWidthAndColour)
{
    placeSymbol(&w, kSymCalc, 0, 1, 0);
    placeSymbol(&w, kSymCalc, 0, 2, 0);
    selectRectangle(&w, GridPoint{0, 1}, GridPoint{0, 2}, kSelectReplace);
    combineIntoPack(&w);
    int top = -1;
    for (size_t i = 0; i < flow->table->records.size(); i++)
        if (!(rec(static_cast<int>(i)).status & kStatusFree) && rec(static_cast<int>(i)).type == kSymPackTop)
            top = static_cast<int>(i);
    ASSERT_GE(top, 0);
    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, top, &p));
    EXPECT_EQ(p.lineWidth, packLineWidth(flow->table, top));
    EXPECT_EQ(p.colour, packAttribute(flow->table, top));
    flow->modified = 0;
    p.lineWidth = 5;
    p.colour = 0x7c00;
    EXPECT_EQ(applySymbolProperties(flow, top, p), 1);
    EXPECT_EQ(packLineWidth(flow->table, top), 5);
    EXPECT_EQ(packAttribute(flow->table, top), 0x7c00);
    EXPECT_EQ(flow->modified, 1);
    p.lineWidth = 40;
    EXPECT_EQ(applySymbolProperties(flow, top, p), 1);
    EXPECT_EQ(packLineWidth(flow->table, top), 16);
    EXPECT_EQ(applySymbolProperties(flow, top, p), 0);
}

} // namespace

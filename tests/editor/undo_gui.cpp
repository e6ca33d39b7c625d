// Undo in the edit window of lettersort, through real X events and
// saveProgram: every edit is one step and nothing else is.
#include "document/programfile.h"
#include "session_fixture.h"

namespace {

using Undo = SessionX;

bool undoable(const Flow *f) { return canUndo(f) != 0; }

TEST_F(Undo, RefusedAndEmptyClicksLeaveNoStepAndNoChange)
{
    EditWindow *ew = openMain();
    ASSERT_NE(ew, nullptr);
    ASSERT_EQ(main->modified, 0);
    EXPECT_FALSE(undoable(main));

    // On the start line's row of an empty column: refused.
    editState().palette = paletteButtonOf(kSymDecision);
    int decisions = count(main, kSymDecision);
    pointAt(ew, freeColumn(main), main->table->startY);
    human::click(dpy(), pass(), 1);
    passFor(300);
    EXPECT_EQ(count(main, kSymDecision), decisions);
    EXPECT_EQ(main->modified, 0) << "a refused placement changed the program";
    EXPECT_FALSE(undoable(main));

    // The process chosen, a click on a process: it stays as it was.
    editState().palette = paletteButtonOf(kSymCalc);
    int proc = recordOf(main, kSymCalc);
    ASSERT_GE(proc, 0);
    pointAt(ew, main->table->records[proc].x, main->table->records[proc].y);
    human::click(dpy(), pass(), 1);
    passFor(300);
    EXPECT_EQ(main->table->records[proc].type, kSymCalc);
    EXPECT_EQ(main->modified, 0);
    EXPECT_FALSE(undoable(main)) << "a click that changed nothing left an undo step";
}

// A decision put over a process takes a fresh decision's polarity, and
// the change of type is one step.
TEST_F(Undo, DecisionOverAProcessIsFreshAndOneStep)
{
    EditWindow *ew = openMain();
    ASSERT_NE(ew, nullptr);
    int proc = recordOf(main, kSymCalc);
    ASSERT_GE(proc, 0);
    editState().palette = paletteButtonOf(kSymDecision);
    pointAt(ew, main->table->records[proc].x, main->table->records[proc].y);
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return main->table->records[proc].type == kSymDecision; }, 2000));
    EXPECT_EQ(decisionYesDown(main->table, proc), 1);
    human::key(dpy(), pass(), XK_z, XK_Control_L);
    EXPECT_TRUE(passUntil([&] { return main->table->records[proc].type == kSymCalc; }, 2000));
    EXPECT_EQ(main->table->records[proc].attrHigh, 0);
    human::key(dpy(), pass(), XK_z, XK_Control_L);
    passFor(200);
    EXPECT_EQ(ew->balloon.rfind("アンドゥできません。", 0), 0u) << ew->balloon;
}

// After a save the first edit is undoable; undo right after the save is not.
TEST_F(Undo, TheFirstEditAfterASaveCanBeUndone)
{
    EditWindow *ew = openMain();
    ASSERT_NE(ew, nullptr);
    editState().palette = paletteButtonOf(kSymDecision);
    // Zoomed out twice at the top left, an empty column is in sight.
    moveIn(ew->win->os, 2, 2);
    human::key(dpy(), pass(), XK_Next);
    human::key(dpy(), pass(), XK_Next);
    float col = freeColumn(main);
    pointAt(ew, col, 2);
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return main->modified == 1; }, 2000));
    int decisions = count(main, kSymDecision);

    ASSERT_EQ(saveProgram(doc, doc->path.c_str(), kSaveNormal), 0);
    EXPECT_EQ(main->modified, 0);
    EXPECT_FALSE(undoable(main));
    human::key(dpy(), pass(), XK_z, XK_Control_L);
    passFor(200);
    EXPECT_EQ(count(main, kSymDecision), decisions);

    pointAt(ew, col, 4);
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return count(main, kSymDecision) == decisions + 1; }, 2000));
    human::key(dpy(), pass(), XK_z, XK_Control_L);
    EXPECT_TRUE(passUntil([&] { return count(main, kSymDecision) == decisions; }, 2000));
    EXPECT_EQ(ew->balloon.rfind("アンドゥしました。", 0), 0u) << ew->balloon;
    human::key(dpy(), pass(), XK_y, XK_Control_L);
    EXPECT_TRUE(passUntil([&] { return count(main, kSymDecision) == decisions + 1; }, 2000));
}

} // namespace

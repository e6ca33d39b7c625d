// Undo in the edit window of lettersort, through real X events and
// saveProgram: every edit is one step and nothing else is.
#include <vector>

#include "document/programfile.h"
#include "widgets/widgettypes.h"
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

namespace {

// Message boxes waiting on the dialog stack.
std::vector<WidgetDialog *> messageBoxes(AppState *app)
{
    std::vector<WidgetDialog *> out;
    for (ModalDialog *m : app->dialogStack->entries)
        if (auto *d = reinterpret_cast<WidgetDialog *>(m); d && d->ok && d->answers.empty()) out.push_back(d);
    return out;
}

// An automatic save that cannot write its file (a folder stands in its
// place) is reported once, not again after the next change; a save that
// works again re-arms the report.
TEST_F(Undo, AFailedAutomaticSaveIsReportedOncePerProgram)
{
    EditWindow *ew = openMain();
    ASSERT_NE(ew, nullptr);
    std::filesystem::path blocked = dir / std::filesystem::path(u8"【自動保存】lettersort.flx");
    std::filesystem::create_directory(blocked);
    envSettings.autoSaveSpan = 1;
    moveIn(ew->win->os, 2, 2);
    human::key(dpy(), pass(), XK_Next);
    human::key(dpy(), pass(), XK_Next);
    editState().palette = paletteButtonOf(kSymCalc);
    float col = freeColumn(main);
    auto editAndAutoSave = [&](float row) {
        pointAt(ew, col, row);
        human::click(dpy(), pass(), 1);
        ASSERT_TRUE(passUntil([&] { return main->autoModified == 1; }, 2000));
        app.lastAutoSave -= 60000; // the minute has passed
        passFor(300);
    };
    ASSERT_NO_FATAL_FAILURE(editAndAutoSave(2));
    std::vector<WidgetDialog *> boxes = messageBoxes(&app);
    ASSERT_EQ(boxes.size(), 1u);
    // Its "OK" pressed as a hand would.
    ZorWindow *box = boxes[0]->wm->window->window;
    moveIn(box, static_cast<int>(boxes[0]->ok->head.x + boxes[0]->ok->head.w / 2),
           static_cast<int>(boxes[0]->ok->head.y + boxes[0]->ok->head.h / 2));
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return messageBoxes(&app).empty(); }, 2000));

    ASSERT_NO_FATAL_FAILURE(editAndAutoSave(4));
    EXPECT_TRUE(messageBoxes(&app).empty()) << "the same failure reported again";
    EXPECT_EQ(doc->autoSaveFailureShown, 1);

    // Writable again: the next automatic save works and a later failure is shown.
    std::filesystem::remove(blocked);
    ASSERT_NO_FATAL_FAILURE(editAndAutoSave(6));
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
    EXPECT_EQ(doc->autoSaveFailureShown, 0);
    envSettings.autoSaveSpan = 0;
}

} // namespace

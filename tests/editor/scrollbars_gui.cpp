// The edit window's scroll bars through the pointer at a hand's pace: an
// arrow moves one row or column of the chart, the trough a page, the thumb
// follows a drag.
#include "editwindow_fixture.h"
#include "flow/layout.h"
#include "support/human.h"
#include "widgets/widgettypes.h"

TEST_F(EditWindowX, ScrollBarsMoveByRowsColumnsPagesAndDrags)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ZorWindow *os = win->os;
    ZorResizeWindow(os, 420, 360);
    ASSERT_TRUE(passUntil([&] { return ew->edit.view.width == 420 - kScrollBarThickness; }, 3000));
    human::Pass pass = [&](int ms) { passFor(ms); };
    auto at = [&](int x, int y) {
        human::moveTo(dpy(), pass, os->geometry.client_screen_x + x, os->geometry.client_screen_y + y);
    };
    auto clickAt = [&](int x, int y) {
        at(x, y);
        human::click(dpy(), pass);
    };
    const FlowView &v = ew->edit.view;
    ScrollWidget *hb = ew->hbar, *vb = ew->vbar;
    ASSERT_GT(ScrollMaxPos(vb), kRowHeight);
    ASSERT_GT(ScrollMaxPos(hb), v.columnWidth);
    int W = 420 - kScrollBarThickness, H = 360 - kScrollBarThickness;
    int bar = kScrollBarThickness / 2;

    clickAt(W + bar, H - 4); // down arrow
    EXPECT_EQ(v.vpos, kRowHeight);
    clickAt(W + bar, 4); // up arrow
    EXPECT_EQ(v.vpos, 0);
    clickAt(W - 4, H + bar); // right arrow
    EXPECT_EQ(v.hpos, v.columnWidth);
    clickAt(W + bar, H - 20); // the trough below the thumb
    EXPECT_EQ(v.vpos, vb->page);

    clickAt(W + bar, 4); // up arrow: a row back
    EXPECT_EQ(v.vpos, vb->page - kRowHeight);

    // The thumb dragged past either end of its trough, while the chart is
    // drawn again and again under it.
    auto thumbMid = [&] {
        int track = H - 2 * kScrollBarThickness, size = std::max(8, track * vb->page / vb->total);
        return kScrollBarThickness + (track - size) * vb->pos / ScrollMaxPos(vb) + size / 2;
    };
    at(W + bar, thumbMid());
    human::drag(dpy(), pass, os->geometry.client_screen_x + W + bar, os->geometry.client_screen_y + H + 40);
    EXPECT_EQ(v.vpos, ScrollMaxPos(vb));
    at(W + bar, thumbMid());
    human::drag(dpy(), pass, os->geometry.client_screen_x + W + bar, os->geometry.client_screen_y - 40);
    EXPECT_EQ(v.vpos, 0);
    // The bar let go: the other one takes the next press.
    clickAt(W - 4, H + bar);
    EXPECT_EQ(v.hpos, 2 * v.columnWidth);
}

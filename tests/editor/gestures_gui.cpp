// The edit window's gestures at the pace of a hand (real X events through
// XTest): the palette and the symbol menu stay open after the press that
// opened them, Escape opens and closes them.
#include <string>

#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"
#include "support/human.h"

namespace {

class Gestures : public EditWindowX {
protected:
    human::Pass pass()
    {
        return [this](int ms) { passFor(ms); };
    }
    // Screen position of a window point.
    void moveIn(ZorWindow *w, int x, int y)
    {
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        human::moveTo(dpy(), pass(), w->geometry.client_screen_x + x, w->geometry.client_screen_y + y);
        passFor(40);
    }
};

TEST_F(Gestures, RightHoldOpensThePaletteAtEveryHoldTime)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    for (int hold : {60, 120, 200, 300}) {
        SCOPED_TRACE(hold);
        moveIn(win->os, 300, 300);
        human::click(dpy(), pass(), 3, hold);
        passFor(300);
        ASSERT_NE(ew->palette, nullptr);
        // A press outside closes it again.
        moveIn(win->os, 500, 100);
        human::click(dpy(), pass(), 1);
        EXPECT_TRUE(passUntil([&] { return ew->palette == nullptr; }, 2000));
        passFor(200);
    }
    // On the start terminal the same hold opens the symbol menu, which stays.
    moveIn(win->os, 60, 24);
    human::click(dpy(), pass(), 3, 200);
    passFor(300);
    ASSERT_NE(ew->menu, nullptr);
    EXPECT_EQ(ew->menuKind, kMenuSymbol);
    moveIn(win->os, 500, 100);
    human::click(dpy(), pass(), 1);
    EXPECT_TRUE(passUntil([&] { return ew->menu == nullptr; }, 2000));
}

TEST_F(Gestures, EscapeOpensAndClosesThePaletteAndTheSymbolMenu)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    moveIn(win->os, 300, 300);
    human::key(dpy(), pass(), XK_Escape);
    passFor(300);
    ASSERT_NE(ew->palette, nullptr);
    human::key(dpy(), pass(), XK_Escape);
    EXPECT_TRUE(passUntil([&] { return ew->palette == nullptr; }, 2000));

    // On the start terminal: the symbol menu, then closed by Escape.
    moveIn(win->os, 60, 24);
    human::key(dpy(), pass(), XK_Escape);
    passFor(300);
    ASSERT_NE(ew->menu, nullptr);
    EXPECT_EQ(ew->menuKind, kMenuSymbol);
    human::key(dpy(), pass(), XK_Escape);
    EXPECT_TRUE(passUntil([&] { return ew->menu == nullptr; }, 2000));
    EXPECT_EQ(ew->palette, nullptr);
}

} // namespace

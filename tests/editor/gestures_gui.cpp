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

namespace {

// A slow double click (250 ms between the release and the second press) on
// empty space with the decision chosen: by default two single clicks, the
// first of which places a decision; with a double-click time of 450 ms one
// double click, which places nothing.
TEST_F(Gestures, TheDoubleClickSettingWidensTheEditWindowsDoubleClick)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    editState().palette = paletteButtonOf(kSymDecision);
    struct Case {
        int setting;
        int decisions;
    } cases[] = {{250, 1}, {450, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        envSettings.dclickTime = c.setting;
        int before = count(kSymDecision);
        moveIn(win->os, 60, 70 + 48 * 2 * (c.setting == 250 ? 0 : 1));
        human::doubleClick(dpy(), pass(), 1, 80, 250);
        passFor(600);
        EXPECT_EQ(count(kSymDecision) - before, c.decisions);
    }
}

// The mode and the palette's symbol type are drawn in the window's corner
// and follow the space key and the palette.
TEST_F(Gestures, ModeAndChosenSymbolAreAlwaysShown)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ZorDrawset *ds = ZorGetWindowDrawset(win->os);
    ZorPixel back = envSettings.colours[ENV_BACK].pixel;
    auto cornerInk = [&] {
        int ink = 0;
        for (int y = 4; y < 24; y++)
            for (int x = ew->edit.view.width - 60; x < ew->edit.view.width - 4; x++)
                ink += ds->pixels[y * ds->stride + x] != back;
        return ink;
    };
    std::string first = std::string("配置モード  ") + catalogText(kSymEnd);
    EXPECT_TRUE(passUntil([&] { return ew->statusShown == first; }, 2000));
    EXPECT_GT(cornerInk(), 20);

    moveIn(win->os, 300, 300);
    human::key(dpy(), pass(), XK_space);
    EXPECT_TRUE(passUntil([&] { return ew->statusShown == "接続モード"; }, 2000));
    human::key(dpy(), pass(), XK_space);

    // The process chosen in the palette.
    human::click(dpy(), pass(), 3, 200);
    ASSERT_TRUE(passUntil([&] { return ew->palette != nullptr; }, 2000));
    ZorWindow *pal = paletteOsWindow(ew->palette);
    passUntil([&] { return pal->mapped != 0; }, 1000);
    moveIn(pal, 2 + 2 * 28 + 14, 2 + 2 * 28 + 14);
    human::click(dpy(), pass(), 1);
    std::string calc = std::string("配置モード  ") + catalogText(kSymCalc);
    EXPECT_TRUE(passUntil([&] { return ew->statusShown == calc; }, 2000));
    EXPECT_GT(cornerInk(), 20);
}

} // namespace

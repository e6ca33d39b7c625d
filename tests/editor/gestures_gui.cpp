// The edit window's gestures at the pace of a hand (real X events through
// XTest): the palette and the symbol menu stay open after the press that
// opened them, Escape opens and closes them.
#include <string>

#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"
#include "gridpixel.h"
#include "support/human.h"
#include "support/screenshot.h"

namespace {

class Gestures : public EditWindowX {
protected:
    human::Pass pass()
    {
        return [this](int ms) { passFor(ms); };
    }
    // Pixels of the window's chart in [x0, x1) x [y0, y1) other than ground.
    static int inkIn(const FlowWindow *win, int x0, int y0, int x1, int y1, ZorPixel ground)
    {
        const ZorDrawset *ds = ZorGetWindowDrawset(win->os);
        int ink = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) ink += ds->pixels[y * ds->stride + x] != ground;
        return ink;
    }
    // Screen position of a window point.
    void moveIn(ZorWindow *w, int x, int y)
    {
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        human::moveTo(dpy(), pass(), w->geometry.client_screen_x + x, w->geometry.client_screen_y + y);
        passFor(40);
    }
    // A point of the row band of grid point (gx, gy): fx pixels right of the
    // box centre, fy of the band's height down from its top.
    void moveToGrid(EditWindow *ew, float gx, float gy, double fx = 0, double fy = 0.5)
    {
        int x = 0, y = 0;
        gridPixel(ew, gx, gy, &x, &y, fx, fy);
        moveIn(ew->win->os, x, y);
    }
    void dragToGrid(EditWindow *ew, float gx, float gy)
    {
        int x = 0, y = 0;
        gridPixel(ew, gx, gy, &x, &y);
        ZorWindow *os = ew->win->os;
        human::drag(dpy(), pass(), os->geometry.client_screen_x + x, os->geometry.client_screen_y + y);
        passFor(100);
    }
    // The palette's symbol placed by a click in the middle of a row band.
    int place(EditWindow *ew, int type, float gx, float gy)
    {
        editState().palette = paletteButtonOf(type);
        moveToGrid(ew, gx, gy);
        human::click(dpy(), pass(), 1);
        int rec = -1;
        passUntil([&] { return (rec = placedAt(type, gx, gy)) >= 0; }, 2000);
        return rec;
    }
    // The live symbol of that type at the grid point, or -1.
    int placedAt(int type, float gx, float gy) const
    {
        int rec = -1;
        for (size_t i = 0; i < flow->table->records.size(); i++) {
            const SymbolRecord &r = flow->table->records[i];
            if (!(r.status & kStatusFree) && r.type == type && r.x == gx && r.y == gy) rec = static_cast<int>(i);
        }
        return rec;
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
    ZorPixel back = envSettings.colours[ENV_BACK].pixel;
    auto cornerInk = [&] { return inkIn(win, ew->edit.view.width - 60, 4, ew->edit.view.width - 4, 24, back); };
    std::string first = "配置モード  プログラムの終了位置を定義します。";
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

// The status line names the type on one line (the catalog text's first
// line), and a window too narrow for it shows its head with a mark.
TEST_F(Gestures, StatusLineShowsTheTypesNameOnOneLineCutWhenNarrow)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ZorPixel back = envSettings.colours[ENV_BACK].pixel;
    const std::string name = "配置モード  プログラムの終了位置を定義します。";
    ASSERT_TRUE(passUntil([&] { return ew->statusDrawn == name; }, 2000)) << ew->statusDrawn;
    // Nothing of the explanation's second line under the box.
    EXPECT_EQ(inkIn(win, ew->edit.view.width - 200, 26, ew->edit.view.width - 4, 44, back), 0);

    XResizeWindow(dpy(), ZorGetOsWindow(win->os), 260, 300);
    XSync(dpy(), False);
    ASSERT_TRUE(passUntil([&] { return ew->edit.view.width < 260 && ew->statusDrawn != name; }, 3000));
    passFor(200);
    const std::string &cut = ew->statusDrawn;
    const std::string mark = "…";
    ASSERT_GT(cut.size(), mark.size());
    EXPECT_EQ(cut.substr(cut.size() - mark.size()), mark);
    EXPECT_EQ(name.compare(0, cut.size() - mark.size(), cut, 0, cut.size() - mark.size()), 0) << "not a head of the name";
    int cells = 0, lines = 0;
    textExtent(cut.c_str(), &cells, &lines);
    EXPECT_LE(cells * 8 + 12 + 4, ew->edit.view.width);
    // The box's left frame is inside the chart and the text ends in its frame.
    int left = ew->edit.view.width - (cells * 8 + 12) - 4;
    EXPECT_GE(left, 0);
    EXPECT_GT(inkIn(win, left + 6, 6, left + cells * 8 + 6, 22, back), 40);
}

} // namespace

namespace {

// A press anywhere on a symbol's row in its cell is on the symbol, its box
// or the empty rest of the cell alike; a press in the bottom fifth of the
// row band is the gap below it, where a drag selects instead of moving.
TEST_F(Gestures, PressesOnABoxAndOnTheRestOfItsCell)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    int proc = place(ew, kSymCalc, 0, 1);
    ASSERT_GT(proc, 0);
    const SymbolRecord &r = flow->table->records[proc];

    // From the box: moved two rows down.
    moveToGrid(ew, 0, 1);
    dragToGrid(ew, 0, 3);
    EXPECT_EQ(r.y, 3.0f);
    // From the empty rest of the cell, far right of the box: moved back.
    moveToGrid(ew, 0, 3, ew->edit.view.columnWidth / 2.0);
    dragToGrid(ew, 0, 1);
    EXPECT_EQ(r.y, 1.0f);
    EXPECT_EQ(ew->drag, kDragNone);

    // From the gap below it: a rectangle, which selects it, and no move.
    moveToGrid(ew, 0, 1, 0, 0.92);
    dragToGrid(ew, 0, 0);
    EXPECT_EQ(r.y, 1.0f);
    EXPECT_TRUE(r.status & kStatusSelected);
    EXPECT_TRUE(passUntil([&] { return ew->menu != nullptr; }, 2000));
}

// A key pressed while a click is still being told from a double click
// (the first 150 ms after its release) takes effect once the click has.
TEST_F(Gestures, AKeyRightAfterAClickIsNotLost)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ASSERT_EQ(editState().mode, kModePlace);
    editState().palette = paletteButtonOf(kSymCalc);
    moveToGrid(ew, 0, 1);
    human::click(dpy(), pass(), 1);
    human::key(dpy(), pass(), XK_space); // pressed at once after the release
    int placed = -1;
    EXPECT_TRUE(passUntil(
        [&] { return (placed = placedAt(kSymCalc, 0, 1)) >= 0 && editState().mode == kModeConnect; }, 2000));
    EXPECT_GE(placed, 0);
    EXPECT_EQ(editState().mode, kModeConnect);
    editState().mode = kModePlace;
}

// Sideways moves that would break a pack are refused with a reason.
TEST_F(Gestures, SidewaysMovesOutOfAPackAreRefusedWithAReason)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ASSERT_GT(place(ew, kSymCalc, 0, 1), 0);
    ASSERT_GT(place(ew, kSymCalc, 0, 2), 0);
    // A rectangle from the gap above the first over the second, then "パック".
    moveToGrid(ew, 0, 1, -10, 0.08);
    dragToGrid(ew, 0, 2);
    ASSERT_TRUE(passUntil([&] { return ew->menu != nullptr; }, 2000));
    ZorWindow *menu = ew->menu->wm->window->window;
    passUntil([&] { return menu->mapped != 0; }, 1000);
    moveIn(menu, 40, 1 + MENU_ROW_HEIGHT / 2);
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return recordOfType(kSymPackTop) >= 0; }, 2000));
    passFor(300);

    struct Case {
        int record;
        const char *why;
    } cases[] = {
        {recordOfType(kSymCalc), kMsgInPackSideways},
        {recordOfType(kSymPackTop), kMsgPackPartSideways},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const SymbolRecord &r = flow->table->records[c.record];
        float x = r.x, y = r.y;
        moveToGrid(ew, x, y);
        dragToGrid(ew, x + 1, y);
        EXPECT_EQ(ew->balloon, c.why);
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.y, y);
        passFor(200);
    }
}

} // namespace

namespace {

// While a message box holds the input the edit window is not drawn; the
// 20-second refresh draws what has been waiting (here a balloon).
TEST_F(Gestures, TheTwentySecondRefreshDrawsWhatWaits)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ZorDrawset *ds = ZorGetWindowDrawset(win->os);
    ZorPixel yellow = envSettings.colours[ENV_D_YELLOW].pixel;
    auto balloonShown = [&] { return ds->pixels[(ew->edit.view.height - 12) * ds->stride + 12] == yellow; };
    appMessageBox(&app, -2, 0, "お待ちください", PAL_BLACK, 0);
    passFor(300);
    ASSERT_FALSE(app.dialogStack->entries.empty());
    showWindowBalloon(ew, "待っていた表示", 60000);
    passFor(500);
    EXPECT_FALSE(balloonShown()) << "drawn under the message box";
    app.lastRefresh -= 20000;
    EXPECT_TRUE(passUntil(balloonShown, 1000));
}

// After a resize, smaller or larger, the window shows what a fresh drawing
// of the same state shows: nothing of the old size stays on screen.
TEST_F(Gestures, NoOldPixelsAfterAResize)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    Window xw = ZorGetOsWindow(win->os);
    showWindowBalloon(ew, "大きさが変わる前の表示", 60000); // drawn at the bottom left
    passFor(300);
    for (auto [w, h] : {std::pair{420, 300}, std::pair{700, 540}, std::pair{520, 360}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        XResizeWindow(dpy(), xw, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(dpy(), False);
        ASSERT_TRUE(passUntil([&] { return win->width == w && win->height == h && !win->needsRelayout; }, 3000));
        passFor(300);
        std::vector<unsigned long> shown = windowPixels(dpy(), xw, w, h);
        // The fresh drawing: over a framebuffer of a colour nothing draws.
        ZorDrawset *fb = ZorGetWindowDrawset(win->os);
        ZorSetColor(fb, 0x7C1F);
        ZorDrawRect(fb, 0, 0, w, h, 1);
        ZorMarkDirty(fb, 0, 0, w, h);
        ew->needsRedraw = 1;
        passFor(300);
        int first = -1;
        EXPECT_EQ(differingPixels(shown, windowPixels(dpy(), xw, w, h), &first), 0)
            << "first at " << first % w << "," << first / w;
    }
}

// A toolkit window that changed since the last refresh is put on screen
// whole again, so what the screen lost meanwhile (here painted over
// by another client) comes back. The refresh timer is moved back instead of
// waiting 20 s.
TEST_F(Gestures, TheTwentySecondRefreshPutsAChangedToolkitWindowOnScreenAgain)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    appMessageBox(&app, -2, 0, "お待ちください", PAL_BLACK, 0);
    passFor(300);
    ASSERT_FALSE(app.dialogStack->entries.empty());
    auto *box = reinterpret_cast<WidgetDialog *>(app.dialogStack->entries.back());
    ZorWindow *os = box->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return os->mapped && os->present_count > 0; }, 2000));
    ZorRaiseWindow(os);
    passFor(200);
    app.lastRefresh = static_cast<uint32_t>(hooks.clockMs());
    // The pointer over the button and off again: two changes shown.
    const WidgetHead &ok = box->ok->head;
    moveIn(os, static_cast<int>(ok.x + ok.w / 2), static_cast<int>(ok.y + ok.h / 2));
    passFor(200);
    moveIn(os, 4, 4);
    passFor(300);
    Window xw = ZorGetOsWindow(os);
    const int w = os->geometry.client_w, h = os->geometry.client_h;
    auto shot = [&] { return windowPixels(dpy(), xw, w, h); };
    std::vector<unsigned long> shown = shot();
    ASSERT_FALSE(shown.empty());
    GC gc = XCreateGC(dpy(), xw, 0, nullptr);
    XSetForeground(dpy(), gc, BlackPixel(dpy(), DefaultScreen(dpy())));
    XFillRectangle(dpy(), xw, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(dpy(), gc);
    XSync(dpy(), False);
    passFor(300);
    EXPECT_NE(shot(), shown) << "put on screen again before the refresh";
    app.lastRefresh -= 20000;
    EXPECT_TRUE(passUntil([&] { return shot() == shown; }, 1500)) << "the refresh left what the screen lost";
}

} // namespace

// An edit window on the X server, driven through the main loop's passes
// with real X events (XTest): it draws its flow, a click places the
// palette's symbol, Ctrl+Z takes it back, a right press opens the palette
// and a click there chooses the symbol; the close box closes the window
// and keeps the flow loaded.
#include <string>

#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"

#include <X11/keysym.h>

namespace {

TEST_F(EditWindowX, PlaceUndoPaletteAndClose)
{
    FlowWindow *win = openEditWindow(&app, flow);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(openEditWindow(&app, flow), win); // one window per flow
    EXPECT_EQ(findEditWindow(&app, flow), win);
    EditWindow *ew = editWindowOf(win);
    ASSERT_NE(ew, nullptr);
    ZorWindow *os = win->os;
    EXPECT_EQ(std::string(os->title), "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ </main>  ORBIS WORKSHOPS");
    flow->name = "first";
    setWindowTitle(flow); // through the installed table
    EXPECT_EQ(std::string(os->title), "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ </first>  ORBIS WORKSHOPS");

    // Laid out for its size, focused, drawn: the start terminal is on the picture.
    ASSERT_TRUE(passUntil(
        [&] {
            ZorFocusWindow(os);
            return os->mapped && win->width > 0 && os->has_focus && os->present_count > 0;
        },
        5000));
    EXPECT_EQ(ew->edit.view.width, win->width - kScrollBarThickness);
    ZorDrawset *ds = ZorGetWindowDrawset(os);
    ZorPixel back = envSettings.colours[ENV_BACK].pixel;
    int ink = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 200; x++) ink += ds->pixels[y * ds->stride + x] != back;
    EXPECT_GT(ink, 20);

    // A click in row 1 of column 0 places the palette's decision.
    editState().palette = paletteButtonOf(kSymDecision);
    pointerTo(os, 60, 70);
    click(1);
    ASSERT_TRUE(passUntil([&] { return count(kSymDecision) == 1; }, 3000));

    // Ctrl+Z takes it back.
    KeyCode ctrl = XKeysymToKeycode(dpy(), XK_Control_L), z = XKeysymToKeycode(dpy(), XK_z);
    XTestFakeKeyEvent(dpy(), ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), z, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), z, False, CurrentTime);
    XTestFakeKeyEvent(dpy(), ctrl, False, CurrentTime);
    XSync(dpy(), False);
    EXPECT_TRUE(passUntil([&] { return count(kSymDecision) == 0; }, 3000));
    EXPECT_EQ(ew->balloon.rfind("アンドゥしました。", 0), 0u);

    // A right press on empty space opens the palette; a click on button 12
    // (the process) chooses it.
    ZorWindow *pal = paletteByRightPress(ew, 300, 300);
    ASSERT_NE(pal, nullptr);
    pointerTo(pal, 2 + 2 * 28 + 14, 2 + 2 * 28 + 14);
    click(1);
    EXPECT_TRUE(passUntil([&] { return ew->palette == nullptr; }, 3000));
    EXPECT_EQ(editState().palette, 12);
    EXPECT_EQ(editState().mode, kModePlace);

    // The process placed in row 1 and dragged two rows down moves there.
    pointerTo(os, 60, 70);
    click(1);
    ASSERT_TRUE(passUntil([&] { return count(kSymCalc) == 1; }, 3000));
    int placed = recordOfType(kSymCalc);
    EXPECT_EQ(flow->table->records[placed].y, 1.0f);
    XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
    XSync(dpy(), False);
    passFor(60);
    pointerTo(os, 60, 70 + 2 * 48);
    EXPECT_TRUE(passUntil([&] { return ew->drag == kDragMove; }, 3000));
    XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
    XSync(dpy(), False);
    EXPECT_TRUE(passUntil([&] { return flow->table->records[placed].y == 3.0f; }, 3000));
    EXPECT_EQ(ew->drag, kDragNone);

    // A right press on it selects it and opens the symbol menu; the row
    // under the pointer carries its tip; "削除" deletes it.
    pointerTo(os, 60, 70 + 2 * 48);
    XTestFakeButtonEvent(dpy(), 3, True, CurrentTime);
    XSync(dpy(), False);
    ASSERT_TRUE(passUntil([&] { return ew->menu != nullptr; }, 3000));
    XTestFakeButtonEvent(dpy(), 3, False, CurrentTime);
    XSync(dpy(), False);
    EXPECT_TRUE(flow->table->records[placed].status & kStatusSelected);
    ZorWindow *menu = ew->menu->wm->window->window;
    passUntil([&] { return menu->mapped != 0; }, 1000);
    pointerTo(menu, 40, 1 + MENU_ROW_HEIGHT + 9);
    EXPECT_TRUE(passUntil([&] { return ew->menuTipRow == 1; }, 3000));
    ASSERT_NE(ew->menu->area->head.help, nullptr);
    EXPECT_EQ(std::string(ew->menu->area->head.help), "選択中のシンボルを削除");
    click(1);
    EXPECT_TRUE(passUntil([&] { return count(kSymCalc) == 0; }, 3000));
    EXPECT_EQ(ew->menu, nullptr);

    // The close box closes the window through the loop; the flow stays.
    closeBox(os);
    EXPECT_TRUE(passUntil([&] { return findEditWindow(&app, flow) == nullptr; }, 3000));
    ASSERT_NE(flow->table, nullptr);
    EXPECT_EQ(count(kSymStart), 1);
}

} // namespace

// The clipboard flows offered by label: Ctrl+Shift+V and the symbol
// menu's "貼付け" open a menu of every clipboard flow, and the one chosen
// is pasted, the older ones as well as the newest.
#include "editwindow_fixture.h"
#include "flow/clipboard.h"
#include "flow/layout.h"
#include "support/human.h"
#include "widgets/widgettypes.h"

#include <X11/keysym.h>

TEST_F(EditWindowX, ClipboardMenuPastesAnyClipboardFlow)
{
    app.programList = createProgramList();
    // The clipboard flows go with the list, also when a check stops the test.
    struct ListGuard {
        AppState &app;
        const Flow *flow;
        ~ListGuard()
        {
            closeEditWindows(&app, flow);
            freeProgramList(app.programList);
            app.programList = nullptr;
        }
    } guard{app, flow};
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    EditWindow *ew = editWindowOf(win);
    ZorWindow *os = win->os;
    human::Pass pass = [&](int ms) { passFor(ms); };
    auto at = [&](ZorWindow *w, int x, int y) {
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        human::moveTo(dpy(), pass, w->geometry.client_screen_x + x, w->geometry.client_screen_y + y);
    };
    // A process in row 1 and a decision in row 2 of column 0, each copied
    // to a clipboard flow of its own: the decision's is the newest.
    for (int type : {kSymCalc, kSymDecision}) {
        editState().palette = paletteButtonOf(type);
        at(os, 60, type == kSymCalc ? 70 : 118);
        human::click(dpy(), pass);
        ASSERT_TRUE(passUntil([&] { return count(type) == 1; }, 3000)) << type;
        clearSelection(&ew->edit);
        selectSymbol(&ew->edit, recordOfType(type));
        ASSERT_NE(copyToClipboard(app.programList, &ew->edit, 0), nullptr);
        clearSelection(&ew->edit);
    }
    passFor(ZorGetDoubleClickTime() + 100);
    ProgramList *list = app.programList;
    auto menuLabels = [&] {
        std::vector<std::string> out;
        for (int i = 0; ew->menu && i < ew->menu->count; i++) out.push_back(ew->menu->texts[i]);
        return out;
    };
    auto chooseRow = [&](int row) {
        at(ew->menu->wm->window->window, 24, 1 + row * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2);
        human::click(dpy(), pass);
    };
    const std::vector<std::string> labels = {clipboardLabel(list, 0), clipboardLabel(list, 1)};
    auto menuShown = [&](int kind) {
        bool open = passUntil([&] { return ew->menu && ew->menuKind == kind; }, 3000);
        if (open) passUntil([&] { return !ew->menu || ew->menu->wm->window->window->mapped != 0; }, 1000);
        return open;
    };

    // Ctrl+Shift+V over empty space: the older flow, the process, is pasted.
    at(os, ew->edit.view.columnWidth + 60, 4 * kRowHeight + 20);
    human::key(dpy(), pass, XK_v, XK_Control_L, XK_Shift_L);
    ASSERT_TRUE(menuShown(kMenuClipboard));
    EXPECT_EQ(menuLabels(), labels);
    chooseRow(0);
    EXPECT_TRUE(passUntil([&] { return count(kSymCalc) == 2; }, 2000));
    EXPECT_EQ(count(kSymDecision), 1);
    EXPECT_EQ(ew->menu, nullptr);

    // The symbol menu's "貼付け" on the process: the same menu, and the
    // newest flow, the decision, taken from it.
    passFor(ZorGetDoubleClickTime() + 100);
    at(os, 60, 70);
    human::button(dpy(), 3, true);
    // Let go as soon as the menu is there (how long a hold may last is the
    // gestures' business).
    bool symbolMenu = passUntil([&] { return ew->menu && ew->menuKind == kMenuSymbol; }, 3000);
    human::button(dpy(), 3, false);
    ASSERT_TRUE(symbolMenu && menuShown(kMenuSymbol));
    passFor(human::kDoubleGapMs);
    ASSERT_TRUE(ew->menu && ew->menuKind == kMenuSymbol);
    chooseRow(3);
    ASSERT_TRUE(menuShown(kMenuClipboard));
    EXPECT_EQ(menuLabels(), labels);
    chooseRow(1);
    EXPECT_TRUE(passUntil([&] { return count(kSymDecision) == 2; }, 2000));
    EXPECT_EQ(count(kSymCalc), 2);
}

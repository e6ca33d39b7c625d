// Page layout through real X events: the picked page framed in red (middle
// press, Escape), the "レイアウト" dialog from palette button 20 with its
// sliders rescaling the view and its switches, the "余白設定" dialog with
// its drawing, and the preview of an empty page (the message) and of a page
// with symbols.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/dialogs/layout.h"
#include "editor/dialogs/printing.h"
#include "flow/draw/page.h"
#include "widgets/look.h"
#include "widgets/slider.h"
#include "widgets/switch.h"
#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"

#include <X11/keysym.h>

namespace {

std::vector<std::string> gShown;

class LayoutX : public EditWindowX {
protected:
    void SetUp() override
    {
        EditWindowX::SetUp();
        if (!started) return;
        // What kestravox's table adds: the dialog's steps after the poll and
        // its window's end.
        hooks.poll = [](AppState *a) {
            appPlatformHooks()->poll(a);
            layoutAfterPoll(a);
        };
        editWindowDestroy = hooks.destroyWindow;
        hooks.destroyWindow = [](AppState *a, FlowWindow *w) {
            if (!destroyLayoutWindow(a, w)) editWindowDestroy(a, w);
        };
        gShown.clear();
        ui = *uiHooks();
        ui.messageBox = [](int, int, const char *text, uint32_t, int) { gShown.push_back(text); };
        setUiHooks(&ui);
        // Small pages, so that a whole page shows in the window.
        flow->printSize = 4;    // columns of 154 pixels
        flow->printColumns = 2; // pages 308 x 436
        envSettings.dpi = 1024;
    }
    static inline void (*editWindowDestroy)(AppState *, FlowWindow *) = nullptr;
    void openWindow()
    {
        win = openFocusedWindow();
        ASSERT_NE(win, nullptr);
        ew = editWindowOf(win);
    }
    ZorPixel pixel(int x, int y)
    {
        ZorDrawset *ds = ZorGetWindowDrawset(win->os);
        return ds->pixels[y * ds->stride + x];
    }
    void pressFor(unsigned button, int ms)
    {
        XTestFakeButtonEvent(dpy(), button, True, CurrentTime);
        XSync(dpy(), False);
        passFor(ms);
        XTestFakeButtonEvent(dpy(), button, False, CurrentTime);
        XSync(dpy(), False);
        passFor(150);
    }
    void clickAt(ZorWindow *w, int x, int y)
    {
        pointerTo(w, x, y);
        click(1);
        passFor(150);
    }
    UiHooks ui;
    FlowWindow *win = nullptr;
    EditWindow *ew = nullptr;
};

TEST_F(LayoutX, PickedPageDialogMarginsAndPreview)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ZorPixel red = envSettings.colours[ENV_RED].pixel;
    PageGrid g = pageGridOf(flow);
    // Page (0, 0)'s right edge at scale 1 (the frame's last column).
    int right = static_cast<int>(std::lround(g.x0)) + static_cast<int>(std::lround(g.width)) - 1;
    EXPECT_NE(pixel(right, 200), red);

    // A middle press picks page (0, 0): framed in red.
    pointerTo(win->os, 100, 100);
    pressFor(2, 150);
    ASSERT_TRUE(passUntil([&] { return ew->picked && pixel(right, 200) == red; }, 3000));
    EXPECT_EQ(pageAt(flow, ew->pickedX, ew->pickedY).col, 0);

    // Escape over page (1, 0) picks that one.
    pointerTo(win->os, right + 60, 100);
    KeyCode esc = XKeysymToKeycode(dpy(), XK_Escape);
    XTestFakeKeyEvent(dpy(), esc, True, CurrentTime);
    XSync(dpy(), False);
    passFor(150);
    XTestFakeKeyEvent(dpy(), esc, False, CurrentTime);
    XSync(dpy(), False);
    ASSERT_TRUE(passUntil([&] { return pageAt(flow, ew->pickedX, ew->pickedY).col == 1; }, 3000));
    if (ew->palette) { // Escape over empty space also opens the palette; it goes with a second one
        XTestFakeKeyEvent(dpy(), esc, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), esc, False, CurrentTime);
        XSync(dpy(), False);
        passUntil([&] { return ew->palette == nullptr; }, 2000);
    }

    // Palette button 20 opens the layout dialog for this window's flow.
    ZorWindow *pal = paletteByRightPress(ew, right + 60, 300);
    ASSERT_NE(pal, nullptr);
    clickAt(pal, 2 + 14, 2 + 4 * 28 + 14);
    ASSERT_TRUE(passUntil([&] { return currentLayoutDialog() != nullptr; }, 3000));
    LayoutDialog *d = currentLayoutDialog();
    EXPECT_EQ(d->target, win);
    EXPECT_EQ(d->columns->value, 2);
    EXPECT_EQ(d->size->value, 4);
    ZorWindow *dw = d->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return dw->mapped != 0; }, 2000));
    // Every caption whole ("シンボルサイズ" was cut to "シンボルサイ").
    for (int i = 0; i < d->wm->count; i++)
        if (d->wm->entries[i].type == WIDGET_LABEL) {
            auto *l = static_cast<LabelWidget *>(d->wm->entries[i].object);
            EXPECT_LE(LookTextWidth(l->text), l->head.w) << l->text;
        }

    // Preview of the picked page (1, 0), which holds nothing: the message.
    clickAt(dw, 8 + 45, 128);
    ASSERT_TRUE(passUntil([&] { return !gShown.empty(); }, 3000));
    EXPECT_EQ(gShown[0], "指定ページ<1,0>にはデータが有りません。");
    EXPECT_EQ(currentPreview(), nullptr);

    // Page (0, 0) picked with the middle button: its preview shows the page.
    pointerTo(win->os, 20, 20);
    pressFor(2, 150);
    ASSERT_TRUE(passUntil([&] { return pageAt(flow, ew->pickedX, ew->pickedY).col == 0; }, 3000));
    clickAt(dw, 8 + 45, 128);
    ASSERT_TRUE(passUntil([&] { return currentPreview() != nullptr; }, 3000));
    PreviewWindow *p = currentPreview();
    ZorDrawset *want = renderPage(flow, &envSettings, {0, 0}, 1024);
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(p->page->width, want->width);
    EXPECT_EQ(p->page->height, want->height);
    EXPECT_EQ(std::memcmp(p->page->pixels, want->pixels, sizeof(uint16_t) * want->width * want->height), 0);
    ZorFreeDrawset(want);
    EXPECT_EQ(gShown.size(), 1u);
    // Its close box closes it.
    closeBox(p->wm->window->window);
    ASSERT_TRUE(passUntil([&] { return currentPreview() == nullptr; }, 3000));

    // The page size slider at its right end: 8 columns, the view's
    // positions scaled by 8 / 2.
    ew->edit.view.vpos = 96;
    clickAt(dw, 120 + 123, 18);
    ASSERT_TRUE(passUntil([&] { return flow->printColumns == 8; }, 3000));
    EXPECT_NEAR(ew->edit.view.vpos, 96 * 4.0, 1.0);
    // The symbol size slider at its left end stays 4; at its right end 16
    // divides them by 16 / 4.
    clickAt(dw, 120 + 123, 46);
    ASSERT_TRUE(passUntil([&] { return flow->printSize == 16; }, 3000));
    EXPECT_NEAR(ew->edit.view.vpos, 96.0, 1.0);

    // The two switches.
    clickAt(dw, 70, 86);
    EXPECT_TRUE(passUntil([&] { return flow->printRange == 1; }, 3000));
    clickAt(dw, 220, 86);
    EXPECT_TRUE(passUntil([&] { return flow->printDirection == 1; }, 3000));
    EXPECT_NEAR(pageGridOf(flow).height, pageGridOf(flow).width / std::sqrt(2.0), 0.01);

    // The margin dialog: the left margin slider at its right end gives 32,
    // and the sheet (landscape now) shows its dotted line 12.8 pixels in.
    clickAt(dw, 202 + 45, 128);
    ASSERT_TRUE(passUntil([&] { return d->margin != nullptr; }, 3000));
    ZorWindow *mw = d->margin->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return mw->mapped != 0; }, 2000));
    clickAt(mw, 168 + 99, 50);
    ASSERT_TRUE(passUntil([&] { return envSettings.xblank == 32; }, 3000));
    passFor(100);
    ZorDrawset *sheet = ZorGetWindowDrawset(mw);
    auto at = [&](int x, int y) { return sheet->pixels[y * sheet->stride + x]; };
    ZorPixel paper = at(28 + 60, 28 + 70);
    int lineX = 28 + 12;
    int dots = 0;
    for (int y = 30; y < 28 + 84; y++) dots += at(lineX, y) != paper;
    EXPECT_GT(dots, 10);
    EXPECT_LT(dots, 84);
    EXPECT_EQ(at(lineX + 3, 60), paper);
    clickAt(mw, 250, 162);
    ASSERT_TRUE(passUntil([&] { return d->margin == nullptr; }, 3000));

    // 印刷 opens the print dialog, modal: the edit window refuses its close
    // box and takes no clicks until キャンセル.
    clickAt(dw, 105 + 45, 128);
    WidgetManager *printWm = nullptr;
    ASSERT_TRUE(passUntil(
        [&] { return (printWm = InterFaceManager_ModalTop(app.interfaceManager)) != nullptr; }, 3000));
    ZorWindow *pw = printWm->window->window;
    EXPECT_STREQ(pw->title, "印刷");
    ASSERT_TRUE(passUntil([&] { return pw->mapped != 0; }, 2000));
    std::vector<SymbolRecord> before = flow->table->records;
    closeBox(win->os);
    passFor(300);
    EXPECT_EQ(findEditWindow(&app, flow), win);
    clickAt(win->os, 40, 300);
    passFor(300);
    EXPECT_EQ(flow->table->records.size(), before.size());
    clickAt(pw, 380 - 92 + 40, 250 - 34 + 12);
    ASSERT_TRUE(passUntil([&] { return InterFaceManager_ModalTop(app.interfaceManager) == nullptr; }, 3000));
    EXPECT_EQ(findEditWindow(&app, flow), win);

    // Still open at the end of the run: closed with it, its record freed.
    size_t stacked = app.dialogStack->entries.size();
    clickAt(dw, 105 + 45, 128);
    ASSERT_TRUE(passUntil([&] { return InterFaceManager_ModalTop(app.interfaceManager) != nullptr; }, 3000));
    EXPECT_EQ(app.dialogStack->entries.size(), stacked + 1);
    closePrintDialog(&app);
    EXPECT_EQ(InterFaceManager_ModalTop(app.interfaceManager), nullptr);
    EXPECT_EQ(app.dialogStack->entries.size(), stacked);

}

// The dialog sets its edit window's flow: closing that window closes it too,
// its window record with it, instead of leaving buttons that do nothing.
TEST_F(LayoutX, GoesWithItsEditWindow)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ZorWindow *pal = paletteByRightPress(ew, 400, 300);
    ASSERT_NE(pal, nullptr);
    clickAt(pal, 2 + 14, 2 + 4 * 28 + 14);
    ASSERT_TRUE(passUntil([&] { return currentLayoutDialog() != nullptr; }, 3000));
    LayoutDialog *d = currentLayoutDialog();
    FlowWindow *record = d->win;
    ZorWindow *dw = d->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return dw->mapped != 0; }, 2000));
    closeBox(win->os);
    ASSERT_TRUE(passUntil([&] { return findEditWindow(&app, flow) == nullptr; }, 3000));
    EXPECT_TRUE(passUntil([&] { return currentLayoutDialog() == nullptr; }, 2000));
    EXPECT_EQ(std::count(app.windowList.begin(), app.windowList.end(), record), 0);
    win = nullptr;
}

} // namespace

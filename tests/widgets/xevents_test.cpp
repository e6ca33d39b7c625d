// The toolkit on real windows: dialog placement and owners, close requests,
// typing and clicking through X events (XTest), the X CLIPBOARD selection,
// the message box and pop-up menus.
#include <gtest/gtest.h>
// Xlib's macros must come after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/textcode.h"
#include "support/human.h"
#include "support/xclipboard.h"
#include "platform/x11/window.h"
#include "widgets/cell.h"
#include "widgets/colourchooser.h"
#include "widgets/filedialog.h"
#include "widgets/look.h"
#include "widgets/notepad.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

// Drives the widget toolkit on a live X display and checks what its dialogs, boxes, lists and
// menus do in response. Tests share a fixture that builds an interface manager and a dialog set,
// opens windows through them and injects pointer and key events with XTest. Injected events go to
// the X server first, so a test sees their effect only after the manager has been polled; hence
// the waits on a condition with a time limit. A window has to be shown and focused before keys are
// sent to it. Dialogs that need stepping get it from the test or from a hook run after each poll.
const char *utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

class XToolkit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from here with ifm still null, and GoogleTest runs TearDown all the
        // same.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ZorInit_ZorbinaxSystem();
        WidgetToolkitInit();
        ifm = CreateInterFace();
        set = CreateDialogSet();
        ASSERT_NE(ifm->tip_window, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp skipped, so there is nothing to release.
        if (!ifm) return;
        if (Display *d = ZorGetDisplay()) {
            // Button state lives in the X server, not in the test. A test that stops between press
            // and release would leave the button down for the next one, so buttons 1 to 3 are let
            // go here.
            for (int b = 1; b <= 3; b++) XTestFakeButtonEvent(d, b, False, CurrentTime);
            XSync(d, False);
        }
        // The set is freed through the manager, so it has to go while the manager still exists.
        FreeDialogSet(ifm, set);
        InterFaceManager_Free(ifm);
        WidgetToolkitExit();
    }
    Display *dpy() { return ZorGetDisplay(); }

    // Polls until done() or ms have passed; true when done.
    bool pollUntil(const std::function<bool()> &done, int ms = 2000)
    {
        // The condition is tested after each poll and hook call, so events already waiting are
        // handled first. With a condition that stays false this is a plain delay that keeps the
        // toolkit running, which is how many callers use it.
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
            InterFaceManager_Poll(ifm);
            if (each) each(); // the main loop's dialog step
            if (done()) return true;
        }
        return false;
    }
    WidgetManager *open(double x, double y, int w, int h)
    {
        // The 7 is the tag that the cascade test reads back from the slot. A failed open is
        // recorded without stopping, because a fatal assertion cannot be used in a function that
        // returns a value; callers check for null themselves.
        int slot = OpenDialogWindow(ifm, set, ZOR_KIND_FRAMED, x, y, w, h, 7, 0);
        EXPECT_GE(slot, 0);
        return slot >= 0 ? DialogSetSlot(set, slot)->manager : nullptr;
    }
    void show(WidgetManager *wm)
    {
        WidgetManager_Activate(wm);
        ZorWindow *win = wm->window->window;
        ZorShowWindow(win);
        // The result is ignored: this only gives the window up to 200 ms to be mapped.
        pollUntil([&] { return win->mapped && win->os_window; }, 200);
        // Focus is granted asynchronously and a request can be lost while the window is still
        // appearing, so it is repeated on each round. After two seconds the loop gives up
        // silently, and the test's own checks then fail.
        for (uint64_t end = ZorGetTimeMs() + 2000; ZorGetTimeMs() < end && !win->has_focus;) {
            ZorFocusWindow(win);
            InterFaceManager_Poll(ifm);
        }
    }
    // Pointer to a point of the window's content, then a left click.
    void clickAt(WidgetManager *wm, int x, int y)
    {
        int32_t info[11];
        ZorGetWindowInfo(wm->window->window, info);
        const ZorGeometry &g = wm->window->window->geometry;
        // XTest takes root window coordinates, so the content's screen origin is added. Screen -1
        // means the one the pointer is on.
        XTestFakeMotionEvent(dpy(), -1, g.client_screen_x + x, g.client_screen_y + y, CurrentTime);
        XSync(dpy(), False);
        // Polling between motion, press and release lets the toolkit handle them one after the
        // other instead of finding them all in one poll. After the release there is no poll, so
        // the caller has to wait for the result.
        pollUntil([] { return false; }, 60);
        XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
        XSync(dpy(), False);
        pollUntil([] { return false; }, 60);
        XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
        XSync(dpy(), False);
    }
    void tap(KeySym ks)
    {
        // Only the bare key is sent, with no modifiers, and it goes to whichever window has the
        // focus. Call show first, and poll afterwards to see the effect.
        KeyCode kc = XKeysymToKeycode(dpy(), ks);
        XTestFakeKeyEvent(dpy(), kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), kc, False, CurrentTime);
        XSync(dpy(), False);
    }

    InterFaceManager *ifm = nullptr;
    DialogSet *set = nullptr;
    // Run after every poll in pollUntil, so also during the waits inside clickAt and show. Tests
    // store lambdas that refer to their own locals and dialogs, and reset it before the last of
    // those goes away.
    std::function<void()> each;
};

TEST_F(XToolkit, DialogsCascadeCentreClampAndOwn)
{
    WidgetManager *a = open(-1, 0, 300, 200);
    ASSERT_NE(a, nullptr);
    ZorWindow *wa = a->window->window;
    // An x of -1 with no earlier dialog asks for the centre: on a screen 1280 wide, (1280 - 300) /
    // 2 = 490.
    EXPECT_EQ(wa->x, (wa->screen_width - 300) / 2);
    EXPECT_EQ(wa->y, (wa->screen_height - 200) / 2);
    EXPECT_EQ(a->window->canvas->pixels[0], PalettePixel(PAL_LIGHT_GREY));
    // A new dialog takes no input until it is activated, which show does.
    EXPECT_EQ(a->inactive, 1);
    show(a);
    int32_t info[11];
    ZorGetWindowInfo(wa, info);
    WidgetManager *b = open(-1, 0, 300, 200);
    ASSERT_NE(b, nullptr);
    ZorWindow *wb = b->window->window;
    // With the first dialog on screen, the same request is no longer centred. It lands 4 pixels
    // right of and below the first one's content corner and gets that window as owner.
    EXPECT_EQ(wb->x, wa->geometry.client_screen_x + 4);
    EXPECT_EQ(wb->y, wa->geometry.client_screen_y + 4);
    EXPECT_EQ(wb->owner, wa);
    DialogSlot *slot = DialogSetSlot(set, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->tag, 7);
    EXPECT_GT(slot->created_us, 0u);
    // Larger than the screen in both directions, so the requested 10, 10 gives way to the top left
    // corner.
    WidgetManager *big = open(10, 10, wa->screen_width + 100, wa->screen_height + 50);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->window->window->x, 0);
    EXPECT_EQ(big->window->window->y, 0);
    // Closing the first leaves the later ones working without an owner.
    CloseDialogWindow(ifm, set, 0);
    EXPECT_EQ(wb->owner, nullptr);
    InterFaceManager_Poll(ifm);
}

TEST_F(XToolkit, CloseRequestOnlyWhileActive)
{
    WidgetManager *wm = open(100, 100, 200, 100);
    ASSERT_NE(wm, nullptr);
    show(wm);
    ZorWindow *win = wm->window->window;
    // Sends what a window manager sends when the close box is pressed: a WM_PROTOCOLS message in
    // 32-bit format with WM_DELETE_WINDOW as its first value. With an empty event mask the X
    // server delivers it to the client that created the window.
    auto sendClose = [&] {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = win->os_window;
        ev.xclient.message_type = XInternAtom(dpy(), "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(), "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy(), win->os_window, False, NoEventMask, &ev);
        XSync(dpy(), False);
    };
    WidgetManager_Deactivate(wm);
    sendClose();
    // The absence of an event cannot be waited for, so the test allows a fixed 100 ms. The request
    // made while inactive is dropped, and a second one is sent after activation.
    pollUntil([] { return false; }, 100);
    EXPECT_EQ(wm->close_requested, 0);
    WidgetManager_Activate(wm);
    sendClose();
    EXPECT_TRUE(pollUntil([&] { return wm->close_requested != 0; }));
}

TEST_F(XToolkit, TypingAndInputMethodTextReachTheTextBox)
{
    WidgetManager *wm = open(100, 100, 300, 80);
    ASSERT_NE(wm, nullptr);
    TextBoxParams tp{10, 10, 280, 22, "", 64};
    auto *tb = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    show(wm);
    clickAt(wm, 30, 20);
    ASSERT_TRUE(pollUntil([&] { return tb->editing != 0; }));
    tap(XK_a);
    tap(XK_b);
    // The keys travel through the server while input-method text is queued directly, so "ab" has
    // to arrive before the next text is queued or the order could change.
    ASSERT_TRUE(pollUntil([&] { return std::strcmp(TextBoxText(tb), "ab") == 0; })) << TextBoxText(tb);
    ZorQueueImeText(wm->window->window, utf8(u8"漢字"));
    ASSERT_TRUE(pollUntil([&] { return std::strcmp(TextBoxText(tb), "ab漢字") == 0; }));
    tap(XK_Left);
    tap(XK_BackSpace);
    ASSERT_TRUE(pollUntil([&] { return std::strcmp(TextBoxText(tb), "ab字") == 0; }));
    // Left put the caret between the two kanji, so Backspace removed the first and left the caret
    // just after "ab".
    EXPECT_EQ(tb->caret, 2);
    // The composition window follows the caret: box x 10, padding 4, "ab" = 16 pixels.
    EXPECT_EQ(wm->window->window->ime_x, 10 + 4 + 16);
    tap(XK_Return);
    EXPECT_TRUE(pollUntil([&] { return tb->editing == 0; }));
}

TEST_F(XToolkit, RealKeysEditACellAndANotePad)
{
    WidgetManager *wm = open(100, 100, 400, 240);
    ASSERT_NE(wm, nullptr);
    static const CellColumnParams cols[] = {{"変数名", 100, CELL_TEXT}, {"コメント", 200, CELL_TEXT}};
    CellParams cp{10, 10, 330, 100, 2, cols, 32};
    auto *g = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &cp));
    CellAppendRow(g, nullptr);
    CellAppendRow(g, nullptr);
    NotePadParams np{10, 120, 330, 100, "", 0, 4};
    auto *pad = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &np));
    show(wm);
    // y is 37: the grid's top at 10, 18 for the heading row, and 9 to reach the middle of the
    // first row.
    clickAt(wm, 40, 10 + 18 + 9); // row 0, first column
    ASSERT_TRUE(pollUntil([&] { return g->focused && g->row == 0; }));
    tap(XK_x);
    tap(XK_y);
    // Typing on a selected cell opens its edit box, and the first key is kept as text: both x and
    // y are in it.
    ASSERT_TRUE(pollUntil([&] { return g->editing && std::strcmp(TextBoxText(g->box), "xy") == 0; }));
    tap(XK_Tab); // commits and moves right
    ASSERT_TRUE(pollUntil([&] { return !g->editing && g->col == 1; }));
    EXPECT_STREQ(CellText(g, 0, 0), "xy");
    tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return g->row == 1; }));
    // The result field holds the latest thing the grid reported, so it is read before the next
    // key. Escape then replaces it, and losing the focus replaces it again.
    EXPECT_EQ(g->result, _CELL_RET_CHGCSR);
    tap(XK_Escape);
    ASSERT_TRUE(pollUntil([&] { return g->result == _CELL_RET_ESC; }));
    // The note pad takes the keyboard from the grid.
    clickAt(wm, 40, 130);
    ASSERT_TRUE(pollUntil([&] { return pad->focused && !g->focused; }));
    EXPECT_EQ(g->result, _CELL_RET_FOCUS_OUT);
    tap(XK_a);
    tap(XK_Return);
    tap(XK_b);
    // Input-method text is queued at once; the keys come through the server.
    ASSERT_TRUE(pollUntil([&] { return NotePadLineCount(pad) == 2 && std::strcmp(NotePadLine(pad, 1), "b") == 0; }));
    ZorQueueImeText(wm->window->window, utf8(u8"字"));
    // The text comes back in a buffer the caller has to free. The condition runs once per poll, so
    // it frees its copy each time.
    ASSERT_TRUE(pollUntil([&] {
        char *t = NotePadGetText(pad);
        bool ok = std::strcmp(t, "a\nb字") == 0;
        std::free(t);
        return ok;
    })) << NotePadLine(pad, 0) << "|" << NotePadLine(pad, 1) << "|" << NotePadLineCount(pad);
    EXPECT_EQ(pad->caret.line, 1);
}

TEST_F(XToolkit, ClipboardTravelsThroughTheXSelection)
{
    WidgetManager *wm = open(100, 100, 300, 80);
    ASSERT_NE(wm, nullptr);
    TextBoxParams tp{10, 10, 280, 22, "漢字abc", 64};
    auto *tb = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    show(wm);
    TextBoxBeginEdit(tb);
    // Ctrl with a letter arrives as the control character of that letter's place in the alphabet:
    // 1 for A, 3 for C and, further down, 22 for V.
    TextBoxKey(tb, 1, ZOR_KEY_CHAR, ZOR_MOD_CTRL); // select all
    TextBoxKey(tb, 3, ZOR_KEY_CHAR, ZOR_MOD_CTRL); // copy

    OtherClipboardClient other;
    ASSERT_TRUE(other.connected());
    // An X selection holds no data itself; its owner has to answer each request. The reader
    // therefore polls the toolkit while it waits, as both run on this thread.
    EXPECT_EQ(other.read([&] { InterFaceManager_Poll(ifm); }), utf8(u8"漢字abc"));

    // Now the other client owns CLIPBOARD; a thread answers for it.
    other.own(utf8(u8"外から"));
    std::atomic<bool> stop{false};
    // The paste below has to finish inside one TextBoxKey call, during which this thread cannot
    // serve the other client. No fatal assertion may stand between here and the join: returning
    // early would destroy a running thread and end the program.
    std::thread server([&] {
        while (!stop) {
            other.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Everything is still selected from the copy. Moving to the end drops the selection, so the
    // paste appends to the text and does not replace it.
    TextBoxKey(tb, EDIT_END, ZOR_KEY_SPECIAL, 0);
    TextBoxKey(tb, 22, ZOR_KEY_CHAR, ZOR_MOD_CTRL); // paste
    stop = true;
    server.join();
    EXPECT_STREQ(TextBoxText(tb), "漢字abc外から");
}

TEST_F(XToolkit, MessageBoxClosesByOk)
{
    WidgetDialog *d = OpenMessageBox(ifm, -2, 0, "ファイルがありません。", PAL_BLACK, 0);
    ASSERT_NE(d, nullptr);
    ZorWindow *win = d->wm->window->window;
    // The message has 11 full-width characters, so 22 columns of 8 pixels plus 16 of margin: 192.
    EXPECT_EQ(d->width, 8 * 22 + 16);
    EXPECT_EQ(win->x, (win->screen_width - d->width) / 2);
    // The step returns 1 while the box is open and 0 once it has been closed.
    EXPECT_EQ(WidgetDialog_Step(d), 1);
    pollUntil([&] { return win->has_focus != 0; });
    // A second message while the first is open steps aside from it.
    WidgetDialog *second = OpenMessageBox(ifm, -2, 0, "ファイルがありません。", PAL_BLACK, 0);
    ASSERT_NE(second, nullptr);
    ZorWindow *w2 = second->wm->window->window;
    EXPECT_EQ(w2->x, win->geometry.client_screen_x + 4);
    EXPECT_EQ(w2->y, win->geometry.client_screen_y + 4);
    EXPECT_EQ(w2->owner, win);
    // The second box goes first, and the wait that follows gives the focus time to return to the
    // one about to be clicked.
    CloseWidgetDialog(second);
    pollUntil([&] { return win->has_focus != 0; });
    clickAt(d->wm, static_cast<int>(d->ok->head.x) + 10, static_cast<int>(d->ok->head.y) + 10);
    EXPECT_TRUE(pollUntil([&] { return WidgetDialog_Step(d) == 0; }));
    CloseWidgetDialog(d);
    // Kept on the screen when asked for a place beyond its edge.
    WidgetDialog *e = OpenMessageBox(ifm, 5000, 5000, "x", PAL_RED, 0);
    ASSERT_NE(e, nullptr);
    ZorWindow *we = e->wm->window->window;
    // 5000 is beyond the edge, so the box is pulled back until 32 pixels remain to the right of it
    // and below it.
    EXPECT_EQ(we->x, we->screen_width - e->width - 32);
    EXPECT_EQ(we->y, we->screen_height - e->height - 32);
    CloseWidgetDialog(e);
    WidgetDialog *busy = OpenBusyMessage(ifm, " 自動保存処理中 ");
    ASSERT_NE(busy, nullptr);
    // Already mapped when the open call returns, with no step or poll in between, so it can be
    // shown just before work that blocks the loop.
    EXPECT_TRUE(busy->wm->window->window->mapped);
    EXPECT_EQ(WidgetDialog_Step(busy), 1);
    CloseWidgetDialog(busy);
}

TEST_F(XToolkit, MenuChoiceAndCancel)
{
    static const MenuItem items[] = {{"一", 0}, {"二", 1}, {"-", 0}, {"三", 0}};
    PopupMenu *m = OpenPopupMenu(ifm, nullptr, 300, 300, 120, items, 4);
    ASSERT_NE(m, nullptr);
    // The hook reads m afresh on each poll. While the other window is being shown further down, m
    // is null and the step function is called with null.
    each = [&] { PopupMenu_Step(m); };
    pollUntil([] { return false; }, 100);
    clickAt(m->wm, 20, 1 + 18 + 9); // disabled: nothing
    pollUntil([] { return false; }, 100);
    EXPECT_EQ(PopupMenu_Step(m), MENU_OPEN);
    // Rows are 18 high below a 1 pixel border, so y is 64. The separator takes a full row and
    // counts in the numbering, which makes the last item number 3.
    clickAt(m->wm, 20, 1 + 3 * 18 + 9);
    // The hook steps the menu before this condition does, so the choice has to be returned again
    // on later calls, not just once.
    EXPECT_TRUE(pollUntil([&] { return PopupMenu_Step(m) == 3; }));
    ClosePopupMenu(m);
    m = nullptr;

    m = OpenPopupMenu(ifm, nullptr, 300, 300, 120, items, 4);
    ASSERT_NE(m, nullptr);
    pollUntil([] { return false; }, 100);
    clickAt(m->wm, 400, 200); // outside the menu, over no window
    EXPECT_TRUE(pollUntil([&] { return PopupMenu_Step(m) == MENU_CANCELLED; }));
    ClosePopupMenu(m);
    m = nullptr;
    // A click on another toolkit window cancels too.
    WidgetManager *other = open(20, 20, 100, 100);
    ASSERT_NE(other, nullptr);
    show(other);
    m = OpenPopupMenu(ifm, nullptr, 300, 300, 120, items, 4);
    ASSERT_NE(m, nullptr);
    pollUntil([] { return false; }, 100);
    clickAt(other, 50, 50);
    EXPECT_TRUE(pollUntil([&] { return PopupMenu_Step(m) == MENU_CANCELLED; }));
    // Cleared before the last menu is closed, so later polls no longer step it.
    each = nullptr;
    ClosePopupMenu(m);
    m = nullptr;
    // A caption longer than the width asked for widens the menu.
    static const MenuItem wide[] = {{"選択中のシンボルをクリップボードへ", 0}};
    m = OpenPopupMenu(ifm, nullptr, 300, 300, 60, wide, 1);
    ASSERT_NE(m, nullptr);
    // The menu was asked to be 60 wide; the caption's width plus 12 wins.
    EXPECT_GE(m->wm->window->window->content_width, 12 + LookTextWidth(wide[0].text));
    ClosePopupMenu(m);
}

TEST_F(XToolkit, TooltipShowsBelowTheWidgetAndHidesWhenLeft)
{
    WidgetManager *wm = open(100, 100, 300, 120);
    ASSERT_NE(wm, nullptr);
    ButtonParams bp{20, 20, 100, 24, "help"};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    SetWidgetHelp(b, "ボタンの説明");
    show(wm);
    const ZorGeometry &g = wm->window->window->geometry;
    XTestFakeMotionEvent(dpy(), -1, g.client_screen_x + 40, g.client_screen_y + 30, CurrentTime);
    XSync(dpy(), False);
    // State 2 means the tip is on screen, 0 that it is hidden. The limit is longer than the
    // default because the pointer first has to rest on the button.
    ASSERT_TRUE(pollUntil([&] { return ifm->tip_state == 2; }, 3000));
    ZorWindow *tip = ifm->tip_window;
    EXPECT_TRUE(tip->mapped);
    EXPECT_EQ(tip->owner, wm->window->window);
    // Placed by the button, not by the pointer at 40, 30: level with its left edge, and 2 pixels
    // below its bottom at 20 + 24.
    EXPECT_EQ(tip->x, g.client_screen_x + 20);
    EXPECT_EQ(tip->y, g.client_screen_y + 20 + 24 + 2);
    // Still inside the window but off the button, so leaving the widget alone is enough to hide
    // the tip.
    XTestFakeMotionEvent(dpy(), -1, g.client_screen_x + 250, g.client_screen_y + 100, CurrentTime);
    XSync(dpy(), False);
    EXPECT_TRUE(pollUntil([&] { return ifm->tip_state == 0 && !tip->mapped; }));
}

TEST_F(XToolkit, DoubleClickOpensAFolderRow)
{
    ZorSetDoubleClickTime(400);
    WidgetManager *wm = open(100, 100, 300, 200);
    ASSERT_NE(wm, nullptr);
    ListBoxParams lp{0, 0, 300, 200, 1, nullptr, nullptr, 0, 1};
    auto *lb = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    const char *folder[1] = {"prog.flx"}, *child[1] = {"main"};
    int r0 = ListBoxAddRow(lb, folder, 0, 1, LIST_ICON_FOLDER, 0);
    ListBoxAddRow(lb, child, 1, 0, LIST_ICON_ROUTINE, 0);
    // Closed beforehand, so that finding it open later proves the double click did it.
    ListBoxSetOpen(lb, r0, 0);
    show(wm);
    const ZorGeometry &g = wm->window->window->geometry;
    XTestFakeMotionEvent(dpy(), -1, g.client_screen_x + 80, g.client_screen_y + 10, CurrentTime);
    XSync(dpy(), False);
    pollUntil([] { return false; }, 60);
    // The two presses come about 50 ms apart, well within the 400 ms set above.
    for (int i = 0; i < 2; i++) {
        XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
        XSync(dpy(), False);
        pollUntil([] { return false; }, 50);
    }
    EXPECT_TRUE(pollUntil([&] { return lb->rows[r0].open != 0; }));
    EXPECT_EQ(lb->double_clicked, r0);
    EXPECT_EQ(ListBoxSelected(lb), r0);
}

// The bars of a list and a note pad through the pointer at a hand's pace:
// an arrow moves one row or one character column, the trough a page, the
// thumb follows a drag to either end.
TEST_F(XToolkit, ScrollBarsStepPageAndDrag)
{
    WidgetManager *wm = open(60, 60, 300, 330);
    ASSERT_NE(wm, nullptr);
    // Two columns of 300 in a list 300 wide make 600, which forces a horizontal bar; the 50 rows
    // force the vertical one.
    static const int widths[2] = {300, 300};
    ListBoxParams lp{0, 0, 300, 200, 2, widths, nullptr, 0, 0};
    auto *lb = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    for (int i = 0; i < 50; i++) {
        std::string a = "row " + std::to_string(i);
        const char *cells[2] = {a.c_str(), "b"};
        ListBoxAddRow(lb, cells, 0, 0, LIST_ICON_NONE, i);
    }
    NotePadParams np{0, 210, 300, 100, "", 0, 4};
    auto *pad = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &np));
    NotePadSetText(pad, std::string(100, 'x').c_str());
    show(wm);
    // The pointer helpers wait through this function, so the toolkit keeps handling events during
    // their pauses.
    human::Pass pass = [&](int ms) { pollUntil([] { return false; }, ms); };
    const ZorGeometry &g = wm->window->window->geometry;
    auto at = [&](int x, int y) { human::moveTo(dpy(), pass, g.client_screen_x + x, g.client_screen_y + y); };
    auto clickAtHuman = [&](int x, int y) {
        at(x, y);
        human::click(dpy(), pass);
    };
    auto dragFromTo = [&](int x0, int y0, int x1, int y1) {
        at(x0, y0);
        human::drag(dpy(), pass, g.client_screen_x + x1, g.client_screen_y + y1);
    };
    ScrollWidget *v = lb->sub[0], *h = lb->sub[1];
    ASSERT_GT(ScrollMaxPos(v), 0);
    ASSERT_GT(ScrollMaxPos(h), 0);
    // Finds the middle of the thumb along a bar of the given length, with a 16 pixel arrow at each
    // end and a thumb of at least 8. For length 184, page 10 of 50 and position 0: track 152,
    // thumb 30, middle 16 + 0 + 15 = 31. It divides by the largest position, hence the checks
    // above that this is positive.
    auto thumbMid = [](const ScrollWidget *s, int len) {
        int track = len - 32, size = std::max(8, track * s->page / s->total);
        return 16 + (track - size) * s->pos / ScrollMaxPos(s) + size / 2;
    };

    // Each bar is 16 thick and stops short of the corner where they meet, so the vertical one is
    // 184 long and its down arrow covers y 168 to 184.
    clickAtHuman(292, 176); // down arrow
    EXPECT_EQ(lb->top, 1);
    clickAtHuman(292, 150); // trough below the thumb
    EXPECT_EQ(lb->top, 1 + v->page);
    // The pointer goes on past where the thumb can follow, and the list has to stop exactly at its
    // last position.
    dragFromTo(292, thumbMid(v, 184), 292, 183);
    EXPECT_EQ(lb->top, ScrollMaxPos(v));
    // The middle is worked out again because the first drag moved the thumb.
    dragFromTo(292, thumbMid(v, 184), 292, 1);
    EXPECT_EQ(lb->top, 0);

    clickAtHuman(276, 192); // right arrow
    EXPECT_EQ(lb->left, SCROLL_TEXT_COLUMN);
    clickAtHuman(250, 192); // trough right of the thumb
    EXPECT_EQ(lb->left, SCROLL_TEXT_COLUMN + h->page);
    dragFromTo(thumbMid(h, 284), 192, 1, 192);
    EXPECT_EQ(lb->left, 0);

    // The pad spans y 210 to 310, so 302 is the middle of the bar along its bottom.
    clickAtHuman(276, 302); // the note pad's right arrow
    EXPECT_EQ(pad->left, SCROLL_TEXT_COLUMN);
    clickAtHuman(8, 302); // its left arrow
    EXPECT_EQ(pad->left, 0);
}

TEST_F(XToolkit, ManagersSharingAWindowEachTakeTheirOwnKey)
{
    WidgetManager *a = open(100, 100, 300, 80);
    ASSERT_NE(a, nullptr);
    // A second manager on the same window and widget window.
    WidgetManager *b = CreateWidget(a->window);
    // This manager was made by hand and is not in the dialog set, so the test adds it to the
    // interface manager and takes it out again at the end.
    InterFaceManager_Add(ifm, b);
    TextBoxParams ta{10, 10, 130, 22, "", 16}, tb{150, 10, 130, 22, "", 16};
    auto *boxA = static_cast<TextBox *>(AddWidget(a, WIDGET_TEXTBOX, &ta));
    auto *boxB = static_cast<TextBox *>(AddWidget(b, WIDGET_TEXTBOX, &tb));
    // show activates only the manager it is given, so the second one needs its own call.
    WidgetManager_Activate(b);
    show(a);
    TextBoxBeginEdit(boxA);
    TextBoxBeginEdit(boxB);
    // Two characters and a single poll: each manager takes one, in the order they were added. If
    // the first took both, its box would hold "xy" and the other nothing.
    ZorQueueImeText(a->window->window, "xy");
    InterFaceManager_Poll(ifm);
    EXPECT_STREQ(TextBoxText(boxA), "x");
    EXPECT_STREQ(TextBoxText(boxB), "y");
    InterFaceManager_Remove(ifm, b);
}

} // namespace

namespace {

// The two toolkit dialogs in windows of their own: OK of the colour chooser
// and the close box of a file dialog, through the pointer.
TEST_F(XToolkit, ColourChooserAndFileDialogWindows)
{
    ColourChooser *cc = OpenColourChooser(ifm, 0.2, 0.4, 0.6);
    ASSERT_NE(cc, nullptr);
    show(cc->wm);
    clickAt(cc->wm, static_cast<int>(cc->ok->head.x + 10), static_cast<int>(cc->ok->head.y + 10));
    ASSERT_TRUE(pollUntil([&] { return ColourChooser_Step(cc) != COLOUR_OPEN; }));
    EXPECT_EQ(cc->result, COLOUR_CHOSEN);
    // Nothing but OK was touched, so the green value passed in has to come back unchanged.
    EXPECT_DOUBLE_EQ(cc->rgb[1], 0.4);
    CloseColourChooser(cc);

    FileDialogParams p;
    p.mode = FILE_DIALOG_OPEN;
    p.pattern = "*.png";
    p.folder = KV_TEST_DATA_DIR;
    FileDialog *fd = OpenFileDialog(ifm, &p);
    ASSERT_NE(fd, nullptr);
    show(fd->wm);
    EXPECT_GE(fd->entries.size(), 2u); // ".." and the reference pictures
    clickAt(fd->wm, static_cast<int>(fd->cancel->head.x + 10), static_cast<int>(fd->cancel->head.y + 10));
    ASSERT_TRUE(pollUntil([&] { return FileDialog_Step(fd) != FILE_PENDING; }));
    EXPECT_EQ(fd->result, FILE_CANCELLED);
    CloseFileDialog(fd);
}

} // namespace

namespace {

// A name typed into the file dialog at a typist's pace, then one click on
// "開く": the press that ends the name's editing is the button's too.
TEST_F(XToolkit, FileDialogOpensOnTheFirstClickAfterTyping)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "xevents_filedialog";
    // Starts from an empty folder, so files from an earlier run cannot affect the listing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the dialog reads the folder.
    std::ofstream(dir / "prog.flx") << "x";
    // The chosen path is compared as text, so symbolic links are resolved first and the closing
    // slash is added here.
    std::string folder = fs::canonical(dir).string() + "/";
    FileDialogParams p;
    p.pattern = "*.flx";
    p.folder = folder.c_str();
    FileDialog *fd = OpenFileDialog(ifm, &p);
    ASSERT_NE(fd, nullptr);
    show(fd->wm);
    // Steps the dialog during the pauses of the pointer and typing helpers too. The result may
    // therefore be set before the click returns, and the wait below reads the field without
    // stepping again.
    each = [&] { FileDialog_Step(fd); };
    human::Pass pass = [&](int ms) { pollUntil([] { return false; }, ms); };
    const ZorGeometry &g = fd->wm->window->window->geometry;
    auto centre = [&](const WidgetHead &h) {
        human::moveTo(dpy(), pass, g.client_screen_x + static_cast<int>(h.x + h.w / 2),
                      g.client_screen_y + static_cast<int>(h.y + h.h / 2));
    };
    centre(fd->name->head);
    human::click(dpy(), pass);
    ASSERT_TRUE(fd->name->editing);
    human::type(dpy(), pass, "prog");
    ASSERT_TRUE(pollUntil([&] { return std::strcmp(TextBoxText(fd->name), "prog") == 0; }, 1000))
        << TextBoxText(fd->name);
    centre(fd->ok->head);
    human::click(dpy(), pass);
    // Only one click is made. If its press merely ended the editing, the result would stay pending
    // and this would time out.
    EXPECT_TRUE(pollUntil([&] { return fd->result != FILE_PENDING; }, 500));
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    // Only "prog" was typed; the extension in the result comes from the dialog.
    EXPECT_EQ(fd->chosen, folder + "prog.flx");
    // The hook uses fd, so it is removed before the dialog is closed.
    each = nullptr;
    CloseFileDialog(fd);
}

} // namespace

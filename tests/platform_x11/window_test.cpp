// X11 windows driven by real X events (XTest) on the test display.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dirtygrid.h"
#include "platform/drawset.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "platform/x11/x11_display.h"

namespace {

// Fixture for tests that check the window layer from outside: input goes in through XTest as if
// from a real mouse and keyboard, and pixels and properties are read back from the X server. A
// test opens a window with open(), injects input with moveTo(), button() or key(), and these
// settle() so the events are handled before the test looks. Mouse state then needs ZorPollInput()
// before ZorGetInput(), while key events wait in the window's queue for drainKeys().
class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ZorInit_ZorbinaxSystem();
        // The click tests place their presses on either side of this 200 ms limit.
        ZorSetDoubleClickTime(200);
    }
    void TearDown() override {
        // TearDown() runs after a skipped SetUp() too; then the list is empty.
        for (ZorWindow *w : wins_) ZorDeleteWindow(w);
        if (Display *d = dpy()) {
            // Buttons belong to the display, not to a window, so one left down by a test that
            // failed halfway would spoil the next test.
            for (int b = 1; b <= 5; b++) XTestFakeButtonEvent(d, b, False, CurrentTime);
            XSync(d, False);
        }
    }
    Display *dpy() { return ZorGetDisplay(); }

    // A shown, viewable window with its client area at (100, 100).
    ZorWindow *open(int w, int h, uint32_t style) {
        ZorWindow *win = ZorCreateWindow(w, h, style);
        EXPECT_NE(win, nullptr);
        if (!win) return nullptr;
        wins_.push_back(win);
        ZorMoveWindow(win, 100, 100);
        ZorShowWindow(win);
        for (uint64_t end = ZorGetTimeMs() + 2000; !win->os->viewable && ZorGetTimeMs() < end;) ZorUpdateWindow(win);
        EXPECT_TRUE(win->os->viewable);
        win->geometry_fresh = 0;
        // moveTo() adds the client's screen position to its arguments, so the geometry has to be
        // read again once the window has been moved and mapped.
        ZorRefreshGeometry(win);
        return win;
    }
    // Keeps calling ZorUpdateWindow() for at least ms milliseconds; the last call may run past the
    // end.
    void pump(ZorWindow *win, int ms) {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) ZorUpdateWindow(win);
    }
    // Round trip, then handle whatever the server sent.
    void settle(ZorWindow *win) {
        XSync(dpy(), False);
        pump(win, 10);
    }
    // Takes client coordinates and sends screen ones: with the client area at (100, 100), (30, 40)
    // becomes (130, 140). The geometry must be current.
    void moveTo(ZorWindow *win, int x, int y) {
        XTestFakeMotionEvent(dpy(), -1, win->geometry.client_screen_x + x, win->geometry.client_screen_y + y,
                             CurrentTime);
        settle(win);
    }
    void button(ZorWindow *win, unsigned b, bool down) {
        XTestFakeButtonEvent(dpy(), b, down, CurrentTime);
        settle(win);
    }
    // Presses and releases the key that carries sym, without adding modifiers; a caller that needs
    // Shift or Control holds it down around the call. A failed ASSERT leaves only this helper, not
    // the test.
    void key(ZorWindow *win, KeySym sym) {
        KeyCode kc = XKeysymToKeycode(dpy(), sym);
        ASSERT_NE(kc, 0) << "no key code for keysym " << sym;
        XTestFakeKeyEvent(dpy(), kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), kc, False, CurrentTime);
        settle(win);
    }
    void focus(ZorWindow *win) {
        ZorFocusWindow(win);
        // Focus arrives as an event some time after the request, and keys typed before that would
        // not reach this window.
        for (uint64_t end = ZorGetTimeMs() + 1000; !win->has_focus && ZorGetTimeMs() < end;) ZorUpdateWindow(win);
        ASSERT_TRUE(win->has_focus);
    }
    std::vector<ZorKeyEvent> drainKeys(ZorWindow *win) {
        std::vector<ZorKeyEvent> out;
        ZorKeyEvent e;
        while (ZorGetKeyEvent(win, &e)) out.push_back(e);
        return out;
    }
    // Every visible pixel of the view read back from the server equals the
    // framebuffer pixel under it: each 5-bit channel widened by repeating
    // its bits (0 is black, 31 full intensity).
    void expectScreenMatchesFramebuffer(ZorWindow *win) {
        int vw = win->geometry.view_w, vh = win->geometry.view_h;
        // The view starts at the window's top left corner, with any scroll bars to its right and
        // below. XGetImage needs a viewable window, so open() must have succeeded.
        XImage *img = XGetImage(dpy(), win->os_window, 0, 0, static_cast<unsigned>(vw), static_cast<unsigned>(vh),
                                AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        Visual *v = ZorX11()->visual;
        // Returns the channel's top five bits, or -1 if the lower bits are not their repeat; -1
        // never equals a framebuffer channel. For an 8-bit mask, v = 132 gives v5 = 16 and (16 <<
        // 3) | (16 >> 2) = 132, so 16 is returned, while v = 128 gives -1. The shifts work for
        // channels of 5 to 10 bits.
        auto top5 = [](unsigned long px, unsigned long mask) {
            int shift = __builtin_ctzl(mask);
            int bits = __builtin_popcountl(mask);
            unsigned long v = (px & mask) >> shift, v5 = v >> (bits - 5);
            unsigned long widened = (v5 << (bits - 5)) | (v5 >> (10 - bits));
            return widened == v ? static_cast<int>(v5) : -1;
        };
        ZorDrawset *fb = ZorGetWindowDrawset(win);
        int bad = 0;
        // Stops after five bad pixels, so a wholly wrong picture does not flood the log.
        for (int y = 0; y < vh && bad < 5; y++)
            for (int x = 0; x < vw && bad < 5; x++) {
                // Screen pixel (x, y) shows the framebuffer pixel moved by the scroll origin.
                // Framebuffer pixels hold red in bits 10 to 14, green in 5 to 9 and blue in 0 to
                // 4.
                unsigned p = fb->pixels[(y + win->origin_y) * fb->stride + x + win->origin_x];
                unsigned long s = XGetPixel(img, x, y);
                int r = top5(s, v->red_mask), g = top5(s, v->green_mask), b = top5(s, v->blue_mask);
                if (r != int((p >> 10) & 31) || g != int((p >> 5) & 31) || b != int(p & 31)) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") screen " << std::hex << s << " framebuffer " << p;
                    bad++;
                }
            }
        XDestroyImage(img);
    }
    void drawPattern(ZorWindow *win) {
        ZorDrawset *fb = ZorGetWindowDrawset(win);
        for (int y = 0; y < fb->height; y += 8)
            for (int x = 0; x < fb->width; x += 8) {
                // Neighbouring tiles differ by 56 across and 1048 down before the mask, so a
                // picture shifted by a tile does not match. In a framebuffer 257 wide the last
                // tiles start at x = 256 and run over the edge.
                ZorSetColor(fb, static_cast<ZorPixel>((x * 7 + y * 131) & 0x7FFF));
                ZorDrawRect(fb, x, y, 8, 8, 1);
            }
    }

    // Windows made by open(). TearDown() deletes them, so a test must not delete one of these
    // itself.
    std::vector<ZorWindow *> wins_;
};

TEST_F(X11Window, ClickStatesFollowTheDoubleClickInterval) {
    ZorWindow *win = open(200, 150, ZOR_KIND_FRAMED);
    moveTo(win, 30, 40);
    // Starts the counts afresh: pressed and released cover what happened since the previous poll.
    ZorPollInput(win);

    // Two presses 150 ms apart: a double click, reported with both presses.
    button(win, 1, true);
    button(win, 1, false);
    // With the two settles of the first click the presses are about 170 ms apart, still under 200.
    pump(win, 150);
    button(win, 1, true);
    button(win, 1, false);
    ZorPollInput(win);
    // The pointer is kept over the later polls, so each of them has to refill this same object.
    ZorInput *in = ZorGetInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_DOUBLE);
    EXPECT_EQ(in->pressed[0], 2);
    EXPECT_EQ(in->released[0], 2);
    EXPECT_EQ(in->button[0].press_x, 30);
    EXPECT_EQ(in->button[0].press_y, 40);
    EXPECT_TRUE(in->flags & ZOR_FLAG_IN_VIEW);
    pump(win, 250);
    ZorPollInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_NONE);

    // 250 ms apart: pending, then one single click, then pending again.
    button(win, 1, true);
    button(win, 1, false);
    ZorPollInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_PENDING);
    EXPECT_EQ(in->pressed[0], 1);
    // Together with the settles this is about 235 ms after the press, when no second click can
    // make it a double any more.
    pump(win, 215);
    ZorPollInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_SINGLE);
    EXPECT_EQ(in->pressed[0], 0);
    // The single click shows in one poll only; the next one already reads as none.
    ZorPollInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_NONE);
    pump(win, 30);
    button(win, 1, true);
    button(win, 1, false);
    ZorPollInput(win);
    EXPECT_EQ(in->button[0].click_state, ZOR_CLICK_PENDING);
}

TEST_F(X11Window, PressesOnScrollBarsAreNotViewPresses) {
    ZorWindow *win = open(300, 300, ZOR_KIND_FRAMED | ZOR_STYLE_SCROLLBARS);
    // The bars take 16 pixels each. Between the arrows a bar has 200 - 32 = 168 pixels, so the
    // thumb is 168 * 200 / 300 = 112 long and starts after the 16-pixel arrow.
    ZorResizeWindow(win, 216, 216); // view 200 x 200 of 300 x 300
    settle(win);
    // pressed is the number of presses the view should see; grab is bar_grab while the button is
    // still down.
    struct Case {
        int x, y, pressed, grab;
    } cases[] = {
        // Thumbs span 16..128 of 216 while the origin is 0.
        {50, 50, 1, 0},   // view
        {208, 160, 0, 0}, // vertical trough below the thumb
        {208, 8, 0, 0},   // up arrow: grabbed, then let go at once (already at the top)
        {208, 208, 0, 0}, // inert corner
        {150, 208, 0, 0}, // horizontal trough right of the thumb
        {30, 208, 0, 1},  // horizontal thumb
        {208, 100, 0, 1}, // vertical thumb
        {208, 190, 0, 1}, // down arrow
    };
    // The order matters: the expected thumb and up arrow results hold at origin 0, and the down
    // arrow, which can scroll the view, comes last.
    for (const Case &c : cases) {
        moveTo(win, c.x, c.y);
        ZorPollInput(win);
        button(win, 1, true);
        EXPECT_EQ(win->bar_grab, c.grab) << c.x << "," << c.y;
        button(win, 1, false);
        ZorPollInput(win);
        EXPECT_EQ(ZorGetInput(win)->pressed[0], c.pressed) << c.x << "," << c.y;
        EXPECT_EQ(win->bar_grab, 0);
        pump(win, 5);
    }
}

TEST_F(X11Window, WheelNotchesArePressReleasePairs) {
    ZorWindow *win = open(200, 150, ZOR_KIND_FRAMED);
    moveTo(win, 20, 20);
    ZorPollInput(win);
    for (int i = 0; i < 2; i++) {
        // X reports a wheel notch as a press and release of button 4 (up) or 5 (down). They must
        // land in the wheel slots and leave the left button's count at 0.
        button(win, 4, true);
        button(win, 4, false);
    }
    button(win, 5, true);
    button(win, 5, false);
    ZorPollInput(win);
    ZorInput *in = ZorGetInput(win);
    EXPECT_EQ(in->pressed[ZOR_BUTTON_WHEEL_UP], 2);
    EXPECT_EQ(in->released[ZOR_BUTTON_WHEEL_UP], 2);
    EXPECT_EQ(in->pressed[ZOR_BUTTON_WHEEL_DOWN], 1);
    EXPECT_EQ(in->released[ZOR_BUTTON_WHEEL_DOWN], 1);
    EXPECT_EQ(in->pressed[0], 0);
}

TEST_F(X11Window, HeldDownArrowScrollsToTheEndThenLetsGo) {
    ZorWindow *win = open(200, 212, ZOR_KIND_FRAMED | ZOR_STYLE_SCROLLBARS);
    ZorResizeWindow(win, 216, 116); // view 200 x 100: 112 pixels to scroll
    settle(win);
    ZorRefreshGeometry(win);
    ASSERT_EQ(win->geometry.view_h, 100);
    // The vertical bar is as tall as the view, 100 pixels, so y = 92 is the middle of the 16-pixel
    // down arrow at its end.
    moveTo(win, 208, 116 - 24);
    // button() is not used here, because its settle would already run updates and the starting
    // origin could be missed.
    XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
    XSync(dpy(), False);
    std::vector<int> origins;
    std::vector<uint64_t> times;
    uint64_t end = ZorGetTimeMs() + 2000;
    do {
        ZorUpdateWindow(win);
        // Notes an origin only when it changes, with the time it was first seen.
        if (origins.empty() || origins.back() != win->origin_y) {
            origins.push_back(win->origin_y);
            times.push_back(ZorGetTimeMs());
        }
    } while ((win->bar_grab || origins.size() < 2) && ZorGetTimeMs() < end);
    // The button is still down here; the grab ends because the view has reached the bottom.
    EXPECT_EQ(win->bar_grab, 0) << "grab still held";
    EXPECT_EQ(win->origin_y + 100, 212);
    // 0, 16, ..., 96, then the clamped 112.
    std::vector<int> want = {0, 16, 32, 48, 64, 80, 96, 112};
    EXPECT_EQ(origins, want);
    // Steps are 50 ms apart; single observations may lag on a busy machine.
    ASSERT_EQ(times.size(), want.size());
    // Counted from the first step, not from the starting origin. Eight origins leave six gaps
    // after that step, so at least 6 * 50 - 10 = 290 ms.
    EXPECT_GE(times.back() - times[1], (want.size() - 2) * 50 - 10);
    button(win, 1, false);
    ZorPresentWindow(win);
    expectScreenMatchesFramebuffer(win);
}

TEST_F(X11Window, CloseRequestIsReportedOnceAndNeverDestroys) {
    // Sends the message a window manager sends when the user closes a window. With an empty event
    // mask it goes to the client that created the window.
    ZorWindow *win = open(120, 80, ZOR_KIND_SIZABLE);
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win->os_window;
    ev.xclient.message_type = ZorX11()->wm_protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(ZorX11()->wm_delete);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy(), win->os_window, False, NoEventMask, &ev);
    XSync(dpy(), False);
    int requests = 0;
    // The return values are summed over many calls, so a request reported again later would make
    // the total 2 or more.
    for (int i = 0; i < 20; i++) requests += ZorUpdateWindow(win);
    EXPECT_EQ(requests, 1);
    XWindowAttributes a;
    EXPECT_TRUE(XGetWindowAttributes(dpy(), win->os_window, &a));
    EXPECT_EQ(a.map_state, IsViewable);
}

TEST_F(X11Window, TypedKeysGiveTheirKindsAndCodes) {
    ZorWindow *win = open(200, 150, ZOR_KIND_FRAMED);
    // Without an input method server the local method still gives an
    // input context, so typing takes the same XIM path as with one.
    EXPECT_NE(win->os->ic, nullptr);
    focus(win);
    drainKeys(win);
    // kind 3 is a key that yields a character, kind 1 one that does not. The code equals the
    // keysym except for the right Control key, whose own keysym is 0xFFE4 but which is expected to
    // report the left one's 0xFFE3.
    struct Case {
        KeySym sym;
        uint32_t kind, code, character;
    } cases[] = {
        {XK_Tab, 3, 0xFF09, 9},       {XK_a, 3, 0x61, 0x61},        {XK_BackSpace, 3, 0xFF08, 8},
        {XK_Return, 3, 0xFF0D, 13},   {XK_Escape, 3, 0xFF1B, 27},   {XK_Delete, 3, 0xFFFF, 127},
        {XK_Left, 1, 0xFF51, 0},      {XK_Next, 1, 0xFF56, 0},      {XK_F5, 1, 0xFFC2, 0},
        {XK_Shift_L, 1, 0xFFE1, 0},   {XK_Control_R, 1, 0xFFE3, 0}, {XK_Insert, 1, 0xFF63, 0},
    };
    for (const Case &c : cases) {
        key(win, c.sym);
        std::vector<ZorKeyEvent> got = drainKeys(win);
        // Exactly one event: releasing the key must not queue another.
        ASSERT_EQ(got.size(), 1u) << "keysym " << std::hex << c.sym;
        EXPECT_EQ(got[0].kind, c.kind) << "keysym " << std::hex << c.sym;
        EXPECT_EQ(got[0].code, c.code) << "keysym " << std::hex << c.sym;
        if (c.kind != 1) {
            EXPECT_EQ(got[0].character, c.character) << "keysym " << std::hex << c.sym;
        }
    }
}

TEST_F(X11Window, ModifiedKeysTypeControlCharactersAndTabs) {
    ZorWindow *win = open(200, 150, ZOR_KIND_FRAMED);
    focus(win);
    drainKeys(win);
    struct Case {
        KeySym modifier, sym;
        // Control+a gives character 1 with code 0xFF00 + 1, the same pattern as Tab's 0xFF09.
        // Shift+Tab must come out as a plain Tab.
        uint32_t code, character; // of the typed character after the modifier's kind-1 event
    } cases[] = {
        {XK_Shift_L, XK_Tab, 0xFF09, 9},
        {XK_Control_L, XK_a, 0xFF01, 1},
        {XK_Shift_L, XK_a, 'A', 'A'},
    };
    for (const Case &c : cases) {
        KeyCode m = XKeysymToKeycode(dpy(), c.modifier);
        XTestFakeKeyEvent(dpy(), m, True, CurrentTime);
        key(win, c.sym);
        ZorPollInput(win);
        // Copied while the modifier is down, since the check comes after its release.
        int32_t mods = ZorGetInput(win)->modifiers;
        // Released before the assertions: one that failed with the key held would leave it down
        // for later tests, as TearDown() lets go of buttons only.
        XTestFakeKeyEvent(dpy(), m, False, CurrentTime);
        settle(win);
        EXPECT_TRUE(mods & (c.modifier == XK_Shift_L ? ZOR_MOD_SHIFT : ZOR_MOD_CTRL)) << c.sym;
        std::vector<ZorKeyEvent> got = drainKeys(win);
        ASSERT_EQ(got.size(), 2u) << c.sym;
        EXPECT_EQ(got[0].kind, 1u);
        EXPECT_EQ(got[1].kind, 3u);
        EXPECT_EQ(got[1].code, c.code) << c.sym;
        EXPECT_EQ(got[1].character, c.character) << c.sym;
    }
}

TEST_F(X11Window, CommittedTextArrivesAsEucCharacters) {
    ZorWindow *win = open(100, 60, ZOR_KIND_FRAMED);
    drainKeys(win);
    // Queued directly, so the window needs neither focus nor an input method.
    ZorQueueImeText(win, reinterpret_cast<const char *>(u8"日本ｱa"));
    const unsigned char *euc = reinterpret_cast<const unsigned char *>("日本");
    std::vector<ZorKeyEvent> got = drainKeys(win);
    ASSERT_EQ(got.size(), 4u);
    // A double-byte character is its two EUC bytes with the first one high: 日 is 0xC6FC. The plain
    // literal above must therefore be compiled as EUC, unlike the u8 one. The half-width ｱ is 0xB1
    // behind the prefix byte 0x8E.
    uint32_t want[] = {euc[0] * 256u + euc[1], euc[2] * 256u + euc[3], 0x8EB1, 0x61};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(got[i].kind, 2u);
        EXPECT_EQ(got[i].code, 0u);
        EXPECT_EQ(got[i].character, want[i]) << i;
    }
}

TEST_F(X11Window, KeyQueueHolds256AndDropsTheRest) {
    ZorWindow *win = open(100, 60, ZOR_KIND_FRAMED);
    drainKeys(win);
    std::string many(300, 'x');
    // The odd first character shows that the oldest events are kept and the later ones dropped.
    many[0] = 'a';
    ZorQueueImeText(win, many.c_str());
    ZorKeyEvent e;
    // The return value counts the event being taken: 256, then 255, which leaves 254 to drain. It
    // is 0 only when there was nothing to take.
    EXPECT_EQ(ZorGetKeyEvent(win, &e), 256);
    EXPECT_EQ(e.character, uint32_t('a'));
    EXPECT_EQ(ZorGetKeyEvent(win, &e), 255);
    EXPECT_EQ(drainKeys(win).size(), 254u);
    // Filled with nines so that the zeros below prove an empty queue clears the event.
    e = {9, 9, 9};
    EXPECT_EQ(ZorGetKeyEvent(win, &e), 0);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.character, 0u);
}

TEST_F(X11Window, KeyMapShowsHeldKeys) {
    ZorWindow *win = open(100, 60, ZOR_KIND_FRAMED);
    focus(win);
    KeyCode kc = XKeysymToKeycode(dpy(), XK_b);
    // The map has one bit per key code in 32-bit words: key code 56 would be bit 24 of word 1. It
    // is refreshed on each call, so the release shows as well.
    auto held = [&] {
        ZorUpdateKeyMap(win);
        const ZorKeyMap *m = ZorGetKeyMap(win);
        return (m->bits[kc / 32] >> (kc % 32)) & 1;
    };
    XTestFakeKeyEvent(dpy(), kc, True, CurrentTime);
    settle(win);
    EXPECT_EQ(held(), 1u);
    EXPECT_EQ(ZorGetKeyMap(win)->has_focus, 1);
    XTestFakeKeyEvent(dpy(), kc, False, CurrentTime);
    settle(win);
    EXPECT_EQ(held(), 0u);
}

TEST_F(X11Window, DrawsWithin40msGiveOnePutPerDirtySpan) {
    ZorWindow *win = open(320, 240, ZOR_KIND_FRAMED);
    ZorDrawset *fb = ZorGetWindowDrawset(win);
    pump(win, 50);
    ZorUpdateWindow(win); // whatever was due is on screen now
    // This counts puts, not presents: a present with three dirty spans adds three.
    uint32_t before = win->present_count;
    ZorSetColor(fb, 0x7C00);
    // The rectangles overlap from x = 10 to 53 and merge; the next batch does the same from 200 to
    // 220. The lone pixel lies in a third row, which makes three spans.
    for (int i = 0; i < 40; i++) ZorDrawRect(fb, 10 + i, 10, 4, 4, 1);      // one merged span in row 0
    for (int i = 0; i < 10; i++) ZorDrawRect(fb, 200 + 2 * i, 100, 3, 3, 1); // another in row 6
    ZorDrawPixel(fb, 5, 200);
    int spans = 0;
    for (int r = 0; r < win->dirty_grid->rows; r++) spans += ZorDirtyRowSpans(win->dirty_grid, r, nullptr, 0);
    EXPECT_EQ(spans, 3);
    // Within 40 ms of the last present nothing goes out yet; decide that
    // before the call, since a present moves the next due time.
    bool due = ZorGetTimeMs() >= win->next_present_ms;
    ZorUpdateWindow(win);
    if (!due) {
        EXPECT_EQ(win->present_count, before);
    }
    pump(win, 45);
    // Holds whether the spans went out in the single update above or during this wait, since both
    // are counted from before.
    EXPECT_EQ(win->present_count - before, static_cast<uint32_t>(spans));
    for (int r = 0; r < win->dirty_grid->rows; r++) EXPECT_EQ(ZorDirtyRowSpans(win->dirty_grid, r, nullptr, 0), 0);
    expectScreenMatchesFramebuffer(win);
}

TEST_F(X11Window, ScreenEqualsFramebufferWithAndWithoutShm) {
    for (int shm : {1, 0}) {
        SCOPED_TRACE(shm ? "XShm" : "XPutImage");
        int had = ZorX11()->shm_ok;
        // The flag belongs to the shared display. It is off only while the window is created,
        // which is when the window settles on its way of putting pixels, and is put back before
        // anything can leave the test.
        if (!shm) ZorX11()->shm_ok = 0;
        ZorWindow *win = open(257, 131, ZOR_KIND_FRAMED);
        ZorX11()->shm_ok = had;
        if (shm && !had) GTEST_SKIP() << "server has no XShm";
        EXPECT_EQ(win->os->use_shm, shm);
        drawPattern(win);
        ZorPresentWindow(win);
        expectScreenMatchesFramebuffer(win);

        // Scribble over the window behind our back; Expose repaints it.
        XSetForeground(dpy(), win->os->gc, 0x123456);
        XFillRectangle(dpy(), win->os_window, win->os->gc, 0, 0, 100, 100);
        // The last argument asks for an Expose event. The framebuffer was not touched and has
        // nothing dirty, so only handling that event can bring the picture back.
        XClearArea(dpy(), win->os_window, 0, 0, 100, 100, True);
        settle(win);
        expectScreenMatchesFramebuffer(win);
    }
}

TEST_F(X11Window, ScrolledViewShowsTheFramebufferAtTheOrigin) {
    ZorWindow *win = open(400, 300, ZOR_KIND_SIZABLE | ZOR_STYLE_SCROLLBARS);
    drawPattern(win);
    ZorResizeWindow(win, 5000, 5000); // refused beyond the content
    settle(win);
    ZorRefreshGeometry(win);
    // The client area stops at the content plus the bars: 400 + 16 by 300 + 16.
    EXPECT_EQ(win->geometry.client_w, 416);
    EXPECT_EQ(win->geometry.client_h, 316);
    ZorResizeWindow(win, 216, 166);
    settle(win);
    // The view is now 200 x 150, so the origin can go up to 400 - 200 = 200 across and 300 - 150 =
    // 150 down; 77 is within that and stays.
    win->origin_x = 1000; // clamped by the next present
    win->origin_y = 77;
    win->view_changed = 1;
    ZorPresentWindow(win);
    EXPECT_EQ(win->origin_x, 200);
    EXPECT_EQ(win->origin_y, 77);
    ZorMarkView(win); // what scrolling does after moving the origin
    ZorPresentWindow(win);
    ZorRefreshGeometry(win);
    expectScreenMatchesFramebuffer(win);
    // Entries 2 and 3 are the view size, 4 and 5 the origin, 6 and 7 the content size.
    int32_t info[11];
    ZorGetWindowInfo(win, info);
    EXPECT_EQ(info[2], 200);
    EXPECT_EQ(info[3], 150);
    EXPECT_EQ(info[4], 200);
    EXPECT_EQ(info[5], 77);
    EXPECT_EQ(info[6], 400);
    EXPECT_EQ(info[7], 300);

    // Growing the view back keeps the origin inside the content.
    ZorResizeWindow(win, 416, 316);
    settle(win);
    ZorPresentWindow(win);
    // With the view as large as the content the highest origin is 400 - 400 = 0.
    EXPECT_EQ(win->origin_x, 0);
    EXPECT_EQ(win->origin_y, 0);

    moveTo(win, 30, 40);
    ZorPollInput(win);
    ZorInput *in = ZorGetInput(win);
    EXPECT_EQ(in->pointer_x, 30);
    EXPECT_EQ(in->content_x, 30 + win->origin_x);
    EXPECT_EQ(in->view_w, 400);
    EXPECT_EQ(in->flags & (ZOR_FLAG_IN_VIEW | ZOR_FLAG_IN_CLIENT), ZOR_FLAG_IN_VIEW | ZOR_FLAG_IN_CLIENT);
    // x = 405 is past the 400-pixel view but inside the 416-pixel client area, so only the client
    // flag remains.
    moveTo(win, 405, 40); // on the vertical bar
    ZorPollInput(win);
    EXPECT_EQ(in->flags & (ZOR_FLAG_IN_VIEW | ZOR_FLAG_IN_CLIENT), ZOR_FLAG_IN_CLIENT);
}

TEST_F(X11Window, ThumbDragMovesTheOrigin) {
    ZorWindow *win = open(200, 400, ZOR_KIND_FRAMED | ZOR_STYLE_SCROLLBARS);
    ZorResizeWindow(win, 216, 216); // view 200: thumb 16..(16+168*200/400)
    settle(win);
    moveTo(win, 208, 30);
    button(win, 1, true);
    ASSERT_EQ(win->bar_grab, 1);
    moveTo(win, 208, 30 + 46);
    pump(win, 60);
    // (pointer - press + offset) * content / (view - 32) = 46 * 400 / 168
    EXPECT_EQ(win->origin_y, 46 * 400 / 168);
    button(win, 1, false);
    EXPECT_EQ(win->bar_grab, 0);
}

TEST_F(X11Window, TitlesKindsAndOwner) {
    ZorWindow *owner = open(100, 80, ZOR_KIND_FRAMED);
    ZorWindow *popup = open(60, 40, ZOR_KIND_POPUP);
    ZorWindow *sizable = open(120, 90, ZOR_KIND_SIZABLE | ZOR_STYLE_SCROLLBARS);

    // The window keeps the title in the bytes it was given, while the property must hold it
    // converted to UTF-8.
    ZorSetWindowTitle(owner, "フロー編集");
    EXPECT_STREQ(owner->title, "フロー編集");
    Atom type;
    int format;
    unsigned long n, rest;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy(), owner->os_window, ZorX11()->net_wm_name, 0, 256, False,
                                 ZorX11()->utf8_string, &type, &format, &n, &rest, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), n),
              std::string(reinterpret_cast<const char *>(u8"フロー編集")));
    XFree(data);

    XWindowAttributes a;
    XGetWindowAttributes(dpy(), popup->os_window, &a);
    // Override-redirect keeps the window manager away from popups; the other kinds are left to it.
    EXPECT_TRUE(a.override_redirect);
    XGetWindowAttributes(dpy(), sizable->os_window, &a);
    EXPECT_FALSE(a.override_redirect);
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(dpy(), sizable->os_window, &hints, &supplied));
    // The largest size is the content plus a 16-pixel bar each way: 120 + 16 and 90 + 16.
    EXPECT_EQ(hints.max_width, 136);
    EXPECT_EQ(hints.max_height, 106);
    EXPECT_EQ(hints.min_width, 48);

    ZorSetOwner(sizable, owner);
    Window t = 0;
    EXPECT_TRUE(XGetTransientForHint(dpy(), sizable->os_window, &t));
    EXPECT_EQ(t, owner->os_window);
    EXPECT_EQ(owner->owned_count, 1);

    // Restyle keeps the framebuffer and its pixels.
    ZorDrawset *fb = ZorGetWindowDrawset(sizable);
    ZorSetColor(fb, 0x1234);
    ZorDrawPixel(fb, 3, 3);
    // Restyling replaces the X window under the same ZorWindow, so any id taken before it is
    // stale.
    Window old = sizable->os_window;
    ZorRestyleWindow(sizable, ZOR_KIND_FRAMED);
    EXPECT_NE(sizable->os_window, old);
    EXPECT_EQ(ZorGetWindowDrawset(sizable), fb);
    EXPECT_EQ(fb->pixels[3 * fb->stride + 3], 0x1234);
    EXPECT_TRUE(XGetTransientForHint(dpy(), sizable->os_window, &t));
    EXPECT_EQ(t, owner->os_window);
    EXPECT_EQ(ZorFindWindow(old), nullptr); // late events of the old window are dropped

    old = owner->os_window;
    ZorRestyleWindow(owner, ZOR_KIND_SIZABLE);
    // The owner has a new id, so the hint on the window it owns must have been rewritten to match.
    EXPECT_TRUE(XGetTransientForHint(dpy(), sizable->os_window, &t));
    EXPECT_EQ(t, owner->os_window);
    EXPECT_NE(t, old);

    // Gaining scroll bars: the bars are drawn by the platform itself.
    ZorRestyleWindow(owner, ZOR_KIND_SIZABLE | ZOR_STYLE_SCROLLBARS);
    // The replacement window has to be mapped anew before its pixels can be read.
    for (uint64_t end = ZorGetTimeMs() + 2000; !owner->os->viewable && ZorGetTimeMs() < end;) ZorUpdateWindow(owner);
    ZorResizeWindow(owner, 116, 96);
    settle(owner);
    ZorPresentWindow(owner);
    ZorRefreshGeometry(owner);
    ASSERT_EQ(owner->geometry.view_w, 100);
    XImage *img = XGetImage(dpy(), owner->os_window, 0, 0, 116, 96, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // lut turns a 15-bit colour into the server's pixel value. The view is 100 x 80, so x = 100 is
    // the first column of the vertical bar and (108, 88) is the middle of the corner.
    EXPECT_EQ(XGetPixel(img, 100, 0), ZorX11()->lut[owner->frame_light & 0x7FFF]);  // up arrow frame
    EXPECT_EQ(XGetPixel(img, 108, 88), ZorX11()->lut[owner->bar_colour & 0x7FFF]); // inert corner
    XDestroyImage(img);
    expectScreenMatchesFramebuffer(owner);

    ZorSetOwner(sizable, nullptr);
    EXPECT_FALSE(XGetTransientForHint(dpy(), sizable->os_window, &t));
    EXPECT_EQ(owner->owned_count, 0);
}

TEST_F(X11Window, DeletingAnOwnerWarnsAndDetaches) {
    // Made without open(), because this test deletes it itself and TearDown() would otherwise
    // delete it again.
    ZorWindow *owner = ZorCreateWindow(50, 50, ZOR_KIND_FRAMED);
    ZorWindow *child = open(40, 40, ZOR_KIND_FRAMED);
    ZorSetOwner(child, owner);
    testing::internal::CaptureStdout();
    ZorDeleteWindow(owner);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WARN!! SOS_WindowDestroy Have childs!"),
              std::string::npos);
    // The child outlives its owner and must hold no pointer to it, nor name its X window in the
    // hint.
    EXPECT_EQ(child->owner, nullptr);
    Window t = 0;
    EXPECT_FALSE(XGetTransientForHint(dpy(), child->os_window, &t));
}

TEST(X11Clock, MillisecondsAndMicrosecondsAgree) {
    // Microseconds are read first, so with a common clock the milliseconds cannot be behind; the 5
    // ms allows for a pause between the two calls.
    uint64_t us = ZorGetTimeUs(), ms = ZorGetTimeMs();
    EXPECT_GT(ms, 0u);
    EXPECT_LE(us / 1000, ms);
    EXPECT_LE(ms - us / 1000, 5u);
}

} // namespace

// Typing through a real input method server (uim-xim with Anthy) on the
// test display: committed kana, plain typing beside it, and a server restart.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after GoogleTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "platform/x11/x11_display.h"
#include "support/ximserver.h"
#include "support/human.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class XimServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        std::string why = server_.prepare(KV_TEST_OUT_DIR);
        if (!why.empty()) GTEST_SKIP() << why;
        // The display connection picks its input method when it opens:
        // close one left by other tests so ours is opened with the server.
        ZorInit_ZorbinaxSystem();
        ZorExit_ZorbinaxSystem();
        ZorInit_ZorbinaxSystem();
        // Xlib waits for ever on a server that dies mid-exchange: fail instead of hanging.
        alarm(60);
        ASSERT_TRUE(startServer());
        ASSERT_TRUE(connect());
        ASSERT_NE(ZorX11()->im, nullptr);
    }
    void TearDown() override {
        for (ZorWindow *w : wins_) ZorDeleteWindow(w);
        wins_.clear();
        // Closing the method needs the server's answer: close before stopping it.
        ZorExit_ZorbinaxSystem();
        ZorInit_ZorbinaxSystem();
        stopServer();
        alarm(0);
        // Later tests get a display without the server.
        server_.restoreEnv();
        ZorExit_ZorbinaxSystem();
        ZorInit_ZorbinaxSystem();
        connect();
    }
    bool startServer() { return server_.start(); }
    void stopServer() { server_.stop(); }

    bool connect() {
        for (uint64_t end = ZorGetTimeMs() + 2000; !ZorGetDisplay() && ZorGetTimeMs() < end;) usleep(20000);
        return ZorGetDisplay() != nullptr;
    }
    Display *dpy() { return ZorGetDisplay(); }
    ZorWindow *open() {
        ZorWindow *win = ZorCreateWindow(200, 100, ZOR_KIND_FRAMED);
        EXPECT_NE(win, nullptr);
        if (!win) return nullptr;
        wins_.push_back(win);
        ZorMoveWindow(win, 100, 100);
        ZorShowWindow(win);
        for (uint64_t end = ZorGetTimeMs() + 2000; !win->os->viewable && ZorGetTimeMs() < end;) ZorUpdateWindow(win);
        EXPECT_TRUE(win->os->viewable);
        ZorFocusWindow(win);
        for (uint64_t end = ZorGetTimeMs() + 1000; !win->has_focus && ZorGetTimeMs() < end;) ZorUpdateWindow(win);
        EXPECT_TRUE(win->has_focus);
        return win;
    }
    void pump(ZorWindow *win, int ms) {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) ZorUpdateWindow(win);
    }
    void key(ZorWindow *win, KeySym sym, bool shift = false) {
        KeyCode kc = XKeysymToKeycode(dpy(), sym), sh = XKeysymToKeycode(dpy(), XK_Shift_L);
        ASSERT_NE(kc, 0) << "no key code for keysym " << sym;
        if (shift) XTestFakeKeyEvent(dpy(), sh, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), kc, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy(), sh, False, CurrentTime);
        XSync(dpy(), False);
        pump(win, 20);
    }
    void type(ZorWindow *win, const char *ascii) {
        for (const char *p = ascii; *p; p++) key(win, static_cast<KeySym>(*p));
    }
    // Events other than the Shift key's own, waiting up to a second for `want` of them.
    std::vector<ZorKeyEvent> take(ZorWindow *win, size_t want) {
        std::vector<ZorKeyEvent> out;
        for (uint64_t end = ZorGetTimeMs() + 1000;;) {
            ZorKeyEvent e;
            while (ZorGetKeyEvent(win, &e))
                if (!(e.kind == ZOR_KEY_SPECIAL && e.code == XK_Shift_L)) out.push_back(e);
            if (out.size() >= want || ZorGetTimeMs() >= end) break;
            pump(win, 10);
        }
        pump(win, 50); // anything beyond `want` shows up too
        ZorKeyEvent e;
        while (ZorGetKeyEvent(win, &e))
            if (!(e.kind == ZOR_KEY_SPECIAL && e.code == XK_Shift_L)) out.push_back(e);
        return out;
    }
    // Shift+Space turns conversion on; "nihonn" then Return commits the kana.
    void expectCommittedKana(ZorWindow *win) {
        take(win, 0);
        key(win, XK_space, true);
        type(win, "nihonn");
        EXPECT_TRUE(take(win, 0).empty()) << "keys of the pre-edit leaked out";
        key(win, XK_Return);
        std::vector<ZorKeyEvent> got = take(win, 3);
        const unsigned char *euc = reinterpret_cast<const unsigned char *>("にほん");
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(got[i].kind, uint32_t(ZOR_KEY_IME)) << i;
            EXPECT_EQ(got[i].character, euc[2 * i] * 256u + euc[2 * i + 1]) << std::hex << got[i].character;
        }
        key(win, XK_space, true); // back to plain typing
    }
    void expectPlainA(ZorWindow *win) {
        take(win, 0);
        key(win, XK_a);
        std::vector<ZorKeyEvent> got = take(win, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, uint32_t(ZOR_KEY_CHAR));
        EXPECT_EQ(got[0].character, uint32_t('a'));
    }

    // The server's composition box: its window over ours, shaped to the text.
    bool preeditBox(ZorWindow *win, XRectangle *box) {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        bool found = false;
        if (!XQueryTree(dpy(), win->os_window, &root, &parent, &kids, &n)) return false;
        for (unsigned i = 0; i < n && !found; i++) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy(), kids[i], &a) || a.map_state != IsViewable) continue;
            int count = 0, order = 0;
            XRectangle *r = XShapeGetRectangles(dpy(), kids[i], ShapeBounding, &count, &order);
            if (r && count > 0 && r[0].width < a.width) {
                *box = r[0];
                box->x = static_cast<short>(box->x + a.x);
                box->y = static_cast<short>(box->y + a.y);
                found = true;
            }
            if (r) XFree(r);
        }
        if (kids) XFree(kids);
        return found;
    }

    XimServerProcess server_;
    std::vector<ZorWindow *> wins_;
};

TEST_F(XimServer, CommittedKanaArrivesAsEucAndPlainKeysStillType) {
    ZorWindow *win = open();
    ASSERT_NE(win->os->ic, nullptr);
    expectPlainA(win);
    expectCommittedKana(win);
    expectPlainA(win);
}

TEST_F(XimServer, TypingSurvivesARestartedServer) {
    ZorWindow *win = open();
    expectCommittedKana(win);
    {
#if defined(__SANITIZE_ADDRESS__)
        // Xlib keeps a few bytes of the dead method and of the pending
        // instantiate callback for good.
        __lsan::ScopedDisabler xlib_keeps;
#endif
        stopServer();
        for (uint64_t end = ZorGetTimeMs() + 2000; win->os->ic && ZorGetTimeMs() < end;) pump(win, 10);
        EXPECT_EQ(win->os->ic, nullptr);
        expectPlainA(win);
        ASSERT_TRUE(startServer());
        for (uint64_t end = ZorGetTimeMs() + 3000; !win->os->ic && ZorGetTimeMs() < end;) pump(win, 10);
    }
    ASSERT_NE(win->os->ic, nullptr);
    EXPECT_TRUE(win->has_focus);
    expectPlainA(win);
    expectCommittedKana(win);
}

// The composition is drawn over the spot, and the spot follows the caret
// while the user types (the server does not answer a query of the spot, so
// its box is looked at).
TEST_F(XimServer, CompositionSitsAtTheCaretAndFollowsIt) {
    ZorWindow *win = open();
    ASSERT_NE(win->os->ic, nullptr);
    EXPECT_TRUE(win->os->ic_style & XIMPreeditPosition) << std::hex << win->os->ic_style;
    human::Pass pass = [&](int ms) { pump(win, ms); };
    take(win, 0);
    ZorSetImePosition(win, 40, 50);
    human::key(dpy(), pass, XK_space, XK_Shift_L);
    human::type(dpy(), pass, "ni");
    XRectangle box{};
    ASSERT_TRUE(preeditBox(win, &box)) << "no composition box over the window";
    EXPECT_EQ(box.x, 40);
    EXPECT_LT(box.y, 50);
    EXPECT_GT(box.y + box.height, 50 - 4);
    // The caret moved on (a click elsewhere in a text box, or the text scrolled).
    ZorSetImePosition(win, 120, 80);
    human::type(dpy(), pass, "ho");
    ASSERT_TRUE(preeditBox(win, &box));
    EXPECT_EQ(box.x, 120);
    EXPECT_LT(box.y, 80);
    EXPECT_GT(box.y + box.height, 80 - 4);
    human::key(dpy(), pass, XK_Return);
    std::vector<ZorKeyEvent> got = take(win, 2);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_FALSE(preeditBox(win, &box)) << "the box stayed after the commit";
    human::key(dpy(), pass, XK_space, XK_Shift_L);
}

// A server started after the display was opened without one is picked up:
// the window typed plainly before, and converts kana after.
TEST_F(XimServer, AServerStartedLaterIsPickedUp) {
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler xlib_keeps; // see above
#endif
        // The layer's connection again, this time with no server running.
        ZorExit_ZorbinaxSystem();
        stopServer();
        ZorInit_ZorbinaxSystem();
        ASSERT_TRUE(connect());
        ZorWindow *win = open();
        expectPlainA(win);
        ASSERT_TRUE(startServer());
        EXPECT_EQ(ZorX11()->im_local, 1);
        // The new server's context replaces the stand-in's.
        for (uint64_t end = ZorGetTimeMs() + 3000; (ZorX11()->im_local || !win->os->ic) && ZorGetTimeMs() < end;)
            pump(win, 10);
        ASSERT_EQ(ZorX11()->im_local, 0);
        ASSERT_NE(win->os->ic, nullptr);
    }
    ZorWindow *win = wins_.back();
    expectPlainA(win);
    expectCommittedKana(win);
}

} // namespace

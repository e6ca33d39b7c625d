// Typing through a real input method server (uim-xim with Anthy) on the
// test display: committed kana, plain typing beside it, and a server restart.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after GoogleTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "platform/x11/x11_display.h"
#include "support/human.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char **environ;

namespace {

const char kServer[] = "/usr/bin/uim-xim";

// The server is up once it owns its XIM selection.
bool serverReady(Display *dpy) {
    return XGetSelectionOwner(dpy, XInternAtom(dpy, "@server=uim", False)) != 0;
}

class XimServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (access(kServer, X_OK) != 0) GTEST_SKIP() << "uim-xim is not installed";
        // Anthy keeps its learning under $HOME: give it a scratch one.
        home_ = std::string(KV_TEST_OUT_DIR) + "/xim_home";
        std::string mk = "mkdir -p '" + home_ + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        // uim-xim serves only locales the C library has, and the client's
        // must be one of them: build ja_JP.UTF-8 privately once.
        locales_ = std::string(KV_TEST_OUT_DIR) + "/xim_locale";
        if (access((locales_ + "/ja_JP.UTF-8/LC_CTYPE").c_str(), R_OK) != 0) {
            if (access("/usr/share/i18n/locales/ja_JP", R_OK) != 0) GTEST_SKIP() << "no ja_JP locale source";
            std::string def = "mkdir -p '" + locales_ + "' && localedef -i ja_JP -f UTF-8 '" + locales_ +
                              "/ja_JP.UTF-8' >/dev/null 2>&1";
            if (std::system(def.c_str()) != 0 && access((locales_ + "/ja_JP.UTF-8/LC_CTYPE").c_str(), R_OK) != 0)
                GTEST_SKIP() << "cannot build the ja_JP.UTF-8 locale";
        }
        saveEnv("LOCPATH", locales_.c_str());
        saveEnv("LC_ALL", nullptr);
        saveEnv("LC_CTYPE", "ja_JP.UTF-8");
        saveEnv("XMODIFIERS", "@im=uim");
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
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
        saved_.clear();
        ZorExit_ZorbinaxSystem();
        ZorInit_ZorbinaxSystem();
        connect();
    }
    void saveEnv(const char *name, const char *value) {
        const char *old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    // Xvfb now and then refuses a connection made right after a client left;
    // a server that could not connect quits at once and is started again.
    bool startServer() {
        for (int attempt = 0; attempt < 3; attempt++)
            if (spawnServer()) return true;
        return false;
    }
    bool spawnServer() {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env_s;
        for (char **e = environ; *e; e++)
            if (std::string(*e).rfind("HOME=", 0) != 0) env_s.push_back(*e);
        env_s.push_back("HOME=" + home_);
        std::vector<char *> env;
        for (std::string &s : env_s) env.push_back(s.data());
        env.push_back(nullptr);
        char arg0[] = "uim-xim", arg1[] = "--engine=anthy-utf8";
        char *argv[] = {arg0, arg1, nullptr};
        int rc = posix_spawn(&server_, kServer, &fa, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        // A connection of our own: the layer's one must not open before the server is up.
        Display *probe = XOpenDisplay(nullptr);
        if (!probe) return false;
        bool ready = false;
        for (uint64_t end = ZorGetTimeMs() + 5000; ZorGetTimeMs() < end; usleep(10000)) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = 0; // gave up: no display, or no locale to serve
                break;
            }
            if ((ready = serverReady(probe))) break;
        }
        XCloseDisplay(probe);
        return ready;
    }
    void stopServer() {
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = 0;
        // The X server drops the selection of a gone client in its own time;
        // a new server, or the layer's reconnection, must not meet the old one.
        if (Display *probe = XOpenDisplay(nullptr)) {
            for (uint64_t end = ZorGetTimeMs() + 2000; serverReady(probe) && ZorGetTimeMs() < end;) usleep(10000);
            XCloseDisplay(probe);
        }
    }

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

    struct SavedEnv {
        std::string name, value;
        bool had;
    };
    std::vector<SavedEnv> saved_;
    std::string home_, locales_;
    pid_t server_ = 0;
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

// The real spine on an X server: the start window opens, is drawn, and its
// close box (WM_DELETE_WINDOW, as a window manager sends it) ends the run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/x11/window.h"

// After gtest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

struct Seen {
    int passes = 0;
    bool sent = false;
    bool timedOut = false;
    std::string title;
    int width = 0;
    uint32_t presented = 0;
    bool backgroundPainted = false;
    int textPixels = 0;
    uint64_t started = 0;
};
Seen seen;
void (*realPoll)(AppState *) = nullptr;

void sendClose(unsigned long window)
{
    Display *dpy = ZorGetDisplay();
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
}

void watchingPoll(AppState *app)
{
    realPoll(app);
    seen.passes++;
    FlowWindow *start = app->explorer;
    // Wait until the window is laid out and on screen (bounded), since a
    // loaded machine may take longer than a fixed delay.
    bool ready = start && start->os && start->width > 0 && start->os->present_count > 0;
    if (start && start->os && !seen.sent && ZorGetTimeMs() - seen.started > 300 &&
        (ready || ZorGetTimeMs() - seen.started > 10000)) {
        seen.title = start->os->title ? start->os->title : "";
        seen.width = start->width;
        seen.presented = start->os->present_count;
        if (ZorDrawset *ds = ZorGetWindowDrawset(start->os)) {
            ZorPixel back = envSettings.colours[ENV_BACK].pixel;
            seen.backgroundPainted = ds->pixels[0] == back && ds->pixels[(ds->height - 1) * ds->stride] == back;
            for (int y = 16; y < 32; y++)
                for (int x = 16; x < 16 + 9 * 8; x++) seen.textPixels += ds->pixels[y * ds->stride + x] != back;
        }
        sendClose(start->os->os_window);
        seen.sent = true;
    }
    if (ZorGetTimeMs() - seen.started > 20000) {
        seen.timedOut = true;
        app->quitRequest = 100;
    }
}

} // namespace

TEST(StartWindow, OpensDrawsAndClosesWithItsCloseBox)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "startwindow";
    fs::create_directories(dir);
    fs::remove(dir / "kestra.cfg");
    std::string exe = (dir / "kestravox").string();
    char *argv[] = {exe.data()};

    AppHooks hooks = *appPlatformHooks();
    realPoll = hooks.poll;
    hooks.poll = watchingPoll;
    seen.started = ZorGetTimeMs();
    EXPECT_EQ(appRun(1, argv, &hooks), 0);

    EXPECT_FALSE(seen.timedOut) << "the close box did not end the loop";
    EXPECT_TRUE(seen.sent);
    EXPECT_EQ(seen.title, "kestravox");
    EXPECT_EQ(seen.width, 480); // laid out for its client size
    EXPECT_GT(seen.presented, 0u);
    EXPECT_TRUE(seen.backgroundPainted);
    EXPECT_GT(seen.textPixels, 20); // the title text was drawn
    EXPECT_TRUE(fs::exists(dir / "kestra.cfg")); // settings written at shutdown
    EXPECT_EQ(envSettings.size, 12);
}

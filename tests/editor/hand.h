// A hand on a thread of its own: it moves the pointer and presses buttons
// and keys through an X connection of its own at a person's pace
// (support/human.h), and looks at the application only through jobs that
// the application's loop runs between its passes (serve, called from the
// poll hook, so also inside the loops of dialogs that wait for an answer).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/appstate.h"
#include "editor/dialogs/statementeditor.h"
#include "platform/x11/window.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

#include "support/human.h"

struct HandPoint {
    int x = -1, y = -1;
};

class Hand {
public:
    Display *d = nullptr;
    std::string failed; // the first step that did not come true
    // How the hand waits between events; a test may serve its own X
    // requests meanwhile.
    human::Pass pause = [](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); };

    // From the application's poll: runs the job waiting, if any.
    void serve(AppState *app)
    {
        std::function<void(AppState *)> f;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!job_) return;
            f = std::move(job_);
            job_ = nullptr;
        }
        f(app);
        {
            std::lock_guard<std::mutex> lock(m_);
            running_ = false;
        }
        cv_.notify_all();
    }

    // Runs f in the application's loop and hands back its result.
    template <typename F> auto on(F f) -> decltype(f(static_cast<AppState *>(nullptr)))
    {
        using R = decltype(f(static_cast<AppState *>(nullptr)));
        R result{};
        std::unique_lock<std::mutex> lock(m_);
        if (closed_) {
            fail("the application's loop ended early");
            return result;
        }
        running_ = true;
        job_ = [&](AppState *app) { result = f(app); };
        cv_.wait(lock, [this] { return !running_ || closed_; });
        job_ = nullptr;
        return result;
    }

    bool fail(const std::string &what)
    {
        if (failed.empty()) {
            failed = what;
            std::fprintf(stderr, "hand: %s did not come true\n", what.c_str());
        }
        return false;
    }
    bool ok() const { return failed.empty(); }

    // Waits until the condition holds in the application.
    bool waitFor(const std::string &what, const std::function<bool(AppState *)> &cond, int ms = 15000)
    {
        if (!ok()) return false;
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end && !closed_;) {
            if (on([&](AppState *app) { return cond(app); })) return true;
            pause(40);
        }
        return fail(what);
    }

    // Moves to a point found in the application, then clicks (twice for a
    // double click).
    bool clickAt(const std::string &what, const std::function<HandPoint(AppState *)> &where, int times = 1)
    {
        if (!ok()) return false;
        HandPoint p = on(where);
        if (p.x < 0) return fail(what + ": not found");
        human::moveTo(d, pause, p.x, p.y);
        if (times == 2) human::doubleClick(d, pause);
        else human::click(d, pause);
        return true;
    }
    void type(const std::string &text)
    {
        if (ok()) human::type(d, pause, text);
    }
    void key(KeySym sym, KeySym mod1 = 0, KeySym mod2 = 0)
    {
        if (ok()) human::key(d, pause, sym, mod1, mod2);
    }
    // Gives the keyboard to a window (there is no window manager to do it).
    // The window's flag may still tell of an older focus while the server
    // has moved it on (a window mapped late takes the focus it asked for, a
    // closed one hands it back): the focus counts once it has held a while.
    bool focus(const std::string &what, const std::function<ZorWindow *(AppState *)> &win)
    {
        auto focused = [&](AppState *app) {
            ZorWindow *w = win(app);
            if (!w) return false;
            if (!w->has_focus) ZorFocusWindow(w);
            return w->has_focus != 0;
        };
        for (int tries = 0; tries < 20; tries++) {
            if (!waitFor(what + " focused", [&](AppState *app) {
                    ZorWindow *w = win(app);
                    if (w) ZorFocusWindow(w);
                    return focused(app);
                }))
                return false;
            pause(150);
            if (on(focused)) return true;
        }
        return fail(what + " keeps the focus");
    }

    // Runs the script on the hand's thread while loop runs the application
    // on this one until the script has ended (loop gets the end's test).
    void run(const std::function<void()> &script, const std::function<void(const std::function<bool()> &)> &loop)
    {
        failed.clear();
        closed_ = false;
        d = XOpenDisplay(nullptr);
        if (!d) {
            fail("no X connection for the hand");
            return;
        }
        std::atomic<bool> done{false};
        std::thread worker([&] {
            script();
            // A run that went wrong ends the loop: no dialog waits for ever.
            if (!ok())
                on([](AppState *app) {
                    app->quitRequest = 100;
                    return 0;
                });
            done = true;
        });
        loop([&] { return done.load(); });
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
        }
        cv_.notify_all();
        worker.join();
        for (int b = 1; b <= 3; b++) XTestFakeButtonEvent(d, static_cast<unsigned>(b), False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
        d = nullptr;
        if (!done) fail("the script did not end");
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void(AppState *)> job_;
    bool running_ = false;
    std::atomic<bool> closed_{false};
};

// ---------------------------------------------------------------- looking at the application

template <typename T> T *widgetOf(WidgetManager *wm, int type, const std::function<bool(T *)> &match)
{
    for (int i = 0; wm && i < wm->count; i++)
        if (wm->entries[i].type == type && wm->entries[i].object && match(static_cast<T *>(wm->entries[i].object)))
            return static_cast<T *>(wm->entries[i].object);
    return nullptr;
}

// The newest mapped window of that title.
inline WidgetManager *windowTitled(const std::string &title)
{
    InterFaceManager *ifm = GetInterFace();
    for (int i = ifm ? ifm->count - 1 : -1; i >= 0; i--) {
        WidgetManager *wm = ifm->entries[i].free ? nullptr : ifm->entries[i].manager;
        if (wm && wm->window && wm->window->window && wm->window->window->title &&
            title == wm->window->window->title && wm->window->window->mapped)
            return wm;
    }
    return nullptr;
}

inline ButtonWidget *enabledButtonOf(WidgetManager *wm, const std::string &caption)
{
    return widgetOf<ButtonWidget>(wm, WIDGET_BUTTON, [&](ButtonWidget *b) {
        return b->text && caption == b->text && b->head.enable == WIDGET_ENABLED;
    });
}

// The statement editor shown in the window.
inline StatementEditor *shownEditorOf(WidgetManager *wm)
{
    return widgetOf<StatementEditor>(wm, WIDGET_EXPRESSION,
                                     [](StatementEditor *e) { return e->head.enable != WIDGET_HIDDEN; });
}

// Screen point of a content point of a window, the window raised first
// (another window may have come up over it).
inline HandPoint screenPoint(ZorWindow *win, double x, double y)
{
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    ZorRaiseWindow(win);
    XSync(ZorGetDisplay(), False);
    return {win->geometry.client_screen_x + static_cast<int>(x), win->geometry.client_screen_y + static_cast<int>(y)};
}
inline HandPoint centreOf(WidgetManager *wm, const WidgetHead *h)
{
    return screenPoint(wm->window->window, h->x + h->w / 2, h->y + h->h / 2);
}

// kestravox itself (the editor's table) started on a copy of lettersort,
// its passes run by the test between real X events at the pace of a hand
// (support/human.h). Questions that wait in a loop of their own are
// answered by a responder called from every poll.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "editor/editor.h"
#include "editor/editwindow/editwindow.h"
#include "flow/undo.h"
#include "platform/x11/window.h"
#include "editor/lettersort_copy.h"
#include "gridpixel.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include "support/captions.h"
#include "support/human.h"

class SessionX : public ::testing::Test {
protected:
    static inline void (*realPoll)(AppState *) = nullptr;
    static inline std::function<void(AppState *)> responder;
    // Captions cut in any window open, dialogs waiting for an answer too.
    static inline captions::Watch cuts;
    static void respondingPoll(AppState *app)
    {
        realPoll(app);
        cuts.look(app->interfaceManager);
        if (responder) responder(app);
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dir = lettersortCopy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        exe = (dir / "kestravox").string();
        program = (dir / "lettersort.flx").string();
        hooks = *editorHooks();
        hooks.programDirectoryOf = argvFolder;
        realPoll = hooks.poll;
        hooks.poll = respondingPoll;
        responder = nullptr;
        app.hooks = &hooks;
        uint64_t now = hooks.clockMs();
        app.lastAutoSave = app.lastRefresh = static_cast<uint32_t>(now);
        char *argv[] = {exe.data(), program.data()};
        appStartup(&app, 2, argv);
        envSettings.autoSaveSpan = 0;
        editState() = EditState{};
        started = true;
        ASSERT_NE(app.programList, nullptr);
        ASSERT_FALSE(app.programList->documents.empty());
        doc = app.programList->documents.front();
        ASSERT_FALSE(doc->entries.empty());
        main = doc->entries.front();
    }
    void TearDown() override
    {
        responder = nullptr;
        if (!started) return;
        EXPECT_EQ(cuts.found, std::vector<std::string>()) << "captions cut";
        cuts = captions::Watch();
        if (Display *d = ZorGetDisplay()) {
            for (int b = 1; b <= 3; b++) XTestFakeButtonEvent(d, static_cast<unsigned>(b), False, CurrentTime);
            XSync(d, False);
        }
        appShutdown(&app);
    }

    Display *dpy() { return ZorGetDisplay(); }
    // Main-loop passes for about ms milliseconds; none once the loop has ended.
    void passFor(int ms)
    {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end && !quit;)
            quit = appLoopPass(&app) != 0;
    }
    bool passUntil(const std::function<bool()> &done, int ms)
    {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end && !quit;) {
            quit = appLoopPass(&app) != 0;
            if (done()) return true;
        }
        return done();
    }
    human::Pass pass()
    {
        return [this](int ms) { passFor(ms); };
    }
    // The pointer to a point of a window's client area, in a few steps.
    void moveIn(ZorWindow *w, int x, int y)
    {
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        human::moveTo(dpy(), pass(), w->geometry.client_screen_x + x, w->geometry.client_screen_y + y);
        passFor(40);
    }
    // The main routine's edit window, mapped, laid out, focused and drawn.
    EditWindow *openMain()
    {
        FlowWindow *win = openReadyEditWindow(&app, main, [this](const std::function<bool()> &done, int ms) {
            return passUntil(done, ms);
        });
        return win ? editWindowOf(win) : nullptr;
    }
    void pointAt(EditWindow *ew, float gx, float gy)
    {
        int x = 0, y = 0;
        gridPixel(ew, gx, gy, &x, &y);
        moveIn(ew->win->os, x, y);
    }
    int count(const Flow *f, int type) const
    {
        int n = 0;
        for (const SymbolRecord &r : f->table->records)
            if (!(r.status & kStatusFree) && r.type == type) n++;
        return n;
    }
    // The first live record of the type, -1 none.
    int recordOf(const Flow *f, int type) const
    {
        for (size_t i = 0; i < f->table->records.size(); i++) {
            const SymbolRecord &r = f->table->records[i];
            if (!(r.status & kStatusFree) && r.type == type) return static_cast<int>(i);
        }
        return -1;
    }
    // A grid column to the right of every column of the flow.
    static float freeColumn(const Flow *f)
    {
        float x = 0;
        for (const SymbolRecord &r : f->table->records)
            if (!(r.status & kStatusFree) && r.x != kAttachedX && r.x > x) x = r.x;
        return x + 1;
    }

    std::filesystem::path dir;
    std::string exe, program;
    AppHooks hooks{};
    AppState app;
    bool started = false, quit = false;
    ProgramDocument *doc = nullptr;
    Flow *main = nullptr;
};

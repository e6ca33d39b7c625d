// An application with edit windows on the X server, driven through the
// main loop's passes with real X events (XTest), over the flow of a
// routine "main" in the test model.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "editor/editor.h"
#include "editor/editwindow/editwindow.h"
#include "flow/undo.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "support/captions.h"
#include "support/closebox.h"
#include "support/passes.h"
#include "support/model_fixture.h"
#include "gridpixel.h"
#include "mainflow.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

class EditWindowX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        TestModel m = openTestModel();
        root = m.root;
        flow = newMainFlow(m);

        hooks = *appPlatformHooks();
        installEditWindowHooks(&hooks);
        app.hooks = &hooks;
        hooks.platformInit();
        hooks.toolkitInit(&app);
        hooks.createInterfaceManager(&app);
        app.dialogStack = new DialogStack;
        defaultEnvironment(&envSettings);
        validateEnvironment(&envSettings);
        computeEnvironmentPixels(&envSettings);
        envSettings.autoSaveSpan = 0;
        editState() = EditState{};
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        EXPECT_EQ(cuts.found, std::vector<std::string>()) << "captions cut";
        if (Display *d = ZorGetDisplay()) {
            for (int b = 1; b <= 3; b++) XTestFakeButtonEvent(d, b, False, CurrentTime);
            XSync(d, False);
        }
        closeEditWindows(&app, flow);
        for (FlowWindow *w : app.windowList)
            if (w) hooks.destroyWindow(&app, w);
        hooks.destroyInterfaceManager(&app);
        hooks.toolkitExit(&app);
        delete app.dialogStack;
        app.dialogStack = nullptr;
        setUiHooks(nullptr);
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    Display *dpy() { return ZorGetDisplay(); }
    // Runs main-loop passes until done() or ms have passed.
    // Every pass also looks for captions cut in the windows open.
    bool passUntil(const std::function<bool()> &done, int ms)
    {
        return ::passUntil(
            &app,
            [&] {
                cuts.look(app.interfaceManager);
                return done();
            },
            ms);
    }
    captions::Watch cuts;
    void passFor(int ms)
    {
        passUntil([] { return false; }, ms);
    }
    void pointerTo(ZorWindow *w, int x, int y)
    {
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        XTestFakeMotionEvent(dpy(), -1, w->geometry.client_screen_x + x, w->geometry.client_screen_y + y,
                             CurrentTime);
        XSync(dpy(), False);
        passFor(60);
    }
    // A press held long enough to count as a click, then the double-click wait.
    void click(int button)
    {
        XTestFakeButtonEvent(dpy(), static_cast<unsigned>(button), True, CurrentTime);
        XSync(dpy(), False);
        passFor(100);
        XTestFakeButtonEvent(dpy(), static_cast<unsigned>(button), False, CurrentTime);
        XSync(dpy(), False);
    }
    // The flow's edit window, once it is mapped, laid out, focused and drawn.
    FlowWindow *openFocusedWindow()
    {
        return openReadyEditWindow(&app, flow, [this](const std::function<bool()> &done, int ms) {
            return passUntil(done, ms);
        });
    }
    // A right press held on empty space of the edit window until its palette
    // opens; the palette's window once it is mapped, null when none opened.
    ZorWindow *paletteByRightPress(EditWindow *ew, int x, int y)
    {
        pointerTo(ew->win->os, x, y);
        XTestFakeButtonEvent(dpy(), 3, True, CurrentTime);
        XSync(dpy(), False);
        bool opened = passUntil([&] { return ew->palette != nullptr; }, 3000);
        XTestFakeButtonEvent(dpy(), 3, False, CurrentTime);
        XSync(dpy(), False);
        if (!opened) return nullptr;
        ZorWindow *pal = paletteOsWindow(ew->palette);
        passUntil([&] { return pal->mapped != 0; }, 1000);
        return pal;
    }
    // The window manager's close box: WM_DELETE_WINDOW to the window.
    void closeBox(ZorWindow *w) { pressCloseBox(w); }
    int count(int type)
    {
        int n = 0;
        for (const SymbolRecord &r : flow->table->records)
            if (!(r.status & kStatusFree) && r.type == type) n++;
        return n;
    }

    // Gives the index in the table, or -1 if no live record has the type; the first match wins.
    int recordOfType(int type)
    {
        for (size_t i = 0; i < flow->table->records.size(); i++) {
            const SymbolRecord &r = flow->table->records[i];
            if (!(r.status & kStatusFree) && r.type == type) return static_cast<int>(i);
        }
        return -1;
    }

    bool started = false;
    LinkerRoot *root = nullptr;
    Flow *flow = nullptr;
    AppHooks hooks{};
    AppState app;
};

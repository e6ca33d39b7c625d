// The main loop's hooks on the X11 platform layer. Until the widget toolkit
// and the explorer exist, the loop polls each OS window itself and the
// explorer is a plain start window whose close box is the exit command.
#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"

namespace {

constexpr int kStartWidth = 480, kStartHeight = 320;

void paintStartWindow(FlowWindow *win)
{
    ZorDrawset *ds = ZorGetWindowDrawset(win->os);
    if (!ds) return;
    ZorClearDrawset(ds, envSettings.colours[ENV_BACK].pixel);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    cell.fg = envSettings.colours[ENV_DARK].pixel;
    cell.bg = envSettings.colours[ENV_BACK].pixel;
    ZorDrawText(ds, 16, 16, "kestravox", &cell);
    ZorMarkDirty(ds, 0, 0, ds->width, ds->height);
}

void openStartWindow(AppState *app)
{
    ZorWindow *os = ZorCreateWindow(kStartWidth, kStartHeight, ZOR_KIND_SIZABLE);
    if (!os) {
        // Without a window nothing could ever end the loop.
        ZorPrint("kestravox: the start window cannot be opened\n");
        app->quitRequest = 100;
        return;
    }
    ZorSetWindowTitle(os, "kestravox");
    auto *win = new FlowWindow;
    win->state = 0;
    win->os = os;
    win->needsRelayout = 1;
    addWindow(app, win);
    app->explorer = win;
    ZorShowWindow(os);
}

void showInterfaces(AppState *app)
{
    for (FlowWindow *w : app->windowList)
        if (w && w->os && !w->os->mapped) ZorShowWindow(w->os);
}

// Stands in for the interface manager's poll: present, pump, read input.
void pollWindows(AppState *app)
{
    for (size_t k = 0; k < app->windowList.size(); k++) {
        FlowWindow *w = app->windowList[k];
        if (!w || !w->os) continue;
        if (ZorUpdateWindow(w->os)) {
            if (w == app->explorer) app->quitRequest = 100;
            else w->closeRequest = 1;
        }
        ZorPollInput(w->os);
    }
}

void clientSize(FlowWindow *win, int *w, int *h)
{
    if (!win->os) {
        *w = win->width;
        *h = win->height;
        return;
    }
    int32_t info[11] = {};
    ZorGetWindowInfo(win->os, info);
    *w = info[2];
    *h = info[3];
}

int inputFlags(FlowWindow *win)
{
    ZorInput *in = win->os ? ZorGetInput(win->os) : nullptr;
    if (!in) return 0;
    int flags = 0;
    if (in->flags & ZOR_FLAG_FOCUS) flags |= APP_INPUT_ACTIVE;
    if (in->flags & ZOR_FLAG_IN_VIEW) flags |= APP_INPUT_PENDING;
    return flags;
}

void relayout(AppState *app, FlowWindow *win)
{
    if (win == app->explorer && win->os) paintStartWindow(win);
}

void destroyWindow(AppState *app, FlowWindow *win)
{
    if (win->os) ZorDeleteWindow(win->os);
    win->os = nullptr;
    releaseWindow(app, win);
}

void setOwner(FlowWindow *win, FlowWindow *owner)
{
    if (win->os) ZorSetOwner(win->os, owner ? owner->os : nullptr);
}

void raise(FlowWindow *win)
{
    if (!win->os) return;
    ZorRaiseWindow(win->os);
    ZorFocusWindow(win->os);
}

AppHooks makePlatformHooks()
{
    AppHooks h = *appHeadlessHooks();
    h.clockMs = ZorGetTimeMs;
    h.platformInit = ZorInit_ZorbinaxSystem;
    h.platformExit = ZorExit_ZorbinaxSystem;
    h.showInterfaces = showInterfaces;
    h.poll = pollWindows;
    h.setDoubleClickTime = ZorSetDoubleClickTime;
    h.openExplorer = openStartWindow;
    h.clientSize = clientSize;
    h.inputFlags = inputFlags;
    h.relayout = relayout;
    h.destroyWindow = destroyWindow;
    h.setOwner = setOwner;
    h.raise = raise;
    return h;
}

} // namespace

const AppHooks *appPlatformHooks()
{
    static const AppHooks hooks = makePlatformHooks();
    return &hooks;
}

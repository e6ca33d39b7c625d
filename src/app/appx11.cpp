// The main loop's hooks on the X11 platform layer and the widget toolkit.
// Windows without widgets are polled here. The explorer and the programs
// come from the editor's table, which builds on this one.
#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

void showInterfaces(AppState *app)
{
    // The settings file has been read by now.
    TextBoxSetDefaultCaretColours(envSettings.colours[ENV_CSRINS].pixel, envSettings.colours[ENV_CSROVR].pixel);
    // Null slots, records without an OS window and windows already mapped are passed over, so
    // calling this again shows only what is still hidden.
    for (FlowWindow *w : app->windowList)
        if (w && w->os && !w->os->mapped) ZorShowWindow(w->os);
}

// Windows with widgets go through the interface manager's poll; the rest
// are presented, pumped and read here.
void pollWindows(AppState *app)
{
    // The manager's poll comes before the walk, so a close_requested flag it leaves is handed on
    // in the same pass.
    if (app->interfaceManager) InterFaceManager_Poll(app->interfaceManager);
    // Goes by index and reads the size again each round, so a list that changes while a window is
    // polled does not leave a stale iterator.
    for (size_t k = 0; k < app->windowList.size(); k++) {
        FlowWindow *w = app->windowList[k];
        if (!w || !w->os) continue;
        if (WidgetManager *wm = InterFaceManager_FindWindow(app->interfaceManager, w->os)) {
            // The editor decides what the explorer's close box means.
            if (wm->close_requested) {
                // The flag is cleared as it is handed over, so one click gives one closeRequest.
                // The window then skips the calls below, which are for windows the manager does
                // not know.
                wm->close_requested = 0;
                w->closeRequest = 1;
            }
            continue;
        }
        if (ZorUpdateWindow(w->os)) w->closeRequest = 1;
        ZorPollInput(w->os);
    }
}

void clientSize(FlowWindow *win, int *w, int *h)
{
    // Without an OS window the answer is the size the layout was made for, so a comparison against
    // it finds no change.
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
    // A record with no OS window, or a window with no input snapshot, reports no flags at all.
    ZorInput *in = win->os ? ZorGetInput(win->os) : nullptr;
    if (!in) return 0;
    int flags = 0;
    if (in->flags & ZOR_FLAG_FOCUS) flags |= APP_INPUT_ACTIVE;
    if (in->flags & ZOR_FLAG_IN_VIEW) flags |= APP_INPUT_PENDING;
    return flags;
}

void destroyWindow(AppState *app, FlowWindow *win)
{
    // The order matters: releaseWindow frees the record, so the OS window has to go first. The
    // caller must not touch win afterwards.
    if (win->os) ZorDeleteWindow(win->os);
    win->os = nullptr;
    releaseWindow(app, win);
}

void setOwner(FlowWindow *win, FlowWindow *owner)
{
    // An owner that is null, or has no OS window itself, removes the ownership.
    if (win->os) ZorSetOwner(win->os, owner ? owner->os : nullptr);
}

void raise(FlowWindow *win)
{
    if (!win->os) return;
    ZorRaiseWindow(win->os);
    ZorFocusWindow(win->os);
}

void toolkitInit(AppState *) { WidgetToolkitInit(); }
void toolkitExit(AppState *) { WidgetToolkitExit(); }
void createInterfaceManager(AppState *app) { app->interfaceManager = CreateInterFace(); }

void destroyInterfaceManager(AppState *app)
{
    // Dialogs were opened on the interface manager, so they are closed while it still exists. Each
    // slot is nulled to leave no dangling pointer on the stack.
    if (app->dialogStack) {
        for (ModalDialog *&d : app->dialogStack->entries) {
            CloseWidgetDialog(reinterpret_cast<WidgetDialog *>(d));
            d = nullptr;
        }
    }
    InterFaceManager_Free(app->interfaceManager);
    app->interfaceManager = nullptr;
}

void refresh(AppState *app) { InterFaceManager_Refresh(app->interfaceManager); }

// The toolkit's dialogs are the records of the stack (same first word).
WidgetDialog *topDialog(AppState *app, size_t *at)
{
    if (!app->dialogStack) return nullptr;
    auto &e = app->dialogStack->entries;
    // Testing k before decrementing it lets the unsigned index reach 0 without wrapping. With {A,
    // null} the result is A and *at is 0.
    for (size_t k = e.size(); k-- > 0;) {
        if (e[k]) {
            *at = k;
            return reinterpret_cast<WidgetDialog *>(e[k]);
        }
    }
    return nullptr;
}

// The slot is nulled rather than erased, so the dialogs above keep their index; then trailing
// nulls are trimmed. Removing 1 from {A, B, C} gives {A, null, C}, and removing 2 after that
// leaves {A}.
void popDialog(AppState *app, size_t at)
{
    auto &e = app->dialogStack->entries;
    e[at] = nullptr;
    while (!e.empty() && !e.back()) e.pop_back();
}

// Steps the top dialog of the stack; modal while it or any dialog that
// waits for its answer is on the toolkit's modal stack.
int modalStep(AppState *app)
{
    size_t at = 0;
    WidgetDialog *d = topDialog(app, &at);
    if (d && WidgetDialog_Step(d) == 0) {
        popDialog(app, at);
        CloseWidgetDialog(d);
        d = nullptr;
    }
    if (d && d->modal) return 1;
    return app->interfaceManager && InterFaceManager_ModalTop(app->interfaceManager) ? 1 : 0;
}

// A null dialog is ignored, so callers can pass the result of an open call straight in.
void pushDialog(AppState *app, WidgetDialog *d)
{
    if (d && app->dialogStack) app->dialogStack->entries.push_back(reinterpret_cast<ModalDialog *>(d));
}

// One busy message exists at a time: a second busyOpen is ignored while this is set, and the first
// busyClose ends it.
WidgetDialog *busyDialog = nullptr;

void busyOpen(AppState *app, const char *message)
{
    if (!app->interfaceManager || busyDialog) return;
    busyDialog = OpenBusyMessage(app->interfaceManager, message);
    pushDialog(app, busyDialog);
    // Shown at once: the long work that follows runs no loop pass.
    InterFaceManager_Poll(app->interfaceManager);
    modalStep(app);
}

void busyClose(AppState *app)
{
    if (!busyDialog) return;
    auto &e = app->dialogStack->entries;
    // The whole stack is searched because another dialog may have been pushed above the busy
    // message.
    for (size_t k = 0; k < e.size(); k++)
        if (e[k] == reinterpret_cast<ModalDialog *>(busyDialog)) popDialog(app, k);
    CloseWidgetDialog(busyDialog);
    busyDialog = nullptr;
}

AppHooks makePlatformHooks()
{
    // Starting from the do-nothing table keeps every entry callable; those not set below, such as
    // saveProgram, stay without effect.
    AppHooks h = *appHeadlessHooks();
    h.clockMs = ZorGetTimeMs;
    h.platformInit = ZorInit_ZorbinaxSystem;
    h.platformExit = ZorExit_ZorbinaxSystem;
    h.toolkitInit = toolkitInit;
    h.toolkitExit = toolkitExit;
    h.createInterfaceManager = createInterfaceManager;
    h.destroyInterfaceManager = destroyInterfaceManager;
    h.refresh = refresh;
    h.modalStep = modalStep;
    h.busyOpen = busyOpen;
    h.busyClose = busyClose;
    h.showInterfaces = showInterfaces;
    h.poll = pollWindows;
    h.setDoubleClickTime = ZorSetDoubleClickTime;
    h.clientSize = clientSize;
    h.inputFlags = inputFlags;
    h.destroyWindow = destroyWindow;
    h.setOwner = setOwner;
    h.raise = raise;
    return h;
}

} // namespace

void appPushDialog(AppState *app, WidgetDialog *dialog) { pushDialog(app, dialog); }

void appMessageBox(AppState *app, int x, int y, const char *text, int colour, uint32_t flag)
{
    if (!app->interfaceManager) {
        ZorPrint("%s\n", text ? text : "");
        return;
    }
    pushDialog(app, OpenMessageBox(app->interfaceManager, x, y, text, colour, flag));
}

const AppHooks *appPlatformHooks()
{
    // Built on the first call and kept for the life of the process, so the pointer can be stored
    // in AppState.
    static const AppHooks hooks = makePlatformHooks();
    return &hooks;
}

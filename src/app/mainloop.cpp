/*
 * Runs the application from start to exit through a table of hooks, so the same control flow
 * serves a real window platform or the do-nothing table here. appRun builds the state, appStartup
 * reads the settings and opens programs from the command line, appLoopPass repeats until a quit
 * request, and appShutdown writes the settings back and frees the rest. A pass runs the timers,
 * polls, then walks the window list to handle closing, layout and input. releaseWindow empties a
 * slot instead of erasing it, so indices stay valid when windows close during the walk.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/places.h"
#include "platform/textcode.h"

namespace {

constexpr uint32_t kRefreshMs = 20000;
constexpr int kPendingExplorerCommand = 201;

// The headless table: nothing to show, no programs open.
uint64_t noClock() { return 0; }
int noPlatform() { return 0; }
void noApp(AppState *) {}
int noModal(AppState *) { return 0; }
void noDoubleClick(int) {}
int noOpenProgram(AppState *, const char *path)
{
    ZorPrint("kestravox: program files cannot be opened in this build (%s)\n", path);
    return -1;
}
void openPlainExplorer(AppState *app)
{
    // State 0 counts as a document window, so hasDocumentWindow is satisfied and the loop does not
    // open another explorer on the next pass. The list holds the window until releaseWindow
    // deletes it.
    auto *win = new FlowWindow;
    win->state = 0;
    addWindow(app, win);
    app->explorer = win;
}
void noClientSize(FlowWindow *win, int *w, int *h)
{
    *w = win->width;
    *h = win->height;
}
int noInput(FlowWindow *) { return 0; }
void noWindow(AppState *, FlowWindow *) {}
void noOwner(FlowWindow *, FlowWindow *) {}
void noRaise(FlowWindow *) {}
int *noPrintSize(FlowWindow *) { return nullptr; }
int noPrograms(AppState *) { return 0; }
int noFlows(AppState *, int) { return 0; }
void noFlowFlags(AppState *, int, int, int **modified, int **autoModified)
{
    *modified = nullptr;
    *autoModified = nullptr;
}
const char *noModuleName(AppState *, int) { return ""; }
int noSave(AppState *, int, const char *) { return -1; }
void noBusy(AppState *, const char *) {}

const AppHooks kHeadless = {
    .programDirectoryOf = executableDirectory,
    .clockMs = noClock,
    .platformInit = noPlatform,
    .platformExit = noPlatform,
    .toolkitInit = noApp,
    .toolkitExit = noApp,
    .createInterfaceManager = noApp,
    .destroyInterfaceManager = noApp,
    .showInterfaces = noApp,
    .refresh = noApp,
    .poll = noApp,
    .modalStep = noModal,
    .setDoubleClickTime = noDoubleClick,
    .settingsChanged = noApp,
    .openProgram = noOpenProgram,
    .openExplorer = openPlainExplorer,
    .closeViewer = noApp,
    .freePrograms = noApp,
    .clientSize = noClientSize,
    .inputFlags = noInput,
    .relayout = noWindow,
    .editStep = noWindow,
    .draw = noWindow,
    .destroyWindow = releaseWindow,
    .setOwner = noOwner,
    .raise = noRaise,
    .printSize = noPrintSize,
    .programCount = noPrograms,
    .flowCount = noFlows,
    .flowFlags = noFlowFlags,
    .moduleName = noModuleName,
    .saveProgram = noSave,
    .busyOpen = noBusy,
    .busyClose = noApp,
};

void replaceBackslashes(std::string *s)
{
    for (char &c : *s)
        if (c == '\\') c = '/';
}

// Module names come from the program file: keep the automatic-save file in
// the program directory whatever the name holds.
std::string safeFileStem(const char *name)
{
    // A null name gives an empty stem. "../x" becomes ".._x", which no longer leaves the
    // directory.
    std::string s = name ? name : "";
    for (char &c : s)
        if (c == '/' || c == '\\') c = '_';
    return s;
}

bool hasDocumentWindow(const AppState *app)
{
    for (FlowWindow *w : app->windowList)
        if (w && w->state >= 0) return true;
    return false;
}

// Closing is refused while a modal dialog is up.
void modalHandling(AppState *app, FlowWindow *win)
{
    const AppHooks *h = app->hooks;
    if (h->inputFlags(win) & APP_INPUT_ACTIVE) {
        if (app->dialogStack) {
            auto &e = app->dialogStack->entries;
            for (size_t k = e.size(); k-- > 0;) {
                if (e[k]) {
                    e[k]->bringToFront = 0;
                    break;
                }
            }
        }
    }
    // Requests are cleared on all windows, not just win; one left set would close its window once
    // the dialog is gone.
    for (FlowWindow *w : app->windowList) {
        if (w && w->closeRequest) {
            w->closeRequest = 0;
            ZorPrint("[x]阻止\n");
        }
    }
}

void closeAuxiliary(AppState *app, FlowWindow *win)
{
    // 1 means go ahead. The callback may change it to keep the window open, and must not free win
    // itself, because closeResult is read again afterwards.
    win->closeResult = 1;
    if (win->closeCallback) win->closeCallback(app, win);
    if (win->closeResult == 1) app->hooks->destroyWindow(app, win);
}

void reattach(AppState *app, FlowWindow *win)
{
    const AppHooks *h = app->hooks;
    FlowWindow *active = nullptr;
    for (FlowWindow *w : app->windowList) {
        if (w && w->state >= 0 && (h->inputFlags(w) & APP_INPUT_ACTIVE)) {
            active = w;
            break;
        }
    }
    // Returning here limits the owner change, the raise and the callback to the moments when the
    // active document differs. With no active document, win is detached and not raised.
    if (win->attached == active) return;
    h->setOwner(win, active);
    if (active) h->raise(win);
    win->attached = active;
    // 2 lets the callback tell a change of attachment from the 1 of closeAuxiliary; the value is
    // not acted on here.
    win->closeResult = 2;
    if (win->closeCallback) win->closeCallback(app, win);
}

void closeDocument(AppState *app, FlowWindow *win)
{
    const AppHooks *h = app->hooks;
    // Auxiliary windows outlive the document, so their owner link is cut before the owner is
    // destroyed. reattach later ties them to the next active document.
    for (FlowWindow *w : app->windowList) {
        if (w && w->state == FLOW_WINDOW_AUXILIARY && w->attached == win) {
            w->attached = nullptr;
            h->setOwner(w, nullptr);
        }
    }
    h->destroyWindow(app, win); // the flow stays loaded in its program
    app->currentWindow = nullptr;
    // The new current window is the last filled slot, auxiliary windows included; with none left
    // currentWindow stays null.
    for (size_t k = app->windowList.size(); k-- > 0;) {
        if (FlowWindow *w = app->windowList[k]) {
            app->currentWindow = w;
            w->pendingCommand = -1;
            h->raise(w);
            break;
        }
    }
}

void stepDocument(AppState *app, FlowWindow *win, int modal)
{
    const AppHooks *h = app->hooks;
    int w = 0, ht = 0;
    h->clientSize(win, &w, &ht);
    // A pass that lays out does nothing else for this window. A close request stays set and waits
    // for a later pass.
    if (win->needsRelayout || w != win->width || ht != win->height) {
        h->relayout(app, win);
        win->needsRelayout = 0;
        win->width = w;
        win->height = ht;
    } else if (modal) {
        modalHandling(app, win);
    } else if (win->closeRequest) {
        win->closeRequest = 0;
        closeDocument(app, win);
    } else {
        if (h->inputFlags(win) & APP_INPUT_PENDING) {
            if (int *size = h->printSize(win)) {
                // An out-of-range size is reset to 6 through the pointer, not clamped to the
                // nearer end. The width is size / 10 * 384, rounded: 6 gives 230.4, so 230, and 4
                // gives 153.6, so 154.
                if (*size < 4 || *size > 16) *size = 6;
                envSettings.columnWidth = static_cast<int>(std::lround(*size / 10.0 * 384));
            }
            h->editStep(app, win);
        }
        h->draw(app, win);
    }
}

// From the last slot down, so a window that closes or opens others while it
// is processed does not disturb the slots still to be visited.
void walkWindows(AppState *app, int modal)
{
    for (int i = app->windowCount() - 1; i >= 0; i--) {
        if (i >= app->windowCount()) continue;
        FlowWindow *win = app->windowList[i];
        if (!win || win->state < FLOW_WINDOW_AUXILIARY) continue;
        if (win->state == FLOW_WINDOW_AUXILIARY) {
            if (modal) {
                modalHandling(app, win);
            } else if (win->closeRequest) {
                // Cleared first, so a callback that refuses is not asked again on the next pass,
                // and a request on a FLOW_WINDOW_NO_CLOSE_KIND window is simply dropped.
                win->closeRequest = 0;
                if (win->kind != FLOW_WINDOW_NO_CLOSE_KIND) closeAuxiliary(app, win);
            } else {
                reattach(app, win);
            }
        } else {
            stepDocument(app, win, modal);
        }
    }
}

// Shutdown pass: every window that the filter accepts.
void closeWindows(AppState *app, bool (*accept)(const FlowWindow *))
{
    for (size_t k = app->windowList.size(); k-- > 0;) {
        if (k >= app->windowList.size()) continue;
        FlowWindow *w = app->windowList[k];
        if (w && accept(w)) app->hooks->destroyWindow(app, w);
    }
}

} // namespace

const AppHooks *appHeadlessHooks() { return &kHeadless; }

// Uses the signed 32-bit distance, so a wrap of the millisecond counter does no harm: last
// 0xFFFFFFFB and now 5 give 10. A clock that steps back counts by its distance too.
bool timerDue(uint32_t now, uint32_t last, uint64_t spanMs)
{
    int32_t diff = static_cast<int32_t>(now - last);
    // Negating in unsigned arithmetic is defined even for the smallest int32_t, where -diff would
    // overflow.
    uint32_t magnitude = diff < 0 ? 0u - static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff);
    return magnitude >= spanMs;
}

int addWindow(AppState *app, FlowWindow *win)
{
    for (size_t k = 0; k < app->windowList.size(); k++) {
        if (!app->windowList[k]) {
            app->windowList[k] = win;
            return static_cast<int>(k);
        }
    }
    app->windowList.push_back(win);
    return app->windowCount() - 1;
}

// Takes ownership: win must come from new, and no pointer to it may be used afterwards. The slot
// becomes null so a walk in progress keeps its indices, and links from attached, explorer and
// currentWindow are cleared because they would dangle.
void releaseWindow(AppState *app, FlowWindow *win)
{
    if (!win) return;
    for (FlowWindow *&w : app->windowList) {
        if (w == win) w = nullptr;
        else if (w && w->attached == win) w->attached = nullptr;
    }
    if (app->explorer == win) app->explorer = nullptr;
    if (app->currentWindow == win) app->currentWindow = nullptr;
    delete win;
}

int countFlx(const char *text)
{
    int n = 0;
    for (const char *p = text; (p = std::strstr(p, ".flx")) != nullptr; p += 4) n++;
    return n;
}

// The returned path is where appShutdown writes the settings; empty means they are not written.
std::string openFromCommandLine(int argc, char **argv, AppState *app)
{
    const AppHooks *h = app->hooks;
    if (argc <= 0 || !argv || !argv[0]) {
        programDirectory.clear();
        readEnvironmentText(&envSettings, "", 0); // the defaults
        h->setDoubleClickTime(envSettings.dclickTime);
        h->settingsChanged(app);
        return std::string();
    }
    // Started through PATH, argv[0] holds no folder at all: the program
    // directory is where the executable really is, never the current one.
    programDirectory = h->programDirectoryOf(argv[0]);

    // Settings go to the user's folder when the program directory is not
    // theirs to write (an installed program).
    std::string userDir = userDirectory();
    std::string envPath = userDir.empty() ? std::string() : userDir + "kestra.cfg";
    if (envPath.empty()) {
        ZorPrint("kestravox: no folder for the settings; they are not kept\n");
        readEnvironmentText(&envSettings, "", 0); // the defaults
    } else if (readEnvironment(&envSettings, envPath.c_str()) < 0) {
        envPath.clear(); // a file that could not be read whole is not written back over
    }
    h->setDoubleClickTime(envSettings.dclickTime);
    h->settingsChanged(app);

    // Arguments are turned into internal text first. Only a path holding .flx exactly once is
    // opened, so other arguments and names such as a.flx.flx are passed over.
    for (int i = 1; i < argc; i++) {
        char *arg = ZorUtf8ToEuc(argv[i]);
        if (!arg) continue;
        std::string path = arg;
        std::free(arg);
        replaceBackslashes(&path);
        if (countFlx(path.c_str()) != 1) continue;
        ZorPrint("%s\n", path.c_str());
        h->openProgram(app, path.c_str());
    }
    replaceBackslashes(&envSettings.project);
    return envPath;
}

void autoSaveAll(AppState *app)
{
    const AppHooks *h = app->hooks;
    int programs = h->programCount(app);
    for (int p = 0; p < programs; p++) {
        bool changed = false;
        int flows = h->flowCount(app, p);
        for (int f = 0; f < flows; f++) {
            int *modified = nullptr, *autoModified = nullptr;
            h->flowFlags(app, p, f, &modified, &autoModified);
            // One flow with both flags set is enough to save the whole program. Only autoModified
            // is cleared here; modified is left alone, so an automatic save does not pass for an
            // ordinary one.
            if (modified && autoModified && *modified && *autoModified) {
                *autoModified = 0;
                changed = true;
            }
        }
        if (!changed) continue;
        h->busyOpen(app, " 自動保存処理中 ");
        // Set only around the save; each branch below reaches the reset to 0.
        saveMode = 2;
        char name[2048];
        std::string stem = safeFileStem(h->moduleName(app, p));
        std::string dir = autoSaveDirectory();
        int n = std::snprintf(name, sizeof name, "%s【自動保存】%s.flx", dir.c_str(), stem.c_str());
        if (dir.empty()) {
            ZorPrint("自動保存処理中: no folder for automatic saves, not saved\n");
        } else if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
            // A cut name would save under some other file name.
            ZorPrint("自動保存処理中: file name too long, not saved\n");
        } else {
            ZorPrint("自動保存処理中(%s)\n", name);
            h->saveProgram(app, p, name);
        }
        saveMode = 0;
        h->busyClose(app);
    }
}

void appStartup(AppState *app, int argc, char **argv)
{
    const AppHooks *h = app->hooks;
    h->platformInit();
    h->toolkitInit(app);
    h->createInterfaceManager(app);
    app->dialogStack = new DialogStack;
    app->dialogIndex = -1;
    app->windowList.clear();
    app->programList = nullptr;
    app->envPath = openFromCommandLine(argc, argv, app);
    h->openExplorer(app);
    if (app->explorer) app->explorer->pendingCommand = kPendingExplorerCommand;
    h->showInterfaces(app);
}

int appLoopPass(AppState *app)
{
    const AppHooks *h = app->hooks;
    uint32_t now = static_cast<uint32_t>(h->clockMs());
    // A span of 0 or less turns saving off and must be tested first, as the cast would make a
    // negative span huge. The 64-bit product avoids an int overflow, which would begin at 35792
    // minutes.
    if (envSettings.autoSaveSpan > 0 &&
        timerDue(now, app->lastAutoSave, static_cast<uint64_t>(envSettings.autoSaveSpan) * 60000u)) {
        autoSaveAll(app);
        app->lastAutoSave = now;
    }
    if (timerDue(now, app->lastRefresh, kRefreshMs)) {
        h->refresh(app);
        app->lastRefresh = now;
    }
    h->poll(app);
    int modal = h->modalStep(app);
    walkWindows(app, modal);
    // Comes after the walk, because closing the last document there must not leave the user
    // without a window.
    if (!hasDocumentWindow(app)) h->openExplorer(app);
    // 100 ends the loop in appRun; 101 is reset to 0 and the loop goes on.
    if (app->quitRequest == 100) return 1;
    if (app->quitRequest == 101) app->quitRequest = 0;
    return 0;
}

void appShutdown(AppState *app)
{
    const AppHooks *h = app->hooks;
    h->closeViewer(app);
    delete app->dialogStack;
    app->dialogStack = nullptr;
    // envPath is empty when there was no folder or the file could not be read, and nothing is
    // written then.
    if (!app->envPath.empty()) writeEnvironment(&envSettings, app->envPath.c_str());
    // Documents go first, then auxiliary windows, then any other state. Windows are closed before
    // freePrograms because they show flows that the programs hold.
    closeWindows(app, [](const FlowWindow *w) { return w->state >= 0; });
    closeWindows(app, [](const FlowWindow *w) { return w->state == FLOW_WINDOW_AUXILIARY; });
    closeWindows(app, [](const FlowWindow *) { return true; });
    app->windowList.clear();
    app->windowList.shrink_to_fit();
    h->freePrograms(app);
    h->destroyInterfaceManager(app);
    h->toolkitExit(app);
    h->platformExit();
    programDirectory.clear();
    app->envPath.clear();
}

int appRun(int argc, char **argv, const AppHooks *hooks)
{
    // Both timers count from here, so the first automatic save comes a full span after the start
    // and not on the first pass.
    uint32_t start = static_cast<uint32_t>(hooks->clockMs());
    AppState app;
    app.hooks = hooks;
    app.lastAutoSave = start;
    app.lastRefresh = start;
    appStartup(&app, argc, argv);
    while (!appLoopPass(&app)) {
    }
    appShutdown(&app);
    return 0;
}

// The application state, its window list and the main loop.
//
// The loop's decisions (timers, the walk over the window list, the quit
// request) live here without any window-system call: everything it asks of
// the toolkit, the documents and the OS windows goes through AppHooks, so
// the X11 build and the tests install different tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AppState;
struct ZorWindow;
struct InterFaceManager;
struct WidgetDialog;
struct ProgramList;
struct HelpWindow;
struct ConsoleWindow;

// The toolkit's modal dialog record begins with this word.
struct ModalDialog {
    int32_t bringToFront;
};

// Stack of modal dialogs: entries may be null; the last non-null one is on top.
struct DialogStack {
    std::vector<ModalDialog *> entries;
    int32_t owned = 0; // kept by the toolkit
};

enum {
    FLOW_WINDOW_DEAD = -2,     // below -1: skipped by the loop
    FLOW_WINDOW_AUXILIARY = -1,
    FLOW_WINDOW_NO_CLOSE_KIND = 243, // auxiliary window that ignores its close box
};

// Input snapshot flag bits the loop reads.
enum {
    APP_INPUT_ACTIVE = 1 << 0,  // the window is the active one
    APP_INPUT_PENDING = 1 << 1, // the window has input for its edit step
};

// One window of the window list. The edit window code adds its own state
// behind these fields; the loop reads only these.
struct FlowWindow {
    int32_t state = 0; // flow type (0 or more), -1 auxiliary, -2 dead
    int32_t kind = 0;
    ZorWindow *os = nullptr;
    int32_t closeRequest = 0; // close box clicked; cleared by the loop
    int32_t needsRelayout = 0;
    int32_t width = 0, height = 0; // client size the layout was made for
    int32_t closeResult = 0;       // 1 closing, 2 re-attached; a callback may change it
    void (*closeCallback)(AppState *app, FlowWindow *win) = nullptr;
    FlowWindow *attached = nullptr; // auxiliary: the document window it belongs to
    int32_t pendingCommand = -1;
    void *flow = nullptr; // the flow shown (not owned)
};

// Everything the loop asks of other layers. appHeadlessHooks() gives a table
// in which every entry does nothing (no toolkit, no programs open); builds
// and tests override what exists.
struct AppHooks {
    // The program directory (internal text, ending in "/") for argv[0]; both
    // tables give the executable's real folder.
    std::string (*programDirectoryOf)(const char *argv0);
    uint64_t (*clockMs)();
    int (*platformInit)();
    int (*platformExit)();
    void (*toolkitInit)(AppState *app); // global fonts and colours, default style
    void (*toolkitExit)(AppState *app);
    void (*createInterfaceManager)(AppState *app);
    void (*destroyInterfaceManager)(AppState *app);
    void (*showInterfaces)(AppState *app); // shows every top-level interface not yet shown
    void (*refresh)(AppState *app);        // the 20-second refresh
    void (*poll)(AppState *app);           // present, pump events, read input, route keys
    int (*modalStep)(AppState *app);       // non-zero while a modal dialog holds the input
    void (*setDoubleClickTime)(int ms);
    // The settings were read or changed: layers that keep a copy of one
    // (the print settings of new routines) take it again.
    void (*settingsChanged)(AppState *app);
    int (*openProgram)(AppState *app, const char *path); // EUC-JP path
    void (*openExplorer)(AppState *app);
    void (*closeViewer)(AppState *app);
    void (*freePrograms)(AppState *app);

    void (*clientSize)(FlowWindow *win, int *w, int *h);
    int (*inputFlags)(FlowWindow *win); // APP_INPUT_... bits
    void (*relayout)(AppState *app, FlowWindow *win); // full layout for the new size, view reset
    void (*editStep)(AppState *app, FlowWindow *win);
    void (*draw)(AppState *app, FlowWindow *win);
    void (*destroyWindow)(AppState *app, FlowWindow *win); // must end in releaseWindow
    void (*setOwner)(FlowWindow *win, FlowWindow *owner);  // owner may be null
    void (*raise)(FlowWindow *win);                        // raise and focus
    int *(*printSize)(FlowWindow *win);                    // the shown flow's print size, or null

    // Open programs, for the automatic save.
    int (*programCount)(AppState *app);
    int (*flowCount)(AppState *app, int program);
    // Modified-since-save and modified-since-auto-save flags of one flow.
    void (*flowFlags)(AppState *app, int program, int flow, int **modified, int **autoModified);
    const char *(*moduleName)(AppState *app, int program);
    int (*saveProgram)(AppState *app, int program, const char *path);
    void (*busyOpen)(AppState *app, const char *message);
    void (*busyClose)(AppState *app);
};

const AppHooks *appHeadlessHooks();

struct AppState {
    int quitRequest = 0; // 100 leaves the loop, 101 is cleared back to 0
    InterFaceManager *interfaceManager = nullptr;
    DialogStack *dialogStack = nullptr;
    int dialogIndex = -1;
    std::vector<FlowWindow *> windowList; // slots may be null
    ProgramList *programList = nullptr;
    FlowWindow *explorer = nullptr;
    FlowWindow *currentWindow = nullptr;
    void *currentSymbol = nullptr;
    int helpPage = 0;            // 0: the help window is closed
    HelpWindow *help = nullptr;  // editor/dialogs/helpwindow.h
    std::vector<ConsoleWindow *> consoles; // editor/dialogs/console.h

    uint32_t lastAutoSave = 0, lastRefresh = 0; // low 32 bits of the clock
    std::string envPath;                        // kept for the write at shutdown
    const AppHooks *hooks = nullptr;

    int windowCount() const { return static_cast<int>(windowList.size()); }
};

// Whether span milliseconds have passed between last and now. The difference
// is taken on the low 32 bits as a signed value and its magnitude compared,
// so a clock that wrapped (or jumped back) also counts.
bool timerDue(uint32_t now, uint32_t last, uint64_t spanMs);

// Adds a window in the first free slot; returns the slot.
int addWindow(AppState *app, FlowWindow *win);
// Takes a window out of the list and frees the record (not its OS window).
void releaseWindow(AppState *app, FlowWindow *win);

// Program directory from argv[0], the settings file, the programs named on
// the command line. Returns the settings file path (empty when argc is 0).
std::string openFromCommandLine(int argc, char **argv, AppState *app);
// Non-overlapping occurrences of ".flx" in text.
int countFlx(const char *text);

void autoSaveAll(AppState *app);

void appStartup(AppState *app, int argc, char **argv);
// One pass of the main loop; 1 when the loop must end.
int appLoopPass(AppState *app);
void appShutdown(AppState *app);
// Start-up, loop and shutdown with the given hooks; the application main.
int appRun(int argc, char **argv, const AppHooks *hooks);

// The X11 table: the widget toolkit's poll, dialog steps and busy message;
// windows without widgets get ZorUpdateWindow here.
const AppHooks *appPlatformHooks();
// Puts a toolkit dialog on the dialog stack: the loop steps it (the top one)
// on every pass until its step ends it; a modal one holds the other windows.
struct WidgetDialog;
void appPushDialog(AppState *app, WidgetDialog *dialog);
// The modal message box ("message", "ok") on the dialog stack; colour is a
// palette index of the toolkit. Prints the text when no toolkit runs.
void appMessageBox(AppState *app, int x, int y, const char *text, int colour, uint32_t flag);
// Puts a toolkit dialog on the dialog stack: the main loop steps it and
// closes it once it ends.
void appPushDialog(AppState *app, WidgetDialog *dialog);

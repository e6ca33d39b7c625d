/*
 * Drives the main loop, start-up and shutdown without a screen: the outer layers are replaced
 * through a table of function pointers whose functions note their calls or return what the test
 * has set. The MainLoop fixture builds an AppState around that table and resets the globals that
 * the code shares. A test then adds windows, sets flags or the clock, calls pass() for one turn of
 * the loop and compares fake.log with the expected sequence, so the order of calls is checked as
 * well as their number. The timer comparison and the counting of .flx are tested directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/envfile.h"

namespace fs = std::filesystem;

namespace {

// What the fake layers saw; reset by the fixture. Hooks are plain function
// pointers, so they reach it through this one global.
struct Fake {
    // Milliseconds in 64 bits. The loop keeps only the low 32 bits of a time, which is why some
    // tests place the clock around the point where those wrap.
    uint64_t clock = 0;
    int modal = 0;
    int refreshes = 0;
    int explorersOpened = 0;
    // -1 is never reached, since the count is already 1 at the first poll.
    int quitAtPoll = -1; // poll number that sets the quit request to 100
    int polls = 0;
    std::vector<std::string> log;
    std::vector<std::string> saved;
    std::vector<std::string> opened;
    // One program of two flows, for the automatic save.
    int programs = 0;
    // Two flags for each flow: modified since the user's save, and modified since the last
    // automatic save.
    int modified[2] = {}, autoModified[2] = {};
    const char *module = "prog";
    // Per-window input flags and client sizes, keyed by window.
    struct Win {
        FlowWindow *w;
        int flags;
        int cw, ch;
        int printSize;
    };
    std::vector<Win> wins;
    // Looks a window up by its address. The result points into wins, so a later push_back can
    // invalidate it. A window that was not registered gives null, and the hooks below then return
    // a neutral answer.
    Win *find(FlowWindow *w)
    {
        for (auto &x : wins)
            if (x.w == w) return &x;
        return nullptr;
    }
};
Fake fake;

uint64_t fakeClock() { return fake.clock; }
void fakeRefresh(AppState *) { fake.refreshes++; }
void fakePoll(AppState *app)
{
    // The poll is counted before the comparison, so quitAtPoll = 3 makes the request during the
    // third call.
    if (++fake.polls == fake.quitAtPoll) app->quitRequest = 100;
}
int fakeModal(AppState *) { return fake.modal; }
void fakeClientSize(FlowWindow *w, int *cw, int *ch)
{
    // A window that is not registered, such as the explorer below, reports its own size and so
    // never looks resized.
    auto *x = fake.find(w);
    *cw = x ? x->cw : w->width;
    *ch = x ? x->ch : w->height;
}
int fakeInput(FlowWindow *w)
{
    auto *x = fake.find(w);
    return x ? x->flags : 0;
}
// The kind serves as the name of a window in the log, as in "draw 5".
std::string tag(FlowWindow *w) { return std::to_string(w->kind); }
void fakeRelayout(AppState *, FlowWindow *w) { fake.log.push_back("layout " + tag(w)); }
void fakeEdit(AppState *, FlowWindow *w) { fake.log.push_back("edit " + tag(w)); }
void fakeDraw(AppState *, FlowWindow *w) { fake.log.push_back("draw " + tag(w)); }
void fakeDestroy(AppState *app, FlowWindow *w)
{
    // The tag is read before releaseWindow(), which clears the slot of the window; w must not be
    // used after it.
    fake.log.push_back("destroy " + tag(w));
    releaseWindow(app, w);
}
void fakeOwner(FlowWindow *w, FlowWindow *o) { fake.log.push_back("owner " + tag(w) + " " + (o ? tag(o) : "none")); }
void fakeRaise(FlowWindow *w) { fake.log.push_back("raise " + tag(w)); }
int *fakePrintSize(FlowWindow *w)
{
    // Returns the address inside wins, so a correction made by the loop lands in the record and
    // the test can read it there.
    auto *x = fake.find(w);
    return x ? &x->printSize : nullptr;
}
void fakeExplorer(AppState *app)
{
    fake.explorersOpened++;
    // Leaves behind what the loop looks for: a window in the list, which holds it from then on,
    // and app->explorer pointing to it. Kind 900 keeps it apart from the windows that tests add.
    auto *w = new FlowWindow;
    w->kind = 900;
    addWindow(app, w);
    app->explorer = w;
    fake.log.push_back("explorer");
}
int fakePrograms(AppState *) { return fake.programs; }
// Has to match the size of the two flag arrays in Fake; a larger count would index past them.
int fakeFlows(AppState *, int) { return 2; }
// Hands out addresses instead of values, so that an automatic save can clear a flag in place.
void fakeFlowFlags(AppState *, int, int f, int **m, int **a)
{
    *m = &fake.modified[f];
    *a = &fake.autoModified[f];
}
const char *fakeModule(AppState *, int) { return fake.module; }
int fakeSave(AppState *, int, const char *path)
{
    // The mode has to be 2 while an automatic save is running; the tests check afterwards that it
    // is back at 0.
    EXPECT_EQ(saveMode, 2);
    fake.saved.push_back(path);
    return 0;
}
int fakeOpen(AppState *, const char *path)
{
    fake.opened.push_back(path);
    return 0;
}
int logInit() { fake.log.push_back("platform init"); return 0; }
int logExit() { fake.log.push_back("platform exit"); return 0; }
void logToolkitInit(AppState *) { fake.log.push_back("toolkit init"); }
void logToolkitExit(AppState *) { fake.log.push_back("toolkit exit"); }
void logCreateManager(AppState *) { fake.log.push_back("manager"); }
void logDestroyManager(AppState *) { fake.log.push_back("manager gone"); }
void logShow(AppState *) { fake.log.push_back("show"); }
void logViewer(AppState *) { fake.log.push_back("viewer closed"); }
void logFreePrograms(AppState *) { fake.log.push_back("programs freed"); }
void logDoubleClick(int ms) { fake.log.push_back("dclick " + std::to_string(ms)); }

// The folder of argv[0], so a test picks its own program directory.
std::string argvDirectory(const char *argv0)
{
    std::string s = argv0;
    size_t cut = s.find_last_of('/');
    // Keeps the slash, because file names are appended directly: "/x/run/kestravox" gives
    // "/x/run/". A bare name gives an empty string.
    return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

std::string kvDir() { return std::string(KV_TEST_OUT_DIR) + "/kv/"; }

AppHooks fakeHooks()
{
    // Starts from a copy of the headless table. Hooks that are not replaced below keep their
    // headless version, and the table behind the pointer is not changed.
    AppHooks h = *appHeadlessHooks();
    h.programDirectoryOf = argvDirectory;
    h.clockMs = fakeClock;
    h.refresh = fakeRefresh;
    h.poll = fakePoll;
    h.modalStep = fakeModal;
    h.clientSize = fakeClientSize;
    h.inputFlags = fakeInput;
    h.relayout = fakeRelayout;
    h.editStep = fakeEdit;
    h.draw = fakeDraw;
    h.destroyWindow = fakeDestroy;
    h.setOwner = fakeOwner;
    h.raise = fakeRaise;
    h.printSize = fakePrintSize;
    h.openExplorer = fakeExplorer;
    h.programCount = fakePrograms;
    h.flowCount = fakeFlows;
    h.flowFlags = fakeFlowFlags;
    h.moduleName = fakeModule;
    h.saveProgram = fakeSave;
    h.openProgram = fakeOpen;
    h.platformInit = logInit;
    h.platformExit = logExit;
    h.toolkitInit = logToolkitInit;
    h.toolkitExit = logToolkitExit;
    h.createInterfaceManager = logCreateManager;
    h.destroyInterfaceManager = logDestroyManager;
    h.showInterfaces = logShow;
    h.closeViewer = logViewer;
    h.freePrograms = logFreePrograms;
    h.setDoubleClickTime = logDoubleClick;
    return h;
}

class MainLoop : public ::testing::Test {
protected:
    // Each test has its own copy of the table, so it can exchange a single hook without touching
    // the other tests.
    AppHooks hooks = fakeHooks();
    AppState app;

    void SetUp() override
    {
        // fake, envSettings and programDirectory are globals and outlive a test. Without the
        // reset, log entries, window records and settings of one test would reach the next.
        fake = Fake();
        envSettings = EnvSettings();
        // A folder of the tests' own, writable: automatic saves stay in it.
        fs::create_directories(kvDir());
        programDirectory = kvDir();
        app.hooks = &hooks;
        app.dialogStack = new DialogStack;
    }
    void TearDown() override
    {
        // After appShutdown() the stack is null and the list is empty, so nothing is freed twice.
        // delete accepts null, which also covers slots in windowList that a closed window left.
        delete app.dialogStack;
        for (FlowWindow *w : app.windowList) delete w;
    }
    // A window with a tag (its kind) already laid out for its size.
    FlowWindow *window(int state, int kind, int flags = 0)
    {
        // From addWindow() on the list holds the window, and TearDown() deletes what is still in
        // it. The recorded client size equals width and height, so the first pass sees no resize,
        // and the print size of 10 is within the range the loop accepts.
        auto *w = new FlowWindow;
        w->state = state;
        w->kind = kind;
        w->width = 100;
        w->height = 80;
        addWindow(&app, w);
        fake.wins.push_back({w, flags, 100, 80, 10});
        return w;
    }
    int pass() { return appLoopPass(&app); }
};

TEST(Timers, DueAcrossTheWrap)
{
    struct Case {
        uint32_t now, last;
        // Wider than the two times, so that a large span is compared uncut: 100000 minutes are
        // 6000000000 ms, more than a 32-bit difference can reach.
        uint64_t span;
        bool due;
    };
    // The difference is taken in 32 bits and its magnitude is compared with the span. 0x1000 -
    // 0xFFFFF000 wraps to 0x2000, which is 8192 and too short for 20000. A clock that went back
    // gives a negative difference, 0x10 - 0x30010, and counts by its size. Reaching the span
    // exactly is enough.
    const Case cases[] = {
        {19999, 0, 20000, false},
        {20000, 0, 20000, true},
        {0x00001000u, 0xFFFFF000u, 20000, false}, // 8192 ms across the wrap
        {0x00004E20u, 0x00000000u, 20000, true},
        {0x00003000u, 0xFFFFB000u, 20000, true},  // 32768 ms across the wrap
        {0x10u, 0x00030010u, 60000, true},        // clock went back 196608 ms
        {0x10u, 0x00000020u, 60000, false},
        {0x80000000u, 0u, 0x80000000u, true},     // largest magnitude
        {0x7FFFFFFFu, 0u, 0x80000000u, false},
        {5, 0, 100000ull * 60000, false},         // a span beyond 32 bits never comes
        {7, 7, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(timerDue(c.now, c.last, c.span), c.due) << std::hex << c.now << " " << c.last << " " << c.span;
}

TEST_F(MainLoop, RefreshEveryTwentySecondsAcrossTheWrap)
{
    window(0, 1);
    app.lastRefresh = 0xFFFFF000u;
    fake.clock = (1ull << 32) + 0x1000; // 8192 ms later, low bits wrapped
    pass();
    EXPECT_EQ(fake.refreshes, 0);
    // lastRefresh lies 4096 ms before the wrap and the clock now 15904 ms after it, exactly 20000
    // together. The time that is kept is the low part, 15904.
    fake.clock = (1ull << 32) + 20000 - 4096;
    pass();
    EXPECT_EQ(fake.refreshes, 1);
    EXPECT_EQ(app.lastRefresh, 20000u - 4096);
    // The next period counts from the refresh that just ran: 19999 ms later is too early, one more
    // millisecond is due.
    fake.clock += 19999;
    pass();
    EXPECT_EQ(fake.refreshes, 1);
    fake.clock += 1;
    pass();
    EXPECT_EQ(fake.refreshes, 2);
}

TEST_F(MainLoop, AutomaticSaveSpan)
{
    window(0, 1);
    fake.programs = 1;
    fake.modified[0] = fake.autoModified[0] = 1;

    envSettings.autoSaveSpan = 0; // off: never, however long
    fake.clock = 10ull * 3600 * 1000;
    pass();
    EXPECT_TRUE(fake.saved.empty());

    envSettings.autoSaveSpan = 1;
    // Starts the period here. The span is given in minutes, so 1 means 60000 ms: 59999 must not
    // save yet and the next millisecond must.
    app.lastAutoSave = static_cast<uint32_t>(fake.clock);
    fake.clock += 59999;
    pass();
    EXPECT_TRUE(fake.saved.empty());
    fake.clock += 1;
    testing::internal::CaptureStdout();
    pass();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(fake.saved.size(), 1u);
    EXPECT_EQ(fake.saved[0], kvDir() + "【自動保存】prog.flx");
    // The message is printed in UTF-8, hence the u8 literals around the folder, while the path
    // given to the save hook is compared with a plain literal.
    EXPECT_NE(out.find(reinterpret_cast<const char *>(u8"自動保存処理中(") + kvDir() +
                       reinterpret_cast<const char *>(u8"【自動保存】prog.flx)")),
              std::string::npos)
        << out;
    EXPECT_EQ(fake.autoModified[0], 0);
    EXPECT_EQ(fake.modified[0], 1); // the user's file still counts as unsaved
    EXPECT_EQ(saveMode, 0);

    // Unchanged since the last automatic save: not written again.
    fake.clock += 60000;
    pass();
    EXPECT_EQ(fake.saved.size(), 1u);
    // Only modified-since-auto-save without modified-since-save: not changed.
    fake.autoModified[1] = 1;
    fake.clock += 60000;
    pass();
    EXPECT_EQ(fake.saved.size(), 1u);
    EXPECT_EQ(fake.autoModified[1], 1);
    // Flow 1 now has both flags set, and one such flow is enough for the whole program to be
    // written again.
    fake.modified[1] = 1;
    fake.clock += 60000;
    pass();
    EXPECT_EQ(fake.saved.size(), 2u);
}

TEST_F(MainLoop, AutomaticSaveStaysInTheProgramDirectory)
{
    fake.programs = 1;
    fake.modified[0] = fake.autoModified[0] = 1;
    // Slashes in the module name become underscores, so the result is a single file name inside
    // the folder: ../../etc/x turns into .._.._etc_x.
    fake.module = "../../etc/x";
    autoSaveAll(&app);
    ASSERT_EQ(fake.saved.size(), 1u);
    EXPECT_EQ(fake.saved[0], kvDir() + "【自動保存】.._.._etc_x.flx");

    // A name that does not fit the buffer is not saved under a cut name.
    std::string longName(3000, 'm');
    // fake keeps only the pointer, so longName has to live until the save has run.
    fake.module = longName.c_str();
    // The first save cleared this flag. Left at 0, the program would be skipped as unchanged and
    // the long name would not be tried.
    fake.autoModified[0] = 1;
    autoSaveAll(&app);
    EXPECT_EQ(fake.saved.size(), 1u);
    // The mode is back at 0 although nothing was written.
    EXPECT_EQ(saveMode, 0);
}

TEST_F(MainLoop, WalkFromTheLastSlotWithStates)
{
    window(0, 1, APP_INPUT_PENDING);
    window(FLOW_WINDOW_DEAD, 2, APP_INPUT_PENDING);
    window(3, 3);
    window(1, 5, APP_INPUT_PENDING);
    // The slots now hold 1, 2, 3, null and 5. The walk passes over the empty slot and the dead
    // window, and window 3 has no pending input, so it is drawn without an edit step.
    app.windowList.insert(app.windowList.begin() + 3, nullptr);
    pass();
    std::vector<std::string> want = {"edit 5", "draw 5", "draw 3", "edit 1", "draw 1"};
    EXPECT_EQ(fake.log, want);
}

TEST_F(MainLoop, ResizedWindowIsOnlyLaidOut)
{
    FlowWindow *a = window(0, 1, APP_INPUT_PENDING);
    FlowWindow *b = window(0, 2);
    // Two reasons for a new layout meet here: window 1 has a client width of 300 against its
    // stored 100, and window 2 carries the explicit flag.
    fake.find(a)->cw = 300;
    b->needsRelayout = 1;
    b->closeRequest = 1;
    pass();
    // A window that is laid out gets neither an edit nor a draw in that pass, although window 1
    // has input pending.
    std::vector<std::string> want = {"layout 2", "layout 1"};
    EXPECT_EQ(fake.log, want);
    EXPECT_EQ(a->width, 300);
    EXPECT_EQ(b->needsRelayout, 0);
    EXPECT_EQ(b->closeRequest, 1); // handled on the next pass
    fake.log.clear();
    pass();
    // Once window 2 is closed, window 1 is raised, and the same walk then goes on to edit and draw
    // it.
    want = {"destroy 2", "raise 1", "edit 1", "draw 1"};
    EXPECT_EQ(fake.log, want);
}

TEST_F(MainLoop, PrintSizeAndColumnWidth)
{
    struct Case {
        int size, expectSize, width;
    };
    // A print size outside 4 to 16 becomes 6. The expected widths equal 38.4 times the size,
    // rounded: 4 gives 153.6 and so 154, 6 gives 230.4 and so 230.
    const Case cases[] = {{3, 6, 230}, {17, 6, 230}, {4, 4, 154}, {12, 12, 461}, {16, 16, 614}};
    for (const Case &c : cases) {
        FlowWindow *w = window(0, 1, APP_INPUT_PENDING);
        fake.find(w)->printSize = c.size;
        pass();
        EXPECT_EQ(fake.find(w)->printSize, c.expectSize) << c.size;
        EXPECT_EQ(envSettings.columnWidth, c.width) << c.size;
        fakeDestroy(&app, w);
        // The next window may get the address of the destroyed one, and find() returns the first
        // match, so the old record has to go.
        fake.wins.clear();
    }
    // No pending input: the print size is left alone.
    FlowWindow *w = window(0, 1);
    fake.find(w)->printSize = 3;
    pass();
    EXPECT_EQ(fake.find(w)->printSize, 3);
}

TEST_F(MainLoop, ModalDialogRefusesClosing)
{
    FlowWindow *doc = window(0, 1, APP_INPUT_ACTIVE);
    FlowWindow *aux = window(FLOW_WINDOW_AUXILIARY, 2);
    ModalDialog lower{1}, upper{1};
    // The topmost dialog is the last entry that is not null, here upper; the null behind it is
    // passed over.
    app.dialogStack->entries = {&lower, &upper, nullptr};
    fake.modal = 1;
    doc->closeRequest = 1;
    aux->closeRequest = 1;
    testing::internal::CaptureStdout();
    pass();
    std::string out = testing::internal::GetCapturedStdout();
    std::string refused = reinterpret_cast<const char *>(u8"[x]阻止\n");
    // Each of the two requests is turned down with its own message. The flag is taken back as
    // well, so the document does not close by itself once the dialog is gone.
    EXPECT_EQ(out, refused + refused);
    EXPECT_EQ(app.windowList[0], doc);
    EXPECT_EQ(app.windowList[1], aux);
    EXPECT_EQ(doc->closeRequest, 0);
    EXPECT_EQ(upper.bringToFront, 0); // the active window cleared the topmost request
    EXPECT_EQ(lower.bringToFront, 1);
    // An empty log means that no window was laid out, edited, drawn or destroyed while the dialog
    // was open.
    EXPECT_TRUE(fake.log.empty());
    // The entries point to locals of this test and must not outlast them.
    app.dialogStack->entries.clear();
}

TEST_F(MainLoop, AuxiliaryCloseBox)
{
    // Static, because a lambda used as a function pointer cannot capture locals. Static values
    // outlive one run of the test, so calls is set to 0 by hand.
    static int calls;
    static int keepResult;
    calls = 0;
    auto cb = [](AppState *, FlowWindow *w) {
        calls++;
        // closeResult works in both directions: it is 1 when the callback is asked about closing,
        // and the callback answers in the same field, 0 to keep the window and 1 to let it go.
        EXPECT_EQ(w->closeResult, 1);
        w->closeResult = keepResult;
    };
    window(0, 1);
    FlowWindow *fixed = window(FLOW_WINDOW_AUXILIARY, FLOW_WINDOW_NO_CLOSE_KIND);
    FlowWindow *keeps = window(FLOW_WINDOW_AUXILIARY, 7);
    fixed->closeRequest = 1;
    keeps->closeRequest = 1;
    fixed->closeCallback = keeps->closeCallback = cb;
    keepResult = 0;
    pass();
    EXPECT_EQ(app.windowList[1], fixed); // kind 243 ignores its close box
    EXPECT_EQ(fixed->closeRequest, 0);
    EXPECT_EQ(app.windowList[2], keeps); // the callback kept it
    // The one call came from the window of kind 7; for the other window the callback is not asked
    // at all.
    EXPECT_EQ(calls, 1);
    keeps->closeRequest = 1;
    keepResult = 1;
    pass();
    EXPECT_EQ(app.windowList[2], nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(MainLoop, AuxiliaryFollowsTheActiveDocument)
{
    static int results[4], n;
    n = 0;
    FlowWindow *first = window(0, 1, APP_INPUT_ACTIVE);
    FlowWindow *second = window(0, 2, APP_INPUT_ACTIVE);
    FlowWindow *aux = window(FLOW_WINDOW_AUXILIARY, 3);
    // Records what the callback finds in closeResult: 2 when an owner was assigned, unlike the 1
    // of a close box. The mask keeps the index within the four slots.
    aux->closeCallback = [](AppState *, FlowWindow *w) { results[n++ & 3] = w->closeResult; };
    pass();
    EXPECT_EQ(aux->attached, first); // first in list order
    EXPECT_EQ(n, 1);
    EXPECT_EQ(results[0], 2);
    std::vector<std::string> want = {"owner 3 1", "raise 3", "draw 2", "draw 1"};
    EXPECT_EQ(fake.log, want);
    fake.log.clear();
    pass(); // already attached: nothing
    EXPECT_EQ(n, 1);
    fake.find(first)->flags = 0;
    fake.find(second)->flags = 0;
    pass(); // no active document window: loses its owner
    EXPECT_EQ(aux->attached, nullptr);
    // The log was not cleared after the second pass, so the two draws of that pass come first. The
    // auxiliary window itself has no draw entry in either pass.
    want = {"draw 2", "draw 1", "owner 3 none", "draw 2", "draw 1"};
    EXPECT_EQ(fake.log, want);
    EXPECT_EQ(n, 2);
}

TEST_F(MainLoop, ClosingDocumentsAndReopeningTheExplorer)
{
    FlowWindow *a = window(0, 1);
    FlowWindow *b = window(0, 2, APP_INPUT_ACTIVE);
    FlowWindow *aux = window(FLOW_WINDOW_AUXILIARY, 3);
    aux->attached = b;
    b->closeRequest = 1;
    pass();
    EXPECT_EQ(aux->attached, nullptr);
    EXPECT_EQ(app.windowList[1], nullptr);
    EXPECT_EQ(app.currentWindow, aux); // last non-null slot
    EXPECT_EQ(aux->pendingCommand, -1);
    // The auxiliary window gives up its owner before the owner is destroyed, so attached does not
    // point to a window that is gone.
    std::vector<std::string> want = {"owner 3 none", "destroy 2", "raise 3", "draw 1"};
    EXPECT_EQ(fake.log, want);
    EXPECT_EQ(fake.explorersOpened, 0);

    a->closeRequest = 1;
    pass();
    EXPECT_EQ(fake.explorersOpened, 1); // no document window left
    ASSERT_NE(app.explorer, nullptr);
    EXPECT_EQ(app.windowList[0], app.explorer); // first free slot
    // The explorer is in the list now, so a further pass does not open a second one.
    pass();
    EXPECT_EQ(fake.explorersOpened, 1);
}

TEST_F(MainLoop, QuitProtocol)
{
    window(0, 1);
    struct Case {
        int request, leaves, after;
    };
    // 100 leaves the loop and stays set, while 101 is put back to 0 and the loop goes on. The
    // remaining values neither end the loop nor change.
    const Case cases[] = {{0, 0, 0}, {101, 0, 0}, {100, 1, 100}, {5, 0, 5}, {-1, 0, -1}};
    for (const Case &c : cases) {
        app.quitRequest = c.request;
        EXPECT_EQ(pass(), c.leaves) << c.request;
        EXPECT_EQ(app.quitRequest, c.after) << c.request;
    }
}

TEST(CommandLine, FlxCount)
{
    EXPECT_EQ(countFlx("a.flx"), 1);
    EXPECT_EQ(countFlx("a.flx.flx"), 2);
    // The dot belongs to what is counted, so the second flx here adds nothing.
    EXPECT_EQ(countFlx("a.flxflx"), 1);
    EXPECT_EQ(countFlx("a.txt"), 0);
    EXPECT_EQ(countFlx(".flx.flx.flx"), 3);
}

TEST_F(MainLoop, CommandLineOpensPrograms)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "cmdline";
    fs::create_directories(dir);
    fs::remove(dir / "kestra.cfg");
    std::string exe = (dir / "kestravox").string();
    // An argument is opened when it contains .flx exactly once: notes.txt has none and
    // twice.flx.flx has two. Where it stands does not matter, so three.flx.bak is opened too.
    std::vector<std::string> args = {exe,       "one.flx", "notes.txt", "twice.flx.flx",
                                     "C:\\work\\two.flx", "three.flx.bak"};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change until the call is done.
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    // argv[0] determines the program directory, and the result is the path of the settings file in
    // it, which was removed above.
    std::string env = openFromCommandLine(static_cast<int>(argv.size()), argv.data(), &app);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(programDirectory, dir.string() + "/");
    EXPECT_EQ(env, dir.string() + "/kestra.cfg");
    std::vector<std::string> want = {"one.flx", "C:/work/two.flx", "three.flx.bak"};
    EXPECT_EQ(fake.opened, want);
    EXPECT_EQ(fake.log, std::vector<std::string>{"dclick 250"});
    EXPECT_EQ(envSettings.size, 12); // the missing file gave the defaults

    // Backslashes of the project path become slashes.
    EnvSettings saved;
    defaultEnvironment(&saved);
    saved.project = "C:\\work\\proj";
    ASSERT_EQ(writeEnvironment(&saved, env.c_str()), 0);
    fake.opened.clear();
    char *exeArgv[] = {exe.data()};
    // With the program name alone nothing is opened; the settings are read again, this time from a
    // file.
    openFromCommandLine(1, exeArgv, &app);
    EXPECT_EQ(envSettings.project, "C:/work/proj");
    EXPECT_TRUE(fake.opened.empty());
    programDirectory = kvDir();
}

// Started through PATH, argv[0] is a bare name: the program directory is
// still the executable's real folder, never the current one.
TEST_F(MainLoop, ProgramDirectoryIsTheExecutablesRealFolder)
{
    // On Linux this link names the running binary, so the expected folder is that of the test
    // program itself.
    fs::path self = fs::canonical("/proc/self/exe");
    std::string want = self.parent_path().string() + "/";
    // Puts the headless lookup back in place of argvDirectory(), which would simply follow
    // argv[0].
    hooks.programDirectoryOf = appHeadlessHooks()->programDirectoryOf;
    fs::path link = fs::path(KV_TEST_OUT_DIR) / "linked";
    fs::create_directories(link);
    // Deletes the link and not the file it points to. A link left by an earlier run would make
    // create_symlink throw.
    fs::remove(link / "kestravox");
    fs::create_symlink(self, link / "kestravox");
    std::string linked = (link / "kestravox").string();
    // A bare name, a relative path and a link in another folder must all lead to the same
    // directory.
    for (std::string argv0 : {std::string("kestravox"), std::string("./kestravox"), linked}) {
        char *argv[] = {argv0.data()};
        testing::internal::CaptureStdout();
        std::string env = openFromCommandLine(1, argv, &app);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(programDirectory, want) << argv0;
        EXPECT_EQ(env, want + "kestra.cfg") << argv0;
    }
    programDirectory = kvDir();
}

// The whole run with fake layers: start-up order, loop, shutdown order; the
// sanitizer build checks that nothing is left allocated.
TEST_F(MainLoop, StartupAndShutdownOrder)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "run";
    fs::create_directories(dir);
    fs::remove(dir / "kestra.cfg");
    std::string exe = (dir / "kestravox").string(), prog = "a.flx";
    char *argv[] = {exe.data(), prog.data()};
    fake.quitAtPoll = 3;
    // The low 32 bits are 16 ms short of wrapping, and the clock stands still during the run.
    fake.clock = 0xFFFFFFF0u;
    testing::internal::CaptureStdout();
    // appRun() is not given the fixture's app, so the results are read from fake, the globals and
    // the disk.
    EXPECT_EQ(appRun(2, argv, &hooks), 0);
    testing::internal::GetCapturedStdout();
    // The settings are read after the manager exists and before the first window opens, which
    // shows as "dclick 250". Opened programs go to a list of their own, so their place in the
    // sequence is not checked here.
    std::vector<std::string> want = {
        "platform init", "toolkit init", "manager", "dclick 250", "explorer", "show",
        "draw 900",      "draw 900",     "draw 900", // the third pass quits after its walk
        "viewer closed", "destroy 900", "programs freed", "manager gone", "toolkit exit",
        "platform exit",
    };
    EXPECT_EQ(fake.log, want);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"a.flx"});
    EXPECT_TRUE(fs::exists(dir / "kestra.cfg")); // written at shutdown
    EXPECT_TRUE(programDirectory.empty());
}

TEST_F(MainLoop, ShutdownClosesDocumentsThenAuxiliariesThenTheRest)
{
    window(FLOW_WINDOW_AUXILIARY, 1);
    window(0, 2);
    window(FLOW_WINDOW_DEAD, 3);
    window(4, 4);
    window(FLOW_WINDOW_AUXILIARY, 5);
    appShutdown(&app);
    // Windows go in three rounds, each from the last slot: 4 and 2, then the auxiliaries 5 and 1,
    // then the dead window 3. The layers follow in the reverse order of start-up: manager,
    // toolkit, platform.
    std::vector<std::string> want = {"viewer closed", "destroy 4", "destroy 2", "destroy 5", "destroy 1",
                                     "destroy 3",     "programs freed", "manager gone", "toolkit exit",
                                     "platform exit"};
    EXPECT_EQ(fake.log, want);
    EXPECT_TRUE(app.windowList.empty());
    EXPECT_EQ(app.dialogStack, nullptr);
}

} // namespace

// "実行" on a copy of lettersort with one statement made wrong, driven by
// real X events at a hand's pace: the compiler's error is listed on that
// symbol, and a double click on it opens main with the symbol marked. The
// source view both ways: a selected symbol's lines, a line's symbol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/buildmessages.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "editor/editwindow/editwindow.h"
#include "editor/explorer/explorer.h"
#include "flow/layout.h"
#include "editor/lettersort_copy.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "support/captions.h"
#include "support/passes.h"
#include "widgets/notepad.h"
#include "widgets/widgettypes.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include "support/human.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, so two reads can be compared for equality. A file that
// cannot be opened reads as an empty string.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "i = 0;" becomes "i = zz;" (an undeclared name) in the instance file.
void breakFirstStatement(const fs::path &txm)
{
    std::string text = readFile(txm);
    // The count in front must agree with the hex bytes listed after it: five here, six in the
    // replacement, as the name put in is one character longer than the digit.
    const std::string from = "bytes = 5\n\t\t\t\t20 3d 20 30 3b ";
    size_t at = text.find(from);
    // A failed check returns here with the file untouched; replace with npos as its position would
    // throw.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "bytes = 6\n\t\t\t\t20 3d 20 7a 7a 3b ");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // editor starts.
    std::ofstream(txm, std::ios::binary) << text;
}

// An editor run inside the test's own thread: the loop moves on only while passUntil or passFor is
// running. app keeps a pointer to hooks, so the object must stay where it is between start and
// stop.
struct Editor {
    AppHooks hooks{};
    AppState app;
    bool passUntil(const std::function<bool()> &done, int ms) { return ::passUntil(&app, done, ms); }
    // The condition never holds, so the loop runs for the full time.
    void passFor(int ms)
    {
        passUntil([] { return false; }, ms);
    }
    // kestravox started on the copy's lettersort.flx, the copy's folder as
    // its program directory.
    void start(const fs::path &dir)
    {
        setLinkerTrace(0);
        // argv points into these two strings, which live until start returns; data() gives the
        // writable char pointers that argv needs.
        std::string exe = (dir / "kestravox").string(), program = (dir / "lettersort.flx").string();
        char *argv[] = {exe.data(), program.data()};
        // A copy, so that the changed entries do not reach the table editorHooks points at. It is
        // filled before appStartup gets to see it.
        hooks = *editorHooks();
        hooks.programDirectoryOf = argvFolder;
        app.hooks = &hooks;
        appStartup(&app, 2, argv);
    }
    void stop()
    {
        // The loop gets 50 ms to act on the quit request before the shutdown.
        app.quitRequest = 100;
        passFor(50);
        appShutdown(&app);
    }
};

// Turns a place in the manager's window into screen coordinates, as the X test events need them;
// fractions are cut off. The geometry is read after ZorGetWindowInfo, whose info array is not
// used.
void screenOf(WidgetManager *wm, double x, double y, int *sx, int *sy)
{
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    *sx = win->geometry.client_screen_x + static_cast<int>(x);
    *sy = win->geometry.client_screen_y + static_cast<int>(y);
}

} // namespace

TEST(BuildMessages, CompilerErrorOnItsSymbolAndDoubleClickMarksIt)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("buildmessages");
    breakFirstStatement(dir / "lettersort.txm");
    // Read after the statement was broken, so the later comparison is with the broken copy.
    std::string flx = readFile(dir / "lettersort.flx"), txm = readFile(dir / "lettersort.txm");
    Editor run;
    run.start(dir);
    Display *dpy = ZorGetDisplay();
    ASSERT_NE(dpy, nullptr);
    // The pauses between events go through the editor's loop; a plain sleep would leave the events
    // unhandled until it ended.
    human::Pass pass = [&](int ms) { run.passFor(ms); };

    ExplorerState *ex = nullptr;
    ASSERT_TRUE(run.passUntil(
        [&] {
            ex = explorerState(&run.app);
            return ex && ex->wm->window->window->mapped && ex->runButton;
        },
        10000));
    ASSERT_EQ(run.app.programList->documents.size(), 1u);
    ProgramDocument *doc = run.app.programList->documents[0];
    Flow *main = doc->entries[0];

    int x = 0, y = 0;
    const WidgetHead &b = ex->runButton->head;
    screenOf(ex->wm, b.x + b.w / 2, b.y + b.h / 2, &x, &y);
    human::moveTo(dpy, pass, x, y);
    human::click(dpy, pass);
    // The compiler runs while the loop goes on; its messages come in a window.
    ASSERT_TRUE(run.passUntil([] { return buildMessageList() && buildMessageList()->row_count > 0; }, 30000));
    ListBox *list = buildMessageList();
    // Copies of the cells, in the order routine, symbol, text. The symbol cell begins with 2, the
    // index of the same record in main's table that is looked at below.
    std::string routine = list->rows[0].cells[0], symbol = list->rows[0].cells[1], text = list->rows[0].cells[2];
    EXPECT_EQ(routine, "main");
    // rfind with position 0 tries the start of the string only, so a result of 0 means "begins
    // with".
    EXPECT_EQ(symbol.rfind("2 \"i = zz;\"", 0), 0u) << symbol;
    EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
    EXPECT_NE(text.find("zz"), std::string::npos) << text;
    EXPECT_EQ(findEditWindow(&run.app, main), nullptr) << "no edit window before the double click";
    // The mark must be off beforehand, or finding it set later would prove nothing about the
    // double click.
    EXPECT_EQ(main->table->records[2].status & kStatusJump, 0u);

    // The program's own files were not written; the text went to the build folder.
    EXPECT_EQ(readFile(dir / "lettersort.flx"), flx);
    EXPECT_EQ(readFile(dir / "lettersort.txm"), txm);
    EXPECT_FALSE(fs::exists(dir / "lettersort.c"));
    EXPECT_TRUE(fs::exists(dir / "lettersort_build" / "lettersort.c"));

    WidgetManager *wm = list->head.manager;
    ASSERT_NE(wm, nullptr);
    // One and a half row heights down is the middle of the second band of the list. With a height
    // of 20, say, the place is 2 + 30 = 32 below the list's top.
    screenOf(wm, list->head.x + 40, list->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
    human::moveTo(dpy, pass, x, y);
    human::doubleClick(dpy, pass);
    ASSERT_TRUE(run.passUntil([&] { return findEditWindow(&run.app, main) != nullptr; }, 5000))
        << "the double click opened no edit window";
    EXPECT_NE(main->table->records[2].status & kStatusJump, 0u) << "the symbol is marked";

    // Put right, F5 in the edit window builds again: no messages now, the
    // executable is there (and the program runs in a console window).
    main->table->records[2].comment2 = "i = 0;";
    FlowWindow *win = findEditWindow(&run.app, main);
    ASSERT_TRUE(run.passUntil([&] { return win->os->mapped && win->width > 0; }, 5000));
    ZorRaiseWindow(win->os);
    ZorFocusWindow(win->os);
    human::moveTo(dpy, pass, win->os->geometry.client_screen_x + 60, win->os->geometry.client_screen_y + 60);
    run.passUntil([&] { return win->os->has_focus != 0; }, 2000);
    // The statement was put right in memory and not saved here, so a good build shows that the
    // text comes from the open document, not from the .txm file.
    human::key(dpy, pass, XK_F5);
    // Both halves are needed: until the key is handled no build is running but the old list is
    // still up, and a list that goes away during a build says nothing about its result.
    ASSERT_TRUE(run.passUntil([] { return !buildRunning() && !buildMessageList(); }, 30000))
        << "the messages of the failed build are gone after a good one";
    EXPECT_TRUE(fs::exists(dir / "lettersort_build" / "lettersort"));

    run.stop();
}

TEST(SourceView, SelectedSymbolShowsItsLinesAndDoubleClickOnALineMarksItsSymbol)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("sourceview_both_ways");
    Editor run;
    run.start(dir);
    Display *dpy = ZorGetDisplay();
    ASSERT_NE(dpy, nullptr);
    human::Pass pass = [&](int ms) { run.passFor(ms); };
    ASSERT_TRUE(run.passUntil([&] { return explorerState(&run.app) != nullptr; }, 10000));
    ProgramDocument *doc = run.app.programList->documents[0];
    Flow *main = doc->entries[0];
    FlowWindow *win = openEditWindow(&run.app, main);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(run.passUntil([&] { return win->os->mapped && win->width > 0; }, 5000));
    showSourceView(&run.app);
    NotePad *pad = sourceViewPad(doc);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(run.passUntil([&] { return pad->head.manager->window->window->mapped != 0; }, 5000));
    EditWindow *ew = editWindowOf(win);
    const FlowView &v = ew->edit.view;
    // A reference into the table's records, good only while no record is added or removed; the
    // test just selects and marks.
    SymbolRecord &chosen = main->table->records[2];
    ASSERT_EQ(chosen.comment2.rfind("i = 0;", 0), 0u);

    // A right press held on the symbol selects it (and opens its menu,
    // which Escape closes): its line is selected in the source view.
    ZorRaiseWindow(win->os);
    ZorFocusWindow(win->os);
    run.passFor(200);
    double s = v.scale > 0 ? v.scale : 1.0;
    // Centre of the symbol's column, 72 to the left, less the scroll, then scaled. With a column
    // 200 wide, x = 0, no scroll and scale 1 that is 100 - 72 = 28 from the window's left edge.
    int sx = win->os->geometry.client_screen_x +
             static_cast<int>((chosen.x * v.columnWidth + v.columnWidth / 2.0 - 72 - v.hpos) * s);
    int sy = win->os->geometry.client_screen_y + static_cast<int>((chosen.y * kRowHeight + kRowHeight / 2.0 - v.vpos) * s);
    human::moveTo(dpy, pass, sx, sy);
    human::button(dpy, 3, true);
    // The result is kept and checked after the release, since a check that stopped the test here
    // would leave the button down on the X server.
    bool selected = run.passUntil([&] { return (chosen.status & kStatusSelected) != 0; }, 3000);
    human::button(dpy, 3, false);
    run.passFor(human::kDoubleGapMs);
    ASSERT_TRUE(selected) << "the held right press selected nothing";
    human::key(dpy, pass, XK_Escape);
    NotePadPos from, to;
    ASSERT_TRUE(NotePadSelection(pad, &from, &to));
    EXPECT_EQ(from.line, chosen.lineStart - 1);
    EXPECT_EQ(to.line, std::max(chosen.lineStart, chosen.lineEnd) - 1);
    EXPECT_EQ(std::string(NotePadLine(pad, from.line)), "\ti = 0;");
    EXPECT_EQ(pad->top, from.line) << "scrolled to the line";

    // A double click on a later line marks the symbol that wrote it.
    int target = -1;
    // Takes the first later symbol in use whose line comes after the chosen one and fewer than ten
    // lines below the pad's top, so that it can be clicked without scrolling.
    for (size_t i = 3; i < main->table->records.size() && target < 0; i++) {
        const SymbolRecord &r = main->table->records[i];
        if (!(r.status & kStatusFree) && r.type == kSymCalc && r.lineStart > chosen.lineStart &&
            r.lineStart - 1 - pad->top < 10)
            target = static_cast<int>(i);
    }
    ASSERT_GE(target, 0);
    SymbolRecord &wrote = main->table->records[static_cast<size_t>(target)];
    EXPECT_EQ(wrote.status & kStatusJump, 0u);
    WidgetManager *viewWm = pad->head.manager;
    int lx = 0, ly = 0;
    // Lines above the target, then half a line to hit its middle: with top 6 and lineStart 9 two
    // full lines are skipped.
    screenOf(viewWm, pad->head.x + 40,
             pad->head.y + 2 + (wrote.lineStart - 1 - pad->top) * NOTEPAD_LINE_HEIGHT + NOTEPAD_LINE_HEIGHT / 2, &lx, &ly);
    ZorRaiseWindow(viewWm->window->window);
    ZorFocusWindow(viewWm->window->window);
    run.passFor(200);
    human::moveTo(dpy, pass, lx, ly);
    human::doubleClick(dpy, pass);
    EXPECT_TRUE(run.passUntil([&] { return (wrote.status & kStatusJump) != 0; }, 3000))
        << "line " << wrote.lineStart << " of symbol " << target;

    run.stop();
}

// ---------------------------------------------------------------- 実行設定

namespace {

// Steps run from the loop's polls (the dialogs wait in loops of their own):
// each waits for its condition and a pause, then sends its X events; a
// press is held by the step that follows it.
struct Step {
    // Asked again on each poll once the pause is over, until it holds; act then runs once.
    std::function<bool()> ready;
    std::function<void()> act;
    // Least time since the step before it, not an exact delay.
    int afterMs = 120;
};
// The script is kept in globals because the poll hook is a plain function pointer that is handed
// only the AppState.
std::vector<Step> gSteps;
size_t gAt = 0;
uint64_t gSince = 0;
bool gStuck = false;
// Must be set before scriptPoll is installed, which calls it without a check.
void (*gRealPoll)(AppState *) = nullptr;

captions::Watch gCuts; // captions cut in the dialog or any window beside it

// Runs the real poll first, then at most one step, so the editor can handle a step's events before
// the next is sent.
void scriptPoll(AppState *app)
{
    gRealPoll(app);
    gCuts.look(app->interfaceManager);
    if (gAt >= gSteps.size()) return;
    uint64_t now = ZorGetTimeMs();
    // A step that is not ready within 15 seconds ends the run; with gAt at the end no further step
    // is sent while the editor quits.
    if (now - gSince > 15000) {
        gStuck = true;
        gAt = gSteps.size();
        app->quitRequest = 100;
        return;
    }
    Step &s = gSteps[gAt];
    if (now - gSince < static_cast<uint64_t>(s.afterMs) || !s.ready()) return;
    // Moved on before act runs, so a poll reached from within act would find the next step and not
    // repeat this one.
    gAt++;
    gSince = now;
    s.act();
}

// Sends the motion without a pause of its own, being called from inside a poll; the waiting is
// left to the steps. Screen -1 is the one the pointer is on.
void pointAt(WidgetManager *wm, double x, double y)
{
    int sx = 0, sy = 0;
    screenOf(wm, x, y, &sx, &sy);
    XTestFakeMotionEvent(ZorGetDisplay(), -1, sx, sy, CurrentTime);
    XSync(ZorGetDisplay(), False);
}

void press(bool down)
{
    XTestFakeButtonEvent(ZorGetDisplay(), 1, down ? True : False, CurrentTime);
    XSync(ZorGetDisplay(), False);
}

// No modifier is sent, so it suits keys whose symbol needs no Shift.
void keyTap(KeySym sym, bool down)
{
    XTestFakeKeyEvent(ZorGetDisplay(), XKeysymToKeycode(ZorGetDisplay(), sym), down ? True : False, CurrentTime);
    XSync(ZorGetDisplay(), False);
}

// Pointer to the place, a pause, a press held 150 ms.
void addClick(const std::function<bool()> &ready, const std::function<void()> &aim)
{
    // Three steps: aim once ready, press after at least 80 ms, release after the hold time. Only
    // the first waits for a condition.
    gSteps.push_back({ready, aim});
    gSteps.push_back({[] { return true; }, [] { press(true); }, 80});
    gSteps.push_back({[] { return true; }, [] { press(false); }, human::kClickHoldMs});
}

void addKey(KeySym sym)
{
    gSteps.push_back({[] { return true; }, [sym] { keyTap(sym, true); }, human::kKeyGapMs});
    gSteps.push_back({[] { return true; }, [sym] { keyTap(sym, false); }, human::kKeyHoldMs});
}

} // namespace

TEST(BuildSettingsDialog, FileMenuOpensItAndOkWritesTheCommandsBesideTheSettings)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("buildsettings_dialog");
    Editor run;
    gSteps.clear();
    gAt = 0;
    gStuck = false;
    AppState *app = &run.app;
    auto explorer = [app] { return explorerState(app); };
    // openMenu is cast according to openKind, so the kind is checked first: with kOpenMenu the
    // same pointer is taken as a PopupMenu.
    auto dialog = [explorer]() -> WidgetManager * {
        ExplorerState *ex = explorer();
        return ex && ex->openKind == kOpenAsk ? static_cast<WidgetManager *>(ex->openMenu) : nullptr;
    };
    // The k-th text box in entry order, from 0; n goes up only at text boxes, so other widgets
    // between them do not count. Null while the dialog is not open.
    auto textBox = [dialog](int k) -> TextBox * {
        WidgetManager *wm = dialog();
        for (int i = 0, n = 0; wm && i < wm->count; i++)
            if (wm->entries[i].type == WIDGET_TEXTBOX && n++ == k) return static_cast<TextBox *>(wm->entries[i].object);
        return nullptr;
    };
    // The steps below hold references to locals of this test, so they must not run after it
    // returns.
    bool modalSeen = false;
    addClick([explorer] { ExplorerState *ex = explorer(); return ex && ex->wm->window->window->mapped; },
             [explorer] {
                 const WidgetHead &b = explorer()->fileButton->head;
                 pointAt(explorer()->wm, b.x + b.w / 2, b.y + b.h / 2);
             });
    addClick([explorer] { ExplorerState *ex = explorer(); return ex && ex->openKind == kOpenMenu; },
             [explorer] {
                 auto *menu = static_cast<PopupMenu *>(explorer()->openMenu);
                 // Rows count from 0, so 9 is the tenth: with a row height of 20 the place is 1 +
                 // 180 + 10 = 191 down.
                 pointAt(menu->wm, 24, 1 + 9 * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2); // " 実行設定"
             });
    // The run command box: the end of its text, then " -v" typed.
    addClick([&] { return textBox(2) && dialog()->window->window->mapped; },
             [&] {
                 modalSeen = modalWaiting(app);
                 const WidgetHead &h = textBox(2)->head;
                 pointAt(dialog(), h.x + h.w - 8, h.y + h.h / 2);
             });
    // End puts the caret behind the text wherever the click landed, so what is typed is appended.
    addKey(XK_End);
    addKey(XK_space);
    addKey(XK_minus);
    addKey(XK_v);
    addClick([] { return true; },
             [&] {
                 WidgetManager *wm = dialog();
                 for (int i = 0; wm && i < wm->count; i++)
                     if (wm->entries[i].type == WIDGET_BUTTON) {
                         auto *b = static_cast<ButtonWidget *>(wm->entries[i].object);
                         if (b->text && std::string(b->text) == "ok") pointAt(wm, b->head.x + 20, b->head.y + 10);
                     }
             });
    // Quits only when the dialog has closed, so the click on ok has been handled by then.
    gSteps.push_back({[explorer] { ExplorerState *ex = explorer(); return ex && ex->openKind == kOpenNone; },
                      [app] { app->quitRequest = 100; }});

    run.start(dir);
    // The hook can still be changed after startup, as app points at this very table. gSince is set
    // last, so the time startup took does not count against the first step.
    gRealPoll = run.hooks.poll;
    run.hooks.poll = scriptPoll;
    gSince = ZorGetTimeMs();
    while (!appLoopPass(&run.app)) {
    }
    // The loop has already ended on the quit request, so the shutdown is called directly, without
    // stop's extra passes.
    appShutdown(&run.app);

    EXPECT_FALSE(gStuck) << "stopped at step " << gAt;
    EXPECT_EQ(gCuts.found, std::vector<std::string>()) << "captions cut";
    EXPECT_TRUE(modalSeen) << "the dialog holds the other windows while it waits";
    std::string text = readFile(dir / "kestrabuild.cfg");
    // The compile command was not touched in the dialog and must still be written in full; the run
    // command must carry the typed " -v".
    EXPECT_NE(text.find("c.compile = gcc -finput-charset=CP932 -fexec-charset=UTF-8 -Wall -o {exe} {source}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("c.run = {exe} -v\n"), std::string::npos) << text;
}

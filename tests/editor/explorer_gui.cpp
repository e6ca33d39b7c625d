// The real spine with the editor's table and lettersort on the command
// line, driven by real X events (XTest): the explorer lists the program's
// routines, a double click opens the main routine's edit window, and the
// file menu's " 終了" ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "flow/layout.h"
#include "editor/dialogs/propertydialog.h"
#include "editor/editor.h"
#include "editor/editwindow/editwindow.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorercommands.h"
#include "generator/generator.h"
#include "linker/linker.h"
#include "widgets/cell.h"
#include "widgets/filedialog.h"
#include "widgets/look.h"
#include "widgets/notepad.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "editor/lettersort_copy.h"
#include "support/captions.h"
#include "support/closebox.h"
#include "support/screenshot.h"
#include "flowdraw/chart.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

// The stages watchingPoll goes through, in the order they run. A timed-out run reports the stage
// as its number, so "stopped at step 1" means that main's edit window was being waited for.
enum Step { kWaitExplorer, kWaitEditWindow, kWaitMenu, kWaitQuit };

// What the first test learns while appRun is running. The poll fills it with copies of texts, rows
// and flags, and the test compares them after appRun has returned, so no check has to reach into a
// widget or window of the finished run.
struct Seen {
    Step step = kWaitExplorer;
    // Both are ZorGetTimeMs values. The limit for the whole run counts from started; the waits
    // inside a stage count from stepAt, which next() renews at each change of stage.
    uint64_t started = 0, stepAt = 0;
    bool timedOut = false, warned = false;
    std::string title;
    std::vector<std::string> tree, mainRows, funcRows;
    std::string mainCaption, funcCaption;
    bool editWindowOpened = false;
    std::string editTitle;
    bool centred = false, treeWhole = false;
};
Seen seen;
// The poll hook that watchingPoll or scriptPoll stands in for. Both call it first and without a
// null check, so it has to be set before appRun starts.
void (*realPoll)(AppState *) = nullptr;

// Sends the pointer to a screen point and presses button 1 there. Presses and releases follow one
// another without a pause, so times = 2 arrives as a double click. The -1 stands for the screen
// the pointer is on.
void clickAt(int x, int y, int times = 1)
{
    Display *dpy = ZorGetDisplay();
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    for (int k = 0; k < times; k++) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    // This hands the events to the X server and does not wait for their effect. The program
    // handles them in a later pass of its loop, which is why callers look for the result in a
    // later stage or step.
    XFlush(dpy);
}

// Screen point of a content point of a widget manager's window.
void screenOf(WidgetManager *wm, double x, double y, int *sx, int *sy)
{
    // The position is read from win->geometry after this call; the array is there because the call
    // needs somewhere to write, and its contents are not used. Fractions of x and y are cut off
    // below, so 10.5 becomes 10.
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    *sx = win->geometry.client_screen_x + static_cast<int>(x);
    *sy = win->geometry.client_screen_y + static_cast<int>(y);
}

// Adds up the selected fields instead of testing them, so the result is a count of rows as long as
// a selected row holds 1. The delete step waits for exactly 2.
int selectedCount(const ListBox *lb)
{
    int n = 0;
    for (int i = 0; i < lb->row_count; i++) n += lb->rows[i].selected;
    return n;
}

// The texts of the first column from top to bottom. A row without a text gives an empty string and
// is not skipped, so an index in the result is also the row's index in the list.
std::vector<std::string> column0(const ListBox *lb)
{
    std::vector<std::string> out;
    for (int i = 0; i < lb->row_count; i++) out.push_back(lb->rows[i].cells[0] ? lb->rows[i].cells[0] : "");
    return out;
}

// Main is found by its place, as the first entry of the first program, not by its name. The result
// is null without a program list, without a program, or when the first program has no entries. A
// program opened later is added behind the first and does not change the answer.
Flow *mainFlow(AppState *app)
{
    if (!app->programList || app->programList->documents.empty()) return nullptr;
    ProgramDocument *doc = app->programList->documents.front();
    return doc->entries.empty() ? nullptr : doc->entries.front();
}

// The explorer's client area as the user sees it, kept for the golden image.
ZorDrawset *gExplorerShot = nullptr;

// Copies the top left w by h pixels of the canvas, which must be at least that large. The copy
// goes pixel by pixel through both strides, because the two drawsets may have rows of different
// length. An earlier shot is freed first; the test frees the last one after comparing it.
void takeShot(const ZorDrawset *canvas, int w, int h)
{
    ZorFreeDrawset(gExplorerShot);
    gExplorerShot = ZorAllocDrawset(nullptr, 0, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) gExplorerShot->pixels[y * gExplorerShot->stride + x] = canvas->pixels[y * canvas->stride + x];
}

// Changes the stage and restarts its clock together. Setting seen.step alone would leave the old
// stepAt, and the new stage's wait would count as partly or wholly over.
void next(Step s)
{
    seen.step = s;
    seen.stepAt = ZorGetTimeMs();
}

// Runs in place of the poll hook and moves the first test forward by one stage at a time. It has
// to be a state machine: a click sent here is handled after this function has returned, so its
// result can be seen in a later call at the earliest. The real poll runs first, so the stage sees
// the state after it.
void watchingPoll(AppState *app)
{
    realPoll(app);
    uint64_t now = ZorGetTimeMs();
    ExplorerState *ex = explorerState(app);
    // Ends a run that hangs. After 30 seconds the quit request lets appRun return, and the test
    // fails on timedOut, with the stage in the message, instead of waiting for ever.
    if (now - seen.started > 30000) {
        seen.timedOut = true;
        app->quitRequest = 100;
        return;
    }
    if (ex && ex->openKind == kOpenAsk) {
        // An unexpected question (the Warning of an unsaved program).
        seen.warned = true;
        app->quitRequest = 100;
        return;
    }
    switch (seen.step) {
    case kWaitExplorer:
        // The order of the tests matters, as each pointer is checked before it is followed. A
        // width above zero and a first present mean that the explorer is laid out and drawn; the
        // 300 ms give it time to settle before its picture is taken.
        if (ex && ex->window && ex->window->width > 0 && ex->window->os->present_count > 0 && now - seen.stepAt > 300) {
            seen.title = ex->window->os->title ? ex->window->os->title : "";
            seen.tree = column0(ex->tree);
            seen.mainRows = column0(ex->lists[kMainList]);
            seen.funcRows = column0(ex->lists[kFuncList]);
            seen.mainCaption = ex->tabs->captions[0];
            seen.funcCaption = ex->tabs->captions[1];
            // The picture is taken before the double click below, so it shows the explorer without
            // the selection and the edit window that the click brings.
            takeShot(ex->wm->window->canvas, ex->window->width, ex->window->height);
            ZorWindow *os = ex->window->os;
            // Whole-number halves on both sides, as the position is in whole pixels: on a screen
            // 1280 wide, a window 761 wide has to stand at (1280 - 761) / 2 = 259.
            seen.centred = os->x == (os->screen_width - ex->window->width) / 2 &&
                           os->y == (os->screen_height - ex->window->height) / 2;
            // The tree's widest row has to fit into the width of its first column, otherwise a
            // name would be shown cut.
            seen.treeWhole = ListBoxWidestRow(ex->tree) <= ex->tree->widths[0];
            ListBox *lb = ex->lists[kMainList];
            int x = 0, y = 0;
            // A routine list has a heading one row high above its rows. One and a half row heights
            // below the top is therefore the middle of row 0, the main routine.
            screenOf(ex->wm, lb->head.x + 24, lb->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
            clickAt(x, y, 2);
            next(kWaitEditWindow);
        }
        break;
    case kWaitEditWindow:
        if (Flow *f = mainFlow(app)) {
            // The window has to exist in the first program's main flow and 300 ms must have passed
            // since the double click before its title is copied.
            if (FlowWindow *w = findEditWindow(app, f); w && w->os && now - seen.stepAt > 300) {
                seen.editWindowOpened = true;
                seen.editTitle = w->os->title ? w->os->title : "";
                next(kWaitMenu);
            }
        }
        // If no edit window came within 8 seconds, the test still goes on to the menu. The run
        // then ends in the normal way and fails on editWindowOpened, long before the 30-second
        // limit would hide the cause.
        if (seen.step == kWaitEditWindow && now - seen.stepAt > 8000) next(kWaitMenu); // go on to quit
        // True only in the pass in which one of the two lines above changed the stage, since later
        // passes enter the switch at kWaitMenu. The file button is therefore pressed once; a
        // second press could close the menu again.
        if (seen.step == kWaitMenu && ex) {
            // The edit window may lie over the file button.
            ZorRaiseWindow(ex->window->os);
            // Waits until the server has handled the requests sent so far, the raise among them,
            // before the click goes out. Otherwise the press could land on a window still lying
            // above.
            XSync(ZorGetDisplay(), False);
            int x = 0, y = 0;
            screenOf(ex->wm, ex->fileButton->head.x + 16, ex->fileButton->head.y + 8, &x, &y);
            clickAt(x, y);
        }
        break;
    case kWaitMenu:
        // Inside the menu's own loop: choose its eleventh row, " 終了".
        if (ex && ex->openKind == kOpenMenu && now - seen.stepAt > 200) {
            // openMenu carries no type of its own; openKind tells what it points to. The cast to
            // PopupMenu holds because kOpenMenu was checked just before.
            auto *menu = static_cast<PopupMenu *>(ex->openMenu);
            int x = 0, y = 0;
            screenOf(menu->wm, 24, 1 + 10 * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2, &x, &y);
            clickAt(x, y);
            next(kWaitQuit);
        }
        break;
    // Nothing is left to do: the chosen menu row has to end the run by itself. If it does not, the
    // 30-second limit above does.
    case kWaitQuit:
        break;
    }
}

} // namespace

// Runs the whole program once with watchingPoll in its loop and checks afterwards what the poll
// saw. A normal end comes from the program's own menu; the quit request is used just for a timeout
// or an unexpected question, and both of these fail the test.
TEST(Explorer, ListsLettersortOpensItsMainRoutineAndQuitsFromTheFileMenu)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer");
    std::string exe = (dir / "kestravox").string();
    std::string program = (dir / "lettersort.flx").string();
    std::string other = (dir / "notes.txt").string(); // no ".flx": not opened
    // The pointers lead into the three strings above, so those have to stay alive and unchanged
    // until appRun has returned.
    char *argv[] = {exe.data(), program.data(), other.data()};

    // The pointer away from where the explorer opens: no hover in its picture.
    if (Display *d = XOpenDisplay(nullptr)) {
        // A connection of its own, since the program has not started and has opened none yet.
        // Closing it also sends the waiting motion to the server. If no connection can be made the
        // pointer stays where it is, and the test goes on.
        XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
        XCloseDisplay(d);
    }
    // A copy of the hook table, so that the two changes below last for this test and do not reach
    // the table that the other tests copy.
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    // The old hook has to be saved before it is replaced. In the other order realPoll would be
    // watchingPoll itself, and its first call would call itself without end.
    realPoll = hooks.poll;
    hooks.poll = watchingPoll;
    seen = Seen();
    seen.started = seen.stepAt = ZorGetTimeMs();
    EXPECT_EQ(appRun(3, argv, &hooks), 0);

    EXPECT_FALSE(seen.timedOut) << "stopped at step " << seen.step;
    EXPECT_FALSE(seen.warned) << "lettersort was not changed, nothing to ask";
    EXPECT_EQ(seen.title, "Kestra Vox Explorer");
    // The first row is the fixed heading, the last the clipboard, with the open programs between
    // them. notes.txt was on the command line too, and its absence here shows that it was passed
    // over.
    EXPECT_EQ(seen.tree, (std::vector<std::string>{"編集中ﾌｧｲﾙ", "lettersort.flx", "[ｸﾘｯﾌﾟﾎﾞｰﾄﾞ]"}));
    EXPECT_EQ(seen.mainRows, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(seen.editWindowOpened) << "the double click opened no edit window";
    EXPECT_EQ(seen.editTitle, "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ <lettersort/main>  ORBIS WORKSHOPS");
    EXPECT_FALSE(seen.mainCaption.empty());
    EXPECT_TRUE(fs::exists(dir / "kestra.cfg")) << "settings written at shutdown";
    // Opened centred at its opening size, every name of the tree whole.
    EXPECT_TRUE(seen.centred);
    EXPECT_TRUE(seen.treeWhole);
    // Stops the test here when the explorer was never seen, so that no null picture goes on to the
    // comparison.
    ASSERT_NE(gExplorerShot, nullptr);
    expectImage(gExplorerShot, "explorer");
    ZorFreeDrawset(gExplorerShot);
    gExplorerShot = nullptr;
}

// ---------------------------------------------------------------- the routine lists

namespace {

// A script of steps run from the loop's polls (nested dialog loops
// included): each step waits for its condition, then acts.
struct ScriptStep {
    // The name is for the report of a stuck step. ready is asked again in pass after pass until it
    // says yes, and it may get a null ExplorerState, so it checks ex before using it where that
    // can happen. It may also prepare something, as long as doing so twice does no harm. act then
    // runs once.
    const char *name;
    std::function<bool(AppState *, ExplorerState *)> ready;
    std::function<void(AppState *, ExplorerState *)> act;
};
// The state shared by scriptPoll and the test that wrote the steps. at is the index of the step
// that waits now, and since is the time its waiting began. A test starts with script = Script(),
// because runScript renews just the time and would leave the old index and messages.
struct Script {
    std::vector<ScriptStep> steps;
    size_t at = 0;
    uint64_t since = 0;
    std::string stuck; // the step that timed out
    std::vector<std::string> messages; // texts of the message boxes seen
    std::vector<std::string> questions;
};
// A global, because the poll hook is a plain function pointer and cannot carry a reference to a
// test's own variables.
Script script;

// Captions cut in any window the scripts open.
captions::Watch gCaptions;

// Runs at most one step in a pass. It is entered again from inside itself when an act opens a
// dialog that waits: the dialog's loop polls too, and those inner calls run the steps that answer
// the dialog. The index and the time must therefore be right before an act starts.
void scriptPoll(AppState *app)
{
    realPoll(app);
    gCaptions.look(app->interfaceManager);
    uint64_t now = ZorGetTimeMs();
    ExplorerState *ex = explorerState(app);
    // With the last step done the poll just watches captions. The run then ends by a quit request
    // made in a step or by the program's own exit.
    if (script.at >= script.steps.size()) return;
    // Ten seconds for one step, not for the script. The name of the step and the kind of dialog
    // open at that moment go into stuck, which tests compare with an empty string.
    if (now - script.since > 10000) {
        script.stuck = script.steps[script.at].name;
        if (ex) script.stuck += " (open kind " + std::to_string(ex->openKind) + ")";
        // Puts the index behind the last step, so that no further step acts in the passes that
        // still run while the program shuts down, including those of an outer dialog loop.
        script.at = script.steps.size();
        app->quitRequest = 100;
        return;
    }
    // The reference stays good through nested passes, since they change the index and not the
    // vector; an act must not add or remove steps. The wait below is the shortest gap between two
    // steps: with a double-click time of 400 ms, a step runs 500 ms after the last one at the
    // earliest.
    ScriptStep &s = script.steps[script.at];
    // Two presses closer than the double-click time make a double click,
    // wherever they are in the window: steps keep apart.
    if (now - script.since < static_cast<uint64_t>(ZorGetDoubleClickTime()) + 100 || !s.ready(app, ex)) return;
    // The script moves on first: an act may wait in a dialog, whose loop
    // passes run the next steps.
    size_t next = ++script.at;
    // Set before the act, so that steps run inside it are timed from here. After the act the time
    // is renewed if the index still equals next. If it does not, nested passes have already run
    // later steps and set their own time, which must stay.
    script.since = now;
    s.act(app, ex);
    // A long act does not count against the next step's time.
    if (script.at == next) script.since = ZorGetTimeMs();
}

// Runs kestravox on the copy of lettersort in dir with the script's steps.
int runScript(const fs::path &dir)
{
    std::string exe = (dir / "kestravox").string();
    std::string program = (dir / "lettersort.flx").string();
    char *argv[] = {exe.data(), program.data()};
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    // Saved before the next line replaces it, as scriptPoll calls it in each pass.
    realPoll = hooks.poll;
    hooks.poll = scriptPoll;
    // The first step's ten seconds start here, so the program's start counts against them.
    script.since = ZorGetTimeMs();
    gCaptions = captions::Watch();
    int rc = appRun(2, argv, &hooks);
    // Checked after the run, so that each scripted test also fails when a caption was cut in a
    // window it opened, with no check of its own.
    EXPECT_EQ(gCaptions.found, std::vector<std::string>()) << "captions cut";
    return rc;
}

// Gives the first widget of the type that match accepts, in the manager's order, or null. The
// object is cast without a check, so T has to be the struct that belongs to type. match is asked
// just for entries of that type and can rely on it.
template <typename T> T *findWidget(WidgetManager *wm, int type, const std::function<bool(T *)> &match)
{
    for (int i = 0; i < wm->count; i++)
        if (wm->entries[i].type == type && match(static_cast<T *>(wm->entries[i].object)))
            return static_cast<T *>(wm->entries[i].object);
    return nullptr;
}

// The text has to be equal byte for byte: "ｷｬﾝｾﾙ" in half-width letters is not found by its
// full-width form. Without such a button the result is null, so a caller that presses it at once
// must know that the dialog has one.
ButtonWidget *buttonNamed(WidgetManager *wm, const char *text)
{
    return findWidget<ButtonWidget>(wm, WIDGET_BUTTON,
                                    [&](ButtonWidget *b) { return b->text && std::string(b->text) == text; });
}

// The texts of the labels in the manager's order, each with a line break after it, the last one
// too. A label without a text gives an empty line. Tests that compare the whole string need that
// closing line break.
std::string labelsOf(WidgetManager *wm)
{
    std::string all;
    for (int i = 0; i < wm->count; i++)
        if (wm->entries[i].type == WIDGET_LABEL) {
            auto *l = static_cast<LabelWidget *>(wm->entries[i].object);
            all += std::string(l->text ? l->text : "") + "\n";
        }
    return all;
}

// Presses the middle of the widget as a user would, by its place on the screen. The widget's
// window must not be covered there, which is why some steps raise the window first.
void clickWidget(WidgetManager *wm, const WidgetHead *head)
{
    int x = 0, y = 0;
    screenOf(wm, head->x + head->w / 2, head->y + head->h / 2, &x, &y);
    clickAt(x, y);
}

// Row 0 is 1.5 row heights below the list's top and row 1 is 2.5, because of the heading row. The
// point is worked out for an unscrolled list, and the list's tab has to be the one in front.
void clickRow(ExplorerState *ex, int kind, int row)
{
    ListBox *lb = ex->lists[kind];
    int x = 0, y = 0;
    screenOf(ex->wm, lb->head.x + 24, lb->head.y + 2 + (row + 1.5) * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
    clickAt(x, y);
}

// The key goes to the window that has the focus, wherever the pointer is. No modifier is held, so
// this fits keys such as Return that need none.
void pressKey(KeySym key)
{
    Display *dpy = ZorGetDisplay();
    KeyCode kc = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
    XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
    XFlush(dpy);
}

// True while a question window is open. A null explorer state counts as no question, so steps can
// use this as their whole condition.
bool asking(ExplorerState *ex) { return ex && ex->openKind == kOpenAsk; }
bool messaging(ExplorerState *ex) { return ex && ex->openKind == kOpenMessage; }
// Valid while asking(ex) is true. For a question openMenu points to the window's WidgetManager,
// for a message box, menu or file dialog to another type.
WidgetManager *askWindow(ExplorerState *ex) { return static_cast<WidgetManager *>(ex->openMenu); }

// Notes the message box's text and presses its "ok".
ScriptStep okMessage(const char *name)
{
    // The text is copied before the press, because the box may be gone once it is answered. The
    // messages collect in the order the boxes came up, and tests compare the list as a whole.
    return {name, [](AppState *, ExplorerState *ex) { return messaging(ex); },
            [](AppState *, ExplorerState *ex) {
                auto *d = static_cast<WidgetDialog *>(ex->openMenu);
                script.messages.push_back(d->text && d->text->text ? d->text->text : "");
                clickWidget(d->wm, &d->ok->head);
            }};
}

ScriptStep pressListButton(const char *name, int kind, int button)
{
    // Waits until no menu or dialog is open, then presses the button at its place on the screen.
    // The tab of that list has to be in front by then.
    return {name, [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone; },
            [kind, button](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->buttons[kind][button]->head); }};
}

// Types a name into the new-routine dialog and presses "ok".
ScriptStep answerName(const char *name, const char *text)
{
    // The text is put straight into the dialog's first text box, without key events; the press on
    // "ok" is a real one. The pointer text is kept until the step runs, so it must live that long,
    // as a string literal does.
    return {name, [](AppState *, ExplorerState *ex) { return asking(ex); },
            [text](AppState *, ExplorerState *ex) {
                WidgetManager *wm = askWindow(ex);
                TextBox *box = findWidget<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; });
                TextBoxSetText(box, text);
                clickWidget(wm, &buttonNamed(wm, "ok")->head);
            }};
}

std::vector<std::string> rowNames(ExplorerState *ex, int kind) { return column0(ex->lists[kind]); }

} // namespace

// New routine (a refused name, then a good one), renaming in the list with a
// refused name, deleting two rows after the count question, and saving the
// one open program without a choice list.
TEST(Explorer, RoutineListCommandsWithTheirDialogs)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_lists");
    // The write time of the untouched copy, compared at the end to show that the save reached the
    // disk.
    auto written = fs::last_write_time(dir / "lettersort.flx");

    std::vector<std::string> afterNew, afterRename, deleteQuestion, afterDelete;
    // Both start with the value that fails the test. modifiedAfterSave is cleared in the last
    // step, so a script that stops earlier cannot pass for a saved program.
    bool modifiedBeforeSave = false, modifiedAfterSave = true;
    script = Script();
    script.steps = {
        {"explorer shows lettersort",
         [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0 && ex->lists[kFuncList]; },
         [](AppState *, ExplorerState *ex) { TabPanelSelect(ex->tabs, kFuncList); }},
        pressListButton("new function", kFuncList, kListNew),
        answerName("a refused name", "so rt"),
        okMessage("refusal of the blank"),
        answerName("a good name", "sort1"),
        {"the new routine listed",
         [](AppState *app, ExplorerState *ex) {
             // Waits for the edit window as well as the row. The window comes up with the new
             // routine and could cover the list; the act asks it to close, and the next step waits
             // until it is gone before it clicks.
             return ex && ex->openKind == kOpenNone && ex->lists[kFuncList]->row_count == 1 &&
                    !editWindows(app).empty();
         },
         [&](AppState *app, ExplorerState *ex) {
             afterNew = rowNames(ex, kFuncList);
             // The edit window of the new routine goes: the list is clicked next.
             for (FlowWindow *w : editWindows(app)) w->closeRequest = 1;
         }},
        {"first click on the row", [](AppState *app, ExplorerState *) { return editWindows(app).empty(); },
         [](AppState *, ExplorerState *ex) { clickRow(ex, kFuncList, 0); }},
        {"second click on the selected row, slower than a double click", [](AppState *, ExplorerState *) { return true; },
         [](AppState *, ExplorerState *ex) { clickRow(ex, kFuncList, 0); }},
        {"cell editing began", [](AppState *, ExplorerState *ex) { return ex && ex->editKind == kFuncList; },
         [](AppState *, ExplorerState *ex) {
             // The dot makes this name a refused one. Return ends the editing, the message box
             // follows, and the list must still show "sort1" afterwards.
             TextBoxSetText(ex->editBox, "x.y");
             pressKey(XK_Return);
         }},
        okMessage("refusal of the dot"),
        {"name kept", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone && ex->editKind < 0; },
         [&](AppState *, ExplorerState *ex) {
             afterRename = rowNames(ex, kFuncList);
             // The main list has to be brought to the front before the click, as clickRow presses
             // a place on the screen and would otherwise hit the function list.
             TabPanelSelect(ex->tabs, kMainList);
             clickRow(ex, kMainList, 0);
         }},
        {"paste a copy of main", [](AppState *, ExplorerState *ex) { return ex && ListBoxSelected(ex->lists[0]) == 0; },
         [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->buttons[kMainList][kListCopy]->head); }},
        pressListButton("paste", kMainList, kListPaste),
        {"two rows, both selected",
         [](AppState *, ExplorerState *ex) { return ex && ex->lists[kMainList]->row_count == 2; },
         [](AppState *, ExplorerState *ex) { clickRow(ex, kMainList, 0); }},
        // The second row joins the selection as a Ctrl click makes it (the
        // list's own selection rules are the toolkit's).
        {"second row added", [](AppState *, ExplorerState *ex) { return ex && ListBoxSelected(ex->lists[0]) == 0; },
         [](AppState *, ExplorerState *ex) { ListBoxSelect(ex->lists[kMainList], 1, 1); }},
        {"delete both", [](AppState *, ExplorerState *ex) { return ex && selectedCount(ex->lists[kMainList]) == 2; },
         [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->buttons[kMainList][kListDelete]->head); }},
        {"the count question", [](AppState *, ExplorerState *ex) { return asking(ex); },
         [&](AppState *, ExplorerState *ex) {
             // Labels and title are copied before "削除" is pressed, since the window goes with the
             // answer. The checks below rely on this order: the labels at 0, the title at 1.
             WidgetManager *wm = askWindow(ex);
             deleteQuestion.push_back(labelsOf(wm));
             deleteQuestion.push_back(wm->window->window->title ? wm->window->window->title : "");
             clickWidget(wm, &buttonNamed(wm, "削除")->head);
         }},
        {"deleted", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone; },
         [&](AppState *app, ExplorerState *ex) {
             afterDelete = rowNames(ex, kMainList);
             // Read before the file menu is used. True here and false in the last step, it ties
             // the change of state to the save between them.
             modifiedBeforeSave = hasUnsavedChanges(app->programList->documents.front());
             clickWidget(ex->wm, &ex->fileButton->head);
         }},
        {"file menu", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenMenu; },
         [](AppState *, ExplorerState *ex) {
             auto *menu = static_cast<PopupMenu *>(ex->openMenu);
             int x = 0, y = 0;
             // " 上書き保存" is the fifth row, index 4: one pixel of border, four whole rows, then half
             // a row to reach its middle.
             screenOf(menu->wm, 24, 1 + 4 * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2, &x, &y); // " 上書き保存"
             clickAt(x, y);
         }},
        {"saved without a choice list",
         [](AppState *app, ExplorerState *ex) {
             // A list of programs to choose from would leave a dialog open and openKind different
             // from kOpenNone. The step would then time out and name itself in stuck.
             return ex && ex->openKind == kOpenNone && !hasUnsavedChanges(app->programList->documents.front());
         },
         [&](AppState *app, ExplorerState *) {
             modifiedAfterSave = false;
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);

    EXPECT_EQ(script.stuck, "");
    // The same text twice: once for the blank in "so rt", once for the dot in "x.y".
    EXPECT_EQ(script.messages, (std::vector<std::string>{"名前にスペース[ ]、ドット[.]は使用できません。",
                                                         "名前にスペース[ ]、ドット[.]は使用できません。"}));
    EXPECT_EQ(afterNew, (std::vector<std::string>{"sort1"}));
    EXPECT_EQ(afterRename, (std::vector<std::string>{"sort1"}));
    ASSERT_EQ(deleteQuestion.size(), 2u);
    EXPECT_NE(deleteQuestion[0].find("選択中のフロー(2個)を削除します。"), std::string::npos) << deleteQuestion[0];
    EXPECT_EQ(deleteQuestion[1], "Delete");
    EXPECT_TRUE(afterDelete.empty());
    EXPECT_TRUE(modifiedBeforeSave);
    EXPECT_FALSE(modifiedAfterSave);
    // hasUnsavedChanges going false says that the program thinks it has saved; a new write time
    // shows that the file was written.
    EXPECT_NE(fs::last_write_time(dir / "lettersort.flx"), written);
}

// The search panel: a line number of the generated text leads to the symbol
// that wrote it (its routine's edit window opens, the symbol is marked), a
// number no symbol wrote is refused, and the text view shows the program.
TEST(Explorer, SearchPanelFindsTheSymbolOfALine)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_search");

    // Stays -1 when no symbol of main has a place in the generated text, and the check after the
    // run then fails on it.
    int line = -1;
    std::vector<std::string> comments;
    std::string viewFirstLines;
    int viewLines = 0;
    bool marked = false, windowOpened = false, inView = false;
    float markedY = -1;
    int redInk[2] = {0, 0};
    // Enters a number into column 1 of the panel's table through the table's own editing calls,
    // not by key events. The steps below read the answer for that row from column 2.
    auto typeLine = [](int row, const char *text) {
        CellWidget *g = searchList();
        CellSetCursor(g, row, 1);
        CellBeginEdit(g);
        TextBoxSetText(g->box, text);
        CellEndEdit(g, 1);
    };
    // Presses the first column of the given row, which starts the search for the number beside it.
    // The table has a heading row like the lists, so row 0 is hit at 1.5 cell heights.
    auto clickGo = [](int row) {
        CellWidget *g = searchList();
        // An edit window opened by the last jump may lie over the panel.
        ZorRaiseWindow(g->head.manager->window->window);
        XSync(ZorGetDisplay(), False);
        int x = 0, y = 0;
        screenOf(g->head.manager, g->head.x + 12, g->head.y + 2 + (row + 1.5) * static_cast<int>(CELL_ROW_HEIGHT), &x, &y);
        clickAt(x, y);
    };
    script = Script();
    script.steps = {
        {"explorer shows lettersort", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [&](AppState *app, ExplorerState *ex) {
             // A line that the lowest symbol of main wrote (out of view at
             // first), from a count-only run.
             ProgramDocument *doc = app->programList->documents.front();
             // The count has to run before KEY_LINESTART is read below, since the loop accepts
             // just symbols for which it is above zero.
             generateSource(doc, kGenerateCount);
             float lowest = -1;
             // Passes over free records, records without a detail, the routine's own node and
             // symbols that wrote no line. The comparison is strict, so with rows 1, 3 and 3 the
             // first symbol of row 3 is kept, and line and lowest belong to the same symbol.
             for (const SymbolRecord &r : doc->entries.front()->table->records)
                 if (!(r.status & kStatusFree) && r.detail && r.y > lowest && r.detail != doc->entries.front()->node &&
                     getNumberProperty(r.detail, "KEY_LINESTART") > 0) {
                     line = getNumberProperty(r.detail, "KEY_LINESTART");
                     lowest = r.y;
                 }
             markedY = lowest;
             clickWidget(ex->wm, &ex->searchButton->head);
         }},
        {"panel open", [](AppState *, ExplorerState *) { return searchList() != nullptr; },
         [&](AppState *, ExplorerState *) {
             typeLine(0, std::to_string(line).c_str());
             clickGo(0);
         }},
        {"marked", [](AppState *, ExplorerState *) { return std::string(CellText(searchList(), 0, 2)) != ""; },
         [&](AppState *app, ExplorerState *) {
             comments.push_back(CellText(searchList(), 0, 2));
             Flow *main = app->programList->documents.front()->entries.front();
             windowOpened = findEditWindow(app, main) != nullptr;
             // One marked symbol is enough: the flag gathers kStatusJump over the records and
             // stays true once it is.
             for (const SymbolRecord &r : main->table->records) marked = marked || (r.status & kStatusJump);
         }},
        {"scrolled to it",
         [](AppState *app, ExplorerState *) {
             FlowWindow *w = findEditWindow(app, app->programList->documents.front()->entries.front());
             EditWindow *ew = w ? editWindowOf(w) : nullptr;
             // Without a record still to be shown, with a real height and no layout outstanding,
             // the view has come to rest. Reading vpos earlier could catch the place before the
             // scroll.
             return ew && ew->showRecord < 0 && ew->edit.view.height > 0 && !w->needsRelayout;
         },
         [&](AppState *app, ExplorerState *) {
             const FlowView &v = editWindowOf(findEditWindow(app, app->programList->documents.front()->entries.front()))->edit.view;
             // vpos is in the flow's own units and height in screen pixels, so the height is
             // divided by the scale. With vpos 96, height 480 and scale 2 the view reaches from 96
             // to 336, and the symbol's row has to lie wholly inside it.
             double top = v.vpos, bottom = v.vpos + v.height / v.scale;
             inView = markedY * kRowHeight >= top && (markedY + 1) * kRowHeight <= bottom;
             if (!inView) std::printf("symbol row %g, view %g..%g\n", markedY, top, bottom);
             // Asks in the second row for a number that the generated program does not reach, so
             // the refusal appears beside the first answer and both can be compared.
             typeLine(1, "99999");
             clickGo(1);
         }},
        {"refused", [](AppState *, ExplorerState *) { return CellRowCount(searchList()) == 3 && std::string(CellText(searchList(), 1, 2)) != ""; },
         [&](AppState *, ExplorerState *) {
             comments.push_back(CellText(searchList(), 1, 2));
             // The refusal is written in red, the mark before it in black.
             const CellWidget *g = searchList();
             const ZorDrawset *ds = g->head.manager->window->canvas;
             for (int r = 0; r < 2; r++) {
                 // Row r of the table starts r + 1 cell heights below its top, because of the
                 // heading. The whole width is searched, so red anywhere in the first row would
                 // spoil its expected count of 0.
                 int y0 = static_cast<int>(g->head.y) + (r + 1) * CELL_ROW_HEIGHT;
                 for (int y = y0; y < y0 + CELL_ROW_HEIGHT; y++)
                     for (int x = static_cast<int>(g->head.x); x < static_cast<int>(g->head.x + g->head.w); x++)
                         redInk[r] += ds->pixels[y * ds->stride + x] == PalettePixel(PAL_RED);
             }
             WidgetManager *wm = searchList()->head.manager;
             ZorRaiseWindow(wm->window->window);
             XSync(ZorGetDisplay(), False);
             clickWidget(wm, &buttonNamed(wm, "ﾃｷｽﾄﾋﾞｭｰ")->head);
         }},
        {"text view", [](AppState *app, ExplorerState *) { return sourceViewPad(app->programList->documents.front()); },
         [&](AppState *app, ExplorerState *) {
             // viewLines keeps the number of lines in the text view. The test asks for more than
             // 20, which tells a filled view from an empty one without fixing the exact text.
             NotePad *pad = sourceViewPad(app->programList->documents.front());
             viewLines = NotePadLineCount(pad);
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);

    EXPECT_EQ(script.stuck, "");
    EXPECT_GT(line, 0);
    EXPECT_EQ(comments, (std::vector<std::string>{"ﾏｰｸしました。", "errシンボルに対応する行番号が存在しません。"}));
    EXPECT_EQ(redInk[0], 0);
    EXPECT_GT(redInk[1], 20);
    EXPECT_TRUE(windowOpened);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(inView);
    EXPECT_GT(viewLines, 20);
}

namespace {

// The row number decides what is pressed; the name is for the report and is not compared with the
// menu's text. Row 2 is hit at 1 + 2 rows + half a row. If the order of a menu changes, the
// numbers given here have to follow.
ScriptStep clickMenuRow(const char *name, int row)
{
    return {name, [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenMenu; },
            [row](AppState *, ExplorerState *ex) {
                auto *menu = static_cast<PopupMenu *>(ex->openMenu);
                int x = 0, y = 0;
                screenOf(menu->wm, 24, 1 + row * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2, &x, &y);
                clickAt(x, y);
            }};
}

// The caller gives the condition, because this step is used for the first menu after the start as
// well as for later ones. The condition may also prepare the program, as fileMenuWithMainChanged
// does.
ScriptStep clickFileButton(const char *name, const std::function<bool(AppState *, ExplorerState *)> &ready)
{
    return {name, ready, [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->fileButton->head); }};
}

// " 新規作成" up to the language library chosen in the file dialog.
std::vector<ScriptStep> newProgramSteps()
{
    // The steps end with the press on "ok" in the file dialog. The program is made after that, so
    // the caller's next step has to wait for kOpenNone and the second document.
    return {
        clickFileButton("explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; }),
        clickMenuRow(" 新規作成", 0),
        okMessage("the language question"),
        {"language library dialog", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenFile; },
         [](AppState *, ExplorerState *ex) {
             // A bare file name without a folder, so it is looked for from the folder the dialog
             // stands in.
             auto *fd = static_cast<FileDialog *>(ex->openMenu);
             TextBoxSetText(fd->name, "c.lng");
             clickWidget(fd->wm, &fd->ok->head);
         }},
    };
}

} // namespace

// " 開く" starts in the folder of the program the explorer lists, given
// as its real path.
// What the explorer drew before a rebuild does not stay on its canvas: a
// program with a longer name widens the tree and moves the lists right,
// and the gap between them shows no trace of the old tabs; after the
// window grew, no old list button stays where the taller list is.
TEST(Explorer, NoOldPixelsAfterTheLayoutMoves)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_old_pixels");
    // The program consists of two files, and both get the longer name, so that it can be opened as
    // a program of its own.
    for (const char *ext : {".flx", ".txm"})
        fs::copy_file(dir / (std::string("lettersort") + ext), dir / (std::string("lettersort_with_a_longer_name") + ext));
    std::string longer = (dir / "lettersort_with_a_longer_name.flx").string();
    int oldPanelX = 0, stale = 0, buttonX = 0, buttonY = 0;
    ZorPixel afterGrow = 0, listGround = 0;
    script = Script();
    script.steps = {
        {"explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [&](AppState *app, ExplorerState *ex) {
             // The place of the tabs before the longer name is known. The next step starts once
             // they have moved right by more than 8 pixels, which shows that the layout has really
             // changed.
             oldPanelX = static_cast<int>(ex->tabs->x);
             openProgramFile(app, longer.c_str());
         }},
        {"tree widened", [&](AppState *, ExplorerState *ex) { return ex && ex->tabs->x > oldPanelX + 8; },
         [&](AppState *, ExplorerState *ex) {
             const ZorDrawset *ds = ex->wm->window->canvas;
             // The strip between the tree and the tabs, as high as the captions, where the old
             // tabs stood. The first 16 pixels right of the tree are left out. Each pixel in it
             // that differs from the light grey ground counts as stale.
             int gap0 = static_cast<int>(ex->tree->head.x + ex->tree->head.w) + 16, gap1 = static_cast<int>(ex->tabs->x);
             for (int y = static_cast<int>(ex->tabs->y); y < static_cast<int>(ex->tabs->y) + TAB_HEIGHT; y++)
                 for (int x = gap0; x < gap1; x++) stale += ds->pixels[y * ds->stride + x] != PalettePixel(PAL_LIGHT_GREY);
             ButtonWidget *open = ex->buttons[kMainList][kListOpen];
             // The middle of the "open" button before the window grows. After the growth this same
             // point has to lie inside the taller list, so the coordinates are kept and not worked
             // out again.
             buttonX = static_cast<int>(open->head.x + open->head.w / 2);
             buttonY = static_cast<int>(open->head.y + open->head.h / 2);
             ZorResizeWindow(ex->window->os, ex->window->width, ex->window->height + 120);
         }},
        {"grown", [](AppState *, ExplorerState *ex) { return ex && !ex->window->needsRelayout && ex->tabs->h > 300; },
         [&](AppState *app, ExplorerState *ex) {
             const ZorDrawset *ds = ex->wm->window->canvas;
             afterGrow = ds->pixels[buttonY * ds->stride + buttonX];
             // A point 40 pixels higher in the same column, inside the list before and after the
             // growth. It gives the colour the old button's place should have now.
             listGround = ds->pixels[(buttonY - 40) * ds->stride + buttonX];
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    EXPECT_EQ(stale, 0) << "pixels of the old tabs between the tree and the lists";
    EXPECT_EQ(afterGrow, listGround) << "the old button stayed where the taller list is now";
    // Being equal is not enough, as both points could show the same wrong colour. This rules out
    // PAL_GREY80 for them.
    EXPECT_NE(afterGrow, PalettePixel(PAL_GREY80));
}

// The tab captions change when the tree's clipboard is chosen (and back
// with the program): what the window shows then equals a fresh drawing of
// the same state, as it does after the window was made smaller and larger.
TEST(Explorer, NoOldPixelsAfterATabCaptionChangeOrAResize)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_caption_pixels");
    // The time of the last action, shared by the steps through references. The steps wait for
    // longer or shorter times after it, and 0 means that nothing has been timed yet.
    uint64_t at = 0;
    std::vector<std::string> captions;
    std::vector<int> stale;
    // The hand: onto a tree row, a press held 150 ms, then let go.
    auto treeRow = [&](const char *name, int row, const std::function<bool(AppState *, ExplorerState *)> &ready) {
        // Four steps for one click: move there, press, release, move away. The waits written here
        // are lower limits, as scriptPoll keeps its own gap between steps too.
        return std::vector<ScriptStep>{
            {name, ready,
             [&at, row](AppState *, ExplorerState *ex) {
                 int x = 0, y = 0;
                 // The tree has no heading row, so the middle of row 2 is 2.5 row heights down,
                 // where a routine list would need 3.5.
                 screenOf(ex->wm, ex->tree->head.x + 40, ex->tree->head.y + 2 + (row + 0.5) * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
                 XTestFakeMotionEvent(ZorGetDisplay(), -1, x, y, CurrentTime);
                 XFlush(ZorGetDisplay());
                 at = ZorGetTimeMs();
             }},
            {"press", [&at](AppState *, ExplorerState *) { return ZorGetTimeMs() - at >= 80; },
             [&at](AppState *, ExplorerState *) {
                 XTestFakeButtonEvent(ZorGetDisplay(), 1, True, CurrentTime);
                 XFlush(ZorGetDisplay());
                 at = ZorGetTimeMs();
             }},
            {"release", [&at](AppState *, ExplorerState *) { return ZorGetTimeMs() - at >= 150; },
             [&at](AppState *, ExplorerState *) {
                 XTestFakeButtonEvent(ZorGetDisplay(), 1, False, CurrentTime);
                 XFlush(ZorGetDisplay());
                 at = ZorGetTimeMs();
             }},
            // Away from the window, so that no tip comes up over it.
            {"hand away", [&at](AppState *, ExplorerState *) { return ZorGetTimeMs() - at >= 100; },
             [&at](AppState *, ExplorerState *ex) {
                 const ZorGeometry &g = ex->window->os->geometry;
                 XTestFakeMotionEvent(ZorGetDisplay(), -1, g.client_screen_x + g.client_w + 200,
                                      g.client_screen_y + g.client_h + 100, CurrentTime);
                 XFlush(ZorGetDisplay());
                 at = ZorGetTimeMs();
             }},
        };
    };
    // What the window shows against a fresh drawing: the canvas cleared,
    // every widget drawn, all of it put on screen.
    std::vector<unsigned long> shown;
    // Two steps for one comparison. The first keeps what the screen shows, then draws the same
    // state anew; the second, at least 200 ms later, counts the pixels that differ. Any pixel left
    // over from an earlier layout shows up in that count.
    auto compare = [&](const char *name, const std::function<bool(AppState *, ExplorerState *)> &ready) {
        return std::vector<ScriptStep>{
            {name, ready,
             [&](AppState *app, ExplorerState *ex) {
                 captions.push_back(ex->captions[0]);
                 ZorWindow *os = ex->window->os;
                 // Read from the X window and not from the canvas, since the question is what the
                 // user sees. It has to come before the canvas is cleared, or the fresh drawing
                 // would be compared with itself.
                 shown = windowPixels(ZorGetDisplay(), ZorGetOsWindow(os), os->geometry.client_w, os->geometry.client_h);
                 ZorDrawset *canvas = ex->wm->window->canvas;
                 ZorClearDrawset(canvas, PalettePixel(PAL_LIGHT_GREY));
                 ZorMarkDirty(canvas, 0, 0, canvas->width, canvas->height);
                 InterFaceManager_DrawAll(app->interfaceManager);
                 ZorPresentWindow(os);
                 XSync(ZorGetDisplay(), False);
                 at = ZorGetTimeMs();
             }},
            {"fresh drawing on screen", [&at](AppState *, ExplorerState *) { return ZorGetTimeMs() - at >= 200; },
             [&](AppState *, ExplorerState *ex) {
                 ZorWindow *os = ex->window->os;
                 stale.push_back(differingPixels(
                     shown, windowPixels(ZorGetDisplay(), ZorGetOsWindow(os), os->geometry.client_w, os->geometry.client_h)));
             }},
        };
    };
    auto settled = [&at](AppState *, ExplorerState *) { return ZorGetTimeMs() - at >= 400; };
    // First smaller, then larger, so that both directions of a resize are compared with a fresh
    // drawing.
    std::vector<std::pair<int, int>> sizes = {{440, 300}, {760, 520}};
    script = Script();
    // Puts the groups of steps into one flat script. With one program open, tree row 2 is the
    // clipboard and row 1 the program, so the captions change to the clipboard's and back, with a
    // comparison after each change.
    for (auto &part : {treeRow("explorer up",  2,
                               [&at](AppState *, ExplorerState *ex) {
                                   // The first pass that finds the explorer drawn just stores the
                                   // time and answers false. Passes after that compare with it, so
                                   // the step starts 300 ms after the explorer was first seen and
                                   // not after the program's start.
                                   return ex && ex->window->width > 0 && ex->window->os->present_count > 0 &&
                                          (at == 0 ? (at = ZorGetTimeMs(), false) : ZorGetTimeMs() - at > 300);
                               }),
                       compare("clipboard shown",
                               [&at](AppState *, ExplorerState *ex) {
                                   return ex->clipboardShown && ZorGetTimeMs() - at >= 400;
                               }),
                       treeRow("back to the program", 1, settled),
                       compare("program shown",
                               [&at](AppState *, ExplorerState *ex) { return !ex->clipboardShown && ZorGetTimeMs() - at >= 400; })})
        script.steps.insert(script.steps.end(), part.begin(), part.end());
    for (auto [w, h] : sizes) {
        script.steps.push_back({"resize", settled, [&at, w, h](AppState *, ExplorerState *ex) {
                                    XResizeWindow(ZorGetDisplay(), ZorGetOsWindow(ex->window->os), static_cast<unsigned>(w),
                                                  static_cast<unsigned>(h));
                                    XFlush(ZorGetDisplay());
                                    at = ZorGetTimeMs();
                                }});
        // Waits for exactly the size asked for. If the window gets another one, the step times out
        // and is reported as stuck, instead of comparing pictures of the wrong size.
        std::vector<ScriptStep> part = compare("resized", [&at, w, h](AppState *, ExplorerState *ex) {
            return ex->window->width == w && ex->window->height == h && ZorGetTimeMs() - at >= 400;
        });
        script.steps.insert(script.steps.end(), part.begin(), part.end());
    }
    script.steps.push_back({"done", settled, [](AppState *app, ExplorerState *) { app->quitRequest = 100; }});
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    // Four comparisons: the clipboard, the program again, and the two window sizes. This has to
    // hold before the first two captions are read by index.
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], "クリップボード");
    EXPECT_NE(captions[1], "クリップボード");
    EXPECT_EQ(stale, (std::vector<int>{0, 0, 0, 0})) << "pixels that a fresh drawing does not show";
}

// At its smallest, with a program whose long name widens the tree, the
// explorer's buttons still show their captions whole (the list buttons were
// cut to 28 pixels), and it asks the window manager not to go smaller.
TEST(Explorer, CaptionsWholeAtTheSmallestSize)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_smallest");
    for (const char *ext : {".flx", ".txm"})
        fs::copy_file(dir / (std::string("lettersort") + ext), dir / (std::string("lettersort_with_a_much_longer_name") + ext));
    std::string longer = (dir / "lettersort_with_a_much_longer_name.flx").string();
    std::vector<std::string> cut;
    int minW = 0, minH = 0, buttons = 0;
    script = Script();
    script.steps = {
        {"explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [&](AppState *app, ExplorerState *ex) {
             // The smallest size is read before the long name widens the tree, and the window is
             // then set to it with the long name showing, which is the tightest case for the
             // buttons.
             minW = ex->window->os->min_track_w;
             minH = ex->window->os->min_track_h;
             openProgramFile(app, longer.c_str());
         }},
        {"long name shown", [](AppState *app, ExplorerState *) { return app->programList->documents.size() == 2; },
         [&](AppState *, ExplorerState *ex) {
             XResizeWindow(ZorGetDisplay(), ZorGetOsWindow(ex->window->os), static_cast<unsigned>(minW),
                           static_cast<unsigned>(minH));
             XFlush(ZorGetDisplay());
         }},
        {"smallest", [&](AppState *, ExplorerState *ex) { return ex->window->width == minW && ex->window->height == minH; },
         [&](AppState *app, ExplorerState *ex) {
             cut = captions::cut(ex->wm);
             // Counts the list buttons that are not hidden. The count must be kListButtons, so the
             // captions cannot pass as whole just because some buttons were left out.
             for (ButtonWidget *b : ex->buttons[kMainList]) buttons += b->head.enable != WIDGET_HIDDEN;
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    EXPECT_EQ(minW, 424);
    EXPECT_GT(minH, 0);
    EXPECT_EQ(buttons, kListButtons);
    EXPECT_EQ(cut, std::vector<std::string>());
}

// Opens the file dialog by " 開く", copies its folder and cancels, then leaves through " 終了".
// Nothing was changed, so the exit asks no question, and the script needs no quit request.
TEST(Explorer, OpenDialogStartsInTheProgramsFolder)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_open_folder");
    std::string folder;
    script = Script();
    script.steps = {
        clickFileButton("explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; }),
        clickMenuRow(" 開く", 1),
        {"the open dialog", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenFile; },
         [&](AppState *, ExplorerState *ex) {
             auto *fd = static_cast<FileDialog *>(ex->openMenu);
             folder = fd->folder;
             clickWidget(fd->wm, &fd->cancel->head);
         }},
        clickFileButton("file menu again", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone; }),
        clickMenuRow(" 終了", 10),
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    // canonical follows symbolic links, so the comparison holds when the test folder is reached
    // through one. The dialog's folder ends with a slash, which canonical does not add.
    EXPECT_EQ(folder, fs::canonical(dir).string() + "/");
}

// " 新規作成": the message, the language library chosen in the file dialog,
// a program "newfile_1" with its first main routine "newflow_1" in an edit
// window; " 終了" then asks about the unsaved program ("閉じる" drops it).
TEST(Explorer, NewProgramThenExitAsksAboutIt)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_new");
    std::vector<std::string> tree, routines, warning;
    std::string newPath, editTitle;
    script = Script();
    // The shared steps up to the chosen library come first; the steps added below start once the
    // dialog has been answered.
    script.steps = newProgramSteps();
    script.steps.insert(script.steps.end(), {
        {"new program with its edit window",
         [](AppState *app, ExplorerState *ex) {
             return ex && ex->openKind == kOpenNone && app->programList->documents.size() == 2 &&
                    !editWindows(app).empty();
         },
         [&](AppState *app, ExplorerState *ex) {
             tree = column0(ex->tree);
             routines = column0(ex->lists[kMainList]);
             ProgramDocument *doc = app->programList->documents.back();
             // The new program is the last of the two documents, behind lettersort, so back() is
             // the one to look at.
             newPath = doc->path;
             FlowWindow *w = editWindows(app).front();
             editTitle = w->os && w->os->title ? w->os->title : "";
             // The edit window may lie over the file button.
             ZorRaiseWindow(ex->window->os);
             XSync(ZorGetDisplay(), False);
         }},
        clickFileButton("file menu again", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone; }),
        clickMenuRow(" 終了", 10),
        {"the warning", [](AppState *, ExplorerState *ex) { return asking(ex); },
         [&](AppState *, ExplorerState *ex) {
             WidgetManager *wm = askWindow(ex);
             warning.push_back(wm->window->window->title ? wm->window->window->title : "");
             warning.push_back(labelsOf(wm));
             // Every caption fits its button.
             for (const char *caption : {"名前を付けて保存", "上書き", "閉じる"})
                 if (ButtonWidget *b = buttonNamed(wm, caption); !b || LookTextWidth(caption) + 8 > b->head.w)
                     warning.push_back(std::string("clipped ") + caption);
             clickWidget(wm, &buttonNamed(wm, "閉じる")->head);
         }},
    });
    EXPECT_EQ(runScript(dir), 0);

    EXPECT_EQ(script.stuck, "");
    EXPECT_EQ(script.messages,
              (std::vector<std::string>{"新規ファイルを作成します。\n使用する言語ライブラリを選択してください。"}));
    EXPECT_EQ(tree, (std::vector<std::string>{"編集中ﾌｧｲﾙ", "lettersort.flx", "newfile_1.flx", "[ｸﾘｯﾌﾟﾎﾞｰﾄﾞ]"}));
    EXPECT_EQ(routines, (std::vector<std::string>{"newflow_1"}));
    EXPECT_EQ(editTitle, "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ <newfile_1/newflow_1>  ORBIS WORKSHOPS");
    EXPECT_EQ(newPath, (dir / "newfile_1.flx").string());
    // Title and labels, and nothing more. A third entry would be "clipped" with a caption, added
    // when a button is missing or narrower than its text plus 8 pixels: a caption 60 wide needs a
    // button of at least 68.
    ASSERT_EQ(warning.size(), 2u);
    EXPECT_EQ(warning[0], "Warning");
    EXPECT_NE(warning[1].find("は変更されています。"), std::string::npos) << warning[1];
    EXPECT_NE(warning[1].find("newfile_1.flx"), std::string::npos) << warning[1];
    // "閉じる" must drop the program without writing it, although it already had a path of its own.
    EXPECT_FALSE(fs::exists(dir / "newfile_1.flx")) << "closed without saving";
}

namespace {

// Moves the pointer to the middle of tree row 1, the first program, without a press. It serves
// both the right click and the tip, which comes up by pointing alone.
void pointAtProgramNode(ExplorerState *ex)
{
    int x = 0, y = 0;
    screenOf(ex->wm, ex->tree->head.x + 40, ex->tree->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
    XTestFakeMotionEvent(ZorGetDisplay(), -1, x, y, CurrentTime);
    XFlush(ZorGetDisplay());
}

} // namespace

// Right click on a program node: "言語選択" binds the library chosen in the
// file dialog again. The window menu's " 全て開く" opens the one routine
// and tiles it over the whole screen.
TEST(Explorer, LanguageSelectionAndOpenAllWindows)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_windows");
    // The same library under a second name. The change can then be seen in "LANG", while the
    // program still gets a library it can load.
    fs::copy_file(dir / "c.lng", dir / "c2.lng");
    std::string libraryComment;
    std::string lang, tip;
    bool bound = false, changed = false;
    int expectW = 0, expectH = 0, gotW = -1, gotH = -1;
    script = Script();
    script.steps = {
        {"right click on lettersort.flx", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [&](AppState *, ExplorerState *ex) {
             pointAtProgramNode(ex);
             Display *dpy = ZorGetDisplay();
             XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
             XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
             XFlush(dpy);
         }},
        clickMenuRow("言語選択", 0),
        {"language library dialog", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenFile; },
         [](AppState *, ExplorerState *ex) {
             auto *fd = static_cast<FileDialog *>(ex->openMenu);
             TextBoxSetText(fd->name, "c2.lng");
             clickWidget(fd->wm, &fd->ok->head);
         }},
        {"bound again",
         [&](AppState *app, ExplorerState *ex) {
             const char *now = getProperty(app->programList->documents.front()->database, "LANG");
             return ex && ex->openKind == kOpenNone && now && std::string(now) == "c2.lng";
         },
         [&](AppState *app, ExplorerState *ex) {
             ProgramDocument *doc = app->programList->documents.front();
             const char *comment = instanceComment(doc->language);
             libraryComment = comment ? comment : "";
             lang = getProperty(doc->database, "LANG");
             bound = doc->language != nullptr;
             changed = hasUnsavedChanges(doc) != 0;
             // The pointer is put back on the node because the menu and the file dialog have drawn
             // it away; the next step waits for the tip.
             pointAtProgramNode(ex);
         }},
        {"tip of the node under the pointer", [](AppState *, ExplorerState *ex) { return ex && ex->tree->head.help; },
         [&](AppState *, ExplorerState *ex) {
             tip = ex->tree->head.help;
             clickWidget(ex->wm, &ex->windowButton->head);
         }},
        clickMenuRow(" 全て開く", 2),
        {"one edit window, tiled",
         [&](AppState *app, ExplorerState *) {
             if (editWindows(app).size() != 1) return false;
             FlowWindow *w = editWindows(app).front();
             // The condition keeps the sizes it compares, so a failed check prints the last ones
             // seen. The client area has to be the screen less 12 in width and 22 in height: 1268
             // by 1002 on a screen of 1280 by 1024.
             expectW = w->os->screen_width - 12;
             expectH = w->os->screen_height - 22;
             app->hooks->clientSize(w, &gotW, &gotH);
             return gotW == expectW && gotH == expectH;
         },
         [](AppState *app, ExplorerState *) { app->quitRequest = 100; }},
    };
    EXPECT_EQ(runScript(dir), 0);

    EXPECT_EQ(script.stuck, "");
    EXPECT_EQ(lang, "c2.lng");
    EXPECT_TRUE(bound);
    EXPECT_TRUE(changed) << "the new \"LANG\" is a change to save";
    // The tip is compared as a whole. The library's comment is taken from the loaded library in
    // the step before, so the test does not depend on its wording.
    EXPECT_EQ(tip, "file:[" + (dir / "lettersort.flx").string() + "]\n言語ライブラリ名  :[c2.lng]\nライブラリコメント:[" +
                       libraryComment + "]\n");
    EXPECT_EQ(gotW, expectW);
    EXPECT_EQ(gotH, expectH);
}

// The hint check switches the tips off; the explorer's close box with no
// edit window open is the exit command (as a window manager sends it:
// WM_DELETE_WINDOW).
TEST(Explorer, HintsOffThenCloseBoxAloneEndsTheRun)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_close");
    int tipsAfterClick = -1;
    script = Script();
    script.steps = {
        {"explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->hintButton->head); }},
        {"hints off", [](AppState *, ExplorerState *ex) { return ex && !ex->hintButton->checked; },
         [&](AppState *app, ExplorerState *ex) {
             // The toolkit's own switch is read, not just the check mark, to show that the button
             // reaches the tips. It is read before the close box, while the interface manager
             // still exists.
             tipsAfterClick = app->interfaceManager->tips_enabled;
             pressCloseBox(ex->window->os);
         }},
        {"never reached", [](AppState *, ExplorerState *) { return false; }, [](AppState *, ExplorerState *) {}},
    };
    EXPECT_EQ(runScript(dir), 0);
    // Two steps have acted and the third waits without end, so the index is 2 if the close box
    // ended the run. Had the run gone on, the timeout would have set it to 3.
    EXPECT_EQ(script.at, 2u) << "the run ended after the close box";
    EXPECT_EQ(tipsAfterClick, 0) << "the hint check switches the toolkit's tips off";
    EXPECT_EQ(script.stuck, "");
    EXPECT_TRUE(fs::exists(dir / "kestra.cfg")) << "settings written at shutdown";
}

namespace {

// The file menu once the explorer is up, with lettersort's main changed.
ScriptStep fileMenuWithMainChanged()
{
    // The condition also marks main as changed, before the menu is opened, so that the command
    // chosen there finds an unsaved program. Setting the mark again in a later pass changes
    // nothing.
    return clickFileButton("explorer up, main changed", [](AppState *app, ExplorerState *ex) {
        if (!ex || ex->window->width <= 0) return false;
        app->programList->documents.front()->entries.front()->modified = 1;
        return true;
    });
}

} // namespace

// " 閉じる" on a changed program asks first; "閉じる" there takes it out of
// the tree and leaves the window menu without programs.
TEST(Explorer, CloseAChangedProgramAfterTheQuestion)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_closefile");
    std::vector<std::string> question, tree;
    int windowButton = -1;
    script = Script();
    script.steps = {
        fileMenuWithMainChanged(),
        clickMenuRow(" 閉じる", 2),
        {"the question", [](AppState *, ExplorerState *ex) { return asking(ex); },
         [&](AppState *, ExplorerState *ex) {
             WidgetManager *wm = askWindow(ex);
             question.push_back(wm->window->window->title ? wm->window->window->title : "");
             question.push_back(labelsOf(wm));
             clickWidget(wm, &buttonNamed(wm, "閉じる")->head);
         }},
        {"closed", [](AppState *app, ExplorerState *ex) { return ex && !asking(ex) && app->programList->documents.empty(); },
         [&](AppState *app, ExplorerState *ex) {
             tree = column0(ex->tree);
             // Read after the last program is gone: the window button has to be switched off then,
             // since no routine is left whose window it could open.
             windowButton = ex->windowButton->head.enable;
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    ASSERT_EQ(question.size(), 2u);
    EXPECT_EQ(question[0], "ファイル閉じる");
    // The whole question is compared: the path, the program's name on its own line, and the
    // closing line break that labelsOf adds.
    EXPECT_EQ(question[1], "ファイル[" + (dir / "lettersort.flx").string() +
                               "]を閉じます。\n         lettersort             \nこのファイルは変更されていますが、よろしいですか？\n");
    EXPECT_EQ(tree, (std::vector<std::string>{"編集中ﾌｧｲﾙ", "[ｸﾘｯﾌﾟﾎﾞｰﾄﾞ]"}));
    EXPECT_EQ(windowButton, WIDGET_DISABLED);
}

// " 終了" with a changed program: "名前を付けて保存" and then a cancelled file
// dialog saves nothing, so the Warning comes again; "閉じる" there ends the run.
TEST(Explorer, ExitAsksAgainAfterACancelledSaveAs)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_exitcancel");
    int warnings = 0;
    script = Script();
    script.steps = {
        fileMenuWithMainChanged(),
        clickMenuRow(" 終了", 10),
        {"the warning", [](AppState *, ExplorerState *ex) { return asking(ex); },
         [&](AppState *, ExplorerState *ex) {
             // Counts how often the question came. Two are expected, because a cancelled save must
             // lead back to it and not on to the exit.
             warnings++;
             WidgetManager *wm = askWindow(ex);
             clickWidget(wm, &buttonNamed(wm, "名前を付けて保存")->head);
         }},
        {"save-as dialog cancelled", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenFile; },
         [](AppState *, ExplorerState *ex) {
             auto *fd = static_cast<FileDialog *>(ex->openMenu);
             clickWidget(fd->wm, &fd->cancel->head);
         }},
        {"the warning again", [](AppState *, ExplorerState *ex) { return asking(ex); },
         [&](AppState *, ExplorerState *ex) {
             warnings++;
             WidgetManager *wm = askWindow(ex);
             clickWidget(wm, &buttonNamed(wm, "閉じる")->head);
         }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    // The run has to end by the last "閉じる". An exit right after the cancelled dialog would leave
    // the index on the step for the second Warning, without a timeout to show it.
    EXPECT_EQ(script.at, script.steps.size()) << "the run ended before the Warning came again";
    EXPECT_EQ(warnings, 2);
}

// " 新規作成" passes over a name whose file already lies in the program
// folder: saving the new program leaves that file as it was.
TEST(Explorer, NewProgramLeavesAnExistingNewfileAlone)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_newexisting");
    {
        // The stream lives in a block of its own, so the file is written and closed before the
        // program starts and looks for a free name.
        std::ofstream old(dir / "newfile_1.flx");
        old << "an older newfile_1\n";
    }
    std::string newPath;
    script = Script();
    script.steps = newProgramSteps();
    script.steps.insert(script.steps.end(), {
        {"new program saved",
         [](AppState *app, ExplorerState *ex) {
             return ex && ex->openKind == kOpenNone && app->programList->documents.size() == 2;
         },
         [&](AppState *app, ExplorerState *) {
             ProgramDocument *doc = app->programList->documents.back();
             newPath = doc->path;
             // Saves for real. If the new program had been given the name newfile_1, this would
             // write over the older file, and the check of its first line would fail.
             saveProgramToPath(app, doc);
             app->quitRequest = 100;
         }},
    });
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    EXPECT_EQ(newPath, (dir / "newfile_2.flx").string());
    std::ifstream old(dir / "newfile_1.flx");
    std::string first;
    std::getline(old, first);
    EXPECT_EQ(first, "an older newfile_1");
}

// Cell editing finds the row among the list's visible rows, however many
// routines the list holds (here more than the 4096 it once looked at).
TEST(Explorer, CellEditOnTheLastRowOfALongList)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_longlist");
    int rows = 0;
    script = Script();
    script.steps = {
        {"explorer up, many functions", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [&](AppState *app, ExplorerState *ex) {
             ProgramDocument *doc = app->programList->documents.front();
             // 4100 routines, just over the 4096 in question. The explorer is refreshed once after
             // the loop, and row_count is read after that, when the list holds them.
             for (int i = 0; i < 4100; i++) createRoutine(doc, kFuncList, ("f" + std::to_string(i)).c_str(), -1);
             refreshExplorer(app);
             ListBox *lb = ex->lists[kFuncList];
             rows = lb->row_count;
             ListBoxSelect(lb, rows - 1, 0);
             // Sets up by hand what a second click on the last row would leave behind, so that the
             // test needs no scrolling. The time is now, so the editing is due in the next pass;
             // the explorer sets it back to 0 once it has dealt with it.
             ex->clickKind = kFuncList;
             ex->clickRow = rows - 1;
             ex->clickColumn = 0;
             ex->editDueMs = ZorGetTimeMs();
         }},
        {"edit looked for", [](AppState *, ExplorerState *ex) { return ex && ex->editDueMs == 0; },
         [](AppState *app, ExplorerState *) { app->quitRequest = 100; }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    // Makes sure that the list was really long enough for the case; with fewer rows the test would
    // show nothing.
    EXPECT_GT(rows, 4096);
}

// ---------------------------------------------------------------- modal dialogs

namespace {

// Null both when there is no main flow and when its edit window is not open, so a step can use it
// as its condition.
FlowWindow *mainWindow(AppState *app)
{
    Flow *f = mainFlow(app);
    return f ? findEditWindow(app, f) : nullptr;
}

// The symbol's dialog and the routine window share one manager, and the title tells them apart.
// The window also has to be mapped, so that a press can reach it.
bool propertyShown(const char *title)
{
    WidgetManager *wm = propertyDialogManager();
    return wm && wm->window->window->mapped && wm->window->window->title &&
           std::string(wm->window->window->title) == title;
}

// lettersort's main in its edit window, focused.
std::vector<ScriptStep> openMainSteps()
{
    // A double click on row 0 of the main list, then a step that does nothing but wait. Tests add
    // their own steps behind it and can count on an open edit window with the focus.
    return {
        {"explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; },
         [](AppState *, ExplorerState *ex) {
             ListBox *lb = ex->lists[kMainList];
             int x = 0, y = 0;
             screenOf(ex->wm, lb->head.x + 24, lb->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
             clickAt(x, y, 2);
         }},
        {"main's edit window",
         [](AppState *app, ExplorerState *) {
             FlowWindow *w = mainWindow(app);
             if (!w || !w->os || !w->os->mapped || w->width <= 0) return false;
             // X lets a window take the focus just when it can be seen, so this is asked for after
             // the window is mapped, and again in each pass until it has worked.
             ZorFocusWindow(w->os);
             return w->os->has_focus != 0;
         },
         [](AppState *, ExplorerState *) {}},
    };
}

// Enter with the pointer on column 0 at y of main's edit window: the
// symbol's property dialog (the start terminal's is the routine window).
ScriptStep enterOnSymbol(const char *name, int y)
{
    // y counts from the top of the edit window's client area; the callers use 22 for the start
    // terminal and 70 for the symbol in the row below it. The condition asks for the focus again,
    // since a dialog or the explorer may have had it in between.
    return {name,
            [](AppState *app, ExplorerState *ex) {
                FlowWindow *w = mainWindow(app);
                if (!w || !ex || ex->openKind != kOpenNone) return false;
                ZorFocusWindow(w->os);
                return w->os->has_focus != 0;
            },
            [y](AppState *app, ExplorerState *) {
                ZorWindow *os = mainWindow(app)->os;
                ZorRaiseWindow(os);
                int32_t info[11] = {};
                ZorGetWindowInfo(os, info);
                XTestFakeMotionEvent(ZorGetDisplay(), -1, os->geometry.client_screen_x + 60,
                                     os->geometry.client_screen_y + y, CurrentTime);
                // The pointer has to be in place before the key is sent, because Return acts on
                // the symbol under it.
                XSync(ZorGetDisplay(), False);
                pressKey(XK_Return);
            }};
}

} // namespace

// The crash once seen: with "Property Setup" open, the explorer's window
// menu " 全て閉じる" closed the edit window whose flow the dialog edits, and
// its "閉じる" then read freed memory. The explorer takes no press while
// the dialog waits; if a menu opens anyway, the test chooses the row.
TEST(Explorer, PropertyDialogKeepsTheExplorerFromClosingItsWindow)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_modal_crash");
    int menuKind = -1;
    size_t windowsAfter = 0;
    bool dialogGone = false;
    script = Script();
    script.steps = openMainSteps();
    script.steps.insert(script.steps.end(), {
        enterOnSymbol("Enter on a symbol", 70),
        {"Property Setup open", [](AppState *, ExplorerState *) { return propertyShown("Property Setup"); },
         [](AppState *, ExplorerState *ex) {
             // The explorer is raised so that the press does hit its button. The test is about the
             // press being refused, not about it landing on another window.
             ZorRaiseWindow(ex->window->os);
             XSync(ZorGetDisplay(), False);
             clickWidget(ex->wm, &ex->windowButton->head);
         }},
        {"the window button pressed a while ago", [](AppState *, ExplorerState *) { return true; },
         [&](AppState *, ExplorerState *ex) {
             menuKind = ex->openKind;
             // The expected way: no menu came up. The rest of this step is for a menu that did
             // open, and chooses the row that would close the edit window under the dialog.
             if (ex->openKind != kOpenMenu) return;
             auto *menu = static_cast<PopupMenu *>(ex->openMenu);
             int x = 0, y = 0;
             screenOf(menu->wm, 24, 1 + MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2, &x, &y); // " 全て閉じる"
             clickAt(x, y);
         }},
        {"閉じる in the dialog", [](AppState *, ExplorerState *) { return propertyDialogManager() != nullptr; },
         [](AppState *, ExplorerState *) {
             WidgetManager *wm = propertyDialogManager();
             ZorRaiseWindow(wm->window->window);
             XSync(ZorGetDisplay(), False);
             clickWidget(wm, &buttonNamed(wm, "閉じる")->head);
         }},
        {"dialog left", [](AppState *, ExplorerState *) { return propertyDialogManager() == nullptr; },
         [&](AppState *app, ExplorerState *) {
             dialogGone = true;
             // The edit window has to be there after the dialog is left, so 1 is expected.
             windowsAfter = editWindows(app).size();
             app->quitRequest = 100;
         }},
    });
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    EXPECT_TRUE(dialogGone);
    EXPECT_EQ(menuKind, kOpenNone) << "the explorer's menu opened while the dialog waited";
    EXPECT_EQ(windowsAfter, 1u);
}

namespace {

// What one dialog kind showed while the explorer's and the edit window's
// close boxes were pressed.
struct Refusal {
    // One entry for each kind of dialog. The first step of a kind adds it and the later steps
    // write into the last entry. The flags start as false, so a step that was not reached fails
    // its check.
    std::string kind;
    bool opened = false, explorerStays = false, editWindowStays = false, dialogStays = false;
    int refusedLines = 0;
};
std::vector<Refusal> refusals;
// GoogleTest allows one capture of stdout at a time, so it has to be known after the run whether
// one is still open and must be ended.
bool capturing = false; // the console of the kind under test is captured

// Lines of "[x]阻止" in the console output (as written there, in either code).
int refusedCount(const std::string &out)
{
    // The result belongs to the caller and is released with free. If there is none, the second
    // form is empty and is passed over in the search, as an empty text would match everywhere.
    char *utf = ZorEucToUtf8("[x]阻止");
    std::string forms[2] = {"[x]阻止", utf ? utf : ""};
    std::free(utf);
    int n = 0;
    // Looks at each "[x]" and counts it once if either form starts there; the break keeps it from
    // counting twice. Output with the message on two lines gives 2, and other text beginning with
    // "[x]" gives nothing.
    for (size_t at = 0; (at = out.find("[x]", at)) != std::string::npos; at++)
        for (const std::string &f : forms)
            if (!f.empty() && out.compare(at, f.size(), f) == 0) {
                n++;
                break;
            }
    return n;
}

// Steps for one dialog kind: open it (or, without open, wait until an
// earlier step has opened it), press both close boxes, look after a
// while, then leave the dialog.
std::vector<ScriptStep> refuseSteps(const char *kind, std::function<void(AppState *, ExplorerState *)> open,
                                    std::function<bool(AppState *, ExplorerState *)> isOpen,
                                    std::function<void(AppState *, ExplorerState *)> leave)
{
    // With an open function the kind starts when no other dialog waits. Without one it is already
    // on the screen, opened by an earlier step, so its own isOpen is the condition.
    std::function<bool(AppState *, ExplorerState *)> ready = isOpen;
    if (open)
        ready = [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone && !propertyDialogManager(); };
    return {
        {kind, ready,
         [kind, open](AppState *app, ExplorerState *ex) {
             // The entry and the capture have to be ready before open is called, because the steps
             // that use them may run inside that call.
             refusals.push_back({kind});
             testing::internal::CaptureStdout();
             capturing = true;
             if (!open) return;
             // The edit window may lie over the explorer's buttons.
             ZorRaiseWindow(ex->window->os);
             XSync(ZorGetDisplay(), False);
             // May not return until the dialog is closed. The next three steps are then run by the
             // dialog's own loop, while this act is still waiting.
             open(app, ex);
         }},
        {"open, close boxes pressed", isOpen,
         [](AppState *app, ExplorerState *ex) {
             // The step starts once isOpen has answered yes, so the kind did open. One press goes
             // to each of the two other windows, which is where the expected 2 refusals come from.
             refusals.back().opened = true;
             pressCloseBox(ex->window->os);
             pressCloseBox(mainWindow(app)->os);
         }},
        {"a while later", isOpen,
         [isOpen, leave](AppState *app, ExplorerState *ex) {
             Refusal &r = refusals.back();
             // The explorer has to be the same object as before and without a close request. A
             // request that was noted and merely put off would close it after the dialog, and
             // counts as a failure.
             r.explorerStays = explorerState(app) == ex && ex->window && !ex->window->closeRequest;
             r.editWindowStays = mainWindow(app) && !mainWindow(app)->closeRequest;
             r.dialogStays = isOpen(app, ex);
             // Comes last, as leaving may close the dialog or bring up the next one; what is to be
             // checked has been stored by then.
             leave(app, ex);
         }},
        {"left", [isOpen](AppState *app, ExplorerState *ex) { return !isOpen(app, ex); },
         [](AppState *, ExplorerState *) {
             // Taken after the dialog is left, so a refusal printed late still counts. The name
             // question counts as left when its message box covers it, since openKind has changed.
             capturing = false;
             refusals.back().refusedLines = refusedCount(testing::internal::GetCapturedStdout());
         }},
    };
}

bool openKindIs(ExplorerState *ex, int kind) { return ex && ex->openKind == kind; }

// Raises the dialog's window first, because the explorer or the edit window may have come to lie
// over it.
void clickNamed(WidgetManager *wm, const char *text)
{
    ZorRaiseWindow(wm->window->window);
    XSync(ZorGetDisplay(), False);
    clickWidget(wm, &buttonNamed(wm, text)->head);
}

// The newest entry of the dialog stack, or null when the stack or that entry is empty. The cast is
// right while a message box is on top, so it is used in steps where no other stacked dialog is
// expected.
WidgetDialog *stackedMessage(AppState *app)
{
    auto &e = app->dialogStack->entries;
    return e.empty() || !e.back() ? nullptr : reinterpret_cast<WidgetDialog *>(e.back());
}

} // namespace

// Every kind of dialog that waits refuses the other windows' close boxes
// ("[x]阻止" once for each) and the windows stay after the dialog is left.
TEST(Explorer, EveryDialogKindRefusesTheOtherWindowsCloseBoxes)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_modal_kinds");
    refusals.clear();
    // Makes the isOpen condition for one of the explorer's own kinds. The model's message and the
    // property dialogs do not show in openKind and bring their own conditions below.
    auto explorerOpen = [](int kind) { return [kind](AppState *, ExplorerState *ex) { return openKindIs(ex, kind); }; };
    script = Script();
    script.steps = openMainSteps();
    // Adds steps to the global script in the order the kinds are tried. Some kinds need the state
    // the one before leaves behind, so the groups cannot be moved freely.
    auto add = [](std::vector<ScriptStep> more) { script.steps.insert(script.steps.end(), more.begin(), more.end()); };
    add(refuseSteps(
        "popup menu", [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->fileButton->head); },
        explorerOpen(kOpenMenu),
        // A press on another window ends a menu; the press itself goes nowhere.
        [](AppState *, ExplorerState *ex) { clickWidget(ex->wm, &ex->windowButton->head); }));
    add(refuseSteps(
        "new-routine name",
        [](AppState *, ExplorerState *ex) {
            TabPanelSelect(ex->tabs, kMainList);
            clickWidget(ex->wm, &ex->buttons[kMainList][kListNew]->head);
        },
        explorerOpen(kOpenAsk),
        // A refused name: its message comes over the question.
        [](AppState *, ExplorerState *ex) {
            WidgetManager *wm = askWindow(ex);
            TextBoxSetText(findWidget<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; }), "so rt");
            clickNamed(wm, "ok");
        }));
    // No open function: the refused name of the kind before has brought up this box.
    add(refuseSteps(
        "message box", nullptr, explorerOpen(kOpenMessage),
        [](AppState *, ExplorerState *ex) {
            auto *d = static_cast<WidgetDialog *>(ex->openMenu);
            clickWidget(d->wm, &d->ok->head);
        }));
    // After the message the name question is open again. It has to be cancelled here, or the next
    // file menu would wait for kOpenNone until it times out.
    add({{"the name question again", [](AppState *, ExplorerState *ex) { return asking(ex); },
          [](AppState *, ExplorerState *ex) { clickNamed(askWindow(ex), "ｷｬﾝｾﾙ"); }}});
    // Main is marked as changed so that " 閉じる" asks; on an unchanged program there would be no
    // question to test. The cancel below leaves the program open for the kinds that follow.
    add({clickFileButton("file menu for 閉じる", [](AppState *app, ExplorerState *ex) {
             if (!ex || ex->openKind != kOpenNone) return false;
             app->programList->documents.front()->entries.front()->modified = 1;
             return true;
         }),
         clickMenuRow(" 閉じる", 2)});
    add(refuseSteps(
        "question with buttons", nullptr, explorerOpen(kOpenAsk),
        [](AppState *, ExplorerState *ex) { clickNamed(askWindow(ex), "ｷｬﾝｾﾙ"); }));
    add({clickFileButton("file menu for 開く", [](AppState *, ExplorerState *ex) { return openKindIs(ex, kOpenNone); }),
         clickMenuRow(" 開く", 1)});
    add(refuseSteps(
        "file dialog", nullptr, explorerOpen(kOpenFile),
        [](AppState *, ExplorerState *ex) {
            auto *fd = static_cast<FileDialog *>(ex->openMenu);
            clickWidget(fd->wm, &fd->cancel->head);
        }));
    // Opened by a direct call, not through the explorer, so it is found on the dialog stack.
    add(refuseSteps(
        "message of the model", [](AppState *app, ExplorerState *) { appMessageBox(app, -2, 0, "message", PAL_BLACK, 0); },
        [](AppState *app, ExplorerState *) { return stackedMessage(app) != nullptr; },
        [](AppState *app, ExplorerState *) {
            WidgetDialog *d = stackedMessage(app);
            clickWidget(d->wm, &d->ok->head);
        }));
    add({enterOnSymbol("Enter on a symbol", 70)});
    add(refuseSteps(
        "Property Setup", nullptr,
        [](AppState *, ExplorerState *) { return propertyShown("Property Setup"); },
        [](AppState *, ExplorerState *) { clickNamed(propertyDialogManager(), "閉じる"); }));
    add({enterOnSymbol("Enter on the start terminal", 22)});
    add(refuseSteps(
        "routine window", nullptr,
        [](AppState *, ExplorerState *) { return propertyShown("Kestra Vox Property <main>"); },
        [](AppState *, ExplorerState *) { clickNamed(propertyDialogManager(), "閉じる"); }));
    add({{"done", [](AppState *, ExplorerState *) { return true; },
          [](AppState *app, ExplorerState *) { app->quitRequest = 100; }}});
    capturing = false;
    EXPECT_EQ(runScript(dir), 0);
    // If the script stopped inside a kind, its capture is still open. It is ended here so that the
    // messages below reach the console and a later test can start a capture.
    if (capturing) testing::internal::GetCapturedStdout(); // a stuck kind
    EXPECT_EQ(script.stuck, "");
    std::vector<std::string> kinds;
    for (const Refusal &r : refusals) {
        kinds.push_back(r.kind);
        EXPECT_TRUE(r.opened) << r.kind;
        EXPECT_TRUE(r.explorerStays) << r.kind;
        EXPECT_TRUE(r.editWindowStays) << r.kind;
        EXPECT_TRUE(r.dialogStays) << r.kind;
        EXPECT_EQ(r.refusedLines, 2) << r.kind;
    }
    // Guards the loop above, which would pass with nothing to check: eight kinds from "popup menu"
    // to "routine window" must have been started.
    EXPECT_EQ(kinds.size(), 8u);
}

// " 名前を付けて保存" into a folder that does not exist: the failure is
// told and the program keeps its path and name, so " 上書き保存" still
// writes where it came from.
TEST(Explorer, FailedSaveAsKeepsThePathAndName)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("explorer_saveasfail");
    std::string target = (dir / "missing" / "other.flx").string();
    std::string path, module, instance;
    int saved = -1;
    script = Script();
    script.steps = {
        clickFileButton("explorer up", [](AppState *, ExplorerState *ex) { return ex && ex->window->width > 0; }),
        clickMenuRow(" 名前を付けて保存", 5),
        {"the save dialog", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenFile; },
         [&](AppState *, ExplorerState *ex) {
             auto *fd = static_cast<FileDialog *>(ex->openMenu);
             // A whole path goes into the name box, with a folder that was not created, so the
             // write has to fail.
             TextBoxSetText(fd->name, target.c_str());
             clickWidget(fd->wm, &fd->ok->head);
         }},
        {"the failure", [](AppState *app, ExplorerState *) { return stackedMessage(app) != nullptr; },
         [](AppState *app, ExplorerState *) {
             // The failure comes as a message on the dialog stack, so it is read there and not
             // through openMenu. Its text is copied before "ok" closes it.
             WidgetDialog *d = stackedMessage(app);
             script.messages.push_back(d->text && d->text->text ? d->text->text : "");
             clickWidget(d->wm, &d->ok->head);
         }},
        {"back in the explorer", [](AppState *, ExplorerState *ex) { return ex && ex->openKind == kOpenNone; },
         [&](AppState *app, ExplorerState *) {
             ProgramDocument *doc = app->programList->documents.front();
             path = doc->path;
             module = doc->moduleName;
             instance = instanceName(doc->database);
             // The file is removed first, so that finding it again after the save shows that this
             // save wrote it, at the old path.
             fs::remove(dir / "lettersort.flx");
             saved = saveProgramToPath(app, doc);
             app->quitRequest = 100;
         }},
    };
    EXPECT_EQ(runScript(dir), 0);
    EXPECT_EQ(script.stuck, "");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_NE(script.messages[0].find("ファイルを保存できませんでした。"), std::string::npos) << script.messages[0];
    EXPECT_EQ(path, (dir / "lettersort.flx").string());
    EXPECT_EQ(module, "lettersort");
    EXPECT_EQ(instance, "lettersort");
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(fs::exists(dir / "lettersort.flx"));
    // The failed save must not have made the missing folder on its way.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

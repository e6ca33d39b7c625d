// The property dialog of a decision on the X server: Enter on the symbol
// opens it, the comment and branch direction are kept by "閉じる" and
// undone by Ctrl+Z, and Escape leaves the symbol as it was; Enter on the
// start terminal opens the routine window, whose "閉じる" stores the comment.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/statementeditor.h"
#include "generator/generator.h"
#include "widgets/tabpanel.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/cell.h"
#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"
#include "support/human.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// Steps run from the polls, the dialog's own loop included: each waits
// for its condition, then acts; a stuck step ends the run.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
    int waitMs = -1; // after the step before; -1: past the double-click time
};
// The acts capture locals of the running test by reference, so a script must not run after its
// test has ended; SetUp puts an empty one in its place.
std::vector<Step> gSteps;
size_t gAt = 0;
// Time of the last act, or of runSteps when none has run yet. Both the 10 s limit and the gap
// between steps count from it.
uint64_t gSince = 0;
bool gStuck = false;
void (*realPoll)(AppState *) = nullptr;

void scriptPoll(AppState *app)
{
    realPoll(app);
    if (gStuck || gAt >= gSteps.size()) return;
    uint64_t now = ZorGetTimeMs();
    if (now - gSince > 10000) {
        gStuck = true;
        app->quitRequest = 100;
        return;
    }
    // Presses closer than the double-click time would make a double click.
    int wait = gSteps[gAt].waitMs >= 0 ? gSteps[gAt].waitMs : ZorGetDoubleClickTime() + 100;
    if (now - gSince < static_cast<uint64_t>(wait) || !gSteps[gAt].ready()) return;
    gSteps[gAt].act();
    gAt++;
    gSince = ZorGetTimeMs();
}

// Only loads the script and returns; the steps run from later polls. The first step waits out the
// gap too. gStuck is left alone, so after a stuck script no later one runs until the next SetUp.
void runSteps(std::vector<Step> steps)
{
    gSteps = std::move(steps);
    gAt = 0;
    gSince = ZorGetTimeMs();
}

// Clicks the middle of a widget. Widget positions are relative to the client area, so the window's
// screen origin is added: x 130 and width 40 give client x 150.
void clickIn(WidgetManager *wm, const WidgetHead *h)
{
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    Display *dpy = ZorGetDisplay();
    // For XTest, screen -1 means the screen the pointer is on, and the last argument is a delay in
    // milliseconds; CurrentTime is 0, so there is no wait.
    XTestFakeMotionEvent(dpy, -1, win->geometry.client_screen_x + static_cast<int>(h->x + h->w / 2),
                         win->geometry.client_screen_y + static_cast<int>(h->y + h->h / 2), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

// The key goes to whichever window has the input focus, so callers wait for has_focus first.
void pressKey(KeySym key)
{
    Display *dpy = ZorGetDisplay();
    KeyCode kc = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
    XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
    XFlush(dpy);
}

// Gives the first match in the manager's order, or null. The cast from the entry's object is
// unchecked, so type must be the constant that belongs to T.
template <typename T> T *widgetOf(WidgetManager *wm, int type, const std::function<bool(T *)> &match)
{
    for (int i = 0; i < wm->count; i++)
        if (wm->entries[i].type == type && match(static_cast<T *>(wm->entries[i].object)))
            return static_cast<T *>(wm->entries[i].object);
    return nullptr;
}

void clickButton(WidgetManager *wm, const char *text)
{
    ButtonWidget *b = widgetOf<ButtonWidget>(
        wm, WIDGET_BUTTON, [text](ButtonWidget *w) { return w->text && std::string(w->text) == text; });
    // A failed ASSERT only leaves this function; the calling step still counts as done.
    ASSERT_NE(b, nullptr) << text;
    clickIn(wm, &b->head);
}

// Writes the window as a binary PPM for viewing by eye. No check reads it back.
void dumpWindow(WidgetManager *wm, const char *path)
{
    ZorDrawset *ds = ZorGetWindowDrawset(wm->window->window);
    FILE *f = fopen(path, "wb");
    fprintf(f, "P6 %d %d 255\n", ds->width, ds->height);
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++) {
            // Five bits per channel, red on top: 0x7c00 gives red 31 * 8 = 248 and no green or
            // blue, so full white comes out as 248, not 255. The stride counts pixels, not bytes.
            uint16_t v = ds->pixels[y * ds->stride + x];
            unsigned char rgb[3] = {(unsigned char)(((v >> 10) & 31) * 8), (unsigned char)(((v >> 5) & 31) * 8), (unsigned char)((v & 31) * 8)};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

// The manager can exist before its window is mapped, so both are asked for.
bool dialogShown()
{
    WidgetManager *wm = propertyDialogManager();
    return wm && wm->window->window->mapped;
}


// ---------------------------------------------------------------- human timing
// Steps that press and release apart: keys held about 100 ms with pauses
// between them, clicks held 150 ms after the pointer came in steps.

bool always() { return true; }

KeySym keysymOf(char c)
{
    static const std::pair<char, KeySym> kSigns[] = {
        {' ', XK_space},     {'=', XK_equal},      {'+', XK_plus},        {'-', XK_minus},     {'*', XK_asterisk},
        {'/', XK_slash},     {'<', XK_less},       {'>', XK_greater},     {'(', XK_parenleft}, {')', XK_parenright},
        {'"', XK_quotedbl},  {'%', XK_percent},    {'\\', XK_backslash},  {',', XK_comma},     {';', XK_semicolon},
        {'[', XK_bracketleft}, {']', XK_bracketright}, {'_', XK_underscore}, {'.', XK_period},  {'!', XK_exclam},
        {'&', XK_ampersand}, {'#', XK_numbersign}, {'\n', XK_Return},     {'\t', XK_Tab},
    };
    for (const auto &[ch, sym] : kSigns)
        if (ch == c) return sym;
    char name[2] = {c, 0};
    return XStringToKeysym(name);
}

void keyEvent(KeySym sym, bool down)
{
    Display *dpy = ZorGetDisplay();
    KeyCode kc = XKeysymToKeycode(dpy, sym);
    // Characters on the shifted level need Shift held around them.
    bool shift = XkbKeycodeToKeysym(dpy, kc, 0, 0) != sym && XkbKeycodeToKeysym(dpy, kc, 0, 1) == sym;
    KeyCode sk = XKeysymToKeycode(dpy, XK_Shift_L);
    if (down && shift) XTestFakeKeyEvent(dpy, sk, True, CurrentTime);
    XTestFakeKeyEvent(dpy, kc, down ? True : False, CurrentTime);
    if (!down && shift) XTestFakeKeyEvent(dpy, sk, False, CurrentTime);
    XFlush(dpy);
}

void addKey(std::vector<Step> *steps, KeySym sym, unsigned ctrl = 0)
{
    KeyCode cc = XKeysymToKeycode(ZorGetDisplay(), XK_Control_L);
    steps->push_back({always, [sym, ctrl, cc] {
                          if (ctrl) XTestFakeKeyEvent(ZorGetDisplay(), cc, True, CurrentTime);
                          keyEvent(sym, true);
                      },
                      90});
    steps->push_back({always, [sym, ctrl, cc] {
                          keyEvent(sym, false);
                          if (ctrl) XTestFakeKeyEvent(ZorGetDisplay(), cc, False, CurrentTime);
                          XFlush(ZorGetDisplay());
                      },
                      110});
}

void addText(std::vector<Step> *steps, const std::string &text)
{
    for (char c : text) addKey(steps, keysymOf(c));
}

// A click at a point of the dialog's content, found when the step runs.
void addClickAt(std::vector<Step> *steps, std::function<bool()> ready, std::function<std::pair<int, int>()> where,
                std::function<WidgetManager *()> window = propertyDialogManager)
{
    auto target = std::make_shared<std::pair<int, int>>();
    auto from = std::make_shared<std::pair<int, int>>();
    steps->push_back({std::move(ready), [target, from, where, window] {
                          WidgetManager *wm = window();
                          ZorWindow *win = wm->window->window;
                          auto [x, y] = where();
                          *target = {win->geometry.client_screen_x + x, win->geometry.client_screen_y + y};
                          *from = {target->first - 30, target->second - 20};
                      },
                      120});
    for (int i = 1; i <= 3; i++)
        steps->push_back({always, [target, from, i] {
                              int x = from->first + (target->first - from->first) * i / 3;
                              int y = from->second + (target->second - from->second) * i / 3;
                              XTestFakeMotionEvent(ZorGetDisplay(), -1, x, y, CurrentTime);
                              XFlush(ZorGetDisplay());
                          },
                          40});
    steps->push_back({always, [] {
                          XTestFakeButtonEvent(ZorGetDisplay(), 1, True, CurrentTime);
                          XFlush(ZorGetDisplay());
                      },
                      80});
    steps->push_back({always, [] {
                          XTestFakeButtonEvent(ZorGetDisplay(), 1, False, CurrentTime);
                          XFlush(ZorGetDisplay());
                      },
                      150});
}

std::pair<int, int> centreOf(const WidgetHead *h) { return {static_cast<int>(h->x + h->w / 2), static_cast<int>(h->y + h->h / 2)}; }

StatementEditor *dialogEditor()
{
    WidgetManager *wm = propertyDialogManager();
    return wm ? widgetOf<StatementEditor>(wm, WIDGET_EXPRESSION, [](StatementEditor *) { return true; }) : nullptr;
}

// The live widget manager whose window has that title.
WidgetManager *managerTitled(const std::string &title)
{
    InterFaceManager *ifm = GetInterFace();
    for (int i = 0; ifm && i < ifm->count; i++) {
        WidgetManager *wm = ifm->entries[i].free ? nullptr : ifm->entries[i].manager;
        if (wm && wm->window && wm->window->window && wm->window->window->title &&
            title == wm->window->window->title && wm->window->window->mapped)
            return wm;
    }
    return nullptr;
}

ButtonWidget *enabledButton(WidgetManager *wm, const std::string &caption)
{
    return wm ? widgetOf<ButtonWidget>(wm, WIDGET_BUTTON,
                                       [&](ButtonWidget *w) {
                                           return w->text && caption == w->text && w->head.enable == WIDGET_ENABLED;
                                       })
              : nullptr;
}

// A press on an enabled button of the window with that title (the
// property dialog when none is given).
void addClickButton(std::vector<Step> *steps, const char *text, const char *window = nullptr)
{
    std::string caption = text, title = window ? window : "";
    auto wmOf = [title] { return title.empty() ? propertyDialogManager() : managerTitled(title); };
    addClickAt(
        steps, [wmOf, caption] { return enabledButton(wmOf(), caption) != nullptr; },
        [wmOf, caption] { return centreOf(&enabledButton(wmOf(), caption)->head); }, wmOf);
}

class PropertyDialogX : public EditWindowX {
protected:
    void SetUp() override
    {
        EditWindowX::SetUp();
        if (!started) return;
        realPoll = hooks.poll;
        hooks.poll = scriptPoll;
        runSteps({});
        gStuck = false;
    }
    // Enter with the pointer on a symbol of column 0 (the decision by
    // default), in the focused edit window.
    void enterOn(ZorWindow *os, int y = 70)
    {
        XTestFakeMotionEvent(dpy(), -1, os->geometry.client_screen_x + 60, os->geometry.client_screen_y + y,
                             CurrentTime);
        XSync(dpy(), False);
        ASSERT_TRUE(passUntil(
            [&] {
                ZorFocusWindow(os);
                return os->has_focus != 0;
            },
            3000));
        pressKey(XK_Return);
    }
    // An edit window on the flow with a symbol of the type placed in row 1
    // of column 0.
    void placeSymbol(int type, ZorWindow **os, int *record)
    {
        FlowWindow *win = openFocusedWindow();
        ASSERT_NE(win, nullptr);
        *os = win->os;
        editState().palette = paletteButtonOf(type);
        pointerTo(win->os, 60, 70);
        click(1);
        ASSERT_TRUE(passUntil([&] { return recordOfType(type) >= 0; }, 3000));
        *record = recordOfType(type);
    }
};

TEST_F(PropertyDialogX, DecisionThenRoutineDialogs)
{
    ZorWindow *os = nullptr;
    int dec = -1;
    // A decision placed in row 1 of column 0.
    ASSERT_NO_FATAL_FAILURE(placeSymbol(kSymDecision, &os, &dec));
    int yesDown = decisionYesDown(flow->table, dec);
    flow->modified = 0;
    passFor(ZorGetDoubleClickTime() + 100);

    // Kept: a new comment and the other direction.
    std::string title;
    runSteps({
        {dialogShown,
         [&] {
             WidgetManager *wm = propertyDialogManager();
             title = wm->window->window->title;
             dumpWindow(wm, "/tmp/h_propdlg_symbol.ppm");
             TextBoxSetText(widgetOf<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; }), "比較");
             DrawWidget *face =
                 widgetOf<DrawWidget>(wm, WIDGET_DRAW, [](DrawWidget *d) { return d->head.w == 128; });
             ASSERT_NE(face, nullptr);
             clickIn(wm, &face->head);
         }},
        {dialogShown,
         [&] {
             WidgetManager *wm = propertyDialogManager();
             clickButton(wm, "閉じる");
         }},
    });
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 15000));
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    EXPECT_EQ(title, "Property Setup");
    EXPECT_EQ(flow->table->records[dec].comment1, "比較");
    EXPECT_EQ(decisionYesDown(flow->table, dec), 1 - yesDown);
    EXPECT_EQ(flow->modified, 1);

    // Dropped: Escape leaves the symbol as it was.
    runSteps({
        {dialogShown,
         [&] {
             WidgetManager *wm = propertyDialogManager();
             TextBoxSetText(widgetOf<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; }), "捨てる");
             ZorFocusWindow(wm->window->window);
         }},
        {[] { return dialogShown() && propertyDialogManager()->window->window->has_focus; },
         [] { pressKey(XK_Escape); }},
    });
    passFor(ZorGetDoubleClickTime() + 100);
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 15000));
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    EXPECT_EQ(flow->table->records[dec].comment1, "比較");
    EXPECT_EQ(decisionYesDown(flow->table, dec), 1 - yesDown);

    // The kept edit is one undo step.
    ASSERT_TRUE(passUntil(
        [&] {
            ZorFocusWindow(os);
            return os->has_focus != 0;
        },
        3000));
    KeyCode ctrl = XKeysymToKeycode(dpy(), XK_Control_L), z = XKeysymToKeycode(dpy(), XK_z);
    XTestFakeKeyEvent(dpy(), ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), z, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), z, False, CurrentTime);
    XTestFakeKeyEvent(dpy(), ctrl, False, CurrentTime);
    XSync(dpy(), False);
    EXPECT_TRUE(passUntil([&] { return flow->table->records[dec].comment1.empty(); }, 3000));
    EXPECT_EQ(recordOfType(kSymDecision), dec);

    // Enter on the start terminal opens the routine window; "閉じる" stores
    // the routine's comment.
    ProgramDocument doc;
    doc.database = flow->node->owner->owner; // the module holding main
    flow->owner = &doc;
    std::string routineTitle;
    runSteps({
        {dialogShown,
         [&] {
             WidgetManager *wm = propertyDialogManager();
             routineTitle = wm->window->window->title;
             dumpWindow(wm, "/tmp/h_propdlg_routine.ppm");
             TextBoxSetText(widgetOf<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *t) { return t->head.x == 130; }),
                            "並べ替え");
             clickButton(wm, "閉じる");
         }},
    });
    passFor(ZorGetDoubleClickTime() + 100);
    enterOn(os, 22);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 15000));
    flow->owner = nullptr;
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    EXPECT_EQ(routineTitle, "Kestra Vox Property <main>");
    ASSERT_NE(instanceComment(flow->node), nullptr);
    EXPECT_EQ(std::string(instanceComment(flow->node)), "並べ替え");
}

// Typing a statement into a process: click into the editor, type x, Return,
// type =1, press 閉じる. The statement holds two literals and the symbol
// shows x=1.
TEST_F(PropertyDialogX, StatementTypedIntoAProcess)
{
    ZorWindow *os = nullptr;
    int calc = -1;
    ASSERT_NO_FATAL_FAILURE(placeSymbol(kSymCalc, &os, &calc));
    Instance *detail = flow->table->records[calc].detail;
    ASSERT_NE(detail, nullptr);
    passFor(ZorGetDoubleClickTime() + 100);

    // The literal history goes to a folder of the test's own.
    std::string dir = ::testing::TempDir() + "stmteditor_typed/";
    std::filesystem::create_directories(dir);
    programDirectory = dir;
    std::vector<Step> steps;
    addClickAt(&steps, [] { return dialogShown() && dialogEditor(); }, [] { return centreOf(&dialogEditor()->head); });
    addText(&steps, "x\n=1");
    steps.push_back({always, [] { dumpWindow(propertyDialogManager(), "/tmp/h_stmteditor.ppm"); }, 200});
    addClickButton(&steps, "閉じる");
    runSteps(steps);
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 20000));
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    ASSERT_EQ(statementCount(detail), 1);
    EXPECT_EQ(detailText(detail), "x=1\n");
    EXPECT_EQ(flow->table->records[calc].comment2, "x=1\n");
    EXPECT_EQ(flow->modified, 1);
    programDirectory.clear();
    // Both typed literals were remembered, the latest first.
    std::ifstream history(dir + "literal.dat");
    std::string first, second;
    history >> first >> second;
    EXPECT_EQ(first, "=1");
    EXPECT_EQ(second, "x");
}

// "新規Local変数" on a typed name: "変数設定" takes the type, "登録" makes the
// routine's variable (declared) and the box its factor.
TEST_F(PropertyDialogX, NewLocalVariableThroughItsDialog)
{
    ZorWindow *os = nullptr;
    int calc = -1;
    ASSERT_NO_FATAL_FAILURE(placeSymbol(kSymCalc, &os, &calc));
    Instance *detail = flow->table->records[calc].detail;
    ASSERT_NE(detail, nullptr);
    std::string dir = ::testing::TempDir() + "stmteditor_newlocal/";
    std::filesystem::create_directories(dir);
    programDirectory = dir;
    passFor(ZorGetDoubleClickTime() + 100);

    std::vector<Step> steps;
    addClickAt(&steps, [] { return dialogShown() && dialogEditor(); }, [] { return centreOf(&dialogEditor()->head); });
    addText(&steps, "cnt");
    addClickButton(&steps, "新規Local変数");
    auto variableWindow = [] { return managerTitled("変数設定"); };
    addClickAt(
        &steps, [variableWindow] { return variableWindow() != nullptr; },
        [variableWindow] {
            auto *g = widgetOf<CellWidget>(variableWindow(), WIDGET_CELL, [](CellWidget *) { return true; });
            // The type cell of the one row, under the header.
            return std::pair<int, int>{static_cast<int>(g->head.x) + 40, static_cast<int>(g->head.y) + CELL_ROW_HEIGHT + 9};
        },
        variableWindow);
    addText(&steps, "int\n");
    addClickButton(&steps, "登録", "変数設定");
    // Back in the editor, on the empty box after the new factor: a click
    // where no box stands keeps it.
    addClickAt(&steps, [] { return dialogShown() && !managerTitled("変数設定"); },
               [] { return std::pair<int, int>{40, static_cast<int>(dialogEditor()->head.y) + 100}; });
    addText(&steps, "=5");
    addClickButton(&steps, "閉じる");
    runSteps(steps);
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 30000));
    programDirectory.clear();
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    std::vector<Instance *> locals = independentsOf(flow->node);
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_STREQ(instanceName(locals[0]), "cnt");
    EXPECT_STREQ(getProperty(locals[0], "KEY_VALTYPE"), "int");
    EXPECT_EQ(isFlagProperty(locals[0], "KEY_VALDECL"), 1);
    EXPECT_EQ(detailText(detail), "cnt=5\n");
    ASSERT_EQ(statementCount(detail), 1);
    Head *h = rightPart(statementAt(detail, 0));
    ASSERT_NE(h, nullptr);
    ASSERT_GE(tokenCount(h), 1);
    EXPECT_EQ(selectionTarget(tokenSelection(h->tokens[0])), locals[0]) << "the box became a factor of the variable";
}

} // namespace

// The comment typed at a typist's pace, then one click on "閉じる": the
// press ends the comment's editing and closes the dialog, the comment kept.
TEST_F(PropertyDialogX, OneClickClosesAfterTypingTheComment)
{
    ZorWindow *os = nullptr;
    int dec = -1;
    ASSERT_NO_FATAL_FAILURE(placeSymbol(kSymDecision, &os, &dec));
    passFor(ZorGetDoubleClickTime() + 100);
    std::vector<Step> steps;
    auto commentBox = [] {
        WidgetManager *wm = propertyDialogManager();
        return wm ? widgetOf<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; }) : nullptr;
    };
    addClickAt(&steps, dialogShown, [commentBox] { return centreOf(&commentBox()->head); });
    steps.push_back({[commentBox] { return commentBox()->editing != 0; }, [] {}});
    addText(&steps, "abc");
    addClickButton(&steps, "閉じる");
    runSteps(steps);
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 15000));
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    EXPECT_EQ(gAt, gSteps.size());
    EXPECT_EQ(flow->table->records[dec].comment1, "abc");
}

namespace {

StatementEditor *visibleEditor(WidgetManager *wm)
{
    return wm ? widgetOf<StatementEditor>(wm, WIDGET_EXPRESSION,
                                          [](StatementEditor *e) { return e->head.enable != WIDGET_HIDDEN; })
              : nullptr;
}

} // namespace

// The global preamble is written in the routine window's first tab: a
// click into its editor, "#include <stdio.h>" typed, 閉じる; the program's
// preamble item holds the line and the flow counts as changed.
TEST_F(PropertyDialogX, GlobalPreambleEditedInTheRoutineWindow)
{
    ZorWindow *os = nullptr;
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    os = win->os;
    ProgramDocument doc;
    doc.database = flow->node->owner->owner;
    flow->owner = &doc;
    flow->modified = 0;
    std::string dir = ::testing::TempDir() + "preamble_typed/";
    std::filesystem::create_directories(dir);
    programDirectory = dir;
    passFor(ZorGetDoubleClickTime() + 100);

    std::vector<Step> steps;
    // The window's tabs start at (8, 8): the first is "グローバル定義".
    addClickAt(&steps, dialogShown, [] { return std::pair<int, int>{40, 8 + TAB_HEIGHT / 2}; });
    addClickAt(&steps, [] { return visibleEditor(propertyDialogManager()) != nullptr; },
               [] { return centreOf(&visibleEditor(propertyDialogManager())->head); });
    addText(&steps, "#include <stdio.h>");
    addClickButton(&steps, "閉じる");
    runSteps(steps);
    enterOn(os, 22);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 30000));
    programDirectory.clear();
    Instance *item = globalInitItem(&doc);
    flow->owner = nullptr;
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(detailText(item), "#include <stdio.h>\n");
    EXPECT_EQ(flow->modified, 1);
}

namespace {

// The direction switch alone, flipped in the dialog by a held click and
// kept by "閉じる", is one undo step of its own: Ctrl+Z turns it back.
TEST_F(PropertyDialogX, DirectionAloneIsOneUndoStep)
{
    ZorWindow *os = nullptr;
    int dec = -1;
    ASSERT_NO_FATAL_FAILURE(placeSymbol(kSymDecision, &os, &dec));
    int yesDown = decisionYesDown(flow->table, dec);
    passFor(ZorGetDoubleClickTime() + 100);
    std::vector<Step> steps;
    addClickAt(
        &steps, dialogShown,
        [] {
            DrawWidget *face = widgetOf<DrawWidget>(propertyDialogManager(), WIDGET_DRAW,
                                                    [](DrawWidget *d) { return d->head.w == 128; });
            return centreOf(&face->head);
        });
    addClickButton(&steps, "閉じる");
    runSteps(steps);
    enterOn(os);
    EXPECT_TRUE(passUntil([&] { return (gStuck || gAt == gSteps.size()) && !propertyDialogManager(); }, 15000));
    ASSERT_FALSE(gStuck) << "stopped at step " << gAt;
    ASSERT_EQ(decisionYesDown(flow->table, dec), 1 - yesDown);
    EXPECT_TRUE(flow->table->records[dec].comment1.empty());

    ASSERT_TRUE(passUntil(
        [&] {
            ZorFocusWindow(os);
            return os->has_focus != 0;
        },
        3000));
    // Keys reach the edit step while the pointer is over the chart.
    human::moveTo(dpy(), [this](int ms) { passFor(ms); }, os->geometry.client_screen_x + 300,
                  os->geometry.client_screen_y + 300);
    human::key(dpy(), [this](int ms) { passFor(ms); }, XK_z, XK_Control_L);
    EXPECT_TRUE(passUntil([&] { return decisionYesDown(flow->table, dec) == yesDown; }, 3000));
    EXPECT_EQ(recordOfType(kSymDecision), dec); // the decision itself stays
}

} // namespace

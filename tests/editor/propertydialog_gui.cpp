// The property dialog of a decision on the X server: Enter on the symbol
// opens it, the comment and branch direction are kept by "閉じる" and
// undone by Ctrl+Z, and Escape leaves the symbol as it was; Enter on the
// start terminal opens the routine window, whose "閉じる" stores the comment.
#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/propertydialog.h"
#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"

#include <X11/keysym.h>

namespace {

// Steps run from the polls, the dialog's own loop included: each waits
// for its condition, then acts; a stuck step ends the run.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};
std::vector<Step> gSteps;
size_t gAt = 0;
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
    if (now - gSince < static_cast<uint64_t>(ZorGetDoubleClickTime()) + 100 || !gSteps[gAt].ready()) return;
    gSteps[gAt].act();
    gAt++;
    gSince = ZorGetTimeMs();
}

void runSteps(std::vector<Step> steps)
{
    gSteps = std::move(steps);
    gAt = 0;
    gSince = ZorGetTimeMs();
}

void clickIn(WidgetManager *wm, const WidgetHead *h)
{
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    Display *dpy = ZorGetDisplay();
    XTestFakeMotionEvent(dpy, -1, win->geometry.client_screen_x + static_cast<int>(h->x + h->w / 2),
                         win->geometry.client_screen_y + static_cast<int>(h->y + h->h / 2), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

void pressKey(KeySym key)
{
    Display *dpy = ZorGetDisplay();
    KeyCode kc = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
    XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
    XFlush(dpy);
}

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
    ASSERT_NE(b, nullptr) << text;
    clickIn(wm, &b->head);
}

void dumpWindow(WidgetManager *wm, const char *path)
{
    ZorDrawset *ds = ZorGetWindowDrawset(wm->window->window);
    FILE *f = fopen(path, "wb");
    fprintf(f, "P6 %d %d 255\n", ds->width, ds->height);
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++) {
            uint16_t v = ds->pixels[y * ds->stride + x];
            unsigned char rgb[3] = {(unsigned char)(((v >> 10) & 31) * 8), (unsigned char)(((v >> 5) & 31) * 8), (unsigned char)((v & 31) * 8)};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

bool dialogShown()
{
    WidgetManager *wm = propertyDialogManager();
    return wm && wm->window->window->mapped;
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
};

TEST_F(PropertyDialogX, DecisionThenRoutineDialogs)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    ZorWindow *os = win->os;
    // A decision placed in row 1 of column 0.
    editState().palette = paletteButtonOf(kSymDecision);
    pointerTo(os, 60, 70);
    click(1);
    ASSERT_TRUE(passUntil([&] { return recordOfType(kSymDecision) >= 0; }, 3000));
    int dec = recordOfType(kSymDecision);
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

} // namespace

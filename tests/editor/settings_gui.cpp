// The environment settings dialog on the X server, at the pace of a hand:
// a colour chosen for the background repaints the open edit window at
// once, the double-click time reaches the test buttons and the edit
// window's gestures, typed numbers and sizes are clamped, the option bits
// change alone, other windows refuse their close box while it is open; and
// in a whole run, opened from the explorer's file menu, what it set is in
// kestra.cfg after the exit.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/dialogs/freetextdialog.h"
#include "editor/dialogs/settingsdialog.h"
#include "editor/editwindow/editmodes.h"
#include "editor/explorer/explorer.h"
#include "editor/lettersort_copy.h"
#include "language/language.h"
#include "widgets/colourchooser.h"
#include "widgets/look.h"
#include "widgets/slider.h"
#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"
#include "support/human.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Screen point of a content point of a window.
void screenOf(ZorWindow *w, int x, int y, int *sx, int *sy)
{
    int32_t info[11] = {};
    ZorGetWindowInfo(w, info);
    *sx = w->geometry.client_screen_x + x;
    *sy = w->geometry.client_screen_y + y;
}

// What a hand does to widgets: move there, press, type.
struct Hand {
    human::Pass pass;
    Display *dpy() const { return ZorGetDisplay(); }
    void to(ZorWindow *w, int x, int y)
    {
        int sx = 0, sy = 0;
        screenOf(w, x, y, &sx, &sy);
        human::moveTo(dpy(), pass, sx, sy);
    }
    void toWidget(WidgetManager *wm, const void *widget)
    {
        auto *h = static_cast<const WidgetHead *>(widget);
        to(wm->window->window, static_cast<int>(h->x + h->w / 2), static_cast<int>(h->y + h->h / 2));
    }
    void click(WidgetManager *wm, const void *widget)
    {
        toWidget(wm, widget);
        human::click(dpy(), pass);
    }
    // Replaces a text box's text by typing: a click, End, erasing, the
    // text, Enter.
    void retype(WidgetManager *wm, const void *box, const std::string &text)
    {
        click(wm, box);
        human::key(dpy(), pass, XK_End);
        for (int k = 0; k < 5; k++) human::key(dpy(), pass, XK_BackSpace);
        human::type(dpy(), pass, text);
        human::key(dpy(), pass, XK_Return);
    }
    void slideTo(WidgetManager *wm, Slider *s, int value)
    {
        const WidgetHead &t = s->track->head;
        int at = -1;
        for (int x = static_cast<int>(t.x); x < t.x + t.w && at < 0; x++)
            if (SliderValueAt(s, x) == value) at = x;
        ASSERT_GE(at, 0) << value;
        to(wm->window->window, at, static_cast<int>(t.y + t.h / 2));
        human::click(dpy(), pass);
    }
};

int countPixels(const ZorDrawset *fb, ZorPixel p)
{
    int n = 0;
    for (int y = 0; y < fb->height; y++)
        for (int x = 0; x < fb->width; x++) n += fb->pixels[y * fb->stride + x] == p;
    return n;
}

class SettingsX : public EditWindowX {
protected:
    void SetUp() override
    {
        platformDclick = ZorGetDoubleClickTime();
        EditWindowX::SetUp();
    }
    void TearDown() override
    {
        if (started) {
            closeEnvironmentDialog(&app);
            closeFreeTextDialog(&app);
        }
        EditWindowX::TearDown();
        ZorSetDoubleClickTime(platformDclick); // the dialog handed the platform its own
    }
    int platformDclick = 0;
    Hand hand{[this](int ms) { passFor(ms); }};
    EnvironmentDialogView view()
    {
        EnvironmentDialogView v;
        environmentDialogView(&v);
        return v;
    }
    // A left double click on the window point with the given gap between
    // the first release and the second press.
    void slowDoubleClick(ZorWindow *w, int x, int y, int gapMs)
    {
        hand.to(w, x, y);
        human::doubleClick(dpy(), hand.pass, 1, human::kDoubleHoldMs, gapMs);
        passFor(600);
    }
};

TEST_F(SettingsX, ChangesReachTheEditWindowAtOnce)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    ZorWindow *os = win->os;
    // A free text to double-click on.
    editState().palette = paletteButtonOf(kSymFreeText);
    editState().freeText = "memo";
    hand.to(os, 300, 70);
    human::click(dpy(), hand.pass);
    ASSERT_TRUE(passUntil([&] { return count(kSymFreeText) == 1; }, 3000));
    passFor(400);

    // With the double-click time of 250 ms, presses 260 ms apart are two
    // clicks (each places a free text): no free text dialog.
    FreeTextDialogView ft;
    slowDoubleClick(os, 300, 70, 260);
    EXPECT_FALSE(freeTextDialogView(&ft));
    EXPECT_EQ(count(kSymFreeText), 3);

    openEnvironmentDialog(&app);
    EnvironmentDialogView v = view();
    ASSERT_NE(v.wm, nullptr);
    ZorWindow *dlg = v.wm->window->window;
    EXPECT_STREQ(dlg->title, "<KESTRA 環境設定> version 1.250");
    ASSERT_TRUE(passUntil([&] { return dlg->mapped != 0; }, 3000));
    passFor(300);

    // Other windows refuse their close box meanwhile.
    closeBox(os);
    passFor(400);
    EXPECT_EQ(findEditWindow(&app, flow), win);
    ASSERT_TRUE(environmentDialogView(&v));

    // Background colour: a swatch of the chooser's palette, then OK. The
    // edit window is painted with it while the dialog is still open.
    const ZorDrawset *fb = os->framebuffer;
    ZorPixel oldBack = envSettings.colours[ENV_BACK].pixel;
    int backBefore = countPixels(fb, oldBack);
    EXPECT_GT(backBefore, win->width * win->height / 2);
    int pick = -1;
    for (int i = 0; i < PAL_COUNT && pick < 0; i++)
        if (widgetPalette[i].r > 0.9 && widgetPalette[i].g < 0.1 && widgetPalette[i].b > 0.9) pick = i;
    ASSERT_GE(pick, 0) << "no magenta swatch";
    hand.click(v.wm, v.colours[kSetColourBack]);
    ASSERT_TRUE(passUntil([&] { return environmentDialogView(&v) && v.chooser; }, 3000));
    ZorWindow *cw = v.chooser->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return cw->mapped != 0; }, 3000));
    passFor(200);
    const WidgetHead &pal = v.chooser->palette->head;
    hand.to(cw, static_cast<int>(pal.x) + (pick % 9) * 18 + 8, static_cast<int>(pal.y) + (pick / 9) * 18 + 8);
    human::click(dpy(), hand.pass);
    hand.click(v.chooser->wm, v.chooser->ok);
    ASSERT_TRUE(passUntil([&] { return environmentDialogView(&v) && !v.chooser; }, 3000));
    EXPECT_DOUBLE_EQ(envSettings.colours[ENV_BACK].r, widgetPalette[pick].r);
    EXPECT_DOUBLE_EQ(envSettings.colours[ENV_BACK].b, widgetPalette[pick].b);
    ZorPixel newBack = envSettings.colours[ENV_BACK].pixel;
    ASSERT_NE(newBack, oldBack);
    EXPECT_EQ(countPixels(fb, newBack), backBefore);
    EXPECT_EQ(countPixels(fb, oldBack), 0);

    // Double-click time: the slider's right end is 450 ms, handed to the
    // platform at once; its test button takes presses 250 ms apart for a
    // double click.
    hand.slideTo(v.wm, v.dclick, 450);
    ASSERT_TRUE(passUntil([&] { return envSettings.dclickTime == 450; }, 2000));
    EXPECT_EQ(ZorGetDoubleClickTime(), 450);
    passFor(500);
    hand.toWidget(v.wm, v.doubleTest);
    human::doubleClick(dpy(), hand.pass, 1, human::kDoubleHoldMs, 250);
    ASSERT_TRUE(passUntil([&] { return std::string(v.testResult->text) == "ﾀﾞﾌﾞﾙｸﾘｯｸ"; }, 2000));
    hand.click(v.wm, v.singleTest);
    ASSERT_TRUE(passUntil([&] { return std::string(v.testResult->text) == "ｼﾝｸﾞﾙｸﾘｯｸ"; }, 2000));

    // Typed numbers and sizes are clamped to their ranges.
    struct Typed {
        const void *box;
        const char *text;
        std::function<std::string()> stored;
        const char *want;
    } typed[] = {
        {v.fields[kSetFieldAutoSave]->box, "120", [] { return std::to_string(envSettings.autoSaveSpan); }, "99"},
        {v.fields[kSetFieldPitch]->box, "2", [] { return std::to_string(envSettings.linePitch); }, "4"},
        {v.fields[kSetFieldLanes]->box, "17", [] { return std::to_string(envSettings.lineNumber); }, "16"},
        {v.sizes[0], "3", [] { return std::to_string(envSettings.fontSize[0]); }, "2.000000"},
        {v.sizes[2], "0.1", [] { return std::to_string(envSettings.fontSize[2]); }, "0.500000"},
        {v.sizes[1], "1.25", [] { return std::to_string(envSettings.fontSize[1]); }, "1.250000"},
    };
    for (const Typed &t : typed) {
        hand.retype(v.wm, t.box, t.text);
        EXPECT_TRUE(passUntil([&] { return t.stored() == t.want; }, 2000)) << t.text << " gave " << t.stored();
    }
    EXPECT_STREQ(TextBoxText(v.fields[kSetFieldAutoSave]->box), "99");
    EXPECT_STREQ(TextBoxText(v.sizes[0]), "2.00");

    // The option bits change alone.
    envSettings.sortOption = 0x16; // bits 1, 2 and 4 have no control
    ButtonSetChecked(v.checks[kSetCheckJump], 0);
    ButtonSetChecked(v.checks[kSetCheckFreeText], 0);
    hand.click(v.wm, v.checks[kSetCheckJump]);
    EXPECT_TRUE(passUntil([&] { return envSettings.sortOption == 0x17; }, 2000));
    hand.click(v.wm, v.checks[kSetCheckFreeText]);
    EXPECT_TRUE(passUntil([&] { return envSettings.sortOption == 0x1F; }, 2000));
    hand.click(v.wm, v.checks[kSetCheckJump]);
    EXPECT_TRUE(passUntil([&] { return envSettings.sortOption == 0x1E; }, 2000));
    hand.click(v.wm, v.checks[kSetCheckPageGrid]);
    EXPECT_TRUE(passUntil([&] { return envSettings.pageGridDisplay == 0; }, 2000));

    // A font name is kept as typed.
    hand.click(v.wm, v.fonts[3]);
    human::key(dpy(), hand.pass, XK_End);
    human::type(dpy(), hand.pass, "Z");
    human::key(dpy(), hand.pass, XK_Return);
    EXPECT_TRUE(passUntil([&] { return envSettings.systemFont[3] == "ＭＳ ゴシックZ"; }, 2000));

    hand.click(v.wm, v.close);
    ASSERT_TRUE(passUntil([&] { return !environmentDialogView(&v); }, 3000));

    // The edit window's gestures use the new time: the same presses 260 ms
    // apart are a double click now, which opens the free text.
    ZorFocusWindow(os);
    passFor(300);
    slowDoubleClick(os, 300, 70, 260);
    EXPECT_TRUE(passUntil([&] { return freeTextDialogView(&ft); }, 3000));
}

// The menu waits for its answer inside a pass: the hand that picks its row
// acts from the poll of one of the menu's own passes.
void (*gRealPoll)(AppState *) = nullptr;
std::function<void(AppState *)> gOnPoll;
bool gInPoll = false;
void watchingPoll(AppState *app)
{
    gRealPoll(app);
    if (gOnPoll && !gInPoll) {
        gInPoll = true;
        gOnPoll(app);
        gInPoll = false;
    }
}

// A whole run: the explorer's file menu opens the dialog, and what it set
// is written to kestra.cfg at the exit.
TEST(SettingsRun, ValuesAreInTheFileAfterTheExit)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("settingsrun");
    std::string exe = (dir / "kestravox").string();
    std::string program = (dir / "lettersort.flx").string();
    char *argv[] = {exe.data(), program.data()};
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    gRealPoll = hooks.poll;
    hooks.poll = watchingPoll;
    AppState app;
    app.hooks = &hooks;
    app.lastAutoSave = app.lastRefresh = static_cast<uint32_t>(hooks.clockMs());
    appStartup(&app, 2, argv);
    auto passFor = [&](int ms) {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) appLoopPass(&app);
    };
    auto passUntil = [&](const std::function<bool()> &done, int ms) {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
            appLoopPass(&app);
            if (done()) return true;
        }
        return false;
    };
    Hand hand{passFor};
    ExplorerState *ex = explorerState(&app);
    ASSERT_NE(ex, nullptr);
    ZorWindow *ew = ex->wm->window->window;
    ASSERT_TRUE(passUntil([&] { return ew->mapped && ew->present_count > 0; }, 5000));
    passFor(300);

    // " 環境設定" is the menu's eighth row.
    bool picked = false;
    gOnPoll = [&](AppState *) {
        if (picked || ex->openKind != kOpenMenu) return;
        auto *menu = static_cast<PopupMenu *>(ex->openMenu);
        ZorWindow *mw = menu->wm->window->window;
        if (!mw->mapped) return;
        picked = true;
        passFor(200);
        hand.to(mw, 24, 1 + 7 * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2);
        human::click(hand.dpy(), hand.pass);
    };
    hand.click(ex->wm, ex->fileButton);
    gOnPoll = nullptr;
    EXPECT_TRUE(picked);
    EnvironmentDialogView v;
    ASSERT_TRUE(passUntil([&] { return environmentDialogView(&v); }, 3000));
    ZorWindow *dlg = v.wm->window->window;
    ASSERT_TRUE(passUntil([&] { return dlg->mapped != 0; }, 3000));
    passFor(300);

    // The explorer refuses its close box while the dialog is open.
    pressCloseBox(ew);
    passFor(400);
    EXPECT_EQ(explorerState(&app), ex);

    hand.slideTo(v.wm, v.dclick, 300);
    hand.retype(v.wm, v.fields[kSetFieldAutoSave]->box, "120");
    hand.click(v.wm, v.checks[kSetCheckGrid]); // on by default: off
    ASSERT_TRUE(passUntil([&] { return envSettings.autoSaveSpan == 99 && envSettings.gridDisplay == 0; }, 2000));
    hand.click(v.wm, v.close);
    ASSERT_TRUE(passUntil([&] { return !environmentDialogView(&v); }, 3000));

    // Open again at the exit: closed with the run, nothing left behind.
    openEnvironmentDialog(&app);
    passFor(200);
    appShutdown(&app);
    EXPECT_FALSE(environmentDialogView(&v));
    std::string cfg = slurp(dir / "kestra.cfg");
    EXPECT_NE(cfg.find("\n[dclick time] 300\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\n[auto save span] 99\n"), std::string::npos);
    EXPECT_NE(cfg.find("\n[grig display] 0\n"), std::string::npos);
    gOnPoll = nullptr;
    setUiHooks(nullptr);
    setLanguageHooks(nullptr);
}

} // namespace

// The real spine with the editor's table and lettersort on the command
// line, driven by real X events (XTest): the explorer lists the program's
// routines, a double click opens the main routine's edit window, and the
// file menu's " 終了" ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "editor/editor.h"
#include "editor/explorer.h"
#include "platform/x11/window.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

enum Step { kWaitExplorer, kWaitEditWindow, kWaitMenu, kWaitQuit };

struct Seen {
    Step step = kWaitExplorer;
    uint64_t started = 0, stepAt = 0;
    bool timedOut = false, warned = false;
    std::string title;
    std::vector<std::string> tree, mainRows, funcRows;
    std::string mainCaption, funcCaption;
    bool editWindowOpened = false;
    std::string editTitle;
};
Seen seen;
void (*realPoll)(AppState *) = nullptr;

void clickAt(int x, int y, int times = 1)
{
    Display *dpy = ZorGetDisplay();
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    for (int k = 0; k < times; k++) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    XFlush(dpy);
}

// Screen point of a content point of a widget manager's window.
void screenOf(WidgetManager *wm, double x, double y, int *sx, int *sy)
{
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    *sx = win->geometry.client_screen_x + static_cast<int>(x);
    *sy = win->geometry.client_screen_y + static_cast<int>(y);
}

std::vector<std::string> column0(const ListBox *lb)
{
    std::vector<std::string> out;
    for (int i = 0; i < lb->row_count; i++) out.push_back(lb->rows[i].cells[0] ? lb->rows[i].cells[0] : "");
    return out;
}

Flow *mainFlow(AppState *app)
{
    if (!app->programList || app->programList->documents.empty()) return nullptr;
    ProgramDocument *doc = app->programList->documents.front();
    return doc->entries.empty() ? nullptr : doc->entries.front();
}

// The explorer's picture for looking at after a run (PPM, no library needed).
void writePicture(const ZorDrawset *ds, const fs::path &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", ds->width, ds->height);
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++) {
            uint16_t p = ds->pixels[y * ds->stride + x];
            unsigned char rgb[3] = {static_cast<unsigned char>(((p >> 10) & 31) * 255 / 31),
                                    static_cast<unsigned char>(((p >> 5) & 31) * 255 / 31),
                                    static_cast<unsigned char>((p & 31) * 255 / 31)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

void next(Step s)
{
    seen.step = s;
    seen.stepAt = ZorGetTimeMs();
}

void watchingPoll(AppState *app)
{
    realPoll(app);
    uint64_t now = ZorGetTimeMs();
    ExplorerState *ex = explorerState(app);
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
        if (ex && ex->window && ex->window->width > 0 && ex->window->os->present_count > 0 && now - seen.stepAt > 300) {
            seen.title = ex->window->os->title ? ex->window->os->title : "";
            seen.tree = column0(ex->tree);
            seen.mainRows = column0(ex->lists[kMainList]);
            seen.funcRows = column0(ex->lists[kFuncList]);
            seen.mainCaption = ex->tabs->captions[0];
            seen.funcCaption = ex->tabs->captions[1];
            writePicture(ex->wm->window->canvas, fs::path(KV_TEST_OUT_DIR) / "explorer" / "explorer.ppm");
            ListBox *lb = ex->lists[kMainList];
            int x = 0, y = 0;
            screenOf(ex->wm, lb->head.x + 24, lb->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT), &x, &y);
            clickAt(x, y, 2);
            next(kWaitEditWindow);
        }
        break;
    case kWaitEditWindow:
        if (Flow *f = mainFlow(app)) {
            if (FlowWindow *w = findEditWindow(app, f); w && w->os && now - seen.stepAt > 300) {
                seen.editWindowOpened = true;
                seen.editTitle = w->os->title ? w->os->title : "";
                next(kWaitMenu);
            }
        }
        if (seen.step == kWaitEditWindow && now - seen.stepAt > 8000) next(kWaitMenu); // go on to quit
        if (seen.step == kWaitMenu && ex) {
            int x = 0, y = 0;
            screenOf(ex->wm, ex->fileButton->head.x + 16, ex->fileButton->head.y + 8, &x, &y);
            clickAt(x, y);
        }
        break;
    case kWaitMenu:
        // Inside the menu's own loop: choose its tenth row, " 終了".
        if (ex && ex->openKind == kOpenMenu && now - seen.stepAt > 200) {
            auto *menu = static_cast<PopupMenu *>(ex->openMenu);
            int x = 0, y = 0;
            screenOf(menu->wm, 24, 1 + 9 * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2, &x, &y);
            clickAt(x, y);
            next(kWaitQuit);
        }
        break;
    case kWaitQuit:
        break;
    }
}

} // namespace

TEST(Explorer, ListsLettersortOpensItsMainRoutineAndQuitsFromTheFileMenu)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path repo = fs::path(KV_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "explorer";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char *f : {"lettersort.flx", "lettersort.txm"})
        fs::copy_file(repo / "samples" / "programs" / "lettersort" / f, dir / f);
    fs::copy_file(repo / "data" / "c.lng", dir / "c.lng");
    std::string exe = (dir / "kestravox").string();
    std::string program = (dir / "lettersort.flx").string();
    std::string other = (dir / "notes.txt").string(); // no ".flx": not opened
    char *argv[] = {exe.data(), program.data(), other.data()};

    AppHooks hooks = *editorHooks();
    realPoll = hooks.poll;
    hooks.poll = watchingPoll;
    seen = Seen();
    seen.started = seen.stepAt = ZorGetTimeMs();
    EXPECT_EQ(appRun(3, argv, &hooks), 0);

    EXPECT_FALSE(seen.timedOut) << "stopped at step " << seen.step;
    EXPECT_FALSE(seen.warned) << "lettersort was not changed, nothing to ask";
    EXPECT_EQ(seen.title, "Kestra Vox Explorer");
    EXPECT_EQ(seen.tree, (std::vector<std::string>{"編集中ﾌｧｲﾙ", "lettersort.flx", "[ｸﾘｯﾌﾟﾎﾞｰﾄﾞ]"}));
    EXPECT_EQ(seen.mainRows, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(seen.editWindowOpened) << "the double click opened no edit window";
    EXPECT_EQ(seen.editTitle, "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ <lettersort/main>  ORBIS WORKSHOPS");
    EXPECT_FALSE(seen.mainCaption.empty());
    EXPECT_TRUE(fs::exists(dir / "kestra.cfg")) << "settings written at shutdown";
}

// "実行" on a copy of lettersort with one statement made wrong, driven by
// real X events at a hand's pace: the compiler's error is listed on that
// symbol, and a double click on it opens main with the symbol marked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/buildmessages.h"
#include "editor/editor.h"
#include "editor/editwindow/editwindow.h"
#include "editor/explorer/explorer.h"
#include "editor/lettersort_copy.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "widgets/widgettypes.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include "support/human.h"

namespace fs = std::filesystem;

namespace {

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
    const std::string from = "bytes = 5\n\t\t\t\t20 3d 20 30 3b ";
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "bytes = 6\n\t\t\t\t20 3d 20 7a 7a 3b ");
    std::ofstream(txm, std::ios::binary) << text;
}

struct Editor {
    AppHooks hooks{};
    AppState app;
    bool passUntil(const std::function<bool()> &done, int ms)
    {
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
            if (appLoopPass(&app)) return false;
            if (done()) return true;
        }
        return false;
    }
    void passFor(int ms)
    {
        passUntil([] { return false; }, ms);
    }
};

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
    std::string flx = readFile(dir / "lettersort.flx"), txm = readFile(dir / "lettersort.txm");
    std::string exe = (dir / "kestravox").string(), program = (dir / "lettersort.flx").string();
    char *argv[] = {exe.data(), program.data()};

    setLinkerTrace(0);
    Editor run;
    run.hooks = *editorHooks();
    run.hooks.programDirectoryOf = argvFolder;
    run.app.hooks = &run.hooks;
    appStartup(&run.app, 2, argv);
    Display *dpy = ZorGetDisplay();
    ASSERT_NE(dpy, nullptr);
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
    std::string routine = list->rows[0].cells[0], symbol = list->rows[0].cells[1], text = list->rows[0].cells[2];
    EXPECT_EQ(routine, "main");
    EXPECT_EQ(symbol.rfind("2 \"i = zz;\"", 0), 0u) << symbol;
    EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
    EXPECT_NE(text.find("zz"), std::string::npos) << text;
    EXPECT_EQ(findEditWindow(&run.app, main), nullptr) << "no edit window before the double click";
    EXPECT_EQ(main->table->records[2].status & kStatusJump, 0u);

    // The program's own files were not written; the text went to the build folder.
    EXPECT_EQ(readFile(dir / "lettersort.flx"), flx);
    EXPECT_EQ(readFile(dir / "lettersort.txm"), txm);
    EXPECT_FALSE(fs::exists(dir / "lettersort.c"));
    EXPECT_TRUE(fs::exists(dir / "lettersort_build" / "lettersort.c"));

    WidgetManager *wm = list->head.manager;
    ASSERT_NE(wm, nullptr);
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
    human::key(dpy, pass, XK_F5);
    ASSERT_TRUE(run.passUntil([] { return !buildRunning() && !buildMessageList(); }, 30000))
        << "the messages of the failed build are gone after a good one";
    EXPECT_TRUE(fs::exists(dir / "lettersort_build" / "lettersort"));

    run.app.quitRequest = 100;
    run.passFor(50);
    appShutdown(&run.app);
}

// Console windows on the X server, driven by real X events at a hand's pace:
// a flood of output, programs that never end, input to the end of file,
// Ctrl+C, Japanese text both ways, the exit status; and "実行" on lettersort
// from the explorer to its sorted letters.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "editor/dialogs/console.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"
#include "editor/explorer/explorer.h"
#include "editor/lettersort_copy.h"
#include "linker/linker.h"
#include "editwindow_fixture.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include "support/human.h"

namespace fs = std::filesystem;

namespace {

void pollWithConsoles(AppState *app)
{
    appPlatformHooks()->poll(app);
    consoleAfterPoll(app);
}

bool groupGone(int pid) { return kill(-pid, 0) != 0 && errno == ESRCH; }

std::string u8s(const char8_t *s) { return reinterpret_cast<const char *>(s); }

std::string shownText(ConsoleWindow *c) { return consoleTextAll(consoleText(c)); }

// Types the letters one line each, each after its prompt, and waits for the
// last of lettersort's nine passes (descending order) and its end.
bool answerLettersort(AppState *app, ConsoleWindow *c, const std::string &letters)
{
    human::Pass hand = [app](int ms) { passUntil(app, [] { return false; }, ms); };
    auto shows = [&](const std::string &text) {
        return passUntil(app, [&] { return shownText(c).find(text) != std::string::npos; }, 5000);
    };
    std::string accepted;
    for (char letter : letters) {
        std::string prompt = "アルファベットを入力してください [" + std::to_string(accepted.size()) + "] ";
        if (!passUntil(app, [&] { return consoleText(c).lines.back() == prompt; }, 5000)) return false;
        human::type(ZorGetDisplay(), hand, std::string(1, letter) + "\n");
        if (letter >= 'A' && letter <= 'z') accepted += letter;
    }
    std::sort(accepted.begin(), accepted.end(), std::greater<char>());
    std::string last;
    for (char l : accepted) last += std::string(1, l) + " ";
    return shows("---<lettersort結果表示>---\n") && shows(last + "\n[終了しました (終了コード 0)]");
}

class ConsoleX : public EditWindowX {
protected:
    void SetUp() override
    {
        EditWindowX::SetUp();
        if (IsSkipped()) return;
        hooks.poll = pollWithConsoles;
    }
    void TearDown() override
    {
        if (started) {
            if (Display *d = dpy()) {
                for (int b = 4; b <= 5; b++) XTestFakeButtonEvent(d, static_cast<unsigned>(b), False, CurrentTime);
                XSync(d, False);
            }
            closeConsoleWindows(&app);
            EXPECT_TRUE(app.consoles.empty());
        }
        EditWindowX::TearDown();
    }
    human::Pass hand()
    {
        return [this](int ms) { passFor(ms); };
    }
    ZorWindow *os(ConsoleWindow *c) { return consoleManager(c)->window->window; }
    // A console on the program, mapped and holding the keyboard.
    ConsoleWindow *open(const std::vector<std::string> &argv, const std::string &title = "console")
    {
        ConsoleWindow *c = openConsoleWindow(&app, argv, "", title);
        if (!c) return nullptr;
        ZorWindow *w = os(c);
        bool ready = passUntil(
            [&] {
                ZorFocusWindow(w);
                return w->mapped && w->has_focus;
            },
            5000);
        return ready ? c : nullptr;
    }
    // The pointer over the middle of a widget of the console.
    void pointAt(ConsoleWindow *c, void *widget)
    {
        auto *h = static_cast<WidgetHead *>(widget);
        ZorWindow *w = os(c);
        int32_t info[11];
        ZorGetWindowInfo(w, info);
        human::moveTo(dpy(), hand(), w->geometry.client_screen_x + static_cast<int>(h->x + h->w / 2),
                      w->geometry.client_screen_y + static_cast<int>(h->y + h->h / 2));
    }
    bool ends(ConsoleWindow *c, int ms)
    {
        return passUntil([&] { return !consoleState(c).running; }, ms);
    }
    std::string shown(ConsoleWindow *c) { return shownText(c); }
    bool shows(ConsoleWindow *c, const std::string &text, int ms)
    {
        return passUntil([&] { return shown(c).find(text) != std::string::npos; }, ms);
    }
};

TEST_F(ConsoleX, FiftyMegabytesKeepTheWindowAnsweringAndTheScrollBackBounded)
{
    const uint64_t kBytes = 50ull << 20;
    ConsoleWindow *c = open({"/bin/sh", "-c",
                             "yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c " + std::to_string(kBytes) +
                                 "; echo; echo END"});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(passUntil([&] { return consoleState(c).bytesRead > (1u << 20); }, 10000));
    ASSERT_TRUE(consoleState(c).running);
    // Mid-flood the wheel takes the view up into the scroll-back, and it stays there.
    pointAt(c, consoleTextArea(c));
    human::click(dpy(), hand(), 4);
    ASSERT_TRUE(passUntil([&] { return !consoleState(c).following; }, 3000));
    ASSERT_TRUE(consoleState(c).running) << "the flood ended before the wheel was seen";
    std::string viewed = consoleText(c).lines[static_cast<size_t>(consoleState(c).top)];
    size_t longest = 0;
    int passes = 0;
    bool ended = passUntil(
        [&] {
            passes++;
            longest = std::max(longest, consoleText(c).lines.size());
            return !consoleState(c).running;
        },
        180000);
    ASSERT_TRUE(ended);
    ConsoleState s = consoleState(c);
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(0, s.exitCode);
    // Every byte was read (a terminal writes CR LF), never more than the bound in a pass.
    EXPECT_GE(s.bytesRead, kBytes);
    EXPECT_LE(s.mostInAPass, 64u * 1024);
    EXPECT_GE(passes, static_cast<int>(kBytes / (64 * 1024)) / 2);
    const ConsoleText &t = consoleText(c);
    EXPECT_LE(longest, t.maxLines);
    EXPECT_GT(t.dropped, 0u);
    ASSERT_GE(t.lines.size(), 3u);
    EXPECT_EQ("END", t.lines[t.lines.size() - 3]);
    EXPECT_EQ("[終了しました (終了コード 0)]", t.lines[t.lines.size() - 2]);
    EXPECT_STREQ("終了しました (終了コード 0)", consoleStatusText(c));
    // The view did not follow; it kept to its text while old lines went
    // (or to the oldest line left once its own was dropped).
    EXPECT_FALSE(s.following);
    EXPECT_LT(s.top, static_cast<int>(t.lines.size()) - 24);
    EXPECT_TRUE(s.top == 0 || t.lines[static_cast<size_t>(s.top)] == viewed);
}

TEST_F(ConsoleX, AProgramThatNeverEndsGoesWithItsWindow)
{
    const char *scripts[] = {"while :; do sleep 1; done", "trap '' TERM; while :; do sleep 1; done"};
    for (const char *script : scripts) {
        ConsoleWindow *c = open({"/bin/sh", "-c", script});
        ASSERT_NE(nullptr, c) << script;
        passFor(400);
        int pid = consoleState(c).pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(0, kill(-pid, 0)) << script;
        pressCloseBox(os(c));
        // The window goes at once; the record once the program is gone.
        ASSERT_TRUE(passUntil([&] { return !consoleAlive(&app, c) || !consoleManager(c); }, 2000)) << script;
        ASSERT_TRUE(passUntil([&] { return !consoleAlive(&app, c); }, 6000)) << script;
        EXPECT_TRUE(passUntil([&] { return groupGone(pid); }, 2000)) << script;
        errno = 0;
        EXPECT_EQ(-1, waitpid(pid, nullptr, WNOHANG)) << script; // reaped: no zombie
        EXPECT_EQ(ECHILD, errno);
    }
}

TEST_F(ConsoleX, TheStopButtonEndsItAndTheSignalIsShown)
{
    ConsoleWindow *c = open({"sleep", "100"});
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("実行中", consoleStatusText(c));
    pointAt(c, consoleStopButton(c));
    human::click(dpy(), hand());
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_EQ(SIGTERM, consoleState(c).signal);
    EXPECT_STREQ("シグナル 15 (SIGTERM) で終了しました", consoleStatusText(c));
    EXPECT_NE(std::string::npos, shown(c).find("[シグナル 15 (SIGTERM) で終了しました]"));
    // The window stays for reading; the button has nothing left to stop.
    ASSERT_NE(nullptr, consoleManager(c));
    EXPECT_EQ(WIDGET_DISABLED, static_cast<WidgetHead *>(consoleStopButton(c))->enable);
    EXPECT_TRUE(groupGone(consoleState(c).pid));
}

TEST_F(ConsoleX, TypedLinesReachTheProgramUntilCtrlD)
{
    ConsoleWindow *c = open({"/bin/sh", "-c",
                             "n=0; while read l; do n=$((n+1)); echo \"got $l\"; done; echo \"lines $n\"; exit 4"});
    ASSERT_NE(nullptr, c);
    human::type(dpy(), hand(), "abc\n");
    ASSERT_TRUE(shows(c, "got abc", 3000));
    // Backspace goes through the terminal's erase.
    human::type(dpy(), hand(), "x yq");
    human::key(dpy(), hand(), XK_BackSpace);
    human::type(dpy(), hand(), "\n");
    ASSERT_TRUE(shows(c, "got x y\n", 3000)) << shown(c);
    human::key(dpy(), hand(), XK_d, XK_Control_L);
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_NE(std::string::npos, shown(c).find("lines 2")) << shown(c);
    ConsoleState s = consoleState(c);
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(4, s.exitCode);
    EXPECT_STREQ("終了しました (終了コード 4)", consoleStatusText(c));
}

TEST_F(ConsoleX, CtrlCInterruptsTheProgram)
{
    ConsoleWindow *c = open({"cat"});
    ASSERT_NE(nullptr, c);
    human::type(dpy(), hand(), "hi\n");
    // The terminal's echo, then cat's copy.
    ASSERT_TRUE(shows(c, "hi\nhi\n", 3000)) << shown(c);
    human::key(dpy(), hand(), XK_c, XK_Control_L);
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_EQ(SIGINT, consoleState(c).signal);
    EXPECT_STREQ("シグナル 2 (SIGINT) で終了しました", consoleStatusText(c));
}

TEST_F(ConsoleX, JapaneseIsShownAndTyped)
{
    // The program writes UTF-8 bytes of its own, then its argument (given
    // here in internal text), then copies its input.
    ConsoleWindow *c = open({"/bin/sh", "-c", "printf '\\346\\227\\245\\346\\234\\254\\350\\252\\236\\n'; echo \"$0\"; cat",
                             "引数です"},
                            "実行 日本");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(std::string("実行 日本"), os(c)->title);
    ASSERT_TRUE(shows(c, "日本語\n引数です\n", 3000)) << shown(c);
    // Committed input-method text, as the XIM path queues it.
    ZorQueueImeText(os(c), u8s(u8"漢字ｶﾅ").c_str());
    passFor(300);
    human::key(dpy(), hand(), XK_Return);
    ASSERT_TRUE(shows(c, "漢字ｶﾅ\n漢字ｶﾅ\n", 3000)) << shown(c);
    human::key(dpy(), hand(), XK_d, XK_Control_L);
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_EQ(0, consoleState(c).exitCode);
}

TEST_F(ConsoleX, CopyTakesTheTextAndShiftInsertTypesTheClipboard)
{
    ConsoleWindow *c = open({"cat"});
    ASSERT_NE(nullptr, c);
    human::type(dpy(), hand(), "one\n");
    ASSERT_TRUE(shows(c, "one\none\n", 3000));
    pointAt(c, consoleCopyButton(c));
    human::click(dpy(), hand());
    char *clip = ClipboardGetText();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(shown(c), clip);
    std::free(clip);
    ClipboardSetText("貼り\n付け\n");
    human::key(dpy(), hand(), XK_Insert, XK_Shift_L);
    // Both lines arrive at once: the terminal echoes them before cat copies them.
    ASSERT_TRUE(shows(c, "one\n貼り\n付け\n貼り\n付け\n", 3000)) << shown(c);
    human::key(dpy(), hand(), XK_d, XK_Control_L);
    ASSERT_TRUE(ends(c, 5000));
}

TEST_F(ConsoleX, LettersortAsksTenTimesAndPrintsTheSortedLetters)
{
    ConsoleWindow *c = open({KV_LETTERSORT_UTF8});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(answerLettersort(&app, c, "qwer1tyuiop")) << shown(c);
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_TRUE(consoleState(c).exited);
    EXPECT_EQ(0, consoleState(c).exitCode);
    // The digit was refused: prompt [4] came twice.
    EXPECT_NE(std::string::npos, shown(c).find("[4] 1\n\nアルファベットを入力してください [4] t")) << shown(c);
    EXPECT_NE(std::string::npos, shown(c).find("---<入力結果表示>---\nq w e r t y u i o p \n"));
}

TEST_F(ConsoleX, AResizedWindowResizesTheTerminal)
{
    ConsoleWindow *c = open({"/bin/sh", "-c",
                             "trap 'stty size; printf \"%0100d|\\n\" 0' WINCH; stty size; while :; do sleep 0.1; done"});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(shows(c, "24 80\n", 3000)) << shown(c);
    ZorWindow *w = os(c);
    int32_t info[11] = {};
    ZorGetWindowInfo(w, info);
    int startW = info[2], startH = info[3];
    // Twenty columns and six rows more, as a window manager resizes it.
    ZorResizeWindow(w, startW + 20 * 8, startH + 6 * 16);
    ASSERT_TRUE(shows(c, "30 100\n", 3000)) << shown(c);
    // A line of 101 cells wraps at the new width.
    ASSERT_TRUE(shows(c, std::string(100, '0') + "\n|\n", 3000)) << shown(c);
    auto *area = static_cast<WidgetHead *>(consoleTextArea(c));
    auto *stop = static_cast<WidgetHead *>(consoleStopButton(c));
    EXPECT_EQ(100 * 8 + 6, static_cast<int>(area->w));
    EXPECT_EQ(30 * 16 + 4, static_cast<int>(area->h));
    ZorGetWindowInfo(w, info);
    EXPECT_EQ(info[2] - 4, static_cast<int>(stop->x + stop->w));
    EXPECT_LE(stop->y + stop->h, info[3]);
    // Smaller than the least the terminal keeps: 32 x 4, and the window
    // goes no smaller than that.
    ZorResizeWindow(w, 60, 60);
    ASSERT_TRUE(shows(c, "4 32\n", 3000)) << shown(c);
    ZorGetWindowInfo(w, info);
    EXPECT_EQ(info[2], static_cast<int>(stop->x + stop->w) + 4);
}

TEST_F(ConsoleX, AProgramThatCannotStartSaysWhy)
{
    ConsoleWindow *c = open({"no-such-program-anywhere"});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(ends(c, 5000));
    EXPECT_EQ(ENOENT, consoleState(c).startError);
    std::string status = consoleStatusText(c);
    EXPECT_EQ(0u, status.find("起動できません: ")) << status;
    closeConsoleWindow(&app, c);
    EXPECT_FALSE(consoleAlive(&app, c));
}

} // namespace

TEST(RunLettersort, FromTheExplorerToTheSortedLettersAndStatusZero)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("runlettersort");
    std::string exe = (dir / "kestravox").string(), program = (dir / "lettersort.flx").string();
    char *argv[] = {exe.data(), program.data()};
    setLinkerTrace(0);
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    AppState app;
    app.hooks = &hooks;
    appStartup(&app, 2, argv);
    Display *dpy = ZorGetDisplay();
    ASSERT_NE(dpy, nullptr);
    human::Pass hand = [&](int ms) { passUntil(&app, [] { return false; }, ms); };

    ExplorerState *ex = nullptr;
    ASSERT_TRUE(passUntil(
        &app,
        [&] {
            ex = explorerState(&app);
            return ex && ex->wm->window->window->mapped && ex->runButton;
        },
        10000));
    const WidgetHead &b = ex->runButton->head;
    ZorWindow *exWin = ex->wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(exWin, info);
    human::moveTo(dpy, hand, exWin->geometry.client_screen_x + static_cast<int>(b.x + b.w / 2),
                  exWin->geometry.client_screen_y + static_cast<int>(b.y + b.h / 2));
    human::click(dpy, hand);
    // Generated, compiled while the loop goes on, then run in a console.
    ASSERT_TRUE(passUntil(&app, [&] { return !app.consoles.empty(); }, 60000)) << "no console opened";
    ConsoleWindow *c = app.consoles.back();
    ZorWindow *w = consoleManager(c)->window->window;
    EXPECT_EQ(std::string("lettersort"), w->title);
    ASSERT_TRUE(passUntil(
        &app,
        [&] {
            ZorFocusWindow(w);
            return w->mapped && w->has_focus;
        },
        5000));
    ASSERT_TRUE(passUntil(&app, [&] { return shownText(c) == "アルファベットを入力してください [0] "; }, 5000))
        << shownText(c);
    EXPECT_TRUE(answerLettersort(&app, c, "kestravoxq")) << shownText(c);
    ConsoleState s = consoleState(c);
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(0, s.exitCode);
    EXPECT_STREQ("終了しました (終了コード 0)", consoleStatusText(c));
    EXPECT_NE(std::string::npos, shownText(c).find("---<入力結果表示>---\nk e s t r a v o x q \n"));

    app.quitRequest = 100;
    passUntil(&app, [] { return false; }, 50);
    appShutdown(&app);
}

// The language library editor in the real spine, driven by a "hand": a
// thread of its own that sends X events at human timing (tests/support/
// human.h) while kestravox runs its loop undisturbed, and that looks at
// the application only through calls run on the main thread between
// passes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/libraryeditor.h"
#include "editor/editor.h"
#include "editor/explorer/explorer.h"
#include "editor/lettersort_copy.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "widgets/cell.h"
#include "widgets/filedialog.h"
#include "widgets/tabpanel.h"
#include "widgets/widgettypes.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include "support/captions.h"
#include "support/human.h"

namespace fs = std::filesystem;

namespace {

// Calls from the hand thread, run by the main thread in its poll.
struct MainCalls {
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> pending;
    bool done = false, ended = false;

    void serve()
    {
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> l(m);
            if (!pending) return;
            f = std::move(pending);
            pending = nullptr; // a nested pass must not run it again
        }
        f();
        {
            std::lock_guard<std::mutex> l(m);
            done = true;
        }
        cv.notify_all();
    }
    // False once the run has ended.
    bool call(std::function<void()> f)
    {
        std::unique_lock<std::mutex> l(m);
        if (ended) return false;
        pending = std::move(f);
        done = false;
        cv.wait(l, [&] { return done || ended; });
        return done;
    }
    void end()
    {
        {
            std::lock_guard<std::mutex> l(m);
            ended = true;
        }
        cv.notify_all();
    }
};

MainCalls gCalls;
AppState *gApp = nullptr;
void (*gRealPoll)(AppState *) = nullptr;

captions::Watch gCuts; // captions cut in any window of the run

void handPoll(AppState *app)
{
    gRealPoll(app);
    gCuts.look(app->interfaceManager);
    gApp = app;
    gCalls.serve();
}

struct Hand {
    Display *d = nullptr;
    std::string stuck; // the first wait that timed out
    std::string last;  // the last wait that ended
    human::Pass pass = [](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); };

    template <typename T> T onMain(const std::function<T(AppState *)> &f)
    {
        T out{};
        // After a failed wait the script only runs out.
        if (stuck.empty()) gCalls.call([&] { out = f(gApp); });
        return out;
    }
    // Waits until the condition holds on the main thread; a failure is noted
    // and every later wait fails at once, so the script runs out quickly.
    bool until(const char *what, const std::function<bool(AppState *)> &cond, int ms = 10000)
    {
        if (!stuck.empty()) return false;
        for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
            if (onMain<bool>([&](AppState *app) { return app && cond(app); })) {
                pass(150); // a person looks before acting
                last = what;
                return true;
            }
            pass(20);
        }
        stuck = what;
        std::fprintf(stderr, "hand: stuck at %s\n", what);
        return false;
    }
    // Moves to a content point of a window and clicks (or double-clicks).
    void clickIn(const std::function<WidgetManager *(AppState *)> &wm, double x, double y, bool twice = false)
    {
        if (!stuck.empty()) return;
        auto at = onMain<std::pair<int, int>>([&](AppState *app) {
            WidgetManager *w = wm(app);
            if (!w) return std::pair<int, int>{-1, -1};
            ZorWindow *win = w->window->window;
            int32_t info[11] = {};
            ZorGetWindowInfo(win, info);
            return std::pair<int, int>{win->geometry.client_screen_x + static_cast<int>(x),
                                       win->geometry.client_screen_y + static_cast<int>(y)};
        });
        if (at.first < 0) {
            stuck = "no window to click";
            return;
        }
        human::moveTo(d, pass, at.first, at.second);
        if (twice) human::doubleClick(d, pass);
        else human::click(d, pass);
    }
    void clickWidget(const std::function<WidgetHead *(AppState *)> &w, bool twice = false)
    {
        WidgetHead head = onMain<WidgetHead>([&](AppState *app) {
            WidgetHead *h = w(app);
            return h ? *h : WidgetHead{};
        });
        if (!stuck.empty()) return;
        if (!head.manager) {
            stuck = std::string("no widget to click after ") + last;
            std::fprintf(stderr, "hand: %s\n", stuck.c_str());
            return;
        }
        WidgetManager *wm = head.manager;
        clickIn([wm](AppState *) { return wm; }, head.x + head.w / 2, head.y + head.h / 2, twice);
    }
    void key(KeySym sym, int times = 1)
    {
        for (int i = 0; i < times && stuck.empty(); i++) human::key(d, pass, sym);
    }
    void type(const std::string &text)
    {
        if (stuck.empty()) human::type(d, pass, text);
    }
};

ExplorerState *explorer(AppState *app) { return explorerState(app); }
LibraryEditor *editor(AppState *) { return currentLibraryEditor(); }

bool openKind(AppState *app, int kind)
{
    ExplorerState *ex = explorer(app);
    return ex && ex->openKind == kind;
}

// The menu row of the menu that waits.
void chooseMenuRow(Hand &h, int row)
{
    if (!h.until("a menu", [](AppState *app) { return openKind(app, kOpenMenu); })) return;
    h.clickIn([](AppState *app) { return static_cast<PopupMenu *>(explorer(app)->openMenu)->wm; }, 24,
              1 + row * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2);
}

void editorMenu(Hand &h, int row)
{
    h.clickWidget([](AppState *app) { return editor(app) ? &editor(app)->fileButton->head : nullptr; });
    chooseMenuRow(h, row);
}

// The file dialog that waits: the name set, "ok" clicked.
void answerFileDialog(Hand &h, const std::string &name)
{
    if (!h.until("a file dialog", [](AppState *app) { return openKind(app, kOpenFile); })) return;
    h.onMain<int>([&](AppState *app) {
        TextBoxSetText(static_cast<FileDialog *>(explorer(app)->openMenu)->name, name.c_str());
        return 0;
    });
    h.clickWidget([](AppState *app) { return &static_cast<FileDialog *>(explorer(app)->openMenu)->ok->head; });
}

// Content point of a cell of a grid (row 0 is the first below the heads).
void clickCell(Hand &h, const std::function<CellWidget *(AppState *)> &grid, int row, int col, bool twice)
{
    auto at = h.onMain<std::pair<double, double>>([&](AppState *app) {
        CellWidget *g = grid(app);
        double x = g->head.x + 8;
        for (int c = 0; c < col; c++) x += g->cols[static_cast<size_t>(c)].width;
        return std::pair<double, double>{x, g->head.y + 2 + (row - g->top + 1.5) * static_cast<int>(CELL_ROW_HEIGHT)};
    });
    h.clickIn([&](AppState *app) { return grid(app)->head.manager; }, at.first, at.second, twice);
}

void selectTab(Hand &h, const std::function<TabPanel *(AppState *)> &panel, int tab)
{
    h.clickWidget([&](AppState *app) { return &panel(app)->tabs[static_cast<size_t>(tab)]->head; });
}

// The first widget of that type in the window (a button: with that text).
WidgetHead *widgetIn(WidgetManager *wm, int type, const char *text = nullptr)
{
    for (int i = 0; wm && i < wm->count; i++) {
        if (wm->entries[i].type != type) continue;
        auto *head = static_cast<WidgetHead *>(wm->entries[i].object);
        const char *shown = type == WIDGET_BUTTON ? static_cast<ButtonWidget *>(wm->entries[i].object)->text : nullptr;
        if (!text || (shown && std::string(shown) == text)) return head;
    }
    return nullptr;
}

// The window's labels, one a line.
std::string labelsIn(WidgetManager *wm)
{
    std::string all;
    for (int i = 0; wm && i < wm->count; i++)
        if (wm->entries[i].type == WIDGET_LABEL)
            all += std::string(static_cast<LabelWidget *>(wm->entries[i].object)->text) + "\n";
    return all;
}

std::string fileBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kestravox on the lettersort copy in dir while the hand plays the
// script; the hand's Display is its own.
std::string runWithHand(const fs::path &dir, const std::function<void(Hand &)> &script)
{
    Hand hand;
    std::thread t([&] {
        hand.d = XOpenDisplay(nullptr);
        if (hand.d) {
            hand.until("explorer up", [](AppState *app) {
                ExplorerState *ex = explorer(app);
                return ex && ex->window->width > 0 && ex->window->os->present_count > 0;
            });
            script(hand);
        } else {
            hand.stuck = "no display for the hand";
        }
        gCalls.call([] { gApp->quitRequest = 100; });
        if (hand.d) XCloseDisplay(hand.d);
    });
    std::string exe = (dir / "kestravox").string();
    std::string program = (dir / "lettersort.flx").string();
    char *argv[] = {exe.data(), program.data()};
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    installSourceGenerator(); // as kestravox's main does: a save writes the text
    gRealPoll = hooks.poll;
    hooks.poll = handPoll;
    {
        std::lock_guard<std::mutex> l(gCalls.m);
        gCalls.ended = false;
        gCalls.pending = nullptr;
    }
    gCuts = captions::Watch();
    int rc = appRun(2, argv, &hooks);
    gCalls.end();
    t.join();
    gApp = nullptr;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gCuts.found, std::vector<std::string>()) << "captions cut";
    return hand.stuck;
}

std::string sourceText(const fs::path &p)
{
    std::string sjis = fileBytes(p);
    char *euc = ZorSjisToEuc(sjis.c_str());
    std::string text = euc ? euc : "";
    std::free(euc);
    return text;
}

} // namespace

// Open c.lng in the editor, change the IF format and printf's parameters
// (a name, the parentheses switch, an eleventh row refused), save as a new
// library beside the program, bind it to lettersort with "言語選択" and
// save the program: its text (and kestragen's) shows both changes. Saved
// again from the editor, the library is bound to the program again.
TEST(LibraryEditor, EditedLibraryReachesTheGeneratedText)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("libraryeditor_edit");
    std::string ifBefore, ifAfter, heading, refusal, lang;
    int paramsShown = -1;
    bool rebound = false;
    std::string stuck = runWithHand(dir, [&](Hand &h) {
        h.clickWidget([](AppState *app) { return &explorer(app)->fileButton->head; });
        chooseMenuRow(h, 8); // " 言語ライブラリ"
        h.until("the editor", [](AppState *app) {
            LibraryEditor *ed = editor(app);
            return ed && ed->wm->window->window->mapped;
        });
        editorMenu(h, 1); // " 開く"
        answerFileDialog(h, "c.lng");
        h.until("c.lng loaded", [](AppState *app) { return editor(app)->library && !editor(app)->path.empty(); });
        ifBefore = h.onMain<std::string>([](AppState *) { return CellText(currentLibraryEditor()->symbols, 0, 1); });
        // The IF format: a double click edits the cell; End and typing add to it.
        clickCell(h, [](AppState *) { return currentLibraryEditor()->symbols; }, 0, 1, true);
        h.until("IF cell editing", [](AppState *) { return currentLibraryEditor()->symbols->editing != 0; });
        h.key(XK_End);
        h.type(" /*ed*/");
        h.key(XK_Return);
        h.until("IF committed", [](AppState *) { return !currentLibraryEditor()->symbols->editing; });
        ifAfter = h.onMain<std::string>([](AppState *) { return CellText(currentLibraryEditor()->symbols, 0, 1); });
        // printf on the function tab, its detail dialog.
        selectTab(h, [](AppState *) { return currentLibraryEditor()->tabs; }, 3);
        int printfRow = h.onMain<int>([](AppState *) {
            CellWidget *g = currentLibraryEditor()->functions.grid;
            for (int r = 0; r < CellRowCount(g); r++)
                if (std::string(CellText(g, r, 1)) == "printf") return r;
            return -1;
        });
        clickCell(h, [](AppState *) { return currentLibraryEditor()->functions.grid; }, printfRow, 1, false);
        h.clickWidget([](AppState *) { return &currentLibraryEditor()->detail->head; });
        auto detail = [](AppState *app) { return InterFaceManager_ModalTop(app->interfaceManager); };
        h.until("detail dialog", [&](AppState *app) {
            WidgetManager *wm = detail(app);
            return wm && wm->window->window->title && std::string(wm->window->window->title) == "言語関数詳細設定";
        });
        auto findIn = [&](int type, const char *text) {
            return [=](AppState *app) { return widgetIn(detail(app), type, text); };
        };
        heading = h.onMain<std::string>([&](AppState *app) { return labelsIn(detail(app)); });
        auto paramGrid = [&](AppState *app) { return reinterpret_cast<CellWidget *>(findIn(WIDGET_CELL, nullptr)(app)); };
        paramsShown = h.onMain<int>([&](AppState *app) { return CellRowCount(paramGrid(app)); });
        // An eleventh parameter is refused.
        h.clickWidget(findIn(WIDGET_BUTTON, "新規"));
        h.until("the refusal", [](AppState *app) { return openKind(app, kOpenMessage); });
        refusal = h.onMain<std::string>([](AppState *app) {
            auto *d = static_cast<WidgetDialog *>(explorer(app)->openMenu);
            return std::string(d->text && d->text->text ? d->text->text : "");
        });
        h.clickWidget([](AppState *app) { return &static_cast<WidgetDialog *>(explorer(app)->openMenu)->ok->head; });
        h.until("refusal gone", [](AppState *app) { return !openKind(app, kOpenMessage); });
        // The first parameter's name "format" becomes "fmt".
        clickCell(h, paramGrid, 0, 0, true);
        h.until("name cell editing", [&](AppState *app) { return paramGrid(app)->editing != 0; });
        h.key(XK_End);
        h.key(XK_BackSpace, 6);
        h.type("fmt");
        h.key(XK_Return);
        h.clickWidget(findIn(WIDGET_BUTTON, "パラメータを()で囲わない"));
        h.clickWidget(findIn(WIDGET_BUTTON, "閉じる"));
        h.until("detail closed", [](AppState *app) { return InterFaceManager_ModalTop(app->interfaceManager) == nullptr; });
        // Save as a new library beside the program (".lng" appended).
        editorMenu(h, 5);
        answerFileDialog(h, (dir / "c_edit").string());
        h.until("saved", [](AppState *) { return currentLibraryEditor()->path.find("c_edit.lng") != std::string::npos; });
        // "言語選択" on the program's node binds it; the explorer comes up
        // from under the editor first.
        h.onMain<int>([](AppState *app) {
            ZorRaiseWindow(explorer(app)->window->os);
            return 0;
        });
        h.pass(200);
        auto node = [](AppState *app) -> WidgetHead * { return &explorer(app)->tree->head; };
        WidgetHead tree = h.onMain<WidgetHead>([&](AppState *app) { return *node(app); });
        h.clickIn([](AppState *app) { return explorer(app)->wm; }, tree.x + 40, tree.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT));
        human::button(h.d, 3, true);
        h.pass(150);
        human::button(h.d, 3, false);
        chooseMenuRow(h, 0);
        answerFileDialog(h, "c_edit.lng");
        h.until("bound", [](AppState *app) {
            const char *now = getProperty(app->programList->documents.front()->database, "LANG");
            return now && std::string(now) == "c_edit.lng" && openKind(app, kOpenNone);
        });
        lang = h.onMain<std::string>([](AppState *app) { return getProperty(app->programList->documents.front()->database, "LANG"); });
        // " 上書き保存" of the explorer writes the program and its text.
        h.clickWidget([](AppState *app) { return &explorer(app)->fileButton->head; });
        chooseMenuRow(h, 4);
        h.until("program saved", [](AppState *app) { return !hasUnsavedChanges(app->programList->documents.front()); });
        // The editor still holds c_edit.lng: saving it again rebinds the program.
        h.onMain<int>([](AppState *) {
            ZorRaiseWindow(currentLibraryEditor()->wm->window->window);
            return 0;
        });
        h.pass(200);
        selectTab(h, [](AppState *) { return currentLibraryEditor()->tabs; }, 0);
        clickCell(h, [](AppState *) { return currentLibraryEditor()->symbols; }, 0, 1, true);
        h.until("IF cell editing again", [](AppState *) { return currentLibraryEditor()->symbols->editing != 0; });
        h.key(XK_End);
        h.type("x");
        h.key(XK_Return);
        editorMenu(h, 4); // " 上書き保存"
        rebound = h.until("program rebound", [](AppState *app) {
            const char *f = formatEntry(app->programList->documents.front()->language, "KEY_IF_");
            return f && std::string(f) == "if (%s) { /*ed*/x";
        });
    });
    EXPECT_EQ(stuck, "");
    EXPECT_EQ(ifBefore, "if (%s) {");
    EXPECT_EQ(ifAfter, "if (%s) { /*ed*/");
    EXPECT_NE(heading.find("分類名  :stdio.h\n関数名  :printf\nコメント:書式を付けて標準出力へ出力する\n"), std::string::npos)
        << heading;
    EXPECT_EQ(paramsShown, 10);
    EXPECT_EQ(refusal, "これ以上パラメータ登録できません。");
    EXPECT_EQ(lang, "c_edit.lng");
    EXPECT_TRUE(rebound) << "the program follows the library saved in the editor";

    // The saved library holds both changes.
    ASSERT_TRUE(fs::exists(dir / "c_edit.lng"));
    LinkerRoot *root = openLinker();
    Instance *lib = loadLanguageLibrary((dir / "c_edit.lng").c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(formatEntry(lib, "KEY_IF_"), "if (%s) { /*ed*/x");
    bool found = false;
    for (const LanguageFunction &fn : languageFunctions(lib))
        if (fn.name == "printf") {
            found = true;
            EXPECT_TRUE(fn.fence);
            ASSERT_EQ(fn.params.size(), 10u);
            EXPECT_EQ(fn.params[0].name, "fmt");
            EXPECT_EQ(fn.params[1].name, "[,arg1");
        }
    EXPECT_TRUE(found);
    freeInstance(lib);
    closeLinker(root);

    // The program's text, written by its save and by kestragen.
    std::string saved = sourceText(dir / "lettersort.c");
    EXPECT_NE(saved.find(") { /*ed*/"), std::string::npos);
    EXPECT_NE(saved.find("printf\t\"%c \",letter[k];"), std::string::npos);
    EXPECT_EQ(saved.find("printf(\"%c \",letter[k]);"), std::string::npos);
    fs::path out = dir / "kestragen.c";
    std::string cmd = std::string(KV_KESTRAGEN) + " --lang-dir " + dir.string() + " -o " + out.string() + " " +
                      (dir / "lettersort.flx").string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // kestragen reads the library as saved the second time.
    std::string generated = sourceText(out);
    EXPECT_NE(generated.find(") { /*ed*/x"), std::string::npos);
    EXPECT_NE(generated.find("printf\t\"%c \",letter[k];"), std::string::npos);
}

// c.lng opened and saved unchanged is written byte for byte as it was; the
// quit question's "ｷｬﾝｾﾙ" keeps the editor with its edits, "終了" closes it.
TEST(LibraryEditor, UnchangedSaveIsByteIdenticalAndTheQuitQuestion)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("libraryeditor_same");
    fs::copy_file(dir / "c.lng", dir / "c_same.lng");
    fs::last_write_time(dir / "c_same.lng", fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto before = fs::last_write_time(dir / "c_same.lng");
    std::string question, title, nameAfterCancel;
    bool openAfterCancel = false, closedAfterEnd = false;
    std::string stuck = runWithHand(dir, [&](Hand &h) {
        h.clickWidget([](AppState *app) { return &explorer(app)->fileButton->head; });
        chooseMenuRow(h, 8);
        h.until("the editor", [](AppState *app) { return editor(app) && editor(app)->wm->window->window->mapped; });
        editorMenu(h, 1);
        answerFileDialog(h, "c_same.lng");
        h.until("loaded", [](AppState *app) { return editor(app)->library && !editor(app)->path.empty(); });
        editorMenu(h, 4); // " 上書き保存"
        h.until("written", [&](AppState *) { return fs::last_write_time(dir / "c_same.lng") != before; });
        // An edit, then the quit question.
        h.clickWidget([](AppState *app) { return &editor(app)->name->head; });
        h.key(XK_End);
        h.type("X");
        editorMenu(h, 7);
        h.until("the question", [](AppState *app) { return openKind(app, kOpenAsk); });
        auto askWm = [](AppState *app) { return static_cast<WidgetManager *>(explorer(app)->openMenu); };
        auto button = [&](const char *text) {
            return [=](AppState *app) { return widgetIn(askWm(app), WIDGET_BUTTON, text); };
        };
        question = h.onMain<std::string>([&](AppState *app) { return labelsIn(askWm(app)); });
        title = h.onMain<std::string>([&](AppState *app) { return std::string(askWm(app)->window->window->title); });
        h.clickWidget(button("ｷｬﾝｾﾙ"));
        h.until("question gone", [](AppState *app) { return openKind(app, kOpenNone); });
        openAfterCancel = h.onMain<bool>([](AppState *app) { return editor(app) != nullptr; });
        nameAfterCancel = h.onMain<std::string>([](AppState *app) { return std::string(TextBoxText(editor(app)->name)); });
        editorMenu(h, 7);
        h.until("the question again", [](AppState *app) { return openKind(app, kOpenAsk); });
        h.clickWidget(button("終了"));
        closedAfterEnd = h.until("closed", [](AppState *app) { return editor(app) == nullptr; });
    });
    EXPECT_EQ(stuck, "");
    EXPECT_EQ(fileBytes(dir / "c_same.lng"), fileBytes(dir / "c.lng"));
    EXPECT_EQ(title, "Kestra Vox");
    EXPECT_EQ(question, "言語ライブラリ編集を閉じます。\nよろしいですか？\n");
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(nameAfterCancel, "C言語X");
    EXPECT_TRUE(closedAfterEnd);
}

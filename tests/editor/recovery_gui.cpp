// Crash recovery end to end: a kestravox process edits lettersort, an
// automatic save is forced and the process is killed with SIGKILL; the next
// start asks about the automatic save, and opening the recovered version
// (a real click on its button) shows the edit in place of the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "editor/editor.h"
#include "flow/flow.h"
#include "platform/x11/window.h"
#include "widgets/widgettypes.h"
#include "editor/lettersort_copy.h"

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

const char kEdit[] = "回復する編集";

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: opens the program, edits a symbol's comment, saves
// automatically, and dies without any shutdown.
[[noreturn]] void editSaveAndDie(const fs::path &dir)
{
    AppState app;
    AppHooks hooks = *editorHooks();
    app.hooks = &hooks;
    programDirectory = dir.string() + "/";
    if (hooks.openProgram(&app, (dir / "lettersort.flx").string().c_str()) != 0) _exit(2);
    Flow *main = app.programList->documents.front()->entries.front();
    for (SymbolRecord &r : main->table->records) {
        if (!(r.status & kStatusFree) && r.type != 0) {
            r.comment1 = kEdit;
            break;
        }
    }
    main->modified = main->autoModified = 1;
    autoSaveAll(&app);
    raise(SIGKILL);
    _exit(3);
}

bool hasEdit(const Flow *f)
{
    for (const SymbolRecord &r : f->table->records)
        if (!(r.status & kStatusFree) && r.comment1 == kEdit) return true;
    return false;
}

WidgetDialog *question(AppState *app)
{
    if (!app->dialogStack) return nullptr;
    for (ModalDialog *m : app->dialogStack->entries) {
        auto *d = reinterpret_cast<WidgetDialog *>(m);
        if (d && d->answers.size() == 3) return d;
    }
    return nullptr;
}

// The run, seen from the loop's polls.
struct RecoveryRun {
    void (*realPoll)(AppState *) = nullptr;
    uint64_t started = 0, at = 0;
    int step = 0; // 0 wait for the question, 1..3 move, 4 press, 5 release, 6 wait for the program
    int targetX = 0, targetY = 0;
    std::string questionText, answerCaption;
    bool timedOut = false, recovered = false;
    std::string recoveredPath;
    bool unsaved = false;
};
RecoveryRun run;

void recoveryPoll(AppState *app)
{
    run.realPoll(app);
    uint64_t now = ZorGetTimeMs();
    Display *dpy = ZorGetDisplay();
    if (now - run.started > 30000) {
        run.timedOut = true;
        app->quitRequest = 100;
        return;
    }
    if (now - run.at < 120) return; // a human's pace between gestures
    switch (run.step) {
    case 0:
        if (WidgetDialog *d = question(app); d && d->wm->window->window->mapped && now - run.started > 1500) {
            run.questionText = d->text && d->text->text ? d->text->text : "";
            ButtonWidget *open = d->answers[0];
            run.answerCaption = open->text ? open->text : "";
            ZorWindow *win = d->wm->window->window;
            int32_t info[11] = {};
            ZorGetWindowInfo(win, info);
            run.targetX = win->geometry.client_screen_x + static_cast<int>(open->head.x + open->head.w / 2);
            run.targetY = win->geometry.client_screen_y + static_cast<int>(open->head.y + open->head.h / 2);
            run.step = 1;
        }
        break;
    case 1:
    case 2:
    case 3: // the pointer comes over in steps
        XTestFakeMotionEvent(dpy, -1, run.targetX - (3 - run.step) * 20, run.targetY - (3 - run.step) * 6,
                             CurrentTime);
        XFlush(dpy);
        run.step++;
        break;
    case 4:
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XFlush(dpy);
        run.step++;
        run.at = now + 60; // held about 180 ms
        return;
    case 5:
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XFlush(dpy);
        run.step++;
        break;
    case 6:
        if (app->programList) {
            for (ProgramDocument *doc : app->programList->documents) {
                if (!doc->entries.empty() && hasEdit(doc->entries.front())) {
                    run.recovered = true;
                    run.recoveredPath = doc->path;
                    run.unsaved = hasUnsavedChanges(doc) != 0;
                    app->quitRequest = 100;
                }
            }
        }
        break;
    }
    run.at = now;
}

TEST(Recovery, AfterAKillTheNextStartOffersTheAutomaticSaveAndOpensTheEdit)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("recovery");
    std::string program = (dir / "lettersort.flx").string();
    std::string own = slurp(program);
    // Saved well before the crash.
    fs::last_write_time(program, fs::last_write_time(program) - std::chrono::hours(1));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) editSaveAndDie(dir);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    fs::path autoSave = dir / fs::path(u8"【自動保存】lettersort.flx");
    ASSERT_TRUE(fs::exists(autoSave));
    EXPECT_TRUE(fs::exists(dir / fs::path(u8"【自動保存】lettersort.txm")));

    // The next start, with the program on the command line as well.
    std::string exe = (dir / "kestravox").string();
    char *argv[] = {exe.data(), program.data()};
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    run = RecoveryRun();
    run.realPoll = hooks.poll;
    hooks.poll = recoveryPoll;
    run.started = run.at = ZorGetTimeMs();
    EXPECT_EQ(appRun(2, argv, &hooks), 0);

    EXPECT_FALSE(run.timedOut) << "stopped at step " << run.step;
    EXPECT_NE(run.questionText.find("自動保存されたファイルがあります。"), std::string::npos) << run.questionText;
    EXPECT_NE(run.questionText.find(program), std::string::npos) << run.questionText;
    EXPECT_EQ(run.answerCaption, "回復して開く");
    EXPECT_TRUE(run.recovered) << "no open program shows the edit";
    EXPECT_EQ(run.recoveredPath, program) << "the recovered work belongs to the program";
    EXPECT_TRUE(run.unsaved) << "the recovered work is not in the program's file yet";
    EXPECT_EQ(slurp(program), own) << "the program's file is left as it was";
    EXPECT_TRUE(fs::exists(autoSave)) << "nothing deleted without being asked to";
}

} // namespace

// "実行": the program generated into its build folder, the compiler run as
// a child whose output the loop's passes read, then the program run in a
// console window, or the compiler's messages listed on their symbols.
#include <memory>
#include <string>

#include "app/appstate.h"
#include "compile/compile.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buildmessages.h"
#include "editor/dialogs/console.h"
#include "editor/editor.h"
#include "platform/textcode.h"


namespace {

struct BuildJob {
    ProgramDocument *doc = nullptr;
    BuildPlan plan;
    ChildProcess compiler;
    void *busy = nullptr;
};
std::unique_ptr<BuildJob> gJob;

void endJob()
{
    if (!gJob) return;
    if (gJob->busy) uiHooks()->closeBusy(gJob->busy);
    stopProcess(&gJob->compiler);
    gJob.reset();
}

void compiled(AppState *app, BuildJob *job)
{
    std::vector<BuildMessage> messages =
        mapCompilerMessages(parseCompilerOutput(job->compiler.output), job->plan.lines, job->plan.places.source);
    int status = job->compiler.status;
    if (status != 0) {
        showBuildMessages(app, job->doc, messages, job->compiler.output, status);
        return;
    }
    closeBuildMessages(app);
    if (job->plan.run.empty()) {
        waitMessage(app, "コンパイルしました。(実行コマンドが設定されていません)");
        return;
    }
    // The console takes internal text and hands the program UTF-8 again.
    std::vector<std::string> argv;
    for (const std::string &a : job->plan.run) argv.push_back(ZorUtf8ToEucString(a.c_str()));
    openConsoleWindow(app, argv, ZorUtf8ToEucString(job->plan.programFolder.c_str()), job->doc->moduleName);
}

} // namespace

bool buildRunning() { return gJob != nullptr; }

void buildAndRun(AppState *app, ProgramDocument *doc)
{
    if (!doc || gJob) return;
    BuildSettings settings;
    std::string error;
    std::string path = buildSettingsPath();
    if (!path.empty() && readBuildSettings(path, &settings, &error) < 0)
        ZorPrint("kestravox: %s: %s\n", path.c_str(), error.c_str());
    auto job = std::make_unique<BuildJob>();
    job->doc = doc;
    std::string folder = ZorUtf8ToEucString(buildFolderOf(doc).c_str());
    if (prepareBuild(doc, settings, folder, &job->plan, &error) != 0 ||
        startProcess(&job->compiler, job->plan.compile, job->plan.places.folder, &error) != 0) {
        waitMessage(app, error.c_str());
        return;
    }
    // Only the busy message waits; the loop keeps drawing every window.
    job->busy = uiHooks()->busyMessage("コンパイル中です。");
    gJob = std::move(job);
}

void buildAfterPoll(AppState *app)
{
    if (!gJob || !pollProcess(&gJob->compiler)) return;
    std::unique_ptr<BuildJob> job = std::move(gJob);
    if (job->busy) uiHooks()->closeBusy(job->busy);
    job->busy = nullptr;
    compiled(app, job.get());
}

void stopBuild(AppState *, const ProgramDocument *doc)
{
    if (gJob && (!doc || gJob->doc == doc)) endJob();
}

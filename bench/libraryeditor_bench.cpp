// Opening the language library editor while a program of 100 routines with
// 1,000 symbols each is loaded, against opening and closing a bare toolkit
// window of the same size (the X window and its framebuffer) in the same
// run. Needs an X display (run under xvfb-run).
#include "app/appstate.h"
#include "bigprogram.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "editor/dialogs/libraryeditor.h"
#include "editor/editor.h"
#include "generator_support.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/toolkitdialog.h"

#include <benchmark/benchmark.h>

#include "dialogbench.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRoutines = 100, kSymbols = 1000;

// The running toolkit with the big program open.
struct Session {
    AppHooks hooks{};
    AppState app;
    bool ok = false;

    Session()
    {
        if (!std::getenv("DISPLAY")) return;
        hooks = *appPlatformHooks();
        if (!startBenchToolkit(&app, &hooks)) return;
        app.programList = createProgramList();
        ProgramDocument *doc = newProgram(app.programList, "big");
        fillRoutines(doc, kRoutines, kSymbols);
        ok = true;
    }
    ~Session()
    {
        if (!ok) return;
        closeLibraryEditor(&app);
        freeProgramList(app.programList);
        app.programList = nullptr;
        hooks.destroyInterfaceManager(&app);
        hooks.toolkitExit(&app);
        delete app.dialogStack;
    }
    // Lets the X server take what was sent (map, draw) before the next round.
    void settle() { hooks.poll(&app); }
};

Session &session()
{
    static Session s;
    return s;
}

double bareWindowSeconds(Session &s, int rounds)
{
    DialogSet *set = nullptr;
    double t0 = benchNow();
    for (int i = 0; i < rounds; i++) {
        int slot = -1;
        WidgetManager *wm = OpenToolkitDialog(s.app.interfaceManager, &set, 640, 480, "baseline", &slot);
        ShowToolkitDialog(wm);
        WidgetManager_Draw(wm);
        s.settle();
        CloseToolkitDialog(s.app.interfaceManager, &set, slot);
    }
    return (benchNow() - t0) / rounds;
}

void report(benchmark::State &state, double seconds, double baseline)
{
    state.counters["ms"] = seconds * 1e3;
    state.counters["baseline_ms"] = baseline * 1e3;
    state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
}

// The menu command: the window with its six tabs filled from a new library.
void BM_OpenLibraryEditor(benchmark::State &state)
{
    Session &s = session();
    if (!s.ok) {
        state.SkipWithError("no X display");
        return;
    }
    double baseline = bareWindowSeconds(s, 10), total = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        openLibraryEditor(&s.app);
        s.settle();
        total += benchNow() - t0;
        closeLibraryEditor(&s.app);
    }
    report(state, total / static_cast<double>(state.iterations()), baseline);
}
BENCHMARK(BM_OpenLibraryEditor)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same, then the shipped C library loaded into every tab.
void BM_OpenLibraryEditorWithC(benchmark::State &state)
{
    Session &s = session();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    fs::path lib = fs::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path().parent_path() /
                   "tools" / "kestragen" / "c.lng";
    if (!s.ok || !fs::exists(lib)) {
        state.SkipWithError(s.ok ? "c.lng not built" : "no X display");
        return;
    }
    double baseline = bareWindowSeconds(s, 10), total = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        openLibraryEditor(&s.app);
        openLibraryEditorFile(currentLibraryEditor(), lib.string());
        s.settle();
        total += benchNow() - t0;
        closeLibraryEditor(&s.app);
    }
    report(state, total / static_cast<double>(state.iterations()), baseline);
}
BENCHMARK(BM_OpenLibraryEditorWithC)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

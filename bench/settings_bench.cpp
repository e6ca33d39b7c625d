// Opening and closing the environment settings dialog with a program of
// 100 routines of 1,000 symbols each loaded and one edit window open,
// against opening and closing a plain message box and copying the dialog's
// framebuffer, measured in the same run (ratio_to_message_box,
// ratio_to_memcpy). Needs an X display.
#include <benchmark/benchmark.h>

#include "dialogbench.h"

#include "bigprogram.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "editor/dialogs/settingsdialog.h"
#include "editor/editor.h"
#include "flow/flow.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

constexpr int kRoutines = 100, kSymbols = 1000;

struct App {
    AppHooks hooks{};
    AppState app;
    bool ok = false;

    App()
    {
        if (!std::getenv("DISPLAY")) return;
        hooks = *appPlatformHooks();
        installEditWindowHooks(&hooks);
        if (!startBenchToolkit(&app, &hooks)) return;

        app.programList = createProgramList();
        ProgramDocument *doc = newProgram(app.programList, "big");
        fillRoutines(doc, kRoutines, kSymbols);
        FlowWindow *win = openEditWindow(&app, doc->entries.front());
        if (!win) return;
        for (uint64_t end = ZorGetTimeMs() + 3000; ZorGetTimeMs() < end && !(win->os->mapped && win->width > 0);)
            appLoopPass(&app);
        ok = win->width > 0;
    }
};

App &fixture()
{
    static std::unique_ptr<App> app = std::make_unique<App>();
    return *app;
}

bool ready(benchmark::State &state)
{
    if (fixture().ok) return true;
    state.SkipWithError(std::getenv("DISPLAY") ? "no edit window" : "DISPLAY is unset");
    return false;
}

double gMessageBoxSeconds = 0, gMemcpySeconds = 0; // per iteration, from the baselines

// Baseline: the dialog's 600x424 framebuffer copied once.
void BM_MemcpyDialogFrame(benchmark::State &state)
{
    std::vector<uint16_t> a(600 * 424, 0x1234), b(600 * 424);
    uint64_t total = 0;
    for (auto _ : state) {
        uint64_t t0 = nowNs();
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        total += nowNs() - t0;
    }
    gMemcpySeconds = seconds(state, total);
}
BENCHMARK(BM_MemcpyDialogFrame)->Unit(benchmark::kMicrosecond);

// Baseline: a message box opened and closed.
void BM_MessageBoxOpenClose(benchmark::State &state)
{
    if (!ready(state)) return;
    gMessageBoxSeconds = messageBoxOpenClose(state, &fixture().app);
}
BENCHMARK(BM_MessageBoxOpenClose)->Unit(benchmark::kMillisecond);

void BM_SettingsDialogOpenClose(benchmark::State &state)
{
    if (!ready(state)) return;
    App &fx = fixture();
    uint64_t total = 0;
    for (auto _ : state) {
        uint64_t t0 = nowNs();
        openEnvironmentDialog(&fx.app);
        EnvironmentDialogView v;
        if (!environmentDialogView(&v)) {
            state.SkipWithError("the dialog did not open");
            return;
        }
        closeEnvironmentDialog(&fx.app);
        total += nowNs() - t0;
        appLoopPass(&fx.app); // the loop frees the dialog's stack record
    }
    double per = seconds(state, total);
    state.counters["ms"] = per * 1e3;
    if (gMessageBoxSeconds > 0) state.counters["ratio_to_message_box"] = per / gMessageBoxSeconds;
    if (gMemcpySeconds > 0) state.counters["ratio_to_memcpy"] = per / gMemcpySeconds;
}
BENCHMARK(BM_SettingsDialogOpenClose)->Unit(benchmark::kMillisecond);

} // namespace

// Timing helpers of the dialog benchmarks and their common baseline: a
// message box opened and closed in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/uihooks.h"
#include "linker/linker.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

inline uint64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Seconds per iteration of a total in nanoseconds.
inline double seconds(benchmark::State &state, uint64_t ns)
{
    return static_cast<double>(ns) * 1e-9 / static_cast<double>(state.iterations());
}

// Seconds per message box opened and closed (a loop pass after each, not
// timed, lets the toolkit free it).
inline double messageBoxOpenClose(benchmark::State &state, AppState *app)
{
    uint64_t total = 0;
    for (auto _ : state) {
        uint64_t t0 = nowNs();
        WidgetDialog *box = OpenMessageBox(app->interfaceManager, -2, -2, "メッセージ", PAL_BLACK, 0);
        CloseWidgetDialog(box);
        total += nowNs() - t0;
        appLoopPass(app);
    }
    return seconds(state, total);
}

// The toolkit running on hooks the caller prepared, messages kept quiet and
// the settings at their defaults. False when the display cannot be opened.
inline bool startBenchToolkit(AppState *app, AppHooks *hooks)
{
    static UiHooks ui = [] {
        UiHooks h = *consoleUiHooks();
        h.messageBox = [](int, int, const char *, uint32_t, int) {};
        return h;
    }();
    setUiHooks(&ui);
    setLinkerTrace(0);
    app->hooks = hooks;
    if (hooks->platformInit() != 0) return false;
    hooks->toolkitInit(app);
    hooks->createInterfaceManager(app);
    app->dialogStack = new DialogStack;
    readEnvironmentText(&envSettings, "", 0);
    return true;
}

// Presenting a full 1024x768 framebuffer (RGB555 conversion + transfer to the
// X server) against memcpy of the same bytes, and the CPU an idle process
// with five windows spends in its update loop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/drawset.h"
#include "platform/x11/window.h"
#include "platform/x11/x11_display.h"

namespace {

// Measures what showing a frame costs and what idle windows cost, using real windows on an X
// display. openWindow creates a window and pumps its updates until it is viewable, so the waiting
// falls outside the timed loops. The present benchmark redraws nothing between frames; it marks
// the frame dirty and presents it. The idle benchmark compares process CPU time with elapsed time
// around a busy update loop.
constexpr int kW = 1024, kH = 768;

ZorWindow *openWindow(int w, int h, int x, int y) {
    ZorWindow *win = ZorCreateWindow(w, h, ZOR_KIND_FRAMED);
    if (!win) return nullptr;
    ZorMoveWindow(win, x, y);
    ZorShowWindow(win);
    // The server reports visibility through events, so updates must keep running while waiting.
    // After 2 seconds the window is returned even if it is still not viewable.
    for (uint64_t end = ZorGetTimeMs() + 2000; !win->os->viewable && ZorGetTimeMs() < end;) ZorUpdateWindow(win);
    return win;
}

bool haveDisplay(benchmark::State &state) {
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("DISPLAY is unset: no X display to present to");
    return false;
}

// arg 1: XShm when the server offers it; arg 0: plain XPutImage.
void BM_PresentFullFrame(benchmark::State &state) {
    if (!haveDisplay(state)) return;
    ZorInit_ZorbinaxSystem();
    ZorDisplay *d = ZorX11();
    int had = d->shm_ok;
    // The flag is lowered only while the window is being created, which is when the transfer
    // method is chosen, and put back before the failure check so that later benchmarks see the
    // original value.
    if (!state.range(0)) d->shm_ok = 0;
    ZorWindow *win = openWindow(kW, kH, 0, 0);
    d->shm_ok = had;
    if (!win) {
        state.SkipWithError("cannot open a window");
        return;
    }
    if (state.range(0) && !win->os->use_shm) state.SetLabel("XShm unavailable: plain XPutImage");
    ZorDrawset *fb = ZorGetWindowDrawset(win);
    // The pattern is masked to 15 bits for RGB555, and rows are addressed through the stride,
    // which need not equal the width.
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) fb->pixels[y * fb->stride + x] = static_cast<uint16_t>((x * 31 + y * 17) & 0x7FFF);
    for (auto _ : state) {
        // Marked again on each pass so that every present is asked for the full 1024x768 area.
        ZorMarkDirty(fb, 0, 0, kW, kH);
        ZorPresentWindow(win);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
    ZorDeleteWindow(win);
}
BENCHMARK(BM_PresentFullFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Baseline: copying the framebuffer's bytes once.
void BM_MemcpyFrame(benchmark::State &state) {
    std::vector<uint16_t> src(size_t(kW) * kH, 0x1234), dst(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    // Adds user and system time of the whole process, so work done in the kernel for the X
    // connection counts too.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Five shown windows, nothing happening, the main loop's shape: update and
// poll every window, over and over, for 10 seconds.
void BM_IdleFiveWindows(benchmark::State &state) {
    if (!haveDisplay(state)) return;
    ZorInit_ZorbinaxSystem();
    std::vector<ZorWindow *> wins;
    for (int i = 0; i < 5; i++)
        if (ZorWindow *w = openWindow(400, 300, 40 * i, 30 * i)) wins.push_back(w);
    // With fewer windows the figure would not be comparable, so the run is skipped.
    if (wins.size() != 5) {
        state.SkipWithError("cannot open five windows");
        return;
    }
    double cpu = 0, wall = 0;
    long passes = 0;
    for (auto _ : state) {
        double c0 = cpuSeconds();
        uint64_t t0 = ZorGetTimeUs(), end = t0 + 10'000'000;
        while (ZorGetTimeUs() < end) {
            for (ZorWindow *w : wins) {
                ZorUpdateWindow(w);
                ZorPollInput(w);
            }
            passes++;
        }
        cpu += cpuSeconds() - c0;
        wall += double(ZorGetTimeUs() - t0) / 1e6;
    }
    // 0.5 s of CPU over 10 s of elapsed time is 5 percent. Opening the windows is not included.
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["passes_per_s"] = double(passes) / wall;
    for (ZorWindow *w : wins) ZorDeleteWindow(w);
}
// One iteration already lasts 10 seconds, so the count is fixed instead of being searched for by
// the library.
BENCHMARK(BM_IdleFiveWindows)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

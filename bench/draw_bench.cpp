// Drawing speed against memory bandwidth, measured in one run:
//   filled rectangle over a 1024x768 drawset vs memset of the same bytes,
//   ZorBlit of the whole drawset vs memcpy,
//   glyph cells per second through ZorDrawText.
// The ratios are printed after all benchmarks have run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dirtygrid.h"
#include "platform/drawset.h"

namespace {

// Each benchmark body sets up its buffers or drawsets outside the timed loop and then repeats one
// drawing or copying call. RatioReporter sits between the library and the console: it passes runs
// on for printing and keeps their CPU times and glyph rates by benchmark name. After the runs,
// main feeds those maps to Ratio, which divides a baseline's time by a drawing benchmark's time.
// RunSpecifiedBenchmarks therefore has to finish before the summary is printed.
constexpr int kW = 1024, kH = 768;
// 1024 * 768 pixels of 2 bytes each give 1,572,864 bytes. The first factor is a size_t, so the
// whole product is computed in that type.
constexpr size_t kBytes = size_t{kW} * kH * sizeof(uint16_t);

void BM_Memset(benchmark::State &state)
{
    std::vector<uint16_t> buf(size_t{kW} * kH);
    int v = 0;
    for (auto _ : state) {
        // The fill byte changes on each pass. DoNotOptimize and ClobberMemory make the compiler
        // treat the buffer as observed, so the stores cannot be dropped.
        std::memset(buf.data(), ++v & 0xFF, kBytes);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memset);

void FillBench(benchmark::State &state, int x, int y, int w, int h)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, kH);
    ZorPixel c = 0;
    for (auto _ : state) {
        ZorSetColor(ds, ++c);
        ZorDrawRect(ds, x, y, w, h, 1);
        benchmark::DoNotOptimize(ds->pixels);
        benchmark::ClobberMemory();
    }
    // Counts the pixels of the rectangle, not of the drawset: the inset case is 1019 * 766 * 2 =
    // 1,561,108 bytes, slightly under the 1,572,864 of the memset baseline.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 2);
    ZorFreeDrawset(ds);
}
void BM_FillRect(benchmark::State &state) { FillBench(state, 0, 0, kW, kH); }
// Not starting on a row boundary: one run per row.
void BM_FillRectInset(benchmark::State &state) { FillBench(state, 3, 1, kW - 5, kH - 2); }
BENCHMARK(BM_FillRect);
BENCHMARK(BM_FillRectInset);

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint16_t> a(size_t{kW} * kH, 1), b(size_t{kW} * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

void BM_Blit(benchmark::State &state)
{
    ZorDrawset *a = ZorAllocDrawset(nullptr, 1, kW, kH), *b = ZorAllocDrawset(nullptr, 1, kW, kH);
    ZorClearDrawset(a, 0x1234);
    for (auto _ : state) {
        ZorBlit(a, b, 0, 0, kW, kH, 0, 0);
        benchmark::DoNotOptimize(b->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    ZorFreeDrawset(a);
    ZorFreeDrawset(b);
}
BENCHMARK(BM_Blit);

// One screen of text: 48 lines of 64 half-width and 32 full-width
// characters (128 cells each), opaque or transparent background, with or
// without dirty tracking.
void DrawTextScreen(benchmark::State &state, uint32_t flags, bool tracked)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, kH);
    // One grid cell per 16 pixels plus one extra each way, so 65 by 49. The grid exists in the
    // untracked variants too, because the timed loop clears it in either case; the variants then
    // differ only in whether the drawset points to it.
    ZorDirtyGrid *grid = ZorCreateDirtyGrid(kW / 16 + 1, kH / 16 + 1);
    if (tracked) {
        ds->dirty = grid;
        ds->dirty_tracking = 1;
    }
    std::string line;
    for (int i = 0; i < 32; i++) line += "ab";
    for (int i = 0; i < 32; i++) line += "漢";
    ZorCharCell cell;
    cell.flags = flags;
    cell.fg = 0x7FFF;
    cell.bg = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        for (int y = 0; y < kH; y += 16) ZorDrawText(ds, 0, y, line.c_str(), &cell);
        // 48 lines of 128 cells make 6,144 cells per pass. This must follow the text built above
        // if the line's mix of characters changes.
        cells += 128 * (kH / 16);
        ZorDirtyClear(grid);
        benchmark::ClobberMemory();
    }
    state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    ZorFreeDrawset(ds);
    ZorFreeDirtyGrid(grid);
}
void BM_DrawText(benchmark::State &state) { DrawTextScreen(state, 0, false); }
void BM_DrawTextTransparent(benchmark::State &state) { DrawTextScreen(state, ZOR_CELL_TRANSPARENT, false); }
void BM_DrawTextTracked(benchmark::State &state) { DrawTextScreen(state, 0, true); }
BENCHMARK(BM_DrawText);
BENCHMARK(BM_DrawTextTransparent);
BENCHMARK(BM_DrawTextTracked);

// Keeps each run's CPU time per iteration and glyph rate for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Times are in nanoseconds, since the benchmarks here set no other unit. With repetitions, a
    // later run of the same name overwrites the earlier one.
    std::map<std::string, double> ns, cells;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // Skips the mean, median and similar aggregate rows as well as failed runs, whose
            // times would distort the ratios.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.benchmark_name();
            ns[name] = r.GetAdjustedCPUTime(); // the machine is shared: CPU time is the steadier figure
            auto it = r.counters.find("cells_per_s");
            if (it != r.counters.end()) cells[name] = it->second.value;
        }
    }
};

void Ratio(const RatioReporter &r, const char *what, const char *base, const char *subject, double goal)
{
    auto b = r.ns.find(base), s = r.ns.find(subject);
    // A benchmark left out by a command-line filter has no entry, so its ratio line is silently
    // omitted. The zero check protects the division.
    if (b == r.ns.end() || s == r.ns.end() || s->second <= 0) return;
    // A baseline of 100 us against a drawing time of 125 us gives 0.80, which meets a goal of 0.5;
    // higher is better.
    double ratio = b->second / s->second;
    std::printf("%-34s %6.2f  (goal >= %.2f) %s\n", what, ratio, goal, ratio >= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nspeed relative to the baseline (baseline time / drawing time):\n");
    Ratio(reporter, "filled rectangle vs memset", "BM_Memset", "BM_FillRect", 0.5);
    Ratio(reporter, "inset filled rectangle vs memset", "BM_Memset", "BM_FillRectInset", 0.5);
    Ratio(reporter, "ZorBlit vs memcpy", "BM_Memcpy", "BM_Blit", 0.5);
    for (auto &[name, rate] : reporter.cells)
        std::printf("%-34s %6.2f million glyph cells/s (goal >= 5) %s\n", name.c_str(), rate / 1e6,
                    rate >= 5e6 ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}

// TrueType text and JPEG pages against baselines measured in the same run:
//   16-pixel Japanese text through ZorDrawTextTT with a warm glyph cache,
//   in glyphs per second, beside the built-in bitmap font's ZorDrawText;
//   decoding and placing a 1024x768 page through ZorLoadJpeg beside a
//   memcpy of the same pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drawset.h"
#include "platform/media/jpeg.h"
#include "platform/media/systemfont.h"

namespace {

// Times two text renderers on one string and a JPEG page load against a plain copy, then prints
// verdicts. Each benchmark builds its drawsets, font or page file before its timed loop and
// releases them after it. RatioReporter picks the finished figures out of the library's reports by
// benchmark name, and main divides one by another once all runs are done. Those names tie the
// parts together, so renaming a benchmark means changing the lookups in main too.
constexpr int kW = 1024, kH = 768;
// 24 full-width characters.
const char *const kJapanese = "流れ図の記号に文を書き込み、保存するとソースが書";
// Must equal the character count of kJapanese, since both text rates multiply iterations by it.
constexpr int kGlyphs = 24;

void BM_BitmapText(benchmark::State &state)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, 64);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    for (auto _ : state) {
        ZorDrawText(ds, 4, 4, kJapanese, &cell);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs,
                                                        benchmark::Counter::kIsRate);
    ZorFreeDrawset(ds);
}
BENCHMARK(BM_BitmapText);

void BM_TrueTypeText(benchmark::State &state)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, 64);
    ZorFont *font = ZorCreateFont(nullptr, kZorDefaultFontFamily, 16);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    // Drawn once outside the loop, so the cost of first rendering these glyphs stays out of the
    // measured rate.
    ZorDrawTextTT(ds, font, 4, 4, kJapanese, &cell); // warm the cache
    for (auto _ : state) {
        ZorDrawTextTT(ds, font, 4, 4, kJapanese, &cell);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs,
                                                        benchmark::Counter::kIsRate);
    ZorDeleteFont(font);
    ZorFreeDrawset(ds);
}
BENCHMARK(BM_TrueTypeText);

void BM_MemcpyPage(benchmark::State &state)
{
    // Filling both vectors here touches their memory before timing starts; each copy moves 1024 x
    // 768 x 2 = 1,572,864 bytes.
    std::vector<uint16_t> a(size_t{kW} * kH, 1), b(size_t{kW} * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPage);

// A page like the help pages: text over a light ground, a band on top.
std::string writePage()
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, kH);
    ZorClearDrawset(ds, 0x7FFD);
    ZorSetColor(ds, 0x0D2D);
    ZorDrawRect(ds, 0, 0, kW, 52, 1);
    ZorFont *font = ZorCreateFont(nullptr, kZorDefaultFontFamily, 17);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    // Gives 29 lines of text, at y = 80, 103 and so on up to 724. The caller has to delete the
    // file.
    for (int y = 80; y < kH - 40; y += 23) ZorDrawTextTT(ds, font, 40, y, kJapanese, &cell);
    ZorDeleteFont(font);
    std::string path = (std::filesystem::temp_directory_path() / "kv_media_bench_page.jpg").string();
    ZorSaveJpeg(ds, 92, 0, path.c_str());
    ZorFreeDrawset(ds);
    return path;
}

// The page is drawn and encoded before the loop, so only ZorLoadJpeg is timed.
void BM_LoadJpegPage(benchmark::State &state)
{
    std::string path = writePage();
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kW, kH);
    for (auto _ : state) {
        if (ZorLoadJpeg(ds, 0, 0, kW, kH, path.c_str()) != 0) state.SkipWithError("cannot load the page");
        benchmark::ClobberMemory();
    }
    ZorFreeDrawset(ds);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadJpegPage)->Unit(benchmark::kMillisecond);

// Still prints the usual console table, and keeps figures by name for the summary in main.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns, glyphs;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // Aggregates such as means and failed runs are left out, so a failed benchmark has no
            // entry and main omits its summary line.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The adjusted time comes in the benchmark's own unit: 12 ms becomes 12e6 ns. Only
            // milliseconds and nanoseconds are converted, so another unit needs its own factor.
            std::string name = r.benchmark_name();
            // Nanoseconds of CPU per iteration: the machine is shared.
            ns[name] = r.GetAdjustedCPUTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
            auto it = r.counters.find("glyphs_per_s");
            if (it != r.counters.end()) glyphs[name] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    // A command-line filter can leave a benchmark out; checking first keeps operator[] from
    // inserting a zero that would then be divided by.
    if (r.glyphs.count("BM_TrueTypeText") && r.glyphs.count("BM_BitmapText")) {
        double tt = r.glyphs["BM_TrueTypeText"], bm = r.glyphs["BM_BitmapText"];
        // At 24 glyphs per pass, the goal of 2e6 per second allows 12 microseconds a pass. A
        // missed goal changes only the text, not the exit code.
        std::printf("TrueType 16 px Japanese, warm cache: %.2f M glyphs/s (goal >= 2) %s; bitmap font %.2f M/s, "
                    "ratio %.2f\n",
                    tt / 1e6, tt >= 2e6 ? "met" : "MISSED", bm / 1e6, tt / bm);
    }
    if (r.ns.count("BM_LoadJpegPage") && r.ns.count("BM_MemcpyPage")) {
        double page = r.ns["BM_LoadJpegPage"], copy = r.ns["BM_MemcpyPage"];
        // Both times are in nanoseconds: a page of 12e6 prints as 12.00 ms and meets the goal, and
        // beside a copy of 0.1e6 it shows as 120 x.
        std::printf("1024x768 page decoded and placed: %.2f ms (goal < 15) %s; %.0f x memcpy of its pixels "
                    "(%.3f ms)\n",
                    page / 1e6, page < 15e6 ? "met" : "MISSED", page / copy, copy / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}

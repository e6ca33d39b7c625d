// Source text generation of a program of 100 routines with 1,000 symbols
// each (loops, structured decisions, statements), against fwrite of the
// same number of bytes in the same run; and kestragen end to end.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"

#include "generator_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRoutines = 100;
// The loop body in fixture() adds exactly 10 symbols per block, so 100 routines of 100 blocks hold
// 100,000 symbols besides those newFlowContents makes.
constexpr int kBlocks = 100; // 10 symbols each

// The single instance is a function-local static, so its destructor removes the temporary
// directory at normal program exit, after the benchmarks have finished with it.
struct Fixture {
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    size_t bytes = 0;
    std::string dir;
    // The files are large (the saved program is tens of megabytes).
    ~Fixture()
    {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

Fixture &fixture()
{
    static Fixture fx;
    if (fx.doc) return fx;
    setLinkerTrace(0);
    fx.dir = (std::filesystem::temp_directory_path() / ("kv_generator_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(fx.dir);
    setProgramDirectory((fx.dir + "/").c_str());
    fx.list = createProgramList();
    fx.doc = benchProgram(fx.list, kRoutines, kBlocks);
    GenerateResult res;
    char *buf = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buf, &size);
    generateSourceTo(fx.doc, mem, &res);
    std::fclose(mem);
    std::free(buf);
    fx.bytes = size;
    return fx;
}

// Stays 0 when the baseline was filtered out or has not run yet, and report() then leaves the
// ratio out. The library may call the baseline several times with growing iteration counts; the
// last call's value remains.
double gFwriteSeconds = 0; // per iteration, from the baseline run

// Baseline: fwrite of the same number of bytes, in line-sized pieces, to a file.
void BM_FwriteBaseline(benchmark::State &state)
{
    Fixture &fx = fixture();
    std::string line(31, 'x');
    line += '\n';
    std::string path = fx.dir + "/baseline.txt";
    double total = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        FILE *f = std::fopen(path.c_str(), "w");
        for (size_t n = 0; n < fx.bytes; n += line.size()) std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
        total += benchNow() - t0;
    }
    gFwriteSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(fx.bytes) * state.iterations());
}
BENCHMARK(BM_FwriteBaseline)->Unit(benchmark::kMillisecond);

void report(benchmark::State &state, double total)
{
    // Averages the wall-clock seconds summed by the caller, so ratio_to_fwrite compares like with
    // like: 0.030 s per pass against a baseline of 0.010 s gives 3.
    double per = total / static_cast<double>(state.iterations());
    state.counters["seconds"] = per;
    if (gFwriteSeconds > 0) state.counters["ratio_to_fwrite"] = per / gFwriteSeconds;
    state.counters["bytes"] = static_cast<double>(fixture().bytes);
}

// The whole program-file run: pre-pass, translation, assembly, Shift_JIS, file.
void BM_GenerateProgramFile(benchmark::State &state)
{
    Fixture &fx = fixture();
    fx.doc->path = fx.dir + "/bench.flx";
    double total = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        if (generateSource(fx.doc, kGenerateProgramFile) != 0) state.SkipWithError("generation failed");
        total += benchNow() - t0;
    }
    report(state, total);
}
BENCHMARK(BM_GenerateProgramFile)->Unit(benchmark::kMillisecond);

// Count-only: the refresh of line ranges that the source text view uses.
void BM_GenerateCountOnly(benchmark::State &state)
{
    Fixture &fx = fixture();
    double total = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        generateSource(fx.doc, kGenerateCount);
        total += benchNow() - t0;
    }
    report(state, total);
}
BENCHMARK(BM_GenerateCountOnly)->Unit(benchmark::kMillisecond);

// kestragen as a process on the saved program (load + generate + write).
// The saved program keeps no statement texts of non-free-text symbols, so
// its text is shorter than the in-memory one; the structure is the same.
void BM_KestragenEndToEnd(benchmark::State &state)
{
    Fixture &fx = fixture();
    std::string exe = kestragenPath();
    if (exe.empty()) {
        state.SkipWithError("kestragen not built");
        for (auto _ : state) {
        }
        return;
    }
    std::string flx = fx.dir + "/e2e.flx";
    std::string lng = fx.dir + "/c.lng";
    saveLanguageLibrary(lng.c_str(), fx.doc->language);
    setProperty(fx.doc->database, "LANG", "c.lng");
    if (saveProgram(fx.doc, flx.c_str(), kSaveAuto) != 0) state.SkipWithError("save failed");
    double total = runKestragen(state, exe, fx.dir, fx.dir + "/e2e.out", flx);
    state.counters["seconds"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KestragenEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The editor's own part of "実行" on a program of 100 routines x 1,000
// symbols with 1,000 compiler messages: generation of the text, the index
// of its lines to symbols, parsing the compiler's output and putting every
// message on its symbol; as a ratio to the generation alone in the same run.
#include "compile/compile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "generator/generator.h"
#include "linker/linker.h"

#include "generator_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRoutines = 100;
constexpr int kBlocks = 100; // 10 symbols each
constexpr int kMessages = 1000;

struct Fixture {
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    std::string output; // the compiler's output: 1,000 messages with their source and caret lines
    int lines = 0;
};

// The text into memory, as the build does before putting it in its folder.
int generate(ProgramDocument *doc, GenerateResult *res)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buf, &size);
    int rc = generateSourceTo(doc, mem, res);
    std::fclose(mem);
    std::free(buf);
    return rc;
}

Fixture &fixture()
{
    static Fixture fx;
    if (fx.doc) return fx;
    setLinkerTrace(0);
    fx.list = createProgramList();
    fx.doc = benchProgram(fx.list, kRoutines, kBlocks);
    fx.doc->path = "/nonexistent/bench.flx";
    GenerateResult res;
    generate(fx.doc, &res);
    fx.lines = res.lines;
    for (int i = 0; i < kMessages; i++) {
        int line = 1 + static_cast<int>((static_cast<long>(i) * 7919) % res.lines);
        fx.output += "bench.c: In function 'routine" + std::to_string(i % kRoutines) + "':\n";
        fx.output += "bench.c:" + std::to_string(line) + ":9: error: 'value" + std::to_string(i) +
                     "' undeclared (first use in this function)\n";
        fx.output += std::to_string(line) + " |         value = next(value);\n      |         ^~~~~\n";
    }
    return fx;
}

double gGenerationSeconds = 0;

void BM_GenerationAlone(benchmark::State &state)
{
    Fixture &fx = fixture();
    double total = 0;
    for (auto _ : state) {
        GenerateResult res;
        double t0 = benchCpu();
        if (generate(fx.doc, &res) != 0) state.SkipWithError("generation failed");
        total += benchCpu() - t0;
    }
    gGenerationSeconds = total / static_cast<double>(state.iterations());
    state.counters["cpu_seconds"] = gGenerationSeconds;
    state.counters["lines"] = fx.lines;
}
BENCHMARK(BM_GenerationAlone)->Unit(benchmark::kMillisecond);

void BM_GenerationLinesAndMessages(benchmark::State &state)
{
    Fixture &fx = fixture();
    double total = 0;
    size_t placed = 0;
    for (auto _ : state) {
        GenerateResult res;
        SourceLineIndex index;
        double t0 = benchCpu();
        if (generate(fx.doc, &res) != 0) state.SkipWithError("generation failed");
        buildLineIndex(fx.doc, res, &index);
        std::vector<BuildMessage> m = mapCompilerMessages(parseCompilerOutput(fx.output), index, "/x/bench.c");
        total += benchCpu() - t0;
        placed = 0;
        for (const BuildMessage &b : m) placed += b.symbol.record >= 0;
        benchmark::DoNotOptimize(m.data());
    }
    double per = total / static_cast<double>(state.iterations());
    state.counters["cpu_seconds"] = per;
    if (gGenerationSeconds > 0) state.counters["ratio_to_generation"] = per / gGenerationSeconds;
    state.counters["messages_on_symbols"] = static_cast<double>(placed);
    if (placed == 0) state.SkipWithError("no message reached a symbol");
}
BENCHMARK(BM_GenerationLinesAndMessages)->Unit(benchmark::kMillisecond);

// What 実行 adds to the generation, alone: the line index of the last run
// and the messages parsed and put on their symbols.
void BM_LinesAndMessagesAlone(benchmark::State &state)
{
    Fixture &fx = fixture();
    GenerateResult res;
    generate(fx.doc, &res);
    double total = 0;
    for (auto _ : state) {
        SourceLineIndex index;
        double t0 = benchCpu();
        buildLineIndex(fx.doc, res, &index);
        std::vector<BuildMessage> m = mapCompilerMessages(parseCompilerOutput(fx.output), index, "/x/bench.c");
        total += benchCpu() - t0;
        benchmark::DoNotOptimize(m.data());
    }
    double per = total / static_cast<double>(state.iterations());
    state.counters["cpu_seconds"] = per;
    if (gGenerationSeconds > 0) state.counters["fraction_of_generation"] = per / gGenerationSeconds;
}
BENCHMARK(BM_LinesAndMessagesAlone)->Unit(benchmark::kMillisecond);

} // namespace

// Statement lines: writing and reading 100,000 three-token statements
// (x + 1), and building their text, against copying the same bytes with
// memcpy in the same run. Compare each figure with MemcpyLines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "linker/basefile.h"
#include "statement/statement.h"

namespace {

// Builds one set of statements and their saved lines in Shared(), then times each operation on
// that same data. The saved lines are the input of LoadStatements, the source of MemcpyLines and
// the size that SaveStatements prepares its buffer for. The timed loops leave the fixture
// unchanged and free the statements they create with the clock stopped, so the benchmarks can run
// in any order.
constexpr int kStatements = 100000;

struct Fixture {
    // The global that the first token of each statement refers to. LoadStatements hands it over as
    // the already resolved link.
    Instance *x = nullptr;
    std::vector<Statement *> statements;
    std::string lines;   // every statement's lines, one after another
    std::string idlink;  // x's full name
};

// Built on the first call and kept until the process ends; the statements and instances are not
// freed. The linker is opened first because the new system is attached to its root, and x is then
// placed under system and prog.
Fixture &Shared()
{
    static Fixture f = [] {
        Fixture out;
        setLinkerTrace(0);
        openLinker();
        Instance *system = createByClassName("", "system");
        addSystem(linkerRoot()->system, system);
        Instance *md = createByClassName("prog", "md");
        addModule(system, md);
        out.x = createByClassName("x", "num");
        addGlobal(md, out.x);
        Selection *sel = selectionFor(out.x);
        for (int i = 0; i < kStatements; i++) {
            Statement *s = newStatement();
            setSentenceType(s, SENTENCE_COMMAND);
            Head *h = newHead();
            setHeadType(h, kHeadResult);
            addRequiredClass(h, lookupClass("num"));
            // Tokens go in at positions 0, 1 and 2 in turn, so each insertion appends and the head
            // reads x + 1.
            insertToken(h, factorFor(sel), 0);
            insertToken(h, binaryToken(kOpAdd), 1);
            insertToken(h, numberLiteral(1, "1"), 2);
            setRightPart(s, h);
            out.statements.push_back(s);
        }
        // One selection serves all 100,000 factorFor calls. The statements are saved and copied
        // after it is freed, so the code relies on their tokens not needing it any more.
        freeSelection(sel);
        WriteContext ctx;
        // SaveStatements uses the same depth. A different value there could change the length of
        // the lines, and the prepared buffer and byte count would no longer match.
        ctx.depth = 2;
        for (Statement *s : out.statements) saveStatement(&ctx, s);
        out.lines = ctx.out;
        out.idlink = fullName(out.x);
        return out;
    }();
    return f;
}

void MemcpyLines(benchmark::State &state)
{
    Fixture &f = Shared();
    std::string copy(f.lines.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), f.lines.data(), f.lines.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy or
        // merge passes.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.lines.size()));
}
BENCHMARK(MemcpyLines)->Unit(benchmark::kMillisecond);

void SaveStatements(benchmark::State &state)
{
    Fixture &f = Shared();
    // The output is reserved beforehand: growing a 40 MB string costs more
    // than the lines themselves on this machine, and is the writer's, not
    // the statements'.
    for (auto _ : state) {
        state.PauseTiming();
        WriteContext ctx;
        ctx.depth = 2;
        ctx.out.resize(f.lines.size()); // touches every page
        // Sets the length to zero but keeps the capacity, so saving the same number of bytes again
        // needs no reallocation.
        ctx.out.clear();
        state.ResumeTiming();
        for (Statement *s : f.statements) saveStatement(&ctx, s);
        benchmark::DoNotOptimize(ctx.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.lines.size()));
}
BENCHMARK(SaveStatements)->Unit(benchmark::kMillisecond);

void LoadStatements(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state) {
        ReadContext ctx;
        ctx.data = f.lines.data();
        ctx.size = f.lines.size();
        // The two vectors run in parallel: index 0 holds the name in one and its instance in the
        // other, so they must be filled in the same order.
        ctx.idlinkTexts = {f.idlink};
        ctx.idlinkResolved = {f.x};
        std::vector<Statement *> loaded;
        loaded.reserve(kStatements);
        // The count comes from the fixture, and ctx carries the read position from one statement
        // to the next.
        for (int i = 0; i < kStatements; i++) {
            Statement *s = nullptr;
            if (loadStatement(&ctx, &s) != 0) {
                state.SkipWithError(ctx.error.c_str());
                // Leaves the inner loop only. The statements loaded so far are still freed below,
                // and the skipped state then ends the outer loop.
                break;
            }
            afterLoadStatement(s, &ctx);
            loaded.push_back(s);
        }
        state.PauseTiming();
        for (Statement *s : loaded) freeStatement(s);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.lines.size()));
}
BENCHMARK(LoadStatements)->Unit(benchmark::kMillisecond);

void StatementTexts(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(statementsText(f.statements));
}
BENCHMARK(StatementTexts)->Unit(benchmark::kMillisecond);

// Only copying is timed, together with the one allocation made by reserve. No byte count is set,
// so the comparison with MemcpyLines is by time per pass.
void CopyStatements(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state) {
        std::vector<Statement *> copies;
        copies.reserve(kStatements);
        for (Statement *s : f.statements) copies.push_back(copyStatement(s));
        state.PauseTiming();
        for (Statement *s : copies) freeStatement(s);
        state.ResumeTiming();
    }
}
BENCHMARK(CopyStatements)->Unit(benchmark::kMillisecond);

} // namespace

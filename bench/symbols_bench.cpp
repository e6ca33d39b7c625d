// A subroutine of 100,000 "_calc" detail objects, each holding a statement
// of three tokens (x + 1) and linked to the next: writing and reading its
// instance file, against reading the same file's bytes with read(), and the
// memory each detail object takes.
#include "linker/basefile.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Builds one large module in Big, measures its heap use while doing so, and saves it to kPath. The
// save benchmarks write that module again, while the load benchmark and the read() baseline take
// the file as input. All throughput figures rest on fileBytes, the length of the module's text, so
// they compare directly. The module must stay unchanged after construction, or the file and that
// length would drift apart.
constexpr int kDetails = 100000;
const char *const kPath = "/tmp/kv_symbols_bench.txm";

struct Big {
    Instance *module = nullptr;
    // Heap bytes in use per detail, counting its statement, head and tokens as well as the detail
    // itself.
    double bytesPerDetail = 0;
    double bytesPerBareDetail = 0; // without the three-token statement
    size_t fileBytes = 0;

    // Building, measuring and saving happen in one pass, in an order the measurements depend on:
    // whatever is allocated between two heap readings is counted as part of the details.
    Big()
    {
        setLinkerTrace(0);
        LinkerRoot *root = openLinker();
        Instance *system = createByClassName("", "system");
        addSystem(root->system, system);
        module = createByClassName("prog", "md");
        addModule(system, module);
        Instance *x = createByClassName("x", "str");
        addGlobal(module, x);
        Instance *sub = createByClassName("f", "_subroutine");
        addSubroutine(module, sub);
        Selection *sel = selectionFor(x);
        // Taken after x, sub and sel exist, so that only the details and their statements fall
        // into the difference.
        size_t before = mallinfo2().uordblks;
        Instance *prev = nullptr;
        for (int i = 0; i < kDetails; i++) {
            NewDetail d = newSymbolDetail(sub);
            Statement *s = newStatement();
            setSentenceType(s, SENTENCE_COMMAND);
            Head *h = newHead();
            setHeadType(h, kHeadCommand);
            insertToken(h, factorFor(sel), 0);
            insertToken(h, binaryToken(kOpAdd), 1);
            insertToken(h, numberLiteral(1, "1"), 2);
            setRightPart(s, h);
            insertStatement(d.detail, s, 0);
            // The subroutine points to the first detail and each detail to the next, giving sub,
            // d0, d1 and so on. prev is null only in the first pass.
            if (prev) setNext1(prev, d.detail);
            else setNext1(sub, d.detail);
            prev = d.detail;
        }
        // Read before sel is freed: sel is part of the first reading, so freeing it earlier would
        // make the difference too small.
        bytesPerDetail = double(mallinfo2().uordblks - before) / kDetails;
        freeSelection(sel);
        // Created before the second reading, so its own size is left out. It is not added to the
        // module, which keeps it out of the saved file and lets it be freed alone.
        Instance *bare = createByClassName("g", "_subroutine");
        before = mallinfo2().uordblks;
        // A tenth of the details, 10,000, is enough for an average. The divisor below must use the
        // same count.
        for (int i = 0; i < kDetails / 10; i++) newSymbolDetail(bare);
        bytesPerBareDetail = double(mallinfo2().uordblks - before) / (kDetails / 10);
        freeInstance(bare);
        // Saved here so that the load and read benchmarks find the file even when a filter leaves
        // out BM_SaveInstanceFile.
        Instance_SaveFile(kPath, module, 0);
        std::string text;
        Instance_SaveText(module, 0, &text);
        fileBytes = text.size();
    }
};

// Delays the build to the first benchmark that asks for it, and keeps repeated calls of a
// benchmark function from building it again.
Big &big()
{
    static Big b;
    return b;
}

void BM_SaveInstanceFile(benchmark::State &state)
{
    Big &b = big();
    // Overwrites kPath with the same module, so later benchmarks still read equal content.
    for (auto _ : state) benchmark::DoNotOptimize(Instance_SaveFile(kPath, b.module, 0));
    state.counters["details"] = kDetails;
    state.counters["bytes_per_detail_in_memory"] = b.bytesPerDetail;
    state.counters["bytes_per_bare_detail"] = b.bytesPerBareDetail;
    state.counters["file_bytes_per_detail"] = double(b.fileBytes) / kDetails;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.fileBytes));
}
BENCHMARK(BM_SaveInstanceFile)->Unit(benchmark::kMillisecond);

// The same text built in memory only (no file, no fsync).
void BM_SaveInstanceText(benchmark::State &state)
{
    Big &b = big();
    for (auto _ : state) {
        std::string text;
        benchmark::DoNotOptimize(Instance_SaveText(b.module, 0, &text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.fileBytes));
}
BENCHMARK(BM_SaveInstanceText)->Unit(benchmark::kMillisecond);

void BM_LoadInstanceFile(benchmark::State &state)
{
    Big &b = big();
    for (auto _ : state) {
        Instance *m = BaseLoadFile(kPath);
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        // Each pass loads a whole new tree. Freeing it with the clock stopped keeps memory level
        // without adding to the load time.
        freeInstance(m);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.fileBytes));
}
BENCHMARK(BM_LoadInstanceFile)->Unit(benchmark::kMillisecond);

// Baseline: the same file's bytes read into memory with read().
void BM_ReadFileBaseline(benchmark::State &state)
{
    Big &b = big();
    // One byte more than the file needs, so after the last data byte there is still room to ask
    // for, and the loop ends on a real end of file rather than a request for zero bytes.
    std::string buf(b.fileBytes + 1, '\0');
    for (auto _ : state) {
        // Opened again in each pass so that reading starts at offset 0; open and close are part of
        // the measured time.
        int fd = open(kPath, O_RDONLY);
        size_t done = 0;
        ssize_t n;
        while ((n = read(fd, buf.data() + done, buf.size() - done)) > 0) done += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.fileBytes));
}
BENCHMARK(BM_ReadFileBaseline)->Unit(benchmark::kMillisecond);

} // namespace

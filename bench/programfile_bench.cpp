// Program file save and load: programs of R routines with 1,000 symbols
// each (every symbol with a detail object and a statement), against
// writing and reading the same bytes as plain files.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "linker/basefile.h"
#include "linker/linker.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <benchmark/benchmark.h>

#include "bigprogram.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <string>

namespace fs = std::filesystem;

namespace {

// Per routine; the symbols counters multiply it by the argument, so 10 routines report 10,000
// symbols and 100 report 100,000.
constexpr int kSymbols = 1000;

std::string benchDir()
{
    // Built on the first call and kept for the whole process; the pid in the name keeps two
    // concurrent runs apart. The returned path ends in a slash because callers append bare file
    // names to it.
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() / ("kv_programfile_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p.string() + "/";
    }();
    return dir;
}

// Takes the place of the console's message box hook, so a message raised during a timed save or
// load prints nothing.
void quiet(int, int, const char *, uint32_t, int) {}

// One program of the given number of routines, saved once.
struct Program {
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    std::string path;
    size_t flxBytes = 0, txmBytes = 0;

    explicit Program(int routines)
    {
        // Static because setUiHooks is handed its address, which has to stay valid after this
        // constructor returns.
        static UiHooks hooks = [] {
            UiHooks h = *consoleUiHooks();
            h.messageBox = quiet;
            return h;
        }();
        setUiHooks(&hooks);
        setLinkerTrace(0);
        setProgramDirectory(benchDir().c_str());
        list = createProgramList();
        std::string name = "p" + std::to_string(routines);
        doc = newProgram(list, name.c_str());
        fillRoutines(doc, routines, kSymbols);
        path = benchDir() + name + ".flx";
        saveProgram(doc, path.c_str(), kSaveNormal);
        // Both sizes are read after the save has written the pair of files; they give the byte
        // totals for the save, load and raw figures.
        flxBytes = fs::file_size(path);
        txmBytes = fs::file_size(benchDir() + name + ".txm");
    }
    ~Program() { freeProgramList(list); }
};

// Builds each program on first use and keeps it, since the library may call a benchmark function
// several times while it settles the iteration count. There are two slots: 10 or fewer routines
// share one, anything larger the other, and the first request fixes a slot's size. A further size
// therefore needs a slot of its own. The benchmarks share these documents, so each must leave its
// program as it found it.
Program &program(int routines)
{
    static std::unique_ptr<Program> small, large;
    std::unique_ptr<Program> &p = routines <= 10 ? small : large;
    if (!p) p = std::make_unique<Program>(routines);
    return *p;
}

void BM_Save(benchmark::State &state)
{
    Program &p = program(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(saveProgram(p.doc, p.path.c_str(), kSaveNormal));
    state.counters["symbols"] = static_cast<double>(state.range(0) * kSymbols);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (p.flxBytes + p.txmBytes)));
}

void BM_Load(benchmark::State &state)
{
    Program &p = program(static_cast<int>(state.range(0)));
    // Loaded under a second name, beside the open one.
    std::string copy = benchDir() + "copy" + std::to_string(state.range(0));
    fs::copy_file(p.path, copy + ".flx", fs::copy_options::overwrite_existing);
    // Cuts the four characters of ".flx" and puts the other extension on, so "p10.flx" gives
    // "p10.txm".
    std::string txm = p.path.substr(0, p.path.size() - 4) + ".txm";
    fs::copy_file(txm, copy + ".txm", fs::copy_options::overwrite_existing);
    std::string flx = copy + ".flx";
    for (auto _ : state) {
        ProgramDocument *d = loadProgram(&p.list, flx.c_str());
        if (!d) state.SkipWithError("load failed");
        // Closing is left out of the time, and keeps loaded copies from piling up in the shared
        // list from one iteration to the next.
        state.PauseTiming();
        closeDocument(p.list, d);
        state.ResumeTiming();
    }
    state.counters["symbols"] = static_cast<double>(state.range(0) * kSymbols);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (p.flxBytes + p.txmBytes)));
}

// The program file alone, in memory: the text written and read back.
void BM_ProgramText(benchmark::State &state)
{
    Program &p = program(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = programFileText(p.doc, kSaveNormal);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["symbols"] = static_cast<double>(state.range(0) * kSymbols);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ProgramRead(benchmark::State &state)
{
    Program &p = program(static_cast<int>(state.range(0)));
    std::string text = programFileText(p.doc, kSaveNormal), error;
    for (auto _ : state) {
        // The text is read back into the document it came from, so the routine lists are noted
        // first. Only pointers are copied, though inside the timed part.
        std::vector<Flow *> entries = p.doc->entries, subs = p.doc->subroutines;
        if (readProgramText(p.doc, text.data(), text.size(), &error) != 0) state.SkipWithError(error.c_str());
        state.PauseTiming();
        // Relies on new routines being appended: with 3 entries before and 6 after, indexes 3 to 5
        // are freed. Putting the old lists back then drops the dangling pointers, and the next
        // iteration starts from the same document.
        for (size_t i = entries.size(); i < p.doc->entries.size(); i++) freeFlow(p.doc->entries[i]);
        for (size_t i = subs.size(); i < p.doc->subroutines.size(); i++) freeFlow(p.doc->subroutines[i]);
        p.doc->entries = entries;
        p.doc->subroutines = subs;
        state.ResumeTiming();
    }
    state.counters["symbols"] = static_cast<double>(state.range(0) * kSymbols);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Baseline: the same number of bytes written whole and read whole.
void BM_RawWriteRead(benchmark::State &state)
{
    Program &p = program(static_cast<int>(state.range(0)));
    // As long as both program files together, but written as one file, so its bytes per second
    // compare directly with BM_Save and BM_Load.
    std::string bytes(p.flxBytes + p.txmBytes, 'x'), error;
    std::string file = benchDir() + "raw.bin";
    for (auto _ : state) {
        replaceFile(file.c_str(), bytes, &error);
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        benchmark::DoNotOptimize(s.str().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_RawWriteRead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramText)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramRead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

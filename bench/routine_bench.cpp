// Programs in the shape real ones have (decisions whose side branches hold
// further decisions, loops, statements built from variable selections,
// calls between routines): one routine of 2,500 / 10,000 / 100,000 symbols
// generated, loaded and generated, and laid out; and kestragen as a process
// on 10 and 100 routines of 1,000 symbols. Every size reports its time as a
// ratio to the next smaller size measured in the same run (growth_ratio),
// and per tenfold growth (growth_per_10x).
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/layout.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "support/realistic_flow.h"
#include "symbols/symbols.h"

#include "generator_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

std::string scratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        dir = (std::filesystem::temp_directory_path() / ("kv_routine_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        setProgramDirectory((dir + "/").c_str());
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

// The benchmark library with declarations of the variables.
Instance *library()
{
    Instance *lang = benchLibrary();
    setFormatEntry(lang, "KEY_VALDEF_FORMAT", "%s\\t%s");
    for (const char *flag : {"KEY_VALDEF_USE", "KEY_LVALDEF_USE"}) setFlagEntry(lang, flag, 1);
    return lang;
}

// A statement of typed pieces and variable selections, and the shown text
// rebuilt from it as the statement editor does.
using Piece = std::variant<const char *, Instance *>;
void setStatement(SymbolRecord &r, std::initializer_list<Piece> pieces)
{
    Head *h = newHead();
    int at = 0;
    for (const Piece &p : pieces) {
        Token *t = nullptr;
        if (std::holds_alternative<const char *>(p)) {
            t = stringLiteral(std::get<const char *>(p));
        } else {
            Selection *sel = selectionFor(std::get<Instance *>(p));
            t = factorFor(sel);
            freeSelection(sel);
        }
        insertToken(h, t, at++);
    }
    Statement *s = newStatement();
    setRightPart(s, h);
    insertStatement(r.detail, s, statementCount(r.detail));
    r.comment2 = detailText(r.detail);
}

int fillVariable(void *, VariableForm *form)
{
    form->type = "int";
    form->declare = true;
    return 0;
}

// A variable made as the statement editor makes it.
Instance *variable(ProgramDocument *doc, Flow *f, int kind, const char *name)
{
    NamesEditor names;
    names.routine = f->node;
    names.module = doc->database;
    names.variableDialog = fillVariable;
    Token *t = newVariable(&names, kind, name);
    if (!t) return nullptr;
    Instance *v = selectionTarget(tokenSelection(t));
    freeToken(t);
    return v;
}

struct Program {
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    std::string flx;
    ~Program()
    {
        if (list) freeProgramList(list);
    }
};

// `routines` routines of `symbols` symbols each, saved to <dir>/<name>.flx.
// Each routine has its own locals x and n (the same short names in every
// routine), the program one global; every tenth symbol calls the next routine.
std::unique_ptr<Program> makeProgram(const std::string &name, int routines, int symbols)
{
    setLinkerTrace(0);
    static UiHooks hooks = *consoleUiHooks();
    hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
    setUiHooks(&hooks);
    auto p = std::make_unique<Program>();
    p->list = createProgramList();
    p->doc = newProgram(p->list, name.c_str());
    Instance *lang = library();
    addLanguage(p->doc->module, lang);
    p->doc->language = lang;
    std::vector<Flow *> flows;
    for (int i = 0; i < routines; i++) {
        std::string rn = "routine" + std::to_string(i);
        Flow *f = i == 0 ? addEntryRoutine(p->doc, rn.c_str()) : addSubroutine(p->doc, rn.c_str());
        seedRoutineSettings(f->node, lang);
        flows.push_back(f);
    }
    Instance *total = variable(p->doc, flows[0], kVarGlobal, "total");
    for (int i = 0; i < routines; i++) {
        Flow *f = flows[static_cast<size_t>(i)];
        int kind = i == 0 ? kVarEntry : kVarLocal;
        Instance *x = variable(p->doc, f, kind, "x");
        Instance *n = variable(p->doc, f, kind, "n");
        std::string callee = "routine" + std::to_string((i + 1) % routines) + "(";
        int k = 0;
        realistic::build(f, symbols, [&](int rec, realistic::Role role) {
            SymbolRecord &r = f->table->records[static_cast<size_t>(rec)];
            if (!r.detail) return;
            switch (role) {
            case realistic::kCondition: setStatement(r, {x, " > ", n}); break;
            case realistic::kLoopCondition: setStatement(r, {x, " < ", n, " * 2"}); break;
            case realistic::kCall: setStatement(r, {callee.c_str(), x, ");"}); break;
            default:
                if (k++ % 2) setStatement(r, {x, " = ", x, " + ", total, ";"});
                else setStatement(r, {total, " = ", n, " - 1;"});
                break;
            }
        });
    }
    std::string dir = scratchDir();
    saveLanguageLibrary((dir + "/c.lng").c_str(), lang);
    setProperty(p->doc->database, "LANG", "c.lng");
    p->flx = dir + "/" + name + ".flx";
    if (saveProgram(p->doc, p->flx.c_str(), kSaveNormal) != 0) return nullptr;
    p->doc->path = p->flx;
    return p;
}

// Wall and CPU seconds of the timed parts of a benchmark's iterations.
struct Clock {
    double wall = 0, cpu = 0, wall0 = 0, cpu0 = 0;
    void start()
    {
        wall0 = benchNow();
        cpu0 = benchCpu();
    }
    void stop()
    {
        wall += benchNow() - wall0;
        cpu += benchCpu() - cpu0;
    }
};

// CPU seconds per iteration of every size of one benchmark, to report the
// growth against the next smaller size of the same run (CPU time: the
// machine is shared, and the wall clock counts the others' turns too).
std::map<std::string, std::map<long, double>> gTimes;

void report(benchmark::State &state, const char *name, const Clock &clock)
{
    double n = static_cast<double>(state.iterations());
    double per = clock.cpu / n;
    long size = static_cast<long>(state.range(0));
    state.counters["seconds"] = clock.wall / n;
    state.counters["cpu_seconds"] = per;
    auto &times = gTimes[name];
    times[size] = per;
    auto it = times.find(size);
    if (it != times.begin()) {
        auto prev = std::prev(it);
        double ratio = per / prev->second;
        state.counters["growth_ratio"] = ratio;
        state.counters["growth_per_10x"] =
            std::pow(ratio, 1.0 / std::log10(static_cast<double>(size) / static_cast<double>(prev->first)));
    }
}

// Pre-pass, translation and assembly of one routine's program into a file.
void BM_RoutineGenerate(benchmark::State &state)
{
    auto p = makeProgram("gen" + std::to_string(state.range(0)), 1, static_cast<int>(state.range(0)));
    if (!p) {
        state.SkipWithError("no program");
        return;
    }
    Clock clock;
    for (auto _ : state) {
        clock.start();
        if (generateSource(p->doc, kGenerateProgramFile) != 0) state.SkipWithError("generation failed");
        clock.stop();
    }
    report(state, "generate", clock);
}
BENCHMARK(BM_RoutineGenerate)->Arg(2500)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The pre-pass alone, from its chain index; and by the direct walks (the
// earlier way, kept for tables that are not simple chains) as the baseline
// of the same run, on the smaller sizes only (it grows with the cube).
std::map<long, double> gIndexedPrepass;
void prepass(benchmark::State &state, bool indexed)
{
    Flow *f = createFlow("prepass", kFlowEntry);
    realistic::build(f, static_cast<int>(state.range(0)));
    setPrepassIndex(indexed);
    Clock clock;
    for (auto _ : state) {
        clock.start();
        prepareFlow(f);
        clock.stop();
    }
    setPrepassIndex(1);
    report(state, indexed ? "prepass" : "prepass by walks", clock);
    double per = clock.cpu / static_cast<double>(state.iterations());
    if (indexed) gIndexedPrepass[static_cast<long>(state.range(0))] = per;
    else if (gIndexedPrepass.count(static_cast<long>(state.range(0))))
        state.counters["ratio_to_indexed"] = per / gIndexedPrepass[static_cast<long>(state.range(0))];
    freeTable(f->table);
    delete f;
}
void BM_RoutinePrepass(benchmark::State &state) { prepass(state, true); }
void BM_RoutinePrepassWalks(benchmark::State &state) { prepass(state, false); }
BENCHMARK(BM_RoutinePrepass)->Arg(2500)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutinePrepassWalks)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Load of the saved program (instance file, idlinks, flows) and generation, in one process.
void BM_RoutineLoadGenerate(benchmark::State &state)
{
    std::string flx;
    {
        auto p = makeProgram("load" + std::to_string(state.range(0)), 1, static_cast<int>(state.range(0)));
        if (!p) {
            state.SkipWithError("no program");
            return;
        }
        flx = p->flx;
    }
    Clock clock;
    for (auto _ : state) {
        clock.start();
        ProgramList *list = nullptr;
        ProgramDocument *doc = loadProgram(&list, flx.c_str());
        if (!doc || generateSource(doc, kGenerateProgramFile) != 0) state.SkipWithError("load or generation failed");
        clock.stop();
        if (list) freeProgramList(list);
    }
    report(state, "load+generate", clock);
}
BENCHMARK(BM_RoutineLoadGenerate)->Arg(2500)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A full layout pass over one routine; every live record must be placed.
void BM_RoutineLayout(benchmark::State &state)
{
    Flow *f = createFlow("layout", kFlowEntry);
    realistic::build(f, static_cast<int>(state.range(0)));
    FlowView v;
    v.flow = f;
    Clock clock;
    for (auto _ : state) {
        clock.start();
        relayout(&v, 0);
        clock.stop();
        benchmark::DoNotOptimize(v.maxY);
    }
    // Moved away and laid out once more: every record must come back.
    SymbolTable *t = f->table;
    for (SymbolRecord &r : t->records) r.x = -1;
    relayout(&v, 0);
    for (const SymbolRecord &r : t->records)
        if (!(r.status & kStatusFree) && r.x < 0) state.SkipWithError("a record was not placed");
    report(state, "layout", clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    freeTable(f->table);
    delete f;
}
BENCHMARK(BM_RoutineLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// kestragen as a process (load + generate + write) on routines of 1,000 symbols.
void BM_KestragenRoutines(benchmark::State &state)
{
    std::string exe = kestragenPath();
    std::string flx;
    {
        auto p = makeProgram("e2e" + std::to_string(state.range(0)), static_cast<int>(state.range(0)), 1000);
        if (p) flx = p->flx;
    }
    if (exe.empty() || flx.empty()) {
        state.SkipWithError("kestragen not built or no program");
        for (auto _ : state) {
        }
        return;
    }
    std::string dir = scratchDir();
    Clock clock;
    clock.wall = runKestragen(state, exe, dir, dir + "/e2e.out", flx, &clock.cpu);
    report(state, "kestragen", clock);
}
BENCHMARK(BM_KestragenRoutines)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

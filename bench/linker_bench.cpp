// Name database: full-name lookup against a plain std::map of the same
// names, and base file reading and writing against copying the same bytes.
#include "linker/basefile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills the linker's name database with generated globals and times lookups, registration, loading
// and saving on it. The first half uses db(), a fixed set built once, with names shared between
// modules and one module's saved text. The second half uses scale(), which holds one set of n
// unique names at a time and rebuilds it when n changes. Both halves live in the same process-wide
// database, so lookups in the second also run among the names of the first if those benchmarks
// ran.
constexpr int kGlobals = 10000;

struct Db {
    // Full names of globals that share their short name with 3 others
    // (4 modules) and with 99 others (100 modules).
    std::vector<std::string> few, many, all;
    Instance *big = nullptr; // one module of kGlobals globals
    std::string bigText;

    // Spreads kGlobals over the modules and restarts the numbering in each, which creates the
    // shared short names: with 4 modules there are 2,500 globals each, and w0 exists in doc0 to
    // doc3. Both calls add 10,000 full names.
    void addModules(Instance *system, const char *prefix, const char *var, int modules, std::vector<std::string> &names)
    {
        for (int m = 0; m < modules; m++) {
            Instance *md = createByClassName((prefix + std::to_string(m)).c_str(), "md");
            addModule(system, md);
            for (int g = 0; g < kGlobals / modules; g++) {
                Instance *x = createByClassName((var + std::to_string(g)).c_str(), "num");
                setProperty(x, "TYPE", "int");
                addGlobal(md, x);
                // The full name is taken only after the global has been put into its module and
                // the module into the system.
                names.push_back(fullName(x));
                all.push_back(names.back());
            }
        }
    }

    Db()
    {
        setLinkerTrace(0);
        LinkerRoot *root = openLinker();
        Instance *system = createByClassName("", "system");
        addSystem(root->system, system);
        addModules(system, "doc", "w", 4, few);
        addModules(system, "mod", "u", 100, many);
        // Unlike the modules above, this one is not added to the system; it serves as the subject
        // for saving and loading.
        big = createByClassName("big", "md");
        for (int g = 0; g < kGlobals; g++) {
            Instance *x = createByClassName(("v" + std::to_string(g)).c_str(), "num");
            setNumValue(x, g);
            setProperty(x, "TYPE", "int");
            setInstanceComment(x, "comment text");
            addGlobal(big, x);
        }
        // This text is the input of the load benchmark, the source of the memcpy baseline and the
        // byte count for all three rates.
        Instance_SaveText(big, 0, &bigText);
    }
};

Db &db()
{
    static Db d;
    return d;
}

void findNames(benchmark::State &state, const std::vector<std::string> &names)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindFullName(names[i].c_str()));
        // 7919 is prime and divides neither 10,000 nor 20,000, so the walk visits each name once
        // before repeating, without following creation order: 0, 7919, 5838 and so on for 10,000
        // names.
        i = (i + 7919) % names.size();
    }
}

void BM_FindFullName_4Modules(benchmark::State &state) { findNames(state, db().few); }
BENCHMARK(BM_FindFullName_4Modules);
void BM_FindFullName_100Modules(benchmark::State &state) { findNames(state, db().many); }
BENCHMARK(BM_FindFullName_100Modules);

void BM_StdMapFind(benchmark::State &state)
{
    Db &d = db();
    std::map<std::string, int> map;
    // Holds the names of both groups, 20,000 in all, and is filled before timing starts.
    for (size_t i = 0; i < d.all.size(); i++) map.emplace(d.all[i], static_cast<int>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(d.all[i]));
        i = (i + 7919) % d.all.size();
    }
}
BENCHMARK(BM_StdMapFind);

void BM_BaseLoad(benchmark::State &state)
{
    Db &d = db();
    for (auto _ : state) {
        Instance *top = BaseLoadBuffer(d.bigText.data(), d.bigText.size());
        // Freeing the loaded tree is part of the measured time and keeps memory from growing with
        // the iteration count.
        freeInstance(top);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bigText.size()));
}
BENCHMARK(BM_BaseLoad)->Unit(benchmark::kMillisecond);

void BM_BaseSave(benchmark::State &state)
{
    Db &d = db();
    std::string text;
    for (auto _ : state) {
        Instance_SaveText(d.big, 0, &text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bigText.size()));
}
BENCHMARK(BM_BaseSave)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state)
{
    Db &d = db();
    std::string copy(d.bigText.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), d.bigText.data(), d.bigText.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bigText.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

// ---------------------------------------------------------------- scale
// Registering and finding N Instances (10,000 and 1,000,000 globals of one
// module, each with its own name): the time per operation should grow with
// log N only. Baseline: a std::map of the same full names.

namespace {

struct Scale {
    Instance *module = nullptr;
    std::vector<std::string> shortNames, fullNames;
    std::vector<size_t> order; // a fixed random walk over the names

    explicit Scale(int n)
    {
        // Initialized once, by the first Scale built, so later sizes add their module to the same
        // system.
        static Instance *system = [] {
            setLinkerTrace(0);
            LinkerRoot *root = openLinker();
            Instance *sys = createByClassName("", "system");
            addSystem(root->system, sys);
            return sys;
        }();
        module = createByClassName(("scale" + std::to_string(n)).c_str(), "md");
        addModule(system, module);
        for (int i = 0; i < n; i++) {
            Instance *x = createByClassName(("s" + std::to_string(i)).c_str(), "num");
            addGlobal(module, x);
            shortNames.push_back(shortName(x));
            fullNames.push_back(fullName(x));
        }
        // A fixed nonzero seed gives the same walk in each run; this xorshift step would stay at
        // zero forever if started there. The draws are independent, so some names come up more
        // than once and others not at all.
        uint64_t r = 88172645463325252ull;
        order.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < order.size(); i++) {
            r ^= r << 13, r ^= r >> 7, r ^= r << 17;
            order[i] = static_cast<size_t>(r % static_cast<uint64_t>(n));
        }
    }
};

// One size at a time, so that the name table holds about n names.
Scale &scale(int n)
{
    static std::unique_ptr<Scale> current;
    static int size = 0;
    if (!current || size != n) {
        // Scale has no destructor that frees its module, so the module is released here while the
        // pointer is still reachable. The old set goes before the new one is built, which keeps
        // the two from being in the database together. A reference returned earlier is invalid
        // after a call with another size.
        if (current) freeInstance(current->module);
        current.reset();
        current = std::make_unique<Scale>(n);
        size = n;
    }
    return *current;
}

void perOp(benchmark::State &state, int64_t ops)
{
    // The rate is inverted to seconds per operation: 10,000 operations in 0.02 s are 500,000 per
    // second, shown as 2 us.
    state.counters["time_per_op"] =
        benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Creating n named Instances and adding them to a module's list, in a
// database that already holds the n of scale(n) and the others above.
void BM_RegisterInstances(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    scale(n);
    // The names are prepared ahead so that building strings is not counted as registration time.
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back("r" + std::to_string(i));
    for (auto _ : state) {
        Instance *md = createByClassName("reg", "md");
        for (int i = 0; i < n; i++) addGlobal(md, createByClassName(names[static_cast<size_t>(i)].c_str(), "num"));
        // Freeing is left out of the time but has to happen on each pass, or the database would
        // gain another module every iteration.
        state.PauseTiming();
        freeInstance(md);
        state.ResumeTiming();
    }
    perOp(state, static_cast<int64_t>(state.iterations()) * n);
}

void BM_FindShortName(benchmark::State &state)
{
    Scale &s = scale(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(instancesByShortName(s.shortNames[s.order[i]]));
        // Wraps with a comparison instead of a modulo, which keeps the overhead around the
        // measured lookup small.
        if (++i == s.order.size()) i = 0;
    }
    perOp(state, static_cast<int64_t>(state.iterations()));
}

void BM_FindFullName(benchmark::State &state)
{
    Scale &s = scale(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindFullName(s.fullNames[s.order[i]].c_str()));
        if (++i == s.order.size()) i = 0;
    }
    perOp(state, static_cast<int64_t>(state.iterations()));
}

void BM_StdMapFindScale(benchmark::State &state)
{
    Scale &s = scale(static_cast<int>(state.range(0)));
    std::map<std::string, size_t> map;
    for (size_t i = 0; i < s.fullNames.size(); i++) map.emplace(s.fullNames[i], i);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(s.fullNames[s.order[i]]));
        if (++i == s.order.size()) i = 0;
    }
    perOp(state, static_cast<int64_t>(state.iterations()));
}

// Registered by size, not by function: scale() keeps one size, so alternating between 10,000 and
// 1,000,000 would rebuild the name set for each benchmark.
BENCHMARK(BM_RegisterInstances)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindShortName)->Arg(10000);
BENCHMARK(BM_FindFullName)->Arg(10000);
BENCHMARK(BM_StdMapFindScale)->Arg(10000);
BENCHMARK(BM_RegisterInstances)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindShortName)->Arg(1000000);
BENCHMARK(BM_FindFullName)->Arg(1000000);
BENCHMARK(BM_StdMapFindScale)->Arg(1000000);

} // namespace

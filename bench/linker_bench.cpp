// Name database: full-name lookup against a plain std::map of the same
// names, and base file reading and writing against copying the same bytes.
#include "linker/basefile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kGlobals = 10000;

struct Db {
    // Full names of globals that share their short name with 3 others
    // (4 modules) and with 99 others (100 modules).
    std::vector<std::string> few, many, all;
    Instance *big = nullptr; // one module of kGlobals globals
    std::string bigText;

    void addModules(Instance *system, const char *prefix, const char *var, int modules, std::vector<std::string> &names)
    {
        for (int m = 0; m < modules; m++) {
            Instance *md = createByClassName((prefix + std::to_string(m)).c_str(), "md");
            addModule(system, md);
            for (int g = 0; g < kGlobals / modules; g++) {
                Instance *x = createByClassName((var + std::to_string(g)).c_str(), "num");
                setProperty(x, "TYPE", "int");
                addGlobal(md, x);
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
        big = createByClassName("big", "md");
        for (int g = 0; g < kGlobals; g++) {
            Instance *x = createByClassName(("v" + std::to_string(g)).c_str(), "num");
            setNumValue(x, g);
            setProperty(x, "TYPE", "int");
            setInstanceComment(x, "comment text");
            addGlobal(big, x);
        }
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

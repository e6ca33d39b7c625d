// Qdb against std::map<std::string, uintptr_t> on the same random keys.
// Both sides copy each key on insert (strdup for Qdb, which owns its keys;
// std::string for the map). Compare each Qdb figure with its Map twin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/qdb.h"

namespace {

constexpr int kKeys = 100000;

// Name-like keys of 8 to 24 characters, distinct.
const std::vector<std::string> &Keys() {
    static const std::vector<std::string> keys = [] {
        std::mt19937 rng(42);
        std::vector<std::string> out;
        std::map<std::string, int> seen;
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789.@";
        while ((int)out.size() < kKeys) {
            std::string k(8 + rng() % 17, ' ');
            for (char &c : k) c = alphabet[rng() % (sizeof alphabet - 1)];
            if (seen.emplace(k, 0).second) out.push_back(k);
        }
        return out;
    }();
    return keys;
}

Qdb BuildQdb() {
    Qdb tree = nullptr;
    const auto &keys = Keys();
    for (int i = 0; i < kKeys; i++) QdbInsert(&tree, strdup(keys[i].c_str()), i);
    return tree;
}

std::map<std::string, uintptr_t> BuildMap() {
    std::map<std::string, uintptr_t> map;
    const auto &keys = Keys();
    for (int i = 0; i < kKeys; i++) map.emplace(keys[i].c_str(), i);
    return map;
}

void BM_QdbInsert(benchmark::State &state) {
    Keys();
    for (auto _ : state) {
        Qdb tree = BuildQdb();
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        QdbFree(tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_MapInsert(benchmark::State &state) {
    Keys();
    for (auto _ : state) {
        auto *map = new std::map<std::string, uintptr_t>(BuildMap());
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Lookups in random order, every key present; each side gets the key in
// its own form, so the map builds no temporary string.
std::vector<const std::string *> Probes() {
    std::vector<const std::string *> probes;
    for (const auto &k : Keys()) probes.push_back(&k);
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
    return probes;
}

void BM_QdbFind(benchmark::State &state) {
    Qdb tree = BuildQdb();
    std::vector<const std::string *> probes = Probes();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string *p : probes) {
            QdbResult r = QdbFind(tree, p->c_str());
            sum += r.node->values[r.index];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    QdbFree(tree);
}

void BM_MapFind(benchmark::State &state) {
    auto map = BuildMap();
    std::vector<const std::string *> probes = Probes();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string *p : probes) sum += map.find(*p)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

} // namespace

BENCHMARK(BM_QdbInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdbFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFind)->Unit(benchmark::kMillisecond);

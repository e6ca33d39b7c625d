// Flow layout and drawing against a full-view memset of a 1024x768 view:
// a full layout pass over 10,000 and 100,000 symbols, and one paint of a
// view that shows about 300 symbols with their lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/envfile.h"
#include "flow/draw/flowdraw.h"
#include "flow/flow.h"
#include "flow/layout.h"

namespace {

// Columns of process symbols; every tenth row a decision returns to a
// junction eight rows above it, and a branch-out junction leads to the next
// column every 100 rows.
struct BigFlow {
    Flow *flow;
    explicit BigFlow(int symbols, int perColumn)
    {
        flow = createFlow("bench", kFlowEntry);
        flow->printSize = 6;
        newFlowContents(flow);
        SymbolTable *t = flow->table;
        int columns = (symbols + perColumn - 1) / perColumn;
        int head = t->startLine;
        for (int c = 0; c < columns; c++) {
            if (c > 0) {
                int h = newSymbol(flow, kSymHead);
                setLink2(t, head, h, 1, 0);
                head = h;
            }
            int prev = c == 0 ? 0 : head;
            std::vector<int> col;
            for (int i = 0; i < perColumn; i++) {
                int type = kSymCalc;
                if (i % 10 == 2) type = kSymSideMerge;
                if (i % 10 == 9) type = kSymDecision;
                int r = newSymbol(flow, type);
                setLink1(t, prev, r, 1, kJoined);
                if (type == kSymDecision) setLink2(t, r, col[col.size() - 7], 0, 0);
                col.push_back(r);
                prev = r;
            }
        }
    }
    ~BigFlow()
    {
        freeTable(flow->table);
        delete flow;
    }
};

void BM_MemsetView(benchmark::State &state)
{
    std::vector<uint16_t> px(1024 * 768);
    uint16_t v = 0;
    for (auto _ : state) {
        std::memset(px.data(), v++ & 0xFF, px.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetView);

void BM_LayoutPass(benchmark::State &state)
{
    BigFlow f(static_cast<int>(state.range(0)), 1000);
    FlowView v;
    v.flow = f.flow;
    for (auto _ : state) {
        relayout(&v, 0);
        benchmark::DoNotOptimize(v.maxY);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DrawView(benchmark::State &state)
{
    EnvSettings env;
    defaultEnvironment(&env);
    validateEnvironment(&env);
    computeEnvironmentPixels(&env);
    BigFlow f(10000, 1000);
    FlowView v;
    v.flow = f.flow;
    v.width = 1024;
    v.height = 768;
    v.scale = 0.5; // about 9 columns of 32 rows
    v.hpos = 230 * 2;
    v.vpos = 48 * 100;
    relayout(&v, 0);
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, 1024, 768);
    for (auto _ : state) {
        drawFlowView(ds, &v, &env);
        benchmark::DoNotOptimize(ds->pixels);
    }
    ZorFreeDrawset(ds);
}
BENCHMARK(BM_DrawView)->Unit(benchmark::kMicrosecond);

} // namespace

// Undo recording and one edit step against one memcmp pass over the
// table's slot array: recording a step on 100,000 symbols, and placing or
// deleting a symbol with its relayout and undo step on 10,000 symbols.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "flow/edit.h"
#include "flow/undo.h"

namespace {

// Columns of 1,000 process symbols, one row apart.
struct BigFlow {
    Flow *flow;
    FlowEdit w;
    explicit BigFlow(int symbols)
    {
        flow = createFlow("bench", kFlowEntry);
        newFlowContents(flow);
        SymbolTable *t = flow->table;
        const int perColumn = 1000;
        int head = t->startLine;
        for (int c = 0; c * perColumn < symbols; c++) {
            if (c > 0) {
                int h = newSymbol(flow, kSymHead);
                setLink2(t, head, h, 1, 0);
                head = h;
            }
            int prev = c == 0 ? 0 : head;
            for (int i = 0; i < perColumn && c * perColumn + i < symbols; i++) {
                int r = newSymbol(flow, kSymCalc);
                setLink1(t, prev, r, 1, kJoined);
                prev = r;
            }
        }
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        recordStep(&w);
    }
    ~BigFlow()
    {
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
    }
};

void BM_MemcmpTable(benchmark::State &state)
{
    size_t bytes = static_cast<size_t>(state.range(0)) * sizeof(SymbolRecord);
    std::vector<char> a(bytes, 1), b(bytes, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), bytes));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcmpTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RecordStep(benchmark::State &state)
{
    BigFlow f(static_cast<int>(state.range(0)));
    SymbolTable *t = f.flow->table;
    int k = 0;
    for (auto _ : state) {
        // Three symbols change, as a small edit would.
        for (int j = 0; j < 3; j++) t->records[2 + (k + j * 997) % (t->count - 2)].link1Rows ^= 2;
        k++;
        recordStep(&f.w);
    }
}
BENCHMARK(BM_RecordStep)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_EditStep(benchmark::State &state)
{
    BigFlow f(static_cast<int>(state.range(0)));
    int placed = -1;
    for (auto _ : state) {
        // Alternately insert a symbol into the first column and delete it.
        if (placed < 0) {
            placed = placeSymbol(&f.w, kSymDisplay, 0, 500.5f, 0);
        } else {
            deleteSymbol(f.flow->table, placed);
            layoutEdit(&f.w);
            placed = -1;
        }
        recordStep(&f.w);
    }
}
BENCHMARK(BM_EditStep)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// One full page at the highest print quality (4096): drawn into the print
// drawset and handed on to a PDF file's page, against a memset of the
// page's pixels in the same run. The peak memory of one such page is
// reported beside the page's own pixel bytes (counters peak_MB, page_MB,
// peak_per_page).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/envfile.h"
#include "flow/draw/page.h"
#include "flow/flow.h"
#include "flow/layout.h"
#include "platform/print/print.h"

namespace {

constexpr int kDpi = 4096;

// Page (0, 0) full: columns of processes with a decision every fifth row.
struct FullPage {
    Flow *flow;
    FullPage()
    {
        flow = createFlow("bench", kFlowEntry);
        flow->printSize = 12;
        flow->printColumns = 3;
        newFlowContents(flow);
        SymbolTable *t = flow->table;
        int head = t->startLine;
        for (int c = 0; c < 4; c++) {
            if (c > 0) {
                int h = newSymbol(flow, kSymHead);
                setLink2(t, head, h, 1, 0);
                head = h;
            }
            int prev = c == 0 ? 0 : head;
            for (int i = 0; i < 40; i++) {
                int r = newSymbol(flow, i % 5 == 4 ? kSymDecision : kSymCalc);
                t->records[r].comment1 = "count = count + 1";
                setLink1(t, prev, r, 1, kJoined);
                prev = r;
            }
        }
        FlowView view;
        view.flow = flow;
        relayout(&view, 7);
    }
    ~FullPage()
    {
        freeTable(flow->table);
        delete flow;
    }
};

EnvSettings settings()
{
    EnvSettings env;
    defaultEnvironment(&env);
    validateEnvironment(&env);
    computeEnvironmentPixels(&env);
    return env;
}

std::string pdfPath() { return "/tmp/kv_print_bench_" + std::to_string(getpid()) + ".pdf"; }

// Renders the page and prints it as one page of a PDF file.
void printOnePage(Flow *flow, const EnvSettings &env)
{
    ZorPrintSetup setup;
    setup.pdfPath = pdfPath();
    std::string error;
    ZorPrinter *printer = ZorPrintBegin(ZorPdfDest(), setup, &error);
    ZorDrawset *ds = renderPage(flow, &env, {0, 0}, kDpi);
    if (!printer || !ds || ZorPrintPage(printer, ds, &error) != 0) std::abort();
    ZorFreeDrawset(ds);
    if (ZorPrintEnd(printer, &error) != 0) std::abort();
}

long statusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

void BM_MemsetPage(benchmark::State &state)
{
    FullPage page;
    int w, h;
    pagePixelSize(page.flow, kDpi, &w, &h);
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    uint16_t v = 0;
    for (auto _ : state) {
        std::memset(px.data(), v++ & 0xFF, px.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetPage)->Unit(benchmark::kMillisecond);

void BM_PrintPagePdf(benchmark::State &state)
{
    // Large blocks straight from and back to the system, so the resident
    // high-water mark counts what one page takes, not what an earlier page
    // left in the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    FullPage page;
    EnvSettings env = settings();
    int w, h;
    pagePixelSize(page.flow, kDpi, &w, &h);
    double pageMb = 2.0 * w * h / (1 << 20);
    // Peak resident memory of one page, from a reset high-water mark.
    long before = statusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    printOnePage(page.flow, env);
    long peak = statusKb("VmHWM:");
    double peakMb = (peak - before) / 1024.0;
    for (auto _ : state) printOnePage(page.flow, env);
    state.counters["page_MB"] = pageMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_per_page"] = peakMb / pageMb;
    std::remove(pdfPath().c_str());
}
BENCHMARK(BM_PrintPagePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

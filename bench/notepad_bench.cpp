// Note pad scrolling against a full-window memset of the same canvas: one
// page down (and back) in a 100,000-line text redraws only the lines in view.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "widgets/notepad.h"
#include "widgets/widget.h"

namespace {

// Times note pad scrolling on an off-screen canvas next to a memset of a canvas of the same size.
// The scroll benchmark first wires up an interface, a window without a native window passed in,
// and a widget manager, then activates it before any scrolling. The timed loop only moves the top
// line and lets the pad draw into the canvas.
constexpr int kW = 640, kH = 424; // the source text view

void BM_MemsetWindow(benchmark::State &state)
{
    std::vector<uint16_t> px(static_cast<size_t>(kW) * kH);
    uint16_t v = 0;
    for (auto _ : state) {
        std::memset(px.data(), v++ & 0xFF, px.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetWindow);

void BM_NotePadPageScroll100k(benchmark::State &state)
{
    ZorInit_ZorbinaxSystem();
    WidgetToolkitInit();
    InterFaceManager *ifm = CreateInterFace();
    ZorDrawset *canvas = ZorAllocDrawset(nullptr, 0, kW, kH);
    WidgetWindow *ww = CreateWidgetWindow(nullptr);
    ww->canvas = canvas;
    WidgetManager *wm = CreateWidget(ww);
    InterFaceManager_Add(ifm, wm);
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += "\tline " + std::to_string(i) + "\tif (x[i] > 0) { 漢字のコメント; y = x[i] * 2; }\n";
    NotePadParams p{0, 0, kW - 8, kH - 40, text.c_str(), 1, 4};
    auto *np = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &p));
    WidgetManager_Activate(wm);
    int page = 24, line = 50000;
    for (auto _ : state) {
        line += page;
        // From 50000 in steps of 24, the 1,667th step reaches 90008 and jumps to 10000, so the
        // position stays well inside the 100,000 lines.
        if (line > 90000) line = 10000;
        NotePadScrollToLine(np, line);
        benchmark::DoNotOptimize(canvas->pixels);
    }
    // Read before the interface is freed, while np is still usable.
    state.counters["lines_drawn"] = np->drawn_lines;
    InterFaceManager_Free(ifm);
    FreeWidgetWindow(ww);
    ZorFreeDrawset(canvas);
}
BENCHMARK(BM_NotePadPageScroll100k)->Unit(benchmark::kMicrosecond);

} // namespace

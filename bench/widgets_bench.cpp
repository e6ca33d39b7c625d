// Widget toolkit costs against a full-window memset of the same canvas:
// a full redraw of a 640x480 dialog with 50 widgets, and one dispatch pass
// through 200 widgets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

// Sets up a widget manager that draws on a memory canvas instead of a real window, so that redraw
// and dispatch can be timed alone. Each widget benchmark makes its own Dialog, adds widgets,
// activates the manager once and then repeats a single draw or dispatch call. The destructor frees
// the interface manager first, then the window, and last the canvas the window points to. The
// memset benchmark needs none of this and gives the cost of touching every pixel once.
struct Dialog {
    ZorDrawset *canvas = nullptr;
    WidgetWindow *ww = nullptr;
    WidgetManager *wm = nullptr;
    InterFaceManager *ifm = nullptr;

    explicit Dialog(int w, int h)
    {
        ZorInit_ZorbinaxSystem();
        WidgetToolkitInit();
        ifm = CreateInterFace();
        canvas = ZorAllocDrawset(nullptr, 0, w, h);
        ZorClearDrawset(canvas, PalettePixel(PAL_LIGHT_GREY));
        ww = CreateWidgetWindow(nullptr);
        ww->canvas = canvas;
        // Comes after the canvas is cleared and attached, so the background it saves is the plain
        // grey one without widgets.
        WidgetWindow_SaveBackground(ww);
        wm = CreateWidget(ww);
        // From here the manager is reached through ifm, and the destructor frees ifm without a
        // separate call for wm.
        InterFaceManager_Add(ifm, wm);
    }
    ~Dialog()
    {
        InterFaceManager_Free(ifm);
        FreeWidgetWindow(ww);
        ZorFreeDrawset(canvas);
    }
};

void BM_MemsetWindow(benchmark::State &state)
{
    std::vector<uint16_t> px(640 * 480);
    uint16_t v = 0;
    for (auto _ : state) {
        // The byte value changes from pass to pass. Two bytes per pixel make 640 * 480 * 2 =
        // 614,400 bytes.
        std::memset(px.data(), v++ & 0xFF, px.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetWindow);

// 50 entries: 18 buttons, 10 labels, 8 text boxes, 2 lists (2 bars each),
// 4 scroll bars, 2 frames, 2 draw areas.
void BM_RedrawDialog50(benchmark::State &state)
{
    Dialog d(640, 480);
    FrameParams fp{4, 4, 632, 200, "設定"};
    AddWidget(d.wm, WIDGET_FRAME, &fp);
    // The same parameter object serves both frames, so AddWidget must be done with it when it
    // returns. The loops below depend on this too.
    fp.y = 210;
    AddWidget(d.wm, WIDGET_FRAME, &fp);
    for (int i = 0; i < 18; i++) {
        // Six to a row: i = 7 lands at x = 112, y = 48. Every third one is a check button, six in
        // all, and the captions alternate between Japanese and ASCII text.
        ButtonParams bp{12.0 + (i % 6) * 100, 20.0 + (i / 6) * 28, 92, 24, i % 2 ? "実行" : "Cancel",
                        i % 3 == 2 ? BUTTON_CHECK : BUTTON_PUSH};
        AddWidget(d.wm, WIDGET_BUTTON, &bp);
    }
    for (int i = 0; i < 10; i++) {
        LabelParams lp{12.0 + (i % 5) * 120, 110.0 + (i / 5) * 18, 116, 16, "ラベル label"};
        AddWidget(d.wm, WIDGET_LABEL, &lp);
    }
    for (int i = 0; i < 8; i++) {
        TextBoxParams tp{12.0 + (i % 4) * 156, 150.0 + (i / 4) * 26, 150, 22, "入力テキスト text"};
        AddWidget(d.wm, WIDGET_TEXTBOX, &tp);
    }
    for (int l = 0; l < 2; l++) {
        // Static so that the column widths outlive the loop body whose parameters point to them.
        static const int widths[2] = {150, 100};
        ListBoxParams lp{12.0 + l * 310, 220, 300, 160, 2, widths, nullptr, 0, 0};
        auto *lb = static_cast<ListBox *>(AddWidget(d.wm, WIDGET_LISTBOX, &lp));
        for (int r = 0; r < 20; r++) {
            std::string name = "variable" + std::to_string(r);
            // These pointers are valid for this pass only, as name is destroyed at its end, so the
            // list has to keep its own copy of the text.
            const char *cells[2] = {name.c_str(), "int"};
            ListBoxAddRow(lb, cells, 0, 0, 0, r);
        }
    }
    for (int i = 0; i < 4; i++) {
        ScrollParams sp{12.0 + i * 150, 400, 140, 16, SCROLL_HORIZONTAL, 100, 10, i * 20};
        AddWidget(d.wm, WIDGET_SCROLL, &sp);
    }
    for (int i = 0; i < 2; i++) {
        DrawParams dp{12.0 + i * 310, 424, 300, 48,
                      [](DrawWidget *, ZorDrawset *ds, void *) {
                          ZorSetColor(ds, 0x7FFF);
                          ZorDrawRect(ds, 0, 0, ds->width, ds->height, 1);
                      },
                      nullptr, nullptr};
        AddWidget(d.wm, WIDGET_DRAW, &dp);
    }
    // The calls above add 46 widgets, and the two bars of each list bring the count to 50. A
    // change in how lists are built would show here instead of silently changing the workload.
    if (d.wm->count != 50) state.SkipWithError("not 50 widgets");
    WidgetManager_Activate(d.wm);
    for (auto _ : state) {
        WidgetManager_Draw(d.wm);
        benchmark::DoNotOptimize(d.canvas->pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawDialog50)->Unit(benchmark::kMicrosecond);

// One pass with the pointer over one button and a key event that nobody
// takes: every widget is visited and checked.
void BM_Dispatch200(benchmark::State &state)
{
    Dialog d(640, 480);
    for (int i = 0; i < 200; i++) {
        // A grid of 20 columns and 10 rows with a step of 31 pixels. The pointer set below, at
        // 300, 150, falls in column 9, row 4, which is i = 89: it covers x from 283 to 311 and y
        // from 128 to 156.
        ButtonParams bp{4.0 + (i % 20) * 31, 4.0 + (i / 20) * 31, 28, 28, "B"};
        AddWidget(d.wm, WIDGET_BUTTON, &bp);
    }
    WidgetManager_Activate(d.wm);
    d.ww->input.flags = ZOR_FLAG_FOCUS | ZOR_FLAG_IN_VIEW | ZOR_FLAG_IN_CLIENT;
    d.ww->input.content_x = 300;
    d.ww->input.content_y = 150;
    // Set once before the loop and not renewed, so a widget that took the key would make later
    // passes do different work.
    d.ww->key_event = ZorKeyEvent{ZOR_KEY_CHAR, 'x', 'x'};
    int32_t t = 0;
    for (auto _ : state) {
        // Moves the clock on by one millisecond per pass, so that time does not stand still for
        // the widgets.
        d.ww->input.time_ms = t++;
        WidgetManager_Dispatch(d.ifm, d.wm);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Dispatch200)->Unit(benchmark::kMicrosecond);

} // namespace

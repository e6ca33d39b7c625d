// The statement editor in use: one keystroke in a statement of 200 tokens,
// from the key to the pixels presented in the X window, against filling
// and presenting one line's strip of the same window (ratio_to_strip); and
// opening "Property Setup" on a symbol of a program with 10,000 variables
// and 1,000 functions, the pickers filled from the C library, against
// opening and closing a message box (ratio_to_message_box). Needs an X
// display.
#include <benchmark/benchmark.h>

#include "dialogbench.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/statementeditor.h"
#include "editor/editor.h"
#include "flow/edit.h"
#include "flow/flow.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "platform/x11/x11_display.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/look.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

constexpr int kVariables = 10000, kFunctions = 1000, kTokens = 200;


// c.lng beside the build tree's binaries.
std::string libraryPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::filesystem::path exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
    return (exe.parent_path().parent_path() / "data" / "c.lng").string();
}

void (*gRealPoll)(AppState *) = nullptr;
uint64_t gShownAt = 0; // when the dialog was first seen by a pass

// The first pass that sees the dialog notes the time and closes it.
void closingPoll(AppState *app)
{
    gRealPoll(app);
    WidgetManager *wm = propertyDialogManager();
    if (wm && !wm->close_requested) {
        gShownAt = nowNs();
        wm->close_requested = 1;
    }
}

struct App {
    AppHooks hooks{};
    AppState app;
    ProgramDocument *doc = nullptr;
    Flow *main = nullptr;
    int record = -1;
    bool ok = false;

    App()
    {
        if (!std::getenv("DISPLAY")) return;
        hooks = *editorHooks(); // every program gets its language pickers
        gRealPoll = hooks.poll;
        hooks.poll = closingPoll;
        if (!startBenchToolkit(&app, &hooks)) return;
        app.programList = createProgramList();
        doc = newProgram(app.programList, "big");
        doc->language = loadLanguageLibrary(libraryPath().c_str());
        if (!doc->language) return;
        refillPickers(doc);
        for (int i = 0; i < kVariables; i++) {
            std::string name = std::to_string(i); // "v" + ... trips GCC 12's -Wrestrict
            name.insert(0, 1, 'v');
            Instance *v = createByClassName(name.c_str(), "str");
            setProperty(v, "KEY_VALTYPE", "int");
            if (i % 10 == 0) setProperty(v, "KEY_VALARRY", "[10]");
            addGlobal(doc->database, v);
        }
        for (int i = 0; i < kFunctions; i++) {
            std::string name = std::to_string(i);
            name.insert(0, 1, 'f');
            newFlowContents(addSubroutine(doc, name.c_str()));
        }
        main = addEntryRoutine(doc, "main");
        newFlowContents(main);
        record = newSymbol(main, kSymCalc);
        main->table->records[static_cast<size_t>(record)].y = 1;
        setLink1(main->table, 0, record, 1, kJoined);
        Statement *st = newStatement();
        setSentenceType(st, SENTENCE_COMMAND);
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        for (int i = 0; i < kTokens; i++) insertToken(h, stringLiteral(i % 2 ? "+" : "x1"), i);
        setRightPart(st, h);
        insertStatement(main->table->records[static_cast<size_t>(record)].detail, st, 0);
        ok = true;
    }
};

App &fixture()
{
    static std::unique_ptr<App> app = std::make_unique<App>();
    return *app;
}

bool ready(benchmark::State &state)
{
    if (fixture().ok) return true;
    state.SkipWithError(std::getenv("DISPLAY") ? "no C library or window" : "DISPLAY is unset");
    return false;
}

double gStripSeconds = 0, gMessageBoxSeconds = 0;

// A dialog of the property dialog's size holding the editor on the symbol.
struct EditorWindow {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    StatementEditor *ed = nullptr;
    explicit EditorWindow(App &fx)
    {
        wm = OpenToolkitDialog(fx.app.interfaceManager, &set, 1088, 296, "Property Setup", &slot);
        if (!wm) return;
        Instance *detail = fx.main->table->records[static_cast<size_t>(fx.record)].detail;
        ed = openStatementEditor(&fx.app, wm, 8, 80, 610, 138, fx.main, detail, nullptr);
        ShowToolkitDialog(wm);
        for (uint64_t end = ZorGetTimeMs() + 3000; ZorGetTimeMs() < end && !wm->window->window->os->viewable;)
            appLoopPass(&fx.app);
        if (!wm->window->window->os->viewable) ed = nullptr;
        StatementEditorFocus(ed, 0, kTokens / 2);
    }
    ~EditorWindow()
    {
        if (wm) CloseToolkitDialog(GetInterFace(), &set, slot);
    }
};

// Baseline: one line's strip of the dialog filled and presented.
void BM_StripFillPresent(benchmark::State &state)
{
    if (!ready(state)) return;
    EditorWindow w(fixture());
    if (!w.ed) return state.SkipWithError("no dialog");
    ZorWindow *win = w.wm->window->window;
    ZorDrawset *ds = ZorGetWindowDrawset(win);
    uint64_t total = 0;
    int k = 0;
    uint64_t tiles = win->present_count;
    for (auto _ : state) {
        uint64_t t0 = nowNs();
        LookFill(ds, 8, 84, 600, 20, PalettePixel(k++ % 2 ? PAL_WHITE : PAL_YELLOW));
        ZorMarkDirty(ds, 8, 84, 600, 20);
        ZorPresentWindow(win);
        total += nowNs() - t0;
    }
    gStripSeconds = seconds(state, total);
    state.counters["tiles"] = static_cast<double>(win->present_count - tiles) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StripFillPresent)->Unit(benchmark::kMicrosecond);

// One key in the middle box of the 200-token line: the model takes it, the
// boxes are laid out and drawn, the changed tiles presented. Keys
// alternate between a letter and BackSpace so the line keeps its length.
void BM_KeystrokeIn200Tokens(benchmark::State &state)
{
    if (!ready(state)) return;
    EditorWindow w(fixture());
    if (!w.ed || !w.ed->frame.inputOpen) return state.SkipWithError("no open box");
    ZorWindow *win = w.wm->window->window;
    uint64_t total = 0;
    int k = 0;
    uint64_t tiles = win->present_count;
    for (auto _ : state) {
        uint64_t t0 = nowNs();
        if (k++ % 2 == 0) StatementEditorKey(w.ed, 'q', ZOR_KEY_CHAR, 0, false);
        else StatementEditorKey(w.ed, EDIT_BACKSPACE, ZOR_KEY_SPECIAL, 0, false);
        ZorPresentWindow(win);
        total += nowNs() - t0;
    }
    double per = seconds(state, total);
    state.counters["ms"] = per * 1e3;
    state.counters["boxes"] = static_cast<double>(w.ed->frame.lines[0].boxes.size());
    state.counters["tiles_per_key"] = static_cast<double>(win->present_count - tiles) / static_cast<double>(state.iterations());
    if (gStripSeconds > 0) state.counters["ratio_to_strip"] = per / gStripSeconds;
}
BENCHMARK(BM_KeystrokeIn200Tokens)->Unit(benchmark::kMicrosecond);

// Baseline: a message box opened and closed.
void BM_MessageBoxOpenClose(benchmark::State &state)
{
    if (!ready(state)) return;
    gMessageBoxSeconds = messageBoxOpenClose(state, &fixture().app);
}
BENCHMARK(BM_MessageBoxOpenClose)->Unit(benchmark::kMillisecond);

// "Property Setup" on the process: from the call until the dialog's loop
// runs its first pass with everything built (ms_to_shown), and the whole
// open and close.
void BM_PropertySetupOpen(benchmark::State &state)
{
    if (!ready(state)) return;
    App &fx = fixture();
    FlowEdit edit;
    initFlowEdit(&edit, fx.main);
    uint64_t shown = 0, whole = 0;
    for (auto _ : state) {
        gShownAt = 0;
        uint64_t t0 = nowNs();
        Flow *pack = nullptr;
        openSymbolProperties(&fx.app, &edit, fx.record, &pack);
        uint64_t t1 = nowNs();
        if (!gShownAt) return state.SkipWithError("the dialog did not open");
        shown += gShownAt - t0;
        whole += t1 - t0;
        appLoopPass(&fx.app);
    }
    double per = seconds(state, shown);
    state.counters["ms_to_shown"] = per * 1e3;
    state.counters["ms_open_close"] = seconds(state, whole) * 1e3;
    if (gMessageBoxSeconds > 0) state.counters["ratio_to_message_box"] = per / gMessageBoxSeconds;
}
BENCHMARK(BM_PropertySetupOpen)->Unit(benchmark::kMillisecond);

} // namespace

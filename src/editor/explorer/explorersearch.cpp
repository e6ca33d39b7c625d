// The search panel: a list of generated line numbers, each leading to the
// symbol that wrote the line; and the read-only source text views.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/editor.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorerrules.h"
#include "generator/generator.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "widgets/cell.h"
#include "widgets/notepad.h"
#include "widgets/toolkitdialog.h"

namespace {

constexpr int kPanelW = 360, kPanelH = 240;
constexpr int kViewW = 640, kViewH = 424;

enum { kColumnGo = 0, kColumnLine = 1, kColumnComment = 2 };

// State of the open panel. The widget callbacks only leave notes here, as flags and queued events;
// searchAfterPoll acts on them once the poll is over.
struct SearchPanel {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    CellWidget *list = nullptr;
    intptr_t viewPressed = 0, closePressed = 0;
    std::vector<std::pair<int, int>> events; // (reason, row) of the list
};
// Null while no panel is open. Code that calls out to other parts tests it again afterwards,
// because the panel can be closed in between.
SearchPanel *gPanel = nullptr;

// One open text view, tied to its program by doc. viewOf finds it again by that pointer, so a
// program has at most one view.
struct SourceView {
    ProgramDocument *doc = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    NotePad *pad = nullptr;
    intptr_t closePressed = 0;
    // The last press on the text, for telling a double click.
    uint64_t pressMs = 0;
    // -1 equals no caret line, so the next press counts as a first one.
    int pressLine = -1;
};
DialogSet *gViewSet = nullptr;
// Owns the SourceView records: showSourceView adds them and closeView removes and deletes them.
std::vector<SourceView *> gViews;

// Lets through two things, a left press in the GO column and a fixed input in the line column.
// They are queued instead of handled here, since handling one can delete rows or close the panel
// whose list is making this call.
void onList(void *widget, int reason, void *)
{
    auto *g = static_cast<CellWidget *>(widget);
    if (!gPanel) return;
    if ((reason == _CELL_RET_LB && g->result_col == kColumnGo) ||
        (reason == _CELL_RET_INPUT_FIXED && g->result_col == kColumnLine))
        gPanel->events.push_back({reason, g->result_row});
}

// Gives a copy of the pointer list, empty when there is no program list, so callers can loop over
// it without a test.
std::vector<ProgramDocument *> documents(AppState *app)
{
    return app->programList ? app->programList->documents : std::vector<ProgramDocument *>();
}

void closePanel(AppState *app)
{
    if (!gPanel) return;
    CloseToolkitDialog(app->interfaceManager, &gPanel->set, gPanel->slot);
    delete gPanel;
    gPanel = nullptr;
}

// Searches depth first through the packs of the records in use, so a flow nested several packs
// deep still leads back to its routine. Freed records are passed over because their pack no longer
// counts.
bool holdsFlow(const Flow *flow, const Flow *wanted)
{
    if (flow == wanted) return true;
    if (!flow || !flow->table) return false;
    for (const SymbolRecord &r : flow->table->records)
        if (!(r.status & kStatusFree) && r.pack && holdsFlow(r.pack, wanted)) return true;
    return false;
}

// The program whose routine (or a pack inside one) the flow is.
ProgramDocument *documentOf(AppState *app, const Flow *flow)
{
    for (ProgramDocument *doc : documents(app))
        for (std::vector<Flow *> *flows : {&doc->entries, &doc->subroutines})
            for (Flow *f : *flows)
                if (holdsFlow(f, flow)) return doc;
    return nullptr;
}

// A double click on a line of the view marks the symbol that wrote it.
void viewPressed(AppState *app, SourceView *v)
{
    const ZorInput &in = v->wm->window->input;
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0 || !WidgetContains(&v->pad->head, in.content_x, in.content_y)) return;
    uint64_t now = ZorGetTimeMs();
    // The caret's line stands for the pressed line, which relies on the pad having handled the
    // press before this runs.
    int line = v->pad->caret.line;
    // Twice means the same line again within the system's double click time, taken as at least 100
    // ms.
    bool twice = line == v->pressLine && now - v->pressMs <= static_cast<uint64_t>(std::max(100, ZorGetDoubleClickTime()));
    // A completed double click clears the memory. Presses on one line at 1000, 1200 and 1300 ms
    // mark the symbol once, at 1200; the third starts a new pair.
    v->pressMs = twice ? 0 : now;
    v->pressLine = twice ? -1 : line;
    if (!twice) return;
    // Generating again brings the line ranges up to date with the flows before the lookup. The
    // caret counts lines from 0 and findLineSymbol from 1, hence line + 1.
    generateSource(v->doc, kGenerateCount);
    LineSymbol hit = findLineSymbol(v->doc, line + 1);
    if (hit.record >= 0) markSymbol(app, hit.flow, hit.record);
}

// Frees v, so the caller must not touch it afterwards.
void closeView(AppState *app, SourceView *v)
{
    CloseToolkitDialog(app->interfaceManager, &gViewSet, v->slot);
    std::erase(gViews, v);
    delete v;
}

SourceView *viewOf(const ProgramDocument *doc)
{
    for (SourceView *v : gViews)
        if (v->doc == doc) return v;
    return nullptr;
}

// Reads the whole file as raw bytes and converts them from Shift JIS to EUC. A file that cannot be
// opened is treated as one without content, and a failed conversion gives an empty string. The
// converted buffer belongs to this function and is freed here.
std::string readSjisFile(const std::string &path)
{
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    char *euc = ZorSjisToEuc(bytes.c_str());
    std::string text = euc ? euc : "";
    std::free(euc);
    return text;
}

void lineEdited(int row)
{
    CellWidget *g = gPanel->list;
    // Rows are checked again because an earlier event of the same batch may have deleted some.
    if (row < 0 || row >= CellRowCount(g)) return;
    // The old remark belonged to the previous number.
    CellSetText(g, row, kColumnComment, "");
    // Blank or non-numeric text reads as 0, so emptying a number removes its row just as typing 0
    // does.
    int value = std::atoi(CellText(g, row, kColumnLine));
    switch (searchRowEdited(row, CellRowCount(g), value)) {
    case kSearchAddRow: {
        const char *cells[3] = {"GO", "", ""};
        CellAppendRow(g, cells);
        break;
    }
    case kSearchRemoveRow: CellDeleteRow(g, row); break;
    default: break;
    }
}

void goRow(AppState *app, int row)
{
    CellWidget *g = gPanel->list;
    if (row < 0 || row >= CellRowCount(g)) return;
    int line = std::atoi(CellText(g, row, kColumnLine));
    if (line < 1) return;
    bool found = jumpToLine(app, line) == 0;
    // The panel may have gone with a program's windows meanwhile.
    if (!gPanel) return;
    CellSetText(gPanel->list, row, kColumnComment, found ? "ﾏｰｸしました。" : "errシンボルに対応する行番号が存在しません。");
    CellSetInk(gPanel->list, row, kColumnComment, found ? PAL_BLACK : PAL_RED);
}

} // namespace

CellWidget *searchList() { return gPanel ? gPanel->list : nullptr; }

NotePad *sourceViewPad(const ProgramDocument *doc)
{
    SourceView *v = viewOf(doc);
    return v ? v->pad : nullptr;
}

void openSearchPanel(AppState *app)
{
    if (!app->interfaceManager) return;
    // A second call brings the existing panel to the front instead of opening another.
    if (gPanel) {
        ZorWindow *win = gPanel->wm->window->window;
        ZorRaiseWindow(win);
        ZorFocusWindow(win);
        return;
    }
    auto *p = new SearchPanel;
    p->wm = OpenToolkitDialog(app->interfaceManager, &p->set, kPanelW, kPanelH, "検索パネル", &p->slot);
    if (!p->wm) {
        delete p;
        return;
    }
    gPanel = p;
    RegisterCellWidget();
    LabelParams lp{8, 4, 200, 16, "検索リスト"};
    AddWidget(p->wm, WIDGET_LABEL, &lp);
    static const CellColumnParams cols[3] = {{"GO", 32, CELL_FIXED}, {"行番号", 64, CELL_TEXT}, {"コメント", 320, CELL_FIXED}};
    CellParams cp{8, 22, kPanelW - 16, kPanelH - 58, 3, cols, 16};
    p->list = static_cast<CellWidget *>(AddWidget(p->wm, WIDGET_CELL, &cp));
    cellWidgetOps.set_callback(p->list, onList, nullptr, 0, 0, 0);
    // The list starts with one blank row; lineEdited appends the next when the bottom row gets a
    // number.
    const char *cells[3] = {"GO", "", ""};
    CellAppendRow(p->list, cells);
    ButtonParams vp{8, kPanelH - 30, 96, 24, "ﾃｷｽﾄﾋﾞｭｰ"};
    buttonWidgetOps.set_callback(AddWidget(p->wm, WIDGET_BUTTON, &vp), flagOnClick, &p->viewPressed, 0, 0, 0);
    ButtonParams bp{kPanelW - 88, kPanelH - 30, 80, 24, "閉じる"};
    buttonWidgetOps.set_callback(AddWidget(p->wm, WIDGET_BUTTON, &bp), flagOnClick, &p->closePressed, 0, 0, 0);
    ShowToolkitDialog(p->wm);
}

// Returns 0 when a symbol was marked, 1 when no program has one for the line. The first loop
// refreshes the ranges of all programs and scrolls every open view; the second marks only the
// first match, since the same line number can exist in several programs.
int jumpToLine(AppState *app, int line)
{
    std::vector<ProgramDocument *> docs = documents(app);
    for (ProgramDocument *doc : docs) {
        generateSource(doc, kGenerateCount);
        if (SourceView *v = viewOf(doc)) NotePadScrollToLine(v->pad, line - 1);
    }
    for (ProgramDocument *doc : docs) {
        LineSymbol hit = findLineSymbol(doc, line);
        if (hit.record < 0) continue;
        markSymbol(app, hit.flow, hit.record);
        return 0;
    }
    return 1;
}

void showSourceView(AppState *app)
{
    if (!app->interfaceManager) return;
    for (ProgramDocument *doc : documents(app)) {
        GenerateResult result;
        // A program that fails to generate is skipped; a view it already has keeps its old text.
        if (generateSource(doc, kGenerateScratch, &result) != 0) continue;
        std::string text = readSjisFile(result.path);
        // The text is in memory by now, and the scratch file is removed before the next program is
        // generated.
        removeScratchSource();
        SourceView *v = viewOf(doc);
        if (!v) {
            v = new SourceView;
            v->doc = doc;
            v->wm = OpenToolkitDialog(app->interfaceManager, &gViewSet, kViewW, kViewH, doc->moduleName.c_str(), &v->slot);
            if (!v->wm) {
                delete v;
                continue;
            }
            RegisterNotePad();
            NotePadParams np{4, 4, kViewW - 8, kViewH - 40, "", 1, 4};
            v->pad = static_cast<NotePad *>(AddWidget(v->wm, WIDGET_NOTEPAD, &np));
            SetWidgetHelp(v->pad, "NotePadSet");
            ButtonParams bp{kViewW - 84, kViewH - 30, 80, 24, "閉じる"};
            buttonWidgetOps.set_callback(AddWidget(v->wm, WIDGET_BUTTON, &bp), flagOnClick, &v->closePressed, 0, 0, 0);
            gViews.push_back(v);
            ShowToolkitDialog(v->wm);
        }
        // Runs for new and existing views alike, so asking again also refreshes the text.
        NotePadSetText(v->pad, text.c_str());
        ZorWindow *win = v->wm->window->window;
        ZorRaiseWindow(win);
    }
}

void searchAfterPoll(AppState *app)
{
    // While running is set nothing is handled here; pressed flags and queued events wait for a
    // later call.
    if (ExplorerState *ex = explorerState(app); ex && ex->running) return;
    // Goes backwards because closeView erases from the list: closing view 1 of 3 moves view 2 into
    // its place, and that one has already been handled.
    for (size_t k = gViews.size(); k-- > 0;) {
        SourceView *v = gViews[k];
        if (v->closePressed || v->wm->close_requested) closeView(app, v);
        else viewPressed(app, v);
    }
    if (!gPanel) return;
    if (gPanel->closePressed || gPanel->wm->close_requested) {
        closePanel(app);
        return;
    }
    std::vector<std::pair<int, int>> events;
    // Takes the queue out of the panel first, so the loop's vector survives if goRow ends up
    // closing the panel, and events queued meanwhile wait for the next call.
    events.swap(gPanel->events);
    for (auto [reason, row] : events) {
        if (!gPanel) return;
        if (reason == _CELL_RET_INPUT_FIXED) lineEdited(row);
        else goRow(app, row);
    }
    if (gPanel && gPanel->viewPressed) {
        gPanel->viewPressed = 0;
        showSourceView(app);
    }
}

// Lines count from 1 and last is included. With last below first, or first beyond the text,
// nothing is selected and the view only scrolls.
void showSourceLines(AppState *, const ProgramDocument *doc, int first, int last)
{
    SourceView *v = viewOf(doc);
    if (!v || first < 1) return;
    NotePad *pad = v->pad;
    if (last >= first && first <= NotePadLineCount(pad)) {
        // Whole lines selected: from the start of the first to the end of the last.
        int end = std::min(last, NotePadLineCount(pad)) - 1;
        NotePadSetCaret(pad, end, static_cast<int>(std::strlen(NotePadLine(pad, end))));
        pad->anchor = {first - 1, 0};
    }
    NotePadScrollToLine(pad, first - 1);
    WidgetManager_Draw(v->wm);
}

// Selects one span covering the lines of all the given records, and does nothing unless the
// program's view is open.
void showSymbolSource(AppState *app, Flow *flow, const std::vector<int> &records)
{
    ProgramDocument *doc = documentOf(app, flow);
    if (!doc || !viewOf(doc) || records.empty()) return;
    // The ranges as the text stands now.
    generateSource(doc, kGenerateCount);
    int first = 0, last = 0;
    for (int k : records) {
        const SymbolRecord *r = symbolAt(flow->table, k);
        if (!r || r->lineStart < 1) continue;
        // An end before the start counts as a single line. Records at 12 to 14 and at 20 with end
        // 0 give the span 12 to 20, including the lines between them.
        int end = std::max(r->lineStart, r->lineEnd);
        first = first ? std::min(first, r->lineStart) : r->lineStart;
        last = std::max(last, end);
    }
    if (first > 0) showSourceLines(app, doc, first, last);
}

void closeSourceView(AppState *app, const ProgramDocument *doc)
{
    if (SourceView *v = viewOf(doc)) closeView(app, v);
}

// Each closeView shortens gViews by one, which is what ends the loop.
void closeSearchWindows(AppState *app)
{
    closePanel(app);
    while (!gViews.empty()) closeView(app, gViews.back());
}

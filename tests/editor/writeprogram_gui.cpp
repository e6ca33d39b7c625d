// A program written from nothing by mouse and keyboard alone, at the pace
// of a hand: " 新規作成" with the C library, local variables made with
// 新規Local変数 (one an array), statements built from picked names,
// operators and typed literals, printf picked from the library with its
// arguments, a loop and a decision, a new function with a parameter and a
// return type, the #include in the global preamble, " 上書き保存". Then
// gcc compiles the saved source and the program prints what it should.
//
// The hand runs on a thread of its own with its own X connection and
// sleeps between events as a person would; it looks at the application
// only through jobs the application's loop runs between its passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/modal.h"
#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/statementeditor.h"
#include "editor/editor.h"
#include "editor/editwindow/editmodes.h"
#include "editor/editwindow/editwindow.h"
#include "editor/explorer/explorer.h"
#include "editor/lettersort_copy.h"
#include "flow/flow.h"
#include "generator/generator.h"
#include "linker/linker.h"
#include "platform/x11/window.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/cell.h"
#include "widgets/filedialog.h"
#include "widgets/tabpanel.h"
#include "widgets/widgettypes.h"

#include "hand.h"
#include "support/human.h"
#include "support/ppm.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the hand

Hand hand;
void (*realPoll)(AppState *) = nullptr;

void handPoll(AppState *app)
{
    realPoll(app);
    hand.serve(app);
}

// Runs f in the application's loop and hands back its result.
template <typename F> auto onApp(F f) { return hand.on(f); }

// The first failure is the one reported; false for the caller to return.
bool fail(const std::string &what) { return hand.fail(what); }

const human::Pass kPause = [](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); };

void dumpPicture(const ZorDrawset *ds, const std::string &name)
{
    writePicture(ds, fs::path(KV_TEST_OUT_DIR) / "write_program" / (name + ".ppm"));
}

// Waits until the condition holds in the application (false after ms);
// a failed wait leaves every window's picture for looking at.
bool waitFor(const std::string &what, const std::function<bool(AppState *)> &cond, int ms = 15000)
{
    if (!hand.ok()) return false;
    if (hand.waitFor(what, cond, ms)) {
        std::fprintf(stderr, "  hand: %s\n", what.c_str());
        return true;
    }
    onApp([](AppState *app) {
        InterFaceManager *ifm = GetInterFace();
        for (int i = 0; ifm && i < ifm->count; i++) {
            WidgetManager *wm = ifm->entries[i].free ? nullptr : ifm->entries[i].manager;
            if (wm && wm->window && wm->window->window && wm->window->window->mapped)
                dumpPicture(ZorGetWindowDrawset(wm->window->window), "window" + std::to_string(i));
        }
        for (FlowWindow *w : editWindows(app))
            if (w->os) dumpPicture(ZorGetWindowDrawset(w->os), "edit" + std::to_string(reinterpret_cast<uintptr_t>(w) % 1000));
        return 0;
    });
    return false;
}

using Point = HandPoint;

// The window the hand is about to press on, raised again once the hand is
// there (another window may have come up meanwhile).
ZorWindow *gTarget = nullptr;

Point targetPoint(ZorWindow *win, double x, double y)
{
    gTarget = win;
    return screenPoint(win, x, y);
}
Point centreAt(WidgetManager *wm, const WidgetHead *h)
{
    return targetPoint(wm->window->window, h->x + h->w / 2, h->y + h->h / 2);
}

void raiseTarget()
{
    onApp([](AppState *) {
        if (gTarget) {
            ZorRaiseWindow(gTarget);
            XSync(ZorGetDisplay(), False);
        }
        return 0;
    });
}

// Moves the hand to a point found in the application, then clicks.
bool clickWhere(const std::string &what, const std::function<Point(AppState *)> &where, int times = 1)
{
    if (!hand.ok()) return false;
    Point p = onApp(where);
    if (p.x < 0) return fail(what + ": not found");
    human::moveTo(hand.d, kPause, p.x, p.y);
    raiseTarget(); // another window may have come up meanwhile
    if (times == 2) human::doubleClick(hand.d, kPause);
    else human::click(hand.d, kPause);
    return true;
}

void type(const std::string &text) { hand.type(text); }
void key(KeySym sym) { hand.key(sym); }
bool focus(const std::string &what, const std::function<ZorWindow *(AppState *)> &win) { return hand.focus(what, win); }

// ---------------------------------------------------------------- looking at the application

ButtonWidget *buttonOf(WidgetManager *wm, const std::string &caption) { return enabledButtonOf(wm, caption); }

// The program being written: the new file, not the clipboard's document.
ProgramDocument *program(AppState *app)
{
    if (!app->programList) return nullptr;
    for (ProgramDocument *doc : app->programList->documents)
        if (doc && doc->path.size() > 4 && doc->path.compare(doc->path.size() - 4, 4, ".flx") == 0) return doc;
    return nullptr;
}
Flow *mainFlow(AppState *app)
{
    ProgramDocument *doc = program(app);
    return doc && !doc->entries.empty() ? doc->entries.front() : nullptr;
}
Flow *functionFlow(AppState *app)
{
    ProgramDocument *doc = program(app);
    return doc && !doc->subroutines.empty() ? doc->subroutines.front() : nullptr;
}

// The statement editor of the dialog (the argument editor when open).
StatementEditor *editorOf(WidgetManager *wm) { return shownEditorOf(wm); }

WidgetManager *propertySetup() { return windowTitled("Property Setup"); }

// The row below the last symbol of column 0.
int nextRow(Flow *f)
{
    float last = -1;
    for (const SymbolRecord &r : f->table->records)
        if (!(r.status & kStatusFree) && r.x == 0 && r.type != kSymHead && r.y > last) last = r.y;
    return static_cast<int>(last) + 1;
}

int recordAt(Flow *f, int row)
{
    for (size_t i = 0; f && i < f->table->records.size(); i++) {
        const SymbolRecord &r = f->table->records[i];
        if (!(r.status & kStatusFree) && r.x == 0 && r.y == static_cast<float>(row) && r.type != kSymHead)
            return static_cast<int>(i);
    }
    return -1;
}

// The centre of a grid point of the flow's window (the inverse of the
// edit window's gridPointAt).
Point flowPoint(AppState *app, Flow *f, double column, double row)
{
    FlowWindow *w = f ? findEditWindow(app, f) : nullptr;
    if (!w || !w->os) return {};
    const FlowView &v = editWindowOf(w)->edit.view;
    return targetPoint(w->os, ((column + 0.5) * v.columnWidth - 72 - v.hpos) * v.scale,
                       ((row + 0.5) * kRowHeight - v.vpos) * v.scale);
}

// ---------------------------------------------------------------- steps

using FlowOf = Flow *(*)(AppState *);

// A right press on empty space opens the palette; a click chooses button.
bool choosePalette(FlowOf flowOf, int button)
{
    if (!hand.ok()) return false;
    Point p = onApp([&](AppState *app) {
        // Empty space: a column right of the chart.
        return flowPoint(app, flowOf(app), 1, 3);
    });
    if (p.x < 0) return fail("no edit window for the palette");
    human::moveTo(hand.d, kPause, p.x, p.y);
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; attempt++) {
        raiseTarget();
        human::button(hand.d, 3, true);
        for (int t = 0; t < 40 && !open; t++) {
            kPause(50);
            open = onApp([&](AppState *app) {
                FlowWindow *w = findEditWindow(app, flowOf(app));
                EditWindow *ew = w ? editWindowOf(w) : nullptr;
                return ew && ew->palette && paletteOsWindow(ew->palette)->mapped;
            });
        }
        kPause(150);
        human::button(hand.d, 3, false);
        kPause(300);
    }
    if (!open) return fail("palette open");
    clickWhere("palette button", [&](AppState *app) {
        EditWindow *ew = editWindowOf(findEditWindow(app, flowOf(app)));
        return ew->palette ? targetPoint(paletteOsWindow(ew->palette), 2 + (button % 5) * 28 + 14,
                                         2 + (button / 5) * 28 + 14)
                           : Point{};
    });
    return waitFor("palette chosen", [&](AppState *app) {
        EditWindow *ew = editWindowOf(findEditWindow(app, flowOf(app)));
        if (ew->palette) return false;
        // The connect button sets a mode, a symbol button the type to place.
        return button == kPaletteConnect ? editState().mode == kModeConnect : editState().palette == button;
    });
}

// Places a symbol of the type under the last one of column 0; its row.
int placeBelow(FlowOf flowOf, int type)
{
    if (!choosePalette(flowOf, paletteButtonOf(type))) return -1;
    int row = onApp([&](AppState *app) { return nextRow(flowOf(app)); });
    clickWhere("place", [&](AppState *app) { return flowPoint(app, flowOf(app), 0, row); });
    if (!waitFor("symbol placed", [&](AppState *app) {
            int r = recordAt(flowOf(app), row);
            return r >= 0 && flowOf(app)->table->records[static_cast<size_t>(r)].type == type;
        }))
        return -1;
    return row;
}

// Enter with the pointer on the symbol of the row opens its dialog (a
// double click does the same, but on a loaded machine a slow pass may see
// its second press too late).
bool openSymbol(FlowOf flowOf, int row, const char *title)
{
    std::string t = title;
    Point p = onApp([&](AppState *app) { return flowPoint(app, flowOf(app), 0, row); });
    if (p.x < 0)
        onApp([&](AppState *app) {
            std::fprintf(stderr, "  flow %p, %zu edit windows, row %d\n", static_cast<void *>(flowOf(app)), editWindows(app).size(), row);
            for (ProgramDocument *d : app->programList->documents) std::fprintf(stderr, "   doc [%s] %zu entries %zu subs\n", d->path.c_str(), d->entries.size(), d->subroutines.size());
            for (FlowWindow *w : editWindows(app)) std::fprintf(stderr, "   window on %p\n", w->flow);
            return 0;
        });
    if (p.x < 0) return fail("symbol of row " + std::to_string(row) + " (" + title + "): not found");
    human::moveTo(hand.d, kPause, p.x, p.y);
    if (!focus("edit window, row " + std::to_string(row) + " for " + title, [&](AppState *app) {
            FlowWindow *w = findEditWindow(app, flowOf(app));
            return w ? w->os : nullptr;
        }))
        return false;
    key(XK_Return);
    return waitFor(std::string("dialog ") + title, [&](AppState *) {
        WidgetManager *wm = windowTitled(t);
        return wm && wm->window->window->present_count > 0;
    });
}

// Clicks into the dialog's editor where no box stands (a box opens at the
// end of the last line) and gives the dialog the keyboard.
bool startTyping(const char *title, int line = 0)
{
    std::string t = title;
    clickWhere("editor", [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(t));
        return ed ? targetPoint(ed->head.manager->window->window, ed->head.x + ed->head.w - 60,
                                ed->head.y + 4 + 24 * line + 10)
                  : Point{};
    });
    if (!focus(std::string("dialog ") + title, [&](AppState *) {
            WidgetManager *wm = windowTitled(t);
            return wm ? wm->window->window : nullptr;
        }))
        return false;
    return waitFor("a box open", [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(t));
        return ed && ed->frame.inputOpen;
    });
}

bool clickButton(const char *title, const char *caption)
{
    std::string t = title, c = caption;
    if (!waitFor(std::string("button ") + caption, [&](AppState *) { return buttonOf(windowTitled(t), c) != nullptr; }))
        return false;
    return clickWhere(caption, [&](AppState *) {
        WidgetManager *wm = windowTitled(t);
        return centreAt(wm, &buttonOf(wm, c)->head);
    });
}

// A tab of one of the picker panel's tab panels (0 outer, 1 names, 2 other).
bool pickerTab(const char *title, int level, int page)
{
    std::string t = title;
    return clickWhere("picker tab", [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(t));
        TabPanel *tp = ed && ed->panel ? PickerPanelTabs(ed->panel, level) : nullptr;
        return tp ? centreAt(ed->head.manager, &tp->tabs[static_cast<size_t>(page)]->head) : Point{};
    });
}

// Picks the item of that text in the picker list of the caption, turning
// the wheel over the list until the item is in view.
bool pickFromList(const char *title, const char *caption, const char *text)
{
    std::string t = title, c = caption, x = text;
    for (int turns = 0; turns < 40 && hand.ok(); turns++) {
        bool inView = false;
        Point p = onApp([&](AppState *) {
            StatementEditor *ed = editorOf(windowTitled(t));
            ListBox *lb = ed && ed->panel ? PickerPanelList(ed->panel, c.c_str()) : nullptr;
            if (!lb) return Point{};
            int rows = static_cast<int>(lb->head.h - 20) / LISTBOX_ROW_HEIGHT;
            for (int i = 0, shown = 0; i < lb->row_count; i++, shown++) {
                if (!lb->rows[i].cells[0] || x != lb->rows[i].cells[0]) continue;
                inView = shown >= lb->top && shown < lb->top + rows;
                if (inView)
                    return targetPoint(ed->head.manager->window->window, lb->head.x + 48,
                                       lb->head.y + 2 + (shown - lb->top + 0.5) * static_cast<int>(LISTBOX_ROW_HEIGHT));
                return targetPoint(ed->head.manager->window->window, lb->head.x + lb->head.w / 2,
                                   lb->head.y + lb->head.h / 2);
            }
            return Point{};
        });
        if (p.x < 0) break;
        human::moveTo(hand.d, kPause, p.x, p.y);
        if (inView) {
            human::click(hand.d, kPause);
            return true;
        }
        human::click(hand.d, kPause, 5, 40); // the wheel, one notch down
    }
    fail(std::string("item ") + text + ": not found");
    return false;
}

// A palette key of the picker panel (an operator or bracket word).
bool pickKey(const char *title, const char *text)
{
    std::string t = title, x = text;
    return clickWhere(std::string("key ") + text, [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(t));
        ButtonWidget *b = ed && ed->panel ? PickerPanelButton(ed->panel, x.c_str()) : nullptr;
        return b ? centreAt(ed->head.manager, &b->head) : Point{};
    });
}

// A cell of the only grid (or the nth) of a window, then typing into it.
bool typeInCell(const char *title, int grid, int row, int col, const std::string &text)
{
    std::string t = title;
    clickWhere("cell", [&](AppState *) {
        WidgetManager *wm = windowTitled(t);
        int n = 0;
        CellWidget *g = widgetOf<CellWidget>(wm, WIDGET_CELL, [&](CellWidget *c) {
            return c->head.enable != WIDGET_HIDDEN && n++ == grid;
        });
        if (!g || col >= static_cast<int>(g->cols.size())) return Point{};
        double x = g->head.x + 2;
        for (int c = 0; c < col; c++) x += g->cols[static_cast<size_t>(c)].width;
        x += g->cols[static_cast<size_t>(col)].width / 2.0;
        return targetPoint(wm->window->window, x, g->head.y + (row - g->top + 1.5) * static_cast<int>(CELL_ROW_HEIGHT) + 1);
    });
    if (!focus(std::string("window ") + title, [&](AppState *) {
            WidgetManager *wm = windowTitled(t);
            return wm ? wm->window->window : nullptr;
        }))
        return false;
    type(text);
    return hand.ok();
}

// 新規Local変数 on the typed name, "変数設定" filled in and registered.
bool newLocal(const char *title, const char *name, const char *valueType, const char *array)
{
    type(name);
    clickButton(title, "新規Local変数");
    if (!waitFor("変数設定", [](AppState *) { return windowTitled("変数設定") != nullptr; })) return false;
    typeInCell("変数設定", 0, 0, 0, std::string(valueType) + "\n");
    if (*array) typeInCell("変数設定", 0, 0, 2, std::string(array) + "\n");
    clickButton("変数設定", "登録");
    return waitFor("変数設定 closed", [](AppState *) { return windowTitled("変数設定") == nullptr; });
}

// A click on an argument box of the call named by the box text opens the
// argument editor; what is typed there becomes the argument.
bool typeArgument(const char *title, const char *call, int arg, const std::string &text)
{
    std::string t = title, c = call;
    std::string hintTitle;
    clickWhere(std::string("argument box of ") + call, [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(t));
        for (size_t l = 0; ed && l < ed->frame.lines.size(); l++)
            for (const ExperBox &b : ed->frame.lines[l].boxes) {
                if (b.text != c || arg >= static_cast<int>(b.args.size())) continue;
                const ArgumentBox &a = b.args[static_cast<size_t>(arg)];
                hintTitle = a.hint.empty() ? "Property Setup" : a.hint;
                return targetPoint(ed->head.manager->window->window, ed->head.x + 2 + a.x - ed->left + a.width / 2,
                                   ed->head.y + 2 + a.y - ed->top + a.height / 2);
            }
        if (ed)
            for (const ExperBox &b : ed->frame.lines.empty() ? std::vector<ExperBox>{} : ed->frame.lines[0].boxes)
                std::fprintf(stderr, "  box [%s] %zu args\n", b.text.c_str(), b.args.size());
        return Point{};
    });
    if (!waitFor("argument editor", [&](AppState *) {
            WidgetManager *wm = windowTitled(hintTitle);
            StatementEditor *ed = editorOf(wm);
            return ed && ed->frame.singleHead && ed->frame.inputOpen;
        }))
        return false;
    if (!focus("argument editor", [&](AppState *) {
            WidgetManager *wm = windowTitled(hintTitle);
            return wm ? wm->window->window : nullptr;
        }))
        return false;
    type(text);
    std::string h = hintTitle;
    clickButton(h.c_str(), "閉じる");
    return waitFor("argument editor closed", [&](AppState *) { return windowTitled(h) == nullptr; });
}

bool closeDialog(const char *title)
{
    std::string t = title;
    clickButton(title, "閉じる");
    return waitFor(std::string(title) + " closed", [&](AppState *) { return windowTitled(t) == nullptr; });
}

// The record of the row's symbol; the rows move when a join is drawn in.
int recordOf(FlowOf flowOf, int row)
{
    return onApp([&](AppState *app) { return recordAt(flowOf(app), row); });
}

// The statement text of a symbol.
std::string textOf(FlowOf flowOf, int record)
{
    return onApp([&](AppState *app) {
        Flow *f = flowOf(app);
        const SymbolRecord *r = f && record >= 0 ? symbolAt(f->table, record) : nullptr;
        return r ? r->comment2 : std::string("(none)");
    });
}

// A new symbol under the last one with its dialog open for typing.
int newSymbol(FlowOf flowOf, int type)
{
    int row = placeBelow(flowOf, type);
    openSymbol(flowOf, row, "Property Setup");
    startTyping("Property Setup");
    return row;
}

// A row of the explorer's file menu.
void fileMenu(int row)
{
    clickWhere("file button", [](AppState *app) {
        ExplorerState *ex = explorerState(app);
        return centreAt(ex->wm, &ex->fileButton->head);
    });
    waitFor("file menu", [](AppState *app) { return explorerState(app)->openKind == kOpenMenu; });
    clickWhere("menu row", [row](AppState *app) {
        auto *menu = static_cast<PopupMenu *>(explorerState(app)->openMenu);
        return targetPoint(menu->wm->window->window, 24, 1 + row * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2);
    });
}

Flow *mainOf(AppState *app) { return mainFlow(app); }
Flow *functionOf(AppState *app) { return functionFlow(app); }

struct Written {
    std::vector<std::string> texts; // statement texts as the symbols show them
    std::string preamble;
    int yesDown = 1;
    std::string source; // the program file
};

// The whole run of the hand.
void write(Written *out)
{
    // " 新規作成": its message, then c.lng in the file dialog.
    waitFor("explorer", [](AppState *app) {
        ExplorerState *ex = explorerState(app);
        return ex && ex->window && ex->window->width > 0 && ex->window->os->present_count > 0;
    });
    fileMenu(0);
    waitFor("the language question", [](AppState *app) { return explorerState(app)->openKind == kOpenMessage; });
    clickWhere("ok", [](AppState *app) {
        auto *d = static_cast<WidgetDialog *>(explorerState(app)->openMenu);
        return centreAt(d->wm, &d->ok->head);
    });
    waitFor("library file dialog", [](AppState *app) { return explorerState(app)->openKind == kOpenFile; });
    clickWhere("file name", [](AppState *app) {
        auto *fd = static_cast<FileDialog *>(explorerState(app)->openMenu);
        return centreAt(fd->wm, &fd->name->head);
    });
    focus("file dialog", [](AppState *app) {
        auto *fd = static_cast<FileDialog *>(explorerState(app)->openMenu);
        return explorerState(app)->openKind == kOpenFile ? fd->wm->window->window : nullptr;
    });
    // The name box may hold a proposal: select it all first.
    key(XK_End);
    for (int i = 0; i < 12; i++) key(XK_BackSpace);
    type("c.lng\n");
    waitFor("new program's edit window", [](AppState *app) {
        Flow *f = mainFlow(app);
        FlowWindow *w = f ? findEditWindow(app, f) : nullptr;
        return w && w->os->mapped && w->width > 0 && explorerState(app)->openKind == kOpenNone;
    });

    // The global preamble: "#include <stdio.h>" picked from the library's
    // words, in the routine window of the start terminal.
    const char *routine = "Kestra Vox Property <main>";
    openSymbol(mainOf, 0, routine);
    clickWhere("グローバル定義", [&](AppState *) {
        // The window's tabs start at (8, 8); the first is "グローバル定義".
        WidgetManager *wm = windowTitled(routine);
        return wm ? targetPoint(wm->window->window, 40, 8 + TAB_HEIGHT / 2) : Point{};
    });
    waitFor("preamble editor shown", [&](AppState *) { return editorOf(windowTitled(routine)) != nullptr; });
    startTyping(routine);
    pickerTab(routine, 0, 1); // その他
    pickerTab(routine, 2, 2); // KEY_USER words
    pickFromList(routine, kTabOther, "#include <stdio.h>");
    waitFor("#include picked", [&](AppState *) {
        StatementEditor *ed = editorOf(windowTitled(routine));
        return ed && !ed->frame.lines.empty() && !ed->frame.lines[0].boxes.empty() &&
               ed->frame.lines[0].boxes[0].committed;
    });
    closeDialog(routine);
    out->preamble = onApp([](AppState *app) {
        Instance *item = globalInitItem(program(app));
        return item ? detailText(item) : std::string();
    });

    // Process 1, "n=0;": n made with 新規Local変数, "=" picked from the
    // operator palette, "0;" typed.
    const char *ps = "Property Setup";
    std::vector<int> main; // the records of the statements, in order
    int p1 = newSymbol(mainOf, kSymCalc);
    main.push_back(recordOf(mainOf, p1));
    newLocal(ps, "n", "int", "");
    pickerTab(ps, 0, 2); // 演/比
    pickKey(ps, "=");
    type("0;");
    closeDialog(ps);

    // The loop while n<3: n picked from the local variables, "<" from the
    // palette, 3 typed.
    int loop = newSymbol(mainOf, kSymLoopStart);
    main.push_back(recordOf(mainOf, loop));
    pickerTab(ps, 0, 0); // 変数・関数
    pickerTab(ps, 1, 0); // LOCAL変数
    pickFromList(ps, kPageLocal, "n");
    pickerTab(ps, 0, 2);
    pickKey(ps, "<");
    type("3");
    closeDialog(ps);

    // "a[n]=twice(n);": the array a made with 新規Local変数 brings its
    // brackets; n typed between them; twice made with 新規関数 and its
    // parameter, its argument typed in the argument editor.
    int p2 = newSymbol(mainOf, kSymCalc);
    main.push_back(recordOf(mainOf, p2));
    newLocal(ps, "a", "int", "[5]");
    key(XK_Left); // the empty box after "]" goes, "]" takes the caret
    key(XK_Left);
    key(XK_Left); // a new box before "]"
    type("n");
    key(XK_End);
    key(XK_Right); // a new box at the end
    pickerTab(ps, 0, 2);
    pickKey(ps, "=");
    type("twice");
    clickButton(ps, "新規関数");
    waitFor("関数設定", [](AppState *) { return windowTitled("関数設定") != nullptr; });
    clickButton("関数設定", "新規");
    typeInCell("関数設定", 1, 0, 0, "int\n");
    typeInCell("関数設定", 1, 0, 1, "v\n");
    clickButton("関数設定", "登録");
    waitFor("関数設定 closed", [](AppState *) { return windowTitled("関数設定") == nullptr; });
    waitFor("twice with its parameter v", [](AppState *app) {
        Flow *f = functionFlow(app);
        std::vector<Instance *> params = f ? parametersOf(f->node) : std::vector<Instance *>{};
        return params.size() == 1 && std::string(instanceName(params[0])) == "v" &&
               std::string(getProperty(params[0], "KEY_VALTYPE")) == "int";
    }, 2000);
    focus("Property Setup", [](AppState *) { return propertySetup() ? propertySetup()->window->window : nullptr; });
    type(";");
    typeArgument(ps, "twice", 0, "n");
    closeDialog(ps);

    // The decision a[n]>1, typed.
    int dec = newSymbol(mainOf, kSymDecision);
    main.push_back(recordOf(mainOf, dec));
    type("a[n]>1");
    closeDialog(ps);

    // printf picked from the library's functions, its arguments typed.
    int pr = newSymbol(mainOf, kSymCalc);
    main.push_back(recordOf(mainOf, pr));
    pickerTab(ps, 0, 0);
    pickerTab(ps, 1, 3); // ライブラリ関数
    pickFromList(ps, kPageLibFunc, "printf");
    type(";");
    typeArgument(ps, "printf", 0, "\"%d\\n\"");
    typeArgument(ps, "printf", 1, "a[n]");
    closeDialog(ps);

    // "n++;": n picked, "++" picked, ";" picked from the literal history.
    int p3 = newSymbol(mainOf, kSymCalc);
    main.push_back(recordOf(mainOf, p3));
    pickerTab(ps, 0, 0);
    pickerTab(ps, 1, 0);
    pickFromList(ps, kPageLocal, "n");
    pickerTab(ps, 0, 2);
    pickKey(ps, "++");
    pickerTab(ps, 0, 1); // その他
    pickerTab(ps, 2, 1); // リテラル文字列
    pickFromList(ps, kPageLiteral, ";");
    closeDialog(ps);

    int end = placeBelow(mainOf, kSymLoopEnd);
    placeBelow(mainOf, kSymEnd);

    // The decision's side joins the line under printf: connection mode,
    // the decision, then the line.
    choosePalette(mainOf, kPaletteConnect);
    clickWhere("decision", [&](AppState *app) { return flowPoint(app, mainFlow(app), 0, dec); });
    kPause(400);
    clickWhere("line under printf", [&](AppState *app) { return flowPoint(app, mainFlow(app), 0, pr + 0.5); });
    waitFor("decision joined", [&](AppState *app) {
        Flow *f = mainFlow(app);
        int d = -1;
        for (size_t i = 0; i < f->table->records.size(); i++)
            if (!(f->table->records[i].status & kStatusFree) && f->table->records[i].type == kSymDecision) d = static_cast<int>(i);
        return d >= 0 && f->table->records[static_cast<size_t>(d)].next2 >= 0;
    });
    choosePalette(mainOf, paletteButtonOf(kSymCalc));
    (void)end;

    // The function: its window from the explorer's function list, "return
    // v*2;" typed, and its return type int in "関数宣言設定".
    clickWhere("func tab", [](AppState *app) {
        ExplorerState *ex = explorerState(app);
        return centreAt(ex->wm, &ex->tabs->tabs[kFuncList]->head);
    });
    clickWhere("twice in the list", [](AppState *app) {
        ExplorerState *ex = explorerState(app);
        ListBox *lb = ex->lists[kFuncList];
        int headers = lb->titles[0] ? 1 : 0;
        return targetPoint(ex->wm->window->window, lb->head.x + 24,
                           lb->head.y + 2 + (headers + 0.5) * static_cast<int>(LISTBOX_ROW_HEIGHT));
    }, 2);
    waitFor("function's edit window", [](AppState *app) {
        Flow *f = functionFlow(app);
        FlowWindow *w = f ? findEditWindow(app, f) : nullptr;
        return w && w->os->mapped && w->width > 0;
    });
    int ret = recordOf(functionOf, newSymbol(functionOf, kSymCalc));
    type("return v*2;");
    closeDialog(ps);
    openSymbol(functionOf, 0, routine);
    // Its five tabs and everything shown fit in the window, nothing cut.
    std::string outside = onApp([&](AppState *) {
        WidgetManager *wm = windowTitled(routine);
        const ZorWindow *w = wm ? wm->window->window : nullptr;
        for (int i = 0; w && i < wm->count; i++) {
            const auto *h = static_cast<const WidgetHead *>(wm->entries[i].object);
            if (h && h->enable != WIDGET_HIDDEN && (h->x + h->w > w->content_width || h->y + h->h > w->content_height))
                return "widget " + std::to_string(i) + " ends at " + std::to_string(h->x + h->w) + "," +
                       std::to_string(h->y + h->h);
        }
        return std::string();
    });
    if (!outside.empty()) fail("routine window: " + outside);
    typeInCell(routine, 1, 0, 1, "int\n");
    closeDialog(routine);

    for (int record : main) out->texts.push_back(textOf(mainOf, record));
    out->texts.push_back(textOf(functionOf, ret));
    out->yesDown = onApp([&](AppState *app) {
        const SymbolRecord *r = symbolAt(mainFlow(app)->table, main[3]);
        return r ? r->attrHigh & 1 : 1;
    });

    fileMenu(4); // " 上書き保存"
    waitFor("saved", [](AppState *app) {
        ProgramDocument *doc = program(app);
        return doc && !hasUnsavedChanges(doc) && explorerState(app)->openKind == kOpenNone;
    });
    out->source = onApp([](AppState *app) { return program(app)->path; });
}

} // namespace

TEST(WriteProgram, FromNothingToACompiledProgram)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = lettersortCopy("write_program");
    std::string exe = (dir / "kestravox").string();
    char *argv[] = {exe.data()};
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    realPoll = hooks.poll;
    hooks.poll = handPoll;
    installSourceGenerator(); // as kestravox's main does: a save writes the source
    Written written;
    int rc = -1;
    hand.run(
        [&] {
            write(&written);
            onApp([](AppState *app) {
                app->quitRequest = 100;
                return 0;
            });
        },
        [&](const std::function<bool()> &) { rc = appRun(1, argv, &hooks); });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(hand.failed, "");
    EXPECT_EQ(written.preamble, "#include <stdio.h>\n");
    EXPECT_EQ(written.texts, (std::vector<std::string>{"n=0;\n", "n<3\n", "a[n]=twice(n);\n", "a[n]>1\n",
                                                       "printf(\"%d\\n\",a[n]);\n", "n++;\n", "return v*2;\n"}));
    // The source beside the program file, compiled as a user would.
    fs::path flx = written.source;
    fs::path c = fs::path(flx).replace_extension(".c");
    ASSERT_TRUE(fs::exists(c)) << c;
    fs::path binary = dir / "written";
    std::string compile = "gcc -finput-charset=CP932 -fexec-charset=CP932 -Wall -Werror -o '" + binary.string() + "' '" +
                          c.string() + "' 2>&1";
    FILE *cc = popen(compile.c_str(), "r");
    ASSERT_NE(cc, nullptr);
    std::string messages;
    char buf[512];
    while (std::fgets(buf, sizeof buf, cc)) messages += buf;
    int ccStatus = pclose(cc);
    std::ifstream in(c);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(ccStatus, 0) << messages << "\n" << text.str();
    FILE *run = popen(("'" + binary.string() + "'").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string printed;
    while (std::fgets(buf, sizeof buf, run)) printed += buf;
    EXPECT_EQ(pclose(run), 0);
    // a[n] is 0, 2, 4: the branch that holds printf prints those above 1,
    // or with yes to the side, those not above 1.
    EXPECT_EQ(printed, written.yesDown ? "2\n4\n" : "0\n") << text.str();
}

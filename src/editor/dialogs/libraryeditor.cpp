// The language library editor window: file menu, name and comment, and
// the six tabs. The widgets mirror the library; the library instance is
// written only when saving. Callbacks only note what was pressed; the
// commands run after the poll, where they may wait in dialogs.
#include "editor/dialogs/libraryeditor.h"

#include <cstdlib>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/editor.h"
#include "linker/linker.h"
#include "platform/places.h"
#include "platform/textcode.h"
#include "widgets/cell.h"
#include "widgets/notepad.h"
#include "widgets/tabpanel.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTabTop = 52;
constexpr int kPageTop = kTabTop + TAB_HEIGHT + 6; // first row inside a page
constexpr int kRowButtonW = 56, kRowButtonH = 22;
const char *const kRowButtons[5] = {"新規", "挿入", "削除", "複写", "貼付"};
const char kSaveFailed[] = "[%s]\n言語ライブラリファイルを保存できません。";

// The one open editor, null when closed. Commands that wait in a dialog look at it afterwards,
// since the editor may have been deleted meanwhile.
LibraryEditor *gEditor = nullptr;

// ---------------------------------------------------------------- building

struct Builder {
    LibraryEditor *ed;
    // Null puts widgets straight on the window; otherwise each one added is also entered on this
    // page of the panel.
    TabPanel *panel = nullptr;
    int page = 0;

    // The cast is unchecked: T must be the widget struct that type creates. Null is returned when
    // AddWidget gives null, and nothing is then entered on the page.
    template <typename T> T *add(int type, const void *params)
    {
        auto *w = static_cast<T *>(AddWidget(ed->wm, type, params));
        if (panel && w) TabPanelAdd(panel, page, w);
        return w;
    }
    LabelWidget *label(double x, double y, double w, const char *text)
    {
        LabelParams p{x, y, w, 16, text};
        return add<LabelWidget>(WIDGET_LABEL, &p);
    }
    ButtonWidget *check(double x, double y, double w, const char *text)
    {
        ButtonParams p{x, y, w, 18, text, BUTTON_CHECK};
        return add<ButtonWidget>(WIDGET_BUTTON, &p);
    }
    TextBox *field(double x, double y, double w)
    {
        TextBoxParams p{x, y, w, 20, "", 255};
        return add<TextBox>(WIDGET_TEXTBOX, &p);
    }
    void frame(double x, double y, double w, double h, const char *title)
    {
        FrameParams p{x, y, w, h, title};
        add<FrameWidget>(WIDGET_FRAME, &p);
    }
    CellWidget *grid(double x, double y, double w, double h, std::vector<CellColumnParams> cols)
    {
        CellParams p{x, y, w, h, static_cast<int>(cols.size()), cols.data(), 255};
        return add<CellWidget>(WIDGET_CELL, &p);
    }
    // A grid with its row buttons below it.
    void listGrid(LibraryGrid *g, double x, double y, double w, double h, std::vector<CellColumnParams> cols)
    {
        g->grid = grid(x, y, w, h, std::move(cols));
        // The index is the command number rowCommand receives: 0 new, 1 insert, 2 delete, 3 copy,
        // 4 paste. The flags lie in g, inside the editor, so the editor must outlive these
        // buttons.
        for (int i = 0; i < 5; i++) {
            ButtonParams p{x + i * (kRowButtonW + 4.0), y + h + 4, kRowButtonW, kRowButtonH, kRowButtons[i]};
            g->buttons[i] = add<ButtonWidget>(WIDGET_BUTTON, &p);
            buttonWidgetOps.set_callback(g->buttons[i], flagOnClick, &g->pressed[i], 0, 0, 0);
        }
    }
};

// Key column shows the caption (or the key); value and comment are typed.
std::vector<CellColumnParams> keyedColumns(const char *valueHead, int keyWidth = 272)
{
    // The comment column takes what is left of 584: 128 with the usual key width, 136 with 264.
    return {{"キーワード", keyWidth, CELL_FIXED}, {valueHead, 184}, {"説明", 584 - keyWidth - 184}};
}

void buildSymbolsTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    b.label(12, kPageTop, 400, "シンボルに対応したテキスト出力フォーマット");
    // Room for every row and the horizontal bar.
    double h = CELL_ROW_HEIGHT * (kLibrarySymbolRows + 2) + 6;
    ed->symbols = b.grid(12, kPageTop + 18, 616, h, keyedColumns("対応文字列"));
    ed->lines = b.grid(12, kPageTop + 26 + h, 616, CELL_ROW_HEIGHT * 4 + 6, keyedColumns("対応文字列"));
}

// One declaration format: its grid (a row between the heads and the bar),
// check boxes, example caption and check.
double declarationBlock(Builder &b, int kind, double y, int flagA, int flagB)
{
    LibraryEditor *ed = b.ed;
    ed->declarations[kind] = b.grid(20, y, 600, CELL_ROW_HEIGHT * 3 + 6, keyedColumns("フォーマット文字列", 264));
    y += CELL_ROW_HEIGHT * 3 + 8;
    // A negative flagB means a single check box, which then takes the whole width, 590 instead of
    // 262.
    ed->flags[flagA] = b.check(24, y, flagB >= 0 ? 262 : 590, kLibraryFlags[flagA].text);
    if (flagB >= 0) ed->flags[flagB] = b.check(290, y, 334, kLibraryFlags[flagB].text);
    y += 20;
    b.label(24, y, 256, declarationExampleCaption(kind));
    ed->checks[kind] = b.label(284, y, 336, "");
    return y + 18;
}

void buildDeclarationTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    double y = kPageTop;
    b.frame(8, y, 624, 156, "変数宣言定義");
    y = declarationBlock(b, kDeclVariable, y + 18, kFlagValdefUse, kFlagValdefPosition);
    b.label(24, y, 400, "ローカル変数宣言時フォーマット設定");
    y += 16;
    ed->flags[kFlagLvaldefUse] = b.check(24, y, 262, kLibraryFlags[kFlagLvaldefUse].text);
    ed->flags[kFlagLocalPosition] = b.check(290, y, 334, kLibraryFlags[kFlagLocalPosition].text);
    y = kPageTop + 158;
    b.frame(8, y, 624, 222, "関数宣言定義");
    // The group's tip rides on its first grid.
    y = declarationBlock(b, kDeclFunction, y + 18, kFlagFuncdefPosition, -1);
    SetWidgetHelp(ed->declarations[kDeclFunction], "関数型、パラメータ宣言文字列のフォーマット設定");
    declarationBlock(b, kDeclParameter, y + 2, kFlagParmdefPosition, -1);
}

void buildVocabularyTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    const char *captions[kLibraryVocabularyCount];
    for (int i = 0; i < kLibraryVocabularyCount; i++) captions[i] = kLibraryVocabulary[i].caption;
    TabPanelParams pp{8, kPageTop, 624, kHeight - kPageTop - 8.0, kLibraryVocabularyCount, captions};
    ed->vocabularyTabs = CreateTabPanel(ed->wm, &pp);
    // The inner panel is itself an entry on the outer page, while the grids below are entered only
    // on the inner panel's pages through inner.
    TabPanelAddPanel(b.panel, b.page, ed->vocabularyTabs);
    Builder inner{ed, ed->vocabularyTabs};
    // The grid ends at 480 - 44 = 436 whatever the tab height, so the row buttons stand at 440 to
    // 462.
    double top = kPageTop + TAB_HEIGHT + 8, h = kHeight - top - 44;
    for (int i = 0; i < kLibraryVocabularyCount; i++) {
        inner.page = i;
        const LibraryListSection &s = kLibraryVocabulary[i];
        inner.listGrid(&ed->vocabulary[i], 16, top, 608, h,
                       {{"キーワード", 128, CELL_FIXED}, {s.valueHead, 240}, {s.commentHead, 232}});
    }
}

void buildFunctionTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    b.label(12, kPageTop, 200, "  言語関数登録");
    double h = kHeight - kPageTop - 18 - 40;
    b.listGrid(&ed->functions, 12, kPageTop + 18, 616, h, {{"分類名", 140}, {"関数名", 160}, {"関数コメント", 310}});
    ButtonParams p{12 + 5 * (kRowButtonW + 4.0) + 12, kPageTop + 22 + h, 72, kRowButtonH, "詳細"};
    ed->detail = b.add<ButtonWidget>(WIDGET_BUTTON, &p);
    buttonWidgetOps.set_callback(ed->detail, flagOnClick, &ed->detailPressed, 0, 0, 0);
}

void buildSpecOneTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    b.label(12, kPageTop, 300, kLibraryProperties[kPropHeader].text);
    NotePadParams np{12, kPageTop + 18, 616, 150};
    ed->header = b.add<NotePad>(WIDGET_NOTEPAD, &np);
    double y = kPageTop + 176;
    static const char *const kTips[2] = {"メインルーチン本文開始/終了文字列の設定", "ファンクション本文開始/終了文字列の設定"};
    for (int i = 0; i < 2; i++) {
        b.label(12, y, 400, kLibraryBodyLists[i].caption);
        b.listGrid(&ed->bodies[i], 12, y + 18, 616, 64,
                   {{kLibraryBodyLists[i].valueHead, 300}, {kLibraryBodyLists[i].commentHead, 300}});
        SetWidgetHelp(ed->bodies[i].grid, kTips[i]);
        y += 18 + 64 + 30;
    }
}

void buildSpecTwoTab(Builder &b)
{
    LibraryEditor *ed = b.ed;
    double y = kPageTop;
    b.frame(8, y, 624, 130, "プロトタイプ宣言");
    ed->flags[kFlagProtoOut] = b.check(20, y + 20, 560, kLibraryFlags[kFlagProtoOut].text);
    // Enters the box under its property number. The header property has a note pad instead, so
    // loops over ed->properties start at kPropProtoForm.
    auto fieldRow = [&](int prop, double at) {
        b.label(20, at, 232, kLibraryProperties[prop].text);
        ed->properties[prop] = b.field(256, at - 2, 360);
    };
    fieldRow(kPropProtoForm, y + 46);
    b.label(20, y + 70, 232, "プロトタイプ宣言例");
    ed->checks[kDeclPrototype] = b.label(256, y + 70, 360, "");
    fieldRow(kPropExtension, y + 96);
    y += 140;
    b.frame(8, y, 624, 120, "言語使用");
    ed->flags[kFlagUseMain] = b.check(20, y + 20, 400, kLibraryFlags[kFlagUseMain].text);
    fieldRow(kPropMainTitle, y + 44);
    ed->flags[kFlagUseFunc] = b.check(20, y + 68, 400, kLibraryFlags[kFlagUseFunc].text);
    fieldRow(kPropFuncTitle, y + 92);
}

void build(LibraryEditor *ed)
{
    Builder top{ed};
    ButtonParams fp{4, 4, 48, 20, "ﾌｧｲﾙ"};
    ed->fileButton = top.add<ButtonWidget>(WIDGET_BUTTON, &fp);
    buttonWidgetOps.set_callback(ed->fileButton, flagOnClick, &ed->filePressed, 0, 0, 0);
    top.label(8, 28, 100, "ライブラリ名");
    ed->name = top.field(108, 26, 150);
    top.label(268, 28, 148, "ライブラリコメント");
    ed->comment = top.field(416, 26, 216);
    const char *captions[6], *tips[6];
    for (int i = 0; i < 6; i++) {
        captions[i] = kLibraryTabs[i].key;
        tips[i] = kLibraryTabs[i].text;
    }
    TabPanelParams pp{4, kTabTop, kWidth - 8.0, kHeight - kTabTop - 4.0, 6, captions, tips};
    ed->tabs = CreateTabPanel(ed->wm, &pp);
    // The order must be that of kLibraryTabs, since i picks both the caption and the builder.
    void (*const pages[6])(Builder &) = {buildSymbolsTab, buildDeclarationTab, buildVocabularyTab,
                                         buildFunctionTab, buildSpecOneTab, buildSpecTwoTab};
    for (int i = 0; i < 6; i++) {
        Builder b{ed, ed->tabs, i};
        pages[i](b);
    }
    TabPanelSelect(ed->tabs, 0);
}

// ---------------------------------------------------------------- form <-> widgets

// A cell's text, the one being typed included.
std::string cellText(const CellWidget *g, int row, int col)
{
    // The typed text is in the box until the edit ends. Reading it here lets libraryEditorForm and
    // updateChecks follow the typing without ending it.
    if (g->editing && g->row == row && g->col == col && g->box) return TextBoxText(g->box);
    return CellText(g, row, col);
}

void commitEdits(LibraryEditor *ed)
{
    std::vector<CellWidget *> grids = {ed->symbols, ed->lines, ed->functions.grid, ed->bodies[0].grid,
                                       ed->bodies[1].grid};
    for (CellWidget *g : ed->declarations) grids.push_back(g);
    for (LibraryGrid &g : ed->vocabulary) grids.push_back(g.grid);
    for (CellWidget *g : grids)
        if (g->editing) CellEndEdit(g, 1);
}

// Filling scrolled the grid to its last row: back to the first.
void toFirstRow(CellWidget *g)
{
    // Column 1 passes over the fixed key column. An empty grid gets row -1, for which extraOf
    // returns null.
    if (CellRowCount(g) > 0) CellSetCursor(g, 0, g->cols.size() > 1 ? 1 : 0);
    else g->row = -1;
}

// Row i belongs to keys[i]: the first column shows only the caption, so readKeyed finds the key
// again by position. A key the form lacks gives a row with empty value and comment.
void fillKeyed(CellWidget *g, const LibraryForm &form, const LibraryKeyText *keys, int count)
{
    CellClearRows(g);
    for (int i = 0; i < count; i++) {
        auto it = form.formats.find(keys[i].key);
        ListEntry e = it == form.formats.end() ? ListEntry{} : it->second;
        const char *cells[3] = {keys[i].text, e.value.c_str(), e.comment.c_str()};
        CellAppendRow(g, cells);
    }
    toFirstRow(g);
}

// key fills the fixed first column with the same word on every row; null means the grid has just
// value and comment. readList's first must match: 1 with a key, 0 without.
void fillList(CellWidget *g, const std::vector<ListEntry> &rows, const char *key)
{
    CellClearRows(g);
    for (const ListEntry &r : rows) {
        std::vector<const char *> cells;
        if (key) cells.push_back(key);
        cells.push_back(r.value.c_str());
        cells.push_back(r.comment.c_str());
        CellAppendRow(g, cells.data());
    }
    toFirstRow(g);
}

// Returns the position plus one, so the first entry gives 1 and 0 can mean a row without an entry.
// The entries are held by unique_ptr, so pointers from extraOf stay valid while the vector grows.
// Entries of deleted rows stay until fill clears the list.
intptr_t newExtra(LibraryEditor *ed, LibraryFunctionExtra extra)
{
    ed->extras.push_back(std::make_unique<LibraryFunctionExtra>(std::move(extra)));
    return static_cast<intptr_t>(ed->extras.size());
}

// Null for a row outside the grid. A row whose data is still 0 gets an empty entry here, and the
// reference writes its number back into the row, so later calls return the same one.
LibraryFunctionExtra *extraOf(LibraryEditor *ed, int row)
{
    CellWidget *g = ed->functions.grid;
    if (row < 0 || row >= CellRowCount(g)) return nullptr;
    intptr_t &data = g->rows[static_cast<size_t>(row)].data;
    if (data == 0) data = newExtra(ed, {});
    return ed->extras[static_cast<size_t>(data - 1)].get();
}

// Replaces what the widgets show with form. lists.at and properties.at throw std::out_of_range for
// a missing key, so form must hold each key asked for here; the callers pass what readLibraryForm
// returns.
void fill(LibraryEditor *ed, const LibraryForm &form)
{
    // libraryEditorForm starts from this copy, so what the widgets do not show survives a save.
    ed->loaded = form;
    TextBoxSetText(ed->name, form.name.c_str());
    TextBoxSetText(ed->comment, form.comment.c_str());
    fillKeyed(ed->symbols, form, kLibrarySymbolKeys, kLibrarySymbolRows);
    fillKeyed(ed->lines, form, kLibrarySymbolKeys + kLibrarySymbolRows, kLibraryLineRows);
    for (int k = 0; k < 3; k++) fillKeyed(ed->declarations[k], form, &kLibraryDeclarationKeys[k], 1);
    for (int f = 0; f < kLibraryFlagCount; f++) ButtonSetChecked(ed->flags[f], form.flag(f) ? 1 : 0);
    for (int i = 0; i < kLibraryVocabularyCount; i++)
        fillList(ed->vocabulary[i].grid, form.lists.at(kLibraryVocabulary[i].key), kLibraryVocabulary[i].key);
    for (int i = 0; i < 2; i++) fillList(ed->bodies[i].grid, form.lists.at(kLibraryBodyLists[i].key), nullptr);
    CellWidget *g = ed->functions.grid;
    CellClearRows(g);
    // The old numbers went with the rows, so the entries can be dropped now and numbering starts
    // at 1 again.
    ed->extras.clear();
    for (const LanguageFunction &fn : form.functions) {
        const char *cells[3] = {fn.category.c_str(), fn.name.c_str(), fn.comment.c_str()};
        int row = CellAppendRow(g, cells);
        g->rows[static_cast<size_t>(row)].data = newExtra(ed, {fn.fence, fn.params});
    }
    toFirstRow(g);
    NotePadSetText(ed->header, form.properties.at(kLibraryProperties[kPropHeader].key).c_str());
    for (int p = kPropProtoForm; p < kLibraryPropertyCount; p++)
        TextBoxSetText(ed->properties[p], form.properties.at(kLibraryProperties[p].key).c_str());
    for (std::string &s : ed->shown) s = "\x01"; // checks shown again
    WidgetManager_Draw(ed->wm);
}

// Entries missing from the form are created. Keys past the grid's last row are skipped and leave
// the form as it was.
void readKeyed(const CellWidget *g, LibraryForm *form, const LibraryKeyText *keys, int count)
{
    for (int i = 0; i < count && i < CellRowCount(g); i++) {
        ListEntry &e = form->formats[keys[i].key];
        e.value = cellText(g, i, 1);
        e.comment = cellText(g, i, 2);
    }
}

std::vector<ListEntry> readList(const CellWidget *g, int first)
{
    std::vector<ListEntry> rows;
    for (int r = 0; r < CellRowCount(g); r++) rows.push_back({cellText(g, r, first), cellText(g, r, first + 1)});
    return rows;
}

// The declaration formats, their flags and the prototype format: what the
// checks read.
void readDeclarations(LibraryEditor *ed, LibraryForm *form)
{
    for (int k = 0; k < 3; k++) readKeyed(ed->declarations[k], form, &kLibraryDeclarationKeys[k], 1);
    // Only the value is replaced; a comment already in the entry stays.
    for (int f = 0; f < kLibraryFlagCount; f++)
        form->formats[kLibraryFlags[f].key].value = ed->flags[f]->checked ? "ON" : "OFF";
    form->properties[kLibraryProperties[kPropProtoForm].key] = TextBoxText(ed->properties[kPropProtoForm]);
}

// Checks a small form made of the declaration fields alone, which keeps the work low, as this runs
// after each poll. A label is changed only when its text differs from what was last shown; fill
// breaks that match to have them set again.
void updateChecks(LibraryEditor *ed)
{
    LibraryForm form;
    readDeclarations(ed, &form);
    for (int k = 0; k < 4; k++) {
        FormatCheck c = libraryFormCheck(form, k);
        if (c.text == ed->shown[k]) continue;
        ed->shown[k] = c.text;
        ed->checks[k]->colour = PalettePixel(c.ok ? PAL_BLACK : PAL_RED);
        LabelSetText(ed->checks[k], c.text.c_str());
    }
}

// ---------------------------------------------------------------- commands

void releaseLibrary(LibraryEditor *ed)
{
    if (ed->library) freeInstance(ed->library);
    ed->library = nullptr;
}

// Serves both the new and the close command. The empty path turns off plain saving until a file is
// chosen or opened.
void newLibrary(LibraryEditor *ed)
{
    releaseLibrary(ed);
    ed->library = newLanguageLibrary();
    ed->path.clear();
    fill(ed, readLibraryForm(ed->library));
}

void openCommand(LibraryEditor *ed)
{
    std::string chosen;
    // The editor may be closed while the dialog waits; ed would then point to freed memory, so
    // gEditor is tested before ed is used.
    if (askLanguageLibraryFile(userDirectory().c_str(), &chosen) != 0 || !gEditor) return;
    if (openLibraryEditorFile(ed, chosen) != 0) showLanguageMissing(chosen.c_str());
}

void saveAsCommand(AppState *app, LibraryEditor *ed)
{
    FileDialogParams p;
    p.mode = FILE_DIALOG_SAVE;
    p.title = "KESTRA  名前を付けて保存";
    p.type_name = "kestra language";
    p.pattern = "*.lng";
    p.name = ".lng";
    // Kept in a local because p.folder points into it until askFile returns.
    std::string folder = userDirectory();
    p.folder = folder.empty() ? nullptr : folder.c_str();
    p.existing_only = 0;
    std::string chosen;
    if (askFile(app, p, &chosen) != 0 || !gEditor) return;
    saveLibraryEditor(app, ed, librarySavePath(chosen));
}

void quitCommand(AppState *app)
{
    // Answer 1 is the second button, the one that ends; any other answer keeps the editor. Nothing
    // is saved on the way.
    int answer = askButtons(app, kLibraryQuitTitle, kLibraryQuitQuestion, 256, 72, {kLibraryQuitCancel, kLibraryQuitEnd});
    if (answer == 1 && gEditor) closeLibraryEditor(app);
}

// The menu below the "ﾌｧｲﾙ" button.
void fileMenu(AppState *app, LibraryEditor *ed)
{
    int none = ed->library ? 0 : 1;
    // The second value turns an item off. choice is the position with separators counted, at 3 and
    // 6, so saving is 4 and quitting 7; moving an item means changing the switch too.
    const MenuItem items[] = {{" 新規作成", 0},
                              {" 開く", 0},
                              {" 閉じる", none},
                              {"-", 0},
                              {" 上書き保存", none || ed->path.empty()},
                              {" 名前を付けて保存", none},
                              {"-", 0},
                              {" ライブラリ編集終了", 0}};
    int x = 0, y = 0;
    screenPointBelow(ed->wm, &ed->fileButton->head, &x, &y);
    int choice = runPopupMenu(app, x, y, 144, items, 8);
    if (gEditor != ed) return;
    switch (choice) {
    case 0:
    case 2: newLibrary(ed); break;
    case 1: openCommand(ed); break;
    case 4: saveLibraryEditor(app, ed, ed->path); break;
    case 5: saveAsCommand(app, ed); break;
    case 7: quitCommand(app); break;
    default: break;
    }
}

void rowCommand(LibraryEditor *ed, LibraryGrid *g, int button)
{
    bool functions = g == &ed->functions;
    // The grid carries out the row command itself; what follows only looks after the fence and
    // parameters, which the cells do not hold.
    int row = CellRowButton(g->grid, button);
    if (!functions) {
        if (button == 3) ed->copiedExtra.reset(); // a paste into the function grid takes no parameters
        return;
    }
    if (button == 3) {
        LibraryFunctionExtra *x = extraOf(ed, g->grid->row);
        // A copy of its own, so later edits to the source row do not reach the paste.
        ed->copiedExtra = x ? std::make_unique<LibraryFunctionExtra>(*x) : nullptr;
    } else if (button == 4 && row >= 0 && ed->copiedExtra) {
        // Each paste gets a new entry. Sharing the number would make two rows edit the same
        // parameters.
        g->grid->rows[static_cast<size_t>(row)].data = newExtra(ed, *ed->copiedExtra);
    }
}

void detailCommand(AppState *app, LibraryEditor *ed)
{
    CellWidget *g = ed->functions.grid;
    // A name still being typed must be in the cell before CellText builds the heading from it.
    if (g->editing) CellEndEdit(g, 1);
    int row = g->row;
    LibraryFunctionExtra *extra = extraOf(ed, row);
    if (!extra) return;
    LanguageFunction fn;
    fn.category = CellText(g, row, 0);
    fn.name = CellText(g, row, 1);
    fn.comment = CellText(g, row, 2);
    fn.fence = extra->fence;
    fn.params = extra->params;
    // fn serves only for the heading; the dialog writes its result through extra, straight into
    // the row's entry.
    runLanguageFunctionDialog(app, fn, extra);
}

} // namespace

// ---------------------------------------------------------------- interface

LibraryEditor *currentLibraryEditor() { return gEditor; }

void openLibraryEditor(AppState *app)
{
    if (!app || !app->interfaceManager) return;
    if (gEditor) {
        ZorRaiseWindow(gEditor->wm->window->window);
        ZorFocusWindow(gEditor->wm->window->window);
        return;
    }
    // The library's classes are those of the name database.
    if (!app->programList) app->programList = createProgramList();
    auto *ed = new LibraryEditor;
    ed->wm = OpenToolkitDialog(app->interfaceManager, &ed->set, kWidth, kHeight, "Kestra Vox Language Library Editor",
                               &ed->slot);
    if (!ed->wm) {
        delete ed;
        return;
    }
    gEditor = ed;
    // fill needs the widgets, so build comes first; the window is shown once it has its contents.
    build(ed);
    newLibrary(ed);
    updateChecks(ed);
    ShowToolkitDialog(ed->wm);
}

void closeLibraryEditor(AppState *app)
{
    LibraryEditor *ed = gEditor;
    if (!ed) return;
    // Cleared first, so a command that waited sees that its editor is gone. The dialog is then
    // closed before ed is deleted, because the buttons hold pointers to flags inside it.
    gEditor = nullptr;
    if (app && app->interfaceManager) CloseToolkitDialog(app->interfaceManager, &ed->set, ed->slot);
    // The panels' records outlive their widgets.
    FreeTabPanel(ed->vocabularyTabs);
    FreeTabPanel(ed->tabs);
    releaseLibrary(ed);
    delete ed;
}

// Typing need not be ended first, since the cells are read through cellText. The result is a
// separate copy: neither loaded nor the library is changed.
LibraryForm libraryEditorForm(LibraryEditor *ed)
{
    LibraryForm form = ed->loaded;
    form.name = TextBoxText(ed->name);
    form.comment = TextBoxText(ed->comment);
    readKeyed(ed->symbols, &form, kLibrarySymbolKeys, kLibrarySymbolRows);
    readKeyed(ed->lines, &form, kLibrarySymbolKeys + kLibrarySymbolRows, kLibraryLineRows);
    readDeclarations(ed, &form);
    for (int i = 0; i < kLibraryVocabularyCount; i++)
        form.lists[kLibraryVocabulary[i].key] = readList(ed->vocabulary[i].grid, 1);
    for (int i = 0; i < 2; i++) form.lists[kLibraryBodyLists[i].key] = readList(ed->bodies[i].grid, 0);
    form.functions.clear();
    CellWidget *g = ed->functions.grid;
    for (int r = 0; r < CellRowCount(g); r++) {
        LanguageFunction fn;
        fn.category = cellText(g, r, 0);
        fn.name = cellText(g, r, 1);
        fn.comment = cellText(g, r, 2);
        if (LibraryFunctionExtra *x = extraOf(ed, r)) {
            fn.fence = x->fence;
            fn.params = x->params;
        }
        form.functions.push_back(std::move(fn));
    }
    // The buffer is the caller's to free; null is stored as an empty string.
    char *header = NotePadGetText(ed->header);
    form.properties[kLibraryProperties[kPropHeader].key] = header ? header : "";
    std::free(header);
    for (int p = kPropProtoForm; p < kLibraryPropertyCount; p++)
        form.properties[kLibraryProperties[p].key] = TextBoxText(ed->properties[p]);
    return form;
}

// Returns -1 without touching anything when there is no library or no path, and -1 after a message
// when the file cannot be written. path and loaded change only after a successful write, so a
// failed save under a new name keeps the old path.
int saveLibraryEditor(AppState *app, LibraryEditor *ed, const std::string &path)
{
    if (!ed->library || path.empty()) return -1;
    commitEdits(ed);
    LibraryForm form = libraryEditorForm(ed);
    writeLibraryForm(ed->library, form);
    if (saveLanguageLibrary(path.c_str(), ed->library) != 0) {
        // Not silent: the user would take the edits for saved.
        waitMessage(app, fillTemplate(kSaveFailed, {path}).c_str());
        return -1;
    }
    ed->path = path;
    ed->loaded = form;
    rebindLanguageLibrary(app, path.c_str());
    return 0;
}

// The old library is released even if loading fails. The editor then has no library and an empty
// path, so fileMenu turns off closing and both ways of saving, until a new or opened library takes
// its place.
int openLibraryEditorFile(LibraryEditor *ed, const std::string &path)
{
    std::string error;
    Instance *lang = loadLanguageLibrary(path.c_str(), &error);
    releaseLibrary(ed);
    ed->library = lang;
    ed->path = lang ? path : std::string();
    if (!lang) ZorPrint("language library [%s]: %s\n", path.c_str(), error.c_str());
    fill(ed, readLibraryForm(lang));
    return lang ? 0 : -1;
}

void libraryEditorAfterPoll(AppState *app)
{
    LibraryEditor *ed = gEditor;
    // Commands wait in dialogs; a call made meanwhile returns here, so no second command starts
    // inside the first.
    if (!ed || ed->running) return;
    ed->running = 1;
    // Each command may close the editor: look again after every one.
    if (ed->wm->close_requested) {
        // Withdrawn before the question, so a user who cancels keeps the window and is not asked
        // again on the next call.
        ed->wm->close_requested = 0;
        quitCommand(app);
    }
    if (gEditor == ed && ed->filePressed) {
        ed->filePressed = 0;
        fileMenu(app, ed);
    }
    std::vector<LibraryGrid *> grids = {&ed->functions, &ed->bodies[0], &ed->bodies[1]};
    for (LibraryGrid &g : ed->vocabulary) grids.push_back(&g);
    for (LibraryGrid *g : grids)
        for (int i = 0; i < 5 && gEditor == ed; i++)
            if (g->pressed[i]) {
                g->pressed[i] = 0;
                rowCommand(ed, g, i);
            }
    if (gEditor == ed && ed->detailPressed) {
        ed->detailPressed = 0;
        detailCommand(app, ed);
    }
    // ed is deleted by now if a command closed the editor, so running may be reset only past this
    // test.
    if (gEditor != ed) return;
    updateChecks(ed);
    ed->running = 0;
}

// The explorer: the start window with the open programs, the routine lists
// of the selected program and the file, window, help, hint and search
// commands. Widget callbacks only note a command; the commands run after
// the poll, where they may open dialogs of their own.
#include "editor/dialogs/ask.h"
#include "editor/dialogs/helpwindow.h"
#include "editor/explorer/explorer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "editor/editor.h"
#include "editor/explorer/explorercommands.h"
#include "editor/explorer/explorerrules.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "widgets/look.h"

namespace {

// Builds the explorer window and keeps its tree, routine lists and buttons in step with the open
// documents. Widget callbacks put command numbers in a queue, which explorerAfterPoll takes over
// and runs through runCommand, looking the state up again after each one. Tree and list rows carry
// plain document and routine pointers, so they must be refilled after a document or routine goes
// and before a row is used. buildWidgets deletes and remakes every widget, so widget pointers must
// not be kept across it or across the fill functions that may call it.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kMinWidth = 424, kMinHeight = 128;
// Where it opens: wide enough for the tree, both list columns' start and six buttons.
constexpr int kOpenWidth = 600, kOpenHeight = 360;
constexpr int kTreeWidth = 168; // at most; narrower in a small window
constexpr int kNameWidth = 144, kCommentWidth = 476;

// The one explorer, null while none is open. Callbacks test it because they get no state through
// their argument.
ExplorerState *gExplorer = nullptr;
// One clipboard for each list kind. They are kept outside the explorer's state, so they outlast it
// and need freeRoutineClipboards.
std::vector<Flow *> gClipboard[2];

enum Command {
    kCmdFile = 1,
    kCmdWindow,
    kCmdHelp,
    kCmdHint,
    kCmdSearch,
    kCmdRun,
    kCmdTreeSelect,
    kCmdEditEnd,
    kCmdEditCancel,
    kCmdOpenMain, // double click or Enter in a list
    kCmdOpenFunc,
    // Button 3 of the second list is 100 + 16 + 3 = 119; runCommand takes off 100 and gets list 19
    // / 16 = 1 and button 19 % 16 = 3. The other commands must stay below 100.
    kCmdButton = 100, // + kind * 16 + button
};

void note(ExplorerState *ex, int command)
{
    // Clicks made while commands run are dropped, not queued, so that a dialog opened by one
    // command does not leave others behind it.
    if (!ex->running) ex->commands.push_back(command);
}

void onButton(void *, int reason, void *arg)
{
    if (reason != BUTTON_CLICKED || !gExplorer) return;
    note(gExplorer, static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

void onTree(void *, int reason, void *)
{
    if (gExplorer && reason == LISTBOX_SELECTED) note(gExplorer, kCmdTreeSelect);
}

void onList(void *widget, int reason, void *arg)
{
    ExplorerState *ex = gExplorer;
    if (!ex) return;
    int kind = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    auto *lb = static_cast<ListBox *>(widget);
    if (reason == LISTBOX_DOUBLE_CLICK) {
        // Forgets the single click and calls off a cell edit that is already due, so a double
        // click opens the routine and does not edit its name.
        ex->clickRow = -1;
        ex->editDueMs = 0;
        note(ex, kind == kMainList ? kCmdOpenMain : kCmdOpenFunc);
        return;
    }
    if (reason != LISTBOX_SELECTED) return;
    // A slow second click on the only selected row edits the cell under it.
    const ZorInput &in = ex->wm->window->input;
    int row = lb->current;
    int count = 0;
    for (int i = 0; i < lb->row_count; i++) count += lb->rows[i].selected;
    // Pointer to column, with the sideways scroll added: for a list at x 184, a click at 300 gives
    // 114 and is in the name; scrolled by 40 it gives 154, in the comment.
    int column = in.content_x - static_cast<int>(lb->head.x) - 2 + lb->left < kNameWidth ? 0 : 1;
    uint64_t now = ZorGetTimeMs();
    int dclick = std::max(100, ZorGetDoubleClickTime());
    // The click must hit the same cell as the one before, later than the double-click time, and
    // with the left button, so that moving by keyboard does not start an edit.
    if (count == 1 && ex->clickKind == kind && ex->clickRow == row && ex->clickColumn == column &&
        now - ex->clickMs > static_cast<uint64_t>(dclick) && in.pressed[ZOR_BUTTON_LEFT] > 0) {
        // The edit waits once more for the double-click time, as this click may be the first of
        // two. With 250 ms, clicks at 1000 and 1400 make it due at 1650.
        ex->editDueMs = now + static_cast<uint64_t>(dclick);
    }
    // This click becomes the first one for the next, whether or not it made an edit due.
    ex->clickKind = kind;
    ex->clickRow = row;
    ex->clickColumn = column;
    ex->clickMs = now;
}

void onEditBox(void *, int reason, void *)
{
    if (!gExplorer || reason != TEXTBOX_EDIT_END) return;
    // Escape leaves the cell as it was.
    bool escape = WidgetEditCode(&gExplorer->wm->window->key_event) == EDIT_ESCAPE;
    // The key is looked at now because the command runs later. An end for another reason than
    // Escape counts as accepted.
    note(gExplorer, escape ? kCmdEditCancel : kCmdEditEnd);
}

ButtonWidget *addButton(WidgetManager *wm, double x, double y, double w, double h, const char *text, int command,
                        int form = BUTTON_PUSH)
{
    ButtonParams p{x, y, w, h, text, form};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &p));
    buttonWidgetOps.set_callback(b, onButton, reinterpret_cast<void *>(static_cast<intptr_t>(command)), 0, 0, 0);
    return b;
}

void clientSizeOf(ExplorerState *ex, int *w, int *h)
{
    // The size is raised to the minimum, so the layout sums below do not start from a smaller
    // window.
    int32_t info[11] = {};
    ZorGetWindowInfo(ex->wm->window->window, info);
    *w = std::max(info[2], kMinWidth);
    *h = std::max(info[3], kMinHeight);
}

void clearWidgets(ExplorerState *ex)
{
    while (ex->wm->count > 0) DeleteWidget(ex->wm, ex->wm->count - 1);
    // The widgets are deleted before the panel because they point at it. The pointers are then
    // cleared, as fillLists and refreshExplorer test them.
    if (ex->tabs) FreeTabPanel(ex->tabs);
    ex->tabs = nullptr;
    ex->tree = nullptr;
    ex->lists[0] = ex->lists[1] = nullptr;
    ex->editBox = nullptr;
}

void buildWidgets(ExplorerState *ex)
{
    WidgetManager *wm = ex->wm;
    // The page shown is read before the widgets go and chosen again at the end.
    int page = ex->tabs ? ex->tabs->current : 0;
    clearWidgets(ex);
    int w = 0, h = 0;
    clientSizeOf(ex, &w, &h);
    // Nothing of the widgets before stays behind the new ones.
    ZorDrawset *canvas = wm->window->canvas;
    ZorClearDrawset(canvas, PalettePixel(PAL_LIGHT_GREY));
    ZorMarkDirty(canvas, 0, 0, canvas->width, canvas->height);
    ex->fileButton = addButton(wm, 4, 4, 64, 22, "ﾌｧｲﾙ", kCmdFile);
    ex->windowButton = addButton(wm, 72, 4, 72, 22, "ｳｨﾝﾄﾞｳ", kCmdWindow);
    ex->helpButton = addButton(wm, 148, 4, 64, 22, "ﾍﾙﾌﾟ", kCmdHelp);
    ex->hintButton = addButton(wm, 220, 6, 64, 18, "ﾋﾝﾄ", kCmdHint, BUTTON_CHECK);
    SetWidgetHelp(ex->hintButton, "ﾋﾝﾄwindow機能のON/OFF");
    ex->searchButton = addButton(wm, 288, 4, 64, 22, "検索", kCmdSearch);
    ex->runButton = addButton(wm, 356, 4, 56, 22, "実行", kCmdRun);
    SetWidgetHelp(ex->runButton, "プログラムをコンパイルして実行します。(編集ウィンドウではF5)");

    // The list buttons' captions whole come first.
    static const char *const labels[kListButtons] = {"開く", "新規", "挿入", "削除", "複", "貼"};
    // The widest caption plus 12 pixels sets the least width of all the list buttons.
    int buttonNeed = 0;
    for (const char *l : labels) buttonNeed = std::max(buttonNeed, LookTextWidth(l) + 12);
    // The tree is as wide as its longest name needs, up to half the window
    // and as far as the buttons leave room.
    int treeWidth = std::min(std::max(std::clamp(w * 2 / 7, 96, kTreeWidth), ex->treeNeed), w / 2);
    // In a window 600 wide, 2/7 is 171, cut to 168; a longest name needing 250 widens the tree to
    // 250, still under half. With buttons of 40 the room left is 600 - 20 - 6 x 44 = 316, so 250
    // stands. The tree keeps 96 even where the buttons then lack room.
    treeWidth = std::max(96, std::min(treeWidth, w - 20 - kListButtons * (buttonNeed + 4)));
    ListBoxParams tp{4, 32, static_cast<double>(treeWidth), static_cast<double>(h - 36), 1, nullptr, nullptr, 0, 1};
    ex->tree = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &tp));
    listBoxOps.set_callback(ex->tree, onTree, nullptr, 0, 0, 0);

    double px = treeWidth + 8, pw = w - px - 4, ph = h - 36;
    // With a window of 600 and a tree of 168, pw is 420 and a sixth of the room less the gap is
    // 64, so the buttons get the upper limit of 56.
    double bw = std::max<double>(buttonNeed, std::min(56.0, (pw - 8) / static_cast<int>(kListButtons) - 4));
    const char *const captions[2] = {ex->captions[0].c_str(), ex->captions[1].c_str()};
    TabPanelParams pp{px, 32, pw, ph, 2, captions};
    ex->tabs = CreateTabPanel(wm, &pp);
    static const int widths[2] = {kNameWidth, kCommentWidth};
    static const char *const titles[2] = {"name", "comment"};
    for (int k = 0; k < 2; k++) {
        ListBoxParams lp{px + 4, 32 + TAB_HEIGHT + 4, pw - 8, ph - TAB_HEIGHT - 40, 2, widths, titles, 1, 0};
        ex->lists[k] = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
        listBoxOps.set_callback(ex->lists[k], onList, reinterpret_cast<void *>(static_cast<intptr_t>(k)), 0, 0, 0);
        TabPanelAdd(ex->tabs, k, ex->lists[k]);
        for (int b = 0; b < kListButtons; b++) {
            ex->buttons[k][b] = addButton(wm, px + 4 + b * (bw + 4), h - 32, bw, 24, labels[b], kCmdButton + k * 16 + b);
            TabPanelAdd(ex->tabs, k, ex->buttons[k][b]);
        }
    }
    // One text box serves all cells. It is placed by beginCellEdit and stays hidden otherwise.
    TextBoxParams ep{0, 0, 64, 18, "", 255};
    ex->editBox = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &ep));
    textBoxOps.set_callback(ex->editBox, onEditBox, nullptr, 0, 0, 0);
    ex->editBox->head.enable = WIDGET_HIDDEN;
    // The old box is gone with its text, so a cell edit under way is forgotten and its late
    // commands find nothing to do.
    ex->editKind = -1;
    WidgetManager_Activate(wm);
    ButtonSetChecked(ex->hintButton, ex->hints);
    TabPanelSelect(ex->tabs, page);
}

std::string bareName(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string treeTip(const ProgramDocument *doc)
{
    char buf[2048];
    // Without a language the library and its comment are shown empty; a text longer than the
    // buffer is cut by snprintf.
    const char *lib = doc->language ? getProperty(doc->database, "LANG") : nullptr;
    const char *comment = doc->language ? instanceComment(doc->language) : nullptr;
    std::snprintf(buf, sizeof buf, "file:[%s]\n言語ライブラリ名  :[%s]\nライブラリコメント:[%s]\n", doc->path.c_str(),
                  lib ? lib : "", comment ? comment : "");
    return buf;
}

std::vector<ProgramDocument *> documents(AppState *app)
{
    // Returned as a copy, so a loop over it is not upset when the program's own list changes.
    return app->programList ? app->programList->documents : std::vector<ProgramDocument *>();
}

std::vector<Flow *> &routinesOf(ProgramDocument *doc, int kind)
{
    return kind == kMainList ? doc->entries : doc->subroutines;
}

void fillTree(ExplorerState *ex);

// Tabs are as wide as their captions: new captions need new tabs.
void setCaptions(ExplorerState *ex, const char *mainCaption, const char *funcCaption)
{
    // Equal captions return here, which spares the rebuild on most refills. Otherwise all widgets
    // are new afterwards, so callers must read the list pointers from ex again.
    if (ex->captions[0] == mainCaption && ex->captions[1] == funcCaption) return;
    ex->captions[0] = mainCaption;
    ex->captions[1] = funcCaption;
    buildWidgets(ex);
    fillTree(ex);
}

void enableLists(ExplorerState *ex, bool on)
{
    for (int k = 0; k < 2; k++) {
        TabPanelSetItemState(ex->tabs, ex->lists[k], on ? WIDGET_ENABLED : WIDGET_DISABLED);
        for (ButtonWidget *b : ex->buttons[k]) TabPanelSetItemState(ex->tabs, b, on ? WIDGET_ENABLED : WIDGET_DISABLED);
    }
}

void fillLists(ExplorerState *ex)
{
    if (!ex->tabs) return;
    // Rows made again are not selected: the next click is a first one.
    ex->clickRow = -1;
    ex->editDueMs = 0;
    ProgramDocument *doc = ex->shown;
    if (ex->clipboardShown) {
        setCaptions(ex, "クリップボード", ".");
        for (ListBox *lb : ex->lists) ListBoxClear(lb);
        std::vector<Flow *> &clip = gClipboard[kMainList];
        // At most five routines are shown, and just those of the main list's clipboard.
        for (size_t i = 0; i < clip.size() && i < 5; i++) {
            const char *comment = instanceComment(clip[i]->node);
            const char *cells[2] = {clip[i]->name.c_str(), comment ? comment : ""};
            ListBoxAddRow(ex->lists[0], cells, 0, 0, LIST_ICON_ROUTINE, reinterpret_cast<intptr_t>(clip[i]));
        }
        // The first page is enabled, chosen and then disabled with the other: the clipboard can be
        // looked at but not worked on.
        TabPanelSetDisabled(ex->tabs, 0, 0);
        TabPanelSelect(ex->tabs, 0);
        TabPanelSetDisabled(ex->tabs, 0, 1);
        TabPanelSetDisabled(ex->tabs, 1, 1);
        enableLists(ex, false);
        WidgetManager_Draw(ex->wm);
        return;
    }
    Instance *lang = doc ? doc->language : nullptr;
    const char *mainTitle = lang ? libraryProperty(lang, "KEY_MAINTITLE") : nullptr;
    const char *funcTitle = lang ? libraryProperty(lang, "KEY_FUNCTITLE") : nullptr;
    // A page is offered when the library asks for it, when no language is known, or when it
    // already has routines, so that existing ones stay within reach under a library that does not
    // use that kind.
    bool useMain = !doc || !lang || flagEntry(lang, "KEY_USEMAIN") || !doc->entries.empty();
    bool useFunc = !doc || !lang || flagEntry(lang, "KEY_USEFUNC") || !doc->subroutines.empty();
    std::string mainCaption = lang ? (mainTitle ? mainTitle : "") : "main";
    std::string funcCaption = lang ? (funcTitle ? funcTitle : "") : "sub & func";
    // A lone dot marks a page that is not in use.
    setCaptions(ex, useMain ? mainCaption.c_str() : ".", useFunc ? funcCaption.c_str() : ".");
    for (ListBox *lb : ex->lists) ListBoxClear(lb);
    enableLists(ex, true);
    if (doc) {
        for (int k = 0; k < 2; k++) {
            for (Flow *f : routinesOf(doc, k)) {
                const char *comment = instanceComment(f->node);
                const char *cells[2] = {f->name.c_str(), comment ? comment : ""};
                // The row keeps the routine's own pointer, which rowFlow casts back.
                ListBoxAddRow(ex->lists[k], cells, 0, 0, LIST_ICON_ROUTINE, reinterpret_cast<intptr_t>(f));
            }
        }
    }
    // Both pages are enabled first, then the page in use is chosen, and the unused one is disabled
    // last, so that the page shown is not the disabled one when the other can be used.
    TabPanelSetDisabled(ex->tabs, 0, 0);
    TabPanelSetDisabled(ex->tabs, 1, 0);
    if (!useMain && useFunc) TabPanelSelect(ex->tabs, 1);
    if (!useFunc && useMain) TabPanelSelect(ex->tabs, 0);
    TabPanelSetDisabled(ex->tabs, 0, !useMain);
    TabPanelSetDisabled(ex->tabs, 1, !useFunc);
    TabPanelSelect(ex->tabs, ex->tabs->current);
    WidgetManager_Draw(ex->wm);
}

void fillTree(ExplorerState *ex)
{
    ListBox *tree = ex->tree;
    if (!tree) return;
    ListBoxClear(tree);
    const char *root[1] = {"編集中ﾌｧｲﾙ"};
    // Row data tells the nodes apart: 0 is the root, -1 the clipboard and anything else a document
    // pointer. treeSelected and the tips rely on these values.
    ListBoxAddRow(tree, root, 0, 1, LIST_ICON_FOLDER, 0);
    int selected = -1;
    for (ProgramDocument *doc : documents(ex->app)) {
        std::string name = bareName(doc->path);
        const char *cells[1] = {name.c_str()};
        int row = ListBoxAddRow(tree, cells, 1, 0, LIST_ICON_FILE, reinterpret_cast<intptr_t>(doc));
        if (doc == ex->shown && !ex->clipboardShown) selected = row;
    }
    const char *clip[1] = {"[ｸﾘｯﾌﾟﾎﾞｰﾄﾞ]"};
    int clipRow = ListBoxAddRow(tree, clip, 1, 0, LIST_ICON_FOLDER, -1);
    if (ex->clipboardShown) selected = clipRow;
    if (selected >= 0) ListBoxSelect(tree, selected, 0);
    // A name the tree cannot show whole widens it.
    int need = ListBoxWidestRow(tree) + 16 + 2;
    if (need != ex->treeNeed) {
        // Stored before the rebuild, so that the inner fillTree finds the same need and the
        // recursion stops.
        ex->treeNeed = need;
        // Small differences are left alone: at a width of 168 a need of 180 fits the slack of 16,
        // while 200 or 150 makes new widgets.
        if (need > tree->head.w + 16 || need < tree->head.w) {
            buildWidgets(ex);
            fillTree(ex);
        }
    }
}

// The program shown stays when it is still open; else the first one.
void keepShown(ExplorerState *ex)
{
    std::vector<ProgramDocument *> docs = documents(ex->app);
    // The old pointer may belong to a closed program, so it is compared with the open ones and not
    // followed.
    if (std::find(docs.begin(), docs.end(), ex->shown) == docs.end()) ex->shown = docs.empty() ? nullptr : docs.front();
}

void treeSelected(ExplorerState *ex)
{
    int row = ListBoxSelected(ex->tree);
    if (row < 0) return;
    intptr_t data = ex->tree->rows[row].data;
    if (data == 0) return;
    // Choosing the clipboard leaves the shown program remembered, so that a refresh still has it.
    ex->clipboardShown = data == -1;
    if (data != -1) ex->shown = reinterpret_cast<ProgramDocument *>(data);
    fillLists(ex);
}

// Tips follow the program node under the pointer.
void updateTreeTip(ExplorerState *ex)
{
    ListBox *tree = ex->tree;
    const ZorInput &in = ex->wm->window->input;
    int row = -1;
    if ((in.flags & ZOR_FLAG_IN_VIEW) && WidgetContains(&tree->head, in.content_x, in.content_y))
        row = ListBoxRowAt(tree, in.content_x, in.content_y);
    std::string tip;
    // Values above 0 are documents; the root and the clipboard have no tip.
    if (row >= 0 && row < tree->row_count && tree->rows[row].data > 0)
        tip = treeTip(reinterpret_cast<ProgramDocument *>(tree->rows[row].data));
    const char *now = tree->head.help;
    // The texts are compared first, so the help is set on a change and not on every pass.
    if ((now ? std::string(now) : std::string()) != tip) SetWidgetHelp(tree, tip.empty() ? nullptr : tip.c_str());
}

std::vector<int> selectedRows(ListBox *lb)
{
    std::vector<int> rows;
    for (int i = 0; i < lb->row_count; i++)
        if (lb->rows[i].selected) rows.push_back(i);
    return rows;
}

// Null for a row outside the list, which covers both no selection and a row number kept from
// before a refill.
Flow *rowFlow(ListBox *lb, int row)
{
    return row >= 0 && row < lb->row_count ? reinterpret_cast<Flow *>(lb->rows[row].data) : nullptr;
}

// ---------------------------------------------------------------- cell editing

void beginCellEdit(ExplorerState *ex, int kind, int row, int column)
{
    ListBox *lb = ex->lists[kind];
    Flow *flow = rowFlow(lb, row);
    if (!flow || ex->clipboardShown) return;
    // The count is of all visible rows, however many fit the buffer.
    std::vector<int> visible(static_cast<size_t>(std::max(1, lb->row_count)));
    int n = std::min(ListBoxVisibleRows(lb, visible.data(), static_cast<int>(visible.size())),
                     static_cast<int>(visible.size()));
    int slot = static_cast<int>(std::find(visible.begin(), visible.begin() + n, row) - visible.begin()) - lb->top;
    if (slot < 0) return;
    // One row height more than the line number, as the title row comes first.
    int y = static_cast<int>(lb->head.y) + 2 + LISTBOX_ROW_HEIGHT * (slot + 1);
    // A row cut by the lower edge is not edited, since the box would reach beyond the list.
    if (y + LISTBOX_ROW_HEIGHT > lb->head.y + lb->head.h) return;
    int x = static_cast<int>(lb->head.x) + 2 - lb->left + (column == 0 ? 0 : kNameWidth);
    // The comment column may be wider than the list, so the box is kept to the room beside the
    // name.
    int w = column == 0 ? kNameWidth : std::min(kCommentWidth, static_cast<int>(lb->head.w) - kNameWidth - 4);
    TextBox *box = ex->editBox;
    box->head.x = x;
    box->head.y = y;
    box->head.w = std::max(32, w);
    box->head.h = LISTBOX_ROW_HEIGHT;
    const char *comment = instanceComment(flow->node);
    ex->editOld = column == 0 ? flow->name : std::string(comment ? comment : "");
    TextBoxSetText(box, ex->editOld.c_str());
    ex->editKind = kind;
    ex->editRow = row;
    ex->editColumn = column;
    SetWidgetEnable(box, WIDGET_ENABLED);
    TextBoxBeginEdit(box);
    WidgetTakeGrab(ex->wm, box);
}

void hideEditBox(ExplorerState *ex)
{
    // Closes the box without storing anything, which is all a cancel needs; -1 makes a second end
    // command do nothing.
    ex->editKind = -1;
    ex->editBox->head.enable = WIDGET_HIDDEN;
    WidgetManager_Draw(ex->wm);
}

void finishCellEdit(ExplorerState *ex)
{
    if (ex->editKind < 0) return;
    int kind = ex->editKind;
    // Routine, text and column are fetched before the box is hidden, because hiding resets the
    // edit state.
    Flow *flow = rowFlow(ex->lists[kind], ex->editRow);
    std::string text = TextBoxText(ex->editBox);
    int column = ex->editColumn;
    hideEditBox(ex);
    if (!flow || !ex->shown) return;
    if (column == 1) {
        setInstanceComment(flow->node, text.c_str());
        flow->modified = flow->autoModified = 1;
        fillLists(ex);
        return;
    }
    // Null means renamed; otherwise it is the message to show. The list is filled again either
    // way, so a refused name gives way to the old one.
    const char *refusal = renameRoutine(ex->shown, kind, flow, text.c_str());
    if (refusal) waitMessage(ex->app, refusal);
    else redrawEditWindows(ex->app); // the calls of a renamed function show the new name
    fillLists(ex);
}

// ---------------------------------------------------------------- list buttons

void openSelected(ExplorerState *ex, int kind)
{
    if (ex->clipboardShown) return;
    // The row numbers are a list of their own, so opening windows cannot disturb the loop.
    for (int row : selectedRows(ex->lists[kind]))
        if (Flow *f = rowFlow(ex->lists[kind], row)) openEditWindow(ex->app, f);
}

void newRoutineCommand(ExplorerState *ex, int kind, bool insert)
{
    ProgramDocument *doc = ex->shown;
    if (!doc || ex->clipboardShown) return;
    // Insert takes the place of the selected row; new passes -1 for no particular place.
    int at = insert ? ListBoxSelected(ex->lists[kind]) : -1;
    Flow *made = nullptr;
    // The lambda is the dialog's check: a text it returns is a refusal, null accepts the name. The
    // routine is made inside it, so a failure to create is reported the same way, and made stays
    // null after a cancel.
    askRoutineName(ex->app, kind, [&](const std::string &name) -> const char * {
        if (!routineNameUsable(name.c_str())) return routineNameMessage(kNameBadChars);
        made = createRoutine(doc, kind, name.c_str(), at);
        if (!made) return kind == kMainList ? "メインルーチンを作成できません。" : "ファンクションを作成できません。";
        return nullptr;
    });
    if (!made) return;
    fillLists(ex);
    openEditWindow(ex->app, made);
}

void deleteCommand(ExplorerState *ex, int kind)
{
    ProgramDocument *doc = ex->shown;
    if (!doc || ex->clipboardShown) return;
    // The routines are gathered before the first is deleted, because the rows go on holding their
    // pointers until fillLists.
    std::vector<Flow *> flows;
    for (int row : selectedRows(ex->lists[kind]))
        if (Flow *f = rowFlow(ex->lists[kind], row)) flows.push_back(f);
    if (flows.empty()) return;
    bool ctrl = ex->wm->window->input.modifiers & ZOR_MOD_CTRL;
    // Ctrl skips the question for a single routine; several are always asked about.
    if (!(ctrl && flows.size() == 1)) {
        std::string text = deleteQuestion(flows);
        // 1 is the second button, the one that deletes. Other answers leave everything as it was.
        if (askButtons(ex->app, "Delete", text.c_str(), 512, 128, {"ｷｬﾝｾﾙ", "削除"}) != 1) return;
    }
    for (Flow *f : flows) deleteRoutine(ex->app, doc, kind, f);
    fillLists(ex);
}

void copyCommand(ExplorerState *ex, int kind)
{
    if (!ex->shown || ex->clipboardShown) return;
    std::vector<Flow *> flows;
    for (int row : selectedRows(ex->lists[kind]))
        if (Flow *f = rowFlow(ex->lists[kind], row)) flows.push_back(f);
    // Copying with nothing selected leaves the clipboard as it was.
    if (flows.empty()) return;
    copyRoutines(gClipboard[kind], flows);
}

void pasteCommand(ExplorerState *ex, int kind)
{
    ProgramDocument *doc = ex->shown;
    if (!doc || ex->clipboardShown) return;
    int after = ListBoxSelected(ex->lists[kind]);
    // Goes in behind the selected row, so row 2 gives place 3; with no selection it goes to the
    // front.
    int at = after < 0 ? 0 : after + 1;
    pasteRoutines(doc, kind, gClipboard[kind], at);
    fillLists(ex);
}

void listButton(ExplorerState *ex, int kind, int button)
{
    switch (button) {
    case kListOpen: openSelected(ex, kind); break;
    case kListNew: newRoutineCommand(ex, kind, false); break;
    case kListInsert: newRoutineCommand(ex, kind, true); break;
    case kListDelete: deleteCommand(ex, kind); break;
    case kListCopy: copyCommand(ex, kind); break;
    case kListPaste: pasteCommand(ex, kind); break;
    default: break;
    }
}

// ---------------------------------------------------------------- menus

void screenPointBelow(ExplorerState *ex, const ButtonWidget *b, int *x, int *y)
{
    screenPointBelow(ex->wm, &b->head, x, y);
}

void fileMenu(ExplorerState *ex)
{
    // Greys the entries that need an open program.
    bool none = documents(ex->app).empty();
    const MenuItem items[] = {{" 新規作成", 0},  {" 開く", 0},           {" 閉じる", none}, {"-", 0},
                              {" 上書き保存", none}, {" 名前を付けて保存", none}, {"-", 0},   {" 環境設定", 0},
                              {" 言語ライブラリ", 0}, {" 実行設定", 0}, {" 終了", 0}};
    int x = 0, y = 0;
    screenPointBelow(ex, ex->fileButton, &x, &y);
    int choice = runPopupMenu(ex->app, x, y, 144, items, 11);
    // Taken out beforehand, as a command such as exit may end the explorer and ex with it.
    AppState *app = ex->app;
    // The choice is the index in items with the separator lines counted, so 3 and 6 have no case.
    // A new entry shifts the numbers after it, and the count passed above must follow.
    switch (choice) {
    case 0: newProgramCommand(app); break;
    case 1: openProgramCommand(app); break;
    case 2: closeProgramCommand(app); break;
    case 4: saveProgramCommand(app); break;
    case 5: saveProgramAsCommand(app); break;
    case 7: openEnvironmentDialog(app); break;
    case 8: openLibraryEditor(app); break;
    case 9: editBuildSettings(app); break;
    case 10: exitCommand(app); break;
    default: break;
    }
}

void windowMenu(ExplorerState *ex)
{
    if (documents(ex->app).empty()) return;
    const MenuItem items[] = {{" 並べて表示", 0}, {" 全て閉じる", 0}, {" 全て開く", 0}};
    int x = 0, y = 0;
    screenPointBelow(ex, ex->windowButton, &x, &y);
    switch (runPopupMenu(ex->app, x, y, 144, items, 3)) {
    case 0: tileEditWindows(ex->app); break;
    case 1: closeAllEditWindows(ex->app); break;
    case 2: openAllEditWindows(ex->app); break;
    default: break;
    }
}

void hintCommand(ExplorerState *ex)
{
    // The check button has already changed, so its state is taken over and not turned round.
    ex->hints = ex->hintButton->checked ? 1 : 0;
    if (ex->hints) InterFaceManager_EnableTips(ex->app->interfaceManager);
    else InterFaceManager_DisableTips(ex->app->interfaceManager);
    InterFaceManager_DrawAll(ex->app->interfaceManager);
}

// Right click on a program node: its one-item menu.
void treeRightClick(ExplorerState *ex)
{
    const ZorInput &in = ex->wm->window->input;
    if (in.pressed[ZOR_BUTTON_RIGHT] <= 0 || !WidgetContains(&ex->tree->head, in.content_x, in.content_y)) return;
    int row = ListBoxRowAt(ex->tree, in.content_x, in.content_y);
    // The root and the clipboard carry 0 and -1 and get no menu.
    if (row < 0 || ex->tree->rows[row].data <= 0) return;
    auto *doc = reinterpret_cast<ProgramDocument *>(ex->tree->rows[row].data);
    const MenuItem items[] = {{"言語選択", 0}};
    if (runPopupMenu(ex->app, in.pointer_screen_x, in.pointer_screen_y, 96, items, 1) == 0) {
        chooseLanguage(ex->app, doc);
        // The language decides captions and pages, so tree and lists are made again.
        refreshExplorer(ex->app);
    }
}

// "実行": the program shown in the lists, else the only one, else the one chosen.
void runCommand(ExplorerState *ex)
{
    ProgramDocument *doc = ex->shown;
    if (!doc) doc = chooseProgramOf(ex->app);
    if (doc) buildAndRun(ex->app, doc);
}

void runCommand(ExplorerState *ex, int command)
{
    // Codes from 100 up pack list and button together and are taken apart here.
    if (command >= kCmdButton) {
        int k = command - kCmdButton;
        listButton(ex, k / 16, k % 16);
        return;
    }
    switch (command) {
    case kCmdFile: fileMenu(ex); break;
    case kCmdWindow: windowMenu(ex); break;
    case kCmdHelp: showHelpPage(ex->app, 1); break;
    case kCmdHint: hintCommand(ex); break;
    case kCmdSearch: openSearchPanel(ex->app); break;
    case kCmdRun: runCommand(ex); break;
    case kCmdTreeSelect: treeSelected(ex); break;
    case kCmdEditEnd: finishCellEdit(ex); break;
    case kCmdEditCancel:
        if (ex->editKind >= 0) hideEditBox(ex);
        break;
    case kCmdOpenMain: openSelected(ex, kMainList); break;
    case kCmdOpenFunc: openSelected(ex, kFuncList); break;
    default: break;
    }
}

} // namespace

// Null for an application other than the one the explorer was opened for, so callers must test it.
ExplorerState *explorerState(AppState *app) { return gExplorer && gExplorer->app == app ? gExplorer : nullptr; }

bool isExplorerWindow(AppState *app, const FlowWindow *win)
{
    ExplorerState *ex = explorerState(app);
    return ex && win && ex->window == win;
}

std::vector<Flow *> &routineClipboard(int kind) { return gClipboard[kind == kFuncList ? 1 : 0]; }

void freeRoutineClipboards()
{
    for (auto &clip : gClipboard) {
        // The copies are freed before the vector forgets them; a second call finds nothing left.
        freeRoutineCopies(clip);
        clip.clear();
    }
}

std::vector<FlowWindow *> editWindows(AppState *app)
{
    std::vector<FlowWindow *> out;
    for (FlowWindow *w : app->windowList)
        if (w && w->state >= 0 && !isExplorerWindow(app, w)) out.push_back(w);
    return out;
}

void setWaitMark(AppState *app, void *what, int kind, void **prev, int *prevKind)
{
    ExplorerState *ex = explorerState(app);
    // Without an explorer prev and prevKind are left untouched, so the caller must give them
    // values first.
    if (!ex) return;
    *prev = ex->openMenu;
    *prevKind = ex->openKind;
    // The mark before was handed back just above, so a nested menu or dialog can restore it with a
    // second call.
    ex->openMenu = what;
    ex->openKind = kind;
}

void openExplorer(AppState *app)
{
    if (explorerState(app) || !app->interfaceManager) return;
    auto *ex = new ExplorerState;
    ex->app = app;
    ex->set = CreateDialogSet();
    // Centred on the screen unless another window leads.
    int x = -2, y = -2;
    if (app->currentWindow && app->currentWindow->os) {
        ZorWindow *cur = app->currentWindow->os;
        int32_t info[11] = {};
        ZorGetWindowInfo(cur, info);
        x = cur->geometry.outer_x;
        y = cur->geometry.outer_y;
    }
    // The content is the screen: the window may be made as large as it.
    int sw = std::max(kWidth, ZorScreenWidth()), sh = std::max(kHeight, ZorScreenHeight());
    // A saved width of 500 is raised to 600, a larger one is kept up to the screen's, and 0 means
    // none was saved.
    int w = envSettings.winW > 0 ? std::clamp(std::max(envSettings.winW, kOpenWidth), kMinWidth, sw) : kOpenWidth;
    int h = envSettings.winH > 0 ? std::clamp(std::max(envSettings.winH, kOpenHeight), kMinHeight, sh) : kOpenHeight;
    if (x == -2) {
        // On a screen 1920 wide a window of 600 starts at 660.
        x = std::max(0, (sw - w) / 2);
        y = std::max(0, (sh - h) / 2);
    }
    ex->slot = OpenDialogWindow(app->interfaceManager, ex->set, ZOR_KIND_SIZABLE, x, y, sw, sh, 0, 0);
    if (ex->slot < 0) {
        // Without a window nothing could ever end the loop.
        ZorPrint("kestravox: the explorer cannot be opened\n");
        FreeDialogSet(app->interfaceManager, ex->set);
        delete ex;
        app->quitRequest = 100;
        return;
    }
    ex->wm = DialogSetSlot(ex->set, ex->slot)->manager;
    ZorWindow *os = ex->wm->window->window;
    ZorSetWindowTitle(os, "Kestra Vox Explorer");
    // The window was opened at the full content size, so it is moved and cut down to w x h before
    // it is shown.
    ZorMoveWindow(os, std::max(0, x), std::max(0, y));
    ZorResizeWindow(os, w, h);
    // Narrower, the list buttons' captions would be cut.
    ZorSetMinimumSize(os, kMinWidth, kMinHeight);
    // Must be set before refreshExplorer below, which finds the state through it.
    gExplorer = ex;
    ex->hints = app->interfaceManager->tips_enabled ? 1 : 0;
    buildWidgets(ex);
    // The entry in the window list lets the explorer be relaid and closed like an edit window;
    // editWindows leaves it out.
    auto *win = new FlowWindow;
    win->state = 0;
    win->os = os;
    win->needsRelayout = 1;
    addWindow(app, win);
    ex->window = win;
    app->explorer = win;
    refreshExplorer(app);
    // Shown last, when tree and lists are already filled.
    ZorShowWindow(os);
}

void refreshExplorer(AppState *app)
{
    ExplorerState *ex = explorerState(app);
    if (!ex || !ex->tree) return;
    // Comes first because both fills use ex->shown, which may point at a program that has just
    // been closed.
    keepShown(ex);
    fillTree(ex);
    fillLists(ex);
    if (ex->windowButton)
        SetWidgetEnable(ex->windowButton, documents(app).empty() ? WIDGET_DISABLED : WIDGET_ENABLED);
}

void explorerRelayout(AppState *app, FlowWindow *)
{
    ExplorerState *ex = explorerState(app);
    if (!ex) return;
    int w = 0, h = 0;
    clientSizeOf(ex, &w, &h);
    // Remembered in the settings, within the range the file keeps.
    envSettings.winW = std::clamp(w, 256, kEnvMaxWindowSize);
    envSettings.winH = std::clamp(h, 128, kEnvMaxWindowSize);
    buildWidgets(ex);
    // The widgets made above are empty, so they are filled at once.
    refreshExplorer(app);
}

void destroyExplorer(AppState *app)
{
    ExplorerState *ex = explorerState(app);
    if (!ex) return;
    // Read now, as ex is deleted before the window entry is released.
    FlowWindow *win = ex->window;
    // The widgets point at the tab panel: they go first.
    CloseDialogWindow(app->interfaceManager, ex->set, ex->slot);
    if (ex->tabs) FreeTabPanel(ex->tabs);
    FreeDialogSet(app->interfaceManager, ex->set);
    // Cleared before the state is deleted, so that later lookups find no explorer.
    gExplorer = nullptr;
    delete ex;
    if (win) {
        // The OS window went with the dialog above, so the entry must not lead to it any more.
        win->os = nullptr;
        releaseWindow(app, win);
    }
}

void explorerAfterPoll(AppState *app)
{
    ExplorerState *ex = explorerState(app);
    // A command's dialog may poll and come back here; running keeps that inner call from starting
    // commands.
    if (!ex || ex->running) return;
    ex->running = 1;
    // The close box of the explorer: with edit windows open it just goes
    // (the loop brings it back when they are closed); alone it is the exit.
    if (ex->window->closeRequest && editWindows(app).empty()) {
        ex->window->closeRequest = 0;
        exitCommand(app);
    }
    updateTreeTip(ex);
    treeRightClick(ex);
    if (ex->editDueMs && ZorGetTimeMs() >= ex->editDueMs) {
        ex->editDueMs = 0;
        // The row may have lost its selection while the edit waited; then the edit is dropped.
        if (ex->clickKind >= 0 && ListBoxIsSelected(ex->lists[ex->clickKind], ex->clickRow))
            beginCellEdit(ex, ex->clickKind, ex->clickRow, ex->clickColumn);
    }
    std::vector<int> commands;
    // The queue is emptied before the loop, so the commands are walked in a list that outlives ex.
    commands.swap(ex->commands);
    for (int c : commands) {
        runCommand(ex, c);
        // A command may have closed the explorer (exit, closing windows).
        ex = explorerState(app);
        // The state with its running mark is gone, so there is nothing to reset.
        if (!ex) return;
    }
    ex->running = 0;
}

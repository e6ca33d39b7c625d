// The picker panel beside a statement editor: the names of the routine and
// the program, the library's functions and words, the literal history, the
// operator palettes and the buttons that make new names or type a TAB or
// a line break. A pick goes into the editor's current box.
#include "editor/dialogs/statementeditor.h"

#include <cstring>
#include <algorithm>
#include <memory>

#include "statement/names/names.h"
#include "widgets/look.h"
#include "widgets/tabpanel.h"

// Builds a tabbed panel of name lists and word buttons and turns a press on one of them into text
// in the statement editor's current box. CreatePickerPanel lays out the widgets and gives each
// list and button a small record as its callback argument. The callbacks reach the editor's frame
// through that record and its panel, open a box if none is open, pass the pick on and put the
// focus back. List rows hold addresses of items in the name trees, so trees and lists are renewed
// together. Once the panel's editor pointer is null the callbacks do nothing.
enum { kPickName = 1, kPickWord = 6, kPickHistory = 7, kPickBrackets = 8 };

// The callback argument of one list box. The box keeps its address, so it sits behind a unique_ptr
// and does not move when the vector holding it grows.
struct PickerList {
    PickerPanel *panel = nullptr;
    ListBox *list = nullptr;
    // treeOf and listPicked compare this by address, so it must be the caption constant itself and
    // not a copy with the same characters.
    const char *caption = nullptr;
    int kind = kPickName;
    int pressedRow = -1; // the row of the last press
};

struct PaletteKey {
    PickerPanel *panel = nullptr;
    ButtonWidget *button = nullptr;
    // A copy of the word, so a press does not depend on the tree item the button was made from.
    std::string text;
    int kind = kPickWord;
};

struct PanelButton {
    PickerPanel *panel = nullptr;
    int which = 0;
};

struct PickerPanel {
    WidgetManager *wm = nullptr;
    StatementEditor *ed = nullptr;
    TabPanel *tabs[3] = {}; // outer, names, other
    std::vector<std::unique_ptr<PickerList>> lists;
    std::vector<std::unique_ptr<PaletteKey>> keys;
    ButtonWidget *buttons[5] = {}; // new local, new global, new function, Tab, 改行
    // The buttons' callbacks are given the addresses of these elements, so the panel has to stay
    // where it was allocated.
    PanelButton buttonArgs[5];
    // Raised while a pick refills the literal list; listPicked ignores selection reports during
    // that time.
    bool refilling = false;
    TabPanel *page = nullptr; // the outer panel whose page holds this one, if any
};

void RefreshPickerButtons(PickerPanel *panel);
// For an editor that goes away before its panel: afterwards presses are ignored and
// FreePickerPanel no longer writes to the editor.
void ForgetPickerEditor(PickerPanel *panel) { panel->ed = nullptr; }

namespace {

// The order is shared with PickerPanel::buttons and with the cases in buttonPressed. The first
// three also index kNewButtons for their hints.
const char *const kButtonCaptions[5] = {"新規Local変数", "新規Global変数", "新規関数", "Tab", "改行"};

// Maps a list to its tree by the address of its caption. The library trees need a language;
// without one the result is null and the list stays empty. The caller must have checked that the
// panel has an editor.
PickerTree *treeOf(PickerPanel *p, const PickerList &l)
{
    NamesEditor &n = p->ed->frame.names;
    const char *c = l.caption;
    if (c == kPageLocal) return &n.local;
    if (c == kPageGlobal) return &n.global;
    if (c == kPageUserFunc) return &n.userFuncs;
    if (c == kPageLiteral) return &n.literal;
    if (!n.language) return nullptr;
    if (c == kPageLibFunc) return &n.language->libFuncs;
    if (c == kPageClassType) return &n.language->classTypes;
    if (c == kTabOther) return &n.language->user;
    return nullptr;
}

// Adds the rows depth first, so a folder's children follow it directly, one level deeper. A row
// keeps the address of its item and not a copy, so rows must not be used after their tree has been
// rebuilt.
void addItems(ListBox *lb, const std::vector<std::unique_ptr<PickerItem>> &items, int depth)
{
    for (const auto &it : items) {
        const char *cells[1] = {it->text.c_str()};
        bool folder = it->icon == kIconFolder;
        int icon = folder ? LIST_ICON_FOLDER : it->icon == kIconArray ? LIST_ICON_ARRAY : LIST_ICON_NONE;
        int row = ListBoxAddRow(lb, cells, depth, folder ? 1 : 0, icon, reinterpret_cast<intptr_t>(it.get()));
        if (!it->comment.empty()) ListBoxSetComment(lb, row, it->comment.c_str());
        addItems(lb, it->children, depth + 1);
    }
}

// The list is emptied even when there is no editor or no tree, which leaves no row pointing at an
// old item.
void fillList(PickerPanel *p, PickerList *l)
{
    ListBoxClear(l->list);
    if (!p->ed) return;
    if (PickerTree *t = treeOf(p, *l)) addItems(l->list, t->items, 0);
}

void refillAll(PickerPanel *p)
{
    for (auto &l : p->lists) fillList(p, l.get());
}

// The routine's trees again (after a new name) and every list.
void rebuild(PickerPanel *p)
{
    if (!p->ed) return;
    NamesEditor &n = p->ed->frame.names;
    // The lists are refilled straight after the trees, because their rows still hold the addresses
    // of the former items.
    buildRoutinePickers(&n, n.routine, n.module, p->ed->frame.input.c_str());
    refillAll(p);
}

void listPicked(void *widget, int reason, void *arg)
{
    auto *l = static_cast<PickerList *>(arg);
    PickerPanel *p = l->panel;
    if (reason != LISTBOX_SELECTED || !p->ed || p->refilling) return;
    auto *lb = static_cast<ListBox *>(widget);
    // A press picks: the second press of a double click on the same row
    // picked already with its first, and keys only move through the list.
    const ZorInput &in = lb->head.manager->window->input;
    // No press of the left button in this round of input means that the selection moved by key,
    // which must not pick.
    if (in.pressed[ZOR_BUTTON_LEFT] == 0) return;
    // With row 3 pressed twice, the first press picks and stores 3; the second arrives as a double
    // click on row 3 and is dropped. A double click that lands on row 4 instead still picks.
    bool second = in.button[ZOR_BUTTON_LEFT].click_state == ZOR_CLICK_DOUBLE && lb->current == l->pressedRow;
    l->pressedRow = lb->current;
    if (second) return;
    if (lb->current < 0 || lb->current >= lb->row_count) return;
    auto *item = reinterpret_cast<const PickerItem *>(lb->rows[lb->current].data);
    if (!item || item->icon == kIconFolder) return;
    ExperFrame &f = p->ed->frame;
    if (!f.inputOpen) focusBox(&f, f.currentLine, -2);
    // A name carries its item's sel along with the text. The other kinds pass their own number to
    // pickItem and no selection, so those enum values have to agree with what pickItem accepts.
    if (l->kind == kPickName) pickItem(&f, kPendingPicked, item->text.c_str(), item->sel);
    else pickItem(&f, l->kind, item->text.c_str(), nullptr);
    p->ed->focused = 1;
    StatementEditorFocus(p->ed, f.currentLine, f.currentBox);
    // A picked literal moved to the front of the history.
    if (l->kind == kPickHistory) {
        // The literal list is rebuilt from inside its own callback; the flag keeps a selection
        // reported by the refill from counting as another pick.
        p->refilling = true;
        for (auto &other : p->lists)
            if (other->caption == kPageLiteral) fillList(p, other.get());
        p->refilling = false;
    }
}

// Palette buttons type a word, except for the bracket list, whose text goes through pickBrackets.
void keyPressed(void *, int reason, void *arg)
{
    auto *k = static_cast<PaletteKey *>(arg);
    PickerPanel *p = k->panel;
    if (reason != BUTTON_CLICKED || !p->ed) return;
    ExperFrame &f = p->ed->frame;
    if (!f.inputOpen) focusBox(&f, f.currentLine, -2);
    if (k->kind == kPickBrackets) pickBrackets(&f, k->text.c_str());
    else pickItem(&f, kPendingWord, k->text.c_str(), nullptr);
    StatementEditorFocus(p->ed, f.currentLine, f.currentBox);
}

void buttonPressed(void *, int reason, void *arg)
{
    auto *pb = static_cast<PanelButton *>(arg);
    PickerPanel *p = pb->panel;
    if (reason != BUTTON_CLICKED || !p->ed) return;
    ExperFrame &f = p->ed->frame;
    int which = pb->which;
    if (!f.inputOpen) focusBox(&f, f.currentLine, -2);
    switch (which) {
    case 0: pressNewLocal(&f); break;
    case 1: pressNewGlobal(&f); break;
    case 2: pressNewFunction(&f); break;
    case 3: pressTab(&f); break;
    default: pressReturn(&f); break;
    }
    // The first three buttons may have added a name, so the trees and lists are renewed. TAB and
    // line break add none.
    if (which <= 2) rebuild(p);
    StatementEditorFocus(p->ed, f.currentLine, f.currentBox);
}

// Creates a list box on a page of the inner panel, or on the outer page when there is no inner
// one. The record is registered as callback argument before it moves into the vector, which leaves
// its address unchanged.
ListBox *addList(PickerPanel *p, int outerPage, TabPanel *inner, int innerPage, const char *caption, int kind, double x,
                 double y, double w, double h)
{
    ListBoxParams lp{x, y, w, h};
    lp.tree = 1;
    auto *lb = static_cast<ListBox *>(AddWidget(p->wm, WIDGET_LISTBOX, &lp));
    auto l = std::make_unique<PickerList>();
    l->panel = p;
    l->list = lb;
    l->caption = caption;
    l->kind = kind;
    listBoxOps.set_callback(lb, listPicked, l.get(), 0, 0, 0);
    if (inner) TabPanelAdd(inner, innerPage, lb);
    else TabPanelAdd(p->tabs[0], outerPage, lb);
    // The list box's own sub-widgets have to join the same page, or they would not be shown and
    // hidden with it.
    for (int s = 0; s < lb->sub_count; s++) {
        if (inner) TabPanelAdd(inner, innerPage, lb->sub[s]);
        else TabPanelAdd(p->tabs[0], outerPage, lb->sub[s]);
    }
    p->lists.push_back(std::move(l));
    return lb;
}

// A palette page: one button per word, in rows.
void addPalette(PickerPanel *p, int page, const std::vector<std::pair<const PickerTree *, int>> &trees, double x,
                double y, double w)
{
    double bx = x, by = y;
    for (const auto &[tree, kind] : trees) {
        if (!tree) continue;
        for (const auto &it : tree->items) {
            // A button is its text plus 16, at least 40 wide. In a width of 432, buttons of 40
            // advance by 42: the tenth ends at 418, the eleventh would end at 460 and so starts a
            // new row.
            double bw = std::max(40, LookTextWidth(it->text.c_str()) + 16);
            if (bx + bw > x + w) {
                bx = x;
                by += 26;
            }
            ButtonParams bp{bx, by, bw, 24, it->text.c_str()};
            auto *b = static_cast<ButtonWidget *>(AddWidget(p->wm, WIDGET_BUTTON, &bp));
            if (!it->comment.empty()) SetWidgetHelp(b, it->comment.c_str());
            auto k = std::make_unique<PaletteKey>();
            k->panel = p;
            k->button = b;
            k->text = it->text;
            k->kind = kind;
            buttonWidgetOps.set_callback(b, keyPressed, k.get(), 0, 0, 0);
            TabPanelAdd(p->tabs[0], page, b);
            p->keys.push_back(std::move(k));
            bx += bw + 2;
        }
        // Each list starts a row of its own.
        bx = x;
        by += 30;
    }
}

} // namespace

PickerPanel *CreatePickerPanel(WidgetManager *wm, StatementEditor *ed, double x, double y, double w, double h)
{
    auto *p = new PickerPanel;
    p->wm = wm;
    p->ed = ed;
    // Height kept free under the tabs for two button rows. With y 8 and h 280 the tabs end at 236,
    // the rows start at 238 and 264, and the second ends at 288, the panel's lower edge.
    const double buttonsH = 52;
    const char *outer[] = {kTabNames, kTabOther, kPaletteOperators, kPaletteLogic};
    const char *outerTips[] = {kTabNamesHint, nullptr, nullptr, nullptr};
    TabPanelParams op{x, y, w, h - buttonsH, 4, outer, outerTips};
    p->tabs[0] = CreateTabPanel(wm, &op);
    double ix = x + 4, iy = y + TAB_HEIGHT + 4, iw = w - 8, ih = h - buttonsH - TAB_HEIGHT - 8;
    const char *names[] = {kPageLocal, kPageGlobal, kPageUserFunc, kPageLibFunc};
    TabPanelParams np{ix, iy, iw, ih, 4, names};
    p->tabs[1] = CreateTabPanel(wm, &np);
    TabPanelAddPanel(p->tabs[0], 0, p->tabs[1]);
    const char *others[] = {kPageClassType, kPageLiteral, kTabOther};
    TabPanelParams xp{ix, iy, iw, ih, 3, others};
    p->tabs[2] = CreateTabPanel(wm, &xp);
    TabPanelAddPanel(p->tabs[0], 1, p->tabs[2]);
    double lx = ix + 4, ly = iy + TAB_HEIGHT + 4, lw = iw - 8, lh = ih - TAB_HEIGHT - 8;
    addList(p, 0, p->tabs[1], 0, kPageLocal, kPickName, lx, ly, lw, lh);
    addList(p, 0, p->tabs[1], 1, kPageGlobal, kPickName, lx, ly, lw, lh);
    addList(p, 0, p->tabs[1], 2, kPageUserFunc, kPickName, lx, ly, lw, lh);
    addList(p, 0, p->tabs[1], 3, kPageLibFunc, kPickName, lx, ly, lw, lh);
    addList(p, 1, p->tabs[2], 0, kPageClassType, kPickWord, lx, ly, lw, lh);
    addList(p, 1, p->tabs[2], 1, kPageLiteral, kPickHistory, lx, ly, lw, lh);
    addList(p, 1, p->tabs[2], 2, kTabOther, kPickWord, lx, ly, lw, lh);
    // The palettes are built once from the library's lists. Without an editor or a language their
    // two pages stay empty.
    if (LanguagePickers *lang = ed ? ed->frame.names.language : nullptr) {
        addPalette(p, 2, {{&lang->operate, kPickWord}, {&lang->compare, kPickWord}}, ix, iy, iw);
        addPalette(p, 3, {{&lang->logic, kPickWord}, {&lang->kakko, kPickBrackets}}, ix, iy, iw);
    }
    // The buttons under the trees.
    double by = y + h - buttonsH + 2;
    const double widths[5] = {120, 128, 96, 56, 56};
    double bx = x;
    for (int i = 0; i < 5; i++) {
        // The three buttons for new names fill the first row; Tab and line break start the second.
        if (i == 3) {
            bx = x;
            by += 26;
        }
        ButtonParams bp{bx, by, widths[i], 24, kButtonCaptions[i]};
        p->buttons[i] = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        if (i < 3) SetWidgetHelp(p->buttons[i], kNewButtons[i].hint);
        p->buttonArgs[i] = {p, i};
        buttonWidgetOps.set_callback(p->buttons[i], buttonPressed, &p->buttonArgs[i], 0, 0, 0);
        bx += widths[i] + 4;
    }
    refillAll(p);
    TabPanelSelect(p->tabs[1], 0);
    TabPanelSelect(p->tabs[2], 0);
    TabPanelSelect(p->tabs[0], 0);
    if (ed) {
        // The editor and the panel point at each other; FreePickerPanel and ForgetPickerEditor are
        // the two ways this file undoes the link.
        ed->panel = p;
        // Presses on the panel keep the editor's box open.
        ed->keepX = x;
        ed->keepY = y;
        ed->keepW = w;
        ed->keepH = h;
    }
    RefreshPickerButtons(p);
    return p;
}

void RefreshPickerButtons(PickerPanel *p)
{
    if (!p || !p->ed) return;
    NamesEditor &n = p->ed->frame.names;
    // With no box open the text is taken as empty, so what an earlier box held does not decide
    // which buttons are enabled.
    enableNewButtons(&n, p->ed->frame.inputOpen ? p->ed->frame.input.c_str() : "");
    const bool on[3] = {n.newLocalEnabled, n.newGlobalEnabled, n.newFunctionEnabled};
    for (int i = 0; i < 3; i++) {
        int state = on[i] ? WIDGET_ENABLED : WIDGET_DISABLED;
        if (!p->buttons[i]) continue;
        // On a hidden page the state waits until the page shows.
        if (p->page) TabPanelSetItemState(p->page, p->buttons[i], state);
        else if (p->buttons[i]->head.enable != state) SetWidgetEnable(p->buttons[i], state);
    }
}

// The names are rebuilt first, so that the button states are worked out from the current ones.
void RefreshPickerPanel(PickerPanel *p)
{
    if (!p) return;
    rebuild(p);
    RefreshPickerButtons(p);
}

// Call it when no callback of the panel can run again, since their arguments are deleted here. The
// editor must still exist at this point, or have been dropped with ForgetPickerEditor.
void FreePickerPanel(PickerPanel *p)
{
    if (!p) return;
    if (p->ed) p->ed->panel = nullptr;
    for (TabPanel *t : p->tabs) FreeTabPanel(t);
    delete p;
}

// Compares the text, unlike treeOf, so a caller may pass its own string. Returns null when no list
// has that caption.
ListBox *PickerPanelList(PickerPanel *p, const char *caption)
{
    for (auto &l : p->lists)
        if (std::strcmp(l->caption, caption) == 0) return l->list;
    return nullptr;
}

// The five fixed buttons are searched before the palette words, and the first match wins.
ButtonWidget *PickerPanelButton(PickerPanel *p, const char *caption)
{
    for (ButtonWidget *b : p->buttons)
        if (b && std::strcmp(b->text, caption) == 0) return b;
    for (auto &k : p->keys)
        if (k->text == caption) return k->button;
    return nullptr;
}

void PickerPanelPlaceOn(PickerPanel *p, TabPanel *outer, int page)
{
    if (!p || !outer) return;
    TabPanelAddPanel(outer, page, p->tabs[0]);
    // The buttons lie outside the panel's own tabs, so they have to be added to the outer page one
    // by one.
    for (ButtonWidget *b : p->buttons) TabPanelAdd(outer, page, b);
    // Set before the refresh, which then hands the button states to the outer panel instead of
    // enabling widgets on a hidden page.
    p->page = outer;
    RefreshPickerButtons(p);
}

// Level 0 is the outer panel, 1 the names, 2 the other lists; another level gives null.
TabPanel *PickerPanelTabs(PickerPanel *p, int level) { return level >= 0 && level < 3 ? p->tabs[level] : nullptr; }

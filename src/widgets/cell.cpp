// Cell widget: header row, rows of cells, a cursor cell that also selects
// its row, in-place editing through a private TextBox, drop-down choices,
// toggle cells and two scroll bars of its own.
#include "widgets/cell.h"

#include <algorithm>
#include <cstring>

#include "widgets/keyfocus.h"
#include "widgets/ownedbar.h"
#include "widgets/widget_internal.h"

// Holds a grid's rows as strings with one cursor (row, col), and turns pointer and key input into
// cursor moves, edits and result codes. Input enters at cellHandle, which tries the bars, then
// presses, the wheel and last the keys; keys go to editKey while a cell is edited and to navKey
// otherwise. Between CellBeginEdit and CellEndEdit the typed text lives in the text box, and it
// reaches the row only on commit. CellEndEdit stores into the cursor cell, so it must run before
// the cursor or the rows change. Results leave through report, after which callers check the
// cursor again before they go on.
extern const WidgetClass textBoxClass, innerScrollWidgetClass;

namespace {

constexpr int kBar = 16;

std::vector<std::string> g_rowClip; // the copied row, shared by every grid
// Set by the first CellCopyRow and not cleared afterwards, so one copied row can be pasted any
// number of times.
bool g_rowClipSet = false;

int headerH() { return CELL_ROW_HEIGHT; }

// The cell area without the bars.
int viewW(const CellWidget *g) { return std::max(8, static_cast<int>(g->head.w) - kBar); }
int viewH(const CellWidget *g) { return std::max(8, static_cast<int>(g->head.h) - kBar); }
// Whole rows only, and at least 1 so that paging still moves in a very low grid. With a row height
// of 20 and a view 110 high, (110 - 20) / 20 gives 4; the half row left over is drawn by paint but
// not counted here.
int pageRows(const CellWidget *g) { return std::max(1, (viewH(g) - headerH()) / CELL_ROW_HEIGHT); }

int contentW(const CellWidget *g)
{
    int w = 0;
    for (const CellColumn &c : g->cols) w += c.width;
    return w;
}

// Sums the widths of the columns before col. A col equal to the column count is allowed and gives
// the right edge of the last column; cellHandle relies on this when it asks for col + 1.
int colX(const CellWidget *g, int col) // relative to the content's left edge
{
    int x = 0;
    for (int c = 0; c < col; c++) x += g->cols[static_cast<size_t>(c)].width;
    return x;
}

// The three result fields are filled before the notification so that its receiver can read them.
// The receiver may move the cursor or delete rows, so callers either report last or check their
// row and column again afterwards.
void report(CellWidget *g, int code, int row, int col)
{
    g->result = code;
    g->result_row = row;
    g->result_col = col;
    WidgetNotify(g, code);
}

// Clamps the scroll position first and then copies it to the bars, so grid and bars agree. With 10
// rows and 4 to a page, top stays within 0 to 6; when everything fits the upper limit is 0. Call
// it after a change to the rows, top or left.
void syncBars(CellWidget *g)
{
    int n = static_cast<int>(g->rows.size());
    g->top = std::clamp(g->top, 0, std::max(0, n - pageRows(g)));
    g->left = std::clamp(g->left, 0, std::max(0, contentW(g) - viewW(g)));
    if (ScrollWidget *v = g->bar[0]) {
        v->total = n;
        v->page = pageRows(g);
        v->pos = g->top;
    }
    if (ScrollWidget *h = g->bar[1]) {
        h->total = contentW(g);
        h->page = viewW(g);
        h->pos = g->left;
    }
}

// The editor box over the cursor cell (may lie partly outside the view).
void placeBox(CellWidget *g)
{
    // Without a cursor row there is no cell to lie over, and the box keeps its last place.
    if (!g->box || g->row < 0) return;
    g->box->head.x = g->head.x + colX(g, g->col) - g->left;
    g->box->head.y = g->head.y + headerH() + (g->row - g->top) * CELL_ROW_HEIGHT;
    g->box->head.w = g->cols[static_cast<size_t>(g->col)].width + 1;
    g->box->head.h = CELL_ROW_HEIGHT + 1;
}

// Scrolls by the least amount that shows the cursor cell. With top 2, 4 rows to a page and the
// cursor on row 7, top becomes 7 - 4 + 1 = 4, so rows 4 to 7 show.
void scrollIntoView(CellWidget *g)
{
    if (g->row >= 0) {
        if (g->row < g->top) g->top = g->row;
        if (g->row >= g->top + pageRows(g)) g->top = g->row - pageRows(g) + 1;
        int x0 = colX(g, g->col), x1 = x0 + g->cols[static_cast<size_t>(g->col)].width;
        if (x1 - g->left > viewW(g)) g->left = x1 - viewW(g);
        // Tested after the right edge so that it wins: a column wider than the view shows its
        // beginning and not its end.
        if (x0 < g->left) g->left = x0;
    }
    syncBars(g);
    placeBox(g);
}

// Null means the cursor column offers nothing to pick, either because it is of another kind or
// because its list is empty. Such a choice cell is edited as plain text.
const std::vector<std::string> *choicesOf(const CellWidget *g)
{
    if (g->col < 0 || g->col >= static_cast<int>(g->cols.size())) return nullptr;
    const CellColumn &c = g->cols[static_cast<size_t>(g->col)];
    return c.kind == CELL_CHOICE && !c.choices.empty() ? &c.choices : nullptr;
}

// Drop-down box below the edited cell (above it when there is no room).
WidgetBox listBox(const CellWidget *g)
{
    const auto *ch = choicesOf(g);
    int n = ch ? std::min(static_cast<int>(ch->size()), static_cast<int>(CELL_MAX_LIST)) : 0;
    // The 2 extra pixels are the frame, one line above and one below the entries; paintList and
    // inList both skip the upper one.
    WidgetBox b{static_cast<int>(g->box->head.x), static_cast<int>(g->box->head.y + g->box->head.h), 0,
                n * CELL_ROW_HEIGHT + 2};
    int widest = g->cols[static_cast<size_t>(g->col)].width;
    if (ch)
        for (const std::string &s : *ch) widest = std::max(widest, LookTextWidth(s.c_str()) + 8);
    b.w = widest + 2;
    ZorDrawset *ds = WidgetCanvas(&g->head);
    // The list moves above the cell only when it overruns the bottom of the canvas and also fits
    // above. If neither side has room it stays below and is cut off.
    if (ds && b.y + b.h > ds->height && g->box->head.y - b.h >= 0) b.y = static_cast<int>(g->box->head.y) - b.h;
    return b;
}

void paintList(CellWidget *g)
{
    ZorDrawset *ds = WidgetCanvas(&g->head);
    const auto *ch = choicesOf(g);
    if (!ds || !ch || !g->list_open) return;
    WidgetBox b = listBox(g);
    LookFill(ds, b.x, b.y, b.w, b.h, PalettePixel(PAL_WHITE));
    LookFrame(ds, b.x, b.y, b.w, b.h, LOOK_FLAT);
    int n = std::min(static_cast<int>(ch->size()), static_cast<int>(CELL_MAX_LIST));
    for (int i = 0; i < n; i++) {
        int k = g->list_top + i;
        if (k >= static_cast<int>(ch->size())) break;
        int y = b.y + 1 + i * CELL_ROW_HEIGHT;
        bool hl = k == g->list_pick;
        if (hl) LookFill(ds, b.x + 1, y, b.w - 2, CELL_ROW_HEIGHT, PalettePixel(PAL_DARK_BLUE));
        LookText(ds, b.x + 4, y + 1, (*ch)[static_cast<size_t>(k)].c_str(), PalettePixel(hl ? PAL_WHITE : PAL_BLACK), 0);
    }
    ZorMarkDirty(ds, b.x, b.y, b.w, b.h);
}

// Draws in layers: cells, frame, corner, bars, then the edit box and the drop-down. The last two
// must come at the end because they lie over the cells, and the list may also cover the bars.
void paint(CellWidget *g)
{
    if (!CanPaint(&g->head)) return;
    ZorDrawset *ds = WidgetCanvas(&g->head);
    WidgetBox r = BoxOf(&g->head);
    bool dis = g->head.enable == WIDGET_DISABLED;
    int vw = viewW(g), vh = viewH(g);
    LookFill(ds, r.x, r.y, vw, vh, PalettePixel(dis ? PAL_LIGHT_GREY : PAL_WHITE));
    int ox, oy;
    ZorDrawset v = LookView(ds, r.x, r.y, vw, vh, &ox, &oy);
    // Drawing into the view is relative to (ox, oy). Both bases are worked out here because the
    // row loop reuses ox and oy for the view of each cell.
    int bx = r.x - ox - g->left, by = r.y - oy;
    ZorPixel grid = PalettePixel(PAL_GREY50), black = PalettePixel(PAL_BLACK);
    // Header.
    for (size_t c = 0, x = 0; c < g->cols.size(); x += static_cast<size_t>(g->cols[c].width), c++) {
        int cx = bx + static_cast<int>(x), cw = g->cols[c].width;
        LookButton(&v, cx, by, cw, headerH(), 0);
        LookTextCentred(&v, cx, by, cw, headerH(), g->cols[c].caption.c_str(), black, dis);
    }
    int n = static_cast<int>(g->rows.size());
    // One row more than a page, so that the partly visible row at the bottom is drawn too; the
    // view cuts off what hangs over.
    int last = std::min(n, g->top + pageRows(g) + 1);
    for (int rw = g->top; rw < last; rw++) {
        int y = by + headerH() + (rw - g->top) * CELL_ROW_HEIGHT;
        const CellRow &row = g->rows[static_cast<size_t>(rw)];
        bool sel = rw == g->row;
        int x = bx;
        for (size_t c = 0; c < g->cols.size(); c++) {
            int cw = g->cols[c].width;
            bool locked = g->cols[c].kind == CELL_FIXED || row.locked[c];
            ZorPixel bg = PalettePixel(sel ? PAL_CYAN : locked ? PAL_GREY80 : PAL_WHITE);
            if (dis) bg = PalettePixel(PAL_LIGHT_GREY);
            LookFill(&v, x, y, cw, CELL_ROW_HEIGHT, bg);
            ZorSetColor(&v, grid);
            ZorDrawHLine(&v, x, y + CELL_ROW_HEIGHT - 1, cw);
            ZorDrawVLine(&v, x + cw - 1, y, CELL_ROW_HEIGHT);
            ZorDrawset cellView = LookView(&v, x, y, cw - 2, CELL_ROW_HEIGHT, &ox, &oy);
            const std::string &t = row.cells[c];
            // A row has no ink entries until CellSetInk is first used on it, so a missing entry
            // means black.
            ZorPixel ink = c < row.ink.size() ? PalettePixel(row.ink[c]) : black;
            if (g->cols[c].kind == CELL_TOGGLE)
                LookTextCentred(&cellView, x - ox, y - oy, cw - 2, CELL_ROW_HEIGHT, t.c_str(), ink, dis);
            else
                LookText(&cellView, x - ox + 3, y - oy + 1, t.c_str(), ink, dis);
            if (g->cols[c].kind == CELL_CHOICE) LookArrow(&v, x + cw - 13, y + 2, 11, 13, 1, dis);
            if (sel && static_cast<int>(c) == g->col && g->focused) {
                ZorSetColor(&v, black);
                ZorDrawRect(&v, x, y, cw - 1, CELL_ROW_HEIGHT - 1, 0);
            }
            x += cw;
        }
    }
    LookFrame(ds, r.x, r.y, vw, vh, LOOK_SUNKEN);
    WidgetMarkDirty(&g->head);
    // The square where the two bars meet belongs to neither of them, so the grid fills it itself.
    LookFill(ds, r.x + vw, r.y + vh, kBar, kBar, PalettePixel(PAL_GREY80));
    for (ScrollWidget *s : g->bar)
        if (s) innerScrollWidgetClass.ops->redraw(s);
    if (g->editing && g->box) {
        textBoxOps.redraw(g->box);
        paintList(g);
    }
}

// Keeps the cursor valid after rows went away: an empty grid gives row -1, and a row past the end
// becomes the last one. A negative row in a filled grid is left alone; CellSetCursor turns that
// into 0.
void clampCursor(CellWidget *g)
{
    int n = static_cast<int>(g->rows.size());
    if (n == 0) g->row = -1;
    else if (g->row >= n) g->row = n - 1;
    g->col = std::clamp(g->col, 0, std::max(0, static_cast<int>(g->cols.size()) - 1));
}

// Moves the cursor and reports the change.
void moveTo(CellWidget *g, int row, int col)
{
    int n = static_cast<int>(g->rows.size());
    if (n == 0) return;
    row = std::clamp(row, 0, n - 1);
    col = std::clamp(col, 0, static_cast<int>(g->cols.size()) - 1);
    bool changed = row != g->row || col != g->col;
    g->row = row;
    g->col = col;
    scrollIntoView(g);
    paint(g);
    if (changed) report(g, _CELL_RET_CHGCSR, row, col);
}

void storeText(CellWidget *g, int row, int col, const char *text)
{
    g->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)] = text;
}

// A toggle cell holds its state as text: "ON" is set, and any other text counts as off and becomes
// "ON". The change is reported with the same code as a committed edit.
void toggle(CellWidget *g, int row, int col)
{
    std::string &t = g->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
    t = t == "ON" ? "" : "ON";
    paint(g);
    report(g, _CELL_RET_INPUT_FIXED, row, col);
}

int myIndex(const CellWidget *g) { return WidgetManager_IndexOf(g->head.manager, g); }

void holdGrab(CellWidget *g)
{
    int i = myIndex(g);
    // The grab is stored as index + 1, so that 0 can mean nobody holds it: the widget at index 3
    // is stored as 4.
    if (i >= 0) g->head.manager->grab = i + 1;
}

void dropGrab(CellWidget *g)
{
    WidgetManager *wm = g->head.manager;
    // Clears the grab only when the entry it names is this grid, so that another widget's grab
    // survives.
    if (wm && wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].object == g) wm->grab = 0;
}

void chooseFromList(CellWidget *g, int k)
{
    const auto *ch = choicesOf(g);
    if (!ch || k < 0 || k >= static_cast<int>(ch->size())) return;
    g->list_pick = k;
    if (k < g->list_top) g->list_top = k;
    if (k >= g->list_top + CELL_MAX_LIST) g->list_top = k - CELL_MAX_LIST + 1;
    TextBoxSetText(g->box, (*ch)[static_cast<size_t>(k)].c_str());
    g->box->caret = g->box->length;
    paint(g);
}

// Keys while a cell is edited. Returns 1 when the key was taken.
void editKey(CellWidget *g, uint32_t code, int kind, int modifiers)
{
    // Taken before CellEndEdit, whose report may move the cursor; the next cell is counted from
    // the one that was edited.
    int row = g->row, col = g->col;
    switch (code) {
    case EDIT_ENTER:
        CellEndEdit(g, 1);
        return;
    case EDIT_ESCAPE:
        CellEndEdit(g, 0);
        return;
    case EDIT_TAB:
        CellEndEdit(g, 1);
        if (col + 1 < static_cast<int>(g->cols.size())) moveTo(g, row, col + 1);
        else if (row + 1 < static_cast<int>(g->rows.size())) moveTo(g, row + 1, 0);
        return;
    case EDIT_UP:
    case EDIT_DOWN:
        if (g->list_open) {
            const auto *ch = choicesOf(g);
            // With nothing picked yet, Down starts at the first choice and Up at the last. The
            // clamp below stops at the ends instead of wrapping round.
            int k = g->list_pick < 0 ? (code == EDIT_DOWN ? 0 : static_cast<int>(ch->size()) - 1)
                                     : g->list_pick + (code == EDIT_DOWN ? 1 : -1);
            chooseFromList(g, std::clamp(k, 0, static_cast<int>(ch->size()) - 1));
            return;
        }
        CellEndEdit(g, 1);
        moveTo(g, row + (code == EDIT_DOWN ? 1 : -1), col);
        return;
    default:
        TextBoxKey(g->box, code, kind, modifiers);
        if (!g->box->editing) TextBoxBeginEdit(g->box); // the box never ends on its own here
        paint(g);
        return;
    }
}

// A key while the grid has the keyboard and no cell is edited.
void navKey(CellWidget *g, uint32_t code, int kind, int modifiers)
{
    int n = static_cast<int>(g->rows.size());
    // An empty grid still reports Escape and Enter, with -1 for row and column, so the application
    // can react to them; other keys have nothing to act on.
    if (n == 0) {
        if (code == EDIT_ESCAPE) report(g, _CELL_RET_ESC, -1, -1);
        if (code == EDIT_ENTER) report(g, _CELL_RET_ENT, -1, -1);
        return;
    }
    // Without a cursor the first key only places it on row 0 and has no other effect.
    if (g->row < 0) {
        moveTo(g, 0, g->col);
        return;
    }
    int row = g->row, col = g->col;
    int last = static_cast<int>(g->cols.size()) - 1;
    switch (code) {
    case EDIT_UP: moveTo(g, row - 1, col); return;
    case EDIT_DOWN: moveTo(g, row + 1, col); return;
    case EDIT_LEFT: moveTo(g, row, col - 1); return;
    case EDIT_RIGHT: moveTo(g, row, col + 1); return;
    case EDIT_HOME: moveTo(g, row, 0); return;
    case EDIT_END: moveTo(g, row, last); return;
    case EDIT_PAGE_UP: moveTo(g, row - pageRows(g), col); return;
    case EDIT_PAGE_DOWN: moveTo(g, row + pageRows(g), col); return;
    case EDIT_TAB:
        if (col < last) moveTo(g, row, col + 1);
        else if (row + 1 < n) moveTo(g, row + 1, 0);
        return;
    case EDIT_ESCAPE: report(g, _CELL_RET_ESC, row, col); return;
    case EDIT_ENTER:
        report(g, _CELL_RET_ENT, row, col);
        // The report may have moved the cursor, removed the row or locked the cell. CellEditable
        // also checks the range, so a row that is gone ends here.
        if (g->row != row || g->col != col || !CellEditable(g, row, col)) return;
        if (g->cols[static_cast<size_t>(col)].kind == CELL_TOGGLE) toggle(g, row, col);
        else CellBeginEdit(g);
        return;
    case EDIT_DELETE:
        // Deleting from a cell that is already empty reports nothing, so the application sees no
        // false change.
        if (CellEditable(g, row, col) && !CellText(g, row, col)[0]) return;
        if (CellEditable(g, row, col)) {
            storeText(g, row, col, "");
            paint(g);
            report(g, _CELL_RET_INPUT_FIXED, row, col);
        }
        return;
    default:
        break;
    }
    // A printable character starts editing with that character as the text.
    bool printable = (code >= 0x20 && code < 0x7F) || (kind == ZOR_KEY_IME && code >= 0x8E00);
    if (!printable || (modifiers & ZOR_MOD_CTRL) || !CellEditable(g, row, col)) return;
    // A toggle cell takes no typed text; only the space key acts on it.
    if (g->cols[static_cast<size_t>(col)].kind == CELL_TOGGLE) {
        if (code == ' ') toggle(g, row, col);
        return;
    }
    CellBeginEdit(g);
    // CellBeginEdit reports the start of the edit, and the edit may already be over when it
    // returns.
    if (!g->editing) return;
    // The old text is dropped before the key goes in, so typing over a cell replaces it, while
    // Enter keeps the text for editing.
    TextBoxSetText(g->box, "");
    TextBoxKey(g->box, code, kind, modifiers);
    paint(g);
}

// The cell under content point (x, y): 1 when one is hit.
int cellAt(const CellWidget *g, int x, int y, int *row, int *col)
{
    int rx = x - static_cast<int>(g->head.x), ry = y - static_cast<int>(g->head.y);
    if (rx < 0 || ry < headerH() || rx >= viewW(g) || ry >= viewH(g)) return 0;
    int r = g->top + (ry - headerH()) / CELL_ROW_HEIGHT;
    if (r >= static_cast<int>(g->rows.size())) return 0;
    // Adding left turns the view position into a content position. With columns 50 and 70 wide,
    // left 20 and rx 40, cx is 60: not below 50 but below 120, so column 1 is hit.
    int cx = rx + g->left;
    for (int c = 0, acc = 0; c < static_cast<int>(g->cols.size()); c++) {
        acc += g->cols[static_cast<size_t>(c)].width;
        if (cx < acc) {
            *row = r;
            *col = c;
            return 1;
        }
    }
    return 0;
}

// Uses the same listBox as paintList, so a hit matches what is drawn. The frame lines above and
// below the entries do not count, which keeps k within the visible choices.
bool inList(const CellWidget *g, int x, int y, int *k)
{
    if (!g->editing || !g->list_open) return false;
    WidgetBox b = listBox(g);
    if (x < b.x || y < b.y + 1 || x >= b.x + b.w || y >= b.y + b.h - 1) return false;
    *k = g->list_top + (y - b.y - 1) / CELL_ROW_HEIGHT;
    return true;
}

bool barHandle(InterFaceManager *ifm, WidgetManager *wm, CellWidget *g, ScrollWidget *s, int *index)
{
    // Remembered so that the grid is repainted only when the bar really moved it. Box and bars are
    // brought into line before the paint.
    int top = g->top, left = g->left;
    if (!OwnedBarHandle(ifm, wm, g, s, g->editing)) return false;
    if (s == g->bar[0]) g->top = s->pos;
    else g->left = s->pos;
    if (top != g->top || left != g->left) {
        syncBars(g);
        placeBox(g);
        paint(g);
    }
    *index = 0;
    return true;
}

// Commits the edit while the grid still has the focus, so the input result is reported before the
// focus result.
void loseFocus(CellWidget *g)
{
    CellEndEdit(g, 1);
    if (!g->focused) return;
    g->focused = 0;
    paint(g);
    report(g, _CELL_RET_FOCUS_OUT, g->row, g->col);
}

// The pointer of the pass goes to the edit box; keys stay with the grid.
void mouseToBox(InterFaceManager *ifm, WidgetManager *wm, CellWidget *g)
{
    ZorKeyEvent saved = wm->window->key_event;
    wm->window->key_event = ZorKeyEvent{};
    // The grid holds the grab during an edit, so it is put aside for this call and the box sees
    // none. The saved value goes back afterwards, whatever the box has set.
    int grab = wm->grab, dummy = 1;
    wm->grab = 0;
    textBoxOps.handle(ifm, wm, g->box, &dummy);
    wm->grab = grab;
    wm->window->key_event = saved;
    paint(g);
}

void cellHandle(InterFaceManager *ifm, WidgetManager *wm, void *w, int *index)
{
    auto *g = static_cast<CellWidget *>(w);
    const ZorInput &in = InputOf(wm);
    int listItem = -1;
    bool overList = (in.flags & ZOR_FLAG_IN_VIEW) && inList(g, in.content_x, in.content_y, &listItem);
    // The drop-down lies over the bars and over the widgets below the grid.
    if (!overList && (barHandle(ifm, wm, g, g->bar[0], index) || barHandle(ifm, wm, g, g->bar[1], index))) return;
    bool inside = PointerIn(wm, &g->head);
    bool left = in.pressed[ZOR_BUTTON_LEFT] > 0, right = in.pressed[ZOR_BUTTON_RIGHT] > 0;
    if (left || right) {
        if (overList) {
            *index = 0;
            if (left) {
                chooseFromList(g, listItem);
                CellEndEdit(g, 1);
            }
            return;
        }
        int row, col;
        // A press outside ends the edit and the focus. A press inside the grid's area that
        // WidgetPointerFree refuses changes nothing here.
        if (!inside || !WidgetPointerFree(wm, g)) {
            if (!inside) loseFocus(g);
            return; // the press belongs to another widget
        }
        *index = 0;
        KeyFocusTake(wm, g);
        // Reported once per gain of focus; further clicks in a focused grid skip it.
        if (!g->focused) {
            g->focused = 1;
            paint(g);
            report(g, _CELL_RET_FOCUS_IN, g->row, g->col);
        }
        if (!cellAt(g, in.content_x, in.content_y, &row, &col)) return;
        if (g->editing && row == g->row && col == g->col && left) {
            mouseToBox(ifm, wm, g); // caret and selection inside the edited cell
            return;
        }
        // The commit writes to the cursor cell, so it has to come before moveTo, or the text would
        // land in the clicked cell.
        if (g->editing) CellEndEdit(g, 1);
        moveTo(g, row, col);
        int dbl = (left ? in.button[ZOR_BUTTON_LEFT] : in.button[ZOR_BUTTON_RIGHT]).click_state == ZOR_CLICK_DOUBLE;
        if (right) {
            report(g, dbl ? _CELL_RET_RDB : _CELL_RET_RB, row, col);
            return;
        }
        report(g, dbl ? _CELL_RET_LDB : _CELL_RET_LB, row, col);
        // The click report may have moved the cursor or shortened the rows. Unless the clicked
        // cell is still the cursor cell, the click goes no further.
        if (g->row != row || g->col != col || row >= static_cast<int>(g->rows.size())) return;
        // A click on a toggle cell switches it; a double click or a click on a
        // choice cell's arrow opens the editor.
        int kind = g->cols[static_cast<size_t>(col)].kind;
        if (!CellEditable(g, row, col)) return;
        if (kind == CELL_TOGGLE) {
            if (!dbl) toggle(g, row, col);
            return;
        }
        // colX(col + 1) is the right edge of the cell. paint starts the arrow 13 pixels left of
        // that edge, so the sensitive zone begins one pixel earlier: with the edge at 200, the
        // arrow is at 187 and the zone starts at 186.
        int arrowX = static_cast<int>(g->head.x) + colX(g, col + 1) - g->left - 14;
        if (dbl || (kind == CELL_CHOICE && in.content_x >= arrowX)) {
            CellBeginEdit(g);
            if (g->editing && kind == CELL_CHOICE) {
                g->list_open = choicesOf(g) != nullptr;
                paint(g);
            }
        }
        return;
    }
    // The wheel is ignored during an edit, so the edited cell keeps its place. Each step moves
    // three rows, and syncBars catches an overshoot at either end.
    if (inside && !g->editing && (in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 || in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0)) {
        g->top += 3 * (in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP]);
        syncBars(g);
        paint(g);
        *index = 0;
        return;
    }
    // A drag begun in the edit box goes on there even when the pointer has left the cell.
    if (g->editing && g->box->dragging) mouseToBox(ifm, wm, g);
    if (g->focused && !KeyFocusHas(wm, g)) {
        // A press on a widget above took the keyboard without our seeing it.
        loseFocus(g);
        return;
    }
    const ZorKeyEvent &ev = wm->window->key_event;
    if (!g->focused || ev.kind == 0 || !KeyFocusGrabFree(wm, g)) return;
    uint32_t code = WidgetEditCode(&ev);
    if (code == '\t') code = EDIT_TAB;
    if (code == 0) return;
    if (g->editing) editKey(g, code, static_cast<int>(ev.kind), in.modifiers);
    else navKey(g, code, static_cast<int>(ev.kind), in.modifiers);
}

void cellDraw(void *w)
{
    auto *g = static_cast<CellWidget *>(w);
    for (ScrollWidget *s : g->bar)
        if (s) s->part = 0;
    paint(g);
}
void cellRedraw(void *w) { paint(static_cast<CellWidget *>(w)); }
// The open edit is committed before the state changes, so typed text is kept and reported. The
// bars get the same state as the grid, here and in cellEnable.
void cellDisable(void *w)
{
    auto *g = static_cast<CellWidget *>(w);
    CellEndEdit(g, 1);
    g->head.enable = WIDGET_DISABLED;
    for (ScrollWidget *s : g->bar)
        if (s) s->head.enable = WIDGET_DISABLED;
    paint(g);
}
void cellEnable(void *w)
{
    auto *g = static_cast<CellWidget *>(w);
    g->head.enable = WIDGET_ENABLED;
    for (ScrollWidget *s : g->bar)
        if (s) s->head.enable = WIDGET_ENABLED;
    paint(g);
}

void *cellCreate(WidgetManager *wm, const void *params)
{
    auto *p = static_cast<const CellParams *>(params);
    auto *g = NewWidget<CellWidget>(p);
    g->head.manager = wm;
    g->max_bytes = std::max(2, p->max_bytes);
    // At least one column is made, even for a count of 0. The code that clamps the cursor column
    // to 0 .. size - 1 and then indexes cols depends on this.
    for (int c = 0; c < std::max(1, p->columns); c++) {
        CellColumn col;
        if (p->cols && p->columns > 0) {
            col.caption = p->cols[c].caption ? p->cols[c].caption : "";
            col.width = std::max(8, p->cols[c].width);
            col.kind = p->cols[c].kind;
        }
        g->cols.push_back(col);
    }
    ScrollParams vp{p->x + p->w - kBar, p->y, kBar, p->h - kBar, SCROLL_VERTICAL, 0, 1, 0};
    ScrollParams hp{p->x, p->y + p->h - kBar, p->w - kBar, kBar, SCROLL_HORIZONTAL, 0, 1, 0, SCROLL_TEXT_COLUMN};
    const ScrollParams *bp[2] = {&vp, &hp};
    for (int s = 0; s < 2; s++) g->bar[s] = CreateOwnedBar(wm, g, bp[s]);
    TextBoxParams tp{p->x, p->y, 32, CELL_ROW_HEIGHT + 1, "", g->max_bytes};
    g->box = static_cast<TextBox *>(textBoxClass.create(wm, &tp));
    // The box is created straight from its class and belongs to the grid, so the grid fills in its
    // type and manager and frees it in cellFree.
    g->box->head.type = WIDGET_TEXTBOX;
    g->box->head.manager = wm;
    syncBars(g);
    return g;
}

// The keyboard focus lets go of the grid first, while the pointer is still valid; then the owned
// parts are freed, and the grid last.
void cellFree(void *w)
{
    auto *g = static_cast<CellWidget *>(w);
    KeyFocusForget(g);
    for (ScrollWidget *s : g->bar) FreeOwnedBar(s);
    if (g->box) textBoxClass.free(g->box);
    delete g;
}

void cellEndEditSlot(void *w) { CellEndEdit(static_cast<CellWidget *>(w), 1); }

} // namespace

const WidgetOps cellWidgetOps = {cellDraw, cellEnable, cellDisable, cellRedraw, WidgetStoreCallback, cellHandle};
// The grid with its bars, and the open drop-down that lies outside it.
int cellOwnsPoint(const void *w, int x, int y)
{
    const auto *g = static_cast<const CellWidget *>(w);
    int k;
    // The list may reach beyond the grid's rectangle, and without the second test points there
    // would not count as the grid's.
    return WidgetContains(&g->head, x, y) || inList(g, x, y, &k);
}

// A const at namespace scope is local to its file in C++ unless declared extern, so the keyword
// keeps this name visible to other files.
extern const WidgetClass cellWidgetClass = {&cellWidgetOps, cellCreate, cellFree, cellEndEditSlot, nullptr, cellOwnsPoint};

void RegisterCellWidget() { RegisterWidgetClass(WIDGET_CELL, &cellWidgetClass); }

namespace {
// Registers the class while static objects are being initialised; the comma expression gives the
// variable a value to hold.
[[maybe_unused]] const int g_registered = (RegisterCellWidget(), 1);
}

// Replaces the whole list and takes copies, so the caller's strings need not outlive the call. A
// null item becomes an empty choice, and a column outside the grid is ignored.
void CellSetChoices(CellWidget *g, int col, const char *const *items, int count)
{
    if (col < 0 || col >= static_cast<int>(g->cols.size())) return;
    std::vector<std::string> &v = g->cols[static_cast<size_t>(col)].choices;
    v.clear();
    for (int i = 0; i < count; i++) v.emplace_back(items[i] ? items[i] : "");
}

// A position outside the grid reads as empty text. Otherwise the pointer leads into the cell's own
// string and holds only until that cell or the row list changes.
const char *CellText(const CellWidget *g, int row, int col)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size()) || col < 0 || col >= static_cast<int>(g->cols.size()))
        return "";
    return g->rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)].c_str();
}

void CellSetText(CellWidget *g, int row, int col, const char *text)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size()) || col < 0 || col >= static_cast<int>(g->cols.size()))
        return;
    storeText(g, row, col, text ? text : "");
    paint(g);
}

void CellSetLocked(CellWidget *g, int row, int col, int locked)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size()) || col < 0 || col >= static_cast<int>(g->cols.size()))
        return;
    g->rows[static_cast<size_t>(row)].locked[static_cast<size_t>(col)] = locked ? 1 : 0;
    paint(g);
}

void CellSetInk(CellWidget *g, int row, int col, int palette)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size()) || col < 0 || col >= static_cast<int>(g->cols.size()))
        return;
    std::vector<int> &ink = g->rows[static_cast<size_t>(row)].ink;
    // Gives a row without colours a full set of black ones before one is changed; existing entries
    // keep their value. An unknown palette number is stored as black.
    ink.resize(g->cols.size(), PAL_BLACK);
    ink[static_cast<size_t>(col)] = palette >= 0 && palette < PAL_COUNT ? palette : PAL_BLACK;
    paint(g);
}

int CellEditable(const CellWidget *g, int row, int col)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size()) || col < 0 || col >= static_cast<int>(g->cols.size()))
        return 0;
    return g->cols[static_cast<size_t>(col)].kind != CELL_FIXED && !g->rows[static_cast<size_t>(row)].locked[static_cast<size_t>(col)];
}

int CellRowCount(const CellWidget *g) { return static_cast<int>(g->rows.size()); }

int CellInsertRow(CellWidget *g, int at, const char *const *cells)
{
    // Ends the edit before rows shift, since the commit goes to the row number of the cursor. The
    // row count is read afterwards because the report may have changed it.
    CellEndEdit(g, 1);
    CellRow r;
    for (size_t c = 0; c < g->cols.size(); c++) r.cells.emplace_back(cells && cells[c] ? cells[c] : "");
    r.locked.assign(g->cols.size(), 0);
    int n = static_cast<int>(g->rows.size());
    // Any position outside 0 .. n means append: with 3 rows, both -1 and 5 give 3. The cursor then
    // goes to the new row without a cursor report.
    if (at < 0 || at > n) at = n;
    g->rows.insert(g->rows.begin() + at, std::move(r));
    g->row = at;
    scrollIntoView(g);
    paint(g);
    return at;
}

int CellAppendRow(CellWidget *g, const char *const *cells) { return CellInsertRow(g, -1, cells); }

void CellDeleteRow(CellWidget *g, int row)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size())) return;
    CellEndEdit(g, 0);
    g->rows.erase(g->rows.begin() + row);
    // Deleting the cursor row leaves the cursor on the row that moves up into its place, or on the
    // new last row if it was the last.
    clampCursor(g);
    scrollIntoView(g);
    paint(g);
}

void CellClearRows(CellWidget *g)
{
    CellEndEdit(g, 0);
    g->rows.clear();
    g->row = -1;
    g->top = 0;
    syncBars(g);
    paint(g);
}

void CellCopyRow(const CellWidget *g, int row)
{
    if (row < 0 || row >= static_cast<int>(g->rows.size())) return;
    // Only the texts are copied; locks and inks stay behind, so a pasted row starts unlocked and
    // black.
    g_rowClip = g->rows[static_cast<size_t>(row)].cells;
    g_rowClipSet = true;
}

int CellHasCopiedRow() { return g_rowClipSet ? 1 : 0; }

int CellPasteRow(CellWidget *g)
{
    if (!g_rowClipSet) return -1;
    // Rows copied from a grid of other columns keep what fits.
    std::vector<const char *> cells(g->cols.size(), "");
    // Three copied cells pasted into five columns leave the last two empty; cells beyond the
    // column count are dropped.
    for (size_t c = 0; c < cells.size() && c < g_rowClip.size(); c++) cells[c] = g_rowClip[c].c_str();
    // Goes in above the cursor row; with no cursor, -1 makes CellInsertRow append.
    return CellInsertRow(g, g->row, cells.data());
}

// Runs the row command with the number button: 0 append, 1 insert above the cursor, 2 delete, 3
// copy, 4 paste. Returns the index of a new row, or -1 when none was made. An open edit is
// committed first, so a copy includes the text just typed.
int CellRowButton(CellWidget *g, int button)
{
    if (g->editing) CellEndEdit(g, 1);
    std::vector<const char *> empty(g->cols.size(), "");
    int row = g->row, n = CellRowCount(g);
    switch (button) {
    case 0: {
        int at = CellAppendRow(g, empty.data());
        CellSetCursor(g, at, g->col);
        return at;
    }
    case 1: return CellInsertRow(g, row, empty.data());
    case 2:
        if (row >= 0 && row < n) CellDeleteRow(g, row);
        return -1;
    case 3:
        if (row >= 0) CellCopyRow(g, row);
        return -1;
    case 4: return CellPasteRow(g);
    default: return -1;
    }
}

// Commits an open edit at the old position before moving. Positions outside the grid are clamped,
// and unlike moveTo it sends no cursor report.
void CellSetCursor(CellWidget *g, int row, int col)
{
    CellEndEdit(g, 1);
    g->row = row;
    g->col = col;
    clampCursor(g);
    if (g->row < 0 && !g->rows.empty()) g->row = 0;
    scrollIntoView(g);
    paint(g);
}

// Marks the grid focused without a focus report, unlike a mouse press.
void CellTakeKeys(CellWidget *g)
{
    g->focused = 1;
    if (g->head.manager) KeyFocusTake(g->head.manager, g);
    paint(g);
}

void CellBeginEdit(CellWidget *g)
{
    if (g->editing || !CellEditable(g, g->row, g->col)) return;
    if (g->cols[static_cast<size_t>(g->col)].kind == CELL_TOGGLE) return;
    // Set before anything is reported or painted, so a nested call returns at the first test.
    g->editing = 1;
    CellTakeKeys(g);
    g->before = CellText(g, g->row, g->col);
    scrollIntoView(g);
    TextBoxSetText(g->box, g->before.c_str());
    TextBoxBeginEdit(g->box);
    g->list_open = 0;
    g->list_pick = -1;
    g->list_top = 0;
    if (const auto *ch = choicesOf(g)) {
        auto it = std::find(ch->begin(), ch->end(), g->before);
        if (it != ch->end()) g->list_pick = static_cast<int>(it - ch->begin());
        g->list_open = 1;
        // Scrolls the list so that the current choice is its last visible line: with 8 lines and
        // choice 10, list_top is 3. Text that is not among the choices leaves list_pick at -1 with
        // no line marked.
        if (g->list_pick >= CELL_MAX_LIST) g->list_top = g->list_pick - CELL_MAX_LIST + 1;
    }
    holdGrab(g);
    paint(g);
    report(g, _CELL_RET_INPUT, g->row, g->col);
}

void CellEndEdit(CellWidget *g, int commit)
{
    if (!g->editing) return;
    // Cleared first, so that a call made from the redraw or the report below returns at once
    // instead of storing and reporting twice.
    g->editing = 0;
    g->list_open = 0;
    g->box->editing = 0; // quietly: the box has no callback of its own here
    g->box->dragging = 0;
    dropGrab(g);
    int row = g->row, col = g->col;
    // The edited row may have gone meanwhile (deleted by the application).
    bool live = row >= 0 && row < static_cast<int>(g->rows.size());
    // A cancelled edit needs no undo, because the row still holds its old text. On commit the text
    // is stored before the report, so its receiver reads the new value.
    if (commit && live) storeText(g, row, col, TextBoxText(g->box));
    WidgetManager_Draw(g->head.manager); // the drop-down may have covered other widgets
    if (live) report(g, commit ? _CELL_RET_INPUT_FIXED : _CELL_RET_INPUT_CANSEL, row, col);
}

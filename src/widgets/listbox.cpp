// ListBox: rows of several columns, single or multiple selection, double
// click, tree rows with folders, and two scroll bars of its own that are
// entries of the manager (they move with it and go with it).
#include <algorithm>
#include <cstring>
#include <vector>

#include "widgets/widget_internal.h"

namespace {

// Keeps a flat array of rows and derives the tree from it: a folder's children are the deeper rows
// that follow it. Painting, hit testing, keys and vertical scrolling work on visible slots, the
// positions left once the contents of closed folders are skipped, and translate them to row
// indexes through ListBoxVisibleRows. Changes to rows or selection end in paint, which clamps the
// scroll offsets, copies them to the bars and then draws; a moved bar comes back through barMoved.
// User input is reported through WidgetNotify, while selecting or folding from the program reports
// nothing.
constexpr int kBar = 16, kIndent = 16;

// The first title alone decides whether there is a header row; titles on later columns do not
// bring one up.
int headerHeight(const ListBox *lb) { return lb->titles[0] ? LISTBOX_ROW_HEIGHT : 0; }

int pageRows(const ListBox *lb)
{
    // At least one row, so that in a very low list the page keys still move and the bar's page is
    // not zero.
    return std::max(1, (static_cast<int>(lb->head.h) - headerHeight(lb)) / LISTBOX_ROW_HEIGHT);
}

std::vector<int> visible(const ListBox *lb)
{
    // Closed folders can only make the result shorter than row_count, so a buffer of that size
    // holds it whole.
    std::vector<int> out(static_cast<size_t>(lb->row_count));
    int n = ListBoxVisibleRows(lb, out.data(), lb->row_count);
    out.resize(static_cast<size_t>(n));
    return out;
}

int contentWidth(const ListBox *lb)
{
    int w = 0;
    for (int c = 0; c < lb->columns; c++) w += lb->widths[c];
    return w;
}

void syncBars(ListBox *lb)
{
    int n = static_cast<int>(visible(lb).size());
    // Clamping here lets callers change top and left without checking. With 10 visible rows and a
    // page of 4, top ends between 0 and 6; when the rows all fit, it becomes 0.
    lb->top = std::clamp(lb->top, 0, std::max(0, n - pageRows(lb)));
    lb->left = std::clamp(lb->left, 0, std::max(0, contentWidth(lb) - static_cast<int>(lb->head.w)));
    if (ScrollWidget *v = lb->sub[0]) {
        v->total = n;
        v->page = pageRows(lb);
        v->pos = lb->top;
    }
    if (ScrollWidget *h = lb->sub[1]) {
        h->total = contentWidth(lb);
        h->page = std::max(1, static_cast<int>(lb->head.w));
        h->pos = lb->left;
    }
}

void drawIcon(ZorDrawset *ds, int x, int y, int icon)
{
    switch (icon) {
    case LIST_ICON_FOLDER:
        LookFill(ds, x + 1, y + 4, 14, 10, PalettePixel(PAL_DARK_YELLOW));
        LookFill(ds, x + 1, y + 2, 6, 3, PalettePixel(PAL_DARK_YELLOW));
        LookFill(ds, x + 2, y + 6, 12, 7, PalettePixel(PAL_YELLOW));
        break;
    case LIST_ICON_FILE:
        LookFill(ds, x + 3, y + 1, 10, 14, PalettePixel(PAL_WHITE));
        LookFrame(ds, x + 3, y + 1, 10, 14, LOOK_FLAT);
        break;
    case LIST_ICON_ROUTINE:
        LookFill(ds, x + 2, y + 3, 12, 10, PalettePixel(PAL_DARK_CYAN));
        LookFrame(ds, x + 2, y + 3, 12, 10, LOOK_FLAT);
        break;
    case LIST_ICON_ARRAY: // a row of cells
        for (int i = 0; i < 3; i++) {
            LookFill(ds, x + 1 + i * 5, y + 5, 5, 7, PalettePixel(PAL_DARK_GREEN));
            LookFill(ds, x + 2 + i * 5, y + 6, 3, 5, PalettePixel(PAL_WHITE));
        }
        break;
    default:
        break;
    }
}

void paintRows(ListBox *lb)
{
    ZorDrawset *ds = WidgetCanvas(&lb->head);
    WidgetBox r = BoxOf(&lb->head);
    bool dis = lb->head.enable == WIDGET_DISABLED;
    LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(dis ? PAL_LIGHT_GREY : PAL_WHITE));
    int ox, oy;
    // The view clips to the inside of the frame; subtracting ox and oy turns widget positions into
    // positions within it.
    ZorDrawset v = LookView(ds, r.x + 2, r.y + 2, r.w - 4, r.h - 4, &ox, &oy);
    int hh = headerHeight(lb);
    // The horizontal scroll is part of x0, which header and rows share, so titles stay above their
    // columns. Vertical scrolling only changes which row is drawn first, so the header stays in
    // place.
    int y0 = r.y + 2 + hh - oy, x0 = r.x + 2 - lb->left - ox;
    if (hh) {
        int x = x0;
        for (int c = 0; c < lb->columns; c++) {
            LookButton(&v, x, r.y + 2 - oy, lb->widths[c], hh, 0);
            LookText(&v, x + 4, r.y + 3 - oy, lb->titles[c], PalettePixel(PAL_BLACK), dis);
            x += lb->widths[c];
        }
    }
    std::vector<int> rows = visible(lb);
    // One row more than a page, so the row cut off by the lower edge is drawn too and clipped by
    // the view.
    int page = pageRows(lb) + 1;
    for (int k = 0; k < page && lb->top + k < static_cast<int>(rows.size()); k++) {
        const ListRow &row = lb->rows[rows[static_cast<size_t>(lb->top + k)]];
        int y = y0 + k * LISTBOX_ROW_HEIGHT;
        bool sel = row.selected;
        ZorPixel fg = PalettePixel(sel && !dis ? PAL_WHITE : PAL_BLACK);
        if (sel) LookFill(&v, 0, y, v.width, LISTBOX_ROW_HEIGHT, PalettePixel(dis ? PAL_GREY50 : PAL_DARK_BLUE));
        int x = x0;
        for (int c = 0; c < lb->columns; c++) {
            int cx, cy;
            // Each cell clips to its column.
            ZorDrawset cell = LookView(&v, x, y, lb->widths[c] - 2, LISTBOX_ROW_HEIGHT, &cx, &cy);
            int tx = x - cx + 2, ty = y - cy + 1;
            if (c == 0 && lb->tree) {
                tx += row.depth * kIndent;
                if (row.folder) {
                    ZorPixel p = PalettePixel(sel ? PAL_WHITE : PAL_GREY50);
                    ZorSetColor(&cell, p);
                    ZorDrawRect(&cell, tx + 1, ty + 3, 9, 9, 0);
                    ZorDrawHLine(&cell, tx + 3, ty + 7, 5);
                    // The upright stroke turns the minus of an open folder into the plus of a
                    // closed one.
                    if (!row.open) ZorDrawVLine(&cell, tx + 5, ty + 5, 5);
                }
                // Rows that are not folders leave the same 12 pixels, so texts of one depth line
                // up. lbHandle uses the same width as its fold zone, so the two must change
                // together.
                tx += 12;
                if (row.icon) {
                    drawIcon(&cell, tx, ty, row.icon);
                    tx += 18;
                }
            } else if (c == 0 && row.icon) {
                drawIcon(&cell, tx, ty, row.icon);
                tx += 18;
            }
            tx += LookText(&cell, tx, ty, row.cells[c], fg, dis);
            // The comment follows the text inside the first column and is clipped with it, so a
            // narrow column cuts it off.
            if (c == 0 && row.comment && *row.comment)
                LookText(&cell, tx + 8, ty, row.comment, PalettePixel(sel ? PAL_YELLOW : PAL_DARK_GREEN), dis);
            x += lb->widths[c];
        }
    }
    LookFrame(ds, r.x, r.y, r.w, r.h, LOOK_SUNKEN);
    if (WidgetHasFocus(&lb->head)) LookFocus(ds, r.x + 2, r.y + 2, r.w - 4, r.h - 4);
    WidgetMarkDirty(&lb->head);
}

void paint(ListBox *lb)
{
    // Done before the paint check, so the offsets and bars are right even when nothing can be
    // drawn at the moment.
    syncBars(lb);
    if (!CanPaint(&lb->head)) return;
    paintRows(lb);
    for (int s = 0; s < lb->sub_count; s++)
        if (lb->sub[s] && lb->sub[s]->head.enable != WIDGET_HIDDEN) innerScrollWidgetOps.redraw(lb->sub[s]);
}

void barMoved(void *widget, int, void *arg)
{
    auto *lb = static_cast<ListBox *>(arg);
    auto *s = static_cast<ScrollWidget *>(widget);
    if (s == lb->sub[0]) lb->top = s->pos;
    else lb->left = s->pos;
    // Only the rows are painted: the bar already holds this position, so nothing has to be copied
    // back to it.
    paintRows(lb);
}

void ensureVisible(ListBox *lb, int row)
{
    std::vector<int> rows = visible(lb);
    auto it = std::find(rows.begin(), rows.end(), row);
    // A row inside a closed folder has no slot, so the scroll position stays as it is.
    if (it == rows.end()) return;
    int k = static_cast<int>(it - rows.begin());
    if (k < lb->top) lb->top = k;
    // Slot 7 with a page of 5 gives top 3, which shows slots 3 to 7. The bar learns of it at the
    // next paint.
    if (k >= lb->top + pageRows(lb)) lb->top = k - pageRows(lb) + 1;
}

void clearSelection(ListBox *lb)
{
    for (int i = 0; i < lb->row_count; i++) lb->rows[i].selected = 0;
}

// Visible-row position of a content point, -1 none.
int slotAt(const ListBox *lb, int x, int y)
{
    if (!WidgetContains(&lb->head, x, y)) return -1;
    int rel = y - static_cast<int>(lb->head.y) - 2 - headerHeight(lb);
    if (rel < 0) return -1;
    // There is no upper limit: a point below the last row gives a slot past the visible ones, so
    // callers must compare it with their count.
    return lb->top + rel / LISTBOX_ROW_HEIGHT;
}

void lbDraw(void *w) { paint(static_cast<ListBox *>(w)); }
void lbEnable(void *w)
{
    auto *lb = static_cast<ListBox *>(w);
    lb->head.enable = WIDGET_ENABLED;
    // The bars are entries of their own in the manager, so their state has to be set along with
    // the list's.
    for (int s = 0; s < lb->sub_count; s++) lb->sub[s]->head.enable = WIDGET_ENABLED;
    paint(lb);
}
void lbDisable(void *w)
{
    auto *lb = static_cast<ListBox *>(w);
    lb->head.enable = WIDGET_DISABLED;
    for (int s = 0; s < lb->sub_count; s++) lb->sub[s]->head.enable = WIDGET_DISABLED;
    paint(lb);
}

void lbHandle(InterFaceManager *, WidgetManager *wm, void *w, int *index)
{
    auto *lb = static_cast<ListBox *>(w);
    const ZorInput &in = InputOf(wm);
    // This return skips the key handling at the end as well as the mouse.
    if (!WidgetPointerFree(wm, lb)) return;
    bool inside = PointerIn(wm, &lb->head);
    if (inside && (in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 || in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0)) {
        // Three rows for each wheel step. The sum may leave the range, since paint clamps it
        // before drawing.
        lb->top += 3 * (in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP]);
        paint(lb);
        *index = 0;
        return;
    }
    if (in.pressed[ZOR_BUTTON_LEFT] > 0 && !inside) lb->keys = 0; // keys go elsewhere now
    if (in.pressed[ZOR_BUTTON_LEFT] > 0 && inside) {
        *index = 0;
        lb->keys = 1;
        std::vector<int> rows = visible(lb);
        int slot = slotAt(lb, in.content_x, in.content_y);
        // A press on the header or below the last row takes the keyboard but leaves the selection
        // alone.
        if (slot < 0 || slot >= static_cast<int>(rows.size())) return;
        int row = rows[static_cast<size_t>(slot)];
        ListRow &r = lb->rows[row];
        int toggleX = static_cast<int>(lb->head.x) + 2 - lb->left + r.depth * kIndent;
        // The fold zone is scrolled and indented like the drawn box: at depth 2 with left 0 it
        // starts 34 pixels from the list's edge and is 12 wide. A press there folds the row
        // without selecting it.
        if (lb->tree && r.folder && in.content_x >= toggleX && in.content_x < toggleX + 12) {
            ListBoxSetOpen(lb, row, !r.open);
            WidgetNotify(lb, LISTBOX_FOLDED);
            return;
        }
        bool ctrl = in.modifiers & ZOR_MOD_CTRL, shift = in.modifiers & ZOR_MOD_SHIFT;
        if (lb->multiple && ctrl) {
            // Ctrl flips this row and keeps the others, so the list may end up with nothing
            // selected while current still points here.
            r.selected = !r.selected;
            lb->anchor = row;
        } else if (lb->multiple && shift && lb->anchor >= 0) {
            clearSelection(lb);
            auto a = std::find(rows.begin(), rows.end(), lb->anchor);
            // The range runs over visible slots, so rows inside closed folders are not picked. An
            // anchor at slot 2 and a press at slot 5 select slots 2 to 5. The anchor stays, so the
            // next Shift press spans from the same row; if it is hidden, only the pressed row is
            // selected.
            int from = a == rows.end() ? slot : static_cast<int>(a - rows.begin());
            for (int k = std::min(from, slot); k <= std::max(from, slot); k++) lb->rows[rows[static_cast<size_t>(k)]].selected = 1;
        } else {
            clearSelection(lb);
            r.selected = 1;
            lb->anchor = row;
        }
        lb->current = row;
        bool dbl = in.button[ZOR_BUTTON_LEFT].click_state == ZOR_CLICK_DOUBLE;
        // Done before the selection is reported, so the handler finds the new fold state. No
        // LISTBOX_FOLDED is sent on this path.
        if (dbl && lb->tree && r.folder) ListBoxSetOpen(lb, row, !r.open);
        paint(lb);
        WidgetNotify(lb, LISTBOX_SELECTED);
        if (dbl) {
            // A handler may have freed the list; nothing of it is read after this.
            lb->double_clicked = row;
            WidgetNotify(lb, LISTBOX_DOUBLE_CLICK);
        }
        return;
    }
    bool keys = lb->keys || WidgetHasFocus(&lb->head);
    uint32_t code = WidgetEditCode(&wm->window->key_event);
    if (!keys || code == 0) return;
    std::vector<int> rows = visible(lb);
    if (rows.empty()) return;
    auto at = std::find(rows.begin(), rows.end(), lb->current);
    // It is -1 when there is no current row or when that row lies in a closed folder. Up and Down
    // then both land on the first visible row.
    int k = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
    int next = k;
    switch (code) {
    case EDIT_UP: next = std::max(0, k - 1); break;
    case EDIT_DOWN: next = std::min(static_cast<int>(rows.size()) - 1, k + 1); break;
    case EDIT_PAGE_UP: next = std::max(0, k - pageRows(lb)); break;
    case EDIT_PAGE_DOWN: next = std::min(static_cast<int>(rows.size()) - 1, k + pageRows(lb)); break;
    case EDIT_HOME: next = 0; break;
    case EDIT_END: next = static_cast<int>(rows.size()) - 1; break;
    case EDIT_LEFT:
    case EDIT_RIGHT:
        // Right opens the current folder and Left closes it; on other rows both keys do nothing.
        if (k >= 0 && lb->tree && lb->rows[lb->current].folder) {
            ListBoxSetOpen(lb, lb->current, code == EDIT_RIGHT);
            WidgetNotify(lb, LISTBOX_FOLDED);
        }
        return;
    case EDIT_ENTER:
        if (k >= 0) {
            // Enter reports the same event as a double click, so one handler serves both, but it
            // does not open or close a folder by itself.
            lb->double_clicked = lb->current;
            WidgetNotify(lb, LISTBOX_DOUBLE_CLICK);
        }
        return;
    default:
        return;
    }
    // At either end of the list the cursor has nowhere to go, and no selection is reported.
    if (next == k || next < 0) return;
    int row = rows[static_cast<size_t>(next)];
    clearSelection(lb);
    lb->rows[row].selected = 1;
    // Moving by key reduces a multiple selection to one row and restarts Shift ranges from it.
    lb->current = lb->anchor = row;
    // Must come before paint, which clamps top and passes it on to the bar.
    ensureVisible(lb, row);
    paint(lb);
    WidgetNotify(lb, LISTBOX_SELECTED);
}

void *lbCreate(WidgetManager *wm, const void *params)
{
    auto *p = static_cast<const ListBoxParams *>(params);
    auto *lb = new (std::nothrow) ListBox;
    if (!lb) WidgetAbort("CreateWidget allocate memory Miss!!");
    lb->head.x = p->x;
    lb->head.y = p->y;
    // The head covers just the rows; the 16 pixels at the right and bottom belong to the bars, so
    // presses there are not the list's. A requested width of 464 leaves 448, and a single column
    // without a given width then takes all 448, with nothing to scroll sideways.
    lb->head.w = std::max(8.0, p->w - kBar);
    lb->head.h = std::max(8.0, p->h - kBar);
    lb->head.manager = wm;
    lb->columns = std::clamp(p->columns, 1, static_cast<int>(LISTBOX_MAX_COLUMNS));
    for (int c = 0; c < lb->columns; c++) {
        lb->widths[c] = p->widths ? std::max(8, p->widths[c]) : static_cast<int>(lb->head.w);
        if (p->titles) lb->titles[c] = CopyText(p->titles[c]);
    }
    lb->multiple = p->multiple;
    lb->tree = p->tree;
    // The bars are entries of their own, added before the list itself.
    ScrollParams vp{p->x + p->w - kBar, p->y, kBar, p->h - kBar, SCROLL_VERTICAL, 0, 1, 0};
    ScrollParams hp{p->x, p->y + p->h - kBar, p->w - kBar, kBar, SCROLL_HORIZONTAL, 0, 1, 0, SCROLL_TEXT_COLUMN};
    lb->sub[0] = static_cast<ScrollWidget *>(AddWidget(wm, WIDGET_SCROLL_INNER, &vp));
    lb->sub[1] = static_cast<ScrollWidget *>(AddWidget(wm, WIDGET_SCROLL_INNER, &hp));
    lb->sub_count = 2;
    for (int s = 0; s < 2; s++) {
        lb->sub[s]->owner = lb;
        WidgetStoreCallback(lb->sub[s], barMoved, lb, 0, 0, 0);
    }
    // Replaces the placeholder ranges given to the bars above with the real page and content
    // sizes.
    syncBars(lb);
    return lb;
}

void freeRow(ListRow &r)
{
    // Walks the whole cell array, not just the columns in use, and so relies on unused cells being
    // null.
    for (char *&c : r.cells) {
        std::free(c);
        c = nullptr;
    }
    std::free(r.comment);
    r.comment = nullptr;
}

void lbFree(void *w)
{
    auto *lb = static_cast<ListBox *>(w);
    // Rows and titles are freed here but not the bars, which the manager holds as entries.
    for (int i = 0; i < lb->row_count; i++) freeRow(lb->rows[i]);
    std::free(lb->rows);
    for (char *t : lb->titles) std::free(t);
    delete lb;
}

} // namespace

const WidgetOps listBoxOps = {lbDraw, lbEnable, lbDisable, lbDraw, WidgetStoreCallback, lbHandle};
extern const WidgetClass listBoxClass = {&listBoxOps, lbCreate, lbFree, nullptr, nullptr};

int ListBoxAddRow(ListBox *lb, const char *const *cells, int depth, int folder, int icon, intptr_t data)
{
    if (lb->row_count == lb->row_cap) {
        // The capacity goes 16, 32, 64 and so on. Growing may move the array, so no reference to a
        // row may be kept across an add.
        lb->row_cap = lb->row_cap ? lb->row_cap * 2 : 16;
        lb->rows = static_cast<ListRow *>(WidgetRealloc(lb->rows, sizeof(ListRow) * static_cast<size_t>(lb->row_cap),
                                                        "ListBox reallocate memory Miss!!"));
    }
    ListRow &r = lb->rows[lb->row_count];
    // Grown memory is uninitialised, so the row starts from zeros. freeRow depends on this for the
    // comment and the unused cells.
    std::memset(&r, 0, sizeof r);
    // A non-null cells must hold one text for each column; null gives a row of empty texts.
    for (int c = 0; c < lb->columns; c++) r.cells[c] = CopyText(cells ? cells[c] : "");
    r.depth = std::max(0, depth);
    r.folder = folder;
    // Folders start open, so the children added after them show at once.
    r.open = 1;
    r.icon = icon;
    r.data = data;
    lb->row_count++;
    paint(lb);
    return lb->row_count - 1;
}

void ListBoxSetComment(ListBox *lb, int row, const char *comment)
{
    if (row < 0 || row >= lb->row_count) return;
    std::free(lb->rows[row].comment);
    // Null removes the comment, and the row is drawn without one.
    lb->rows[row].comment = comment ? CopyText(comment) : nullptr;
    paint(lb);
}

void ListBoxClear(ListBox *lb)
{
    for (int i = 0; i < lb->row_count; i++) freeRow(lb->rows[i]);
    // The array and its capacity are kept for the rows added next.
    lb->row_count = 0;
    lb->current = lb->anchor = -1;
    lb->top = 0;
    paint(lb);
}

int ListBoxSelected(const ListBox *lb)
{
    // The first in row order, which in a multiple selection need not be the current row.
    for (int i = 0; i < lb->row_count; i++)
        if (lb->rows[i].selected) return i;
    return -1;
}

int ListBoxIsSelected(const ListBox *lb, int row) { return row >= 0 && row < lb->row_count && lb->rows[row].selected; }

void ListBoxSelect(ListBox *lb, int row, int add)
{
    // A row of -1 without add therefore just clears the selection; current and anchor keep their
    // values.
    if (!add || !lb->multiple) clearSelection(lb);
    if (row >= 0 && row < lb->row_count) {
        lb->rows[row].selected = 1;
        lb->current = lb->anchor = row;
        // Closed folders are not opened for it: a row hidden in one is selected but not scrolled
        // to.
        ensureVisible(lb, row);
    }
    paint(lb);
}

void ListBoxSetOpen(ListBox *lb, int row, int open)
{
    if (row < 0 || row >= lb->row_count || !lb->rows[row].folder) return;
    lb->rows[row].open = open ? 1 : 0;
    // Rows that disappear lose their selection.
    if (!open) {
        // The descendants are the deeper rows that follow directly; the first row of the same or a
        // smaller depth ends them. current may still point at a hidden row, which the key handling
        // treats as no position.
        for (int i = row + 1; i < lb->row_count && lb->rows[i].depth > lb->rows[row].depth; i++)
            lb->rows[i].selected = 0;
    }
    paint(lb);
}

int ListBoxVisibleRows(const ListBox *lb, int *out, int max)
{
    int n = 0, hideBelow = -1; // depth of a closed folder being skipped
    for (int i = 0; i < lb->row_count; i++) {
        const ListRow &r = lb->rows[i];
        if (hideBelow >= 0) {
            if (r.depth > hideBelow) continue;
            // This row lies outside the closed folder but may be a closed one itself, so it goes
            // on through the checks below. Depths 0 (closed), 1, 2, 1, 0 give rows 0 and 4.
            hideBelow = -1;
        }
        // Rows past max are counted but not written, so the returned number can exceed what out
        // holds.
        if (n < max) out[n] = i;
        n++;
        if (lb->tree && r.folder && !r.open) hideBelow = r.depth;
    }
    return n;
}

int ListBoxWidestRow(const ListBox *lb)
{
    int widest = 0;
    for (int i = 0; i < lb->row_count; i++) {
        const ListRow &row = lb->rows[i];
        // Repeats the spacing of paintRows and must change with it. In a tree, depth 1 with an
        // icon and a 40 pixel text gives 2 + 28 + 18 + 40 = 88, and 92 with the margin added
        // below. Rows hidden in closed folders count too.
        int w = 2 + (lb->tree ? row.depth * kIndent + 12 : 0) + (row.icon ? 18 : 0) + LookTextWidth(row.cells[0]);
        if (lb->tree && row.comment && *row.comment) w += 8 + LookTextWidth(row.comment);
        widest = std::max(widest, w + 4);
    }
    return widest;
}

int ListBoxRowAt(const ListBox *lb, int x, int y)
{
    int slot = slotAt(lb, x, y);
    if (slot < 0) return -1;
    std::vector<int> rows = visible(lb);
    // Turns the slot into a row index, so folding does not shift the answer; a point below the
    // last row gives -1.
    return slot < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(slot)] : -1;
}

void ListBoxMove(ListBox *lb, double x, double y, double w, double h)
{
    lb->head.x = x;
    lb->head.y = y;
    // The same split between rows and bars as in lbCreate. Column widths stay as they were, so
    // resizing changes how far the list scrolls sideways.
    lb->head.w = std::max(8.0, w - kBar);
    lb->head.h = std::max(8.0, h - kBar);
    if (ScrollWidget *v = lb->sub[0]) {
        v->head.x = x + w - kBar;
        v->head.y = y;
        v->head.h = h - kBar;
    }
    if (ScrollWidget *s = lb->sub[1]) {
        s->head.x = x;
        s->head.y = y + h - kBar;
        s->head.w = w - kBar;
    }
    // The whole manager is drawn, since the area the list has left needs repainting as well.
    if (lb->head.manager) WidgetManager_Draw(lb->head.manager);
}

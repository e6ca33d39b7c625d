// The layout pass: every position is derived from the column offsets of the
// start line and the row offsets down each column.
#include "flow/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/textcode.h"

namespace {

int isJunctionType(int type)
{
    return type == kSymMerge || type == kSymMerge2 || type == kSymSideMerge || type == kSymSideMerge2 ||
           type == kSymBranchOut || type == kSymBranchOut2;
}

int isMergeInType(int type) { return type == kSymMerge || type == kSymMerge2; }

// Gap rows a junction or pack part keeps above itself.
int gapAbove(const SymbolRecord *r)
{
    if (!r) return 0;
    if (isJunctionType(r->type) || r->type == kSymPackTop || r->type == kSymPackBottom)
        return std::max(0, r->link2Con);
    return 0;
}

struct Pass {
    SymbolTable *t;
    int mode;
    int visits = 0;
    int limit;
    int stopped = 0;
    int placed = 0; // distinct records placed
    // Per slot: placed in this pass (so side walks stop where a column is
    // already laid out), and on a column walked from its top (so side walks
    // leave it to that walk). Kept beside the table rather than in the
    // records' visit words: a pass over an unchanged flow then writes
    // nothing to them.
    std::vector<uint8_t> mark;
    Pass(SymbolTable *table, int m)
        : t(table), mode(m), limit(layoutVisitLimit(table)), mark(static_cast<size_t>(table->capacity), 0)
    {
    }
    float minX = 1.0e9f, maxX = 0.0f, maxY = 0.0f;
};

constexpr uint8_t kPlaced = 1;
constexpr uint8_t kWalked = 2;

// Marks the column from rec down along link 1 as walked from its top.
void markColumn(Pass &p, int rec)
{
    for (int steps = 0; symbolAt(p.t, rec) && !(p.mark[rec] & kWalked) && steps < p.t->capacity; steps++) {
        p.mark[rec] |= kWalked;
        rec = p.t->records[rec].next1;
    }
}

void place(Pass &p, int rec, float x, float y)
{
    SymbolRecord &r = p.t->records[rec];
    if (!(p.mark[rec] & kPlaced)) {
        p.mark[rec] |= kPlaced;
        p.placed++;
    }
    // Unchanged words are not rewritten: a large flow is mostly laid out
    // where it already stands, and clean cache lines need no write-back.
    if (r.x != x) r.x = x;
    if (r.y != y) r.y = y;
    if (r.visit) r.visit = 0;
    if (r.work2) r.work2 = 0;
    if (r.work3) r.work3 = 0;
    p.minX = std::min(p.minX, x);
    p.maxX = std::max(p.maxX, x);
    p.maxY = std::max(p.maxY, y);
}

// One more visit; false (and the console line) when the pass has visited
// more records than the table holds, which only a cycle can make.
bool visit(Pass &p)
{
    if (++p.visits <= p.limit) return true;
    ZorPrint("表示ループリミット[%d]\n", p.visits);
    p.stopped = 1;
    return false;
}

// Places the column from rec down; side structures through link 2 are laid
// out as they are met. A side walk stops where this pass already placed and
// where a column walked from its top begins (a branch-out junction's merge
// in the main column, a side branch that its own column holds): each record
// is placed once.
int walkColumn(Pass &p, int rec, float x, float y, int side)
{
    SymbolTable *t = p.t;
    while (SymbolRecord *r = symbolAt(t, rec)) {
        if (side && p.mark[rec]) return 0;
        if (!visit(p)) return 1;
        if (r->next1 >= 0 && r->next1 < t->capacity) {
            // The next record is needed at once; start fetching it now.
            const char *n = reinterpret_cast<const char *>(&t->records[r->next1]);
            __builtin_prefetch(n);
            __builtin_prefetch(n + 64);
            __builtin_prefetch(n + 128);
        }
        place(p, rec, x, y);
        if ((r->type == kSymDecision || r->type == kSymBranchOut || r->type == kSymBranchOut2) && r->next2 >= 0) {
            if (walkColumn(p, r->next2, x + static_cast<float>(r->link2Cols), y, 1)) return 1;
        }
        if (p.mode == 7 && r->type == kSymPackTop && packClosed(t, rec)) {
            int bottom = matchingPackBottom(t, rec);
            if (SymbolRecord *b = symbolAt(t, bottom)) {
                // Closed: the bottom stands one row below the top, the inside is skipped.
                if (!visit(p)) return 1;
                place(p, bottom, x, y + 1.0f);
                r = b;
                rec = bottom;
                y += 1.0f;
            }
        }
        if (r->next1 < 0) return 0;
        y += static_cast<float>(effectiveRows(t, rec));
        rec = r->next1;
    }
    return 0;
}

// Row offset from a column head to its first symbol.
int headRows(const SymbolTable *t, int head)
{
    const SymbolRecord *h = symbolAt(t, head);
    const SymbolRecord *first = symbolAt(t, h->next1);
    int rows = h->link1Rows + gapAbove(first);
    if (rows < 1 && !(first && isMergeInType(first->type))) rows = 1;
    return rows;
}

void takeExtent(FlowView *view, const Pass &p)
{
    view->minX = p.minX;
    view->maxX = p.maxX;
    view->maxY = p.maxY;
    view->columns = std::max(view->columns, p.maxX + 5.0f);
    view->rows = std::max(view->rows, p.maxY + 50.0f);
}

} // namespace

int layoutVisitLimit(const SymbolTable *t) { return std::max(t->capacity, 1); }

int columnWidthFor(int printSize)
{
    if (printSize < 4 || printSize > 16) printSize = 6;
    return static_cast<int>(std::lround(printSize / 10.0 * 384.0));
}

int effectiveRows(const SymbolTable *t, int record)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r) return 1;
    int rows = r->link1Rows + gapAbove(symbolAt(t, r->next1));
    if (rows < 1 && !isMergeInType(r->type)) rows = 1;
    return rows;
}

int relayout(FlowView *view, int mode)
{
    if (!view || !view->flow || !view->flow->table) return -1;
    if (mode == 1) {
        view->redraw = 1;
        return 0;
    }
    SymbolTable *t = view->flow->table;
    for (ColumnIndex &c : t->index) c.head = -1;
    if (t->count < 1) return -1;

    Pass p(t, mode);

    // Every column walked from its head first, so side walks know where to stop.
    int head = t->startLine;
    for (int heads = 0; symbolAt(t, head) && heads <= t->capacity; heads++) {
        markColumn(p, t->records[head].next1);
        head = t->records[head].next2;
    }
    float x = t->startX, y = t->startY;
    head = t->startLine;
    for (int heads = 0; symbolAt(t, head) && heads <= t->capacity && !p.stopped; heads++) {
        SymbolRecord &h = t->records[head];
        int col = static_cast<int>(x);
        if (col >= 0) {
            coverColumn(t, col);
            ColumnIndex &e = t->index[col];
            const SymbolRecord *other = symbolAt(t, e.head);
            if (!other || other->y > y) e.head = head;
        }
        place(p, head, x, y);
        if (h.next1 >= 0) {
            // The start terminal stands on the start line under its head;
            // every other column starts at least a row below it.
            int rows = h.next1 == 0 ? 0 : headRows(t, head);
            walkColumn(p, h.next1, x, y + static_cast<float>(rows), 0);
        }
        if (h.next2 < 0) break;
        x += static_cast<float>(h.link2Cols);
        head = h.next2;
    }
    // Placed records had their scratch words cleared on the way; sweep the
    // table only when some live record was not reached (free text, a part
    // cut off from every column, the inside of a closed pack).
    if (p.placed + static_cast<int>(freeTextChain(t).size()) < t->count) {
        int range = std::min(writtenRange(t), t->capacity - 1);
        for (int i = 0; i <= range; i++) {
            SymbolRecord &r = t->records[i];
            if (!(p.mark[i] & kPlaced)) r.visit = r.work2 = r.work3 = 0;
        }
    } else {
        for (int r : freeTextChain(t)) {
            SymbolRecord &f = t->records[r];
            f.visit = f.work2 = f.work3 = 0;
        }
    }
    if (mode != 5) takeExtent(view, p);
    if (mode == 0 || mode == 7) view->redraw = 1;
    return 0;
}

int layoutFrom(FlowView *view, int record, float x, float y, int mode)
{
    if (!view || !view->flow || !view->flow->table) return 0;
    Pass p(view->flow->table, mode);
    markColumn(p, record);
    int stopped = walkColumn(p, record, x, y, 0);
    if (mode != 5) {
        p.minX = std::min(p.minX, view->minX);
        p.maxX = std::max(p.maxX, view->maxX);
        p.maxY = std::max(p.maxY, view->maxY);
        takeExtent(view, p);
    }
    return stopped;
}

void layoutColumnBelow(SymbolTable *t, int record)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r) return;
    float x = r->x, y = r->y;
    int visits = 0;
    for (int rec = record; symbolAt(t, rec) && symbolAt(t, t->records[rec].next1);) {
        if (++visits > layoutVisitLimit(t)) {
            ZorPrint("表示ループリミット[%d]\n", visits);
            return;
        }
        y += static_cast<float>(effectiveRows(t, rec));
        rec = t->records[rec].next1;
        t->records[rec].x = x;
        t->records[rec].y = y;
    }
}

GridPoint gridPointAt(const FlowView *view, double px, double py)
{
    double s = view->scale > 0.0 ? view->scale : 1.0;
    int w = view->columnWidth > 0 ? view->columnWidth : 1;
    long long cx = static_cast<long long>(px / s + 72.0 + view->hpos);
    float x = static_cast<float>(cx / w);
    double content = view->vpos + py / s;
    double t = content / kRowHeight;
    double f = t - std::trunc(t);
    long long cy = static_cast<long long>(content);
    float r = static_cast<float>(cy / kRowHeight);
    if (f < 0.2) return {x, r - 0.5f};
    if (f > 0.8) return {x, r + 0.5f};
    return {x, r};
}

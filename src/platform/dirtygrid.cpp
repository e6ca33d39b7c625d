/*
 * Keeps a list of changed column spans for each row of 16-pixel tiles. ZorMarkDirtyArea turns a
 * pixel rectangle into tiles and passes each row to ZorDirtyAddSpan, which merges or inserts;
 * ZorDirtyTakeSpan removes spans one at a time and ZorDirtyRowSpans reads them without removing.
 * Within a row the spans are half-open, ascending and separated by at least one clean tile. Nodes
 * are allocated once with the grid and move between a row's free list and its used list.
 */
#include "platform/dirtygrid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/draw_internal.h"
#include "platform/drawset.h"

namespace {

// Keeps the grid within a size any real window could have.
constexpr int64_t kMaxTiles = int64_t{1} << 24;

// Empties the row and rebuilds its free list. Since pool is cols + 2, each row owns cols nodes:
// with 40 columns, row 2 starts at node 80. Head and tail point at each other inside the row, so a
// row must not be copied or moved in memory.
void ResetRow(ZorDirtyGrid *grid, int r)
{
    ZorDirtyRow *row = &grid->row[r];
    row->head = {nullptr, &row->tail, -1, 0, -1};
    row->tail = {&row->head, nullptr, grid->cols, 0, grid->cols};
    ZorDirtyNode *nodes = grid->base + static_cast<int64_t>(r) * (grid->pool - 2);
    row->free = nullptr;
    for (int i = grid->pool - 3; i >= 0; i--) {
        nodes[i].prev = nullptr;
        nodes[i].next = row->free;
        nodes[i].x = nodes[i].w = nodes[i].xb = 0;
        row->free = &nodes[i];
    }
}

// Needs no null checks because head and tail surround each used node. It overwrites n->next with
// the free list link, so callers must not follow n afterwards.
void Unlink(ZorDirtyRow *row, ZorDirtyNode *n)
{
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = row->free;
    n->prev = nullptr;
    row->free = n;
}

void PrintNode(const ZorDirtyNode *n)
{
    std::printf("%p[x=%d w=%d xb=%d]-", static_cast<const void *>(n), n->x, n->w, n->xb);
}

void PrintExhausted(const ZorDirtyGrid *grid, int r)
{
    const ZorDirtyRow *row = &grid->row[r];
    std::printf("emptyAreaNon!Y=%d\n", r);
    std::printf("base=%p\n", static_cast<const void *>(grid->base));
    std::printf("emptylist=");
    for (const ZorDirtyNode *n = row->free; n; n = n->next) PrintNode(n);
    std::printf("\n");
    std::printf("uselist  =");
    for (const ZorDirtyNode *n = row->head.next; n != &row->tail; n = n->next) PrintNode(n);
    std::printf("\n");
}

// Grows p to [x0, x1) and swallows every following span it now reaches.
void MergeFrom(ZorDirtyRow *row, ZorDirtyNode *p, int x0, int x1)
{
    p->x = std::min(p->x, x0);
    p->xb = std::max(p->xb, x1);
    // Touching spans are joined as well. With p at [2,5), adding [4,8) gives [2,8); a following
    // [8,10) starts at 8 and is swallowed, leaving [2,10) with width 8.
    while (p->next != &row->tail && p->next->x <= p->xb) {
        p->xb = std::max(p->xb, p->next->xb);
        Unlink(row, p->next);
    }
    p->w = p->xb - p->x;
}

} // namespace

ZorDirtyGrid *ZorCreateDirtyGrid(int cols, int rows)
{
    // Widened to 64 bits before multiplying, so large sizes can't overflow past the limit check.
    if (cols < 1 || rows < 1 || static_cast<int64_t>(cols) * rows > kMaxTiles) return nullptr;
    auto *grid = new ZorDirtyGrid;
    grid->cols = cols;
    grid->rows = rows;
    grid->pool = cols + 2;
    grid->base = new ZorDirtyNode[static_cast<size_t>(rows) * cols];
    grid->row = new ZorDirtyRow[rows];
    // Required before first use, as this sets up the sentinels and free lists.
    ZorDirtyClear(grid);
    return grid;
}

void ZorFreeDirtyGrid(ZorDirtyGrid *grid)
{
    if (!grid) return;
    delete[] grid->base;
    delete[] grid->row;
    delete grid;
}

void ZorDirtyClear(ZorDirtyGrid *grid)
{
    if (!grid) return;
    for (int r = 0; r < grid->rows; r++) ResetRow(grid, r);
}

void ZorDirtyAddSpan(ZorDirtyGrid *grid, int r, int x, int w)
{
    if (!grid || r < 0 || r >= grid->rows || w <= 0) return;
    int x0 = std::max(x, 0);
    // The end is computed from the unclipped x in 64 bits: x = -3 with w = 5 gives [0,2), and a
    // large sum can't overflow.
    int x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x) + w, grid->cols));
    if (x1 <= x0) return;
    ZorDirtyRow *row = &grid->row[r];
    ZorDirtyNode *p = row->head.next;
    while (p != &row->tail && p->xb < x0) p = p->next;
    // p is the first span ending at or after x0. If it also starts by x1 the two meet and are
    // merged; otherwise the new span belongs just before p. Adding [5,7) to [0,3) and [10,12) puts
    // it between them.
    if (p != &row->tail && p->x <= x1) {
        MergeFrom(row, p, x0, x1);
        return;
    }
    if (!row->free) {
        // Cannot happen for spans clipped to the grid; keep the area dirty
        // by widening a neighbour rather than losing it.
        PrintExhausted(grid, r);
        ZorDirtyNode *q = p != &row->tail ? p : p->prev;
        if (q != &row->head) MergeFrom(row, q, x0, x1);
        return;
    }
    ZorDirtyNode *n = row->free;
    row->free = n->next;
    n->x = x0;
    n->xb = x1;
    n->w = x1 - x0;
    n->prev = p->prev;
    n->next = p;
    p->prev->next = n;
    p->prev = n;
}

// Takes the leftmost span starting beyond after, so -1 begins a row and passing back the returned
// x continues it.
int ZorDirtyTakeSpan(ZorDirtyGrid *grid, int r, int after, int *x, int *w)
{
    if (!grid || r < 0 || r >= grid->rows) return 0;
    ZorDirtyRow *row = &grid->row[r];
    for (ZorDirtyNode *p = row->head.next; p != &row->tail; p = p->next) {
        if (p->x <= after) continue;
        if (x) *x = p->x;
        if (w) *w = p->w;
        Unlink(row, p);
        return 1;
    }
    return 0;
}

// Returns the full number of spans even when it exceeds max, so a null out can be used to count
// first.
int ZorDirtyRowSpans(const ZorDirtyGrid *grid, int r, ZorDirtySpan *out, int max)
{
    if (!grid || r < 0 || r >= grid->rows) return 0;
    const ZorDirtyRow *row = &grid->row[r];
    int n = 0;
    for (const ZorDirtyNode *p = row->head.next; p != &row->tail; p = p->next, n++)
        if (out && n < max) out[n] = {p->x, p->w};
    return n;
}

// Tile rule: rows y/16 .. (y+h-1)/16 get the span at column x/16 of
// (w+16)/16 + 1 tiles (C division, so it may cover two tiles more).
void ZorMarkDirtyArea(ZorDrawset *ds, int64_t x, int64_t y, int64_t w, int64_t h)
{
    if (!ds || !ds->dirty_tracking || !ds->dirty || w <= 0 || h <= 0) return;
    ZorDirtyGrid *grid = ds->dirty;
    int64_t r0 = std::max<int64_t>(y / 16, 0);
    int64_t r1 = std::min<int64_t>((y + h - 1) / 16, grid->rows - 1);
    if (r0 > r1) return;
    int64_t c0 = x / 16;
    // For x = 20 and w = 16 this gives columns 1 to 3, though the pixels reach only columns 1 and
    // 2. It must be worked out before c0 is clamped, or a negative start would lengthen the span.
    int64_t c1 = c0 + (w + 16) / 16 + 1; // exclusive
    c0 = std::max<int64_t>(c0, 0);
    c1 = std::min<int64_t>(c1, grid->cols);
    if (c1 <= c0) return;
    for (int64_t r = r0; r <= r1; r++)
        ZorDirtyAddSpan(grid, static_cast<int>(r), static_cast<int>(c0), static_cast<int>(c1 - c0));
}

void ZorMarkDirty(ZorDrawset *ds, int x, int y, int w, int h) { ZorMarkDirtyArea(ds, x, y, w, h); }

void ZorMarkDirtyPixel(ZorDrawset *ds, int x, int y)
{
    if (!ds || !ds->dirty_tracking || !ds->dirty) return;
    // Two tiles is what the area rule gives for a width of 1: (1 + 16) / 16 + 1.
    ZorDirtyAddSpan(ds->dirty, y / 16, x / 16, 2);
}

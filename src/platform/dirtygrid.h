// Dirty grid of a window framebuffer: per 16-pixel band, a sorted list of
// spans of 16x16 tiles that changed since the last present.
#pragma once
#include <cstdint>

struct ZorDirtyNode {
    ZorDirtyNode *prev, *next;
    int32_t x, w; // first tile column, width in tiles
    int32_t xb;   // one past the last tile column (x + w)
};

struct ZorDirtyRow {
    ZorDirtyNode head, tail; // list ends; spans lie between them sorted by x
    ZorDirtyNode *free;      // unused nodes of this row, linked by next
};

struct ZorDirtyGrid {
    int32_t cols = 0, rows = 0;
    int32_t pool = 0;               // nodes per row, list ends included
    ZorDirtyNode *base = nullptr;   // rows * (pool - 2) span nodes
    ZorDirtyRow *row = nullptr;
};

struct ZorDirtySpan {
    int32_t x, w;
};

// cols x rows tiles, e.g. (content_width/16 + 1) x (content_height/16 + 1).
// Null for sizes below 1 or too large to allocate.
ZorDirtyGrid *ZorCreateDirtyGrid(int cols, int rows);
void ZorFreeDirtyGrid(ZorDirtyGrid *grid);
// Adds tiles [x, x + w) to a row, clipped to the grid, merged with every span
// it overlaps or touches.
void ZorDirtyAddSpan(ZorDirtyGrid *grid, int row, int x, int w);
// Removes the first span of the row that starts after column `after`
// (-1 for the first one); 1 with its column and width, 0 when none.
int ZorDirtyTakeSpan(ZorDirtyGrid *grid, int row, int after, int *x, int *w);
// Copies up to max spans of a row in order; returns how many the row holds.
int ZorDirtyRowSpans(const ZorDirtyGrid *grid, int row, ZorDirtySpan *out, int max);
// Empties every row.
void ZorDirtyClear(ZorDirtyGrid *grid);

// Layout of a flow on its grid of columns and rows: the layout pass that
// derives every position from the structure, the relayout modes the editing
// operations ask for, the chart extent and the grid point of a click.
#pragma once
#include "flow/flow.h"

// Row height in pixels at scale 1.
constexpr int kRowHeight = 48;

// What a flow window keeps for layout and drawing. The edit window embeds
// one; command-line rendering and tests make their own.
struct FlowView {
    Flow *flow = nullptr;
    // Chart extent of the last layout pass.
    float minX = 1.0e9f, maxX = 0.0f, maxY = 0.0f;
    // Scrollable size in columns and rows; it only grows.
    float columns = 0.0f, rows = 0.0f;
    int columnWidth = 230;          // pixels per grid column at scale 1
    double scale = 1.0;             // view pixels per content pixel
    double hpos = 0.0, vpos = 0.0;  // scroll positions in content pixels
    int width = 0, height = 0;      // view size in pixels
    int redraw = 0;                 // set when a relayout asks for a redraw
};

// Visits one layout pass may make before it gives up: a pass places each
// record once, so more visits than the table has slots means a cycle.
int layoutVisitLimit(const SymbolTable *table);

// Column width in pixels for a print size (4..16, anything else counts as 6).
int columnWidthFor(int printSize);

// Effective rows from a record to its link-1 target (the gap of a junction
// or pack part below is added; below 1 becomes 1 unless the record is a
// merge-in junction).
int effectiveRows(const SymbolTable *table, int record);

// 0, or -1 when the table has no live record (nothing laid out). Mode 1
// only asks for a redraw; 7 collapses closed packs; 5 leaves the extent.
int relayout(FlowView *view, int mode);
// Lays out what hangs below record at (x, y); 1 when the loop limit
// stopped the walk.
int layoutFrom(FlowView *view, int record, float x, float y, int mode);
// Re-places the column below record from its current position.
void layoutColumnBelow(SymbolTable *table, int record);

struct GridPoint {
    float x, y;
};
// Grid position of a pointer position in view pixels; a click in the top or
// bottom fifth of a row band means the half row above or below.
GridPoint gridPointAt(const FlowView *view, double px, double py);

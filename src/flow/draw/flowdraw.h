// Drawing a laid-out flow into any drawset: background, grids, symbols with
// their texts, connection lines, pack frames and status marks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "flow/layout.h"
#include "platform/drawset.h"

// Settings come from app/envfile.h; only a pointer is needed here, so tools
// that cannot include that header (kestragen) can still render.
struct EnvSettings;

// Symbols and lines of the visible part: columns x0..x1 and rows y0..y1
// (grid units), view origin (ox, oy) in content pixels, scale z. Clears the
// one-shot status bits of what it draws.
void drawFlowContents(ZorDrawset *ds, FlowView *view, Flow *flow, double scale, double x0, double x1, double y0,
                      double y1, double ox, double oy, const EnvSettings *env);

// Content x (pixels at scale 1) of the middle of a symbol's picture.
double symbolCentreX(const SymbolRecord &r, double columnWidth);

// A lane bit (1, 2, 4, ...) for a same-column side line between lower and
// upper, or 0 when all laneCount lanes are taken. Clears lower's lane word.
int allocateLane(SymbolTable *table, int lower, int upper, int laneCount);

// The whole view: background, grids by the display options, then the
// contents of what the view's scroll position, scale and size show.
// The head of an EUC-JP text that fits in px pixels (half-width characters
// cw wide), ending with "…" where it is cut.
std::string fitMarked(const std::string &s, double px, double cw = 8);

void drawFlowView(ZorDrawset *ds, FlowView *view, const EnvSettings *env);

// Lays out the flow and writes the whole chart as a PNG picture at the
// scale; env null draws with the default settings. 0 on success, -1 when
// the picture cannot be made (over 16384 pixels a side) or written.
int renderFlowToPng(Flow *flow, const EnvSettings *env, const char *path, double scale = 1.0);

// PNG files of drawsets (8-bit RGB). 0 on success, -1 on failure.
int writePng(const ZorDrawset *ds, const char *path);
// 8-bit RGB rows of a drawset, and of a PNG file (any colour type).
void drawsetRgb(const ZorDrawset *ds, std::vector<uint8_t> *rgb);
int readPngRgb(const char *path, int *width, int *height, std::vector<uint8_t> *rgb);

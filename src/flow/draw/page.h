// Pages of a flow: the grid of pages laid over the chart (as wide as the
// flow's print column count, as tall as the paper's proportion in the print
// direction, starting at the table's page origin), which pages hold symbols,
// and one page drawn into a drawset for printing or previewing.
#pragma once
#include <vector>

#include "flow/layout.h"
#include "platform/drawset.h"

struct EnvSettings;

// Geometry in content pixels at scale 1.
struct PageGrid {
    double columnWidth = 0;
    double width = 0, height = 0; // one page
    double x0 = 0, y0 = 0;        // top-left corner of page (0, 0)
};

struct PageNumber {
    int col = 0, row = 0;
};

PageGrid pageGridOf(const Flow *flow);
// The page under a content position (content pixels, as the view's scroll
// positions count them).
PageNumber pageAt(const Flow *flow, double cx, double cy);
// Every page that holds at least one symbol, by page row from the first,
// and in a row by page column. The flow must be laid out.
std::vector<PageNumber> pagesWithSymbols(const Flow *flow);
bool pageHasSymbols(const Flow *flow, PageNumber page);

// Pixel size of a printed page: the longer side gets dpi pixels.
void pagePixelSize(const Flow *flow, int dpi, int *width, int *height);
// Draws one page into a new plain drawset of pagePixelSize (grids off, the
// symbols, texts and lines that fall on it); null when it cannot be made.
// env null draws with the default settings. The flow must be laid out.
ZorDrawset *renderPage(Flow *flow, const EnvSettings *env, PageNumber page, int dpi);

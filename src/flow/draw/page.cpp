// Pages of a flow and the drawing of one page.
#include "flow/draw/page.h"

#include <algorithm>
#include <cmath>

#include "app/envfile.h"
#include "flow/draw/flowdraw.h"

PageGrid pageGridOf(const Flow *flow)
{
    PageGrid g;
    g.columnWidth = columnWidthFor(flow->printSize);
    // A page is the flow's print column count wide; its height follows the
    // paper's proportions in the print direction.
    g.width = std::clamp(flow->printColumns, 2, 10) * g.columnWidth;
    g.height = flow->printDirection ? g.width / std::sqrt(2.0) : g.width * std::sqrt(2.0);
    if (flow->table) {
        g.x0 = flow->table->pageX * g.columnWidth - 72;
        g.y0 = flow->table->pageY * kRowHeight;
    }
    return g;
}

namespace {

PageNumber pageOf(const PageGrid &g, double cx, double cy)
{
    return {static_cast<int>(std::floor((cx - g.x0) / g.width)), static_cast<int>(std::floor((cy - g.y0) / g.height))};
}

// Pages of the symbols, each once per symbol; heads are no symbols and
// free text beside its symbol goes with that symbol.
template <typename Fn> void eachSymbolPage(const Flow *flow, Fn fn)
{
    const SymbolTable *t = flow->table;
    if (!t) return;
    PageGrid g = pageGridOf(flow);
    int n = std::min<int>(t->capacity, static_cast<int>(t->records.size()));
    for (int i = 0; i < n; i++) {
        const SymbolRecord &r = t->records[i];
        if ((r.status & kStatusFree) || r.type == kSymHead || r.x == kAttachedX) continue;
        if (fn(pageOf(g, symbolCentreX(r, g.columnWidth), r.y * kRowHeight + kRowHeight / 2.0))) return;
    }
}

} // namespace

PageNumber pageAt(const Flow *flow, double cx, double cy) { return pageOf(pageGridOf(flow), cx, cy); }

bool pageHasSymbols(const Flow *flow, PageNumber page)
{
    bool found = false;
    eachSymbolPage(flow, [&](PageNumber p) { return found = p.col == page.col && p.row == page.row; });
    return found;
}

std::vector<PageNumber> pagesWithSymbols(const Flow *flow)
{
    std::vector<PageNumber> pages;
    eachSymbolPage(flow, [&](PageNumber p) {
        pages.push_back(p);
        return false;
    });
    std::sort(pages.begin(), pages.end(),
              [](PageNumber a, PageNumber b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    pages.erase(std::unique(pages.begin(), pages.end(),
                            [](PageNumber a, PageNumber b) { return a.row == b.row && a.col == b.col; }),
                pages.end());
    return pages;
}

void pagePixelSize(const Flow *flow, int dpi, int *width, int *height)
{
    PageGrid g = pageGridOf(flow);
    double z = dpi / std::max(g.width, g.height);
    *width = std::max(1, static_cast<int>(std::lround(g.width * z)));
    *height = std::max(1, static_cast<int>(std::lround(g.height * z)));
}

ZorDrawset *renderPage(Flow *flow, const EnvSettings *env, PageNumber page, int dpi)
{
    if (!flow || !flow->table || dpi < 1) return nullptr;
    EnvSettings settings;
    if (env) {
        settings = *env;
    } else {
        defaultEnvironment(&settings);
        validateEnvironment(&settings);
        computeEnvironmentPixels(&settings);
    }
    // Paper shows the chart, not the editor's guides.
    settings.gridDisplay = settings.mgridDisplay = settings.pageGridDisplay = 0;
    PageGrid g = pageGridOf(flow);
    FlowView view;
    view.flow = flow;
    pagePixelSize(flow, dpi, &view.width, &view.height);
    view.scale = dpi / std::max(g.width, g.height);
    view.hpos = g.x0 + page.col * g.width;
    view.vpos = g.y0 + page.row * g.height;
    // Blittable, so printed free text keeps its TrueType font.
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, view.width, view.height);
    if (!ds) return nullptr;
    drawFlowView(ds, &view, &settings);
    return ds;
}

// Pages go out one at a time: each is rendered at the print quality,
// handed to the printer and freed before the next is drawn.
#include "editor/dialogs/printing.h"

#include <cstdio>

#include "app/envfile.h"
#include "document/uihooks.h"
#include "editor/editor.h"

namespace {

// Selects the pages of a flow, then previews one or has them printed. printFlowWith lays the flow
// out and passes either a rendered page or a plan to the hooks. Once a destination is chosen,
// printPlan opens the job, sends the pages through printPages and closes the job again. Failures
// in printing travel up as an error text, which printPlan shows once at the end.
std::string noDataMessage(PageNumber page)
{
    char text[96];
    std::snprintf(text, sizeof text, "指定ページ<%d,%d>にはデータが有りません。", page.col, page.row);
    return text;
}

// Prints the pages; 0, or -1 with the message in *error.
int printPages(Flow *flow, const std::vector<PageNumber> &pages, ZorPrinter *printer, std::string *error)
{
    // Stops at the first page that fails; pages before it have already been handed to the printer.
    for (PageNumber page : pages) {
        ZorDrawset *ds = renderPage(flow, &envSettings, page, envSettings.dpi);
        if (!ds) {
            *error = "印刷するページを作れません。";
            return -1;
        }
        int status = ZorPrintPage(printer, ds, error);
        // Freed before the status is looked at, so a failed page does not leak its drawset.
        ZorFreeDrawset(ds);
        if (status != 0) return -1;
    }
    return 0;
}

} // namespace

int printFlowWith(AppState *app, Flow *flow, double pickedX, double pickedY, int preview, const PrintHooks *hooks)
{
    if (!flow || !flow->table || !hooks) return -1;
    FlowView view;
    view.flow = flow;
    relayout(&view, 7);
    // A preview shows a single page, so the flow's print range itself is set to 0 and remains so.
    if (preview) flow->printRange = 0;
    std::vector<PageNumber> pages;
    if (flow->printRange == 0) {
        PageNumber page = pageAt(flow, pickedX, pickedY);
        if (!pageHasSymbols(flow, page)) {
            messageBox(-2, -2, noDataMessage(page).c_str());
            return 0;
        }
        if (preview) {
            ZorDrawset *ds = renderPage(flow, &envSettings, page, envSettings.dpi);
            if (!ds) {
                messageBox(-2, -2, "印刷するページを作れません。");
                return -1;
            }
            // The drawset now belongs to the hook and must not be freed here.
            hooks->preview(app, flow, page, ds);
            return 1;
        }
        pages.push_back(page);
    } else {
        pages = pagesWithSymbols(flow);
    }
    PrintPlan plan;
    plan.flow = flow;
    plan.pages = pages;
    plan.everyPage = flow->printRange == 1;
    // choose may return before anything is printed, so the result below counts the pages handed
    // over, not those printed.
    hooks->choose(app, plan);
    return static_cast<int>(pages.size());
}

int printPlan(const PrintPlan &plan, const ZorPrintDest &dest, const std::string &pdfPath)
{
    Flow *flow = plan.flow;
    ZorPrintSetup setup;
    setup.pdfPath = pdfPath;
    setup.direction = flow->printDirection;
    setup.xblank = envSettings.xblank;
    setup.yblank = envSettings.yblank;
    std::string error;
    ZorPrinter *printer = ZorPrintBegin(dest, setup, &error);
    int status = -1;
    if (printer) {
        void *busy = plan.everyPage ? busyMessage("印刷中です。\nしばらくお待ちください。") : nullptr;
        status = printPages(flow, plan.pages, printer, &error);
        // The busy message goes away before the job is ended and before an error can be shown.
        if (busy) closeBusy(busy);
        int printed = ZorPrintedPages(printer);
        // The job is ended after a failure too, but then without the error text, so the page's
        // message is not overwritten. The page count is read beforehand, while the printer still
        // exists.
        if (ZorPrintEnd(printer, status == 0 ? &error : nullptr) != 0) status = -1;
        if (status == 0) return printed;
    }
    messageBox(-2, -2, error.c_str());
    return -1;
}

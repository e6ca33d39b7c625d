// Printing a flow (the picked page, or every page that holds symbols) and
// its preview. The windows' part (print dialog, preview window) is reached
// through PrintHooks, so the page order, the messages and the jobs can be
// run without a display.
#pragma once
#include <string>
#include <vector>

#include "flow/draw/page.h"
#include "platform/print/print.h"

struct AppState;
struct FlowWindow;
struct Flow;

// The pages to print, in order, once a destination is chosen.
struct PrintPlan {
    Flow *flow = nullptr;
    std::vector<PageNumber> pages;
    int everyPage = 0; // print range 1: with the busy message
};

// Prints the plan to the destination (pdfPath for the PDF file, EUC-JP).
// The pages printed, or -1 after the failure's message.
int printPlan(const PrintPlan &plan, const ZorPrintDest &dest, const std::string &pdfPath);

struct PrintHooks {
    // Opens the print dialog, which calls printPlan with the destination the
    // user chose, or nothing when cancelled. While it waits no other window
    // takes commands.
    void (*choose)(AppState *app, const PrintPlan &plan);
    // Shows a rendered page in the preview window, which takes the drawset.
    void (*preview)(AppState *app, Flow *flow, PageNumber page, ZorDrawset *ds);
};

// The table of kestravox (toolkit dialog and preview window).
const PrintHooks *windowPrintHooks();

// Prints (or previews) the flow laid out as it is. picked is the content
// position of the picked page. Returns the pages handed to the print dialog
// or previewed, 0 when there are none (no symbols on the picked page: the
// message says which page), -1 after a failure message.
int printFlowWith(AppState *app, Flow *flow, double pickedX, double pickedY, int preview, const PrintHooks *hooks);

// The layout dialog's preview and print buttons: the flow and picked page
// of the edit window; the window is redrawn after.
int printFlow(AppState *app, FlowWindow *win, int preview);

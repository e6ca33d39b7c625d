// Printing a flow without windows: the picked page or every page with
// symbols, to a private CUPS server; the messages; the preview's page.
#include <gtest/gtest.h>

#include "app/envfile.h"
#include "document/uihooks.h"
#include "editor/dialogs/printing.h"
#include "flowdraw/chart.h"
#include "support/cupsd_fixture.h"
#include "support/pdfcheck.h"

namespace {

// The hooks get no pointer to the fixture, so what they record is kept in globals. SetUp resets
// all of them except gDest.
std::vector<std::string> gMessages, gBusy;
int gBusyOpen = 0;
ZorPrintDest gDest;
// gPrinted holds the result of printPlan: the number of pages, 0 after a cancel, or -1 when the
// server cannot be reached.
int gChooseCalls = 0, gCancel = 0, gPrinted = 0;
std::vector<std::pair<PageNumber, ZorDrawset *>> gPreviews;

// Takes the place of the print dialog: it prints the plan to gDest at once, or does nothing when
// gCancel is set.
void choose(AppState *, const PrintPlan &plan)
{
    gChooseCalls++;
    gPrinted = gCancel ? 0 : printPlan(plan, gDest, "");
}

// The drawset is kept for the checks and belongs to the test from here on; TearDown frees it.
void preview(AppState *, Flow *, PageNumber page, ZorDrawset *ds) { gPreviews.push_back({page, ds}); }

const PrintHooks kHooks{choose, preview};

class PrintFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMessages.clear();
        gBusy.clear();
        gChooseCalls = gCancel = gBusyOpen = gPrinted = 0;
        gPreviews.clear();
        // Starting from a copy of the console hooks keeps a working function behind every hook not
        // replaced below.
        ui = *consoleUiHooks();
        ui.messageBox = [](int, int, const char *text, uint32_t, int) { gMessages.push_back(text); };
        ui.busyMessage = [](const char *text) -> void * {
            gBusy.push_back(text);
            gBusyOpen++;
            // The returned handle is only a non-null token. closeBusy ignores it, and gBusyOpen is
            // back at 0 when each message opened was also closed.
            return &gBusyOpen;
        };
        ui.closeBusy = [](void *) { gBusyOpen--; };
        setUiHooks(&ui);
        defaultEnvironment(&envSettings);
        validateEnvironment(&envSettings);
        computeEnvironmentPixels(&envSettings);
        // Set after the defaults, which would otherwise overwrite it. The reference pages below
        // are rendered with the same 1024.
        envSettings.dpi = 1024;
        envSettings.xblank = envSettings.yblank = 0;
        chart.flow->printColumns = 2; // pages 460 x 650 pixels
        chart.below(chart.below(0, kSymCalc, 1, kJoined, "top"), kSymCalc, 20, kJoined, "second page");
    }
    void TearDown() override
    {
        // The hooks point into this fixture, so they are taken out before it is destroyed.
        setUiHooks(nullptr);
        for (auto &p : gPreviews) ZorFreeDrawset(p.second);
    }
    // A point 10 pixels inside the page: column 1 gives x0 + 470, and column -1 gives x0 - 450,
    // left of the grid's origin.
    double pageX(int col) { return pageGridOf(chart.flow).x0 + col * 460 + 10; }
    double pageY(int row) { return pageGridOf(chart.flow).y0 + row * 650 + 10; }
    UiHooks ui;
    Chart chart;
};

TEST_F(PrintFlow, EveryPageWithSymbolsRowByRowOneJobEach)
{
    PrivateCupsd cupsd;
    ASSERT_NO_FATAL_FAILURE(cupsd.start());
    gDest = ZorListPrintDests(nullptr).front();
    chart.flow->printRange = 1;
    // The point lies on page <5,5>, which has no symbols. With printRange 1 the pick does not
    // matter, and the two pages with symbols are printed.
    ASSERT_EQ(printFlowWith(nullptr, chart.flow, pageX(5), pageY(5), 0, &kHooks), 2);
    EXPECT_EQ(gPrinted, 2);
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(gBusy, std::vector<std::string>{"印刷中です。\nしばらくお待ちください。"});
    EXPECT_EQ(gBusyOpen, 0);
    std::vector<std::string> jobs = cupsd.jobFiles(2);
    ASSERT_EQ(jobs.size(), 2u);
    PageNumber order[] = {{0, 0}, {0, 1}};
    for (size_t i = 0; i < 2; i++) {
        ZorDrawset *want = renderPage(chart.flow, &envSettings, order[i], 1024);
        std::vector<uint8_t> got;
        ASSERT_TRUE(pdfRaster(jobs[i], 1, want->width, want->height, &got));
        EXPECT_LT(differingShare(want, got), 0.01) << "job " << i;
        // Two blank pages would also agree, so the printed one must show some ink.
        EXPECT_GT(inkShare(got), 0.001);
        ZorFreeDrawset(want);
    }

    // The picked page alone: one more job.
    chart.flow->printRange = 0;
    EXPECT_EQ(printFlowWith(nullptr, chart.flow, pageX(0), pageY(1), 0, &kHooks), 1);
    EXPECT_EQ(gPrinted, 1);
    // Job files add up over the test: two from the first run and one from this.
    EXPECT_EQ(cupsd.jobFiles(3).size(), 3u);
    EXPECT_EQ(gBusy.size(), 1u); // no busy message for one page

    // Cancelled in the print dialog: nothing printed, nothing said.
    gCancel = 1;
    printFlowWith(nullptr, chart.flow, pageX(0), pageY(1), 0, &kHooks);
    EXPECT_EQ(gPrinted, 0);
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(cupsd.jobFiles(3, 300).size(), 3u);

    // The server gone: its message, and the flow as it was.
    gCancel = 0;
    cupsd.stop();
    chart.flow->printRange = 1;
    printFlowWith(nullptr, chart.flow, pageX(0), pageY(0), 0, &kHooks);
    EXPECT_EQ(gPrinted, -1);
    ASSERT_EQ(gMessages.size(), 1u);
    // Finding the text at position 0 makes this a prefix check, so more text may follow it.
    EXPECT_EQ(gMessages[0].rfind("印刷サーバー(CUPS)に接続できません。", 0), 0u) << gMessages[0];
    EXPECT_EQ(gBusyOpen, 0);
    EXPECT_EQ(chart.flow->printRange, 1);
}

TEST_F(PrintFlow, EmptyPickedPageSaysWhichAndPreviewShowsThePage)
{
    struct Case {
        int col, row, preview;
        const char *message;
    } cases[] = {
        {1, 0, 1, "指定ページ<1,0>にはデータが有りません。"},
        {0, 2, 0, "指定ページ<0,2>にはデータが有りません。"},
        {-1, 0, 1, "指定ページ<-1,0>にはデータが有りません。"},
    };
    for (const Case &c : cases) {
        gMessages.clear();
        EXPECT_EQ(printFlowWith(nullptr, chart.flow, pageX(c.col), pageY(c.row), c.preview, &kHooks), 0);
        EXPECT_EQ(gMessages, std::vector<std::string>{c.message});
    }
    // Every case ended before the choose hook, with or without preview.
    EXPECT_EQ(gChooseCalls, 0);

    // A preview is of the picked page even when every page would print.
    chart.flow->printRange = 1;
    EXPECT_EQ(printFlowWith(nullptr, chart.flow, pageX(0), pageY(1), 1, &kHooks), 1);
    // The preview call itself leaves printRange at 0, although it was set to 1 just above.
    EXPECT_EQ(chart.flow->printRange, 0);
    ASSERT_EQ(gPreviews.size(), 1u);
    EXPECT_EQ(gPreviews[0].first.row, 1);
    ZorDrawset *want = renderPage(chart.flow, &envSettings, {0, 1}, 1024);
    std::vector<uint8_t> rgb;
    drawsetRgb(gPreviews[0].second, &rgb);
    // Both images come straight from drawsets, without a PDF in between, so no tolerance is
    // needed.
    EXPECT_EQ(differingShare(want, rgb), 0.0);
    ZorFreeDrawset(want);
    EXPECT_EQ(gChooseCalls, 0);
}

} // namespace

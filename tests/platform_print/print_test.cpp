/*
 * Checks printing from the fitting arithmetic up to finished PDF files and CUPS jobs. A small
 * chart is laid out over three pages and rendered to one drawset a page; these go through
 * ZorPrintBegin, ZorPrintPage and ZorPrintEnd, in that order. The output is then read back, its
 * page sizes are compared and chosen pages are rasterised against the drawsets they came from. The
 * PDF tests rely on the PDF destination being last in the list, while the CUPS tests start a
 * private server and rely on its default queue being first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "flow/draw/page.h"
#include "flowdraw/chart.h"
#include "platform/print/print.h"
#include "support/cupsd_fixture.h"
#include "support/pdfcheck.h"

namespace {

TEST(PrintFit, KeepsTheAspectAndFillsTheTighterSide)
{
    // The smaller of the two scales wins. For 100 x 50 in 4800 x 6600 they are 48 and 132, so 48
    // gives 4800 x 2400; for 50 x 100 they are 96 and 66, so 66 gives 3300 x 6600. An area with no
    // width gives 0 x 0.
    struct Case {
        double w, h, areaW, areaH, outW, outH;
    } cases[] = {
        {100, 50, 4800, 6600, 4800, 2400},
        {50, 100, 4800, 6600, 3300, 6600},
        {100, 100, 500, 500, 500, 500},
        {10, 10, 0, 500, 0, 0},
    };
    for (const Case &c : cases) {
        double w, h;
        ZorPrintFit(c.w, c.h, c.areaW, c.areaH, &w, &h);
        EXPECT_DOUBLE_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

// Symbols on pages (0, 0), (1, 0) and (0, 1).
struct ThreePages : Chart {
    ThreePages()
    {
        flow->printColumns = 2; // pages 460 pixels wide, 650 high
        below(0, kSymCalc, 20, kJoined, "low");
        int h = column(3);
        below(h, kSymDecision, 2, kJoined, "right");
        FlowView view;
        view.flow = flow;
        relayout(&view, 7);
    }
};

// Owns the drawsets and frees them when the test ends, also after a failed ASSERT.
struct Pages {
    std::vector<ZorDrawset *> sets;
    ~Pages()
    {
        for (ZorDrawset *ds : sets) ZorFreeDrawset(ds);
    }
};

// The order is that of pagesWithSymbols, so sets[i] is the picture expected on page i + 1 of a
// PDF.
Pages renderAll(Flow *flow, int dpi)
{
    Pages p;
    for (PageNumber n : pagesWithSymbols(flow)) p.sets.push_back(renderPage(flow, nullptr, n, dpi));
    return p;
}

std::string outDir()
{
    std::string d = std::string(KV_TEST_OUT_DIR) + "/print";
    std::filesystem::create_directories(d);
    return d;
}

// page counts from 1. A failed ASSERT here leaves only this helper, and the calling test goes on.
void expectSamePicture(const std::string &pdf, int page, const ZorDrawset *ds)
{
    std::vector<uint8_t> rgb;
    // Rasterising at the drawset's own size lets the two pictures be compared pixel by pixel.
    ASSERT_TRUE(pdfRaster(pdf, page, ds->width, ds->height, &rgb)) << pdf;
    // Needed beside the difference check: a chart page is mostly white, so a blank page could
    // differ in less than 1% of its pixels and pass.
    EXPECT_GT(inkShare(rgb), 0.001) << "page " << page << " is blank";
    EXPECT_LT(differingShare(ds, rgb), 0.01) << pdf << " page " << page;
}

TEST(PrintPdf, PagesSizesDirectionAndPictures)
{
    ThreePages chart;
    // Guards the fixed indexes used on pages.sets further down.
    ASSERT_EQ(pagesWithSymbols(chart.flow).size(), 3u);
    Pages pages = renderAll(chart.flow, 1024);
    ZorPrintDest pdf = ZorListPrintDests(nullptr).back();
    ASSERT_TRUE(pdf.pdf);
    struct Case {
        int direction;
        // A4 in points: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 * 72 = 841.9, swapped for direction
        // 1.
        double w, h;
    } cases[] = {{0, 595.3, 841.9}, {1, 841.9, 595.3}};
    for (const Case &c : cases) {
        ZorPrintSetup setup;
        setup.direction = c.direction;
        setup.pdfPath = outDir() + "/pages" + std::to_string(c.direction) + ".pdf";
        std::string error;
        ZorPrinter *printer = ZorPrintBegin(pdf, setup, &error);
        ASSERT_NE(printer, nullptr) << error;
        for (ZorDrawset *ds : pages.sets) ASSERT_EQ(ZorPrintPage(printer, ds, &error), 0) << error;
        ASSERT_EQ(ZorPrintEnd(printer, &error), 0) << error;
        std::vector<PdfPage> info = pdfPages(setup.pdfPath);
        ASSERT_EQ(info.size(), 3u);
        for (const PdfPage &p : info) {
            EXPECT_NEAR(p.width, c.w, 0.5);
            EXPECT_NEAR(p.height, c.h, 0.5);
        }
        // A portrait page on portrait paper fills it: the picture is the page.
        if (c.direction == 0) {
            expectSamePicture(setup.pdfPath, 1, pages.sets[0]);
            expectSamePicture(setup.pdfPath, 3, pages.sets[2]);
        }
    }
}

TEST(PrintPdf, MarginsLeaveTheLeftAndTopBlank)
{
    ThreePages chart;
    Pages pages = renderAll(chart.flow, 1024);
    ZorPrintSetup setup;
    setup.xblank = 30;
    setup.yblank = 30;
    setup.pdfPath = outDir() + "/margins.pdf";
    std::string error;
    ZorPrinter *printer = ZorPrintBegin(ZorListPrintDests(nullptr).back(), setup, &error);
    ASSERT_NE(printer, nullptr) << error;
    ZorDrawset *ds = pages.sets[1];
    // The page is painted solid black so that single samples can tell picture from margin.
    ZorClearDrawset(ds, ZorRgb(ds, 0, 0, 0));
    ASSERT_EQ(ZorPrintPage(printer, ds, &error), 0);
    ASSERT_EQ(ZorPrintEnd(printer, &error), 0);
    // 210 x 297 mm at 1 pixel a millimetre: a black picture inside 30 mm margins.
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(pdfRaster(setup.pdfPath, 1, 210, 297, &rgb));
    // Reads the red sample only, which is enough for black on white; 210 is the raster's row
    // length.
    auto dark = [&](int x, int y) { return rgb[(size_t(y) * 210 + x) * 3] < 128; };
    EXPECT_FALSE(dark(25, 100));
    EXPECT_FALSE(dark(100, 25));
    EXPECT_TRUE(dark(35, 35));
    // The picture covers x 30 to 180 and y 30 to 242. So (170, 200) is inside, (185, 200) is in
    // the right margin and (100, 255) is below the picture.
    EXPECT_TRUE(dark(170, 200)); // fits the width: 150 mm wide, 212 high
    EXPECT_FALSE(dark(185, 200));
    EXPECT_FALSE(dark(100, 255));
}

TEST(PrintPdf, UnwritablePathIsAMessageAndNoFile)
{
    ZorPrintSetup setup;
    // outDir creates only the print folder, so the folders under it are missing and ZorPrintBegin
    // itself has to fail, before any page is sent.
    setup.pdfPath = outDir() + "/no/such/folder/x.pdf";
    std::string error;
    EXPECT_EQ(ZorPrintBegin(ZorListPrintDests(nullptr).back(), setup, &error), nullptr);
    EXPECT_NE(error.find("PDFファイル<" + setup.pdfPath + ">を書き込めません。"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(setup.pdfPath));

    // An existing file is left alone when nothing was printed.
    setup.pdfPath = outDir() + "/kept.pdf";
    // The temporary stream is closed at the end of this statement, so the three bytes are on disk
    // before printing begins.
    std::ofstream(setup.pdfPath) << "old";
    ZorPrinter *printer = ZorPrintBegin(ZorListPrintDests(nullptr).back(), setup, &error);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(ZorPrintEnd(printer, &error), 0);
    EXPECT_EQ(std::filesystem::file_size(setup.pdfPath), 3u);
}

class PrintCups : public ::testing::Test {
protected:
    // Without the wrapper a fatal failure inside start() would only leave start(); this makes
    // SetUp stop as well, and gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(cupsd.start()); }
    PrivateCupsd cupsd;
};

TEST_F(PrintCups, DestinationsDefaultFirstWithTheirPaperThenPdf)
{
    // A non-empty start value shows that a successful listing clears the message.
    std::string error = "x";
    std::vector<ZorPrintDest> dests = ZorListPrintDests(&error);
    EXPECT_EQ(error, "");
    // Three queues from the server plus the PDF entry. Paper sizes are in millimetres: A4 for
    // kvraw, A5 for kvsmall.
    ASSERT_EQ(dests.size(), 4u);
    EXPECT_EQ(dests[0].name, "kvraw");
    EXPECT_TRUE(dests[0].isDefault);
    EXPECT_NEAR(dests[0].paperWidth, 210, 0.01);
    EXPECT_NEAR(dests[0].paperHeight, 297, 0.01);
    EXPECT_EQ(dests[1].name, "kvclosed");
    EXPECT_EQ(dests[2].name, "kvsmall");
    EXPECT_NEAR(dests[2].paperWidth, 148, 0.01);
    EXPECT_NEAR(dests[2].paperHeight, 210, 0.01);
    EXPECT_TRUE(dests[3].pdf);
    EXPECT_EQ(dests[3].name, kZorPdfDestName);
}

TEST_F(PrintCups, OneJobPerPageInOrder)
{
    ThreePages chart;
    Pages pages = renderAll(chart.flow, 1024);
    std::string error;
    ZorPrinter *printer = ZorPrintBegin(ZorListPrintDests(nullptr).front(), ZorPrintSetup{}, &error);
    ASSERT_NE(printer, nullptr);
    for (ZorDrawset *ds : pages.sets) ASSERT_EQ(ZorPrintPage(printer, ds, &error), 0) << error;
    EXPECT_EQ(ZorPrintedPages(printer), 3);
    ASSERT_EQ(ZorPrintEnd(printer, &error), 0);
    std::vector<std::string> jobs = cupsd.jobFiles(3);
    ASSERT_EQ(jobs.size(), 3u);
    // All jobs carry the same title, so their order can only be checked by the pictures below.
    EXPECT_EQ(PrivateCupsd::jobTitles(), std::vector<std::string>(3, "Zorbinax Printer"));
    for (size_t i = 0; i < jobs.size(); i++) {
        std::vector<PdfPage> info = pdfPages(jobs[i]);
        ASSERT_EQ(info.size(), 1u) << jobs[i];
        EXPECT_NEAR(info[0].width, 595.3, 0.5);
        expectSamePicture(jobs[i], 1, pages.sets[i]);
    }
}

TEST_F(PrintCups, RefusingQueueAndStoppedServerAreMessages)
{
    ThreePages chart;
    Pages pages = renderAll(chart.flow, 1024);
    std::vector<ZorPrintDest> dests = ZorListPrintDests(nullptr);
    std::string error;
    // A refusing queue can still be opened; the refusal is reported by the first ZorPrintPage.
    ZorPrinter *closed = ZorPrintBegin(dests[1], ZorPrintSetup{}, &error);
    EXPECT_EQ(ZorPrintPage(closed, pages.sets[0], &error), -1);
    EXPECT_NE(error.find("プリンタ<kvclosed>は印刷を受け付けていません。"), std::string::npos) << error;
    // The printer is ended even after a failed page; a caller with no use for the message may pass
    // null.
    ZorPrintEnd(closed, nullptr);

    cupsd.stop();
    double start = monotonicSeconds();
    // dests[0] was listed while the server still ran, so this is a queue that vanished between
    // listing and printing.
    ZorPrinter *printer = ZorPrintBegin(dests[0], ZorPrintSetup{}, &error);
    EXPECT_EQ(ZorPrintPage(printer, pages.sets[0], &error), -1);
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the text and allows details after it.
    EXPECT_EQ(error.rfind("印刷サーバー(CUPS)に接続できません。", 0), 0u) << error;
    ZorPrintEnd(printer, nullptr);
    // With no server the list is not empty: printing to PDF stays available, and the message is
    // set all the same.
    std::vector<ZorPrintDest> left = ZorListPrintDests(&error);
    EXPECT_EQ(error.rfind("印刷サーバー(CUPS)に接続できません。", 0), 0u) << error;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].pdf);
    // One limit over both the failed print and the failed listing, so neither may hang on the dead
    // server.
    EXPECT_LT(monotonicSeconds() - start, 20.0);
}

} // namespace

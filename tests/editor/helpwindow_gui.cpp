// The help window on the X server, driven by real clicks: ">" stops at
// page 8, page 9 comes only through its jump on the contents page, three
// moves and three "戻る" retrace them, a missing or damaged page changes
// nothing, and the close box forgets the window.
#include <filesystem>
#include <string>
#include <utility>

#include "editor/dialogs/helpwindow.h"
#include "platform/media/jpeg.h"
#include "widgets/widget.h"
#include "editwindow_fixture.h"

namespace fs = std::filesystem;

namespace {

void (*gRealPoll)(AppState *) = nullptr;
void pollWithHelp(AppState *app)
{
    gRealPoll(app);
    helpAfterPoll(app);
}

// Each page is one flat colour, so the shown page can be read off the window.
ZorPixel pageColour(int page) { return static_cast<ZorPixel>((page * 3) << 10 | (31 - page * 3) << 5 | 12); }

class HelpWindowX : public EditWindowX {
protected:
    fs::path dir;
    std::string keepDir;
    void SetUp() override
    {
        EditWindowX::SetUp();
        if (IsSkipped()) return;
        gRealPoll = hooks.poll;
        hooks.poll = pollWithHelp;
        dir = fs::path(KV_TEST_OUT_DIR) / "help";
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (int page = 1; page <= 9; page++) writePage(page, 600, 480);
        keepDir = programDirectory;
        programDirectory = dir.string() + "/";
    }
    void TearDown() override
    {
        if (started) {
            closeHelpWindow(&app);
            programDirectory = keepDir;
        }
        EditWindowX::TearDown();
    }
    void writePage(int page, int w, int h)
    {
        ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, w, h);
        ZorClearDrawset(ds, pageColour(page));
        std::string path = (dir / ("help" + std::to_string(page) + ".JPG")).string();
        ASSERT_EQ(0, ZorSaveJpeg(ds, 95, 0, path.c_str()));
        ZorFreeDrawset(ds);
    }
    ZorWindow *window() { return app.help->wm->window->window; }
    std::pair<int, int> clientSize()
    {
        int32_t info[11] = {};
        ZorGetWindowInfo(window(), info);
        return {window()->geometry.client_w, window()->geometry.client_h};
    }
    // The page the window shows, judged by a pixel away from the buttons.
    int shownPage()
    {
        ZorDrawset *c = app.help->wm->window->canvas;
        uint16_t p = c->pixels[300 * c->stride + 300];
        for (int page = 1; page <= 9; page++)
            if (std::abs((p >> 10) - static_cast<int>(pageColour(page) >> 10)) <= 1 &&
                std::abs((p >> 5 & 31) - static_cast<int>(pageColour(page) >> 5 & 31)) <= 1)
                return page;
        return 0;
    }
    void press(void *button)
    {
        auto *h = static_cast<WidgetHead *>(button);
        ASSERT_NE(h->enable, WIDGET_HIDDEN);
        pointerTo(window(), static_cast<int>(h->x + h->w / 2), static_cast<int>(h->y + h->h / 2));
        click(1);
        passFor(ZorGetDoubleClickTime() + 120);
    }
    // Presses the button and waits until the window shows the page.
    bool pressTo(void *button, int page)
    {
        press(button);
        return passUntil([&] { return app.helpPage == page && shownPage() == page; }, 2000);
    }
};

TEST_F(HelpWindowX, NextStopsAtEightAndNineIsReachedFromTheContents)
{
    ASSERT_EQ(0, showHelpPage(&app, 1));
    ASSERT_TRUE(passUntil([&] { return window()->mapped; }, 3000));
    EXPECT_STREQ("Kestra Help window", window()->title);
    passFor(200);
    EXPECT_EQ(1, shownPage());
    HelpWindow *h = app.help;
    EXPECT_EQ(600 - 36, static_cast<int>(static_cast<WidgetHead *>(h->next)->x));
    EXPECT_EQ(600 - 56, static_cast<int>(static_cast<WidgetHead *>(h->prev)->x));
    EXPECT_EQ(600 - 104, static_cast<int>(static_cast<WidgetHead *>(h->back)->x));
    for (void *j : h->jump) EXPECT_EQ(WIDGET_HIDDEN, static_cast<WidgetHead *>(j)->enable);
    for (int page = 2; page <= 8; page++) ASSERT_TRUE(pressTo(h->next, page)) << page;
    press(h->next);
    EXPECT_EQ(8, app.helpPage);
    EXPECT_EQ(8, shownPage());
    for (int page = 7; page >= 2; page--) ASSERT_TRUE(pressTo(h->prev, page)) << page;
    // The contents page shows its five links where the page has them.
    const int where[kHelpJumps][2] = {{140, 160}, {140, 248}, {140, 386}, {140, 441}, {440, 162}};
    for (int k = 0; k < kHelpJumps; k++) {
        auto *j = static_cast<WidgetHead *>(h->jump[k]);
        EXPECT_EQ(WIDGET_ENABLED, j->enable);
        EXPECT_EQ(where[k][0], static_cast<int>(j->x));
        EXPECT_EQ(where[k][1], static_cast<int>(j->y));
    }
    ASSERT_TRUE(pressTo(h->jump[4], 9));
    for (void *j : h->jump) EXPECT_EQ(WIDGET_HIDDEN, static_cast<WidgetHead *>(j)->enable);
}

TEST_F(HelpWindowX, ThreeMovesAndThreeBacksRetraceThePages)
{
    ASSERT_EQ(0, showHelpPage(&app, 1));
    ASSERT_TRUE(passUntil([&] { return window()->mapped; }, 3000));
    passFor(200);
    HelpWindow *h = app.help;
    ASSERT_TRUE(pressTo(h->next, 2));
    ASSERT_TRUE(pressTo(h->jump[3], 4)); // the edit window chapter
    ASSERT_TRUE(pressTo(h->prev, 3));
    EXPECT_EQ(4, h->history[0]);
    EXPECT_EQ(2, h->history[1]);
    EXPECT_EQ(1, h->history[2]);
    for (int page : {4, 2, 1}) ASSERT_TRUE(pressTo(h->back, page)) << page;
}

TEST_F(HelpWindowX, MissingOrDamagedPageLeavesTheWindowAndCloseForgetsIt)
{
    fs::remove(dir / "help4.JPG");
    {
        std::string path = (dir / "help3.JPG").string();
        auto size = fs::file_size(path);
        fs::resize_file(path, size / 2);
    }
    writePage(6, 400, 300);
    ASSERT_EQ(0, showHelpPage(&app, 2));
    ASSERT_TRUE(passUntil([&] { return window()->mapped; }, 3000));
    passFor(200);
    HelpWindow *h = app.help;
    auto size = clientSize();
    EXPECT_EQ(600, size.first);
    EXPECT_EQ(480, size.second);
    for (int k : {0, 3}) { // to page 3 (cut short) and page 4 (missing)
        press(h->jump[k]);
        EXPECT_EQ(2, app.helpPage);
        EXPECT_EQ(2, shownPage());
        EXPECT_EQ(size, clientSize());
        EXPECT_EQ(0, h->history[0]);
    }
    // A page of another size sizes the window to it.
    press(h->jump[1]);
    EXPECT_TRUE(passUntil([&] { return app.helpPage == 6 && clientSize() == std::make_pair(400, 300); }, 2000));

    closeBox(window());
    EXPECT_TRUE(passUntil([&] { return app.help == nullptr; }, 3000));
    EXPECT_EQ(0, app.helpPage);
    ASSERT_EQ(0, showHelpPage(&app, 1));
    EXPECT_TRUE(passUntil([&] { return window()->mapped && shownPage() == 1; }, 3000));
    EXPECT_EQ(0, app.help->history[0]);
}

} // namespace

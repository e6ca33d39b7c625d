// The help page and picture sources: faults are reported with their line,
// and the shipped pages render completely.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pages.h"
#include "platform/drawset.h"

namespace {

TEST(HelpPages, FaultsNameTheirLine)
{
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"text first\n=page 1\n", 1},
        {"=page 1\nok\n=page 1\n", 3},
        {"=page 0\n", 1},
        {"# only a comment\n", 1},
        {"=page 1\n\xe2\x82\xac euro\n", 2}, // no such character in EUC-JP
    };
    for (const Case &c : cases) {
        std::vector<HelpPage> pages;
        std::string error;
        EXPECT_EQ(c.line, readHelpPages(c.text, &pages, &error)) << c.text;
        EXPECT_FALSE(error.empty());
    }
    // An unknown command gets past the reader, which returns 0, and is refused only by the
    // renderer, with a null result and a message naming it.
    std::vector<HelpPage> pages;
    std::string error;
    ASSERT_EQ(0, readHelpPages("=page 1\n=bogus 3\n", &pages, &error));
    ZorDrawset *ds = renderHelpPage(pages[0], &error);
    EXPECT_EQ(nullptr, ds);
    EXPECT_NE(std::string::npos, error.find("bogus"));
}

TEST(HelpPages, ShippedPagesRenderWithinThePage)
{
    std::ifstream in(KV_HELP_SOURCE);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<HelpPage> pages;
    std::string error;
    ASSERT_EQ(0, readHelpPages(s.str(), &pages, &error)) << error;
    // This count must change when a page is added to or removed from the shipped source.
    ASSERT_EQ(9u, pages.size());
    for (size_t i = 0; i < pages.size(); i++) {
        // Pages must come in order without gaps: index 0 holds page 1, index 8 page 9.
        EXPECT_EQ(static_cast<int>(i + 1), pages[i].number);
        error.clear();
        ZorDrawset *ds = renderHelpPage(pages[i], &error);
        ASSERT_NE(nullptr, ds);
        EXPECT_EQ("", error);
        EXPECT_EQ(1024, ds->width);
        EXPECT_EQ(768, ds->height);
        ZorFreeDrawset(ds);
    }
}

TEST(Pictures, LegendAndRowsAreChecked)
{
    std::vector<PixelPicture> pics;
    std::string error;
    // White ffffff becomes 0x7FFF, five bits a channel, and pixels run row by row from the top.
    ASSERT_EQ(0, readPictures("=picture a.jpg 2 2\n. ffffff\n# 000000\n.#\n#.\n=end\n", &pics, &error)) << error;
    ASSERT_EQ(1u, pics.size());
    EXPECT_EQ((std::vector<uint16_t>{0x7FFF, 0, 0, 0x7FFF}), pics[0].pixels);
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"=picture a.jpg 2 2\n. ffffff\n..\n.x\n=end\n", 4},
        {"=picture a.jpg 2 2\n. ffffff\n..\n...\n=end\n", 4},
        {"=picture a.jpg 2 1\n. ffffff\n..\n", 4},
        {"picture\n", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(c.line, readPictures(c.text, &pics, &error)) << c.text;
}

} // namespace

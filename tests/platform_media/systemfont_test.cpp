// TrueType text: golden pictures of Latin and Japanese text at two sizes on
// two backgrounds, the fallback for missing families, and the drawset rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/image_check.h"
#include "platform/media/systemfont.h"

namespace {

struct DrawsetFree {
    void operator()(ZorDrawset *ds) const { ZorFreeDrawset(ds); }
};
using Drawset = std::unique_ptr<ZorDrawset, DrawsetFree>;
struct FontFree {
    void operator()(ZorFont *f) const { ZorDeleteFont(f); }
};
using Font = std::unique_ptr<ZorFont, FontFree>;

// With the default flags of 0 the cell is opaque and bg is painted behind the text;
// ZOR_CELL_TRANSPARENT leaves the ground showing.
ZorCharCell Cell(ZorPixel fg, ZorPixel bg, uint32_t flags = 0)
{
    ZorCharCell c;
    c.fg = fg;
    c.bg = bg;
    c.flags = flags;
    return c;
}

// name is both the test's suffix and the stem of the golden .ppm file, so renaming a case means
// renaming its picture.
struct GoldenCase {
    const char *name;
    const char *text;
    int height;
};

class TrueTypeGolden : public ::testing::TestWithParam<GoldenCase> {};

// Each picture holds the text twice: dark on white (opaque cell) and white
// over a dark blue ground (transparent cell).
TEST_P(TrueTypeGolden, MatchesPicture)
{
    const GoldenCase &c = GetParam();
    Font font{ZorCreateFont(nullptr, "IPAGothic", c.height)};
    ASSERT_TRUE(font);
    int w = 0, h = 0;
    ZorTextExtentTT(font.get(), c.text, &w, &h);
    // These are ASSERTs because the drawset below is sized from w and h.
    ASSERT_GT(w, c.height);
    ASSERT_GE(h, c.height);
    // Room for two lines of text. With h = 16 the drawset is 44 high: the first line takes rows 4
    // to 19, the blue band rows 24 to 43 and the second line rows 26 to 41.
    Drawset ds{ZorAllocDrawset(nullptr, 1, w + 8, 2 * h + 12)};
    // A grey ground, unlike the white of the first cell, so the extent of the opaque background is
    // part of the picture.
    ZorClearDrawset(ds.get(), 0x4210);
    ZorCharCell dark = Cell(0x0C63, 0x7FFF);
    EXPECT_EQ(0, ZorDrawTextTT(ds.get(), font.get(), 4, 4, c.text, &dark));
    ZorSetColor(ds.get(), 0x0010);
    ZorDrawRect(ds.get(), 0, h + 8, w + 8, h + 4, 1);
    // The red background must not appear, as the cell is transparent; if the flag were ignored, a
    // red box would spoil the match.
    ZorCharCell light = Cell(0x7FFF, 0x7C00, ZOR_CELL_TRANSPARENT);
    EXPECT_EQ(0, ZorDrawTextTT(ds.get(), font.get(), 4, h + 10, c.text, &light));
    EXPECT_TRUE(kvtest::NearGolden(ds.get(), std::string(KV_TEST_DATA_DIR) + "/" + c.name + ".ppm", 2, 8));
}

INSTANTIATE_TEST_SUITE_P(Text, TrueTypeGolden,
                         ::testing::Values(GoldenCase{"latin16", "Kestra Vox: flow 0.9!", 16},
                                           GoldenCase{"latin24", "Kestra Vox: flow 0.9!", 24},
                                           GoldenCase{"japanese16", "流れ図を編集する。ｶﾅ", 16},
                                           GoldenCase{"japanese24", "流れ図を編集する。ｶﾅ", 24}),
                         [](const auto &info) { return std::string(info.param.name); });

// The canvas size, position and colours are fixed, so two renderings differ only through the font
// and the text.
kvtest::Image Render(ZorFont *font, const char *text)
{
    Drawset ds{ZorAllocDrawset(nullptr, 1, 200, 40)};
    ZorClearDrawset(ds.get(), 0x7FFF);
    ZorCharCell cell = Cell(0, 0x7FFF);
    ZorDrawTextTT(ds.get(), font, 2, 2, text, &cell);
    return kvtest::Capture(ds.get());
}

TEST(TrueType, MissingFamilyFallsBackToTheDefault)
{
    Font def{ZorCreateFont(nullptr, kZorDefaultFontFamily, 16)};
    ASSERT_TRUE(def);
    kvtest::Image expected = Render(def.get(), "表示Ab");
    // The environment's own default names a Windows font that is not here.
    for (const char *family : {"NoSuchFamily Kestra", "ＭＳ ゴシック", "", static_cast<const char *>(nullptr)}) {
        Font f{ZorCreateFont(nullptr, family, 16)};
        ASSERT_TRUE(f) << (family ? family : "(null)");
        // The reported family and the pixels are both compared: a font could carry the default's
        // name and still draw other glyphs.
        EXPECT_STREQ(ZorFontFamily(def.get()), ZorFontFamily(f.get()));
        EXPECT_TRUE(kvtest::SameImage(Render(f.get(), "表示Ab"), expected, "fallback"));
    }
}

TEST(TrueType, PlainMemoryDrawsetIsRefused)
{
    Font font{ZorCreateFont(nullptr, kZorDefaultFontFamily, 16)};
    // The second argument 0 makes the plain-memory kind that text drawing refuses; the drawing
    // tests that expect success pass 1.
    Drawset ds{ZorAllocDrawset(nullptr, 0, 64, 24)};
    // A fill that is neither of the cell's colours, so any pixel written before the refusal would
    // show.
    ZorClearDrawset(ds.get(), 0x1234);
    kvtest::Image before = kvtest::Capture(ds.get());
    ZorCharCell cell = Cell(0, 0x7FFF);
    EXPECT_EQ(1, ZorDrawTextTT(ds.get(), font.get(), 0, 0, "abc", &cell));
    EXPECT_TRUE(kvtest::SameImage(ds.get(), before, "plain"));
}

TEST(TrueType, TextPartlyOutsideIsClipped)
{
    Font font{ZorCreateFont(nullptr, kZorDefaultFontFamily, 24)};
    Drawset ds{ZorAllocDrawset(nullptr, 1, 20, 10)};
    ZorClearDrawset(ds.get(), 0x7FFF);
    ZorCharCell cell = Cell(0, 0x7FFF, ZOR_CELL_TRANSPARENT);
    // At y = -8 a 24-pixel font is cut off above and below the ten rows. The x values start left
    // of the drawset, inside it, on its last column and far beyond it; even text that is wholly
    // outside counts as success.
    for (int x : {-30, -5, 10, 19, 5000}) EXPECT_EQ(0, ZorDrawTextTT(ds.get(), font.get(), x, -8, "WWW漢字", &cell));
    // Counts non-white pixels after all five calls, so clipping must not throw away the visible
    // parts too.
    int ink = 0;
    for (uint16_t p : kvtest::Capture(ds.get()).px) ink += p != 0x7FFF;
    EXPECT_GT(ink, 0);
}

TEST(TrueType, FamilyListHasTheDefault)
{
    int n = 0;
    ZorFontName *list = ZorListFonts(nullptr, &n);
    ASSERT_TRUE(list);
    bool found = false;
    for (int i = 0; i < n; i++) {
        if (std::strcmp(list[i].name, kZorDefaultFontFamily) == 0) found = true;
        // Strictly ascending order also rules out duplicate names. The first entry has no
        // predecessor to compare with.
        if (i) {
            EXPECT_LT(std::strcmp(list[i - 1].name, list[i].name), 0);
        }
    }
    EXPECT_TRUE(found);
    // The list belongs to the caller and is released together with its count.
    ZorFreeFontList(list, n);
}

} // namespace

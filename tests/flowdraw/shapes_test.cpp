// Symbol pictures: levels of detail, the documented coordinates, and golden
// pictures of every type in chart and icon form.
#include "chart.h"
#include "flow/draw/shapes.h"

namespace {

// The order is part of the golden picture: entry i lands in cell (i % 10, i / 10) of each half.
// With 57 entries a half has six rows, so three more can be appended before the icon half moves
// down.
const int kAllTypes[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  15,  20,
                         21,  22,  23,  24,  30,  35,  36,  37,  38,  39,  40,  50,  51,  52,  53,  55,
                         56,  59,  62,  65,  66,  67,  68,  69,  70,  71,  200, 201, 202, 203, 204, 210,
                         211, 212, 213, 214, 220, 221, 500, 501, 14};

class Shapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = testSettings();
        ds = ZorAllocDrawset(nullptr, 0, 200, 260);
        ZorClearDrawset(ds, env.colours[ENV_BACK].pixel);
    }
    void TearDown() override { ZorFreeDrawset(ds); }
    // Scans the whole drawset, so leftovers of earlier drawings count as well; clear first to
    // measure one symbol.
    int countNot(ZorPixel p) const
    {
        int n = 0;
        for (int y = 0; y < ds->height; y++)
            for (int x = 0; x < ds->width; x++) n += pixelAt(ds, x, y) != p;
        return n;
    }
    EnvSettings env;
    ZorDrawset *ds = nullptr;
};

TEST_F(Shapes, LevelsOfDetail)
{
    ZorPixel back = env.colours[ENV_BACK].pixel, dark = env.colours[ENV_DARK].pixel;
    drawSymbol(ds, &env, kSymCalc, 10, 10, 1.0, 1.0, 1);
    EXPECT_EQ(countNot(back), 0);
    // Width 1 left nothing behind, so no clear is needed here. Width 2 leaves a single dot at (11,
    // 11), one pixel in from the corner.
    drawSymbol(ds, &env, kSymCalc, 10, 10, 2, 2, 1);
    EXPECT_EQ(countNot(back), 1);
    EXPECT_EQ(pixelAt(ds, 11, 11), dark);
    for (double w : {5.0, 6.0}) {
        ZorClearDrawset(ds, back);
        drawSymbol(ds, &env, kSymDecision, 100, 100, w, w, 1);
        // An outlined 3x3 square whose corner is at (x + w/2 - 1, y + h/2 - 1).
        int x0 = static_cast<int>(100 + w / 2 - 1);
        // Eight pixels are a 3x3 outline without its middle. The cast truncates the corner, so
        // width 5 gives 101 (from 101.5) and width 6 gives 102.
        EXPECT_EQ(countNot(back), 8) << w;
        EXPECT_EQ(pixelAt(ds, x0, x0), dark) << w;
        EXPECT_EQ(pixelAt(ds, x0 + 2, x0 + 2), dark) << w;
        EXPECT_EQ(pixelAt(ds, x0 + 1, x0 + 1), back) << w;
    }
    ZorClearDrawset(ds, back);
    drawSymbol(ds, &env, kSymDecision, 100, 100, 7, 7, 1);
    EXPECT_GT(countNot(back), 8);
    // The column head draws nothing, not even a dot.
    ZorClearDrawset(ds, back);
    for (double w : {2.0, 5.0, 48.0}) drawSymbol(ds, &env, kSymHead, 20, 20, w, w, 1);
    // An unknown type leaves the set untouched as well. These four draws share one clear, so a
    // pixel from any of them fails the count below.
    drawSymbol(ds, &env, 999, 20, 20, 48, 48, 1);
    EXPECT_EQ(countNot(back), 0);
}

TEST_F(Shapes, DecisionDiamondCorners)
{
    // The last argument 0 selects the icon form. In the 40x40 box at (100, 200) the diamond has
    // full width but half height: rows 210 to 230 around the middle row 220.
    drawSymbol(ds, &env, kSymDecision, 100, 200, 40, 40, 0);
    ZorPixel dark = env.colours[ENV_DARK].pixel, yellow = env.colours[ENV_YELLOW].pixel;
    EXPECT_EQ(pixelAt(ds, 100, 220), dark);
    EXPECT_EQ(pixelAt(ds, 120, 210), dark);
    EXPECT_EQ(pixelAt(ds, 140, 220), dark);
    EXPECT_EQ(pixelAt(ds, 120, 230), dark);
    EXPECT_EQ(pixelAt(ds, 120, 220), yellow);
    EXPECT_EQ(pixelAt(ds, 99, 220), env.colours[ENV_BACK].pixel);
    EXPECT_EQ(pixelAt(ds, 120, 208), env.colours[ENV_BACK].pixel);
}

TEST_F(Shapes, ColoursComeFromTheSettings)
{
    env.colours[ENV_WHITE] = {1, 0.5, 0, 0};
    // The assignment replaced the whole colour entry, so the pixel values are computed again
    // before drawing and before the asserts read them.
    computeEnvironmentPixels(&env);
    drawSymbol(ds, &env, kSymCalc, 0, 0, 48, 48, 1);
    EXPECT_EQ(pixelAt(ds, 24, 24), env.colours[ENV_WHITE].pixel);
    EXPECT_EQ(pixelAt(ds, 6, 12), env.colours[ENV_DARK].pixel);
}

// Every type in both forms: chart form in the upper half, icons below.
TEST(ShapeImages, EveryTypeBothForms)
{
    EnvSettings env = testSettings();
    const int perRow = 10, cell = 80;
    int n = static_cast<int>(std::size(kAllTypes));
    int rows = (n + perRow - 1) / perRow;
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, perRow * cell, 2 * rows * cell + 8);
    ZorClearDrawset(ds, env.colours[ENV_BACK].pixel);
    for (int form = 0; form < 2; form++) {
        for (int i = 0; i < n; i++) {
            // Entry 12 as an icon: x = 2 * 80 + 16 = 176, y = (6 + 1) * 80 + 8 + 16 = 584. The
            // extra 8 separates the two halves.
            double x = (i % perRow) * cell + 16, y = (form * rows + i / perRow) * cell + form * 8 + 16;
            drawSymbol(ds, &env, kAllTypes[i], x, y, 48, 48, 1 - form);
        }
    }
    expectImage(ds, "symbols_all");
    ZorFreeDrawset(ds);
}

TEST(ShapeImages, LevelsOfDetailByWidth)
{
    EnvSettings env = testSettings();
    const int types[] = {kSymCalc, kSymDecision, kSymLoopStart, kSymTimerEntry, kSymPackTop};
    const double widths[] = {2, 5, 6, 7, 12, 24};
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, 6 * 36, 5 * 36);
    ZorClearDrawset(ds, env.colours[ENV_WHITE].pixel);
    for (int t = 0; t < 5; t++)
        for (int w = 0; w < 6; w++) drawSymbol(ds, &env, types[t], w * 36 + 4, t * 36 + 4, widths[w], widths[w], 1);
    expectImage(ds, "symbols_detail");
    ZorFreeDrawset(ds);
}

} // namespace

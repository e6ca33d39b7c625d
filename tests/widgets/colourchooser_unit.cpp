// Colour chooser through input: sliders, typed values, palette swatches,
// OK and cancel.
#include <gtest/gtest.h>

#include "widgets/colourchooser.h"
#include "widgets/fake_input.h"

namespace {

class Colours : public kvtest::FakeWindow {
protected:
    void SetUp() override
    {
        FakeWindow::SetUp();
        // The base canvas is only 320 x 240. Both canvas and ww->canvas must be repointed, or the
        // window would keep the freed drawset.
        ZorFreeDrawset(canvas);
        canvas = ZorAllocDrawset(nullptr, 0, COLOUR_DIALOG_W, COLOUR_DIALOG_H);
        ww->canvas = canvas;
        cc = BuildColourChooser(wm, 0.5, 0.25, 1.0);
        WidgetManager_Draw(wm);
    }
    void TearDown() override
    {
        FreeColourChooser(cc);
        FakeWindow::TearDown();
    }
    void clickButton(ButtonWidget *b) { click(static_cast<int>(b->head.x + 10), static_cast<int>(b->head.y + 10)); }
    ColourChooser *cc = nullptr;
};

TEST_F(Colours, StartsWithTheGivenColourAndReturnsItOnOk)
{
    EXPECT_STREQ(TextBoxText(cc->sliders[0]->field->box), "50");
    EXPECT_STREQ(TextBoxText(cc->sliders[1]->field->box), "25");
    EXPECT_EQ(ColourChooser_Step(cc), COLOUR_OPEN);
    clickButton(cc->ok);
    EXPECT_EQ(ColourChooser_Step(cc), COLOUR_CHOSEN);
    EXPECT_DOUBLE_EQ(cc->rgb[0], 0.5);
    EXPECT_DOUBLE_EQ(cc->rgb[1], 0.25);
    EXPECT_DOUBLE_EQ(cc->rgb[2], 1.0);
}

TEST_F(Colours, SlidersTypedValuesAndSwatchesChangeThePreview)
{
    // The green slider's right end: 1.0.
    const WidgetHead &t = cc->sliders[1]->track->head;
    click(static_cast<int>(t.x + t.w - 2), static_cast<int>(t.y + 10));
    EXPECT_DOUBLE_EQ(cc->rgb[1], 1.0);
    // A typed red value above 100 is clamped to 1.0.
    const WidgetHead &f = cc->sliders[0]->field->box->head;
    click(static_cast<int>(f.x + 5), static_cast<int>(f.y + 5));
    // Ctrl+A selects the old "50", so the typed digits replace it.
    key(ZOR_KEY_CHAR, 1, 1, ZOR_MOD_CTRL);
    type("250");
    key(ZOR_KEY_CHAR, 0xFF0D, 13);
    EXPECT_DOUBLE_EQ(cc->rgb[0], 1.0);
    // White is expected: red and green were just raised to 1.0, and blue still has its starting
    // 1.0.
    EXPECT_EQ(pixel(static_cast<int>(cc->preview->head.x + 30), static_cast<int>(cc->preview->head.y + 30)),
              ZorRgb(canvas, 1.0, 1.0, 1.0));
    // The dark blue swatch (palette entry 12: row 1, column 3).
    const WidgetHead &p = cc->palette->head;
    // Swatches are 18 pixels apart, so column 3, row 1 is hit at offset (62, 26).
    click(static_cast<int>(p.x + 3 * 18 + 8), static_cast<int>(p.y + 18 + 8));
    EXPECT_DOUBLE_EQ(cc->rgb[0], 0.0);
    EXPECT_DOUBLE_EQ(cc->rgb[1], 0.0);
    EXPECT_DOUBLE_EQ(cc->rgb[2], 0.75);
    EXPECT_STREQ(TextBoxText(cc->sliders[2]->field->box), "75");
    clickButton(cc->cancel);
    EXPECT_EQ(ColourChooser_Step(cc), COLOUR_CANCELLED);
}

TEST_F(Colours, CloseBoxCancels)
{
    // No input pass is needed: the step itself looks at the close request.
    wm->close_requested = 1;
    EXPECT_EQ(ColourChooser_Step(cc), COLOUR_CANCELLED);
}

} // namespace

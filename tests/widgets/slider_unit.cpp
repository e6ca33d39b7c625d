// Slider, value field and switch through input: steps, clamping of typed
// numbers, "###" until set, and the switch flipping on a click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/fake_input.h"
#include "widgets/slider.h"
#include "widgets/switch.h"

namespace {

// Drives a slider, number fields and a switch with pointer, wheel and key input, then checks the
// stored value, the text shown and the calls to the changed callback. The slider and its field
// share one value: a click on the track must rewrite the field, and a number committed in the
// field must move the slider. The callbacks are plain function pointers, so the list they fill
// travels in the void pointer. NumberFields builds its own manager to run a field with no slider
// attached.
void logValue(void *, int value, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(value); }

// Track at (10, 10) 110 x 20 (100 pixels of travel from x = 15), range 4..44
// step 4 (the free text size); its field at (124, 10) 40 x 20.
class Sliders : public kvtest::FakeWindow {
protected:
    void SetUp() override
    {
        FakeWindow::SetUp();
        SliderParams p{10, 10, 110, 20, 4, 44, 4, 40};
        s = CreateSlider(wm, &p);
        s->changed = logValue;
        s->changed_arg = &values;
        WidgetManager_Draw(wm);
    }
    void TearDown() override
    {
        FreeSlider(s);
        FakeWindow::TearDown();
    }
    // Pointer x for a value on the track.
    int xFor(int v) const { return 15 + (v - 4) * 100 / 40; }
    // The click lands inside the field, Ctrl+A selects what is there so that the typed text
    // replaces it, and the last key commits.
    void typeInField(const char *text)
    {
        click(140, 20);
        ctrlA();
        type(text);
        key(ZOR_KEY_CHAR, 0xFF0D, 13);
    }
    void ctrlA() { key(ZOR_KEY_CHAR, 1, 1, ZOR_MOD_CTRL); }
    Slider *s = nullptr;
    std::vector<int> values;
};

TEST_F(Sliders, FieldShowsHashesUntilSetThenFollowsTheThumb)
{
    EXPECT_STREQ(TextBoxText(s->field->box), "###");
    EXPECT_FALSE(s->set);
    click(xFor(12), 20);
    EXPECT_EQ(s->value, 12);
    EXPECT_STREQ(TextBoxText(s->field->box), "12");
    EXPECT_EQ(values, (std::vector<int>{12}));
}

TEST_F(Sliders, PointerPositionsSnapToStepsAndEnds)
{
    // 4 units span 10 pixels. xFor(8) + 1 is 26 and snaps back to 8, while xFor(10) + 2 is 32,
    // which stands for 10.8 and snaps up to 12. x 11 and 119 lie on the widget but outside the
    // travel of 15 to 115, so they give the ends.
    struct Case {
        int x, value;
    } const cases[] = {{xFor(4), 4}, {xFor(8) + 1, 8}, {xFor(10) + 2, 12}, {xFor(44), 44}, {11, 4}, {119, 44}};
    for (const Case &c : cases) {
        click(c.x, 20);
        EXPECT_EQ(s->value, c.value) << "x " << c.x;
    }
    // Dragging moves through the steps; the wheel steps once per notch.
    press(xFor(4), 20);
    drag(xFor(20), 20);
    EXPECT_EQ(s->value, 20);
    drag(xFor(28), 25);
    release(xFor(28), 25);
    EXPECT_EQ(s->value, 28);
    // The pointer goes back over the track first; one notch from 28 then adds one step of 4.
    at(xFor(28), 20);
    ww->input.pressed[ZOR_BUTTON_WHEEL_UP] = 1;
    pass();
    EXPECT_EQ(s->value, 32);
}

TEST_F(Sliders, TypedNumbersAreClampedToTheRange)
{
    // Steps count from the minimum: 10 is 1.5 steps above 4 and rounds up to 12. The rows share
    // one slider, so each starts from the value the row before it left.
    struct Case {
        const char *typed;
        int value;
        const char *shown;
    } const cases[] = {{"20", 20, "20"}, {"99", 44, "44"}, {"-5", 4, "4"}, {"abc", 4, "4"}, {"", 4, "4"}, {"10", 12, "12"}};
    for (const Case &c : cases) {
        typeInField(c.typed);
        EXPECT_EQ(s->value, c.value) << c.typed;
        EXPECT_STREQ(TextBoxText(s->field->box), c.shown) << c.typed;
    }
}

TEST(NumberFields, ClampWithoutASlider)
{
    // The third number does not fit a 32-bit int and must still end at the maximum, 8. Text
    // without a number leaves the field unset, so the value in the last row is not compared.
    struct Case {
        int min, max;
        const char *typed;
        int set, value;
    } const cases[] = {{2, 8, "5", 1, 5}, {2, 8, "1", 1, 2}, {2, 8, "99999999999", 1, 8}, {1, 16, "16", 1, 16},
                       {1, 16, "x", 0, 0}};
    ZorInit_ZorbinaxSystem();
    WidgetToolkitInit();
    // The widget window gets no real window here, so the test supplies the canvas and frees it
    // after the widget window that points to it.
    ZorDrawset *canvas = ZorAllocDrawset(nullptr, 0, 100, 40);
    WidgetWindow *ww = CreateWidgetWindow(nullptr);
    ww->canvas = canvas;
    WidgetManager *wm = CreateWidget(ww);
    for (const Case &c : cases) {
        NumberFieldParams p{0, 0, 60, 20, c.min, c.max};
        NumberField *f = CreateNumberField(wm, &p);
        TextBoxSetText(f->box, c.typed);
        NumberFieldCommit(f);
        EXPECT_EQ(f->set, c.set) << c.typed;
        if (c.set) EXPECT_EQ(f->value, c.value) << c.typed;
        else EXPECT_STREQ(TextBoxText(f->box), "###") << c.typed;
        FreeNumberField(f);
    }
    FreeWidgetManager(wm);
    FreeWidgetWindow(ww);
    ZorFreeDrawset(canvas);
    WidgetToolkitExit();
}

using Switches = kvtest::FakeWindow;

TEST_F(Switches, ClickFlipsBetweenTheTwoCaptions)
{
    SwitchParams p{10, 10, 96, 40, "用紙方向\n横  ", "用紙方向\n縦  "};
    Switch *sw = CreateSwitch(wm, &p);
    std::vector<int> states;
    sw->changed = [](Switch *, int state, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(state); };
    sw->changed_arg = &states;
    WidgetManager_Draw(wm);
    click(50, 30);
    click(50, 30);
    // A press that leaves before the release changes nothing.
    press(50, 30);
    release(200, 200);
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_EQ(sw->state, 0);
    EXPECT_EQ(wm->grab, 0);
    // Setting the state from code does not call changed: the list keeps its two entries from the
    // clicks.
    SwitchSet(sw, 1);
    EXPECT_EQ(states.size(), 2u);
    FreeSwitch(sw);
}

} // namespace

namespace {

// Select-all on an empty box left its anchor behind, so the second typed
// character replaced the first.
TEST_F(Switches, TextBoxKeepsEveryCharacterTypedAfterSelectAllOnEmpty)
{
    TextBoxParams p{10, 10, 100, 20, "", 32};
    auto *tb = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &p));
    click(20, 20);
    key(ZOR_KEY_CHAR, 1, 1, ZOR_MOD_CTRL);
    type("12");
    EXPECT_STREQ(TextBoxText(tb), "12");
}

} // namespace

namespace {

// A 32-pixel field (the settings dialog's): after typing past its width and
// committing, the clamped value was scrolled wholly out of sight.
TEST_F(Switches, NarrowFieldShowsItsValueAfterALongEntry)
{
    NumberFieldParams p{10, 10, 32, 20, 0, 99};
    NumberField *f = CreateNumberField(wm, &p);
    NumberFieldSet(f, 0);
    WidgetManager_Draw(wm);
    struct Case {
        const char *typed;
        int value;
        const char *shown;
    } const cases[] = {{"99999999999", 99, "99"}, {"7", 7, "7"}, {"123", 99, "99"}};
    for (const Case &c : cases) {
        click(20, 20);
        key(ZOR_KEY_CHAR, 1, 1, ZOR_MOD_CTRL);
        type(c.typed);
        key(ZOR_KEY_CHAR, 0xFF0D, 13);
        EXPECT_EQ(f->value, c.value) << c.typed;
        EXPECT_STREQ(TextBoxText(f->box), c.shown) << c.typed;
        EXPECT_EQ(f->box->scroll, 0) << c.typed;
        WidgetManager_Draw(wm);
        int ink = 0;
        for (int y = 14; y < 26; y++)
            for (int x = 14; x < 38; x++) ink += pixel(x, y) == PalettePixel(PAL_BLACK);
        EXPECT_GT(ink, 10) << c.typed;
    }
    FreeNumberField(f);
}

} // namespace

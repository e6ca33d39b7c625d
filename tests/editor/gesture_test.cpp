// Gesture decoding over scripted passes: what a sequence of snapshots
// (time, buttons, pointer) gives, pass by pass.
#include "editor/editwindow/gesture.h"
#include "platform/x11/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Pass {
    uint32_t t;
    int left = 0, right = 0; // held
    int leftPressed = 0, rightPressed = 0;
    int x = 100, y = 100;
};

// Runs the passes (one every 10 ms between the given ones, input held as
// last given) up to the end time and collects the non-zero codes.
std::vector<int> run(const std::vector<Pass> &script, uint32_t end, double zoom = 1.0, GestureState *out = nullptr,
                     int doubleClickMs = 250)
{
    GestureState g;
    std::vector<int> codes;
    size_t next = 0;
    Pass cur{0};
    for (uint32_t t = 0; t <= end; t += 1) {
        GestureInput in;
        bool scripted = next < script.size() && script[next].t == t;
        if (scripted) cur = script[next++];
        if (!scripted && t % 10 != 0) continue;
        in.timeMs = t;
        in.leftDown = cur.left;
        in.rightDown = cur.right;
        in.leftPressed = scripted ? cur.leftPressed : 0;
        in.rightPressed = scripted ? cur.rightPressed : 0;
        in.x = cur.x;
        in.y = cur.y;
        in.zoom = zoom;
        in.doubleClickMs = doubleClickMs;
        int c = decodeGesture(&g, in);
        if (c) codes.push_back(c);
    }
    if (out) *out = g;
    return codes;
}

// The double-click time of the settings widens both windows: a second press
// within it less 102 ms is a double click, else the first press is a click;
// a setting below 250 keeps the windows of 250.
TEST(Gesture, DoubleClickTimeSetsTheWindows)
{
    struct Case {
        int dclick, gap;
        bool isDouble;
    } cases[] = {
        {250, 120, true}, {250, 200, false}, {180, 50, true},
        {180, 140, true}, {180, 200, false}, {450, 300, true}, {450, 380, false},
    };
    for (const Case &c : cases) {
        uint32_t second = 1080 + static_cast<uint32_t>(c.gap);
        std::vector<int> codes =
            run({{1000, 1, 0, 1}, {1080, 0}, {second, 1, 0, 1}, {second + 80, 0}}, 3000, 1.0, nullptr, c.dclick);
        int doubles = 0, clicks = 0;
        for (int code : codes) doubles += code == kGestureDouble, clicks += code == kGestureClick;
        EXPECT_EQ(doubles, c.isDouble ? 1 : 0) << c.dclick << " ms, gap " << c.gap;
        EXPECT_EQ(clicks, c.isDouble ? 0 : 2) << c.dclick << " ms, gap " << c.gap;
    }
}

TEST(Gesture, ClicksAndDoubleClicks)
{
    // Held 80 ms: one click, reported once the double-click wait is over.
    EXPECT_EQ(run({{1000, 1, 0, 1}, {1080, 0}}, 1500), (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 1}));
    // Held 30 ms: no click at all.
    EXPECT_EQ(run({{1000, 1, 0, 1}, {1030, 0}}, 2000), (std::vector<int>{10, 10}));
    // Two presses 100 ms apart: one double click, no single click.
    EXPECT_EQ(run({{1000, 1, 0, 1}, {1050, 0}, {1100, 1, 0, 1}, {1150, 0}}, 2000),
              (std::vector<int>{10, 10, 10, 10, 2}));
    // Right button: right click and right double click.
    EXPECT_EQ(run({{1000, 0, 1, 0, 1}, {1060, 0}}, 1500).back(), 4);
    EXPECT_EQ(run({{1000, 0, 1, 0, 1}, {1050, 0}, {1100, 0, 1, 0, 1}, {1150, 0}}, 2000).back(), 5);
    // Held past 500 ms and released: dropped, no click.
    std::vector<int> longHold = run({{1000, 1, 0, 1}, {1600, 0}}, 2500);
    EXPECT_EQ(longHold.back(), 10);
}

TEST(Gesture, DragThresholdFollowsTheZoom)
{
    EXPECT_EQ(dragThreshold(1.0), 24);
    EXPECT_EQ(dragThreshold(0.2), 8);
    EXPECT_EQ(dragThreshold(0.5), 12);
    EXPECT_EQ(dragThreshold(3.0), 24);
    // 20 pixels to the left: a drag where T is 8, a held press where T is 24.
    GestureState g;
    std::vector<int> small = run({{1000, 1, 0, 1}, {1050, 1, 0, 0, 0, 80, 100}}, 1100, 0.3, &g);
    EXPECT_EQ(small.back(), 3);
    EXPECT_EQ(g.direction, kDragLeft);
    std::vector<int> big = run({{1000, 1, 0, 1}, {1050, 1, 0, 0, 0, 80, 100}}, 1100, 1.0);
    EXPECT_EQ(big.back(), 10);
    // Vertical wins when it is the larger move; the drop ends the waiting phase.
    run({{1000, 1, 0, 1}, {1050, 1, 0, 0, 0, 110, 140}, {1200, 0, 0, 0, 0, 110, 140}}, 1300, 1.0, &g);
    EXPECT_EQ(g.direction, kDragDown);
    EXPECT_EQ(g.phase, kPhaseIdle);
    std::vector<int> right = run({{1000, 0, 1, 0, 1}, {1050, 0, 1, 0, 0, 100, 60}}, 1100, 1.0, &g);
    EXPECT_EQ(right.back(), 6);
    EXPECT_EQ(g.direction, kDragUp);
}

TEST(Gesture, KeysWheelAndMiddleButton)
{
    struct Case {
        int kind;
        uint32_t code, ch;
        int want, arrow;
    };
    const Case cases[] = {
        {ZOR_KEY_CHAR, 0xFF19, 25, 25, 0},      // Ctrl+Y
        {ZOR_KEY_CHAR, 0xFF1A, 26, 26, 0},      // Ctrl+Z
        {ZOR_KEY_CHAR, 0xFF16, 22, 22, 0},      // Ctrl+V
        {ZOR_KEY_CHAR, 32, 32, 32, 0},          // space
        {ZOR_KEY_CHAR, 0xFF0D, 13, 2, 0},       // Enter
        {ZOR_KEY_CHAR, 0xFF1B, 27, 11, 0},      // Escape
        {ZOR_KEY_SPECIAL, 0xFF55, 0, 7, 0},     // Page Up
        {ZOR_KEY_SPECIAL, 0xFF56, 0, 8, 0},     // Page Down
        {ZOR_KEY_SPECIAL, 0xFF51, 0, 9, kArrowLeft},
        {ZOR_KEY_SPECIAL, 0xFF52, 0, 9, kArrowUp},
        {ZOR_KEY_SPECIAL, 0xFF53, 0, 9, kArrowRight},
        {ZOR_KEY_SPECIAL, 0xFF54, 0, 9, kArrowDown},
        {ZOR_KEY_CHAR, 'a', 'a', 0, 0},
        {ZOR_KEY_SPECIAL, 0xFF50, 0, 0, 0},     // Home
    };
    for (const Case &c : cases) {
        GestureState g;
        GestureInput in;
        in.timeMs = 5;
        in.keyKind = c.kind;
        in.keyCode = c.code;
        in.keyChar = c.ch;
        EXPECT_EQ(decodeGesture(&g, in), c.want) << std::hex << c.code;
        EXPECT_EQ(g.arrow, c.arrow) << std::hex << c.code;
    }
    GestureState g;
    GestureInput wheel;
    wheel.wheelBackward = 1;
    EXPECT_EQ(decodeGesture(&g, wheel), 7);
    wheel = GestureInput{};
    wheel.wheelForward = 1;
    EXPECT_EQ(decodeGesture(&g, wheel), 8);
    GestureInput middle;
    middle.middlePressed = 1;
    middle.x = 30;
    middle.y = 40;
    EXPECT_EQ(decodeGesture(&g, middle), 9);
    EXPECT_EQ(g.pressX, 30);
    EXPECT_EQ(g.pressY, 40);
    // Keys wait while a press is pending.
    GestureInput press;
    press.leftPressed = 1;
    press.leftDown = 1;
    decodeGesture(&g, press);
    GestureInput key;
    key.leftDown = 1;
    key.timeMs = 10;
    key.keyKind = ZOR_KEY_CHAR;
    key.keyChar = 26;
    EXPECT_EQ(decodeGesture(&g, key), 10);
}

TEST(Gesture, InputFromASnapshot)
{
    ZorInput in{};
    in.time_ms = 1234;
    in.modifiers = ZOR_MOD_LEFT | ZOR_MOD_RIGHT;
    in.pressed[ZOR_BUTTON_LEFT] = 1;
    in.pressed[ZOR_BUTTON_WHEEL_DOWN] = 2;
    in.pointer_x = 7;
    in.pointer_y = 9;
    ZorKeyEvent key{ZOR_KEY_CHAR, 0xFF1A, 26};
    GestureInput g = gestureInputFrom(in, key, 0.5);
    EXPECT_EQ(g.timeMs, 1234u);
    EXPECT_TRUE(g.leftDown && g.rightDown && !g.middleDown);
    EXPECT_EQ(g.leftPressed, 1);
    EXPECT_EQ(g.wheelBackward, 2);
    EXPECT_EQ(g.x, 7);
    EXPECT_EQ(g.y, 9);
    EXPECT_EQ(g.keyChar, 26u);
    EXPECT_EQ(g.zoom, 0.5);
}

} // namespace

// A widget manager on a plain drawset, driven by hand-made input snapshots.
#pragma once
#include <gtest/gtest.h>

#include "platform/x11/window.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace kvtest {

// Runs a widget manager on an in-memory canvas, so that tests can feed it input without a real
// window. Helpers fill the window's input snapshot or key event, and pass() dispatches it and
// clears whatever should last a single pass. Pointer position, flags and modifiers persist between
// passes until a helper changes them. Derived fixtures may swap the canvas after the base SetUp,
// provided they update the window's pointer too.
class FakeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZorInit_ZorbinaxSystem();
        WidgetToolkitInit();
        ifm = CreateInterFace();
        canvas = ZorAllocDrawset(nullptr, 0, 320, 240);
        ww = CreateWidgetWindow(nullptr);
        ww->canvas = canvas;
        wm = CreateWidget(ww);
        InterFaceManager_Add(ifm, wm);
        WidgetManager_Activate(wm);
        time = 1000;
    }
    void TearDown() override
    {
        // The manager goes first, while the window and canvas it works on still exist. The canvas
        // is freed separately, through the member, so a replacement made by a derived fixture is
        // the one released.
        InterFaceManager_Free(ifm);
        FreeWidgetWindow(ww);
        ZorFreeDrawset(canvas);
        WidgetToolkitExit();
    }

    // One pass: the snapshot as set up, then the input is consumed.
    void pass()
    {
        ww->input.time_ms = time;
        WidgetManager_Dispatch(ifm, wm);
        // Presses, releases and click states are one-time events; left set, they would be
        // dispatched again on the next pass.
        for (int b = 0; b < 5; b++) {
            ww->input.pressed[b] = ww->input.released[b] = 0;
            ww->input.button[b].click_state = ZOR_CLICK_NONE;
        }
        ww->key_event = ZorKeyEvent{};
        // The clock is simulated: a first click presses at 1000 ms and releases at 1020.
        time += 20;
    }
    void at(int x, int y)
    {
        ww->input.flags = ZOR_FLAG_FOCUS | ZOR_FLAG_IN_VIEW | ZOR_FLAG_IN_CLIENT;
        ww->input.content_x = ww->input.pointer_x = x;
        ww->input.content_y = ww->input.pointer_y = y;
    }
    void away() { ww->input.flags = ZOR_FLAG_FOCUS; }
    void press(int x, int y, int modifiers = 0, bool dbl = false)
    {
        at(x, y);
        ww->input.pressed[ZOR_BUTTON_LEFT] = 1;
        ww->input.modifiers = ZOR_MOD_LEFT | modifiers;
        // Double clicks are marked by hand, not derived from the time between presses.
        if (dbl) ww->input.button[ZOR_BUTTON_LEFT].click_state = ZOR_CLICK_DOUBLE;
        pass();
    }
    void drag(int x, int y)
    {
        at(x, y);
        pass();
    }
    void release(int x, int y)
    {
        at(x, y);
        ww->input.released[ZOR_BUTTON_LEFT] = 1;
        ww->input.modifiers &= ~ZOR_MOD_LEFT;
        pass();
    }
    void click(int x, int y, int modifiers = 0, bool dbl = false)
    {
        press(x, y, modifiers, dbl);
        release(x, y);
        // Release drops only the left-button bit, so Ctrl or Shift given to this click must be
        // cleared here.
        ww->input.modifiers = 0;
    }
    void key(uint32_t kind, uint32_t code, uint32_t character, int modifiers = 0)
    {
        ww->key_event = ZorKeyEvent{kind, code, character};
        // The key sees only its own modifiers; restoring the old ones keeps a button held across
        // keys typed during a drag.
        int saved = ww->input.modifiers;
        ww->input.modifiers = modifiers;
        pass();
        ww->input.modifiers = saved;
    }
    void type(const char *ascii)
    {
        for (const char *p = ascii; *p; p++) key(ZOR_KEY_CHAR, static_cast<unsigned char>(*p), static_cast<unsigned char>(*p));
    }
    // Kind-2 characters of EUC-JP text, as the input method commits them.
    void typeIme(const char *euc)
    {
        for (const auto *p = reinterpret_cast<const unsigned char *>(euc); *p;) {
            // A lead byte from 0x8E up joins the next byte: C6 FC becomes 0xC6FC and advances by
            // two. Testing p[1] keeps a lone last byte from reaching past the terminator.
            uint32_t ch = p[1] && p[0] >= 0x8E ? (p[0] << 8 | p[1]) : p[0];
            p += ch > 0xFF ? 2 : 1;
            key(ZOR_KEY_IME, 0, ch);
        }
    }
    void special(uint32_t keysym, int modifiers = 0) { key(ZOR_KEY_SPECIAL, keysym, 0, modifiers); }
    // There is no bounds check, so x and y must lie inside the canvas.
    uint16_t pixel(int x, int y) const { return canvas->pixels[y * canvas->stride + x]; }

    InterFaceManager *ifm = nullptr;
    ZorDrawset *canvas = nullptr;
    WidgetWindow *ww = nullptr;
    WidgetManager *wm = nullptr;
    int32_t time = 0;
};

} // namespace kvtest

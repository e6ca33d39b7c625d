// Gesture decoding: a press waits to see whether it becomes a click, a
// double click, a drag or a hold; keys and the wheel give their codes at once.
#include "editor/editwindow/gesture.h"

#include "platform/x11/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the input of one pass into one gesture code, moving a small state machine on in
// GestureState. While idle, the middle button, the wheel and the keys answer at once, but a left
// or right press only starts the timing. Later passes compare the pointer and the clock with that
// press, giving a hold code while it is down and then a double click, a drag or a click. A double
// click or drag enters the waiting phase, which gives no gestures until the buttons are up. The
// same state must be passed in on every pass.
constexpr uint32_t kKeyPageUp = 0xFF55, kKeyPageDown = 0xFF56;
constexpr uint32_t kKeyLeft = 0xFF51, kKeyUp = 0xFF52, kKeyRight = 0xFF53, kKeyDown = 0xFF54;

int keyGesture(GestureState *g, const GestureInput &in)
{
    if (in.keyKind == ZOR_KEY_SPECIAL) {
        switch (in.keyCode) {
        case kKeyPageUp: return kGestureZoomIn;
        case kKeyPageDown: return kGestureZoomOut;
        // The pan code is shared with the middle button, so the arrow field is what tells a caller
        // which way to go.
        case kKeyLeft: g->arrow = kArrowLeft; return kGesturePan;
        case kKeyUp: g->arrow = kArrowUp; return kGesturePan;
        case kKeyRight: g->arrow = kArrowRight; return kGesturePan;
        case kKeyDown: g->arrow = kArrowDown; return kGesturePan;
        default: return kGestureNone;
        }
    }
    if (in.keyKind == ZOR_KEY_CHAR) {
        switch (in.keyChar) {
        case 13: return kGestureDouble;
        case 27: return kGestureRightHold;
        case 25: return kGestureRedo;
        case 26: return kGestureUndo;
        case 22: return kGesturePaste;
        case 32: return kGestureSpace;
        default: return kGestureNone;
        }
    }
    return kGestureNone;
}

} // namespace

int dragThreshold(double zoom)
{
    // Zoom 0.5 gives 12 pixels; 0.25 gives 6, raised to 8; 2.0 gives 48, cut to 24.
    long t = std::lround(zoom * 24.0);
    return static_cast<int>(std::clamp(t, 8L, 24L));
}

int decodeGesture(GestureState *g, const GestureInput &in)
{
    // Both fields describe one pass, so they are cleared before the phase is looked at.
    g->arrow = kArrowNone;
    g->released = 0;
    switch (g->phase) {
    case kPhaseIdle: {
        if (in.leftPressed > 0 || in.rightPressed > 0) {
            // With both buttons pressed in the same pass the left one wins.
            g->phase = in.leftPressed > 0 ? kPhaseLeft : kPhaseRight;
            g->pressTime = in.timeMs;
            g->heldTime = 0;
            g->sinceRelease = 0;
            g->pressX = in.x;
            g->pressY = in.y;
            g->direction = 0;
            return kGestureNone;
        }
        // Held down it goes on giving 9, which is what pans.
        if (in.middlePressed > 0 || in.middleDown) {
            g->pressX = in.x;
            g->pressY = in.y;
            return kGesturePan;
        }
        // One code per pass: a wheel turn hides a key that came with it.
        if (in.wheelBackward > 0) return kGestureZoomIn;
        if (in.wheelForward > 0) return kGestureZoomOut;
        return keyGesture(g, in);
    }
    case kPhaseLeft:
    case kPhaseRight: {
        bool left = g->phase == kPhaseLeft;
        // A quick second press may come and go between two passes.
        bool down = left ? (in.leftDown || in.leftPressed > 0) : (in.rightDown || in.rightPressed > 0);
        // Unsigned subtraction stays right when the 32-bit clock wraps between press and now.
        int32_t elapsed = static_cast<int32_t>(in.timeMs - g->pressTime);
        // A slower setting widens the windows; a quicker one keeps 148 / 150.
        int dclick = std::max(in.doubleClickMs, 250);
        if (down) {
            g->heldTime = elapsed;
            // sinceRelease still holds the gap measured on the last pass with the button up. At
            // 250 ms a gap of 21 to 148 makes a double click; a shorter one counts as the same
            // press going on.
            if (g->sinceRelease >= 21 && g->sinceRelease <= dclick - 102) {
                g->phase = kPhaseWaiting;
                return left ? kGestureDouble : kGestureRightDouble;
            }
            int t = dragThreshold(in.zoom);
            int dx = in.x - g->pressX, dy = in.y - g->pressY;
            if (std::abs(dx) >= t || std::abs(dy) >= t) {
                // The longer axis names the direction and a tie goes to the vertical: dx -30, dy
                // 10 is a left drag.
                if (std::abs(dx) > std::abs(dy)) g->direction = dx < 0 ? kDragLeft : kDragRight;
                else g->direction = dy < 0 ? kDragUp : kDragDown;
                g->phase = kPhaseWaiting;
                return left ? kGestureDrag : kGestureRightDrag;
            }
            return left ? kGestureHold : kGestureRightHold;
        }
        // Counted from the last pass that saw the button down.
        g->sinceRelease = elapsed - g->heldTime;
        // At 250 ms a press held 80 ms becomes a click once 150 ms have passed without a second
        // press; one of 40 ms or less gives no click.
        if (g->heldTime > 40 && g->sinceRelease > dclick - 100) {
            g->phase = kPhaseIdle;
            return left ? kGestureClick : kGestureRightClick;
        }
        if (g->heldTime > 500 || g->sinceRelease > 500) g->phase = kPhaseIdle; // dropped
        return kGestureNone;
    }
    case kPhaseWaiting:
    default:
        if (!in.leftDown && !in.rightDown && !in.middleDown) {
            g->phase = kPhaseIdle;
            // Set after a double click as well as after a drag, as both lead here.
            g->released = 1;
        }
        return kGestureNone;
    }
}

GestureInput gestureInputFrom(const ZorInput &in, const ZorKeyEvent &key, double zoom)
{
    // doubleClickMs is not filled in here: it keeps its default of 250 unless the caller sets it.
    GestureInput g;
    g.timeMs = static_cast<uint32_t>(in.time_ms);
    g.leftDown = (in.modifiers & ZOR_MOD_LEFT) != 0;
    g.middleDown = (in.modifiers & ZOR_MOD_MIDDLE) != 0;
    g.rightDown = (in.modifiers & ZOR_MOD_RIGHT) != 0;
    // Press counts catch a press that was let go again before this pass, which the held bits above
    // miss.
    g.leftPressed = in.pressed[ZOR_BUTTON_LEFT];
    g.middlePressed = in.pressed[ZOR_BUTTON_MIDDLE];
    g.rightPressed = in.pressed[ZOR_BUTTON_RIGHT];
    g.wheelForward = in.pressed[ZOR_BUTTON_WHEEL_UP];
    g.wheelBackward = in.pressed[ZOR_BUTTON_WHEEL_DOWN];
    g.x = in.pointer_x;
    g.y = in.pointer_y;
    g.keyKind = static_cast<int>(key.kind);
    g.keyCode = key.code;
    g.keyChar = key.character;
    g.zoom = zoom;
    return g;
}

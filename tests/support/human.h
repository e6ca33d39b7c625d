// Real X events at the pace of a hand: presses held 100-300 ms, double
// clicks held about 80 ms with 60-140 ms between the release and the second
// press, pointer moves in steps, typing with pauses. The gesture rules are
// about time; instant press-and-release hides their faults.
//
// Every wait runs the caller's loop (the application's passes) so windows
// keep reacting while the "hand" holds a button.
#pragma once
#include <functional>
#include <string>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace human {

constexpr int kClickHoldMs = 150;
constexpr int kDoubleHoldMs = 80;
constexpr int kDoubleGapMs = 100;
constexpr int kKeyHoldMs = 70;
constexpr int kKeyGapMs = 90;
constexpr int kMoveSteps = 6;
constexpr int kMoveStepMs = 15;

// Runs the application's loop for about ms milliseconds.
using Pass = std::function<void(int ms)>;

inline void button(Display *d, int b, bool down)
{
    XTestFakeButtonEvent(d, static_cast<unsigned>(b), down ? True : False, CurrentTime);
    XSync(d, False);
}

// Moves the pointer to screen position (x, y) in a few steps from where it is.
inline void moveTo(Display *d, const Pass &pass, int x, int y)
{
    Window root, child;
    int rx = x, ry = y, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    for (int i = 1; i <= kMoveSteps; i++) {
        XTestFakeMotionEvent(d, -1, rx + (x - rx) * i / kMoveSteps, ry + (y - ry) * i / kMoveSteps,
                             CurrentTime);
        XSync(d, False);
        pass(kMoveStepMs);
    }
}

// A press held holdMs, then released; then a pause as long as a double
// click's gap so the next press is not taken as its second half.
inline void click(Display *d, const Pass &pass, int b = 1, int holdMs = kClickHoldMs)
{
    button(d, b, true);
    pass(holdMs);
    button(d, b, false);
    pass(kDoubleGapMs);
}

// Two presses held holdMs with gapMs between the first release and the
// second press.
inline void doubleClick(Display *d, const Pass &pass, int b = 1, int holdMs = kDoubleHoldMs,
                        int gapMs = kDoubleGapMs)
{
    button(d, b, true);
    pass(holdMs);
    button(d, b, false);
    pass(gapMs);
    button(d, b, true);
    pass(holdMs);
    button(d, b, false);
    pass(kDoubleGapMs);
}

// A button held while the pointer moves from where it is to (x, y).
inline void drag(Display *d, const Pass &pass, int x, int y, int b = 1)
{
    button(d, b, true);
    pass(kClickHoldMs);
    moveTo(d, pass, x, y);
    pass(kMoveStepMs * 2);
    button(d, b, false);
    pass(kDoubleGapMs);
}

// One key held as a typist holds it, with modifier keysyms held around it.
inline void key(Display *d, const Pass &pass, KeySym sym, KeySym mod1 = 0, KeySym mod2 = 0)
{
    KeyCode m1 = mod1 ? XKeysymToKeycode(d, mod1) : 0;
    KeyCode m2 = mod2 ? XKeysymToKeycode(d, mod2) : 0;
    KeyCode k = XKeysymToKeycode(d, sym);
    if (m1) XTestFakeKeyEvent(d, m1, True, CurrentTime);
    if (m2) XTestFakeKeyEvent(d, m2, True, CurrentTime);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XSync(d, False);
    pass(kKeyHoldMs);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    if (m2) XTestFakeKeyEvent(d, m2, False, CurrentTime);
    if (m1) XTestFakeKeyEvent(d, m1, False, CurrentTime);
    XSync(d, False);
    pass(kKeyGapMs);
}

// Types printable ASCII text key by key (Shift where the character needs it).
inline void type(Display *d, const Pass &pass, const std::string &text)
{
    for (unsigned char c : text) {
        KeySym sym = c == ' ' ? XK_space : c == '\n' ? XK_Return : static_cast<KeySym>(c);
        KeyCode k = XKeysymToKeycode(d, sym);
        bool shift = k && XkbKeycodeToKeysym(d, k, 0, 0) != sym;
        key(d, pass, sym, shift ? XK_Shift_L : 0);
    }
}

} // namespace human

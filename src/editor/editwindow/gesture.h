// Gesture decoding of the edit windows: mouse presses, holds, drags,
// wheel turns and keys of one pass turned into one gesture code. Pure
// logic over a small input record, so it runs without a window.
#pragma once
#include <cstdint>

struct ZorInput;
struct ZorKeyEvent;

enum GestureCode {
    kGestureNone = 0,
    kGestureClick = 1,
    kGestureDouble = 2, // also Enter
    kGestureDrag = 3,
    kGestureRightClick = 4,
    kGestureRightDouble = 5,
    kGestureRightDrag = 6,
    kGestureZoomIn = 7,  // Page Up, wheel backward
    kGestureZoomOut = 8, // Page Down, wheel forward
    kGesturePan = 9,     // middle press, arrow keys
    kGestureHold = 10,
    kGestureRightHold = 11, // also Escape
    kGestureRedo = 25,      // Ctrl+Y
    kGestureUndo = 26,      // Ctrl+Z
    kGesturePaste = 22,     // Ctrl+V
    kGestureSpace = 32,
};

enum GesturePhase { kPhaseIdle, kPhaseLeft, kPhaseRight, kPhaseWaiting };

// Drag directions.
enum { kDragLeft = 1, kDragRight = 2, kDragUp = 3, kDragDown = 4 };

// Arrow keys (code 9 from a key rather than the middle button).
enum { kArrowNone = 0, kArrowLeft, kArrowUp, kArrowRight, kArrowDown };

// What decoding reads from one pass.
struct GestureInput {
    uint32_t timeMs = 0;
    int leftDown = 0, rightDown = 0, middleDown = 0;          // held now
    int leftPressed = 0, rightPressed = 0, middlePressed = 0; // presses since the last pass
    int wheelForward = 0, wheelBackward = 0;
    int x = 0, y = 0;  // pointer in window pixels
    int keyKind = 0;   // ZorKeyEvent kind, 0 none
    uint32_t keyCode = 0;
    uint32_t keyChar = 0;
    double zoom = 1.0; // view scale
    // The double-click time of the settings: a second press up to this
    // less 102 ms after a release is a double click, a release that lasts
    // this less 100 ms a single click (250 gives 148 and 150). Below 250
    // the windows stay those of 250.
    int doubleClickMs = 250;
};

struct GestureState {
    int phase = kPhaseIdle;
    uint32_t pressTime = 0;
    int32_t heldTime = 0;
    int32_t sinceRelease = 0;
    int pressX = 0, pressY = 0;
    int direction = 0;
    int arrow = kArrowNone; // set with code 9 from an arrow key
    int released = 0;       // set on the pass the waiting phase ended (a drag was dropped)
};

// Movement in pixels that makes a press a drag: zoom x 24, rounded, kept in 8..24.
int dragThreshold(double zoom);
int decodeGesture(GestureState *g, const GestureInput &in);

// The input record of a window snapshot and the pass's key event.
GestureInput gestureInputFrom(const ZorInput &in, const ZorKeyEvent &key, double zoom);

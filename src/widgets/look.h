// The toolkit's one look: frames, button faces, focus marks, check boxes,
// arrows and text, used by every widget type so they all match.
#pragma once
#include "platform/drawset.h"

enum {
    LOOK_RAISED = 0,
    LOOK_SUNKEN = 1,
    LOOK_ETCHED = 2,
    LOOK_FLAT = 3,
};

// Widget state bits the look draws from.
enum {
    LOOK_PRESSED = 1 << 0,
    LOOK_HOVER = 1 << 1,
    LOOK_FOCUS = 1 << 2,
    LOOK_DISABLED = 1 << 3,
    LOOK_CHECKED = 1 << 4,
};

void LookFill(ZorDrawset *ds, int x, int y, int w, int h, ZorPixel pixel);
void LookFrame(ZorDrawset *ds, int x, int y, int w, int h, int kind);
// A push button face: raised, or sunken when pressed / checked.
void LookButton(ZorDrawset *ds, int x, int y, int w, int h, int state);
// Dotted rectangle inside a control that holds the keyboard focus.
void LookFocus(ZorDrawset *ds, int x, int y, int w, int h);
void LookCheckBox(ZorDrawset *ds, int x, int y, int state);
// dir: 0 up, 1 down, 2 left, 3 right.
void LookArrow(ZorDrawset *ds, int x, int y, int w, int h, int dir, int disabled);
// Text in the standard colour of the state (greyed with an engraved
// shadow when disabled). Returns the text width in pixels.
int LookText(ZorDrawset *ds, int x, int y, const char *text, ZorPixel fg, int disabled);
// Text centred in the box.
void LookTextCentred(ZorDrawset *ds, int x, int y, int w, int h, const char *text, ZorPixel fg, int disabled);
int LookTextWidth(const char *text);
// A clipped view of (x, y, w, h) inside ds, sharing its pixels, without
// dirty tracking: draw at (X - *ox, Y - *oy), then mark the box dirty on ds.
// An empty view has width 0.
ZorDrawset LookView(ZorDrawset *ds, int x, int y, int w, int h, int *ox, int *oy);

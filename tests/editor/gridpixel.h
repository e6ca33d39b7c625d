// Window pixels of grid points of an edit window, for tests that press on
// symbols: the centre of a symbol's box, or any point of its row band.
#pragma once
#include "editor/editwindow/editwindow.h"

// fx 0 is the box centre, fy 0.5 the middle of the row band (0 its top).
inline void gridPixel(const EditWindow *ew, float gx, float gy, int *x, int *y, double fx = 0, double fy = 0.5)
{
    const FlowView &v = ew->edit.view;
    double s = v.scale > 0 ? v.scale : 1.0;
    double W = v.columnWidth;
    *x = static_cast<int>((gx * W - v.hpos + 2.5 * (static_cast<int>(W) / 8) + fx) * s);
    *y = static_cast<int>(((gy + fy) * kRowHeight - v.vpos) * s);
}

// Edit windows for tests that press on symbols: one opened and ready, and
// window pixels of grid points (the centre of a symbol's box, or any point
// of its row band).
#pragma once
#include "app/appstate.h"
#include "editor/editwindow/editwindow.h"
#include "platform/x11/window.h"

// The flow's edit window once it is mapped, laid out, focused and drawn;
// passUntil(done, ms) runs the application's loop.
template <typename PassUntil> FlowWindow *openReadyEditWindow(AppState *app, Flow *flow, PassUntil passUntil)
{
    FlowWindow *win = openEditWindow(app, flow);
    if (!win) return nullptr;
    ZorWindow *os = win->os;
    bool ready = passUntil(
        [&] {
            ZorFocusWindow(os);
            return os->mapped && win->width > 0 && os->has_focus && os->present_count > 0;
        },
        5000);
    return ready ? win : nullptr;
}

// fx 0 is the box centre, fy 0.5 the middle of the row band (0 its top).
inline void gridPixel(const EditWindow *ew, float gx, float gy, int *x, int *y, double fx = 0, double fy = 0.5)
{
    const FlowView &v = ew->edit.view;
    double s = v.scale > 0 ? v.scale : 1.0;
    double W = v.columnWidth;
    *x = static_cast<int>((gx * W - v.hpos + 2.5 * (static_cast<int>(W) / 8) + fx) * s);
    *y = static_cast<int>(((gy + fy) * kRowHeight - v.vpos) * s);
}

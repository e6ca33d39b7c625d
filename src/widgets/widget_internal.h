// Helpers shared by the widget type sources of this folder.
#pragma once
#include <cstdlib>

#include <new>

#include "platform/textcode.h"
#include "widgets/look.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct WidgetBox {
    int x, y, w, h;
};

inline WidgetBox BoxOf(const WidgetHead *h)
{
    return {static_cast<int>(h->x), static_cast<int>(h->y), static_cast<int>(h->w), static_cast<int>(h->h)};
}

// 1 when the manager shows (active, widget not hidden) and has a canvas.
inline bool CanPaint(const WidgetHead *h)
{
    return h->manager && !h->manager->inactive && h->enable != WIDGET_HIDDEN && WidgetCanvas(h);
}

inline const ZorInput &InputOf(const WidgetManager *wm) { return wm->window->input; }

// Pointer over the view and inside the widget.
inline bool PointerIn(const WidgetManager *wm, const WidgetHead *h)
{
    const ZorInput &in = InputOf(wm);
    return (in.flags & ZOR_FLAG_IN_VIEW) && WidgetContains(h, in.content_x, in.content_y);
}

inline bool LeftHeld(const WidgetManager *wm) { return InputOf(wm).modifiers & ZOR_MOD_LEFT; }

inline char *CopyText(const char *s) { return ZorStrDup(s ? s : ""); }

// The common set_callback slot.
void WidgetStoreCallback(void *widget, WidgetCallback fn, void *arg, intptr_t w0, intptr_t w1, intptr_t w2);
// Calls the widget's callback, if any.
void WidgetNotify(void *widget, int reason);
// Marks the widget's box dirty on its canvas (after drawing through a view).
void WidgetMarkDirty(const WidgetHead *h);

// A new widget record with the box of its creation record.
template <class T, class P> T *NewWidget(const P *p)
{
    auto *w = new (std::nothrow) T;
    if (!w) WidgetAbort("CreateWidget allocate memory Miss!!");
    w->head.x = p->x;
    w->head.y = p->y;
    w->head.w = p->w;
    w->head.h = p->h;
    return w;
}

// The enable and disable slots of types whose state change is a repaint.
template <class T, void (*Paint)(T *), int State> void EnableSlot(void *w)
{
    auto *t = static_cast<T *>(w);
    t->head.enable = State;
    Paint(t);
}

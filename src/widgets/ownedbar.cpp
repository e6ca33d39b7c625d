// Scroll bars owned by another widget (cell grid, note pad).
#include "widgets/ownedbar.h"

#include "widgets/widget_internal.h"

// Wraps the inner scroll class so that an owner can create, free and feed a bar of its own,
// lending it the owner's grab while input is handled.
extern const WidgetClass innerScrollWidgetClass;

ScrollWidget *CreateOwnedBar(WidgetManager *wm, void *owner, const ScrollParams *p)
{
    auto *s = static_cast<ScrollWidget *>(innerScrollWidgetClass.create(wm, p));
    s->head.type = WIDGET_SCROLL_INNER;
    s->head.manager = wm;
    s->owner = owner;
    return s;
}

void FreeOwnedBar(ScrollWidget *bar)
{
    if (bar) innerScrollWidgetClass.free(bar);
}

int OwnedBarHandle(InterFaceManager *ifm, WidgetManager *wm, void *owner, ScrollWidget *bar, int keep_grab)
{
    if (!bar || bar->head.enable != WIDGET_ENABLED) return 0;
    const ZorInput &in = InputOf(wm);
    bool acts = in.pressed[ZOR_BUTTON_LEFT] > 0 || in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 ||
                in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0;
    // A held bar goes on wherever the pointer is; an idle one needs a left or wheel press inside
    // it.
    if (!bar->part && !(acts && PointerIn(wm, &bar->head))) return 0;
    int saved = wm->grab;
    // A grab value is an entry index plus one and 0 means free, so entry 2 holds it as 3.
    bool mine = saved > 0 && saved <= wm->count && wm->entries[saved - 1].object == owner;
    if (saved > 0 && !mine) return 0;
    // The bar is no entry: it only reacts with the grab free.
    wm->grab = 0;
    int index = 1;
    innerScrollWidgetClass.ops->handle(ifm, wm, bar, &index);
    int self = WidgetManager_IndexOf(wm, owner);
    if (bar->part && self >= 0) wm->grab = self + 1;
    else wm->grab = keep_grab ? saved : 0;
    return 1;
}

// Scroll bars carried by a widget that are not entries of the manager: the
// owner creates, draws, frees and feeds them, so they go with it.
#pragma once
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

ScrollWidget *CreateOwnedBar(WidgetManager *wm, void *owner, const ScrollParams *p);
void FreeOwnedBar(ScrollWidget *bar);
// Lets the bar see the pass as if it were an entry of its own. Returns 1 when
// the bar took it (the owner then reads bar->pos). While the bar is held the
// owner holds the grab; keep_grab leaves the owner's grab after the release.
int OwnedBarHandle(InterFaceManager *ifm, WidgetManager *wm, void *owner, ScrollWidget *bar, int keep_grab);

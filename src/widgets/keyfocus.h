// Which key-taking widget of a manager was pressed last. A press consumed by
// a widget above ends the dispatcher's visit, so the one below never sees it;
// it learns here that the keyboard went elsewhere.
#pragma once
#include "widgets/widget.h"

void KeyFocusTake(const WidgetManager *wm, const void *widget);
int KeyFocusHas(const WidgetManager *wm, const void *widget);
void KeyFocusForget(const void *widget); // when the widget is freed
// Keys of this pass may go to the widget: no other widget holds the grab.
int KeyFocusGrabFree(const WidgetManager *wm, const void *widget);

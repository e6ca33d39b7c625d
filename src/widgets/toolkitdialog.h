// Windows of the toolkit's own dialogs (colour chooser, file dialogs): each
// kind keeps a dialog set that lives while one of its dialogs is open.
#pragma once
#include "widgets/widget.h"

// Opens a centred w x h window in *set (made when null) with its title and
// saved background; null without a display. *slot gets the set's slot.
// A sizable window (style ZOR_KIND_SIZABLE) can be made smaller than w x h.
WidgetManager *OpenToolkitDialog(InterFaceManager *ifm, DialogSet **set, int w, int h, const char *title, int *slot,
                                 uint32_t style = ZOR_KIND_FRAMED);
// Activates, shows and focuses the filled dialog.
void ShowToolkitDialog(WidgetManager *wm);
// Closes the window; the set goes with its last dialog.
void CloseToolkitDialog(InterFaceManager *ifm, DialogSet **set, int slot);

// Windows of the toolkit's own dialogs.
#include "widgets/toolkitdialog.h"

// Dialog windows are opened here empty, filled with widgets by the caller, then shown, and closed
// by the slot number that opening returned.
WidgetManager *OpenToolkitDialog(InterFaceManager *ifm, DialogSet **set, int w, int h, const char *title, int *slot,
                                 uint32_t style)
{
    if (!*set) *set = CreateDialogSet();
    *slot = OpenDialogWindow(ifm, *set, style, -2, -2, w, h, 0, 0);
    if (*slot < 0) return nullptr;
    WidgetManager *wm = DialogSetSlot(*set, *slot)->manager;
    ZorSetWindowTitle(wm->window->window, title);
    // Saved before the caller adds widgets, so the background holds none of them.
    WidgetWindow_SaveBackground(wm->window);
    return wm;
}

void ShowToolkitDialog(WidgetManager *wm)
{
    WidgetManager_Activate(wm);
    ZorShowWindow(wm->window->window);
    ZorFocusWindow(wm->window->window);
}

void CloseToolkitDialog(InterFaceManager *ifm, DialogSet **set, int slot)
{
    if (!*set) return;
    CloseDialogWindow(ifm, *set, slot);
    bool empty = true;
    // count is slots allocated, not dialogs open: with count 3 and only slots[1] filled, the set
    // stays.
    for (int i = 0; i < (*set)->count; i++) empty = empty && !(*set)->slots[i];
    if (empty) {
        FreeDialogSet(ifm, *set);
        *set = nullptr;
    }
}

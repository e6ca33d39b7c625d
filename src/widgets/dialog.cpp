// Dialog windows and dialog sets: placement (cascade, centre, clamp),
// owner, light grey canvas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "widgets/widget_internal.h"

// Opens and closes dialog windows kept in a set's slot array, where count is the array's capacity
// and closed dialogs leave null entries. Each new dialog goes after the highest open one, is
// placed relative to it and becomes owned by it, so a set forms a chain. Closing undoes these ties
// before the window is deleted.
DialogSet *CreateDialogSet()
{
    auto *set = new (std::nothrow) DialogSet;
    if (!set) WidgetAllocMiss("DialogSet");
    return set;
}

void FreeDialogSet(InterFaceManager *ifm, DialogSet *set)
{
    if (!set) return;
    // Goes from the newest slot down, so owned dialogs close before their owners.
    for (int i = set->count; i-- > 0;)
        if (set->slots[i]) CloseDialogWindow(ifm, set, i);
    std::free(set->slots);
    delete set;
}

DialogSlot *DialogSetSlot(DialogSet *set, int index)
{
    return set && index >= 0 && index < set->count ? set->slots[index] : nullptr;
}

// An x of -1 means 4 pixels right of and below prev, or centred when there is none; -2 means
// centred. Both ignore the y passed in.
void DialogPlace(double x, double y, int w, int h, int sw, int sh, const int *prev, int *outX, int *outY)
{
    if (x == -1) {
        if (prev) {
            x = prev[0] + 4;
            y = prev[1] + 4;
        } else {
            x = -2;
        }
    }
    if (x == -2) {
        x = (sw - w) / 2;
        y = (sh - h) / 2;
    }
    int ix = static_cast<int>(x), iy = static_cast<int>(y);
    ix = std::max(ix, 0);
    iy = std::max(iy, 0);
    // Keeps 32 pixels free at the right and bottom. On a 1024 wide screen a 320 wide window stops
    // at x 672; one 1000 wide would get -8, which the last step raises to 0.
    if (ix + w + 32 >= sw) ix = sw - w - 32;
    if (iy + h + 32 >= sh) iy = sh - h - 32;
    *outX = std::max(ix, 0);
    *outY = std::max(iy, 0);
}

int OpenDialogWindow(InterFaceManager *ifm, DialogSet *set, uint32_t style, double x, double y, double w, double h,
                     int tag, intptr_t word)
{
    InterFaceManager_ResetHover(ifm);
    int highest = -1;
    for (int i = 0; i < set->count; i++)
        if (set->slots[i]) highest = i;
    // Gaps below the highest open dialog are not reused: with slots 0 and 2 open, the new index is
    // 3.
    int index = highest + 1;
    if (index >= set->count) {
        int cap = std::max(4, set->count * 2);
        set->slots = static_cast<DialogSlot **>(
            WidgetRealloc(set->slots, sizeof(DialogSlot *) * static_cast<size_t>(cap), "DialogSet reallocate memory Miss!!"));
        // The reallocated tail holds no defined values, and null is what marks a slot as free.
        // Capacity grows 4, 8, 16.
        for (int i = set->count; i < cap; i++) set->slots[i] = nullptr;
        set->count = cap;
    }
    int iw = static_cast<int>(w), ih = static_cast<int>(h);
    ZorWindow *win = ZorCreateWindow(iw, ih, style);
    if (!win) return -1;
    auto *slot = new (std::nothrow) DialogSlot;
    if (!slot) WidgetAllocMiss("DialogSlot");
    slot->widget_window = CreateWidgetWindow(win);
    slot->manager = CreateWidget(slot->widget_window);
    slot->tag = tag;
    slot->created_us = ZorGetTimeUs();
    slot->word = word;
    set->slots[index] = slot;
    InterFaceManager_Add(ifm, slot->manager);

    DialogSlot *prev = highest >= 0 ? set->slots[highest] : nullptr;
    int prevPos[2] = {0, 0};
    ZorWindow *prevWin = prev ? prev->widget_window->window : nullptr;
    if (prevWin) {
        int32_t info[11];
        ZorGetWindowInfo(prevWin, info); // refreshes the client position
        prevPos[0] = prevWin->geometry.client_screen_x;
        prevPos[1] = prevWin->geometry.client_screen_y;
    }
    int px = 0, py = 0;
    DialogPlace(x, y, iw, ih, win->screen_width, win->screen_height, prevWin ? prevPos : nullptr, &px, &py);
    ZorMoveWindow(win, px, py);
    ZorDrawset *ds = ZorGetWindowDrawset(win);
    ZorClearDrawset(ds, PalettePixel(PAL_LIGHT_GREY));
    ZorMarkDirty(ds, 0, 0, ds->width, ds->height);
    if (prevWin) ZorSetOwner(win, prevWin);
    return index;
}

void CloseDialogWindow(InterFaceManager *ifm, DialogSet *set, int index)
{
    DialogSlot *slot = DialogSetSlot(set, index);
    if (!slot) return;
    // Emptied first, so the loop over the remaining dialogs below skips this one.
    set->slots[index] = nullptr;
    ZorWindow *win = slot->widget_window->window;
    InterFaceManager_Remove(ifm, slot->manager);
    FreeWidgetWindow(slot->widget_window);
    // The shared tip window may be owned by this dialog; it is hidden and released before its
    // owner is deleted.
    if (win && ifm->tip_window && ifm->tip_window->owner == win) {
        InterFaceManager_HideTip(ifm);
        ZorSetOwner(ifm->tip_window, nullptr);
    }
    // Later dialogs of the set are owned by this one; they keep working alone.
    for (int i = 0; i < set->count; i++) {
        DialogSlot *s = set->slots[i];
        if (s && s->widget_window->window && s->widget_window->window->owner == win)
            ZorSetOwner(s->widget_window->window, nullptr);
    }
    ZorDeleteWindow(win);
    delete slot;
}

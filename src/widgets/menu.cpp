// Pop-up menus: rows of 18 pixels, separators, disabled entries, closing
// on a choice or on a press outside.
#include <algorithm>
#include <cstring>

#include "widgets/widget_internal.h"

namespace {

// Runs a pop-up menu that its owner polls. OpenPopupMenu opens a window, copies the entries and
// installs paintMenu and menuInput as callbacks of one drawing widget, both working on the
// PopupMenu passed as their argument. menuInput writes the chosen row or a cancellation into
// result; PopupMenu_Step adds cancellation by presses elsewhere and reports result to the owner,
// who then calls ClosePopupMenu. Menus opened without a set share g_menuSet, which is made on
// first need and released by FreeMenuSet.
DialogSet *g_menuSet = nullptr;

bool isSeparator(const PopupMenu *m, int i) { return !m->texts[i] || std::strcmp(m->texts[i], "-") == 0; }

int rowAt(const PopupMenu *m, int y)
{
    // Row 0 covers y 1 to 18 and row 1 starts at 19. Division truncates toward zero, so y = 0 also
    // gives r = 0 and only the y >= 1 test keeps that border pixel out.
    int r = (y - 1) / MENU_ROW_HEIGHT;
    return y >= 1 && r >= 0 && r < m->count ? r : -1;
}

void paintMenu(DrawWidget *, ZorDrawset *ds, void *arg)
{
    auto *m = static_cast<PopupMenu *>(arg);
    LookFill(ds, 0, 0, ds->width, ds->height, PalettePixel(PAL_LIGHT_GREY));
    for (int i = 0; i < m->count; i++) {
        int y = 1 + i * MENU_ROW_HEIGHT;
        if (isSeparator(m, i)) {
            LookFrame(ds, 4, y + MENU_ROW_HEIGHT / 2 - 1, ds->width - 8, 2, LOOK_ETCHED);
            continue;
        }
        bool hot = i == m->hover && !m->items[i].disabled;
        if (hot) LookFill(ds, 2, y, ds->width - 4, MENU_ROW_HEIGHT, PalettePixel(PAL_DARK_BLUE));
        LookText(ds, 12, y + 1, m->texts[i], PalettePixel(hot ? PAL_WHITE : PAL_BLACK), m->items[i].disabled);
    }
    LookFrame(ds, 0, 0, ds->width, ds->height, LOOK_RAISED);
}

int menuInput(DrawWidget *dw, WidgetWindow *ww, uint32_t code, void *arg)
{
    auto *m = static_cast<PopupMenu *>(arg);
    const ZorInput &in = ww->input;
    bool inside = (in.flags & ZOR_FLAG_IN_VIEW) && WidgetContains(&dw->head, in.content_x, in.content_y);
    // Off the menu the row is -1, which also removes the highlight when the pointer leaves.
    int row = inside ? rowAt(m, in.content_y) : -1;
    bool usable = row >= 0 && !isSeparator(m, row) && !m->items[row].disabled;
    if (row != m->hover) {
        m->hover = row;
        drawWidgetOps.draw(dw);
    }
    if (code == EDIT_ESCAPE) {
        m->result = MENU_CANCELLED;
        return 1;
    }
    if (inside && (in.pressed[ZOR_BUTTON_LEFT] > 0 || in.pressed[ZOR_BUTTON_RIGHT] > 0)) m->armed = 1;
    bool released = in.released[ZOR_BUTTON_LEFT] > 0 || in.released[ZOR_BUTTON_RIGHT] > 0;
    // The release chooses, so a button pressed on one row and let go on another picks the second.
    // A release on a separator or a disabled row leaves the menu open.
    if (released && usable && m->result == MENU_OPEN) {
        m->result = row;
        return 1;
    }
    return inside ? 1 : 0;
}

} // namespace

PopupMenu *OpenPopupMenu(InterFaceManager *ifm, DialogSet *set, int x, int y, int width, const MenuItem *items,
                         int count)
{
    if (!set) {
        if (!g_menuSet) g_menuSet = CreateDialogSet();
        set = g_menuSet;
    }
    count = std::max(0, count);
    int h = count * MENU_ROW_HEIGHT + 4;
    // Wide enough for every caption, whatever width the caller guessed.
    int w = std::max(width, 24);
    for (int i = 0; i < count; i++)
        if (items[i].text) w = std::max(w, 12 + LookTextWidth(items[i].text) + 12);
    // A menu is never cascaded from another: it opens where asked.
    int slot = OpenDialogWindow(ifm, set, ZOR_KIND_POPUP, std::max(0, x), std::max(0, y), w, std::max(h, 4), 0, 0);
    if (slot < 0) return nullptr;
    auto *m = new (std::nothrow) PopupMenu;
    if (!m) WidgetAllocMiss("PopupMenu");
    m->ifm = ifm;
    m->set = set;
    m->slot = slot;
    m->wm = DialogSetSlot(set, slot)->manager;
    m->count = count;
    m->width = w;
    m->items = static_cast<MenuItem *>(WidgetAlloc(sizeof(MenuItem) * static_cast<size_t>(count + 1), "PopupMenu"));
    m->texts = static_cast<char **>(WidgetAlloc(sizeof(char *) * static_cast<size_t>(count + 1), "PopupMenu"));
    for (int i = 0; i < count; i++) {
        m->items[i] = items[i];
        m->texts[i] = items[i].text ? CopyText(items[i].text) : nullptr;
        m->items[i].text = m->texts[i];
    }
    DrawParams dp{0, 0, static_cast<double>(w), static_cast<double>(h), paintMenu, menuInput, m};
    m->area = static_cast<DrawWidget *>(AddWidget(m->wm, WIDGET_DRAW, &dp));
    WidgetManager_Activate(m->wm);
    ZorWindow *win = m->wm->window->window;
    ZorShowWindow(win);
    ZorRaiseWindow(win);
    ZorPresentWindow(win);
    // Buttons still held from the press that opened the menu do not count
    // as a press outside.
    m->buttons_down = 1;
    return m;
}

int PopupPressedOutside(InterFaceManager *ifm, WidgetManager *wm, int32_t *buttonsDown)
{
    const ZorInput &in = wm->window->input;
    // Until its window has been polled once the snapshot says nothing, not
    // "no button held": the press that opened it may still be down.
    if (in.time_ms != 0) {
        int held = in.modifiers & (ZOR_MOD_LEFT | ZOR_MOD_MIDDLE | ZOR_MOD_RIGHT);
        if (!held) *buttonsDown = 0;
        else if (!*buttonsDown && !(in.flags & ZOR_FLAG_IN_CLIENT)) return 1;
    }
    // A quick click on another toolkit window shows as a press in its snapshot.
    for (int k = 0; k < ifm->count; k++) {
        const InterFaceEntry &e = ifm->entries[k];
        if (e.free || !e.manager || e.manager == wm || !e.manager->window) continue;
        const ZorInput &o = e.manager->window->input;
        if (o.pressed[ZOR_BUTTON_LEFT] + o.pressed[ZOR_BUTTON_MIDDLE] + o.pressed[ZOR_BUTTON_RIGHT] > 0) return 1;
    }
    return 0;
}

int PopupMenu_Step(PopupMenu *m)
{
    if (!m) return MENU_CANCELLED;
    if (m->result != MENU_OPEN) return m->result;
    if (PopupPressedOutside(m->ifm, m->wm, &m->buttons_down)) m->result = MENU_CANCELLED;
    return m->result;
}

void ClosePopupMenu(PopupMenu *m)
{
    if (!m) return;
    // The window goes first, as its drawing widget holds m as callback argument. The text pointers
    // inside items are aliases of texts and get no free of their own.
    CloseDialogWindow(m->ifm, m->set, m->slot);
    for (int i = 0; i < m->count; i++) std::free(m->texts[i]);
    std::free(m->texts);
    std::free(m->items);
    delete m;
}

// At toolkit exit; every window of the set is closed by then.
void FreeMenuSet()
{
    if (!g_menuSet) return;
    std::free(g_menuSet->slots);
    delete g_menuSet;
    g_menuSet = nullptr;
}

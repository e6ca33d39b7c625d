// Tab panel built from Draw widgets: one per tab (so each has its own tip)
// and one for the page body, drawn before the page's widgets.
#include "widgets/tabpanel.h"

#include <algorithm>

#include "widgets/widget_internal.h"

namespace {

// Builds the panel from one Draw widget for the body and one for each tab, and changes pages by
// setting the enable state of the widgets registered on them. A press on a tab goes through
// tabInput to TabPanelSelect, which stores the page, lets apply show or hide the items, nested
// panels included, redraws the manager and then reports the change. Pages hold plain pointers and
// own neither widgets nor inner panels. Tab widths come from tabWidth both when the tabs are made
// and when their row is measured, at 16 pixels more than the caption and at least 48.
int tabWidth(const std::string &caption) { return std::max(48, LookTextWidth(caption.c_str()) + 16); }

void paintTab(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto *t = static_cast<TabPanelTab *>(arg);
    TabPanel *p = t->panel;
    bool cur = t->index == p->current;
    bool off = p->disabled[static_cast<size_t>(t->index)];
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    ZorPixel face = PalettePixel(PAL_LIGHT_GREY);
    LookFill(ds, 0, 0, w, h, face);
    // Tabs in the background start 3 pixels lower, so the current one stands out.
    int top = cur ? 0 : 3;
    // The current tab joins the body: no line below it.
    ZorSetColor(ds, PalettePixel(PAL_WHITE));
    ZorDrawHLine(ds, 2, top, w - 4);
    ZorDrawVLine(ds, 0, top + 2, h - top - 2);
    ZorDrawPixel(ds, 1, top + 1);
    ZorSetColor(ds, PalettePixel(PAL_GREY50));
    ZorDrawVLine(ds, w - 2, top + 1, h - top - 1);
    ZorSetColor(ds, PalettePixel(PAL_BLACK));
    ZorDrawVLine(ds, w - 1, top + 2, h - top - 2);
    if (!cur) {
        ZorSetColor(ds, PalettePixel(PAL_WHITE));
        ZorDrawHLine(ds, 0, h - 1, w);
    }
    LookTextCentred(ds, 0, top, w, h - top, p->captions[static_cast<size_t>(t->index)].c_str(), PalettePixel(PAL_BLACK),
                    off);
    if (cur && WidgetHasFocus(&dw->head)) LookFocus(ds, 4, top + 3, w - 8, h - top - 6);
}

int tabInput(DrawWidget *dw, WidgetWindow *ww, uint32_t, void *arg)
{
    auto *t = static_cast<TabPanelTab *>(arg);
    const ZorInput &in = ww->input;
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0 || !(in.flags & ZOR_FLAG_IN_VIEW)) return 0;
    // Besides the position, the press must not belong to another widget that holds the pointer.
    if (!WidgetContains(&dw->head, in.content_x, in.content_y) || !WidgetPointerFree(dw->head.manager, dw)) return 0;
    TabPanelSelect(t->panel, t->index); // may be refused (disabled tab); the press is taken anyway
    return 1;
}

void paintBody(DrawWidget *dw, ZorDrawset *ds, void *)
{
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    LookFill(ds, 0, 0, w, h, PalettePixel(PAL_LIGHT_GREY));
    LookFrame(ds, 0, 0, w, h, LOOK_RAISED);
}

// Draw and frame widgets get the value written directly; others go through SetWidgetEnable so that
// their own state code runs. An unchanged state is skipped, which lets apply run repeatedly
// without triggering that code again.
void setState(void *widget, int state)
{
    auto *h = static_cast<WidgetHead *>(widget);
    if (h->enable == state) return;
    if (h->type == WIDGET_DRAW || h->type == WIDGET_FRAME) h->enable = state; // no state slots
    else SetWidgetEnable(widget, state);
}

// Shows or hides everything of the panel according to its current page.
void apply(TabPanel *p, bool shown)
{
    // Remembered so that a later TabPanelSelect on a panel sitting on a hidden page stores the new
    // page without showing its widgets.
    p->shown = shown ? 1 : 0;
    for (DrawWidget *t : p->tabs) setState(t, shown ? WIDGET_ENABLED : WIDGET_HIDDEN);
    setState(p->body, shown ? WIDGET_ENABLED : WIDGET_HIDDEN);
    for (size_t pg = 0; pg < p->pages.size(); pg++) {
        bool on = shown && static_cast<int>(pg) == p->current;
        for (TabPanelItem &it : p->pages[pg]) {
            // An inner panel shows its current page only if this page shows too; otherwise the
            // recursion hides its tabs, body and items.
            if (it.inner) apply(it.inner, on);
            else setState(it.widget, on ? it.state : WIDGET_HIDDEN);
        }
    }
}

} // namespace

TabPanel *CreateTabPanel(WidgetManager *wm, const TabPanelParams *p)
{
    auto *panel = new TabPanel;
    panel->wm = wm;
    panel->x = p->x;
    panel->y = p->y;
    panel->w = p->w;
    panel->h = p->h;
    // At least one page exists, so the initial current page 0 is a valid index.
    int n = std::max(1, p->count);
    panel->pages.resize(static_cast<size_t>(n));
    panel->disabled.assign(static_cast<size_t>(n), 0);
    // Sized once before the loop: each tab widget keeps a pointer to its element, and a later
    // growth of the vector would leave those pointers dangling.
    panel->tabArgs.resize(static_cast<size_t>(n));
    // The body begins on the last pixel row of the tabs, where background tabs draw their closing
    // line. A panel at y 10 and 200 high gets a body at 31, 179 high, ending at 210 as the panel
    // does.
    DrawParams bp{p->x, p->y + TAB_HEIGHT - 1, p->w, p->h - TAB_HEIGHT + 1, paintBody, nullptr, panel};
    panel->body = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &bp));
    double x = p->x;
    for (int i = 0; i < n; i++) {
        panel->captions.emplace_back(p->captions && p->captions[i] ? p->captions[i] : "");
        panel->tabArgs[static_cast<size_t>(i)] = {panel, i};
        int tw = tabWidth(panel->captions.back());
        // The current tab is drawn 2 pixels wider on each side in the classic look; kept simple here.
        DrawParams tp{x, p->y, static_cast<double>(tw), TAB_HEIGHT, paintTab, tabInput, &panel->tabArgs[static_cast<size_t>(i)]};
        auto *tab = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &tp));
        if (p->tips && p->tips[i]) SetWidgetHelp(tab, p->tips[i]);
        panel->tabs.push_back(tab);
        x += tw;
    }
    return panel;
}

int TabPanelTabsWidth(int count, const char *const *captions)
{
    int w = 0;
    for (int i = 0; i < count; i++) w += tabWidth(captions && captions[i] ? captions[i] : "");
    return w;
}

void FreeTabPanel(TabPanel *panel) { delete panel; }

void TabPanelAdd(TabPanel *panel, int page, void *widget)
{
    if (!widget || page < 0 || page >= static_cast<int>(panel->pages.size())) return;
    TabPanelItem it;
    it.widget = widget;
    int own = static_cast<WidgetHead *>(widget)->enable;
    // A widget hidden when it is added is recorded as enabled, or its page could not bring it up
    // later. A disabled one keeps its state.
    it.state = own == WIDGET_HIDDEN ? WIDGET_ENABLED : own;
    panel->pages[static_cast<size_t>(page)].push_back(it);
    if (!(panel->shown && page == panel->current)) setState(widget, WIDGET_HIDDEN);
    // A list box's bars are widgets of their own: they follow it.
    if (static_cast<WidgetHead *>(widget)->type == WIDGET_LISTBOX) {
        auto *lb = static_cast<ListBox *>(widget);
        for (int s = 0; s < lb->sub_count; s++) TabPanelAdd(panel, page, lb->sub[s]);
    }
}

void TabPanelAddPanel(TabPanel *panel, int page, TabPanel *inner)
{
    if (!inner || page < 0 || page >= static_cast<int>(panel->pages.size())) return;
    TabPanelItem it;
    it.inner = inner;
    panel->pages[static_cast<size_t>(page)].push_back(it);
    // The inner panel was made as shown, so it must be matched to this page at once.
    apply(inner, panel->shown && page == panel->current);
}

int TabPanelSelect(TabPanel *panel, int page)
{
    if (page < 0 || page >= static_cast<int>(panel->pages.size()) || panel->disabled[static_cast<size_t>(page)]) return -1;
    bool changed = page != panel->current;
    panel->current = page;
    // Passes the panel's own visibility on, so selecting a page does not bring up a panel whose
    // outer page is hidden.
    apply(panel, panel->shown);
    WidgetManager_Draw(panel->wm); // hidden widgets leave their pixels: everything again
    // Comes last, when states and drawing already match the new page. Selecting the current page
    // again redraws but does not call back.
    if (changed && panel->changed) panel->changed(panel, page, panel->changed_arg);
    return 0;
}

void TabPanelSetDisabled(TabPanel *panel, int page, int disabled)
{
    if (page < 0 || page >= static_cast<int>(panel->pages.size())) return;
    // Only later selections are refused; a page that is showing stays in view when it is disabled.
    panel->disabled[static_cast<size_t>(page)] = disabled ? 1 : 0;
    drawWidgetOps.draw(panel->tabs[static_cast<size_t>(page)]);
}

void TabPanelSetItemState(TabPanel *panel, void *widget, int state)
{
    for (size_t pg = 0; pg < panel->pages.size(); pg++)
        for (TabPanelItem &it : panel->pages[pg])
            if (it.widget == widget) {
                // Stored even while the page is hidden, since apply takes the state from here when
                // the page comes back.
                it.state = state;
                if (panel->shown && static_cast<int>(pg) == panel->current) setState(widget, state);
            }
}

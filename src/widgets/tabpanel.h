// Tab panel: a row of captioned tabs over a page body; each page shows its
// own widgets of the same manager and hides the others'. Tabs carry tips
// and may be disabled; a panel may sit on a page of another panel.
// The panel record belongs to the application (FreeTabPanel); its tabs and
// body are Draw widgets of the manager that point at it, so the record is
// freed once the manager is gone (or will be neither drawn nor dispatched).
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

constexpr int TAB_HEIGHT = 22;

struct TabPanelParams {
    double x, y, w, h; // tabs included
    int count;
    const char *const *captions;
    const char *const *tips = nullptr; // null or one per tab (null entries: no tip)
};

struct TabPanel;
using TabPanelChanged = void (*)(TabPanel *panel, int page, void *arg);

struct TabPanelItem {
    void *widget = nullptr; // a widget of the manager, or null for a panel
    TabPanel *inner = nullptr;
    int32_t state = WIDGET_ENABLED; // its own state while its page shows
};

struct TabPanelTab {
    TabPanel *panel;
    int32_t index;
};

struct TabPanel {
    WidgetManager *wm = nullptr;
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> captions;
    std::vector<char> disabled;
    std::vector<TabPanelTab> tabArgs;
    std::vector<DrawWidget *> tabs;
    DrawWidget *body = nullptr;
    std::vector<std::vector<TabPanelItem>> pages;
    int32_t current = 0;
    int32_t shown = 1; // 0 while it sits on a hidden page of an outer panel
    TabPanelChanged changed = nullptr;
    void *changed_arg = nullptr;
};

TabPanel *CreateTabPanel(WidgetManager *wm, const TabPanelParams *p);
// The width the row of tabs takes: a panel narrower than this cuts its last captions.
int TabPanelTabsWidth(int count, const char *const *captions);
void FreeTabPanel(TabPanel *panel); // the record only; nested panels are freed by their own owners
// Puts a widget made after the panel on a page (it is hidden unless the page shows).
void TabPanelAdd(TabPanel *panel, int page, void *widget);
// Puts a panel made after this one on a page (nesting).
void TabPanelAddPanel(TabPanel *panel, int page, TabPanel *inner);
// Shows a page; a disabled page is refused (returns -1). Redraws the manager.
int TabPanelSelect(TabPanel *panel, int page);
void TabPanelSetDisabled(TabPanel *panel, int page, int disabled);
// The widget's own enable state to use while its page shows (so a greyed
// widget stays greyed when its page comes back).
void TabPanelSetItemState(TabPanel *panel, void *widget, int state);

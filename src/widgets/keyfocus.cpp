// Last pressed key-taking widget per manager.
#include "widgets/keyfocus.h"

#include <unordered_map>

namespace {
// Remembers for each manager the address of the one widget that last took the keyboard, so a new
// take replaces the earlier owner, which finds out when it asks. Widget addresses are only
// compared here, never dereferenced.
std::unordered_map<const WidgetManager *, const void *> g_owner;
}

void KeyFocusTake(const WidgetManager *wm, const void *widget) { g_owner[wm] = widget; }

int KeyFocusHas(const WidgetManager *wm, const void *widget)
{
    auto it = g_owner.find(wm);
    return it != g_owner.end() && it->second == widget;
}

void KeyFocusForget(const void *widget)
{
    for (auto it = g_owner.begin(); it != g_owner.end();) {
        if (it->second == widget) it = g_owner.erase(it);
        else ++it;
    }
}

int KeyFocusGrabFree(const WidgetManager *wm, const void *widget)
{
    return wm->grab <= 0 || (wm->grab <= wm->count && wm->entries[wm->grab - 1].object == widget);
}

// Captions that their widgets cut: a button's or label's text wider than
// the room the widget draws it in, or a widget that runs past the window's
// edge. Measured with the toolkit's own font metrics.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "widgets/look.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace captions {

// The room a widget draws its caption in, or -1 for widgets without one.
inline int room(const WidgetEntry &e)
{
    const auto *h = static_cast<const WidgetHead *>(e.object);
    if (e.type == WIDGET_BUTTON) {
        const auto *b = static_cast<const ButtonWidget *>(e.object);
        if (!b->text || !*b->text) return -1;
        return static_cast<int>(h->w) - (b->form == BUTTON_CHECK ? 20 : 6);
    }
    if (e.type == WIDGET_LABEL) return static_cast<int>(h->w);
    return -1;
}

inline const char *text(const WidgetEntry &e)
{
    if (e.type == WIDGET_BUTTON) return static_cast<const ButtonWidget *>(e.object)->text;
    return static_cast<const LabelWidget *>(e.object)->text;
}

// The widest line of a caption.
inline int width(const char *s)
{
    int widest = 0;
    for (std::string rest = s ? s : "";;) {
        size_t nl = rest.find('\n');
        widest = std::max(widest, LookTextWidth(rest.substr(0, nl).c_str()));
        if (nl == std::string::npos) break;
        rest = rest.substr(nl + 1);
    }
    return widest;
}

// Every cut caption of the shown widgets of a manager, as "caption (need
// N, room M)"; with edges, also those running past the window's edge.
inline std::vector<std::string> cut(const WidgetManager *wm, bool edges = true)
{
    std::vector<std::string> out;
    if (!wm || wm->inactive || !wm->window || !wm->window->window) return out;
    ZorWindow *win = wm->window->window;
    if (!win->mapped) return out;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    const int client = info[2] + ((win->style & ZOR_STYLE_SCROLLBARS) ? 16 : 0);
    for (int i = 0; i < wm->count; i++) {
        const WidgetEntry &e = wm->entries[i];
        const auto *h = static_cast<const WidgetHead *>(e.object);
        int r = room(e);
        if (r < 0 || h->enable == WIDGET_HIDDEN) continue;
        int need = width(text(e));
        if (need == 0) continue;
        if (need > r)
            out.push_back(std::string(text(e)) + " (need " + std::to_string(need) + ", room " + std::to_string(r) + ")");
        else if (edges && h->x + h->w > client + 0.5)
            out.push_back(std::string(text(e)) + " (past the window's edge " + std::to_string(client) + ")");
    }
    return out;
}

// Every cut caption of every shown window, each told once: a test looks
// after each pass and expects none at its end. The window's edge is left
// out: between a resize and the next layout the widgets may run past it.
struct Watch {
    std::vector<std::string> found;
    void look(const InterFaceManager *ifm)
    {
        if (!ifm) return;
        for (int k = 0; k < ifm->count; k++) {
            if (ifm->entries[k].free) continue;
            const WidgetManager *wm = ifm->entries[k].manager;
            for (const std::string &c : cut(wm, false)) {
                const char *title = wm->window->window->title;
                std::string where = std::string(title ? title : "") + ": " + c;
                if (std::find(found.begin(), found.end(), where) == found.end()) found.push_back(where);
            }
        }
    }
};

} // namespace captions

// The help window.
#include "editor/dialogs/helpwindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "editor/dialogs/buttonflag.h"
#include "platform/places.h"
#include "platform/media/jpeg.h"
#include "platform/x11/window.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"

namespace {

// Shows numbered JPEG pages in a single window kept in app->help. Buttons only set flags;
// helpAfterPoll reads them on its next pass and turns them into moves. moveTo and goBack both go
// through showHelpPage and touch the three-entry history only when the page could be shown. Page 0
// stands for "none" in the history and in app->helpPage.
constexpr int kStartW = 1024, kStartH = 768;

// The contents page's links: place and target page.
struct Jump {
    int x, y, page;
};
constexpr Jump kJumps[kHelpJumps] = {{140, 160, 3}, {140, 248, 6}, {140, 386, 8}, {140, 441, 4}, {440, 162, 9}};
constexpr int kContentsPage = 2;

std::string pagePath(int page)
{
    char name[32];
    std::snprintf(name, sizeof name, "help%d.JPG", page);
    // Beside the executable in a build folder, share/kestravox/ installed.
    return dataFilePath(name);
}

void *addButton(HelpWindow *h, double x, double w, const char *text, intptr_t *flag)
{
    ButtonParams p{x, 0, w, 18, text};
    void *b = AddWidget(h->wm, WIDGET_BUTTON, &p);
    buttonWidgetOps.set_callback(b, flagOnClick, flag, 0, 0, 0);
    return b;
}

// Buttons across the top row, right-aligned to the page's width.
void addButtons(HelpWindow *h)
{
    double nx = h->width - 20 - 16;
    h->next = addButton(h, nx, 16, ">", &h->nextPressed);
    double px = nx - 4 - 16;
    h->prev = addButton(h, px, 16, "<", &h->prevPressed);
    h->back = addButton(h, px - 48, 40, "戻る", &h->backPressed);
    for (int k = 0; k < kHelpJumps; k++) {
        h->jump[k] = addButton(h, 0, 72, "詳細jump", &h->jumpPressed[k]);
        SetWidgetEnable(h->jump[k], WIDGET_HIDDEN);
    }
}

// The jump buttons belong to the contents page alone, so they are placed and enabled there and
// hidden on any other page.
void showJumps(HelpWindow *h, int page)
{
    for (int k = 0; k < kHelpJumps; k++) {
        auto *head = static_cast<WidgetHead *>(h->jump[k]);
        if (page == kContentsPage) {
            head->x = kJumps[k].x;
            head->y = kJumps[k].y;
            SetWidgetEnable(h->jump[k], WIDGET_ENABLED);
        } else {
            SetWidgetEnable(h->jump[k], WIDGET_HIDDEN);
        }
    }
}

HelpWindow *createWindow(AppState *app)
{
    auto *h = new HelpWindow;
    h->wm = OpenToolkitDialog(app->interfaceManager, &h->set, kStartW, kStartH, "Kestra Help window", &h->slot);
    if (!h->wm) {
        delete h;
        return nullptr;
    }
    ShowToolkitDialog(h->wm);
    return h;
}

// A move to another page: the page left goes into the history.
void moveTo(AppState *app, int page)
{
    HelpWindow *h = app->help;
    // Noted before showHelpPage, which overwrites app->helpPage when it succeeds.
    int left = app->helpPage;
    if (showHelpPage(app, page) != 0) return;
    h->history[2] = h->history[1];
    h->history[1] = h->history[0];
    h->history[0] = left;
}

// Rotates the history instead of dropping its head. From 2, 1, 0 it shows page 2 and leaves 1, 0,
// 2; the next call shows 1 and leaves 0, 2, 1, and the leading 0 then stops it.
void goBack(AppState *app)
{
    HelpWindow *h = app->help;
    int target = h->history[0];
    if (target == 0 || showHelpPage(app, target) != 0) return;
    h->history[0] = h->history[1];
    h->history[1] = h->history[2];
    h->history[2] = target;
}

} // namespace

// Returns 0 when the page is shown and 1 when it is not. The window is created on first use, and
// app->helpPage changes only after the picture has loaded.
int showHelpPage(AppState *app, int page)
{
    if (page == 0 || !app->interfaceManager) return 1;
    if (!app->help) {
        app->help = createWindow(app);
        if (!app->help) return 1;
    }
    HelpWindow *h = app->help;
    ZorWindow *win = h->wm->window->window;
    std::string path = pagePath(page);
    int w = 0, hgt = 0;
    ZorDrawset *canvas = h->wm->window->canvas;
    // Decoded in full before anything is drawn: a damaged page leaves the
    // window as it was.
    if (ZorJpegSize(path.c_str(), &w, &hgt) != 0 || ZorLoadJpeg(canvas, 0, 0, w, hgt, path.c_str()) != 0) return 1;
    app->helpPage = page;
    // Saved while the canvas holds the page just loaded, before the buttons are drawn over it.
    WidgetWindow_SaveBackground(h->wm->window);
    if (w != h->width || hgt != h->height) ZorResizeWindow(win, w, hgt);
    h->width = w;
    h->height = hgt;
    if (!h->placed) {
        h->placed = 1;
        // Done once, so a window the user has moved stays put. On a 1920 by 1080 screen a 1024 by
        // 768 page goes to 448, 79, somewhat above the middle.
        ZorMoveWindow(win, (win->screen_width - w) / 2, static_cast<int>(win->screen_height / 2 - 0.6 * hgt));
        addButtons(h);
    }
    showJumps(h, page);
    WidgetManager_Draw(h->wm);
    ZorRaiseWindow(win);
    return 0;
}

void closeHelpWindow(AppState *app)
{
    if (!app->help) return;
    // Closing needs the set and slot kept in the record, so the record is deleted after it.
    CloseToolkitDialog(app->interfaceManager, &app->help->set, app->help->slot);
    delete app->help;
    app->help = nullptr;
    app->helpPage = 0;
}

void helpAfterPoll(AppState *app)
{
    HelpWindow *h = app->help;
    if (!h) return;
    // Comes first and returns, because closeHelpWindow deletes the record that h points to.
    if (h->wm->close_requested) {
        closeHelpWindow(app);
        return;
    }
    if (h->nextPressed) {
        // Each flag is cleared before its move, so one click counts once even when the page cannot
        // be loaded.
        h->nextPressed = 0;
        if (app->helpPage < kHelpLastPage) moveTo(app, app->helpPage + 1);
    }
    if (h->prevPressed) {
        h->prevPressed = 0;
        if (app->helpPage > 1) moveTo(app, app->helpPage - 1);
    }
    for (int k = 0; k < kHelpJumps; k++)
        if (h->jumpPressed[k]) {
            h->jumpPressed[k] = 0;
            moveTo(app, kJumps[k].page);
        }
    if (h->backPressed) {
        h->backPressed = 0;
        goBack(app);
    }
}

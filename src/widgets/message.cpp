// The message box (modal, "ok") and the busy message (non-modal, closed by
// its handle) of the document layer, as dialogs stepped by the main loop.
#include <algorithm>

#include "widgets/widget_internal.h"

namespace {

// Shared by message boxes, busy messages and question boxes. It stays null until the first of them
// opens and becomes null again in FreeMessageSet.
DialogSet *g_messageSet = nullptr;

DialogSet *messageSet()
{
    if (!g_messageSet) g_messageSet = CreateDialogSet();
    return g_messageSet;
}

// Only records the press; messageStep reports the end at its next call, so the dialog still exists
// while its button's callback runs.
void okPressed(void *, int, void *arg) { static_cast<WidgetDialog *>(arg)->done = 1; }

// Returns 1 while the box stays open and 0 once it is over. A close request from the window counts
// the same as "ok" and is cleared here, so it is acted on once.
int messageStep(WidgetDialog *d)
{
    if (d->wm->close_requested) {
        d->wm->close_requested = 0;
        d->done = 1;
    }
    return d->done ? 0 : 1;
}

// A busy message lasts until its caller closes it.
int busyStep(WidgetDialog *d)
{
    // The request is dropped, not remembered, so trying to close the window does not end a busy
    // message.
    d->wm->close_requested = 0;
    return 1;
}

// Common start of all three dialog kinds. Returns null, with no WidgetDialog allocated, when no
// slot could be opened. The caller sets the step function, adds the widgets and then calls show().
WidgetDialog *openWindow(InterFaceManager *ifm, double x, double y, int w, int h)
{
    DialogSet *set = messageSet();
    int slot = OpenDialogWindow(ifm, set, ZOR_KIND_FRAMED, x, y, w, h, 0, 0);
    if (slot < 0) return nullptr;
    auto *d = new (std::nothrow) WidgetDialog;
    if (!d) WidgetAllocMiss("WidgetDialog");
    d->ifm = ifm;
    d->set = set;
    d->slot = slot;
    d->wm = DialogSetSlot(set, slot)->manager;
    d->width = w;
    d->height = h;
    ZorSetWindowTitle(d->wm->window->window, "message");
    WidgetWindow_SaveBackground(d->wm->window);
    return d;
}

// Each opener calls this last, so the window is first presented with its widgets already in place.
void show(WidgetDialog *d)
{
    WidgetManager_Activate(d->wm);
    ZorWindow *win = d->wm->window->window;
    ZorShowWindow(win);
    ZorFocusWindow(win);
    ZorPresentWindow(win);
}

} // namespace

// Counts 8 pixels per cell and 16 per line, with a floor of 16 cells: 20 cells on 2 lines give 176
// by 64, but 5 cells on 1 line give 144 by 48.
void MessageBoxSize(const char *text, int *w, int *h)
{
    int cells = 0, lines = 0;
    TextMeasure(text, &cells, &lines);
    *w = 8 * std::max(cells, 16) + 16;
    *h = 16 * lines + 32;
}

// No minimum width applies, as there is no button to fit: 5 cells on 1 line give 72 by 48.
void BusyMessageSize(const char *text, int *w, int *h)
{
    int cells = 0, lines = 0;
    TextMeasure(text, &cells, &lines);
    *w = 8 * cells + 32;
    *h = 16 * lines + 32;
}

WidgetDialog *OpenMessageBox(InterFaceManager *ifm, int x, int y, const char *text, int colour, uint32_t flag)
{
    int w, h;
    MessageBoxSize(text, &w, &h);
    // Centred boxes cascade from the one still open (a second message
    // never hides the first); off-screen positions are pulled back by the
    // dialog placement rule.
    WidgetDialog *d = openWindow(ifm, x == -2 ? -1.0 : std::max(0, x), std::max(0, y), w, h);
    if (!d) return nullptr;
    d->modal = 1;
    InterFaceManager_PushModal(ifm, d->wm);
    d->step = messageStep;
    // The label ends where the button begins: with h = 64 it covers rows 2 to 38 and the button
    // starts at 38. A colour outside the palette falls back to black.
    LabelParams lp{8, 2, static_cast<double>(w - 16), static_cast<double>(h - 28), text, LABEL_LEFT,
                   colour >= 0 && colour < PAL_COUNT ? colour : PAL_BLACK, flag, 0};
    d->text = static_cast<LabelWidget *>(AddWidget(d->wm, WIDGET_LABEL, &lp));
    ButtonParams bp{static_cast<double>(w / 2 - 28), static_cast<double>(h - 26), 56, 22, "ok", BUTTON_PUSH, nullptr,
                    nullptr};
    d->ok = static_cast<ButtonWidget *>(AddWidget(d->wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(d->ok, okPressed, d, 0, 0, 0);
    // Enter presses "ok": the button holds the keyboard focus.
    d->wm->focus = WidgetManager_IndexOf(d->wm, d->ok) + 1;
    show(d);
    return d;
}

WidgetDialog *OpenBusyMessage(InterFaceManager *ifm, const char *text)
{
    int w, h;
    BusyMessageSize(text, &w, &h);
    WidgetDialog *d = openWindow(ifm, -2, -2, w, h);
    if (!d) return nullptr;
    d->modal = 0;
    d->step = busyStep;
    LabelParams lp{8, 8, static_cast<double>(w - 16), static_cast<double>(h - 16), text, LABEL_LEFT, PAL_BLACK, 0, 0};
    d->text = static_cast<LabelWidget *>(AddWidget(d->wm, WIDGET_LABEL, &lp));
    show(d);
    return d;
}

namespace {

// Stores the index plus one, because 0 in done means "still open": the second button gives 2. The
// first press wins; later ones leave done alone.
void answerPressed(void *widget, int, void *arg)
{
    auto *d = static_cast<WidgetDialog *>(arg);
    for (size_t i = 0; i < d->answers.size(); i++)
        if (d->answers[i] == widget && !d->done) d->done = static_cast<int32_t>(i) + 1;
}

int questionStep(WidgetDialog *d)
{
    int answer = 0;
    if (d->done > 0) {
        answer = d->done - 1;
    } else if (d->wm->close_requested) {
        d->wm->close_requested = 0;
        answer = -1;
    } else {
        return 1;
    }
    // Runs while the dialog still exists, and d is not touched afterwards. Once 0 is returned the
    // dialog must not be stepped again, since done stays set and the callback would run a second
    // time.
    if (d->answered) d->answered(d, answer, d->user);
    return 0;
}

} // namespace

WidgetDialog *OpenQuestionBox(InterFaceManager *ifm, const char *title, const char *text,
                              const std::vector<const char *> &answers,
                              void (*answered)(WidgetDialog *d, int answer, void *user), void *user)
{
    constexpr int kButtonW = 120, kGap = 8;
    int cells = 0, lines = 0;
    TextMeasure(text, &cells, &lines);
    // Width of the button row without a trailing gap: three answers give 3 * 128 - 8 = 376, so the
    // box is at least 392 wide and the first button starts at x = 8.
    int row = static_cast<int>(answers.size()) * (kButtonW + kGap) - kGap;
    int w = std::max(8 * std::max(cells, 16) + 16, row + 16);
    int h = 16 * lines + 48;
    WidgetDialog *d = openWindow(ifm, -2, -2, w, h);
    if (!d) return nullptr;
    if (title) ZorSetWindowTitle(d->wm->window->window, title);
    d->modal = 1;
    d->step = questionStep;
    d->answered = answered;
    d->user = user;
    LabelParams lp{8, 4, static_cast<double>(w - 16), static_cast<double>(16 * lines), text, LABEL_LEFT, PAL_BLACK, 0, 0};
    d->text = static_cast<LabelWidget *>(AddWidget(d->wm, WIDGET_LABEL, &lp));
    int x = (w - row) / 2;
    for (const char *a : answers) {
        ButtonParams bp{static_cast<double>(x), static_cast<double>(h - 32), kButtonW, 24, a, BUTTON_PUSH, nullptr,
                        nullptr};
        auto *b = static_cast<ButtonWidget *>(AddWidget(d->wm, WIDGET_BUTTON, &bp));
        buttonWidgetOps.set_callback(b, answerPressed, d, 0, 0, 0);
        d->answers.push_back(b);
        x += kButtonW + kGap;
    }
    // Enter gives the first answer.
    if (!d->answers.empty()) d->wm->focus = WidgetManager_IndexOf(d->wm, d->answers.front()) + 1;
    show(d);
    return d;
}

int WidgetDialog_Step(WidgetDialog *d) { return d && d->step ? d->step(d) : 0; }

// The window is closed first, because that needs the fields of d. The handle is invalid
// afterwards.
void CloseWidgetDialog(WidgetDialog *d)
{
    if (!d) return;
    CloseDialogWindow(d->ifm, d->set, d->slot);
    delete d;
}

// At toolkit exit; every window of the set is closed by then.
void FreeMessageSet()
{
    if (!g_messageSet) return;
    std::free(g_messageSet->slots);
    delete g_messageSet;
    g_messageSet = nullptr;
}

// Interface manager, widget managers, dispatch, drawing and tooltips.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/textcode.h"
#include "widgets/look.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

// Keeps the windows' widgets in per-manager arrays and drives them from one polling pass.
// InterFaceManager_Poll reads each window's input, lets the top modal window shut out the others,
// and calls WidgetManager_Dispatch, which walks the array from its end to its start while
// WidgetManager_Draw paints from start to end, so a later entry lies on top. What each widget type
// does comes from a class table indexed by type number. Grab and focus are stored as array
// position plus one, with 0 for none, so code that reorders entries has to mind them.
extern const WidgetClass buttonWidgetClass, textBoxClass, listBoxClass, labelWidgetClass, scrollWidgetClass,
    innerScrollWidgetClass, frameWidgetClass, drawWidgetClass;

namespace {

// Lets freeObject reach the tooltip state, since it is handed only a widget manager.
InterFaceManager *g_interface = nullptr;
const WidgetClass *g_classes[89] = {};
bool g_builtins = false;

void registerBuiltins()
{
    // Runs once, before the first lookup or registration. A second run would overwrite classes
    // registered later over the built-in ones.
    if (g_builtins) return;
    g_builtins = true;
    g_classes[WIDGET_BUTTON] = &buttonWidgetClass;
    g_classes[WIDGET_TEXTBOX] = &textBoxClass;
    g_classes[WIDGET_LISTBOX] = &listBoxClass;
    g_classes[WIDGET_LABEL] = &labelWidgetClass;
    g_classes[WIDGET_SCROLL] = &scrollWidgetClass;
    g_classes[WIDGET_SCROLL_INNER] = &innerScrollWidgetClass;
    g_classes[WIDGET_FRAME] = &frameWidgetClass;
    g_classes[WIDGET_DRAW] = &drawWidgetClass;
}

WidgetHead *headAt(WidgetManager *wm, int index)
{
    // An application object has no WidgetHead at its start, so it gives null just as an index out
    // of range does; callers skip both alike.
    if (index < 0 || index >= wm->count || wm->entries[index].type == WIDGET_OBJECT) return nullptr;
    return static_cast<WidgetHead *>(wm->entries[index].object);
}

void freeObject(WidgetManager *wm, WidgetEntry e, int index)
{
    if (e.type == WIDGET_OBJECT) return; // the application's own object
    if (e.type < 1 || e.type > 11) {
        ZorPrint("Free Widget ERROR!! %d %d\n", e.type, index);
        return;
    }
    // The tooltip may still point at this widget, so the link is cut while the object exists;
    // otherwise a later pass would compare against freed memory.
    if (InterFaceManager *ifm = g_interface) {
        if (ifm->tip_widget == e.object) {
            InterFaceManager_HideTip(ifm);
            ifm->tip_state = 0;
            ifm->tip_widget = nullptr;
        }
    }
    const WidgetClass *cls = GetWidgetClass(e.type);
    auto *h = static_cast<WidgetHead *>(e.object);
    if (!cls) return; // no code for this type: forgotten
    // The help text belongs to the common head and not to the class, and must go before the class
    // frees the object that holds the pointer.
    std::free(h->help);
    h->help = nullptr;
    cls->free(e.object);
    (void)wm;
}

// Takes the entry out, the last one moving into its place.
WidgetEntry takeEntry(WidgetManager *wm, int index)
{
    // With five entries, taking index 1 moves entry 4 there and leaves four. The stacking order
    // and stored positions change, which is why DeleteWidget drops the grab.
    WidgetEntry e = wm->entries[index];
    wm->entries[index] = wm->entries[wm->count - 1];
    wm->count--;
    return e;
}

// Unlike takeEntry this keeps the order of the rest: moving index 1 of A B C D shifts two entries
// down and gives A C D B. The ranges overlap, hence memmove.
void moveToEnd(WidgetManager *wm, int index)
{
    WidgetEntry e = wm->entries[index];
    std::memmove(wm->entries + index, wm->entries + index + 1,
                 sizeof(WidgetEntry) * static_cast<size_t>(wm->count - index - 1));
    wm->entries[wm->count - 1] = e;
}

void hideTipWindow(InterFaceManager *ifm)
{
    // State 0 is idle, 1 is waiting and 2 is shown. This reads the state without changing it, so
    // callers must hide first and reset the state afterwards.
    if (ifm->tip_state > 1 && ifm->tip_window) {
        ZorSetOwner(ifm->tip_window, nullptr);
        ZorHideWindow(ifm->tip_window);
    }
}

void showTip(InterFaceManager *ifm, WidgetManager *wm, WidgetHead *w)
{
    std::free(ifm->tip_text);
    int tw = 0, th = 0;
    ifm->tip_text = TextWrap(w->help, 40, &tw, &th);
    ZorWindow *tip = ifm->tip_window;
    if (!tip) return;
    ZorDrawset *ds = ifm->tip_canvas;
    // The tip window is created at 640 by 480, so longer text is cut to what its canvas holds.
    tw = std::min(tw, 640);
    th = std::min(th, 480);
    LookFill(ds, 0, 0, tw, th, ZorRgb(ds, 1.0, 1.0, 0.88));
    LookFrame(ds, 0, 0, tw, th, LOOK_FLAT);
    int y = 8;
    for (char *line = ifm->tip_text; line;) {
        char *nl = std::strchr(line, '\n');
        // The newline is replaced by a terminator just while its line is drawn, then put back so
        // that tip_text stays whole. Lines start at 8, 24, 40 and so on.
        if (nl) *nl = 0;
        LookText(ds, 8, y, line, PalettePixel(PAL_BLACK), 0);
        if (nl) *nl = '\n';
        y += 16;
        line = nl ? nl + 1 : nullptr;
    }
    ZorResizeWindow(tip, tw, th);
    const ZorInput &in = wm->window->input;
    // Just below the widget, so that the tip never lies under the pointer.
    int sx = in.client_screen_x + static_cast<int>(w->x) - in.origin_x;
    int sy = in.client_screen_y + static_cast<int>(w->y + w->h) - in.origin_y + 2;
    // Keeps the tip on the screen: on one 1024 wide, a 300 wide tip starts at 724 at most. The
    // inner max keeps the upper bound from falling below 0 when the tip is larger than the screen,
    // as std::clamp requires ordered bounds.
    sx = std::clamp(sx, 0, std::max(0, in.screen_w - tw));
    sy = std::clamp(sy, 0, std::max(0, in.screen_h - th));
    ZorMoveWindow(tip, sx, sy);
    ZorSetOwner(tip, wm->window->window);
    ZorShowWindow(tip);
    ZorPresentWindow(tip);
}

// The tooltip rule for one visited widget; *taken once a widget under the
// pointer was handled this pass (only the top-most one counts).
void tipVisit(InterFaceManager *ifm, WidgetManager *wm, WidgetHead *w, int *taken)
{
    const ZorInput &in = wm->window->input;
    bool over = (in.flags & ZOR_FLAG_IN_VIEW) && w->enable != WIDGET_HIDDEN &&
                WidgetContains(w, in.content_x, in.content_y);
    // The mark ends when the pointer leaves or a higher widget covers this one. When the pointer
    // goes from a lower widget to a higher one, the higher is visited first and finds the state
    // still busy; the lower then clears it here, and the higher starts its wait on the next pass.
    if (w->tip_marked && (!over || *taken)) {
        if (ifm->tip_widget == w) {
            hideTipWindow(ifm);
            ifm->tip_state = 0;
            ifm->tip_widget = nullptr;
        }
        w->tip_marked = 0;
    }
    if (!over || *taken) return;
    *taken = 1;
    // The widget has already claimed the pointer above, so one without help still keeps the help
    // of a widget beneath it from showing.
    if (!w->help || !ifm->tips_enabled) return;
    if (ifm->tip_state == 0) {
        // A mark still set in state 0 means the tip was hidden while the pointer stayed; it
        // doesn't start again until the pointer has left.
        if (!w->tip_marked) {
            ifm->tip_state = 1;
            ifm->tip_start = in.time_ms;
            ifm->tip_widget = w;
            w->tip_marked = 1;
        }
    } else if (ifm->tip_state == 1 && ifm->tip_widget == w) {
        // A wait begun at 1000 shows the tip from 1701 on. Subtracting as unsigned keeps the
        // difference right when a 32-bit clock wraps in between.
        if (static_cast<int32_t>(static_cast<uint32_t>(in.time_ms) - static_cast<uint32_t>(ifm->tip_start)) >= 701) {
            ifm->tip_state = 2;
            showTip(ifm, wm, w);
        }
    }
}

// A press outside the widget that edits under the grab ends that edit;
// the press then goes to whatever lies under the pointer, widgets above
// the edited one included.
void editGrabMeetsPress(WidgetManager *wm)
{
    // A grab of 3 means entry 2. Values past the end are ignored, because entries may have gone
    // since it was set.
    if (wm->grab <= 0 || wm->grab > wm->count || !wm->window) return;
    const ZorInput &in = wm->window->input;
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0 && in.pressed[ZOR_BUTTON_MIDDLE] <= 0 && in.pressed[ZOR_BUTTON_RIGHT] <= 0)
        return;
    const WidgetEntry &e = wm->entries[wm->grab - 1];
    const WidgetClass *cls = GetWidgetClass(e.type);
    // Only classes that supply owns_point end their grab this way; for the others the grab stays
    // until something else releases it.
    if (!cls || !cls->owns_point) return;
    if (!cls->owns_point(e.object, in.content_x, in.content_y)) WidgetManager_ReleaseGrab(wm);
}

// Tab moves the keyboard focus to the next enabled button, text box or
// list (Shift+Tab back), unless a text box is being edited.
void moveFocus(WidgetManager *wm)
{
    if (wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].type == WIDGET_TEXTBOX) return;
    int step = (wm->window->input.modifiers & ZOR_MOD_SHIFT) ? -1 : 1;
    // Without a focus the search starts just outside the array, so that the first step lands on
    // entry 0 going forward or on the last one going back.
    int at = wm->focus > 0 ? wm->focus - 1 : (step > 0 ? -1 : wm->count);
    for (int n = 0; n < wm->count; n++) {
        // Adding the count keeps the remainder from going negative: with four entries, stepping
        // back from 0 gives (0 - 1 + 4) % 4 = 3. An empty manager never gets here, so there is no
        // division by zero.
        at = (at + step + wm->count) % wm->count;
        WidgetHead *h = headAt(wm, at);
        int t = wm->entries[at].type;
        if (h && h->enable == WIDGET_ENABLED && (t == WIDGET_BUTTON || t == WIDGET_TEXTBOX || t == WIDGET_LISTBOX)) {
            WidgetManager_SetFocus(wm, at + 1);
            return;
        }
    }
}

int wmIsActive(WidgetManager *wm) { return WidgetManager_IsActive(wm); }
void wmActivate(WidgetManager *wm) { WidgetManager_Activate(wm); }
void wmDeactivate(WidgetManager *wm) { WidgetManager_Deactivate(wm); }

} // namespace

const WidgetManagerOps widgetManagerOps = {wmIsActive, wmActivate, wmDeactivate};

// ------------------------------------------------------------------ classes

void RegisterWidgetClass(int type, const WidgetClass *cls)
{
    // The built-ins go in first, so a class registered here for one of their types replaces it
    // instead of being overwritten later.
    registerBuiltins();
    if (type > 0 && type < 89) g_classes[type] = cls;
}

const WidgetClass *GetWidgetClass(int type)
{
    registerBuiltins();
    // Slots 1 to 88 are valid; slot 0 is never handed out. An unregistered type gives null, which
    // callers must check.
    return type > 0 && type < 89 ? g_classes[type] : nullptr;
}

const WidgetOps *GetWidgetOps(int type)
{
    const WidgetClass *c = GetWidgetClass(type);
    return c ? c->ops : nullptr;
}

// -------------------------------------------------------- interface manager

InterFaceManager *CreateInterFace()
{
    auto *ifm = new (std::nothrow) InterFaceManager;
    if (!ifm) WidgetAbort("CreateInterFace allocate memory Miss!!");
    // The interface works without this window: showTip and the poll both test for null, and then
    // no tip appears.
    ifm->tip_window = ZorCreateWindow(640, 480, ZOR_KIND_POPUP);
    if (ifm->tip_window) {
        ifm->tip_canvas = ZorGetWindowDrawset(ifm->tip_window);
        ifm->tip_input = ZorGetInput(ifm->tip_window);
    }
    g_interface = ifm;
    return ifm;
}

InterFaceManager *GetInterFace() { return g_interface; }

void InterFaceManager_Free(InterFaceManager *ifm)
{
    if (!ifm) return;
    // Managers go before the tip window and before g_interface is cleared, because freeing a
    // widget that owns the tip still hides that window.
    for (int k = 0; k < ifm->count; k++)
        if (!ifm->entries[k].free && ifm->entries[k].manager) FreeWidgetManager(ifm->entries[k].manager);
    std::free(ifm->entries);
    if (ifm->tip_window) ZorDeleteWindow(ifm->tip_window);
    std::free(ifm->tip_text);
    if (g_interface == ifm) g_interface = nullptr;
    delete ifm;
}

void InterFaceManager_Add(InterFaceManager *ifm, WidgetManager *wm)
{
    // Freed slots are used again before the array grows, and it never shrinks, so a loop in
    // progress keeps its index. Growth may move the array, so no entry reference may be held
    // across a call that can add a manager.
    for (int k = 0; k < ifm->count; k++) {
        if (ifm->entries[k].free) {
            ifm->entries[k] = InterFaceEntry{0, 0, wm};
            return;
        }
    }
    ifm->entries = static_cast<InterFaceEntry *>(WidgetRealloc(
        ifm->entries, sizeof(InterFaceEntry) * static_cast<size_t>(ifm->count + 1),
        "InterFace Manager reallocate memory Miss!!"));
    ifm->entries[ifm->count++] = InterFaceEntry{0, 0, wm};
}

void InterFaceManager_Remove(InterFaceManager *ifm, WidgetManager *wm)
{
    for (int k = 0; k < ifm->count; k++) {
        InterFaceEntry &e = ifm->entries[k];
        if (!e.free && e.manager == wm) {
            // The slot is emptied and the modal stack cleaned before the manager is freed, so
            // neither InterFaceManager_Has nor ModalTop can still find it.
            e.free = 1;
            e.manager = nullptr;
            InterFaceManager_PopModal(ifm, wm);
            FreeWidgetManager(wm);
            return;
        }
    }
    ZorPrint("ｲﾝﾀｰﾌｪｲｽが見つかりません。\n");
}

int InterFaceManager_Has(InterFaceManager *ifm, WidgetManager *wm)
{
    // Compares addresses without looking into wm, so Dispatch can ask about a manager that a
    // handler has just freed.
    for (int k = 0; k < ifm->count; k++)
        if (!ifm->entries[k].free && ifm->entries[k].manager == wm) return 1;
    return 0;
}

WidgetManager *InterFaceManager_FindWindow(InterFaceManager *ifm, ZorWindow *window)
{
    // The null tests sit in the loop condition, so a null interface or window finds nothing. Where
    // managers share a window, the first in the list is returned.
    for (int k = 0; ifm && window && k < ifm->count; k++) {
        const InterFaceEntry &e = ifm->entries[k];
        if (!e.free && e.manager && e.manager->window && e.manager->window->window == window) return e.manager;
    }
    return nullptr;
}

void InterFaceManager_PushModal(InterFaceManager *ifm, WidgetManager *wm)
{
    if (!ifm || !wm) return;
    // Taking out an earlier entry keeps each manager on the stack once: pushing A onto A B gives B
    // A.
    InterFaceManager_PopModal(ifm, wm);
    ifm->modal.push_back(wm);
    InterFaceManager_ResetHover(ifm);
}

void InterFaceManager_PopModal(InterFaceManager *ifm, WidgetManager *wm)
{
    if (!ifm) return;
    // Removes the manager wherever it lies in the stack, since waits need not end in the order
    // they began.
    std::erase(ifm->modal, wm);
}

WidgetManager *InterFaceManager_ModalTop(const InterFaceManager *ifm)
{
    return ifm && !ifm->modal.empty() ? ifm->modal.back() : nullptr;
}

void InterFaceManager_Poll(InterFaceManager *ifm)
{
    for (int k = 0; k < ifm->count; k++) {
        if (ifm->entries[k].free || !ifm->entries[k].manager) continue;
        WidgetManager *wm = ifm->entries[k].manager;
        WidgetWindow *ww = wm->window;
        ZorWindow *win = ww ? ww->window : nullptr;
        if (!win) continue;
        // Read each pass: a window may open or end a wait in its dispatch.
        WidgetManager *top = InterFaceManager_ModalTop(ifm);
        // Windows are compared, not managers, so every manager sharing the modal window keeps its
        // input. A top without a window blocks nothing.
        bool blocked = top && top->window && top->window->window != win;
        bool seen = false;
        // Managers can share a window, which must be updated and polled once per pass; the later
        // ones just copy the input read for the first.
        for (int j = 0; j < k && !seen; j++) {
            const InterFaceEntry &e = ifm->entries[j];
            seen = !e.free && e.manager && e.manager->window && e.manager->window->window == win;
        }
        if (!seen) {
            if (ZorUpdateWindow(win)) {
                // A close request for a blocked window is refused with a message. Otherwise it
                // only sets a flag, and nothing is freed here.
                if (blocked) ZorPrint("[x]阻止\n");
                else if (!wm->inactive) wm->close_requested = 1;
            }
            ZorPollInput(win);
        }
        ww->input = *ZorGetInput(win);
        // Cleared on each pass, so that a key already dispatched isn't seen again when no new one
        // comes.
        ww->key_event = ZorKeyEvent{};
        if (blocked) {
            ZorKeyEvent dropped;
            // Keys for a blocked window are read and thrown away, or they would all arrive once
            // the modal window ends.
            while (ZorGetKeyEvent(win, &dropped)) {
            }
            continue;
        }
        if (ww->input.flags & (ZOR_FLAG_FOCUS | ZOR_FLAG_IN_VIEW)) {
            ZorUpdateKeyMap(win);
            ww->key_map = *ZorGetKeyMap(win);
            ZorGetKeyEvent(win, &ww->key_event);
            WidgetManager_Dispatch(ifm, wm);
        }
    }
    ClipboardService();
    if (ifm->tip_window) {
        ZorUpdateWindow(ifm->tip_window);
        ZorPollInput(ifm->tip_window);
        // A pointer on the tip itself belongs to no widget, so the tip is hidden and every hover
        // starts afresh.
        if (ifm->tip_input->flags & ZOR_FLAG_IN_VIEW) InterFaceManager_ResetHover(ifm);
    }
}

void InterFaceManager_Refresh(InterFaceManager *ifm)
{
    if (!ifm) return;
    InterFaceManager_HideTip(ifm);
    // The widgets drew into the canvas at once: what the screen lost
    // meanwhile (an expose missed, a put that failed) is put there again.
    // Drawing the widgets again would drop a press being held.
    for (int k = 0; k < ifm->count; k++) {
        const InterFaceEntry &e = ifm->entries[k];
        WidgetWindow *ww = !e.free && e.manager ? e.manager->window : nullptr;
        ZorWindow *win = ww ? ww->window : nullptr;
        if (!win) continue;
        // One put since the last refresh is left alone. With 10 remembered, a count of 11 does
        // nothing, while 12 marks the whole canvas dirty and presents it again.
        if (win->present_count - ww->refreshed_presents > 1 && ww->canvas) {
            ZorMarkDirty(ww->canvas, 0, 0, ww->canvas->width, ww->canvas->height);
            ZorPresentWindow(win);
        }
        // Managers sharing the window share its count.
        for (int j = k; j < ifm->count; j++) {
            const InterFaceEntry &m = ifm->entries[j];
            if (!m.free && m.manager && m.manager->window && m.manager->window->window == win)
                m.manager->window->refreshed_presents = win->present_count;
        }
    }
}

void InterFaceManager_DrawAll(InterFaceManager *ifm)
{
    for (int k = 0; k < ifm->count; k++)
        if (!ifm->entries[k].free && ifm->entries[k].manager) WidgetManager_Draw(ifm->entries[k].manager);
}

void InterFaceManager_EnableTips(InterFaceManager *ifm) { ifm->tips_enabled = 1; }

void InterFaceManager_DisableTips(InterFaceManager *ifm)
{
    InterFaceManager_HideTip(ifm);
    ifm->tips_enabled = 0;
}

void InterFaceManager_HideTip(InterFaceManager *ifm)
{
    if (!ifm) return;
    hideTipWindow(ifm);
    // A shown tip returns to idle but its widget keeps its mark, so it won't pop up again under a
    // resting pointer. A wait in state 1 goes on.
    if (ifm->tip_state > 1) ifm->tip_state = 0;
}

void InterFaceManager_ResetHover(InterFaceManager *ifm)
{
    hideTipWindow(ifm);
    ifm->tip_state = 0;
    ifm->tip_widget = nullptr;
    for (int k = 0; k < ifm->count; k++) {
        const InterFaceEntry &e = ifm->entries[k];
        if (e.free || !e.manager || e.manager->inactive) continue;
        WidgetManager *wm = e.manager;
        for (int i = 0; i < wm->count; i++) {
            WidgetHead *h = headAt(wm, i);
            if (!h) continue;
            h->tip_marked = 0;
            const WidgetClass *cls = GetWidgetClass(wm->entries[i].type);
            // The class is told before hover is cleared, so it can still see whether the pointer
            // was on the widget.
            if (cls && cls->pointer_left) cls->pointer_left(h);
            h->hover = 0;
        }
    }
}

// ------------------------------------------------------------ widget window

WidgetWindow *CreateWidgetWindow(ZorWindow *window)
{
    auto *ww = new (std::nothrow) WidgetWindow;
    if (!ww) WidgetAllocMiss("WidgetWindow");
    ww->window = window;
    // The canvas is borrowed from the platform window; FreeWidgetWindow frees neither of them,
    // just the saved background and this record.
    ww->canvas = ZorGetWindowDrawset(window);
    return ww;
}

void FreeWidgetWindow(WidgetWindow *ww)
{
    if (!ww) return;
    ZorFreeDrawset(ww->background);
    delete ww;
}

void WidgetWindow_SaveBackground(WidgetWindow *ww)
{
    if (!ww || !ww->canvas) return;
    if (!ww->background) {
        // Sized to the larger of screen and canvas, so the one allocation still fits after the
        // window grows up to screen size: an 800 by 600 canvas on a 1920 by 1080 screen gets 1920
        // by 1080.
        int w = ww->window ? std::max(ww->window->screen_width, ww->canvas->width) : ww->canvas->width;
        int h = ww->window ? std::max(ww->window->screen_height, ww->canvas->height) : ww->canvas->height;
        ww->background = ZorAllocDrawset(ww->window, 0, w, h);
        if (!ww->background) WidgetAllocMiss("WidgetWindow background");
    }
    ZorBlit(ww->canvas, ww->background, 0, 0, ww->canvas->width, ww->canvas->height, 0, 0);
}

void WidgetWindow_RestoreBackground(WidgetWindow *ww)
{
    // Until a background has been saved this does nothing, and widgets are painted over whatever
    // the canvas holds.
    if (!ww || !ww->canvas || !ww->background) return;
    ZorBlit(ww->background, ww->canvas, 0, 0, ww->canvas->width, ww->canvas->height, 0, 0);
}

// ----------------------------------------------------------- widget manager

WidgetManager *CreateWidget(WidgetWindow *ww)
{
    // The new manager is in no interface yet; it gets no input from the poll until
    // InterFaceManager_Add lists it.
    auto *wm = new (std::nothrow) WidgetManager;
    if (!wm) WidgetAbort("CreateWidget allocate memory Miss!!");
    wm->window = ww;
    return wm;
}

void FreeWidgetManager(WidgetManager *wm)
{
    if (!wm) return;
    // The widget window isn't freed here, as several managers may share it. A manager listed in an
    // interface should go through InterFaceManager_Remove, which also clears its slot.
    for (int i = 0; i < wm->count; i++) freeObject(wm, wm->entries[i], i);
    std::free(wm->entries);
    delete wm;
}

void *AddWidget(WidgetManager *wm, int type, const void *params)
{
    if (type <= 0 || type >= 89) WidgetAbort("Widget Type指定が変だよ!!");
    void *object = nullptr;
    if (type == WIDGET_OBJECT) {
        // The caller's pointer is stored as it is and stays the caller's; freeObject leaves such
        // entries alone.
        object = const_cast<void *>(params);
    } else {
        const WidgetClass *cls = GetWidgetClass(type);
        if (!cls) {
            ZorPrint("Widget Type指定が変だよ!! %d\n", type);
            return nullptr;
        }
        object = cls->create(wm, params);
        auto *h = static_cast<WidgetHead *>(object);
        // Type and manager are set after create returns; enabling, redrawing and finding the
        // canvas later depend on them.
        h->type = type;
        h->manager = wm;
    }
    if (wm->count == wm->capacity) {
        // Capacity goes 0, 8, 16, 32. Only the entry array moves, so widget pointers held
        // elsewhere stay valid.
        int cap = wm->capacity ? wm->capacity * 2 : 8;
        wm->entries = static_cast<WidgetEntry *>(WidgetRealloc(wm->entries, sizeof(WidgetEntry) * static_cast<size_t>(cap),
                                                               "WidgetManager reallocate memory Miss!!"));
        wm->capacity = cap;
    }
    wm->entries[wm->count++] = WidgetEntry{type, object};
    return object;
}

int WidgetManager_IndexOf(WidgetManager *wm, const void *object)
{
    for (int i = 0; i < wm->count; i++)
        if (wm->entries[i].object == object) return i;
    return -1;
}

void DeleteWidget(WidgetManager *wm, int index)
{
    if (!wm || index < 0 || index >= wm->count) return;
    WidgetEntry e = takeEntry(wm, index);
    wm->grab = 0;
    if (e.type == WIDGET_LISTBOX) {
        // Its bars are entries of their own; they go with it.
        auto *lb = static_cast<ListBox *>(e.object);
        for (int s = 0; s < lb->sub_count; s++) {
            // Each removal moves another entry, so every bar is looked up afresh. The bars go
            // before the list, whose sub array is being read, and the cleared count leaves the
            // list's own free nothing to find.
            int at = WidgetManager_IndexOf(wm, lb->sub[s]);
            if (at >= 0) freeObject(wm, takeEntry(wm, at), at);
            lb->sub[s] = nullptr;
        }
        lb->sub_count = 0;
    }
    freeObject(wm, e, index);
    if (wm->focus > wm->count) wm->focus = 0;
}

void DeleteWidgetObject(WidgetManager *wm, void *object)
{
    int i = WidgetManager_IndexOf(wm, object);
    if (i < 0) return;
    DeleteWidget(wm, i);
    // DeleteWidget alone leaves the old picture on the canvas; this variant repaints the manager
    // too.
    WidgetManager_Draw(wm);
}

void WidgetManager_Draw(WidgetManager *wm)
{
    if (!wm) return;
    // An inactive manager paints nothing and gives up its grab, so Deactivate can call this just
    // for that effect.
    if (wm->inactive) {
        wm->grab = 0;
        return;
    }
    WidgetWindow_RestoreBackground(wm->window);
    for (int i = 0; i < wm->count; i++) {
        WidgetHead *h = headAt(wm, i);
        if (!h || h->enable == WIDGET_HIDDEN) continue;
        const WidgetClass *cls = GetWidgetClass(wm->entries[i].type);
        if (cls && cls->ops->draw) cls->ops->draw(h);
    }
}

void WidgetManager_Dispatch(InterFaceManager *ifm, WidgetManager *wm)
{
    if (!wm || wm->inactive) return;
    editGrabMeetsPress(wm);
    // Ending the edit runs its callback, which may have closed the window.
    if (ifm && !InterFaceManager_Has(ifm, wm)) return;
    // A negative focus turns Tab movement off for this manager, while 0 only means that nothing
    // has the focus yet.
    if (wm->focus >= 0 && wm->window && WidgetEditCode(&wm->window->key_event) == '\t') moveFocus(wm);
    int taken = 0;
    for (int i = wm->count - 1; i >= 0; i--) {
        // A handler may have closed this manager's window.
        if (ifm && !InterFaceManager_Has(ifm, wm)) return;
        if (i >= wm->count) {
            // Handlers may delete entries. If i is 5 and three entries remain, i becomes 3 and the
            // loop's decrement resumes at 2, the new last one.
            i = wm->count;
            continue;
        }
        if (wm->grab > 0) {
            // Checked before each widget, because a grab held by a hidden or vanished widget would
            // keep the pointer from all the others.
            WidgetHead *g = wm->grab <= wm->count ? headAt(wm, wm->grab - 1) : nullptr;
            if (!g || g->enable == WIDGET_HIDDEN) wm->grab = 0;
        }
        WidgetHead *h = headAt(wm, i);
        if (!h) continue;
        // Comes before the enabled test, so greyed widgets still show their help.
        if (ifm) tipVisit(ifm, wm, h, &taken);
        if (h->enable != WIDGET_ENABLED) continue; // greyed and hidden widgets ignore input
        const WidgetClass *cls = GetWidgetClass(wm->entries[i].type);
        // The handler gets the loop index by address and can thus change where the walk goes on.
        if (cls && cls->ops->handle) cls->ops->handle(ifm, wm, h, &i);
    }
}

void WidgetManager_BringToFront(WidgetManager *wm, void *object)
{
    int i = WidgetManager_IndexOf(wm, object);
    if (i < 0) return;
    if (wm->entries[i].type == WIDGET_LISTBOX) {
        auto *lb = static_cast<ListBox *>(object);
        for (int s = 0; s < lb->sub_count; s++) {
            int at = WidgetManager_IndexOf(wm, lb->sub[s]);
            if (at >= 0) moveToEnd(wm, at);
        }
        // Moving the bars has shifted the list, so its index is found again. With L S1 S2 B the
        // result is B S1 S2 L, and the grab becomes 4, which is L.
        i = WidgetManager_IndexOf(wm, object);
    }
    moveToEnd(wm, i);
    wm->grab = wm->count;
}

void WidgetManager_ReleaseGrab(WidgetManager *wm)
{
    if (wm->grab > 0 && wm->grab <= wm->count) {
        WidgetEntry e = wm->entries[wm->grab - 1];
        // Only text boxes and cells have an edit to finish; any other holder simply loses the
        // grab.
        if (e.type == WIDGET_TEXTBOX || e.type == WIDGET_CELL) {
            const WidgetClass *cls = GetWidgetClass(e.type);
            if (cls && cls->end_edit) cls->end_edit(e.object);
        }
    }
    wm->grab = 0;
}

int WidgetManager_IsActive(WidgetManager *wm) { return wm && !wm->inactive; }

void WidgetManager_Activate(WidgetManager *wm)
{
    // Must be cleared before drawing, since Draw returns at once for an inactive manager.
    wm->inactive = 0;
    WidgetManager_Draw(wm);
}

void WidgetManager_Deactivate(WidgetManager *wm)
{
    wm->inactive = 1;
    WidgetManager_Draw(wm);
}

void WidgetManager_SetFocus(WidgetManager *wm, int focus)
{
    int old = wm->focus;
    // Stored before the redraws, so that a widget asking WidgetHasFocus while it paints gets the
    // new answer. Going from 2 to 5 repaints entries 1 and 4 only.
    wm->focus = focus;
    if (old != focus && !wm->inactive) {
        for (int idx : {old, focus}) {
            WidgetHead *h = idx > 0 ? headAt(wm, idx - 1) : nullptr;
            const WidgetOps *ops = h ? GetWidgetOps(h->type) : nullptr;
            if (ops && ops->redraw && h->enable != WIDGET_HIDDEN) ops->redraw(h);
        }
    }
}

int WidgetHasFocus(const WidgetHead *w)
{
    WidgetManager *wm = w->manager;
    return wm && wm->focus > 0 && wm->focus <= wm->count && wm->entries[wm->focus - 1].object == w;
}

void SetWidgetEnable(void *widget, int state)
{
    auto *h = static_cast<WidgetHead *>(widget);
    const WidgetOps *ops = GetWidgetOps(h->type);
    // A class with its own enable or disable takes over completely, including the stored state;
    // the code below serves hiding and classes without them.
    if (state == WIDGET_ENABLED && ops && ops->enable) {
        ops->enable(h);
        return;
    }
    if (state == WIDGET_DISABLED && ops && ops->disable) {
        ops->disable(h);
        return;
    }
    h->enable = state;
    if (state == WIDGET_HIDDEN && h->manager) {
        int i = WidgetManager_IndexOf(h->manager, h);
        if (h->manager->grab == i + 1) h->manager->grab = 0;
        // What lay beneath the hidden widget has to reappear, so the whole manager is drawn; other
        // changes need just the widget itself.
        WidgetManager_Draw(h->manager);
    } else if (ops && ops->redraw && h->manager && !h->manager->inactive) {
        ops->redraw(h);
    }
}

void SetWidgetHelp(void *widget, const char *euc_text)
{
    auto *h = static_cast<WidgetHead *>(widget);
    std::free(h->help);
    // The widget keeps its own copy, released by freeObject; null removes the help.
    h->help = euc_text ? ZorStrDup(euc_text) : nullptr;
}

// ----------------------------------------------------------------- handlers

uint32_t WidgetEditCode(const ZorKeyEvent *ev)
{
    // Reduces special, character and input-method keys to one code, with 0 for nothing usable.
    // Plain characters pass through, which is how Dispatch recognises Tab, and a character of 13
    // becomes Enter whichever key sent it.
    switch (ev->kind) {
    case ZOR_KEY_SPECIAL:
        switch (ev->code) {
        case EDIT_UP: case EDIT_LEFT: case EDIT_DOWN: case EDIT_RIGHT: case EDIT_HOME: case EDIT_END:
        case EDIT_INSERT: case EDIT_PAGE_UP: case EDIT_PAGE_DOWN:
            return ev->code;
        default:
            return 0;
        }
    case ZOR_KEY_CHAR:
        switch (ev->code) {
        case 0xFFFF: return EDIT_DELETE;
        case 0xFF08: return EDIT_BACKSPACE;
        case 0xFF0D: case 0xFF8D: return EDIT_ENTER;
        case 0xFF1B: return EDIT_ESCAPE;
        default: return ev->character == 13 ? EDIT_ENTER : ev->character;
        }
    case ZOR_KEY_IME:
        return ev->character == 13 ? EDIT_ENTER : ev->character;
    default:
        return 0;
    }
}

int WidgetContains(const WidgetHead *w, int x, int y)
{
    // Right and bottom edges are excluded: x 10 with width 20 covers 10 to 29, so touching widgets
    // never both contain a point.
    return x >= w->x && y >= w->y && x < w->x + w->w && y < w->y + w->h;
}

int WidgetPointerFree(const WidgetManager *wm, const void *widget)
{
    // Without a grab every widget may use the pointer; with one, only its holder may. A grab past
    // the end refuses them all until Dispatch clears it.
    if (wm->grab <= 0) return 1;
    return wm->grab <= wm->count && wm->entries[wm->grab - 1].object == widget;
}

void WidgetTakeGrab(WidgetManager *wm, const void *widget)
{
    int i = WidgetManager_IndexOf(wm, widget);
    // A widget not in this manager leaves the present grab as it was.
    if (i >= 0) wm->grab = i + 1;
}

ZorDrawset *WidgetCanvas(const WidgetHead *w)
{
    // Null when the widget has no manager or the manager no window, so drawing code must check it.
    return w->manager && w->manager->window ? w->manager->window->canvas : nullptr;
}

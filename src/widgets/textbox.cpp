// TextBox: one line of EUC-JP input with caret, selection, insert and
// overwrite, input-method characters and the toolkit clipboard. The caret
// and every deletion stay on character boundaries.
#include <algorithm>
#include <cstring>
#include <string>

#include "widgets/widget_internal.h"

namespace {

// Edits one line held in a buffer of fixed size, with caret, anchor and scroll kept as byte
// offsets into it. tbHandle turns the pointer into caret and selection and hands edit codes to
// TextBoxKey, which changes the text through deleteRange and insertBytes, brings the caret into
// view, repaints and notifies if the text differs. Editing runs from TextBoxBeginEdit to
// TextBoxEndEdit, and the box takes the manager's grab at its start. The colours below are copied
// into a box when it is created, so a later change does not reach existing boxes.
ZorPixel g_caretInsert = 0, g_caretOverwrite = 0;
bool g_caretSet = false;

int charLen(const char *t, int pos)
{
    auto b = static_cast<unsigned char>(t[pos]);
    // A lead byte followed by the terminator counts as one byte, so a walk over the text cannot
    // step past its end.
    if (b >= 0x8E && b <= 0xFE && b != 0x8F && b != 0xA0 && t[pos + 1]) return 2;
    return 1;
}

// Boundaries are found from the start: EUC-JP cannot be read backwards.
int prevBoundary(const char *t, int pos)
{
    // Walks from the start and remembers the boundary before the last step. With a one-byte and
    // then a two-byte character, pos 3 gives 1; pos 0 gives 0.
    int p = 0, last = 0;
    while (p < pos) {
        last = p;
        p += charLen(t, p);
    }
    return last;
}

int nextBoundary(const TextBox *tb, int pos) { return pos >= tb->length ? tb->length : pos + charLen(tb->text, pos); }

// The boundary at or before pos.
int snapBoundary(const char *t, int pos)
{
    // With a one-byte and then a two-byte character, pos 2 lies inside the second one and gives 1.
    // A pos beyond the text gives its length.
    int p = 0;
    while (t[p]) {
        int n = p + charLen(t, p);
        if (n > pos) break;
        p = n;
    }
    return p;
}

int widthOf(const char *t, int from, int to)
{
    int w = 0;
    for (int p = from; p < to && t[p];) {
        int n = charLen(t, p);
        // Half-width katakana take two bytes with the lead 0x8E but fill a single 8-pixel cell;
        // other two-byte characters are 16 wide.
        w += n == 2 && static_cast<unsigned char>(t[p]) != 0x8E ? 16 : 8;
        p += n;
    }
    return w;
}

constexpr int kPad = 4;

void keepCaretVisible(TextBox *tb)
{
    int room = std::max(16, static_cast<int>(tb->head.w) - 2 * kPad - 2);
    // A text that fits is shown whole: in a narrow box the margin kept
    // after the caret would scroll even two digits out of sight.
    if (widthOf(tb->text, 0, tb->length) <= room) {
        tb->scroll = 0;
        return;
    }
    // The space kept after the caret shrinks with the box, so at least half of the room stays
    // usable.
    int margin = std::min(16, room / 2);
    // A caret left of the view scrolls to one character before it, which keeps its left neighbour
    // visible.
    if (tb->caret < tb->scroll) tb->scroll = prevBoundary(tb->text, tb->caret);
    if (tb->caret < tb->scroll) tb->scroll = tb->caret;
    // Drops whole characters at the left until the caret clears the margin. A box 100 wide has
    // room 90 and margin 16: a caret after 12 half-width characters lies at 96, above 74, so three
    // are scrolled out and it lands at 72.
    while (widthOf(tb->text, tb->scroll, tb->caret) > room - margin && tb->scroll < tb->caret)
        tb->scroll = nextBoundary(tb, tb->scroll);
    tb->scroll = snapBoundary(tb->text, tb->scroll);
}

void placeIme(TextBox *tb)
{
    WidgetManager *wm = tb->head.manager;
    if (!wm || !wm->window || !wm->window->window) return;
    const ZorInput &in = wm->window->input;
    // The input method is placed relative to the window, so the scroll origin is taken off the
    // content coordinates. The point is the caret's x at the bottom edge of the box.
    int x = static_cast<int>(tb->head.x) + kPad + widthOf(tb->text, tb->scroll, tb->caret) - in.origin_x;
    int y = static_cast<int>(tb->head.y + tb->head.h) - in.origin_y;
    ZorSetImePosition(wm->window->window, x, y);
}

void paint(TextBox *tb)
{
    if (!CanPaint(&tb->head)) return;
    ZorDrawset *ds = WidgetCanvas(&tb->head);
    WidgetBox r = BoxOf(&tb->head);
    bool dis = tb->head.enable == WIDGET_DISABLED;
    LookFill(ds, r.x, r.y, r.w, r.h, PalettePixel(dis ? PAL_LIGHT_GREY : PAL_WHITE));
    LookFrame(ds, r.x, r.y, r.w, r.h, LOOK_SUNKEN);
    int ox, oy;
    // Text, selection and caret are drawn through a view of the area inside the frame; tx and ty
    // are therefore relative to ox and oy.
    ZorDrawset v = LookView(ds, r.x + 2, r.y + 2, r.w - 4, r.h - 4, &ox, &oy);
    int tx = r.x + kPad - ox, ty = r.y + (r.h - 16) / 2 - oy;
    int from = 0, to = 0;
    // The selection shows while the box is being edited and not otherwise.
    bool sel = tb->editing && TextBoxSelection(tb, &from, &to);
    if (sel && to > tb->scroll) {
        // The part of the selection scrolled out at the left is cut off, since widths are measured
        // from scroll.
        int a = std::max(from, tb->scroll);
        int xa = tx + widthOf(tb->text, tb->scroll, a), xb = tx + widthOf(tb->text, tb->scroll, to);
        LookFill(&v, xa, ty, xb - xa, 16, PalettePixel(PAL_DARK_BLUE));
    }
    // Text in up to three runs so the selected run reads white on blue.
    auto run = [&](int a, int b, ZorPixel fg) {
        if (b <= a) return;
        std::string s(tb->text + a, tb->text + b);
        LookText(&v, tx + widthOf(tb->text, tb->scroll, a), ty, s.c_str(), fg, dis);
    };
    ZorPixel black = PalettePixel(PAL_BLACK);
    if (sel) {
        // Limits are raised to scroll and empty runs are skipped. With scroll 5 and a selection
        // from 2 to 8, the first run is empty, 5 to 8 is white and the rest black.
        run(tb->scroll, std::max(tb->scroll, from), black);
        run(std::max(tb->scroll, from), std::max(tb->scroll, to), PalettePixel(PAL_WHITE));
        run(std::max(tb->scroll, to), tb->length, black);
    } else {
        run(tb->scroll, tb->length, black);
    }
    if (tb->editing) {
        int cx = tx + widthOf(tb->text, tb->scroll, tb->caret);
        if (tb->overwrite) {
            // The overwrite mark is as wide as the character the next key replaces, or one
            // half-width cell at the end of the text.
            int cw = tb->caret < tb->length ? widthOf(tb->text, tb->caret, nextBoundary(tb, tb->caret)) : 8;
            LookFill(&v, cx, ty + 13, cw, 3, tb->caret_overwrite);
        } else {
            LookFill(&v, cx, ty, 2, 16, tb->caret_insert);
        }
    }
    WidgetMarkDirty(&tb->head);
}

// Both ends must be character boundaries. The caret ends up at the gap and the selection is
// dropped, so callers need not adjust either.
void deleteRange(TextBox *tb, int from, int to)
{
    if (to <= from) return;
    // The extra byte moves the terminator along with the tail.
    std::memmove(tb->text + from, tb->text + to, static_cast<size_t>(tb->length - to + 1));
    tb->length -= to - from;
    tb->caret = from;
    tb->anchor = -1;
}

// The result tells callers whether the key has done its work: Backspace, Delete and overwriting
// then leave the neighbouring character alone.
bool deleteSelection(TextBox *tb)
{
    int from, to;
    if (!TextBoxSelection(tb, &from, &to)) return false;
    deleteRange(tb, from, to);
    return true;
}

// Inserts whole characters of s (n bytes) at the caret, as many as fit.
void insertBytes(TextBox *tb, const char *s, int n)
{
    int fit = 0;
    while (fit < n) {
        int len = (static_cast<unsigned char>(s[fit]) >= 0x8E && fit + 1 < n &&
                   static_cast<unsigned char>(s[fit]) != 0x8F && static_cast<unsigned char>(s[fit]) != 0xA0)
                      ? 2
                      : 1;
        // Room is checked for each whole character: with 3 bytes free, two two-byte characters
        // insert just the first.
        if (tb->length + fit + len > tb->max_bytes) break;
        fit += len;
    }
    if (fit == 0) return;
    // The tail, terminator included, has to move away before the new bytes are copied into the
    // gap.
    std::memmove(tb->text + tb->caret + fit, tb->text + tb->caret, static_cast<size_t>(tb->length - tb->caret + 1));
    std::memcpy(tb->text + tb->caret, s, static_cast<size_t>(fit));
    tb->length += fit;
    tb->caret += fit;
    tb->anchor = -1; // an anchor left at the old caret would select what was just typed
}

void typeChar(TextBox *tb, const char *bytes, int n)
{
    bool replaced = deleteSelection(tb);
    // Overwriting takes the next character unless a selection was just replaced; otherwise one key
    // would remove both.
    if (tb->overwrite && !replaced && tb->caret < tb->length) {
        int at = tb->caret;
        deleteRange(tb, at, nextBoundary(tb, at));
        tb->caret = at;
    }
    insertBytes(tb, bytes, n);
}

void copySelection(TextBox *tb)
{
    int from, to;
    // Without a selection the clipboard keeps its content.
    if (!TextBoxSelection(tb, &from, &to)) return;
    std::string s(tb->text + from, tb->text + to);
    ClipboardSetText(s.c_str());
}

void paste(TextBox *tb)
{
    char *clip = ClipboardGetText();
    if (!clip) return;
    // One line only: the text ends at the first line break.
    int n = static_cast<int>(std::strcspn(clip, "\r\n"));
    for (int i = 0; i < n; i++)
        if (clip[i] == '\t') clip[i] = ' ';
    // Deleting the selection first frees its bytes for the pasted text, which insertBytes cuts to
    // the room left.
    deleteSelection(tb);
    insertBytes(tb, clip, n);
    std::free(clip);
}

// Caret position for content x inside the box: the nearest boundary.
int hitTest(const TextBox *tb, int x)
{
    int rel = x - static_cast<int>(tb->head.x) - kPad;
    int p = tb->scroll, px = 0;
    while (p < tb->length) {
        int n = charLen(tb->text, p);
        int cw = widthOf(tb->text, p, p + n);
        // Past the middle of a character the caret goes behind it: for one 16 wide, an offset of 7
        // lands before it and 8 after. Left of the text the result is scroll, right of it the
        // length.
        if (rel < px + cw / 2) break;
        px += cw;
        p += n;
    }
    return p;
}

void tbDraw(void *w)
{
    auto *tb = static_cast<TextBox *>(w);
    // A full draw ends a selection drag, while tbRedraw leaves it going.
    tb->dragging = 0;
    paint(tb);
}
void tbRedraw(void *w) { paint(static_cast<TextBox *>(w)); }
void tbDisable(void *w)
{
    auto *tb = static_cast<TextBox *>(w);
    // Ending the edit first gives back the grab and sends the end notification before the box is
    // disabled.
    if (tb->editing) TextBoxEndEdit(tb);
    tb->head.enable = WIDGET_DISABLED;
    paint(tb);
}

void tbHandle(InterFaceManager *, WidgetManager *wm, void *w, int *index)
{
    auto *tb = static_cast<TextBox *>(w);
    const ZorInput &in = InputOf(wm);
    bool inside = PointerIn(wm, &tb->head);
    bool shift = in.modifiers & ZOR_MOD_SHIFT;
    if (in.pressed[ZOR_BUTTON_LEFT] > 0) {
        if (inside && WidgetPointerFree(wm, tb)) {
            // Read before TextBoxBeginEdit, which sets editing and moves the caret to the end. A
            // Shift press that starts editing thus places the caret instead of selecting from the
            // end of the text.
            bool wasEditing = tb->editing;
            if (!wasEditing) TextBoxBeginEdit(tb);
            int at = hitTest(tb, in.content_x);
            if (shift && wasEditing) {
                if (tb->anchor < 0) tb->anchor = tb->caret;
            } else {
                tb->anchor = at;
            }
            tb->caret = at;
            tb->dragging = 1;
            // A double click selects the whole line.
            if (in.button[ZOR_BUTTON_LEFT].click_state == ZOR_CLICK_DOUBLE) {
                tb->anchor = 0;
                tb->caret = tb->length;
            }
            // An empty selection is stored as anchor -1. A drag that follows sets the anchor again
            // from the caret, which is still at the pressed point.
            if (tb->anchor == tb->caret) tb->anchor = -1;
            keepCaretVisible(tb);
            placeIme(tb);
            paint(tb);
            *index = 0;
            return;
        }
        if (!inside && tb->editing) {
            TextBoxEndEdit(tb); // a press elsewhere ends editing; the press is not consumed
            return;
        }
    }
    if (!tb->editing) return;
    if (tb->dragging) {
        // The button state is checked as well as the release, so the drag ends even if no release
        // is reported in this pass.
        if (!LeftHeld(wm) || in.released[ZOR_BUTTON_LEFT] > 0) {
            tb->dragging = 0;
        } else {
            int at = hitTest(tb, in.content_x);
            if (at != tb->caret) {
                if (tb->anchor < 0) tb->anchor = tb->caret;
                tb->caret = at;
                if (tb->anchor == tb->caret) tb->anchor = -1;
                keepCaretVisible(tb);
                paint(tb);
            }
        }
    }
    const ZorKeyEvent &ev = wm->window->key_event;
    if (ev.kind == 0) return;
    uint32_t code = WidgetEditCode(&ev);
    if (code == 0) return;
    TextBoxKey(tb, code, static_cast<int>(ev.kind), in.modifiers);
    // Enter or Escape may have ended editing; the callback may have freed us.
}

void tbEndEditSlot(void *w) { TextBoxEndEdit(static_cast<TextBox *>(w)); }
int tbOwnsPoint(const void *w, int x, int y) { return WidgetContains(&static_cast<const TextBox *>(w)->head, x, y); }

void *tbCreate(WidgetManager *, const void *params)
{
    auto *p = static_cast<const TextBoxParams *>(params);
    auto *tb = NewWidget<TextBox>(p);
    // Room for at least one two-byte character.
    tb->max_bytes = std::max(2, p->max_bytes);
    tb->text = static_cast<char *>(WidgetAlloc(static_cast<size_t>(tb->max_bytes) + 2, "TextBox allocate memory Miss!!"));
    // The flag stays false while the palette is the source, so each new box reads the palette
    // again until the application sets its own defaults.
    if (!g_caretSet) {
        g_caretInsert = PalettePixel(PAL_RED);
        g_caretOverwrite = PalettePixel(PAL_BLUE);
    }
    tb->caret_insert = g_caretInsert;
    tb->caret_overwrite = g_caretOverwrite;
    // Copies into the buffer up to max_bytes, so both have to be set up before this call.
    TextBoxSetText(tb, p->text);
    return tb;
}

void tbFree(void *w)
{
    auto *tb = static_cast<TextBox *>(w);
    std::free(tb->text);
    delete tb;
}

} // namespace

const WidgetOps textBoxOps = {tbDraw, EnableSlot<TextBox, paint, WIDGET_ENABLED>, tbDisable, tbRedraw, WidgetStoreCallback, tbHandle};
extern const WidgetClass textBoxClass = {&textBoxOps, tbCreate, tbFree, tbEndEditSlot, nullptr, tbOwnsPoint};

void TextBoxSetDefaultCaretColours(ZorPixel insert, ZorPixel overwrite)
{
    g_caretInsert = insert;
    g_caretOverwrite = overwrite;
    g_caretSet = true;
}

void TextBoxSetCaretColours(TextBox *tb, ZorPixel insert, ZorPixel overwrite)
{
    tb->caret_insert = insert;
    tb->caret_overwrite = overwrite;
    paint(tb);
}

void TextBoxSetText(TextBox *tb, const char *text)
{
    const char *s = text ? text : "";
    int n = static_cast<int>(std::strlen(s));
    // Cut on a character boundary when the text is too long.
    int fit = 0;
    while (fit < n) {
        int len = charLen(s, fit);
        // Stops at the first character that does not fit whole: with max_bytes 5, three two-byte
        // characters are cut to 4 bytes.
        if (fit + len > tb->max_bytes) break;
        fit += len;
    }
    std::memcpy(tb->text, s, static_cast<size_t>(fit));
    tb->text[fit] = 0;
    tb->length = fit;
    tb->caret = std::min(tb->caret, fit);
    // The old caret offset may fall inside a two-byte character of the new text.
    tb->caret = snapBoundary(tb->text, tb->caret);
    tb->anchor = -1;
    tb->scroll = 0;
    keepCaretVisible(tb);
    paint(tb);
}

const char *TextBoxText(const TextBox *tb) { return tb->text; }

int TextBoxSelection(const TextBox *tb, int *from, int *to)
{
    // from and to are left untouched when there is no selection, so callers must test the result
    // first.
    if (tb->anchor < 0 || tb->anchor == tb->caret) return 0;
    *from = std::min(tb->anchor, tb->caret);
    *to = std::max(tb->anchor, tb->caret);
    return 1;
}

void TextBoxBeginEdit(TextBox *tb)
{
    // A repeated call must not move the caret to the end or notify again.
    if (tb->editing) return;
    tb->editing = 1;
    if (tb->head.manager) WidgetTakeGrab(tb->head.manager, tb);
    tb->caret = tb->length;
    tb->anchor = -1;
    keepCaretVisible(tb);
    placeIme(tb);
    paint(tb);
    WidgetNotify(tb, TEXTBOX_EDIT_START);
}

void TextBoxEndEdit(TextBox *tb)
{
    if (!tb->editing) return;
    // Cleared before the callback, so a nested call from there returns at once instead of
    // notifying twice.
    tb->editing = 0;
    tb->dragging = 0;
    tb->anchor = -1;
    WidgetManager *wm = tb->head.manager;
    // Another widget may have taken the grab in the meantime; it is released only if it still
    // belongs to this box.
    if (wm && wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].object == tb) wm->grab = 0;
    tb->scroll = 0;
    keepCaretVisible(tb);
    paint(tb);
    WidgetNotify(tb, TEXTBOX_EDIT_END);
}

void TextBoxKey(TextBox *tb, uint32_t code, int kind, int modifiers)
{
    bool shift = modifiers & ZOR_MOD_SHIFT;
    int oldLength = tb->length;
    // The old text is kept because the length alone misses replacements: overwriting the first
    // letter of "ab" with "x" leaves it at 2.
    std::string before(tb->text, static_cast<size_t>(tb->length));
    // With Shift the anchor is planted at the old caret before the first move and then stays;
    // without Shift the selection is dropped. Moving back onto the anchor leaves no selection.
    auto move = [&](int to) {
        if (shift) {
            if (tb->anchor < 0) tb->anchor = tb->caret;
        } else {
            tb->anchor = -1;
        }
        tb->caret = to;
        if (tb->anchor == tb->caret) tb->anchor = -1;
    };
    switch (code) {
    // Steps are counted from the caret even when a selection exists, not from the selection's
    // edge.
    case EDIT_LEFT: move(prevBoundary(tb->text, tb->caret)); break;
    case EDIT_RIGHT: move(nextBoundary(tb, tb->caret)); break;
    case EDIT_HOME: case EDIT_UP: move(0); break;
    case EDIT_END: case EDIT_DOWN: move(tb->length); break;
    case EDIT_INSERT: tb->overwrite = !tb->overwrite; break;
    case EDIT_BACKSPACE:
        if (!deleteSelection(tb) && tb->caret > 0) deleteRange(tb, prevBoundary(tb->text, tb->caret), tb->caret);
        break;
    case EDIT_DELETE:
        if (!deleteSelection(tb) && tb->caret < tb->length) deleteRange(tb, tb->caret, nextBoundary(tb, tb->caret));
        break;
    case EDIT_ENTER:
    case EDIT_ESCAPE:
        // Returns at once, since the end callback may free the box. Both keys keep the text as it
        // stands.
        TextBoxEndEdit(tb);
        return;
    case 1: // Ctrl+A
        // In an empty box anchor and caret are both 0, which TextBoxSelection reports as no
        // selection.
        tb->anchor = 0;
        tb->caret = tb->length;
        break;
    case 3: copySelection(tb); break;   // Ctrl+C
    case 24:                            // Ctrl+X
        // The copy has to come first, as deleting drops the selection.
        copySelection(tb);
        deleteSelection(tb);
        break;
    case 22: paste(tb); break; // Ctrl+V
    default:
        if (code >= 0x20 && code < 0x7F) {
            char c = static_cast<char>(code);
            typeChar(tb, &c, 1);
        } else if (kind == ZOR_KEY_IME && code >= 0x8E00 && code <= 0xFEFE) {
            // The code carries the lead byte in its high half: 0xA4A2 is split into 0xA4 and 0xA2
            // and typed as one character.
            char two[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            typeChar(tb, two, 2);
        } else if (kind == ZOR_KEY_IME && code >= 0x20 && code < 0x7F) {
            char c = static_cast<char>(code);
            typeChar(tb, &c, 1);
        }
        break;
    }
    keepCaretVisible(tb);
    placeIme(tb);
    paint(tb);
    // Comes last because the callback may free the box. Moving the caret, selecting or copying
    // leaves the text equal and is not reported.
    if (tb->length != oldLength || before != tb->text) WidgetNotify(tb, TEXTBOX_CHANGED);
}

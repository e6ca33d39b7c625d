// NotePad: lines of EUC-JP text, caret and selection by byte positions that
// never split a character, TAB stops, clipboard, read-only mode, and two
// owned scroll bars. Painting visits only the lines in view.
#include "widgets/notepad.h"

#include <algorithm>
#include <cstring>

#include "widgets/keyfocus.h"
#include "widgets/ownedbar.h"
#include "widgets/widget_internal.h"

extern const WidgetClass innerScrollWidgetClass;

namespace {

constexpr int kBar = 16, kPad = 3;

// Byte length of the character starting at pos, which must be a character boundary inside the
// string. A lead byte with nothing after it counts as one byte, so a walk over the line never runs
// past its end.
int charLen(const std::string &t, int pos)
{
    auto b = static_cast<unsigned char>(t[static_cast<size_t>(pos)]);
    if (b >= 0x8E && b != 0x8F && b != 0xA0 && pos + 1 < static_cast<int>(t.size())) return 2;
    return 1;
}

// Two-byte characters take 16 pixels, except those led by 0x8E, the half-width katakana, which
// take 8 like ASCII. TAB is not handled here: its width depends on the column, so callers work it
// out first.
int charWidth(const std::string &t, int pos, int n)
{
    return n == 2 && static_cast<unsigned char>(t[static_cast<size_t>(pos)]) != 0x8E ? 16 : 8;
}

// EUC-JP is read from the start of the line: there is no way back.
int prevBoundary(const std::string &t, int pos)
{
    // last trails p by one character. For 'a' followed by a two-byte character, pos 3 gives 1 and
    // pos 1 gives 0; pos 0 also gives 0.
    int p = 0, last = 0;
    while (p < pos) {
        last = p;
        p += charLen(t, p);
    }
    return last;
}

// Largest character boundary not beyond pos. For 'a' followed by a two-byte character, pos 2 falls
// inside the second character and becomes 1.
int snapBoundary(const std::string &t, int pos)
{
    int p = 0;
    while (p < static_cast<int>(t.size())) {
        int n = p + charLen(t, p);
        if (n > pos) break;
        p = n;
    }
    return p;
}

// Distance between TAB stops. A TAB reaches to the next multiple of it: with tab = 4 the stops are
// 32 pixels apart, so a TAB at x = 24 is 8 wide and one at x = 32 is 32 wide.
int tabPixels(const NotePad *np) { return std::max(1, np->tab) * 8; }

int lineWidth(const NotePad *np, const std::string &t) { return NotePadColumnX(np, t.c_str(), static_cast<int>(t.size())); }

// Text area without the scroll bar strip. The floors here and in pageLines keep sizes positive
// when the widget is tiny, so paging still moves by at least one line.
int viewW(const NotePad *np) { return std::max(8, static_cast<int>(np->head.w) - kBar); }
int viewH(const NotePad *np) { return std::max(8, static_cast<int>(np->head.h) - kBar); }
int pageLines(const NotePad *np) { return std::max(1, (viewH(np) - 2) / NOTEPAD_LINE_HEIGHT); }

int lineCount(const NotePad *np) { return static_cast<int>(np->lines.size()); }

bool before(NotePadPos a, NotePadPos b) { return a.line < b.line || (a.line == b.line && a.byte < b.byte); }

// Clamps the scroll position and copies it to the bars; call it after any change to top, left, the
// lines or widest. With 100 lines and 20 per page, top can be at most 80. It draws nothing:
// paint() redraws the bars.
void syncBars(NotePad *np)
{
    np->top = std::clamp(np->top, 0, std::max(0, lineCount(np) - pageLines(np)));
    np->left = std::clamp(np->left, 0, std::max(0, np->widest + 16 - viewW(np)));
    if (ScrollWidget *v = np->bar[0]) {
        v->total = lineCount(np);
        v->page = pageLines(np);
        v->pos = np->top;
    }
    if (ScrollWidget *h = np->bar[1]) {
        h->total = np->widest + 16;
        h->page = viewW(np);
        h->pos = np->left;
    }
}

void paintLine(NotePad *np, ZorDrawset *v, int x0, int y, int line, NotePadPos sa, NotePadPos sb, bool sel, int right)
{
    const std::string &t = np->lines[static_cast<size_t>(line)];
    ZorPixel black = PalettePixel(PAL_BLACK), white = PalettePixel(PAL_WHITE), blue = PalettePixel(PAL_DARK_BLUE);
    bool dis = np->head.enable == WIDGET_DISABLED;
    // Selected byte range of this line; a selected line break shows as one cell.
    int s0 = -1, s1 = -1;
    if (sel && line >= sa.line && line <= sb.line) {
        // The range is half open. When the selection goes on to the next line, the end is size +
        // 1, one past the text, which stands for the line break and triggers the extra cell below.
        s0 = line == sa.line ? sa.byte : 0;
        s1 = line == sb.line ? sb.byte : static_cast<int>(t.size()) + 1;
    }
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    int x = 0, p = 0, n = static_cast<int>(t.size());
    char buf[3] = {};
    while (p < n && x0 + x < right) {
        int len = charLen(t, p);
        int w = t[static_cast<size_t>(p)] == '\t' ? tabPixels(np) - x % tabPixels(np) : charWidth(t, p, len);
        bool in = p >= s0 && p < s1;
        // Characters left of the view are skipped but still measured, since the TAB widths after
        // them depend on x.
        if (x0 + x + w > 0) {
            if (in) LookFill(v, x0 + x, y, w, NOTEPAD_LINE_HEIGHT, blue);
            if (t[static_cast<size_t>(p)] != '\t') {
                std::memcpy(buf, t.data() + p, static_cast<size_t>(len));
                buf[len] = 0;
                cell.fg = dis ? PalettePixel(PAL_GREY50) : in ? white : black;
                ZorDrawText(v, x0 + x, y, buf, &cell);
            }
        }
        x += w;
        p += len;
    }
    if (s1 > n) LookFill(v, x0 + x, y, 8, NOTEPAD_LINE_HEIGHT, blue);
}

void paint(NotePad *np)
{
    if (!CanPaint(&np->head)) return;
    ZorDrawset *ds = WidgetCanvas(&np->head);
    WidgetBox r = BoxOf(&np->head);
    int vw = viewW(np), vh = viewH(np);
    bool dis = np->head.enable == WIDGET_DISABLED;
    // A read-only pad gets a grey rim around a white field, a disabled one the same rim around
    // light grey.
    LookFill(ds, r.x, r.y, vw, vh, PalettePixel(dis || np->read_only ? PAL_GREY80 : PAL_WHITE));
    if (dis || np->read_only) LookFill(ds, r.x + 2, r.y + 2, vw - 4, vh - 4, PalettePixel(dis ? PAL_LIGHT_GREY : PAL_WHITE));
    int ox, oy;
    ZorDrawset v = LookView(ds, r.x + 2, r.y + 2, vw - 4, vh - 4, &ox, &oy);
    NotePadPos sa, sb;
    bool sel = NotePadSelection(np, &sa, &sb);
    int x0 = r.x + kPad - ox - np->left;
    // One line more than a full page, so that a line only partly in view at the bottom is painted
    // too.
    int last = std::min(lineCount(np), np->top + pageLines(np) + 1);
    np->drawn_lines = 0;
    for (int line = np->top; line < last; line++) {
        int y = r.y + 2 + (line - np->top) * NOTEPAD_LINE_HEIGHT - oy;
        paintLine(np, &v, x0, y, line, sa, sb, sel, v.width);
        np->drawn_lines++;
    }
    // The caret shows only in a focused, enabled, editable pad, and only when its line is among
    // those just painted.
    if (np->focused && !np->read_only && !dis && np->caret.line >= np->top && np->caret.line < last) {
        const std::string &t = np->lines[static_cast<size_t>(np->caret.line)];
        int cx = x0 + NotePadColumnX(np, t.c_str(), np->caret.byte);
        int cy = r.y + 2 + (np->caret.line - np->top) * NOTEPAD_LINE_HEIGHT - oy;
        LookFill(&v, cx, cy, 2, NOTEPAD_LINE_HEIGHT, PalettePixel(PAL_RED));
    }
    LookFrame(ds, r.x, r.y, vw, vh, LOOK_SUNKEN);
    WidgetMarkDirty(&np->head);
    LookFill(ds, r.x + vw, r.y + vh, kBar, kBar, PalettePixel(PAL_GREY80));
    for (ScrollWidget *s : np->bar)
        if (s) innerScrollWidgetClass.ops->redraw(s);
}

// Scrolls by the least number of lines that brings the caret into view, then lets syncBars clamp
// the result. Callers paint afterwards.
void keepCaretVisible(NotePad *np)
{
    if (np->caret.line < np->top) np->top = np->caret.line;
    if (np->caret.line >= np->top + pageLines(np)) np->top = np->caret.line - pageLines(np) + 1;
    const std::string &t = np->lines[static_cast<size_t>(np->caret.line)];
    int x = NotePadColumnX(np, t.c_str(), np->caret.byte);
    int room = viewW(np) - 2 * kPad - 4;
    // Leaves some space past the caret instead of stopping right at it. With a view 200 wide, room
    // is 190: a caret at x = 300 with left = 0 moves left to 134, before syncBars limits it to the
    // widest line.
    if (x - np->left > room - 8) np->left = x - room + 24;
    if (x < np->left) np->left = std::max(0, x - 32);
    syncBars(np);
}

// The input method's composition follows the caret.
void placeIme(NotePad *np)
{
    WidgetManager *wm = np->head.manager;
    if (!wm || !wm->window || !wm->window->window) return;
    const ZorInput &in = wm->window->input;
    const std::string &t = np->lines[static_cast<size_t>(np->caret.line)];
    int x = static_cast<int>(np->head.x) + 2 + kPad + NotePadColumnX(np, t.c_str(), np->caret.byte) - np->left - in.origin_x;
    // The + 1 puts the position one line below the top of the caret's line. Subtracting the origin
    // takes out the scroll offset of the window's content.
    int y = static_cast<int>(np->head.y) + 2 + (np->caret.line - np->top + 1) * NOTEPAD_LINE_HEIGHT - in.origin_y;
    ZorSetImePosition(wm->window->window, x, y);
}

void notifyChanged(NotePad *np) { WidgetNotify(np, NOTEPAD_CHANGED); }

// widest only grows here; deleting text does not shrink it, and NotePadSetText is what starts it
// again from 0.
void noteWidth(NotePad *np, int line)
{
    np->widest = std::max(np->widest, lineWidth(np, np->lines[static_cast<size_t>(line)]));
}

// Removes the text from a up to, but not including, b; a must not come after b. With lines "abc",
// "def", "ghi", the range {0,1} to {2,2} leaves the single line "ai". The first line always
// survives, so lines never becomes empty.
void deleteRange(NotePad *np, NotePadPos a, NotePadPos b)
{
    std::string &first = np->lines[static_cast<size_t>(a.line)];
    // Copied before the erase, because a and b may lie on the same line and then share one string.
    std::string tail = np->lines[static_cast<size_t>(b.line)].substr(static_cast<size_t>(b.byte));
    first.erase(static_cast<size_t>(a.byte));
    first += tail;
    if (b.line > a.line) np->lines.erase(np->lines.begin() + a.line + 1, np->lines.begin() + b.line + 1);
    np->caret = a;
    np->anchor.line = -1;
}

// Returns false and changes nothing when there is no selection, which lets Backspace and Delete
// fall back to a single character.
bool deleteSelection(NotePad *np)
{
    NotePadPos a, b;
    if (!NotePadSelection(np, &a, &b)) return false;
    deleteRange(np, a, b);
    return true;
}

// Inserts text (line breaks allowed) at the caret; a two-byte character cut
// at the end of the text is dropped rather than split.
void insertText(NotePad *np, const char *s, size_t n)
{
    std::string add(s, n);
    // Lines are stored without carriage returns, so "\r\n" in pasted text becomes a plain line
    // break.
    add.erase(std::remove(add.begin(), add.end(), '\r'), add.end());
    if (!add.empty()) {
        int p = 0, size = static_cast<int>(add.size());
        while (p < size) {
            int len = charLen(add, p);
            auto b = static_cast<unsigned char>(add[static_cast<size_t>(p)]);
            if (len == 1 && b >= 0x8E && b != 0x8F && b != 0xA0) {
                add.erase(static_cast<size_t>(p));
                break;
            }
            p += len;
        }
    }
    // The line is cut at the caret and its tail put back after the last piece. Inserting "X\nY"
    // into "ab|cd" gives "abX" and "Ycd", with the caret after Y.
    std::string &cur = np->lines[static_cast<size_t>(np->caret.line)];
    std::string tail = cur.substr(static_cast<size_t>(np->caret.byte));
    cur.erase(static_cast<size_t>(np->caret.byte));
    size_t from = 0;
    int line = np->caret.line;
    for (;;) {
        size_t nl = add.find('\n', from);
        std::string piece = add.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        // Indexed afresh each time: inserting into lines can move the strings, after which cur no
        // longer refers to a valid line.
        np->lines[static_cast<size_t>(line)] += piece;
        if (nl == std::string::npos) break;
        np->lines.insert(np->lines.begin() + line + 1, std::string());
        noteWidth(np, line);
        line++;
        from = nl + 1;
    }
    np->caret.line = line;
    // Taken before the tail is appended, so the caret ends up right after the inserted text.
    np->caret.byte = static_cast<int>(np->lines[static_cast<size_t>(line)].size());
    np->lines[static_cast<size_t>(line)] += tail;
    noteWidth(np, line);
}

// The byte of a line nearest to pixel column x.
int byteAtX(const NotePad *np, int line, int x)
{
    const std::string &t = np->lines[static_cast<size_t>(line)];
    int p = 0, px = 0, n = static_cast<int>(t.size());
    while (p < n) {
        int len = charLen(t, p);
        int w = t[static_cast<size_t>(p)] == '\t' ? tabPixels(np) - px % tabPixels(np) : charWidth(t, p, len);
        // The middle of a character decides the side: for one 16 pixels wide at px = 0, x = 7
        // gives the position before it and x = 8 the one after. An x past the end gives the line's
        // length.
        if (x < px + w / 2) break;
        px += w;
        p += len;
    }
    return p;
}

NotePadPos hitTest(const NotePad *np, int x, int y)
{
    int line = np->top + (y - static_cast<int>(np->head.y) - 2) / NOTEPAD_LINE_HEIGHT;
    // Division rounds towards zero, so a point just above the text would otherwise hit the top
    // line. Giving the line before it lets a drag above the pad scroll up through
    // keepCaretVisible.
    if (y < np->head.y + 2) line = np->top - 1;
    line = std::clamp(line, 0, lineCount(np) - 1);
    return {line, byteAtX(np, line, x - static_cast<int>(np->head.x) - 2 - kPad + np->left)};
}

// Handles one round of input in order of priority: scroll bars, left press, drag, wheel, then
// keys. Setting *index to 0 marks pointer input as taken by this widget.
void npHandle(InterFaceManager *ifm, WidgetManager *wm, void *w, int *index)
{
    auto *np = static_cast<NotePad *>(w);
    const ZorInput &in = InputOf(wm);
    for (ScrollWidget *s : np->bar) {
        // The old position is kept so that the pad repaints only when the bar really moved it.
        int top = np->top, left = np->left;
        if (!OwnedBarHandle(ifm, wm, np, s, 0)) continue;
        if (s == np->bar[0]) np->top = s->pos;
        else np->left = s->pos;
        if (top != np->top || left != np->left) {
            syncBars(np);
            paint(np);
        }
        *index = 0;
        return;
    }
    bool inside = PointerIn(wm, &np->head);
    if (in.pressed[ZOR_BUTTON_LEFT] > 0) {
        // A press elsewhere, or on a spot where the pointer is not free for this pad, takes the
        // focus away.
        if (!inside || !WidgetPointerFree(wm, np)) {
            if (np->focused) {
                np->focused = 0;
                paint(np);
            }
            return;
        }
        *index = 0;
        np->focused = 1;
        KeyFocusTake(wm, np);
        NotePadPos at = hitTest(np, in.content_x, in.content_y);
        bool shift = in.modifiers & ZOR_MOD_SHIFT;
        if (shift) {
            // With Shift the old caret becomes the fixed end, unless a selection already has one;
            // the click then moves only the other end.
            if (np->anchor.line < 0) np->anchor = np->caret;
        } else {
            np->anchor = at;
        }
        np->caret = at;
        if (in.button[ZOR_BUTTON_LEFT].click_state == ZOR_CLICK_DOUBLE) {
            np->anchor = {at.line, 0}; // a double click selects the line
            np->caret = {at.line, static_cast<int>(np->lines[static_cast<size_t>(at.line)].size())};
        }
        // An empty selection is stored as "no anchor". This covers a plain click and a double
        // click on an empty line. A later drag sets the anchor again from the caret, which is
        // still at the press point.
        if (np->anchor.line == np->caret.line && np->anchor.byte == np->caret.byte) np->anchor.line = -1;
        np->want_x = -1;
        np->dragging = 1;
        // With the grab the pad goes on following the pointer when a drag leaves its area.
        WidgetTakeGrab(wm, np);
        keepCaretVisible(np);
        placeIme(np);
        paint(np);
        return;
    }
    if (np->dragging) {
        *index = 0;
        if (!LeftHeld(wm) || in.released[ZOR_BUTTON_LEFT] > 0) {
            np->dragging = 0;
            // grab holds an entry index plus one. It is cleared only if the entry is this pad, so
            // that another widget's grab survives.
            if (wm->grab > 0 && wm->grab <= wm->count && wm->entries[wm->grab - 1].object == np) wm->grab = 0;
        } else {
            NotePadPos at = hitTest(np, in.content_x, in.content_y);
            // Without movement nothing is repainted while the button is merely held.
            if (at.line != np->caret.line || at.byte != np->caret.byte) {
                if (np->anchor.line < 0) np->anchor = np->caret;
                np->caret = at;
                if (np->anchor.line == at.line && np->anchor.byte == at.byte) np->anchor.line = -1;
                keepCaretVisible(np);
                paint(np);
            }
        }
    }
    if (inside && (in.pressed[ZOR_BUTTON_WHEEL_UP] > 0 || in.pressed[ZOR_BUTTON_WHEEL_DOWN] > 0)) {
        // Three lines per wheel click; syncBars stops it at both ends of the text. The caret stays
        // where it is, even out of view.
        np->top += 3 * (in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP]);
        syncBars(np);
        paint(np);
        *index = 0;
        return;
    }
    if (np->focused && !KeyFocusHas(wm, np)) {
        np->focused = 0; // a press on a widget above took the keyboard
        paint(np);
    }
    const ZorKeyEvent &ev = wm->window->key_event;
    // Keys count only with the focus, with an event present, and while no grab stands in the way.
    if (!np->focused || ev.kind == 0 || !KeyFocusGrabFree(wm, np)) return;
    uint32_t code = WidgetEditCode(&ev);
    if (code == 0) return;
    NotePadKey(np, code, static_cast<int>(ev.kind), in.modifiers);
}

void npDraw(void *w)
{
    auto *np = static_cast<NotePad *>(w);
    for (ScrollWidget *s : np->bar)
        if (s) s->part = 0;
    paint(np);
}
void npRedraw(void *w) { paint(static_cast<NotePad *>(w)); }
// Serves as both the enable and the disable operation. The owned bars get the same state, as they
// are separate widgets with their own head.
template <int State> void npState(void *w)
{
    auto *np = static_cast<NotePad *>(w);
    np->head.enable = State;
    for (ScrollWidget *s : np->bar)
        if (s) s->head.enable = State;
    paint(np);
}

void *npCreate(WidgetManager *wm, const void *params)
{
    auto *p = static_cast<const NotePadParams *>(params);
    auto *np = NewWidget<NotePad>(p);
    np->head.manager = wm;
    np->read_only = p->read_only;
    np->tab = std::max(1, p->tab);
    // Both bars stop kBar short of the bottom right corner, leaving a square that paint() fills.
    ScrollParams vp{p->x + p->w - kBar, p->y, kBar, p->h - kBar, SCROLL_VERTICAL, 0, 1, 0};
    ScrollParams hp{p->x, p->y + p->h - kBar, p->w - kBar, kBar, SCROLL_HORIZONTAL, 0, 1, 0, SCROLL_TEXT_COLUMN};
    np->bar[0] = CreateOwnedBar(wm, np, &vp);
    np->bar[1] = CreateOwnedBar(wm, np, &hp);
    // Comes after the bars are made, so that syncBars can give them their first totals. It also
    // adds the first line, which the caret code relies on.
    NotePadSetText(np, p->text);
    return np;
}

void npFree(void *w)
{
    auto *np = static_cast<NotePad *>(w);
    // Done before the delete, so the keyboard focus records do not keep a pointer to a freed pad.
    KeyFocusForget(np);
    for (ScrollWidget *s : np->bar) FreeOwnedBar(s);
    delete np;
}

} // namespace

const WidgetOps notePadOps = {npDraw, npState<WIDGET_ENABLED>, npState<WIDGET_DISABLED>, npRedraw, WidgetStoreCallback, npHandle};
// extern is needed because a const object at namespace scope is otherwise visible only in its own
// source file.
extern const WidgetClass notePadClass = {&notePadOps, npCreate, npFree, nullptr, nullptr};

void RegisterNotePad() { RegisterWidgetClass(WIDGET_NOTEPAD, &notePadClass); }

namespace {
// Its initialiser runs the registration during static initialisation; the value itself is not
// used.
[[maybe_unused]] const int g_registered = (RegisterNotePad(), 1);
}

// Pixel column of a byte position, before scrolling. The line must hold at least that many bytes,
// and the position should be a character boundary. With tab = 4, "ab\tc" at byte 4 gives 40: 16,
// on to the stop at 32, then 8 more.
int NotePadColumnX(const NotePad *np, const char *line, int byte)
{
    std::string t(line, static_cast<size_t>(std::max(0, byte)));
    int x = 0, p = 0, n = static_cast<int>(t.size());
    while (p < n) {
        int len = charLen(t, p);
        x += t[static_cast<size_t>(p)] == '\t' ? tabPixels(np) - x % tabPixels(np) : charWidth(t, p, len);
        p += len;
    }
    return x;
}

// Replaces everything and resets caret, selection and scroll. Null counts as empty text. There is
// always at least one line, and text ending in a line break gets an empty last one.
// NOTEPAD_CHANGED is not sent.
void NotePadSetText(NotePad *np, const char *text)
{
    np->lines.clear();
    np->widest = 0;
    const char *s = text ? text : "";
    for (;;) {
        const char *nl = std::strchr(s, '\n');
        size_t n = nl ? static_cast<size_t>(nl - s) : std::strlen(s);
        if (n > 0 && s[n - 1] == '\r') n--;
        np->lines.emplace_back(s, n);
        np->widest = std::max(np->widest, lineWidth(np, np->lines.back()));
        if (!nl) break;
        s = nl + 1;
    }
    np->caret = {};
    np->anchor.line = -1;
    np->top = np->left = 0;
    np->want_x = -1;
    syncBars(np);
    paint(np);
}

// Joins the lines with "\n" and adds none at the end, so text set with "\r\n" comes back without
// the "\r". The result is a separate copy, which the caller owns.
char *NotePadGetText(const NotePad *np)
{
    std::string all;
    for (size_t i = 0; i < np->lines.size(); i++) {
        if (i) all += '\n';
        all += np->lines[i];
    }
    return ZorStrDup(all.c_str());
}

int NotePadLineCount(const NotePad *np) { return lineCount(np); }

// A line out of range gives "". Otherwise the pointer goes straight into the pad's own string, so
// use it before the text changes.
const char *NotePadLine(const NotePad *np, int line)
{
    return line >= 0 && line < lineCount(np) ? np->lines[static_cast<size_t>(line)].c_str() : "";
}

void NotePadTakeKeys(NotePad *np)
{
    np->focused = 1;
    if (np->head.manager) KeyFocusTake(np->head.manager, np);
    paint(np);
}

// Blocks editing by keys only: NotePadSetText still replaces the text, and moving, selecting and
// copying still work.
void NotePadSetReadOnly(NotePad *np, int read_only)
{
    np->read_only = read_only ? 1 : 0;
    paint(np);
}

// Puts the line at the top, as far as the end of the text allows. The caret does not move, so the
// next key handled scrolls back to it.
void NotePadScrollToLine(NotePad *np, int line)
{
    np->top = line;
    syncBars(np);
    paint(np);
}

void NotePadSetCaret(NotePad *np, int line, int byte)
{
    np->caret.line = std::clamp(line, 0, lineCount(np) - 1);
    const std::string &t = np->lines[static_cast<size_t>(np->caret.line)];
    // Snapping keeps the caret from landing inside a two-byte character, which a later edit would
    // split.
    np->caret.byte = snapBoundary(t, std::clamp(byte, 0, static_cast<int>(t.size())));
    np->anchor.line = -1;
    np->want_x = -1;
    keepCaretVisible(np);
    paint(np);
}

// Gives the selection in text order, whichever way it was made, with to exclusive. When it returns
// 0, from and to are left untouched.
int NotePadSelection(const NotePad *np, NotePadPos *from, NotePadPos *to)
{
    if (np->anchor.line < 0 || (np->anchor.line == np->caret.line && np->anchor.byte == np->caret.byte)) return 0;
    bool ab = before(np->anchor, np->caret);
    *from = ab ? np->anchor : np->caret;
    *to = ab ? np->caret : np->anchor;
    return 1;
}

// Carries out one key code. Whatever the code, the caret is then brought into view, the input
// method placed and the pad repainted.
void NotePadKey(NotePad *np, uint32_t code, int kind, int modifiers)
{
    bool shift = modifiers & ZOR_MOD_SHIFT;
    bool changed = false;
    // Valid only until the text changes, so the cases below use it for moves or before their first
    // edit.
    const std::string *cur = &np->lines[static_cast<size_t>(np->caret.line)];
    // With Shift the anchor stays, or starts at the old caret; without it the selection is
    // dropped. Coming back to the anchor also ends the selection.
    auto move = [&](NotePadPos to, bool vertical) {
        if (!vertical) np->want_x = -1;
        if (shift) {
            if (np->anchor.line < 0) np->anchor = np->caret;
        } else {
            np->anchor.line = -1;
        }
        np->caret = to;
        if (np->anchor.line == to.line && np->anchor.byte == to.byte) np->anchor.line = -1;
    };
    auto vertical = [&](int dl) {
        // The wanted column is fixed at the first vertical move and kept for the next ones, so
        // passing a short line does not lose it. Sideways moves and edits reset it to -1.
        if (np->want_x < 0) np->want_x = NotePadColumnX(np, cur->c_str(), np->caret.byte);
        int line = std::clamp(np->caret.line + dl, 0, lineCount(np) - 1);
        // Going down from the last line jumps to its end. A page down is as long as the page, so
        // it does not take this branch and keeps its column.
        if (dl > 0 && np->caret.line + dl >= lineCount(np) && dl < pageLines(np)) {
            move({line, static_cast<int>(np->lines[static_cast<size_t>(line)].size())}, true);
            return;
        }
        move({line, byteAtX(np, line, np->want_x)}, true);
    };
    bool editable = !np->read_only;
    switch (code) {
    case EDIT_LEFT:
        if (np->caret.byte > 0) move({np->caret.line, prevBoundary(*cur, np->caret.byte)}, false);
        else if (np->caret.line > 0)
            move({np->caret.line - 1, static_cast<int>(np->lines[static_cast<size_t>(np->caret.line - 1)].size())}, false);
        break;
    case EDIT_RIGHT:
        if (np->caret.byte < static_cast<int>(cur->size())) move({np->caret.line, np->caret.byte + charLen(*cur, np->caret.byte)}, false);
        else if (np->caret.line + 1 < lineCount(np)) move({np->caret.line + 1, 0}, false);
        break;
    case EDIT_UP: vertical(-1); break;
    case EDIT_DOWN: vertical(1); break;
    case EDIT_PAGE_UP:
        // The view moves along with the caret, which thus keeps its row on screen where the text
        // allows. keepCaretVisible later clamps top.
        np->top = std::max(0, np->top - pageLines(np));
        vertical(-pageLines(np));
        break;
    case EDIT_PAGE_DOWN:
        np->top += pageLines(np);
        vertical(pageLines(np));
        break;
    case EDIT_HOME:
        move((modifiers & ZOR_MOD_CTRL) ? NotePadPos{0, 0} : NotePadPos{np->caret.line, 0}, false);
        break;
    case EDIT_END:
        if (modifiers & ZOR_MOD_CTRL) move({lineCount(np) - 1, static_cast<int>(np->lines.back().size())}, false);
        else move({np->caret.line, static_cast<int>(cur->size())}, false);
        break;
    case 1: // Ctrl+A
        np->anchor = {0, 0};
        np->caret = {lineCount(np) - 1, static_cast<int>(np->lines.back().size())};
        break;
    case 3: // Ctrl+C
    case 24: { // Ctrl+X
        NotePadPos a, b;
        if (!NotePadSelection(np, &a, &b)) break;
        std::string s;
        for (int l = a.line; l <= b.line; l++) {
            const std::string &t = np->lines[static_cast<size_t>(l)];
            int from = l == a.line ? a.byte : 0, to = l == b.line ? b.byte : static_cast<int>(t.size());
            s.append(t, static_cast<size_t>(from), static_cast<size_t>(to - from));
            if (l < b.line) s += '\n';
        }
        ClipboardSetText(s.c_str());
        // On a read-only pad Ctrl+X has already copied the text and simply does not delete it.
        if (code == 24 && editable) changed = deleteSelection(np);
        break;
    }
    case 22: // Ctrl+V
        if (editable) {
            if (char *clip = ClipboardGetText()) {
                // The selection is removed only once the clipboard has given text, so a failed
                // paste leaves it alone.
                deleteSelection(np);
                insertText(np, clip, std::strlen(clip));
                std::free(clip);
                changed = true;
            }
        }
        break;
    case EDIT_BACKSPACE:
        if (!editable) break;
        if (deleteSelection(np)) changed = true;
        else if (np->caret.byte > 0) {
            deleteRange(np, {np->caret.line, prevBoundary(*cur, np->caret.byte)}, np->caret);
            changed = true;
        } else if (np->caret.line > 0) {
            int l = np->caret.line - 1;
            // At the start of a line the range runs from the end of the line above to the caret.
            // It holds only the line break, so the two lines join.
            deleteRange(np, {l, static_cast<int>(np->lines[static_cast<size_t>(l)].size())}, np->caret);
            changed = true;
        }
        break;
    case EDIT_DELETE:
        if (!editable) break;
        if (deleteSelection(np)) changed = true;
        else if (np->caret.byte < static_cast<int>(cur->size())) {
            deleteRange(np, np->caret, {np->caret.line, np->caret.byte + charLen(*cur, np->caret.byte)});
            changed = true;
        } else if (np->caret.line + 1 < lineCount(np)) {
            deleteRange(np, np->caret, {np->caret.line + 1, 0});
            changed = true;
        }
        break;
    case EDIT_ENTER:
        if (!editable) break;
        deleteSelection(np);
        insertText(np, "\n", 1);
        changed = true;
        break;
    default:
        // Ctrl combinations without a case of their own must not insert characters.
        if (!editable || (modifiers & ZOR_MOD_CTRL)) break;
        if (code == '\t' || (code >= 0x20 && code < 0x7F)) {
            char c = static_cast<char>(code);
            deleteSelection(np);
            insertText(np, &c, 1);
            changed = true;
        } else if (kind == ZOR_KEY_IME && code >= 0x8E00 && code <= 0xFEFE) {
            // The code carries both bytes, lead byte high: 0xA4A2 becomes A4 then A2. They go in
            // together, as insertText drops a lone lead byte.
            char two[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            deleteSelection(np);
            insertText(np, two, 2);
            changed = true;
        }
        break;
    }
    if (changed) np->want_x = -1;
    keepCaretVisible(np);
    placeIme(np);
    paint(np);
    // Sent last, so the callback sees text, caret and scroll position already settled.
    if (changed) notifyChanged(np);
}

// The console window and the text model behind it.
#include "editor/dialogs/console.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>

#include "app/appstate.h"
#include "editor/dialogs/buttonflag.h"
#include "flow/draw/flowdraw.h"
#include "platform/ptyprocess.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "widgets/look.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

// ------------------------------------------------------------------ text

namespace {

// Runs a program in a pseudo-terminal and shows what it writes in a window, with typed keys sent
// back. consoleAfterPoll drives every console: stepProcess reads output, feeds it to the text
// model and watches for the end, then stepWindow handles buttons, keys, size and painting. The
// model keeps lines in EUC; process interprets control bytes and escape sequences, and its state
// survives between reads. The window and the program may end in either order: a ConsoleWindow
// stays in app->consoles until its window is closed and its program has ended.
enum { kNormal, kEscape, kCsi, kString, kStringEscape, kIntermediate };

size_t eucLen(const std::string &s, size_t at)
{
    // Lead byte 0x8F starts three bytes, other leads two. The length is clipped to what is left,
    // so a character cut off at the end cannot lead past the string.
    auto b = static_cast<unsigned char>(s[at]);
    size_t n = b == 0x8F ? 3 : b >= 0x8E && b != 0xA0 ? 2 : 1;
    return std::min(n, s.size() - at);
}

int cellsOf(const std::string &s, size_t at, size_t len)
{
    // Half-width kana take two bytes (0x8E and one more) but a single cell, so bytes and cells
    // must be counted apart.
    return len == 2 && static_cast<unsigned char>(s[at]) != 0x8E ? 2 : 1;
}

int cellsBefore(const std::string &line, size_t byte)
{
    int cells = 0;
    for (size_t p = 0; p < byte && p < line.size();) {
        size_t n = eucLen(line, p);
        cells += cellsOf(line, p, n);
        p += n;
    }
    return cells;
}

// The byte where cell column col starts (the end when the line is shorter).
size_t byteAtCell(const std::string &line, int col, int *reached)
{
    int cells = 0;
    size_t p = 0;
    // Stops at the first character boundary at or after col. With a wide character in cells 4 and
    // 5, asking for column 5 gives the byte behind it and reached 6.
    while (p < line.size() && cells < col) {
        size_t n = eucLen(line, p);
        cells += cellsOf(line, p, n);
        p += n;
    }
    *reached = cells;
    return p;
}

// Length of the part of s that ends on a whole UTF-8 character.
size_t completeUtf8(const std::string &s)
{
    size_t n = s.size();
    for (size_t back = 1; back <= 4 && back <= n; back++) {
        auto b = static_cast<unsigned char>(s[n - back]);
        if ((b & 0xC0) == 0x80) continue; // continuation byte: look further back
        size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // A read that ends in E3 81 finds the lead byte at back 2 while it needs 3 bytes, so those
        // two are held over. With the third byte present, or after plain ASCII, the whole string
        // counts.
        return need > back ? n - back : n;
    }
    return n;
}

void newLine(ConsoleText *t)
{
    t->lines.emplace_back();
    t->cursor = 0;
    t->col = 0;
    // At least one line always remains, as the rest of the model uses lines.back() unchecked.
    // dropped counts the lines lost at the top so that a scrolled view can move along with its
    // text.
    while (t->lines.size() > std::max<size_t>(1, t->maxLines)) {
        t->lines.pop_front();
        t->dropped++;
    }
}

// One character of width cells at the cursor, over what stands there.
void put(ConsoleText *t, const char *ch, size_t len, int width)
{
    // The wrap waits for the next character: with 80 columns, a full line stays current at col 80.
    // A wide character at col 79 would need cell 81 and goes to the new line whole.
    if (t->col + width > t->columns) newLine(t); // the terminal's right margin
    // Taken after the possible newLine, which changes which line is the last.
    std::string &line = t->lines.back();
    t->col += width;
    if (t->cursor >= line.size()) {
        line.append(ch, len);
        t->cursor = line.size();
        return;
    }
    int removed = 0;
    size_t end = t->cursor;
    // Removes as many whole characters as the new one covers. A narrow character over a wide one
    // removes 2 cells for 1, and the blank added below keeps the rest of the line in its columns.
    while (removed < width && end < line.size()) {
        size_t n = eucLen(line, end);
        removed += cellsOf(line, end, n);
        end += n;
    }
    // Half of a wide character overwritten: the other half becomes a blank.
    std::string with(ch, len);
    with.append(static_cast<size_t>(std::max(0, removed - width)), ' ');
    line.replace(t->cursor, end - t->cursor, with);
    t->cursor += len;
}

void moveToCell(ConsoleText *t, int col)
{
    std::string &line = t->lines.back();
    int reached = 0;
    size_t at = byteAtCell(line, std::clamp(col, 0, t->columns - 1), &reached);
    if (reached < col && at == line.size()) {
        line.append(static_cast<size_t>(std::min(col, t->columns - 1) - reached), ' ');
        at = line.size();
        reached = std::min(col, t->columns - 1);
    }
    t->cursor = at;
    t->col = reached;
}

void backspace(ConsoleText *t)
{
    const std::string &line = t->lines.back();
    size_t p = 0, last = 0;
    // EUC cannot be read backwards reliably, so the line is walked from its start; last ends as
    // the start of the character before the cursor. At the start of a line nothing moves.
    while (p < t->cursor && p < line.size()) {
        last = p;
        p += eucLen(line, p);
    }
    t->cursor = last;
    t->col = cellsBefore(line, last);
}

int csiNumber(const std::string &params, int fallback)
{
    // Private parameters such as "?25" give the fallback, and of "5;3" only the 5 is read.
    if (params.empty() || params[0] < '0' || params[0] > '9') return fallback;
    return std::atoi(params.c_str());
}

void runCsi(ConsoleText *t, char final)
{
    int col = t->col;
    std::string &line = t->lines.back();
    switch (final) {
    case 'K': { // erase in line
        int mode = csiNumber(t->params, 0);
        if (mode == 0) {
            line.erase(t->cursor);
        } else {
            if (mode == 2) line.erase(t->cursor);
            // The part before the cursor becomes blanks, one for each cell. A half-width kana
            // there shrinks from two bytes to one, so the cursor's byte position is set to the
            // column again.
            line.replace(0, t->cursor, static_cast<size_t>(col), ' ');
            t->cursor = static_cast<size_t>(col);
        }
        break;
    }
    case 'C': moveToCell(t, col + std::max(1, csiNumber(t->params, 1))); break;
    case 'D': moveToCell(t, col - std::max(1, csiNumber(t->params, 1))); break;
    case 'G': moveToCell(t, std::max(1, csiNumber(t->params, 1)) - 1); break;
    default: break; // colours, screen and cursor moves off the line: dropped
    }
}

// Internal text, escape sequences included.
void process(ConsoleText *t, const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        switch (t->escape) {
        case kEscape:
            i++;
            if (b == '[') {
                t->escape = kCsi;
                t->params.clear();
            } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                t->escape = kString;
            } else if (b >= 0x20 && b <= 0x2F) {
                t->escape = kIntermediate;
            } else {
                t->escape = kNormal;
            }
            continue;
        case kIntermediate:
            i++;
            if (b < 0x20 || b > 0x2F) t->escape = kNormal;
            continue;
        case kCsi:
            if (b >= 0x20 && b <= 0x3F) {
                // The stored parameters are capped, so a sequence that never ends cannot grow
                // them; further bytes are still consumed.
                if (t->params.size() < 32) t->params += static_cast<char>(b);
                i++;
                continue;
            }
            t->escape = kNormal;
            if (b >= 0x40 && b <= 0x7E) {
                runCsi(t, static_cast<char>(b));
                i++;
                continue;
            }
            break; // not a sequence after all: the byte counts as it is
        case kString:
            // A string such as a window title is swallowed up to BEL or ESC with a backslash. The
            // state outlives this call, so the string may be spread over several reads.
            if (b == 7) t->escape = kNormal;
            else if (b == 0x1B) t->escape = kStringEscape;
            i += b >= 0x80 ? eucLen(s, i) : 1;
            continue;
        case kStringEscape:
            t->escape = b == '\\' ? kNormal : kString;
            i++;
            continue;
        default: break;
        }
        // col < columns also protects the subtraction below: after the window is narrowed the
        // cursor can stand beyond the new margin, and room would wrap to a huge number. Such text
        // goes through put, which starts a new line.
        if (b >= 0x20 && b < 0x7F && t->cursor == t->lines.back().size() && t->col < t->columns) {
            // Plain text at the end of the line, the bulk of any output.
            size_t run = 1, room = static_cast<size_t>(t->columns - t->col);
            while (run < room && i + run < s.size() && s[i + run] >= 0x20 && s[i + run] < 0x7F) run++;
            // The run stops at the margin: at col 78 of 80 two characters are appended here, and
            // the next one reaches put and wraps.
            t->lines.back().append(s, i, run);
            t->cursor += run;
            t->col += static_cast<int>(run);
            i += run;
            continue;
        }
        if (b >= 0x80) {
            size_t n = eucLen(s, i);
            if (b == 0x8F || n < 2) put(t, "?", 1, 1); // no glyphs beyond JIS X 0208
            else put(t, s.data() + i, n, cellsOf(s, i, n));
            i += n;
            continue;
        }
        i++;
        switch (b) {
        // A line feed also returns to column 0, and the cursor is always on the last line, so
        // earlier lines never change again.
        case '\n': newLine(t); break;
        case '\r':
            t->cursor = 0;
            t->col = 0;
            break;
        case '\b': backspace(t); break;
        case '\t': {
            int col = t->col;
            // From col 5 the tab writes three blanks up to col 8; from col 78 of 80 it stops at
            // 79, and at 79 it does nothing. A tab therefore never wraps.
            int to = std::min(t->columns - 1, (col / 8 + 1) * 8);
            if (to <= col) break;
            for (int c = col; c < to; c++) put(t, " ", 1, 1);
            break;
        }
        case 0x1B: t->escape = kEscape; break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                char c = static_cast<char>(b);
                put(t, &c, 1, 1);
            }
            break; // other controls show nothing
        }
    }
}

} // namespace

void consoleTextFeed(ConsoleText *t, const char *utf8, size_t n)
{
    std::string in = std::move(t->pending);
    t->pending.clear();
    in.append(utf8, n);
    size_t whole = completeUtf8(in);
    // The start of a character split between two reads waits here for the next call; converted on
    // its own it would be damaged.
    t->pending = in.substr(whole);
    in.resize(whole);
    // The conversion below takes a C string and would drop everything after a zero byte.
    in.erase(std::remove(in.begin(), in.end(), '\0'), in.end());
    bool ascii = std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    process(t, ascii ? in : ZorUtf8ToEucString(in.c_str()));
}

void consoleTextNote(ConsoleText *t, const char *euc)
{
    // The note gets a line of its own: an unfinished line of output is ended first, and an empty
    // one is used as it is.
    if (!t->lines.back().empty()) newLine(t);
    // A program that died in the middle of an escape sequence would otherwise swallow the note.
    t->escape = kNormal;
    process(t, euc);
    newLine(t);
}

std::string consoleTextAll(const ConsoleText &t)
{
    std::string all;
    for (size_t i = 0; i < t.lines.size(); i++) {
        if (i) all += '\n';
        all += t.lines[i];
    }
    return all;
}

// ---------------------------------------------------------------- window

namespace {

constexpr int kCols = 80, kRows = 24;       // at the start
constexpr int kMaxCols = 132, kMaxRows = 48; // the largest the window grows to
constexpr int kMinCols = 32, kMinRows = 4; // the status beside the buttons whole
constexpr int kMargin = 4, kBar = 16, kRowH = 16, kButtonH = 22;
// The view plus frame, scroll bar and margins: 80 columns give 4 + 640 + 6 + 16 + 4 = 670. winW(0)
// is the fixed part, which followSize subtracts to get back to columns.
constexpr int winW(int cols) { return kMargin + cols * 8 + 6 + kBar + kMargin; }
constexpr int winH(int rows) { return kMargin + rows * kRowH + 4 + kMargin + kButtonH + kMargin; }
// Output read in one pass: a program that prints without end costs each
// pass this much at most, and the rest waits in the terminal.
constexpr size_t kReadPerPass = 64 * 1024;
// At most one painting in 20 ms, however many passes bring output.
constexpr uint64_t kPaintEveryMs = 20;
constexpr uint64_t kKillAfterMs = 2000;
// A program that ended while something it started still holds the
// terminal: what that writes is shown this long, then the terminal goes.
constexpr uint64_t kDrainAfterEndMs = 300;
// Bound on typed or pasted bytes waiting for a program that does not read.
constexpr size_t kMaxUnsent = 64 * 1024;

} // namespace

// One program with its terminal, text and window. A null wm means that the window is closed while
// the program may still run. The button callbacks point at stopPressed and copyPressed, so the
// object must not move in memory.
struct ConsoleWindow {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    DrawWidget *area = nullptr;
    ScrollWidget *bar = nullptr;
    ButtonWidget *stop = nullptr;
    LabelWidget *status = nullptr;
    ButtonWidget *copy = nullptr;
    intptr_t stopPressed = 0, copyPressed = 0;

    ConsoleText text;
    int cols = kCols, rows = kRows; // of the terminal and the view
    int top = 0;        // first line shown
    bool follow = true; // the view stays on the last line
    uint64_t droppedSeen = 0;
    bool dirty = true;
    uint64_t lastPaint = 0;

    PtyProcess proc;
    int watched = -1;     // the terminal, while it wakes the pump's idle wait
    int startError = 0;
    bool ended = false;   // reaped and its output shown
    bool eof = false;     // every holder closed the terminal
    uint64_t reapedAt = 0;
    uint64_t killAt = 0;  // SIGKILL due at this time (0: none)
    bool stopping = false;
    std::string unsent;   // typed bytes the terminal did not take yet
    std::string statusText;
    uint64_t bytesRead = 0;
    size_t mostInAPass = 0;
};

namespace {

void followSize(ConsoleWindow *c);

int maxTop(const ConsoleWindow *c)
{
    // With 100 lines and 24 rows the last useful top is 76; a text shorter than the view gives 0.
    return std::max(0, static_cast<int>(c->text.lines.size()) - c->rows);
}

void paintArea(DrawWidget *, ZorDrawset *ds, void *arg)
{
    auto *c = static_cast<ConsoleWindow *>(arg);
    LookFill(ds, 0, 0, ds->width, ds->height, PalettePixel(PAL_WHITE));
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    cell.fg = PalettePixel(PAL_BLACK);
    const auto &lines = c->text.lines;
    int last = std::min(static_cast<int>(lines.size()), c->top + c->rows);
    for (int l = c->top; l < last; l++)
        ZorDrawText(ds, 3, 2 + (l - c->top) * kRowH, lines[static_cast<size_t>(l)].c_str(), &cell);
    int cursorLine = static_cast<int>(lines.size()) - 1;
    if (!c->ended && cursorLine >= c->top && cursorLine < last) {
        int x = 3 + 8 * c->text.col;
        int y = 2 + (cursorLine - c->top) * kRowH;
        LookFill(ds, x, y + kRowH - 3, 8, 2, PalettePixel(PAL_BLACK));
        // The input method's composition opens where the program reads
        // (told again only when it moved: each time is a request to the server).
        ZorWindow *win = c->wm ? c->wm->window->window : nullptr;
        if (win && (win->ime_x != kMargin + x || win->ime_y != kMargin + y + kRowH))
            ZorSetImePosition(win, kMargin + x, kMargin + y + kRowH);
    }
    LookFrame(ds, 0, 0, ds->width, ds->height, LOOK_SUNKEN);
}

void paint(ConsoleWindow *c, uint64_t now)
{
    if (!c->wm) return;
    // top is settled only here, so new output needs no scrolling of its own: a following view goes
    // to the end, any other is just kept within the text.
    c->top = c->follow ? maxTop(c) : std::clamp(c->top, 0, maxTop(c));
    ScrollSetRange(c->bar, static_cast<int>(c->text.lines.size()), c->rows);
    ScrollSetPos(c->bar, c->top);
    drawWidgetOps.draw(c->area);
    c->dirty = false;
    c->lastPaint = now;
}

void scrollTo(ConsoleWindow *c, int top)
{
    c->top = std::clamp(top, 0, maxTop(c));
    // Reaching the end by any means turns following on again, and leaving it turns following off.
    c->follow = c->top >= maxTop(c);
    c->dirty = true;
}

void onScroll(void *, int reason, void *arg)
{
    auto *c = static_cast<ConsoleWindow *>(arg);
    if (reason == SCROLL_CHANGED) scrollTo(c, c->bar->pos);
}

int onAreaInput(DrawWidget *dw, WidgetWindow *ww, uint32_t, void *arg)
{
    auto *c = static_cast<ConsoleWindow *>(arg);
    const ZorInput &in = ww->input;
    int wheel = in.pressed[ZOR_BUTTON_WHEEL_DOWN] - in.pressed[ZOR_BUTTON_WHEEL_UP];
    if (wheel == 0 || !WidgetContains(&dw->head, in.content_x, in.content_y)) return 0;
    scrollTo(c, c->top + 3 * wheel);
    return 1;
}

std::string eucChar(uint32_t code)
{
    std::string s;
    // Two-byte characters arrive as one number with the lead byte high, so the high byte goes
    // first.
    if (code > 0xFF) s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

// What the key sends to the program, as a terminal sends it.
std::string keyBytes(const ZorKeyEvent &ev)
{
    if (ev.kind == ZOR_KEY_IME) return ZorEucToUtf8String(eucChar(ev.character).c_str());
    if (ev.kind == ZOR_KEY_CHAR) {
        // These come before the range below, which would turn 0xFF08 into byte 8 where the
        // terminal expects 0x7F.
        switch (ev.code) {
        case 0xFFFF: return "\x1b[3~";
        case 0xFF08: return "\x7f"; // the terminal's erase character
        case 0xFF0D: return "\r";   // the line discipline makes it a line feed
        default: break;
        }
        // The low byte is the control character itself: 0xFF09 sends a tab, 0xFF1B an escape and
        // 0xFF03 byte 3, normally the terminal's interrupt character.
        if (ev.code >= 0xFF00 && ev.code < 0xFF20) return std::string(1, static_cast<char>(ev.code - 0xFF00));
        if (ev.code < 0x80) return std::string(1, static_cast<char>(ev.code));
        return ZorEucToUtf8String(eucChar(ev.code).c_str());
    }
    if (ev.kind == ZOR_KEY_SPECIAL) {
        switch (ev.code) {
        case 0xFF52: return "\x1b[A";
        case 0xFF54: return "\x1b[B";
        case 0xFF53: return "\x1b[C";
        case 0xFF51: return "\x1b[D";
        case 0xFF50: return "\x1b[H";
        case 0xFF57: return "\x1b[F";
        case 0xFF55: return "\x1b[5~";
        case 0xFF56: return "\x1b[6~";
        case 0xFF63: return "\x1b[2~";
        default: break;
        }
    }
    return std::string();
}

// The clipboard as typed: line ends as Enter.
std::string pasteBytes()
{
    char *clip = ClipboardGetText();
    if (!clip) return std::string();
    std::string text = ZorEucToUtf8String(clip);
    std::free(clip);
    // Carriage returns go first, so that "a\r\nb" becomes one Enter between a and b and not two.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

void sendPending(ConsoleWindow *c)
{
    if (c->unsent.empty() || c->ended) return;
    // The terminal may take only part; the rest stays in order at the front, and stepProcess tries
    // again on each pass.
    size_t n = ptyWrite(&c->proc, c->unsent.data(), c->unsent.size());
    c->unsent.erase(0, n);
}

void takeKey(ConsoleWindow *c)
{
    const ZorKeyEvent &ev = c->wm->window->key_event;
    if (ev.kind == 0 || c->wm->inactive) return;
    int mods = c->wm->window->input.modifiers;
    // Shift with the page keys leafs through what was written.
    if (ev.kind == ZOR_KEY_SPECIAL && (mods & ZOR_MOD_SHIFT) && (ev.code == 0xFF55 || ev.code == 0xFF56)) {
        scrollTo(c, c->top + (ev.code == 0xFF55 ? -c->rows : c->rows));
        return;
    }
    if (c->ended) return;
    std::string bytes = keyBytes(ev);
    bool paste = (ev.kind == ZOR_KEY_SPECIAL && ev.code == 0xFF63 && (mods & ZOR_MOD_SHIFT)) ||
                 (ev.kind == ZOR_KEY_CHAR && ev.code == 0xFF16 && (mods & ZOR_MOD_SHIFT));
    // Replaces what the key itself would send, such as the Insert sequence.
    if (paste) bytes = pasteBytes();
    // Cuts to the room left: with 65000 bytes waiting, 536 of the 65536 remain, and the excess is
    // dropped.
    bytes.resize(std::min(bytes.size(), kMaxUnsent - std::min(kMaxUnsent, c->unsent.size())));
    if (bytes.empty()) return;
    c->unsent += bytes;
    sendPending(c);
}

// The pump stops waiting for X when the program writes.
void watchTerminal(ConsoleWindow *c)
{
    if (c->watched == c->proc.master) return;
    if (c->watched >= 0) ZorUnwatchFd(c->watched);
    c->watched = c->proc.master;
    if (c->watched >= 0) ZorWatchFd(c->watched);
}

void closeTerminal(ConsoleWindow *c, void (*close)(PtyProcess *))
{
    // Unwatched while the descriptor is still open; once closed, its number may be given to
    // another file, which the pump would then watch. The caller chooses how the terminal goes: its
    // master closed, all released, or the program killed first.
    if (c->watched >= 0) ZorUnwatchFd(c->watched);
    c->watched = -1;
    close(&c->proc);
}

std::string exitText(const ConsoleWindow *c)
{
    char buf[160];
    // A failed start is told before any exit status is looked at, since the program itself never
    // ran.
    if (c->startError) {
        std::string why = ZorUtf8ToEucString(std::strerror(c->startError));
        std::snprintf(buf, sizeof buf, "起動できません: %s", why.c_str());
    } else if (WIFEXITED(c->proc.status)) {
        std::snprintf(buf, sizeof buf, "終了しました (終了コード %d)", WEXITSTATUS(c->proc.status));
    } else if (WIFSIGNALED(c->proc.status)) {
        int sig = WTERMSIG(c->proc.status);
        // Gives the name without "SIG", as TERM for 15, and null for a number it does not know.
        const char *name = sigabbrev_np(sig);
        std::snprintf(buf, sizeof buf, "シグナル %d (SIG%s) で終了しました", sig, name ? name : "?");
    } else {
        std::snprintf(buf, sizeof buf, "終了しました");
    }
    return buf;
}

void setStatus(ConsoleWindow *c, const std::string &text)
{
    c->statusText = text;
    // A narrow window shows its head, marked as cut.
    if (c->status) LabelSetText(c->status, fitMarked(text, c->status->head.w).c_str());
}

void finish(ConsoleWindow *c)
{
    c->ended = true;
    c->killAt = 0;
    // Asked one last time before ptyRelease lets the process record go, so that a late start error
    // still replaces the plain exit text.
    if (!c->startError) c->startError = ptyPollStartError(&c->proc);
    closeTerminal(c, ptyRelease);
    // Nothing reads these bytes any more.
    c->unsent.clear();
    std::string text = exitText(c);
    consoleTextNote(&c->text, ("[" + text + "]").c_str());
    setStatus(c, text);
    // The button is null when the program ends after its window was closed.
    if (c->stop) SetWidgetEnable(c->stop, WIDGET_DISABLED);
    c->dirty = true;
}

// Output, the start report and the program's end; no window needed.
void stepProcess(ConsoleWindow *c, uint64_t now)
{
    if (c->ended) return;
    char buf[16384];
    size_t taken = 0;
    // Output is read before the end is looked for, so the last words of a program are shown ahead
    // of the closing note. A flood takes four full buffers of 16384 bytes, then the other consoles
    // and the windows get their turn.
    while (taken < kReadPerPass && c->proc.master >= 0) {
        long n = ptyRead(&c->proc, buf, std::min(sizeof buf, kReadPerPass - taken));
        if (n == 0) break;
        // Zero means nothing to read at present, a negative result that no more will come. Only
        // the terminal is closed here; the program is still waited for below.
        if (n < 0) {
            c->eof = true;
            closeTerminal(c, ptyCloseMaster);
            break;
        }
        taken += static_cast<size_t>(n);
        // A closed window only drains, so that the program is not held up.
        if (c->wm) consoleTextFeed(&c->text, buf, static_cast<size_t>(n));
    }
    c->bytesRead += taken;
    c->mostInAPass = std::max(c->mostInAPass, taken);
    if (taken) c->dirty = true;
    // A view up in the scroll-back stays on its text while old lines go.
    if (!c->follow && c->text.dropped != c->droppedSeen)
        c->top = std::max(0, c->top - static_cast<int>(c->text.dropped - c->droppedSeen));
    c->droppedSeen = c->text.dropped;
    if (!c->startError && ptyPollStartError(&c->proc)) c->startError = c->proc.startError;
    sendPending(c);
    // ptyReap answers true on later passes too, so the former state is needed to record the time
    // of the end just once.
    bool reapedBefore = c->proc.reaped;
    if (ptyReap(&c->proc)) {
        if (!reapedBefore) c->reapedAt = now;
        // Done when the terminal is at its end or no window is left to show more. Otherwise a
        // child left behind still holds the terminal, and it finishes in the first pass without
        // output at least 300 ms after the end.
        if (c->eof || !c->wm || (taken == 0 && now - c->reapedAt >= kDrainAfterEndMs)) finish(c);
        // Leaving here keeps a due SIGKILL from being sent to a process number that is already
        // reaped.
        return;
    }
    if (c->killAt && now >= c->killAt) {
        ptySignal(&c->proc, SIGKILL);
        c->killAt = 0;
    }
}

void stepWindow(AppState *app, ConsoleWindow *c, uint64_t now, bool waiting)
{
    if (!c->wm) return;
    // While a modal dialog waits, clicks, keys and size changes are left alone, but the output
    // goes on being painted.
    if (!waiting) {
        if (c->wm->close_requested) {
            c->wm->close_requested = 0;
            closeConsoleWindow(app, c);
            return;
        }
        if (c->stopPressed) {
            c->stopPressed = 0;
            stopConsoleProgram(c);
        }
        if (c->copyPressed) {
            c->copyPressed = 0;
            ClipboardSetText(consoleTextAll(c->text).c_str());
        }
        takeKey(c);
        followSize(c);
    }
    if (c->dirty && now - c->lastPaint >= kPaintEveryMs) paint(c, now);
}

void dropWindow(AppState *app, ConsoleWindow *c)
{
    if (!c->wm) return;
    CloseToolkitDialog(app->interfaceManager, &c->set, c->slot);
    // The widgets go with the dialog. Their pointers are cleared because the program may run on,
    // and finish and setStatus test them.
    c->wm = nullptr;
    c->area = nullptr;
    c->bar = nullptr;
    c->stop = nullptr;
    c->copy = nullptr;
    c->status = nullptr;
}

void forget(AppState *app, ConsoleWindow *c)
{
    auto &list = app->consoles;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    delete c;
}

void place(void *widget, double x, double y, double w, double h)
{
    auto *head = static_cast<WidgetHead *>(widget);
    head->x = x;
    head->y = y;
    head->w = w;
    head->h = h;
}

// Widgets placed for a terminal of cols x rows.
void layout(ConsoleWindow *c)
{
    int areaW = c->cols * 8 + 6, areaH = c->rows * kRowH + 4;
    int w = winW(c->cols);
    double rowY = kMargin + areaH + kMargin;
    place(c->area, kMargin, kMargin, areaW, areaH);
    place(c->bar, kMargin + areaW, kMargin, kBar, areaH);
    // At 80 columns the label is 670 - 8 - 152 = 510 wide and ends 4 pixels before the copy button
    // at 518.
    place(c->status, kMargin, rowY + 3, std::max(8, w - 2 * kMargin - 2 * 76), 16);
    place(c->stop, w - kMargin - 72, rowY, 72, kButtonH);
    place(c->copy, w - kMargin - 76 - 72, rowY, 72, kButtonH);
}

// The user made the window larger or smaller: so is the terminal.
void followSize(ConsoleWindow *c)
{
    int32_t info[11] = {};
    ZorGetWindowInfo(c->wm->window->window, info);
    // A width of 670 gives (670 - 30) / 8 = 80 columns; a rest smaller than a cell is ignored. The
    // clamp keeps the view within the framebuffer made for the largest size.
    int cols = std::clamp((info[2] - winW(0)) / 8, kMinCols, kMaxCols);
    int rows = std::clamp((info[3] - winH(0)) / kRowH, kMinRows, kMaxRows);
    if (cols == c->cols && rows == c->rows) return;
    c->cols = cols;
    c->rows = rows;
    // Applies to text written from now on; lines already there are not wrapped anew.
    c->text.columns = cols;
    ptyResize(&c->proc, cols, rows);
    layout(c);
    // After layout, because the text is cut to the label's new width; statusText holds it uncut,
    // so a wider window shows more again.
    setStatus(c, c->statusText);
    WidgetManager_Draw(c->wm);
    c->dirty = true;
}

bool buildWindow(AppState *app, ConsoleWindow *c, const std::string &title)
{
    // The framebuffer is as large as the window may grow.
    c->wm = OpenToolkitDialog(app->interfaceManager, &c->set, winW(kMaxCols), winH(kMaxRows), title.c_str(), &c->slot,
                              ZOR_KIND_SIZABLE);
    if (!c->wm) return false;
    // Positions and sizes here are placeholders, as layout sets the real ones once all widgets
    // exist.
    DrawParams dp{0, 0, 8, 8, paintArea, onAreaInput, c};
    c->area = static_cast<DrawWidget *>(AddWidget(c->wm, WIDGET_DRAW, &dp));
    ScrollParams sp{0, 0, kBar, 8, SCROLL_VERTICAL, 1, kRows, 0};
    c->bar = static_cast<ScrollWidget *>(AddWidget(c->wm, WIDGET_SCROLL, &sp));
    scrollWidgetOps.set_callback(c->bar, onScroll, c, 0, 0, 0);
    LabelParams lp{0, 0, 8, 16, "実行中"};
    c->status = static_cast<LabelWidget *>(AddWidget(c->wm, WIDGET_LABEL, &lp));
    ButtonParams bp{0, 0, 72, kButtonH, "停止"};
    c->stop = static_cast<ButtonWidget *>(AddWidget(c->wm, WIDGET_BUTTON, &bp));
    // The callback writes into c, which must therefore outlive the dialog; that is why dropWindow
    // comes before forget.
    buttonWidgetOps.set_callback(c->stop, flagOnClick, &c->stopPressed, 0, 0, 0);
    ButtonParams cp{0, 0, 72, kButtonH, "コピー"};
    c->copy = static_cast<ButtonWidget *>(AddWidget(c->wm, WIDGET_BUTTON, &cp));
    buttonWidgetOps.set_callback(c->copy, flagOnClick, &c->copyPressed, 0, 0, 0);
    SetWidgetHelp(c->copy, "書かれたものすべてをクリップボードへ");
    layout(c);
    ZorWindow *os = c->wm->window->window;
    ZorSetMinimumSize(os, winW(kMinCols), winH(kMinRows));
    // Opened at its largest for the framebuffer, the window is now brought to the 80 by 24 that
    // ptyStart is given as well.
    ZorResizeWindow(os, winW(kCols), winH(kRows));
    ZorMoveWindow(os, std::max(0, (os->screen_width - winW(kCols)) / 2),
                  std::max(0, (os->screen_height - winH(kRows)) / 2));
    ShowToolkitDialog(c->wm);
    return true;
}

std::string toOs(const std::string &euc) { return ZorEucToUtf8String(euc.c_str()); }

} // namespace

ConsoleWindow *openConsoleWindow(AppState *app, const std::vector<std::string> &argv, const std::string &folder,
                                 const std::string &title)
{
    if (!app || !app->interfaceManager) return nullptr;
    auto *c = new ConsoleWindow;
    // Null is returned only when there is no window to show anything in; a program that fails to
    // start still gets its console.
    if (!buildWindow(app, c, title)) {
        delete c;
        return nullptr;
    }
    c->statusText = "実行中";
    std::vector<std::string> args;
    for (const std::string &a : argv) args.push_back(toOs(a));
    int err = ptyStart(&c->proc, args, toOs(folder), kCols, kRows);
    // Listed before the start is judged, so a failed one also stays, with its error as text, until
    // the user closes it.
    app->consoles.push_back(c);
    watchTerminal(c);
    if (err) {
        c->startError = err;
        finish(c);
    }
    // Painted at once, without waiting for the next poll.
    paint(c, ZorGetTimeMs());
    return c;
}

void consoleAfterPoll(AppState *app)
{
    if (app->consoles.empty()) return;
    uint64_t now = ZorGetTimeMs();
    // Looked up once for all consoles of this pass.
    bool waiting = app->interfaceManager && InterFaceManager_ModalTop(app->interfaceManager);
    std::vector<ConsoleWindow *> list = app->consoles; // closing changes the list
    for (ConsoleWindow *c : list) {
        stepProcess(c, now);
        stepWindow(app, c, now, waiting);
        if (!c->wm && c->ended) forget(app, c);
    }
}

void stopConsoleProgram(ConsoleWindow *c)
{
    // A reaped program is left alone, since the system may have given its number to another
    // process.
    if (!c || c->ended || c->proc.reaped) return;
    if (c->stopping) {
        ptySignal(&c->proc, SIGKILL); // asked twice: at once
        c->killAt = 0;
        return;
    }
    c->stopping = true;
    ptySignal(&c->proc, SIGTERM);
    // A program that ignores SIGTERM is killed by stepProcess 2000 ms later, even if its window
    // has been closed meanwhile.
    c->killAt = ZorGetTimeMs() + kKillAfterMs;
    setStatus(c, "停止しています");
}

void closeConsoleWindow(AppState *app, ConsoleWindow *c)
{
    if (!consoleAlive(app, c)) return;
    // Asks a running program to end. If the stop button was pressed before, this is the second
    // request and kills it immediately.
    stopConsoleProgram(c);
    dropWindow(app, c);
    // A program still running keeps its entry in app->consoles, without a window, so that its
    // output is drained and its end collected.
    if (c->ended) forget(app, c);
}

void closeConsoleWindows(AppState *app)
{
    // A copy, because forget erases from app->consoles during the loop.
    std::vector<ConsoleWindow *> list = app->consoles;
    for (ConsoleWindow *c : list) {
        // Kills and waits at once, without the two seconds of grace, since no later pass will look
        // after these programs.
        closeTerminal(c, ptyKillAndWait);
        dropWindow(app, c);
        forget(app, c);
    }
}

ConsoleState consoleState(const ConsoleWindow *c)
{
    ConsoleState s{};
    s.pid = c->proc.pid;
    s.running = !c->ended;
    s.startError = c->startError;
    // The exit fields stay zero while the program runs and after a failed start, so exitCode 0
    // means success only together with exited.
    if (c->ended && !c->startError && c->proc.reaped) {
        s.exited = WIFEXITED(c->proc.status);
        s.exitCode = s.exited ? WEXITSTATUS(c->proc.status) : 0;
        s.signal = WIFSIGNALED(c->proc.status) ? WTERMSIG(c->proc.status) : 0;
    }
    s.bytesRead = c->bytesRead;
    s.mostInAPass = c->mostInAPass;
    s.top = c->top;
    s.following = c->follow;
    return s;
}

const ConsoleText &consoleText(const ConsoleWindow *c) { return c->text; }
WidgetManager *consoleManager(const ConsoleWindow *c) { return c->wm; }
void *consoleStopButton(const ConsoleWindow *c) { return c->stop; }
void *consoleCopyButton(const ConsoleWindow *c) { return c->copy; }
void *consoleTextArea(const ConsoleWindow *c) { return c->area; }
const char *consoleStatusText(const ConsoleWindow *c) { return c->statusText.c_str(); }

bool consoleAlive(const AppState *app, const ConsoleWindow *c)
{
    // Compares addresses and never follows c, so a pointer to a console already deleted may be
    // asked about.
    return std::find(app->consoles.begin(), app->consoles.end(), c) != app->consoles.end();
}

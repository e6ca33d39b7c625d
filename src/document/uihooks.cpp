// The installed user-interface table and its console default.
#include "document/uihooks.h"

#include "platform/textcode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Sends the model's user-interface requests through gHooks, a table of function pointers that
// starts as the console table and is exchanged by setUiHooks. Each shorthand reads its entry at
// the time of the call; a null entry means nothing happens, or null or -1 comes back. The geometry
// functions at the end use no table: they measure EUC-JP text in cells and turn the result into
// pixel rectangles.
std::vector<void *> gConsoleWindows;
int gBusyToken;

void consoleMessage(int, int, const char *text, uint32_t, int)
{
    ZorPrint("message: %s\n", text ? text : "");
}

void *consoleBusy(const char *text)
{
    ZorPrint("%s\n", text ? text : "");
    // The address serves only as a non-null handle; consoleCloseBusy ignores it.
    return &gBusyToken;
}

void consoleCloseBusy(void *) {}
void consoleTitle(Flow *, const char *, Instance *) {}
void consoleFlowFreed(Flow *) {}

int consoleRegister(void *window)
{
    auto slot = std::find(gConsoleWindows.begin(), gConsoleWindows.end(), nullptr);
    if (slot != gConsoleWindows.end()) {
        *slot = window;
        return static_cast<int>(slot - gConsoleWindows.begin());
    }
    // With no new-handler a failed allocation throws at once, so the catch below can report it
    // before aborting.
    std::new_handler old = std::set_new_handler(nullptr);
    try {
        gConsoleWindows.push_back(window);
    } catch (...) {
        std::fflush(stdout);
        ZorPrintErr("ADD New WindowId realloc error\n");
        std::abort();
    }
    std::set_new_handler(old);
    return static_cast<int>(gConsoleWindows.size()) - 1;
}

void consoleRelease(void *window)
{
    // Slots are emptied, not erased, so the numbers of the other windows stay valid and
    // consoleRegister can reuse the gap.
    for (void *&w : gConsoleWindows)
        if (w == window) w = nullptr;
}

void consoleBalloon(Flow *, const char *text)
{
    if (text) ZorPrint("balloon: %s\n", text);
}

const UiHooks kConsole = {
    consoleMessage, consoleBusy, consoleCloseBusy, consoleTitle, consoleFlowFreed, consoleRegister, consoleRelease,
    consoleBalloon,
};

const UiHooks *gHooks = &kConsole;

} // namespace

const UiHooks *consoleUiHooks() { return &kConsole; }
// Only the pointer is kept, so the table must outlive its use. gHooks is never null, which is why
// the shorthands test just the entry.
void setUiHooks(const UiHooks *hooks) { gHooks = hooks ? hooks : &kConsole; }
const UiHooks *uiHooks() { return gHooks; }

void messageBox(int x, int y, const char *text, uint32_t colour, int flag)
{
    if (gHooks->messageBox) gHooks->messageBox(x, y, text, colour, flag);
}

void showBalloon(Flow *flow, const char *text)
{
    if (gHooks->balloon) gHooks->balloon(flow, text);
}

void *busyMessage(const char *text) { return gHooks->busyMessage ? gHooks->busyMessage(text) : nullptr; }

void closeBusy(void *handle)
{
    if (gHooks->closeBusy) gHooks->closeBusy(handle);
}

int registerWindow(void *window) { return gHooks->registerWindow ? gHooks->registerWindow(window) : -1; }

void releaseWindow(void *window)
{
    if (gHooks->releaseWindow) gHooks->releaseWindow(window);
}

// ---------------------------------------------------------------- geometry

void textExtent(const char *text, int *cells, int *lines)
{
    int longest = 0, current = 0, count = 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    // A lead byte counts as multi-byte only when its following bytes are there; a cut-off one
    // counts as one cell, so p never steps over the terminator.
    while (*p) {
        if (*p == '\n') {
            longest = std::max(longest, current);
            current = 0;
            count++;
            p++;
        } else if (*p == 0x8E && p[1]) { // half-width katakana: one cell
            current += 1;
            p += 2;
        } else if (*p == 0x8F && p[1] && p[2]) { // JIS X 0212: two cells
            current += 2;
            p += 3;
        } else if (*p >= 0xA1 && p[1]) {
            current += 2;
            p += 2;
        } else {
            current += 1;
            p++;
        }
    }
    if (cells) *cells = std::max(longest, current);
    if (lines) *lines = count;
}

MessageRect messageBoxRect(const char *text, int x, int y, int screenWidth, int screenHeight)
{
    int cells = 0, lines = 0;
    textExtent(text, &cells, &lines);
    // A text of 20 cells and 2 lines gives 176 by 64; with x = -2 on a 1024 by 768 screen it lands
    // at 424, 352.
    MessageRect r{x, y, 8 * std::max(cells, 16) + 16, 16 * lines + 32};
    if (x == -2) {
        r.x = (screenWidth - r.width) / 2;
        r.y = (screenHeight - r.height) / 2;
    }
    // The outer max wins: a box too large for the screen starts at 0, not at a negative position.
    r.x = std::max(0, std::min(r.x, screenWidth - 32 - r.width));
    r.y = std::max(0, std::min(r.y, screenHeight - 32 - r.height));
    return r;
}

MessageRect busyMessageRect(const char *text)
{
    int cells = 0, lines = 0;
    textExtent(text, &cells, &lines);
    return MessageRect{0, 0, 8 * cells + 32, 16 * lines + 32};
}

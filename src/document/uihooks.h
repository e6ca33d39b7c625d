// What the model asks of the user interface: message box, busy message,
// window titles, the window registry and closing the windows of a freed
// flow. The editor installs its table at start-up; until then (and in
// headless programs) the console table answers.
#pragma once
#include <cstdint>

struct Flow;
struct Instance;

struct UiHooks {
    // Modal message window; x = -2 centres it. colour is the text colour
    // (a drawset pixel), flag goes to the toolkit's text display.
    void (*messageBox)(int x, int y, const char *text, uint32_t colour, int flag);
    // Non-modal message shown at once; the handle closes it.
    void *(*busyMessage)(const char *text);
    void (*closeBusy)(void *handle);
    // New title for every window that shows the flow; database becomes the
    // window's current database (null for the clipboard).
    void (*showTitle)(Flow *flow, const char *title, Instance *database);
    // The flow is about to be freed: its windows must go.
    void (*flowFreed)(Flow *flow);
    // Window registry: a slot for the window (first free one, else a new one).
    int (*registerWindow)(void *window);
    void (*releaseWindow)(void *window);
    // Message balloon of the window(s) showing the flow; null text hides it.
    void (*balloon)(Flow *flow, const char *text);
};

// The console table: messages and busy texts printed, no windows.
const UiHooks *consoleUiHooks();
// Null restores the console table.
void setUiHooks(const UiHooks *hooks);
const UiHooks *uiHooks();

// Shorthands through the installed table.
void messageBox(int x, int y, const char *text, uint32_t colour = 0, int flag = 0);
void *busyMessage(const char *text);
void closeBusy(void *handle);
int registerWindow(void *window);
void releaseWindow(void *window);
void showBalloon(Flow *flow, const char *text);

// Message window geometry in pixels, for the toolkit's boxes.
struct MessageRect {
    int x, y, width, height;
};
// Longest line in half-width cells and the number of lines of EUC-JP text.
void textExtent(const char *text, int *cells, int *lines);
MessageRect messageBoxRect(const char *text, int x, int y, int screenWidth, int screenHeight);
MessageRect busyMessageRect(const char *text);

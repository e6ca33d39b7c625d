// The help window: numbered page pictures from the program directory, with
// next, previous and back buttons and, on the contents page, jump buttons
// to the chapters.
#pragma once
#include <cstdint>

struct AppState;
struct DialogSet;
struct WidgetManager;
struct ButtonWidget;

enum { kHelpJumps = 5, kHelpLastPage = 8, kHelpHistory = 3 };

struct HelpWindow {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    void *next = nullptr, *prev = nullptr, *back = nullptr;
    void *jump[kHelpJumps] = {};
    intptr_t nextPressed = 0, prevPressed = 0, backPressed = 0;
    intptr_t jumpPressed[kHelpJumps] = {};
    int history[kHelpHistory] = {}; // h0 most recent; 0 = empty
    int placed = 0;                 // centred and given its buttons
    int width = 0, height = 0;      // of the page shown
};

// Shows the page (creating the window first when needed). 0 when the page
// was shown; 1 when its picture could not be loaded, which leaves the
// window and the current page as they were. Page 0 does nothing (1).
int showHelpPage(AppState *app, int page);
// The window's buttons and close box, once per pass after the poll.
void helpAfterPoll(AppState *app);
void closeHelpWindow(AppState *app);

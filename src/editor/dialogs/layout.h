// The page layout dialog, the margin dialog and the preview window
// (openLayoutDialog is in editor.h).
#pragma once
#include <string>

#include <cstdint>

struct AppState;
struct DialogSet;
struct DrawWidget;
struct FlowWindow;
struct PrintPlan;
struct Slider;
struct Switch;
struct WidgetManager;
struct ZorDrawset;

struct MarginDialog {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    Slider *left = nullptr, *top = nullptr;
    DrawWidget *sheet = nullptr;
    intptr_t okPressed = 0;
    int direction = 0;
};

struct PreviewWindow {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    ZorDrawset *page = nullptr;
};

struct LayoutDialog {
    AppState *app = nullptr;
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    FlowWindow *win = nullptr;    // its record in the window list (auxiliary)
    FlowWindow *target = nullptr; // the edit window whose flow it sets
    Slider *columns = nullptr, *size = nullptr, *quality = nullptr;
    Switch *range = nullptr, *direction = nullptr;
    intptr_t previewPressed = 0, printPressed = 0, marginPressed = 0;
    MarginDialog *margin = nullptr;
    int running = 0;
};

// The open dialogs (tests look into them); null when closed.
LayoutDialog *currentLayoutDialog();
PreviewWindow *currentPreview();

// Runs what the layout dialog's buttons noted during the poll and closes
// the margin dialog and preview window when they are done.
void layoutAfterPoll(AppState *app);
// The layout dialog's window record: its dialog goes, then the record.
// False for any other window.
bool destroyLayoutWindow(AppState *app, FlowWindow *win);
// The print dialog (printdialog.cpp): a modal dialog that prints the plan
// to the destination the user chooses, or nothing when cancelled.
void choosePrinter(AppState *app, const PrintPlan &plan);
// Closes it without printing (the end of the run).
void closePrintDialog(AppState *app);

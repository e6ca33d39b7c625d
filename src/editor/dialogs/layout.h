// The page layout dialog, the margin dialog and the preview window
// (openLayoutDialog is in editor.h).
#pragma once
#include <string>

struct AppState;
struct FlowWindow;
struct PrintPlan;

// Runs what the layout dialog's buttons noted during the poll and closes
// the margin dialog and preview window when they are done.
void layoutAfterPoll(AppState *app);
// The layout dialog's window record: its dialog goes, then the record.
// False for any other window.
bool destroyLayoutWindow(AppState *app, FlowWindow *win);
// The print dialog (printdialog.cpp): a modal dialog that prints the plan
// to the destination the user chooses, or nothing when cancelled.
void choosePrinter(AppState *app, const PrintPlan &plan);

// The dialogs that register a new variable ("変数設定") or function
// ("関数設定") for the statement editor. They wait for "登録" or "ｷｬﾝｾﾙ";
// the window that asked takes no input meanwhile.
#pragma once
#include <cstdint>

#include "statement/names/names.h"

struct AppState;
struct WidgetManager;
struct ButtonWidget;

// What the dialogs need: the application, the window that asked (kept
// still while they run) and the program's language library (its type
// words and function categories).
struct NamesDialogContext {
    AppState *app = nullptr;
    WidgetManager *owner = nullptr;
    Instance *language = nullptr;
    struct ProgramDocument *program = nullptr; // gets the flow of a new function
};

// The editor's callbacks (user is a NamesDialogContext): 0 registered, 1 cancelled.
int runVariableDialog(void *user, VariableForm *form);
int runFunctionDialog(void *user, FunctionForm *form);
// A function registered from the editor gets its flow and shows in the
// explorer's list at once (user is a NamesDialogContext).
void adoptSubroutine(void *user, Instance *subroutine);

// Runs the dialog's window until one of the flags is raised or its close
// box is pressed (a press on a button ends a cell's editing and counts).
// Returns the index of the flag raised, -1 for the close box.
int waitNamesDialog(NamesDialogContext *c, WidgetManager *wm, intptr_t *flags, int count);

// Dialogs that wait for the user's answer: pop-up menus, message boxes,
// questions with buttons, the new-routine name and the file dialogs.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "widgets/filedialog.h"
#include "widgets/widgettypes.h"

struct AppState;

// Each is modal while it waits and returns the answer (modal.h).

// The screen point below a widget of a window (where its menu opens).
void screenPointBelow(WidgetManager *wm, const WidgetHead *widget, int *x, int *y);
// Pop-up menu at a screen point; the chosen index or -1.
int runPopupMenu(AppState *app, int x, int y, int width, const MenuItem *items, int count);
// A message box; returns once the user pressed "ok".
void waitMessage(AppState *app, const char *text);
// A dialog with a text and buttons in a row (left to right); the index of
// the button pressed, -1 when closed with its close box.
int askButtons(AppState *app, const char *title, const char *text, int w, int h,
               const std::vector<const char *> &buttons);
// The new-routine dialog; kind 0 for a main routine, 1 for a function. check returns null
// to accept the name or the refusal message to show (the dialog stays).
int askRoutineName(AppState *app, int kind, const std::function<const char *(const std::string &)> &check);
// One line of text (the free text of the palette): 0 with the text
// accepted (ok or Enter), 1 when cancelled.
int askText(AppState *app, const char *title, const char *label, const char *initial, std::string *text);
// Toolkit file dialogs; 0 with the chosen path, 1 when cancelled. The
// program dialogs start in folder (the current program's; empty: the
// folder of the last program file chosen, else the current folder).
int askOpenProgram(AppState *app, std::string *path, const std::string &folder = "");
int askSaveProgramAs(AppState *app, std::string *path, const std::string &folder = "");
int askFile(AppState *app, const FileDialogParams &params, std::string *path);
// The toolkit's colour chooser starting at rgb (0..1 each); 0 with the
// chosen colour in rgb, 1 when cancelled.
int askColour(AppState *app, double rgb[3]);

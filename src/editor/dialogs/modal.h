// Modal dialogs. Every dialog that holds the user's answer follows one
// rule: its window is on the toolkit's modal stack while it is open
// (InterFaceManager_PushModal), so every other window takes no input, runs
// no commands and refuses its close box with "[x]阻止"; the main loop is
// the only loop that runs windows. Two forms:
// - a dialog whose caller waits for the answer keeps a ModalWait in scope
//   and runs ModalWait::pass (the application's own loop pass), never a
//   poll loop of its own;
// - a dialog stepped by the main loop goes on app->dialogStack (its step
//   is called every pass) and pushes its window itself.
// Nested dialogs stack: the newest one takes the input.
#pragma once

struct AppState;
struct WidgetManager;
struct WidgetDialog;
struct DialogSet;

class ModalWait {
public:
    ModalWait(AppState *app, WidgetManager *dialog);
    ~ModalWait();
    ModalWait(const ModalWait &) = delete;
    ModalWait &operator=(const ModalWait &) = delete;
    // One pass of the application's loop; false once the run is ending (the
    // dialog then gives up as if cancelled).
    bool pass();

private:
    AppState *app_;
    WidgetManager *dialog_;
};

// Whether a dialog waits (the loop then runs no window's commands).
bool modalWaiting(const AppState *app);

// The second form: a record for the dialog's window on app->dialogStack,
// stepped by the loop until step returns 0 (the loop frees the record),
// and the window pushed as modal.
WidgetDialog *pushSteppedDialog(AppState *app, DialogSet *set, int slot, WidgetManager *wm,
                                int (*step)(WidgetDialog *));
// A stepped dialog closed outside its step (at the end of the run, when no
// loop pass follows to free it): its record leaves the stack and is freed.
void dropSteppedDialog(AppState *app, WidgetDialog *record);

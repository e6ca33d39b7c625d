// Waiting for a dialog's answer. Every dialog that waits follows one rule:
// its window is on the toolkit's modal stack while it waits (a ModalWait
// in scope), so every other window takes no input, no commands and refuses
// its close box with "[x]阻止" (InterFaceManager_PushModal); and it waits by
// running the application's own loop pass (ModalWait::pass), never a poll
// loop of its own. Nested dialogs stack: the newest one takes the input.
#pragma once

struct AppState;
struct WidgetManager;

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

// The free text dialog "フリーテキスト入力": the text, its colour, font and
// size. It is modal and stepped by the main loop; what it edits is read
// into a FreeTextEdit and written back on "閉じる".
#pragma once
#include <string>

#include "flow/flow.h"

struct AppState;
struct WidgetManager;

struct FreeTextEdit {
    std::string text;
    FreeTextLook look;
};

// What the dialog shows for a free text record; false when there is none.
bool readFreeText(const SymbolTable *table, int record, FreeTextEdit *out);
// Writes back what differs: 1 when something changed (the flow is marked
// modified), 0 when nothing did, -1 when the record is not a free text.
int applyFreeText(Flow *flow, int record, const FreeTextEdit &edit);

// Opens the dialog on the record; the main loop steps it until it is
// left. 0 when it opened.
int openFreeTextDialog(AppState *app, Flow *flow, int record);
// Leaves an open dialog without keeping its edits (at shutdown).
void closeFreeTextDialog(AppState *app);

// The dialog while it is open, for tests: its widgets and controls.
struct FreeTextDialogView {
    WidgetManager *wm = nullptr;
    void *pad = nullptr, *colour = nullptr, *fonts = nullptr, *copy = nullptr, *cancel = nullptr,
         *close = nullptr, *clear = nullptr;
    struct Slider *size = nullptr;
    struct ColourChooser *chooser = nullptr;
};
bool freeTextDialogView(FreeTextDialogView *view);

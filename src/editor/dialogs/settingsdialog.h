// The environment settings dialog "<KESTRA 環境設定>": the double-click
// time, display colours, automatic save, connection lines, labels, grids,
// fonts and text sizes. Every control changes the process-wide settings at
// once and every edit window is drawn again; the file is written at exit.
// Modal, stepped by the main loop (openEnvironmentDialog in editor.h).
#pragma once
#include "app/envfile.h"

struct AppState;
struct WidgetManager;
struct ButtonWidget;
struct TextBox;
struct NumberField;
struct Slider;
struct ColourChooser;
struct LabelWidget;
struct DrawWidget;

// The colour buttons, in the dialog's order.
enum {
    kSetColourBack,
    kSetColourComment,
    kSetColourText,
    kSetColourLine,
    kSetColourUpLine,
    kSetColourLabel,
    kSetColourMGrid,
    kSetColourGrid,
    kSetColourPageGrid,
    kSetColourCount
};
// The check boxes, in the dialog's order.
enum { kSetCheckLabel, kSetCheckJump, kSetCheckFreeText, kSetCheckMGrid, kSetCheckGrid, kSetCheckPageGrid, kSetCheckCount };
// The numeric fields.
enum { kSetFieldAutoSave, kSetFieldLanes, kSetFieldPitch, kSetFieldCount };

// The dialog while it is open, for tests: its window and controls.
struct EnvironmentDialogView {
    WidgetManager *wm = nullptr;
    Slider *dclick = nullptr;
    DrawWidget *singleTest = nullptr, *doubleTest = nullptr;
    LabelWidget *testResult = nullptr;
    ButtonWidget *colours[kSetColourCount] = {};
    EnvColourId colourIds[kSetColourCount] = {};
    NumberField *fields[kSetFieldCount] = {};
    ButtonWidget *checks[kSetCheckCount] = {};
    TextBox *fonts[ENV_SYSTEM_FONTS] = {};
    TextBox *sizes[ENV_FONT_SIZES] = {};
    ButtonWidget *close = nullptr;
    ColourChooser *chooser = nullptr; // open over the dialog
};
bool environmentDialogView(EnvironmentDialogView *view);
// Closes an open dialog (at shutdown); what it changed stays.
void closeEnvironmentDialog(AppState *app);

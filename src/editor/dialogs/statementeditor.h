// The statement editor widget (type 7) and its picker panel. The widget
// draws the lines of boxes of one ExperFrame, feeds it keys, clicks and
// input-method text, scrolls with two bars and stores the lines into the
// detail object when editing ends. The picker panel beside it offers the
// program's names and the language's words and the new-name buttons.
// Any dialog may host both: create with a box and what to edit, store,
// destroy.
#pragma once
#include <string>
#include <vector>

#include "editor/dialogs/namesdialogs.h"
#include "statement/names/editor.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct Instance;
struct Head;
struct LanguagePickers;
struct TabPanel;
struct PickerPanel;

enum { STMTEDIT_STORED = 1, STMTEDIT_EDITED = 2 }; // callback reasons

struct StatementEditorParams {
    double x, y, w, h;
    Instance *detail = nullptr;    // detail mode: the "_calc" edited
    Head *singleHead = nullptr;    // argument mode: the head edited
    Instance *routine = nullptr;   // context of the pickers
    Instance *module = nullptr;
    LanguagePickers *language = nullptr; // the program's
    const char *programDir = nullptr;    // where "literal.dat" lives
};

struct StatementEditor {
    WidgetHead head;
    ExperFrame frame;
    int32_t focused = 0;
    int32_t top = 0, left = 0;        // scroll in pixels
    int32_t contentW = 0, contentH = 0;
    int32_t dragging = 0;             // selecting text inside the current box
    ScrollWidget *bar[2] = {};        // vertical, horizontal (owned)
    // Presses inside this box keep the current box open (the picker panel).
    double keepX = 0, keepY = 0, keepW = 0, keepH = 0;
    int32_t stores = 0;               // stores done (tests)
    PickerPanel *panel = nullptr;     // the pickers working on it, if any
    NamesDialogContext dialogs;       // what the new-name dialogs need
};

void RegisterStatementEditor();
StatementEditor *CreateStatementEditor(WidgetManager *wm, const StatementEditorParams *p);
// Commits the open box and stores the lines (and the literal history).
void StatementEditorStore(StatementEditor *ed);
// Stores when a box is open, then removes the widget from its manager.
void DestroyStatementEditor(StatementEditor *ed);
// Opens a box (focusBox's numbering) and gives the editor the keyboard.
void StatementEditorFocus(StatementEditor *ed, int line, int box);
// One key as the toolkit hands it over (edit code, key kind, modifiers).
void StatementEditorKey(StatementEditor *ed, uint32_t code, int kind, int modifiers, bool rightPressed);
// After the model was changed from outside (a pick, a button): lay out,
// keep the caret in view and draw.
void StatementEditorChanged(StatementEditor *ed);
// The text input's box in window content coordinates (for tests and the
// input method); false when no box is open.
bool StatementEditorBoxRect(const StatementEditor *ed, int line, int box, int *x, int *y, int *w, int *h);

// The argument editor of a call's argument box: a dialog with the editor
// in argument mode on that argument; the call's line is rebuilt and the
// statement stored afterwards. -1 when there is no such argument.
int editArgument(StatementEditor *ed, int line, int box, int arg);

// ---------------------------------------------------------------- pickers

struct PickerPanel;
// The trees, palettes and buttons at (x, y, w, h) working on the editor.
PickerPanel *CreatePickerPanel(WidgetManager *wm, StatementEditor *ed, double x, double y, double w, double h);
// Refills the routine's trees and sets the new-buttons from the typed text.
void RefreshPickerPanel(PickerPanel *panel);
// The panel record (its widgets go with the manager).
void FreePickerPanel(PickerPanel *panel);
// For tests: the list of a page caption, the button of a caption.
ListBox *PickerPanelList(PickerPanel *panel, const char *caption);
ButtonWidget *PickerPanelButton(PickerPanel *panel, const char *caption);
TabPanel *PickerPanelTabs(PickerPanel *panel, int level); // 0 outer, 1 names, 2 other
// Puts the whole panel on a page of a tab panel made before it.
void PickerPanelPlaceOn(PickerPanel *panel, TabPanel *outer, int page);

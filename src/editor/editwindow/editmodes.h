// What the edit window's gestures do to a flow, apart from any window:
// placement and connection mode, picking symbols and lines at grid points,
// rectangle selection and the symbol menu's capabilities.
#pragma once
#include "flow/edit.h"
#include "flow/layout.h"

#include <string>

struct ProgramList;

enum { kModePlace = 100, kModeConnect = 101 };

// Shared by every edit window while the application runs.
struct EditState {
    int mode = kModePlace;
    int palette = 0; // 0..24
    std::string freeText; // text of the free text symbols placed next
};
EditState &editState();

constexpr int kPaletteButtons = 25;
constexpr int kPaletteSymbols = 20;
// Symbol type of a palette button, -1 for the image buttons 20..24.
int paletteType(int button);
// The button of a symbol type, -1 when the palette has none.
int paletteButtonOf(int type);
enum {
    kPalettePrint = 20,
    kPaletteUndo = 21,
    kPaletteConnect = 22,
    kPaletteRedo = 23,
    kPaletteExplorer = 24,
};

// The live symbol standing on a whole grid row at the point, -1 none.
// Column heads and the chart's invisible records do not count.
int symbolAtPoint(FlowEdit *w, GridPoint g);
// The row band that holds the point: the grid point with halves taken
// down to the row they belong to.
GridPoint cellOf(const FlowView *view, double px, double py);

struct ModeResult {
    int consumed = 0; // the gesture was the mode's
    int changed = 0;  // the flow changed: record an undo step
};

// A left click in placement mode: the palette's symbol at the point (a
// free text takes the edit state's text).
ModeResult placementClick(FlowEdit *w, int type, GridPoint g);
// A left click in connection mode: the source pick, then the target pick
// and the connection; a click on a line with no pick pending cuts it.
ModeResult connectionClick(FlowEdit *w, GridPoint g);
// A dragged symbol dropped at the point.
ModeResult dropSymbol(FlowEdit *w, int record, GridPoint g);

// Selection over a rectangle of grid points: how 0 replaces the
// selection, 16 adds to it, 32 removes from it. Returns the number of
// selected symbols afterwards.
enum { kSelectReplace = 0, kSelectAdd = 16, kSelectRemove = 32 };
int selectRectangle(FlowEdit *w, GridPoint a, GridPoint b, int how);
int selectedCount(const FlowEdit *w);
void clearSelection(FlowEdit *w);
// Makes the symbol selected; a symbol outside the selection replaces it.
void selectSymbol(FlowEdit *w, int record);

// Symbol menu bits: 1 pack, 2 delete, 4 copy, 8 paste, 16 add to the
// selection, 32 remove from it.
enum {
    kCapPack = 1,
    kCapDelete = 2,
    kCapCopy = 4,
    kCapPaste = 8,
    kCapAdd = 16,
    kCapRemove = 32,
};
unsigned selectionCapabilities(const FlowEdit *w, const ProgramList *list);
// Newest filled clipboard slot, -1 when the clipboard is empty.
int newestClipboardSlot(const ProgramList *list);

// Double click (or Enter): opens or closes a pack at the point. 0 done,
// 1 refused (the message is shown), -1 not a pack part (properties).
int doubleClickAt(FlowEdit *w, GridPoint g, int *record);

// Undo and redo availability of the flow's history.
int canUndo(const Flow *flow);
int canRedo(const Flow *flow);

// Structure editing of a flow: placing, replacing, linking, connecting,
// deleting, packs and moves. The operations work on a FlowEdit, the part of
// an edit window the model reads and writes (scroll bars, connection picks,
// the layout view); messages go through the user-interface table.
#pragma once
#include "flow/flow.h"
#include "flow/layout.h"

#include <string>
#include <vector>

struct FlowEdit {
    Flow *flow = nullptr;
    FlowView view;
    // Scroll bars: positions and ranges (range 128 when there is no bar).
    int hpos = 0, vpos = 0, hrange = 128, vrange = 128;
    // Connection-mode picks: source S, direction (1 sideways, 2 down),
    // target T with its pick kind (0 = a line) and the second click point.
    int source = -1, direction = 0, target = -1, targetKind = 0;
    float clickX = 0.0f, clickY = 0.0f;
    int pickPending = 0;
    // Pixel value of the environment colour "[d blue]" for new packs.
    uint32_t packColour = 23;
};

// Binds the edit state to a flow (and its layout view).
void initFlowEdit(FlowEdit *w, Flow *flow);
// The layout pass every operation ends with (full recompute).
void layoutEdit(FlowEdit *w);
// Every pack part's closed mark made that of its pack (the ring leader's).
void syncPackMarks(SymbolTable *t);

enum PositionClassCode {
    kPosBelowColumn = 1,
    kPosEmptyFlow = 2,
    kPosInsideColumn = 8,
    kPosOnSymbol = 16,
    kPosNewColumn = 32,
};

struct PositionClass {
    int code = 0;
    int a = -1; // record above / on the point / column head found
    int b = -1; // record below (inside column)
};

PositionClass classifyPosition(FlowEdit *w, float x, float y);

// insertMode 0: the point decides; 1: never insert above; 2: always above.
int placeSymbol(FlowEdit *w, int type, float x, float y, int insertMode);
// The SymbolLinker: wires record n into the chart relative to cls.
void linkSymbol(SymbolTable *t, float x, float y, const PositionClass &cls, int mode, int n);

int connectSymbols(FlowEdit *w);
void disconnectLine(FlowEdit *w, int record);
void deleteSymbol(SymbolTable *t, int record);
// Deletes every selected record (the delete command).
void deleteSelected(FlowEdit *w);

void combineIntoPack(FlowEdit *w);
int togglePack(FlowEdit *w, int record);
std::vector<int> cleanupPacks(SymbolTable *t);
int moveSymbol(FlowEdit *w, int record, float x, float y);
// Width of a page in grid columns (the print column count, kept in 2..10
// as the page grid draws it); a move left of the first page grows the grid
// by whole pages.
int pageColumns(const Flow *flow);
// Hangs a loose column part (top down to its bottom) into the chart at
// (x, y): a new column, below a column, between symbols or above one.
void attachColumnPart(FlowEdit *w, int top, float x, float y);

// Refusal texts.
extern const char kMsgClosedPack1[];
extern const char kMsgClosedPack0[];
extern const char kMsgNestedPack[];
extern const char kMsgPackEndMove[];
extern const char kMsgStartLine[];
extern const char kMsgLeftPage[];
extern const char kMsgPackPartSideways[];
extern const char kMsgInPackSideways[];

// Structural problems of a table, one line each; empty when sound.
std::string checkFlowStructure(const SymbolTable *t);

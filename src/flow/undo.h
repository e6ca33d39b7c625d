// Undo and redo: a ring of 32 steps, each the changed slots before and
// after an edit plus the scroll state, found by comparing the live table
// with a baseline kept in step with it.
#pragma once
#include "flow/edit.h"

constexpr int kUndoSlots = 32;

struct UndoView {
    int32_t hpos = 0, vpos = 0, hrange = 128, vrange = 128;
};

struct UndoHistory {
    int32_t writeSlot = 0;
    int32_t currentSlot = 0;
    int32_t afterUndo = 0;
    SymbolTable *baseline = nullptr;
    bool rings = false;
    SymbolTable *before[kUndoSlots] = {};
    SymbolTable *after[kUndoSlots] = {};
    UndoView *views[kUndoSlots] = {};
};

void recordStep(FlowEdit *w);
// 1 applied, 0 nothing to apply.
int undoRedo(FlowEdit *w, int redo);
void showUndoResult(FlowEdit *w, int result, int redo);
std::string undoResultText(const Flow *flow, int result, int redo);
void dropHistory(Flow *flow);
// A history with no steps over the table as it is now (after a save has
// compacted and renumbered it): the next edit is its first step.
void restartHistory(Flow *flow);

// The symbol clipboard: five clipboard flows (type 20) in the program
// list, the copy operation that moves a selection of records from one
// table to another, and deep copies of bound pack contents.
#pragma once
#include "flow/edit.h"

#include <string>

struct ProgramList;

// Creates the next clipboard flow "CLIP_%02d" and puts it in the slots;
// with five already there the oldest is closed and freed.
Flow *newClipboardFlow(ProgramList *list);
std::string clipboardLabel(const ProgramList *list, int slot);

// Copies (move 0) or moves (move 1) every live record of the source whose
// status has all bits of mask, putting the source point on the destination
// point. Returns the number of records copied.
int copySymbols(FlowEdit *src, float sx, float sy, FlowEdit *dst, float dx, float dy, uint32_t mask, int move);
Flow *deepCopyFlow(Flow *dst, Flow *src);

// The menu commands: the selection into a new clipboard flow (cut when
// move is 1), and the whole of a clipboard slot pasted at a point.
Flow *copyToClipboard(ProgramList *list, FlowEdit *src, int move);
int pasteFromClipboard(ProgramList *list, int slot, FlowEdit *dst, float x, float y);

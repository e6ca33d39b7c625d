// Undo history: baseline, 32-slot ring of deltas, undo and redo.
#include "flow/undo.h"

#include "document/uihooks.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "symbols/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Keeps the undo history of a flow as differences between the live table and a baseline, a copy of
// the table as last recorded. recordStep compares the two, stores the changed records as they were
// and as they are in a ring slot, and brings the baseline up to date. undoRedo writes one side of
// a slot into both tables, so they stay level. The first recordStep of a flow only makes the
// baseline, so it must run before the first edit that is to be undoable. The slot at writeSlot is
// kept empty.
[[noreturn]] void endProcess(const char *message)
{
    std::fflush(stdout);
    ZorPrintErr("%s\n", message);
    std::abort();
}

// Copies and deltas own their strings and a clone of the detail object;
// slot 0's detail is the flow's node, which is never cloned.
void copyRecord(SymbolRecord &dst, const SymbolRecord &src, int slot)
{
    dst = src;
    // A delta packs its entries densely, so work0 is what tells to which slot an entry belongs.
    dst.work0 = slot;
    dst.detail = slot != 0 && src.detail ? cloneInstance(src.detail, 0) : nullptr;
}

void releaseRecord(SymbolRecord &r, int slot)
{
    // Slot 0 is skipped even if a detail is set, because the object there is not a clone owned by
    // the copy.
    if (slot != 0 && r.detail) freeInstance(r.detail);
    r.detail = nullptr;
    r.comment1.clear();
    r.comment2.clear();
}

void freeDelta(SymbolTable *d)
{
    if (!d) return;
    for (SymbolRecord &r : d->records) releaseRecord(r, r.work0);
    delete d;
}

SymbolTable *newDelta()
{
    auto *d = new (std::nothrow) SymbolTable;
    if (!d) endProcess("Create SymbolDataSet allocate memory Miss!!");
    d->capacity = 0;
    d->indexSize = 0;
    d->startLine = -1;
    d->freeText = -1;
    d->blank = -1;
    return d;
}

void appendEntry(SymbolTable *d, const SymbolRecord &r, int slot)
{
    // With the new-handler off, a failed allocation throws and reaches the message below. That
    // path ends the process, so it need not restore the handler.
    std::new_handler old = std::set_new_handler(nullptr);
    try {
        d->records.emplace_back();
    } catch (...) {
        endProcess("Create start point list allocate memory Miss!!");
    }
    std::set_new_handler(old);
    copyRecord(d->records.back(), r, slot);
    d->capacity = d->count = static_cast<int32_t>(d->records.size());
}

// Header of a delta or the baseline: record count and blank as floats in the
// start grid, the free-text head; the live start grid rides in the page
// offset and the start-line head in its own field, so moves of the whole
// chart and new first columns come back as well.
struct TableState {
    int32_t count, blank, freeText, startLine;
    float startX, startY;
};

TableState liveState(const SymbolTable *t)
{
    return {t->count, t->blank, t->freeText, t->startLine, t->startX, t->startY};
}

TableState storedState(const SymbolTable *d)
{
    return {static_cast<int32_t>(d->startX), static_cast<int32_t>(d->startY), d->freeText, d->startLine, d->pageX,
            d->pageY};
}

void storeState(SymbolTable *d, const TableState &s)
{
    // A float holds whole numbers exactly up to 16,777,216, far above the record numbers a chart
    // reaches in practice.
    d->startX = static_cast<float>(s.count);
    d->startY = static_cast<float>(s.blank);
    d->freeText = s.freeText;
    d->startLine = s.startLine;
    d->pageX = s.startX;
    d->pageY = s.startY;
}

void freeSlot(UndoHistory *h, int i)
{
    freeDelta(h->before[i]);
    freeDelta(h->after[i]);
    delete h->views[i];
    h->before[i] = h->after[i] = nullptr;
    h->views[i] = nullptr;
}

void freeHistory(UndoHistory *h)
{
    if (!h) return;
    for (int i = 0; i < kUndoSlots; i++) freeSlot(h, i);
    if (h->baseline) {
        // Baseline records sit at their own slot numbers, so the index can serve as the slot. The
        // clones are released first, while the records that point to them still exist.
        for (size_t i = 0; i < h->baseline->records.size(); i++)
            releaseRecord(h->baseline->records[i], static_cast<int>(i));
        freeTable(h->baseline);
    }
    delete h;
}

// Includes the first slot never used, if the table has it, and the freed slots, so a deleted
// symbol is compared like a live one.
int highestSlot(const SymbolTable *t) { return std::min(writtenRange(t), t->capacity - 1); }

// Marks of the view (selection, flashes, the jump mark) are no edit.
constexpr uint32_t kViewMarks = kStatusHighlight | kStatusSelected | kStatusChanged | kStatusJump;

// A slot freed and taken again by the same edit can come back with every
// link as it was; its detail number still tells the new symbol apart. The
// attribute bytes hold a decision's polarity and a pack's colour.
bool sameRecord(const SymbolRecord &a, const SymbolRecord &b)
{
    // The detail object is compared by number only, so a change inside it that keeps the number is
    // not seen as an edit.
    return a.x == b.x && a.y == b.y && a.saved[0] == b.saved[0] &&
           (a.status & ~kViewMarks) == (b.status & ~kViewMarks) && a.lineWidth == b.lineWidth &&
           a.attrHigh == b.attrHigh && a.attrLow == b.attrLow && a.type == b.type && a.link1Flag == b.link1Flag &&
           a.link1Rows == b.link1Rows && a.link1Con == b.link1Con && a.next1 == b.next1 &&
           a.link2Cols == b.link2Cols && a.link2Rows == b.link2Rows && a.link2Con == b.link2Con &&
           a.next2 == b.next2 && a.from1 == b.from1 && a.from2 == b.from2 && a.comment1 == b.comment1 &&
           a.comment2 == b.comment2 && a.detailNumber == b.detailNumber;
}

void createBaseline(Flow *flow, UndoHistory *h)
{
    const SymbolTable *t = flow->table;
    int top = highestSlot(t);
    auto *b = new (std::nothrow) SymbolTable;
    if (!b) endProcess("Create SymbolDataSet allocate memory Miss!!");
    std::new_handler old = std::set_new_handler(nullptr);
    try {
        b->records.resize(static_cast<size_t>(std::max(top + 1, 1)));
    } catch (...) {
        endProcess("Create start point list allocate memory Miss!!");
    }
    std::set_new_handler(old);
    b->capacity = static_cast<int32_t>(b->records.size());
    for (int i = 0; i <= top; i++) copyRecord(b->records[i], t->records[i], i);
    b->index = t->index;
    b->indexSize = t->indexSize;
    b->count = t->count;
    b->blank = t->blank;
    storeState(b, liveState(t));
    h->baseline = b;
    h->rings = true;
}

bool sameState(const TableState &a, const TableState &b)
{
    return a.count == b.count && a.blank == b.blank && a.freeText == b.freeText && a.startLine == b.startLine &&
           a.startX == b.startX && a.startY == b.startY;
}

bool differsFromBaseline(const SymbolTable *t, const SymbolTable *b)
{
    if (!sameState(liveState(t), storedState(b))) return true;
    int top = highestSlot(t);
    SymbolRecord unused;
    for (int i = 0; i <= top; i++) {
        // A slot beyond the baseline is compared with a default record, so a newly used one shows
        // up as changed.
        const SymbolRecord &base = i < static_cast<int>(b->records.size()) ? b->records[i] : unused;
        if (!sameRecord(t->records[i], base)) return true;
    }
    return false;
}

UndoHistory *historyOf(Flow *flow)
{
    if (!flow->undo) {
        // The release function is registered before the history exists, so releaseUndo can free it
        // from then on.
        setUndoRelease(freeHistory);
        flow->undo = new UndoHistory;
    }
    return flow->undo;
}

// Puts a stored record into slot s of a table, with its own detail clone.
void restoreInto(SymbolTable *t, int s, const SymbolRecord &e, bool live, Flow *flow)
{
    SymbolRecord &r = t->records[s];
    Instance *keep = r.detail;
    // The old detail goes before the record is overwritten, since its pointer would be lost. A
    // routine is neither taken out nor freed, and slot 0 keeps its own detail.
    if (s != 0 && r.detail) {
        if (live && !isRoutine(r.detail)) removeFromFlow(r.detail);
        if (!isRoutine(r.detail)) freeInstance(r.detail);
    }
    r = e;
    r.work0 = live ? 0 : s;
    if (s == 0) {
        r.detail = live ? keep : nullptr;
    } else {
        // Live table and baseline each get a clone and the delta keeps its own, so the same step
        // can be applied again and again.
        r.detail = e.detail ? cloneInstance(e.detail, 0) : nullptr;
        if (live && r.detail && flow->type != kFlowClipboard && addToFlow(flow->node, r.detail) != 0)
            ZorPrint("undo: detail object not added to the flow (%d)\n", s);
    }
    // Marks what the step touched. sameRecord ignores this flag, so it does not make a new step.
    if (!(r.status & kStatusFree)) r.status |= kStatusChanged;
}

} // namespace

void recordStep(FlowEdit *w)
{
    if (!w || !w->flow || !w->flow->table) return;
    Flow *flow = w->flow;
    UndoHistory *h = historyOf(flow);
    if (!h->baseline) {
        createBaseline(flow, h);
        return;
    }
    // Nothing changed: no step, and the redo steps stay.
    if (!differsFromBaseline(flow->table, h->baseline)) return;
    if (h->afterUndo) {
        // A new edit after an undo overwrites the steps that were undone. With steps in slots 0, 1
        // and 2 and two undos, currentSlot is 0 and the new step goes to slot 1.
        h->writeSlot = (h->currentSlot + 1) % kUndoSlots;
        h->afterUndo = 0;
    }
    int k = h->writeSlot;
    freeSlot(h, k);
    h->currentSlot = k;
    SymbolTable *before = h->before[k] = newDelta();
    SymbolTable *after = h->after[k] = newDelta();
    h->views[k] = new UndoView{w->hpos, w->vpos, w->hrange, w->vrange};

    SymbolTable *t = flow->table;
    SymbolTable *b = h->baseline;
    int top = highestSlot(t);
    // The baseline grows before the loop takes references into it. With top 120 and capacity 121
    // it gains one slot.
    if (top + 1 >= b->capacity) RegistSymbol(b, top + 2 - b->capacity);
    for (int i = 0; i <= top; i++) {
        SymbolRecord &live = t->records[i];
        SymbolRecord &base = b->records[i];
        if (sameRecord(live, base)) continue;
        // The old record must be saved before the baseline slot is released and overwritten two
        // lines below.
        appendEntry(before, base, i);
        appendEntry(after, live, i);
        releaseRecord(base, i);
        copyRecord(base, live, i);
    }
    // The stored state of the baseline is still the old one here; the third call replaces it, so
    // it has to come last.
    storeState(before, storedState(b));
    storeState(after, liveState(t));
    storeState(b, liveState(t));
    b->count = t->count;
    b->blank = t->blank;
    h->writeSlot = (k + 1) % kUndoSlots;
    // Clearing the next slot leaves a gap in the ring: 31 of the 32 slots can hold steps, and
    // recording another drops the oldest. Undo stops at the gap because it finds no delta there.
    freeSlot(h, h->writeSlot);
}

int undoRedo(FlowEdit *w, int redo)
{
    if (!w || !w->flow || !w->flow->undo) return 0;
    Flow *flow = w->flow;
    UndoHistory *h = flow->undo;
    if (!h->rings || !h->baseline) return 0;
    int back = h->currentSlot;
    if (redo) {
        // Redo looks one slot ahead, since undo has already stepped back: after undoing slot 2,
        // currentSlot is 1 and redo applies slot 2. Reaching writeSlot means that nothing is left
        // to redo.
        h->currentSlot = (h->currentSlot + 1) % kUndoSlots;
        if (h->currentSlot == h->writeSlot) {
            h->currentSlot = back;
            return 0;
        }
    }
    int k = h->currentSlot;
    SymbolTable *d = redo ? h->after[k] : h->before[k];
    if (!d) {
        h->currentSlot = back;
        return 0;
    }
    SymbolTable *t = flow->table;
    SymbolTable *b = h->baseline;
    for (const SymbolRecord &e : d->records) {
        int s = e.work0;
        // The stored slot may lie beyond either table, for example after compaction shrank the
        // live one, so each is grown on its own.
        if (s >= t->capacity) RegistSymbol(t, s + 1 - t->capacity);
        if (s >= b->capacity) RegistSymbol(b, s + 1 - b->capacity);
        restoreInto(t, s, e, true, flow);
        restoreInto(b, s, e, false, flow);
    }
    flow->modified = flow->autoModified = 1;
    // Count, blank and the chain heads must match the restored records, because the next newSymbol
    // takes its slot from them.
    TableState st = storedState(d);
    t->count = st.count;
    t->blank = st.blank;
    t->freeText = st.freeText;
    t->startLine = st.startLine;
    t->startX = st.startX;
    t->startY = st.startY;
    storeState(b, st);
    b->count = st.count;
    b->blank = st.blank;
    // Undo and redo of a step both return to the scroll position saved when it was recorded.
    if (const UndoView *v = h->views[k]) {
        w->hpos = v->hpos;
        w->vpos = v->vpos;
        w->hrange = v->hrange;
        w->vrange = v->vrange;
        w->view.hpos = v->hpos;
        w->view.vpos = v->vpos;
    }
    h->afterUndo = 1;
    // Steps back with wrap-around, so from slot 0 it goes to 31. After a redo currentSlot stays,
    // as that step is the next one to undo.
    if (!redo && h->currentSlot != h->writeSlot) h->currentSlot = (h->currentSlot + kUndoSlots - 1) % kUndoSlots;
    // The deltas carry no column index, so it is derived again from the restored heads.
    rebuildColumnIndex(t);
    layoutEdit(w);
    w->pickPending = 0;
    w->source = w->target = -1;
    return 1;
}

std::string undoResultText(const Flow *flow, int result, int redo)
{
    const UndoHistory *h = flow ? flow->undo : nullptr;
    char slots[40];
    // Two ints with sign take at most 26 bytes here, terminator included. Without a history the
    // text shows [0/0], and after an undo the first number is already the slot stepped back to.
    std::snprintf(slots, sizeof slots, "[%d/%d]", h ? h->currentSlot : 0, h ? h->writeSlot : 0);
    std::string s = redo ? "リドゥ " : "アンドゥ";
    s += result ? "しました。  " : "できません。";
    return s + slots;
}

void showUndoResult(FlowEdit *w, int result, int redo)
{
    if (!w) return;
    std::string s = undoResultText(w->flow, result, redo);
    showBalloon(w->flow, s.c_str());
}

void dropHistory(Flow *flow)
{
    if (!flow || !flow->undo) return;
    freeHistory(flow->undo);
    flow->undo = nullptr;
}

void restartHistory(Flow *flow)
{
    if (!flow || !flow->table) return;
    dropHistory(flow);
    // The baseline is made at once, so the next change becomes the first step. After dropHistory
    // alone, the next recordStep would only make a baseline.
    createBaseline(flow, historyOf(flow));
}

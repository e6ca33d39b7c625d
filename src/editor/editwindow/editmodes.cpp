// The two edit modes over a flow: placing the palette's symbol, picking a
// source and a target to connect, cutting lines, moving and selecting.
#include "editor/editwindow/editmodes.h"

#include "document/document.h"
#include "flow/undo.h"

#include <algorithm>
#include <cmath>

namespace {

// The position in this table is the button number, so the order must match the palette's buttons:
// kSymEnd is button 0, kSymFreeText button 14. paletteButtonOf searches it the other way round.
const int kPaletteTypes[kPaletteSymbols] = {
    kSymEnd,    kSymCall,   kSymPrepare,        kSymData,   kSymLabel,     kSymManualInput, kSymPrinted,
    kSymDecision, kSymDisplay, kSymJumpOut,     kSymManualOperation, kSymLoopStart, kSymCalc, kSymLoopEnd,
    kSymFreeText, kSymSwitch, kSymCase,         kSymDefault, kSymBreak,    kSymEndSwitch,
};

// Symbols stand on whole rows and the points between rows are halves: 3.0 passes, 3.5 does not.
bool whole(float v) { return v == std::floor(v); }

bool live(const SymbolTable *t, int i)
{
    const SymbolRecord *r = symbolAt(t, i);
    return r && !(r->status & kStatusFree);
}

// The line a click at the point falls on: the record it enters, -1 none.
int lineAt(FlowEdit *w, GridPoint g)
{
    PositionClass c = classifyPosition(w, g.x, g.y);
    // Only a point inside a column lies on a line; for that class, field b holds the record.
    if (c.code != kPosInsideColumn) return -1;
    return c.b;
}

} // namespace

EditState &editState()
{
    static EditState state;
    return state;
}

int paletteType(int button) { return button >= 0 && button < kPaletteSymbols ? kPaletteTypes[button] : -1; }

int paletteButtonOf(int type)
{
    for (int i = 0; i < kPaletteSymbols; i++)
        if (kPaletteTypes[i] == type) return i;
    return -1;
}

int symbolAtPoint(FlowEdit *w, GridPoint g)
{
    // A half row is a gap between symbols, so it is turned away before any search.
    if (!w || !w->flow || !w->flow->table || !whole(g.y)) return -1;
    PositionClass c = classifyPosition(w, g.x, g.y);
    if (c.code != kPosOnSymbol || !live(w->flow->table, c.a)) {
        // Free text stands in no column: it is found by its own cell.
        for (int rec : freeTextChain(w->flow->table)) {
            // Both positions are cut to whole numbers before they are compared, so a free text is
            // hit anywhere in its cell. Records at kAttachedX have no cell of their own and are
            // passed over.
            const SymbolRecord &r = w->flow->table->records[static_cast<size_t>(rec)];
            if (r.x != kAttachedX && static_cast<int>(r.x) == static_cast<int>(g.x) &&
                static_cast<int>(r.y) == static_cast<int>(g.y))
                return rec;
        }
        return -1;
    }
    if (w->flow->table->records[c.a].type == kSymHead) return -1;
    return c.a;
}

GridPoint cellOf(const FlowView *view, double px, double py)
{
    GridPoint g = gridPointAt(view, px, py);
    // A scale of zero or less would break the division, so it counts as 1.
    double s = view->scale > 0.0 ? view->scale : 1.0;
    // Pixels are turned into chart units before the row is taken: at scale 2, a pointer 100 pixels
    // down lies 50 units below vpos. Only y is replaced; x stays as gridPointAt gave it.
    g.y = static_cast<float>(static_cast<long long>(view->vpos + py / s) / kRowHeight);
    return g;
}

ModeResult placementClick(FlowEdit *w, int type, GridPoint g)
{
    ModeResult r;
    r.consumed = 1;
    // Image buttons have type -1: the click is used up but places nothing.
    if (type < 0) return r;
    int n = placeSymbol(w, type, g.x, g.y, 0);
    if (n > 0 && type == kSymFreeText) {
        // The text is set only after the symbol exists, so the flow is laid out once more to take
        // it in.
        w->flow->table->records[n].comment2 = editState().freeText;
        layoutEdit(w);
    }
    r.changed = n > 0;
    return r;
}

// Works in two clicks, with pickPending telling which one is due. The first stores source and
// direction and reports no change, so no undo step is recorded until the second has connected
// something.
ModeResult connectionClick(FlowEdit *w, GridPoint g)
{
    ModeResult r;
    r.consumed = 1;
    SymbolTable *t = w->flow->table;
    if (!w->pickPending) {
        int s = symbolAtPoint(w, g);
        if (s >= 0) {
            int cat = symbolCategory(t->records[s].type);
            // A click on a symbol itself starts a sideways pick, and only for the two branch
            // categories. On any other symbol the click is consumed without effect.
            if (cat == kCatBranch || cat == kCatBranchOut) {
                w->source = s;
                w->direction = 1;
                w->pickPending = 1;
            }
            return r;
        }
        if (!whole(g.y)) {
            // The gap belongs to the symbol half a row up: a click at 4.5 looks for a symbol at
            // 4.0.
            int above = symbolAtPoint(w, GridPoint{g.x, g.y - 0.5f});
            if (above >= 0) {
                const SymbolRecord &a = t->records[above];
                // A downward pick needs a free lower end: no next record, or a link that is not
                // joined. Otherwise the click goes on to the cutting of lines below.
                if (a.next1 < 0 || a.link1Con != kJoined) {
                    w->source = above;
                    w->direction = 2;
                    w->pickPending = 1;
                    return r;
                }
            }
        }
        int line = lineAt(w, g);
        if (line >= 0 && IsVConnectFrom1(t, line)) {
            disconnectLine(w, line);
            r.changed = 1;
        }
        return r;
    }
    int target = symbolAtPoint(w, g);
    int kind = 1;
    // No symbol under the second click: the line there becomes the target, with kind 0 instead of
    // 1.
    if (target < 0) {
        target = lineAt(w, g);
        kind = 0;
    }
    if (target < 0 || target == w->source) {
        w->pickPending = 0; // a click on nothing drops the pick
        return r;
    }
    w->target = target;
    w->targetKind = kind;
    w->clickX = g.x;
    w->clickY = g.y;
    r.changed = connectSymbols(w) != 0;
    // The pick ends even when connectSymbols changed nothing, so the next click starts with a new
    // source.
    w->pickPending = 0;
    return r;
}

ModeResult dropSymbol(FlowEdit *w, int record, GridPoint g)
{
    ModeResult r;
    r.consumed = 1;
    const SymbolRecord *s = symbolAt(w->flow->table, record);
    // Dropped where it already stands, the symbol is left alone and no undo step arises.
    if (!s || (s->x == g.x && s->y == g.y)) return r;
    r.changed = moveSymbol(w, record, g.x, g.y) == 1;
    return r;
}

int selectRectangle(FlowEdit *w, GridPoint a, GridPoint b, int how)
{
    SymbolTable *t = w->flow->table;
    // The corners may come in any order, and the edges count as inside: (3,5) and (1,2) cover x 1
    // to 3 and y 2 to 5.
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (how == kSelectReplace) clearSelection(w);
    // Bounded by the written records as well as by the capacity, so the loop stays within the
    // table.
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 1; i <= range; i++) {
        if (!live(t, i)) continue;
        SymbolRecord &r = t->records[i];
        if (r.type == kSymHead || r.x == kAttachedX) continue;
        if (r.x < x0 || r.x > x1 || r.y < y0 || r.y > y1) continue;
        if (how == kSelectRemove) r.status &= ~kStatusSelected;
        else r.status |= kStatusSelected;
    }
    return selectedCount(w);
}

int selectedCount(const FlowEdit *w)
{
    const SymbolTable *t = w->flow->table;
    int n = 0;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++)
        if (live(t, i) && (t->records[i].status & kStatusSelected)) n++;
    return n;
}

void clearSelection(FlowEdit *w)
{
    SymbolTable *t = w->flow->table;
    for (SymbolRecord &r : t->records) r.status &= ~kStatusSelected;
}

void selectSymbol(FlowEdit *w, int record)
{
    SymbolRecord *r = symbolAt(w->flow->table, record);
    if (!r || (r->status & kStatusFree)) return;
    // Tested before the flag is set: picking a member of a selection keeps the whole group, so a
    // menu opened on it acts on all of it.
    if (!(r->status & kStatusSelected)) clearSelection(w);
    r->status |= kStatusSelected;
}

int newestClipboardSlot(const ProgramList *list)
{
    if (!list) return -1;
    // Searched from the top, since the highest filled slot counts as the newest.
    for (int k = kClipboardSlots - 1; k >= 0; k--)
        if (list->clipboardSlots[k]) return k;
    return -1;
}

unsigned selectionCapabilities(const FlowEdit *w, const ProgramList *list)
{
    unsigned caps = kCapAdd;
    if (selectedCount(w) > 0) caps |= kCapPack | kCapDelete | kCapCopy | kCapRemove;
    // Copies need the program list; a flow outside any program has none.
    if (!list) caps &= ~static_cast<unsigned>(kCapCopy);
    // A null list gives -1 here, so paste is off as well. With nothing selected and an empty
    // clipboard only kCapAdd remains, 16.
    if (newestClipboardSlot(list) >= 0) caps |= kCapPaste;
    return caps;
}

int doubleClickAt(FlowEdit *w, GridPoint g, int *record)
{
    int rec = symbolAtPoint(w, g);
    // Stored before the pack test, so that on -1 the caller still learns which symbol was hit, or
    // -1 for none.
    if (record) *record = rec;
    SymbolTable *t = w->flow->table;
    if (rec < 0 || !(isPackTop(t, rec) || isPackBottom(t, rec))) return -1;
    return togglePack(w, rec);
}

int canUndo(const Flow *flow)
{
    const UndoHistory *h = flow ? flow->undo : nullptr;
    return h && h->rings && h->before[h->currentSlot] != nullptr;
}

int canRedo(const Flow *flow)
{
    const UndoHistory *h = flow ? flow->undo : nullptr;
    if (!h || !h->rings) return 0;
    // The slots form a ring: from the last one, kUndoSlots - 1, the next is 0. Reaching writeSlot
    // means that no later step is recorded.
    int next = (h->currentSlot + 1) % kUndoSlots;
    return next != h->writeSlot && h->after[next] != nullptr;
}

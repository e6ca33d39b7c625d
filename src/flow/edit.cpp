// Structure editing: classify, place, link, connect, delete with healing,
// packs and moves. Positions come from the layout pass; the operations
// change links and row offsets and then lay the flow out again.
#include "flow/edit.h"

#include "document/uihooks.h"
#include "platform/textcode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

const char kMsgClosedPack1[] = "close中のパック内へのシンボル追加は出来ません。1\n";
const char kMsgClosedPack0[] = "close中のパック内へのシンボル追加は出来ません。0\n";
const char kMsgNestedPack[] = "ネストしたパックがはみ出しています。\nパックを閉じれませんでした。";
const char kMsgPackEndMove[] =
    "パックエンドは、closeしたまま移動出来ません。\nダブルクリックでopenしてから移動してください。。";
const char kMsgStartLine[] = "スタートラインに衝突するため\n移動できません。";
const char kMsgLeftPage[] = "左端ページを拡張しました。";
const char kMsgPackPartSideways[] = "パックの上端・下端は横へ移動できません。\n上下に移動してください。";
const char kMsgInPackSideways[] = "パック内のシンボルは横へ移動できません。\nパックを崩さずに移動できるのは上下だけです。";

namespace {

// The usual way to a record: null for a freed slot as well as a missing one, so a link can be
// followed and tested in one step. The pointer goes stale when newSymbol grows the slot array, so
// code that creates a record has to fetch its pointers again afterwards.
SymbolRecord *R(SymbolTable *t, int rec)
{
    SymbolRecord *r = symbolAt(t, rec);
    return r && !(r->status & kStatusFree) ? r : nullptr;
}

bool isJunction(int type)
{
    return type == kSymMerge || type == kSymMerge2 || type == kSymSideMerge || type == kSymSideMerge2;
}

// A jump record keeps its partner in from2, where other types keep a side or ring link, so code
// that follows the second links has to set jumps aside first.
bool isJump(int type) { return type == kSymJumpOut || type == kSymJumpIn; }
bool isPackPart(int type) { return type == kSymPackTop || type == kSymPackBottom; }

// Extra rows a junction or pack part keeps above itself.
int gapOf(const SymbolRecord *r)
{
    if (!r) return 0;
    // In these types link2Con holds a row count. The record stands at the row of the one above
    // plus link1Rows plus this gap: row 4, link1Rows 1 and gap 2 give row 7.
    if (isJunction(r->type) || r->type == kSymBranchOut || r->type == kSymBranchOut2 || isPackPart(r->type))
        return std::max(0, r->link2Con);
    return 0;
}

// Floor rather than a cast, so -0.5 gives -1 and a point left of or above the grid is not taken
// for column or row 0.
int rowOf(float y) { return static_cast<int>(std::floor(y)); }
int colOf(float x) { return static_cast<int>(std::floor(x)); }

void markModified(Flow *f)
{
    f->modified = 1;
    f->autoModified = 1;
}

// Rows from a to b that keep b where it stands.
int rowsBetween(SymbolTable *t, int a, int b)
{
    SymbolRecord *ra = R(t, a), *rb = R(t, b);
    if (!ra || !rb) return 1;
    // With a on row 3, b on row 8 and two gap rows on b this is 8 - 3 - 2 = 3. The result is at
    // least 1, also for two records on the same row.
    return std::max(1, rowOf(rb->y) - rowOf(ra->y) - gapOf(rb));
}

// The top of the column a record hangs in.
int columnHead(const SymbolTable *t, int rec)
{
    int cur = rec;
    // The step limit ends the walk even if damaged links form a loop; the other link walks here
    // count steps for the same reason.
    for (int steps = 0; symbolAt(t, cur) && steps < t->capacity; steps++) {
        int up = fromOf(t, cur);
        if (up < 0) return cur;
        cur = up;
    }
    return cur;
}

int columnHeadAt(const SymbolTable *t, int col)
{
    if (col < 0 || col >= t->indexSize || col >= static_cast<int>(t->index.size())) return -1;
    return t->index[col].head;
}

void deleteRecord(SymbolTable *t, int rec, bool followPack);

} // namespace

void initFlowEdit(FlowEdit *w, Flow *flow)
{
    w->flow = flow;
    w->view.flow = flow;
}

void syncPackMarks(SymbolTable *t)
{
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++) {
        SymbolRecord &r = t->records[i];
        if ((r.status & kStatusFree) || !isPackPart(r.type)) continue;
        int top = r.type == kSymPackTop ? i : matchingPackTop(t, i);
        if (top >= 0) r.status = packClosed(t, top) ? r.status | kStatusClosed : r.status & ~kStatusClosed;
    }
}

void layoutEdit(FlowEdit *w)
{
    if (!w || !w->flow) return;
    // Moves and copies can take pieces of a pack into another ring, whose
    // leader's mark then holds for them.
    syncPackMarks(w->flow->table);
    w->view.flow = w->flow;
    relayout(&w->view, 7);
}

// ---------------------------------------------------------------- classify

PositionClass classifyPosition(FlowEdit *w, float x, float y)
{
    // Needs current positions and a current column index. In the result, a is the record to attach
    // to, the one hit, or the neighbouring head for a new column; b is set only between two
    // records, as the lower one.
    SymbolTable *t = w->flow->table;
    PositionClass pc;
    if (t->count == 0) {
        pc.code = kPosEmptyFlow;
        return pc;
    }
    int c = colOf(x);
    int head = columnHeadAt(t, c);
    if (R(t, head)) {
        // The head itself is not a hit: the walk starts below it, so a point over the first symbol
        // is inside the column with a = head. With symbols on rows 3 and 6, y = 5 gives a on row 3
        // and b on row 6.
        int above = head;
        int rec = t->records[head].next1;
        for (int steps = 0; R(t, rec) && steps < t->capacity; steps++) {
            SymbolRecord *r = R(t, rec);
            if (r->y == y) {
                pc.code = kPosOnSymbol;
                pc.a = rec;
                return pc;
            }
            if (r->y > y) {
                pc.code = kPosInsideColumn;
                pc.a = above;
                pc.b = rec;
                return pc;
            }
            above = rec;
            // The inside of a closed pack has no place on the grid: a point
            // there is on the pack's bottom.
            if (r->type == kSymPackTop && packClosed(t, rec)) {
                int bottom = matchingPackBottom(t, rec);
                if (SymbolRecord *b = R(t, bottom)) {
                    if (b->y > y) {
                        pc.code = kPosOnSymbol;
                        pc.a = bottom;
                        return pc;
                    }
                    // Goes on with the bottom itself, not the record after it, so that a y equal
                    // to the bottom's row still matches on the next turn.
                    rec = bottom;
                    continue;
                }
            }
            rec = r->next1;
        }
        pc.code = kPosBelowColumn;
        pc.a = above;
        return pc;
    }
    pc.code = kPosNewColumn;
    int sc = colOf(t->startX);
    // Steps from the new column toward the start column and stops at the first head found. With
    // the start at 2 and heads at 2 and 4, a new column 6 looks at 5, then 4, and gets the head of
    // 4.
    int step = c > sc ? -1 : 1;
    for (int k = c + step; k != sc && std::abs(k - sc) < std::abs(c - sc) + 1; k += step) {
        int h = columnHeadAt(t, k);
        if (R(t, h)) {
            pc.a = h;
            return pc;
        }
    }
    // Left of the start grid too the head of the start grid's column is
    // the anchor: the new head goes in front of it and takes the start line.
    pc.a = columnHeadAt(t, sc);
    if (!R(t, pc.a)) pc.a = t->startLine;
    return pc;
}

// ---------------------------------------------------------------- linker

void linkSymbol(SymbolTable *t, float x, float y, const PositionClass &cls, int mode, int n)
{
    SymbolRecord *N = R(t, n);
    if (!N) return;
    N->x = x;
    N->y = y;
    SymbolRecord *A = R(t, cls.a);
    // Mode 0 hangs n below a, 1 puts n in front of a, 3 sets it between a and b, 5 adds a head to
    // the start line, 13 hangs a whole column part below a, and 41 gives n the place of a, which
    // then follows it.
    switch (mode) {
    case 0: {
        if (!A) return;
        int rows = rowOf(y) - rowOf(A->y);
        setLink1(t, cls.a, n, rows, rows < 2 ? kJoined : kUnjoined);
        break;
    }
    case 1: {
        if (!A) return;
        int rows = rowOf(A->y) - rowOf(y);
        int con = rows < 2 && !isSideMerge(t, cls.a) ? kJoined : kUnjoined;
        setLink1(t, n, cls.a, rows, con);
        break;
    }
    case 3: {
        if (!A) return;
        int b = cls.b >= 0 ? cls.b : A->next1;
        SymbolRecord *B = R(t, b);
        int old = A->link1Con;
        int r1 = rowOf(y) - rowOf(A->y);
        int r2 = B ? rowOf(B->y) - rowOf(y) - gapOf(B) : 1;
        int c1 = kJoined, c2 = kJoined;
        // Splitting a joined line keeps both halves joined at any distance. An unjoined one joins
        // only where the new neighbours touch: rows 2 and 6 with n on row 3 give a joined upper
        // half and an unjoined lower one of 3 rows.
        if (old != kJoined) {
            c1 = r1 < 2 ? kJoined : kUnjoined;
            c2 = r2 < 2 ? kJoined : kUnjoined;
        }
        r1 = std::max(1, r1);
        r2 = std::max(1, r2);
        if (N->type == kSymHead) c1 = c2 = kUnjoined;
        setLink1(t, cls.a, n, r1, c1);
        if (B) setLink1(t, n, b, r2, c2);
        break;
    }
    case 5: {
        if (!A) return;
        N->y = A->y;
        int p = cls.a;
        if (x > A->x) {
            for (int steps = 0; steps < t->capacity; steps++) {
                SymbolRecord *nx = R(t, t->records[p].next2);
                if (!nx || nx->x >= x) break;
                p = t->records[p].next2;
            }
            int after = t->records[p].next2;
            // The old offset is split between the two links: heads in columns 1 and 5 with a new
            // one in 3 become 2 and 2, so the heads further right keep their columns.
            setLink2(t, p, n, colOf(x) - colOf(t->records[p].x), 0);
            if (SymbolRecord *nx = R(t, after)) setLink2(t, n, after, colOf(nx->x) - colOf(x), 0);
            else N->next2 = -1;
        } else {
            for (int steps = 0; steps < t->capacity; steps++) {
                SymbolRecord *pv = R(t, t->records[p].from2);
                if (!pv || pv->x <= x) break;
                p = t->records[p].from2;
            }
            int before = t->records[p].from2;
            if (R(t, before)) {
                setLink2(t, before, n, colOf(x) - colOf(t->records[before].x), 0);
            } else {
                // A new first head: the start grid is where the start line
                // begins, so it moves along and every column keeps its place.
                t->startLine = n;
                N->from2 = -1;
                t->startX = static_cast<float>(colOf(x));
            }
            setLink2(t, n, p, colOf(t->records[p].x) - colOf(x), 0);
        }
        break;
    }
    case 13: {
        if (!A) return;
        setLink1(t, cls.a, n, std::max(1, rowOf(y) - rowOf(A->y) + 1), kUnjoined);
        N->status |= kStatusChanged;
        if (SymbolRecord *bottom = R(t, columnBottom(t, n))) bottom->status |= kStatusChanged;
        break;
    }
    case 41: {
        if (!A) return;
        int u = A->from1;
        if (SymbolRecord *U = R(t, u)) {
            // A side merge takes nothing in from above, so a branch-out put over it is joined to
            // the record above but left unjoined from the merge. In the other case n inherits the
            // distance and join state of a's old link, and a follows joined, one row down.
            if (isSideMerge(t, cls.a) && (N->type == kSymBranchOut || N->type == kSymBranchOut2)) {
                setLink1(t, u, n, 1, kJoined);
                setLink1(t, n, cls.a, 1, kUnjoined);
            } else {
                setLink1(t, u, n, std::max(1, rowOf(A->y) - rowOf(U->y) - gapOf(A)), U->link1Con);
                setLink1(t, n, cls.a, 1, kJoined);
            }
        } else {
            setLink1(t, n, cls.a, 1, kJoined);
        }
        break;
    }
    default:
        ZorPrint("上書き廃止!!(SymbolLinker(OVERLAP_O))\n");
        break;
    }
}

// ---------------------------------------------------------------- place

namespace {

// The outgoing jump terminal ends its column part; an incoming partner
// carries on below it.
void makeJumpPair(SymbolTable *t, Flow *flow, int n)
{
    int head = columnHead(t, n);
    if (symbolType(t, head) != kSymHead) ZorPrint("仮分岐のはずなのに[%d]\n", head);
    int col = coverColumn(t, colOf(t->records[n].x));
    if (t->index[col].head == -1 && symbolType(t, head) == kSymHead) {
        t->index[col].head = head;
        t->records[head].x = static_cast<float>(col);
        t->records[head].y = t->startY;
    }
    int p = newSymbol(flow, kSymJumpIn);
    SymbolRecord &N = t->records[n];
    SymbolRecord &P = t->records[p];
    P.x = N.x;
    P.y = N.y;
    // Read before n is linked to p, which replaces next1. A column n, D ends up as n, p, D, with p
    // joined to D and n unjoined from p.
    int below = N.next1;
    if (R(t, below)) setLink1(t, p, below, 1, kJoined);
    else {
        P.link1Rows = 1;
        P.link1Con = kJoined;
    }
    setLink1(t, n, p, 1, kUnjoined);
    setJumpPartners(t, n, p);
}

bool placeableType(int type)
{
    return type != kSymStart && type != kSymHead && type != kSymJumpIn && !isPackPart(type);
}

// Keeps the never-joined rules after a type changed in place.
void enforceJoinRules(SymbolTable *t, int rec)
{
    SymbolRecord *r = R(t, rec);
    if (!r) return;
    if (SymbolRecord *u = R(t, r->from1); u && forcedUnjoined(u->type, r->type)) u->link1Con = kUnjoined;
    if (SymbolRecord *d = R(t, r->next1); d && forcedUnjoined(r->type, d->type)) r->link1Con = kUnjoined;
}

int placeNoLayout(FlowEdit *w, int type, float x, float y, int insertMode)
{
    Flow *flow = w->flow;
    SymbolTable *t = flow->table;
    // Marked modified only once something is placed: a refused click or
    // one that leaves the symbol as it was changes nothing.
    if (t->count < 1) {
        newFlowContents(flow);
        markModified(flow);
    }
    if (type == kSymFreeText) {
        markModified(flow);
        int n = newSymbol(flow, kSymFreeText);
        t->records[n].x = x;
        t->records[n].y = y;
        linkFreeText(t, n);
        return n;
    }
    if (y <= t->startY) return 0;
    // The grid has no columns left of column 0; a move grows it by a page.
    if (colOf(x) < 0) return 0;
    if (!placeableType(type)) return -1;
    bool above = false;
    if (y != std::floor(y)) {
        y = std::floor(y) + 1.0f;
        above = insertMode != 1;
    }
    if (insertMode == 2) above = true;
    x = static_cast<float>(colOf(x));
    PositionClass cls = classifyPosition(w, x, y);
    int n = -1;
    switch (cls.code) {
    case kPosNewColumn: {
        int h = newSymbol(flow, kSymHead);
        t->records[h].x = x;
        linkSymbol(t, x, t->startY, cls, 5, h);
        n = newSymbol(flow, type);
        PositionClass below{kPosBelowColumn, h, -1};
        linkSymbol(t, x, y, below, 0, n);
        break;
    }
    case kPosInsideColumn:
        n = newSymbol(flow, type);
        linkSymbol(t, x, y, cls, 3, n);
        break;
    case kPosOnSymbol: {
        SymbolRecord *a = R(t, cls.a);
        if (above) {
            if (a->type == kSymPackBottom) {
                int top = matchingPackTop(t, cls.a);
                if (top < 0) {
                    showBalloon(flow, kMsgClosedPack0);
                    return -1;
                }
                if (packClosed(t, top)) {
                    showBalloon(flow, kMsgClosedPack1);
                    return -1;
                }
            }
            n = newSymbol(flow, type);
            linkSymbol(t, x, y, cls, 41, n);
            break;
        }
        if (type == kSymJumpOut) return -1;
        if (isJump(a->type) || isPackPart(a->type) || a->type == kSymHead) return -1;
        if (a->next2 == -1 && a->from2 == -1 && a->type != type) {
            markModified(flow);
            int fresh = newSymbol(flow, type);
            a = R(t, cls.a); // the slot array may have grown
            const SymbolRecord &f = t->records[fresh];
            a->type = f.type;
            a->status = f.status;
            // A fresh decision's polarity ("yes" downward), not the old symbol's bytes.
            a->attrHigh = f.attrHigh;
            a->attrLow = f.attrLow;
            freeSymbol(t, fresh);
            enforceJoinRules(t, cls.a);
        }
        return cls.a;
    }
    case kPosBelowColumn:
        n = newSymbol(flow, type);
        linkSymbol(t, x, y, cls, 0, n);
        break;
    default:
        return -1;
    }
    if (n < 0) return -1;
    markModified(flow);
    t->records[n].x = x;
    t->records[n].y = y;
    if (type == kSymJumpOut) makeJumpPair(t, flow, n);
    return n;
}

} // namespace

int placeSymbol(FlowEdit *w, int type, float x, float y, int insertMode)
{
    int n = placeNoLayout(w, type, x, y, insertMode);
    layoutEdit(w);
    return n;
}

// ---------------------------------------------------------------- connect

namespace {

void setSecondExit(FlowEdit *w, int s, int j, int cols)
{
    SymbolTable *t = w->flow->table;
    setLink2(t, s, j, cols, kJoined);
}

void joinFrom1(SymbolTable *t, int rec)
{
    SymbolRecord *r = R(t, rec);
    if (!r) return;
    if (SymbolRecord *u = R(t, r->from1); u && !forcedUnjoined(u->type, r->type)) {
        u->link1Con = kJoined;
        u->saved[0] = r->saved[0] = 0;
    }
}

void dropSecondExit(FlowEdit *w, int s)
{
    SymbolTable *t = w->flow->table;
    // The record the old exit ran into is deleted as well, and it may be the very target of the
    // new connection, which is why connectSymbols looks the target up again before it adds a side
    // merge.
    int old = t->records[s].next2;
    if (R(t, old)) {
        deleteSymbol(t, old);
        layoutEdit(w);
    }
    t->records[s].next2 = -1;
}

// A junction at a clicked point: a click on a row means the half row below.
int placeJunction(FlowEdit *w, int type, float x, float y)
{
    // placeNoLayout turns the half row into an insertion: a click at 5 becomes 5.5, then row 6
    // with above set, so the junction goes in front of a symbol there instead of replacing it.
    if (y == std::floor(y)) y += 0.5f;
    int j = placeNoLayout(w, type, x, y, 0);
    layoutEdit(w);
    return j;
}

} // namespace

int connectSymbols(FlowEdit *w)
{
    Flow *flow = w->flow;
    SymbolTable *t = flow->table;
    markModified(flow);
    int s = w->source, tg = w->target;
    SymbolRecord *S = R(t, s);
    SymbolRecord *T = R(t, tg);
    w->pickPending = 0;
    // Free text stands apart from the chart: no line leaves or reaches it.
    if (!S || !T || s == tg || S->type == kSymFreeText || T->type == kSymFreeText) return 0;
    int cat = symbolCategory(S->type);
    ZorPrint("connect type(%d->%d)\n", cat, w->direction);
    if (w->direction == 2 && (cat == 0 || cat == 1 || cat == 2 || cat == 3 || cat == 8) && S->type != kSymHead) {
        if (T->x == S->x) {
            if (w->targetKind != 0) return 0;
            if (S->next1 == tg) {
                if (!forcedUnjoined(S->type, T->type)) S->link1Con = kJoined;
                S->link1Rows = rowsBetween(t, s, tg);
                layoutEdit(w);
                return 1;
            }
            int x = S->next1;
            SymbolRecord *X = R(t, x);
            if (X && X->next1 == tg && isPackPart(X->type)) {
                setLink1(t, s, x, rowsBetween(t, s, x), kJoined);
                setLink1(t, x, tg, rowsBetween(t, x, tg), kJoined);
                layoutEdit(w);
                return 1;
            }
        }
        float sx = S->x, sy = S->y;
        int j = placeJunction(w, kSymMerge, w->clickX, w->clickY);
        if (!R(t, j) || t->records[j].type != kSymMerge) return 0;
        if (t->records[j].x != sx) joinFrom1(t, j);
        // The branch-out junction goes directly below the source.
        int b = newSymbol(flow, kSymBranchOut);
        S = R(t, s);
        int below = S->next1;
        int oldRows = S->link1Rows;
        setLink1(t, s, b, 1, kJoined);
        if (R(t, below)) setLink1(t, b, below, std::max(1, oldRows - 1), kUnjoined);
        t->records[b].x = sx;
        t->records[b].y = sy + 1.0f;
        setLink2(t, b, j, colOf(t->records[j].x) - colOf(sx), kJoined);
        layoutEdit(w);
        return 1;
    }
    // Sideways only from a decision: a column head's second link is the start line.
    if (w->direction == 1 && S->type == kSymDecision) {
        if (T->x == S->x || IsVConnectFrom1(t, tg) || w->targetKind != 0) {
            bool same = T->x == S->x;
            int cols = colOf(T->x) - colOf(S->x);
            dropSecondExit(w, s);
            int j = placeJunction(w, kSymMerge, same ? S->x : T->x, w->clickY);
            if (!R(t, j) || t->records[j].type != kSymMerge) return 0;
            setSecondExit(w, s, j, same ? 0 : cols);
            if (same) joinFrom1(t, j);
        } else {
            dropSecondExit(w, s);
            T = R(t, tg);
            if (!T) return 0;
            int u = T->from1;
            if (!R(t, u)) return 0;
            int j = newSymbol(flow, kSymSideMerge);
            T = R(t, tg);
            S = R(t, s);
            PositionClass between{kPosInsideColumn, u, tg};
            linkSymbol(t, T->x, T->y - 1.0f, between, 3, j);
            setLink1(t, j, tg, 1, kJoined);
            setSecondExit(w, s, j, colOf(T->x) - colOf(S->x));
            S->link2Rows = rowOf(T->y) - rowOf(S->y);
        }
        layoutEdit(w);
        return 1;
    }
    return 0;
}

void disconnectLine(FlowEdit *w, int record)
{
    SymbolTable *t = w->flow->table;
    SymbolRecord *r = R(t, record);
    if (!r) return;
    // record is the lower end of the line. The join state is kept in the upper record, and only
    // that changes: links and rows stay as they are.
    if (SymbolRecord *u = R(t, r->from1)) u->link1Con = kUnjoined;
    markModified(w->flow);
    layoutEdit(w);
}

// ---------------------------------------------------------------- delete

namespace {

// Finds the piece whose link 2 leads to rec. The ring's leader has no from2 to answer this, so the
// ring is walked: in A, B, C led by A the answer for A is C.
int ringBefore(SymbolTable *t, int rec)
{
    int cur = t->records[rec].next2;
    for (int steps = 0; R(t, cur) && steps < t->capacity; steps++) {
        if (t->records[cur].next2 == rec) return cur;
        cur = t->records[cur].next2;
    }
    return -1;
}

// Heals the links around rec, frees it, and then deletes the records that have lost their purpose,
// gathered in later. followPack takes the matching pack part along; the partner is deleted with it
// false, so the two do not call each other forever. Record 0 is refused, and so is a freed slot,
// which lets callers pass an index that an earlier deletion already took along.
void deleteRecord(SymbolTable *t, int rec, bool followPack)
{
    SymbolRecord *r = R(t, rec);
    if (!r || rec == 0) return;
    if (r->type == kSymFreeText) {
        unlinkFreeText(t, rec);
        freeSymbol(t, rec);
        return;
    }
    // A head goes only when its column is empty, and the sole head of the start line stays, so
    // t->startLine keeps naming a record.
    if (r->type == kSymHead && (r->next1 >= 0 || (rec == t->startLine && !R(t, r->next2)))) return;
    if (r->type == kSymHead && rec == t->startLine) {
        // An emptied first column: the start line begins at the next head.
        t->startLine = r->next2;
        t->startX += static_cast<float>(r->link2Cols);
    }
    r->status &= kStatusFree;
    std::vector<int> later;
    int packPartner = -1;
    if (followPack && r->type == kSymPackTop) packPartner = matchingPackBottom(t, rec);
    if (followPack && r->type == kSymPackBottom) packPartner = matchingPackTop(t, rec);
    if (isJump(r->type)) {
        int p = r->from2;
        r->from2 = -1;
        if (SymbolRecord *pr = R(t, p); pr && pr->from2 == rec) {
            pr->from2 = -1;
            later.push_back(p);
        }
    }
    int u = r->from1, d = r->next1;
    SymbolRecord *U = R(t, u);
    SymbolRecord *D = R(t, d);
    if (U) {
        bool unjoined = U->link1Con == kUnjoined;
        U->next1 = D ? d : -1;
        // The healed link is joined only when both links around r were: an unjoined upper link
        // stays, and a joined one takes over the state of r's own link.
        if (!unjoined) U->link1Con = r->link1Con;
        if (!D) {
            // A head with nothing left below it loses its index entry and is deleted at the end,
            // so an emptied column does not stay on the start line unless it is the only one.
            if (U->type == kSymHead) {
                int col = colOf(U->x);
                if (columnHeadAt(t, col) == u) t->index[col].head = -1;
                later.push_back(u);
            } else {
                U->link1Rows = 0;
            }
        }
    }
    if (D) D->from1 = U ? u : -1;
    if (U && D) {
        // On one row the positions say nothing about the distance, so the two row counts are
        // added. Otherwise the rows are set so that D stays put: U on row 2 and D on row 7 with
        // one gap row give 4.
        if (r->y == U->y) U->link1Rows += r->link1Rows;
        else U->link1Rows = std::max(1, rowOf(D->y) - rowOf(U->y) - gapOf(D));
        if (forcedUnjoined(U->type, D->type)) U->link1Con = kUnjoined;
    }
    if (isPackPart(r->type)) {
        int next = r->next2;
        if (R(t, next) && next != rec) {
            bool leader = r->from2 < 0;
            int p = leader ? ringBefore(t, rec) : r->from2;
            // The link that closes the ring leaves the leader without from-2.
            bool nextLeads = t->records[next].from2 < 0;
            if (R(t, p)) {
                // The gap rows kept above a piece stay with it.
                setLink2(t, p, next, colOf(t->records[next].x) - colOf(t->records[p].x), gapOf(&t->records[p]));
                // In a ring of two the remaining piece now points at itself, and it must lead. The
                // same holds when next already led: setLink2 has just given it a from2 that a
                // leader must not have.
                if (p == next || nextLeads) t->records[next].from2 = -1;
            }
            if (leader) {
                SymbolRecord &nl = t->records[next];
                nl.from2 = -1;
                // Line width and colour are kept on the leader alone, so they pass to the piece
                // that takes over.
                nl.lineWidth = r->lineWidth;
                nl.attrHigh = r->attrHigh;
                nl.attrLow = r->attrLow;
                nl.status = (nl.status & ~kStatusClosed) | (r->status & kStatusClosed);
            }
        }
    } else if (!isJump(r->type)) {
        int f = r->from2, e = r->next2;
        SymbolRecord *F = R(t, f);
        SymbolRecord *E = R(t, e);
        bool dropE = E && isJunction(E->type);
        if (F) {
            // What pointed at rec sideways is treated by kind: a branch-out without its goal is
            // deleted, a head is tied to the head after rec, and otherwise the link is cleared.
            // With heads in columns 1, 3 and 6, removing 3 gives a link of 5 columns.
            if (F->type == kSymBranchOut || F->type == kSymBranchOut2) {
                F->next2 = -1;
                later.push_back(f);
            } else if (E && !dropE) {
                setLink2(t, f, e, colOf(E->x) - colOf(F->x), F->link2Con);
            } else {
                F->next2 = -1;
                F->link2Cols = 0;
            }
        }
        if (E) {
            if (dropE) {
                E->from2 = -1;
                later.push_back(e);
            } else if (E->from2 == rec) {
                E->from2 = F && F->next2 == e ? f : -1;
            }
        }
    }
    freeSymbol(t, rec);
    if (packPartner >= 0) deleteRecord(t, packPartner, false);
    for (int l : later) deleteRecord(t, l, true);
}

} // namespace

void deleteSymbol(SymbolTable *t, int record) { deleteRecord(t, record, true); }

void deleteSelected(FlowEdit *w)
{
    SymbolTable *t = w->flow->table;
    std::vector<int> sel;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++)
        if (SymbolRecord *r = R(t, i); r && (r->status & kStatusSelected) && r->type != kSymHead) sel.push_back(i);
    if (sel.empty()) return;
    markModified(w->flow);
    for (int i : sel) deleteSymbol(t, i);
    rebuildColumnIndex(t);
    layoutEdit(w);
}

// ---------------------------------------------------------------- packs

namespace {

// 0 when the pack parts between first and last (inclusive) nest properly.
bool balancedRun(SymbolTable *t, int first, int last)
{
    // Walks from first to last and counts nesting: top, step, bottom gives 1, 1, 0 and passes,
    // while step, bottom drops to -1 and fails. A last that is not reached from first fails too.
    int depth = 0;
    int cur = first;
    for (int steps = 0; R(t, cur) && steps < t->capacity; steps++) {
        int type = t->records[cur].type;
        if (type == kSymPackTop) depth++;
        if (type == kSymPackBottom && --depth < 0) return false;
        if (cur == last) return depth == 0;
        cur = t->records[cur].next1;
    }
    return false;
}

// Chains the records left to right through link 2; the last points back to
// the first, which keeps no from-2 and leads the ring.
void chainRing(SymbolTable *t, const std::vector<int> &ring)
{
    for (size_t i = 0; i < ring.size(); i++) {
        int a = ring[i], b = ring[(i + 1) % ring.size()];
        setLink2(t, a, b, colOf(t->records[b].x) - colOf(t->records[a].x), 0);
    }
    t->records[ring.front()].from2 = -1;
}

std::vector<int> ringOf(SymbolTable *t, int rec)
{
    // Starts with rec and follows link 2 until it comes round. A record without a link 2 gives a
    // list of just itself and a missing one an empty list, so code that reads the front or back
    // has to pass a live record.
    std::vector<int> out;
    int cur = rec;
    for (int steps = 0; R(t, cur) && steps < t->capacity; steps++) {
        out.push_back(cur);
        cur = t->records[cur].next2;
        if (cur == rec) break;
    }
    return out;
}

// Every piece of a pack, its tops and their bottoms, carries the closed
// mark, so each one tells by itself whether it is part of a closed pack.
void markPackRing(SymbolTable *t, int top, bool closed)
{
    std::vector<int> pieces = ringOf(t, top);
    for (int b : ringOf(t, matchingPackBottom(t, top))) pieces.push_back(b);
    for (int m : ringOf(t, top)) pieces.push_back(matchingPackBottom(t, m));
    for (int p : pieces)
        if (SymbolRecord *r = R(t, p)) {
            if (closed) r->status |= kStatusClosed;
            else r->status &= ~kStatusClosed;
        }
}

// Records the layout puts on the grid: every column from its head, less
// the inside of closed packs.
std::vector<uint8_t> shownRecords(SymbolTable *t)
{
    std::vector<uint8_t> shown(static_cast<size_t>(t->capacity), 0);
    for (int h = t->startLine, n = 0; R(t, h) && n < t->capacity; n++, h = t->records[h].next2)
        for (int c = t->records[h].next1, m = 0; R(t, c) && m < t->capacity && !shown[c]; m++) {
            shown[c] = 1;
            if (t->records[c].type == kSymPackTop && packClosed(t, c)) {
                int b = matchingPackBottom(t, c);
                // Jumps from a closed top to its bottom, which the next turn marks as shown.
                // Without a bottom, c stays on the top, already marked, and the loop ends.
                if (R(t, b)) c = b;
                continue;
            }
            c = t->records[c].next1;
        }
    return shown;
}

// Rings of pack pieces whose order differs between columns (A above B in
// one column, B above A in another, or a longer circle of such): raising
// one pushes the next down, round and round. Marked by ring leader.
std::vector<uint8_t> ringsInCircles(SymbolTable *t, const std::vector<int> &leaders)
{
    std::vector<uint8_t> out(static_cast<size_t>(t->capacity), 0);
    std::map<int, std::vector<std::pair<float, int>>> byColumn; // column: row, ring
    for (size_t k = 0; k < leaders.size(); k++)
        for (int m : ringOf(t, leaders[k])) {
            byColumn[colOf(t->records[m].x)].emplace_back(t->records[m].y, static_cast<int>(k));
        }
    std::vector<std::set<int>> below(leaders.size());
    for (auto &[col, pieces] : byColumn) {
        std::sort(pieces.begin(), pieces.end());
        for (size_t i = 0; i + 1 < pieces.size(); i++)
            if (pieces[i].second != pieces[i + 1].second) below[static_cast<size_t>(pieces[i].second)].insert(pieces[i + 1].second);
    }
    for (size_t k = 0; k < leaders.size(); k++) {
        std::vector<int> todo(below[k].begin(), below[k].end());
        std::vector<uint8_t> seen(leaders.size(), 0);
        while (!todo.empty() && !out[static_cast<size_t>(leaders[k])]) {
            int n = todo.back();
            todo.pop_back();
            if (seen[static_cast<size_t>(n)]) continue;
            seen[static_cast<size_t>(n)] = 1;
            if (n == static_cast<int>(k)) out[static_cast<size_t>(leaders[k])] = 1;
            for (int m : below[static_cast<size_t>(n)]) todo.push_back(m);
        }
    }
    return out;
}

// The pieces of a pack in several columns stand on one row: the gap rows
// kept above each top (and each bottom of an open pack) make up the
// difference to the lowest piece. Packs whose order differs between
// columns cannot all line up: each one raised pushes the other down, and
// their gaps once grew without end, edit after edit (rows in the millions,
// where a float row no longer tells two symbols apart). Those are left as
// they are; the others settle within a pass per ring. Should the passes not
// settle (a circle through junctions between columns) or a row run past
// kMaxRespacedRow, every gap stays as it was.
constexpr int kMaxRespacedRow = 1 << 22;
void respacePacks(FlowEdit *w)
{
    SymbolTable *t = w->flow->table;
    int range = std::min(writtenRange(t), t->capacity - 1);
    std::vector<std::pair<int, int>> before; // pack part, its gap
    std::vector<int> leaders;
    for (int i = 0; i <= range; i++) {
        SymbolRecord *r = R(t, i);
        if (!r || !isPackPart(r->type)) continue;
        before.emplace_back(i, r->link2Con);
        if (r->from2 < 0) leaders.push_back(i);
    }
    layoutEdit(w);
    const std::vector<uint8_t> circling = ringsInCircles(t, leaders);
    const int passes = 4 + static_cast<int>(leaders.size());
    bool sane = true;
    for (int pass = 0; pass < passes && sane; pass++) {
        if (pass > 0) layoutEdit(w);
        std::vector<uint8_t> shown = shownRecords(t);
        bool changed = false;
        for (int i : leaders) {
            SymbolRecord *r = R(t, i);
            if (!r || circling[static_cast<size_t>(i)]) continue;
            if (r->type == kSymPackBottom && packClosed(t, matchingPackTop(t, i))) continue;
            std::vector<int> ring = ringOf(t, i);
            int target = -(1 << 30);
            bool all = true;
            std::set<int> cols;
            for (int m : ring) {
                // Two pieces in one column can never share a row.
                all = all && shown[m] && cols.insert(colOf(t->records[m].x)).second;
                sane = sane && std::fabs(t->records[m].y) < kMaxRespacedRow;
                if (sane) target = std::max(target, rowOf(t->records[m].y) - gapOf(&t->records[m]));
            }
            if (!all || !sane) continue;
            for (int m : ring) {
                SymbolRecord &p = t->records[m];
                int gap = target - (rowOf(p.y) - gapOf(&p));
                if (gap != p.link2Con) {
                    p.link2Con = gap;
                    changed = true;
                }
            }
        }
        if (!changed && sane) return;
    }
    for (const auto &[rec, gap] : before) t->records[static_cast<size_t>(rec)].link2Con = gap;
    layoutEdit(w);
}

} // namespace

void combineIntoPack(FlowEdit *w)
{
    Flow *flow = w->flow;
    SymbolTable *t = flow->table;
    int range = std::min(writtenRange(t), t->capacity - 1);
    auto selected = [&](int i) {
        SymbolRecord *r = R(t, i);
        return r && (r->status & kStatusSelected) && i != 0 && r->type != kSymHead && r->type != kSymFreeText;
    };
    int c0 = 1 << 30, c1 = -1;
    for (int i = 0; i <= range; i++)
        if (selected(i)) {
            c0 = std::min(c0, colOf(t->records[i].x));
            c1 = std::max(c1, colOf(t->records[i].x));
        }
    auto clearSelection = [&]() {
        for (int i = 0; i <= range; i++) t->records[i].status &= ~kStatusSelected;
    };
    if (c1 < 0) {
        clearSelection();
        return;
    }
    struct Part {
        int first, last;
    };
    std::vector<Part> parts;
    for (int c = c0; c <= c1; c++) {
        int head = columnHeadAt(t, c);
        if (!R(t, head)) continue;
        int first = -1, last = -1;
        for (int cur = t->records[head].next1, steps = 0; R(t, cur) && steps < t->capacity; steps++) {
            if (selected(cur)) {
                if (first < 0) first = cur;
                last = cur;
            }
            cur = t->records[cur].next1;
        }
        if (first < 0) continue;
        // A pack must not cut through another one.
        if (!balancedRun(t, first, last)) {
            ZorPrint("pack異常\n");
            return;
        }
        parts.push_back({first, last});
    }
    if (parts.empty()) {
        clearSelection();
        return;
    }
    markModified(flow);
    // Every top goes on the selection's top row where the record above
    // leaves room (else right below that record), and what stood on that
    // row moves down a row; a bottom takes the row below its last symbol,
    // out of the gap below when there is one. The re-spacing then lines up
    // the tops and the bottoms of all columns.
    int topRow = 1 << 30;
    for (const Part &p : parts) topRow = std::min(topRow, rowOf(t->records[p.first].y));
    std::vector<int> tops, bottoms;
    for (const Part &p : parts) {
        SymbolRecord *f = R(t, p.first);
        int u = f->from1;
        int con = R(t, u) ? t->records[u].link1Con : kUnjoined;
        int top = newSymbol(flow, kSymPackTop);
        f = R(t, p.first);
        SymbolRecord &T = t->records[top];
        int row = topRow;
        if (SymbolRecord *U = R(t, u)) {
            // With the top row at 3, a column whose first symbol is on row 5 under a record on row
            // 1 gets its top on row 3. Under a record on row 4 the top goes to row 5 and the
            // symbol moves to row 6.
            row = std::max(topRow, rowOf(U->y) + 1);
            setLink1(t, u, top, row - rowOf(U->y), con);
        }
        T.x = f->x;
        T.y = static_cast<float>(row);
        setLink1(t, top, p.first, std::max(1, rowOf(f->y) - row - gapOf(f)), con);
        tops.push_back(top);

        int bottom = newSymbol(flow, kSymPackBottom);
        SymbolRecord *l = R(t, p.last);
        int d = l->next1, rows = l->link1Rows, lcon = l->link1Con;
        t->records[bottom].x = l->x;
        t->records[bottom].y = l->y + 1.0f;
        setLink1(t, p.last, bottom, 1, kJoined);
        if (R(t, d)) setLink1(t, bottom, d, std::max(1, rows - 1), lcon);
        bottoms.push_back(bottom);
    }
    chainRing(t, tops);
    chainRing(t, bottoms);
    SymbolRecord &leader = t->records[tops.front()];
    leader.lineWidth = 4;
    leader.attrHigh = static_cast<int32_t>((w->packColour >> 8) & 0xff);
    leader.attrLow = static_cast<int32_t>(w->packColour & 0xff);
    clearSelection();
    respacePacks(w);
}

// Returns 1 when closing is refused, -1 for a top without a ring, and 0 otherwise, whether the
// pack was switched or record is no pack part.
int togglePack(FlowEdit *w, int record)
{
    SymbolTable *t = w->flow->table;
    SymbolRecord *r = R(t, record);
    if (!r) return 0;
    int top = record;
    if (r->type == kSymPackBottom) top = matchingPackTop(t, record);
    else if (r->type != kSymPackTop) return 0;
    if (!R(t, top)) return 0;
    // Not part of a ring: not a pack the user made.
    if (t->records[top].next2 < 0) return -1;
    markModified(w->flow);
    if (packClosed(t, top)) {
        setPackClosed(t, top, 0);
        markPackRing(t, top, false);
        respacePacks(w);
        return 0;
    }
    std::vector<int> ring = ringOf(t, top);
    // Closing needs every pack inside to lie wholly within the columns of this one. A pack over
    // columns 2 and 3 that holds a piece of one over 3 and 4 is refused, since the piece in column
    // 4 would stay in view while its partner is hidden.
    std::set<int> cols;
    for (int m : ring) cols.insert(colOf(t->records[m].x));
    for (int m : ring) {
        int bottom = matchingPackBottom(t, m);
        for (int cur = t->records[m].next1, steps = 0; R(t, cur) && cur != bottom && steps < t->capacity; steps++) {
            if (t->records[cur].type == kSymPackTop)
                for (int n : ringOf(t, cur))
                    if (!cols.count(colOf(t->records[n].x))) {
                        messageBox(-2, -2, kMsgNestedPack);
                        return 1;
                    }
            cur = t->records[cur].next1;
        }
    }
    setPackClosed(t, top, 1);
    markPackRing(t, top, true);
    respacePacks(w);
    return 0;
}

std::vector<int> cleanupPacks(SymbolTable *t)
{
    std::vector<int> leaders;
    // Each deletion starts the scan over, because it takes the bottom along and may hand the lead
    // of the ring to another piece, which would make the gathered leaders wrong.
    for (bool again = true; again;) {
        again = false;
        leaders.clear();
        int range = std::min(writtenRange(t), t->capacity - 1);
        for (int i = 0; i <= range; i++) {
            SymbolRecord *r = R(t, i);
            if (!r) continue;
            r->status &= ~(kStatusJump | kStatusGoto);
            r->work8 = r->work9 = 0;
        }
        for (int i = 0; i <= range && !again; i++) {
            SymbolRecord *r = R(t, i);
            if (!r || r->type != kSymPackTop) continue;
            if (r->from2 < 0) leaders.push_back(i);
            int bottom = matchingPackBottom(t, i);
            SymbolRecord *b = R(t, bottom);
            if (!b) {
                ZorPrint("pack system error(%d)\n", i);
                dumpSymbol(t, i);
                return leaders;
            }
            bool chosen = (r->status | b->status) & kStatusSelected;
            bool loose = r->link1Con == kUnjoined || b->link1Con == kUnjoined || !IsVConnectFrom1(t, i);
            // An empty pack goes only if nothing holds on to it: the bottom follows the top
            // directly, neither is selected, they are on different rows, and the lines above,
            // between and below are joined.
            if (r->next1 == bottom && !chosen && r->y != b->y && !loose) {
                deleteSymbol(t, i);
                again = true;
            }
        }
    }
    rebuildColumnIndex(t);
    return leaders;
}

// ---------------------------------------------------------------- move

namespace {

bool insidePack(SymbolTable *t, int rec)
{
    int depth = 0;
    for (int cur = t->records[rec].from1, steps = 0; R(t, cur) && steps < t->capacity; steps++) {
        int type = t->records[cur].type;
        if (type == kSymPackBottom) depth++;
        // Going up, a bottom enters a finished pack and its top leaves it again. A top met at
        // depth 0 has no bottom on the way, so it encloses rec: bottom, top, top gives 1, 0 and
        // then true.
        if (type == kSymPackTop && depth-- == 0) return true;
        cur = t->records[cur].from1;
    }
    return false;
}

// Column offsets of the side links that touch a moved column part.
void refreshSideOffsets(SymbolTable *t, const std::vector<int> &part)
{
    for (int f : part) {
        SymbolRecord &r = t->records[f];
        if (isJump(r.type)) continue;
        // Both ends matter: the record's own link 2 and the link that leads to it. For a record
        // moved from column 4 to 6 whose source is in 3, that link goes from 1 to 3. x must hold
        // the new column already.
        if (SymbolRecord *e = R(t, r.next2)) r.link2Cols = colOf(e->x) - colOf(r.x);
        if (SymbolRecord *g = R(t, r.from2)) g->link2Cols = colOf(r.x) - colOf(g->x);
    }
}

// Grows the grid by whole pages to the left until the column lies on the
// first page: the start grid moves right by the page width, so every column
// of the chart keeps its place relative to the others. The column to use.
int growLeftPages(FlowEdit *w, int col)
{
    SymbolTable *t = w->flow->table;
    int left = std::max(0, colOf(t->pageX));
    if (col >= left) return col;
    int page = pageColumns(w->flow);
    // Rounds up to whole pages. With left = 0 and 8 columns a page, column -3 needs (3 + 7) / 8 =
    // 1 page and becomes 5; column -9 needs 2 and becomes 7.
    int pages = (left - col + page - 1) / page;
    t->startX += static_cast<float>(pages * page);
    layoutEdit(w);
    showBalloon(w->flow, kMsgLeftPage);
    return col + pages * page;
}

} // namespace

int pageColumns(const Flow *flow) { return std::clamp(flow->printColumns, 2, 10); }

// Hangs a part that has been cut off the chart, from top down to its last record, at the given
// place. The layout without the part must be current, as the place is classified against it; the
// caller lays out afterwards.
void attachColumnPart(FlowEdit *w, int top, float x, float y)
{
    SymbolTable *t = w->flow->table;
    // Taken before any relinking: once the part is tied in, the walk down would run on into the
    // column it joined.
    int bottom = columnBottom(t, top);
    int col = colOf(x);
    PositionClass cls = classifyPosition(w, static_cast<float>(col), y);
    switch (cls.code) {
    case kPosNewColumn: {
        int h = newSymbol(w->flow, kSymHead);
        linkSymbol(t, static_cast<float>(col), t->startY, cls, 5, h);
        t->records[h].x = static_cast<float>(col);
        setLink1(t, h, top, std::max(1, rowOf(y) - rowOf(t->startY)), kUnjoined);
        break;
    }
    case kPosBelowColumn: {
        int rows = std::max(1, rowOf(y) - rowOf(t->records[cls.a].y));
        setLink1(t, cls.a, top, rows, rows < 2 ? kJoined : kUnjoined);
        break;
    }
    case kPosInsideColumn: {
        int rows = std::max(1, rowOf(y) - rowOf(t->records[cls.a].y));
        setLink1(t, cls.a, top, rows, rows < 2 ? t->records[cls.a].link1Con : kUnjoined);
        setLink1(t, bottom, cls.b, 1, kJoined);
        break;
    }
    case kPosOnSymbol: {
        int above = t->records[cls.a].from1;
        if (symbolType(t, cls.a) == kSymPackBottom && packClosed(t, matchingPackTop(t, cls.a))) {
            // Nothing goes into a closed pack: the part hangs below it.
            int below = t->records[cls.a].next1;
            setLink1(t, cls.a, top, 1, kJoined);
            if (R(t, below)) setLink1(t, bottom, below, 1, kJoined);
            break;
        }
        if (SymbolRecord *a = R(t, above)) {
            setLink1(t, above, top, a->link1Rows, a->link1Con);
            setLink1(t, bottom, cls.a, 1, kJoined);
            break;
        }
        [[fallthrough]];
    }
    default:
        ZorPrint("未処理\n");
        break;
    }
}

int moveSymbol(FlowEdit *w, int record, float x, float y)
{
    Flow *flow = w->flow;
    SymbolTable *t = flow->table;
    // A refused move leaves the flow as it was, modified flags included.
    int wasModified = flow->modified, wasAutoModified = flow->autoModified;
    auto unchanged = [&](int result, const char *why) {
        if (why) showBalloon(flow, why);
        flow->modified = wasModified;
        flow->autoModified = wasAutoModified;
        return result;
    };
    auto refuse = [&](const char *why) { return unchanged(0, why); };
    markModified(flow);
    showBalloon(flow, nullptr);
    SymbolRecord *r = R(t, record);
    if (!r) return 1;
    if (r->type == kSymFreeText) {
        r->x = x;
        r->y = y;
        return 1;
    }
    if (record == 0) {
        int dc = colOf(x) - colOf(r->x), dr = rowOf(y) - rowOf(r->y);
        if (t->startX + static_cast<float>(dc) < 0.0f) dc = 0;
        if (t->startY + static_cast<float>(dr) < 0.0f) dr = 0;
        if (dc == 0 && dr == 0) return unchanged(1, nullptr); // nothing to do
        t->startX += static_cast<float>(dc);
        t->startY += static_cast<float>(dr);
        layoutEdit(w);
        return 1;
    }
    if (r->type == kSymPackBottom && packClosed(t, matchingPackTop(t, record))) return refuse(kMsgPackEndMove);
    if (r->type == kSymHead) return refuse(nullptr);
    int tc = colOf(x);
    if (tc == colOf(r->x)) {
        int dr = rowOf(y) - rowOf(r->y);
        if (dr == 0) return unchanged(1, nullptr); // nothing to do
        if (y <= t->startY) return refuse(kMsgStartLine);
        SymbolRecord *u = R(t, r->from1);
        if (!u) return refuse(nullptr);
        // The rows between the record above and this one take the
        // difference; moving up they give back all but one row, the gap
        // rows kept above a junction or pack piece last.
        int gap = gapOf(r);
        int rows = std::max(1, u->link1Rows + gap + dr);
        if (rows - gap >= 1) {
            u->link1Rows = rows - gap;
        } else {
            u->link1Rows = 1;
            r->link2Con = rows - 1;
        }
        respacePacks(w);
        return 1;
    }
    if (y <= t->startY) return refuse(kMsgStartLine);
    // A column part cut out of a pack would break it.
    if (isPackPart(r->type)) return refuse(kMsgPackPartSideways);
    if (insidePack(t, record)) return refuse(kMsgInPackSideways);
    tc = growLeftPages(w, tc);
    cleanupPacks(t);
    r = R(t, record);
    std::vector<int> part;
    for (int cur = record, steps = 0; R(t, cur) && steps < t->capacity; steps++) {
        part.push_back(cur);
        cur = t->records[cur].next1;
    }
    int u = r->from1;
    if (SymbolRecord *U = R(t, u)) {
        U->next1 = -1;
        U->link1Rows = 1;
        U->link1Con = kJoined;
    }
    r->from1 = -1;
    if (symbolType(t, u) == kSymHead) deleteSymbol(t, u);
    for (int f : part) t->records[f].x = static_cast<float>(tc);
    layoutEdit(w);
    attachColumnPart(w, record, static_cast<float>(tc), y);
    refreshSideOffsets(t, part);
    rebuildColumnIndex(t);
    respacePacks(w);
    return 1;
}

// ---------------------------------------------------------------- check

std::string checkFlowStructure(const SymbolTable *tc)
{
    auto *t = const_cast<SymbolTable *>(tc);
    std::string out;
    char line[160];
    auto bad = [&](const char *what, int rec) {
        std::snprintf(line, sizeof line, "%s [%d]\n", what, rec);
        out += line;
    };
    int range = std::min(writtenRange(t), t->capacity - 1);
    int live = 0;
    for (int i = 0; i < t->capacity; i++)
        if (!(t->records[i].status & kStatusFree)) {
            live++;
            if (i > range) bad("live record beyond the written range", i);
        }
    if (live != t->count) bad("record count differs from live records", live);
    // Free list: free slots only, ending at a never-used one.
    int cur = t->blank;
    for (int steps = 0; steps <= t->capacity; steps++) {
        SymbolRecord *r = symbolAt(t, cur);
        if (!r || !(r->status & kStatusFree)) {
            bad("free list reaches a live or missing slot", cur);
            break;
        }
        if (r->next1 == -1) break;
        cur = r->next1;
    }
    std::set<int> freeText;
    for (int f : freeTextChain(t)) freeText.insert(f);
    for (int i = 0; i <= range; i++) {
        SymbolRecord *r = R(t, i);
        if (!r) continue;
        if (!knownSymbolType(r->type)) {
            bad("unknown symbol type", i);
            continue;
        }
        if (r->type == kSymFreeText) {
            if (!freeText.count(i)) bad("free text outside its chain", i);
            if (symbolType(t, r->next1) >= 0 && symbolType(t, r->next1) != kSymFreeText)
                bad("free text chain leads to a symbol", i);
            continue;
        }
        // Only a column head leads to the start terminal or along the start
        // line to the next head; free text hangs from no link.
        int below = symbolType(t, r->next1);
        if (below == kSymFreeText || below == kSymHead || (below == kSymStart && r->type != kSymHead))
            bad("link 1 to a symbol of a kind it cannot reach", i);
        if (!isJump(r->type) && !isPackPart(r->type)) {
            int side = symbolType(t, r->next2);
            if (side == kSymFreeText || (side == kSymHead && r->type != kSymHead))
                bad("link 2 to a symbol of a kind it cannot reach", i);
        }
        if (SymbolRecord *n = R(t, r->next1)) {
            if (n->from1 != i) bad("link 1 and from-1 disagree", i);
            if (forcedUnjoined(r->type, n->type) && r->link1Con != kUnjoined) bad("joined where never joined", i);
        } else if (r->next1 != -1) {
            bad("link 1 to a free slot", i);
        }
        if (r->from1 != -1 && (!R(t, r->from1) || t->records[r->from1].next1 != i)) bad("from-1 and link 1 disagree", i);
        if (isJump(r->type)) {
            SymbolRecord *p = R(t, r->from2);
            int want = r->type == kSymJumpOut ? kSymJumpIn : kSymJumpOut;
            if (!p || p->type != want || p->from2 != i) bad("jump terminal without its partner", i);
            continue;
        }
        if (isPackPart(r->type)) {
            std::vector<int> ring = ringOf(t, i);
            SymbolRecord *last = R(t, ring.back());
            if (!last || last->next2 != ring.front()) bad("pack ring not closed", i);
            int leaders = 0;
            for (int m : ring) {
                if (t->records[m].type != r->type) bad("pack ring mixes tops and bottoms", i);
                if (t->records[m].from2 < 0) leaders++;
            }
            if (leaders != 1) bad("pack ring without one leader", i);
            int match = r->type == kSymPackTop ? matchingPackBottom(t, i) : matchingPackTop(t, i);
            if (match < 0) bad("pack part without its match", i);
            else if (((r->status & kStatusClosed) != 0) != (packClosed(t, r->type == kSymPackTop ? i : match) != 0))
                bad("pack part's closed mark differs from its pack", i);
            if (r->from2 >= 0 && (!R(t, r->from2) || t->records[r->from2].next2 != i)) bad("pack ring from-2", i);
            continue;
        }
        if (SymbolRecord *e = R(t, r->next2)) {
            if (!isJump(e->type) && e->from2 != i) bad("link 2 and from-2 disagree", i);
        } else if (r->next2 != -1) {
            bad("link 2 to a free slot", i);
        }
        if (r->from2 != -1 && (!R(t, r->from2) || t->records[r->from2].next2 != i)) bad("from-2 and link 2 disagree", i);
    }
    // Every column hangs from a head of the start line, each record once.
    std::vector<int> seen(static_cast<size_t>(t->capacity), 0);
    int heads = 0;
    for (int h = t->startLine, steps = 0; R(t, h) && steps < t->capacity; steps++) {
        if (t->records[h].type != kSymHead) bad("start line holds a non-head", h);
        if (seen[h]) {
            bad("start line loops", h);
            break;
        }
        heads++;
        int col = colOf(t->records[h].x);
        if (SymbolRecord *p = R(t, t->records[h].from2); p && colOf(p->x) >= col)
            bad("start line columns do not increase", h);
        if (columnHeadAt(t, col) != h) bad("column index disagrees with the head", h);
        for (int c = h, s2 = 0; R(t, c) && s2 < t->capacity; s2++) {
            if (seen[c]++) {
                bad("record reached twice", c);
                break;
            }
            c = t->records[c].next1;
        }
        h = t->records[h].next2;
    }
    // No chain of first links may run in a circle, hanging from a head or not.
    std::vector<char> state(static_cast<size_t>(t->capacity), 0); // 1 on this walk, 2 done
    for (int i = 0; i <= range; i++) {
        int c = i;
        while (R(t, c) && state[c] == 0) {
            state[c] = 1;
            c = t->records[c].next1;
        }
        if (R(t, c) && state[c] == 1) bad("first links run in a circle", c);
        for (c = i; R(t, c) && state[c] == 1; c = t->records[c].next1) state[c] = 2;
    }
    // Without a start line (a bare list of records) nothing hangs from a head.
    for (int i = 0; i <= range; i++) {
        SymbolRecord *r = R(t, i);
        if (r && r->type != kSymFreeText && !seen[i] && t->startLine != -1) bad("record hangs from no column head", i);
    }
    for (size_t c = 0; c < t->index.size(); c++) {
        int h = t->index[c].head;
        if (h != -1 && (!R(t, h) || t->records[h].type != kSymHead || !seen[h])) bad("index entry names no head", h);
    }
    return out;
}

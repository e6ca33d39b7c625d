// Link setters and the navigation rules over the record links. Every walk
// is bounded by the slot count, so a damaged table cannot hang a caller.
#include "flow/flow.h"

#include "platform/textcode.h"

#include <algorithm>

// Gives checked access to the records of a table and answers questions about how they hang
// together. symbolAt turns a record number into a pointer, or null when the number names no slot,
// and the functions that take a record number go through it, so -1 works as the end of a chain.
// The link setters normally write both ends, the plain getters read one raw field, and the logical
// ones also heed joins and jump partners. The pack and loop walks rest on these and count nesting.
// Free texts have their own chain through next1 and from1.
SymbolRecord *symbolAt(SymbolTable *table, int record)
{
    if (!table || record < 0 || record >= table->capacity ||
        record >= static_cast<int>(table->records.size()))
        return nullptr;
    return &table->records[record];
}

const SymbolRecord *symbolAt(const SymbolTable *table, int record)
{
    // The cast picks the non-const overload; without it this function would call itself without
    // end.
    return symbolAt(const_cast<SymbolTable *>(table), record);
}

int symbolType(const SymbolTable *table, int record)
{
    const SymbolRecord *r = symbolAt(table, record);
    return r ? r->type : -1;
}

// ---------------------------------------------------------------- setters

int forcedUnjoined(int fromType, int toType)
{
    // A link that leaves a head, an end-category symbol or a branch-out, or that enters a
    // start-category symbol or a side merge, must not count as flow, whatever the caller asks for.
    // setLink1 applies this before it stores the connection, so the record below is still placed
    // by next1 but not reached logically.
    return fromType == kSymHead || symbolCategory(fromType) == kCatEnd || fromType == kSymBranchOut ||
           fromType == kSymBranchOut2 || symbolCategory(toType) == kCatStart ||
           toType == kSymSideMerge || toType == kSymSideMerge2;
}

void setLink1(SymbolTable *table, int from, int to, int rows, int con)
{
    SymbolRecord *f = symbolAt(table, from);
    if (!f) return;
    SymbolRecord *t = symbolAt(table, to);
    if (t && forcedUnjoined(f->type, t->type)) con = kUnjoined;
    // An invalid target ends the column here: next1 becomes -1, while the row gap and connection
    // are still stored as given. The record that was linked below before keeps its old from1, so a
    // caller that re-routes a link must relink that neighbour too.
    f->next1 = t ? to : -1;
    f->link1Flag = 0;
    f->link1Rows = rows;
    f->link1Con = con;
    if (!t) return;
    t->from1 = from;
    if (con == kJoined) f->saved[0] = t->saved[0] = 0;
}

void setLink2(SymbolTable *table, int from, int to, int cols, int con)
{
    SymbolRecord *f = symbolAt(table, from);
    if (!f) return;
    SymbolRecord *t = symbolAt(table, to);
    f->next2 = t ? to : -1;
    f->link2Cols = cols;
    f->link2Con = con;
    // Field 21 of a jump terminal names its partner, not a from-2 link.
    if (t && t->type != kSymJumpOut && t->type != kSymJumpIn) t->from2 = from;
}

void setJumpPartners(SymbolTable *table, int out, int in)
{
    SymbolRecord *o = symbolAt(table, out);
    SymbolRecord *i = symbolAt(table, in);
    // Both ends are set or neither, so a failed call leaves no one-sided partner.
    if (!o || !i) return;
    o->from2 = in;
    i->from2 = out;
}

// ---------------------------------------------------------------- plain links

int nextOf(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r ? r->next1 : -1;
}

int fromOf(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r ? r->from1 : -1;
}

int branchOf(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r ? r->next2 : -1;
}

int branchFromOf(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r ? r->from2 : -1;
}

int logicalNext(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    if (!r) return -1;
    // A jump out continues at its partner, whatever its own link 1 says. For other records an
    // unjoined link ends the flow, even though nextOf still returns the record below.
    if (r->type == kSymJumpOut) return r->from2;
    return r->link1Con == kUnjoined ? -1 : r->next1;
}

int logicalFrom(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    if (!r) return -1;
    if (r->type == kSymJumpIn) return r->from2;
    // The connection is stored on the upper record, so the predecessor's link1Con decides, not the
    // one of this record.
    const SymbolRecord *u = symbolAt(t, r->from1);
    return u && u->link1Con != kUnjoined ? r->from1 : -1;
}

// Follows next1 regardless of joins, so the bottom may lie beyond an unjoined link. A record with
// nothing below is its own bottom. In a cycle the result is just where the walk stood when the
// steps ran out.
int columnBottom(const SymbolTable *t, int rec)
{
    if (!symbolAt(t, rec)) return -1;
    for (int steps = 0; steps < t->capacity; steps++) {
        int next = nextOf(t, rec);
        if (!symbolAt(t, next)) break;
        rec = next;
    }
    return rec;
}

// ---------------------------------------------------------------- tests

int isFree(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    // 0 also covers a number outside the table, so it does not prove that the record is live.
    return r && (r->status & kStatusFree) ? 1 : 0;
}

int isStartLineHead(const SymbolTable *t, int rec) { return symbolType(t, rec) == kSymHead; }
int isDecision(const SymbolTable *t, int rec) { return symbolType(t, rec) == kSymDecision; }
int isPackTop(const SymbolTable *t, int rec) { return symbolType(t, rec) == kSymPackTop; }
int isPackBottom(const SymbolTable *t, int rec) { return symbolType(t, rec) == kSymPackBottom; }

int isMergeIn(const SymbolTable *t, int rec)
{
    int type = symbolType(t, rec);
    return type == kSymMerge || type == kSymMerge2;
}

int isSideMerge(const SymbolTable *t, int rec)
{
    int type = symbolType(t, rec);
    return type == kSymSideMerge || type == kSymSideMerge2;
}

int isBranchOut(const SymbolTable *t, int rec)
{
    int type = symbolType(t, rec);
    return type == kSymBranchOut || type == kSymBranchOut2;
}

int hasNoFrom2(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    if (!r) return 0;
    // Jump terminals count as having no from-2 link because their from2 holds the partner.
    return r->from2 == -1 || r->type == kSymJumpOut || r->type == kSymJumpIn;
}

int decisionYesDown(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r && r->type == kSymDecision && (r->attrHigh & 1) ? 1 : 0;
}

int IsVConnectFrom1(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    if (!r) return 0;
    const SymbolRecord *u = symbolAt(t, r->from1);
    if (!u) {
        ZorPrint("ありえ無いはず。flowutl:IsVConnectFrom1\n");
        return 0;
    }
    // Only kJoined passes here, whereas logicalFrom accepts anything but kUnjoined.
    return u->link1Con == kJoined;
}

// ---------------------------------------------------------------- packs

int packTopOf(const SymbolTable *t, int rec)
{
    if (!symbolAt(t, rec)) return -1;
    if (symbolType(t, rec) == kSymPackTop) return rec;
    int depth = 0;
    // The walk starts above the record, so a pack bottom finds its own top and not the one around
    // it. For a column A-top, B-top, B-bottom, X the walk from X sees B-bottom (depth 1), B-top
    // (depth 0) and returns A-top.
    int cur = fromOf(t, rec);
    for (int steps = 0; cur != -1 && steps < t->capacity; steps++) {
        int type = symbolType(t, cur);
        if (type == kSymPackBottom) {
            depth++;
        } else if (type == kSymPackTop) {
            if (depth == 0) return cur;
            depth--;
        }
        cur = fromOf(t, cur);
    }
    return -1;
}

namespace {

// Walks from the start in one direction until the nesting count is back at 0.
int matchPack(const SymbolTable *t, int start, int open, int close, int (*step)(const SymbolTable *, int))
{
    if (symbolType(t, start) != open) return -1;
    int depth = 1;
    int cur = step(t, start);
    for (int steps = 0; cur != -1 && steps < t->capacity; steps++) {
        int type = symbolType(t, cur);
        if (type == open) depth++;
        else if (type == close && --depth == 0) return cur;
        cur = step(t, cur);
    }
    return -1;
}

} // namespace

int matchingPackBottom(const SymbolTable *t, int top)
{
    return matchPack(t, top, kSymPackTop, kSymPackBottom, nextOf);
}

int matchingPackTop(const SymbolTable *t, int bottom)
{
    return matchPack(t, bottom, kSymPackBottom, kSymPackTop, fromOf);
}

// Through this record a closed flag, line width or attribute set on one pack holds for the whole
// row of packs. When there is none, the getters fall back to 0, or to width 1, and the setters do
// nothing.
int packAttributeRecord(const SymbolTable *t, int top)
{
    int cur = top;
    // Packs side by side are chained through link 2; the leftmost one,
    // which no link 2 reaches, carries the attributes.
    for (int steps = 0; symbolAt(t, cur) && steps < t->capacity; steps++) {
        if (hasNoFrom2(t, cur)) return cur;
        cur = branchFromOf(t, cur);
    }
    return -1;
}

int packClosed(const SymbolTable *t, int top)
{
    const SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top));
    return r && (r->status & kStatusClosed) ? 1 : 0;
}

void setPackClosed(SymbolTable *t, int top, int closed)
{
    if (SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top))) {
        if (closed) r->status |= kStatusClosed;
        else r->status &= ~kStatusClosed;
    }
}

int packLineWidth(const SymbolTable *t, int top)
{
    const SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top));
    if (!r) return 1;
    return std::clamp(r->lineWidth, 1, 16);
}

void setPackLineWidth(SymbolTable *t, int top, int width)
{
    if (SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top))) r->lineWidth = std::clamp(width, 1, 16);
}

int packAttribute(const SymbolTable *t, int top)
{
    const SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top));
    return r ? ((r->attrHigh & 0xff) << 8) | (r->attrLow & 0xff) : 0;
}

void setPackAttribute(SymbolTable *t, int top, int attribute)
{
    if (SymbolRecord *r = symbolAt(t, packAttributeRecord(t, top))) {
        // Only the low 16 bits survive: 0x1234 is stored as 0x12 and 0x34, and packAttribute joins
        // them again.
        r->attrHigh = (attribute >> 8) & 0xff;
        r->attrLow = attribute & 0xff;
    }
}

// ---------------------------------------------------------------- loops

int enclosingLoop(const SymbolTable *t, int rec)
{
    if (!symbolAt(t, rec)) return -1;
    int depth = 0;
    int cur = rec;
    for (int steps = 0; steps < t->capacity; steps++) {
        const SymbolRecord *up = symbolAt(t, fromOf(t, cur));
        // Each link on the way up must be joined, so a loop start beyond a gap or a jump does not
        // enclose the record. The record's own type is not counted: a loop end finds its own
        // start, a loop start finds the loop around it.
        if (!up || up->link1Con != kJoined) return -1;
        cur = fromOf(t, cur);
        if (up->type == kSymLoopEnd) {
            depth++;
        } else if (up->type == kSymLoopStart) {
            if (depth == 0) return cur;
            depth--;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- free text

FreeTextLook freeTextLook(const SymbolRecord &r)
{
    FreeTextLook look;
    look.size = r.link2Cols == 0 ? kFreeTextSizeDefault
                                 : std::clamp(r.link2Cols, kFreeTextSizeMin, kFreeTextSizeMax);
    look.colour = r.link2Con & kFreeTextColourSet ? r.link2Con & 0xFFFF : 0;
    look.font = r.from2 >= 0 && r.from2 < kFreeTextFonts ? r.from2 : -1;
    return look;
}

void setFreeTextLook(SymbolRecord *r, const FreeTextLook &look)
{
    r->link2Cols = std::clamp(look.size, kFreeTextSizeMin, kFreeTextSizeMax);
    r->link2Con = look.colour & kFreeTextColourSet ? look.colour & 0xFFFF : 0;
    r->from2 = look.font >= 0 && look.font < kFreeTextFonts ? look.font : -1;
}

void linkFreeText(SymbolTable *t, int rec)
{
    SymbolRecord *r = symbolAt(t, rec);
    if (!r) return;
    // The old head must be read before freeText is overwritten. The record must not be on the
    // chain already: linking the current head again would make it its own successor.
    r->next1 = t->freeText;
    r->from1 = -1;
    if (SymbolRecord *head = symbolAt(t, t->freeText)) head->from1 = rec;
    t->freeText = rec;
}

void unlinkFreeText(SymbolTable *t, int rec)
{
    SymbolRecord *r = symbolAt(t, rec);
    if (!r) return;
    int prev = r->from1, next = r->next1;
    // Without a predecessor the chain head moves on only if it really is this record, so a second
    // call for the same record changes nothing.
    if (SymbolRecord *p = symbolAt(t, prev)) p->next1 = next;
    else if (t->freeText == rec) t->freeText = next;
    if (SymbolRecord *n = symbolAt(t, next)) n->from1 = prev;
    r->next1 = r->from1 = -1;
}

std::vector<int> freeTextChain(const SymbolTable *t)
{
    std::vector<int> out;
    if (!t) return out;
    int cur = t->freeText;
    // The order is newest first, since linkFreeText adds at the front.
    for (int steps = 0; symbolAt(t, cur) && steps < t->capacity; steps++) {
        out.push_back(cur);
        cur = nextOf(t, cur);
    }
    return out;
}

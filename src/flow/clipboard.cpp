// Clipboard slots and copying records between tables.
#include "flow/clipboard.h"

#include "document/document.h"
#include "document/uihooks.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "symbols/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

namespace {

// Takes the monotonic clock in microseconds, cut to 32 bits: 3 s and 250000 ns give 3000250. The
// static last makes a later call return a higher count even when the clock has not moved on, and
// the mask keeps the signed result from being negative.
int32_t freshDetailNumber()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    static uint32_t last = 0;
    uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u);
    // Two copies in the same microsecond still get different numbers.
    if (n <= last) n = last + 1;
    last = n;
    return static_cast<int32_t>(n & 0x7fffffff);
}

// An index for which symbolAt gives no record counts as not live, so the link walks below stop
// there just as they do at a freed record.
bool isLive(const SymbolTable *t, int i)
{
    const SymbolRecord *r = symbolAt(t, i);
    return r && !(r->status & kStatusFree);
}

// Floor, not a plain cast, so that positions left of column 0 keep their own column: -0.5 gives
// -1, where a cast would give 0.
int colOf(float x) { return static_cast<int>(std::floor(x)); }

// The clone is added to the destination's node only if that flow has one. A failed add is just
// logged: the clone is still returned, and the calling record holds it.
Instance *cloneDetailInto(Flow *dst, Instance *detail)
{
    if (!detail) return nullptr;
    Instance *clone = cloneInstance(detail, 0);
    if (clone && dst->node && addToFlow(dst->node, clone) != 0) ZorPrint("copy: detail object not added\n");
    return clone;
}

// Records that cannot be copied alone: a jump terminal takes its partner,
// a pack part its matching part and what stands between them.
std::set<int> copySet(SymbolTable *t, uint32_t mask)
{
    // Seeds are the live records with all bits of mask; record 0 and heads stay out. The loop
    // after that widens the set.
    std::set<int> set;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++) {
        const SymbolRecord &r = t->records[i];
        if (!isLive(t, i) || (r.status & mask) != mask || i == 0 || r.type == kSymHead) continue;
        set.insert(i);
    }
    // Repeats until a pass adds nothing, because a record pulled in can itself need others: a jump
    // terminal standing inside a pack brings its partner, which may be in another column. The set
    // only grows and is bounded by the table, so this ends.
    for (bool grew = true; grew;) {
        grew = false;
        std::vector<int> add;
        for (int i : set) {
            const SymbolRecord &r = t->records[i];
            if ((r.type == kSymJumpOut || r.type == kSymJumpIn) && isLive(t, r.from2)) add.push_back(r.from2);
            int top = -1, bottom = -1;
            if (r.type == kSymPackTop) top = i, bottom = matchingPackBottom(t, i);
            if (r.type == kSymPackBottom) top = matchingPackTop(t, i), bottom = i;
            if (top >= 0 && bottom >= 0)
                for (int c = top, s = 0; isLive(t, c) && s < t->capacity; s++) {
                    // Follows next1 from the top to the matching bottom, both included; the step
                    // count ends the walk if the chain loops without meeting the bottom.
                    add.push_back(c);
                    if (c == bottom) break;
                    c = t->records[c].next1;
                }
        }
        for (int a : add)
            if (a != 0 && symbolType(t, a) != kSymHead && set.insert(a).second) grew = true;
    }
    return set;
}

// Re-chains the copied members of each original pack ring.
void rechainRings(SymbolTable *src, SymbolTable *dst, const std::map<int, int> &map)
{
    // Originals already visited, so that a ring with several copied members is rebuilt once.
    std::set<int> done;
    for (auto [old, now] : map) {
        int type = src->records[old].type;
        if ((type != kSymPackTop && type != kSymPackBottom) || done.count(old)) continue;
        int leader = packAttributeRecord(src, old);
        if (leader < 0) leader = old;
        std::vector<int> ring;
        for (int c = leader, s = 0; isLive(src, c) && s < src->capacity; s++) {
            done.insert(c);
            // Members that were not copied are left out and the rest keep their ring order: from
            // 4, 7, 9 with 7 missing, the copies of 4 and 9 are joined to each other.
            if (auto it = map.find(c); it != map.end()) ring.push_back(it->second);
            c = src->records[c].next2;
            if (c == leader) break;
        }
        if (ring.empty()) continue;
        for (size_t i = 0; i < ring.size(); i++) {
            // The modulo closes the ring, and a single member is linked to itself. The column
            // distance goes with each link: members in columns 2 and 5 give 3, then -3 for the way
            // back.
            int a = ring[i], b = ring[(i + 1) % ring.size()];
            setLink2(dst, a, b, colOf(dst->records[b].x) - colOf(dst->records[a].x), 0);
        }
        // The first copied member takes over as leader, even if the original leader was not
        // copied, so width, attributes and closed state come from the original leader. This
        // follows the loop because the closing link has this record as its target, and from2 must
        // end up as -1.
        SymbolRecord &first = dst->records[ring.front()];
        const SymbolRecord &orig = src->records[leader];
        first.from2 = -1;
        first.lineWidth = orig.lineWidth;
        first.attrHigh = orig.attrHigh;
        first.attrLow = orig.attrLow;
        first.status = (first.status & ~kStatusClosed) | (orig.status & kStatusClosed);
        (void)now;
    }
}

} // namespace

namespace {

// A clipboard flow not yet in the slots.
Flow *createClipboardFlow(ProgramList *list)
{
    if (!list->clipboard) {
        ProgramDocument *doc = addDocument(list);
        list->documents.pop_back(); // never listed nor saved
        doc->moduleName = "clip";
        doc->database = createByClassName("clip", "md");
        doc->module = createByClassName("", "system");
        addSystem(list->database->system, doc->module);
        addModule(doc->module, doc->database);
        list->clipboard = doc;
    }
    char name[64];
    // The counter is used first and raised at the end, so at counter 7 the flow is CLIP_07 and the
    // next one CLIP_08.
    std::snprintf(name, sizeof name, "CLIP_%02d", list->clipboardCounter);
    Flow *f = createRoutineFlow(list->clipboard, name, kFlowClipboard);
    f->printRange = 0;
    f->node = createByClassName(name, "_entry");
    addEntry(list->clipboard->database, f->node);
    list->clipboardCounter++;
    return f;
}

// With five flows there the oldest is freed first.
void putInSlots(ProgramList *list, Flow *f)
{
    // Slots fill from the front and close up when the oldest goes, so there are no gaps: an
    // occupied last slot means that all are occupied, and slot 0 holds the oldest flow.
    if (list->clipboardSlots[kClipboardSlots - 1]) {
        freeFlow(list->clipboardSlots[0]);
        for (int i = 0; i + 1 < kClipboardSlots; i++) list->clipboardSlots[i] = list->clipboardSlots[i + 1];
        list->clipboardSlots[kClipboardSlots - 1] = f;
    } else {
        for (Flow *&s : list->clipboardSlots)
            if (!s) {
                s = f;
                break;
            }
    }
}

} // namespace

// Takes a slot at once, so when the slots are full the oldest flow is gone on return, and pointers
// to it must not be used afterwards.
Flow *newClipboardFlow(ProgramList *list)
{
    if (!list) return nullptr;
    Flow *f = createClipboardFlow(list);
    putInSlots(list, f);
    return f;
}

std::string clipboardLabel(const ProgramList *list, int slot)
{
    // Once the slots have begun to shift, the label follows the flow's own number: at counter 8
    // the newest flow is CLIP_07, and slot 4 gives 8 + 4 - 5 = 7, slot 0 gives 3.
    int n = list->clipboardCounter < 6 ? slot : list->clipboardCounter + slot - 5;
    char buf[sizeof "clip[00]" + 2];
    std::snprintf(buf, sizeof buf, "Clip[%02d]", n);
    return buf;
}

// Copies the table wholesale, then replaces the detail and pack pointers record by record, calling
// itself for nested packs. Owner and node come from dst, or are null without one. The result is in
// no list or slot: the caller keeps it.
Flow *deepCopyFlow(Flow *dst, Flow *src)
{
    if (!src || !src->table) {
        ZorPrint("DeepCopyFlow失敗\n");
        return nullptr;
    }
    Flow *f = createFlow(src->name.c_str(), src->type);
    f->owner = dst ? dst->owner : nullptr;
    f->node = dst ? dst->node : nullptr;
    f->printDirection = src->printDirection;
    f->printSize = src->printSize;
    f->printColumns = src->printColumns;
    f->printRange = src->printRange;
    SymbolTable *t = f->table;
    const SymbolTable *s = src->table;
    // From here until the loop below has run, both tables hold the same detail and pack pointers.
    t->records = s->records;
    t->capacity = s->capacity;
    t->index = s->index;
    t->indexSize = s->indexSize;
    t->startX = s->startX;
    t->startY = s->startY;
    t->pageX = s->pageX;
    t->pageY = s->pageY;
    t->startLine = s->startLine;
    t->freeText = s->freeText;
    t->count = s->count;
    t->blank = s->blank;
    for (size_t i = 0; i < t->records.size(); i++) {
        SymbolRecord &r = t->records[i];
        // Freed records drop their pointers, or the copy would share objects with the source.
        if (r.status & kStatusFree) {
            r.detail = nullptr;
            r.pack = nullptr;
            continue;
        }
        // Record 0 refers to the flow's node itself and gets no clone. Passing f on as the
        // destination hands the same owner and node down to the nested packs.
        r.detail = i == 0 ? f->node : cloneDetailInto(f, r.detail);
        if (r.pack) r.pack = deepCopyFlow(f, r.pack);
    }
    return f;
}

// Works in stages: widen the selection, fix the offsets, copy the records while noting old and new
// indexes in map, renumber the links, delete the originals on a move, then attach the loose tops.
// The source may be the same flow as the destination, so nothing is deleted before all reading is
// done.
int copySymbols(FlowEdit *src, float sx, float sy, FlowEdit *dst, float dx, float dy, uint32_t mask, int move)
{
    SymbolTable *st = src->flow->table;
    Flow *df = dst->flow;
    // An empty destination needs its initial contents first, since its start position limits where
    // the copies may land.
    if (df->table->count < 1) newFlowContents(df);
    // Offsets are whole columns and rows. The destination row is rounded and the source row
    // truncated: dy 3.6 and sy 2.4 give 4 - 2 = 2.
    int offX = static_cast<int>(dx - sx);
    int offY = static_cast<int>(dy + 0.5f) - static_cast<int>(sy);
    ZorPrint("offs(%d,%d(%f,%f))\n", offX, offY, sx, sy);
    std::set<int> set = copySet(st, mask);
    if (set.empty()) return 0;
    // Copies land right of the start terminal's column, and below its row.
    int minCol = 1 << 30, minRow = 1 << 30;
    // Free text does not limit the placement. With nothing but free text both minimums stay at 1
    // << 30, which the tests below treat as no limit.
    for (int i : set)
        if (st->records[i].type != kSymFreeText) {
            minCol = std::min(minCol, colOf(st->records[i].x) + offX);
            minRow = std::min(minRow, static_cast<int>(st->records[i].y) + offY);
        }
    int startCol = colOf(df->table->startX);
    // Copies that would land left of column 0 push the chart right instead: with minCol -2, startX
    // and offX both grow by 2. startCol is read again because the layout has just run.
    if (minCol < 0 && minCol != (1 << 30)) {
        df->table->startX += static_cast<float>(-minCol);
        relayout(&dst->view, 3);
        startCol = colOf(df->table->startX);
        offX += -minCol;
        minCol = 0;
    }
    // The start column itself is allowed but the start row is not: with startRow 1 and minRow 0,
    // offY grows by 2 and the topmost copy lands on row 2.
    if (minCol < startCol) offX += startCol - minCol;
    int startRow = static_cast<int>(df->table->startY);
    if (minRow != (1 << 30) && minRow <= startRow) offY += startRow + 1 - minRow;

    std::map<int, int> map;
    for (int old : set) {
        SymbolTable *dt = df->table;
        const SymbolRecord &o = st->records[old];
        if (o.type == kSymFreeText) {
            int n = newSymbol(df, kSymFreeText);
            SymbolRecord &r = df->table->records[n];
            // Fetched again after newSymbol: if both flows are the same and the records were
            // reallocated, o would refer to released memory.
            const SymbolRecord &o2 = src->flow->table->records[old];
            r.link2Cols = o2.link2Cols;
            r.link2Rows = o2.link2Rows;
            r.link2Con = o2.link2Con;
            r.next2 = -1;
            r.comment2 = o2.comment2;
            r.x = o2.x + static_cast<float>(offX);
            r.y = o2.y + static_cast<float>(offY);
            // Free text stays out of map, so it takes no part in the renumbering and is not in the
            // returned count.
            linkFreeText(df->table, n);
            continue;
        }
        int n = newSymbol(df, kSymStart);
        dt = df->table;
        st = src->flow->table;
        SymbolRecord &r = dt->records[n];
        const SymbolRecord &s = st->records[old];
        // The type passed to newSymbol is overwritten here with everything else. The links still
        // hold source indexes until the renumbering, and the pack and detail pointers are the
        // source's own until replaced just below.
        r = s;
        r.x = s.x + static_cast<float>(offX);
        r.y = s.y + static_cast<float>(offY);
        r.status &= ~mask;
        r.pack = s.pack ? deepCopyFlow(df, s.pack) : nullptr;
        r.detail = cloneDetailInto(df, s.detail);
        // The clone gets a number of its own, written to the record and to the object so that the
        // two agree.
        if (r.detail) {
            r.detailNumber = freshDetailNumber();
            setDetailNumber(r.detail, r.detailNumber);
        }
        map[old] = n;
    }
    SymbolTable *dt = df->table;
    // A link to a record outside the copied set becomes -1, which also marks the tops of the
    // fragments for the attaching step.
    auto renum = [&](int v) {
        auto it = map.find(v);
        return it == map.end() ? -1 : it->second;
    };
    for (auto [old, n] : map) {
        // Done in a second pass because a link may point to a record that is copied later than its
        // owner.
        SymbolRecord &r = dt->records[n];
        r.next1 = renum(r.next1);
        r.from1 = renum(r.from1);
        r.next2 = renum(r.next2);
        r.from2 = renum(r.from2);
    }
    rechainRings(src->flow->table, dt, map);
    if (move) {
        for (auto [old, n] : map) deleteSymbol(src->flow->table, old);
        rebuildColumnIndex(src->flow->table);
        src->flow->modified = src->flow->autoModified = 1;
        layoutEdit(src);
    }
    // Taking a moved selection out can move the start terminal (the rows
    // and columns of the chart are laid out again): the copies still land
    // below it and right of its column.
    if (move && src->flow == df) {
        int minCol = 1 << 30, minRow = 1 << 30;
        for (auto [old, n] : map)
            if (dt->records[n].type != kSymFreeText) {
                minCol = std::min(minCol, colOf(dt->records[n].x));
                minRow = std::min(minRow, static_cast<int>(dt->records[n].y));
            }
        // Shifts go only right and down: with the start in column 4 and the leftmost copy in
        // column 2 the shift is 2, and copies already clear of it are not moved.
        int shiftX = minCol != (1 << 30) ? std::max(0, colOf(dt->startX) - minCol) : 0;
        int shiftY = minRow != (1 << 30) ? std::max(0, static_cast<int>(dt->startY) + 1 - minRow) : 0;
        for (auto [old, n] : map) {
            dt->records[n].x += static_cast<float>(shiftX);
            dt->records[n].y += static_cast<float>(shiftY);
        }
    }
    // Attach the fragment tops from the top of the chart down.
    std::vector<int> tops;
    for (auto [old, n] : map)
        if (dt->records[n].from1 == -1) tops.push_back(n);
    std::sort(tops.begin(), tops.end(), [&](int a, int b) { return dt->records[a].y < dt->records[b].y; });
    for (int top : tops) {
        // The position is read afresh for each top, since the layout after the previous attachment
        // may have moved it.
        attachColumnPart(dst, top, dt->records[top].x, dt->records[top].y);
        layoutEdit(dst);
    }
    df->modified = df->autoModified = 1;
    cleanupPacks(df->table);
    rebuildColumnIndex(df->table);
    layoutEdit(dst);
    return static_cast<int>(map.size());
}

Flow *copyToClipboard(ProgramList *list, FlowEdit *src, int move)
{
    SymbolTable *t = src->flow->table;
    float minX = 1e9f, minY = 1e9f;
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 1; i <= range; i++)
        if (isLive(t, i) && (t->records[i].status & kStatusSelected) && t->records[i].type != kSymFreeText) {
            minX = std::min(minX, t->records[i].x);
            minY = std::min(minY, t->records[i].y);
        }
    // 1e9 left untouched means that no symbol but perhaps free text is selected; nothing is
    // created then and no slot changes.
    if (minX == 1e9f) return nullptr;
    // The slot goes to the copy only afterwards: the source may be the
    // oldest clipboard flow, which a sixth one frees.
    Flow *clip = createClipboardFlow(list);
    newFlowContents(clip);
    FlowEdit cw;
    initFlowEdit(&cw, clip);
    layoutEdit(&cw);
    // The selection's upper left corner is aimed at column 0, row 1; copySymbols moves it on if
    // the start terminal is in the way.
    copySymbols(src, minX, minY, &cw, 0, 1, kStatusSelected, move);
    putInSlots(list, clip);
    return clip;
}

int pasteFromClipboard(ProgramList *list, int slot, FlowEdit *dst, float x, float y)
{
    if (slot < 0 || slot >= kClipboardSlots || !list->clipboardSlots[slot]) return 0;
    Flow *clip = list->clipboardSlots[slot];
    SymbolTable *t = clip->table;
    int range = std::min(writtenRange(t), t->capacity - 1);
    // The whole clip is marked as selected so that copySymbols can pick it by mask; the marks are
    // taken off again after the copy.
    for (int i = 1; i <= range; i++)
        if (isLive(t, i) && t->records[i].type != kSymHead) t->records[i].status |= kStatusSelected;
    FlowEdit cw;
    initFlowEdit(&cw, clip);
    // Source point 0, 1 is the one copyToClipboard aimed at, so a record there lands on the paste
    // point.
    int n = copySymbols(&cw, 0, 1, dst, x, y, kStatusSelected, 0);
    for (int i = 0; i <= range; i++) t->records[i].status &= ~kStatusSelected;
    return n;
}

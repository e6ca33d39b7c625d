// Flow-to-structure translation: the pre-pass that pairs loops, switches
// and decisions, and the writing of sequences, symbols, structured and jump
// forms of decisions and bound packs.
#include "generator/generator.h"

#include "language/language.h"
#include "linker/deferred.h"
#include "linker/linker.h"
#include "platform/textcode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char kPackStart[] = "===<パック start>===";
const char kPackEnd[] = "===<パック end>===";
const char kLineStart[] = "KEY_LINESTART";
const char kLineEnd[] = "KEY_LINEEND";

bool gPrepassIndex = true;

// Field 24: the visited mark of this run.
int &visited(SymbolRecord &r) { return r.saved[1]; }

void touch(SourceWriter *w, SymbolTable *t, int rec);

// Records are named by number and freed ones stay in the table, so a stored number may refer to a
// dead record. Going through here makes such a link look like a missing one.
SymbolRecord *live(SymbolTable *t, int rec)
{
    SymbolRecord *r = symbolAt(t, rec);
    return r && !(r->status & kStatusFree) ? r : nullptr;
}
const SymbolRecord *live(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = symbolAt(t, rec);
    return r && !(r->status & kStatusFree) ? r : nullptr;
}

// Gives -1 for a missing or freed record, so callers can compare types without checking the record
// first.
int typeOf(const SymbolTable *t, int rec)
{
    const SymbolRecord *r = live(t, rec);
    return r ? r->type : -1;
}

bool isMergeInType(int type) { return type == kSymMerge || type == kSymMerge2; }
bool isBranchOutType(int type) { return type == kSymBranchOut || type == kSymBranchOut2; }
bool isPackEdge(int type) { return type == kSymPackTop || type == kSymPackBottom; }

// Every walk stops after this many steps, so a damaged table cannot hang a run.
int stepLimit(const SymbolTable *t) { return t->capacity + 2; }

int liveNext(const SymbolTable *t, int rec) { return live(t, rec) ? logicalNext(t, rec) : -1; }

template <typename R> void setPaired(R *r)
{
    r->status |= kStatusPair;
    r->status &= ~kStatusGoto;
}
template <typename R> void setGoto(R *r)
{
    r->status |= kStatusGoto;
    r->status &= ~kStatusPair;
}

void recordLines(SourceWriter *w, SymbolRecord *r, int start, int end)
{
    r->lineStart = start;
    r->lineEnd = end;
    if (!r->detail) return;
    if (w->bodyDepth > 0) w->lineRanges.push_back({r->detail, start, end});
    else deferNumberProperties(r->detail, kLineStart, start, kLineEnd, end);
}

// The detail objects lie all over the heap and nothing else of the run
// touches them: handed over as one batch, they are touched only when one
// of them is looked at (most runs write the same ranges as the last one).
void settleLineRanges(SourceWriter *w) { deferNumberPropertyBatch(kLineStart, kLineEnd, w->lineRanges); }

// ---------------------------------------------------------------- pre-pass

// The walks below read a flow's links either from its table or from a
// compact copy of the link fields (FlowScan); both answer the same.
struct TableLinks {
    const SymbolTable *t;
    const SymbolRecord *at(int rec) const { return symbolAt(t, rec); }
    int limit() const { return stepLimit(t); }
};

// Records some way ahead of a walk that goes mostly up the slot array: the
// processor's own prefetch stops at every page, a record is a sixteenth of
// one, and a big routine's records are not in the caches.
constexpr size_t kAhead = 12;
void prefetchRecord(const SymbolRecord *r, int write)
{
    const char *p = reinterpret_cast<const char *>(r);
    for (size_t off = 0; off < sizeof(SymbolRecord); off += 64) {
        if (write) __builtin_prefetch(p + off, 1);
        else __builtin_prefetch(p + off, 0);
    }
}

// The fields of one slot that the passes over a flow read.
struct Slot {
    uint32_t status;
    int32_t type, link1Con, next1, next2, from1, from2;
};

// The link fields of every slot, copied in one pass over the table in slot
// order. A routine of 100,000 symbols is some 20 MB of records and no
// longer fits the caches: each pass that walked the records paid for that,
// the copy is a seventh of the size and is walked instead.
class FlowScan {
public:
    // Marks of the pre-pass, applied to the records at its end.
    static constexpr uint8_t kClearVisit = 1, kStatusSet = 2;

    void build(const SymbolTable *t)
    {
        t_ = t;
        size_t n = t->capacity > 0 ? std::min(static_cast<size_t>(t->capacity), t->records.size()) : 0;
        slots_.resize(n);
        marks_.assign(n, 0);
        heads_.clear();
        live_ = 0;
        for (size_t i = 0; i < n; i++) {
            if (i + kAhead < n) prefetchRecord(&t->records[i + kAhead], 0);
            const SymbolRecord &r = t->records[i];
            slots_[i] = {r.status, r.type, r.link1Con, r.next1, r.next2, r.from1, r.from2};
            if (r.status & kStatusFree) continue;
            live_++;
            if (r.type == kSymHead) heads_.push_back(static_cast<int>(i));
        }
        for (size_t i = n; i < t->records.size(); i++)
            if (!(t->records[i].status & kStatusFree)) live_++;
    }
    // Live records of the whole slot array.
    int liveCount() const { return live_; }
    const Slot *at(int rec) const
    {
        return rec >= 0 && static_cast<size_t>(rec) < slots_.size() ? &slots_[static_cast<size_t>(rec)] : nullptr;
    }
    int limit() const { return stepLimit(t_); }
    size_t size() const { return slots_.size(); }
    // Live column head records in slot order.
    const std::vector<int> &heads() const { return heads_; }
    // The live slot, its status to be written back; null when not live.
    Slot *edit(int rec)
    {
        const Slot *s = at(rec);
        if (!s || (s->status & kStatusFree)) return nullptr;
        marks_[static_cast<size_t>(rec)] |= kStatusSet;
        return &slots_[static_cast<size_t>(rec)];
    }
    void clearVisit(int rec) { marks_[static_cast<size_t>(rec)] |= kClearVisit; }
    // Writes the marked statuses and visited marks into the table (those
    // not written yet).
    void apply(SymbolTable *t)
    {
        for (size_t i = 0; i < marks_.size(); i++)
            if (marks_[i]) applyOne(t, static_cast<int>(i));
    }
    void applyOne(SymbolTable *t, int rec)
    {
        if (rec < 0 || static_cast<size_t>(rec) >= marks_.size()) return;
        uint8_t &m = marks_[static_cast<size_t>(rec)];
        if (!m) return;
        SymbolRecord &r = t->records[static_cast<size_t>(rec)];
        if (m & kClearVisit) visited(r) = 0;
        if (m & kStatusSet) r.status = slots_[static_cast<size_t>(rec)].status;
        m = 0;
    }

private:
    const SymbolTable *t_ = nullptr;
    int live_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint8_t> marks_;
    std::vector<int> heads_;
};

template <typename L> auto liveIn(const L &l, int rec)
{
    auto *r = l.at(rec);
    return r && !(r->status & kStatusFree) ? r : nullptr;
}

template <typename L> int typeIn(const L &l, int rec)
{
    auto *r = liveIn(l, rec);
    return r ? r->type : -1;
}

// logicalNext and logicalFrom of a live record; -1 otherwise.
template <typename L> int nextIn(const L &l, int rec)
{
    auto *r = liveIn(l, rec);
    if (!r) return -1;
    if (r->type == kSymJumpOut) return r->from2;
    return r->link1Con == kUnjoined ? -1 : r->next1;
}

template <typename L> int fromIn(const L &l, int rec)
{
    auto *r = liveIn(l, rec);
    if (!r) return -1;
    if (r->type == kSymJumpIn) return r->from2;
    auto *u = l.at(r->from1);
    return u && u->link1Con != kUnjoined ? r->from1 : -1;
}

template <typename L> int joinIn(const L &l, int decision)
{
    auto *d = liveIn(l, decision);
    if (!d) return -1;
    int cur = d->next2;
    for (int steps = 0; steps < l.limit(); steps++) {
        auto *r = liveIn(l, cur);
        if (!r) return -1;
        if (isMergeInType(r->type)) return cur;
        if (isBranchOutType(r->type)) {
            cur = r->next2;
        } else if (r->type == kSymJumpOut) {
            cur = r->from2;
        } else {
            if (r->next1 == -1 || r->link1Con == kUnjoined) return -1;
            cur = r->next1;
        }
    }
    return -1;
}

template <typename L> int partnerIn(const L &l, int record)
{
    int type = typeIn(l, record);
    int open, close;
    bool forward = type == kSymLoopStart || type == kSymSwitch;
    if (type == kSymLoopStart || type == kSymLoopEnd) {
        open = forward ? kSymLoopStart : kSymLoopEnd;
        close = forward ? kSymLoopEnd : kSymLoopStart;
    } else if (type == kSymSwitch || type == kSymEndSwitch) {
        open = forward ? kSymSwitch : kSymEndSwitch;
        close = forward ? kSymEndSwitch : kSymSwitch;
    } else {
        return -1;
    }
    int depth = 0;
    int cur = forward ? nextIn(l, record) : fromIn(l, record);
    for (int steps = 0; cur != -1 && steps < l.limit(); steps++) {
        int ct = typeIn(l, cur);
        if (ct == open) {
            depth++;
        } else if (ct == close) {
            if (depth == 0) return cur;
            depth--;
        }
        cur = forward ? nextIn(l, cur) : fromIn(l, cur);
    }
    return -1;
}

// Whether the walk from `from` by logical next meets `target` before `stop`
// (-1: no stop). A walk that meets neither answers false.
template <typename L> bool reachesBefore(const L &l, int from, int target, int stop)
{
    int cur = from;
    for (int steps = 0; cur != -1 && steps < l.limit(); steps++) {
        if (cur == target) return true;
        if (cur == stop) return false;
        cur = nextIn(l, cur);
    }
    return false;
}

template <typename L> bool structuredDecision(const L &l, int decision, int join)
{
    auto *d = liveIn(l, decision);
    if (join < 0 || !d || d->next1 == -1 || d->link1Con == kUnjoined) return false;
    bool switchMet = false;
    int cur = nextIn(l, decision);
    for (int steps = 0; cur != -1 && cur != join; steps++) {
        if (steps >= l.limit()) return false;
        int type = typeIn(l, cur);
        if (type == kSymDecision) {
            int inner = joinIn(l, cur);
            // The inner join must come before the outer one when it is on the way down.
            if (inner >= 0 && !reachesBefore(l, cur, inner, join) && reachesBefore(l, cur, inner, -1)) return false;
        } else if (type == kSymLoopStart || type == kSymSwitch) {
            int end = partnerIn(l, cur);
            if (end >= 0 && reachesBefore(l, cur, join, end)) return false;
        } else if (type == kSymLoopEnd || type == kSymEndSwitch) {
            int start = partnerIn(l, cur);
            if (start >= 0 && reachesBefore(l, start, decision, cur)) return false;
        } else if ((type == kSymCase || type == kSymBreak) && !switchMet) {
            return false;
        }
        if (type == kSymSwitch || type == kSymEndSwitch) switchMet = true;
        cur = nextIn(l, cur);
    }
    return cur == join;
}

// Records of one column, from its head down along link 1, until visit
// returns false.
template <typename L, typename Visit> void forColumn(const L &l, int head, Visit visit)
{
    int count = 0;
    for (int cur = head; count < l.limit(); count++) {
        auto *r = liveIn(l, cur);
        if (!r) break;
        int next = r->next1;
        visit(cur, *r);
        cur = next;
    }
}

// Logical chains of one flow, so the pre-pass answers "does the walk from a
// meet b before c" by comparing places instead of walking: otherwise a
// decision whose join lies off its downward path walks to the end of the
// routine, and again for every decision met on the way. Built only when the
// links form simple chains (no record reached from two, no cycle); other
// tables keep the walks above.
class Chains {
public:
    // step(i): the logical successor of live record i, or -1. Fails (false)
    // when some live record is reached from two or lies on a cycle.
    template <typename Step> bool build(const FlowScan &s, Step step)
    {
        size_t n = s.size();
        place_.assign(n, -1);
        chain_.assign(n, -1);
        succ_.assign(n, -1);
        reached_.assign(n, 0);
        order_.clear();
        size_t liveCount = 0;
        for (size_t i = 0; i < n; i++) {
            if (!liveIn(s, static_cast<int>(i))) continue;
            liveCount++;
            int nx = step(static_cast<int>(i));
            if (!liveIn(s, nx)) continue;
            if (reached_[static_cast<size_t>(nx)]++) return false;
            succ_[i] = nx;
        }
        for (size_t i = 0; i < n; i++) {
            if (reached_[i] || !liveIn(s, static_cast<int>(i))) continue;
            int id = static_cast<int>(i);
            for (int cur = id; cur != -1; cur = succ_[static_cast<size_t>(cur)]) {
                place_[static_cast<size_t>(cur)] = static_cast<int>(order_.size());
                chain_[static_cast<size_t>(cur)] = id;
                order_.push_back(cur);
            }
        }
        // Records not reached from a chain start lie on cycles.
        return order_.size() == liveCount;
    }
    int place(int rec) const { return inRange(rec) ? place_[static_cast<size_t>(rec)] : -1; }
    bool sameChain(int a, int b) const
    {
        return inRange(a) && inRange(b) && chain_[static_cast<size_t>(a)] != -1 &&
               chain_[static_cast<size_t>(a)] == chain_[static_cast<size_t>(b)];
    }
    // The walk from `from` meets target (stop < 0: anywhere; else before stop).
    bool reachesBefore(int from, int target, int stop) const
    {
        if (!sameChain(from, target) || place(target) < place(from)) return false;
        return !(sameChain(from, stop) && place(stop) >= place(from) && place(stop) < place(target));
    }
    const std::vector<int> &order() const { return order_; }

    // For every open record of a pair family, its partner along the chains
    // (the first close that balances it), as the pairing walk finds it.
    void pairAlong(const FlowScan &s, int open, int close, std::vector<int> &partner)
    {
        std::vector<int> &stack = succ_; // free once the chains stand
        stack.clear();
        int chain = -1;
        for (int rec : order_) {
            if (chain_[static_cast<size_t>(rec)] != chain) {
                chain = chain_[static_cast<size_t>(rec)];
                stack.clear();
            }
            int type = s.at(rec)->type;
            if (type == open) {
                stack.push_back(rec);
            } else if (type == close && !stack.empty()) {
                partner[static_cast<size_t>(stack.back())] = rec;
                stack.pop_back();
            }
        }
    }

private:
    bool inRange(int rec) const { return rec >= 0 && static_cast<size_t>(rec) < place_.size(); }
    std::vector<int> place_, chain_, order_, succ_;
    std::vector<uint8_t> reached_;
};

// Range maximum or minimum over places, for the checks along a decision's walk.
class RangeTree {
public:
    void build(const std::vector<int> &values, bool max)
    {
        n_ = values.size();
        max_ = max;
        tree_.resize(2 * n_);
        std::copy(values.begin(), values.end(), tree_.begin() + static_cast<std::ptrdiff_t>(n_));
        for (size_t i = n_; i-- > 1;) tree_[i] = pick(tree_[2 * i], tree_[2 * i + 1]);
    }
    // Over places [lo, hi); the neutral value when the range is empty.
    int query(size_t lo, size_t hi) const
    {
        int out = max_ ? INT_MIN : INT_MAX;
        for (lo += n_, hi += n_; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) out = pick(out, tree_[lo++]);
            if (hi & 1) out = pick(out, tree_[--hi]);
        }
        return out;
    }

private:
    int pick(int a, int b) const { return max_ ? std::max(a, b) : std::min(a, b); }
    size_t n_ = 0;
    bool max_ = true;
    std::vector<int> tree_;
};

// What the decision checks and the pairing need, computed once per flow.
class Prepass {
public:
    bool build(const FlowScan &s)
    {
        s_ = &s;
        size_t n = s.size();
        if (!next_.build(s, [&](int rec) { return nextIn(s, rec); }) ||
            !from_.build(s, [&](int rec) { return fromIn(s, rec); }))
            return false;
        partner_.assign(n, -1);
        next_.pairAlong(s, kSymLoopStart, kSymLoopEnd, partner_);
        next_.pairAlong(s, kSymSwitch, kSymEndSwitch, partner_);
        from_.pairAlong(s, kSymLoopEnd, kSymLoopStart, partner_);
        from_.pairAlong(s, kSymEndSwitch, kSymSwitch, partner_);
        join_.assign(n, -1);
        const std::vector<int> &order = next_.order();
        size_t count = order.size();
        // Per place: how far a record on the walk lets the outer join lie
        // (the outer join must come at or after `reach`), and where the
        // structure a loop end or end of switch closes begins.
        reach_.assign(count, INT_MIN);
        opened_.assign(count, INT_MAX);
        caseAfter_.assign(count + 1, INT_MAX);
        switchAfter_.assign(count + 1, INT_MAX);
        for (size_t q = count; q-- > 0;) {
            int rec = order[q];
            int type = s.at(rec)->type;
            int partner = partner_[static_cast<size_t>(rec)];
            caseAfter_[q] = type == kSymCase || type == kSymBreak ? static_cast<int>(q) : caseAfter_[q + 1];
            switchAfter_[q] = type == kSymSwitch || type == kSymEndSwitch ? static_cast<int>(q) : switchAfter_[q + 1];
            if (type == kSymDecision) {
                int inner = join_[static_cast<size_t>(rec)] = joinIn(s, rec);
                if (next_.sameChain(rec, inner)) reach_[q] = next_.place(inner);
            } else if ((type == kSymLoopStart || type == kSymSwitch) && partner >= 0) {
                reach_[q] = next_.place(partner) + 1;
            } else if ((type == kSymLoopEnd || type == kSymEndSwitch) && next_.sameChain(rec, partner)) {
                opened_[q] = next_.place(partner);
            }
        }
        reachTree_.build(reach_, true);
        openedTree_.build(opened_, false);
        return true;
    }
    int join(int decision) const { return join_[static_cast<size_t>(decision)]; }
    int partner(int rec) const { return partner_[static_cast<size_t>(rec)]; }

    // The answer of structuredDecision without its walks.
    bool structured(int decision, int join) const
    {
        const Slot *d = liveIn(*s_, decision);
        if (join < 0 || !d || d->next1 == -1 || d->link1Con == kUnjoined) return false;
        if (!next_.reachesBefore(decision, join, -1) || join == decision) return false;
        size_t from = static_cast<size_t>(next_.place(decision)) + 1;
        size_t to = static_cast<size_t>(next_.place(join));
        int at = next_.place(join);
        // A nested decision's join, or a loop's or switch's end, beyond the outer join.
        if (reachTree_.query(from, to) > at) return false;
        // A loop end or end of switch whose start lies above the decision.
        if (openedTree_.query(from, to) <= next_.place(decision)) return false;
        // A case or break before any switch or end of switch.
        return !(caseAfter_[from] < at && caseAfter_[from] < switchAfter_[from]);
    }

private:
    const FlowScan *s_ = nullptr;
    Chains next_, from_;
    std::vector<int> partner_, join_, reach_, opened_, caseAfter_, switchAfter_;
    RangeTree reachTree_, openedTree_;
};

// Buffers of the passes, kept from run to run (a big routine's would be
// fresh pages to fault in every time); one set per nesting depth, as a
// bound pack's flow is prepared and written inside its parent's pass.
struct Scratch {
    FlowScan scan;
    Prepass prepass;
};

class ScratchLease {
public:
    ScratchLease()
    {
        if (pool().size() <= depth()) pool().push_back(std::make_unique<Scratch>());
        s_ = pool()[depth()++].get();
    }
    ~ScratchLease() { depth()--; }
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;
    Scratch *operator->() const { return s_; }

private:
    static std::vector<std::unique_ptr<Scratch>> &pool()
    {
        thread_local std::vector<std::unique_ptr<Scratch>> p;
        return p;
    }
    static size_t &depth()
    {
        thread_local size_t d = 0;
        return d;
    }
    Scratch *s_;
};

void checkDecision(FlowScan &s, int decision, const Prepass *index)
{
    int join = index ? index->join(decision) : joinIn(s, decision);
    bool structured = index ? index->structured(decision, join) : structuredDecision(s, decision, join);
    Slot *d = s.edit(decision);
    Slot *j = s.edit(join);
    if (structured) {
        setPaired(d);
        setPaired(j);
        return;
    }
    setGoto(d);
    if (j) setGoto(j);
}

void pairStructure(FlowScan &s, int record, const Prepass *index)
{
    int partner = index ? index->partner(record) : partnerIn(s, record);
    Slot *r = s.edit(record);
    if (Slot *p = s.edit(partner)) {
        setPaired(r);
        setPaired(p);
    } else {
        setGoto(r);
    }
}

// ---------------------------------------------------------------- writing

void writeLine(SourceWriter *w, std::string &line)
{
    line += '\n';
    writeText(w, line);
}

// Template filled with arg, then TAB and the comment when there is one.
void structureLine(SourceWriter *w, const SymbolRecord &r, const char *key, std::string_view arg = {})
{
    std::string line = fillTemplate(sourceTemplate(w, key), {arg});
    if (!r.comment1.empty()) {
        line += '\t';
        line += fillTemplate(sourceTemplate(w, "KEY_LINECOM_"), {r.comment1});
    }
    writeLine(w, line);
}

// The jump word and the label use, joined as one template. The label still has to be filled in: a
// record number for merges, the endLabel text for the end of a flow.
std::string jumpTemplate(const SourceWriter *w)
{
    return sourceTemplate(w, "KEY_GOTO_") + "\t" + sourceTemplate(w, "KEY_LABEL_USE_");
}

std::string decimal(int n) { return std::to_string(n); }

void writeDecisionStructured(SymbolTable *t, int rec, SourceWriter *w)
{
    SymbolRecord &d = t->records[static_cast<size_t>(rec)];
    int join = decisionJoin(t, rec);
    bool yesDown = d.attrHigh & 1;
    int side = d.next2;
    visited(d) = 1;
    writeIndent(w);
    structureLine(w, d, "KEY_IF_", firstStatementLine(d.comment2));
    auto walk = [&](int cur) {
        w->indent++;
        for (int steps = 0; cur != -1 && cur != join && steps < stepLimit(t); steps++) {
            if (isBranchOutType(typeOf(t, cur))) {
                touch(w, t, cur);
                visited(t->records[static_cast<size_t>(cur)]) = 1;
                cur = t->records[static_cast<size_t>(cur)].next2;
                continue;
            }
            writeSymbol(t, cur, w);
            cur = liveNext(t, cur);
        }
        w->indent--;
    };
    walk(yesDown ? rec : side);
    int elseStart = yesDown ? side : rec;
    if (elseStart != join) {
        writeIndent(w);
        writeText(w, sourceTemplate(w, "KEY_ELSE_") + "\n");
        walk(elseStart);
    }
    writeIndent(w);
    touch(w, t, join);
    if (SymbolRecord *j = live(t, join)) {
        visited(*j) = 1;
        recordLines(w, j, w->line, -1);
        structureLine(w, *j, "KEY_ENDIF_");
    }
}

// Puts just the side path inside the if block; the down path follows after it as ordinary lines,
// written by the walk that called writeSymbol. This needs no nesting, so it fits decisions whose
// structure crosses others.
void writeDecisionJump(SymbolTable *t, int rec, SourceWriter *w)
{
    SymbolRecord &d = t->records[static_cast<size_t>(rec)];
    int side = d.next2;
    visited(d) = 1;
    writeIndent(w);
    structureLine(w, d, "KEY_IF_", firstStatementLine(d.comment2));
    // When the yes branch runs down, the side path is the no branch. The first part is left empty
    // and the side path goes into the else part, which avoids having to negate the condition text.
    if (d.attrHigh & 1) {
        writeIndent(w);
        writeText(w, sourceTemplate(w, "KEY_ELSE_") + "\n");
    }
    if (live(t, side)) {
        w->indent++;
        // The side leads straight to a merge, whose label is its record number, so a jump to that
        // number is enough. Writing the merge here would put its label inside the if block.
        if (isMergeInType(typeOf(t, side))) {
            writeIndent(w);
            std::string line = fillTemplate(jumpTemplate(w), {decimal(side)});
            writeLine(w, line);
        } else {
            for (int cur = side, steps = 0; cur != -1 && steps < stepLimit(t); steps++) {
                writeSymbol(t, cur, w);
                cur = liveNext(t, cur);
            }
        }
        w->indent--;
    }
    writeIndent(w);
    writeText(w, sourceTemplate(w, "KEY_ENDIF_") + "\n");
}

// Writes the pack's flow in place, with the same writer, so line numbers run on and its end label
// is unique among those of the other flows. prepareFlow has already prepared the pack through its
// owner.
void writeBoundPack(SymbolRecord &r, SourceWriter *w)
{
    visited(r) = 1;
    w->indent++;
    std::string comment = sourceTemplate(w, "KEY_LINECOM_");
    writeIndent(w);
    std::string line = fillTemplate(comment, {kPackStart});
    writeLine(w, line);
    if (r.pack && writeFlowBody(r.pack, w) > 1) {
        writeIndent(w);
        line = fillTemplate(sourceTemplate(w, "KEY_LABEL_DEF_"), {endLabel(w, r.pack)});
        writeLine(w, line);
    }
    writeIndent(w);
    line = fillTemplate(comment, {kPackEnd});
    writeLine(w, line);
    w->indent--;
}

void writeStatementSymbol(SymbolRecord &r, SourceWriter *w)
{
    visited(r) = 1;
    // Unlike the comment of a structure line, this one gets a line of its own above the statement,
    // because the statement can have several lines.
    if (!r.comment1.empty()) {
        writeIndent(w);
        std::string line = fillTemplate(sourceTemplate(w, "KEY_LINECOM_"), {r.comment1});
        writeLine(w, line);
    }
    writeStatementLines(w, r.comment2);
}

} // namespace

// ---------------------------------------------------------------- primitives

void writeText(SourceWriter *w, std::string_view text)
{
    if (text.empty()) return;
    // Counted before the test for a file, so a count-only run arrives at the same line numbers as
    // a written one.
    w->line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!w->out) return;
    // Text made of bytes below 0x80 goes out unchanged, which spares the conversion for
    // indentation, line breaks and most templates.
    bool plain = std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    bool written = true;
    if (plain) {
        written = std::fwrite(text.data(), 1, text.size(), w->out) == text.size();
    } else {
        // Converted piece by piece between NUL bytes, which the conversion cannot carry.
        size_t pos = 0;
        while (written && pos <= text.size()) {
            size_t end = std::min(text.find('\0', pos), text.size());
            w->scratch.assign(text.substr(pos, end - pos));
            char *sjis = ZorEucToSjis(w->scratch.c_str());
            size_t n = sjis ? std::strlen(sjis) : 0;
            written = sjis && std::fwrite(sjis, 1, n, w->out) == n;
            std::free(sjis);
            // Puts back the NUL that separated two pieces. For "A\0B" the pieces are "A" and "B"
            // with one NUL between them; the last piece ends at the text size and adds none.
            if (written && end < text.size()) written = std::fputc('\0', w->out) != EOF;
            pos = end + 1;
        }
    }
    // The flag is set and never cleared here, so callers need not check each write;
    // generateSourceTo looks at it once at the end.
    if (!written) w->failed = true;
}

void writeStatementLines(SourceWriter *w, const std::string &text)
{
    // An unmatched loop end can push the indent below zero, which is taken as zero.
    std::string tabs(static_cast<size_t>(std::max(w->indent, 0)), '\t');
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        out += tabs;
        out.append(text, pos, end - pos);
        out += '\n';
        // Steps over the line break. "a\nb" and "a\nb\n" both give two lines, while "a\n\n" gives
        // a second line holding just the tabs.
        pos = end + 1;
    }
    if (!out.empty()) writeText(w, out);
}

void writeIndent(SourceWriter *w)
{
    if (w->indent <= 0) return;
    static const std::string tabs(64, '\t');
    int n = w->indent;
    while (n > 0) {
        int k = std::min(n, 64);
        writeText(w, std::string_view(tabs.data(), static_cast<size_t>(k)));
        n -= k;
    }
}

// The lookup goes to the library once for each key and is then answered from the writer's map. The
// cache fills even through a const writer, hence the cast.
std::string sourceTemplate(const SourceWriter *w, const char *key)
{
    auto *cache = const_cast<std::map<std::string, std::string, std::less<>> *>(&w->templates);
    auto it = cache->find(std::string_view(key));
    if (it != cache->end()) return it->second;
    std::string text = languageTemplate(w->language, key);
    cache->emplace(key, text);
    return text;
}

// The first request for a flow gives it the next number, and later ones return the same, so jumps
// written first and the label written after them agree. The first flow to ask, if it is an entry,
// gets "endm_00000001".
std::string endLabel(SourceWriter *w, const Flow *flow)
{
    auto it = w->labelTokens.find(flow);
    if (it == w->labelTokens.end())
        it = w->labelTokens.emplace(flow, static_cast<uint32_t>(w->labelTokens.size() + 1)).first;
    const char *prefix = !flow ? "endpack_" : flow->type == kFlowEntry ? "endm_" : flow->type == kFlowSubroutine ? "ends_" : "endpack_";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%08X", prefix, it->second);
    return buf;
}

// Conditions and case values must fit on one line of the template, so the rest of the statement is
// dropped. Text without a line break is used whole.
std::string firstStatementLine(const std::string &text)
{
    std::string out = text.substr(0, text.find('\n'));
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

// ---------------------------------------------------------------- navigation

int decisionJoin(const SymbolTable *t, int decision) { return joinIn(TableLinks{t}, decision); }

int structurePartner(const SymbolTable *t, int record) { return partnerIn(TableLinks{t}, record); }

// ---------------------------------------------------------------- translation

void setPrepassIndex(int on) { gPrepassIndex = on != 0; }

bool prepassIndexApplies(const SymbolTable *table)
{
    if (!table) return false;
    ScratchLease s;
    s->scan.build(table);
    return s->prepass.build(s->scan);
}

namespace {

// The pre-pass into the scan: statuses and visited marks are marked there,
// not yet written to the records.
void prepareInto(Flow *flow, FlowScan &scan)
{
    SymbolTable *t = flow->table;
    ScratchLease s;
    scan.build(t);
    rebuildColumnIndex(t, scan.heads());
    const Prepass *index = gPrepassIndex && s->prepass.build(scan) ? &s->prepass : nullptr;
    for (const ColumnIndex &col : t->index) {
        if (col.head < 0) continue;
        forColumn(scan, col.head, [&](int rec, const Slot &slot) {
            scan.clearVisit(rec);
            if (slot.type == kSymHead) return;
            Slot &r = *scan.edit(rec);
            r.status &= ~kStatusHead;
            const Slot *from = liveIn(scan, r.from1);
            bool head = !from || from->link1Con == kUnjoined;
            if (head && r.type != kSymJumpIn && r.type != kSymSideMerge && r.type != kSymSideMerge2)
                r.status |= kStatusHead;
            switch (r.type) {
            case kSymBoundPack: {
                Flow *pack = t->records[static_cast<size_t>(rec)].pack;
                if (pack && pack != flow) prepareFlow(pack);
                break;
            }
            case kSymDecision: checkDecision(scan, rec, index); break;
            case kSymLoopStart:
            case kSymSwitch: pairStructure(scan, rec, index); break;
            default: break;
            }
        });
    }
}

} // namespace

// Pre-passes of one run whose results wait in their scans until the flow's
// body is written: each record then takes its status and visited mark
// when the body first comes to it, and the records are walked once, not
// three times.
struct HeldPrepass {
    struct Held {
        SymbolTable *table;
        std::unique_ptr<FlowScan> scan; // null once written
        int symbols;
    };
    std::vector<Held> flows;
    Held *current = nullptr; // the flow whose body is being written

    static std::vector<std::unique_ptr<FlowScan>> &spare()
    {
        thread_local std::vector<std::unique_ptr<FlowScan>> s;
        return s;
    }
    static std::unique_ptr<FlowScan> take()
    {
        if (spare().empty()) return std::make_unique<FlowScan>();
        std::unique_ptr<FlowScan> scan = std::move(spare().back());
        spare().pop_back();
        return scan;
    }
    void settle(Held &h)
    {
        if (!h.scan) return;
        h.scan->apply(h.table);
        spare().push_back(std::move(h.scan));
    }
    Held *find(const SymbolTable *t)
    {
        for (Held &h : flows)
            if (h.table == t) return &h;
        return nullptr;
    }
    ~HeldPrepass()
    {
        for (Held &h : flows) settle(h);
    }
};

namespace {

// Before a record's status or visited mark is read or written.
void touch(SourceWriter *w, SymbolTable *t, int rec)
{
    HeldPrepass *hp = w->held.get();
    if (hp && hp->current && hp->current->table == t) hp->current->scan->applyOne(t, rec);
}

} // namespace

void prepareFlow(Flow *flow)
{
    if (!flow || !flow->table) return;
    ScratchLease s;
    prepareInto(flow, s->scan);
    s->scan.apply(flow->table);
}

void prepareFlowFor(Flow *flow, SourceWriter *w)
{
    if (!flow || !flow->table) return;
    if (!w->held) w->held = std::make_shared<HeldPrepass>();
    HeldPrepass &hp = *w->held;
    // Prepared twice (named twice in the run): the first one's marks first.
    if (HeldPrepass::Held *h = hp.find(flow->table)) hp.settle(*h);
    std::unique_ptr<FlowScan> scan = HeldPrepass::take();
    prepareInto(flow, *scan);
    int symbols = scan->liveCount();
    if (HeldPrepass::Held *h = hp.find(flow->table)) {
        h->scan = std::move(scan);
        h->symbols = symbols;
    } else {
        hp.flows.push_back({flow->table, std::move(scan), symbols});
    }
}

int preparedSymbolCount(const SourceWriter *w, const Flow *flow)
{
    HeldPrepass::Held *h = w->held && flow ? w->held->find(flow->table) : nullptr;
    return h ? h->symbols : -1;
}

int writeFlowBody(Flow *flow, SourceWriter *w)
{
    if (!flow || !flow->table) return 0;
    SymbolTable *t = flow->table;
    w->bodyDepth++;
    HeldPrepass *hp = w->held.get();
    HeldPrepass::Held *held = hp ? hp->find(t) : nullptr;
    if (held && !held->scan) held = nullptr;
    HeldPrepass::Held *outer = hp ? hp->current : nullptr;
    std::vector<int> heads;
    {
        ScratchLease s;
        FlowScan *scan = held ? held->scan.get() : &s->scan;
        if (!held) s->scan.build(t);
        rebuildColumnIndex(t, scan->heads());
        for (const ColumnIndex &col : t->index) {
            if (col.head < 0) continue;
            forColumn(*scan, col.head, [&](int rec, const Slot &r) {
                if (r.type != kSymHead && (r.status & kStatusHead)) heads.push_back(rec);
            });
        }
    }
    if (hp) hp->current = held;
    int n = static_cast<int>(heads.size());
    for (int k = 0; k < n; k++) {
        int visitedCount = 0;
        for (int cur = heads[static_cast<size_t>(k)]; cur != -1 && visitedCount < stepLimit(t);
             cur = liveNext(t, cur)) {
            writeSymbol(t, cur, w);
            visitedCount++;
        }
        if (n <= 1 || k == n - 1) continue;
        if (isPackEdge(typeOf(t, heads[static_cast<size_t>(k)])) && visitedCount == 1) continue;
        writeIndent(w);
        std::string line = fillTemplate(jumpTemplate(w), {endLabel(w, flow)}) + "\n\n";
        writeText(w, line);
    }
    if (held) hp->settle(*held);
    if (hp) hp->current = outer;
    if (--w->bodyDepth == 0) settleLineRanges(w);
    return n;
}

void writeSymbol(SymbolTable *t, int record, SourceWriter *w)
{
    if (record >= 0 && static_cast<size_t>(record) + kAhead < t->records.size())
        prefetchRecord(&t->records[static_cast<size_t>(record) + kAhead], 1);
    touch(w, t, record);
    SymbolRecord *rp = live(t, record);
    if (!rp || visited(*rp)) return;
    SymbolRecord &r = *rp;
    int start = w->line;
    std::string line;
    switch (r.type) {
    case kSymBoundPack: writeBoundPack(r, w); break;
    case kSymPackTop:
    case kSymPackBottom: break;
    case kSymDecision:
        if (r.status & kStatusPair) writeDecisionStructured(t, record, w);
        else writeDecisionJump(t, record, w);
        break;
    case kSymMerge:
    case kSymMerge2:
        visited(r) = 1;
        structureLine(w, r, "KEY_LABEL_DEF_", decimal(record));
        break;
    case kSymBranchOut:
    case kSymBranchOut2:
        visited(r) = 1;
        writeIndent(w);
        line = fillTemplate(jumpTemplate(w), {decimal(r.next2)});
        if (!r.comment1.empty()) {
            line += '\t';
            line += fillTemplate(sourceTemplate(w, "KEY_LINECOM_"), {r.comment1});
        }
        writeLine(w, line);
        break;
    case kSymSideMerge:
    case kSymSideMerge2: visited(r) = 1; break;
    case kSymLoopStart:
        visited(r) = 1;
        writeIndent(w);
        structureLine(w, r, "KEY_WHILE_", firstStatementLine(r.comment2));
        w->indent++;
        break;
    case kSymLoopEnd:
        visited(r) = 1;
        w->indent--;
        writeIndent(w);
        structureLine(w, r, "KEY_ENDWHILE_");
        break;
    case kSymSwitch:
        visited(r) = 1;
        writeIndent(w);
        structureLine(w, r, "KEY_SWITCH_", firstStatementLine(r.comment2));
        w->indent++;
        break;
    case kSymCase:
        visited(r) = 1;
        w->indent--;
        writeIndent(w);
        structureLine(w, r, "KEY_CASE_", firstStatementLine(r.comment2));
        w->indent++;
        break;
    case kSymDefault:
        visited(r) = 1;
        w->indent--;
        writeIndent(w);
        structureLine(w, r, "KEY_DEFAULT_");
        w->indent++;
        break;
    case kSymBreak:
        visited(r) = 1;
        writeIndent(w);
        structureLine(w, r, "KEY_BREAK_");
        break;
    case kSymEndSwitch:
        visited(r) = 1;
        w->indent--;
        writeIndent(w);
        structureLine(w, r, "KEY_ENDSWITCH_");
        writeText(w, "\n");
        break;
    default: writeStatementSymbol(r, w); break;
    }
    if (r.type == kSymDecision) recordLines(w, &r, start, -1);
    else if (r.type == kSymSideMerge || r.type == kSymSideMerge2) recordLines(w, &r, start - 1, -1);
    else recordLines(w, &r, start, w->line - 1);
}

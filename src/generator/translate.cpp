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

bool gPrepassIndex = true;

// Field 24: the visited mark of this run.
int &visited(SymbolRecord &r) { return r.saved[1]; }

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
int liveFrom(const SymbolTable *t, int rec) { return live(t, rec) ? logicalFrom(t, rec) : -1; }

void setPaired(SymbolRecord *r)
{
    r->status |= kStatusPair;
    r->status &= ~kStatusGoto;
}
void setGoto(SymbolRecord *r)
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
    else deferNumberProperties(r->detail, "KEY_LINESTART", start, "KEY_LINEEND", end);
}

// The detail objects lie all over the heap and nothing else of the run
// touches them: one at a time, each range waited for its own cache miss
// (most of a run's time on a routine of 100,000 symbols). Handed over in
// order with the next ones fetched ahead, the misses overlap.
void settleLineRanges(SourceWriter *w)
{
    constexpr size_t kAhead = 16;
    const size_t n = w->lineRanges.size();
    for (size_t i = 0; i < n; i++) {
        if (i + kAhead < n) __builtin_prefetch(w->lineRanges[i + kAhead].detail, 1);
        const SourceWriter::LineRange &l = w->lineRanges[i];
        deferNumberProperties(l.detail, "KEY_LINESTART", l.start, "KEY_LINEEND", l.end);
    }
    w->lineRanges.clear();
}

// ---------------------------------------------------------------- pre-pass

// Whether the walk from `from` by logical next meets `target` before `stop`
// (-1: no stop). A walk that meets neither answers false.
bool reachesBefore(const SymbolTable *t, int from, int target, int stop)
{
    int cur = from;
    for (int steps = 0; cur != -1 && steps < stepLimit(t); steps++) {
        if (cur == target) return true;
        if (cur == stop) return false;
        cur = liveNext(t, cur);
    }
    return false;
}

bool structuredDecision(const SymbolTable *t, int decision, int join)
{
    const SymbolRecord *d = live(t, decision);
    if (join < 0 || !d || d->next1 == -1 || d->link1Con == kUnjoined) return false;
    bool switchMet = false;
    int cur = liveNext(t, decision);
    for (int steps = 0; cur != -1 && cur != join; steps++) {
        if (steps >= stepLimit(t)) return false;
        int type = typeOf(t, cur);
        if (type == kSymDecision) {
            int inner = decisionJoin(t, cur);
            // The inner join must come before the outer one when it is on the way down.
            if (inner >= 0 && !reachesBefore(t, cur, inner, join) && reachesBefore(t, cur, inner, -1)) return false;
        } else if (type == kSymLoopStart || type == kSymSwitch) {
            int end = structurePartner(t, cur);
            if (end >= 0 && reachesBefore(t, cur, join, end)) return false;
        } else if (type == kSymLoopEnd || type == kSymEndSwitch) {
            int start = structurePartner(t, cur);
            if (start >= 0 && reachesBefore(t, start, decision, cur)) return false;
        } else if ((type == kSymCase || type == kSymBreak) && !switchMet) {
            return false;
        }
        if (type == kSymSwitch || type == kSymEndSwitch) switchMet = true;
        cur = liveNext(t, cur);
    }
    return cur == join;
}

// Logical chains of one flow, so the pre-pass answers "does the walk from a
// meet b before c" by comparing places instead of walking: otherwise a
// decision whose join lies off its downward path walks to the end of the
// routine, and again for every decision met on the way. Built only when the
// links form simple chains (no record reached from two, no cycle); other
// tables keep the walks above.
class Chains {
public:
    // step[i]: the logical successor of live record i, or -1. Fails (false)
    // when some live record is reached from two or lies on a cycle.
    bool build(const std::vector<uint8_t> &alive, const std::vector<int> &step)
    {
        size_t n = alive.size();
        place_.assign(n, -1);
        chain_.assign(n, -1);
        order_.clear();
        std::vector<int> succ(n, -1);
        std::vector<uint8_t> reached(n, 0);
        size_t liveCount = 0;
        auto isLive = [&](int rec) { return rec >= 0 && static_cast<size_t>(rec) < n && alive[static_cast<size_t>(rec)]; };
        for (size_t i = 0; i < n; i++) {
            if (!alive[i]) continue;
            liveCount++;
            int nx = step[i];
            if (!isLive(nx)) continue;
            if (reached[static_cast<size_t>(nx)]++) return false;
            succ[i] = nx;
        }
        for (size_t i = 0; i < n; i++) {
            if (reached[i] || !alive[i]) continue;
            int id = static_cast<int>(i);
            for (int cur = id; cur != -1; cur = succ[static_cast<size_t>(cur)]) {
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
    void pairAlong(const std::vector<int> &types, int open, int close, std::vector<int> &partner) const
    {
        std::vector<int> stack;
        int chain = -1;
        for (int rec : order_) {
            if (chain_[static_cast<size_t>(rec)] != chain) {
                chain = chain_[static_cast<size_t>(rec)];
                stack.clear();
            }
            int type = types[static_cast<size_t>(rec)];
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
    std::vector<int> place_, chain_, order_;
};

// Range maximum and minimum over places, for the checks along a decision's walk.
class RangeTree {
public:
    RangeTree(const std::vector<int> &values, bool max) : n_(values.size()), max_(max), tree_(2 * n_)
    {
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
    size_t n_;
    bool max_;
    std::vector<int> tree_;
};

// What the decision checks and the pairing need, computed once per flow.
class Prepass {
public:
    bool build(const SymbolTable *t)
    {
        t_ = t;
        // One pass over the records; the rest works on these compact copies.
        size_t n = static_cast<size_t>(std::max(t->capacity, 0));
        std::vector<uint8_t> alive(n, 0);
        std::vector<int> types(n, -1), next(n, -1), from(n, -1);
        for (size_t i = 0; i < n; i++) {
            const SymbolRecord *r = live(t, static_cast<int>(i));
            if (!r) continue;
            alive[i] = 1;
            types[i] = r->type;
            next[i] = logicalNext(t, static_cast<int>(i));
            from[i] = logicalFrom(t, static_cast<int>(i));
        }
        if (!next_.build(alive, next) || !from_.build(alive, from)) return false;
        partner_.assign(n, -1);
        next_.pairAlong(types, kSymLoopStart, kSymLoopEnd, partner_);
        next_.pairAlong(types, kSymSwitch, kSymEndSwitch, partner_);
        from_.pairAlong(types, kSymLoopEnd, kSymLoopStart, partner_);
        from_.pairAlong(types, kSymEndSwitch, kSymSwitch, partner_);
        join_.assign(n, -1);
        const std::vector<int> &order = next_.order();
        size_t count = order.size();
        // Per place: how far a record on the walk lets the outer join lie
        // (the outer join must come at or after `reach`), and where the
        // structure a loop end or end of switch closes begins.
        std::vector<int> reach(count, INT_MIN), opened(count, INT_MAX);
        caseAfter_.assign(count + 1, INT_MAX);
        switchAfter_.assign(count + 1, INT_MAX);
        for (size_t q = count; q-- > 0;) {
            int rec = order[q];
            int type = types[static_cast<size_t>(rec)];
            int partner = partner_[static_cast<size_t>(rec)];
            caseAfter_[q] = type == kSymCase || type == kSymBreak ? static_cast<int>(q) : caseAfter_[q + 1];
            switchAfter_[q] = type == kSymSwitch || type == kSymEndSwitch ? static_cast<int>(q) : switchAfter_[q + 1];
            if (type == kSymDecision) {
                int inner = join_[static_cast<size_t>(rec)] = decisionJoin(t, rec);
                if (next_.sameChain(rec, inner)) reach[q] = next_.place(inner);
            } else if ((type == kSymLoopStart || type == kSymSwitch) && partner >= 0) {
                reach[q] = next_.place(partner) + 1;
            } else if ((type == kSymLoopEnd || type == kSymEndSwitch) && next_.sameChain(rec, partner)) {
                opened[q] = next_.place(partner);
            }
        }
        reach_ = std::make_unique<RangeTree>(reach, true);
        opened_ = std::make_unique<RangeTree>(opened, false);
        return true;
    }
    int join(int decision) const { return join_[static_cast<size_t>(decision)]; }
    int partner(int rec) const { return partner_[static_cast<size_t>(rec)]; }

    // The answer of structuredDecision without its walks.
    bool structured(int decision, int join) const
    {
        const SymbolRecord *d = live(t_, decision);
        if (join < 0 || !d || d->next1 == -1 || d->link1Con == kUnjoined) return false;
        if (!next_.reachesBefore(decision, join, -1) || join == decision) return false;
        size_t from = static_cast<size_t>(next_.place(decision)) + 1;
        size_t to = static_cast<size_t>(next_.place(join));
        int at = next_.place(join);
        // A nested decision's join, or a loop's or switch's end, beyond the outer join.
        if (reach_->query(from, to) > at) return false;
        // A loop end or end of switch whose start lies above the decision.
        if (opened_->query(from, to) <= next_.place(decision)) return false;
        // A case or break before any switch or end of switch.
        return !(caseAfter_[from] < at && caseAfter_[from] < switchAfter_[from]);
    }

private:
    const SymbolTable *t_ = nullptr;
    Chains next_, from_;
    std::vector<int> partner_, join_, caseAfter_, switchAfter_;
    std::unique_ptr<RangeTree> reach_, opened_;
};

void checkDecision(SymbolTable *t, int decision, const Prepass *index)
{
    int join = index ? index->join(decision) : decisionJoin(t, decision);
    SymbolRecord *d = live(t, decision);
    SymbolRecord *j = live(t, join);
    if (index ? index->structured(decision, join) : structuredDecision(t, decision, join)) {
        setPaired(d);
        setPaired(j);
        return;
    }
    setGoto(d);
    if (j) setGoto(j);
}

void pairStructure(SymbolTable *t, int record, const Prepass *index)
{
    int partner = index ? index->partner(record) : structurePartner(t, record);
    SymbolRecord *r = live(t, record);
    if (SymbolRecord *p = live(t, partner)) {
        setPaired(r);
        setPaired(p);
    } else {
        setGoto(r);
    }
}

// Records of one column, from its head down along link 1.
std::vector<int> columnRecords(const SymbolTable *t, int head)
{
    std::vector<int> out;
    for (int cur = head; live(t, cur) && static_cast<int>(out.size()) < stepLimit(t);
         cur = t->records[static_cast<size_t>(cur)].next1)
        out.push_back(cur);
    return out;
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
    if (SymbolRecord *j = live(t, join)) {
        visited(*j) = 1;
        recordLines(w, j, w->line, -1);
        structureLine(w, *j, "KEY_ENDIF_");
    }
}

void writeDecisionJump(SymbolTable *t, int rec, SourceWriter *w)
{
    SymbolRecord &d = t->records[static_cast<size_t>(rec)];
    int side = d.next2;
    visited(d) = 1;
    writeIndent(w);
    structureLine(w, d, "KEY_IF_", firstStatementLine(d.comment2));
    if (d.attrHigh & 1) {
        writeIndent(w);
        writeText(w, sourceTemplate(w, "KEY_ELSE_") + "\n");
    }
    if (live(t, side)) {
        w->indent++;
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
    w->line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!w->out) return;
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
            if (written && end < text.size()) written = std::fputc('\0', w->out) != EOF;
            pos = end + 1;
        }
    }
    if (!written) w->failed = true;
}

void writeStatementLines(SourceWriter *w, const std::string &text)
{
    std::string tabs(static_cast<size_t>(std::max(w->indent, 0)), '\t');
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        out += tabs;
        out.append(text, pos, end - pos);
        out += '\n';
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

std::string sourceTemplate(const SourceWriter *w, const char *key)
{
    auto *cache = const_cast<std::map<std::string, std::string, std::less<>> *>(&w->templates);
    auto it = cache->find(std::string_view(key));
    if (it != cache->end()) return it->second;
    std::string text = languageTemplate(w->language, key);
    cache->emplace(key, text);
    return text;
}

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

std::string firstStatementLine(const std::string &text)
{
    std::string out = text.substr(0, text.find('\n'));
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

// ---------------------------------------------------------------- navigation

int decisionJoin(const SymbolTable *t, int decision)
{
    const SymbolRecord *d = live(t, decision);
    if (!d) return -1;
    int cur = d->next2;
    for (int steps = 0; steps < stepLimit(t); steps++) {
        const SymbolRecord *r = live(t, cur);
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

int structurePartner(const SymbolTable *t, int record)
{
    int type = typeOf(t, record);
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
    int cur = forward ? liveNext(t, record) : liveFrom(t, record);
    for (int steps = 0; cur != -1 && steps < stepLimit(t); steps++) {
        int ct = typeOf(t, cur);
        if (ct == open) {
            depth++;
        } else if (ct == close) {
            if (depth == 0) return cur;
            depth--;
        }
        cur = forward ? liveNext(t, cur) : liveFrom(t, cur);
    }
    return -1;
}

// ---------------------------------------------------------------- translation

void setPrepassIndex(int on) { gPrepassIndex = on != 0; }

bool prepassIndexApplies(const SymbolTable *table)
{
    Prepass prepass;
    return table && prepass.build(table);
}

void prepareFlow(Flow *flow)
{
    if (!flow || !flow->table) return;
    SymbolTable *t = flow->table;
    rebuildColumnIndex(t);
    Prepass prepass;
    const Prepass *index = gPrepassIndex && prepass.build(t) ? &prepass : nullptr;
    for (const ColumnIndex &col : t->index) {
        if (col.head < 0) continue;
        std::vector<int> recs = columnRecords(t, col.head);
        for (int rec : recs) visited(t->records[static_cast<size_t>(rec)]) = 0;
        for (int rec : recs) {
            SymbolRecord &r = t->records[static_cast<size_t>(rec)];
            if (r.type == kSymHead) continue;
            r.status &= ~kStatusHead;
            const SymbolRecord *from = live(t, r.from1);
            bool head = !from || from->link1Con == kUnjoined;
            if (head && r.type != kSymJumpIn && r.type != kSymSideMerge && r.type != kSymSideMerge2)
                r.status |= kStatusHead;
            switch (r.type) {
            case kSymBoundPack:
                if (r.pack && r.pack != flow) prepareFlow(r.pack);
                break;
            case kSymDecision: checkDecision(t, rec, index); break;
            case kSymLoopStart:
            case kSymSwitch: pairStructure(t, rec, index); break;
            default: break;
            }
        }
    }
}

int writeFlowBody(Flow *flow, SourceWriter *w)
{
    if (!flow || !flow->table) return 0;
    SymbolTable *t = flow->table;
    w->bodyDepth++;
    rebuildColumnIndex(t);
    std::vector<int> heads;
    for (const ColumnIndex &col : t->index) {
        if (col.head < 0) continue;
        for (int rec : columnRecords(t, col.head)) {
            const SymbolRecord &r = t->records[static_cast<size_t>(rec)];
            if (r.type != kSymHead && (r.status & kStatusHead)) heads.push_back(rec);
        }
    }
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
    if (--w->bodyDepth == 0) settleLineRanges(w);
    return n;
}

void writeSymbol(SymbolTable *t, int record, SourceWriter *w)
{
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

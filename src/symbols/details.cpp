// The symbol detail classes: one Instance per flowchart symbol, holding its
// successors and statements. Also the registration entries of every class
// of this library, kept here so that linking any of it registers them all.
#include "statement/statement.h"
#include "symbols/symbols_internal.h"

#include "platform/textcode.h"

#include <algorithm>
#include <cstring>

namespace {

// The link tables below take the addresses of these four functions, so they are declared ahead of
// their definitions in the links section.
void loopCopyLinks(int index, int count, Instance *const *src, Instance *const *dst);
void loopLoadLinks(Instance *member, Instance *const *members, int count);
void lendCopyLinks(int index, int count, Instance *const *src, Instance *const *dst);
void lendLoadLinks(Instance *member, Instance *const *members, int count);
// The decision's only own field is a value; it has nothing extra to map,
// but keeps its copy hook like the other branching classes.
void ifCopyLinks(int, int, Instance *const *, Instance *const *) {}

const DetailLinks kNoLinks = {nullptr, nullptr};
// A null loadLinks makes resolveSuccessors fall back to plainLoadLinks, which is enough for a
// class with just next1 and next2.
const DetailLinks kIfLinks = {ifCopyLinks, nullptr};
// A loadLinks hook replaces the plain resolving instead of adding to it, so the loop and lend
// hooks call plainLoadLinks themselves before they resolve their partner.
const DetailLinks kLoopLinks = {loopCopyLinks, loopLoadLinks};
const DetailLinks kLendLinks = {lendCopyLinks, lendLoadLinks};

// What differs between the symbol classes at registration and creation. loadSymbolClass puts the
// caption and links into the class record, and symbolCreate reads the sentence type for each new
// instance.
struct SymbolClass {
    const char *caption;
    int sentence; // statement made at creation, 0 for none
    const DetailLinks *links;
};

// Indexed by DetailKind (symbol kinds only), in the order of the enum.
const SymbolClass kSymbolClasses[] = {
    {"ステート", kSentenceAssign, &kNoLinks},  // _calc
    {"ステート", kSentenceCompar, &kIfLinks},  // _if
    {"エンド", 0, &kNoLinks},                  // _end
    {"リターン", 0, &kNoLinks},                // _return
    {"ステート", kSentenceCompar, &kNoLinks},  // _check
    {"ステート", kSentenceAnswer, &kNoLinks},  // _waittime
    {"ステート", 0, &kNoLinks},                // _warp
    {"ステート", 0, &kNoLinks},                // _timerwarp
    {"ステート", 0, &kNoLinks},                // _forever
    {"ステート", kSentenceAnswer, &kLoopLinks}, // _loop
    {"ステート", 0, &kLendLinks},              // _lend
    {"ステート", 0, &kNoLinks},                // _label
};
// A symbol kind added to the enum without a row here stops the build. The check covers the number
// of rows but not their order, so a swapped pair would compile and give both classes the wrong
// caption, sentence and links.
static_assert(sizeof kSymbolClasses / sizeof kSymbolClasses[0] == kDetEntry);

// Creates a built-in member of a symbol, such as the counter of a loop. The result is null when
// createMember yields nothing, and the state then holds that null, so users of such a member have
// to test for it.
Instance *makeMember(Instance *owner, const char *name, const char *cls, const char *comment, int writeProtect)
{
    Instance *m = createMember(owner, name, findClass(cls));
    if (!m) return nullptr;
    if (comment) setInstanceComment(m, comment);
    setWriteProtect(m, writeProtect);
    setBuiltIn(m);
    return m;
}

// Accepts null, because makeMember may have produced none. The owner is cleared first, so that
// freeInstance works on a member already detached from the symbol being torn down.
void freeMember(Instance *m)
{
    if (!m) return;
    m->owner = nullptr;
    freeInstance(m);
}

// Picks the concrete state type for a kind. symbolDestroy casts back by the same kind before
// deleting, so a kind given its own type here needs a matching case there, and in copy, save and
// load if it has fields to keep.
DetailState *newSymbolData(DetailKind kind)
{
    switch (kind) {
    case kDetCalc: return new CalcData;
    case kDetIf: return new IfData;
    case kDetEnd: return new EndData;
    case kDetWarp:
    case kDetTimerwarp: return new WarpData;
    case kDetForever: return new ForeverData;
    case kDetLoop: return new LoopData;
    case kDetLend: return new LendData;
    default: return new DetailState;
    }
}

// Create hook, instantiated once per kind so that the class itself fixes the kind. The kind must
// be stored before the state is used, since the static casts in the other hooks rely on it.
template <DetailKind K> int symbolCreate(Instance *inst, void **data)
{
    DetailState *s = newSymbolData(K);
    s->kind = K;
    // Sentence 0 leaves the state without a statement made here, as for "_end" or "_warp". For
    // "_if" the row gives kSentenceCompar, so a new decision starts with an empty comparison to be
    // filled in.
    if (int type = kSymbolClasses[K].sentence) {
        s->statement = newStatement();
        setSentenceType(s->statement, type);
    }
    if constexpr (K == kDetForever) {
        static_cast<ForeverData *>(s)->jamira = makeMember(inst, "jamira", "jamira", nullptr, 0);
    } else if constexpr (K == kDetLoop) {
        auto *l = static_cast<LoopData *>(s);
        // The condition is created write protected (1) because it shows the result of the
        // expression, while the counter below is left writable (0).
        l->condition = makeMember(inst, "Condition", "num", "式の結果", 1);
        l->counter = makeMember(inst, "Counter", "num", "カウント値", 0);
    }
    *data = s;
    return 0;
}

// Frees the statements and also empties the list, so that copy and load can refill the same vector
// without dangling entries.
void freeStatements(std::vector<Statement *> &list)
{
    for (Statement *st : list) freeStatement(st);
    list.clear();
}

// Members of a symbol that the database should tell about changes.
std::vector<Instance *> ownMembers(DetailState *s)
{
    // Just the forever and loop kinds have members of their own. The entries can be null when the
    // creation of a member failed.
    if (auto *f = s->kind == kDetForever ? static_cast<ForeverData *>(s) : nullptr) return {f->jamira};
    if (auto *l = s->kind == kDetLoop ? static_cast<LoopData *>(s) : nullptr) return {l->condition, l->counter};
    return {};
}

// Frees what the state owns and then the state itself. Successors and the loop and lend partners
// are plain references to other members of the flow and are left alone.
void symbolDestroy(DetailState *s)
{
    freeStatement(s->statement);
    s->statement = nullptr;
    switch (s->kind) {
    case kDetCalc: freeStatements(static_cast<CalcData *>(s)->multi); delete static_cast<CalcData *>(s); return;
    case kDetIf: delete static_cast<IfData *>(s); return;
    case kDetEnd: delete static_cast<EndData *>(s); return;
    case kDetWarp:
    // Both warp kinds share WarpData, and a plain "_warp" simply has no timer set through
    // setWarpTimer, so one case serves the two.
    case kDetTimerwarp: {
        auto *w = static_cast<WarpData *>(s);
        freeSelection(w->target);
        freeSelection(w->timer);
        delete w;
        return;
    }
    case kDetForever: freeMember(static_cast<ForeverData *>(s)->jamira); delete static_cast<ForeverData *>(s); return;
    case kDetLoop: {
        auto *l = static_cast<LoopData *>(s);
        freeMember(l->condition);
        freeMember(l->counter);
        delete l;
        return;
    }
    case kDetLend: delete static_cast<LendData *>(s); return;
    default: delete s; return;
    }
}

// ---------------------------------------------------------------- copy

Selection *copyOrNull(const Selection *sel) { return sel ? copySelection(sel) : nullptr; }

// Copy hook. It replaces the content of dst with deep copies of the statements and selections of
// src, and does nothing when the two are of different kinds, as the casts below would then be
// wrong.
void symbolCopy(Instance *src, Instance *dst, int mode)
{
    DetailState *s = detailState(src);
    DetailState *d = detailState(dst);
    if (!s || !d || s->kind != d->kind) return;
    d->subtype = s->subtype;
    // The successors of src belong to the flow of src, so taking the pointers over would link the
    // copy into the wrong flow. The links start out empty and are set once the whole flow has been
    // copied.
    d->next1 = d->next2 = nullptr;
    d->next1Pos = d->next2Pos = -1;
    d->next1dash = d->next2dash = false;
    freeStatement(d->statement);
    d->statement = s->statement ? copyStatement(s->statement) : nullptr;
    switch (s->kind) {
    case kDetCalc: {
        auto *dc = static_cast<CalcData *>(d);
        // The old statements of dst are owned by it and have to go first; otherwise the copies
        // would be appended behind them.
        freeStatements(dc->multi);
        for (Statement *st : static_cast<CalcData *>(s)->multi) dc->multi.push_back(copyStatement(st));
        break;
    }
    case kDetIf: static_cast<IfData *>(d)->sideTruth = static_cast<IfData *>(s)->sideTruth; break;
    case kDetEnd: static_cast<EndData *>(d)->byemode = static_cast<EndData *>(s)->byemode; break;
    case kDetWarp:
    case kDetTimerwarp: {
        auto *sw = static_cast<WarpData *>(s);
        auto *dw = static_cast<WarpData *>(d);
        freeSelection(dw->target);
        freeSelection(dw->timer);
        dw->target = copyOrNull(sw->target);
        dw->timer = copyOrNull(sw->timer);
        break;
    }
    case kDetForever:
        // The member of dst already exists from its creation, so its content is copied into it and
        // the pointer stays the same. The same holds for condition and counter of a loop.
        copyInstance(static_cast<ForeverData *>(s)->jamira, static_cast<ForeverData *>(d)->jamira, mode);
        break;
    case kDetLoop: {
        auto *sl = static_cast<LoopData *>(s);
        auto *dl = static_cast<LoopData *>(d);
        dl->exitTruth = sl->exitTruth;
        dl->lendState = nullptr; // mapped by the flow copy
        dl->lendPos = -1;
        copyInstance(sl->condition, dl->condition, mode);
        copyInstance(sl->counter, dl->counter, mode);
        break;
    }
    case kDetLend:
        static_cast<LendData *>(d)->loopState = nullptr;
        static_cast<LendData *>(d)->loopPos = -1;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- base file

void writePosition(WriteContext *ctx, const char *key, const Instance *target)
{
    if (target) writePairInt(ctx, key, target->connectIndex);
    else writePair(ctx, key, "NON");
}

// Writes an optional selection: YES followed by the selection itself, or NON with nothing after
// it. readHolder depends on that marker to know whether a selection follows.
void writeHolder(WriteContext *ctx, const char *key, const Selection *sel)
{
    if (!sel) {
        writeLine(ctx, "%s = NON", key);
        return;
    }
    writeLine(ctx, "%s = YES", key);
    saveSelection(ctx, sel);
}

int readHolder(ReadContext *ctx, const char *key, Selection **out)
{
    if (readPairKey(ctx, key) != 0) return -1;
    if (std::strcmp(ctx->value, "NON") == 0) return 0;
    if (std::strcmp(ctx->value, "YES") != 0) return readFail(ctx, "bad %s [%s]", key, ctx->value);
    Selection *sel = nullptr;
    if (loadSelection(ctx, &sel) != 0) return -1;
    // The old selection is freed after the new one has been read completely, so a failed load
    // leaves the holder as it was.
    freeSelection(*out);
    *out = sel;
    return 0;
}

// Save hook. The common state lines come first and the fields of the kind after them; symbolLoad
// reads by key in exactly this order, so a change here needs the same change there.
void symbolSave(Instance *inst, WriteContext *ctx, int)
{
    DetailState *s = detailState(inst);
    saveState(ctx, s);
    switch (s->kind) {
    case kDetCalc: {
        auto &multi = static_cast<CalcData *>(s)->multi;
        // The count goes ahead of the statements because the loader uses it to know how many to
        // read.
        writePairInt(ctx, "multi", static_cast<int>(multi.size()));
        for (Statement *st : multi) saveStatement(ctx, st);
        break;
    }
    case kDetIf: writeLine(ctx, "sideTruth = %d", static_cast<IfData *>(s)->sideTruth); break;
    case kDetEnd: writeLine(ctx, "byemode = %d", static_cast<EndData *>(s)->byemode); break;
    case kDetWarp: writeHolder(ctx, "target", static_cast<WarpData *>(s)->target); break;
    case kDetTimerwarp:
        writeHolder(ctx, "target", static_cast<WarpData *>(s)->target);
        writeHolder(ctx, "timer", static_cast<WarpData *>(s)->timer);
        break;
    case kDetForever: writeRecord(ctx, static_cast<ForeverData *>(s)->jamira, 0); break;
    case kDetLoop:
        writeLine(ctx, "exitTruth = %d", static_cast<LoopData *>(s)->exitTruth);
        writePosition(ctx, "lendState", static_cast<LoopData *>(s)->lendState);
        break;
    case kDetLend: writePosition(ctx, "loopState", static_cast<LendData *>(s)->loopState); break;
    default: break;
    }
}

int readInt(ReadContext *ctx, const char *key, int *out)
{
    if (readPairKey(ctx, key) != 0) return -1;
    *out = static_cast<int>(pairLong(ctx));
    return 0;
}

// Load hook. Links are read as positions only, because a successor may stand later in the file and
// not exist yet; resolveSuccessors turns them into pointers once the flow is complete.
int symbolLoad(Instance *inst, ReadContext *ctx)
{
    DetailState *s = detailState(inst);
    // Compared with the counter at the end to learn whether anything in this body brought in a
    // selection. If it stands at 40 before and after, nothing was read and the pass after the load
    // can skip the statements.
    size_t selectionsBefore = ctx->selectionsRead;
    if (loadState(ctx, s) != 0) return -1;
    switch (s->kind) {
    case kDetCalc: {
        if (readPairKey(ctx, "multi") != 0) return -1;
        long n = pairLong(ctx);
        if (n < 0) return readFail(ctx, "bad multi count (%ld)", n);
        auto &multi = static_cast<CalcData *>(s)->multi;
        // A freshly created or reused object may already hold statements, which are dropped before
        // the ones from the file are added.
        freeStatements(multi);
        for (long i = 0; i < n; i++) {
            Statement *st = nullptr;
            // On a failure midway the statements read so far stay in the list, where symbolDestroy
            // will free them.
            if (loadStatement(ctx, &st) != 0) return -1;
            // An empty statement is not stored, so the list can end up shorter than the count in
            // the file: with a count of 3 and one empty entry, two remain.
            if (st) multi.push_back(st);
        }
        break;
    }
    case kDetIf:
        if (readInt(ctx, "sideTruth", &static_cast<IfData *>(s)->sideTruth) != 0) return -1;
        break;
    case kDetEnd:
        if (readInt(ctx, "byemode", &static_cast<EndData *>(s)->byemode) != 0) return -1;
        break;
    case kDetWarp:
        if (readHolder(ctx, "target", &static_cast<WarpData *>(s)->target) != 0) return -1;
        break;
    case kDetTimerwarp:
        if (readHolder(ctx, "target", &static_cast<WarpData *>(s)->target) != 0 ||
            readHolder(ctx, "timer", &static_cast<WarpData *>(s)->timer) != 0)
            return -1;
        break;
    case kDetForever: {
        // The record is read into the member made by symbolCreate, so that member must exist; no
        // new one is created from the file.
        Instance *j = static_cast<ForeverData *>(s)->jamira;
        if (!j) return readFail(ctx, "jamira member missing");
        if (readRecordHeader(ctx, j) != 0 || readRecordRest(ctx, j) != 0) return -1;
        break;
    }
    case kDetLoop:
        if (readInt(ctx, "exitTruth", &static_cast<LoopData *>(s)->exitTruth) != 0 ||
            readPosition(ctx, "lendState", &static_cast<LoopData *>(s)->lendPos) != 0)
            return -1;
        break;
    case kDetLend:
        if (readPosition(ctx, "loopState", &static_cast<LendData *>(s)->loopPos) != 0) return -1;
        break;
    default: break;
    }
    // Its statements then hold no selection from the file: the pass after
    // the load need not walk them (they have long left the caches by then).
    s->boundAfterLoad = ctx->selectionsRead != selectionsBefore;
    // The closing bracket must follow directly. A body with extra lines therefore fails here
    // instead of being read as part of the next object.
    return expectToken(ctx, "]");
}

// Hook for the pass after the load, which finishes the statements and selections that symbolLoad
// has read. The members of the symbol are handled in any case, independent of the flag.
void symbolAfterLoad(Instance *inst, ReadContext *ctx)
{
    DetailState *s = detailState(inst);
    if (s->boundAfterLoad) {
        afterLoadStatement(s->statement, ctx);
        if (s->kind == kDetCalc)
            for (Statement *st : static_cast<CalcData *>(s)->multi) afterLoadStatement(st, ctx);
        if (s->kind == kDetWarp || s->kind == kDetTimerwarp) {
            auto *w = static_cast<WarpData *>(s);
            if (w->target) afterLoadSelection(w->target, ctx);
            if (w->timer) afterLoadSelection(w->timer, ctx);
        }
    }
    // The flag describes one load. Setting it back makes a further pass over this object walk its
    // statements again.
    s->boundAfterLoad = true;
    for (Instance *m : ownMembers(s))
        if (m && m->cls->ops.afterLoad) m->cls->ops.afterLoad(m, ctx);
}

// Passes the relink on to everything the symbol owns: its statement, the further statements of a
// "_calc", the selections of a warp and its own members. Something new that a state owns and that
// holds references has to be added here too.
void symbolRelink(Instance *inst, int flag)
{
    DetailState *s = detailState(inst);
    relinkStatement(s->statement);
    if (s->kind == kDetCalc)
        for (Statement *st : static_cast<CalcData *>(s)->multi) relinkStatement(st);
    if (s->kind == kDetWarp || s->kind == kDetTimerwarp) {
        auto *w = static_cast<WarpData *>(s);
        if (w->target) relinkSelection(w->target);
        if (w->timer) relinkSelection(w->timer);
    }
    for (Instance *m : ownMembers(s)) relinkInstance(m, flag);
}

// Informs those who refer to this symbol first, then its own members. On kNotifyFreed it also
// takes the symbol out of the links of its flow.
void symbolNotify(Instance *inst, int code)
{
    notifyReferrers(inst, code);
    DetailState *s = detailState(inst);
    for (Instance *m : ownMembers(s)) notifyInstance(m, code);
    // A symbol freed on its own: its flow must not keep pointing at it.
    // (A routine being freed marks itself dying, so this stays linear.)
    if (code == kNotifyFreed) {
        Instance *routine = routineOfMember(inst);
        if (routine && !detailState(routine)->dying) clearLinksTo(routine, inst);
    }
}

// ---------------------------------------------------------------- links

int positionIn(Instance *const *members, int count, const Instance *inst)
{
    // A null link has no position. The -1 goes through memberAtPos and comes out as null again, so
    // an unset link stays unset in a copy.
    if (!inst) return -1;
    for (int i = 0; i < count; i++)
        if (members[i] == inst) return i;
    return -1;
}

// A file may name any member at a position; only a detail object of the
// expected kind is taken.
Instance *symbolAtPos(Instance *const *members, int count, int32_t pos, int kind = -1)
{
    // A position outside the list gives null, and detailState passes that null on, so the test
    // below covers a bad position and a wrong type of member alike.
    Instance *m = memberAtPos(members, count, pos);
    DetailState *s = detailState(m);
    // Routines are refused as well, since their kinds start at kDetEntry. The default kind -1
    // accepts any symbol, while the loop and lend hooks ask for the kind of their partner.
    if (!s || s->kind >= kDetEntry || (kind >= 0 && s->kind != kind)) return nullptr;
    return m;
}

void plainLoadLinks(DetailState *s, Instance *const *members, int count)
{
    s->next1 = symbolAtPos(members, count, s->next1Pos);
    s->next2 = symbolAtPos(members, count, s->next2Pos);
}

void loopLoadLinks(Instance *member, Instance *const *members, int count)
{
    auto *l = detailAs<LoopData>(member, kDetLoop);
    if (!l) return;
    plainLoadLinks(l, members, count);
    // The kind is demanded because other code treats lendState as a "_lend"; a file that names
    // some other symbol here leaves the loop without a partner.
    l->lendState = symbolAtPos(members, count, l->lendPos, kDetLend);
}

void lendLoadLinks(Instance *member, Instance *const *members, int count)
{
    auto *l = detailAs<LendData>(member, kDetLend);
    if (!l) return;
    plainLoadLinks(l, members, count);
    l->loopState = symbolAtPos(members, count, l->loopPos, kDetLoop);
}

// Maps the partner by position, which requires src and dst to list the same members in the same
// order. If the lend of the source loop is src[3], the copied loop gets dst[3]; a partner outside
// the list becomes null.
void loopCopyLinks(int index, int count, Instance *const *src, Instance *const *dst)
{
    auto *s = detailAs<LoopData>(src[index], kDetLoop);
    auto *d = detailAs<LoopData>(dst[index], kDetLoop);
    if (s && d) d->lendState = memberAtPos(dst, count, positionIn(src, count, s->lendState));
}

void lendCopyLinks(int index, int count, Instance *const *src, Instance *const *dst)
{
    auto *s = detailAs<LendData>(src[index], kDetLend);
    auto *d = detailAs<LendData>(dst[index], kDetLend);
    if (s && d) d->loopState = memberAtPos(dst, count, positionIn(src, count, s->loopState));
}

// ---------------------------------------------------------------- loaders

// The statement layer reads "_calc" lists and routine parameters through
// this table.
void installStatementAccess()
{
    StatementAccess a;
    a.statementCount = [](Instance *calc) { return statementCount(calc); };
    a.statementAt = [](Instance *calc, int i) { return statementAt(calc, i); };
    a.returnClass = [](Instance *sub) { return returnClass(sub); };
    a.parameterCount = [](Instance *sub) { return parameterCount(sub); };
    a.parameterAt = [](Instance *sub, int i) { return parameterAt(sub, i); };
    setStatementAccess(a);
}

// Class loader behind the registration entries. The kind selects the table row and the create
// hook; the other hooks are shared and tell the kinds apart through the state.
template <DetailKind K> void loadSymbolClass(ClassRecord *cls)
{
    const SymbolClass &c = kSymbolClasses[K];
    setClassCaption(cls, c.caption);
    cls->flags = 0;
    setClassKind(cls, kKindNone);
    // The anchor carries the link hooks, and detailLinks casts it back to that type.
    cls->anchor = c.links;
    cls->ops.create = symbolCreate<K>;
    // This hook also serves as the mark of a detail class: detailState and detailLinks compare
    // against it before they cast. A class with another destroy hook would be treated as having no
    // detail state.
    cls->ops.destroy = detailDestroy;
    cls->ops.copy = symbolCopy;
    cls->ops.notify = symbolNotify;
    cls->ops.saveBody = symbolSave;
    cls->ops.loadBody = symbolLoad;
    cls->ops.afterLoad = symbolAfterLoad;
    cls->ops.relink = symbolRelink;
    // One class is enough to install the table, which is shared; "_calc" does it because its
    // statement list is what the first entries give access to.
    if (K == kDetCalc) installStatementAccess();
}

} // namespace

// Referenced by the link options of the library, so that the registration
// entries below are linked into every program that links the library.
extern "C" {
// A const object at this level has internal linkage in C++ by default. This declaration gives it
// external linkage, so the linker can find the name.
extern const int kv_symbol_classes;
// Twelve symbol classes plus "_subroutine" and "_entry", the same number as the entries below.
const int kv_symbol_classes = 14;
}

// Registration table, in the order the class registration walks it.
KV_CLASSLOAD("_label", loadSymbolClass<kDetLabel>);
KV_CLASSLOAD("_lend", loadSymbolClass<kDetLend>);
KV_CLASSLOAD("_loop", loadSymbolClass<kDetLoop>);
KV_CLASSLOAD("_forever", loadSymbolClass<kDetForever>);
KV_CLASSLOAD("_timerwarp", loadSymbolClass<kDetTimerwarp>);
KV_CLASSLOAD("_warp", loadSymbolClass<kDetWarp>);
KV_CLASSLOAD("_waittime", loadSymbolClass<kDetWaittime>);
KV_CLASSLOAD("_check", loadSymbolClass<kDetCheck>);
KV_CLASSLOAD("_return", loadSymbolClass<kDetReturn>);
KV_CLASSLOAD("_end", loadSymbolClass<kDetEnd>);
KV_CLASSLOAD("_if", loadSymbolClass<kDetIf>);
KV_CLASSLOAD("_calc", loadSymbolClass<kDetCalc>);
KV_CLASSLOAD("_subroutine", loadSubroutineClass);
KV_CLASSLOAD("_entry", loadEntryClass);

// ---------------------------------------------------------------- shared

void detailDestroy(Instance *inst)
{
    DetailState *s = detailState(inst);
    if (!s) return;
    inst->data = nullptr;
    if (s->kind == kDetEntry || s->kind == kDetSubroutine) routineDestroy(s);
    else symbolDestroy(s);
}

// The gate for nearly all access to detail data. It gives null for a null instance, one without
// data, or one of a foreign class, which is why the accessors below can be called with any
// instance and answer with 0 or null.
DetailState *detailState(const Instance *inst)
{
    return inst && inst->data && inst->cls->ops.destroy == detailDestroy ? static_cast<DetailState *>(inst->data)
                                                                          : nullptr;
}

const DetailLinks *detailLinks(const ClassRecord *cls)
{
    return cls && cls->ops.destroy == detailDestroy ? static_cast<const DetailLinks *>(cls->anchor) : nullptr;
}

int isSymbolDetail(const Instance *inst)
{
    DetailState *s = detailState(inst);
    // Relies on the enum placing the symbol kinds before kDetEntry.
    return s && s->kind < kDetEntry ? 1 : 0;
}

int isRoutine(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s && (s->kind == kDetEntry || s->kind == kDetSubroutine) ? 1 : 0;
}
int isSubroutine(const Instance *inst) { return detailAs<DetailState>(inst, kDetSubroutine) ? 1 : 0; }
int isEntryRoutine(const Instance *inst) { return detailAs<DetailState>(inst, kDetEntry) ? 1 : 0; }

// Turns a position into a member and any position outside 0 to count - 1 into null, including the
// -1 that stands for no link.
Instance *memberAtPos(Instance *const *members, int count, int32_t pos)
{
    return pos >= 0 && pos < count ? members[pos] : nullptr;
}

// ---------------------------------------------------------------- state lines

void saveState(WriteContext *ctx, DetailState *s)
{
    writePairInt(ctx, "subtype", s->subtype);
    writePosition(ctx, "next1", s->next1);
    if (s->next1) writePairInt(ctx, "next1dash", s->next1dash ? 1 : 0);
    writePosition(ctx, "next2", s->next2);
    if (s->next2) writePairInt(ctx, "next2dash", s->next2dash ? 1 : 0);
    saveStatement(ctx, s->statement);
}

int readPosition(ReadContext *ctx, const char *key, int32_t *pos)
{
    if (readPairKey(ctx, key) != 0) return -1;
    *pos = std::strcmp(ctx->value, "NON") == 0 ? -1 : static_cast<int32_t>(pairLong(ctx));
    return 0;
}

int loadState(ReadContext *ctx, DetailState *s)
{
    if (readPairKey(ctx, "subtype") != 0) return -1;
    // Keeps the low five bits, so the subtype stays within 0 to 31: a value of 35 in the file
    // becomes 3. setSubtype applies the same mask.
    s->subtype = static_cast<uint8_t>(pairLong(ctx) & 0x1f);
    // The two successors are read by the same loop; keys, positions and dash flags are paired by
    // index.
    const char *keys[2][2] = {{"next1", "next1dash"}, {"next2", "next2dash"}};
    int32_t *pos[2] = {&s->next1Pos, &s->next2Pos};
    bool *dash[2] = {&s->next1dash, &s->next2dash};
    for (int i = 0; i < 2; i++) {
        if (readPairKey(ctx, keys[i][0]) != 0) return -1;
        if (std::strcmp(ctx->value, "NON") == 0) {
            *pos[i] = -1;
            // No dash line follows a NON, so reading one here would consume the key of the next
            // item and fail.
            continue;
        }
        *pos[i] = static_cast<int32_t>(pairLong(ctx));
        if (readPairKey(ctx, keys[i][1]) != 0) return -1;
        *dash[i] = pairLong(ctx) != 0;
    }
    Statement *st = nullptr;
    if (loadStatement(ctx, &st) != 0) return -1;
    // The old statement is replaced only after the new one has loaded, so an error leaves the
    // state with a valid statement.
    freeStatement(s->statement);
    s->statement = st;
    return 0;
}

// ---------------------------------------------------------------- state access

namespace {

// A successor must be null or a member of the flow that inst belongs to
// (for a routine: its own flow).
bool fitsFlow(const Instance *inst, const Instance *next)
{
    if (!next) return true;
    if (!isSymbolDetail(next)) return false;
    // A routine is not a member of its own flow, so its successor is checked against the list it
    // owns. For a symbol, both must have the same list as owner.
    if (isRoutine(inst)) return next->owner && next->owner == flowList(const_cast<Instance *>(inst));
    return inst->owner && next->owner == inst->owner && isListInstance(inst->owner);
}

// Common part of setNext1 and setNext2. A refused link is reported and leaves the old one in
// place; null is accepted and removes the link. The dash flag is not touched.
int setNext(Instance *inst, Instance *next, int which)
{
    DetailState *s = detailState(inst);
    if (!s || !fitsFlow(inst, next)) {
        ZorPrint("setNext%d: [%s] is not in the flow of [%s]\n", which, instanceName(next), instanceName(inst));
        return -1;
    }
    (which == 1 ? s->next1 : s->next2) = next;
    return 0;
}

} // namespace

Instance *next1Of(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s ? s->next1 : nullptr;
}
Instance *next2Of(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s ? s->next2 : nullptr;
}
int setNext1(Instance *inst, Instance *next) { return setNext(inst, next, 1); }
int setNext2(Instance *inst, Instance *next) { return setNext(inst, next, 2); }
int next1Dash(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s && s->next1dash ? 1 : 0;
}
int next2Dash(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s && s->next2dash ? 1 : 0;
}
void setNext1Dash(Instance *inst, int on)
{
    if (DetailState *s = detailState(inst)) s->next1dash = on != 0;
}
void setNext2Dash(Instance *inst, int on)
{
    if (DetailState *s = detailState(inst)) s->next2dash = on != 0;
}
int subtypeOf(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s ? s->subtype : 0;
}
void setSubtype(Instance *inst, int subtype)
{
    if (DetailState *s = detailState(inst)) s->subtype = static_cast<uint8_t>(subtype & 0x1f);
}
Statement *statementOf(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s ? s->statement : nullptr;
}
// Takes over the ownership of the statement and frees the one held before.
void setStatement(Instance *inst, Statement *statement)
{
    DetailState *s = detailState(inst);
    // Setting the same statement again must end here, since it would otherwise be freed and then
    // stored.
    if (!s || s->statement == statement) return;
    // One owner per statement: one of the further statements is refused.
    if (statement && s->kind == kDetCalc) {
        auto &multi = static_cast<CalcData *>(s)->multi;
        if (std::find(multi.begin(), multi.end(), statement) != multi.end()) return;
    }
    freeStatement(s->statement);
    s->statement = statement;
}

// The number is kept as the flow ID of the instance and not in DetailState.
void setDetailNumber(Instance *detail, int32_t number) { setFlowID(detail, number); }
int32_t detailNumber(const Instance *detail) { return flowIDOf(detail); }

// ---------------------------------------------------------------- "_calc"

int insertStatement(Instance *detail, Statement *statement, int position)
{
    auto *c = detailAs<CalcData>(detail, kDetCalc);
    if (!c || !statement || position < 0 || statement == c->statement) return -1;
    auto it = std::find(c->multi.begin(), c->multi.end(), statement);
    // A statement already in the list is moved, not doubled. The position counts after the
    // removal: in A, B, C, inserting A at 2 first leaves B, C and then gives B, C, A.
    if (it != c->multi.end()) c->multi.erase(it);
    // A position past the end appends: 10 in a list of three becomes 3.
    size_t at = std::min(static_cast<size_t>(position), c->multi.size());
    c->multi.insert(c->multi.begin() + static_cast<std::ptrdiff_t>(at), statement);
    return 0;
}

// Takes the statement out without freeing it, so the ownership goes back to the caller.
int removeStatement(Instance *detail, Statement *statement)
{
    auto *c = detailAs<CalcData>(detail, kDetCalc);
    if (!c) return -1;
    auto it = std::find(c->multi.begin(), c->multi.end(), statement);
    if (it == c->multi.end()) return -1;
    c->multi.erase(it);
    return 0;
}

int statementCount(const Instance *detail)
{
    auto *c = detailAs<CalcData>(detail, kDetCalc);
    return c ? static_cast<int>(c->multi.size()) : 0;
}

Statement *statementAt(const Instance *detail, int index)
{
    auto *c = detailAs<CalcData>(detail, kDetCalc);
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (!c || index < 0 || static_cast<size_t>(index) >= c->multi.size()) return nullptr;
    return c->multi[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- class fields

int sideTruth(const Instance *detail)
{
    auto *d = detailAs<IfData>(detail, kDetIf);
    return d ? d->sideTruth : 0;
}
void setSideTruth(Instance *detail, int value)
{
    if (auto *d = detailAs<IfData>(detail, kDetIf)) d->sideTruth = value;
}
int byeMode(const Instance *detail)
{
    auto *d = detailAs<EndData>(detail, kDetEnd);
    return d ? d->byemode : 0;
}
void setByeMode(Instance *detail, int value)
{
    if (auto *d = detailAs<EndData>(detail, kDetEnd)) d->byemode = value;
}
// The 0 returned for anything but a loop cannot be told from a stored 0; a caller who needs the
// difference has to check the kind first.
int exitTruth(const Instance *detail)
{
    auto *d = detailAs<LoopData>(detail, kDetLoop);
    return d ? d->exitTruth : 0;
}
void setExitTruth(Instance *detail, int value)
{
    if (auto *d = detailAs<LoopData>(detail, kDetLoop)) d->exitTruth = value;
}
Instance *lendStateOf(const Instance *loop)
{
    auto *d = detailAs<LoopData>(loop, kDetLoop);
    return d ? d->lendState : nullptr;
}
Instance *loopStateOf(const Instance *lend)
{
    auto *d = detailAs<LendData>(lend, kDetLend);
    return d ? d->loopState : nullptr;
}
// Sets one direction only. A full pair also needs setLoopState on the lend, since neither call
// updates the other side.
int setLendState(Instance *loop, Instance *lend)
{
    auto *d = detailAs<LoopData>(loop, kDetLoop);
    // A partner must be a "_lend" with the same owner as the loop, because links are saved as
    // positions within one flow. Null passes and dissolves the link.
    if (!d || (lend && (!detailAs<LendData>(lend, kDetLend) || !loop->owner || lend->owner != loop->owner)))
        return -1;
    d->lendState = lend;
    return 0;
}
int setLoopState(Instance *lend, Instance *loop)
{
    auto *d = detailAs<LendData>(lend, kDetLend);
    if (!d || (loop && (!detailAs<LoopData>(loop, kDetLoop) || !lend->owner || loop->owner != lend->owner)))
        return -1;
    d->loopState = loop;
    return 0;
}
Instance *loopCondition(const Instance *loop)
{
    auto *d = detailAs<LoopData>(loop, kDetLoop);
    return d ? d->condition : nullptr;
}
Instance *loopCounter(const Instance *loop)
{
    auto *d = detailAs<LoopData>(loop, kDetLoop);
    return d ? d->counter : nullptr;
}
Instance *foreverJamira(const Instance *forever)
{
    auto *d = detailAs<ForeverData>(forever, kDetForever);
    return d ? d->jamira : nullptr;
}

namespace {

// detailAs matches a single kind, while WarpData belongs to two, hence this separate lookup.
WarpData *warpData(const Instance *inst)
{
    DetailState *s = detailState(inst);
    return s && (s->kind == kDetWarp || s->kind == kDetTimerwarp) ? static_cast<WarpData *>(s) : nullptr;
}

} // namespace

Selection *warpTarget(const Instance *detail)
{
    WarpData *w = warpData(detail);
    return w ? w->target : nullptr;
}
// Takes over the selection on success; on -1 nothing is stored and it remains with the caller. One
// already used as the timer is refused, as each holder frees its own.
int setWarpTarget(Instance *detail, Selection *sel)
{
    WarpData *w = warpData(detail);
    if (!w || (sel && sel == w->timer)) return -1;
    // Storing the selection that is already there must not free it.
    if (w->target != sel) freeSelection(w->target);
    w->target = sel;
    return 0;
}
// Answers for "_timerwarp" only; a plain "_warp" gives null although its state has the same field.
Selection *warpTimer(const Instance *timerwarp)
{
    auto *w = detailAs<WarpData>(timerwarp, kDetTimerwarp);
    return w ? w->timer : nullptr;
}
int setWarpTimer(Instance *timerwarp, Selection *sel)
{
    auto *w = detailAs<WarpData>(timerwarp, kDetTimerwarp);
    if (!w || (sel && sel == w->target)) return -1;
    if (w->timer != sel) freeSelection(w->timer);
    w->timer = sel;
    return 0;
}

// ---------------------------------------------------------------- successors

void resolveSuccessors(Instance *routine)
{
    DetailState *r = detailState(routine);
    if (!r || !isRoutine(routine)) return;
    std::vector<Instance *> list = flowMembers(routine);
    int count = static_cast<int>(list.size());
    Instance *const *m = list.data();
    r->next1 = symbolAtPos(m, count, r->next1Pos);
    // A routine has a single way into its flow, so a second successor from the file is dropped.
    r->next2 = nullptr;
    for (Instance *member : list) {
        DetailState *s = detailState(member);
        if (!s || !isSymbolDetail(member)) continue;
        const DetailLinks *links = detailLinks(member->cls);
        if (links && links->loadLinks) links->loadLinks(member, m, count);
        else plainLoadLinks(s, m, count);
    }
}

// Removes each link to one member before it disappears: the start of the routine, both successors
// of the members, and the loop and lend partners. The dash flag goes with its successor, so a link
// set later does not inherit it.
void clearLinksTo(Instance *routine, Instance *gone)
{
    auto clear = [gone](DetailState *s) {
        if (!s) return;
        if (s->next1 == gone) {
            s->next1 = nullptr;
            s->next1dash = false;
        }
        if (s->next2 == gone) {
            s->next2 = nullptr;
            s->next2dash = false;
        }
        if (s->kind == kDetLoop && static_cast<LoopData *>(s)->lendState == gone)
            static_cast<LoopData *>(s)->lendState = nullptr;
        if (s->kind == kDetLend && static_cast<LendData *>(s)->loopState == gone)
            static_cast<LendData *>(s)->loopState = nullptr;
    };
    // The routine is not in its own member list, so its link to the first symbol is cleared
    // separately.
    clear(detailState(routine));
    for (Instance *m : flowMembers(routine)) clear(detailState(m));
}

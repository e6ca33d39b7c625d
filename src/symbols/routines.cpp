// The routine classes "_entry" and "_subroutine": a routine's flow (the
// detail objects of its symbols), its parameters, locals and the parameter
// order; flow copy and the detail objects' place in a flow.
#include "statement/statement.h"
#include "symbols/symbols_internal.h"

#include "platform/textcode.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

namespace {

// Implements the two routine classes on top of lists that each routine owns: a flow list, plus
// either an independent list or a parameter and a local list. The class operations handle the
// routine's own state and then pass the work on to those lists. Links between flow members are
// bare pointers, so copying goes through list positions, and saving writes the parameter order as
// positions. That order is a separate vector of pointers into the "param" list and is pruned when
// it is used. The public functions find a routine from a member through two owner steps, member to
// list to routine.
EntryData *entryData(const Instance *inst) { return detailAs<EntryData>(inst, kDetEntry); }
SubroutineData *subData(const Instance *inst) { return detailAs<SubroutineData>(inst, kDetSubroutine); }

// A routine's lists in the order its body writes them.
std::vector<Instance *> routineLists(DetailState *s)
{
    // Copy, save, load and relink walk this sequence, so a change here changes the saved format as
    // well. routineDestroy walks it backwards.
    if (s->kind == kDetEntry) {
        auto *e = static_cast<EntryData *>(s);
        return {e->independ, e->flow};
    }
    auto *d = static_cast<SubroutineData *>(s);
    return {d->local, d->param, d->flow};
}

// K selects the data type at compile time. The pointer is stored as a DetailState *, the common
// base, and the kind field set here is what later code checks before it casts down again.
template <DetailKind K> int routineCreate(Instance *inst, void **data)
{
    if constexpr (K == kDetEntry) {
        auto *e = new EntryData;
        e->kind = K;
        e->flow = createScopedList(inst, "flow", kScopeFlow);
        e->independ = createScopedList(inst, "independ", kScopeIndepend);
        *data = static_cast<DetailState *>(e);
    } else {
        auto *d = new SubroutineData;
        d->kind = K;
        d->flow = createScopedList(inst, "flow", kScopeFlow);
        d->param = createScopedList(inst, "param", kScopeParam);
        d->local = createScopedList(inst, "local", kScopeLocal);
        *data = static_cast<DetailState *>(d);
    }
    return 0;
}

// Clears the owner first, so the list no longer names the routine as its owner while it is being
// freed.
void freeList(Instance *list)
{
    if (!list) return;
    list->owner = nullptr;
    freeInstance(list);
}

// Frees every member of the routine's lists (the lists stay).
void emptyLists(DetailState *s)
{
    // Keeps the earlier value, so a routine that was already marked as dying stays marked
    // afterwards.
    bool dying = s->dying;
    s->dying = true; // no per-member clean-up of links while all go
    // The order holds bare pointers to parameters, so it has to be emptied before they are freed.
    if (s->kind == kDetSubroutine) static_cast<SubroutineData *>(s)->order.clear();
    for (Instance *list : routineLists(s))
        for (Instance *m : members(list)) freeInstance(m);
    // The routine's own successors are members of its flow, which have just been freed.
    s->next1 = s->next2 = nullptr;
    s->dying = dying;
}

// Gives -1 for null or for an instance not in the list. atPosition answers null for -1, so a
// lookup in one list followed by a fetch from another turns a missing member into null.
int positionOf(const std::vector<Instance *> &list, const Instance *inst)
{
    if (!inst) return -1;
    auto it = std::find(list.begin(), list.end(), inst);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

Instance *atPosition(const std::vector<Instance *> &list, int pos)
{
    return memberAtPos(list.data(), static_cast<int>(list.size()), pos);
}

// Successors and extra links of a copied flow: the copy of each member
// points at the copies at the positions its source pointed at.
void mapFlowCopy(const std::vector<Instance *> &src, const std::vector<Instance *> &dst)
{
    // Takes the shorter length, so an incomplete copy is mapped as far as it goes and no index
    // runs past either vector.
    int count = static_cast<int>(std::min(src.size(), dst.size()));
    std::unordered_map<const Instance *, int> pos;
    for (int i = 0; i < count; i++) pos.emplace(src[static_cast<size_t>(i)], i);
    // A null link, or one to an instance outside src, becomes null in the copy. For example, with
    // src {A, B, C} and A's next1 at C, the lookup finds 2 and A's copy gets dst[2].
    auto mapped = [&](const Instance *s) -> Instance * {
        auto it = s ? pos.find(s) : pos.end();
        return it == pos.end() ? nullptr : dst[static_cast<size_t>(it->second)];
    };
    for (int i = 0; i < count; i++) {
        DetailState *s = detailState(src[static_cast<size_t>(i)]);
        DetailState *d = detailState(dst[static_cast<size_t>(i)]);
        if (!s || !d) continue;
        d->next1 = mapped(s->next1);
        d->next1dash = s->next1dash;
        d->next2 = mapped(s->next2);
        d->next2dash = s->next2dash;
    }
    // A second pass, so that a class's copyLinks runs when the plain successors of the copied
    // members are already mapped.
    for (int i = 0; i < count; i++) {
        Instance *d = dst[static_cast<size_t>(i)];
        const DetailLinks *links = detailLinks(d->cls);
        if (links && links->copyLinks && detailState(src[static_cast<size_t>(i)]))
            links->copyLinks(i, count, src.data(), dst.data());
    }
}

// The order entries still in the "param" list (a parameter taken out of it
// some other way leaves the order too).
std::vector<Instance *> &prunedOrder(SubroutineData *d)
{
    // Returns the live vector, not a copy, so callers may edit the result in place. Plain queries
    // such as parameterCount also go through here and can therefore shorten the stored order.
    std::vector<Instance *> params = members(d->param);
    std::erase_if(d->order, [&](Instance *p) { return positionOf(params, p) < 0; });
    return d->order;
}

// ---------------------------------------------------------------- class operations

void routineCopy(Instance *src, Instance *dst, int mode)
{
    DetailState *s = detailState(src);
    DetailState *d = detailState(dst);
    // Different kinds are left untouched; the casts below rely on both states having the same
    // type.
    if (!s || !d || s->kind != d->kind) return;
    d->subtype = s->subtype;
    d->next1dash = s->next1dash;
    d->next2dash = s->next2dash;
    d->next1 = d->next2 = nullptr; // the first symbol is mapped below
    setStatement(dst, s->statement ? copyStatement(s->statement) : nullptr);
    if (s->kind == kDetEntry) static_cast<EntryData *>(d)->automode = static_cast<EntryData *>(s)->automode;
    else static_cast<SubroutineData *>(d)->returnType = static_cast<SubroutineData *>(s)->returnType;
    // A non-zero mode copies the routine's own fields and statement but leaves the lists alone, so
    // the successors stay null.
    if (mode != 0) return;
    // The list copy runs the copy twice on a clone: start from empty lists.
    emptyLists(d);
    // Both vectors have the same layout because the kinds match, so lists pair up by index.
    std::vector<Instance *> sl = routineLists(s), dl = routineLists(d);
    for (size_t i = 0; i < sl.size(); i++) copyInstance(sl[i], dl[i], 0);
    // Read after the lists are copied, so that df holds the new members that the links must point
    // at.
    std::vector<Instance *> sf = flowMembers(src), df = flowMembers(dst);
    mapFlowCopy(sf, df);
    d->next1 = atPosition(df, positionOf(sf, s->next1));
    if (s->kind == kDetSubroutine) {
        auto *ss = static_cast<SubroutineData *>(s);
        auto *ds = static_cast<SubroutineData *>(d);
        std::vector<Instance *> sp = members(ss->param), dp = members(ds->param);
        // Carries the order over by position in the "param" list. With source parameters P0, P1,
        // P2 and the order P2, P0, the positions are 2 and 0, and the copy's order becomes its own
        // third and first parameter.
        for (Instance *p : prunedOrder(ss))
            if (Instance *q = atPosition(dp, positionOf(sp, p))) ds->order.push_back(q);
    }
}

// The sequence of lines written here is the one routineLoad expects, so the two must be changed
// together.
void routineSave(Instance *inst, WriteContext *ctx, int mode)
{
    DetailState *s = detailState(inst);
    saveState(ctx, s);
    if (s->kind == kDetEntry) writeLine(ctx, "automode = %d", static_cast<EntryData *>(s)->automode);
    else writeLine(ctx, "returnType = %d", static_cast<SubroutineData *>(s)->returnType);
    // Tells the loader whether lists follow: 0 means they do, another value means the body ends
    // here.
    writeLine(ctx, "listdown = %d", mode);
    if (mode != 0) return;
    for (Instance *list : routineLists(s)) writeRecord(ctx, list, 0);
    if (s->kind != kDetSubroutine) return;
    auto *d = static_cast<SubroutineData *>(s);
    std::vector<Instance *> params = members(d->param);
    std::vector<Instance *> &order = prunedOrder(d);
    // The count is taken from the pruned order, so each entry written below has a valid position
    // in the "param" list.
    writeLine(ctx, "params = %d", static_cast<int>(order.size()));
    for (Instance *p : order) writeLine(ctx, "order = %d", positionOf(params, p));
}

// Reads what routineSave wrote and stops with -1 at the first line that does not fit. The fields
// read up to then keep their new values.
int routineLoad(Instance *inst, ReadContext *ctx)
{
    DetailState *s = detailState(inst);
    if (loadState(ctx, s) != 0) return -1;
    const char *key = s->kind == kDetEntry ? "automode" : "returnType";
    if (readPairKey(ctx, key) != 0) return -1;
    int value = static_cast<int>(pairLong(ctx));
    if (s->kind == kDetEntry) static_cast<EntryData *>(s)->automode = value;
    else static_cast<SubroutineData *>(s)->returnType = value;
    if (readPairKey(ctx, "listdown") != 0) return -1;
    if (pairLong(ctx) == 0) {
        // The records are read into the lists that routineCreate made, in the order they were
        // written.
        for (Instance *list : routineLists(s))
            if (readRecordHeader(ctx, list) != 0 || readRecordRest(ctx, list) != 0) return -1;
        if (s->kind == kDetSubroutine) {
            auto *d = static_cast<SubroutineData *>(s);
            if (readPairKey(ctx, "params") != 0) return -1;
            long n = pairLong(ctx);
            if (n < 0) return readFail(ctx, "bad params count (%ld)", n);
            // Fetched after the lists are read, since the order lines are positions in the loaded
            // "param" list.
            std::vector<Instance *> params = members(d->param);
            d->order.clear();
            for (long i = 0; i < n; i++) {
                if (readPairKey(ctx, "order") != 0) return -1;
                Instance *p = atPosition(params, static_cast<int>(pairLong(ctx)));
                // A position outside the list or a repeated parameter is reported and skipped
                // without failing the load. With three parameters, the positions 2, 5, 2, 0 leave
                // the order third, first.
                if (!p || positionOf(d->order, p) >= 0) {
                    ZorPrint("routine [%s]: order %s skipped\n", inst->name.c_str(), ctx->value);
                    continue;
                }
                d->order.push_back(p);
            }
        }
    }
    // Has to follow the lists: successors are held as position numbers while reading, and the flow
    // members they name must exist first.
    resolveSuccessors(inst);
    return expectToken(ctx, "]");
}

void routineAfterLoad(Instance *inst, ReadContext *ctx)
{
    DetailState *s = detailState(inst);
    afterLoadStatement(s->statement, ctx);
    // A class may have no afterLoad operation, so the slot is tested before the call.
    for (Instance *list : routineLists(s))
        if (list->cls->ops.afterLoad) list->cls->ops.afterLoad(list, ctx);
}

void routineRelink(Instance *inst, int flag)
{
    DetailState *s = detailState(inst);
    relinkStatement(s->statement);
    // A non-zero flag limits the relink to the routine's own statement.
    if (flag != 0) return;
    for (Instance *list : routineLists(s)) relinkInstance(list, flag);
}

void routineNotify(Instance *inst, int code)
{
    DetailState *s = detailState(inst);
    // Marked before the notice goes out, so that code running because of it already sees the
    // routine as dying.
    if (code == kNotifyFreed) s->dying = true;
    notifyReferrers(inst, code);
    for (Instance *list : routineLists(s)) notifyInstance(list, code);
}

// Sets what both routine classes share. The create operation depends on the kind and is added by
// each class loader, as are the caption, flags and class kind.
void routineClass(ClassRecord *cls)
{
    // The anchor holds the link record of symbol detail classes, and a routine has none.
    cls->anchor = nullptr;
    cls->ops.destroy = detailDestroy;
    cls->ops.copy = routineCopy;
    cls->ops.notify = routineNotify;
    cls->ops.saveBody = routineSave;
    cls->ops.loadBody = routineLoad;
    cls->ops.afterLoad = routineAfterLoad;
    cls->ops.relink = routineRelink;
}

// Seconds times 1000000 plus nanoseconds divided by 1000, cut to 32 bits: 5 s and 250000 ns give
// 5000250. The result wraps about every 71.6 minutes, so numbers can repeat in a long session.
uint32_t clockMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t us = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    return static_cast<uint32_t>(us);
}

} // namespace

void loadEntryClass(ClassRecord *cls)
{
    routineClass(cls);
    setClassCaption(cls, "エントリー");
    // Carries the entry flag besides the routine flag; the subroutine class has the routine flag
    // alone.
    cls->flags = kClassRoutine | kClassEntry;
    setClassKind(cls, kKindNone);
    cls->ops.create = routineCreate<kDetEntry>;
}

void loadSubroutineClass(ClassRecord *cls)
{
    routineClass(cls);
    setClassCaption(cls, "サブルーチン");
    cls->flags = kClassRoutine;
    setClassKind(cls, kKindSubroutine);
    cls->ops.create = routineCreate<kDetSubroutine>;
}

void routineDestroy(DetailState *s)
{
    // Set before anything is freed, to hold back clean-up between members that are all going away.
    s->dying = true;
    freeStatement(s->statement);
    s->statement = nullptr;
    if (s->kind == kDetSubroutine) static_cast<SubroutineData *>(s)->order.clear();
    // The flow first: its statements refer to the parameters and locals.
    std::vector<Instance *> lists = routineLists(s);
    // Reversing the save order gives flow, "param", "local" for a subroutine and flow, "independ"
    // for an entry.
    std::reverse(lists.begin(), lists.end());
    for (Instance *list : lists) freeList(list);
    // DetailState has no virtual destructor, so the object must be deleted through its real type.
    if (s->kind == kDetEntry) delete static_cast<EntryData *>(s);
    else delete static_cast<SubroutineData *>(s);
}

// ---------------------------------------------------------------- flow

Instance *flowList(Instance *routine)
{
    if (EntryData *e = entryData(routine)) return e->flow;
    if (SubroutineData *d = subData(routine)) return d->flow;
    return nullptr;
}

std::vector<Instance *> flowMembers(Instance *routine) { return members(flowList(routine)); }

Instance *findInFlow(Instance *routine, const char *name, ClassRecord *cls)
{
    return findMember(flowList(routine), name, cls);
}

// The last comparison matters because a routine owns several lists: a parameter also reaches a
// routine in two owner steps, but its list is not the flow, so the result is null.
Instance *routineOfMember(const Instance *member)
{
    Instance *list = member ? member->owner : nullptr;
    Instance *routine = list ? list->owner : nullptr;
    return routine && isRoutine(routine) && flowList(routine) == list ? routine : nullptr;
}

NewDetail newSymbolDetail(Instance *routine)
{
    NewDetail out;
    // On failure the result keeps its defaults, a null detail and number -1.
    if (!isRoutine(routine)) return out;
    out.detail = createByClassName("calc", "_calc");
    if (!out.detail) return out;
    addToFlow(routine, out.detail);
    // The unsigned clock value is stored as signed, so 3000000000 becomes -1294967296. A negative
    // number is therefore no sign of failure; test the detail pointer instead.
    out.number = static_cast<int32_t>(clockMicroseconds());
    setDetailNumber(out.detail, out.number);
    return out;
}

int addToFlow(Instance *routine, Instance *detail)
{
    Instance *flow = flowList(routine);
    if (!flow || !isSymbolDetail(detail)) return -1;
    // Adding a detail to the flow it is already in succeeds and leaves its place unchanged.
    if (detail->owner == flow) return 0;
    // Leaving the old flow through removeFromFlow cuts the links in both directions before the
    // detail moves.
    if (routineOfMember(detail)) removeFromFlow(detail);
    addToList(flow, detail, isSubroutine(routine) ? 2 : 1);
    return 0;
}

int removeFromFlow(Instance *detail)
{
    Instance *routine = routineOfMember(detail);
    if (!routine) return -1;
    // Done while the detail is still a member, so the links of its old neighbours are cleared
    // before it leaves.
    clearLinksTo(routine, detail);
    DetailState *s = detailState(detail);
    // The detail's own links would otherwise still point into the flow it has left.
    s->next1 = s->next2 = nullptr;
    if (s->kind == kDetLoop) static_cast<LoopData *>(s)->lendState = nullptr;
    if (s->kind == kDetLend) static_cast<LendData *>(s)->loopState = nullptr;
    removeFromList(detail, 1);
    return 0;
}

// The clones are added to whatever the target flow already holds; it is not emptied first. Copying
// a routine's flow onto itself is refused.
int copyFlow(Instance *srcRoutine, Instance *dstRoutine)
{
    if (!isRoutine(srcRoutine) || !isRoutine(dstRoutine) || srcRoutine == dstRoutine) return -1;
    std::vector<Instance *> src = flowMembers(srcRoutine), dst;
    for (Instance *m : src) {
        Instance *clone = cloneInstance(m, 0);
        if (addToFlow(dstRoutine, clone) != 0) {
            freeInstance(clone);
            clone = nullptr;
        }
        // A failed clone is entered as null, which keeps dst index for index in step with src.
        dst.push_back(clone);
    }
    // Members that could not be copied keep their places as gaps.
    std::vector<Instance *> s2, d2;
    // Passes on just the pairs that succeeded. If B of {A, B, C} fails, the mapping sees {A, C}
    // and their copies, and a link from A to B ends up null in A's copy.
    for (size_t i = 0; i < src.size(); i++)
        if (dst[i]) {
            s2.push_back(src[i]);
            d2.push_back(dst[i]);
        }
    mapFlowCopy(s2, d2);
    return 0;
}

// ---------------------------------------------------------------- "_entry"

int automode(const Instance *entry)
{
    // Gives 0 for anything but an entry, while a new entry starts with 2.
    EntryData *e = entryData(entry);
    return e ? e->automode : 0;
}
void setAutomode(Instance *entry, int mode)
{
    if (EntryData *e = entryData(entry)) e->automode = mode;
}
int addIndependent(Instance *entry, Instance *inst)
{
    EntryData *e = entryData(entry);
    if (!e || !inst) return -1;
    addToList(e->independ, inst, 1);
    return 0;
}
int removeIndependent(Instance *inst)
{
    Instance *list = inst ? inst->owner : nullptr;
    // Checks that the list is the entry's "independ" list, so a member of its flow is refused
    // here.
    if (!list || !entryData(list->owner) || entryData(list->owner)->independ != list) return -1;
    removeFromList(inst, 1);
    return 0;
}
std::vector<Instance *> independentsOf(Instance *entry)
{
    EntryData *e = entryData(entry);
    return e ? members(e->independ) : std::vector<Instance *>{};
}

// ---------------------------------------------------------------- "_subroutine"

int returnType(const Instance *subroutine)
{
    // Gives 0 for anything but a subroutine, so returnsNumber and returnsString both answer 0
    // then.
    SubroutineData *d = subData(subroutine);
    return d ? d->returnType : 0;
}
void setReturnType(Instance *subroutine, int type)
{
    if (SubroutineData *d = subData(subroutine)) d->returnType = type;
}
ClassRecord *returnClass(const Instance *subroutine)
{
    SubroutineData *d = subData(subroutine);
    if (!d) return nullptr;
    return findClass(d->returnType == 1 ? "num" : d->returnType == 2 ? "str" : "nc");
}
int returnsNumber(const Instance *subroutine) { return returnType(subroutine) == 1 ? 1 : 0; }
int returnsString(const Instance *subroutine) { return returnType(subroutine) == 2 ? 1 : 0; }

Instance *parameterOwner(const Instance *inst)
{
    Instance *list = inst ? inst->owner : nullptr;
    SubroutineData *d = list ? subData(list->owner) : nullptr;
    // Requires the "param" list itself, so locals and flow members of the same subroutine give
    // null.
    return d && d->param == list ? list->owner : nullptr;
}

// Puts the parameter in the "param" list without giving it a place in the order;
// setParameterPosition does that.
int addParameter(Instance *subroutine, Instance *param)
{
    SubroutineData *d = subData(subroutine);
    if (!d || !param) return -1;
    // Passes the parameter's present by-reference bit along, so its way of passing goes into the
    // list call.
    addToList(d->param, param, 2 | (param->storageType & kStorageByRef));
    return 0;
}

namespace {

// Changes the by-reference bit and leaves the other storage bits as they are. The owner is told
// last, when both the storage type and the write protection are in place.
void setPassing(Instance *param, bool byRef, bool writeProtect)
{
    if (!param) return;
    uint8_t storage = static_cast<uint8_t>(byRef ? param->storageType | kStorageByRef
                                                 : param->storageType & ~kStorageByRef);
    param->storageType = storage;
    setWriteProtect(param, writeProtect);
    notifyOwnerInstance(param, storage);
}

} // namespace

void setByReferenceReadOnly(Instance *param) { setPassing(param, true, true); }
void setByReferenceWritable(Instance *param) { setPassing(param, true, false); }
void setByValue(Instance *param) { setPassing(param, false, false); }
int isByReference(const Instance *param) { return isByRefStorage(param); }

int setParameterPosition(Instance *param, int position)
{
    SubroutineData *d = subData(parameterOwner(param));
    if (!d || position < 0) return -1;
    std::vector<Instance *> &order = prunedOrder(d);
    // Taken out first, so the position counts among the remaining parameters and none appears
    // twice. Moving A to 2 in {A, B, C} leaves {B, C}, then gives {B, C, A}.
    std::erase(order, param);
    // A position past the end means append.
    size_t at = std::min(static_cast<size_t>(position), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), param);
    return 0;
}

// Takes the parameter out of the order but leaves it in the "param" list. The result is -1 if it
// had no place in the order.
int removeParameterPosition(Instance *param)
{
    SubroutineData *d = subData(parameterOwner(param));
    if (!d) return -1;
    return std::erase(d->order, param) ? 0 : -1;
}

int removeParameter(Instance *param)
{
    // The owner is looked up through the "param" list, so this has to come before the parameter is
    // taken out of it.
    SubroutineData *d = subData(parameterOwner(param));
    if (!d) return -1;
    std::erase(d->order, param);
    removeFromList(param, 1);
    return 0;
}

// Counts the parameters that have a place in the order, which can be fewer than parametersOf
// returns.
int parameterCount(const Instance *subroutine)
{
    SubroutineData *d = subData(subroutine);
    return d ? static_cast<int>(prunedOrder(d).size()) : 0;
}

// The index counts in the parameter order, not in the "param" list; one outside the order gives
// null.
Instance *parameterAt(const Instance *subroutine, int index)
{
    SubroutineData *d = subData(subroutine);
    return d ? atPosition(prunedOrder(d), index) : nullptr;
}

std::vector<Instance *> parametersOf(Instance *subroutine)
{
    SubroutineData *d = subData(subroutine);
    return d ? members(d->param) : std::vector<Instance *>{};
}

int addLocal(Instance *subroutine, Instance *inst)
{
    SubroutineData *d = subData(subroutine);
    if (!d || !inst) return -1;
    addToList(d->local, inst, 2);
    return 0;
}

int removeLocal(Instance *inst)
{
    Instance *list = inst ? inst->owner : nullptr;
    SubroutineData *d = list ? subData(list->owner) : nullptr;
    // A parameter or flow member of the same subroutine has another list as its owner and is
    // refused.
    if (!d || d->local != list) return -1;
    removeFromList(inst, 1);
    return 0;
}

std::vector<Instance *> localsOf(Instance *subroutine)
{
    SubroutineData *d = subData(subroutine);
    return d ? members(d->local) : std::vector<Instance *>{};
}

// Test classes, registered through the class registration table like the
// symbol classes are.
#include "linker_fixture.h"

#include <cstring>

// Fills the operation tables of five test classes and registers them by name, so that tests can
// drive Instances whose behaviour is known. Each loader appends its class name to gLoadOrder.
// "_tref" saves its target as an idlink number, reads the number back while loading and turns it
// into a pointer only in the after-load step. "_troutine" owns two lists and passes copy, save,
// load and after-load on to them. "_tspy" appends what it is told to the gSpy vectors, which a
// test must clear before it counts. The accessors at the end cast inst->data, so they need an
// Instance of the matching class.
std::vector<std::string> gLoadOrder;
std::vector<std::pair<std::string, int>> gSpyNotify, gSpyOwner, gSpyRelink;

namespace {

// ---------------------------------------------------------------- "_tref"

struct RefData {
    // Borrowed, not owned: refDestroy deletes the RefData and leaves the target alone.
    Instance *target = nullptr;
    // Carries the number from refLoad to refAfterLoad; -1 stands for no reference.
    long index = -1;
};

int refCreate(Instance *, void **data)
{
    *data = new RefData;
    return 0;
}
void refDestroy(Instance *inst) { delete static_cast<RefData *>(inst->data); }

void refSave(Instance *inst, WriteContext *ctx, int)
{
    auto *d = static_cast<RefData *>(inst->data);
    // The link is looked up by full name, so the target's names and scopes must be final before
    // saving.
    if (d->target) writeLine(ctx, "ref = %d", idlinkIndex(ctx, fullName(d->target).c_str()));
    else writeLine(ctx, "ref = NON");
}

int refLoad(Instance *inst, ReadContext *ctx)
{
    auto *d = static_cast<RefData *>(inst->data);
    if (readPairKey(ctx, "ref") != 0) return -1;
    // "ref = 3" gives 3 and "ref = NON" gives -1. The target pointer stays untouched until
    // refAfterLoad.
    d->index = std::strcmp(ctx->value, "NON") == 0 ? -1 : pairLong(ctx);
    return expectToken(ctx, "]");
}

void refAfterLoad(Instance *inst, ReadContext *ctx)
{
    auto *d = static_cast<RefData *>(inst->data);
    d->target = idlinkResolved(ctx, static_cast<int>(d->index));
}

void refCopy(Instance *src, Instance *dst, int)
{
    // Both Instances then refer to the same target; the target itself is not cloned.
    static_cast<RefData *>(dst->data)->target = static_cast<RefData *>(src->data)->target;
}

void loadRef(ClassRecord *cls)
{
    gLoadOrder.push_back(cls->name);
    cls->ops.create = refCreate;
    cls->ops.destroy = refDestroy;
    cls->ops.copy = refCopy;
    cls->ops.saveBody = refSave;
    cls->ops.loadBody = refLoad;
    cls->ops.afterLoad = refAfterLoad;
}

// ---------------------------------------------------------------- "_troutine"

struct RoutineData {
    Instance *flow, *param;
};

// Both lists are made together with the body, which lets copy, save and load work on them in place
// instead of creating them.
int routineCreate(Instance *inst, void **data)
{
    *data = new RoutineData{createScopedList(inst, "flow", kScopeFlow), createScopedList(inst, "param", kScopeParam)};
    return 0;
}

void routineDestroy(Instance *inst)
{
    auto *d = static_cast<RoutineData *>(inst->data);
    for (Instance *l : {d->flow, d->param}) {
        // Cutting the owner link first makes freeInstance see a list that stands alone, not one
        // still held by the routine being destroyed.
        l->owner = nullptr;
        freeInstance(l);
    }
    delete d;
}

void routineCopy(Instance *src, Instance *dst, int mode)
{
    auto *s = static_cast<RoutineData *>(src->data);
    auto *d = static_cast<RoutineData *>(dst->data);
    copyInstance(s->flow, d->flow, mode);
    copyInstance(s->param, d->param, mode);
}

void routineSave(Instance *inst, WriteContext *ctx, int mode)
{
    auto *d = static_cast<RoutineData *>(inst->data);
    // A nonzero mode ends the body after this line, without the lists. The flag is written first
    // so that routineLoad knows whether list records follow.
    writeLine(ctx, "listdown = %d", mode);
    if (mode) return;
    writeRecord(ctx, d->param, 0);
    writeRecord(ctx, d->flow, 0);
}

int routineLoad(Instance *inst, ReadContext *ctx)
{
    auto *d = static_cast<RoutineData *>(inst->data);
    // Must mirror routineSave: after "listdown = 0" come param and then flow, while another value
    // leaves both lists as routineCreate made them.
    if (readPairKey(ctx, "listdown") != 0) return -1;
    if (pairLong(ctx) == 0)
        for (Instance *l : {d->param, d->flow})
            if (readRecordHeader(ctx, l) != 0 || readRecordRest(ctx, l) != 0) return -1;
    return expectToken(ctx, "]");
}

void routineAfterLoad(Instance *inst, ReadContext *ctx)
{
    auto *d = static_cast<RoutineData *>(inst->data);
    // The lists hang off the routine's private body, so the routine has to pass the step on for
    // references inside them to be resolved.
    for (Instance *l : {d->param, d->flow}) l->cls->ops.afterLoad(l, ctx);
}

void loadRoutine(ClassRecord *cls)
{
    gLoadOrder.push_back(cls->name);
    cls->flags = kClassRoutine;
    setClassKind(cls, kKindSubroutine);
    cls->ops.create = routineCreate;
    cls->ops.destroy = routineDestroy;
    cls->ops.copy = routineCopy;
    cls->ops.saveBody = routineSave;
    cls->ops.loadBody = routineLoad;
    cls->ops.afterLoad = routineAfterLoad;
}

// ---------------------------------------------------------------- "_tspy"

void spyNotify(Instance *inst, int code) { gSpyNotify.emplace_back(inst->name, code); }
void spyOwner(Instance *inst, int code) { gSpyOwner.emplace_back(inst->name, code); }
void spyRelink(Instance *inst, int flag) { gSpyRelink.emplace_back(inst->name, flag); }

void loadSpy(ClassRecord *cls)
{
    gLoadOrder.push_back(cls->name);
    cls->ops.notify = spyNotify;
    cls->ops.notifyOwner = spyOwner;
    cls->ops.relink = spyRelink;
}

// Stand-ins for two symbol classes, listed here in reverse of the fixed order.
void loadOrdered(ClassRecord *cls) { gLoadOrder.push_back(cls->name); }

} // namespace

KV_CLASSLOAD("_tspy", loadSpy);
KV_CLASSLOAD("_end", loadOrdered);
KV_CLASSLOAD("_tref", loadRef);
KV_CLASSLOAD("_label", loadOrdered);
KV_CLASSLOAD("_troutine", loadRoutine);

Instance *refTarget(Instance *ref) { return static_cast<RefData *>(ref->data)->target; }
// Changes only the pointer, which is enough for saving because refSave never reads the index.
void setRefTarget(Instance *ref, Instance *target) { static_cast<RefData *>(ref->data)->target = target; }

Instance *routineList(Instance *routine, const char *name)
{
    auto *d = static_cast<RoutineData *>(routine->data);
    // Any name other than "flow" yields the param list, so a misspelt name does not show up as
    // null.
    return std::strcmp(name, "flow") == 0 ? d->flow : d->param;
}

// Test classes of the statement tests.
#include "statement_fixture.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------- "_tstate"

struct StateData {
    // Owned by the Instance: holdStatement and stateDestroy free it. Null means an empty holder,
    // for which stateCount gives 0.
    Statement *statement = nullptr;
};

StateData *stateData(Instance *inst) { return static_cast<StateData *>(inst->data); }

int stateCreate(Instance *, void **data)
{
    *data = new StateData;
    return 0;
}

void stateDestroy(Instance *inst)
{
    // The statement goes first, since the only pointer to it lies in the data deleted next.
    freeStatement(stateData(inst)->statement);
    delete stateData(inst);
}

void stateSave(Instance *inst, WriteContext *ctx, int) { saveStatement(ctx, stateData(inst)->statement); }

int stateLoad(Instance *inst, ReadContext *ctx)
{
    Statement *s = nullptr;
    if (loadStatement(ctx, &s) != 0) return -1;
    // The holder takes the statement before the closing bracket is checked, so when "]" is missing
    // the statement already has an owner and stateDestroy frees it.
    holdStatement(inst, s);
    return expectToken(ctx, "]");
}

void stateAfterLoad(Instance *inst, ReadContext *ctx) { afterLoadStatement(stateData(inst)->statement, ctx); }
void stateRelink(Instance *inst, int) { relinkStatement(stateData(inst)->statement); }

void loadState(ClassRecord *cls)
{
    cls->ops.create = stateCreate;
    cls->ops.destroy = stateDestroy;
    cls->ops.saveBody = stateSave;
    cls->ops.loadBody = stateLoad;
    cls->ops.afterLoad = stateAfterLoad;
    cls->ops.relink = stateRelink;
}

// ---------------------------------------------------------------- "_tsub"

struct SubData {
    std::vector<Instance *> params;
};

SubData *subData(Instance *inst) { return static_cast<SubData *>(inst->data); }

int subCreate(Instance *, void **data)
{
    *data = new SubData;
    return 0;
}

void subDestroy(Instance *inst)
{
    for (Instance *p : subData(inst)->params) freeInstance(p);
    delete subData(inst);
}

void subNotify(Instance *inst, int code) { notifyReferrers(inst, code); }

void loadSub(ClassRecord *cls)
{
    setClassKind(cls, kKindSubroutine);
    cls->ops.create = subCreate;
    cls->ops.destroy = subDestroy;
    cls->ops.notify = subNotify;
}

// The result is never taken from an unknown name: without the property, or with a class name that
// lookupClass does not find, the routine returns "nc".
ClassRecord *subReturnClass(Instance *sub)
{
    // Kept as a property so that it survives the base file.
    const char *name = getProperty(sub, "returns");
    ClassRecord *cls = name ? lookupClass(name) : nullptr;
    return cls ? cls : lookupClass("nc");
}

int subParameterCount(Instance *sub) { return static_cast<int>(subData(sub)->params.size()); }

Instance *subParameterAt(Instance *sub, int i)
{
    auto &p = subData(sub)->params;
    // The sign is tested before the cast, because -1 as size_t would be a huge index. With two
    // parameters, 1 gives the second, while 2 and -1 give null.
    return i >= 0 && static_cast<size_t>(i) < p.size() ? p[static_cast<size_t>(i)] : nullptr;
}

// A "_tstate" shows its one statement as a detail object's statement list.
int stateCount(Instance *inst) { return inst->cls->name == "_tstate" && stateData(inst)->statement ? 1 : 0; }
// The class is not looked at here, so inst must be a "_tstate", for which stateCount has answered.
Statement *stateAt(Instance *inst, int i) { return i == 0 ? stateData(inst)->statement : nullptr; }

} // namespace

void registerTestClasses()
{
    registerClass("_tstate", loadState);
    registerClass("_tsub", loadSub);
    StatementAccess access;
    access.returnClass = subReturnClass;
    access.parameterCount = subParameterCount;
    access.parameterAt = subParameterAt;
    access.statementCount = stateCount;
    access.statementAt = stateAt;
    setStatementAccess(access);
}

Statement *heldStatement(Instance *holder) { return stateData(holder)->statement; }

// Takes ownership of s and frees the statement held so far, so s must not be that same statement.
// Null empties the holder.
void holdStatement(Instance *holder, Statement *s)
{
    freeStatement(stateData(holder)->statement);
    stateData(holder)->statement = s;
}

// Parameters count in the order of these calls: after "a" and "b", subParameterAt gives "b" for
// index 1. The sub owns them and frees them in subDestroy.
Instance *addTestParam(Instance *sub, const char *name, const char *className)
{
    Instance *p = createMember(sub, name, lookupClass(className));
    subData(sub)->params.push_back(p);
    return p;
}

void setTestReturnClass(Instance *sub, const char *className) { setProperty(sub, "returns", className); }

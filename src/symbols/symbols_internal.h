// Class data of the routine and symbol detail classes, shared by the
// symbols library's own files.
#pragma once
#include "linker/basefile.h"
#include "symbols/symbols.h"

#include <vector>

// Which of our classes an Instance's data belongs to.
enum DetailKind : uint8_t {
    kDetCalc, kDetIf, kDetEnd, kDetReturn, kDetCheck, kDetWaittime, kDetWarp, kDetTimerwarp,
    kDetForever, kDetLoop, kDetLend, kDetLabel, kDetEntry, kDetSubroutine, kDetKindCount
};

// The state record, first of every routine's and symbol's class data.
// While a file is read the successors are held as position numbers.
struct DetailState {
    DetailKind kind = kDetCalc;
    uint8_t subtype = 0; // 5 bits
    bool next1dash = false;
    bool next2dash = false;
    bool dying = false; // a routine about to be freed: no sibling clean-up
    bool boundAfterLoad = true; // false when its load read no selection: nothing to bind then
    Instance *next1 = nullptr;
    Instance *next2 = nullptr;
    int32_t next1Pos = -1;
    int32_t next2Pos = -1;
    Statement *statement = nullptr;
};

struct CalcData : DetailState {
    std::vector<Statement *> multi;
};
struct IfData : DetailState {
    int sideTruth = 0;
};
struct EndData : DetailState {
    int byemode = 2;
};
struct WarpData : DetailState {
    Selection *target = nullptr;
    Selection *timer = nullptr; // "_timerwarp" only
};
struct ForeverData : DetailState {
    Instance *jamira = nullptr;
};
struct LoopData : DetailState {
    int exitTruth = 0;
    Instance *lendState = nullptr;
    int32_t lendPos = -1;
    Instance *condition = nullptr;
    Instance *counter = nullptr;
};
struct LendData : DetailState {
    Instance *loopState = nullptr;
    int32_t loopPos = -1;
};
struct EntryData : DetailState {
    Instance *flow = nullptr;
    int automode = 2;
    Instance *independ = nullptr;
};
struct SubroutineData : DetailState {
    Instance *flow = nullptr;
    std::vector<Instance *> order;
    Instance *param = nullptr;
    Instance *local = nullptr;
    int returnType = 1;
};

// The state of one of our Instances, or null.
DetailState *detailState(const Instance *inst);
// The state when it is of that kind, or null.
template <class T> T *detailAs(const Instance *inst, DetailKind kind)
{
    DetailState *s = detailState(inst);
    return s && s->kind == kind ? static_cast<T *>(s) : nullptr;
}

// The routine whose flow list holds member, or null.
Instance *routineOfMember(const Instance *member);

// Class loaders of the routine classes (routines.cpp), registered with the
// symbol classes.
void loadEntryClass(ClassRecord *cls);
void loadSubroutineClass(ClassRecord *cls);
// Class operations shared by routines and symbols.
void detailDestroy(Instance *inst);
// Frees a routine's class data (routines.cpp).
void routineDestroy(DetailState *s);

// State lines and the statement hooks used by every class.
void saveState(WriteContext *ctx, DetailState *s);
int loadState(ReadContext *ctx, DetailState *s);
// Reads a "key = value" pair that must be a position ("NON" gives -1).
int readPosition(ReadContext *ctx, const char *key, int32_t *pos);

// Member at position pos, null outside 0 .. count-1.
Instance *memberAtPos(Instance *const *members, int count, int32_t pos);
// Clears every link of the routine and its flow that points at gone.
void clearLinksTo(Instance *routine, Instance *gone);

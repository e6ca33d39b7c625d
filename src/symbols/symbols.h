// Symbol detail objects, routines and their classes: the Instances of the
// linker base behind every flowchart symbol ("_calc", "_if", ...) and every
// routine ("_entry", "_subroutine"). The classes register themselves in the
// linker's static class table; opening the linker makes them available.
#pragma once
#include "linker/linker.h"

#include <cstdint>
#include <vector>

struct Statement;

// Sentence types given to the statement made when a detail object is created.
constexpr int kSentenceNone = 0;
constexpr int kSentenceCompar = 1;
constexpr int kSentenceAnswer = 2;
constexpr int kSentenceAssign = 3;

// ---------------------------------------------------------------- classes

// Link record of a symbol detail class (the class record's anchor).
struct DetailLinks {
    // After a flow copy: map the member's own extra links from the source
    // members to the members at the same positions of the copy.
    void (*copyLinks)(int index, int count, Instance *const *src, Instance *const *dst);
    // After a flow has been read, instead of the plain successor resolution:
    // turn the member's saved position numbers into members.
    void (*loadLinks)(Instance *member, Instance *const *members, int count);
};

// Null for a class that is no symbol detail class.
const DetailLinks *detailLinks(const ClassRecord *cls);

int isSymbolDetail(const Instance *inst); // one of the symbol detail classes
int isRoutine(const Instance *inst);      // "_entry" or "_subroutine"
int isSubroutine(const Instance *inst);
int isEntryRoutine(const Instance *inst);

// ---------------------------------------------------------------- flow

struct NewDetail {
    Instance *detail = nullptr;
    int32_t number = -1;
};
// A "_calc" named "calc" added to the routine's flow, with a fresh detail
// number (the microsecond clock, 32 bits) stored as its flowID.
NewDetail newSymbolDetail(Instance *routine);
// Both return 0, or -1 when the arguments do not fit.
int addToFlow(Instance *routine, Instance *detail);
// Takes the detail out of its routine's flow; links of the flow that pointed
// at it are cleared, so nothing is left pointing out of the list.
int removeFromFlow(Instance *detail);
Instance *flowList(Instance *routine);
std::vector<Instance *> flowMembers(Instance *routine);
Instance *findInFlow(Instance *routine, const char *name, ClassRecord *cls);

void setDetailNumber(Instance *detail, int32_t number);
int32_t detailNumber(const Instance *detail); // -1 for null

// ---------------------------------------------------------------- state

// State of any routine or symbol detail object. Successors must be members
// of the same flow list (for a routine: of its own flow) or null; setters
// return -1 and change nothing otherwise.
Instance *next1Of(const Instance *inst);
Instance *next2Of(const Instance *inst);
int setNext1(Instance *inst, Instance *next);
int setNext2(Instance *inst, Instance *next);
int next1Dash(const Instance *inst);
int next2Dash(const Instance *inst);
void setNext1Dash(Instance *inst, int on);
void setNext2Dash(Instance *inst, int on);
int subtypeOf(const Instance *inst);
void setSubtype(Instance *inst, int subtype); // 5 bits
Statement *statementOf(const Instance *inst);
// The detail object owns its statement: the old one is freed. A statement
// that the detail already holds in its "_calc" list is refused.
void setStatement(Instance *inst, Statement *statement);

// "_calc": the ordered list of further statements (owned by the detail).
// A statement already in the list is moved to the position; the state's
// own statement is refused (-1).
int insertStatement(Instance *detail, Statement *statement, int position);
// Takes it out of the list and hands it back to the caller.
int removeStatement(Instance *detail, Statement *statement);
int statementCount(const Instance *detail);
Statement *statementAt(const Instance *detail, int index);

// Class fields of the other symbol detail classes.
int sideTruth(const Instance *detail);
void setSideTruth(Instance *detail, int value);
int byeMode(const Instance *detail);
void setByeMode(Instance *detail, int value);
int exitTruth(const Instance *detail);
void setExitTruth(Instance *detail, int value);
Instance *lendStateOf(const Instance *loop);
Instance *loopStateOf(const Instance *lend);
// Pairs a "_loop" with a "_lend" of the same flow (either may be null to
// unpair); -1 when they do not fit.
int setLendState(Instance *loop, Instance *lend);
int setLoopState(Instance *lend, Instance *loop);
Instance *loopCondition(const Instance *loop);
Instance *loopCounter(const Instance *loop);
Instance *foreverJamira(const Instance *forever);

// Target holders of "_warp" and "_timerwarp" (a selection each, or null).
// The holder owns the selection: setting frees the old one; a selection
// that the other holder of the same detail holds is refused.
Selection *warpTarget(const Instance *detail);
int setWarpTarget(Instance *detail, Selection *sel);
Selection *warpTimer(const Instance *timerwarp);
int setWarpTimer(Instance *timerwarp, Selection *sel);

// ---------------------------------------------------------------- routines

int automode(const Instance *entry);
void setAutomode(Instance *entry, int mode);
int addIndependent(Instance *entry, Instance *inst);
int removeIndependent(Instance *inst);
std::vector<Instance *> independentsOf(Instance *entry);

int returnType(const Instance *subroutine);
void setReturnType(Instance *subroutine, int type);
// "num" for returnType 1, "str" for 2, "nc" otherwise; null for no subroutine.
ClassRecord *returnClass(const Instance *subroutine);
int returnsNumber(const Instance *subroutine);
int returnsString(const Instance *subroutine);

// Parameters: the "param" list, and the parameter order.
int addParameter(Instance *subroutine, Instance *param);
void setByReferenceReadOnly(Instance *param);
void setByReferenceWritable(Instance *param);
void setByValue(Instance *param);
int isByReference(const Instance *param);
int setParameterPosition(Instance *param, int position);
int removeParameterPosition(Instance *param);
int removeParameter(Instance *param);
int parameterCount(const Instance *subroutine);
Instance *parameterAt(const Instance *subroutine, int index);
std::vector<Instance *> parametersOf(Instance *subroutine); // the "param" list

int addLocal(Instance *subroutine, Instance *inst);
int removeLocal(Instance *inst);
std::vector<Instance *> localsOf(Instance *subroutine);

// The subroutine whose parameter inst is (null otherwise).
Instance *parameterOwner(const Instance *inst);

// ---------------------------------------------------------------- flow copy

// Copies every member of src's flow into dst's flow at the same positions
// and maps their successors and extra links to the copies.
int copyFlow(Instance *srcRoutine, Instance *dstRoutine);
// Turns the saved position numbers of a routine's flow into members.
void resolveSuccessors(Instance *routine);

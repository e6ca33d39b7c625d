// The flow symbol table: one Flow per routine, its SymbolTable of fixed
// slots linked by record numbers (-1 = none), the symbol type codes and the
// navigation rules that editing, layout, files and the generator share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Instance;
struct ProgramDocument;
struct UndoHistory;
struct Flow;

// ---------------------------------------------------------------- types

enum SymbolType : int32_t {
    kSymStart = 0,
    kSymEnd = 1,
    kSymCalc = 2,
    kSymLoopStart = 3,
    kSymLoopEnd = 4,
    kSymDecision = 5,
    kSymDisplay = 6,
    kSymWaitTime = 7,
    kSymOutputWait = 8,
    kSymOutput = 9,
    kSymWaitCondition = 10,
    kSymLabel = 11,
    kSymRunEntry = 12,
    kSymTimerEntry = 13,
    kSymFreeText = 15,
    kSymIrqEntry = 20,
    kSymIrqWarp = 21,
    kSymIrqWarpRun = 22,
    kSymIrqRelease = 23,
    kSymCall = 24,
    kSymBoundPack = 30,
    kSymStartOther = 35,
    kSymEndOther = 36,
    kSymPackStart = 37,
    kSymPackEnd = 38,
    kSymSubStart = 39,
    kSymSubEnd = 40,
    kSymMerge = 50,
    kSymMerge2 = 51,
    kSymSideMerge = 52,
    kSymBranchOut = 53,
    kSymSideMerge2 = 55,
    kSymBranchOut2 = 56,
    kSymHead = 59,
    kSymString = 62,
    kSymWarp = 65,
    kSymWarpRun = 66,
    kSymStopEntry = 67,
    kSymTimerWarp = 68,
    kSymTimerWarpRun = 69,
    kSymTimerRelease = 70,
    kSymStopAll = 71,
    kSymPrepare = 200,
    kSymData = 201,
    kSymPrinted = 202,
    kSymManualInput = 203,
    kSymManualOperation = 204,
    kSymSwitch = 210,
    kSymCase = 211,
    kSymBreak = 212,
    kSymEndSwitch = 213,
    kSymDefault = 214,
    kSymJumpOut = 220,
    kSymJumpIn = 221,
    kSymPackTop = 500,
    kSymPackBottom = 501,
};

// Connection classes of the linking rules.
enum SymbolCategory {
    kCatFreeText = -1,
    kCatStart = 0,
    kCatOrdinary = 1,
    kCatBranch = 2,
    kCatMerge = 3,
    kCatEnd = 6,
    kCatBranchOut = 7,
    kCatSideMerge = 8,
};

int symbolCategory(int type);        // 1 for an unknown code
bool knownSymbolType(int type);
const char *catalogText(int type);   // "未定義" for an unknown code, null for pack top/bottom

// ---------------------------------------------------------------- records

// Status bits (field 4).
constexpr uint32_t kStatusFree = 0x001;
constexpr uint32_t kStatusHighlight = 0x004;
constexpr uint32_t kStatusSelected = 0x008;
constexpr uint32_t kStatusChanged = 0x010;
constexpr uint32_t kStatusJump = 0x040;
constexpr uint32_t kStatusPair = 0x080;
constexpr uint32_t kStatusGoto = 0x100;
constexpr uint32_t kStatusHead = 0x200;
constexpr uint32_t kStatusClosed = 0x400;
constexpr uint32_t kStatusSaved = kStatusFree | kStatusClosed; // what files keep

// Link connection types (fields 13 and 17).
constexpr int32_t kJoined = 0;
constexpr int32_t kUnjoined = 2;

// Free text attached to another symbol has this x; its y is that record.
constexpr float kAttachedX = -9999.0f;

// One slot; comments above each field give its number.
struct SymbolRecord {
    int32_t work0 = 0;              // 0 layout scratch
    int32_t visit = 0;              // 1 traversal stamp
    int32_t work2 = 0;              // 2
    int32_t work3 = 0;              // 3
    uint32_t status = kStatusFree;  // 4
    int32_t lineWidth = 0;          // 5 pack frame line width
    int32_t attrHigh = 0;           // 6 decision polarity / pack attribute high byte
    int32_t attrLow = 0;            // 7 pack attribute low byte
    int32_t work8 = 0;              // 8
    int32_t work9 = 0;              // 9
    int32_t type = kSymStart;       // 10
    int32_t link1Flag = 0;          // 11
    int32_t link1Rows = 1;          // 12
    int32_t link1Con = 0;           // 13
    int32_t next1 = -1;             // 14
    int32_t link2Cols = 0;          // 15
    int32_t link2Rows = 0;          // 16
    int32_t link2Con = 0;           // 17 (gap rows on junction and pack records)
    int32_t next2 = -1;             // 18
    int32_t from1 = -1;             // 19
    int32_t work20 = 0;             // 20
    int32_t from2 = -1;             // 21 (partner of a jump terminal)
    int32_t lanes = 0;              // 22
    int32_t saved[5] = {};          // 23..27
    float x = 0.0f;                 // 28
    float y = 0.0f;                 // 29
    int32_t detailNumber = -1;      // 30
    Instance *detail = nullptr;     // 31
    Flow *pack = nullptr;           // 32 bound pack contents
    std::string comment1;           // 33
    std::string comment2;           // 34
    // The lines the last generation run wrote for it, as in its detail's
    // KEY_LINESTART / KEY_LINEEND: read here, a line lookup over the whole
    // program settles no properties.
    int32_t lineStart = -1, lineEnd = -1;
};

struct ColumnIndex {
    int32_t head = -1;
    int32_t spare = 0;
};

struct SymbolTable {
    float startX = 0.0f, startY = 0.0f;
    float pageX = 0.0f, pageY = 0.0f;
    int32_t startLine = -1;
    int32_t freeText = -1;
    int32_t indexSize = 0;
    std::vector<ColumnIndex> index;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t blank = 0;
    std::vector<SymbolRecord> records;
    Flow *flow = nullptr; // back link, so a freed bound pack is kept by its flow
};

struct Flow {
    ProgramDocument *owner = nullptr;
    Instance *node = nullptr;
    std::string name;
    int32_t type = 0; // 0 entry, 1 subroutine, 10 bound pack, 20 clipboard
    int32_t modified = 0;
    int32_t autoModified = 0;
    SymbolTable *table = nullptr;
    void *windowWords[3] = {};
    int32_t spare[5] = {};
    int32_t printDirection = 0;
    int32_t printSize = 12;
    int32_t printColumns = 3;
    int32_t printRange = 0;
    // Bound pack flows that editing keeps alive (cut, deleted, undoable).
    std::vector<Flow *> packFlows;
    UndoHistory *undo = nullptr;
};

// Flow types.
constexpr int32_t kFlowEntry = 0;
constexpr int32_t kFlowSubroutine = 1;
constexpr int32_t kFlowPack = 10;
constexpr int32_t kFlowClipboard = 20;

// Undo histories belong to the editing code, which installs their release.
using UndoRelease = void (*)(UndoHistory *undo);
void setUndoRelease(UndoRelease fn);
void releaseUndo(Flow *flow);

// ---------------------------------------------------------------- table

SymbolTable *createTable();
void freeTable(SymbolTable *table); // records' detail objects are left alone
// A flow with a fresh table; the caller fills owner, node and the rest.
Flow *createFlow(const char *name, int type);

// Grows the slot array by n free slots; ends the process when it cannot.
void RegistSymbol(SymbolTable *table, int n);
// New record of the type in the flow's table; see the file for details.
int newSymbol(Flow *flow, int type);
void freeSymbol(SymbolTable *table, int record);
// Resets a slot to a never-used free slot.
void clearSlot(SymbolRecord *rec);

int freeChainLength(const SymbolTable *table);
// Highest slot that saving, copying and drawing walk (inclusive).
int writtenRange(const SymbolTable *table);

// Replaces the flow's table by a compact copy; record numbers change.
void compactFlow(Flow *flow);
SymbolTable *compactTable(const SymbolTable *table, std::vector<int> *map = nullptr);

// Records 0 (start terminal) and 1 (first column head) of a new flow;
// does nothing when the flow already has records.
void newFlowContents(Flow *flow);

// Makes the column index cover the column and returns the column to use
// (a column left of the grid moves the whole flow right first).
int coverColumn(SymbolTable *table, int column);
// Every entry -1, then each live column head at its column (first wins).
void rebuildColumnIndex(SymbolTable *table);
// The same from the live column head records in slot order (a caller that
// has walked the slots already).
void rebuildColumnIndex(SymbolTable *table, const std::vector<int> &heads);

// Debug print of one record, and the same text for tests.
void dumpSymbol(const SymbolTable *table, int record);
std::string symbolDump(const SymbolTable *table, int record);

// ---------------------------------------------------------------- links

// Record access that tolerates -1 and out-of-range numbers (null then).
SymbolRecord *symbolAt(SymbolTable *table, int record);
const SymbolRecord *symbolAt(const SymbolTable *table, int record);
int symbolType(const SymbolTable *table, int record); // -1 when none

// Link setters. to may be -1 (clears the link, leaving the old target's
// back link alone). A first link is made unjoined where the linking rules
// say so, whatever con asks.
void setLink1(SymbolTable *table, int from, int to, int rows, int con);
void setLink2(SymbolTable *table, int from, int to, int cols, int con);
void setJumpPartners(SymbolTable *table, int out, int in);
// 1 when a first link from a symbol of fromType to one of toType is never joined.
int forcedUnjoined(int fromType, int toType);

int nextOf(const SymbolTable *table, int record);
int fromOf(const SymbolTable *table, int record);
int branchOf(const SymbolTable *table, int record);
int branchFromOf(const SymbolTable *table, int record);
int logicalNext(const SymbolTable *table, int record);
int logicalFrom(const SymbolTable *table, int record);
int columnBottom(const SymbolTable *table, int record);

int isFree(const SymbolTable *table, int record);
int isStartLineHead(const SymbolTable *table, int record);
int isDecision(const SymbolTable *table, int record);
int isPackTop(const SymbolTable *table, int record);
int isPackBottom(const SymbolTable *table, int record);
int isMergeIn(const SymbolTable *table, int record);
int isSideMerge(const SymbolTable *table, int record);
int isBranchOut(const SymbolTable *table, int record);
int hasNoFrom2(const SymbolTable *table, int record);
// 1 when the downward exit of a decision is "yes".
int decisionYesDown(const SymbolTable *table, int record);
// Whether the line into the record from its from-1 is joined.
int IsVConnectFrom1(const SymbolTable *table, int record);

int packTopOf(const SymbolTable *table, int record);
int matchingPackBottom(const SymbolTable *table, int top);
int matchingPackTop(const SymbolTable *table, int bottom);
// The record that carries a pack's closed bit, line width and colour.
int packAttributeRecord(const SymbolTable *table, int top);
int packClosed(const SymbolTable *table, int top);
void setPackClosed(SymbolTable *table, int top, int closed);
int packLineWidth(const SymbolTable *table, int top); // 1..16
void setPackLineWidth(SymbolTable *table, int top, int width);
// Free text keeps its look in link fields it never uses as links: they are
// saved, copied with it and left alone by renumbering. Field 15 the size
// (0 reads as the default), field 17 the colour (kFreeTextColourSet |
// RGB555; 0 draws in the comment colour), field 21 the font (0..4 for the
// system fonts of the settings, -1 the built-in font).
constexpr int kFreeTextSizeDefault = 8, kFreeTextSizeMin = 4, kFreeTextSizeMax = 44;
constexpr int kFreeTextColourSet = 0x8000;
constexpr int kFreeTextFonts = 5;
struct FreeTextLook {
    int size = kFreeTextSizeDefault;
    int colour = 0;
    int font = -1;
};
FreeTextLook freeTextLook(const SymbolRecord &r);
void setFreeTextLook(SymbolRecord *r, const FreeTextLook &look);

int packAttribute(const SymbolTable *table, int top); // 16 bits
void setPackAttribute(SymbolTable *table, int top, int attribute);

// The loop start enclosing the record, or -1.
int enclosingLoop(const SymbolTable *table, int record);

// Free-text chain, newest first.
void linkFreeText(SymbolTable *table, int record);
void unlinkFreeText(SymbolTable *table, int record);
std::vector<int> freeTextChain(const SymbolTable *table);

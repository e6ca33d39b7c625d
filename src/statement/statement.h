// Statements: the parsed content of a flowchart symbol. A statement is a
// small tree of tokens; tokens that refer to variables, arrays and
// subroutines hold selections, live links to Instances of the linker base
// that remember the target's full name and follow renaming, detaching and
// deletion. Every text is EUC-JP.
#pragma once
#include "linker/basefile.h"
#include "linker/linker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Head;
struct Token;
struct Statement;

// ---------------------------------------------------------------- selections

enum SelectionStatus {
    kSelectionBound = 0,    // "NORM"
    kSelectionDetached = 1, // "DETA"
    kSelectionDeleted = 2,  // "DELE": deleted or not yet resolved
};

// Hook events.
constexpr int kHookFreed = 1;    // the target is about to be freed
constexpr int kHookDetached = 2; // the target left its list
constexpr int kHookAttached = 3; // the target joined a list again
constexpr int kHookRenamed = 4;  // the target's full name changed

// Called as hook(event, 0, selection); the user word is hookUser.
using SelectionHook = int (*)(int event, int arg, Selection *sel);

struct Selection {
    uint8_t scopeRange = 0; // 3 bits; stored and written only
    uint8_t status = kSelectionBound;
    Instance *target = nullptr;    // while status is 0 or 1
    PoolEntry *name = nullptr;     // entry of the selection pool: the full name
    ClassRecord *returnClass = nullptr;
    SelectionHook hook = nullptr;
    void *hookUser = nullptr;
    int idlink = -1; // the idlink index read from a file, until afterLoad
};

// A bound selection of inst (null for a null inst).
Selection *selectionFor(Instance *inst);
// Same status, scopeRange, name, target and return class; no hook.
Selection *copySelection(const Selection *sel);
void freeSelection(Selection *sel);
void setHook(Selection *sel, SelectionHook hook, void *user);
void clearHook(Selection *sel);
Instance *selectionTarget(const Selection *sel);
const char *selectionName(const Selection *sel); // "" when none
ClassRecord *selectionReturnClass(const Selection *sel);
int selectionStatus(const Selection *sel); // -1 for null
const char *selectionStatusText(const Selection *sel); // "NORM", "DETA", "DELE"

// A new bound selection for each member of a document or routine list, in
// list order; the caller frees the selections.
std::vector<Selection *> selectionsOf(Instance *list);

// Re-resolution of one selection by its name (see relinkStatement).
// 0 when the selection has (or now has) a target, -1 otherwise.
int relinkSelection(Selection *sel);

// ---------------------------------------------------------------- tokens

enum GrammarToken : uint16_t {
    kTokenErr = 0,
    kTokenRightParen = 1, // "右カッコ"
    kTokenLeftParen = 2,  // "左カッコ"
    kTokenSign = 3,       // "符号"
    kTokenFactor = 4,     // "因子"
    kTokenBinary = 5,     // "２項演算"
    kTokenAssign = 6,     // "代入演算子"
    kTokenCompare = 7,    // "比較演算子"
    kTokenReference = 8,  // "参照"
};

// Payload kinds.
enum TokenDetail {
    kDetailNone = 0,
    kDetailSignOp = 1,      // sign: operator code
    kDetailOperator = 2,    // binary, assignment, comparison: operator code
    kDetailNumber = 3,      // number literal: value and typed text
    kDetailString = 4,      // string literal: bytes
    kDetailInstance = 5,    // factor of a kind-7 Instance: one selection
    kDetailTwoRefs = 6,     // two selections
    kDetailVariable = 7,    // number or string variable: one selection
    kDetailArray = 8,       // array element: one selection, one argument
    kDetailSubroutine = 9,  // call: one selection, the arguments
    kDetailReference = 10,  // reference token: one selection
    kDetailPending = 11,    // placeholder: a text, "pending" when created
};

// Operator codes.
enum OperatorCode {
    kOpSignPlus = 1, kOpSignMinus = 2, kOpNot = 3, kOpComp = 4,
    kOpMul = 5, kOpDiv = 6, kOpAdd = 7, kOpSub = 8, kOpAnd = 9, kOpOr = 10,
    kOpXor = 11, kOpMod = 12, kOpShr = 13, kOpShl = 14,
    kOpEq = 15, kOpLt = 16, kOpLe = 17, kOpGt = 18, kOpGe = 19, kOpNe = 20,
    kOpLet = 21, kOpAddLet = 22, kOpSubLet = 23, kOpMulLet = 24, kOpDivLet = 25,
};
// The text an operator shows; "[?]" for an unknown code.
const char *operatorText(int code);

constexpr uint16_t kTokenDetailMask = 0x0fff;
constexpr uint16_t kTokenIsEntity = 0x1000;

struct Token {
    uint16_t grammarToken = kTokenErr;
    uint16_t detailWord = 0; // detail in bits 0-11, isEntity in bit 12
    int op = 0;              // details 1, 2
    double number = 0.0;     // detail 3
    std::string text;        // detail 3 typed text, 4 bytes, 11 placeholder text
    Selection *sel[2] = {nullptr, nullptr}; // details 5-10 (two for detail 6)
    std::vector<Head *> args;
};

int tokenDetail(const Token *t);    // -1 for null
int tokenIsEntity(const Token *t);  // 0 or 1
int grammarTokenOf(const Token *t); // -1 for null
int operatorCode(const Token *t);   // 0 unless detail 1 or 2
// The token's selection (index 0 or 1), null when it holds none.
Selection *tokenSelection(const Token *t, int index = 0);

// A factor for the selection's target (the detail follows its class kind
// code); the token holds a copy of the selection.
Token *factorFor(const Selection *sel);
Token *numberLiteral(double value, const char *typedText);
Token *stringLiteral(const void *bytes, size_t length);
Token *stringLiteral(const char *text);
Token *signToken(int code);
Token *binaryToken(int code);
Token *assignToken(int code);
Token *compareToken(int code);
Token *leftParen();
Token *rightParen();
Token *pendingFactor();
// A reference token (grammarToken 8, detail 10) holding a copy of sel.
Token *referenceToken(const Selection *sel);
Token *copyToken(const Token *t);
void freeToken(Token *t);

// Arguments of a call or array token (one head per argument). setArgument
// inserts at position (clamped to the end) and takes ownership.
void setArgument(Token *t, Head *head, int position);
Head *removeArgument(Token *t, int position); // null out of range
int argumentCount(const Token *t);
Head *argumentAt(const Token *t, int i); // null out of range

// Formal parameter of a call token.
enum PassingMode { kByValue = 0 /* "値渡し" */, kByReference = 1 /* "参照渡し" */ };
struct FormalParam {
    Instance *param = nullptr; // null past the last parameter
    int passing = kByValue;
    ClassList *classes = nullptr; // owned by the descriptor
};
// 1 for an array factor, the parameter count for a call, -1 for another
// factor, -2 for a token that is not a factor.
int formalCount(const Token *t);
FormalParam formal(const Token *t, int i);
void freeFormal(FormalParam *f);

// ---------------------------------------------------------------- heads

enum HeadType : int16_t {
    kHeadErr = 0,         // "ERR"
    kHeadCommand = 1,     // "コマンド"
    kHeadResult = 2,      // "結果"
    kHeadDestination = 3, // "結果代入先"
    kHeadReference = 4,   // "「参照」"
};

// Insertion mask bits.
constexpr uint16_t kInsRequired = 0x0001;
constexpr uint16_t kInsRightParen = 0x0002;
constexpr uint16_t kInsLeftParen = 0x0004;
constexpr uint16_t kInsSign = 0x0008;
constexpr uint16_t kInsBinary = 0x0010;
constexpr uint16_t kInsVariable = 0x0020;
constexpr uint16_t kInsArray = 0x0040;
constexpr uint16_t kInsSubroutine = 0x0080;
constexpr uint16_t kInsLibFunc = 0x0100;
constexpr uint16_t kInsString = 0x0200;
constexpr uint16_t kInsNumber = 0x0400;
constexpr uint16_t kInsReference = 0x0800;
constexpr uint16_t kInsWritable = 0x1000;

struct Head {
    int16_t headType = kHeadErr;
    int readOnlyAllowed = 0;
    ClassList *required = nullptr;
    std::vector<Token *> tokens;
    std::vector<uint16_t> masks; // one per gap after computeInsertMasks
    bool insertOK = false;
    std::vector<uint16_t> marks; // exclusion marks, stored and written only
    bool desertOK = false;
};

Head *newHead();
void setHeadType(Head *h, int type);
int headType(const Head *h); // -1 for null
void addRequiredClass(Head *h, ClassRecord *cls);
void setRequiredClasses(Head *h, const ClassList *list); // takes a copy
ClassRecord *requiredClass(const Head *h, int i);
void setReadOnlyAllowed(Head *h, int allowed);
int readOnlyAllowed(const Head *h);
// A token already in the head is moved; position is clamped to the end.
void insertToken(Head *h, Token *t, int position);
Token *removeTokenAt(Head *h, int position); // null out of range
const std::vector<Token *> &tokens(const Head *h);
int tokenCount(const Head *h);
Head *copyHead(const Head *h);
void freeHead(Head *h);

// The completeness rule: fills masks (one per gap) and insertOK.
void computeInsertMasks(Head *h);
uint16_t insertMask(const Head *h, int gap); // 0 out of range
int headInsertOK(const Head *h);

// ---------------------------------------------------------------- statements

enum SentenceType {
    SENTENCE_NONERROR = 0,
    SENTENCE_COMPAR = 1,
    SENTENCE_ANSWER = 2,
    SENTENCE_ASSIGN = 3,
    SENTENCE_COMMAND = 4,
};

struct Statement {
    int sentenceType = SENTENCE_NONERROR;
    Head *left = nullptr;
    Token *op = nullptr;
    Head *right = nullptr;
    int reserved[2] = {0, 0};
};

Statement *newStatement();
int sentenceType(const Statement *s); // values above 4 read as 0
void setSentenceType(Statement *s, int type);
Head *leftPart(const Statement *s);
Token *operatorToken(const Statement *s);
Head *rightPart(const Statement *s);
// The setters take ownership and free what was there.
void setLeftPart(Statement *s, Head *h);
void setOperatorToken(Statement *s, Token *t);
void setRightPart(Statement *s, Head *h);
Statement *copyStatement(const Statement *s);
void freeStatement(Statement *s);

// ---------------------------------------------------------------- text

// Each returns a new text; an absent part gives "".
std::string headText(const Head *h);
std::string tokenText(const Token *t);
// The right parts of the statements, each followed by "\n".
std::string statementsText(const std::vector<Statement *> &list);
// The statement lines of a "_calc" detail object (through the access
// installed by the symbol classes; "" when none is installed).
std::string detailText(Instance *detail);
// The brackets that follow a picked array variable in the statement
// editor, one string literal token per character: its "KEY_VALARRY" text
// when that is exactly 2 bytes, else the text before the first "=" without
// blanks and digits ("[10][20]" gives "[][]"). Null gives "".
std::string arrayBrackets(const char *valarry);
// The first argument position whose formal parameter is optional (its name
// begins with "[,"), or -1.
int optionalStart(const Token *t);

// Access to the data of the symbol and routine classes, installed by them
// at registration (the statement layer sits below those classes).
struct StatementAccess {
    int (*statementCount)(Instance *calc) = nullptr;
    Statement *(*statementAt)(Instance *calc, int index) = nullptr;
    ClassRecord *(*returnClass)(Instance *subroutine) = nullptr; // "num", "str" or "nc"
    int (*parameterCount)(Instance *subroutine) = nullptr;
    Instance *(*parameterAt)(Instance *subroutine, int index) = nullptr;
};
void setStatementAccess(const StatementAccess &access);

// ---------------------------------------------------------------- persistence

// Writes the statement's lines at the context's depth ("sentence = NON"
// for null).
void saveStatement(WriteContext *ctx, const Statement *s);
// Reads one statement (null for "sentence = NON") into *out. 0 on success;
// -1 with ctx->error set on a malformed text (nothing is left allocated).
int loadStatement(ReadContext *ctx, Statement **out);
// Binds every selection to its resolved idlink, or keeps its idlink text
// as the name (status 2).
void afterLoadStatement(Statement *s, ReadContext *ctx);
// Re-resolves every selection that has no target.
void relinkStatement(Statement *s);

// The lines of one selection, for the symbol classes' target holders.
void saveSelection(WriteContext *ctx, const Selection *sel);
int loadSelection(ReadContext *ctx, Selection **out);
void afterLoadSelection(Selection *sel, ReadContext *ctx);

// Every selection of the statement, the argument heads' included.
std::vector<Selection *> statementSelections(const Statement *s);

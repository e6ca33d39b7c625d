// Source text generator: translates each routine's flowchart into source
// lines with the templates of the bound language library, and assembles the
// whole program (header block, preamble, declarations, prototypes, routine
// sections) into one Shift_JIS text file. Every run also records in each
// written symbol's detail object the output lines it produced
// (KEY_LINESTART / KEY_LINEEND), so a line of the text leads back to its
// symbol.
#pragma once
#include "flow/flow.h"
#include "linker/deferred.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Instance;
struct ProgramDocument;
struct HeldPrepass;

// The lines of one routine's section (its title to its last empty line).
struct RoutineLines {
    Flow *flow = nullptr;
    int first = 0, last = 0;
};

// The output context handed through every write.
struct SourceWriter {
    FILE *out = nullptr;          // none: count-only run
    int indent = 0;               // TABs in front of an indented line
    int line = 1;                 // number of the line being written
    ProgramDocument *program = nullptr;
    Instance *language = nullptr; // the program's bound library, or null
    bool failed = false;          // a write to out failed
    // End-label tokens, one per flow, unique within this output.
    std::map<const Flow *, uint32_t> labelTokens;
    std::string scratch;          // conversion buffer
    // Templates looked up in this run (the library does not change meanwhile).
    std::map<std::string, std::string, std::less<>> templates;
    std::vector<RoutineLines> routines; // sections written so far
    // Line ranges of the symbols written by writeFlowBody, handed to their
    // detail objects together when the outermost body is done.
    std::vector<DeferredNumbers> lineRanges;
    int bodyDepth = 0;
    // Pre-passes of this run waiting for their bodies (prepareFlowFor).
    std::shared_ptr<HeldPrepass> held;
};

// A writer for the program (language taken from it); out may be null.
void initSourceWriter(SourceWriter *w, ProgramDocument *program, FILE *out);

// ---------------------------------------------------------------- primitives

// EUC-JP text to Shift_JIS into the file (when any); counts its "\n".
void writeText(SourceWriter *w, std::string_view text);
// indent TABs; none at 0 or below.
void writeIndent(SourceWriter *w);
// Statement lines: one per "\n"-ended piece (a last piece only when not
// empty), each after the indentation.
void writeStatementLines(SourceWriter *w, const std::string &text);
// The KEY_... template by the library's lookup rule.
std::string sourceTemplate(const SourceWriter *w, const char *key);
// "endm_%08X" / "ends_%08X" / "endpack_%08X" for the flow in this output.
std::string endLabel(SourceWriter *w, const Flow *flow);
// The statement's first line: up to the first "\n", every "\r" removed.
std::string firstStatementLine(const std::string &text);

// ---------------------------------------------------------------- translation

// The pre-pass: head flags, visited marks cleared, loops, switches and
// decisions paired (bound packs recursively).
void prepareFlow(Flow *flow);
// The pre-pass answers its reachability questions from an index of the
// flow's logical chains where the links form simple chains (no record
// reached from two, no cycle), and walks the links otherwise. Off, it walks
// for every flow; the tests compare the two.
void setPrepassIndex(int on);
bool prepassIndexApplies(const SymbolTable *table);
// The pre-pass of a flow that the writer writes next: its statuses and
// visited marks wait in the writer and reach each record when its body is
// written (or when the writer ends), so the records are walked once.
void prepareFlowFor(Flow *flow, SourceWriter *w);
// Live records of a flow prepared for the writer; -1 when not prepared so.
int preparedSymbolCount(const SourceWriter *w, const Flow *flow);
// Writes every sequence of the flow; returns the number of sequence heads.
int writeFlowBody(Flow *flow, SourceWriter *w);
// Writes one record and whatever it governs.
void writeSymbol(SymbolTable *table, int record, SourceWriter *w);

// The join of a decision (a merge-in junction), or -1.
int decisionJoin(const SymbolTable *table, int decision);
// The partner of a loop start/end or switch/end of switch, or -1.
int structurePartner(const SymbolTable *table, int record);

// ---------------------------------------------------------------- assembly

enum GenerationMode {
    kGenerateProgramFile = 0, // next to the program file, named by the extension rule
    kGenerateScratch = 1,     // a private temporary file for the source text view
    kGenerateCount = 2,       // no file: refreshes the line ranges only
};

struct GenerateResult {
    int status = 0;   // 0 written (or counted), -1 nothing written
    std::string path; // the file written (internal text for the program file)
    int lines = 0;    // number of lines of the text
    std::vector<RoutineLines> routines; // main routines, then functions
};

// The whole run. -1 when the program path holds no ".flx" or the output
// cannot be opened (nothing is written and no line range changes) or the
// text could not be written completely (the old file is then kept).
int generateSource(ProgramDocument *program, int mode, GenerateResult *result = nullptr);
// The same text into an open file (null: count-only). 0, or -1 on a write error.
int generateSourceTo(ProgramDocument *program, FILE *out, GenerateResult *result = nullptr);
// The program-file run, in the form the save sequence calls.
int generateProgramSource(ProgramDocument *program);
// Hands generateProgramSource to the save sequence.
void installSourceGenerator();

// The file of the last scratch run ("" before one); removed by the next
// scratch run and by removeScratchSource.
const std::string &scratchSourcePath();
void removeScratchSource();

// The "_gloval_ent_" entry and its "globalinit" item, created when missing.
Instance *globalInitItem(ProgramDocument *program);

// A function's declaration line and its local declarations as the source
// text writes them (with "KEY_LOCALVALDEF_POSITION" on, the locals continue
// the declaration line, each after a ","); for the routine window's preview.
struct FunctionPreview {
    std::string declaration, locals;
};
// storage, type and statement stand for the function's "KEY_FUNCCLASS",
// "KEY_FUNCTYPE" and "KEY_FUNCSTATEMENT" (the window's unsaved choices).
FunctionPreview functionPreview(ProgramDocument *program, Flow *function, const std::string &storage,
                                const std::string &type, const std::string &statement);

// Fixes the time of the header's date line (0: the current time); for tests
// and reproducible output.
void setSourceTime(time_t t);

// ---------------------------------------------------------------- lines to symbols

// Whether a symbol written on lines start..end (-1: none) answers line.
bool symbolHoldsLine(int start, int end, int line);

// The symbol behind a generated line: the record in flow (a routine, or the
// nested flow of a bound pack inside routine). record -1: none.
struct LineSymbol {
    Flow *routine = nullptr;
    Flow *flow = nullptr;
    int record = -1;
};
// The first symbol that answers the line by the ranges the last run
// recorded: main routines, then functions, each in record order, bound packs
// searched in their nested flow instead of the pack record.
LineSymbol findLineSymbol(ProgramDocument *program, int line);
// The start terminal of the routine (first start symbol in record order,
// else its first symbol), -1 when it has none.
int startTerminal(const Flow *routine);

// Every line of one generated text answered at once (the same first-found
// rule as findLineSymbol), and each routine section's lines: a line of a
// routine that no symbol wrote (its header, its declarations) answers with
// the routine's start terminal.
struct SourceLineIndex {
    std::vector<LineSymbol> lines; // by line number; [0] unused
    std::vector<RoutineLines> routines;
};
void buildLineIndex(ProgramDocument *program, const GenerateResult &run, SourceLineIndex *index);
LineSymbol lineSymbol(const SourceLineIndex &index, int line);

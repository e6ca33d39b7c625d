// Open programs: the ProgramList with its documents, each ProgramDocument
// with its routines (one Flow each), module database and language library.
#pragma once
#include "flow/flow.h"

#include <cstdint>
#include <string>
#include <vector>

struct Instance;
struct LinkerRoot;
struct LanguagePickers; // the statement editor's picker trees

struct ProgramDocument {
    Instance *module = nullptr;   // the program's "system" Instance in the list database
    Instance *database = nullptr; // the program's module ("md") with everything below it
    Instance *language = nullptr; // bound language library, or null
    std::string moduleName;
    int32_t saved = -1; // -1 never saved, 1 after load or save
    std::string path;   // empty for a new program
    std::vector<Flow *> entries;
    std::vector<Flow *> subroutines;
    LanguagePickers *pickers = nullptr;
    int32_t reserved = 0;
    // A failed automatic save was shown; later ones only go to the console
    // until an automatic save succeeds again.
    int32_t autoSaveFailureShown = 0;
};

constexpr int kClipboardSlots = 5;

struct ProgramList {
    LinkerRoot *database = nullptr; // holds the modules of every open program
    Instance *moduleList = nullptr;
    int32_t words[2] = {};
    ProgramDocument *clipboard = nullptr;
    int32_t clipboardCounter = 0;
    Flow *clipboardSlots[kClipboardSlots] = {}; // oldest first
    std::vector<ProgramDocument *> documents;   // in opening order
    int32_t words2[2] = {};
    bool ownsDatabase = false; // the list opened the name database itself
};

// The picker trees are built by the language code; it installs these.
struct PickerOps {
    LanguagePickers *(*create)();
    void (*destroy)(LanguagePickers *pickers);
    void (*refill)(LanguagePickers *pickers, Instance *language); // after a library is bound
};
void refillPickers(ProgramDocument *document);
void setPickerOps(const PickerOps *ops); // null: documents get no pickers

// Print settings of new routines; the environment file sets them at start-up.
void setRoutinePrintDefaults(int direction, int size, int columns);

ProgramList *createProgramList();
void freeProgramList(ProgramList *list);
ProgramDocument *addDocument(ProgramList *list);
// Null when a program of that module name is open or name is null.
ProgramDocument *newProgram(ProgramList *list, const char *name);
void closeDocument(ProgramList *list, ProgramDocument *document);
ProgramDocument *findDocumentByPath(const ProgramList *list, const char *path);
ProgramDocument *findDocumentByModule(const ProgramList *list, const char *moduleName);

// Null when name is null or a routine of the same kind has that name.
Flow *addEntryRoutine(ProgramDocument *document, const char *name);
Flow *addSubroutine(ProgramDocument *document, const char *name);
// The flow of a routine being loaded: appended to the entry (type 0) or
// subroutine (type 1) list, no name check, no node; type 10 goes in no list.
Flow *createRoutineFlow(ProgramDocument *document, const char *name, int type);

int hasUnsavedChanges(const ProgramDocument *document);

// Comment 2 of a symbol is the text of its statement, written with the
// names its statement points at: rebuilt whenever those change (a
// variable or function renamed, another language library bound, a
// statement edited; see refreshSymbolText for one symbol). Free text keeps
// its own text; a symbol without a statement keeps what it has.
// Every symbol of the flow and of its bound packs; the number of texts changed.
int refreshFlowTexts(Flow *flow);
// Every routine of the program; the number of texts changed. Callers
// redraw the windows (the texts are not saved, so nothing is modified).
int refreshProgramTexts(ProgramDocument *document);
// Frees the flow with its bound packs, undo history and, for a clipboard
// flow, its detail objects and node. Windows showing it are told first.
void freeFlow(Flow *flow);

// The text the symbol shows (comment 2), rebuilt from its detail object's
// statements after they were edited or renamed; free text keeps its own.
// 1 when it changed (the flow is marked modified), 0 when not, -1 when the
// record is none.
int refreshSymbolText(Flow *flow, int record);

// Window title of the flow (at most 511 bytes).
std::string windowTitle(const Flow *flow);
// Hands the title to the windows that show the flow.
void setWindowTitle(Flow *flow);

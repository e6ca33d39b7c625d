// Property dialogs of the symbols in an edit window. What the dialog edits
// is read into a SymbolProperties record and written back on close, so the
// choice of dialog and the write-back work without a display.
#pragma once
#include <string>
#include <vector>

struct AppState;
struct Flow;
struct FlowEdit;
struct SymbolTable;
struct WidgetManager;
struct Instance;

enum PropertyKind {
    kPropsNone = -1,        // nothing opens
    kPropsStatement = 0,    // comment and statement
    kPropsDecision = 1,     // the same with the branch direction switch
    kPropsCommentOnly = 2,  // comment alone (640 x 128)
    kPropsBoundPack = 3,    // with "OPEN" for the nested flow
    kPropsPackTop = 4,      // with the pack region's colour and line width
    kPropsFreeText = 5,     // free text dialog
    kPropsRoutine = 6,      // routine property window (start terminal)
};

// The dialog of a symbol type in a flow of flowType; a negative type
// prints "PROPERTY 異常!!" and gives kPropsNone.
int propertyKind(int type, int flowType);

struct SymbolProperties {
    std::string comment;    // comment 1
    int yesDown = 0;        // decision polarity bit
    int lineWidth = 1;      // pack region line width
    int colour = 0;         // pack region 16-bit colour attribute
};

// What the dialog shows for the record; false when there is none.
bool readSymbolProperties(const SymbolTable *table, int record, SymbolProperties *out);
// Writes back what differs: 1 when something changed (the flow is marked
// modified), 0 when nothing did, -1 when the record is none.
int applySymbolProperties(Flow *flow, int record, const SymbolProperties &p);

// The statement text shown in the dialog (read-only for now).
std::string symbolStatementText(const SymbolTable *table, int record);

// Opens the dialog of the record and runs it until it is left: "閉じる"
// and the close box keep the edits, Escape drops them. 1 when the flow
// changed, 0 otherwise. *openPack gets a bound pack's flow when "OPEN"
// was pressed (the caller opens its window), else null.
int openSymbolProperties(AppState *app, FlowEdit *w, int record, Flow **openPack);
// A statement editor in any dialog, with the pickers' context taken from
// the flow (its routine, its program's module and language pickers).
struct Head;
struct StatementEditor;
StatementEditor *openStatementEditor(AppState *app, WidgetManager *wm, double x, double y, double w, double h,
                                     Flow *flow, Instance *detail, Head *singleHead);
// The widgets of the dialog while it runs, else null.
WidgetManager *propertyDialogManager();

// ---------------------------------------------------------------- routine variables

struct Instance;

// The variable grids of the routine property window.
enum { kGridGlobals = 0, kGridLocals = 1, kGridParams = 2 };

// One grid row: "宣言文" ("ON" or empty), "変数型", "変数名", "配列",
// "コメント", and the variable it came from (null for a new row).
struct VariableRow {
    std::string declare, type, name, array, comment;
    Instance *var = nullptr;
};

// The variables a grid shows: the module's globals, a main routine's or a
// function's locals, a function's parameters.
std::vector<Instance *> gridVariables(int grid, Instance *module, Instance *routine);
VariableRow rowOf(Instance *var);
// The check before a grid is committed: null when the rows pass, else the
// message, with *row the row to select. held: the variables the window's
// grids and removal lists hold (they may keep or give up their names).
const char *checkVariableGrid(int grid, const std::vector<VariableRow> &rows, Instance *module, Instance *routine,
                              const std::vector<Instance *> &held, int *row);
// Every variable of the rows leaves its list, then each row's variable
// (made when new) takes the row's name and values and joins the grid's
// list again in row order; rows get their variables.
void commitVariableGrid(int grid, std::vector<VariableRow> *rows, Instance *module, Instance *routine);

// ---------------------------------------------------------------- routine window

// The routine settings panel: the routine's comment and the texts
// KEY_MAINDEF0 .. KEY_MAINDEF3 with their "ON"/"OFF" switches.
struct RoutineSettings {
    std::string comment;
    std::string text[4];
    bool output[4] = {};
    // "関数宣言設定" of a function: KEY_FUNCCATEGORY, KEY_FUNCCLASS,
    // KEY_FUNCTYPE, KEY_FUNCSTATEMENT, KEY_FUNCSTATEMENT_E (stored for a
    // function only).
    std::string category, storage, type, start, end;
};
RoutineSettings readRoutineSettings(const Instance *routine);
// What the panel shows for empty texts: the library's KEY_MAINDEF_STD for
// the description, the first pair of KEY_MAINDEF2_LIST (main) or
// KEY_MAINDEF3_LIST (function) while both body texts are empty.
void showLibraryDefaults(RoutineSettings *s, Instance *lang, bool function);
// The preview of the body texts: start, "    本文", end, each text ending
// in a line break.
std::string bodyPreview(const std::string &start, const std::string &end);
void storeRoutineSettings(Instance *routine, const RoutineSettings &s);

// What the routine property window holds while it is open.
struct RoutineWindowData {
    RoutineSettings settings;
    std::vector<VariableRow> grids[3]; // by kGrid...; parameters only for a function
    std::vector<Instance *> removed;   // variables of deleted rows
};
// The commit of "閉じる", in order: settings, then each grid checked and
// committed, then the removed variables destroyed. Null when all is done;
// else the message of the grid that failed (*grid, *row), that grid and
// those after it unchanged.
const char *commitRoutineWindow(Instance *module, Instance *routine, RoutineWindowData *d, int *grid, int *row);

// commitRoutineWindow for the flow's routine: when all is done the flow is
// marked modified, the program's names registry is refilled and every
// statement text of its program is rebuilt (renamed variables show their
// new names).
const char *commitRoutineFlow(Flow *flow, RoutineWindowData *d, int *grid, int *row);

// The routine property window of the flow's routine, modal until left.
// 1 when it committed (the flow is marked modified), 0 otherwise.
int openRoutineProperties(AppState *app, Flow *flow);

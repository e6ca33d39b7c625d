// Names registry of the statement editor: user variables, parameters and
// functions as Instances of the linker base, their creation with name
// checks, the picker trees offered to the editor (as data: texts, comments,
// icons and selections) and the history of literal strings ("literal.dat").
// Headless: the dialogs are callbacks that the editor installs.
#pragma once
#include "linker/linker.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Selection;
struct Token;

// ---------------------------------------------------------------- names

// Whether a text may name a variable, parameter or function.
bool isIdentifier(std::string_view text);

// ---------------------------------------------------------------- pickers

enum PickerIcon {
    kIconItem = 0,
    kIconArray = 1,  // the Instance has a non-empty KEY_VALARRY
    kIconFolder = 2,
    kIconLiteral = 3,
};

struct PickerItem {
    std::string text;
    std::string comment;
    int icon = kIconItem;
    Selection *sel = nullptr; // owned; null for folders and literals
    std::vector<std::unique_ptr<PickerItem>> children;
    PickerItem() = default;
    PickerItem(const PickerItem &) = delete;
    PickerItem &operator=(const PickerItem &) = delete;
    ~PickerItem();
};

struct PickerTree {
    std::string caption;
    std::vector<std::unique_ptr<PickerItem>> items;
};
// Frees the items with their selections.
void clearTree(PickerTree *tree);
// The first item (folders and their children included) with that text.
const PickerItem *findItem(const PickerTree &tree, std::string_view text);

// Page captions.
extern const char kPageLocal[];     // "LOCAL変数"
extern const char kPageGlobal[];    // "GLOBAL変数"
extern const char kPageUserFunc[];  // "ユーザー関数"
extern const char kPageLibFunc[];   // "ライブラリ関数"
extern const char kPageClassType[]; // "クラス/型"
extern const char kPageLiteral[];   // "リテラル文字列"
extern const char kFolderParams[];  // "パラメータ変数"
extern const char kFolderTypes[];   // "変数型"
extern const char kFolderClasses[]; // "記憶クラス"
extern const char kPaletteOperators[]; // "演/比": operators and comparisons
extern const char kPaletteLogic[];     // "論/括": logic and brackets
extern const char kTabNames[];      // "変数・関数"
extern const char kTabNamesHint[];  // "ローカル変数/グローバル変数/ユーザー関数/ライブラリ関数"
extern const char kTabOther[];      // "その他" (the KEY_USER tree)

// The three creation buttons, in the order local, global, function.
struct NewButton {
    const char *caption;
    const char *hint;
};
extern const NewButton kNewButtons[3];

// The trees that depend on the language library (one set per program).
struct LanguagePickers {
    PickerTree libFuncs;   // "ライブラリ関数": one folder per KEY_FUNCCATEGORY
    PickerTree classTypes; // "クラス/型": folders "変数型" and "記憶クラス"
    PickerTree user;       // KEY_USER ("その他")
    PickerTree operate;    // KEY_OPERATE
    PickerTree compare;    // KEY_COMP_OPERATE
    PickerTree logic;      // KEY_LOGIC_OPERATE
    PickerTree kakko;      // KEY_KAKKO
};
LanguagePickers *createLanguagePickers();
void freeLanguagePickers(LanguagePickers *pickers);
// Refills every tree from the library (null: the trees become empty).
void buildLanguagePickers(Instance *lang, LanguagePickers *pickers);
// The same, in the argument order of the document's picker table.
void refillLanguagePickers(LanguagePickers *pickers, Instance *lang);

// ---------------------------------------------------------------- editor

struct VariableForm {
    std::string type;    // "変数型"
    std::string name;    // "変数名" (shown, not editable)
    std::string array;   // "配列"
    std::string comment; // "コメント"
    bool declare = false; // "この変数の宣言文を出力する。"
};

struct ParamRow {
    std::string type, name, array, comment;
};

struct FunctionForm {
    std::string category; // "カテゴリ"
    std::string name;     // "関数名" (not editable)
    std::string comment;
    std::vector<ParamRow> rows; // "パラメータ設定"
    // After a failed check: the message to show and the row to select.
    std::string message;
    int selectedRow = -1;
};

// Fixed captions and sizes of the two dialogs, for the windows that show them.
struct GridColumn {
    const char *caption;
    int width;
};
struct VariableDialogLayout {
    const char *title; // "変数設定"
    int width, height; // 640 by 128
    GridColumn columns[4];
    const char *declareCheck; // "この変数の宣言文を出力する。"
    const char *registerButton, *cancelButton;
};
struct FunctionDialogLayout {
    const char *title; // "関数設定"
    int width, height; // 640 by 170
    GridColumn head[3];
    const char *paramGrid; // "パラメータ設定"
    GridColumn params[4];
    const char *rowButtons[5]; // new, insert, delete, copy, paste row
    const char *registerButton, *cancelButton;
};
extern const VariableDialogLayout kVariableDialogLayout;
extern const FunctionDialogLayout kFunctionDialogLayout;

// Dialog callbacks: 0 when the user registered ("登録"), 1 when cancelled.
using VariableDialog = int (*)(void *user, VariableForm *form);
using FunctionDialog = int (*)(void *user, FunctionForm *form);

// The registry side of one statement editor.
struct NamesEditor {
    Instance *routine = nullptr; // the routine being edited
    Instance *module = nullptr;
    LanguagePickers *language = nullptr; // the program's, not owned
    PickerTree local, global, userFuncs, literal;
    std::vector<std::string> literals; // most recent first
    bool newLocalEnabled = false;    // "新規Local変数"
    bool newGlobalEnabled = false;   // "新規Global変数"
    bool newFunctionEnabled = false; // "新規関数"
    std::string programDir;          // where "literal.dat" lives; empty: the user's folder
    bool literalsUnread = false;     // the file could not be read whole: not written back
    VariableDialog variableDialog = nullptr; // none: registers as filled in
    FunctionDialog functionDialog = nullptr;
    void *dialogUser = nullptr;
    // A subroutine was created (its flow can be opened).
    void (*subroutineCreated)(void *user, Instance *subroutine) = nullptr;
    void *ownerUser = nullptr;
    NamesEditor() = default;
    NamesEditor(const NamesEditor &) = delete;
    NamesEditor &operator=(const NamesEditor &) = delete;
    ~NamesEditor();
};

// Refills the variable and function trees for the routine and sets the
// three "new" buttons from the typed text.
void buildRoutinePickers(NamesEditor *editor, Instance *routine, Instance *module, const char *typedText);
// The rule of the three buttons alone.
void enableNewButtons(NamesEditor *editor, const char *typedText);

// Kinds of newVariable.
constexpr int kVarEntry = 14;  // variable of an entry routine ("independ")
constexpr int kVarGlobal = 15; // the module's "global" list
constexpr int kVarLocal = 16;  // local variable of a subroutine ("local")

// A factor token for the new variable, or null (duplicate name printed as
// "error 変数名重複", cancelled dialog, wrong routine for the kind).
Token *newVariable(NamesEditor *editor, int kind, const char *name);
Token *newFunction(NamesEditor *editor, const char *name);
int editVariable(NamesEditor *editor, Instance *variable);
int editFunction(NamesEditor *editor, Instance *subroutine);

// The parameter check of the function dialog: null when the rows pass,
// else the message, with *row the row to select.
const char *checkParameterRows(const std::vector<ParamRow> &rows, int *row);

// ---------------------------------------------------------------- literals

constexpr int kLiteralHistoryMax = 30;
// The history file of the editor's program directory (by default the
// folder the program keeps its settings in).
std::string literalHistoryPath(const NamesEditor *editor);
// A missing file gives an empty history. A file that fails part way gives
// what was read, and the history is then never saved over it.
void loadLiteralHistory(NamesEditor *editor);
// 0 when written (a temporary file replaces the old one), -1 otherwise.
int saveLiteralHistory(NamesEditor *editor);
void rememberLiteral(NamesEditor *editor, const char *text);
// Refills the literal tree from the history.
void refreshLiteralTree(NamesEditor *editor);

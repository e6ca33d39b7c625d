// Language library: one "lang" Instance that describes a target language.
// Its "define" list holds the format entries (the templates the generator
// writes, the declaration rules and the vocabulary lists), its "langfunc"
// list the callable language functions, its keyed properties the library
// properties. It is saved alone in a ".lng" base file and bound to a program
// by file name (the module's key "LANG"). Every text is EUC-JP.
#pragma once
#include "linker/linker.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct LanguagePickers; // statement/names/names.h

// What every construct reads when no library is bound.
extern const char kNoLanguageText[]; // "言語モジュールが選択されていません。\n"
// Shown when a library file cannot be loaded (the path in the placeholder).
extern const char kLanguageMissingFormat[]; // "[%s]\n言語ライブラリファイルが見つかりません。"

constexpr int kLanguageMaxParams = 10;

// ---------------------------------------------------------------- entries

// A new, empty library: the name "", no entries, with its three lists.
Instance *newLanguageLibrary();
int isLanguageLibrary(const Instance *inst);

// Value of the first format entry of that name in "define", or null.
const char *formatEntry(Instance *lang, const char *key);
// True only for the exact value "ON".
int flagEntry(Instance *lang, const char *key);
// Null when the property is missing.
const char *libraryProperty(Instance *lang, const char *key);

struct ListEntry {
    std::string value;
    std::string comment;
};
// Value and comment of the first entry of that name; -1 when there is none.
int firstListEntry(Instance *lang, const char *key, ListEntry *out);
// Every entry of that name, in order.
std::vector<ListEntry> listEntries(Instance *lang, const char *key);

// Single-valued: replaces the value of the first entry or creates one. A
// non-null comment replaces the entry's comment.
void setFormatEntry(Instance *lang, const char *key, const char *value, const char *comment = nullptr);
void setFlagEntry(Instance *lang, const char *key, int on);
// Removes every entry of that name, then adds the rows in order.
void setListEntries(Instance *lang, const char *key, const std::vector<ListEntry> &rows);
// Null is stored as "".
void setLibraryProperty(Instance *lang, const char *key, const char *value);

// ---------------------------------------------------------------- functions

struct LanguageParam {
    std::string name;
    std::string type;    // KEY_FUNCPARMTYPE
    std::string comment;
};
struct LanguageFunction {
    std::string name;
    std::string comment;
    std::string category; // KEY_FUNCCATEGORY
    bool fence = false;   // KEY_FUNCPARMFENCE "ON": arguments without parentheses
    std::vector<LanguageParam> params;
};

// Adds a "_subroutine" to "langfunc"; parameters past the tenth are not
// written. The new Instance, or null without a library.
Instance *addLanguageFunction(Instance *lang, const LanguageFunction &fn);
// The functions in list order, each with at most ten parameters.
std::vector<LanguageFunction> languageFunctions(Instance *lang);
LanguageFunction readLanguageFunction(Instance *func);

// ---------------------------------------------------------------- files

// The library in the file, or null with error set (a missing file, a file
// that is no base file, a base file whose top is no "lang").
Instance *loadLanguageLibrary(const char *path, std::string *error = nullptr);
Instance *loadLanguageLibraryBuffer(const char *data, size_t size, std::string *error = nullptr);
// 0 on success, -1 when the file cannot be written.
int saveLanguageLibrary(const char *path, Instance *lang);

// ---------------------------------------------------------------- templates

// The template of a construct: kNoLanguageText without a library, "" for a
// missing entry, else the entry's value.
std::string languageTemplate(Instance *lang, const char *key);
// Non-overlapping occurrences of "%s".
int placeholderCount(std::string_view format);
// A template filled like printf with only "%s" and "%%": each "%s" takes
// the next argument (the empty text once they run out). Any other "%"
// sequence is copied as it stands, so a library cannot steer the output
// routine.
std::string fillTemplate(std::string_view format, std::initializer_list<std::string_view> args);
// The two characters backslash and "t" become a TAB, or a blank when
// asBlank; the second byte of a double-byte character never starts a pair.
std::string expandTabPairs(std::string_view text, bool asBlank);

// The extension of the generated file: KEY_MAINDEF_EXP when it has at
// least one character and a ".", otherwise ".txt".
std::string sourceExtension(Instance *lang);
// The program path with its first ".flx" and everything after it replaced
// by the extension (appended when the path has no ".flx").
std::string sourceFilePath(const char *programPath, Instance *lang);

// ---------------------------------------------------------------- routines

// Seeds the text settings of a new routine (entry or subroutine) from the
// library (null: no library, the texts stay empty).
void seedRoutineSettings(Instance *routine, Instance *lang);

// ---------------------------------------------------------------- checks

// Declaration formats that the library editor checks as they are typed.
enum DeclarationKind {
    kDeclVariable = 0, // KEY_VALDEF_FORMAT (position flag KEY_VALDEF_POSITION)
    kDeclFunction = 1, // KEY_FUNCDEF_FORMAT (KEY_FUNCDEF_POSITION)
    kDeclParameter = 2, // KEY_PARMDEF_FORMAT (KEY_PARMDEF_POSITION)
    kDeclPrototype = 3, // KEY_PROTO_FORM
};
struct FormatCheck {
    bool ok = false;  // false: text is a warning (saving is not stopped)
    std::string text; // the warning, or "出力例) " and the example
};
// format null means no entry. positionOn: the matching POSITION flag;
// tabAsBlank: KEY_LOCALVALDEF_POSITION for the variable format.
FormatCheck checkDeclarationFormat(int kind, const char *format, bool positionOn, bool tabAsBlank = false);
// The prototype format; its example is built on the function declaration
// that functionFormat (with its position flag) writes.
FormatCheck checkPrototypeFormat(const char *format, const char *functionFormat, bool functionPositionOn);
// The same with the flags and the format read from the library.
FormatCheck checkDeclarationFormat(Instance *lang, int kind);
// Captions of the example fields ("設定例)%s %s  (int a)" ...), kinds 0-2;
// null for the prototype.
const char *declarationExampleCaption(int kind);

// ---------------------------------------------------------------- binding

// What binding needs of a program; the document code fills it from its
// ProgramDocument.
struct LanguageBinding {
    Instance *system = nullptr;      // the program's "system" (its "lang" list)
    Instance *module = nullptr;      // the module: key "LANG"
    Instance **language = nullptr;   // the slot of the bound library
    LanguagePickers *pickers = nullptr; // refilled from the library; may be null
    void *program = nullptr;         // handed to the hooks
};

struct LanguageFileDialog {
    const char *title;       // "言語ライブラリファイル開く"
    const char *typeName;    // "kestra language"
    const char *pattern;     // "*.lng"
    const char *initialName; // ".lng"
    const char *initialDir;  // the program directory
};

// What binding asks of the user interface. The editor installs its own
// table; the default prints messages and cancels the dialog.
struct LanguageHooks {
    void (*message)(const char *text);
    // 0 and the chosen existing file, or 1 when cancelled.
    int (*askLanguageLibrary)(const LanguageFileDialog *dialog, std::string *chosen);
    // A program's library changed: its windows need a full redraw.
    void (*languageChanged)(void *program);
};
void setLanguageHooks(const LanguageHooks *hooks); // null: the console table
const LanguageHooks *languageHooks();

// Binds the library programDir + LANG when the program is opened: 0 when
// bound, -1 (with the message shown) when it cannot be loaded; the program
// then has no library.
int bindProgramLanguage(LanguageBinding *b, const char *programDir);
// Binds the library file at path to the program, sets LANG to its bare
// name, relinks and reports the change. On failure the message is shown
// and the old library stays bound: -1.
int selectLanguage(LanguageBinding *b, const char *path);
// The dialog "言語ライブラリファイル開く" on dir: 0 with an existing file
// chosen, 1 when cancelled.
int askLanguageLibraryFile(const char *dir, std::string *chosen);
// The message of a library file that cannot be loaded.
void showLanguageMissing(const char *path);
// The command "言語選択": the file dialog, then selectLanguage. 1 when
// cancelled.
int selectLanguageCommand(LanguageBinding *b, const char *programDir);
// Takes the bound library out of the program and frees it.
void releaseLanguage(LanguageBinding *b);

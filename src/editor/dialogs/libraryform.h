// What the language library editor shows, as plain data: the keys of every
// tab with their captions, the form read from a library and written back,
// the live format checks and the refusals. No widget here, so tests read
// the tables and run the checks without a display.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "language/language.h"

// One fixed row of a grid or one check box: the key and the text shown.
struct LibraryKeyText {
    const char *key;
    const char *text;
};

// The symbol text formats: thirteen rows for the symbols, then the comment
// and line-end rows of the second grid.
constexpr int kLibrarySymbolRows = 13, kLibraryLineRows = 2;
extern const LibraryKeyText kLibrarySymbolKeys[kLibrarySymbolRows + kLibraryLineRows];

// The declaration formats in DeclarationKind order (the prototype format
// is a library property, below).
extern const LibraryKeyText kLibraryDeclarationKeys[3];

// Every flag the editor shows as a check box.
enum {
    kFlagValdefUse, kFlagValdefPosition, kFlagLvaldefUse, kFlagLocalPosition, kFlagFuncdefPosition,
    kFlagParmdefPosition, kFlagProtoOut, kFlagUseMain, kFlagUseFunc, kLibraryFlagCount
};
extern const LibraryKeyText kLibraryFlags[kLibraryFlagCount];

// Vocabulary sections of the tab "変数型・演算子登録" and the two body text
// lists of "言語仕様１": list key, tab or grid caption, value and comment
// column heads.
struct LibraryListSection {
    const char *key;
    const char *caption;
    const char *valueHead;
    const char *commentHead;
};
constexpr int kLibraryVocabularyCount = 8;
extern const LibraryListSection kLibraryVocabulary[kLibraryVocabularyCount];
extern const LibraryListSection kLibraryBodyLists[2];

// The library properties.
enum { kPropHeader, kPropProtoForm, kPropExtension, kPropMainTitle, kPropFuncTitle, kLibraryPropertyCount };
extern const LibraryKeyText kLibraryProperties[kLibraryPropertyCount];

// The six tabs and their tips, in order.
extern const LibraryKeyText kLibraryTabs[6]; // {caption, tip}

// Everything the editor's widgets hold. Single-valued formats and flags
// keep their comment (the "説明" column); flags hold "ON" or "OFF".
struct LibraryForm {
    std::string name, comment;
    std::map<std::string, ListEntry> formats;            // symbol and declaration formats, flags
    std::map<std::string, std::vector<ListEntry>> lists; // vocabulary and body lists
    std::map<std::string, std::string> properties;
    std::vector<std::string> propertyOrder; // the keys as the library's file has them
    std::vector<LanguageFunction> functions;

    std::string format(const char *key) const;
    bool flag(int which) const;
};

// The form of a library (a null library gives the form of a new, empty one).
LibraryForm readLibraryForm(Instance *lang);
// Writes the form into the library: name and comment, every fixed key
// (an emptied one as the empty text), the list keys with their rows in
// order, the properties, and the language functions made anew. Entries the
// editor does not show are kept, and every key keeps its place in the
// "define" list, so a library saved unchanged is written as it was read.
void writeLibraryForm(Instance *lang, const LibraryForm &form);

// The check shown under a declaration format (or the prototype format) of
// the form: a warning, or "出力例) " and the example. An empty format
// counts as not registered.
FormatCheck libraryFormCheck(const LibraryForm &form, int kind);

// "これ以上パラメータ登録できません。" when a function with rows parameters
// takes no more, else null.
const char *parameterRowRefusal(int rows);

// The quit question of " ライブラリ編集終了".
extern const char kLibraryQuitTitle[];    // "Kestra Vox"
extern const char kLibraryQuitQuestion[]; // "言語ライブラリ編集を閉じます。\nよろしいですか？"
extern const char kLibraryQuitCancel[];   // "ｷｬﾝｾﾙ"
extern const char kLibraryQuitEnd[];      // "終了"
// The heading of the function detail dialog for one function.
std::string languageFunctionHeading(const LanguageFunction &fn);
// The path a save-as writes: ".lng" appended when the name lacks it.
std::string librarySavePath(const std::string &chosen);

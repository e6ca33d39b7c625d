// The language library editor's tables, its form and the form's checks.
#include "editor/dialogs/libraryform.h"

#include <algorithm>
#include <set>

#include "linker/linker.h"

const LibraryKeyText kLibrarySymbolKeys[kLibrarySymbolRows + kLibraryLineRows] = {
    {"KEY_IF_", "IF文の出力フォーマット          %s"},
    {"KEY_ELSE_", "ELSE文の出力フォーマット        "},
    {"KEY_ENDIF_", "ENDIF文の出力フォーマット       "},
    {"KEY_WHILE_", "WHILE文の出力フォーマット       %s"},
    {"KEY_ENDWHILE_", "ENDWHILE文の出力フォーマット    "},
    {"KEY_SWITCH_", "SWITCH文の出力フォーマット      %s"},
    {"KEY_CASE_", "CASE文の出力フォーマット        %s"},
    {"KEY_BREAK_", "BREAK文の出力フォーマット       "},
    {"KEY_DEFAULT_", "DEFAULT文の出力フォーマット     "},
    {"KEY_ENDSWITCH_", "ENDSWITCH文の出力フォーマット   "},
    {"KEY_LABEL_DEF_", "ラベル定義時の出力フォーマット  %s"},
    {"KEY_LABEL_USE_", "ラベル使用時の出力フォーマット  %s"},
    {"KEY_GOTO_", "GOTO文の出力フォーマット        "},
    {"KEY_LINECOM_", "コメント定義フォーマット        %s"},
    {"KEY_LINEEND_", "行末定義フォーマット            "},
};

// libraryFormCheck indexes this table with the declaration kind itself, so a row moved here would
// be checked as another kind of declaration.
const LibraryKeyText kLibraryDeclarationKeys[3] = {
    {"KEY_VALDEF_FORMAT", "変数宣言時フォーマット設定"},
    {"KEY_FUNCDEF_FORMAT", "関数型宣言フォーマット設定"},
    {"KEY_PARMDEF_FORMAT", "関数パラメータ宣言フォーマット設定"},
};

// Kept in the order of the kFlag... names.
const LibraryKeyText kLibraryFlags[kLibraryFlagCount] = {
    {"KEY_VALDEF_USE", "変数宣言文を出力する。"},
    {"KEY_VALDEF_POSITION", "変数型宣言を変数名の後ろで宣言する。"},
    {"KEY_LVALDEF_USE", "ローカル変数宣言文を出力する。"},
    {"KEY_LOCALVALDEF_POSITION", "ローカル変数を関数宣言の後につなげる。"},
    {"KEY_FUNCDEF_POSITION", "関数型宣言を関数名の後ろで宣言する。"},
    {"KEY_PARMDEF_POSITION", "パラメータ型宣言を変数名の後ろで宣言する。"},
    {"KEY_PROTO_OUT", "この言語でサブルーチン(関数)のプロトタイプ宣言出力をする"},
    {"KEY_USEMAIN", "この言語でメインルーチンを使用する"},
    {"KEY_USEFUNC", "この言語でサブルーチンを使用する"},
};

// The two heads name the value and the comment of a ListEntry. In the statement section the
// comment is no description but the closing text, so it must be kept like a value.
const LibraryListSection kLibraryVocabulary[kLibraryVocabularyCount] = {
    {"KEY_VALTYPE", "変数型", "型宣言文字列", "説明"},
    {"KEY_OPERATE", "演算子", "演算子文字列", "説明"},
    {"KEY_LOGIC_OPERATE", "論理・ビット演算", "演算子文字列", "説明"},
    {"KEY_COMP_OPERATE", "比較演算子", "演算子文字列", "説明"},
    {"KEY_CLASS", "記憶クラス宣言文字列", "記憶クラス文字列", "説明"},
    {"KEY_STATEMENT", "ステートメント", "ステートメント(開始)", "ステートメント(終了)"},
    {"KEY_USER", "ユーザー定義", "ユーザー定義文字列", "説明"},
    {"KEY_KAKKO", "括弧系", "括弧系文字列", "説明"},
};

// As with the statements, both columns are text pairs here: the value opens the body and the
// comment closes it.
const LibraryListSection kLibraryBodyLists[2] = {
    {"KEY_MAINDEF2_LIST", "メインルーチン本文開始/終了文字列", "本文開始文字列", "本文終了文字列"},
    {"KEY_MAINDEF3_LIST", "ファンクション本文開始/終了文字列", "本文開始文字列", "本文終了文字列"},
};

// Kept in the order of the kProp... names.
const LibraryKeyText kLibraryProperties[kLibraryPropertyCount] = {
    {"KEY_MAINDEF_STD", "ルーチンヘッダー定型文字列"},
    {"KEY_PROTO_FORM", "プロトタイプ宣言フォーマット"},
    {"KEY_MAINDEF_EXP", "ソーステキストファイル拡張子"},
    {"KEY_MAINTITLE", "メインルーチンタイトル"},
    {"KEY_FUNCTITLE", "サブルーチンタイトル"},
};

// The last tab has a null tip, so test the text before making a string of it.
const LibraryKeyText kLibraryTabs[6] = {
    {"シンボル対応", "フローシンボルに対応したテキスト出力フォーマット設定"},
    {"変数宣言", "変数宣言文字列のフォーマット設定"},
    {"変数型・演算子登録", "変数型宣言文字列・演算子文字列を登録"},
    {"関数登録", "関数のフォーマット登録"},
    {"言語仕様１", "ソーステキストの設定"},
    {"言語仕様２", nullptr},
};

const char kLibraryQuitTitle[] = "Kestra Vox";
const char kLibraryQuitQuestion[] = "言語ライブラリ編集を閉じます。\nよろしいですか？";
const char kLibraryQuitCancel[] = "ｷｬﾝｾﾙ";
const char kLibraryQuitEnd[] = "終了";

namespace {

const char kParamLimit[] = "これ以上パラメータ登録できません。";

// Building a std::string from a null pointer is undefined, so null becomes the empty string here.
std::string textOf(const char *s) { return s ? std::string(s) : std::string(); }

// Single-valued keys of the form: the formats, then the flags.
std::vector<const char *> singleKeys()
{
    // The order matters when writing: keys a library has no entry for yet are appended in this
    // sequence.
    std::vector<const char *> keys;
    for (const LibraryKeyText &k : kLibrarySymbolKeys) keys.push_back(k.key);
    for (const LibraryKeyText &k : kLibraryDeclarationKeys) keys.push_back(k.key);
    for (const LibraryKeyText &k : kLibraryFlags) keys.push_back(k.key);
    return keys;
}

std::vector<const char *> listKeys()
{
    std::vector<const char *> keys;
    for (const LibraryListSection &s : kLibraryVocabulary) keys.push_back(s.key);
    for (const LibraryListSection &s : kLibraryBodyLists) keys.push_back(s.key);
    return keys;
}

bool isFlagKey(const std::string &key)
{
    return std::any_of(std::begin(kLibraryFlags), std::end(kLibraryFlags),
                       [&](const LibraryKeyText &k) { return key == k.key; });
}

} // namespace

std::string LibraryForm::format(const char *key) const
{
    // Looks up without inserting, as the form is const. A key that is absent and one with an empty
    // value both give the empty string.
    auto it = formats.find(key);
    return it == formats.end() ? std::string() : it->second.value;
}

bool LibraryForm::flag(int which) const
{
    // The range test comes first, so an index such as -1 or kLibraryFlagCount gives false and
    // never reaches the table.
    return which >= 0 && which < kLibraryFlagCount && format(kLibraryFlags[which].key) == "ON";
}

LibraryForm readLibraryForm(Instance *lang)
{
    LibraryForm form;
    if (lang) {
        form.name = instanceName(lang);
        form.comment = textOf(instanceComment(lang));
    }
    for (const char *key : singleKeys()) {
        ListEntry e;
        // The entry is reset when the lookup fails, so a missing key still gets an empty value and
        // comment in the form.
        if (!lang || firstListEntry(lang, key, &e) != 0) e = {};
        // A flag reads ON only for the exact "ON"; anything else shows OFF.
        if (isFlagKey(key)) e.value = e.value == "ON" ? "ON" : "OFF";
        form.formats[key] = e;
    }
    for (const char *key : listKeys()) form.lists[key] = lang ? listEntries(lang, key) : std::vector<ListEntry>{};
    // Takes every property key of the library, including those without a text box, so that
    // writeLibraryForm can restore the full order.
    if (lang)
        for (const PropertyEntry &p : lang->properties) form.propertyOrder.push_back(*p.key->key);
    for (const LibraryKeyText &p : kLibraryProperties) form.properties[p.key] = textOf(lang ? libraryProperty(lang, p.key) : nullptr);
    if (lang) form.functions = languageFunctions(lang);
    return form;
}

void writeLibraryForm(Instance *lang, const LibraryForm &form)
{
    if (!isLanguageLibrary(lang)) return;
    renameInstance(lang, form.name.c_str());
    setInstanceComment(lang, form.comment.c_str());
    // Every key in the order of its first entry, then the form's keys that
    // had none. Rewriting them in that order leaves each group where it was.
    std::vector<std::string> order;
    std::set<std::string> seen;
    // insert tells whether the name is new, so repeated entries count once: defines named A, B, A,
    // C give the order A, B, C.
    for (Instance *e : definesOf(lang))
        if (seen.insert(e->name).second) order.push_back(e->name);
    std::vector<const char *> singles = singleKeys(), lists = listKeys();
    for (const std::vector<const char *> *keys : {&singles, &lists})
        for (const char *k : *keys)
            if (seen.insert(k).second) order.push_back(k);
    for (const std::string &key : order) {
        std::vector<ListEntry> rows;
        // A single-valued key is written as exactly one row and a list key as all its rows. A key
        // the form does not know has its present entries read and set again, which moves it along
        // with the others and keeps the relative order.
        if (auto f = form.formats.find(key); f != form.formats.end()) rows = {f->second};
        else if (auto l = form.lists.find(key); l != form.lists.end()) rows = l->second;
        else rows = listEntries(lang, key.c_str());
        setListEntries(lang, key.c_str(), rows);
    }
    // A save writes the properties newest first and a load reads them back
    // oldest first: they are set anew in the reverse of the order the file
    // had, so that the file keeps its order however often it is saved.
    std::vector<std::string> keys = form.propertyOrder;
    // The library's own keys follow the remembered ones, to catch properties that were not there
    // when the form was read; the form's keys come last, for a new library. The done set below
    // keeps the first place of each key.
    for (const PropertyEntry &p : lang->properties) keys.push_back(*p.key->key);
    for (const auto &[key, value] : form.properties) keys.push_back(key);
    std::vector<std::pair<std::string, std::string>> values;
    std::set<std::string> done;
    for (const std::string &key : keys) {
        if (!done.insert(key).second) continue;
        auto f = form.properties.find(key);
        // The form's value wins; a property it lacks is copied from the library now, because the
        // next loop removes them all.
        values.emplace_back(key, f != form.properties.end() ? f->second : textOf(libraryProperty(lang, key.c_str())));
    }
    for (const auto &[key, value] : values) removeProperty(lang, key.c_str());
    // For a file order A, B, C this sets C, B, A. A is then the newest, and a save that starts
    // with the newest writes A, B, C again.
    for (auto it = values.rbegin(); it != values.rend(); ++it) setLibraryProperty(lang, it->first.c_str(), it->second.c_str());
    for (Instance *f : langFuncsOf(lang)) {
        // Each function is unlinked before it is freed, so the library never lists a freed one.
        // Pointers kept to the old function instances are dead after this loop.
        removeLangFunc(f);
        freeInstance(f);
    }
    for (const LanguageFunction &fn : form.functions) addLanguageFunction(lang, fn);
}

FormatCheck libraryFormCheck(const LibraryForm &form, int kind)
{
    if (kind == kDeclPrototype) {
        // A prototype is checked from two texts: its own format, which is a property, and the
        // function declaration format with its position flag.
        std::string proto = form.properties.count("KEY_PROTO_FORM") ? form.properties.at("KEY_PROTO_FORM") : "";
        std::string fn = form.format("KEY_FUNCDEF_FORMAT");
        return checkPrototypeFormat(proto.empty() ? nullptr : proto.c_str(), fn.empty() ? nullptr : fn.c_str(),
                                    form.flag(kFlagFuncdefPosition));
    }
    // The kind indexes two tables of three rows below, so anything outside the three declaration
    // kinds returns a default result first.
    if (kind < kDeclVariable || kind > kDeclParameter) return {};
    static const int kPosition[3] = {kFlagValdefPosition, kFlagFuncdefPosition, kFlagParmdefPosition};
    std::string format = form.format(kLibraryDeclarationKeys[kind].key);
    // Empty text is passed as null, which stands for a format not registered. The pointer stays
    // valid because the local string outlives the call.
    return checkDeclarationFormat(kind, format.empty() ? nullptr : format.c_str(), form.flag(kPosition[kind]),
                                  form.flag(kFlagLocalPosition));
}

// rows is the count before adding, so a function already holding kLanguageMaxParams is refused and
// one with a single row less may still grow.
const char *parameterRowRefusal(int rows) { return rows >= kLanguageMaxParams ? kParamLimit : nullptr; }

std::string languageFunctionHeading(const LanguageFunction &fn)
{
    return fillTemplate("分類名  :%s\n関数名  :%s\nコメント:%s\n", {fn.category, fn.name, fn.comment});
}

std::string librarySavePath(const std::string &chosen)
{
    // "basic" becomes "basic.lng", while "basic.lng" is returned as it is.
    return chosen.find(".lng") == std::string::npos ? chosen + ".lng" : chosen;
}

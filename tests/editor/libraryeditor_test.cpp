// The language library editor's form without a display: its checks and
// messages, what a save writes back, and the parameter limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/dialogs/libraryform.h"
#include "linker/linker.h"
#include "support/model_fixture.h"

namespace fs = std::filesystem;

namespace {

// Three parent_path steps climb from KV_TEST_DATA_DIR to the folder that path is relative to, so
// the data folder must stay three levels below it. A trailing slash in the macro would use up one
// of the steps.
fs::path repoFile(const char *path)
{
    return fs::path(KV_TEST_DATA_DIR).parent_path().parent_path().parent_path() / path;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so a caller has to assert the load and the save before comparing.
std::string bytesOf(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An existing folder is no error here, so the tests can run in any order. They share the folder,
// so each needs a file name of its own.
fs::path scratch(const char *name)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "libraryform";
    fs::create_directories(dir);
    return dir / name;
}

// Every test of this fixture gets a freshly opened model. The tests free the libraries they load
// in their own bodies, before TearDown closes the root.
class LibraryFormTest : public ::testing::Test {
protected:
    void SetUp() override { root = openTestModel().root; }
    void TearDown() override { closeLinker(root); }
    LinkerRoot *root = nullptr;
};

} // namespace

// Each declaration format as typed, with its flags: the warning or the
// example the editor shows.
TEST_F(LibraryFormTest, DeclarationChecksAsTyped)
{
    struct Case {
        // Also the index into kPosition and kLibraryDeclarationKeys below.
        int kind;
        const char *format; // "" = nothing typed
        // position puts the name before the type. localJoined turns the tab of a variable's
        // declaration into a space: "%s\\t%s" shows "integer valname" instead of a real tab
        // between the two.
        bool position, localJoined;
        // The function's declaration is built first and then fills the prototype's one %s: "%s %s"
        // gives "integer func()", and "extern %s;" makes that "extern integer func();". An empty
        // function format leaves "func()".
        const char *functionFormat; // for the prototype's example
        bool ok;
        const char *shown;
    };
    // With a single %s only the name is shown, without the type. The formats hold a backslash and
    // a t as two characters, as a user types them; the expected texts hold the real tab, or a
    // space for a parameter.
    const Case cases[] = {
        {kDeclVariable, "", false, false, "", false, "変数宣言文字列が登録されていません。(変数の宣言文を出力しません)"},
        {kDeclVariable, "int", false, false, "", false, "変数宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclVariable, "%s %s %s", false, false, "", false, "変数宣言文字列には、2個以下の%sが必要です。"},
        {kDeclVariable, "%s", false, false, "", true, "出力例) valname"},
        {kDeclVariable, "%s\\t%s", false, false, "", true, "出力例) integer\tvalname"},
        {kDeclVariable, "%s\\t%s", true, false, "", true, "出力例) valname\tinteger"},
        {kDeclVariable, "%s\\t%s", false, true, "", true, "出力例) integer valname"},
        {kDeclFunction, "", false, false, "", false, "関数型宣言文字列が登録されていません。"},
        {kDeclFunction, "func", false, false, "", false, "関数型宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclFunction, "%s%s%s", false, false, "", false, "関数宣言文字列には、2個以下の%sが必要です。"},
        {kDeclFunction, "%s %s", false, false, "", true, "出力例) integer func()"},
        {kDeclFunction, "%s : %s", true, false, "", true, "出力例) func() : integer"},
        {kDeclParameter, "", false, false, "", false, "パラメータ宣言文字列が登録されていません。"},
        {kDeclParameter, "x", false, false, "", false, "パラメータ宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclParameter, "%s%s%s", false, false, "", false, "パラメータ宣言文字列には、2個以下の%sが必要です。"},
        {kDeclParameter, "%s\\t%s", false, false, "", true, "出力例) integer valname"},
        {kDeclPrototype, "", false, false, "%s %s", false, "プロトタイプ宣言フォーマットには、1個の %s が必要です。"},
        {kDeclPrototype, "%s %s", false, false, "%s %s", false, "プロトタイプ宣言フォーマットには、1個の %s が必要です。"},
        {kDeclPrototype, "extern %s;", false, false, "%s %s", true, "出力例) extern integer func();"},
        {kDeclPrototype, "%s;", false, false, "", true, "出力例) func();"},
        // A literal percent sign is no placeholder.
        {kDeclVariable, "%% %s", false, false, "", true, "出力例) % valname"},
    };
    for (const Case &c : cases) {
        // A form read from no library, made anew for each case, so that no format or switch
        // carries over from the case before.
        LibraryForm form = readLibraryForm(nullptr);
        // Ordered by kind, so it relies on the kDecl constants running from 0 to 3 in this order.
        // A prototype has no position key of its own and follows the function's.
        static const char *const kPosition[4] = {"KEY_VALDEF_POSITION", "KEY_FUNCDEF_POSITION", "KEY_PARMDEF_POSITION",
                                                 "KEY_FUNCDEF_POSITION"};
        form.formats[kPosition[c.kind]].value = c.position ? "ON" : "OFF";
        form.formats["KEY_LOCALVALDEF_POSITION"].value = c.localJoined ? "ON" : "OFF";
        // The prototype's format is kept among the properties, while the other three kinds are
        // entries of formats under the key from the declaration table.
        if (c.kind == kDeclPrototype) {
            form.properties["KEY_PROTO_FORM"] = c.format;
            form.formats["KEY_FUNCDEF_FORMAT"].value = c.functionFormat;
        } else {
            form.formats[kLibraryDeclarationKeys[c.kind].key].value = c.format;
        }
        FormatCheck check = libraryFormCheck(form, c.kind);
        EXPECT_EQ(check.ok, c.ok) << c.kind << " [" << c.format << "]";
        EXPECT_EQ(check.text, c.shown) << c.kind << " [" << c.format << "]";
    }
}

// The shipped library read into the form and written back is saved byte
// for byte as it was, however often it is saved.
TEST_F(LibraryFormTest, UnchangedFormSavesTheSameFile)
{
    fs::path original = repoFile("data/c.lng");
    Instance *lang = loadLanguageLibrary(original.c_str());
    ASSERT_NE(lang, nullptr);
    LibraryForm form = readLibraryForm(lang);
    // The copy goes to the scratch folder, so the shipped file stays intact as the reference.
    fs::path out = scratch("same.lng");
    // The second round writes the same form into the same instance again. Entries added instead of
    // replaced would show up here as a longer file.
    for (int round = 0; round < 2; round++) {
        writeLibraryForm(lang, form);
        ASSERT_EQ(saveLanguageLibrary(out.c_str(), lang), 0);
        EXPECT_EQ(bytesOf(out), bytesOf(original)) << "save " << round + 1;
    }
    freeInstance(lang);
}

// Edits of every kind reach the saved file: name, a symbol format and its
// comment, a flag, list rows in order (equal values kept), a property, a
// function's parameters (past the tenth dropped); other entries stay.
TEST_F(LibraryFormTest, EditedFormReachesTheFile)
{
    Instance *lang = loadLanguageLibrary(repoFile("data/c.lng").c_str());
    ASSERT_NE(lang, nullptr);
    // Set before the form is read and never touched in it; the check for "kept" at the end shows
    // that the save did not drop it.
    setFormatEntry(lang, "KEY_OWN", "kept", "own");
    LibraryForm form = readLibraryForm(lang);
    form.name = "C2";
    form.formats["KEY_IF_"] = {"if %s then", "decision"};
    form.formats["KEY_USEMAIN"].value = "OFF";
    // The two "int" rows differ only in their comments, so a list merged by value would lose one
    // of them and fail the size check.
    form.lists["KEY_VALTYPE"] = {{"int", "a"}, {"int", "b"}, {"byte", "c"}};
    form.properties["KEY_MAINDEF_EXP"] = ".c2";
    LanguageFunction fn{"put", "output", "io", true, {}};
    // Eleven parameters, p0 to p10. The limit is ten, so p9 is the last one expected in the file
    // and p10 is lost.
    for (int i = 0; i < 11; i++) fn.params.push_back({"p" + std::to_string(i), "int", ""});
    // This replaces the whole list, which is why exactly one function is expected after reloading.
    form.functions = {fn};
    writeLibraryForm(lang, form);
    fs::path out = scratch("edited.lng");
    ASSERT_EQ(saveLanguageLibrary(out.c_str(), lang), 0);
    // The edited instance is freed and the file loaded anew, so the checks below see what was
    // saved and not what was left in memory.
    freeInstance(lang);

    Instance *back = loadLanguageLibrary(out.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(instanceName(back), std::string("C2"));
    ListEntry e;
    // A symbol format is read back as the first list entry of its key, because that gives the
    // comment along with the value.
    ASSERT_EQ(firstListEntry(back, "KEY_IF_", &e), 0);
    EXPECT_EQ(e.value, "if %s then");
    EXPECT_EQ(e.comment, "decision");
    EXPECT_FALSE(flagEntry(back, "KEY_USEMAIN"));
    std::vector<ListEntry> types = listEntries(back, "KEY_VALTYPE");
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].comment, "a");
    EXPECT_EQ(types[1].comment, "b");
    EXPECT_EQ(types[2].value, "byte");
    EXPECT_STREQ(libraryProperty(back, "KEY_MAINDEF_EXP"), ".c2");
    EXPECT_STREQ(formatEntry(back, "KEY_OWN"), "kept");
    // This key is not edited above, so the expected text is the one in data/c.lng and has to
    // change with that file.
    EXPECT_STREQ(formatEntry(back, "KEY_WHILE_"), "while (%s) {");
    std::vector<LanguageFunction> fns = languageFunctions(back);
    ASSERT_EQ(fns.size(), 1u);
    EXPECT_EQ(fns[0].category, "io");
    EXPECT_TRUE(fns[0].fence);
    // An assertion that stops the test, since the next line reads index 9.
    ASSERT_EQ(fns[0].params.size(), 10u);
    EXPECT_EQ(fns[0].params[9].name, "p9");
    freeInstance(back);
}

// A new library saved at once: every fixed key is there with the empty
// text, every flag OFF, the generated file's extension ".txt".
TEST_F(LibraryFormTest, NewLibrarySavesEveryFixedKey)
{
    Instance *lang = newLanguageLibrary();
    writeLibraryForm(lang, readLibraryForm(lang));
    for (const LibraryKeyText &k : kLibrarySymbolKeys) EXPECT_STREQ(formatEntry(lang, k.key), "") << k.key;
    for (const LibraryKeyText &k : kLibraryDeclarationKeys) EXPECT_STREQ(formatEntry(lang, k.key), "") << k.key;
    for (const LibraryKeyText &k : kLibraryFlags) EXPECT_STREQ(formatEntry(lang, k.key), "OFF") << k.key;
    EXPECT_EQ(sourceExtension(lang), ".txt");
    freeInstance(lang);
}

TEST(LibraryEditorRules, ParameterLimitAndSaveName)
{
    // The argument is the number of rows already there: with 9 a tenth may still be added, with 10
    // the next is refused. A null result means the row is allowed.
    for (int rows : {0, 9}) EXPECT_EQ(parameterRowRefusal(rows), nullptr) << rows;
    for (int rows : {10, 11}) EXPECT_STREQ(parameterRowRefusal(rows), "これ以上パラメータ登録できません。") << rows;
    // The extension is added only when the name lacks it, so it is not doubled.
    EXPECT_EQ(librarySavePath("/d/mine"), "/d/mine.lng");
    EXPECT_EQ(librarySavePath("/d/mine.lng"), "/d/mine.lng");
    LanguageFunction fn{"printf", "書式出力", "stdio.h", false, {}};
    EXPECT_EQ(languageFunctionHeading(fn), "分類名  :stdio.h\n関数名  :printf\nコメント:書式出力\n");
}

// Language library: entries, files, templates, the extension rule, seeding,
// the declaration checks and binding to a program.
#include "language_fixture.h"

#include "linker/basefile.h"
#include "statement/statement.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Joins value and comment with a slash so that one vector comparison covers rows, order and
// comments together: {"int", "整数"} becomes "int/整数", and an empty comment leaves "char/".
std::vector<std::string> values(const std::vector<ListEntry> &rows)
{
    std::vector<std::string> out;
    for (const ListEntry &r : rows) out.push_back(r.value + "/" + r.comment);
    return out;
}

using Property = std::pair<const char *, const char *>; // null: absent

// Compares a set of properties by name. A null expectation demands that the property is absent,
// which differs from "", where it must exist and be empty; the seeding rules depend on that
// difference.
void expectProperties(Instance *inst, std::initializer_list<Property> expected)
{
    for (const Property &p : expected) {
        const char *v = getProperty(inst, p.first);
        if (!p.second) EXPECT_EQ(v, nullptr) << p.first;
        else EXPECT_STREQ(v, p.second) << p.first;
    }
}

} // namespace

TEST_F(LanguageTest, LibraryRoundTripThroughLngFile)
{
    Instance *lang = newLanguageLibrary();
    renameInstance(lang, "C言語");
    setInstanceComment(lang, "C の\nライブラリ");
    setFormatEntry(lang, "KEY_IF_", "if (%s) {", "条件");
    setFormatEntry(lang, "KEY_IF_", "if(%s){"); // single-valued: replaced, comment kept
    setFormatEntry(lang, "KEY_ENDIF_", "}");
    setFlagEntry(lang, "KEY_VALDEF_USE", 1);
    setFormatEntry(lang, "KEY_USEMAIN", "on"); // only the exact "ON" is true
    // A list keeps rows with equal values: both "int" rows must come back, in the order written
    // and with their own comments.
    setListEntries(lang, "KEY_VALTYPE", {{"int", "整数"}, {"int", "again"}, {"char", ""}});
    // The comment column holds text with comment marks here, which has to pass through the file
    // unchanged like any other text.
    setListEntries(lang, "KEY_STATEMENT", {{"static", "/* end */"}});
    setLibraryProperty(lang, "KEY_MAINDEF_STD", "/*\n * header\n */");
    setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
    // Writing null still creates the property: it reads back as "" after the reload, while
    // KEY_MAINTITLE, which is not written at all, reads back as null.
    setLibraryProperty(lang, "KEY_FUNCTITLE", nullptr);
    LanguageFunction printf_;
    printf_.name = "printf";
    printf_.comment = "書式出力";
    printf_.category = "stdio";
    // The second parameter name is no valid identifier. Library functions take such names as plain
    // text, so the bracket and comma must survive the file.
    printf_.params = {{"fmt", "char *", "書式"}, {"[,arg", "int", ""}};
    addLanguageFunction(lang, printf_);
    LanguageFunction ret;
    ret.name = "return";
    ret.fence = true;
    ret.params = {{"value", "int", ""}};
    addLanguageFunction(lang, ret);

    ASSERT_EQ(saveLanguageLibrary(path("c.lng").c_str(), lang), 0);
    // The original is freed before loading, so the expectations below can be met only by what the
    // file holds.
    freeInstance(lang);
    std::string error;
    lang = loadLanguageLibrary(path("c.lng").c_str(), &error);
    ASSERT_NE(lang, nullptr) << error;

    EXPECT_STREQ(instanceName(lang), "C言語");
    EXPECT_STREQ(instanceComment(lang), "C の\nライブラリ");
    EXPECT_STREQ(formatEntry(lang, "KEY_IF_"), "if(%s){");
    ListEntry first;
    ASSERT_EQ(firstListEntry(lang, "KEY_IF_", &first), 0);
    // The second write of KEY_IF_ gave no comment, so the comment of the first write has to remain
    // beside the new format text.
    EXPECT_EQ(first.comment, "条件");
    EXPECT_EQ(values(listEntries(lang, "KEY_IF_")).size(), 1u);
    EXPECT_STREQ(formatEntry(lang, "KEY_ENDIF_"), "}");
    EXPECT_EQ(formatEntry(lang, "KEY_ELSE_"), nullptr);
    EXPECT_EQ(flagEntry(lang, "KEY_VALDEF_USE"), 1);
    // The stored text "on" reads as 0, the same result as for KEY_USEFUNC, which has no entry. A
    // caller of flagEntry cannot tell the two cases apart.
    EXPECT_EQ(flagEntry(lang, "KEY_USEMAIN"), 0);
    EXPECT_EQ(flagEntry(lang, "KEY_USEFUNC"), 0);
    EXPECT_EQ(values(listEntries(lang, "KEY_VALTYPE")),
              (std::vector<std::string>{"int/整数", "int/again", "char/"}));
    ASSERT_EQ(firstListEntry(lang, "KEY_STATEMENT", &first), 0);
    EXPECT_EQ(first.value, "static");
    EXPECT_EQ(first.comment, "/* end */");
    EXPECT_EQ(firstListEntry(lang, "KEY_KAKKO", &first), -1);
    EXPECT_STREQ(libraryProperty(lang, "KEY_MAINDEF_STD"), "/*\n * header\n */");
    EXPECT_STREQ(libraryProperty(lang, "KEY_FUNCTITLE"), "");
    EXPECT_EQ(libraryProperty(lang, "KEY_MAINTITLE"), nullptr);

    std::vector<LanguageFunction> fns = languageFunctions(lang);
    ASSERT_EQ(fns.size(), 2u);
    EXPECT_EQ(fns[0].name, "printf");
    EXPECT_EQ(fns[0].comment, "書式出力");
    EXPECT_EQ(fns[0].category, "stdio");
    EXPECT_FALSE(fns[0].fence);
    ASSERT_EQ(fns[0].params.size(), 2u);
    EXPECT_EQ(fns[0].params[0].name, "fmt");
    EXPECT_EQ(fns[0].params[0].type, "char *");
    EXPECT_EQ(fns[0].params[0].comment, "書式");
    EXPECT_EQ(fns[0].params[1].name, "[,arg");
    EXPECT_EQ(fns[1].name, "return");
    EXPECT_TRUE(fns[1].fence);
    // A function written without a category comes back with an empty one, not with the category of
    // the function before it.
    EXPECT_EQ(fns[1].category, "");
    freeInstance(lang);
}

// Writing a list swaps out the complete set of rows under that name: two KEY_OPERATE rows become
// the single "*" row, and an empty list removes them, while the KEY_CLASS row stays.
TEST_F(LanguageTest, ListWriteReplacesOnlyItsOwnName)
{
    Instance *lang = newLanguageLibrary();
    setListEntries(lang, "KEY_OPERATE", {{"+", "加算"}, {"-", "減算"}});
    setListEntries(lang, "KEY_CLASS", {{"static", ""}});
    setListEntries(lang, "KEY_OPERATE", {{"*", "乗算"}});
    EXPECT_EQ(values(listEntries(lang, "KEY_OPERATE")), (std::vector<std::string>{"*/乗算"}));
    EXPECT_EQ(values(listEntries(lang, "KEY_CLASS")), (std::vector<std::string>{"static/"}));
    setListEntries(lang, "KEY_OPERATE", {});
    EXPECT_TRUE(listEntries(lang, "KEY_OPERATE").empty());
    freeInstance(lang);
}

TEST_F(LanguageTest, FunctionsKeepAtMostTenParameters)
{
    Instance *lang = newLanguageLibrary();
    LanguageFunction fn;
    fn.name = "many";
    // Eleven parameters, p0 to p10, are offered; the function written must hold ten.
    for (int i = 0; i < 11; i++) fn.params.push_back({"p" + std::to_string(i), "int", ""});
    Instance *written = addLanguageFunction(lang, fn);
    EXPECT_EQ(parameterCount(written), 10);

    // A file may still hold eleven: only the first ten are read.
    Instance *raw = createByClassName("raw", "_subroutine");
    // This function is put together by hand because addLanguageFunction would cut it to ten. The
    // position is set on each parameter explicitly, as the order read back is checked.
    for (int i = 0; i < 11; i++) {
        Instance *p = createByClassName(("q" + std::to_string(i)).c_str(), "num");
        addParameter(raw, p);
        setParameterPosition(p, i);
    }
    addLangFunc(lang, raw);
    ASSERT_EQ(saveLanguageLibrary(path("many.lng").c_str(), lang), 0);
    freeInstance(lang);
    lang = loadLanguageLibrary(path("many.lng").c_str());
    ASSERT_NE(lang, nullptr);
    std::vector<LanguageFunction> fns = languageFunctions(lang);
    ASSERT_EQ(fns.size(), 2u);
    ASSERT_EQ(fns[1].params.size(), 10u);
    // Functions come back in the order added, so index 1 is "raw". Its last kept parameter is q9,
    // which shows that the surplus is cut at the end: q10 is dropped.
    EXPECT_EQ(fns[1].params[9].name, "q9");
    freeInstance(lang);
}

// Fixes the defaults that callers meet before anything is entered: a missing flag reads 0, a
// missing template is an empty string rather than null, and the source extension falls back to
// ".txt".
TEST_F(LanguageTest, NewLibraryIsEmpty)
{
    Instance *lang = newLanguageLibrary();
    ASSERT_TRUE(isLanguageLibrary(lang));
    EXPECT_STREQ(instanceName(lang), "");
    EXPECT_TRUE(definesOf(lang).empty());
    EXPECT_TRUE(langFuncsOf(lang).empty());
    // The "user" list exists from the start although it has no items, so code that looks it up
    // gets a list to add to.
    EXPECT_NE(findOwnedList(lang, "user"), nullptr);
    EXPECT_EQ(flagEntry(lang, "KEY_PROTO_OUT"), 0);
    EXPECT_EQ(languageTemplate(lang, "KEY_IF_"), "");
    EXPECT_EQ(sourceExtension(lang), ".txt");
    freeInstance(lang);
}

TEST_F(LanguageTest, TemplateLookup)
{
    Instance *lang = sampleLibrary("c");
    // Without a library the lookup returns a message in place of a template. KEY_IF_ yields a full
    // sentence, and KEY_ELSE_ yields the general text kNoLanguageText.
    EXPECT_EQ(languageTemplate(nullptr, "KEY_IF_"), "言語モジュールが選択されていません。\n");
    EXPECT_EQ(languageTemplate(nullptr, "KEY_ELSE_"), kNoLanguageText);
    EXPECT_EQ(languageTemplate(lang, "KEY_IF_"), "if (%s) {");
    // A library that lacks the key gives an empty string, not the no-library message, so the two
    // states can be told apart in the output.
    EXPECT_EQ(languageTemplate(lang, "KEY_ELSE_"), "");
    // Only the "define" list holds templates.
    Instance *u = createByClassName("KEY_ELSE_", "str");
    // The item has the searched name and a real value of four characters, so an empty result can
    // come only from the lookup passing over the "user" list.
    setStrValue(u, "else", 4);
    addUserItem(lang, u);
    EXPECT_EQ(languageTemplate(lang, "KEY_ELSE_"), "");
    freeInstance(lang);
}

TEST_F(LanguageTest, PlaceholdersAndFilling)
{
    // Counting looks for the two characters "%s" and knows no escapes. In "%%s" the second percent
    // sign and the "s" form a pair, so the count is 1, where printf would see none. "%ss" is one
    // placeholder followed by a plain "s".
    struct Case {
        const char *format;
        int count;
    } cases[] = {{"", 0}, {"%", 0}, {"%d", 0}, {"%s", 1}, {"%s%s", 2}, {"a%s b%sc %s", 3},
                 {"%%s", 1}, {"%%", 0}, {"%ss", 1}, {"s%", 0}};
    for (const Case &c : cases) EXPECT_EQ(placeholderCount(c.format), c.count) << c.format;

    EXPECT_EQ(fillTemplate("if (%s) {", {"a==1"}), "if (a==1) {");
    EXPECT_EQ(fillTemplate("%s %s", {"int"}), "int ");          // missing: empty
    // Just "%s" is replaced; "%d", "%n" and "%%" are copied as they stand. A library file may hold
    // any text, so a template must not be handed to printf, which would read arguments that do not
    // exist.
    EXPECT_EQ(fillTemplate("%d%n%s%%", {"x"}), "%d%nx%");       // never interpreted
    EXPECT_EQ(fillTemplate("100%", {}), "100%");
    // Inserted text is not scanned again. If it were, the "%s" inside "50%s" would be taken for
    // another placeholder and lost.
    EXPECT_EQ(fillTemplate("%s", {"50%s"}), "50%s");            // arguments are plain text

    // The input holds a backslash followed by the letter t, as typed in a library, not a tab
    // character. The second argument picks the replacement: false gives a tab, true a blank.
    EXPECT_EQ(expandTabPairs("%s\\t%s", false), "%s\t%s");
    EXPECT_EQ(expandTabPairs("%s\\t%s", true), "%s %s");
    // A backslash at the very end has no partner and is kept, so the scan must not look past the
    // end of the text.
    EXPECT_EQ(expandTabPairs("a\\", false), "a\\");
    // A pair never starts at the second byte of a double-byte character.
    EXPECT_EQ(expandTabPairs("\xB5\\t\\t", false), "\xB5\\t\t");
}

// The library's extension replaces the program's ending, and a folder in front is kept. An
// extension without a dot, such as "c" or "", counts as unusable and gives ".txt". A dot anywhere
// is enough: "x.y.z" is appended as it is, giving "ax.y.z".
TEST_F(LanguageTest, SourceFileExtensionRule)
{
    struct Case {
        const char *program;
        const char *ext; // null: no property; "-": no library
        const char *expect;
    } cases[] = {
        {"a.flx", ".c", "a.c"},
        {"a.flx.bak", ".c", "a.c"},
        {"dir/prog.flx", ".cpp", "dir/prog.cpp"},
        {"a.flx", "c", "a.txt"},
        {"a.flx", "", "a.txt"},
        {"a.flx", nullptr, "a.txt"},
        {"a.flx", "-", "a.txt"},
        {"a.flx", "x.y.z", "ax.y.z"},
        {"noext", ".c", "noext.c"},
    };
    for (const Case &c : cases) {
        Instance *lang = nullptr;
        // A null ext still creates a library, only without the property, while "-" leaves the
        // pointer null. Both must end in ".txt", but they reach it through different conditions.
        if (!c.ext || std::strcmp(c.ext, "-") != 0) {
            lang = newLanguageLibrary();
            if (c.ext) setLibraryProperty(lang, "KEY_MAINDEF_EXP", c.ext);
        }
        EXPECT_EQ(sourceFilePath(c.program, lang), c.expect) << c.program << " " << (c.ext ? c.ext : "(none)");
        freeInstance(lang);
    }
}

TEST_F(LanguageTest, SeedingRoutineTextSettings)
{
    Instance *lang = newLanguageLibrary();
    setLibraryProperty(lang, "KEY_MAINDEF_STD", "/* 説明 */");
    setListEntries(lang, "KEY_MAINDEF2_LIST", {{"int main(void) {", "}"}, {"other", "x"}});
    setListEntries(lang, "KEY_MAINDEF3_LIST", {{"{", "} /* func */"}});
    setListEntries(lang, "KEY_STATEMENT", {{"#ifdef X", "#endif"}});

    // The switch starts as OFF so that the ON expected below proves that seeding overwrites
    // switches, unlike texts.
    setProperty(entry, "KEY_MAINDEF0SW", "OFF");
    // An entry takes the first row of KEY_MAINDEF2_LIST: its value opens the routine as
    // KEY_MAINDEF2 and its comment closes it as KEY_MAINDEF3. The second row is ignored, and no
    // KEY_FUNCSTATEMENT is created for an entry.
    seedRoutineSettings(entry, lang);
    expectProperties(entry, {{"KEY_MAINDEF0SW", "ON"},
                             {"KEY_MAINDEF1SW", "OFF"},
                             {"KEY_MAINDEF2SW", "ON"},
                             {"KEY_MAINDEF3SW", "ON"},
                             {"KEY_MAINDEF0", "/* 説明 */"},
                             {"KEY_MAINDEF2", "int main(void) {"},
                             {"KEY_MAINDEF3", "}"},
                             {"KEY_FUNCSTATEMENT", nullptr}});

    // A subroutine uses the same split on other lists. The first KEY_MAINDEF3_LIST row supplies
    // the opening and closing text, and the first KEY_STATEMENT row supplies "#ifdef X" before and
    // "#endif" after.
    seedRoutineSettings(sub, lang);
    expectProperties(sub, {{"KEY_MAINDEF2", "{"},
                           {"KEY_MAINDEF3", "} /* func */"},
                           {"KEY_FUNCSTATEMENT", "#ifdef X"},
                           {"KEY_FUNCSTATEMENT_E", "#endif"},
                           {"KEY_FUNCTYPE", ""}});

    // Edited texts survive a second seeding; only the switches are reset.
    std::initializer_list<Property> edited = {{"KEY_MAINDEF0", "mine"},      {"KEY_MAINDEF3", "end"},
                                              {"KEY_MAINDEF2", ""},          {"KEY_FUNCSTATEMENT_E", "e"},
                                              {"KEY_FUNCSTATEMENT", ""},     {"KEY_FUNCTYPE", "int"}};
    // Two of these edits set a text to "". Seeding has to treat an emptied text as present and
    // leave it; testing for emptiness instead of absence would bring back the library text that
    // the user removed.
    for (const Property &p : edited) setProperty(sub, p.first, p.second);
    setProperty(sub, "KEY_MAINDEF2SW", "OFF");
    seedRoutineSettings(sub, lang);
    expectProperties(sub, edited);
    expectProperties(sub, {{"KEY_MAINDEF2SW", "ON"}});
    freeInstance(lang);

    // Without a library the texts stay empty.
    Instance *other = createByClassName("other", "_subroutine");
    addSubroutine(md, other);
    // With no library the properties are still created, holding "", so later readers find them
    // present. The switches are set in the same way as with a library.
    seedRoutineSettings(other, nullptr);
    expectProperties(other, {{"KEY_MAINDEF0SW", "ON"}, {"KEY_MAINDEF0", ""}, {"KEY_MAINDEF2", ""}, {"KEY_FUNCSTATEMENT", ""}});
}

TEST_F(LanguageTest, DeclarationFormatChecks)
{
    // The position flag puts the name before the type, so "%s : %s" gives "valname : integer" and
    // a single "%s" shows the name alone. The blank flag turns a tab pair into a blank. A null
    // format means nothing is registered, while "" is a format with too few placeholders and gets
    // a different message.
    struct Case {
        int kind;
        const char *format;
        bool position, blank;
        bool ok;
        const char *text;
    } cases[] = {
        {kDeclVariable, nullptr, false, false, false, "変数宣言文字列が登録されていません。(変数の宣言文を出力しません)"},
        {kDeclVariable, "int", false, false, false, "変数宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclVariable, "%s %s %s", false, false, false, "変数宣言文字列には、2個以下の%sが必要です。"},
        {kDeclVariable, "%s\\t%s;", false, false, true, "出力例) integer\tvalname;"},
        {kDeclVariable, "%s\\t%s;", false, true, true, "出力例) integer valname;"},
        {kDeclVariable, "%s : %s", true, false, true, "出力例) valname : integer"},
        {kDeclVariable, "var %s", true, false, true, "出力例) var valname"},
        {kDeclFunction, nullptr, false, false, false, "関数型宣言文字列が登録されていません。"},
        {kDeclFunction, "", false, false, false, "関数型宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclFunction, "%s%s%s", false, false, false, "関数宣言文字列には、2個以下の%sが必要です。"},
        {kDeclFunction, "%s\\t%s", false, false, true, "出力例) integer\tfunc()"},
        {kDeclFunction, "%s : %s", true, false, true, "出力例) func() : integer"},
        {kDeclParameter, nullptr, false, false, false, "パラメータ宣言文字列が登録されていません。"},
        {kDeclParameter, "x", false, false, false, "パラメータ宣言文字列には、1個以上(2個以下)の%sが必要です。"},
        {kDeclParameter, "%s%s%s%s", false, false, false, "パラメータ宣言文字列には、2個以下の%sが必要です。"},
        {kDeclParameter, "%s\\t%s", false, false, true, "出力例) integer valname"},
        {kDeclPrototype, nullptr, false, false, false, "プロトタイプ宣言フォーマットには、1個の %s が必要です。"},
        {kDeclPrototype, "extern", false, false, false, "プロトタイプ宣言フォーマットには、1個の %s が必要です。"},
        {kDeclPrototype, "%s %s", false, false, false, "プロトタイプ宣言フォーマットには、1個の %s が必要です。"},
        {kDeclPrototype, "%s;", false, false, true, "出力例) func();"},
    };
    for (const Case &c : cases) {
        // On failure the text is the message for the user, on success the sample line. Both arrive
        // in the same field, so a caller has to look at ok first.
        FormatCheck r = checkDeclarationFormat(c.kind, c.format, c.position, c.blank);
        EXPECT_EQ(r.ok, c.ok) << c.kind << " " << (c.format ? c.format : "(none)");
        EXPECT_EQ(r.text, c.text) << c.kind << " " << (c.format ? c.format : "(none)");
    }
    EXPECT_STREQ(declarationExampleCaption(kDeclVariable), "設定例)%s %s  (int a)");
    EXPECT_STREQ(declarationExampleCaption(kDeclFunction), "設定例)%s %s  int func()");
    EXPECT_STREQ(declarationExampleCaption(kDeclParameter), "設定例)%s %s  func(int a,int b)");

    // From a library: flags and formats read from it.
    Instance *lang = newLanguageLibrary();
    setFormatEntry(lang, "KEY_VALDEF_FORMAT", "%s\\t%s;");
    // This flag does not move the name to the front. The sample below keeps the type first and has
    // a blank where the format holds a tab pair, which matches the table row with position off and
    // blank on.
    setFlagEntry(lang, "KEY_LOCALVALDEF_POSITION", 1);
    setFormatEntry(lang, "KEY_FUNCDEF_FORMAT", "%s %s");
    setFlagEntry(lang, "KEY_FUNCDEF_POSITION", 1);
    setLibraryProperty(lang, "KEY_PROTO_FORM", "extern %s;");
    EXPECT_EQ(checkDeclarationFormat(lang, kDeclVariable).text, "出力例) integer valname;");
    EXPECT_EQ(checkDeclarationFormat(lang, kDeclFunction).text, "出力例) func() integer");
    // The prototype sample is built from the function sample of the same library: "func() integer"
    // goes into "extern %s;" and gives "extern func() integer;". A change to the function format
    // therefore shows up here as well.
    EXPECT_EQ(checkDeclarationFormat(lang, kDeclPrototype).text, "出力例) extern func() integer;");
    // The library has no parameter format, so the check sees the same state as a null format in
    // the table and fails.
    EXPECT_FALSE(checkDeclarationFormat(lang, kDeclParameter).ok);
    freeInstance(lang);
}

TEST_F(LanguageTest, MalformedLibraryFilesGiveClearErrors)
{
    // A module file is a base file but no language library.
    Instance *m = createByClassName("other", "md");
    std::string moduleText;
    // Saving into a string gives text in the real file format, from which the broken variants
    // below are derived without touching the disk.
    ASSERT_EQ(Instance_SaveText(m, 0, &moduleText), 0);
    freeInstance(m);
    Instance *lang = sampleLibrary("c");
    std::string good;
    ASSERT_EQ(Instance_SaveText(lang, 0, &good), 0);
    freeInstance(lang);

    // The cases fail at different depths: no content, no recognisable format, a readable tree of
    // the wrong class, a tree that breaks off halfway, a class name that is not known, and bytes
    // that are not text.
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "hello world\n"},
        {"module", moduleText},
        {"truncated", good.substr(0, good.size() / 2)},
        {"unknown class", std::string(good).replace(good.find("class = lang"), 12, "class = lung")},
        {"binary", std::string("\x00\xff{}\x01", 5)},
    };
    // The size is taken after both source objects are freed. Each failed load must return to it,
    // because a name left from a half-built tree would stay in the table and could collide with a
    // later load.
    size_t before = nameTableSize();
    for (const Case &c : cases) {
        writeFile(path("bad.lng"), c.text);
        std::string error;
        EXPECT_EQ(loadLanguageLibrary(path("bad.lng").c_str(), &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(nameTableSize(), before) << c.what; // nothing left behind
    }
    std::string error;
    // A file that does not exist has to produce an error text too, not just a null result.
    EXPECT_EQ(loadLanguageLibrary(path("absent.lng").c_str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The good text still loads.
    writeFile(path("good.lng"), good);
    lang = loadLanguageLibrary(path("good.lng").c_str(), &error);
    ASSERT_NE(lang, nullptr) << error;
    freeInstance(lang);
}

// ---------------------------------------------------------------- binding

namespace {

// Records what the binding code reports through its hooks and supplies the answer for the file
// dialog.
struct HookLog {
    std::vector<std::string> messages;
    std::vector<void *> changed;
    std::string choice; // empty: cancel
    LanguageFileDialog asked{};
};
// The hooks are plain functions without a user argument, so they find the log of the running test
// through this pointer. BindingTest sets it before it installs them.
HookLog *gLog;

void logMessage(const char *text) { gLog->messages.push_back(text); }
// Copies the request so the test can inspect it after the call, then plays the user: 1 stands for
// cancel, 0 for a chosen file.
int logAsk(const LanguageFileDialog *d, std::string *chosen)
{
    gLog->asked = *d;
    if (gLog->choice.empty()) return 1;
    *chosen = gLog->choice;
    return 0;
}
void logChanged(void *program) { gLog->changed.push_back(program); }
const LanguageHooks kLogHooks = {logMessage, logAsk, logChanged};

} // namespace

class BindingTest : public LanguageTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since system and md, which go into the binding below, are
        // null until the database is open.
        LanguageTest::SetUp();
        gLog = &log;
        setLanguageHooks(&kLogHooks);
        pickers = createLanguagePickers();
        // The binding gets the address of bound, so the test sees through that member which
        // library is current. The address of program serves as an identity that comes back in the
        // changed hook; its value is not used.
        binding = {system, md, &bound, pickers, &program};
        // Both libraries define the function "strlen", which gives a call in a program something
        // to rebind to when the language changes.
        for (const char *name : {"a", "b"}) {
            Instance *lang = sampleLibrary(name);
            ASSERT_EQ(saveLanguageLibrary(path((std::string(name) + ".lng").c_str()).c_str(), lang), 0);
            freeInstance(lang);
        }
    }
    void TearDown() override
    {
        // The library is released while the pickers and the database still exist, as releasing
        // empties the picker trees and takes the library out of the system. The base class closes
        // the database last.
        releaseLanguage(&binding);
        freeLanguagePickers(pickers);
        LanguageTest::TearDown();
    }

    HookLog log;
    Instance *bound = nullptr;
    LanguagePickers *pickers = nullptr;
    int program = 0;
    LanguageBinding binding;
};

TEST_F(BindingTest, OpeningBindsTheLibraryNamedByLang)
{
    setProperty(md, "LANG", "a.lng");
    ASSERT_EQ(bindProgramLanguage(&binding, dir.c_str()), 0);
    ASSERT_NE(bound, nullptr);
    EXPECT_STREQ(instanceName(bound), "a");
    EXPECT_EQ(languagesOf(system), std::vector<Instance *>{bound});
    EXPECT_EQ(fullName(bound), "a@lang$la");
    // The sample library has one function in the category "string", so the tree shows a single
    // folder at its top level.
    ASSERT_EQ(pickers->libFuncs.items.size(), 1u);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(log.changed.empty()); // opening redraws nothing

    // LANG is a bare name: folders in it are not followed.
    releaseLanguage(&binding);
    EXPECT_TRUE(languagesOf(system).empty());
    EXPECT_TRUE(pickers->libFuncs.items.empty());
    // The last part of the path counts: b.lng is taken from dir, although the value names another
    // folder.
    setProperty(md, "LANG", "../elsewhere/b.lng");
    ASSERT_EQ(bindProgramLanguage(&binding, dir.c_str()), 0);
    EXPECT_STREQ(instanceName(bound), "b");
}

TEST_F(BindingTest, MissingLibraryLeavesTheProgramWithout)
{
    setProperty(md, "LANG", "gone.lng");
    // The folder is passed with a trailing slash here and without one in the test above. Both
    // forms must work, and the message must show a single slash between folder and file.
    EXPECT_EQ(bindProgramLanguage(&binding, (dir + "/").c_str()), -1);
    EXPECT_EQ(bound, nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], "[" + dir + "/gone.lng]\n言語ライブラリファイルが見つかりません。");
}

TEST_F(BindingTest, SelectingAnotherLanguageRebinds)
{
    setProperty(md, "LANG", "a.lng");
    ASSERT_EQ(bindProgramLanguage(&binding, dir.c_str()), 0);
    // A statement calling the old library's function.
    Instance *fnA = langFuncsOf(bound)[0];
    NewDetail d = newSymbolDetail(entry);
    Statement *s = newStatement();
    Head *h = newHead();
    setHeadType(h, kHeadCommand);
    Selection *sel = selectionFor(fnA);
    insertToken(h, factorFor(sel), 0);
    // The token's own selection is read at the end of the test, long after sel is freed, so the
    // token cannot depend on the one passed in.
    freeSelection(sel);
    setRightPart(s, h);
    ASSERT_EQ(insertStatement(d.detail, s, 0), 0);

    // Selecting replaces the library that fnA belongs to, so fnA must not be used from here on.
    ASSERT_EQ(selectLanguage(&binding, path("b.lng").c_str()), 0);
    EXPECT_STREQ(instanceName(bound), "b");
    EXPECT_STREQ(getProperty(md, "LANG"), "b.lng");
    EXPECT_EQ(languagesOf(system), std::vector<Instance *>{bound});
    EXPECT_EQ(log.changed, std::vector<void *>{&program});
    // The call was made to "strlen" of library a. After the change it has to point at the function
    // of the same name in library b and count as bound, or the statement would refer to a library
    // that is gone.
    Selection *call = tokenSelection(tokens(rightPart(s))[0]);
    EXPECT_EQ(selectionTarget(call), langFuncsOf(bound)[0]);
    EXPECT_EQ(selectionStatus(call), kSelectionBound);

    // A file that does not load changes nothing.
    Instance *before = bound;
    // The text starts like a base file and stops after the first brace, so loading gets under way
    // before it fails. The user gets the same message as for a missing file.
    writeFile(path("broken.lng"), "version = 00.00\nTree = Start\n{\n");
    for (std::string bad : {path("broken.lng"), path("nothing.lng")}) {
        log.messages.clear();
        EXPECT_EQ(selectLanguage(&binding, bad.c_str()), -1);
        // Comparing pointers shows that the old library was kept, not dropped and loaded again.
        // The new file therefore has to load completely before the current one is given up.
        EXPECT_EQ(bound, before);
        EXPECT_STREQ(getProperty(md, "LANG"), "b.lng");
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], "[" + bad + "]\n言語ライブラリファイルが見つかりません。");
    }
    // The single entry is from the successful selection above; failed attempts must not ask for a
    // redraw.
    EXPECT_EQ(log.changed.size(), 1u);
    EXPECT_EQ(selectionTarget(call), langFuncsOf(bound)[0]);
}

TEST_F(BindingTest, LanguageCommandAsksForAFile)
{
    // The empty choice makes the dialog hook report a cancel. The command passes that on as 1,
    // distinct from the -1 of a failed load, and shows no change in bound or LANG.
    EXPECT_EQ(selectLanguageCommand(&binding, dir.c_str()), 1); // cancelled
    EXPECT_EQ(bound, nullptr);
    EXPECT_STREQ(log.asked.title, "言語ライブラリファイル開く");
    EXPECT_STREQ(log.asked.typeName, "kestra language");
    EXPECT_STREQ(log.asked.pattern, "*.lng");
    EXPECT_STREQ(log.asked.initialName, ".lng");
    EXPECT_EQ(log.asked.initialDir, dir);
    EXPECT_EQ(getProperty(md, "LANG"), nullptr);

    log.choice = path("a.lng");
    EXPECT_EQ(selectLanguageCommand(&binding, dir.c_str()), 0);
    EXPECT_STREQ(instanceName(bound), "a");
    // The dialog returned a full path, but the module stores the bare file name, the form that
    // opening a program looks up in the language folder.
    EXPECT_STREQ(getProperty(md, "LANG"), "a.lng");
}

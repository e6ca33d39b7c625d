// Names registry of the statement editor: the name rule, creating variables
// and functions through the dialogs, the pickers and the literal history.
#include "language_fixture.h"

#include "platform/textcode.h"
#include "statement/statement.h"

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

// Exercises the statement editor's naming code: the identifier check, creation and editing of
// variables and functions, the picker trees, the new buttons and the saved list of recent
// literals. No real dialog opens; two callbacks answer from a DialogScript, which also records
// what the editor passed to them. The fixture points the editor at that script and at the module
// and folder supplied by its base class, so a test sets up the script, calls the editor and then
// inspects both. Returned tokens and selections belong to the test, which frees them before the
// database is closed.
TEST(Names, IdentifierRule)
{
    // The rows pin down a rule about "->": a lone "-" or ">" is refused, yet once the pair "->"
    // occurs a later "-" passes. So "a-b>c" fails while "a->b-c" is accepted, and "->" by itself
    // counts as a name.
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"a", true},      {"a_b1", true},   {"a->b", true},   {"変数", true},  {"a!", true},
        {"", false},      {"1a", false},    {"9", false},     {"a-b", false},  {"a>b", false},
        {"a-b>c", false}, {"a.b", false},   {"a b", false},   {"a\tb", false}, {"a\nb", false},
        {"a+b", false},   {"a/b", false},   {"a*b", false},   {"a,b", false},  {"a&b", false},
        {"a%b", false},   {"a'b", false},   {"a#b", false},   {"a;b", false},  {"a:b", false},
        {"a~b", false},   {"a=b", false},   {"a{b", false},   {"a}b", false},  {"a[b", false},
        {"a]b", false},   {"a(b", false},   {"a)b", false},   {"a<b", false},  {"a\"b", false},
        {"a\\b", false},  {"a->b-c", true}, {"->", true},
    };
    for (const Case &c : cases) EXPECT_EQ(isIdentifier(c.text), c.ok) << "[" << c.text << "]";
    // A name must fit the base file's token (after its "<").
    EXPECT_TRUE(isIdentifier(std::string(98, 'a')));
    // The limit sits exactly between these two lengths: 98 bytes is the longest accepted name.
    EXPECT_FALSE(isIdentifier(std::string(99, 'a')));
}

namespace {

// What the dialogs do: register with the prepared form, or cancel.
struct DialogScript {
    int variableCalls = 0;
    int functionCalls = 0;
    bool cancel = false;
    VariableForm variable;          // filled in on registration (name kept)
    // Indexed by functionCalls, so a test that assigns new rounds after an earlier dialog must
    // also set that counter back to 0.
    std::vector<FunctionForm> rounds; // one per function dialog round
    std::vector<FunctionForm> seen;   // what each round was shown
    std::vector<Instance *> created;
};

// Returns 0 to register and nonzero to cancel. The whole form is overwritten from the script, so
// the name the editor put there is saved first and restored; otherwise the variable would lose the
// name passed to newVariable.
int variableDialog(void *user, VariableForm *form)
{
    auto *d = static_cast<DialogScript *>(user);
    d->variableCalls++;
    if (d->cancel) return 1;
    std::string name = form->name;
    *form = d->variable;
    form->name = name;
    return 0;
}

// The incoming form is recorded before it is overwritten, so seen holds the rows, message and
// selected row the editor prepared. Running past the scripted rounds counts as a cancel, which
// ends the repeat loop after a failed check: with one bad round, the second call returns 1.
int functionDialog(void *user, FunctionForm *form)
{
    auto *d = static_cast<DialogScript *>(user);
    d->seen.push_back(*form);
    size_t round = static_cast<size_t>(d->functionCalls++);
    if (d->cancel || round >= d->rounds.size()) return 1;
    std::string name = form->name;
    *form = d->rounds[round];
    form->name = name;
    return 0;
}

void subroutineCreated(void *user, Instance *sub) { static_cast<DialogScript *>(user)->created.push_back(sub); }

// Console lines reach the terminal as UTF-8.
std::string console(const char *euc)
{
    char *u = ZorEucToUtf8(euc);
    std::string out = u;
    // The converter hands over a malloc'd buffer, so it is copied into the string and released
    // here.
    std::free(u);
    return out;
}

// Lists the captions of one level only, in tree order; children need a call of their own.
std::vector<std::string> texts(const std::vector<std::unique_ptr<PickerItem>> &items)
{
    std::vector<std::string> out;
    for (const auto &it : items) out.push_back(it->text);
    return out;
}

} // namespace

class NamesTest : public LanguageTest {
protected:
    void SetUp() override
    {
        // The base runs first because md and dir, used just below, come from it.
        LanguageTest::SetUp();
        editor.module = md;
        editor.variableDialog = variableDialog;
        editor.functionDialog = functionDialog;
        // The editor keeps the address of script, so a test may assign a fresh value to script but
        // the object itself has to stay in place.
        editor.dialogUser = &script;
        editor.subroutineCreated = subroutineCreated;
        editor.ownerUser = &script;
        editor.programDir = dir;
        // Fields in order are type, name, array size, comment and the declare flag. The empty name
        // is never used, since variableDialog keeps the editor's own.
        script.variable = {"int", "", "[10]", "カウンタ", true};
    }
    void TearDown() override
    {
        // The trees hold selections: free them while the database is open.
        for (PickerTree *t : {&editor.local, &editor.global, &editor.userFuncs}) clearTree(t);
        LanguageTest::TearDown();
    }

    // The routine must be set before the call, as it decides which kinds are permitted. The caller
    // owns the returned token, or gets null when nothing was created.
    Token *create(int kind, const char *name, Instance *routine)
    {
        editor.routine = routine;
        return newVariable(&editor, kind, name);
    }

    DialogScript script;
    NamesEditor editor;
};

TEST_F(NamesTest, VariablesLiveWhereTheirKindSays)
{
    // The same name is used in all three rows, which works because each variable goes into a
    // different list. Entry variables share storage type 1 with globals; only the subroutine's
    // local gets 2.
    struct Case {
        int kind;
        Instance *routine;
        const char *list;
        int storage;
    } cases[] = {
        {kVarGlobal, entry, "global", 1},
        {kVarEntry, entry, "independ", 1},
        {kVarLocal, sub, "local", 2},
    };
    for (const Case &c : cases) {
        Token *t = create(c.kind, "count", c.routine);
        ASSERT_NE(t, nullptr) << c.list;
        Instance *var = selectionTarget(tokenSelection(t));
        ASSERT_NE(var, nullptr);
        EXPECT_EQ(tokenDetail(t), kDetailVariable);
        EXPECT_EQ(tokenText(t), "count");
        EXPECT_EQ(var->cls->name, "str");
        EXPECT_STREQ(instanceName(instanceOwner(var)), c.list);
        EXPECT_EQ(storageTypeOf(var), c.storage) << c.list;
        EXPECT_STREQ(getProperty(var, "KEY_VALTYPE"), "int");
        EXPECT_STREQ(getProperty(var, "KEY_VALARRY"), "[10]");
        EXPECT_STREQ(getProperty(var, "KEY_VALDECL"), "ON");
        EXPECT_STREQ(instanceComment(var), "カウンタ");
        // Frees the token only; the variable stays registered with its owner.
        freeToken(t);
    }
    // A kind that the routine does not have.
    EXPECT_EQ(create(kVarLocal, "x", entry), nullptr);
    EXPECT_EQ(create(kVarEntry, "x", sub), nullptr);
    EXPECT_EQ(create(99, "x", sub), nullptr);
    // Still 3 after six calls: a kind that does not fit the routine is turned down before the
    // dialog is shown.
    EXPECT_EQ(script.variableCalls, 3);
}

TEST_F(NamesTest, DuplicateVariableIsRefused)
{
    Token *t = create(kVarGlobal, "x", entry);
    ASSERT_NE(t, nullptr);
    freeToken(t);
    // Taken after the first variable exists, so any name left over from the refused attempt would
    // show up as a difference.
    size_t names = nameTableSize();
    testing::internal::CaptureStdout();
    EXPECT_EQ(create(kVarGlobal, "x", entry), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), console("error 変数名重複\n"));
    EXPECT_EQ(globalsOf(md).size(), 1u);
    EXPECT_EQ(nameTableSize(), names);
    // The duplicate is detected before the user is asked to fill in a form.
    EXPECT_EQ(script.variableCalls, 1);
    // The same name in another place is no duplicate.
    t = create(kVarLocal, "x", sub);
    EXPECT_NE(t, nullptr);
    freeToken(t);
}

TEST_F(NamesTest, CancelLeavesNothingBehind)
{
    script.cancel = true;
    size_t names = nameTableSize();
    EXPECT_EQ(create(kVarGlobal, "g", entry), nullptr);
    EXPECT_EQ(create(kVarLocal, "l", sub), nullptr);
    EXPECT_EQ(create(kVarEntry, "e", entry), nullptr);
    EXPECT_EQ(newFunction(&editor, "f"), nullptr);
    EXPECT_TRUE(globalsOf(md).empty());
    EXPECT_TRUE(localsOf(sub).empty());
    EXPECT_TRUE(independentsOf(entry).empty());
    // The one remaining subroutine is the fixture's own sub.
    EXPECT_EQ(subroutinesOf(md).size(), 1u);
    // Lists alone would not reveal a leaked instance whose name is still in the table, so the
    // table size is compared as well.
    EXPECT_EQ(nameTableSize(), names);
    EXPECT_TRUE(script.created.empty());
}

TEST_F(NamesTest, NewFunctionWithParameters)
{
    FunctionForm form;
    form.category = "計算";
    form.comment = "合計";
    // Each row is type, name, array size and comment, in the order the parameters are created.
    form.rows = {{"int", "a", "", "first"}, {"char", "b", "[4]", ""}};
    script.rounds = {form};
    Token *t = newFunction(&editor, "total");
    ASSERT_NE(t, nullptr);
    Instance *fn = selectionTarget(tokenSelection(t));
    EXPECT_EQ(tokenDetail(t), kDetailSubroutine);
    // The owner is told exactly once, and with the same instance that the token refers to.
    EXPECT_EQ(script.created, std::vector<Instance *>{fn});
    EXPECT_EQ(instanceOwner(fn), findOwnedList(md, "subroutine"));
    EXPECT_STREQ(getProperty(fn, "KEY_FUNCCATEGORY"), "計算");
    EXPECT_STREQ(instanceComment(fn), "合計");
    ASSERT_EQ(parameterCount(fn), 2);
    Instance *b = parameterAt(fn, 1);
    EXPECT_STREQ(instanceName(b), "b");
    EXPECT_EQ(b->cls->name, "str");
    EXPECT_STREQ(getProperty(b, "KEY_VALTYPE"), "char");
    EXPECT_STREQ(getProperty(b, "KEY_VALARRY"), "[4]");
    EXPECT_EQ(storageTypeOf(b), 2);
    EXPECT_STREQ(instanceComment(parameterAt(fn, 0)), "first");
    freeToken(t);

    testing::internal::CaptureStdout();
    EXPECT_EQ(newFunction(&editor, "total"), nullptr);
    EXPECT_EQ(newFunction(&editor, "sub"), nullptr);
    // The messages matter here: the script has no round left, so a dialog opened by mistake would
    // also yield null, but without printing anything.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), console("error 変数名重複\nerror 変数名重複\n"));
    EXPECT_EQ(subroutinesOf(md).size(), 2u);
}

TEST_F(NamesTest, ParameterRowsCheck)
{
    // A clash is reported at the first row of the pair, so "a", "b", "a" gives row 0. The
    // duplicate check wins over the character check: "1x" twice is reported as a duplicate, not as
    // a bad name. An empty list passes.
    struct Case {
        std::vector<const char *> names;
        const char *message;
        int row;
    } cases[] = {
        {{"a", "b"}, nullptr, -1},
        {{}, nullptr, -1},
        {{"a", ""}, "変数名が未入力です。p0", 1},
        {{"a", "b", "a"}, "パラメータ名が重複しています。p1", 0},
        {{"a", "1x", "1x"}, "パラメータ名が重複しています。p1", 1},
        {{"ok", "a b"}, "変数名にふさわしくない文字が含まれています。p2", 1},
    };
    for (const Case &c : cases) {
        std::vector<ParamRow> rows;
        for (const char *n : c.names) rows.push_back({"int", n, "", ""});
        // Starting from 99 shows that the row is written on success too, where it becomes -1.
        int row = 99;
        const char *message = checkParameterRows(rows, &row);
        if (c.message) EXPECT_STREQ(message, c.message);
        else EXPECT_EQ(message, nullptr);
        EXPECT_EQ(row, c.row);
    }

    // The dialog stays open with the message until the rows pass.
    FunctionForm bad;
    bad.category = "c";
    bad.rows = {{"int", "a", "", ""}, {"int", "a", "", ""}};
    FunctionForm good = bad;
    good.rows[1].name = "b";
    // The first round fails the check, so the editor calls the dialog again, this time with the
    // message and the offending row selected. The second round passes and creates two parameters.
    script.rounds = {bad, good};
    Token *t = newFunction(&editor, "f");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0].message, "");
    EXPECT_EQ(script.seen[1].message, "パラメータ名が重複しています。p1");
    EXPECT_EQ(script.seen[1].selectedRow, 0);
    EXPECT_EQ(parameterCount(selectionTarget(tokenSelection(t))), 2);
    freeToken(t);

    // Cancelling after a failed check frees the new function.
    script = {};
    // Only one round is given, so the second call finds none and cancels. That makes functionCalls
    // 2 below: one rejected form, one cancel.
    script.rounds = {bad};
    size_t names = nameTableSize();
    EXPECT_EQ(newFunction(&editor, "g"), nullptr);
    EXPECT_EQ(script.functionCalls, 2);
    EXPECT_EQ(nameTableSize(), names);
}

TEST_F(NamesTest, EditingAFunctionKeepsParametersThatKeepTheirName)
{
    FunctionForm form;
    form.rows = {{"int", "a", "", ""}, {"int", "b", "", ""}};
    script.rounds = {form};
    ASSERT_EQ(editFunction(&editor, sub), 0);
    Instance *a = parameterAt(sub, 0);
    // Stands for a reference held elsewhere, for example by a statement that uses the parameter.
    Selection *ref = selectionFor(a);

    // Shown again with its rows; b goes, c comes, a moves to the end.
    form.rows = {{"char", "c", "", ""}, {"long", "a", "", ""}};
    script.rounds = {form};
    // Left at 1, the index would be past the single new round and the edit would be cancelled.
    script.functionCalls = 0;
    script.seen.clear();
    ASSERT_EQ(editFunction(&editor, sub), 0);
    ASSERT_EQ(script.seen.size(), 1u);
    ASSERT_EQ(script.seen[0].rows.size(), 2u);
    EXPECT_EQ(script.seen[0].rows[1].name, "b");
    ASSERT_EQ(parameterCount(sub), 2);
    EXPECT_STREQ(instanceName(parameterAt(sub, 0)), "c");
    // Pointer equality is the point: parameters are matched by name rather than position, so a
    // moves from index 0 to 1 and changes type to long while remaining the same instance.
    // Recreating it would leave ref without its target.
    EXPECT_EQ(parameterAt(sub, 1), a);
    EXPECT_STREQ(getProperty(a, "KEY_VALTYPE"), "long");
    EXPECT_EQ(parametersOf(sub).size(), 2u);
    EXPECT_EQ(selectionTarget(ref), a);
    freeSelection(ref);
}

TEST_F(NamesTest, PickersForSubroutineAndEntry)
{
    Instance *lang = newLanguageLibrary();
    setListEntries(lang, "KEY_VALTYPE", {{"int", "整数"}, {"char", ""}});
    setListEntries(lang, "KEY_CLASS", {{"static", "静的"}});
    setListEntries(lang, "KEY_OPERATE", {{"+", ""}, {"-", ""}});
    setListEntries(lang, "KEY_COMP_OPERATE", {{"==", ""}});
    setListEntries(lang, "KEY_LOGIC_OPERATE", {{"&&", ""}});
    setListEntries(lang, "KEY_KAKKO", {{"[]", "添字"}});
    setListEntries(lang, "KEY_USER", {{"NULL", ""}});
    // Category folders appear in order of first use, so abs with its empty category places 未分類
    // between string and math, and strcpy joins the existing string folder.
    for (auto [name, cat] : {std::pair{"strlen", "string"}, {"abs", ""}, {"strcpy", "string"}, {"sin", "math"}}) {
        LanguageFunction fn;
        fn.name = name;
        fn.category = cat;
        addLanguageFunction(lang, fn);
    }
    Instance *arr = addLanguageFunction(lang, {"buf", "", "", false, {}});
    // The array property is what gives buf the array icon, as it does for the local l1 further
    // down.
    setProperty(arr, "KEY_VALARRY", "[80]");
    LanguagePickers *pickers = createLanguagePickers();
    buildLanguagePickers(lang, pickers);
    // Needed for the button cases: strlen, int and static are names known only through the
    // language pickers.
    editor.language = pickers;

    Instance *l1 = createByClassName("l1", "str");
    setInstanceComment(l1, "ローカル");
    setProperty(l1, "KEY_VALARRY", "[3]");
    addLocal(sub, l1);
    Instance *p1 = createByClassName("p1", "str");
    addParameter(sub, p1);
    Instance *g1 = createByClassName("g1", "str");
    addGlobal(md, g1);
    Instance *e1 = createByClassName("e1", "str");
    addIndependent(entry, e1);

    buildRoutinePickers(&editor, sub, md, "");
    // Locals come first at the top level, with parameters gathered in a folder after them. The
    // entry routine, built next, shows its independent variables and no such folder.
    EXPECT_EQ(texts(editor.local.items), (std::vector<std::string>{"l1", "パラメータ変数"}));
    EXPECT_EQ(editor.local.items[0]->comment, "ローカル");
    EXPECT_EQ(editor.local.items[0]->icon, kIconArray);
    EXPECT_EQ(selectionTarget(editor.local.items[0]->sel), l1);
    EXPECT_EQ(editor.local.items[1]->icon, kIconFolder);
    EXPECT_EQ(texts(editor.local.items[1]->children), std::vector<std::string>{"p1"});
    EXPECT_EQ(editor.local.items[1]->children[0]->icon, kIconItem);
    EXPECT_EQ(texts(editor.global.items), std::vector<std::string>{"g1"});
    EXPECT_EQ(texts(editor.userFuncs.items), std::vector<std::string>{"sub"});

    buildRoutinePickers(&editor, entry, md, "");
    EXPECT_EQ(texts(editor.local.items), std::vector<std::string>{"e1"});

    EXPECT_EQ(texts(pickers->libFuncs.items), (std::vector<std::string>{"string", "未分類", "math"}));
    EXPECT_EQ(texts(pickers->libFuncs.items[0]->children), (std::vector<std::string>{"strlen", "strcpy"}));
    EXPECT_EQ(texts(pickers->libFuncs.items[1]->children), (std::vector<std::string>{"abs", "buf"}));
    EXPECT_EQ(pickers->libFuncs.items[1]->children[1]->icon, kIconArray);
    EXPECT_EQ(texts(pickers->classTypes.items), (std::vector<std::string>{"変数型", "記憶クラス"}));
    EXPECT_EQ(texts(pickers->classTypes.items[0]->children), (std::vector<std::string>{"int", "char"}));
    EXPECT_EQ(pickers->classTypes.items[0]->children[0]->comment, "整数");
    EXPECT_EQ(texts(pickers->classTypes.items[1]->children), std::vector<std::string>{"static"});
    EXPECT_EQ(texts(pickers->operate.items), (std::vector<std::string>{"+", "-"}));
    EXPECT_EQ(texts(pickers->compare.items), std::vector<std::string>{"=="});
    EXPECT_EQ(texts(pickers->logic.items), std::vector<std::string>{"&&"});
    EXPECT_EQ(texts(pickers->kakko.items), std::vector<std::string>{"[]"});
    EXPECT_EQ(texts(pickers->user.items), std::vector<std::string>{"NULL"});

    // The three "new" buttons.
    buildRoutinePickers(&editor, sub, md, "");
    // A local and a global may share a name, so l1 blocks only a new local and g1 only a new
    // global, but either blocks a new function. Parameters count as locals. Function and language
    // names block all three buttons. One trailing space is tolerated, two are not.
    struct Case {
        const char *typed;
        bool local, global, function;
    } cases[] = {
        {"", false, false, false},       {"fresh", true, true, true},     {"fresh ", true, true, true},
        {"fresh  ", false, false, false}, {"l1", false, true, false},      {"p1", false, true, false},
        {"g1", true, false, false},      {"sub", false, false, false},    {"strlen", false, false, false},
        {"int", false, false, false},    {"static", false, false, false}, {"1abc", false, false, false},
        {"a-b", false, false, false},
    };
    for (const Case &c : cases) {
        enableNewButtons(&editor, c.typed);
        EXPECT_EQ(editor.newLocalEnabled, c.local) << "[" << c.typed << "]";
        EXPECT_EQ(editor.newGlobalEnabled, c.global) << "[" << c.typed << "]";
        EXPECT_EQ(editor.newFunctionEnabled, c.function) << "[" << c.typed << "]";
    }

    // Rebuilding frees the selections the items held.
    EXPECT_EQ(g1->referrers.size(), 1u);
    buildRoutinePickers(&editor, entry, md, "");
    EXPECT_EQ(l1->referrers.size(), 0u);
    // A null library empties the pickers, so the function tree is already clear when lang is freed
    // below.
    buildLanguagePickers(nullptr, pickers);
    EXPECT_TRUE(pickers->libFuncs.items.empty());
    freeLanguagePickers(pickers);
    freeInstance(lang);
}

TEST_F(NamesTest, LiteralHistory)
{
    loadLiteralHistory(&editor); // no file yet
    EXPECT_TRUE(editor.literals.empty());

    // With room for 30 and the newest in front, the 31st literal pushes out lit0, leaving lit30
    // down to lit1.
    for (int i = 0; i < 31; i++) rememberLiteral(&editor, ("lit" + std::to_string(i)).c_str());
    ASSERT_EQ(editor.literals.size(), 30u);
    EXPECT_EQ(editor.literals.front(), "lit30");
    EXPECT_EQ(editor.literals.back(), "lit1");
    // Reusing a known literal moves it to the front instead of adding a second copy, and an empty
    // one is ignored, so the size stays at 30.
    rememberLiteral(&editor, "lit10");
    rememberLiteral(&editor, "");
    ASSERT_EQ(editor.literals.size(), 30u);
    EXPECT_EQ(editor.literals[0], "lit10");
    EXPECT_EQ(editor.literals[1], "lit30");
    EXPECT_EQ(std::count(editor.literals.begin(), editor.literals.end(), "lit10"), 1);
    // The picker tree is refreshed along with the list, without a separate build call.
    EXPECT_EQ(editor.literal.items.size(), 30u);
    EXPECT_EQ(editor.literal.items[0]->text, "lit10");

    rememberLiteral(&editor, "文字列");
    rememberLiteral(&editor, "two words");
    ASSERT_EQ(saveLiteralHistory(&editor), 0);
    std::string file = readFile(literalHistoryPath(&editor));
    // One literal per line, newest first. Both substrings are 10 bytes: nine of text plus the
    // newline.
    EXPECT_EQ(file.substr(0, 10), "two words\n");
    EXPECT_EQ(file.substr(10, 10), "\xe6\x96\x87\xe5\xad\x97\xe5\x88\x97\n"); // UTF-8 on disk

    NamesEditor other;
    other.programDir = dir;
    loadLiteralHistory(&other);
    // Loading splits at blanks as well as newlines, so "two words" comes back as two entries. The
    // 30 saved literals thus become 31 words, one more than the list holds.
    ASSERT_EQ(other.literals.size(), 30u); // 31 words in the file
    EXPECT_EQ(other.literals[0], "two");
    EXPECT_EQ(other.literals[1], "words");
    EXPECT_EQ(other.literals[2], "文字列");
    EXPECT_EQ(other.literals[3], "lit10");

    // A failed save reports it and keeps the old file.
    NamesEditor lost;
    lost.programDir = dir + "/no/such/folder";
    lost.literals = {"x"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(saveLiteralHistory(&lost), -1);
    // Ends the capture so that the error report stays out of the test output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(literalHistoryPath(&editor)), file);
}

// A history file that could not be read whole is never saved over: the
// user's words would be lost for the part that was read.
TEST_F(NamesTest, UnreadLiteralHistoryIsNotWrittenBack)
{
    namespace fs = std::filesystem;
    std::string folder = dir + "/unread";
    fs::create_directories(folder + "/literal.dat"); // opens, but reading fails
    NamesEditor e;
    e.programDir = folder;
    testing::internal::CaptureStdout();
    loadLiteralHistory(&e);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(e.literalsUnread);
    // The directory gives way to an ordinary file, so the path itself could now be written. The -1
    // below therefore comes from the literalsUnread flag set by the failed load.
    fs::remove(folder + "/literal.dat");
    { std::ofstream(folder + "/literal.dat") << "keep\n"; }
    rememberLiteral(&e, "new");
    EXPECT_EQ(saveLiteralHistory(&e), -1);
    EXPECT_EQ(readFile(folder + "/literal.dat"), "keep\n");

    // Read whole again: saved as usual.
    loadLiteralHistory(&e);
    EXPECT_FALSE(e.literalsUnread);
    rememberLiteral(&e, "new");
    EXPECT_EQ(saveLiteralHistory(&e), 0);
    EXPECT_EQ(readFile(folder + "/literal.dat"), "new\nkeep\n");
}

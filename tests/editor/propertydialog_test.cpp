// The property dialogs without a window: which dialog a symbol gets,
// writing the edited comment, branch direction and pack line width back
// into the flow with the undo step that follows, and the checks and commit
// of the routine property window's variable grids.
#include "editor/editwindow/editmodes.h"
#include "editor/dialogs/propertydialog.h"
#include "editor/editor.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorercommands.h"
#include "generator/generator.h"
#include "statement/statement.h"
#include "flow/edit.h"
#include "flow/undo.h"
#include "language/language.h"
#include "linker/linker.h"
#include "support/model_fixture.h"
#include "symbols/symbols.h"
#include "mainflow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(PropertyKind, ByTypeAndFlow)
{
    struct Case {
        int type, flowType, kind;
    } cases[] = {
        {kSymStart, kFlowEntry, kPropsRoutine},        {kSymStart, kFlowSubroutine, kPropsRoutine},
        {kSymStart, kFlowPack, kPropsNone},            {kSymEnd, kFlowEntry, kPropsStatement},
        {kSymCalc, kFlowEntry, kPropsStatement},       {kSymString, kFlowEntry, kPropsStatement},
        {kSymLoopStart, kFlowEntry, kPropsStatement},  {kSymCall, kFlowEntry, kPropsStatement},
        {999, kFlowEntry, kPropsStatement},            {kSymDecision, kFlowEntry, kPropsDecision},
        {kSymLoopEnd, kFlowEntry, kPropsCommentOnly},  {kSymBreak, kFlowEntry, kPropsCommentOnly},
        {kSymEndSwitch, kFlowEntry, kPropsCommentOnly}, {kSymDefault, kFlowEntry, kPropsCommentOnly},
        {kSymJumpOut, kFlowEntry, kPropsCommentOnly},  {kSymJumpIn, kFlowEntry, kPropsCommentOnly},
        {kSymBoundPack, kFlowEntry, kPropsBoundPack},  {kSymPackTop, kFlowEntry, kPropsPackTop},
        {kSymFreeText, kFlowEntry, kPropsFreeText},
    };
    for (const Case &c : cases) EXPECT_EQ(propertyKind(c.type, c.flowType), c.kind) << c.type << "/" << c.flowType;

    testing::internal::CaptureStdout();
    EXPECT_EQ(propertyKind(-3, kFlowEntry), kPropsNone);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PROPERTY 異常!!\n");
}

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        flow = newMainFlow(m);
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        recordStep(&w);
    }
    void TearDown() override
    {
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    SymbolRecord &rec(int i) { return flow->table->records[i]; }

    LinkerRoot *root = nullptr;
    Flow *flow = nullptr;
    FlowEdit w;
};

// Comment and branch direction of a decision: kept edits change the flow
// and undo takes the comment back; unchanged ones leave the flow alone.
TEST_F(PropertiesTest, DecisionCommentAndDirection)
{
    int dec = placeSymbol(&w, kSymDecision, 0, 1, 0);
    ASSERT_GT(dec, 0);
    rec(dec).comment1 = "前";
    recordStep(&w);
    flow->modified = flow->autoModified = 0;

    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, dec, &p));
    EXPECT_EQ(p.comment, "前");
    EXPECT_EQ(p.yesDown, 1); // a new decision says yes downwards

    // Read and written back untouched: nothing changes (what a dropped
    // dialog leaves behind).
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 0);
    EXPECT_EQ(flow->modified, 0);

    int high = rec(dec).attrHigh;
    p.comment = "個数が10以上";
    p.yesDown = 0;
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 1);
    EXPECT_EQ(rec(dec).comment1, "個数が10以上");
    EXPECT_EQ(decisionYesDown(flow->table, dec), 0);
    EXPECT_EQ(rec(dec).attrHigh, high & ~1); // only the polarity bit moves
    EXPECT_EQ(flow->modified, 1);
    EXPECT_EQ(flow->autoModified, 1);
    p.yesDown = 1;
    EXPECT_EQ(applySymbolProperties(flow, dec, p), 1);
    EXPECT_EQ(decisionYesDown(flow->table, dec), 1);

    recordStep(&w);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_EQ(rec(dec).comment1, "前");
    ASSERT_EQ(undoRedo(&w, 1), 1);
    EXPECT_EQ(rec(dec).comment1, "個数が10以上");
}

// Field 6 is no polarity on other symbols: a process keeps it whatever
// the record says; free and missing records are refused.
TEST_F(PropertiesTest, OtherSymbolsAndMissingRecords)
{
    int calc = placeSymbol(&w, kSymCalc, 0, 1, 0);
    ASSERT_GT(calc, 0);
    rec(calc).attrHigh = 6;
    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, calc, &p));
    p.yesDown = 1;
    p.comment = "計算";
    EXPECT_EQ(applySymbolProperties(flow, calc, p), 1);
    EXPECT_EQ(rec(calc).attrHigh, 6);
    EXPECT_EQ(rec(calc).comment1, "計算");

    EXPECT_FALSE(readSymbolProperties(flow->table, -1, &p));
    EXPECT_FALSE(readSymbolProperties(flow->table, 100000, &p));
    EXPECT_EQ(applySymbolProperties(flow, -1, p), -1);
    int freeSlot = static_cast<int>(flow->table->records.size()) - 1;
    ASSERT_TRUE(rec(freeSlot).status & kStatusFree);
    EXPECT_FALSE(readSymbolProperties(flow->table, freeSlot, &p));
    EXPECT_EQ(applySymbolProperties(flow, freeSlot, p), -1);
    EXPECT_EQ(applySymbolProperties(nullptr, calc, p), -1);
}

// A pack top's line width and colour go to the pack's attribute record,
// the width kept within 1..16.
TEST_F(PropertiesTest, PackTopLineWidthAndColour)
{
    placeSymbol(&w, kSymCalc, 0, 1, 0);
    placeSymbol(&w, kSymCalc, 0, 2, 0);
    selectRectangle(&w, GridPoint{0, 1}, GridPoint{0, 2}, kSelectReplace);
    combineIntoPack(&w);
    int top = -1;
    for (size_t i = 0; i < flow->table->records.size(); i++)
        if (!(rec(static_cast<int>(i)).status & kStatusFree) && rec(static_cast<int>(i)).type == kSymPackTop)
            top = static_cast<int>(i);
    ASSERT_GE(top, 0);
    SymbolProperties p;
    ASSERT_TRUE(readSymbolProperties(flow->table, top, &p));
    EXPECT_EQ(p.lineWidth, packLineWidth(flow->table, top));
    EXPECT_EQ(p.colour, packAttribute(flow->table, top));
    flow->modified = 0;
    p.lineWidth = 5;
    p.colour = 0x7c00;
    EXPECT_EQ(applySymbolProperties(flow, top, p), 1);
    EXPECT_EQ(packLineWidth(flow->table, top), 5);
    EXPECT_EQ(packAttribute(flow->table, top), 0x7c00);
    EXPECT_EQ(flow->modified, 1);
    p.lineWidth = 40;
    EXPECT_EQ(applySymbolProperties(flow, top, p), 1);
    EXPECT_EQ(packLineWidth(flow->table, top), 16);
    EXPECT_EQ(applySymbolProperties(flow, top, p), 0);
}

// ---------------------------------------------------------------- variable grids

class GridsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m = openTestModel();
        mainFlow = newMainFlow(m);
        main = mainFlow->node;
        func = createByClassName("f", "_subroutine");
        addSubroutine(m.module, func);
        addGlobal(m.module, var("g", "int"));
        addLocal(func, var("n", "int"));
        Instance *p = var("p", "char");
        addParameter(func, p);
        setParameterPosition(p, 0);
    }
    void TearDown() override
    {
        freeTable(mainFlow->table);
        delete mainFlow;
        closeLinker(m.root);
    }
    Instance *var(const char *name, const char *type)
    {
        Instance *v = createByClassName(name, "str");
        setProperty(v, "KEY_VALTYPE", type);
        setFlagProperty(v, "KEY_VALDECL", 1);
        return v;
    }
    static VariableRow row(const char *name, Instance *v = nullptr)
    {
        VariableRow r;
        r.name = name;
        r.var = v;
        return r;
    }
    std::vector<std::string> names(int grid, Instance *routine)
    {
        std::vector<std::string> out;
        for (Instance *v : gridVariables(grid, m.module, routine)) out.push_back(instanceName(v));
        return out;
    }

    TestModel m;
    Flow *mainFlow = nullptr;
    Instance *main = nullptr, *func = nullptr;
};

// Each check of each grid, in its order: the first failing row and check wins.
TEST_F(GridsTest, ChecksInOrder)
{
    Instance *g = gridVariables(kGridGlobals, m.module, main)[0];
    Instance *n = gridVariables(kGridLocals, m.module, func)[0];
    Instance *p = gridVariables(kGridParams, m.module, func)[0];
    struct Case {
        int grid;
        Instance *routine;
        std::vector<VariableRow> rows;
        std::vector<Instance *> held;
        const char *message;
        int row;
    } cases[] = {
        {kGridGlobals, main, {row("g", g), row("p->x")}, {}, nullptr, -1},
        {kGridGlobals, main, {row("a"), row("")}, {}, "変数名が未入力です。g0", 1},
        {kGridGlobals, main, {row("g")}, {}, "変数名が重複しています。g1", 0},
        // g's own row renamed away: a new row may take the name.
        {kGridGlobals, main, {row("g2", g), row("g")}, {g}, nullptr, -1},
        {kGridGlobals, main, {row("x"), row("y"), row("x")}, {}, "変数名が重複しています。g2", 0},
        {kGridGlobals, main, {row("a-b")}, {}, "変数名にふさわしくない文字が含まれています。g3", 0},
        {kGridLocals, func, {row("n", n), row("")}, {}, "変数名が未入力です。l0", 1},
        {kGridLocals, func, {row("n")}, {}, "変数名が重複しています。l1", 0},
        {kGridLocals, func, {row("k"), row("k")}, {}, "変数名が重複しています。l2", 0},
        {kGridLocals, func, {row("2x")}, {}, "変数名にふさわしくない文字が含まれています。l3", 0},
        {kGridLocals, main, {row("n")}, {}, nullptr, -1}, // main's locals are its own
        {kGridParams, func, {row("p", p), row("q")}, {}, nullptr, -1},
        {kGridParams, func, {row("")}, {}, "変数名が未入力です。p0", 0},
        {kGridParams, func, {row("q"), row("q")}, {}, "パラメータ名が重複しています。p1", 0},
        {kGridParams, func, {row("n")}, {}, "パラメータ名がローカル変数名と重複しています。p2", 0},
        {kGridParams, func, {row("p")}, {}, "パラメータ名が重複しています。p3", 0},
        {kGridParams, func, {row("x[3]")}, {}, "変数名にふさわしくない文字が含まれています。p4", 0},
    };
    for (const Case &c : cases) {
        int at = 99;
        const char *got = checkVariableGrid(c.grid, c.rows, m.module, c.routine, c.held, &at);
        EXPECT_EQ(std::string(got ? got : "(pass)"), std::string(c.message ? c.message : "(pass)"))
            << "grid " << c.grid << " first row " << (c.rows.empty() ? "" : c.rows[0].name);
        EXPECT_EQ(at, c.row);
    }
}

// Committing renames, makes new variables, sets their values and puts the
// list in row order; an empty "宣言文" keeps the variable undeclared.
TEST_F(GridsTest, CommitRowsInOrder)
{
    Instance *g = gridVariables(kGridGlobals, m.module, main)[0];
    std::vector<VariableRow> rows = {row("first"), rowOf(g)};
    rows[0].declare = "ON";
    rows[0].type = "char";
    rows[0].array = "[10]";
    rows[0].comment = "名前";
    rows[1].name = "renamed";
    rows[1].declare = "";
    ASSERT_EQ(checkVariableGrid(kGridGlobals, rows, m.module, main, {g}, nullptr), nullptr);
    commitVariableGrid(kGridGlobals, &rows, m.module, main);
    EXPECT_EQ(names(kGridGlobals, main), (std::vector<std::string>{"first", "renamed"}));
    ASSERT_NE(rows[0].var, nullptr);
    EXPECT_EQ(rows[1].var, g);
    VariableRow back = rowOf(rows[0].var);
    EXPECT_EQ(back.declare, "ON");
    EXPECT_EQ(back.type, "char");
    EXPECT_EQ(back.array, "[10]");
    EXPECT_EQ(back.comment, "名前");
    EXPECT_EQ(rowOf(g).declare, "");
    EXPECT_EQ(rowOf(g).type, "int");

    // Locals of the main routine and of the function, parameters in row order.
    std::vector<VariableRow> locals = {row("i")};
    commitVariableGrid(kGridLocals, &locals, m.module, main);
    EXPECT_EQ(names(kGridLocals, main), (std::vector<std::string>{"i"}));
    EXPECT_EQ(names(kGridLocals, func), (std::vector<std::string>{"n"}));
    Instance *p = gridVariables(kGridParams, m.module, func)[0];
    std::vector<VariableRow> params = {row("q"), rowOf(p)};
    commitVariableGrid(kGridParams, &params, m.module, func);
    EXPECT_EQ(names(kGridParams, func), (std::vector<std::string>{"q", "p"}));
    EXPECT_EQ(parameterAt(func, 0), params[0].var);
    EXPECT_EQ(parameterAt(func, 1), p);
}

// "閉じる" of the routine window: settings first, then the grids in order;
// a failing grid stops there with nothing of it changed, and a second try
// after the fix finishes, destroying the variables of deleted rows.
TEST_F(GridsTest, RoutineWindowCommitInOrder)
{
    RoutineWindowData d;
    d.settings.comment = "計算する";
    d.settings.text[0] = "説明";
    d.settings.text[2] = "{";
    d.settings.output[0] = true;
    Instance *g = gridVariables(kGridGlobals, m.module, func)[0];
    Instance *n = gridVariables(kGridLocals, m.module, func)[0];
    Instance *p = gridVariables(kGridParams, m.module, func)[0];
    d.grids[kGridGlobals] = {rowOf(g), row("total")};
    d.grids[kGridLocals] = {rowOf(n), row("")};
    d.grids[kGridParams] = {rowOf(p)};
    Instance *gone = var("gone", "int");
    addLocal(func, gone);
    d.removed = {gone};

    int grid = 0, at = 0;
    EXPECT_STREQ(commitRoutineWindow(m.module, func, &d, &grid, &at), "変数名が未入力です。l0");
    EXPECT_EQ(grid, kGridLocals);
    EXPECT_EQ(at, 1);
    RoutineSettings s = readRoutineSettings(func);
    EXPECT_EQ(s.comment, "計算する");
    EXPECT_EQ(s.text[0], "説明");
    EXPECT_EQ(s.text[2], "{");
    EXPECT_TRUE(s.output[0]);
    EXPECT_FALSE(s.output[1]);
    EXPECT_STREQ(getProperty(func, "KEY_MAINDEF1SW"), "OFF");
    EXPECT_EQ(names(kGridGlobals, func), (std::vector<std::string>{"g", "total"}));
    EXPECT_EQ(names(kGridLocals, func), (std::vector<std::string>{"n", "gone"}));

    // Fixed, it goes through: the settings and globals again, the rest
    // for the first time, and the deleted row's variable is destroyed.
    d.grids[kGridLocals][1].name = "m";
    EXPECT_EQ(commitRoutineWindow(m.module, func, &d, &grid, &at), nullptr);
    EXPECT_EQ(grid, -1);
    EXPECT_EQ(names(kGridGlobals, func), (std::vector<std::string>{"g", "total"}));
    EXPECT_EQ(names(kGridLocals, func), (std::vector<std::string>{"n", "m"}));
    EXPECT_EQ(names(kGridParams, func), (std::vector<std::string>{"p"}));
    EXPECT_TRUE(d.removed.empty());
}

// "移動" puts a row in the other scope's grid; the commit moves its variable
// to that list (from the function's locals to the globals and back, and
// from the globals to the main routine's locals).
TEST_F(GridsTest, MovedRowsChangeScope)
{
    Instance *g = gridVariables(kGridGlobals, m.module, func)[0];
    Instance *n = gridVariables(kGridLocals, m.module, func)[0];
    Instance *p = gridVariables(kGridParams, m.module, func)[0];
    RoutineWindowData d;
    d.settings = readRoutineSettings(func);
    d.grids[kGridGlobals] = {rowOf(g), rowOf(n)};
    d.grids[kGridParams] = {rowOf(p)};
    int grid = 0, at = 0;
    ASSERT_EQ(commitRoutineWindow(m.module, func, &d, &grid, &at), nullptr);
    EXPECT_EQ(names(kGridGlobals, func), (std::vector<std::string>{"g", "n"}));
    EXPECT_TRUE(names(kGridLocals, func).empty());

    d.grids[kGridGlobals] = {rowOf(g)};
    d.grids[kGridLocals] = {rowOf(n)};
    ASSERT_EQ(commitRoutineWindow(m.module, func, &d, &grid, &at), nullptr);
    EXPECT_EQ(names(kGridGlobals, func), (std::vector<std::string>{"g"}));
    EXPECT_EQ(names(kGridLocals, func), (std::vector<std::string>{"n"}));

    RoutineWindowData dm;
    dm.settings = readRoutineSettings(main);
    dm.grids[kGridLocals] = {rowOf(g)};
    ASSERT_EQ(commitRoutineWindow(m.module, main, &dm, &grid, &at), nullptr);
    EXPECT_TRUE(names(kGridGlobals, main).empty());
    EXPECT_EQ(names(kGridLocals, main), (std::vector<std::string>{"g"}));
}

// Empty texts show the library's boilerplate and first body pair; texts
// the routine has stay, and one body text is enough to keep both.
TEST_F(GridsTest, SettingsShowLibraryDefaults)
{
    Instance *lang = newLanguageLibrary();
    setLibraryProperty(lang, "KEY_MAINDEF_STD", "/* 説明 */");
    setListEntries(lang, "KEY_MAINDEF2_LIST", {{"{", "}"}, {"BEGIN", "END"}});
    setListEntries(lang, "KEY_MAINDEF3_LIST", {{"{{", "}}"}});
    RoutineSettings empty;
    RoutineSettings s = empty;
    showLibraryDefaults(&s, lang, false);
    EXPECT_EQ(s.text[0], "/* 説明 */");
    EXPECT_EQ(s.text[2], "{");
    EXPECT_EQ(s.text[3], "}");
    s = empty;
    showLibraryDefaults(&s, lang, true);
    EXPECT_EQ(s.text[2], "{{");
    EXPECT_EQ(s.text[3], "}}");
    s = empty;
    s.text[0] = "自前";
    s.text[3] = "end";
    showLibraryDefaults(&s, lang, false);
    EXPECT_EQ(s.text[0], "自前");
    EXPECT_EQ(s.text[2], "");
    EXPECT_EQ(s.text[3], "end");
    s = empty;
    showLibraryDefaults(&s, nullptr, false);
    EXPECT_EQ(s.text[0], "");
    freeInstance(lang);

    EXPECT_EQ(bodyPreview("{", "}"), "{\n    本文\n}\n");
    EXPECT_EQ(bodyPreview("begin\n", ""), "begin\n    本文\n\n");
}

} // namespace

namespace {

// A program with a global x, a function f and, in main, a process whose
// two statements name them.
class StatementTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = createProgramList();
        doc = newProgram(list, "calc");
        main = addEntryRoutine(doc, "main");
        newFlowContents(main);
        func = addSubroutine(doc, "f");
        newFlowContents(func);
        x = createByClassName("x", "str");
        setProperty(x, "KEY_VALTYPE", "int");
        addGlobal(doc->database, x);
        calc = newSymbol(main, kSymCalc);
        Instance *detail = main->table->records[calc].detail;
        for (Instance *named : {x, func->node}) {
            Selection *sel = selectionFor(named);
            Head *h = newHead();
            insertToken(h, factorFor(sel), 0);
            freeSelection(sel);
            Statement *st = newStatement();
            setRightPart(st, h);
            insertStatement(detail, st, insertStatementEnd);
        }
        refreshProgramTexts(doc);
    }
    void TearDown() override { freeProgramList(list); }
    const std::string &shown() { return main->table->records[calc].comment2; }
    // What the generator writes for the process.
    std::string generated()
    {
        FILE *out = std::tmpfile();
        SourceWriter w;
        initSourceWriter(&w, doc, out);
        writeSymbol(main->table, calc, &w);
        std::string text(static_cast<size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        size_t got = std::fread(text.data(), 1, text.size(), out);
        text.resize(got);
        std::fclose(out);
        return text;
    }
    static constexpr int insertStatementEnd = 1 << 20;

    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    Flow *main = nullptr, *func = nullptr;
    Instance *x = nullptr;
    int calc = -1;
};

// A variable renamed in the routine window's grid and a function renamed in
// the explorer's list: the symbol and the generated statements say the new
// names (the declarations already do, so the source compiles).
TEST_F(StatementTexts, FollowRenames)
{
    ASSERT_EQ(shown(), "x\nf()\n");
    RoutineWindowData d;
    d.settings = readRoutineSettings(main->node);
    d.grids[kGridGlobals] = {rowOf(x)};
    d.grids[kGridGlobals][0].name = "total";
    int grid = 0, row = 0;
    main->modified = 0;
    ASSERT_EQ(commitRoutineFlow(main, &d, &grid, &row), nullptr);
    EXPECT_EQ(main->modified, 1);
    EXPECT_EQ(shown(), "total\nf()\n");
    ASSERT_EQ(renameRoutine(doc, kFuncList, func, "sum"), nullptr);
    EXPECT_EQ(shown(), "total\nsum()\n");
    // (The generator marks what it wrote: one run per test.)
    std::string text = generated();
    EXPECT_NE(text.find("total"), std::string::npos) << text;
    EXPECT_NE(text.find("sum()"), std::string::npos) << text;
    EXPECT_EQ(text.find("x"), std::string::npos) << text;
    EXPECT_EQ(text.find("f()"), std::string::npos) << text;
    // A refused name changes nothing.
    EXPECT_NE(renameRoutine(doc, kFuncList, func, "a b"), nullptr);
    EXPECT_EQ(shown(), "total\nsum()\n");
}


// Another library bound by "言語選択": the call of the old library's show()
// is relinked to the new library's show, written without parentheses; the
// symbol and the generated text say it the new way at once.
TEST_F(StatementTexts, FollowALanguageChange)
{
    editorHooks(); // the editor's language hooks: a bound library rebuilds the texts
    std::string dir = ::testing::TempDir() + "texts_language/";
    std::filesystem::create_directories(dir);
    for (bool fence : {false, true}) {
        Instance *lang = newLanguageLibrary();
        LanguageFunction fn;
        fn.name = "show";
        fn.category = "io";
        fn.fence = fence;
        addLanguageFunction(lang, fn);
        ASSERT_EQ(saveLanguageLibrary((dir + (fence ? "b.lng" : "a.lng")).c_str(), lang), 0);
        freeInstance(lang);
    }
    LanguageBinding b;
    languageBindingOf(doc, &b);
    ASSERT_EQ(selectLanguage(&b, (dir + "a.lng").c_str()), 0);
    std::vector<Instance *> funcs = langFuncsOf(doc->language);
    ASSERT_EQ(funcs.size(), 1u);
    Selection *sel = selectionFor(funcs[0]);
    Head *h = newHead();
    insertToken(h, factorFor(sel), 0);
    freeSelection(sel);
    Statement *st = newStatement();
    setRightPart(st, h);
    insertStatement(main->table->records[calc].detail, st, insertStatementEnd);
    refreshProgramTexts(doc);
    ASSERT_EQ(shown(), "x\nf()\nshow()\n");
    ASSERT_EQ(selectLanguage(&b, (dir + "b.lng").c_str()), 0);
    EXPECT_EQ(shown(), "x\nf()\nshow\t\n"); // a fenced call: its name, a TAB, its arguments
    std::string text = generated();
    EXPECT_NE(text.find("show"), std::string::npos) << text;
    EXPECT_EQ(text.find("show("), std::string::npos) << text;
}

} // namespace

// The explorer's rules without a window: tiling, free names, paste names,
// renaming refusals, choosing a program, and the routine list commands on
// a real program document.
#include "editor/editor.h"
#include "editor/explorer/explorercommands.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorerrules.h"
#include "editor/editwindow/editwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/undo.h"
#include "editor/lettersort_copy.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"

namespace {

// The columns are the square root of n rounded up, and the rows are n divided by the columns,
// rounded up. For 10 windows the root is about 3.16, giving 4 columns and then 3 rows.
TEST(ExplorerRules, TilingGridFollowsTheSquareRoot)
{
    struct Case {
        int n, columns, rows;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 3, 2}, {6, 3, 2}, {7, 3, 3},
                 {9, 3, 3}, {10, 4, 3}, {12, 4, 3}, {13, 4, 4}, {16, 4, 4}, {20, 5, 4}, {21, 5, 5}};
    for (const Case &c : cases) {
        int columns = 0, rows = 0;
        tileGrid(c.n, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.n;
        EXPECT_EQ(rows, c.rows) << c.n;
        EXPECT_GE(columns * rows, c.n) << "every window gets a cell: " << c.n;
    }
}

TEST(ExplorerRules, TilingCellsRowByRowWithTheFrameAllowance)
{
    // Five windows give the 3 by 2 grid, so one of its six cells stays empty and the last row is
    // not stretched to fill the width.
    std::vector<TileCell> cells = tileCells(5, 1200, 800);
    ASSERT_EQ(cells.size(), 5u);
    // 3 columns of 400, 2 rows of 400; each window 12 narrower and 22 lower.
    EXPECT_EQ(cells[0].x, 0);
    EXPECT_EQ(cells[2].x, 800);
    EXPECT_EQ(cells[2].y, 0);
    // Index 3 is the first cell past the three columns, so x returns to 0 and y moves down one row
    // height.
    EXPECT_EQ(cells[3].x, 0);
    EXPECT_EQ(cells[3].y, 400);
    EXPECT_EQ(cells[4].x, 400);
    EXPECT_EQ(cells[4].w, 388);
    EXPECT_EQ(cells[4].h, 378);
    // With no windows the result is an empty list.
    EXPECT_TRUE(tileCells(0, 1200, 800).empty());
}

TEST(ExplorerRules, FirstFreeNumberedName)
{
    // The gap at 3 lies below the taken 4, so the search has to stop at the first free number and
    // not continue from the highest one.
    std::set<std::string> taken = {"newfile_1", "newfile_2", "newfile_4"};
    auto isTaken = [&](const std::string &n) { return taken.count(n) > 0; };
    EXPECT_EQ(firstFreeName("newfile_%d", isTaken), "newfile_3");
    EXPECT_EQ(firstFreeName("newflow_%d", isTaken), "newflow_1");
}

TEST(ExplorerRules, PasteNameTakesCopyPrefixesInTurn)
{
    std::set<std::string> taken;
    // The set is captured by reference, so each name inserted below counts as taken in the next
    // call.
    auto isTaken = [&](const std::string &n) { return taken.count(n) > 0; };
    // A free name is pasted unchanged. The prefixes appear only on a clash and count from 0, while
    // the numbered new names count from 1.
    EXPECT_EQ(pasteName("sort", isTaken), "sort");
    taken.insert("sort");
    EXPECT_EQ(pasteName("sort", isTaken), "copy0_sort");
    taken.insert("copy0_sort");
    EXPECT_EQ(pasteName("sort", isTaken), "copy1_sort");
}

TEST(ExplorerRules, RenameRefusals)
{
    // The current name "main" is not reported as taken here, so kNameUnchanged has to come from
    // comparing the new name with the old one.
    auto taken = [](const std::string &n) { return n == "other"; };
    struct Case {
        const char *name;
        int check;
    } cases[] = {{"", kNameBadChars},   {"a b", kNameBadChars}, {"a.b", kNameBadChars}, {".", kNameBadChars},
                 {"main", kNameUnchanged}, {"other", kNameDuplicate}, {"fresh", kNameOk}};
    for (const Case &c : cases) EXPECT_EQ(checkRoutineRename(c.name, "main", taken), c.check) << c.name;
    EXPECT_STREQ(routineNameMessage(kNameBadChars), "名前にスペース[ ]、ドット[.]は使用できません。");
    EXPECT_STREQ(routineNameMessage(kNameDuplicate), "ルーチン名が重複しています。");
    // An accepted name has no message, which lets a caller treat a null pointer as "nothing to
    // report".
    EXPECT_EQ(routineNameMessage(kNameOk), nullptr);
}

TEST(ExplorerRules, OneProgramIsTakenWithoutAsking)
{
    int asked = 0;
    // The counter shows whether the question was put at all: it must stay at 0 for zero or one
    // program and reach 1 for three.
    auto ask = [&]() {
        asked++;
        return 1;
    };
    EXPECT_EQ(chooseProgram(0, ask), -1);
    EXPECT_EQ(chooseProgram(1, ask), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(chooseProgram(3, ask), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(chooseProgram(3, [] { return -1; }), -1);
    // With two programs only 0 and 1 are valid answers, so 7 becomes -1, the same result as a
    // cancelled question. The caller gets either -1 or an index within the list.
    EXPECT_EQ(chooseProgram(2, [] { return 7; }), -1); // an answer outside the list
}

TEST(ExplorerRules, ExitWarningFormByPathWidth)
{
    // The second argument is the width of the path, passed separately from the text. At 40 the
    // message stays on one line; at 256 the path gets a line of its own.
    EXPECT_EQ(exitWarningText("a.flx", 40), "Warning!! \n\n このファイル a.flx は変更されています。\n");
    EXPECT_EQ(exitWarningText("/long/a.flx", 256), "Warning!! \n\n このファイル\n /long/a.flx\n は変更されています。\n");
    // The width is held between 320 and 800: 100 is raised, 500 passes through and 2000 is cut.
    EXPECT_EQ(exitWarningWidth(100), 320);
    EXPECT_EQ(exitWarningWidth(500), 500);
    EXPECT_EQ(exitWarningWidth(2000), 800);
}

TEST(ExplorerRules, SearchListRowsAndLineRanges)
{
    // A nonzero value in the last row asks for a further row, while in an earlier row it changes
    // nothing. A zero removes its row unless it is the only one, so the list keeps at least one
    // row.
    struct Case {
        int row, rows, value, change;
    } cases[] = {{0, 1, 12, kSearchAddRow},   {0, 2, 12, kSearchKeep},      {1, 2, 12, kSearchAddRow},
                 {0, 2, 0, kSearchRemoveRow}, {0, 1, 0, kSearchKeep},       {2, 3, 0, kSearchRemoveRow}};
    for (const Case &c : cases) EXPECT_EQ(searchRowEdited(c.row, c.rows, c.value), c.change) << c.row << "/" << c.rows;
    struct Range {
        int start, end, line;
        bool holds;
    } ranges[] = {{5, 5, 5, true}, {5, 9, 7, true},    {5, 9, 9, true},  {5, 9, 10, false},
                  {5, 9, 4, false}, {-1, -1, 1, false}, {-1, 3, 3, true}, {3, 5, 0, false}};
    for (const Range &r : ranges) EXPECT_EQ(symbolHoldsLine(r.start, r.end, r.line), r.holds) << r.start << ".." << r.end;
}

// Routine commands on a real program.
class RoutineCommands : public ::testing::Test {
protected:
    // The null hooks let the commands run without a window. If the assertion at the end fails, the
    // test body is skipped but TearDown still runs.
    void SetUp() override
    {
        setLinkerTrace(0);
        setUiHooks(nullptr);
        list = createProgramList();
        doc = newProgram(list, "calc.flx");
        ASSERT_NE(doc, nullptr);
    }
    // The clipboard copies go before the program list, because freeing the list closes the
    // database they live in.
    void TearDown() override
    {
        freeRoutineCopies(clip);
        freeProgramList(list);
    }
    // Returns the names in the document's own order, so the tests can check positions as well as
    // contents. Every kind other than kMainList reads the subroutines.
    std::vector<std::string> names(int kind)
    {
        std::vector<std::string> out;
        for (Flow *f : kind == kMainList ? doc->entries : doc->subroutines) out.push_back(f->name);
        return out;
    }
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    // Owned by the fixture and freed in TearDown. Pasting does not use the copies up, so one copy
    // can be pasted repeatedly.
    std::vector<Flow *> clip;
};

TEST_F(RoutineCommands, CreateAtEndOrBeforeARowAndRefuseTakenNames)
{
    // Position -1 appends to the list. Any other position is the row the new routine is put
    // before, so "c" at 1 lands between "a" and "b".
    ASSERT_NE(createRoutine(doc, kMainList, "a", -1), nullptr);
    ASSERT_NE(createRoutine(doc, kMainList, "b", -1), nullptr);
    Flow *c = createRoutine(doc, kMainList, "c", 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(names(kMainList), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(createRoutine(doc, kMainList, "a", -1), nullptr);
    EXPECT_EQ(createRoutine(doc, kMainList, "x y", -1), nullptr);
    // The other kind has names of its own.
    EXPECT_NE(createRoutine(doc, kFuncList, "a", -1), nullptr);
    EXPECT_TRUE(c->modified);
    EXPECT_GT(c->table->count, 0) << "a new routine starts with its start terminal";
    // The name is held twice, in the flow and in its database node, and both have to agree.
    EXPECT_EQ(instanceName(c->node), std::string("c"));
}

TEST_F(RoutineCommands, RenameRefusesAndKeepsTheOldName)
{
    Flow *a = createRoutine(doc, kMainList, "a", -1);
    createRoutine(doc, kMainList, "b", -1);
    EXPECT_STREQ(renameRoutine(doc, kMainList, a, "x.y"), "名前にスペース[ ]、ドット[.]は使用できません。");
    EXPECT_STREQ(renameRoutine(doc, kMainList, a, "b"), "ルーチン名が重複しています。");
    EXPECT_EQ(a->name, "a");
    // The routine's own name is in the list, yet this is not a duplicate: renaming to the same
    // name returns null just as a successful rename does.
    EXPECT_EQ(renameRoutine(doc, kMainList, a, "a"), nullptr);
    EXPECT_EQ(renameRoutine(doc, kMainList, a, "start"), nullptr);
    EXPECT_EQ(a->name, "start");
    EXPECT_EQ(instanceName(a->node), std::string("start"));
}

TEST_F(RoutineCommands, PasteTwiceGivesCopy0ThenCopy1)
{
    Flow *sort = createRoutine(doc, kFuncList, "sort", -1);
    setInstanceComment(sort->node, "並べ替え");
    // The clipboard copy keeps the plain name. The prefix is chosen at paste time, against the
    // names then present in the target program.
    copyRoutines(clip, {sort});
    ASSERT_EQ(clip.size(), 1u);
    EXPECT_EQ(clip[0]->name, "sort");
    // Position 1 lies past the only routine, so the first paste follows "sort". The second goes to
    // position 0 and ends up in front of it.
    std::vector<Flow *> first = pasteRoutines(doc, kFuncList, clip, 1);
    ASSERT_EQ(first.size(), 1u);
    std::vector<Flow *> second = pasteRoutines(doc, kFuncList, clip, 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(names(kFuncList), (std::vector<std::string>{"copy1_sort", "sort", "copy0_sort"}));
    EXPECT_EQ(instanceName(first[0]->node), std::string("copy0_sort"));
    ASSERT_NE(instanceComment(second[0]->node), nullptr);
    EXPECT_STREQ(instanceComment(second[0]->node), "並べ替え");
    EXPECT_EQ(first[0]->owner, doc);
    // A paste gets a database node of its own. With a shared node, renaming or deleting the copy
    // would affect the original.
    EXPECT_NE(first[0]->node, sort->node);
    // The original and the two pastes make three; the copy on the clipboard is not counted among
    // the program's subroutines.
    EXPECT_EQ(subroutinesOf(doc->database).size(), 3u);
}

TEST_F(RoutineCommands, DeleteTakesTheRoutineOutOfProgramAndDatabase)
{
    Flow *a = createRoutine(doc, kMainList, "a", -1);
    createRoutine(doc, kMainList, "b", -1);
    // Clears the traces of creating the routines, so the deletion is the only change left to
    // detect. The removed flow can no longer carry a flag itself, so the program has to remember
    // the change.
    doc->saved = 1;
    for (Flow *f : doc->entries) f->modified = 0;
    deleteRoutine(nullptr, doc, kMainList, a);
    EXPECT_EQ(names(kMainList), (std::vector<std::string>{"b"}));
    EXPECT_EQ(entriesOf(doc->database).size(), 1u);
    EXPECT_TRUE(hasUnsavedChanges(doc)) << "a deletion is a change to save";
}

// A bound pack's contents are saved with the routine that holds them: an
// edit or an undo in the pack's own window is a change the close and exit
// questions have to see.
TEST_F(RoutineCommands, EditInABoundPackWindowIsAChangeOfTheProgram)
{
    Flow *main = createRoutine(doc, kMainList, "main", -1);
    ASSERT_NE(main, nullptr);
    // The pack is built by hand and shares the owner and node of "main". It is not in the
    // program's routine lists; the program reaches it through the symbol record that holds it.
    Flow *pack = createFlow("main", kFlowPack);
    pack->owner = doc;
    pack->node = main->node;
    newFlowContents(pack);
    int p = newSymbol(main, kSymBoundPack);
    main->table->records[p].pack = pack;
    // Building the routine counts as a change, so the flags are cleared here. The assertion below
    // confirms the clean start, without which the later checks would prove nothing.
    main->modified = main->autoModified = 0;
    doc->saved = 1;
    ASSERT_FALSE(hasUnsavedChanges(doc));

    // No real window exists, so the scale and view size are set by hand before the layout is
    // computed.
    EditWindow ew;
    initFlowEdit(&ew.edit, pack);
    ew.edit.view.scale = 1.0;
    ew.edit.view.width = 600;
    ew.edit.view.height = 400;
    layoutEdit(&ew.edit);
    // Records the contents before the click, so that the undo further down has a step to return
    // to.
    recordStep(&ew.edit);
    // The edit state is shared by the whole process, so it is reset before use and again at the
    // end of the test.
    editState() = EditState{};
    editState().palette = paletteButtonOf(kSymDecision);
    editGesture(&ew, kGestureClick, 100, 70);
    ASSERT_TRUE(pack->modified) << "the click placed a symbol in the pack";
    EXPECT_TRUE(hasUnsavedChanges(doc));
    EXPECT_TRUE(main->autoModified) << "the automatic save sees it too";

    // All three flags are cleared again so that the undo alone has to report the change, not the
    // earlier click.
    main->modified = main->autoModified = pack->modified = 0;
    editGesture(&ew, kGestureUndo, 100, 70);
    EXPECT_TRUE(hasUnsavedChanges(doc));
    editState() = EditState{};
}

TEST_F(RoutineCommands, DeleteQuestionForOneAndForSeveral)
{
    Flow *a = createRoutine(doc, kMainList, "a", -1);
    Flow *b = createRoutine(doc, kMainList, "b", -1);
    Flow *c = createRoutine(doc, kMainList, "c", -1);
    setInstanceComment(a->node, "first");
    // A single routine is shown with its name and comment; for several, the question gives only
    // their number.
    EXPECT_EQ(deleteQuestion({a}), "[name]   :a\n[comment]:first\n上記を削除します。\n\n注意)この操作はやり直せません！\nよろしいですか？");
    EXPECT_EQ(deleteQuestion({a, b, c}), "選択中のフロー(3個)を削除します。\n\n注意)この操作はやり直せません！\nよろしいですか？");
}

// A routine with symbols, locals and statements survives the clipboard:
// the pasted copy is saved and read back like the original.
TEST(RoutineClipboard, PastedCopyOfLettersortSavesAndLoads)
{
    namespace fs = std::filesystem;
    setLinkerTrace(0);
    setUiHooks(nullptr);
    // The test saves over the program file, so it works on a copy in a folder of its own.
    fs::path dir = lettersortCopy("paste");
    setProgramDirectory((dir.string() + "/").c_str());
    std::string path = (dir / "lettersort.flx").string();

    // The list starts out null and is passed by address, so the load can supply it.
    ProgramList *list = nullptr;
    ProgramDocument *doc = loadProgram(&list, path.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->language, nullptr);
    ASSERT_FALSE(doc->entries.empty());
    Flow *main = doc->entries.front();
    int records = main->table->count;
    size_t entries = entriesOf(doc->database).size(); // the globals' hidden entry included
    std::vector<Flow *> clip;
    copyRoutines(clip, {main});
    std::vector<Flow *> pasted = pasteRoutines(doc, kMainList, clip, 1);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->name, "copy0_" + main->name);
    // Copied as a string because the flow that owns the name is freed before the comparison below.
    std::string mainName = main->name;
    ASSERT_EQ(saveProgram(doc, path.c_str(), kSaveNormal), 0);
    freeRoutineCopies(clip);
    freeProgramList(list);

    // Starting again from a null list makes the second load read everything from disk, with
    // nothing left over in memory.
    list = nullptr;
    doc = loadProgram(&list, path.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->entries.size(), 2u);
    EXPECT_EQ(doc->entries[0]->name, mainName);
    EXPECT_EQ(doc->entries[1]->name, "copy0_" + mainName);
    EXPECT_EQ(doc->entries[1]->table->count, records);
    // Compared with the earlier count and not with a fixed number, since the database holds a
    // hidden entry that doc->entries does not show.
    EXPECT_EQ(entriesOf(doc->database).size(), entries + 1);
    freeProgramList(list);
    setProgramDirectory("");
}

// The routine clipboard outlives the program it was copied from: closing
// that program leaves the copies whole, and they paste into another one.
TEST(RoutineClipboard, CopiesOutliveTheClosedSourceProgram)
{
    namespace fs = std::filesystem;
    setLinkerTrace(0);
    setUiHooks(nullptr);
    fs::path dir = lettersortCopy("clipclose");
    setProgramDirectory((dir.string() + "/").c_str());
    std::string path = (dir / "lettersort.flx").string();

    ProgramList *list = nullptr;
    ProgramDocument *doc = loadProgram(&list, path.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->entries.empty());
    // The name and the record count are taken by value, because closing the document ends the life
    // of the flow they come from.
    std::string mainName = doc->entries.front()->name;
    int records = doc->entries.front()->table->count;
    std::vector<Flow *> clip;
    copyRoutines(clip, {doc->entries.front()});
    ASSERT_EQ(clip.size(), 1u);
    // Only the document is closed. The list stays open and takes the next program, which keeps the
    // database behind the copies alive.
    closeDocument(list, doc);

    fs::path other = lettersortCopy("clipclose2");
    std::string otherPath = (other / "lettersort.flx").string();
    setProgramDirectory((other.string() + "/").c_str());
    doc = loadProgram(&list, otherPath.c_str());
    ASSERT_NE(doc, nullptr);
    std::vector<Flow *> pasted = pasteRoutines(doc, kMainList, clip, 1);
    ASSERT_EQ(pasted.size(), 1u);
    // The target is another copy of the same program, so the routine name is already taken there
    // and the paste gets a prefix.
    EXPECT_EQ(pasted[0]->name, "copy0_" + mainName);
    EXPECT_EQ(pasted[0]->table->count, records);
    EXPECT_EQ(saveProgram(doc, otherPath.c_str(), kSaveNormal), 0);
    // The application frees the clipboards before the programs (the
    // copies live in the name database the program list closes).
    freeRoutineCopies(clip);
    freeProgramList(list);
    setProgramDirectory("");
}

} // namespace

// The automatic save reaches the open programs through the editor's table:
// a changed program is written beside the executable under its module
// name, and the user's own file still counts as unsaved.
TEST(EditorHooks, AutomaticSaveWritesTheChangedProgram)
{
    namespace fs = std::filesystem;
    fs::path dir = lettersortCopy("autosave");
    AppState app;
    app.hooks = editorHooks();
    programDirectory = dir.string() + "/";
    ASSERT_EQ(app.hooks->openProgram(&app, (dir / "lettersort.flx").string().c_str()), 0);
    ASSERT_EQ(app.hooks->programCount(&app), 1);
    EXPECT_STREQ(app.hooks->moduleName(&app, 0), "lettersort");
    autoSaveAll(&app);
    fs::path saved = dir / fs::path(u8"【自動保存】lettersort.flx");
    EXPECT_FALSE(fs::exists(saved)) << "nothing changed yet";

    Flow *main = app.programList->documents.front()->entries.front();
    // The two flags work separately: autoModified makes the automatic save write the program,
    // while modified marks the user's own file as unsaved. The save clears only the first, so the
    // program still counts as changed afterwards.
    main->modified = main->autoModified = 1;
    autoSaveAll(&app);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(dir / fs::path(u8"【自動保存】lettersort.txm")));
    EXPECT_EQ(main->autoModified, 0);
    EXPECT_TRUE(hasUnsavedChanges(app.programList->documents.front()));
    app.hooks->freePrograms(&app);
    EXPECT_EQ(app.programList, nullptr);
    // The program directory is global, so it must not keep pointing at this test's folder when
    // other tests run.
    programDirectory.clear();
    setProgramDirectory("");
    // The table's model hooks know this test's application state.
    setUiHooks(nullptr);
    setLanguageHooks(nullptr);
}

// New routines take [direction], [size] and [xcnt] of the settings read at
// start, and again after the settings change.
TEST(EditorHooks, NewRoutinesTakeThePrintSettings)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "printdefaults";
    // Removes what an earlier run left behind, so the settings found below are the ones written
    // here.
    fs::remove_all(dir);
    fs::create_directories(dir);
    EnvSettings file;
    readEnvironmentText(&file, "", 0);
    file.direction = 1, file.size = 8, file.xcnt = 5;
    ASSERT_EQ(writeEnvironment(&file, (dir / "kestra.cfg").c_str()), 0);

    // The table is copied because one entry is replaced; changing the shared one would affect
    // other tests. The application keeps a pointer to this copy, so it has to outlive that use.
    AppHooks hooks = *editorHooks();
    hooks.programDirectoryOf = argvFolder;
    AppState app;
    app.hooks = &hooks;
    // The program folder is worked out from this path, which is how the settings file beside it is
    // found. The test creates no such executable.
    std::string exe = (dir / "kestravox").string();
    char *argv[] = {exe.data()};
    EXPECT_EQ(openFromCommandLine(1, argv, &app), (dir / "kestra.cfg").string());
    ProgramList *list = createProgramList();
    ProgramDocument *doc = newProgram(list, "prog");
    Flow *main = addEntryRoutine(doc, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->printDirection, 1);
    EXPECT_EQ(main->printSize, 8);
    EXPECT_EQ(main->printColumns, 5);

    // Changing the settings is followed by applyEnvironment, which passes them on to routines
    // created afterwards.
    envSettings.direction = 0, envSettings.size = 14, envSettings.xcnt = 2;
    applyEnvironment(&app);
    Flow *sub = addSubroutine(doc, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->printDirection, 0);
    EXPECT_EQ(sub->printSize, 14);
    EXPECT_EQ(sub->printColumns, 2);
    EXPECT_EQ(main->printSize, 8); // routines that exist keep theirs

    freeProgramList(list);
    // The settings are global too, so they are read anew and applied before the test ends, and
    // later routines do not inherit the values set above.
    readEnvironmentText(&envSettings, "", 0);
    applyEnvironment(&app);
    programDirectory.clear();
    setProgramDirectory("");
    setUiHooks(nullptr);
    setLanguageHooks(nullptr);
}

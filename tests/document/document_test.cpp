// Program documents: the program list, routines, unsaved changes, closing,
// freeing flows, window titles and the user-interface table.
#include "document/document.h"
#include "document/uihooks.h"
#include "linker/linker.h"
#include "symbols/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call that reaches the user-interface table.
struct Capture {
    // One line per hook call, in call order, so a test can compare the whole vector and catch
    // extra or missing calls as well as wrong text.
    std::vector<std::string> calls;
    // Addresses kept for identity and count only; the flows behind them are being freed.
    std::vector<Flow *> freed;
    // Starts at a dummy non-null address that is never dereferenced, so a title call that passes a
    // null database can be told from no call at all.
    Instance *titleDatabase = reinterpret_cast<Instance *>(1);
};
// The hooks are lambdas without captures, stored as plain function pointers, so they reach the
// running test's Capture through this global.
Capture *gCapture = nullptr;
// Only its address matters: it is the handle busyMessage hands out and closeBusy must get back.
int gBusy;

UiHooks captureHooks()
{
    UiHooks h{};
    h.messageBox = [](int x, int y, const char *text, uint32_t colour, int flag) {
        gCapture->calls.push_back("box " + std::to_string(x) + "," + std::to_string(y) + " " + text + " " +
                                  std::to_string(colour) + " " + std::to_string(flag));
    };
    h.busyMessage = [](const char *text) -> void * {
        gCapture->calls.push_back(std::string("busy ") + text);
        return &gBusy;
    };
    // A handle other than the one handed out is recorded as "close ?", which makes the comparison
    // in the test fail.
    h.closeBusy = [](void *handle) { gCapture->calls.push_back(handle == &gBusy ? "close busy" : "close ?"); };
    h.showTitle = [](Flow *, const char *title, Instance *db) {
        gCapture->calls.push_back(std::string("title ") + title);
        gCapture->titleDatabase = db;
    };
    h.flowFreed = [](Flow *flow) { gCapture->freed.push_back(flow); };
    return h;
}

// Gives each test a fresh list and a recording hook table. Both capture and hooks are members, so
// they live until TearDown has freed the list.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        // Set before the table is installed, since every hook dereferences gCapture without a
        // check.
        gCapture = &capture;
        hooks = captureHooks();
        setUiHooks(&hooks);
        list = createProgramList();
    }
    void TearDown() override
    {
        // The list goes first, while the hooks and gCapture still work: freeing documents frees
        // flows, and flowFreed writes to gCapture. Clearing the pointer earlier would dereference
        // null.
        freeProgramList(list);
        setUiHooks(nullptr);
        setPickerOps(nullptr);
        // Puts back the values that RoutinesAreNamedOncePerKind changes to 1, 14 and 5, so they do
        // not carry over into a later test.
        setRoutinePrintDefaults(0, 12, 3);
        gCapture = nullptr;
        // The list opened the linker database itself, so freeing the list has to close it again.
        // ProgramListLife covers a database that was open beforehand.
        EXPECT_EQ(linkerRoot(), nullptr);
    }

    Capture capture;
    UiHooks hooks{};
    ProgramList *list = nullptr;
};

TEST_F(DocumentTest, NewProgramTakesTheNameUpToItsFirstDot)
{
    ASSERT_NE(list->database, nullptr);
    ProgramDocument *doc = newProgram(list, "calc.flx");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->moduleName, "calc");
    EXPECT_EQ(doc->saved, -1);
    EXPECT_TRUE(doc->path.empty());
    EXPECT_EQ(fullName(doc->database), "calc@md$mo");
    EXPECT_EQ(instanceOwner(doc->module), list->moduleList);
    EXPECT_EQ(modulesOf(doc->module), std::vector<Instance *>{doc->database});
    // Duplicates are judged by the cut name: "calc", "calc.flx" and "calc.v2.flx" all come down to
    // "calc", so both calls here are refused with null.
    EXPECT_EQ(newProgram(list, "calc"), nullptr);
    EXPECT_EQ(newProgram(list, "calc.v2.flx"), nullptr);
    EXPECT_EQ(newProgram(list, nullptr), nullptr);
    ProgramDocument *other = newProgram(list, "other");
    ASSERT_NE(other, nullptr);
    // The three refused calls left nothing behind, neither a document nor a module in the list.
    EXPECT_EQ(list->documents, (std::vector<ProgramDocument *>{doc, other}));
    EXPECT_EQ(memberCount(list->moduleList), 2);
    EXPECT_EQ(findDocumentByModule(list, "other"), other);
}

TEST_F(DocumentTest, RoutinesAreNamedOncePerKind)
{
    // Has to come before the routine is added, because a new flow takes its print settings from
    // the defaults at creation.
    setRoutinePrintDefaults(1, 14, 5);
    ProgramDocument *doc = newProgram(list, "prog");
    Flow *main = addEntryRoutine(doc, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->type, kFlowEntry);
    EXPECT_EQ(main->owner, doc);
    EXPECT_EQ(main->name, "main");
    EXPECT_EQ(main->printDirection, 1);
    EXPECT_EQ(main->printSize, 14);
    EXPECT_EQ(main->printColumns, 5);
    EXPECT_EQ(main->printRange, 0);
    EXPECT_EQ(main->modified, 0);
    EXPECT_EQ(main->autoModified, 0);
    ASSERT_NE(main->table, nullptr);
    EXPECT_EQ(main->table->count, 0);
    EXPECT_TRUE(isEntryRoutine(main->node));
    EXPECT_EQ(fullName(main->node), "prog@md$mo.main@_entry$en");

    EXPECT_EQ(addEntryRoutine(doc, "main"), nullptr);
    EXPECT_EQ(addEntryRoutine(doc, nullptr), nullptr);
    Flow *sub = addSubroutine(doc, "main"); // another kind may share the name
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->type, kFlowSubroutine);
    EXPECT_TRUE(isSubroutine(sub->node));
    EXPECT_EQ(addSubroutine(doc, "main"), nullptr);
    EXPECT_NE(addSubroutine(doc, "Main"), nullptr); // exact comparison
    // One entry "main", and the subroutines "main" and "Main". The refused calls added nothing to
    // the document's vectors, nor to the lists in the database checked below.
    EXPECT_EQ(doc->entries.size(), 1u);
    EXPECT_EQ(doc->subroutines.size(), 2u);
    EXPECT_EQ(entriesOf(doc->database).size(), 1u);
    EXPECT_EQ(subroutinesOf(doc->database).size(), 2u);

    // Symbols of the routine get detail objects in its node.
    newFlowContents(main);
    int calc = newSymbol(main, kSymCalc);
    EXPECT_EQ(main->table->records[calc].detail->owner, flowList(main->node));
}

TEST_F(DocumentTest, LoadingCreatesRoutineFlowsWithoutNodes)
{
    ProgramDocument *doc = newProgram(list, "prog");
    Flow *e = createRoutineFlow(doc, "main", kFlowEntry);
    Flow *s = createRoutineFlow(doc, "main", kFlowSubroutine);
    // Unlike addEntryRoutine, this call does not refuse a repeated name and makes no node; here
    // both flows named "main" stay in entries, in order of creation.
    Flow *again = createRoutineFlow(doc, "main", kFlowEntry);
    EXPECT_EQ(e->node, nullptr);
    EXPECT_EQ(doc->entries, (std::vector<Flow *>{e, again}));
    EXPECT_EQ(doc->subroutines, std::vector<Flow *>{s});
    Flow *pack = createRoutineFlow(doc, "main", kFlowPack);
    EXPECT_EQ(doc->entries.size(), 2u);
    // A pack is not entered among the document's routines, so closing the document would not reach
    // it and the test frees it by hand.
    freeFlow(pack);
}

TEST_F(DocumentTest, UnsavedChanges)
{
    ProgramDocument *doc = newProgram(list, "prog");
    EXPECT_EQ(hasUnsavedChanges(doc), 1); // never saved, even with no routines
    Flow *a = addEntryRoutine(doc, "a");
    Flow *b = addSubroutine(doc, "b");
    doc->saved = 1; // as after a load
    EXPECT_EQ(hasUnsavedChanges(doc), 0);
    b->modified = 1;
    EXPECT_EQ(hasUnsavedChanges(doc), 1);
    b->modified = 0;
    a->autoModified = 1; // the automatic save does not count
    EXPECT_EQ(hasUnsavedChanges(doc), 0);
    a->modified = 1;
    EXPECT_EQ(hasUnsavedChanges(doc), 1);
    EXPECT_EQ(hasUnsavedChanges(nullptr), 0);
}

TEST_F(DocumentTest, ClosingKeepsTheOthersInOrder)
{
    ProgramDocument *a = newProgram(list, "a"), *b = newProgram(list, "b"), *c = newProgram(list, "c");
    Flow *f1 = addEntryRoutine(b, "main");
    Flow *f2 = addSubroutine(b, "sub");
    newFlowContents(f1);
    newSymbol(f1, kSymDecision);
    size_t before = nameTableSize();
    // The flows of the closed document are reported entry first, then subroutine, and its names
    // leave the name table, which is why "b" can be created again below.
    closeDocument(list, b);
    EXPECT_EQ(list->documents, (std::vector<ProgramDocument *>{a, c}));
    EXPECT_EQ(memberCount(list->moduleList), 2);
    EXPECT_EQ(capture.freed, (std::vector<Flow *>{f1, f2}));
    // system, module with its lists, two routines with theirs, two details.
    EXPECT_LT(nameTableSize(), before);
    EXPECT_EQ(FindFullName("b@md$mo"), nullptr);
    EXPECT_NE(FindFullName("a@md$mo"), nullptr);
    // The module name can be used again.
    EXPECT_NE(newProgram(list, "b"), nullptr);
}

TEST_F(DocumentTest, FreeFlowFreesBoundPacksOnce)
{
    ProgramDocument *doc = newProgram(list, "prog");
    Flow *main = addEntryRoutine(doc, "main");
    newFlowContents(main);
    int p1 = newSymbol(main, kSymBoundPack), p2 = newSymbol(main, kSymBoundPack);
    Flow *inner = createRoutineFlow(doc, "main", kFlowPack);
    // A pack has no node of its own; it borrows the routine's, so its symbols' details belong to
    // the routine.
    inner->node = main->node;
    newFlowContents(inner);
    Flow *nested = createRoutineFlow(doc, "main", kFlowPack);
    int q = newSymbol(inner, kSymBoundPack);
    inner->table->records[q].pack = nested;
    main->table->records[p1].pack = inner;
    main->table->records[p2].pack = createRoutineFlow(doc, "main", kFlowPack);
    // Kept for editing and still in the table: freed once.
    main->packFlows.push_back(inner);
    Flow *cut = createRoutineFlow(doc, "main", kFlowPack);
    main->packFlows.push_back(cut);
    freeFlow(main);
    // freeFlow leaves the pointer in entries. Without this line, TearDown would free main a second
    // time.
    doc->entries.clear();
    // main, inner, nested, the pack of p2 and cut make five. inner is reachable from both its
    // record and packFlows but counts once.
    EXPECT_EQ(capture.freed.size(), 5u);
}

TEST_F(DocumentTest, ClipboardFlowTakesItsDetailsAndNodeWithIt)
{
    ProgramDocument *doc = newProgram(list, "clip");
    // Moves the document from the open list to the clipboard, so that the list owns it in one
    // place and frees it once.
    list->documents.pop_back();
    list->clipboard = doc;
    Flow *clip = createRoutineFlow(doc, "clip1", kFlowClipboard);
    clip->node = createByClassName("clip1", "_entry");
    addEntry(doc->database, clip->node);
    newFlowContents(clip);
    newSymbol(clip, kSymCalc);
    newSymbol(clip, kSymDecision);
    size_t before = nameTableSize();
    list->clipboardSlots[0] = clip;
    freeFlow(clip);
    // The slot still holds the freed flow; left there, TearDown would free it again.
    list->clipboardSlots[0] = nullptr;
    EXPECT_EQ(FindFullName("clip@md$mo.clip1@_entry$en"), nullptr);
    EXPECT_LE(nameTableSize(), before - 4); // node, its lists, three details
    EXPECT_TRUE(entriesOf(doc->database).empty());
    // The list closes the clipboard document and the slots on its own.
    Flow *slot = createRoutineFlow(doc, "clip2", kFlowClipboard);
    slot->node = createByClassName("clip2", "_entry");
    addEntry(doc->database, slot->node);
    // Left filled on purpose, so that TearDown has a clipboard slot and a clipboard document to
    // free.
    list->clipboardSlots[4] = slot;
}

TEST_F(DocumentTest, WindowTitlesByFlowType)
{
    ProgramDocument *doc = newProgram(list, "prog");
    Flow *main = addEntryRoutine(doc, "main");
    Flow *sub = addSubroutine(doc, "calc");
    Flow *pack = createRoutineFlow(doc, "main", kFlowPack);
    Flow *clip = createRoutineFlow(doc, "clip3", kFlowClipboard);
    // A pack shows the program and routine it sits in, with the words in another order. A
    // clipboard flow shows only its own name and passes a null database.
    struct Case {
        Flow *flow;
        const char *title;
        Instance *db;
    } cases[] = {
        {main, "KESTRA Vox ﾒｲﾝﾙｰﾁﾝ <prog/main>  ORBIS WORKSHOPS", doc->database},
        {sub, "KESTRA Vox ｻﾌﾞﾙｰﾁﾝ <prog/calc>  ORBIS WORKSHOPS", doc->database},
        {pack, "ORBIS WORKSHOPS KESTRA PACK <prog/main>", doc->database},
        {clip, "KESTRA Vox ｸﾘｯﾌﾟﾎﾞｰﾄﾞ <clip3>  ORBIS WORKSHOPS", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(windowTitle(c.flow), c.title);
        capture.calls.clear();
        setWindowTitle(c.flow);
        EXPECT_EQ(capture.calls, std::vector<std::string>{std::string("title ") + c.title});
        EXPECT_EQ(capture.titleDatabase, c.db);
    }
    // A title never runs past its 512-byte buffer.
    main->name = std::string(2000, 'x');
    // 511 characters plus the terminating zero fill the 512 bytes.
    EXPECT_EQ(windowTitle(main).size(), 511u);
    freeFlow(pack);
    freeFlow(clip);
}

TEST_F(DocumentTest, MessagesReachTheInstalledTable)
{
    messageBox(-2, 0, "保存しました。", 0x7fff, 1);
    void *busy = busyMessage("自動保存中");
    closeBusy(busy);
    // 0x7fff appears as decimal 32767, and the x of -2 reaches the hook unchanged: centring is
    // worked out in messageBoxRect, not before the table is called.
    EXPECT_EQ(capture.calls, (std::vector<std::string>{"box -2,0 保存しました。 32767 1", "busy 自動保存中",
                                                        "close busy"}));
    // The console table prints instead.
    setUiHooks(nullptr);
    testing::internal::CaptureStdout();
    messageBox(10, 10, "abc");
    EXPECT_NE(busyMessage("wait"), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("message: abc\n"), std::string::npos);
    EXPECT_NE(out.find("wait\n"), std::string::npos);
}

TEST_F(DocumentTest, WindowSlotsAreReused)
{
    setUiHooks(nullptr);
    int w1, w2, w3;
    int a = registerWindow(&w1), b = registerWindow(&w2);
    EXPECT_NE(a, b);
    releaseWindow(&w1);
    // The lowest-cost check of reuse: w3 gets the slot w1 gave up, so w1 has to be given a third
    // slot when it registers again.
    EXPECT_EQ(registerWindow(&w3), a);
    int c = registerWindow(&w1);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    releaseWindow(&w1);
    releaseWindow(&w2);
    releaseWindow(&w3);
}

TEST(MessageGeometry, BoxSizeAndPlacement)
{
    // Width is 8 pixels a cell plus 16, with at least 16 cells: "ok" gives 16 * 8 + 16 = 144, and
    // 25 characters give 216. Height is 16 a line plus 32. An x of -2 centres both ways, giving
    // 248,216 here. A box too far right or down is moved to leave 32 pixels: 600,470 becomes
    // 464,400.
    struct Case {
        const char *name, *text;
        int x, y;
        MessageRect want;
    } cases[] = {
        {"short text is 16 cells wide", "ok", 100, 50, {100, 50, 144, 48}},
        {"longest line counts", "abc\n0123456789012345678901234", 0, 0, {0, 0, 216, 64}},
        {"two-byte characters are two cells", "あいうえおかきくけこ", 5, 5, {5, 5, 176, 48}},
        {"half-width katakana one cell", "ｱｲｳｴｵｶｷｸｹｺｱｲｳｴｵｶｷ", 5, 5, {5, 5, 152, 48}},
        {"centred", "ok", -2, 0, {(640 - 144) / 2, (480 - 48) / 2, 144, 48}},
        {"pulled inside on the right and bottom", "ok", 600, 470, {640 - 32 - 144, 480 - 32 - 48, 144, 48}},
        {"never negative", "ok", -50, -9, {0, 0, 144, 48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageRect r = messageBoxRect(c.text, c.x, c.y, 640, 480);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
    // The busy box adds 32 to the width and has no 16-cell minimum: three two-byte characters are
    // 6 cells, so 80 wide, and two lines make it 64 high.
    MessageRect busy = busyMessageRect("保存中\nwait");
    EXPECT_EQ(busy.width, 8 * 6 + 32);
    EXPECT_EQ(busy.height, 16 * 2 + 32);
}

// Picker trees come from the language code through its table.
int gPickersMade = 0, gPickersFreed = 0;
TEST_F(DocumentTest, DocumentsGetAndFreeTheirPickers)
{
    // Static because the table is still needed after the body ends: TearDown frees the list, and
    // with it the second document's pickers, before it resets the table.
    static const PickerOps ops = {
        []() -> LanguagePickers * {
            gPickersMade++;
            return reinterpret_cast<LanguagePickers *>(&gPickersMade);
        },
        [](LanguagePickers *) { gPickersFreed++; },
        nullptr,
    };
    setPickerOps(&ops);
    ProgramDocument *a = newProgram(list, "a");
    newProgram(list, "b");
    EXPECT_NE(a->pickers, nullptr);
    closeDocument(list, a);
    // One set was made for each document, but only the closed one has been freed so far.
    EXPECT_EQ(gPickersMade, 2);
    EXPECT_EQ(gPickersFreed, 1);
}

// Runs without the fixture because the database must be open before the list is created. The list
// then adopts it, and freeing the list removes the program but leaves the root for its opener to
// close.
TEST(ProgramListLife, LeavesAnOpenDatabaseOpen)
{
    setLinkerTrace(0);
    LinkerRoot *root = openLinker();
    ProgramList *list = createProgramList();
    EXPECT_EQ(list->database, root);
    newProgram(list, "x");
    freeProgramList(list);
    EXPECT_EQ(linkerRoot(), root);
    EXPECT_EQ(FindFullName("x@md$mo"), nullptr);
    closeLinker(root);
}

} // namespace

// Program file: the written text, round trips through save and load, kind
// detection, the load refusals, malformed files and interrupted saves.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "linker/basefile.h"
#include "linker/linker.h"
#include "symbols/symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test builds small programs in memory, saves them into a folder of its own, and compares the
// files, the reloaded documents and the message texts with what is expected. The fixture installs
// a message hook that appends to a vector reached through this pointer, so a test can count the
// messages of one step after clearing it. The usual path is build, saveProgram, closeDocument,
// loadProgram, because a path that is still open is refused. Malformed texts go straight to
// readProgramText instead. The later tests make or provoke the states of an interrupted save and
// check that a load gives a whole program or a refusal.
std::vector<std::string> *gMessages = nullptr;

// Binary mode keeps every byte, so the result can be compared exactly with programFileText. A file
// that cannot be opened gives "", the same as an empty one.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that ends with the statement, so the text is flushed and the file
// closed before the function returns. Earlier contents are replaced. A failed write is not
// reported here.
void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The instance file as saves wrote it before it held its program file's digest.
void dropDigest(const std::string &txm)
{
    // The file is rewritten in place. A fatal assertion in here ends only this helper, and the
    // calling test goes on.
    Instance *top = BaseLoadFile(txm.c_str());
    ASSERT_NE(top, nullptr);
    // Proves that the save did write a digest; otherwise the tests that rely on its absence would
    // pass without having removed anything.
    ASSERT_NE(getProperty(top, "FLXDIGEST"), nullptr);
    removeProperty(top, "FLXDIGEST");
    ASSERT_EQ(Instance_SaveFile(txm.c_str(), top, 0), 0);
    freeInstance(top);
}

// Installs process-wide state (trace level, UI hooks, program directory, source generator) around
// each test, so everything set here or in a test body has to be undone or replaced before the next
// one. build gives the standard program, whose record numbers many tests use directly.
class ProgramFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        gMessages = &messages;
        hooks = *consoleUiHooks();
        // Starts from the console hooks and replaces only the message box. The lambda captures
        // nothing, so it finds the running test's vector through gMessages.
        hooks.messageBox = [](int, int, const char *text, uint32_t, int) { gMessages->push_back(text); };
        setUiHooks(&hooks);
        // Names within a suite are unique, so each test gets its own folder. It is emptied first,
        // since files of an earlier run would upset the exact folder listings. The folder stays
        // after the test for inspection.
        dir = fs::path(KV_TEST_OUT_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The directory is given with its closing slash. Automatic saves and language libraries
        // are looked up from here, even when a test later points dir somewhere else.
        setProgramDirectory((dir.string() + "/").c_str());
        list = createProgramList();
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal assertion in the test body, so the scratch folder in
        // memory goes in that case too.
        if (!shmDir.empty()) fs::remove_all(shmDir);
        freeProgramList(list);
        // The hooks are taken out before gMessages is cleared, because the installed message box
        // dereferences that pointer. They also point at a member that ends with the fixture.
        setUiHooks(nullptr);
        // Tests install generators whose lambdas use statics of the test, one of them a pointer to
        // a local variable. Without this reset the next test would run with them.
        setSourceGenerator(nullptr);
        gMessages = nullptr;
    }

    std::string path(const char *name) const { return (dir / name).string(); }

    // Symbols below one another in a column, each joined to the one above.
    static int below(Flow *f, int above, int type)
    {
        // The new record takes the column of the one above and the next row, so a symbol at x 2, y
        // 5 gets one at x 2, y 6. The returned index is meant as the above argument of the next
        // call, which is how the columns in build grow.
        int r = newSymbol(f, type);
        SymbolTable *t = f->table;
        t->records[r].x = t->records[above].x;
        t->records[r].y = t->records[above].y + 1;
        setLink1(t, above, r, 1, kJoined);
        return r;
    }

    // A bound pack's contents: start, head and one calculation.
    Flow *packContents(Flow *routine)
    {
        // The pack takes the routine's owner and node before any symbol is made in it. It has no
        // node of its own: the detail objects of packed symbols belong in the flow list of the
        // surrounding routine, which the round trip test checks after loading.
        Flow *f = createFlow(routine->name.c_str(), kFlowPack);
        f->owner = routine->owner;
        f->node = routine->node;
        newFlowContents(f);
        below(f, 0, kSymCalc);
        return f;
    }

    // main: start, a (comment with "|" and a line feed), decision, bound
    // pack (holding a calc and a nested bound pack), free text with a look; one freed
    // slot. sub: start, bound pack, calc.
    ProgramDocument *build(const char *name = "prog")
    {
        ProgramDocument *doc = newProgram(list, name);
        Flow *main = addEntryRoutine(doc, "main");
        newFlowContents(main);
        SymbolTable *t = main->table;
        // newFlowContents has made records 0 (start) and 1 (head), so this one is 2, and the
        // following calls give 3 for gone, 4 for the decision, 5 for the pack and 6 for the free
        // text. A normal save drops slot 3, and the last three become 3, 4 and 5.
        int a = below(main, 0, kSymCalc);
        // The bar also separates fields in a record line and the line feed ends one, so this
        // comment survives only if strings are encoded.
        t->records[a].comment1 = "a|b\nc";
        // One of the five words that stand between the detail number and the two strings of a
        // record line. A value other than 0 shows that they are carried over and not just zeroed.
        t->records[a].saved[2] = 7;
        // Taken here but freed only at the end. Freed at once, its slot would be handed to the
        // decision, and the table would have no gap in the middle to compact or to keep.
        int gone = newSymbol(main, kSymCalc);
        int d = below(main, a, kSymDecision);
        int p = below(main, d, kSymBoundPack);
        Flow *inner = packContents(main);
        // Index 2 is the calculation packContents added, so the nested pack becomes record 3 of
        // inner. SaveAndLoadRoundTrip reaches it by that number.
        int nested = below(inner, 2, kSymBoundPack);
        inner->table->records[nested].pack = packContents(main);
        t->records[p].pack = inner;
        // Set to closed so that the state has something to show after loading.
        setPackClosed(t, p, 1);
        int ft = newSymbol(main, kSymFreeText);
        t->records[ft].comment2 = "free | text\nline 2";
        t->records[ft].x = 3;
        setFreeTextLook(&t->records[ft], FreeTextLook{20, kFreeTextColourSet | 0x03E0, 4});
        linkFreeText(t, ft);
        freeSymbol(t, gone);

        // A second routine with a pack of its own shows whether detail objects are looked up per
        // routine and not across the whole program.
        Flow *sub = addSubroutine(doc, "sub");
        newFlowContents(sub);
        int sp = below(sub, 0, kSymBoundPack);
        sub->table->records[sp].pack = packContents(sub);
        below(sub, sp, kSymCalc);
        return doc;
    }

    // The text of each message box in the order shown. Tests clear it before the step whose
    // messages they count.
    std::vector<std::string> messages;
    std::string shmDir; // a scratch folder in memory to remove
    UiHooks hooks{};
    // path() builds on this, so a test that assigns another folder moves all its later files
    // there.
    fs::path dir;
    ProgramList *list = nullptr;
};

TEST_F(ProgramFileTest, EmptyProgramIsTheHeaderOnly)
{
    ProgramDocument *doc = newProgram(list, "prog");
    // A string is written as its length in bytes and then the bytes in hex: "prog" is 4 bytes, 70
    // 72 6f 67. With both routine counts at 0 nothing follows the header.
    EXPECT_EQ(programFileText(doc, kSaveNormal), "KESTRA_VOX\n"
                                                 "version   :1.250000\n"
                                                 "modulename:[4] 70 72 6f 67|\n"
                                                 "entry     :0\n"
                                                 "subroutine:0\n");
}

TEST_F(ProgramFileTest, EmptyAndOneSymbolProgramsLoadBack)
{
    ProgramDocument *empty = newProgram(list, "empty");
    ProgramDocument *one = newProgram(list, "one");
    Flow *f = addSubroutine(one, "f");
    newSymbol(f, kSymStart);
    f->table->records[0].comment1 = "f"; // what loading gives record 0
    for (ProgramDocument *doc : {empty, one}) {
        // The path is built before closeDocument, since doc must not be read after that.
        std::string flx = path((doc->moduleName + ".flx").c_str());
        ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
        std::string saved = readText(flx);
        // Loading a path that is still open in the list is refused, so the document is closed
        // first. The comparison then really reads the file.
        closeDocument(list, doc);
        ProgramDocument *back = loadProgram(&list, flx.c_str());
        ASSERT_NE(back, nullptr) << flx;
        EXPECT_EQ(programFileText(back, kSaveNormal), saved);
    }
    // The program with one symbol was loaded last, so it is the last document of the list.
    Flow *g = list->documents.back()->subroutines.at(0);
    EXPECT_EQ(g->table->count, 1);
    // Record 0 stands for the routine itself: its detail is the routine's node and not a separate
    // detail object.
    EXPECT_EQ(g->table->records[0].detail, g->node);
    EXPECT_EQ(g->table->records[0].comment1, "f");
}

TEST_F(ProgramFileTest, OneSymbolIsTwoRecordLines)
{
    ProgramDocument *doc = newProgram(list, "p");
    Flow *f = addEntryRoutine(doc, "m");
    newSymbol(f, kSymStart);
    f->table->records[0].comment1 = "m";
    f->table->records[0].x = 2;
    std::string text = programFileText(doc, kSaveNormal);
    // The record count is 1, yet two record lines follow. The second is the blank record that
    // "blank :1,0" names, with a free chain of length 0 after it. In general a table writes count
    // + chain + 1 lines, here 1 + 0 + 1.
    std::string block = "\tstart_001{\n"
                        "\tflowname   :[1] 6d|\n"
                        "\tflowtype   :0\n"
                        "\tprint dir  :0\n"
                        "\tprint size :12\n"
                        "\tprint xcnt :3\n"
                        "\tprint range:0\n"
                        "\tstart grid :0,0\n"
                        "\tpage offset:0,0\n"
                        "\tstart rec  :-1,-1\n"
                        "\tindex size :100\n"
                        "\trecord     :1\n"
                        "\tblank      :1,0\n"
                        "\t     0|   0   0| 0  0  0|    1  0     -1|     0      0     -1|    -1|    -1|"
                        "    2,    0|      -1|0|0|0|0|0|[1] 6d|[0]|\n"
                        "\t     1|   1   0| 0  0  0|    1  0     -1|     0      0     -1|    -1|    -1|"
                        "    0,    0|      -1|0|0|0|0|0|[0]|[0]|\n"
                        "\t}end_001\n";
    // The substring runs to the end of the text, so the test also shows that nothing follows the
    // closing line.
    EXPECT_EQ(text.substr(text.find("\tstart_001")), block);
}

TEST_F(ProgramFileTest, EncodedStringsKeepAnyByte)
{
    // The last case is built with an explicit length of 4, because a plain literal would end at
    // its zero byte. Its bytes are a bar, a line feed, zero and 0xff. The empty string has no
    // space after its length.
    struct Case {
        std::string text, want;
    } cases[] = {
        {"abc", "[3] 61 62 63|"},
        {"", "[0]|"},
        {std::string("|\n\0\xff", 4), "[4] 7c 0a 00 ff|"},
    };
    for (const Case &c : cases) {
        // Begins with text already in the output to show that the function appends and does not
        // replace.
        std::string out = "x";
        writeEncodedString(out, c.text);
        EXPECT_EQ(out, "x" + c.want);
    }
}

TEST_F(ProgramFileTest, SaveAndLoadRoundTrip)
{
    int generated = 0;
    // The generator's lambdas capture nothing, so they reach the local counter through this static
    // pointer. It is valid only while this test runs; TearDown takes the generator out again.
    static int *gGenerated;
    gGenerated = &generated;
    // The first function names the source file by replacing the last four characters, so
    // "prog.flx" gives "prog.c"; a name shorter than four would not work. The second writes the
    // text and returns 0, or -1 when the write fails. The number it writes tells how often it has
    // run.
    static const SourceGenerator counting{
        [](ProgramDocument *, const char *program) { return std::string(program).replace(std::strlen(program) - 4, 4, ".c"); },
        [](ProgramDocument *, FILE *out) { return std::fprintf(out, "run %d\n", ++*gGenerated) > 0 ? 0 : -1; }};
    setSourceGenerator(&counting);
    ProgramDocument *doc = build();
    std::string flx = path("prog.flx");
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    // One save runs the generator once, and the file holds the text of that run.
    EXPECT_EQ(generated, 1);
    EXPECT_EQ(readText(path("prog.c")), "run 1\n");
    EXPECT_EQ(doc->saved, 1);
    EXPECT_EQ(hasUnsavedChanges(doc), 0);
    // Read before the document is closed and loaded, as the reference for the text the loaded
    // program gives.
    std::string saved = readText(flx);
    EXPECT_TRUE(fs::exists(path("prog.txm")));
    // Compacted: the freed slot is gone and detail numbers run from 10000.
    SymbolTable *t = doc->entries[0]->table;
    EXPECT_EQ(freeChainLength(t), 0);
    EXPECT_EQ(t->records[2].detailNumber, kFirstDetailNumber + 1); // head is 10000
    closeDocument(list, doc);

    ProgramDocument *back = loadProgram(&list, flx.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->saved, 1);
    EXPECT_EQ(back->path, flx);
    EXPECT_EQ(back->moduleName, "prog");
    ASSERT_EQ(back->entries.size(), 1u);
    ASSERT_EQ(back->subroutines.size(), 1u);
    {
        // The column index is ready for the first edit after loading.
        SymbolTable *lt = back->entries[0]->table;
        // The head of the index column for the start symbol must be that symbol. The range checks
        // are fatal because headCol is used as an array index right after.
        ASSERT_GE(lt->startLine, 0);
        int headCol = static_cast<int>(lt->records[lt->startLine].x);
        ASSERT_GE(headCol, 0);
        ASSERT_LT(headCol, lt->indexSize);
        EXPECT_EQ(lt->index[headCol].head, lt->startLine);
    }
    // Written again without changes, the loaded program gives the same file.
    EXPECT_EQ(programFileText(back, kSaveAuto), saved);

    Flow *main = back->entries[0];
    SymbolTable *m = main->table;
    EXPECT_EQ(m->records[0].detail, main->node);
    EXPECT_EQ(m->records[0].comment1, "main");
    // Still record 2: only the freed slot 3 was dropped, so the numbers below it did not move.
    EXPECT_EQ(m->records[2].comment1, "a|b\nc");
    EXPECT_EQ(m->records[2].saved[2], 7);
    // Compaction has given the free text another number, so it is found through the table's
    // freeText field and not by the number from build.
    int ft = m->freeText;
    ASSERT_GE(ft, 0);
    EXPECT_EQ(m->records[ft].comment2, "free | text\nline 2");
    // Its look rides in link words that compaction does not renumber.
    FreeTextLook look = freeTextLook(m->records[ft]);
    EXPECT_EQ(20, look.size);
    EXPECT_EQ(kFreeTextColourSet | 0x03E0, look.colour);
    EXPECT_EQ(4, look.font);
    // Following the links from record 2 avoids fixed numbers for the records behind the dropped
    // slot, and checks at the same time that compaction has renumbered the links.
    int decision = nextOf(m, 2);
    EXPECT_EQ(decisionYesDown(m, decision), 1);
    int pack = nextOf(m, decision);
    ASSERT_EQ(symbolType(m, pack), kSymBoundPack);
    EXPECT_EQ(packClosed(m, pack), 1);
    Flow *inner = m->records[pack].pack;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->type, kFlowPack);
    // Every symbol found its detail object in its own routine's flow list.
    for (Flow *f : {main, inner, inner->table->records[3].pack}) {
        ASSERT_NE(f, nullptr);
        // Starts at 1 because record 0 of a routine has the node as its detail. After a normal
        // save there is no free slot, so count covers exactly the used records.
        for (int i = 1; i < f->table->count; i++) {
            SCOPED_TRACE(i);
            // Free text is left out of the check for a detail object.
            if (f->table->records[i].type == kSymFreeText) continue;
            ASSERT_NE(f->table->records[i].detail, nullptr);
            EXPECT_EQ(f->table->records[i].detail->owner, flowList(main->node));
        }
    }
    Flow *sub = back->subroutines[0];
    Flow *subPack = sub->table->records[nextOf(sub->table, 0)].pack;
    ASSERT_NE(subPack, nullptr);
    ASSERT_NE(subPack->table->records[2].detail, nullptr);
    // The owner is the list of sub, not of main: a pack's symbols belong to the routine the pack
    // stands in.
    EXPECT_EQ(subPack->table->records[2].detail->owner, flowList(sub->node));
    // Missing "LANG": reported, and the program is loaded anyway.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("言語ライブラリファイルが見つかりません。"), std::string::npos);
}

TEST_F(ProgramFileTest, SaveDestroysDetailObjectsNoSymbolUses)
{
    ProgramDocument *doc = build();
    Flow *main = doc->entries[0];
    // An object in main's flow list that no record refers to, made without a symbol on purpose.
    NewDetail stray = newSymbolDetail(main->node);
    ASSERT_NE(stray.detail, nullptr);
    size_t before = flowMembers(main->node).size();
    // The removal is reported on standard output and not through the message box, so the output is
    // captured around the save.
    testing::internal::CaptureStdout();
    ASSERT_EQ(saveProgram(doc, path("prog.flx").c_str(), kSaveNormal), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error: ["), std::string::npos); // the console line is UTF-8
    // Exactly one object less: the stray is gone and every object that a symbol uses is still
    // there.
    EXPECT_EQ(flowMembers(main->node).size(), before - 1);
    for (Instance *d : flowMembers(main->node)) EXPECT_GE(detailNumber(d), kFirstDetailNumber);
}

TEST_F(ProgramFileTest, AutomaticSaveKeepsFreeSlotsAndUnsavedState)
{
    ProgramDocument *doc = build();
    // Makes a document that was saved once and then changed. The automatic save goes to another
    // file, so it must leave the document unsaved, or later changes could be dropped without a
    // question.
    doc->saved = 1;
    doc->entries[0]->modified = 1;
    std::string autoPath = autoSavePath("prog");
    EXPECT_EQ(autoPath, dir.string() + "/【自動保存】prog.flx");
    ASSERT_EQ(saveProgram(doc, autoPath.c_str(), kSaveAuto), 0);
    EXPECT_EQ(hasUnsavedChanges(doc), 1);
    SymbolTable *t = doc->entries[0]->table;
    // In the table from build the blank slot is 3, the count of used records is 6 and the free
    // chain is 1 long. The loaded table must show the same numbers, since an automatic save does
    // not compact.
    int blank = t->blank, count = t->count;
    EXPECT_EQ(freeChainLength(t), 1);
    closeDocument(list, doc);

    ProgramDocument *back = loadProgram(&list, autoPath.c_str());
    ASSERT_NE(back, nullptr);
    Flow *main = back->entries[0];
    EXPECT_EQ(main->table->count, count);
    EXPECT_EQ(main->table->blank, blank);
    EXPECT_EQ(freeChainLength(main->table), 1);
    // A new symbol takes the first free slot. This shows that the chain read from the file works
    // and was not merely counted.
    EXPECT_EQ(newSymbol(main, kSymCalc), blank);
}

TEST_F(ProgramFileTest, LanguageLibraryFromTheProgramDirectory)
{
    // Written into the folder SetUp has made the program directory, where the LANG property's file
    // name is looked up.
    Instance *lang = createByClassName("c", "lang");
    setDefinition(lang, "KEY_IF_", "if (%s) {", nullptr);
    ASSERT_EQ(Instance_SaveFile(path("c.lng").c_str(), lang, 0), 0);
    freeInstance(lang);
    struct Case {
        const char *value;
        // Of the four values only the first names the file made above. For the others the program
        // still loads, without a language and with one message.
        bool found;
    } cases[] = {{"c.lng", true}, {"../c.lng", false}, {"sub/c.lng", false}, {"none.lng", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        messages.clear();
        ProgramDocument *doc = build();
        // The property belongs to the database, which goes into the instance file. It has to be
        // set before the save for the load to see it.
        setProperty(doc->database, "LANG", c.value);
        ASSERT_EQ(saveProgram(doc, path("prog.flx").c_str(), kSaveNormal), 0);
        closeDocument(list, doc);
        ProgramDocument *back = loadProgram(&list, path("prog.flx").c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->language != nullptr, c.found);
        if (c.found) {
            EXPECT_TRUE(messages.empty());
            EXPECT_STREQ(getDefinition(back->language, "KEY_IF_"), "if (%s) {");
            // Finding the library is not enough: it must also be attached to the module, and be
            // the only one there.
            EXPECT_EQ(languagesOf(back->module), std::vector<Instance *>{back->language});
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("言語ライブラリファイルが見つかりません。"), std::string::npos);
        }
        closeDocument(list, back);
    }
}

TEST_F(ProgramFileTest, KindDetection)
{
    // The marker counts only at the start of the text: on a second line, or after thirty digits,
    // the kind is -1. When both names stand in the first line, as in "KESTRA_VOX MORVANE", the
    // result is 3 and not 1. An empty text gives -1, as does a missing file.
    struct Case {
        const char *text;
        int kind;
    } cases[] = {
        {"KESTRA_VOX\nversion   :1.250000\n", 1},
        {"KESTRA_REV\n", 2},
        {"MORVANE\n", 3},
        {"KESTRA_VOX MORVANE\n", 3},
        {"KESTRA_VOX version\n", 0},
        {"version\n", 0},
        {"hello\nKESTRA_VOX\n", -1},
        {"012345678901234567890123456789KESTRA_VOX\n", -1},
        {"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detectTextKind(c.text, strlen(c.text)), c.kind);
        // Each text also goes through a file, so both functions must agree on it.
        writeText(path("kind.flx"), c.text);
        EXPECT_EQ(detectFileKind(path("kind.flx").c_str()), c.kind);
    }
    EXPECT_EQ(detectFileKind(path("missing.flx").c_str()), -1);
}

TEST_F(ProgramFileTest, LoadRefusals)
{
    ProgramDocument *doc = build();
    std::string flx = path("prog.flx");
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    // An open program is recognised by its path, so the document is given the path that is loaded
    // next.
    doc->path = flx;
    messages.clear();
    EXPECT_EQ(loadProgram(&list, flx.c_str()), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{flx + "は既に編集中です。"});
    // The refused load has added no second document.
    EXPECT_EQ(list->documents.size(), 1u);

    // This text has kind 0, the number that appears in brackets in the expected message.
    writeText(path("other.flx"), "KESTRA_VOX version\n");
    messages.clear();
    EXPECT_EQ(loadProgram(&list, path("other.flx").c_str()), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"[" + path("other.flx") +
                                                 "]\nKESTRA_VOXのファイルでは有りません。[0]\nファイルは利用できません。"});

    // A program file without its instance file.
    fs::copy_file(flx, path("alone.flx"));
    messages.clear();
    EXPECT_EQ(loadProgram(&list, path("alone.flx").c_str()), nullptr);
    // Only the program file was copied; without alone.txm beside it the load stops with one
    // message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(list->documents.size(), 1u);

    // A damaged program file beside a good instance file (of an older save,
    // which holds no digest to refuse the pair by).
    std::string text = readText(flx);
    // Half of the text still begins with a valid header, so the damage shows only while the
    // routines are read.
    writeText(path("broken.flx"), text.substr(0, text.size() / 2));
    fs::copy_file(path("prog.txm"), path("broken.txm"));
    dropDigest(path("broken.txm"));
    messages.clear();
    EXPECT_EQ(loadProgram(&list, path("broken.flx").c_str()), nullptr);
    ASSERT_EQ(messages.size(), 2u); // no language library, then the damage
    EXPECT_NE(messages[1].find("プログラムファイルが壊れています。"), std::string::npos);
    // The half-read document has been taken out of the list again.
    EXPECT_EQ(list->documents.size(), 1u);

    // A list is made when there is none.
    ProgramList *none = nullptr;
    // The program is loaded into another list next, after its document in this one is closed.
    closeDocument(list, doc);
    ProgramDocument *loaded = loadProgram(&none, flx.c_str());
    ASSERT_NE(none, nullptr);
    EXPECT_NE(loaded, nullptr);
    // Both lists now hold the same database. The new one is freed here and the fixture's list
    // later in TearDown.
    EXPECT_EQ(none->database, list->database);
    freeProgramList(none);
}

TEST_F(ProgramFileTest, VersionOneRecordsHaveNoSavedWords)
{
    ProgramDocument *doc = newProgram(list, "old");
    Flow *made = addEntryRoutine(doc, "main");
    doc->entries.clear(); // the routine node stays; the flow comes from the file
    // In these lines the two strings follow the detail number directly, without the five saved
    // words between them. One line ends in a carriage return and line feed, which has to be
    // accepted as well.
    std::string text = "KESTRA_VOX\nversion   :1.000000\nmodulename:[3] 6f 6c 64|\nentry     :1\nsubroutine:0\n"
                       "\tstart_001{\n\tflowname   :[4] 6d 61 69 6e|\n\tflowtype   :0\n\tprint dir  :0\n"
                       "\tprint size :12\n\tprint xcnt :3\n\tprint range:0\n\tstart grid :20,3\n"
                       "\tpage offset:0,0\n\tstart rec  :1,-1\n\tindex size :100\n\trecord     :2\n"
                       "\tblank      :2,0\n"
                       "\t     0|   0   0| 0  0  0|    1  2     -1|     0      0     -1|     1|    -1|"
                       "   12,   10|      -1|[0]|[0]|\r\n"
                       "\t     1|   0  59| 0  0  0|    0  2      0|     0      0     -1|    -1|    -1|"
                       "   12,    9|      -1|[0]|[0]|\n"
                       "\t     2|   1   0| 0  0  0|    1  0     -1|     0      0     -1|    -1|    -1|"
                       "    0,    0|      -1|[0]|[0]|\n"
                       "\t}end_001\n";
    std::string error;
    // Frees the flow that addEntryRoutine made. The entries list was cleared before, so it no
    // longer holds this pointer.
    freeFlow(made);
    ASSERT_EQ(readProgramText(doc, text.data(), text.size(), &error), 0) << error;
    ASSERT_EQ(doc->entries.size(), 1u);
    SymbolTable *t = doc->entries[0]->table;
    // The file gives a count of 2 and three record lines: records 0 and 1 and the blank record 2.
    EXPECT_EQ(t->count, 2);
    // Words the file does not hold are read as 0.
    EXPECT_EQ(t->records[0].saved[0], 0);
    EXPECT_EQ(t->records[0].x, 12.0f);
    // The flow read from the file is joined to the existing routine node through its name, "main".
    EXPECT_EQ(t->records[0].detail, doc->entries[0]->node);
    // The file holds an empty string here; record 0 takes the routine's name instead.
    EXPECT_EQ(t->records[0].comment1, "main");
    // Smallest x 12 (above 5): the start grid moves to 20 - 12 + 5; the
    // smallest y is the start grid's own 3, which stays.
    EXPECT_EQ(t->startX, 13.0f);
    EXPECT_EQ(t->startY, 3.0f);
    EXPECT_EQ(t->capacity, 12);
}

TEST_F(ProgramFileTest, MalformedFilesAreRefused)
{
    ProgramDocument *doc = build();
    std::string good = programFileText(doc, kSaveAuto);
    std::string error;
    // The unchanged text must be accepted first, or the refusals below would prove nothing. A null
    // document is allowed: the text is then read without one.
    ASSERT_EQ(readProgramText(nullptr, good.data(), good.size(), &error), 0) << error;
    // Changes only the first occurrence, so the table edits fall on the first block that matches.
    // A pattern that is not found fails the test, since the good text would otherwise run as a
    // malformed one.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Each text changes one thing and leaves the rest good, so the refusal comes from that change.
    // For example, main has 6 used records and a free chain of 1, which makes 8 record lines. With
    // the count set to 5 only 7 are expected, and an eighth stands where the block should end.
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"no marker", replaced("KESTRA_VOX", "KESTRA_VOY")},
        {"routine count beyond the file", replaced("entry     :1", "entry     :99999999")},
        {"negative routine count", replaced("subroutine:1", "subroutine:-1")},
        {"record count beyond the file", replaced("record     :6", "record     :2000000000")},
        {"negative record count", replaced("record     :6", "record     :-3")},
        {"free chain beyond the file", replaced("blank      :", "blank      :0,999999999\n\tx:")},
        {"record count off by one", replaced("record     :6", "record     :5")},
        {"index size negative", replaced("index size :100", "index size :-1")},
        {"link outside the table", replaced("    1  0      2|", "    1  0   9999|")},
        {"string longer than the file", replaced("[5] 61 7c 62 0a 63|", "[99999] 61|")},
        {"bad string byte", replaced("[5] 61 7c 62 0a 63|", "[5] 61 7c 62 0a zz|")},
        {"grid position not finite", replaced("start grid :0,0", "start grid :1e300,0")},
        {"number out of range", replaced("start rec  :1,", "start rec  :99999999999,")},
        {"start record outside", replaced("start rec  :1,", "start rec  :50,")},
        {"garbage", "KESTRA_VOX\n\x01\x02\x03"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_EQ(readProgramText(doc, c.text.data(), c.text.size(), &error), -1);
        EXPECT_FALSE(error.empty());
    }
    // Every cut of the file is refused, and the document keeps its flows.
    size_t flows = doc->entries.size() + doc->subroutines.size();
    for (size_t n = 0; n < good.size(); n++) {
        error.clear();
        // Fatal, so a failure stops at the first bad length instead of repeating for thousands of
        // others. The last value of n leaves out only the final line feed, and that text is
        // refused too.
        ASSERT_EQ(readProgramText(doc, good.data(), n, &error), -1) << n;
        ASSERT_FALSE(error.empty());
    }
    // A refused read adds no flows, not even those it had finished before the damage.
    EXPECT_EQ(doc->entries.size() + doc->subroutines.size(), flows);
}

// The record count is checked against the lines left in the file, counted
// only as far as needed: the count that just fits passes the check, one more
// is refused at the right line, with or without a line feed at the end.
TEST_F(ProgramFileTest, RecordCountIsCheckedAgainstTheLinesLeft)
{
    ProgramDocument *doc = build();
    std::string good = programFileText(doc, kSaveNormal);
    // Takes the last header block of the text, so few lines are left behind it.
    size_t rec = good.rfind("record     :"), blank = good.find("blank      :", rec);
    // The first byte after the blank line, where the block's record lines begin.
    size_t here = good.find('\n', blank) + 1;
    long chain = std::stol(good.substr(good.find(',', blank) + 1));
    for (bool lastLineFeed : {true, false}) {
        SCOPED_TRACE(lastLineFeed);
        std::string text = lastLineFeed ? good : good.substr(0, good.size() - 1);
        // Counts the lines from here to the end. The last character is left out and 1 is added, so
        // the result is the same whether or not the text ends in a line feed.
        long left = 1 + std::count(text.begin() + static_cast<long>(here), text.end() - 1, '\n');
        // The number, counted from 1, of the first record line, which the error message must name.
        long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(here), '\n');
        // A count needs count + chain + 1 lines. With 10 lines left and a chain of 0, a count of 9
        // just fits and 10 is one too many.
        for (long count : {left - chain - 1, left - chain}) {
            std::string t = text;
            size_t at = rec + std::strlen("record     :");
            t.replace(at, t.find('\n', at) - at, std::to_string(count));
            std::string error;
            // Both counts are refused. The one that fits gets past the check and fails later,
            // because the lines behind the block are not its records; only the message tells the
            // two apart.
            EXPECT_EQ(readProgramText(nullptr, t.data(), t.size(), &error), -1);
            bool tooMany = error.rfind("record count larger than the file", 0) == 0;
            EXPECT_EQ(tooMany, count == left - chain) << error;
            if (tooMany) {
                EXPECT_EQ(error, "record count larger than the file (line " + std::to_string(line) + ")");
            }
        }
    }
}

// Hand-edited numbers need not run densely from 10000: every symbol still
// finds its detail object by number; a number given twice is refused.
TEST_F(ProgramFileTest, DetailObjectsAreFoundByAnyNumbers)
{
    ProgramDocument *doc = build();
    std::string text = programFileText(doc, kSaveNormal);
    // A copy, because a successful read appends its flows to the document's own lists.
    std::vector<Flow *> routines = doc->entries;
    routines.insert(routines.end(), doc->subroutines.begin(), doc->subroutines.end());
    // Taken after the text is written, so they are the numbers that the text holds. They also
    // serve to put the objects back after each case.
    std::vector<std::pair<Instance *, int32_t>> numbers;
    for (Flow *r : routines)
        for (Instance *m : flowMembers(r->node)) numbers.emplace_back(m, detailNumber(m));
    int32_t calc = -1, decision = -1;
    // Finds the numbers of main's first calculation and first decision, the pair that shares one
    // number in the "twice" cases.
    for (const SymbolRecord &r : doc->entries[0]->table->records) {
        if (r.type == kSymCalc && calc < 0) calc = r.detailNumber;
        if (r.type == kSymDecision && decision < 0) decision = r.detailNumber;
    }
    ASSERT_GE(calc, kFirstDetailNumber);
    ASSERT_GE(decision, kFirstDetailNumber);

    // Each record line's detail number (its ninth field) through map.
    auto renumbered = [&](const std::function<int32_t(int32_t)> &map) {
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line)) {
            size_t s = line.find_first_not_of('\t'), bar = line.find('|');
            // A record line has only digits and spaces between its tabs and its first bar. Header
            // lines such as "flowname" start with a letter and are passed over.
            if (s != std::string::npos && bar != std::string::npos && line.find_first_not_of(" 0123456789", s) == bar) {
                size_t from = 0;
                // Steps past eight bars. from then stands at the start of the ninth field and to
                // at the bar that closes it.
                for (int k = 0; k < 8; k++) from = line.find('|', from) + 1;
                size_t to = line.find('|', from);
                int32_t n = std::stoi(line.substr(from, to - from));
                // The value -1 means no detail object and stays. Other numbers are written without
                // padding, so the width of the field changes and the reader must not depend on it.
                if (n != -1) line.replace(from, to - from, std::to_string(map(n)));
            }
            out += line + "\n";
        }
        return out;
    };
    // Pairs of flows, the read one against the built one, bound packs included.
    std::function<void(Flow *, Flow *, bool)> expectSame = [&](Flow *built, Flow *read, bool twice) {
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->table->count, built->table->count);
        for (int i = 1; i <= built->table->count; i++) {
            SCOPED_TRACE(i);
            const SymbolRecord &b = built->table->records[i], &r = read->table->records[i];
            bool second = twice && b.detailNumber == decision;
            // Compares pointers: the read flow is looked up in the same document, so it must hold
            // the very object of the built one.
            EXPECT_EQ(r.detail, second ? nullptr : b.detail);
            if (b.pack) expectSame(b.pack, r.pack, twice);
        }
    };
    struct Case {
        const char *name;
        // The sparse spread turns 10000 into -7, 10001 into 99996 and 10002 into 199999. It gives
        // negative numbers and wide gaps but never -1, which would mean no object.
        int32_t (*spread)(int32_t);
        bool twice; // the decision given the calculation's number
    } cases[] = {
        {"dense", [](int32_t n) { return n; }, false},
        {"sparse", [](int32_t n) { return (n - kFirstDetailNumber) * 100003 - 7; }, false},
        {"dense, one number twice", [](int32_t n) { return n; }, true},
        {"sparse, one number twice", [](int32_t n) { return (n - kFirstDetailNumber) * 100003 - 7; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto map = [&](int32_t n) { return n == -1 ? -1 : c.spread(c.twice && n == decision ? calc : n); };
        // The objects and the text are renumbered through the same map, so they still match each
        // other. In the "twice" cases two objects carry the calculation's number.
        for (auto &[m, n] : numbers) setDetailNumber(m, map(n));
        std::string edited = renumbered(map), error;
        size_t built = routines.size();
        if (c.twice) {
            // Two symbols would share one statement (and free it twice).
            EXPECT_EQ(readProgramText(doc, edited.data(), edited.size(), &error), -1);
            EXPECT_NE(error.find("routine main, record "), std::string::npos) << error;
            EXPECT_NE(error.find(": detail number used by two symbols"), std::string::npos) << error;
            EXPECT_EQ(doc->entries.size(), 1u);
            // Puts the numbers back before the next case, whose map starts from the original ones.
            for (auto &[m, n] : numbers) setDetailNumber(m, n);
            continue;
        }
        ASSERT_EQ(readProgramText(doc, edited.data(), edited.size(), &error), 0) << error;
        // The document still holds its built routine at index 0 of each list; the flows just read
        // stand behind it.
        std::vector<Flow *> read(doc->entries.begin() + 1, doc->entries.end());
        read.insert(read.end(), doc->subroutines.begin() + 1, doc->subroutines.end());
        ASSERT_EQ(read.size(), built);
        for (size_t i = 0; i < built; i++) expectSame(routines[i], read[i], c.twice);
        // The flows are freed before the lists are cut to one entry, because resize only drops the
        // pointers.
        for (Flow *f : read) freeFlow(f);
        doc->entries.resize(1);
        doc->subroutines.resize(1);
        for (auto &[m, n] : numbers) setDetailNumber(m, n);
    }
}

// Trailing bytes after the last routine are not read; a file that fills its
// last page exactly loads like any other.
TEST_F(ProgramFileTest, FileFillingItsLastPageLoads)
{
    ProgramDocument *doc = build();
    std::string flx = path("prog.flx");
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    std::string saved = readText(flx);
    closeDocument(list, doc);
    dropDigest(path("prog.txm")); // the digest would refuse the changed file
    long page = sysconf(_SC_PAGESIZE);
    // The second value pads the file to a multiple of the page size. With pages of 4096, a file of
    // 5000 bytes gets 3192 line feeds and ends at 8192, so no spare byte follows the text in its
    // last page.
    for (long extra : {0L, page - static_cast<long>(saved.size()) % page}) {
        SCOPED_TRACE(extra);
        writeText(flx, saved + std::string(static_cast<size_t>(extra), '\n'));
        ProgramDocument *back = loadProgram(&list, flx.c_str());
        ASSERT_NE(back, nullptr);
        // The padding leaves no trace: the loaded program gives the text as it was first saved.
        EXPECT_EQ(programFileText(back, kSaveAuto), saved);
        closeDocument(list, back);
    }
}

TEST_F(ProgramFileTest, DeeplyNestedPacksAreRefused)
{
    constexpr int kMaxDepthTried = 80;
    // Writes one flow with record 0 and the blank record 1. The contents of a pack stand directly
    // after the line of the record that holds it, which is why inner goes between the two lines.
    // Record 0 has type 30 when it holds a pack and 2 otherwise.
    auto block = [](int depth, const std::string &inner, bool pack) {
        std::string tabs(static_cast<size_t>(depth), '\t');
        std::string s = tabs + "start_001{\n" + tabs + "flowname   :[1] 6d|\n" + tabs + "flowtype   :10\n" + tabs +
                        "print dir  :0\n" + tabs + "print size :12\n" + tabs + "print xcnt :3\n" + tabs +
                        "print range:0\n" + tabs + "start grid :0,0\n" + tabs + "page offset:0,0\n" + tabs +
                        "start rec  :-1,-1\n" + tabs + "index size :1\n" + tabs + "record     :1\n" + tabs +
                        "blank      :1,0\n";
        s += tabs + "     0|   0  " + (pack ? "30" : " 2") + "| 0  0  0|    1  0     -1|     0      0     -1|    -1|"
             "    -1|    0,    0|      -1|0|0|0|0|0|[0]|[0]|\n";
        s += inner;
        s += tabs + "     1|   1   0| 0  0  0|    1  0     -1|     0      0     -1|    -1|    -1|    0,    0|"
                    "      -1|0|0|0|0|0|[0]|[0]|\n";
        return s + tabs + "}end_001\n";
    };
    // Builds from the innermost level outwards, since each block needs the finished text of the
    // one inside it. For 3 levels the calls are depth 3 without a pack, then 2 and 1 with one.
    auto program = [&](int levels) {
        std::string inner;
        for (int i = levels; i >= 1; i--) inner = block(i, inner, i < levels);
        return "KESTRA_VOX\nversion   :1.250000\nmodulename:[1] 70|\nentry     :1\nsubroutine:0\n" + inner;
    };
    std::string error;
    // Ten levels must load and eighty must not, so the limit lies between them. The test does not
    // fix its exact value.
    std::string ok = program(10), deep = program(kMaxDepthTried);
    EXPECT_EQ(readProgramText(nullptr, ok.data(), ok.size(), &error), 0) << error;
    EXPECT_EQ(readProgramText(nullptr, deep.data(), deep.size(), &error), -1);
    EXPECT_NE(error.find("nested"), std::string::npos);
}

TEST_F(ProgramFileTest, FailedWriteKeepsTheOldFilesAndIsReported)
{
    ProgramDocument *doc = build();
    std::string flx = path("prog.flx");
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    std::string oldFlx = readText(flx), oldTxm = readText(path("prog.txm"));
    // Changes the program after the first save, so that a file written by a failing save would
    // differ from the old one.
    newSymbol(doc->entries[0], kSymCalc);
    doc->entries[0]->modified = 1;
    // A folder that does not exist: reported, nothing written, still unsaved.
    messages.clear();
    EXPECT_EQ(saveProgram(doc, path("no/such/prog.flx").c_str(), kSaveNormal), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no/such/prog.flx"), std::string::npos);
    // Called directly, writeProgramFile reports the failure itself. That makes the second message,
    // as the list is not cleared in between.
    EXPECT_EQ(writeProgramFile(doc, path("no/such/prog.flx").c_str(), kSaveNormal), -1);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(hasUnsavedChanges(doc), 1);
    EXPECT_EQ(readText(flx), oldFlx);
    EXPECT_EQ(readText(path("prog.txm")), oldTxm);
    // The instance file's place is taken by a folder: that file fails and
    // is reported; the document stays unsaved.
    fs::remove(path("prog.txm"));
    // A file cannot be renamed over a folder, so only the instance file's step fails while the
    // program file's path is still usable.
    fs::create_directory(path("prog.txm"));
    messages.clear();
    EXPECT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("prog.txm"), std::string::npos);
    EXPECT_EQ(hasUnsavedChanges(doc), 1);
    // The failed save has not removed what stood in the way.
    EXPECT_TRUE(fs::is_directory(path("prog.txm")));
}

// What a load of the pair gives: the program file and the instance file as
// the loaded program would write them ("" when it does not load).
std::string loadedProgram(ProgramList **list, const std::string &flx)
{
    ProgramDocument *doc = loadProgram(list, flx.c_str());
    // The empty string stands for a refusal, so callers can compare it with whole programs
    // directly.
    if (!doc) return "";
    std::string txm;
    Instance_SaveText(doc->database, 0, &txm);
    // An automatic-save text is used because it does not compact the table. The dashed line lets a
    // caller compare only the program part.
    std::string out = programFileText(doc, kSaveAuto) + "\n----\n" + txm;
    // Must be closed before returning, or the next load of the same path would be refused as
    // already open.
    closeDocument(*list, doc);
    return out;
}

// Sorted, because a folder iterator gives no fixed order. Subfolders appear too, by name, so "new"
// is part of the list when a test has made it.
std::vector<std::string> folderEntries(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The text depends only on the module name, so repeated saves of one program give the same source
// file.
const SourceGenerator kPlainSource{
    [](ProgramDocument *, const char *program) { return std::string(program).replace(std::strlen(program) - 4, 4, ".c"); },
    [](ProgramDocument *doc, FILE *out) {
        return std::fprintf(out, "/* %s */\n", doc->moduleName.c_str()) > 0 ? 0 : -1;
    }};

// Saves killed at random moments: every pair left behind loads as exactly
// the old program or the new one, and the next save leaves no temporary
// file. The kill moments spread over the whole save, which the first runs
// measure.
TEST_F(ProgramFileTest, KilledSavesLeaveTheOldOrTheNewProgram)
{
    setSourceGenerator(&kPlainSource);
    ProgramDocument *older = build();
    ProgramDocument *newer = build("renamed");
    // Syncing to a disk makes each save take long; a memory file system lets
    // the many saves run in seconds (the order of the steps is the same).
    if (fs::is_directory("/dev/shm")) {
        // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
        // pointer to a literal.
        char scratch[] = "/dev/shm/kv-killed-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        // Later files go to the new folder. The copy in shmDir is what TearDown removes.
        dir = scratch;
        shmDir = scratch;
    }
    {
        // 100 more symbols at the foot of main's column.
        Flow *main = newer->entries[0];
        // Starts at record 2 and follows the links to the last symbol of the column, where nextOf
        // turns negative.
        int at = 2;
        while (nextOf(main->table, at) >= 0) at = nextOf(main->table, at);
        for (int i = 0; i < 100; i++) at = below(main, at, kSymCalc);
        main->table->records[2].comment1 = "changed";
    }
    std::string flx = path("prog.flx");
    fs::create_directories(dir / "new");
    std::string newFlx = (dir / "new" / "prog.flx").string();
    ASSERT_EQ(saveProgram(older, flx.c_str(), kSaveNormal), 0);
    // The new program as a whole save writes it, from a child like the others.
    pid_t ref = fork();
    ASSERT_GE(ref, 0);
    // The child leaves through _exit, so it runs neither the rest of the test nor TearDown. Saving
    // there also leaves the parent's copy of newer unchanged by the save.
    if (ref == 0) _exit(saveProgram(newer, newFlx.c_str(), kSaveNormal) == 0 ? 0 : 1);
    int status = 0;
    waitpid(ref, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string oldProgram = loadedProgram(&list, flx), newProgram = loadedProgram(&list, newFlx);
    // Without these three checks, two failed loads or two equal programs would make the comparison
    // after each kill pass for nothing.
    ASSERT_NE(oldProgram, "");
    ASSERT_NE(newProgram, "");
    ASSERT_NE(oldProgram, newProgram);
    // The folder after whole saves, against which the listing after each kill and new save is
    // compared.
    const std::vector<std::string> clean = folderEntries(dir);

    // A monotonic clock, so that a change of the system time cannot distort the measured spans.
    auto now = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1000000L + ts.tv_nsec / 1000; // microseconds
    };
    // Only the parent returns from here: the child ends with exit status 0 or 1. A failed fork
    // gives -1, which the callers check.
    auto saveInChild = [&]() -> pid_t {
        pid_t child = fork();
        if (child == 0) _exit(saveProgram(newer, flx.c_str(), kSaveNormal) == 0 ? 0 : 1);
        return child;
    };
    // How long a whole save takes here, fork included.
    long spanUs = 0;
    for (int i = 0; i < 3; i++) {
        auto t0 = now();
        pid_t child = saveInChild();
        ASSERT_GE(child, 0);
        waitpid(child, &status, 0);
        // The longest of three runs is kept, so the kill moments also reach the end of a slower
        // save.
        spanUs = std::max(spanUs, now() - t0);
        ASSERT_EQ(saveProgram(older, flx.c_str(), kSaveNormal), 0);
    }
    // A fixed seed gives the same row of waiting times in each run, though what each kill hits
    // still depends on scheduling.
    std::mt19937 rng(2206);
    int kills = 0, asOld = 0, asNew = 0, recovered = 0;
    auto start = now();
    // Ends after 250 kills or 420 seconds, whichever comes first.
    while (kills < 250 && now() - start < 420 * 1000000L) {
        messages.clear();
        pid_t child = saveInChild();
        ASSERT_GE(child, 0);
        // Waits between 0 and about 1.2 times the measured span. For 10000 microseconds the
        // remainder is taken by 12001, giving 0 to 12000. The extra fifth reaches saves that run
        // slower than those measured.
        usleep(static_cast<useconds_t>(rng() % static_cast<unsigned>(spanUs + spanUs / 5 + 1)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        // Such a child has saved the new program completely and is not counted. The next one then
        // starts from the new pair, which the check below accepts as well.
        if (!WIFSIGNALED(status)) continue; // finished before the kill
        kills++;
        std::string got = loadedProgram(&list, flx);
        ASSERT_TRUE(got == oldProgram || got == newProgram) << "kill " << kills << ": a pair of neither program";
        (got == oldProgram ? asOld : asNew)++;
        for (const std::string &m : messages) {
            // The message that the two files do not belong together must not appear after any
            // kill, while the one about an interrupted save is expected and counted.
            ASSERT_EQ(m.find("対になっていません"), std::string::npos) << m;
            if (m.find("保存が途中で止まっていました") != std::string::npos) recovered++;
        }
        // The next save leaves the folder as a save that was never cut short.
        ASSERT_EQ(saveProgram(older, flx.c_str(), kSaveNormal), 0);
        ASSERT_EQ(folderEntries(dir), clean) << "kill " << kills;
    }
    std::printf("kills %d in %.1f s (save %.1f ms): old %d, new %d, of which taken from a cut-short save %d\n", kills,
                (now() - start) / 1e6, spanUs / 1000.0, asOld, asNew, recovered);
    // A run cut off by the time limit must not pass on a handful of kills.
    EXPECT_GE(kills, 200);
}

// The states a save cut short can leave, made by hand: between the two
// renames (the new program file beside the old instance file, the new
// instance file still under its temporary name), and the same state without
// the new instance file, where only the previous pair can be read. A pair
// that does not belong together and has nothing to fall back on is refused.
TEST_F(ProgramFileTest, PairsLeftByACutShortSaveLoadWhole)
{
    setSourceGenerator(&kPlainSource);
    ProgramDocument *older = build(), *newer = build("renamed");
    std::string flx = path("prog.flx"), txm = path("prog.txm");
    fs::create_directories(dir / "new");
    std::string newFlx = (dir / "new" / "prog.flx").string();
    ASSERT_EQ(saveProgram(older, flx.c_str(), kSaveNormal), 0);
    ASSERT_EQ(saveProgram(newer, newFlx.c_str(), kSaveNormal), 0);
    closeDocument(list, older);
    closeDocument(list, newer);
    // The reference texts of both programs, loaded from whole pairs before any of them is taken
    // apart.
    const std::string oldProgram = loadedProgram(&list, flx), newProgram = loadedProgram(&list, newFlx);
    struct Case {
        const char *name;
        // newInstanceLeft puts the new instance file under its temporary name, backups keeps the
        // old pair under ".kvold", and olderWithoutDigest makes the old instance file one without
        // a digest.
        bool newInstanceLeft, backups, olderWithoutDigest;
        const char *want; // "old", "new" or "" (refused)
    } cases[] = {
        {"between the renames", true, true, false, "new"},
        {"between the renames, old pair of an older save", true, true, true, "new"},
        {"new instance file lost", false, true, false, "old"},
        {"new instance file lost, old pair of an older save", false, true, true, "old"},
        {"mixed pair, nothing to fall back on", false, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "cut");
        fs::create_directories(dir / "cut");
        std::string cutFlx = (dir / "cut" / "prog.flx").string(), cutTxm = (dir / "cut" / "prog.txm").string();
        fs::copy_file(flx, cutFlx);
        fs::copy_file(txm, cutTxm);
        // Done before the backups are linked, so the kept instance file has no digest either.
        if (c.olderWithoutDigest) dropDigest(cutTxm);
        if (c.backups) {
            // Hard links keep the old contents reachable after the main names are replaced.
            fs::create_hard_link(cutFlx, cutFlx + ".kvold");
            fs::create_hard_link(cutTxm, cutTxm + ".kvold");
        }
        // Removed before the copy: writing into the existing file would change the backup too,
        // since both names lead to the same data.
        fs::remove(cutFlx);
        fs::copy_file(newFlx, cutFlx);
        // Six characters after ".kvtmp-", the form of name in which a save leaves its temporary
        // files.
        if (c.newInstanceLeft) fs::copy_file(dir / "new" / "prog.txm", cutTxm + ".kvtmp-Ab12Cd");
        messages.clear();
        std::string got = loadedProgram(&list, cutFlx);
        // What happened (then, when loaded, the missing language library).
        ASSERT_EQ(messages.size(), *c.want ? 2u : 1u);
        if (!*c.want) {
            EXPECT_EQ(got, "");
            // The full text is compared, so the message must name both files of the pair.
            EXPECT_EQ(messages[0], "[" + cutFlx + "]\nプログラムファイルとインスタンスファイル[" + cutTxm +
                                       "]が対になっていません。\nファイルは利用できません。");
            continue;
        }
        std::string wantProgram = std::string(c.want) == "new" ? newProgram : oldProgram;
        // The comparison stops at the dashed line that loadedProgram puts before the instance
        // file's text.
        if (c.olderWithoutDigest && std::string(c.want) == "old") {
            // The older instance file has no digest; the rest is the same.
            EXPECT_EQ(got.substr(0, got.find("----")), wantProgram.substr(0, wantProgram.find("----")));
        } else {
            EXPECT_EQ(got, wantProgram);
        }
        EXPECT_NE(messages[0].find("保存が途中で止まっていました。"), std::string::npos) << messages[0];
        // Read from the leftovers, the program is unsaved; saving it mends
        // the pair and removes them.
        ProgramDocument *doc = loadProgram(&list, cutFlx.c_str());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(hasUnsavedChanges(doc), 1);
        ASSERT_EQ(saveProgram(doc, cutFlx.c_str(), kSaveNormal), 0);
        // The backups and the temporary file are gone. The source file is there because the
        // mending save also ran the generator.
        EXPECT_EQ(folderEntries(dir / "cut"), (std::vector<std::string>{"prog.c", "prog.flx", "prog.txm"}));
        closeDocument(list, doc);
        messages.clear();
        EXPECT_NE(loadedProgram(&list, cutFlx), "");
        // Only the message about the language library is left, so the mended pair is read as an
        // ordinary one.
        EXPECT_EQ(messages.size(), 1u);
    }
}

// Names whose instance file or source text would land on the program file
// (or on each other) are refused with a message, as kestragen's -o refuses
// them: the program file is never written over by its own instance file.
TEST_F(ProgramFileTest, CollidingSaveNamesAreRefused)
{
    // Static, because the generator's captureless lambda has to see the extension that the loop
    // sets for each case.
    static std::string gExtension;
    static const SourceGenerator byExtension{
        [](ProgramDocument *, const char *program) {
            std::string p = program;
            return p.substr(0, p.find(".flx")) + gExtension;
        },
        [](ProgramDocument *, FILE *out) { return std::fputs("text\n", out) >= 0 ? 0 : -1; }};
    setSourceGenerator(&byExtension);
    ProgramDocument *doc = build();
    // The link is relative, so it leads to the file beside it, which the next line creates.
    fs::create_symlink("linked.flx", dir / "linked.txm");
    writeText(path("linked.flx"), "KESTRA_VOX\n");
    struct Case {
        const char *name, *extension;
        const char *problem; // "" when the names are apart
        // A clash of the instance file gives -1 and writes nothing. A clash of the source file
        // gives 0: program and instance file are saved and only the source text is left out.
        // "b.flx.txm" clashes because its instance file would get the very same name.
        int saved;           // what saveProgram gives
        std::vector<std::string> files; // left in the folder
    } cases[] = {
        {"a.flx", ".c", "", 0, {"a.c", "a.flx", "a.txm"}},
        {"b.flx.txm", ".c", "インスタンスファイルがプログラムファイルと同じ名前になります。", -1, {}},
        {"c.flx", ".flx", "ソースファイルがプログラムファイルと同じ名前になります。", 0, {"c.flx", "c.txm"}},
        {"d.flx", ".txm", "ソースファイルがインスタンスファイルと同じ名前になります。", 0, {"d.flx", "d.txm"}},
        // The instance file's name is a link to the program file.
        {"linked.flx", ".c", "インスタンスファイルがプログラムファイルと同じ名前になります。", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gExtension = c.extension;
        std::string target = path(c.name);
        std::string want = *c.problem ? "[" + target + "]\n" + c.problem + "\n別の名前を付けてください。" : "";
        // The check on its own gives the same text that saveProgram then shows, or "" when the
        // names are apart.
        EXPECT_EQ(savePathProblem(doc, target.c_str()), want);
        messages.clear();
        EXPECT_EQ(saveProgram(doc, target.c_str(), kSaveNormal), c.saved);
        EXPECT_EQ(messages, *c.problem ? std::vector<std::string>{want} : std::vector<std::string>{});
        for (const std::string &f : c.files) EXPECT_TRUE(fs::exists(path(f.c_str()))) << f;
        // With these extensions the source text would land on one of the saved files. The target
        // must still begin as a program file and not with "text".
        if (std::string(c.extension) != ".c") {
            EXPECT_EQ(readText(target).rfind("KESTRA_VOX\nversion", 0), 0u);
        }
    }
    // Still the short text written above: the refused save did not reach the file through the
    // link.
    EXPECT_EQ(readText(path("linked.flx")), "KESTRA_VOX\n");
    EXPECT_FALSE(fs::exists(path("b.flx.txm")));
}

// Saving through a symbolic link replaces the file it names, with its
// permissions; the link stays a link.
TEST_F(ProgramFileTest, SaveThroughALinkKeepsTheLinkAndThePermissions)
{
    ProgramDocument *doc = build();
    fs::create_directories(dir / "real");
    std::string realFlx = (dir / "real" / "prog.flx").string(), realTxm = (dir / "real" / "prog.txm").string();
    ASSERT_EQ(saveProgram(doc, realFlx.c_str(), kSaveNormal), 0);
    // The two files get different permissions, so a save that mixed them up or used a default
    // would be noticed.
    fs::permissions(realFlx, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(realTxm, fs::perms::owner_read | fs::perms::owner_write);
    // One link is relative and the other absolute, so both kinds have to be followed.
    fs::create_symlink("real/prog.flx", dir / "prog.flx");
    fs::create_symlink(realTxm, dir / "prog.txm");
    doc->entries[0]->table->records[2].comment1 = "through the link";
    ASSERT_EQ(saveProgram(doc, path("prog.flx").c_str(), kSaveNormal), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "prog.flx"));
    EXPECT_TRUE(fs::is_symlink(dir / "prog.txm"));
    EXPECT_NE(readText(realFlx).find("74 68 72 6f 75 67 68"), std::string::npos); // "through"
    EXPECT_EQ(fs::status(realFlx).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::status(realTxm).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // No temporary file is left in the folder the links lead to.
    EXPECT_EQ(folderEntries(dir / "real"), (std::vector<std::string>{"prog.flx", "prog.txm"}));
}

// Leftovers of a save cut short go with the next save, and with a load of
// a sound pair once they are old enough not to belong to a running save.
TEST_F(ProgramFileTest, LeftoversOfCutShortSavesAreRemoved)
{
    ProgramDocument *doc = build();
    std::string flx = path("prog.flx");
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    const std::vector<std::string> clean = folderEntries(dir);
    std::vector<std::string> left = {"prog.flx.kvtmp-a1b2c3", "prog.txm.kvtmp-zzzzzz", "prog.flx.kvold",
                                     "prog.txm.kvold"};
    auto leave = [&](bool old) {
        for (const std::string &n : left) {
            writeText(path(n.c_str()), "x");
            if (old) {
                // Sets access and modification time an hour back, which makes the files look like
                // those of a save that ended long ago.
                timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
                utimensat(AT_FDCWD, path(n.c_str()).c_str(), hourAgo, 0);
            }
        }
    };
    // Eight characters follow ".kvtmp-" instead of six, so this is not one of the save's own names
    // and must survive every cleaning below.
    writeText(path("prog.flx.kvtmp-toolong1"), "not ours");
    leave(false);
    ASSERT_EQ(saveProgram(doc, flx.c_str(), kSaveNormal), 0);
    std::vector<std::string> want = clean;
    want.push_back("prog.flx.kvtmp-toolong1");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folderEntries(dir), want);
    closeDocument(list, doc);
    // Young ones may be a running save's: the load leaves them.
    leave(false);
    ASSERT_NE(loadProgram(&list, flx.c_str()), nullptr);
    // The four fresh leftovers are all still there beside the expected files.
    EXPECT_EQ(folderEntries(dir).size(), want.size() + left.size());
    // The returned pointer was not kept, so the program just loaded is closed as the last of the
    // list. The second load would otherwise be refused.
    closeDocument(list, list->documents.back());
    leave(true);
    ASSERT_NE(loadProgram(&list, flx.c_str()), nullptr);
    EXPECT_EQ(folderEntries(dir), want);
}

} // namespace

// Flow translation: golden texts of the main routine section for a table
// of small flows, the pairing of the pre-pass, and line ranges that lead
// every line back to the symbol that wrote it.
#include "generator_fixture.h"

#include <iterator>
#include <map>
#include <random>

namespace {

using Build = void (*)(GeneratorTest &, Flow *);

struct FlowCase {
    const char *name;
    Build build;
};

void oneSequence(GeneratorTest &g, Flow *f) { g.below(f, g.chain(f, 0, {"a = 1;", "b = a;"}), kSymEnd); }

// Column 0 and a second column, each ending in an end terminal.
void twoSequences(GeneratorTest &g, Flow *f)
{
    g.below(f, g.chain(f, 0, {"a = 1;"}), kSymEnd);
    int h = g.column(f, 1);
    g.below(f, g.chain(f, h, {"b = 2;"}), kSymEnd);
}

// Decision with yes down: then part down, else part on the side.
void ifYesDownElse(GeneratorTest &g, Flow *f)
{
    int d = g.below(f, 0, kSymDecision, "x > 0");
    int m = g.below(f, g.chain(f, d, {"y = 1;"}), kSymMerge);
    g.sideBranch(f, d, 1, {"y = 2;"}, m);
    g.below(f, g.chain(f, m, {"done();"}), kSymEnd);
}

// Yes on the side and nothing down: IF, the side lines, an empty ELSE.
void ifYesSideEmptyDown(GeneratorTest &g, Flow *f)
{
    int d = g.below(f, 0, kSymDecision, "x > 0");
    g.rec(f, d).attrHigh = 0;
    int m = g.below(f, d, kSymMerge);
    g.sideBranch(f, d, 1, {"y = 2;", "z = 3;"}, m);
    g.below(f, m, kSymEnd);
}

// Yes down with link 2 naming the join itself: no ELSE.
void ifNoElse(GeneratorTest &g, Flow *f)
{
    int d = g.below(f, 0, kSymDecision, "x > 0\nsecond line");
    int m = g.below(f, g.chain(f, d, {"y = 1;"}), kSymMerge);
    setLink2(f->table, d, m, 0, kJoined);
    g.below(f, m, kSymEnd);
}

// The side branch jumps to a merge-in that is not on the downward walk:
// jump form, and the merge-in writes its label in column 1.
void jumpForm(GeneratorTest &g, Flow *f)
{
    int d = g.below(f, 0, kSymDecision, "x > 0");
    g.below(f, g.chain(f, d, {"a();"}), kSymEnd);
    int h = g.column(f, 2);
    int m = g.below(f, h, kSymMerge);
    g.below(f, g.chain(f, m, {"c();"}), kSymEnd);
    g.sideBranch(f, d, 1, {"b();"}, m);
}

// A case directly below a decision with no switch: jump form.
void caseBelowDecision(GeneratorTest &g, Flow *f)
{
    int d = g.below(f, 0, kSymDecision, "x > 0");
    int c = g.below(f, d, kSymCase, "1");
    int m = g.below(f, g.chain(f, c, {"a();"}), kSymMerge);
    g.sideBranch(f, d, 1, {"b();"}, m);
    g.below(f, m, kSymEnd);
}

void loops(GeneratorTest &g, Flow *f)
{
    int l1 = g.below(f, 0, kSymLoopStart, "i < 10");
    int l2 = g.below(f, g.chain(f, l1, {"a();"}), kSymLoopStart, "j < 2");
    int e2 = g.below(f, g.chain(f, l2, {"b();"}), kSymLoopEnd);
    int e1 = g.below(f, e2, kSymLoopEnd);
    g.below(f, g.chain(f, e1, {"c();"}), kSymEnd);
}

// A loop end without start and a loop start without end.
void unbalancedLoops(GeneratorTest &g, Flow *f)
{
    int e = g.below(f, g.chain(f, 0, {"a();"}), kSymLoopEnd);
    int s = g.below(f, g.chain(f, e, {"b();"}), kSymLoopStart, "k");
    g.below(f, g.chain(f, s, {"c();"}), kSymEnd);
}

void switchBlock(GeneratorTest &g, Flow *f)
{
    int s = g.below(f, 0, kSymSwitch, "c");
    int r = g.below(f, s, kSymCase, "1");
    r = g.below(f, g.chain(f, r, {"one();"}), kSymBreak);
    r = g.below(f, r, kSymCase, "2");
    r = g.below(f, g.chain(f, r, {"two();"}), kSymBreak);
    r = g.below(f, r, kSymDefault);
    r = g.below(f, g.chain(f, r, {"other();"}), kSymEndSwitch);
    g.below(f, g.chain(f, r, {"after();"}), kSymEnd);
}

// A bound pack whose contents have two sequences (jump to its end label).
void boundPack(GeneratorTest &g, Flow *f)
{
    int p = g.below(f, 0, kSymBoundPack);
    Flow *inner = createFlow(f->name.c_str(), kFlowPack);
    inner->owner = f->owner;
    inner->node = f->node;
    newFlowContents(inner);
    g.chain(inner, 0, {"in1();"});
    int h = g.column(inner, 1);
    g.chain(inner, h, {"in2();"});
    g.rec(f, p).pack = inner;
    g.below(f, g.chain(f, p, {"after();"}), kSymEnd);
}

void comments(GeneratorTest &g, Flow *f)
{
    int l = g.below(f, 0, kSymLoopStart, "i < 3", "loop comment");
    int d = g.below(f, l, kSymDecision, "ok", "decision comment");
    int m = g.below(f, g.below(f, d, kSymCalc, "x++;", "count up"), kSymMerge);
    g.rec(f, m).comment1 = "join comment";
    setLink2(f->table, d, m, 0, kJoined);
    g.below(f, g.below(f, m, kSymLoopEnd), kSymEnd);
}

void multiLine(GeneratorTest &g, Flow *f)
{
    g.below(f, g.chain(f, 0, {"a = 1;\n\nb = 2;\n", "c = 3;\r\nd = 4;"}), kSymEnd);
}

const FlowCase kFlows[] = {
    {"one_sequence", oneSequence},
    {"two_sequences", twoSequences},
    {"if_yes_down_else", ifYesDownElse},
    {"if_yes_side_empty_down", ifYesSideEmptyDown},
    {"if_no_else", ifNoElse},
    {"jump_form", jumpForm},
    {"case_below_decision", caseBelowDecision},
    {"loops", loops},
    {"unbalanced_loops", unbalancedLoops},
    {"switch", switchBlock},
    {"bound_pack", boundPack},
    {"comments", comments},
    {"multi_line", multiLine},
};

class FlowGolden : public GeneratorTest, public ::testing::WithParamInterface<FlowCase> {};

} // namespace

TEST_P(FlowGolden, MainSectionMatchesGoldenText)
{
    bindCLibrary();
    Flow *f = entry();
    GetParam().build(*this, f);
    expectGolden(std::string("flow_") + GetParam().name, mainSection());
}

INSTANTIATE_TEST_SUITE_P(Flows, FlowGolden, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<FlowCase> &info) { return std::string(info.param.name); });

TEST_F(GeneratorTest, PrePassPairsNestedStructures)
{
    Flow *f = entry();
    SymbolTable *t = f->table;
    int l1 = below(f, 0, kSymLoopStart, "a");
    int l2 = below(f, l1, kSymLoopStart, "b");
    int e2 = below(f, l2, kSymLoopEnd);
    int e1 = below(f, e2, kSymLoopEnd);
    int lonely = below(f, e1, kSymLoopStart, "c");
    int sw = below(f, lonely, kSymSwitch, "s");
    below(f, sw, kSymCase, "1");
    EXPECT_EQ(structurePartner(t, l1), e1);
    EXPECT_EQ(structurePartner(t, e1), l1);
    EXPECT_EQ(structurePartner(t, l2), e2);
    EXPECT_EQ(structurePartner(t, lonely), -1);
    prepareFlow(f);
    EXPECT_TRUE(rec(f, l1).status & kStatusPair);
    EXPECT_TRUE(rec(f, e1).status & kStatusPair);
    EXPECT_TRUE(rec(f, lonely).status & kStatusGoto);
    EXPECT_FALSE(rec(f, lonely).status & kStatusPair);
    EXPECT_TRUE(rec(f, sw).status & kStatusGoto);
    // The start terminal below the unjoined column head starts the one sequence.
    EXPECT_TRUE(rec(f, 0).status & kStatusHead);
    EXPECT_FALSE(rec(f, l1).status & kStatusHead);
}

TEST_F(GeneratorTest, DecisionJoinFollowsSideBranchThroughJumpTerminals)
{
    Flow *f = entry();
    SymbolTable *t = f->table;
    int d = below(f, 0, kSymDecision, "c");
    int m = below(f, below(f, d, kSymCalc, "a();"), kSymMerge);
    below(f, m, kSymEnd);
    // Side: side-merge, jump out ... jump in, calc, branch-out to m.
    int h = column(f, 1);
    int sm = below(f, h, kSymSideMerge);
    setLink2(t, d, sm, 1, kJoined);
    int out = below(f, sm, kSymJumpOut);
    int h2 = column(f, 2);
    int in = below(f, h2, kSymJumpIn);
    setJumpPartners(t, out, in);
    int bo = below(f, below(f, in, kSymCalc, "b();"), kSymBranchOut);
    setLink2(t, bo, m, -2, kJoined);
    EXPECT_EQ(decisionJoin(t, d), m);
    prepareFlow(f);
    EXPECT_TRUE(rec(f, d).status & kStatusPair);
    EXPECT_TRUE(rec(f, m).status & kStatusPair);
    // A side branch that ends without a branch-out has no join.
    setLink2(t, bo, -1, 0, kJoined);
    EXPECT_EQ(decisionJoin(t, d), -1);
    prepareFlow(f);
    EXPECT_TRUE(rec(f, d).status & kStatusGoto);
}

TEST_F(GeneratorTest, NoLibraryWritesTheMessageForEveryConstruct)
{
    Flow *f = entry();
    int d = below(f, 0, kSymDecision, "x");
    int m = below(f, below(f, d, kSymCalc, "a();"), kSymMerge);
    setLink2(f->table, d, m, 0, kJoined);
    below(f, m, kSymEnd);
    std::string text = mainSection();
    std::string msg = "言語モジュールが選択されていません。";
    // Title, start comment, IF, ENDIF: each the message, then an empty line.
    EXPECT_NE(text.find(msg + "\n\n\t" + msg + "\n\n\t" + msg + "\n\n\t\ta();\n\t" + msg + "\n\n"),
              std::string::npos)
        << text;
}

TEST_F(GeneratorTest, EndLabelsAreUniquePerFlowWithinOneOutput)
{
    bindCLibrary();
    Flow *a = entry("a");
    twoSequences(*this, a);
    Flow *b = entry("b");
    twoSequences(*this, b);
    std::string text = generate();
    EXPECT_NE(text.find("goto\tLendm_00000001;\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Lendm_00000001:\n"), std::string::npos);
    EXPECT_NE(text.find("goto\tLendm_00000002;\n\n"), std::string::npos);
    EXPECT_NE(text.find("Lendm_00000002:\n"), std::string::npos);
}

TEST_F(GeneratorTest, LongStructureLinesAndCommentsAreWrittenWhole)
{
    bindCLibrary();
    Flow *f = entry();
    std::string cond(600, 'c'), comment(1500, 'k');
    int l = below(f, 0, kSymLoopStart, cond.c_str(), comment.c_str());
    below(f, below(f, l, kSymLoopEnd), kSymEnd);
    std::string text = mainSection();
    EXPECT_NE(text.find("\twhile (" + cond + ") {\t/* " + comment + " */\n"), std::string::npos);
}

// The line range properties read as the last run left them, also when runs
// follow one another with nothing read between, and after an edit.
TEST_F(GeneratorTest, LineRangePropertiesFollowTheLastRun)
{
    bindCLibrary();
    Flow *f = entry();
    int d = below(f, 0, kSymDecision, "c");
    int m = below(f, below(f, d, kSymCalc, "a();"), kSymMerge);
    sideBranch(f, d, 1, {"b();"}, m);
    below(f, m, kSymEnd);
    twoSequences(*this, entry("other"));
    auto check = [&](const char *when) {
        int checked = 0;
        for (Flow *fl : doc->entries)
            for (SymbolRecord &r : fl->table->records) {
                if ((r.status & kStatusFree) || !r.detail) continue;
                EXPECT_EQ(getNumberProperty(r.detail, "KEY_LINESTART"), r.lineStart) << when;
                EXPECT_EQ(getNumberProperty(r.detail, "KEY_LINEEND"), r.lineEnd) << when;
                checked++;
            }
        EXPECT_GT(checked, 8) << when;
    };
    for (int run = 0; run < 3; run++) ASSERT_EQ(generateSource(doc, kGenerateCount), 0);
    check("repeated runs");
    int first = rec(f, 0).lineStart;
    int added = below(f, 0, kSymCalc, "x();\ny();");
    ASSERT_EQ(generateSource(doc, kGenerateCount), 0);
    ASSERT_EQ(generateSource(doc, kGenerateCount), 0);
    check("after an edit");
    EXPECT_EQ(rec(f, added).lineStart, first + 1);
}

// Every symbol writes a unique marker; after a count-only run the line
// ranges stored in the detail objects lead each marker line back to it.
TEST_F(GeneratorTest, CountOnlyLineRangesLeadBackToTheWritingSymbol)
{
    bindCLibrary();
    Flow *f = entry();
    int l = below(f, 0, kSymLoopStart, "m1");
    int d = below(f, l, kSymDecision, "m2");
    int a = below(f, d, kSymCalc, "m3();\nm3b();", "m3c");
    int m = below(f, a, kSymMerge);
    sideBranch(f, d, 1, {"m4();"}, m);
    int e = below(f, m, kSymLoopEnd);
    int s = below(f, e, kSymSwitch, "m5");
    int c = below(f, s, kSymCase, "m6");
    int k = below(f, c, kSymCalc, "m7();");
    int b = below(f, k, kSymBreak);
    int es = below(f, b, kSymEndSwitch);
    int z = below(f, es, kSymCalc, "m8();");
    below(f, z, kSymEnd);
    twoSequences(*this, entry("other"));

    std::vector<std::string> lines = gentest::splitLines(generate());
    for (Flow *fl : doc->entries)
        for (SymbolRecord &r : fl->table->records)
            if (r.detail) removeProperty(r.detail, "KEY_LINESTART");
    GenerateResult res;
    ASSERT_EQ(generateSource(doc, kGenerateCount, &res), 0);
    EXPECT_EQ(res.lines, static_cast<int>(lines.size()));

    std::map<std::string, int> markers = {{"m1", l}, {"m2", d}, {"m3", a}, {"m4", -1}, {"m5", s},
                                          {"m6", c}, {"m7", k}, {"m8", z}};
    // The symbol with the narrowest range around a line wrote it.
    auto owner = [&](int line) {
        int best = -1, width = 1 << 30;
        for (int r = 0; r < static_cast<int>(f->table->records.size()); r++) {
            SymbolRecord &sr = rec(f, r);
            if ((sr.status & kStatusFree) || !sr.detail || !getProperty(sr.detail, "KEY_LINESTART")) continue;
            int lo = getNumberProperty(sr.detail, "KEY_LINESTART"), hi = getNumberProperty(sr.detail, "KEY_LINEEND");
            if (hi == -1) hi = lo;
            if (line >= lo && line <= hi && hi - lo < width) {
                best = r;
                width = hi - lo;
            }
        }
        return best;
    };
    int found = 0;
    for (int i = 0; i < static_cast<int>(lines.size()); i++) {
        for (auto &[marker, symbol] : markers) {
            if (lines[static_cast<size_t>(i)].find(marker) == std::string::npos) continue;
            found++;
            int who = owner(i + 1);
            if (symbol == -1) {
                ASSERT_GE(who, 0) << "line " << i + 1;
                EXPECT_NE(rec(f, who).comment2.find(marker), std::string::npos) << "line " << i + 1;
            } else {
                EXPECT_EQ(who, symbol) << "line " << i + 1 << ": " << lines[static_cast<size_t>(i)];
            }
        }
    }
    EXPECT_EQ(found, 10); // m3 has three lines (comment and two statements)
    // The join records the ENDIF line; the decision its IF line only.
    EXPECT_EQ(getNumberProperty(rec(f, d).detail, "KEY_LINEEND"), -1);
    EXPECT_EQ(getProperty(rec(f, d).detail, "KEY_LINEEND"), std::string("   -1"));
    int endif = getNumberProperty(rec(f, m).detail, "KEY_LINESTART");
    EXPECT_EQ(lines[static_cast<size_t>(endif - 1)], "\t\t}");
}

TEST_F(GeneratorTest, WriterPrimitivesConvertCountAndIndent)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buf, &size);
    SourceWriter w;
    initSourceWriter(&w, doc, mem);
    w.indent = -2; // below zero: no TABs
    writeIndent(&w);
    w.indent = 2;
    writeIndent(&w);
    writeText(&w, std::string("a\0表\n\n", 6));
    std::fclose(mem);
    EXPECT_EQ(std::string(buf, size), std::string("\t\ta\0\x95\x5C\n\n", 8));
    std::free(buf);
    EXPECT_EQ(w.line, 3);
    EXPECT_FALSE(w.failed);
    EXPECT_EQ(firstStatementLine("x = 1;\r\ny = 2;"), "x = 1;");
    EXPECT_EQ(firstStatementLine(""), "");
    Flow *f = entry();
    EXPECT_EQ(endLabel(&w, f), "endm_00000001");
    EXPECT_EQ(endLabel(&w, f), "endm_00000001");
}

// A damaged table whose links run in a circle is written once, without hanging.
TEST_F(GeneratorTest, CircularLinksEndTheWalks)
{
    bindCLibrary();
    Flow *f = entry();
    int a = below(f, 0, kSymCalc, "a();");
    int d = below(f, a, kSymDecision, "x");
    int b = below(f, d, kSymCalc, "b();");
    int l = below(f, b, kSymLoopStart, "y");
    setLink1(f->table, l, a, 1, kJoined);  // back up to a
    setLink2(f->table, d, b, 0, kJoined); // side branch into the circle
    std::string text = mainSection();
    EXPECT_EQ(text.find("a();"), text.rfind("a();")) << text;
    EXPECT_NE(text.find("b();"), std::string::npos);
}

// Random tables: columns of random symbols with side links, jump terminals
// and unjoined links, some with a record reached from two. The pre-pass
// must flag every record alike whether it answers from its chain index or
// walks the links.
TEST(Prepass, ChainIndexAgreesWithTheWalks)
{
    const int types[] = {kSymCalc,  kSymDecision, kSymDecision, kSymLoopStart, kSymLoopEnd,   kSymSwitch,
                         kSymCase,  kSymBreak,    kSymEndSwitch, kSymDefault,  kSymMerge,     kSymMerge,
                         kSymMerge, kSymMerge2, kSymSideMerge, kSymBranchOut, kSymJumpOut, kSymJumpIn, kSymEnd};
    std::mt19937 rng(21);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int tables = 0, indexed = 0, structured = 0, jumps = 0;
    for (int round = 0; round < 600; round++) {
        Flow *f = createFlow("r", kFlowEntry);
        newFlowContents(f);
        SymbolTable *t = f->table;
        std::vector<std::vector<int>> columns;
        int head = t->startLine;
        for (int c = 0, n = 1 + pick(4); c < n; c++) {
            if (c > 0) {
                int h = newSymbol(f, kSymHead);
                setLink2(t, head, h, 1, kJoined);
                head = h;
            }
            std::vector<int> col;
            int above = c == 0 ? 0 : head;
            for (int k = 0, len = 3 + pick(25); k < len; k++) {
                int r = newSymbol(f, types[pick(static_cast<int>(std::size(types)))]);
                setLink1(t, above, r, 1, pick(8) == 0 ? kUnjoined : kJoined);
                col.push_back(r);
                above = r;
            }
            columns.push_back(col);
        }
        std::vector<int> all, jumpIns;
        for (auto &col : columns) all.insert(all.end(), col.begin(), col.end());
        for (int r : all)
            if (t->records[static_cast<size_t>(r)].type == kSymJumpIn) jumpIns.push_back(r);
        for (auto &col : columns) {
            for (size_t k = 0; k < col.size(); k++) {
                int r = col[k];
                int type = t->records[static_cast<size_t>(r)].type;
                if (type == kSymDecision || type == kSymBranchOut) {
                    // Mostly a merge-in further down the same column, so many decisions nest.
                    int to = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
                    if (pick(3) != 0 && k + 1 < col.size()) {
                        for (size_t m = k + 1 + static_cast<size_t>(pick(static_cast<int>(col.size() - k - 1)));
                             m < col.size(); m++)
                            if (isMergeIn(t, col[m])) {
                                to = col[m];
                                break;
                            }
                    }
                    setLink2(t, r, to, 1, kJoined);
                } else if (type == kSymJumpOut && !jumpIns.empty()) {
                    setJumpPartners(t, r, jumpIns[static_cast<size_t>(pick(static_cast<int>(jumpIns.size())))]);
                }
            }
        }
        if (round % 5 == 4) { // a record reached from two
            int a = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
            int b = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
            t->records[static_cast<size_t>(a)].next1 = b;
            t->records[static_cast<size_t>(a)].link1Con = kJoined;
        }
        auto flags = [&] {
            std::vector<uint32_t> out;
            for (const SymbolRecord &r : t->records) out.push_back(r.status & (kStatusPair | kStatusGoto | kStatusHead));
            return out;
        };
        tables++;
        indexed += prepassIndexApplies(t);
        setPrepassIndex(0);
        prepareFlow(f);
        std::vector<uint32_t> walked = flags();
        for (SymbolRecord &r : t->records) r.status &= ~(kStatusPair | kStatusGoto | kStatusHead);
        setPrepassIndex(1);
        prepareFlow(f);
        ASSERT_EQ(flags(), walked) << "round " << round;
        for (int r : all) {
            const SymbolRecord &s = t->records[static_cast<size_t>(r)];
            if (s.type != kSymDecision) continue;
            structured += (s.status & kStatusPair) != 0;
            jumps += (s.status & kStatusGoto) != 0;
        }
        freeTable(t);
        delete f;
    }
    // The comparison means something only when both forms occur and many tables are indexed.
    EXPECT_GT(indexed, tables / 3);
    EXPECT_GT(structured, 50) << indexed << " of " << tables << " indexed, " << jumps << " jumps";
    EXPECT_GT(jumps, 50);
}

// Symbol detail objects and routines: classes, flows, successors, copies,
// parameters and the instance file round trip.
#include "linker/basefile.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// GNU-style linkers define __start_ and __stop_ symbols around a section whose name is a valid C
// identifier. Being weak, they resolve to null instead of failing the link when there is no such
// section, so the walk over the table tests for null first.
extern const ClassLoadEntry __start_classload[] __attribute__((weak));
extern const ClassLoadEntry __stop_classload[] __attribute__((weak));
}

namespace {

// Gives each test a fresh linker with one system, one module and one "str" global, plus helpers
// that attach routines and details to that module. A test frees the instances it leaves loose.
// Those attached under the module are left to closeLinker.
class SymbolsTest : public ::testing::Test {
protected:
    // Runs again before every test, so renames, removals and frees in one test cannot reach the
    // next.
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        system = m.system;
        module = m.module;
        // The only global of the module. Statements and warp targets refer to it, and after a
        // reload globalsOf(copy)[0] is its counterpart.
        global = createByClassName("g", "str");
        addGlobal(module, global);
    }
    void TearDown() override { closeLinker(root); }

    // The routine is attached to the module at once, so full names of its details start at the
    // module, and saving the module includes it.
    Instance *newSub(const char *name)
    {
        Instance *sub = createByClassName(name, "_subroutine");
        addSubroutine(module, sub);
        return sub;
    }

    // Details get the name "calc" whatever their class unless a name is passed, so a record in the
    // saved text has to be looked up by name and class together. A refused add is reported here,
    // but the detail is still returned.
    Instance *add(Instance *routine, const char *cls, const char *name = "calc")
    {
        Instance *d = createByClassName(name, cls);
        EXPECT_EQ(addToFlow(routine, d), 0);
        return d;
    }

    // A command statement whose right part holds a factor of target and the
    // string literal "=1".
    Statement *assignText(Instance *target)
    {
        // The caller gets an unowned statement and must hand it to a detail. Rendered by
        // detailText, the one for g reads "g=1", while a bare newStatement() gives an empty line.
        Statement *s = newStatement();
        setSentenceType(s, SENTENCE_COMMAND);
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        Selection *sel = selectionFor(target);
        insertToken(h, factorFor(sel), 0);
        // The selection is only needed to build the factor. It stays with this function after
        // factorFor, so it is freed here.
        freeSelection(sel);
        insertToken(h, stringLiteral("=1"), 1);
        setRightPart(s, h);
        return s;
    }

    LinkerRoot *root = nullptr;
    Instance *system = nullptr, *module = nullptr, *global = nullptr;
};

// Turns a pointer into a number that can be compared between a routine and its copy, whose
// addresses differ. Null gives -1 and a pointer to something outside the list gives -2, so a link
// that was dropped and a link into the wrong flow look different in a dump.
int pos(const std::vector<Instance *> &list, const Instance *inst)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == inst) return static_cast<int>(i);
    return inst ? -2 : -1; // -2: points outside the list
}

// Everything the instance file keeps of a routine, positions for pointers.
std::string dumpRoutine(Instance *r)
{
    std::ostringstream out;
    std::vector<Instance *> flow = flowMembers(r);
    // On the routine itself next1 is the entry point of the flow, printed as a position in that
    // flow.
    out << r->name << "@" << r->cls->name << " next1=" << pos(flow, next1Of(r)) << " sub=" << subtypeOf(r);
    if (isSubroutine(r)) {
        out << " ret=" << returnType(r) << " params=[";
        std::vector<Instance *> params = parametersOf(r);
        // Prints the calling order as positions in the parameter list. For the sample, with
        // parameters a, b, c ordered c, a, b, this gives "2,0,1,".
        for (int i = 0; i < parameterCount(r); i++) out << pos(params, parameterAt(r, i)) << ",";
        out << "]";
        // The cast makes the storage byte print as a number and not as a character. By-reference
        // and write-protect state both show up here, through storageType and api_bits.
        for (Instance *p : params)
            out << " " << p->name << ":" << int(p->storageType) << "/" << p->api_bits;
        for (Instance *l : localsOf(r)) out << " local " << l->name << ":" << int(l->storageType);
    } else {
        // For an entry only the number of independents is recorded, so a change inside one of them
        // does not alter the dump.
        out << " auto=" << automode(r) << " indep=" << independentsOf(r).size();
    }
    out << "\n";
    for (Instance *m : flow) {
        // Each successor is printed as position/dash, as in "n1=1/0".
        // PositionsOutsideTheFlowResolveToNull searches for pieces of this layout, so changing the
        // format means changing its expected strings.
        out << " " << m->name << "@" << m->cls->name << " id=" << m->flowID << " sub=" << subtypeOf(m)
            << " n1=" << pos(flow, next1Of(m)) << "/" << next1Dash(m) << " n2=" << pos(flow, next2Of(m)) << "/"
            << next2Dash(m);
        Statement *s = statementOf(m);
        out << " st=" << (s ? std::to_string(sentenceType(s)) : "none");
        const std::string &c = m->cls->name;
        if (c == "_calc") out << " text=[" << detailText(m) << "]";
        if (c == "_if") out << " side=" << sideTruth(m);
        if (c == "_end") out << " bye=" << byeMode(m);
        if (c == "_loop")
            out << " exit=" << exitTruth(m) << " lend=" << pos(flow, lendStateOf(m))
                << " cond=" << instanceComment(loopCondition(m)) << "/" << loopCondition(m)->api_bits
                << " count=" << instanceComment(loopCounter(m)) << "/" << loopCounter(m)->api_bits;
        if (c == "_lend") out << " loop=" << pos(flow, loopStateOf(m));
        if (c == "_warp" || c == "_timerwarp") {
            Selection *t = warpTarget(m);
            // A warp without a target prints "NON:-1". The status is printed beside the name, so a
            // selection that keeps its name but changes its binding state still changes the dump.
            out << " target=" << (t ? selectionName(t) : "NON") << ":" << (t ? selectionStatus(t) : -1);
        }
        if (c == "_timerwarp") out << " timer=" << (warpTimer(m) ? selectionName(warpTimer(m)) : "NON");
        // Only member 0 of the jamira is compared, the one buildSample sets to 2.5.
        if (c == "_forever") out << " numA=" << numValue(jamiraMember(foreverJamira(m), 0));
        out << "\n";
    }
    return out.str();
}

// Passes 0 as listdown, so the lists below the instance are written too. A failed save is reported
// with its error text, and whatever was produced is returned.
std::string saveText(Instance *top)
{
    std::string text, error;
    EXPECT_EQ(Instance_SaveText(top, 0, &text, &error), 0) << error;
    return text;
}

// The body lines of the first record of the named Instance, tabs removed.
std::vector<std::string> recordLines(const std::string &text, const std::string &name, const std::string &cls)
{
    std::vector<std::string> lines, out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // Indentation is dropped so that callers can match a line whatever its depth. A line of
        // nothing but tabs becomes an empty string.
        size_t t = l.find_first_not_of('\t');
        lines.push_back(t == std::string::npos ? "" : l.substr(t));
    }
    // Writing the bound as i + 1 < size keeps lines[i + 1] valid and also copes with an empty
    // text, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        if (lines[i] == "idname = <" + name && lines[i + 1] == "class = " + cls) {
            // The body starts after the next "[" and ends at the first "{" or "]", so anything
            // nested after a "{" is left out. When no record matches, the result is empty, which
            // makes a check for an expected line fail.
            size_t j = i;
            while (j < lines.size() && lines[j] != "[") j++;
            for (j++; j < lines.size() && lines[j] != "{" && lines[j] != "]"; j++) out.push_back(lines[j]);
            return out;
        }
    return out;
}

// The text with the first occurrence of from replaced by to.
std::string replaced(std::string text, const char *from, const char *to)
{
    // A pattern that is not found is reported as a failure, so a test case cannot quietly run on
    // unchanged text. Only the first occurrence changes, which matters for keys such as "next1 =
    // 0" that can appear in several records.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, std::strlen(from), to);
    return text;
}

// Compares whole lines, so "next2 = 1" does not match "next2 = 12".
bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---------------------------------------------------------------- classes

TEST_F(SymbolsTest, EveryClassIsRegisteredWithItsCaptionFlagsAndKind)
{
    // One row per symbol class. The two booleans say whether the class's DetailLinks record has a
    // copyLinks and a loadLinks function. _if has the first but not the second, while _loop and
    // _lend have both.
    struct Case {
        const char *name, *caption;
        uint8_t flags;
        int kind;
        bool copyLinks, loadLinks;
    } cases[] = {
        {"_calc", "ステート", 0, kKindNone, false, false},
        {"_if", "ステート", 0, kKindNone, true, false},
        {"_end", "エンド", 0, kKindNone, false, false},
        {"_return", "リターン", 0, kKindNone, false, false},
        {"_check", "ステート", 0, kKindNone, false, false},
        {"_waittime", "ステート", 0, kKindNone, false, false},
        {"_warp", "ステート", 0, kKindNone, false, false},
        {"_timerwarp", "ステート", 0, kKindNone, false, false},
        {"_forever", "ステート", 0, kKindNone, false, false},
        {"_loop", "ステート", 0, kKindNone, true, true},
        {"_lend", "ステート", 0, kKindNone, true, true},
        {"_label", "ステート", 0, kKindNone, false, false},
        {"_entry", "エントリー", kClassRoutine | kClassEntry, kKindNone, false, false},
        {"_subroutine", "サブルーチン", kClassRoutine, kKindSubroutine, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClassRecord *cls = lookupClass(c.name);
        // ASSERT leaves the test on failure, so the lines below can use cls without a null check.
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(classCaption(cls), nullptr);
        EXPECT_STREQ(classCaption(cls), c.caption);
        EXPECT_EQ(cls->flags, c.flags);
        EXPECT_EQ(classKind(cls), c.kind);
        const DetailLinks *links = detailLinks(cls);
        bool routine = c.flags & kClassRoutine;
        // Routine classes have no DetailLinks record and detail classes must have one, so the
        // hooks are compared only for details.
        ASSERT_EQ(links == nullptr, routine);
        if (links) {
            EXPECT_EQ(links->copyLinks != nullptr, c.copyLinks);
            EXPECT_EQ(links->loadLinks != nullptr, c.loadLinks);
        }
        // Every class can be made by name and is one of ours.
        Instance *inst = createByClassName("x", c.name);
        EXPECT_EQ(isRoutine(inst), routine ? 1 : 0);
        EXPECT_EQ(isSymbolDetail(inst), routine ? 0 : 1);
        freeInstance(inst);
    }
    // An ordinary value class such as "num" has no link record either, so a null result alone does
    // not mark a routine.
    EXPECT_EQ(detailLinks(lookupClass("num")), nullptr);

    // Each class has exactly one entry in the registration table (the walk
    // over it in the fixed class order is the linker's).
    for (const Case &c : cases) {
        int entries = 0;
        // Counts the entries carrying this name and a loader. Entries without a name are skipped
        // before strcmp. Without the section e is null, the count stays 0 and the check fails, and
        // a class registered twice gives 2.
        for (const ClassLoadEntry *e = __start_classload; e && e < __stop_classload; e++)
            if (e->name && std::strcmp(e->name, c.name) == 0 && e->loader) entries++;
        EXPECT_EQ(entries, 1) << c.name;
    }
}

TEST_F(SymbolsTest, CreationGivesStatementsMembersAndDefaults)
{
    // Expected statement type right after creation, with -1 for classes that hold no statement of
    // their own.
    struct Case {
        const char *name;
        int sentence; // -1: none
    } cases[] = {
        {"_calc", SENTENCE_ASSIGN}, {"_if", SENTENCE_COMPAR}, {"_end", -1},     {"_return", -1},
        {"_check", SENTENCE_COMPAR}, {"_waittime", SENTENCE_ANSWER}, {"_warp", -1}, {"_timerwarp", -1},
        {"_forever", -1},           {"_loop", SENTENCE_ANSWER},  {"_lend", -1},     {"_label", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Instance *d = createByClassName("d", c.name);
        Statement *s = statementOf(d);
        EXPECT_EQ(s ? sentenceType(s) : -1, c.sentence);
        EXPECT_EQ(subtypeOf(d), 0);
        EXPECT_EQ(next1Of(d), nullptr);
        freeInstance(d);
    }
    Instance *end = createByClassName("e", "_end");
    // buildSample later sets this to 0, so a reader that dropped the byemode line and fell back to
    // the default 2 would be caught.
    EXPECT_EQ(byeMode(end), 2);
    Instance *loop = createByClassName("l", "_loop");
    Instance *cond = loopCondition(loop), *count = loopCounter(loop);
    ASSERT_TRUE(cond && count);
    // The loop is in no list yet, which shows as "$--" in its full name. The condition is listed
    // under it as a member, "$me".
    EXPECT_EQ(fullName(cond), "l@_loop$--.Condition@num$me");
    EXPECT_STREQ(instanceComment(cond), "式の結果");
    EXPECT_STREQ(instanceComment(count), "カウント値");
    // The condition is a result and therefore write-protected, while the counter carries the
    // built-in bit alone.
    EXPECT_EQ(cond->api_bits, kApiWriteProtect | kApiBuiltIn);
    EXPECT_EQ(count->api_bits, kApiBuiltIn);
    Instance *forever = createByClassName("f", "_forever");
    Instance *j = foreverJamira(forever);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->cls->name, "jamira");
    EXPECT_EQ(j->name, "jamira");
    EXPECT_TRUE(isMemberInstance(j) && isBuiltIn(j));
    Instance *entry = createByClassName("main", "_entry");
    // The default is 2. The sample uses 0 so that a lost automode line is noticed.
    EXPECT_EQ(automode(entry), 2);
    Instance *sub = newSub("f");
    EXPECT_EQ(returnType(sub), 1);
    EXPECT_EQ(returnClass(sub), lookupClass("num"));
    // The return type selects the class: 1 gives "num", 2 gives "str" and 7 gives "nc".
    setReturnType(sub, 2);
    EXPECT_EQ(returnClass(sub), lookupClass("str"));
    EXPECT_TRUE(returnsString(sub) && !returnsNumber(sub));
    setReturnType(sub, 7);
    EXPECT_EQ(returnClass(sub), lookupClass("nc"));
    // sub is missing from this list because newSub attached it to the module. These four are loose
    // and have to be freed by hand.
    for (Instance *i : {end, loop, forever, entry}) freeInstance(i);
}

// Statements and selections have one owner each: handing the same one to
// a second place of the same detail is refused, not freed twice.
TEST_F(SymbolsTest, StatementsAndTargetsHaveOneOwner)
{
    // The list goes from [a] to [b, a], and inserting a again at 0 turns it into [a, b], so the
    // count remains 2.
    Instance *calc = createByClassName("c", "_calc");
    Statement *a = newStatement(), *b = newStatement();
    EXPECT_EQ(insertStatement(calc, a, 0), 0);
    EXPECT_EQ(insertStatement(calc, b, 0), 0);
    EXPECT_EQ(insertStatement(calc, a, 0), 0); // moved, not doubled
    EXPECT_EQ(statementCount(calc), 2);
    EXPECT_EQ(statementAt(calc, 0), a);
    // The detail's own statement already has a holder, so it cannot go into the additional list as
    // well.
    EXPECT_EQ(insertStatement(calc, statementOf(calc), 0), -1);
    // b is still in the list here, so the call leaves the detail's own statement as it was. Once
    // removeStatement has released b, the same call takes effect.
    setStatement(calc, b);
    EXPECT_NE(statementOf(calc), b);
    EXPECT_EQ(removeStatement(calc, b), 0);
    EXPECT_EQ(statementCount(calc), 1);
    setStatement(calc, b); // now b is free to hold
    EXPECT_EQ(statementOf(calc), b);
    Instance *tw = createByClassName("t", "_timerwarp");
    Selection *sel = selectionFor(global);
    EXPECT_EQ(setWarpTarget(tw, sel), 0);
    // sel already belongs to the target. Were it accepted as timer too, freeing tw would free it
    // twice. A second selection for the same global is fine.
    EXPECT_EQ(setWarpTimer(tw, sel), -1);
    EXPECT_EQ(setWarpTimer(tw, selectionFor(global)), 0);
    // A _calc has no timer, so the class is refused even when the new value is null.
    EXPECT_EQ(setWarpTimer(calc, nullptr), -1);
    freeInstance(tw);
    freeInstance(calc);
}

TEST_F(SymbolsTest, NewSymbolDetailIsANamedCalcInTheFlow)
{
    Instance *sub = newSub("f");
    // The call both creates the detail and puts it into the flow. The number returned beside it is
    // the one detailNumber reports for that detail.
    NewDetail a = newSymbolDetail(sub);
    ASSERT_NE(a.detail, nullptr);
    EXPECT_EQ(a.detail->name, "calc");
    EXPECT_EQ(a.detail->cls->name, "_calc");
    EXPECT_EQ(detailNumber(a.detail), a.number);
    EXPECT_EQ(flowMembers(sub), std::vector<Instance *>{a.detail});
    EXPECT_EQ(findInFlow(sub, "calc", lookupClass("_calc")), a.detail);
    // Each part of a full name reads name@class$list, from the module down to the detail: "mo",
    // "su" and "st" mark the lists they sit in.
    EXPECT_EQ(fullName(a.detail), "prog@md$mo.f@_subroutine$su.calc@_calc$st");
    EXPECT_EQ(detailNumber(nullptr), -1);
    // global is a "str" and not a routine, so there is no flow to add to and no detail is made.
    EXPECT_EQ(newSymbolDetail(global).detail, nullptr);
}

// ---------------------------------------------------------------- links

TEST_F(SymbolsTest, SuccessorsStayInsideTheirFlow)
{
    // Two routines give two flows: a and b in f, other in g. loose is in no flow at all. A link is
    // accepted only when both ends belong to the same flow, with the routine itself allowed as the
    // starting end.
    Instance *f = newSub("f"), *g = newSub("g");
    Instance *a = add(f, "_calc"), *b = add(f, "_if"), *other = add(g, "_calc");
    Instance *loose = createByClassName("loose", "_calc");
    EXPECT_EQ(setNext1(a, b), 0);
    EXPECT_EQ(setNext1(f, a), 0);
    EXPECT_EQ(setNext1(a, other), -1);
    EXPECT_EQ(setNext2(a, loose), -1);
    EXPECT_EQ(setNext1(g, a), -1);
    EXPECT_EQ(setNext1(loose, a), -1);
    EXPECT_EQ(setNext1(a, global), -1);
    // The refused calls above must not have cleared the link that was set first.
    EXPECT_EQ(next1Of(a), b);

    // Taking b out of the flow, or freeing it, leaves nothing pointing at it.
    Instance *loop = add(f, "_loop"), *lend = add(f, "_lend");
    ASSERT_EQ(setLendState(loop, lend), 0);
    ASSERT_EQ(setLoopState(lend, loop), 0);
    // b is in the same flow as loop, so it is its class, _if, that rules it out as a lend state.
    EXPECT_EQ(setLendState(loop, b), -1);
    // With this link b has both an incoming and an outgoing successor. Removing it has to clear
    // a's next1 and b's own next2.
    setNext2(b, a);
    ASSERT_EQ(removeFromFlow(b), 0);
    EXPECT_EQ(next1Of(a), nullptr);
    EXPECT_EQ(next2Of(b), nullptr);
    EXPECT_EQ(removeFromFlow(b), -1);
    freeInstance(b);
    // Now a is reached from the routine, from loop and by its own link to loop. Freeing it must
    // clear the first two, since they would otherwise point at freed memory.
    setNext1(loop, a);
    setNext2(a, loop);
    freeInstance(lend);
    EXPECT_EQ(lendStateOf(loop), nullptr);
    freeInstance(a);
    EXPECT_EQ(next1Of(f), nullptr);
    EXPECT_EQ(next1Of(loop), nullptr);
    EXPECT_EQ(flowMembers(f), std::vector<Instance *>{loop});
    freeInstance(loose);
}

// ---------------------------------------------------------------- parameters

TEST_F(SymbolsTest, PassingModesSetTheStorageByte)
{
    Instance *sub = newSub("f");
    // Being a parameter is storage value 2. Passing by reference adds a bit of 128 to it, hence
    // 130 in the table.
    Instance *p = createByClassName("p", "str");
    ASSERT_EQ(addParameter(sub, p), 0);
    EXPECT_EQ(p->storageType, 2);
    EXPECT_EQ(parameterOwner(p), sub);
    struct Step {
        void (*set)(Instance *);
        int storage, writeProtect, byRef;
    } steps[] = {
        {setByReferenceReadOnly, 130, 1, 1},
        {setByValue, 2, 0, 0},
        {setByReferenceWritable, 130, 0, 1},
        {setByReferenceReadOnly, 130, 1, 1},
        {setByReferenceWritable, 130, 0, 1},
        {setByValue, 2, 0, 0},
    };
    for (const Step &s : steps) {
        s.set(p);
        EXPECT_EQ(p->storageType, s.storage);
        EXPECT_EQ(isWriteProtected(p), s.writeProtect);
        EXPECT_EQ(isByReference(p), s.byRef);
    }
    // A by-reference parameter keeps its bit when it is added again.
    setByReferenceWritable(p);
    // Removal resets the whole byte to 0, including the by-reference bit. The next lines therefore
    // set that bit by hand before adding p again.
    ASSERT_EQ(removeParameter(p), 0);
    EXPECT_EQ(p->storageType, 0);
    EXPECT_EQ(parameterOwner(p), nullptr);
    p->storageType = kStorageByRef;
    addParameter(sub, p);
    EXPECT_EQ(p->storageType, 130);
}

TEST_F(SymbolsTest, ParameterOrderMovesAndForgetsParameters)
{
    Instance *sub = newSub("f");
    Instance *a = createByClassName("a", "str"), *b = createByClassName("b", "str"),
             *c = createByClassName("c", "num");
    // Adding a parameter does not give it a position. The order stays empty until positions are
    // assigned.
    for (Instance *p : {a, b, c}) addParameter(sub, p);
    auto order = [&] {
        std::string s;
        for (int i = 0; i < parameterCount(sub); i++) s += parameterAt(sub, i)->name;
        return s;
    };
    EXPECT_EQ(order(), "");
    // The order grows as "c", then "ca", because 5 is past the end and appends, then "cab". Moving
    // b to 0 takes it out of its old place first and gives "bca".
    setParameterPosition(c, 0);
    setParameterPosition(a, 5); // past the end: appended
    setParameterPosition(b, 2);
    EXPECT_EQ(order(), "cab");
    setParameterPosition(b, 0);
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(setParameterPosition(a, -1), -1);
    // Giving up a position is not removal: the order drops to "ba" while the parameter list still
    // holds three.
    EXPECT_EQ(removeParameterPosition(c), 0);
    EXPECT_EQ(order(), "ba");
    EXPECT_EQ(parametersOf(sub).size(), 3u);
    // Leaving the list in any way takes it out of the order.
    removeFromList(b, 1);
    EXPECT_EQ(order(), "a");
    // b has left the parameter list, so it can no longer be given a position. It is loose now,
    // which is why the test frees it.
    EXPECT_EQ(setParameterPosition(b, 0), -1);
    freeInstance(b);
    removeParameter(a);
    EXPECT_EQ(order(), "");
    EXPECT_EQ(parametersOf(sub), std::vector<Instance *>{c});
    freeInstance(a);
    // c is still a parameter, but it has no position, so index 0 of the order is empty.
    EXPECT_EQ(parameterAt(sub, 0), nullptr);
}

// ---------------------------------------------------------------- base file

// A subroutine with parameters a, b, c in the order c, a, b, a local, and
// a flow holding a detail object of every symbol class.
struct Sample {
    // Both routines belong to the module passed to buildSample. The struct only points at them.
    Instance *sub, *entry;
};

// The two callbacks stand in for add and assignText, which are members of the fixture and out of
// reach of a free function. The values chosen mostly differ from the creation defaults, so that a
// field lost in a file or a copy shows up in the dump.
Sample buildSample(Instance *module, Instance *global, const std::function<Instance *(Instance *, const char *)> &add,
                   const std::function<Statement *(Instance *)> &assign)
{
    Instance *sub = createByClassName("f", "_subroutine");
    addSubroutine(module, sub);
    setReturnType(sub, 2);
    setSubtype(sub, 3);
    Instance *a = createByClassName("a", "num"), *b = createByClassName("b", "str"),
             *c = createByClassName("c", "str");
    for (Instance *p : {a, b, c}) addParameter(sub, p);
    setByReferenceReadOnly(b);
    setParameterPosition(c, 0);
    setParameterPosition(a, 1);
    setParameterPosition(b, 2);
    addLocal(sub, createByClassName("tmp", "num"));

    Instance *calc = add(sub, "_calc");
    // The list grows from [g] to [g, empty] to [g, a, empty]. That is three statements, written as
    // "multi = 3", and detailText ends with an empty line for the last one.
    insertStatement(calc, assign(global), 0);
    insertStatement(calc, newStatement(), 1);
    insertStatement(calc, assign(a), 1); // a, then the empty one
    calc->flowID = 1234;
    Instance *cond = add(sub, "_if");
    setSideTruth(cond, 1);
    setSubtype(cond, 31);
    Instance *loop = add(sub, "_loop");
    setExitTruth(loop, 1);
    Instance *lend = add(sub, "_lend");
    // This loop has no lend state, so the file also contains a "lendState = NON" line.
    Instance *lonely = add(sub, "_loop");
    Instance *warp = add(sub, "_warp");
    // The selection passes to the warp, so it is not freed here. The timer warp below gets a timer
    // but no target, which covers the NON form of the target line.
    setWarpTarget(warp, selectionFor(global));
    Instance *tw = add(sub, "_timerwarp");
    setWarpTimer(tw, selectionFor(a));
    Instance *forever = add(sub, "_forever");
    setNumValue(jamiraMember(foreverJamira(forever), 0), 2.5);
    Instance *check = add(sub, "_check"), *wait = add(sub, "_waittime"), *label = add(sub, "_label");
    Instance *ret = add(sub, "_return"), *end = add(sub, "_end");
    setByeMode(end, 0);

    // Links are set after the details are in the flow, because a successor outside it is refused.
    // Positions follow the order of adding: calc 0, cond 1, loop 2, lend 3, lonely 4, warp 5, tw
    // 6, forever 7, check 8, wait 9, label 10, ret 11, end 12.
    setNext1(sub, calc);
    setNext1(calc, cond);
    setNext1(cond, loop);
    setNext2(cond, end);
    setNext2Dash(cond, 1);
    setNext1(loop, lend);
    setNext1Dash(loop, 1);
    setLendState(loop, lend);
    setLoopState(lend, loop);
    setNext1(lend, lonely);
    // A link backwards, from position 3 to 2. Together with cond's jump to 12 it makes a reader
    // resolve positions in both directions.
    setNext2(lend, loop);
    setNext1(lonely, warp);
    setNext1(warp, tw);
    setNext1(tw, forever);
    setNext1(forever, check);
    setNext1(check, wait);
    setNext1(wait, label);
    setNext1(label, ret);
    setNext1(ret, end);

    Instance *entry = createByClassName("main", "_entry");
    addEntry(module, entry);
    setAutomode(entry, 0);
    addIndependent(entry, createByClassName("ind", "num"));
    Instance *e1 = add(entry, "_calc");
    setNext1(entry, e1);
    return {sub, entry};
}

TEST_F(SymbolsTest, RoutinesSurviveTheInstanceFile)
{
    Sample s = buildSample(
        module, global, [this](Instance *r, const char *c) { return add(r, c); },
        [this](Instance *t) { return assignText(t); });
    // Reference for the later comparisons, taken before saving so that any change made by the save
    // itself would show up too.
    std::string before = dumpRoutine(s.sub) + dumpRoutine(s.entry);
    EXPECT_NE(before.find("text=[g=1\na=1\n\n]"), std::string::npos) << before;
    std::string text = saveText(module);

    // The lines as written.
    std::vector<std::string> sub = recordLines(text, "f", "_subroutine");
    // Must stop the test on failure, since the following lines index up to sub[4].
    ASSERT_GE(sub.size(), 5u) << text;
    EXPECT_EQ(sub[0], "subtype = 3");
    EXPECT_EQ(sub[1], "next1 = 0");
    EXPECT_EQ(sub[2], "next1dash = 0");
    EXPECT_EQ(sub[3], "next2 = NON");
    EXPECT_EQ(sub[4], "sentence = NON");
    // Searching for the order lines starts from the parameter count, so an "order" line earlier in
    // the text cannot satisfy the check.
    size_t params = text.find("\tparams = 3\n");
    ASSERT_NE(params, std::string::npos);
    EXPECT_NE(text.find("\torder = 2\n\t\torder = 0\n\t\torder = 1\n", params), std::string::npos);
    std::vector<std::string> cond = recordLines(text, "calc", "_if");
    // The second successor of cond is end, the thirteenth detail and so position 12.
    EXPECT_TRUE(contains(cond, "next2 = 12")) << text;
    EXPECT_TRUE(contains(cond, "next2dash = 1"));
    EXPECT_TRUE(contains(cond, "sideTruth = 1"));
    std::vector<std::string> end = recordLines(text, "calc", "_end");
    EXPECT_TRUE(contains(end, "next2 = NON"));
    // The dash line is written only along with a successor. end has none, so "next2dash" must be
    // missing from its record.
    EXPECT_FALSE(contains(end, "next2dash = 0"));
    EXPECT_TRUE(contains(end, "byemode = 0"));
    std::vector<std::string> loop = recordLines(text, "calc", "_loop");
    EXPECT_TRUE(contains(loop, "exitTruth = 1"));
    // loop at position 2 and lend at position 3 name each other. recordLines returns the first
    // _loop record, so lonely does not interfere.
    EXPECT_TRUE(contains(loop, "lendState = 3"));
    EXPECT_TRUE(contains(recordLines(text, "calc", "_lend"), "loopState = 2"));
    EXPECT_NE(text.find("\tlendState = NON\n"), std::string::npos);
    EXPECT_TRUE(contains(recordLines(text, "calc", "_warp"), "target = YES"));
    std::vector<std::string> tw = recordLines(text, "calc", "_timerwarp");
    EXPECT_TRUE(contains(tw, "target = NON"));
    EXPECT_TRUE(contains(tw, "timer = YES"));
    EXPECT_TRUE(contains(recordLines(text, "calc", "_calc"), "multi = 0")); // the entry's, written first
    EXPECT_NE(text.find("\tmulti = 3\n"), std::string::npos);
    EXPECT_TRUE(contains(recordLines(text, "main", "_entry"), "automode = 0"));

    // Read back: the same routines, successors by position, selections bound.
    std::string error;
    Instance *copy = BaseLoadBuffer(text.data(), text.size(), &error);
    ASSERT_NE(copy, nullptr) << error;
    // The loaded module bears the same name as the original, so it is put under a system of its
    // own.
    Instance *system2 = createByClassName("", "system");
    addSystem(root->system, system2);
    addModule(system2, copy);
    ASSERT_EQ(subroutinesOf(copy).size(), 1u);
    ASSERT_EQ(entriesOf(copy).size(), 1u);
    Instance *sub2 = subroutinesOf(copy)[0];
    EXPECT_EQ(dumpRoutine(sub2) + dumpRoutine(entriesOf(copy)[0]), before);
    // Positions 5 and 6 are the warp and the timer warp. Their selections must lead to the
    // variables of the loaded module and not to the same-named ones in the original.
    Selection *target = warpTarget(flowMembers(sub2)[5]);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(selectionTarget(target), globalsOf(copy)[0]);
    Selection *timer = warpTimer(flowMembers(sub2)[6]);
    EXPECT_EQ(selectionTarget(timer), parametersOf(sub2)[0]);
    // The statement lines follow the copy's own variables.
    renameInstance(parametersOf(sub2)[0], "alpha");
    EXPECT_EQ(detailText(flowMembers(sub2)[0]), "g=1\nalpha=1\n\n");
    EXPECT_EQ(detailText(flowMembers(s.sub)[0]), "g=1\na=1\n\n");
    // Bound like the original, the loaded module writes the same text.
    renameInstance(parametersOf(sub2)[0], "a");
    EXPECT_EQ(saveText(copy), text);
    // The module is taken out of its system before it is freed, which also clears the place for
    // the one read from disk.
    removeModule(copy);
    freeInstance(copy);

    // The same through a file on disk.
    std::filesystem::create_directories(KV_TEST_OUT_DIR);
    // The name is fixed, so each run writes to the same path below the test output directory.
    std::string path = std::string(KV_TEST_OUT_DIR) + "/routines.txm";
    ASSERT_EQ(Instance_SaveFile(path.c_str(), module, 0), 0);
    Instance *fromFile = BaseLoadFile(path.c_str());
    ASSERT_NE(fromFile, nullptr);
    addModule(system2, fromFile);
    EXPECT_EQ(dumpRoutine(subroutinesOf(fromFile)[0]) + dumpRoutine(entriesOf(fromFile)[0]), before);
    EXPECT_EQ(saveText(fromFile), text);
    removeModule(fromFile);
    freeInstance(fromFile);
}

TEST_F(SymbolsTest, ListdownOneWritesNoLists)
{
    Instance *sub = newSub("f");
    add(sub, "_calc");
    std::string text;
    // With listdown 1 the record is written without its lists, so the _calc in the flow is not
    // saved. Reading the result must still work and give a routine with an empty flow.
    ASSERT_EQ(Instance_SaveText(sub, 1, &text), 0);
    EXPECT_EQ(text.find("lists ="), std::string::npos);
    EXPECT_NE(text.find("listdown = 1\n"), std::string::npos);
    Instance *back = BaseLoadBuffer(text.data(), text.size());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(flowMembers(back).empty());
    freeInstance(back);
}

// Successor positions outside the flow resolve to null.
TEST_F(SymbolsTest, PositionsOutsideTheFlowResolveToNull)
{
    Instance *sub = newSub("f");
    // Positions are a 0, b 1 and c 2, so 3 is the first value past the end. The table also tries
    // negative values, the largest int, and positions that exist but hold the wrong class.
    Instance *a = add(sub, "_calc"), *b = add(sub, "_loop"), *c = add(sub, "_lend");
    setNext1(sub, a);
    setNext1(a, b);
    setNext2(a, c);
    setLendState(b, c);
    setLoopState(c, b);
    std::string text = saveText(sub);
    struct Case {
        const char *from, *to;
        const char *expect;
    } cases[] = {
        {"next1 = 1\n", "next1 = 3\n", " n1=-1/0 n2=2/0"},
        {"next2 = 2\n", "next2 = -7\n", " n1=1/0 n2=-1/0"},
        {"lendState = 2\n", "lendState = 99\n", "lend=-1"},
        {"loopState = 1\n", "loopState = 2147483647\n", "loop=-1"},
        {"loopState = 1\n", "loopState = 0\n", "loop=-1"}, // a "_calc", not a loop
        {"lendState = 2\n", "lendState = 1\n", "lend=-1"},  // the loop itself
        {"next1 = 0\n", "next1 = -1\n", "f@_subroutine next1=-1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.to);
        // Every case starts again from the intact text, so the changes do not add up.
        std::string t = replaced(text, k.from, k.to);
        Instance *back = BaseLoadBuffer(t.data(), t.size());
        ASSERT_NE(back, nullptr);
        // An expected -1 means the link became null. A pointer to something outside the flow would
        // print as -2 and not match.
        EXPECT_NE(dumpRoutine(back).find(k.expect), std::string::npos) << dumpRoutine(back);
        freeInstance(back);
    }
}

TEST_F(SymbolsTest, MalformedBodiesAreRefused)
{
    // The routine is built so that the lines named in the table below occur in its text: a
    // parameter with a position, one additional statement, a target without a timer, and one
    // detail each of the classes to be damaged.
    Instance *sub = newSub("f");
    addParameter(sub, createByClassName("p", "num"));
    setParameterPosition(parametersOf(sub)[0], 0);
    Instance *a = add(sub, "_calc");
    insertStatement(a, assignText(global), 0);
    Instance *w = add(sub, "_timerwarp"), *l = add(sub, "_loop");
    add(sub, "_forever");
    add(sub, "_if");
    setWarpTarget(w, selectionFor(global));
    setNext1(a, w);
    setNext1(w, l);
    std::string good = saveText(sub);
    // The undamaged text has to load first. Otherwise the refusals below would prove nothing about
    // the damage.
    Instance *check = BaseLoadBuffer(good.data(), good.size());
    ASSERT_NE(check, nullptr);
    freeInstance(check);
    struct Case {
        const char *name, *from, *to;
    } cases[] = {
        {"dash line missing", "next1dash = 0\n", ""},
        {"subtype missing", "subtype = 0\n", ""},
        {"negative multi", "multi = 1\n", "multi = -1\n"},
        {"multi past the statements", "multi = 1\n", "multi = 5\n"},
        {"holder neither YES nor NON", "target = YES\n", "target = MAYBE\n"},
        {"timer missing", "timer = NON\n", ""},
        {"lendState missing", "lendState = NON\n", ""},
        {"sideTruth key wrong", "sideTruth = 0\n", "sidetruth = 0\n"},
        {"jamira record of another class", "class = jamira\n", "class = num\n"},
        {"negative params", "params = 1\n", "params = -3\n"},
        {"fewer order lines than params", "params = 1\n", "params = 4\n"},
        {"returnType missing", "returnType = 1\n", ""},
        {"listdown missing", "listdown = 0\n", ""},
        {"extra line in a body", "\texitTruth = 0\n", "\texitTruth = 0\n\texitTruth = 0\n"},
        {"unknown symbol class", "class = _if\n", "class = _ifelse\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = replaced(good, c.from, c.to);
        // Taken just before the read. A refused file must leave the name table at this size, so a
        // half-read instance that was not freed would show as a larger count.
        size_t names = nameTableSize();
        std::string error;
        Instance *back = BaseLoadBuffer(t.data(), t.size(), &error);
        EXPECT_EQ(back, nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(nameTableSize(), names); // nothing half-built is left
    }
    // Every cut of the file before its end is refused cleanly as well.
    for (size_t n = 0; n < good.find("idlinks ="); n += 7) {
        // n = 0 is the empty buffer. Steps of 7 bytes put the cuts in the middle of lines as well
        // as near their ends.
        Instance *back = BaseLoadBuffer(good.data(), n);
        EXPECT_EQ(back, nullptr) << n;
    }
}

// Random damage to a valid file: every read either fails or gives a tree
// that can be written and freed (the sanitizers watch the rest).
TEST_F(SymbolsTest, DamagedFilesNeverBreakTheReader)
{
    Sample s = buildSample(
        module, global, [this](Instance *r, const char *c) { return add(r, c); },
        [this](Instance *t) { return assignText(t); });
    (void)s;
    std::string good = saveText(module);
    std::vector<std::string> lines;
    std::istringstream in(good);
    // getline strips the newline, so it is added back. Joining the lines unchanged then gives the
    // text again.
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    // A fixed seed makes every run apply the same damage, so a failing round can be repeated.
    uint32_t seed = 2024;
    auto rnd = [&seed](size_t n) {
        // A linear congruential step in unsigned arithmetic, which wraps by definition. The lowest
        // bits of such a generator repeat after short periods, so they are shifted out before the
        // remainder is taken. n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return static_cast<size_t>((seed >> 8) % n);
    };
    const char *values[] = {"NON", "YES", "-1", "0", "1", "7", "99999", "-2147483648", "x", "]", "}", "{"};
    int loaded = 0;
    for (int round = 0; round < 1500; round++) {
        std::vector<std::string> t = lines;
        // The limit is drawn anew on each pass. The first change always happens, a second follows
        // with a chance of about 2 in 3, and a third after that with about 1 in 3, so a round
        // makes one to three changes.
        for (int k = 0; k < 1 + static_cast<int>(rnd(3)); k++) {
            size_t i = rnd(t.size());
            switch (rnd(4)) {
            case 0: t.erase(t.begin() + static_cast<std::ptrdiff_t>(i)); break;
            // Repeats a random line in front of line i. vector::insert copes with a value that
            // lives in the same vector.
            case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), t[rnd(t.size())]); break;
            case 2: {
                size_t eq = t[i].find(" = ");
                // Keeps the key and the three characters " = ", then puts in a new value and the
                // newline that substr cut off: "next1 = 4" may become "next1 = NON". A line
                // without " = " is left alone.
                if (eq != std::string::npos) t[i] = t[i].substr(0, eq + 3) + values[rnd(std::size(values))] + "\n";
                break;
            }
            default: std::swap(t[i], t[rnd(t.size())]); break;
            }
        }
        std::string text;
        for (auto &l : t) text += l;
        Instance *back = BaseLoadBuffer(text.data(), text.size());
        if (!back) continue;
        loaded++;
        std::string again;
        // The result is not compared with anything. Saving and freeing make the program walk the
        // whole tree, which brings out bad pointers left by the reader.
        Instance_SaveText(back, 0, &again);
        freeInstance(back);
    }
    EXPECT_GT(loaded, 0); // some damage stays readable, and those trees are used
}

// ---------------------------------------------------------------- copies

TEST_F(SymbolsTest, CopiesAreIndependentOfTheirSource)
{
    Sample s = buildSample(
        module, global, [this](Instance *r, const char *c) { return add(r, c); },
        [this](Instance *t) { return assignText(t); });
    std::string before = dumpRoutine(s.sub);

    // A routine copy maps every link into the copy's own flow.
    Instance *copy = cloneInstance(s.sub, 0);
    addSubroutine(module, copy);
    EXPECT_EQ(dumpRoutine(copy), before);
    std::vector<Instance *> src = flowMembers(s.sub), dst = flowMembers(copy);
    ASSERT_EQ(src.size(), dst.size());
    for (size_t i = 0; i < dst.size(); i++) {
        EXPECT_NE(dst[i], src[i]);
        // Looks at owners and not at positions alone, so a link still leading into the source's
        // flow is caught.
        for (Instance *n : {next1Of(dst[i]), next2Of(dst[i]), lendStateOf(dst[i]), loopStateOf(dst[i])})
            if (n) {
                EXPECT_EQ(n->owner, flowList(copy));
            }
    }
    EXPECT_EQ(parameterAt(copy, 0)->owner, findOwnedList(copy, "param"));
    EXPECT_NE(statementAt(dst[0], 0), statementAt(src[0], 0));

    // A whole module copied: the list copy copies each routine twice over
    // (clone, then copy again); the routine still ends up with one flow.
    Instance *moduleCopy = cloneInstance(module, 0);
    std::vector<Instance *> subs = subroutinesOf(moduleCopy);
    // Two, because the module by now holds f and the copy added above.
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(dumpRoutine(subs[0]), before);
    EXPECT_EQ(dumpRoutine(entriesOf(moduleCopy)[0]), dumpRoutine(s.entry));
    freeInstance(moduleCopy);

    // Changing or freeing the source leaves the copy as it was.
    setSideTruth(src[1], 0);
    insertStatement(src[0], newStatement(), 0);
    setNext1(src[0], nullptr);
    setByValue(parametersOf(s.sub)[1]);
    freeInstance(src[2]);
    EXPECT_EQ(dumpRoutine(copy), before);
    // Statements of the copy still refer to the source's parameters; once
    // those are gone, relinking finds the copy's own by their full names.
    freeInstance(s.sub);
    EXPECT_NE(dumpRoutine(copy), before);
    // Works by name: the copy is also called f in the same module, so the full name of the lost
    // parameter now leads to the copy's own a.
    relinkInstance(copy, 0);
    EXPECT_EQ(dumpRoutine(copy), before);
    EXPECT_EQ(selectionTarget(warpTimer(dst[6])), parametersOf(copy)[0]);

    // Mode 1 copies the routine's own fields only.
    Instance *shallow = cloneInstance(copy, 1);
    EXPECT_EQ(returnType(shallow), 2);
    EXPECT_EQ(subtypeOf(shallow), 3);
    EXPECT_TRUE(flowMembers(shallow).empty());
    EXPECT_EQ(next1Of(shallow), nullptr);
    freeInstance(shallow);

    // A flow copied into another routine.
    Instance *g = newSub("g");
    // The target routine has its own name and an empty flow, so the links are compared by position
    // in each flow.
    ASSERT_EQ(copyFlow(copy, g), 0);
    std::vector<Instance *> gf = flowMembers(g);
    ASSERT_EQ(gf.size(), dst.size());
    for (size_t i = 0; i < gf.size(); i++) {
        EXPECT_EQ(pos(gf, next1Of(gf[i])), pos(dst, next1Of(dst[i])));
        EXPECT_EQ(pos(gf, next2Of(gf[i])), pos(dst, next2Of(dst[i])));
        EXPECT_EQ(pos(gf, lendStateOf(gf[i])), pos(dst, lendStateOf(dst[i])));
        EXPECT_EQ(pos(gf, loopStateOf(gf[i])), pos(dst, loopStateOf(dst[i])));
    }
    // Copying a flow into the routine it comes from is refused.
    EXPECT_EQ(copyFlow(g, g), -1);
}

} // namespace

// Statements: text form, completeness masks, selection life, copies.
#include "statement_fixture.h"

#include <cstring>
#include <set>
#include <utility>

namespace {

// Hook that records the events it hears.
std::vector<int> gEvents;
// Appends to a global that outlives a test, so a test clears gEvents before it installs this hook.
// Only the event code is kept; the other argument and the selection are ignored.
int recordHook(int event, int, Selection *)
{
    gEvents.push_back(event);
    return 0;
}

// Reads one mask per insertion gap, and n tokens have n + 1 gaps, so the loop runs up to and
// including tokenCount: the three tokens of "a + b" give four masks, the last one for the gap
// after b.
std::vector<uint16_t> masksOf(const Head *h)
{
    std::vector<uint16_t> out;
    for (int i = 0; i <= tokenCount(h); i++) out.push_back(insertMask(h, i));
    return out;
}

} // namespace

// Each row pairs a fresh token with its expected text. Operator codes with no text of their own,
// here 0 and 26 for a binary token, must read as "[?]" rather than fail.
TEST_F(StatementTest, TokenTexts)
{
    Instance *x = global("x", "num");
    // Four bytes with a zero in the middle. The literal is built with the full size, yet its text
    // is expected to end at the zero, giving "ab" without the c.
    const char zeroed[] = {'a', 'b', '\0', 'c'};
    Selection *sx = selectionFor(x);
    struct Case {
        Token *token;
        std::string text;
    } cases[] = {
        {signToken(kOpSignMinus), "-"},      {signToken(kOpNot), "not"},
        {binaryToken(kOpMod), "mod"},        {binaryToken(kOpShl), "<<"},
        {compareToken(kOpNe), "<>"},         {assignToken(kOpLet), "←"},
        {assignToken(kOpDivLet), "/="},      {binaryToken(0), "[?]"},
        {binaryToken(26), "[?]"},            {leftParen(), "("},
        {rightParen(), ")"},                 {numberLiteral(1.5, "1.50"), "1.50"},
        {stringLiteral("\"hi\""), "\"hi\""}, {stringLiteral(zeroed, sizeof zeroed), "ab"},
        {factorFor(sx), "x"},                {referenceToken(sx), "@x"},
        {pendingFactor(), "pending"},        {new Token{}, "err"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(tokenText(c.token), c.text);
        freeToken(c.token);
    }
    // A token left at its defaults reads "err" in the table above; one with a grammar number that
    // has no text reads "[?]". The two fallbacks are distinct, so both are pinned.
    Token *odd = new Token{};
    odd->grammarToken = 9;
    EXPECT_EQ(tokenText(odd), "[?]");
    freeToken(odd);
    // The selection is freed only here, after the factor and the reference made from it have been
    // printed and freed.
    freeSelection(sx);
}

// Makes one global of each class and checks that the factor's detail comes from the class, while
// the grammar token, the entity flag and the target are the same for every row, even for "handle",
// whose detail is none.
TEST_F(StatementTest, FactorDetailFollowsClassKind)
{
    struct Case {
        const char *cls;
        int detail;
    } cases[] = {{"num", kDetailVariable}, {"str", kDetailVariable}, {"dim", kDetailArray},
                 {"chr", kDetailArray},    {"_tsub", kDetailSubroutine}, {"handle", kDetailNone}};
    int i = 0;
    for (auto &c : cases) {
        // The counter gives each global its own name, v0 to v5, because they all go into the same
        // module.
        Instance *inst = global(("v" + std::to_string(i++)).c_str(), c.cls);
        Token *t = factor(inst);
        EXPECT_EQ(tokenDetail(t), c.detail) << c.cls;
        EXPECT_EQ(grammarTokenOf(t), kTokenFactor);
        EXPECT_EQ(tokenIsEntity(t), 1);
        EXPECT_EQ(selectionTarget(tokenSelection(t)), inst);
        freeToken(t);
    }
}

TEST_F(StatementTest, HeadTexts)
{
    Instance *x = global("x", "num");
    Instance *arr = global("arr", "dim");
    Instance *f = subroutine("f");
    addTestParam(f, "a", "num");
    addTestParam(f, "b", "num");
    Instance *fenced = subroutine("print");
    // This property changes how a call is written: a tab follows the name and the parentheses go,
    // so the same two arguments read "print\tx,y" instead of "print(x,y)".
    setProperty(fenced, "KEY_FUNCPARMFENCE", "ON");
    addTestParam(fenced, "a", "num");
    addTestParam(fenced, "b", "num");
    Instance *opt = subroutine("opt");
    // The "[," before p3 marks where the optional parameters begin. p1 and p2 stay required, so an
    // empty p2 still keeps its comma, "opt(x,)", while empty p3 and p4 vanish; with p3 given only
    // p4 is dropped, "opt(x,y,x)".
    for (const char *p : {"p1", "p2", "[,p3", "p4"}) addTestParam(opt, p, "num");
    Instance *y = global("y", "num");

    // Builds a new head and factor on every use, so no head is shared between two calls and
    // freeing the outer head of a row does not touch another row.
    auto arg = [&](Instance *inst) { return head(kHeadResult, "num", {inst ? factor(inst) : nullptr}); };
    auto empty = [&] { return head(kHeadResult, "num", {}); };
    struct Case {
        const char *name;
        Head *head;
        std::string text;
    } cases[] = {
        {"expression", head(kHeadResult, "num", {signToken(kOpSignMinus), leftParen(), factor(x),
                                                  binaryToken(kOpAdd), numberLiteral(2, "2"), rightParen()}),
         "-(x+2)"},
        {"array element", head(kHeadResult, "num", {call(arr, {arg(x)})}), "arr(x)"},
        {"call", head(kHeadCommand, nullptr, {call(f, {arg(x), arg(y)})}), "f(x,y)"},
        {"fenced call", head(kHeadCommand, nullptr, {call(fenced, {arg(x), arg(y)})}), "print\tx,y"},
        {"call without arguments", head(kHeadCommand, nullptr, {call(f, {})}), "f()"},
        {"optional left out", head(kHeadCommand, nullptr, {call(opt, {arg(x), empty(), empty(), empty()})}),
         "opt(x,)"},
        {"optional given", head(kHeadCommand, nullptr, {call(opt, {arg(x), arg(y), arg(x), empty()})}),
         "opt(x,y,x)"},
        {"nested call", head(kHeadCommand, nullptr, {call(f, {head(kHeadResult, "num", {call(f, {arg(x), arg(x)})}), arg(y)})}),
         "f(f(x,x),y)"},
        {"empty head", head(kHeadResult, "num", {}), ""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(headText(c.head), c.text) << c.name;
        freeHead(c.head);
    }
    EXPECT_EQ(headText(nullptr), "");
}

// A statement always costs one line feed, even with no right part or an empty one, so three
// statements give "x=1\n" and two bare line feeds; an empty list gives no text at all.
TEST_F(StatementTest, StatementLinesEndEachInLineFeed)
{
    Instance *x = global("x", "num");
    Statement *first = command({factor(x), stringLiteral("=1")});
    Statement *second = newStatement(); // no right part
    Statement *third = command({});
    EXPECT_EQ(statementsText({first, second, third}), "x=1\n\n\n");
    EXPECT_EQ(statementsText({}), "");
    // The first statement is left out because holdStatement below hands it to the "_tstate"
    // instance, which then owns it; freeing it here as well would free it twice.
    for (Statement *s : {second, third}) freeStatement(s);
    Instance *detail = global("d", "_tstate");
    EXPECT_EQ(detailText(detail), "");
    holdStatement(detail, first);
    EXPECT_EQ(detailText(detail), "x=1\n");
    // An instance that is no statement holder, such as a plain number, and a null pointer both
    // give empty text, not an error.
    EXPECT_EQ(detailText(x), "");
    EXPECT_EQ(detailText(nullptr), "");
}

// The statement editor follows a picked array variable with its brackets,
// one string literal per character, and the index goes between them: the
// variable's own factor adds no argument list.
TEST_F(StatementTest, ArrayBracketsOfAPickedVariable)
{
    // Digits and blanks inside brackets go, as does an initialiser after them, so "[ 4
    // ]={1,2,3,4}" becomes "[]", while a name stays, as in "[N]". Text without brackets is pinned
    // too: "12" comes back whole but "7" comes back empty.
    const std::pair<const char *, const char *> cases[] = {
        {"[10]", "[]"}, {"[10][20]", "[][]"}, {"[ 4 ]={1,2,3,4}", "[]"}, {"()", "()"},
        {"[N]", "[N]"}, {"12", "12"},         {"7", ""},                  {"", ""},
    };
    for (const auto &[valarry, brackets] : cases) EXPECT_EQ(arrayBrackets(valarry), brackets) << valarry;
    EXPECT_EQ(arrayBrackets(nullptr), "");

    Instance *letter = global("letter", "str");
    setProperty(letter, "KEY_VALARRY", "[10]");
    Instance *i = global("i", "num");
    std::string b = arrayBrackets(getProperty(letter, "KEY_VALARRY"));
    // Must stop the test on failure, since substr(1) below throws on an empty string.
    ASSERT_EQ(b.size(), 2u);
    // Five tokens printed with nothing between them: "letter", "[", "i", "]" and " = 0;". If the
    // factor added an argument list of its own, the brackets would appear twice.
    Statement *s = command({factor(letter), stringLiteral(b.substr(0, 1).c_str()), factor(i),
                            stringLiteral(b.substr(1).c_str()), stringLiteral(" = 0;")});
    EXPECT_EQ(statementsText({s}), "letter[i] = 0;\n");
    freeStatement(s);
}

TEST_F(StatementTest, SentenceTypeAboveFourReadsAsNone)
{
    Statement *s = newStatement();
    EXPECT_EQ(sentenceType(s), SENTENCE_NONERROR);
    setSentenceType(s, SENTENCE_ASSIGN);
    EXPECT_EQ(sentenceType(s), SENTENCE_ASSIGN);
    // The out-of-range value is not just ignored: the earlier SENTENCE_ASSIGN is lost, and the
    // type reads as it does on a new statement.
    setSentenceType(s, 7);
    EXPECT_EQ(sentenceType(s), SENTENCE_NONERROR);
    freeStatement(s);
}

// Checks the mask of every gap and the head's overall flag. In each row the flag is 1 exactly when
// no mask is odd: "a b" has 0x0011 between its operands, so it is incomplete, while "a + b" has
// only even masks.
TEST_F(StatementTest, CompletenessMasks)
{
    Instance *a = global("a", "num");
    Instance *b = global("b", "num");
    using M = std::vector<uint16_t>;
    // A numeric head needs an operator between operands and does not accept a comparison as one,
    // so "a == b" has the same 0x0011 after a as "a b" has. A string head takes operands side by
    // side, and a command or destination head is full with one factor, which leaves both its masks
    // zero.
    struct Case {
        const char *name;
        Head *head;
        M masks;
        int ok;
    } cases[] = {
        {"empty number", head(kHeadResult, "num", {}), M{0x05ED}, 0},
        {"a + b", head(kHeadResult, "num", {factor(a), binaryToken(kOpAdd), factor(b)}),
         M{0x05EC, 0x0010, 0x05EC, 0x0010}, 1},
        {"a b", head(kHeadResult, "num", {factor(a), factor(b)}), M{0x05EC, 0x0011, 0x0010}, 0},
        {"-(a)", head(kHeadResult, "num", {signToken(kOpSignMinus), leftParen(), factor(a), rightParen()}),
         M{0x05EC, 0x05E4, 0x05EC, 0x0010, 0x0010}, 1},
        {"a +", head(kHeadResult, "num", {factor(a), binaryToken(kOpAdd)}), M{0x05EC, 0x0010, 0x05ED}, 0},
        {"+ a", head(kHeadResult, "num", {binaryToken(kOpAdd), factor(a)}), M{0x05ED, 0x05EC, 0x0010}, 0},
        {"- - a", head(kHeadResult, "num", {signToken(kOpSignMinus), signToken(kOpSignMinus), factor(a)}),
         M{0x05EC, 0x05E4, 0x05E4, 0x0010}, 1},
        {"(a", head(kHeadResult, "num", {leftParen(), factor(a)}), M{0x05EC, 0x05EC, 0x0013}, 0},
        {"a)", head(kHeadResult, "num", {factor(a), rightParen()}), M{0x05EC, 0x0011, 0x0010}, 0},
        {"()", head(kHeadResult, "num", {leftParen(), rightParen()}), M{0x05EC, 0x05ED, 0x0010}, 0},
        {"a == b", head(kHeadResult, "num", {factor(a), compareToken(kOpEq), factor(b)}),
         M{0x05EC, 0x0011, 0x05EC, 0x0010}, 0},
        {"empty string", head(kHeadResult, "str", {}), M{0x03E1}, 0},
        {"string a", head(kHeadResult, "str", {factor(a), stringLiteral("x")}), M{0x03E0, 0x03E0, 0x03E0}, 1},
        {"empty command", head(kHeadCommand, nullptr, {}), M{0x0181}, 0},
        {"command", head(kHeadCommand, nullptr, {factor(a)}), M{0, 0}, 1},
        {"empty destination", head(kHeadDestination, nullptr, {}), M{0x1061}, 0},
        {"destination", head(kHeadDestination, nullptr, {factor(a)}), M{0, 0}, 1},
        {"empty reference", head(kHeadReference, nullptr, {}), M{0x1801}, 0},
    };
    for (auto &c : cases) {
        computeInsertMasks(c.head);
        EXPECT_EQ(masksOf(c.head), c.masks) << c.name;
        EXPECT_EQ(headInsertOK(c.head), c.ok) << c.name;
        // A copy computes the same.
        Head *copy = copyHead(c.head);
        // No computeInsertMasks call is made on the copy, so copyHead itself has to leave it with
        // valid masks and flag.
        EXPECT_EQ(masksOf(copy), c.masks) << c.name;
        EXPECT_EQ(headInsertOK(copy), c.ok) << c.name;
        freeHead(copy);
        freeHead(c.head);
    }

    Head *ref = head(kHeadReference, nullptr, {});
    // Allowing read-only targets clears one bit of the mask for an empty reference head: 0x1801 in
    // the table becomes 0x0801 here. It has to be set before the masks are computed.
    setReadOnlyAllowed(ref, 1);
    computeInsertMasks(ref);
    EXPECT_EQ(insertMask(ref, 0), 0x0801);
    // Types outside 1 to 4 and other required classes compute nothing.
    Head *other = head(9, "num", {factor(a)});
    // Set by hand beforehand, so that the check below can tell a flag left alone from one computed
    // as false.
    other->insertOK = true;
    computeInsertMasks(other);
    EXPECT_EQ(masksOf(other), (M{0, 0}));
    EXPECT_TRUE(headInsertOK(other));
    freeHead(ref);
    freeHead(other);
}

// Five thousand open parentheses around one factor, none of them closed. The computation must
// return despite the depth instead of exhausting the stack, and must report the head as
// incomplete.
TEST_F(StatementTest, DeepNestingStaysBounded)
{
    Instance *a = global("a", "num");
    Head *h = head(kHeadResult, "num", {});
    for (int i = 0; i < 5000; i++) insertToken(h, leftParen(), i);
    insertToken(h, factor(a), 5000);
    computeInsertMasks(h);
    EXPECT_EQ(headInsertOK(h), 0);
    freeHead(h);
}

TEST_F(StatementTest, TokensMoveWithinAHead)
{
    Head *h = newHead();
    Token *t1 = numberLiteral(1, "1"), *t2 = numberLiteral(2, "2"), *t3 = numberLiteral(3, "3");
    insertToken(h, t1, 0);
    insertToken(h, t2, 1);
    insertToken(h, t3, 99); // clamped to the end
    EXPECT_EQ(headText(h), "123");
    // t3 already sits at index 2 of this head. Had the insertion only added it, the text would be
    // "3123" and the head would hold, and later free, the same token twice.
    insertToken(h, t3, 0); // moved, not duplicated
    EXPECT_EQ(headText(h), "312");
    // Removal hands the token back to the caller, which is why t1 is freed separately below while
    // t3 and t2 go with the head. An index past the end gives null and changes nothing.
    EXPECT_EQ(removeTokenAt(h, 1), t1);
    EXPECT_EQ(removeTokenAt(h, 5), nullptr);
    EXPECT_EQ(headText(h), "32");
    freeToken(t1);
    freeHead(h);
}

// Takes one selection through its life: bound, renamed, detached, attached again, target freed,
// and at last bound to a new instance of the same name. The selection belongs to the factor's
// token, so the pointer stays usable until the statement is freed.
TEST_F(StatementTest, SelectionFollowsRenameDetachDelete)
{
    Instance *x = global("x", "num");
    Statement *s = command({factor(x)});
    Selection *sel = tokenSelection(tokens(rightPart(s))[0]);
    EXPECT_EQ(selectionStatus(sel), kSelectionBound);
    // The name is a dotted path from the program down to the variable, with each component
    // carrying its class after "@" and a list code after "$".
    EXPECT_STREQ(selectionName(sel), "prog@md$mo.x@num$gl");
    EXPECT_EQ(selectionReturnClass(sel), lookupClass("num"));
    gEvents.clear();
    setHook(sel, recordHook, nullptr);

    renameInstance(x, "count");
    EXPECT_STREQ(selectionName(sel), "prog@md$mo.count@num$gl");
    EXPECT_EQ(statementsText({s}), "count\n");

    // removeGlobal takes x out of the module without freeing it, so the selection keeps its target
    // and only its status changes; adding x back binds it again with no relink.
    removeGlobal(x);
    EXPECT_EQ(selectionStatus(sel), kSelectionDetached);
    EXPECT_STREQ(selectionStatusText(sel), "DETA");
    EXPECT_EQ(selectionTarget(sel), x);
    addGlobal(md, x);
    EXPECT_EQ(selectionStatus(sel), kSelectionBound);
    EXPECT_STREQ(selectionName(sel), "prog@md$mo.count@num$gl");

    // Freeing the target clears the pointer but keeps the last name, "count" and not "x", because
    // that name is all that relinkStatement has to search with later on.
    freeInstance(x);
    EXPECT_EQ(selectionStatus(sel), kSelectionDeleted);
    EXPECT_EQ(selectionTarget(sel), nullptr);
    EXPECT_STREQ(selectionName(sel), "prog@md$mo.count@num$gl");
    EXPECT_EQ(statementsText({s}), "instanceが取得できない。\n");
    EXPECT_EQ(gEvents, (std::vector<int>{kHookRenamed, kHookDetached, kHookAttached, kHookFreed}));

    // Nothing of that name yet: re-resolution leaves it unbound.
    relinkStatement(s);
    EXPECT_EQ(selectionStatus(sel), kSelectionDeleted);
    Instance *again = global("count", "num");
    relinkInstance(md, 0);
    relinkStatement(s);
    EXPECT_EQ(selectionTarget(sel), again);
    EXPECT_EQ(selectionStatus(sel), kSelectionBound);
    EXPECT_EQ(statementsText({s}), "count\n");
    // Bound again, it hears of changes again.
    renameInstance(again, "n");
    EXPECT_STREQ(selectionName(sel), "prog@md$mo.n@num$gl");
    freeStatement(s);
    // Freeing a statement must also take its selections off the target's referrer list, or the
    // next rename would reach freed memory.
    EXPECT_TRUE(again->referrers.empty());
}

// Many selections of one variable, the variable renamed twice and moved
// out and back: every selection takes each new name, not the one of the
// round before.
TEST_F(StatementTest, EverySelectionOfATargetFollowsEachRename)
{
    Instance *x = global("x", "num");
    std::vector<Statement *> statements;
    // Two factors in each of five statements make ten selections of x.
    for (int i = 0; i < 5; i++) statements.push_back(command({factor(x), factor(x)}));
    // Equal names collapse in the set, so a set with one element proves that all ten selections
    // agree.
    auto names = [&] {
        std::set<std::string> out;
        for (Statement *st : statements)
            for (Selection *sel : statementSelections(st)) out.insert(selectionName(sel));
        return out;
    };
    renameInstance(x, "a");
    EXPECT_EQ(names(), (std::set<std::string>{"prog@md$mo.a@num$gl"}));
    renameInstance(x, "b");
    EXPECT_EQ(names(), (std::set<std::string>{"prog@md$mo.b@num$gl"}));
    // The rename happens while x is in no module, so the selections have to show the new name once
    // it is added back.
    removeGlobal(x);
    renameInstance(x, "c");
    addGlobal(md, x);
    EXPECT_EQ(names(), (std::set<std::string>{"prog@md$mo.c@num$gl"}));
    for (Statement *st : statements) {
        EXPECT_EQ(statementsText({st}), "cc\n");
        freeStatement(st);
    }
}

// When the full path is gone, leading components are dropped until what is left matches.
// "gone@md$mo.k@handle$gl.isOpen@num$me" loses its program and then fits only the k in "other".
// Components are compared whole and the match must be the only one.
TEST_F(StatementTest, ReResolutionDropsLeadingComponents)
{
    Instance *other = newProgram("other");
    global("h", "handle", md);
    global("h", "handle", other);
    global("k", "handle", other);
    global("kk", "handle", md); // ends with the same text, but is not a "k"
    Instance *gone = newProgram("gone");
    Instance *gh = global("h", "handle", gone);
    Instance *gk = global("k", "handle", gone);

    Selection *ambiguous = selectionFor(handleIsOpen(gh));
    Selection *unique = selectionFor(handleIsOpen(gk));
    Selection *sub = selectionFor(gk);
    // Frees gh, gk and their isOpen members too, so from here on those pointers dangle and the
    // selections have nothing but their names to go by.
    dropProgram(gone);
    for (Selection *sel : {ambiguous, unique, sub}) EXPECT_EQ(selectionStatus(sel), kSelectionDeleted);
    EXPECT_STREQ(selectionName(unique), "gone@md$mo.k@handle$gl.isOpen@num$me");

    // h.isOpen is in two programs, and isOpen alone everywhere: give up.
    EXPECT_EQ(relinkSelection(ambiguous), -1);
    EXPECT_EQ(selectionTarget(ambiguous), nullptr);
    // k.isOpen exists once.
    Instance *ok = handleIsOpen(findMember(documentList(other, 0), "k", lookupClass("handle")));
    EXPECT_EQ(relinkSelection(unique), 0);
    EXPECT_EQ(selectionTarget(unique), ok);
    EXPECT_STREQ(selectionName(unique), "other@md$mo.k@handle$gl.isOpen@num$me");
    EXPECT_EQ(relinkSelection(sub), 0);
    EXPECT_STREQ(selectionName(sub), "other@md$mo.k@handle$gl");
    for (Selection *sel : {ambiguous, unique, sub}) freeSelection(sel);
}

TEST_F(StatementTest, SubroutineSelectionsYieldTheReturnClass)
{
    Instance *f = subroutine("f");
    setTestReturnClass(f, "str");
    Selection *sel = selectionFor(f);
    // The class a call yields is the subroutine's return class, "str", and not "_tsub", the class
    // of the instance itself.
    EXPECT_EQ(selectionReturnClass(sel), lookupClass("str"));
    freeSelection(sel);

    Instance *p = addTestParam(f, "[,a", "num");
    // Only the passing mode of the first formal changes; the second is left as it was and must
    // come out by value.
    setStorageType(p, kStorageByRef);
    Instance *rp = addTestParam(f, "r", "refpara");
    // The "refpara" parameter accepts several classes, and the formal must list them in the order
    // they were appended, "str" first.
    appendClass(refparaClassList(rp), lookupClass("str"));
    appendClass(refparaClassList(rp), lookupClass("num"));
    Token *t = factor(f);
    EXPECT_EQ(formalCount(t), 2);
    // Index 2 lies past the two parameters. It still yields a formal that can be read and freed,
    // with a null parameter and the class "nc".
    FormalParam f0 = formal(t, 0), f1 = formal(t, 1), f2 = formal(t, 2);
    EXPECT_EQ(f0.param, p);
    EXPECT_EQ(f0.passing, kByReference);
    EXPECT_EQ(GetClass_ClassList(f0.classes, 0), lookupClass("num"));
    EXPECT_EQ(classListCount(f1.classes), 2);
    EXPECT_EQ(GetClass_ClassList(f1.classes, 0), lookupClass("str"));
    EXPECT_EQ(f1.passing, kByValue);
    EXPECT_EQ(f2.param, nullptr);
    EXPECT_EQ(GetClass_ClassList(f2.classes, 0), lookupClass("nc"));
    for (FormalParam *fp : {&f0, &f1, &f2}) freeFormal(fp);

    Token *arr = factor(global("arr", "dim"));
    EXPECT_EQ(formalCount(arr), 1);
    FormalParam e = formal(arr, 0);
    // An array's single formal is its index. No declared parameter stands behind it, so the shared
    // element instance takes that place, with class "num".
    EXPECT_EQ(e.param, elementInstance());
    EXPECT_EQ(GetClass_ClassList(e.classes, 0), lookupClass("num"));
    freeFormal(&e);
    Token *var = factor(global("x", "num"));
    Token *op = binaryToken(kOpAdd);
    // Negative counts tell two cases apart: -1 is a factor that takes no arguments, -2 a token
    // that is no factor at all. A subroutine without parameters is neither.
    EXPECT_EQ(formalCount(var), -1);
    EXPECT_EQ(formalCount(op), -2);
    for (Token *tok : {t, arr, var, op}) freeToken(tok);
}

// The statement uses x twice, as destination and as argument inside the call, so the copy has to
// reach nested argument heads as well as the left part, operator and right part.
TEST_F(StatementTest, CopiesAreIndependent)
{
    Instance *x = global("x", "num");
    Instance *f = subroutine("f");
    Statement *s = newStatement();
    setSentenceType(s, SENTENCE_ASSIGN);
    setLeftPart(s, head(kHeadDestination, nullptr, {factor(x)}));
    setOperatorToken(s, assignToken(kOpLet));
    setRightPart(s, head(kHeadResult, "num", {call(f, {head(kHeadResult, "num", {factor(x)})})}));

    Statement *c = copyStatement(s);
    EXPECT_EQ(sentenceType(c), SENTENCE_ASSIGN);
    EXPECT_EQ(headText(leftPart(c)), "x");
    EXPECT_EQ(tokenText(operatorToken(c)), "←");
    EXPECT_EQ(headText(rightPart(c)), "f(x)");
    EXPECT_NE(rightPart(c), rightPart(s));
    EXPECT_EQ(x->referrers.size(), 4u); // two in each statement
    for (Selection *sel : statementSelections(c)) {
        EXPECT_NE(sel->hook, nullptr); // the token's own hook
    }

    // Editing the copy leaves the original alone.
    Token *extra = binaryToken(kOpAdd);
    // From here the token belongs to the copy's right part and is freed with it.
    insertToken(rightPart(c), extra, 1);
    EXPECT_EQ(headText(rightPart(s)), "f(x)");
    // Both follow a rename; the original's end leaves the copy whole.
    renameInstance(x, "y");
    // The original goes first on purpose: the referrer count falls from four to two, and the copy
    // must still print the new name, "f(y)+".
    freeStatement(s);
    EXPECT_EQ(x->referrers.size(), 2u);
    EXPECT_EQ(headText(rightPart(c)), "f(y)+");
    for (Selection *sel : statementSelections(c))
        if (selectionTarget(sel) == x) {
            EXPECT_STREQ(selectionName(sel), "prog@md$mo.y@num$gl");
        }
    freeStatement(c);
    EXPECT_TRUE(x->referrers.empty());
    EXPECT_TRUE(f->referrers.empty());
    // Names in the pool are counted by reference, so zero shows that every selection of both
    // statements gave its name back.
    EXPECT_EQ(poolRefs(selectionPool(), "prog@md$mo.y@num$gl"), 0);
}

TEST_F(StatementTest, SelectionsOfAList)
{
    Instance *a = global("a", "num");
    Instance *b = global("b", "str");
    // One selection per global, in list order, and the caller owns each of them.
    std::vector<Selection *> sels = selectionsOf(documentList(md, 0));
    ASSERT_EQ(sels.size(), 2u);
    EXPECT_EQ(selectionTarget(sels[0]), a);
    EXPECT_EQ(selectionTarget(sels[1]), b);
    EXPECT_EQ(poolRefs(selectionPool(), "prog@md$mo.a@num$gl"), 1);
    Selection *copy = copySelection(sels[0]);
    // The copy shares the pooled name and raises its count instead of storing the text again;
    // freeing the copy brings the count back to one.
    EXPECT_EQ(poolRefs(selectionPool(), "prog@md$mo.a@num$gl"), 2);
    freeSelection(copy);
    for (Selection *sel : sels) freeSelection(sel);
    // A name leaves the pool with its last reference, so an empty pool shows that no selection was
    // leaked.
    EXPECT_EQ(poolSize(selectionPool()), 0u);
}

// Statements in the base file: round trips with selections bound again by
// full name, and malformed statement lines.
#include "statement_fixture.h"

#include <string>

namespace {

class StatementFileTest : public StatementTest {
protected:
    // The new Instance owns s from here on, so a test must not free it; null makes a holder
    // without a statement.
    Instance *holder(const char *name, Statement *s, Instance *module = nullptr)
    {
        Instance *h = global(name, "_tstate", module);
        holdStatement(h, s);
        return h;
    }

    static Instance *loadedHolder(Instance *top, const char *name)
    {
        return findMember(documentList(top, 0), name, lookupClass("_tstate"));
    }

    // A failed save is reported but does not stop the test, so the caller may get an empty or
    // partial text back.
    static std::string save(Instance *top)
    {
        std::string text, error;
        EXPECT_EQ(Instance_SaveText(top, 0, &text, &error), 0) << error;
        return text;
    }

    // A token with two references: no editor command makes one, but files
    // may hold it.
    static Token *twoRefs(Instance *a, Instance *b)
    {
        Token *t = new Token{};
        t->grammarToken = kTokenFactor;
        t->detailWord = kDetailTwoRefs | kTokenIsEntity;
        t->sel[0] = selectionFor(a);
        t->sel[1] = selectionFor(b);
        // A value set by hand on one reference only, so that the test can see after the load that
        // it came back on that one.
        t->sel[0]->scopeRange = 5;
        return t;
    }
};

struct Texts {
    std::string left, op, right;
};

// The three parts as display text, which can be compared after the statement they came from is
// gone.
Texts textsOf(const Statement *s)
{
    return {headText(leftPart(s)), tokenText(operatorToken(s)), headText(rightPart(s))};
}

} // namespace

TEST_F(StatementFileTest, RoundTripBindsSelectionsByFullName)
{
    // g lives in a second program that stays loaded when md is dropped, so its reference crosses a
    // program boundary and can be bound again at the end.
    Instance *lib = newProgram("lib");
    Instance *g = global("g", "num", lib);
    Instance *x = global("x", "num");
    Instance *str = global("s", "str");
    Instance *arr = global("arr", "dim");
    Instance *f = subroutine("f");
    setTestReturnClass(f, "num");
    addTestParam(f, "a", "str");
    addTestParam(f, "b", "num");
    Selection *sx = selectionFor(x);
    // Bytes that could upset a line-based file: a newline, a bar, a closing brace, a zero and two
    // bytes above 0x7f. The array has no terminator and holds a zero at index 4, so its length of
    // 8 must always come from sizeof.
    const char odd[] = {'a', ' ', '\n', '|', '\0', '\xa4', '\xa2', '}'};

    Statement *s = newStatement();
    setSentenceType(s, SENTENCE_ASSIGN);
    setLeftPart(s, head(kHeadDestination, nullptr, {call(arr, {head(kHeadResult, "num", {factor(x)})})}));
    setOperatorToken(s, assignToken(kOpAddLet));
    // The checks after the load pick tokens by their place in this list: 4 is the call of f, 7 the
    // reference made from sx and 9 the token with two references.
    Head *right = head(kHeadResult, "num",
                       {signToken(kOpSignMinus), leftParen(), numberLiteral(0.1, "0.10"), binaryToken(kOpMul),
                        call(f, {head(kHeadResult, "str", {stringLiteral(odd, sizeof odd)}),
                                 head(kHeadResult, "num", {factor(g)})}),
                        rightParen(), binaryToken(kOpAdd), referenceToken(sx), pendingFactor(),
                        twoRefs(x, str), numberLiteral(1e300, "1e300")});
    computeInsertMasks(right);
    // Set by hand after the masks are computed, so the flag read back has to come from the file.
    right->desertOK = true;
    const int rightOK = headInsertOK(right);
    setRightPart(s, right);
    // The selection passed to referenceToken still belongs to the test, which frees it itself.
    freeSelection(sx);
    Texts before = textsOf(s);
    holder("h", s);

    Statement *bare = newStatement();
    // A raw number kept to show that the file carries it as it is: after the load the field still
    // holds 7, while sentenceType() answers SENTENCE_NONERROR.
    setSentenceType(bare, 7);
    holder("bare", bare);
    holder("none", nullptr);

    std::string text = save(md);
    EXPECT_NE(text.find("\tsentence = 3\n"), std::string::npos);
    // The literal is saved with the text it was entered with, 0.10, and not with one made from its
    // value 0.1.
    EXPECT_NE(text.find("input = <0.10\n"), std::string::npos);
    EXPECT_NE(text.find("returnclass = num\n"), std::string::npos);
    EXPECT_NE(text.find("lib@md$mo.g@num$gl\n"), std::string::npos);
    // The first program must go before its text is loaded, so that a full name such as that of x
    // can only lead to the loaded Instance. The statement s and the selections in it go too, which
    // is why the texts were taken before.
    dropProgram(md);
    md = nullptr;

    std::string error;
    Instance *top = BaseLoadBuffer(text.data(), text.size(), &error);
    ASSERT_NE(top, nullptr) << error;
    Statement *back = heldStatement(loadedHolder(top, "h"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sentenceType(back), SENTENCE_ASSIGN);

    // Everything inside the file is bound to the loaded Instances; g lives
    // in another program and waits for a relink.
    Selection *toG = nullptr;
    for (Selection *sel : statementSelections(back)) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "lib@".
        if (std::string(selectionName(sel)).rfind("lib@", 0) == 0) {
            toG = sel;
            continue;
        }
        EXPECT_EQ(selectionStatus(sel), kSelectionBound) << selectionName(sel);
        EXPECT_EQ(selectionTarget(sel), FindFullName(selectionName(sel))) << selectionName(sel);
        EXPECT_EQ(enclosingDocument(selectionTarget(sel)), top);
    }
    ASSERT_NE(toG, nullptr);
    // A reference into another program keeps its full name but stays unbound after the load, even
    // though g exists the whole time; only relinkInstance below binds it.
    EXPECT_EQ(selectionStatus(toG), kSelectionDeleted);
    EXPECT_STREQ(selectionName(toG), "lib@md$mo.g@num$gl");
    Token *call = tokens(rightPart(back))[4];
    EXPECT_EQ(selectionReturnClass(tokenSelection(call)), lookupClass("num"));
    EXPECT_EQ(selectionReturnClass(tokenSelection(tokens(rightPart(back))[7])), lookupClass("num"));
    Token *pair = tokens(rightPart(back))[9];
    EXPECT_EQ(tokenSelection(pair, 1)->target->name, "s");
    EXPECT_EQ(tokenSelection(pair, 0)->scopeRange, 5);
    EXPECT_EQ(*argumentAt(call, 0)->tokens[0]->text.data(), 'a');
    // The comparison covers all eight bytes, so a text cut at the zero or at the newline would
    // fail.
    EXPECT_EQ(argumentAt(call, 0)->tokens[0]->text, std::string(odd, sizeof odd));
    EXPECT_TRUE(rightPart(back)->desertOK);
    EXPECT_EQ(headInsertOK(rightPart(back)), rightOK);

    // The texts are compared only after this relink, when g is bound again like the other
    // references.
    relinkInstance(top, 0);
    EXPECT_EQ(selectionTarget(toG), g);
    Texts after = textsOf(back);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.op, before.op);
    EXPECT_EQ(after.right, before.right);

    Statement *bareBack = heldStatement(loadedHolder(top, "bare"));
    ASSERT_NE(bareBack, nullptr);
    EXPECT_EQ(bareBack->sentenceType, 7);
    EXPECT_EQ(sentenceType(bareBack), SENTENCE_NONERROR);
    EXPECT_EQ(leftPart(bareBack), nullptr);
    EXPECT_EQ(operatorToken(bareBack), nullptr);
    EXPECT_EQ(heldStatement(loadedHolder(top, "none")), nullptr);

    // Placed in a system again, the program saves the same file.
    Instance *system = createByClassName("", "system");
    // The loaded program gets a system and is added to it before it is saved again; the text must
    // equal the first save to the byte.
    addSystem(root->system, system);
    addModule(system, top);
    EXPECT_EQ(save(top), text);
    EXPECT_STREQ(selectionName(tokenSelection(call)), "prog@md$mo.f@_tsub$su");
    // The program is taken out of its system before it is freed. Freeing it must also take its
    // selection off the referrers of g, which lives on in lib.
    removeModule(top);
    freeInstance(top);
    EXPECT_TRUE(g->referrers.empty());
}

TEST_F(StatementFileTest, TextsThatWouldBreakTheLinesAreCut)
{
    // The number's text holds a blank, a newline and a brace; what is written ends before the
    // blank, so "2 3\n}" comes back as "2".
    Statement *s = command({numberLiteral(2, "2 3\n}"), pendingFactor()});
    // Longer than a line of the file takes: of the 150 letters, 98 come back.
    tokens(rightPart(s))[1]->text = std::string(150, 'p');
    holder("h", s);
    std::string text = save(md);
    EXPECT_NE(text.find("input = <2\n"), std::string::npos);
    std::string error;
    Instance *top = BaseLoadBuffer(text.data(), text.size(), &error);
    ASSERT_NE(top, nullptr) << error;
    Statement *back = heldStatement(loadedHolder(top, "h"));
    EXPECT_EQ(tokens(rightPart(back))[0]->text, "2");
    EXPECT_EQ(tokens(rightPart(back))[1]->text, std::string(98, 'p'));
    freeInstance(top);
}

TEST_F(StatementFileTest, TooDeepToReadIsNotWritten)
{
    Instance *f = subroutine("f");
    Head *inner = head(kHeadResult, "num", {numberLiteral(1, "1")});
    // Each round makes the previous head the argument of a new call, so the innermost literal ends
    // up 80 calls deep. The save must refuse what the reader would refuse, and say why.
    for (int i = 0; i < 80; i++) inner = head(kHeadResult, "num", {call(f, {inner})});
    Statement *s = newStatement();
    setRightPart(s, inner);
    holder("h", s);
    std::string text, error;
    // Called directly, because save() expects success.
    EXPECT_EQ(Instance_SaveText(md, 0, &text, &error), -1);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST_F(StatementFileTest, MalformedStatementsAreRefused)
{
    Instance *x = global("x", "num");
    holder("h", command({factor(x), stringLiteral("=1")}));
    const std::string good = save(md);
    ASSERT_NE(good.find("nodes = 2\n"), std::string::npos);
    {
        // The unchanged text has to load first; otherwise the refusals below could have a cause
        // other than the edit made in each case.
        std::string error;
        Instance *top = BaseLoadBuffer(good.data(), good.size(), &error);
        ASSERT_NE(top, nullptr) << error;
        freeInstance(top);
    }
    // Changes the first occurrence only, on a fresh copy of the good text, so the cases do not
    // affect each other. A pattern that is not there is reported, since the case would then test
    // the good file.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    auto cut = [&](const std::string &after) { return good.substr(0, good.find(after) + after.size()); };
    // 80 nested argument heads.
    std::string deep = "sentence = 4\nheadtype = NON\ngrammarToken = NON\n";
    // Each round opens one head with one token that has one argument, so the next round stands
    // where that argument's head is expected. Nothing is closed again: the depth limit must stop
    // the reader before it gets to the end.
    for (int i = 0; i < 80; i++)
        deep += "headtype = 1\nclassList = 0\ninsertOK = 1\ndesertOK = 0\nnodes = 1\n"
                "grammarToken = 4\ndetail = 11\nisEntity = 1\ncomment = <pending\narg = 1\n";
    // The reason is only a part of the expected message. The literal "=1" has 2 bytes, so a count
    // of 40 runs past its hexadecimal digits, while 70000 is refused as a count. The huge node and
    // argument counts must fail at the first missing entry.
    struct Case {
        const char *name;
        std::string text;
        const char *reason;
    } cases[] = {
        {"unknown return class", replaced("returnclass = num", "returnclass = nosuch"), "not registered [nosuch]"},
        {"unknown required class", replaced("classList = 0\n", "classList = 1\nclass = nosuch\n"),
         "not registered [nosuch]"},
        {"idlink out of range", replaced("spoolid = 0", "spoolid = 7"), "idlink 7 out of range"},
        {"negative idlink", replaced("spoolid = 0", "spoolid = -1"), "idlink -1 out of range"},
        {"string too long", replaced("bytes = 2", "bytes = 70000"), "bad bytes count"},
        {"string cut short", replaced("bytes = 2", "bytes = 40"), "hexadecimal"},
        {"negative count", replaced("nodes = 2", "nodes = -3"), "bad nodes count"},
        {"huge count", replaced("nodes = 2", "nodes = 2000000000"), "missing after"},
        {"huge argument count", replaced("arg = 0", "arg = 999999999"), "expected \"headtype\""},
        {"wrong key", replaced("sentence = 4", "sentense = 4"), "expected \"sentence\""},
        {"truncated", cut("detail = 7\n"), "not closed"},
        {"too deep", replaced("sentence = 4\n", deep), "nested too deeply"},
    };
    for (auto &c : cases) {
        std::string error;
        Instance *top = BaseLoadBuffer(c.text.data(), c.text.size(), &error);
        EXPECT_EQ(top, nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // A text loaded against expectation is freed, so that its Instances do not disturb the
        // cases that follow.
        if (top) freeInstance(top);
    }
    // Nothing of a refused file stays behind.
    EXPECT_EQ(FindFullName("prog@md$mo.h@_tstate$gl") != nullptr, true);
    // md stays loaded throughout, so exactly one "h" must be found, the original; a second would
    // be left over from a refused load.
    EXPECT_EQ(instancesByShortName("h@_tstate").size(), 1u);
}

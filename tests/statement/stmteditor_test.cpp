// Statement editor model: loading and storing the lines of a "_calc",
// boxes becoming tokens, line operations, keys and picks.
#include "statement/names/editor.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kReturn = 0xFF0D, kTab = 0xFF09, kEscape = 0xFF1B, kBackSpace = 0xFF08, kDelete = 0xFFFF;
constexpr int kLeft = 0xFF51, kUp = 0xFF52, kRight = 0xFF53, kDown = 0xFF54;

class StmtEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        md = m.module;
        entry = createByClassName("main", "_entry");
        addEntry(md, entry);
        calc = newSymbolDetail(entry).detail;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A directory named after the test and emptied first, because the editor writes its
        // history there: a literal.dat from an earlier run could otherwise mix with the texts a
        // test expects.
        dir = std::string(KV_TEST_OUT_DIR) + "/" + info->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ed = std::make_unique<ExperFrame>();
        ed->detail = calc;
        ed->names.routine = entry;
        ed->names.module = md;
        ed->names.programDir = dir;
        // Both clipboards are global and outlive a test, so lines copied by one test could be
        // pasted in the next.
        clearLineClipboard();
        setTextClipboard("");
    }
    void TearDown() override
    {
        // The editor and the line clipboard hold statements whose tokens may select instances, so
        // they are freed while the linker that owns those instances is still open.
        ed.reset();
        clearLineClipboard();
        closeLinker(root);
    }

    static Token *factor(Instance *inst)
    {
        Selection *sel = selectionFor(inst);
        Token *t = factorFor(sel);
        freeSelection(sel);
        return t;
    }

    // Stores a command statement of literal tokens into the "_calc".
    void addLine(std::vector<const char *> words)
    {
        Statement *s = newStatement();
        setSentenceType(s, SENTENCE_COMMAND);
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        for (const char *w : words) insertToken(h, stringLiteral(w), tokenCount(h));
        setRightPart(s, h);
        insertStatement(calc, s, statementCount(calc));
    }

    // The box texts of every line, "|" between boxes, one string per line.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const ExperLineTag &l : ed->lines) {
            std::string s;
            for (size_t i = 0; i < l.boxes.size(); i++) s += (i ? "|" : "") + l.boxes[i].text;
            out.push_back(s);
        }
        return out;
    }

    // The token texts of every line's head.
    std::vector<std::string> heads() const
    {
        // Built from tokens and not from boxes. A box that isn't committed yet has no token, so
        // boxes() can give "a||b" while this gives "a|b"; comparing both tells a waiting box from
        // real content.
        std::vector<std::string> out;
        for (size_t i = 0; i < ed->lines.size(); i++) {
            std::string s;
            const Head *h = lineHead(ed.get(), static_cast<int>(i));
            for (int t = 0; t < tokenCount(h); t++) s += (t ? "|" : "") + tokenText(h->tokens[t]);
            out.push_back(s);
        }
        return out;
    }

    void type(const char *text) { typeText(ed.get(), text); }
    void key(int k, unsigned mods = 0) { editorKey(ed.get(), k, mods); }
    // focusBox leaves the caret behind the text, but BackSpace joins lines only when the caret is
    // in front of it. Ctrl+Left moves the caret there within the same box.
    void caretToStart() { key(kLeft, kModCtrl); }

    LinkerRoot *root = nullptr;
    Instance *md = nullptr;
    Instance *entry = nullptr;
    Instance *calc = nullptr;
    std::string dir;
    std::unique_ptr<ExperFrame> ed;
};

using Lines = std::vector<std::string>;

TEST_F(StmtEditorTest, TypedBoxesStoreAsLiterals)
{
    loadEditor(ed.get());
    EXPECT_TRUE(ed->lines.empty());
    // With no lines loaded, asking for the last box of the last line creates a first line with one
    // empty box to type into.
    focusBox(ed.get(), -1, -1);
    ASSERT_EQ(boxes(), Lines{""});
    type("x");
    key(kReturn);
    type("=1");
    // Commits the open box, closes the input and stores the lines; before this call "=1" is only
    // in the input.
    clickOutside(ed.get());
    EXPECT_FALSE(ed->inputOpen);
    ASSERT_EQ(statementCount(calc), 1);
    const Head *h = rightPart(statementAt(calc, 0));
    ASSERT_EQ(tokenCount(h), 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(tokenDetail(h->tokens[i]), kDetailString);
    EXPECT_EQ(detailText(calc), "x=1\n");
    // Typed texts go to the history, newest first, and its file is written.
    EXPECT_EQ(ed->names.literals, (std::vector<std::string>{"=1", "x"}));
    EXPECT_TRUE(std::filesystem::exists(dir + "/literal.dat"));
}

TEST_F(StmtEditorTest, LoadStoreRoundTrip)
{
    addLine({"a", "=", "1"});
    addLine({"b"});
    loadEditor(ed.get());
    EXPECT_EQ(boxes(), (Lines{"a|=|1", "b"}));
    for (const ExperLineTag &l : ed->lines) {
        EXPECT_NE(l.statement, statementAt(calc, 0));
        EXPECT_EQ(sentenceType(l.statement), SENTENCE_COMMAND);
        for (const ExperBox &b : l.boxes) EXPECT_TRUE(b.committed);
    }
    // Boxes follow each other from 8, 4.
    EXPECT_EQ(ed->lines[0].boxes[0].x, 8);
    EXPECT_EQ(ed->lines[0].boxes[0].y, 4);
    EXPECT_EQ(ed->lines[0].boxes[1].x, ed->lines[0].boxes[0].x + ed->lines[0].boxes[0].width);
    std::string before = detailText(calc);
    storeEditor(ed.get());
    EXPECT_EQ(detailText(calc), before);
    EXPECT_EQ(statementCount(calc), 2);
    int line = -1, box = -1;
    EXPECT_TRUE(boxAt(ed.get(), ed->lines[1].boxes[0].x + 1, ed->lines[1].boxes[0].y + 1, &line, &box));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(box, 0);
    EXPECT_FALSE(boxAt(ed.get(), 1, 1, &line, &box));
    // The line keeps a working copy of its own.
    EXPECT_NE(ed->lines[0].statement, statementAt(calc, 0));
    loadEditor(ed.get());
    EXPECT_EQ(boxes(), (Lines{"a|=|1", "b"}));
}

TEST_F(StmtEditorTest, EmptiedCommittedBoxIsRemoved)
{
    addLine({"a", "bb", "c"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 1);
    key(kBackSpace);
    key(kBackSpace);
    key(kRight); // at the end of the (now empty) middle box: advance
    EXPECT_EQ(heads(), Lines{"a|c"});
    EXPECT_EQ(boxes(), Lines{"a|c"});
    // The middle box is gone, so "c" has moved from index 2 to 1, and the focus is on "c" at its
    // new index.
    EXPECT_EQ(ed->currentBox, 1);
    EXPECT_EQ(ed->input, "c");
}

TEST_F(StmtEditorTest, RetypedBoxReplacesItsToken)
{
    addLine({"a", "b"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 0);
    // focusBox puts the box's text in the input with the caret at its end, so typing appends: "a"
    // becomes "az". Return then replaces token 0 and adds none.
    type("z");
    EXPECT_EQ(ed->pendingKind, kPendingTyped);
    key(kReturn);
    EXPECT_EQ(heads(), Lines{"az|b"});
    // The next box was committed: an empty box is put in front of it.
    EXPECT_EQ(boxes(), Lines{"az||b"});
    EXPECT_EQ(ed->currentBox, 1);
    // Moving on without typing leaves the tokens alone.
    key(kRight);
    EXPECT_EQ(heads(), Lines{"az|b"});
}

TEST_F(StmtEditorTest, ReturnOnEmptyBoxSplitsTheLine)
{
    addLine({"a", "b", "c"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, -999); // a new empty box at position 1
    EXPECT_EQ(boxes(), Lines{"a||b|c"});
    // Return on an empty box splits instead of committing: the token in front of position 1 stays,
    // b and c go to a new line, the empty box disappears and the focus goes to the new line's
    // first box.
    key(kReturn);
    EXPECT_EQ(heads(), (Lines{"a", "b|c"}));
    EXPECT_EQ(boxes(), (Lines{"a", "b|c"}));
    EXPECT_EQ(ed->currentLine, 1);
    EXPECT_EQ(ed->currentBox, 0);
    clickOutside(ed.get());
    EXPECT_EQ(detailText(calc), "a\nbc\n");
}

TEST_F(StmtEditorTest, JoinLines)
{
    // The seam between the joined lines gets an empty box at index 1 that holds the focus. It
    // shows in boxes() as "a||b|c" but not in heads(), which gives "a|b|c".
    struct Case {
        const char *name;
        int line, box;
        bool atStart;
        int key;
        Lines boxes;
        int currentBox;
    } cases[] = {
        {"backspace at the start of the second line", 1, 0, true, kBackSpace, {"a||b|c"}, 1},
        {"delete at the end of the first line", 0, 0, false, kDelete, {"a||b|c"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one "_calc", so the lines left by the row before are removed first.
        // removeStatement only takes a statement out; it still has to be freed.
        while (statementCount(calc) > 0) {
            Statement *s = statementAt(calc, 0);
            removeStatement(calc, s);
            freeStatement(s);
        }
        addLine({"a"});
        addLine({"b", "c"});
        loadEditor(ed.get());
        focusBox(ed.get(), c.line, c.box);
        if (c.atStart) caretToStart();
        key(c.key);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(heads(), Lines{"a|b|c"});
        EXPECT_EQ(ed->currentLine, 0);
        EXPECT_EQ(ed->currentBox, c.currentBox);
    }
}

TEST_F(StmtEditorTest, BackSpaceOnFirstLineActsAsLeft)
{
    addLine({"a", "b"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 1);
    caretToStart();
    // No line stands before the first, so there is nothing to join and the key does what Left does
    // at the front of a box.
    key(kBackSpace);
    // A committed box gets an empty box in front of it.
    EXPECT_EQ(boxes(), Lines{"a||b"});
    EXPECT_EQ(ed->currentBox, 1);
    key(kLeft); // empty box: removed, the focus goes to the box before
    EXPECT_EQ(boxes(), Lines{"a|b"});
    EXPECT_EQ(ed->currentBox, 0);
}

TEST_F(StmtEditorTest, KeyTranslation)
{
    struct Case {
        int key;
        unsigned mods;
        // Set in the last two rows, where it outweighs both key and modifiers: 'a' and
        // Shift+Return alike turn into Escape.
        bool right;
        int code;
    } cases[] = {
        {kLeft, kModShift, false, 0xFFE1},  {kRight, kModShift, false, 0xFFE2},
        {kUp, kModShift, false, 0xFFEB},    {kDown, kModShift, false, 0xFFEC},
        {kLeft, kModCtrl, false, 0xFFE3},   {kRight, kModCtrl, false, 0xFFE4},
        {kDelete, kModCtrl, false, 0xFFE9}, {kBackSpace, kModCtrl, false, 0xFFEA},
        // Shift wins over Ctrl; Ctrl leaves Up alone; Shift leaves Delete alone.
        {kLeft, kModShift | kModCtrl, false, 0xFFE1}, {kUp, kModCtrl, false, kUp},
        {kDelete, kModShift, false, kDelete}, {kLeft, 0, false, kLeft},
        {'a', 0, true, kEscape},            {kReturn, kModShift, true, kEscape},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translateKey(c.key, c.mods, c.right), c.code) << std::hex << c.key << " " << c.mods;
}

TEST_F(StmtEditorTest, PickedArrayVariableBringsItsBrackets)
{
    struct Case {
        const char *valarry;
        Lines heads;
    } cases[] = {
        {"[10]", {"arr|[|]"}},
        {"[10][20]", {"arr|[|]|[|]"}},
        {"", {"arr"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.valarry);
        Instance *arr = createByClassName("arr", "num");
        if (*c.valarry) setProperty(arr, "KEY_VALARRY", c.valarry);
        addIndependent(entry, arr);
        loadEditor(ed.get());
        focusBox(ed.get(), -1, -1);
        Selection *sel = selectionFor(arr);
        pickItem(ed.get(), kPendingPicked, "arr", sel);
        // The editor has to keep a selection of its own, since the picked one is freed at once and
        // the token must still lead to arr below.
        freeSelection(sel);
        EXPECT_EQ(heads(), c.heads);
        const Head *h = lineHead(ed.get(), 0);
        EXPECT_EQ(selectionTarget(tokenSelection(h->tokens[0])), arr);
        for (int i = 1; i < tokenCount(h); i++) EXPECT_EQ(tokenDetail(h->tokens[i]), kDetailString);
        // The focus waits in a new empty box after them.
        EXPECT_EQ(ed->currentBox, tokenCount(h));
        EXPECT_TRUE(ed->input.empty());
        // Picked words are not remembered.
        EXPECT_TRUE(ed->names.literals.empty());
        // The line in the editor was never stored, so the next row's loadEditor starts again from
        // an empty "_calc" and drops the token that selected arr.
        removeIndependent(arr);
        freeInstance(arr);
    }
}

// A picked call shows a box for each required argument and one for the
// first optional one; what is typed into them is written between the
// parentheses.
TEST_F(StmtEditorTest, PickedCallGetsItsArgumentBoxes)
{
    struct Case {
        std::vector<const char *> params;
        size_t boxes;
        const char *text; // with x in the first argument
    } cases[] = {
        {{"v"}, 1, "(x)"},
        {{"a", "b"}, 2, "(x,)"},
        {{"format", "[,arg1", "[,arg2"}, 2, "(x)"},
        {{}, 0, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "g" + std::to_string(n++);
        SCOPED_TRACE(name);
        Instance *sub = createByClassName(name.c_str(), "_subroutine");
        addSubroutine(md, sub);
        for (const char *pn : c.params) {
            Instance *p = createByClassName(pn, "num");
            addParameter(sub, p);
            setParameterPosition(p, parameterCount(sub));
        }
        loadEditor(ed.get());
        focusBox(ed.get(), -1, -1);
        Selection *sel = selectionFor(sub);
        pickItem(ed.get(), kPendingPicked, name.c_str(), sel);
        freeSelection(sel);
        ASSERT_FALSE(ed->lines.empty());
        ASSERT_FALSE(ed->lines[0].boxes.empty());
        EXPECT_EQ(ed->lines[0].boxes[0].args.size(), c.boxes);
        const Head *h = lineHead(ed.get(), 0);
        if (c.boxes > 0) {
            Head *first = argumentAt(h->tokens[0], 0);
            ASSERT_NE(first, nullptr);
            insertToken(first, stringLiteral("x"), 0);
            EXPECT_EQ(headText(h), name + c.text);
        }
    }
}

TEST_F(StmtEditorTest, PickedWordsAndHistory)
{
    loadEditor(ed.get());
    focusBox(ed.get(), -1, -1);
    pickItem(ed.get(), kPendingWord, "==", nullptr);
    pickItem(ed.get(), kPendingHistory, "abc", nullptr);
    pickBrackets(ed.get(), "()");
    // pickBrackets makes one token per character, so "()" gives two. Of the three picks only the
    // history entry goes into names.literals; the word and the brackets don't.
    EXPECT_EQ(heads(), Lines{"==|abc|(|)"});
    EXPECT_EQ(ed->names.literals, std::vector<std::string>{"abc"});
    // A kind 1 pick without a selection commits nothing.
    pickItem(ed.get(), kPendingPicked, "x", nullptr);
    EXPECT_EQ(heads(), Lines{"==|abc|(|)"});
}

TEST_F(StmtEditorTest, OptionalArgumentsOfACall)
{
    Instance *sub = createByClassName("f", "_subroutine");
    addSubroutine(md, sub);
    const char *names[] = {"a", "b", "[,c", "[,d"};
    for (const char *n : names) {
        Instance *p = createByClassName(n, "num");
        addParameter(sub, p);
        // The count is taken after the parameter was added, so positions run from 1 to 4.
        setParameterPosition(p, parameterCount(sub));
    }
    setInstanceComment(parameterAt(sub, 0), "first");
    Token *call = factor(sub);
    const char *args[] = {"x", "y", "", ""};
    for (int i = 0; i < 4; i++) {
        Head *h = newHead();
        setHeadType(h, kHeadCommand);
        if (*args[i]) insertToken(h, stringLiteral(args[i]), 0);
        setArgument(call, h, i);
    }
    Statement *s = newStatement();
    Head *h = newHead();
    setHeadType(h, kHeadCommand);
    insertToken(h, call, 0);
    setRightPart(s, h);
    insertStatement(calc, s, 0);

    loadEditor(ed.get());
    ASSERT_EQ(ed->lines.size(), 1u);
    ASSERT_EQ(ed->lines[0].boxes.size(), 1u);
    const ExperBox &b = ed->lines[0].boxes[0];
    // The call has four argument heads but three boxes: x, y and one empty box for the optional c.
    // The optional d gets no box while c is empty. Storing keeps three arguments, and the text
    // leaves the empty one out: "f(x,y)".
    ASSERT_EQ(b.args.size(), 3u);
    EXPECT_EQ(b.args[0].text, "x");
    EXPECT_EQ(b.args[0].hint, "a:first");
    EXPECT_EQ(b.args[1].hint, "b:");
    EXPECT_EQ(b.args[0].kind, kBoxFirstArgument);
    EXPECT_EQ(b.args[1].kind, kBoxArgument);
    EXPECT_EQ(b.args[2].kind, kBoxEmptyOptional);
    EXPECT_EQ(b.args[1].x, b.args[0].x + b.args[0].width);
    storeEditor(ed.get());
    EXPECT_EQ(argumentCount(rightPart(statementAt(calc, 0))->tokens[0]), 3);
    EXPECT_EQ(detailText(calc), "f(x,y)\n");
}

TEST_F(StmtEditorTest, TabKey)
{
    loadEditor(ed.get());
    focusBox(ed.get(), -1, -1);
    key(kTab); // nothing typed: the box becomes the TAB literal
    type("ab");
    key(kTab); // more typed: the blanks stay in the text
    EXPECT_EQ(ed->input, "ab    ");
    key(kReturn);
    const Head *h = lineHead(ed.get(), 0);
    ASSERT_EQ(tokenCount(h), 2);
    EXPECT_EQ(tokenText(h->tokens[0]), "\t");
    EXPECT_EQ(displayText(ed->lines[0].boxes[0].text), "    ");
    // One trailing blank is dropped when the box is committed.
    EXPECT_EQ(tokenText(h->tokens[1]), "ab   ");
}

TEST_F(StmtEditorTest, LineSelectionCopyPasteDelete)
{
    addLine({"a"});
    addLine({"b"});
    addLine({"c"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 0);
    // Ctrl+V with nothing on either clipboard changes nothing.
    key('v', kModCtrl);
    EXPECT_EQ(boxes(), (Lines{"a", "b", "c"}));

    key(kDown, kModShift);
    EXPECT_EQ(ed->selFirst, 0);
    EXPECT_EQ(ed->selLast, 1);
    setTextClipboard("old");
    // Copying lines empties the text clipboard and ends the selection. Were "old" still there, the
    // Ctrl+V below would paste it into the box instead of inserting the lines.
    key('c', kModCtrl);
    EXPECT_EQ(ed->selFirst, -1);
    EXPECT_TRUE(textClipboard().empty());
    ASSERT_EQ(lineClipboard().size(), 2u);
    focusBox(ed.get(), 2, 0);
    key('v', kModCtrl);
    EXPECT_EQ(heads(), (Lines{"a", "b", "a", "b", "c"}));
    EXPECT_EQ(ed->currentLine, 2);

    // Delete with a selection (made upwards) drops the selected lines.
    focusBox(ed.get(), 3, 0);
    key(kUp, kModShift);
    key(kUp, kModShift);
    key(kDelete);
    EXPECT_EQ(heads(), (Lines{"a", "c"}));
    EXPECT_EQ(ed->currentLine, 1);
    EXPECT_EQ(ed->selFirst, -1);

    // Text on the toolkit clipboard is pasted into the box instead.
    setTextClipboard("zz");
    key('v', kModCtrl);
    EXPECT_EQ(ed->input, "czz");
    EXPECT_EQ(ed->pendingKind, kPendingTyped);
    // Escape doesn't discard the input here: it commits "czz" and stores, as the text of the
    // "_calc" shows.
    key(kEscape);
    EXPECT_EQ(detailText(calc), "a\nczz\n");
}

TEST_F(StmtEditorTest, VerticalMovesAndHomeEnd)
{
    addLine({"a", "b", "c"});
    addLine({"d"});
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 2);
    key(kDown); // the same position, or the last box
    EXPECT_EQ(ed->currentLine, 1);
    EXPECT_EQ(ed->currentBox, 0);
    // The move down had to settle for box 0, as that line has just one, and the way back starts
    // from there: the earlier box 2 isn't remembered.
    key(kUp);
    EXPECT_EQ(ed->currentLine, 0);
    EXPECT_EQ(ed->currentBox, 0);
    key(0xFF57); // End
    EXPECT_EQ(ed->currentBox, 2);
    key(0xFF50); // Home
    EXPECT_EQ(ed->currentBox, 0);
    // Right from an empty last box: the first box of the next line.
    focusBox(ed.get(), 0, -2);
    key(kRight);
    EXPECT_EQ(ed->currentLine, 1);
    EXPECT_EQ(boxes(), (Lines{"a|b|c", "d"}));
}

TEST_F(StmtEditorTest, FocusBoxPositions)
{
    addLine({"a", "b"});
    loadEditor(ed.get());
    // Negative numbers are requests: -1 is the last box, -2 a new empty box at the end, -3 one at
    // the front. -999 and -1000 put an empty box at 1 and 0, which is the number plus 1000. A box
    // past the end, 7 here, means the last.
    struct Case {
        int box;
        const char *boxes;
        int current;
    } cases[] = {
        {-1, "a|b", 1}, {-2, "a|b|", 2}, {-3, "|a|b", 0}, {-999, "a||b", 1}, {-1000, "|a|b", 0}, {7, "a|b", 1},
    };
    for (const Case &c : cases) {
        loadEditor(ed.get());
        focusBox(ed.get(), 5, c.box); // line clamped to the last
        EXPECT_EQ(boxes(), Lines{c.boxes}) << c.box;
        EXPECT_EQ(ed->currentBox, c.current) << c.box;
    }
}

TEST_F(StmtEditorTest, ArgumentModeEditsTheSingleHead)
{
    Head *single = newHead();
    setHeadType(single, kHeadCommand);
    insertToken(single, stringLiteral("1"), 0);
    // With singleHead set the editor works on this head directly, so "1+2" is in it after Return
    // without a store.
    ed->singleHead = single;
    loadEditor(ed.get());
    EXPECT_EQ(boxes(), Lines{"1"});
    focusBox(ed.get(), 0, -2);
    type("+2");
    key(kReturn);
    key(kReturn); // an empty box: a new empty box, no new line
    EXPECT_EQ(ed->lines.size(), 1u);
    EXPECT_EQ(headText(single), "1+2");
    EXPECT_TRUE(ed->inputOpen);
    // The test owns the head and the editor points to it, so the editor goes first.
    ed.reset();
    freeHead(single);
}

// The variable dialog: registers with the array text given, or cancels (null).
int arrayDialog(void *user, VariableForm *form)
{
    const char *array = static_cast<const char *>(user);
    // A return of 1 means cancelled and leaves the form alone; 0 registers the variable. Only the
    // array text is filled in, since the name comes from what was typed in the box.
    if (!array) return 1;
    form->array = array;
    return 0;
}

TEST_F(StmtEditorTest, NewLocalVariableButton)
{
    struct Case {
        const char *name;
        const char *array; // null: the dialog is cancelled
        Lines heads;
        bool variable;
    } cases[] = {
        {"plain variable", "", {"cnt"}, true},
        {"array variable", "[5]", {"cnt|[|]"}, true},
        {"cancelled", nullptr, {"cnt"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (Instance *v : independentsOf(entry)) {
            removeIndependent(v);
            freeInstance(v);
        }
        ed->names.variableDialog = arrayDialog;
        ed->names.dialogUser = const_cast<char *>(c.array);
        loadEditor(ed.get());
        focusBox(ed.get(), -1, -1);
        type("cnt");
        // Takes the typed "cnt" as the variable's name and puts a factor of it in place of the
        // text, with brackets behind if it is an array. When the dialog is cancelled the text is
        // committed as a literal instead.
        pressNewLocal(ed.get());
        EXPECT_EQ(heads(), c.heads);
        const Head *h = lineHead(ed.get(), 0);
        ASSERT_GE(tokenCount(h), 1);
        Instance *var = selectionTarget(tokenSelection(h->tokens[0]));
        EXPECT_EQ(var != nullptr, c.variable);
        if (var) {
            EXPECT_STREQ(instanceName(var), "cnt");
            ASSERT_EQ(independentsOf(entry).size(), 1u);
            EXPECT_EQ(independentsOf(entry)[0], var);
        } else {
            EXPECT_EQ(tokenDetail(h->tokens[0]), kDetailString);
        }
    }
}

TEST_F(StmtEditorTest, ClickMovesTheFocus)
{
    addLine({"a", "b", "c"});
    struct Case {
        const char *name;
        bool emptyBoxAt1; // an uncommitted box stands before the clicked one
        int box;          // focused first
        const char *typed; // replaces the box text; "" empties it
        // Index as the line stands before the click, which the commit can shift. In the first row
        // box 2 is c; emptying a moves c to 1, and the input has to hold c all the same. In the
        // third row the uncommitted box goes when the line is rebuilt, and b moves from 2 to 1.
        int clicked;
        const char *boxes;
        const char *input;
    } cases[] = {
        {"an emptied token before the clicked one", false, 0, "", 2, "b|c", "c"},
        {"a new token before the clicked one", true, 1, "x", 3, "a|x|b|c", "c"},
        {"a replaced token: the line is rebuilt", true, 0, "z", 2, "z|b|c", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadEditor(ed.get());
        if (c.emptyBoxAt1) focusBox(ed.get(), 0, -999);
        focusBox(ed.get(), 0, c.box);
        // Empties the input directly; otherwise typing would append to the box's text, as it does
        // with "aq" at the end of this test.
        ed->input.clear();
        ed->caret = 0;
        type(c.typed);
        clickBox(ed.get(), 0, c.clicked);
        EXPECT_EQ(boxes(), Lines{c.boxes});
        EXPECT_EQ(ed->input, c.input);
    }
    // A click outside commits and stores.
    loadEditor(ed.get());
    // The rows above changed only the editor's working copy, so the reload brings back a, b, c and
    // storing gives "aqbc".
    focusBox(ed.get(), 0, 0);
    type("q");
    clickOutside(ed.get());
    EXPECT_EQ(detailText(calc), "aqbc\n");
}

} // namespace

// Text inside a box: Shift+Left selects whole two-byte characters, Ctrl+X
// cuts the selection to the text clipboard, Ctrl+V pastes it (a line break
// in it becomes a blank), and typing replaces a selection.
TEST_F(StmtEditorTest, SelectionInsideABoxWithTheClipboard)
{
    loadEditor(ed.get());
    focusBox(ed.get(), 0, 0);
    type("ab漢字");
    key(kLeft, kModShift);
    key(kLeft, kModShift);
    EXPECT_EQ(selectedBoxText(ed.get()), "漢字");
    key('x', kModCtrl);
    EXPECT_EQ(textClipboard(), "漢字");
    EXPECT_EQ(ed->input, "ab");
    key(kLeft);
    key('v', kModCtrl);
    EXPECT_EQ(ed->input, "a漢字b");
    // A selection typed over (the caret stood after the pasted text), then
    // a pasted line break.
    key(kLeft, kModShift);
    type("c");
    EXPECT_EQ(ed->input, "a漢cb");
    key(kLeft);
    key(kLeft);
    EXPECT_EQ(ed->caret, 1u) << "Left steps over a two-byte character whole";
    setTextClipboard("x\ny");
    key('v', kModCtrl);
    EXPECT_EQ(ed->input, "ax y漢cb");
    key(kReturn);
    storeEditor(ed.get());
    EXPECT_EQ(detailText(calc), "ax y漢cb\n");
}

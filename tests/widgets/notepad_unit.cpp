// NotePad through input: editing across lines, two-byte characters, TAB
// stops, selection and clipboard, read-only mode, scrolling to a line and
// drawing only the lines in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "widgets/fake_input.h"
#include "widgets/notepad.h"

namespace {

std::string take(char *s)
{
    std::string r = s ? s : "";
    std::free(s);
    return r;
}

void countChange(void *, int reason, void *arg)
{
    if (reason == NOTEPAD_CHANGED) ++*static_cast<int *>(arg);
}

// Pad at (10, 10) 200 x 120: text from x = 15, lines 16 high from y = 12;
// six lines in view.
class Pad : public kvtest::FakeWindow {
protected:
    void make(const char *text, int read_only = 0)
    {
        NotePadParams p{10, 10, 200, 120, text, read_only, 4};
        np = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &p));
        notePadOps.set_callback(np, countChange, &changes, 0, 0, 0);
        WidgetManager_Draw(wm);
    }
    int lx(int px) const { return 15 + px - np->left; }
    int ly(int line) const { return 12 + (line - np->top) * 16 + 8; }
    std::string text() const { return take(NotePadGetText(np)); }
    void enter() { key(ZOR_KEY_CHAR, 0xFF0D, 13); }
    void backspace() { key(ZOR_KEY_CHAR, 0xFF08, 8); }
    void del() { key(ZOR_KEY_CHAR, 0xFFFF, 0x7F); }
    void ctrl(char c) { key(ZOR_KEY_CHAR, static_cast<uint32_t>(c - 'a' + 1), static_cast<uint32_t>(c - 'a' + 1), ZOR_MOD_CTRL); }
    NotePad *np = nullptr;
    int changes = 0;
};

TEST_F(Pad, EditingAcrossLines)
{
    make("abc\ndef");
    click(lx(8), ly(0)); // between a and b
    EXPECT_EQ(np->caret.byte, 1);
    enter();
    EXPECT_EQ(text(), "a\nbc\ndef");
    backspace(); // joins the lines again
    EXPECT_EQ(text(), "abc\ndef");
    special(0xFF57); // End
    del();           // joins with the next line
    EXPECT_EQ(text(), "abcdef");
    type("X");
    EXPECT_EQ(text(), "abcXdef");
    EXPECT_EQ(changes, 4);
    // Up and Down keep the column; a shorter line puts the caret at its end.
    NotePadSetText(np, "abcdef\nab\nabcdef");
    NotePadSetCaret(np, 0, 5);
    NotePadTakeKeys(np);
    special(0xFF54);
    EXPECT_EQ(np->caret.line, 1);
    EXPECT_EQ(np->caret.byte, 2);
    special(0xFF54);
    EXPECT_EQ(np->caret.byte, 5);
}

TEST_F(Pad, TwoByteCharactersStayWholeAndTabsStopOnTheGrid)
{
    make("漢字a\n\tx\nab\ty");
    NotePadSetCaret(np, 0, 1); // inside 漢: snapped back
    EXPECT_EQ(np->caret.byte, 0);
    click(lx(26), ly(0)); // over the right half of 字
    EXPECT_EQ(np->caret.byte, 4);
    backspace();
    EXPECT_EQ(NotePadLine(np, 0), std::string("漢a"));
    special(0xFF51); // Left over a two-byte character moves two bytes
    EXPECT_EQ(np->caret.byte, 0);
    typeIme("全");
    EXPECT_EQ(NotePadLine(np, 0), std::string("全漢a"));
    del();
    EXPECT_EQ(NotePadLine(np, 0), std::string("全a"));
    // TAB stops every 4 cells (32 pixels).
    EXPECT_EQ(NotePadColumnX(np, NotePadLine(np, 1), 1), 32);
    EXPECT_EQ(NotePadColumnX(np, NotePadLine(np, 2), 3), 32);
    EXPECT_EQ(NotePadColumnX(np, NotePadLine(np, 2), 4), 40);
    click(lx(33), ly(2)); // just right of the TAB: before y
    EXPECT_EQ(np->caret.byte, 3);
    key(ZOR_KEY_CHAR, 0xFF09, 9); // the TAB key types a TAB
    EXPECT_EQ(NotePadLine(np, 2), std::string("ab\t\ty"));
}

TEST_F(Pad, SelectionAndClipboard)
{
    make("one\ntwo\nthree");
    press(lx(8), ly(0));
    drag(lx(16), ly(2));
    release(lx(16), ly(2));
    NotePadPos a, b;
    ASSERT_TRUE(NotePadSelection(np, &a, &b));
    EXPECT_EQ(a.line, 0);
    EXPECT_EQ(a.byte, 1);
    EXPECT_EQ(b.line, 2);
    EXPECT_EQ(b.byte, 2);
    ctrl('x');
    EXPECT_EQ(text(), "oree");
    EXPECT_EQ(take(ClipboardGetText()), "ne\ntwo\nth");
    special(0xFF57);
    ctrl('v');
    EXPECT_EQ(text(), "oreene\ntwo\nth");
    EXPECT_EQ(np->caret.line, 2);
    // Shift+arrows extend the selection; typing replaces it.
    NotePadSetCaret(np, 0, 0);
    special(0xFF53, ZOR_MOD_SHIFT);
    special(0xFF53, ZOR_MOD_SHIFT);
    type("Z");
    EXPECT_EQ(NotePadLine(np, 0), std::string("Zeene"));
    ctrl('a');
    ctrl('c');
    EXPECT_EQ(take(ClipboardGetText()), text());
}

TEST_F(Pad, ReadOnlyRefusesEveryEditButMovesAndCopies)
{
    make("fixed\ntext", 1);
    click(lx(0), ly(0));
    std::string before = text();
    type("x");
    enter();
    backspace();
    del();
    key(ZOR_KEY_CHAR, 0xFF09, 9);
    typeIme("字");
    ClipboardSetText("pasted");
    ctrl('v');
    special(0xFF57, ZOR_MOD_SHIFT);
    ctrl('x');
    EXPECT_EQ(text(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(take(ClipboardGetText()), "fixed") << "cut copies but keeps the text";
    NotePadSetReadOnly(np, 0);
    special(0xFF57);
    type("!");
    EXPECT_EQ(text(), "fixed!\ntext");
}

TEST_F(Pad, ScrollToLineAndOnlyVisibleLinesDrawn)
{
    std::string big;
    for (int i = 0; i < 100000; i++) big += "line " + std::to_string(i) + "\n";
    make(big.c_str());
    EXPECT_EQ(NotePadLineCount(np), 100001);
    EXPECT_LE(np->drawn_lines, 8);
    NotePadScrollToLine(np, 5000);
    EXPECT_EQ(np->top, 5000);
    EXPECT_EQ(np->bar[0]->pos, 5000);
    EXPECT_LE(np->drawn_lines, 8);
    // The line is drawn at the top: a click there lands on it.
    click(lx(0), ly(5000));
    EXPECT_EQ(np->caret.line, 5000);
    // Past the end the last page is shown.
    NotePadScrollToLine(np, 200000);
    EXPECT_EQ(np->top, 100001 - 6);
    // Ctrl+End and Page Up move the view with the caret.
    NotePadScrollToLine(np, 0);
    special(0xFF57, ZOR_MOD_CTRL);
    EXPECT_EQ(np->caret.line, 100000);
    EXPECT_EQ(np->top, 100001 - 6);
    special(0xFF55);
    EXPECT_EQ(np->caret.line, 100000 - 6);
    EXPECT_LE(np->top, np->caret.line);
    // The bar's up arrow.
    int top = np->top;
    click(10 + 200 - 8, 10 + 8);
    EXPECT_EQ(np->top, top - 1);
}

TEST_F(Pad, LongLinesScrollSideways)
{
    make((std::string(100, 'w') + "\nshort").c_str());
    click(lx(0), ly(0));
    special(0xFF57);
    EXPECT_EQ(np->caret.byte, 100);
    EXPECT_GT(np->left, 0);
    EXPECT_EQ(np->bar[1]->pos, np->left);
    special(0xFF50);
    EXPECT_EQ(np->left, 0);
}

} // namespace

// The statement editor of "Property Setup" driven by a hand at a person's
// pace on lettersort's first process: names picked from the trees (a
// double click inserts once), an operator, a literal, the Tab and 改行
// buttons; lines split and joined by keys; the text of a box through the X
// CLIPBOARD in both directions; kana committed by a real input method
// server; the lines stored when another field is clicked. Beside it, the
// dialogs around the editor: a long body text of the routine window and the
// comment-only and bound-pack dialogs.
#include <fstream>
#include <string>
#include <vector>

#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/statementeditor.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/notepad.h"
#include "widgets/tabpanel.h"
#include "flow/edit.h"
#include "session_fixture.h"
#include "platform/x11/x11_display.h"
#include "hand.h"
#include "support/xclipboard.h"
#include "support/ximserver.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

std::vector<std::string> tokenTexts(const Head *h)
{
    std::vector<std::string> out;
    for (int i = 0; h && i < tokenCount(h); i++) out.push_back(tokenText(tokens(h)[static_cast<size_t>(i)]));
    return out;
}

// What the editor holds now, line by line.
Lines frameLines(const ExperFrame &f)
{
    Lines out;
    for (size_t l = 0; l < f.lines.size(); l++) out.push_back(tokenTexts(lineHead(&f, static_cast<int>(l))));
    return out;
}

// What the detail object holds.
Lines storedLines(const Instance *detail)
{
    Lines out;
    for (int i = 0; i < statementCount(detail); i++) out.push_back(tokenTexts(rightPart(statementAt(detail, i))));
    return out;
}

std::string show(const Lines &lines)
{
    std::string s;
    for (const auto &l : lines) {
        s += "[";
        for (const std::string &t : l) s += "<" + t + ">";
        s += "]";
    }
    return s;
}

Hand gHand;
const char kDialog[] = "Property Setup";

StatementEditor *dialogEditor() { return shownEditorOf(windowTitled(kDialog)); }

class StatementEditorX : public SessionX {
protected:
    void SetUp() override
    {
        SessionX::SetUp();
        if (!started) return;
        responder = [](AppState *a) { gHand.serve(a); };
        // A literal to pick from the history.
        std::ofstream(dir / "literal.dat") << "10\n";
        ew = openMain();
        ASSERT_NE(ew, nullptr);
        calc = recordOf(main, kSymCalc);
        ASSERT_GE(calc, 0);
        detail = main->table->records[static_cast<size_t>(calc)].detail;
        ASSERT_NE(detail, nullptr);
        // The process starts empty.
        while (statementCount(detail) > 0) {
            Statement *s = statementAt(detail, 0);
            removeStatement(detail, s);
            freeStatement(s);
        }
    }

    // The script runs on the hand's thread while this one runs the loop.
    void runHand(const std::function<void()> &script)
    {
        gHand.run(script, [this](const std::function<bool()> &done) { passUntil(done, 180000); });
        ASSERT_EQ(gHand.failed, "");
    }

    // Hand steps ----------------------------------------------------------

    // Enter on a symbol of main opens the dialog of that title.
    bool openDialogOn(int record, const std::string &title = kDialog)
    {
        gHand.on([&](AppState *) {
            bringSymbolIntoView(ew->win, record);
            return 0;
        });
        gHand.pause(200);
        HandPoint p = gHand.on([&](AppState *) {
            const SymbolRecord &r = main->table->records[static_cast<size_t>(record)];
            int x = 0, y = 0;
            gridPixel(ew, r.x, r.y, &x, &y);
            return screenPoint(ew->win->os, x, y);
        });
        human::moveTo(gHand.d, gHand.pause, p.x, p.y);
        if (!gHand.focus("edit window", [this](AppState *) { return ew->win->os; })) return false;
        gHand.key(XK_Return);
        // Shown: its first picture may have been drawn before the window
        // was viewable, and then it is painted by Expose, not presented.
        return gHand.waitFor("dialog " + title, [&](AppState *) {
            WidgetManager *wm = windowTitled(title);
            return wm && wm->window->window->os && wm->window->window->os->viewable;
        });
    }
    bool openDialog() { return openDialogOn(calc); }
    bool focusDialog(const std::string &title = kDialog)
    {
        return gHand.focus(title, [&](AppState *) {
            WidgetManager *wm = windowTitled(title);
            return wm ? wm->window->window : nullptr;
        });
    }
    // A click into the editor where no box stands opens a box at the end of
    // the first line.
    bool startTyping()
    {
        gHand.clickAt("editor", [](AppState *) {
            StatementEditor *ed = dialogEditor();
            return ed ? screenPoint(ed->head.manager->window->window, ed->head.x + ed->head.w - 60, ed->head.y + 14)
                      : HandPoint{};
        });
        return focusDialog() &&
               gHand.waitFor("a box open", [](AppState *) { return dialogEditor()->frame.inputOpen; });
    }
    // A click on a box near its start or its end (the caret goes there).
    bool clickBox(int line, int box, bool atEnd)
    {
        return gHand.clickAt("box", [=](AppState *) {
            StatementEditor *ed = dialogEditor();
            int x, y, w, h;
            if (!StatementEditorBoxRect(ed, line, box, &x, &y, &w, &h)) return HandPoint{};
            return screenPoint(ed->head.manager->window->window, atEnd ? x + w - 3 : x + 2, y + h / 2);
        });
    }
    bool clickTab(int level, int page)
    {
        return gHand.clickAt("picker tab", [=](AppState *) {
            StatementEditor *ed = dialogEditor();
            TabPanel *tp = PickerPanelTabs(ed->panel, level);
            return centreOf(ed->head.manager, &tp->tabs[static_cast<size_t>(page)]->head);
        });
    }
    // The row of that text in the picker list of the caption.
    bool clickItem(const char *caption, const std::string &text, int times)
    {
        std::string c = caption;
        return gHand.clickAt(
            "item " + text,
            [&](AppState *) {
                StatementEditor *ed = dialogEditor();
                ListBox *lb = PickerPanelList(ed->panel, c.c_str());
                for (int i = 0; lb && i < lb->row_count; i++)
                    if (lb->rows[i].cells[0] && text == lb->rows[i].cells[0])
                        return screenPoint(ed->head.manager->window->window, lb->head.x + 48,
                                           lb->head.y + 2 + (i - lb->top + 0.5) * static_cast<int>(LISTBOX_ROW_HEIGHT));
                return HandPoint{};
            },
            times);
    }
    bool clickPanelButton(const char *caption)
    {
        std::string c = caption;
        return gHand.clickAt(c, [&](AppState *) {
            StatementEditor *ed = dialogEditor();
            ButtonWidget *b = PickerPanelButton(ed->panel, c.c_str());
            return b ? centreOf(ed->head.manager, &b->head) : HandPoint{};
        });
    }
    bool clickDialogButton(const char *caption, const std::string &title = kDialog)
    {
        std::string c = caption;
        return gHand.clickAt(c, [&](AppState *) {
            WidgetManager *wm = windowTitled(title);
            ButtonWidget *b = enabledButtonOf(wm, c);
            return b ? centreOf(wm, &b->head) : HandPoint{};
        });
    }
    bool closeDialog(const char *button = "閉じる", const std::string &title = kDialog)
    {
        clickDialogButton(button, title);
        return gHand.waitFor(title + " closed", [&](AppState *) { return windowTitled(title) == nullptr; });
    }
    // A click into the dialog's comment line, then the text typed.
    void typeComment(const std::string &text)
    {
        gHand.clickAt("comment", [](AppState *) {
            WidgetManager *wm = windowTitled(kDialog);
            TextBox *t = widgetOf<TextBox>(wm, WIDGET_TEXTBOX, [](TextBox *) { return true; });
            return t ? centreOf(wm, &t->head) : HandPoint{};
        });
        focusDialog();
        gHand.type(text);
    }
    // The editor's lines as the hand sees them after a step.
    Lines lines()
    {
        return gHand.on([](AppState *) { return frameLines(dialogEditor()->frame); });
    }

    EditWindow *ew = nullptr;
    int calc = -1;
    Instance *detail = nullptr;
};

Instance *localNamed(Flow *f, const char *name)
{
    for (Instance *v : independentsOf(f->node))
        if (std::string(instanceName(v)) == name) return v;
    return nullptr;
}

// A double click on a name inserts it once where the box is; then an
// operator from the palette, the Tab button, 改行 on the empty box, a
// single click on another name, and a literal of the history inserted
// between two committed boxes.
TEST_F(StatementEditorX, PickingAndTheTabAndLineButtons)
{
    Lines afterDouble, afterOperator, afterTab, afterLine, afterLiteral;
    runHand([&] {
        if (!openDialog() || !startTyping()) return;
        clickItem("LOCAL変数", "i", 2);
        gHand.pause(ZorGetDoubleClickTime() + 100);
        afterDouble = lines();
        clickTab(0, 2); // 演/比
        clickPanelButton("=");
        afterOperator = lines();
        clickPanelButton("Tab");
        afterTab = lines();
        clickPanelButton("改行");
        clickTab(0, 0);
        clickItem("LOCAL変数", "j", 1);
        afterLine = lines();
        // Right at the end of "=" opens an empty box before the TAB.
        clickBox(0, 1, true);
        focusDialog();
        gHand.key(XK_Right);
        clickTab(0, 1);  // その他
        clickTab(2, 1);  // リテラル文字列
        clickItem("リテラル文字列", "10", 2);
        gHand.pause(ZorGetDoubleClickTime() + 100);
        afterLiteral = lines();
        closeDialog();
    });
    EXPECT_EQ(show(afterDouble), show({{"i"}}));
    EXPECT_EQ(show(afterOperator), show({{"i", "="}}));
    EXPECT_EQ(show(afterTab), show({{"i", "=", "\t"}}));
    EXPECT_EQ(show(afterLine), show({{"i", "=", "\t"}, {"j"}}));
    EXPECT_EQ(show(afterLiteral), show({{"i", "=", "10", "\t"}, {"j"}}));
    ASSERT_EQ(show(storedLines(detail)), show({{"i", "=", "10", "\t"}, {"j"}}));
    // The names are factors of the routine's variables.
    EXPECT_EQ(selectionTarget(tokenSelection(tokens(rightPart(statementAt(detail, 0)))[0])), localNamed(main, "i"));
    EXPECT_EQ(selectionTarget(tokenSelection(tokens(rightPart(statementAt(detail, 1)))[0])), localNamed(main, "j"));
}

// Lines split by Return on an empty box and joined by BackSpace at a line's
// start and Delete at its end; each row: a click on a box (line -1: none),
// a key, and the lines after it.
TEST_F(StatementEditorX, LinesSplitAndJoinedByKeys)
{
    struct Row {
        int line, box;
        bool atEnd;
        KeySym key;
        Lines want;
    };
    const Lines one = {{"a", "b", "c"}}, two = {{"a"}, {"b", "c"}};
    const std::vector<Row> rows = {
        {0, 1, false, XK_Left, one},      // an empty box before b
        {-1, 0, false, XK_Return, two},   // Return on it splits there
        {1, 0, false, XK_BackSpace, one}, // BackSpace at the start of b joins
        {0, 0, true, XK_Right, one},      // an empty box after a
        {-1, 0, false, XK_Return, two},
        {0, 0, true, XK_Delete, one},     // Delete at the end of a joins
    };
    std::vector<Lines> got;
    Lines typed;
    runHand([&] {
        if (!openDialog() || !startTyping()) return;
        gHand.type("a\nb\nc\n");
        typed = lines();
        for (const Row &r : rows) {
            if (r.line >= 0) clickBox(r.line, r.box, r.atEnd);
            focusDialog();
            gHand.key(r.key);
            got.push_back(lines());
        }
        closeDialog();
    });
    EXPECT_EQ(show(typed), show(one));
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(show(got[i]), show(rows[i].want)) << "row " << i;
    EXPECT_EQ(show(storedLines(detail)), show(one));
}

std::string utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// Ctrl+V pastes what another client holds on the CLIPBOARD (UTF-8,
// Japanese and ASCII) into the box; Shift+Left selects the Japanese part
// and Ctrl+C hands it to another client as UTF-8.
TEST_F(StatementEditorX, BoxTextThroughTheXClipboard)
{
    OtherClipboardClient cb;
    ASSERT_TRUE(cb.connected());
    Lines pasted;
    std::string copied;
    runHand([&] {
        // The hand answers the clipboard's requests while it waits.
        gHand.pause = [&cb](int ms) {
            for (uint64_t end = ZorGetTimeMs() + static_cast<uint64_t>(ms); ZorGetTimeMs() < end;) {
                cb.service();
                usleep(2000);
            }
        };
        if (openDialog() && startTyping()) {
            cb.own(utf8(u8"abc日本語"));
            gHand.key(XK_v, XK_Control_L);
            gHand.key(XK_Return);
            pasted = lines();
            clickBox(0, 0, true);
            focusDialog();
            for (int i = 0; i < 3; i++) gHand.key(XK_Left, XK_Shift_L);
            gHand.key(XK_c, XK_Control_L);
            copied = cb.read();
            closeDialog();
        }
        gHand.pause = [](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); };
    });
    EXPECT_EQ(show(pasted), show({{"abc日本語"}}));
    EXPECT_EQ(copied, utf8(u8"日本語"));
    EXPECT_EQ(show(storedLines(detail)), show({{"abc日本語"}}));
}

// Typing, then a click into the comment: the editor gives up the keyboard
// and the lines are stored while the dialog stays open.
TEST_F(StatementEditorX, StoredWhenAnotherFieldIsClicked)
{
    Lines whileTyping, afterClick;
    bool boxOpen = true;
    runHand([&] {
        if (!openDialog() || !startTyping()) return;
        gHand.type("x\n=1");
        whileTyping = gHand.on([this](AppState *) { return storedLines(detail); });
        typeComment("");
        gHand.waitFor("the box closed", [](AppState *) { return !dialogEditor()->frame.inputOpen; });
        afterClick = gHand.on([this](AppState *) { return storedLines(detail); });
        boxOpen = false;
        closeDialog();
    });
    EXPECT_FALSE(boxOpen);
    EXPECT_EQ(show(whileTyping), show({}));
    EXPECT_EQ(show(afterClick), show({{"x", "=1"}}));
}

// A body text of the routine over 255 bytes and of many lines, edited in
// its text box of the routine window and kept whole by 閉じる.
TEST_F(StatementEditorX, LongBodyTextEditedInTheRoutineWindow)
{
    std::string body = "{\n";
    for (int i = 0; i < 24; i++) body += "    /* 本文の行 " + std::to_string(i) + " */\n";
    ASSERT_GT(body.size(), 255u);
    setProperty(main->node, "KEY_MAINDEF2", body.c_str());
    const std::string title = "Kestra Vox Property <main>";
    int start = recordOf(main, kSymStart);
    ASSERT_GE(start, 0);
    std::string shown;
    runHand([&] {
        if (!openDialogOn(start, title)) return;
        // The third text of the column: 本文開始文字列.
        auto bodyPad = [title](AppState *) {
            int n = 0;
            return widgetOf<NotePad>(windowTitled(title), WIDGET_NOTEPAD,
                                     [&](NotePad *p) { return p->head.x == 130 && n++ == 2; });
        };
        shown = gHand.on([&](AppState *a) {
            char *t = NotePadGetText(bodyPad(a));
            std::string s = t ? t : "";
            std::free(t);
            return s;
        });
        gHand.clickAt("body text", [&](AppState *a) {
            NotePad *p = bodyPad(a);
            return p ? screenPoint(windowTitled(title)->window->window, p->head.x + 3, p->head.y + 8) : HandPoint{};
        });
        focusDialog(title);
        gHand.type("int n;\n");
        closeDialog("閉じる", title);
    });
    EXPECT_EQ(shown, body);
    const char *kept = getProperty(main->node, "KEY_MAINDEF2");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept), "int n;\n" + body);
}

// The dialogs without a statement editor keep what is typed in them: the
// comment-only dialog of a loop end by 閉じる, the bound pack's by OPEN,
// which also opens the pack's own window.
TEST_F(StatementEditorX, CommentOnlyAndBoundPackDialogsKeepTheirComment)
{
    // A bound pack above the first process, holding a flow of its own.
    Flow *pack = createFlow("main", kFlowPack);
    pack->owner = doc;
    pack->node = main->node;
    newFlowContents(pack);
    const SymbolRecord &c = main->table->records[static_cast<size_t>(calc)];
    int bound = placeSymbol(&ew->edit, kSymBoundPack, c.x, c.y, 2);
    ASSERT_GE(bound, 0);
    main->table->records[static_cast<size_t>(bound)].pack = pack;
    layoutEdit(&ew->edit);
    ew->needsRedraw = 1;
    int loopEnd = recordOf(main, kSymLoopEnd);
    ASSERT_GE(loopEnd, 0);

    struct Row {
        int record;
        const char *button;
        std::string comment;
        bool packOpened;
    };
    const std::vector<Row> rows = {{loopEnd, "閉じる", "loop end", false}, {bound, "OPEN", "inner part", true}};
    std::vector<int> editors, windows;
    runHand([&] {
        for (const Row &r : rows) {
            gHand.pause(ZorGetDoubleClickTime() + 100);
            if (!openDialogOn(r.record)) return;
            editors.push_back(gHand.on([](AppState *) { return dialogEditor() ? 1 : 0; }));
            typeComment(r.comment);
            closeDialog(r.button);
            gHand.pause(300);
            windows.push_back(gHand.on([pack](AppState *a) { return findEditWindow(a, pack) ? 1 : 0; }));
        }
    });
    ASSERT_EQ(windows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(main->table->records[static_cast<size_t>(rows[i].record)].comment1, rows[i].comment) << i;
        EXPECT_EQ(windows[i], rows[i].packOpened ? 1 : 0) << i;
    }
    EXPECT_EQ(editors[0], 0) << "the loop end's dialog holds the comment alone";
}

// With a real input method server: kana committed by the server between
// plain keys become part of the box text, then of the statement.
class StatementEditorXim : public StatementEditorX {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        std::string why = server.prepare(KV_TEST_OUT_DIR);
        if (!why.empty()) GTEST_SKIP() << why;
        // Xlib waits for ever on a server that dies mid-exchange: fail instead.
        alarm(120);
        ASSERT_TRUE(server.start());
        StatementEditorX::SetUp();
    }
    void TearDown() override
    {
        // Closing the method needs the server's answer: the application goes first.
        StatementEditorX::TearDown();
        server.stop();
        server.restoreEnv();
        alarm(0);
    }
    XimServerProcess server;
};

TEST_F(StatementEditorXim, CommittedKanaTypedIntoABox)
{
    Lines typed;
    runHand([&] {
        if (!openDialog() || !startTyping()) return;
        gHand.type("a");
        gHand.key(XK_space, XK_Shift_L); // conversion on
        gHand.type("nihonn");
        gHand.key(XK_Return); // the server commits the kana
        gHand.key(XK_space, XK_Shift_L); // plain typing again
        gHand.type("b\n");
        typed = lines();
        closeDialog();
    });
    EXPECT_EQ(show(typed), show({{"aにほんb"}}));
    EXPECT_EQ(show(storedLines(detail)), show({{"aにほんb"}}));
}

} // namespace

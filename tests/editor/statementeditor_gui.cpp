// The statement editor of "Property Setup" driven by a hand at a person's
// pace on lettersort's first process: names picked from the trees (a
// double click inserts once), an operator, a literal, the Tab and 改行
// buttons; lines split and joined by keys; the text of a box through the X
// CLIPBOARD in both directions; the lines stored when another widget takes
// the keyboard.
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>

#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/statementeditor.h"
#include "platform/textcode.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/tabpanel.h"
#include "session_fixture.h"
#include "hand.h"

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

    // Enter on the process opens its dialog.
    bool openDialog()
    {
        HandPoint p = gHand.on([this](AppState *) {
            const SymbolRecord &r = main->table->records[static_cast<size_t>(calc)];
            int x = 0, y = 0;
            gridPixel(ew, r.x, r.y, &x, &y);
            return screenPoint(ew->win->os, x, y);
        });
        human::moveTo(gHand.d, gHand.pause, p.x, p.y);
        if (!gHand.focus("edit window", [this](AppState *) { return ew->win->os; })) return false;
        gHand.key(XK_Return);
        return gHand.waitFor("dialog open", [](AppState *) {
            WidgetManager *wm = windowTitled(kDialog);
            return wm && wm->window->window->present_count > 0 && dialogEditor();
        });
    }
    bool focusDialog()
    {
        return gHand.focus("dialog", [](AppState *) {
            WidgetManager *wm = windowTitled(kDialog);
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
    bool clickDialogButton(const char *caption)
    {
        std::string c = caption;
        return gHand.clickAt(c, [&](AppState *) {
            WidgetManager *wm = windowTitled(kDialog);
            ButtonWidget *b = enabledButtonOf(wm, c);
            return b ? centreOf(wm, &b->head) : HandPoint{};
        });
    }
    bool closeDialog()
    {
        clickDialogButton("閉じる");
        return gHand.waitFor("dialog closed", [](AppState *) { return windowTitled(kDialog) == nullptr; });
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

} // namespace

// Cell widget through input: editing committed and cancelled, keyboard
// movement, result codes, row operations, choices, toggles, scrolling.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "widgets/cell.h"
#include "widgets/fake_input.h"
#include "widgets/notepad.h"

namespace {

struct Log {
    std::vector<int> codes;
    std::vector<std::pair<int, int>> cells;
};

void record(void *widget, int reason, void *arg)
{
    auto *g = static_cast<CellWidget *>(widget);
    auto *log = static_cast<Log *>(arg);
    log->codes.push_back(reason);
    log->cells.emplace_back(g->result_row, g->result_col);
}

// Grid at (10, 10) 300 x 130: header 18, rows 18 high; columns:
// toggle 40 | choice 96 | text 80 | fixed 60 (wider than the view).
class Cells : public kvtest::FakeWindow {
protected:
    void SetUp() override
    {
        FakeWindow::SetUp();
        static const CellColumnParams cols[] = {
            {"宣言文", 40, CELL_TOGGLE}, {"変数型", 96, CELL_CHOICE}, {"変数名", 80, CELL_TEXT}, {"配列", 100, CELL_FIXED}};
        CellParams p{10, 10, 300, 130, 4, cols, 32};
        g = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &p));
        static const char *types[] = {"int", "char", "double", "unsigned long"};
        CellSetChoices(g, 1, types, 4);
        for (int i = 0; i < 3; i++) {
            std::string name = "v" + std::to_string(i);
            const char *row[] = {"ON", "int", name.c_str(), "[2]"};
            CellAppendRow(g, row);
        }
        cellWidgetOps.set_callback(g, record, &log, 0, 0, 0);
        WidgetManager_Draw(wm);
    }
    // Centre of a cell on the screen.
    int cx(int col) const
    {
        static const int x0[] = {10, 50, 146, 226};
        static const int w[] = {40, 96, 80, 100};
        return x0[col] + w[col] / 2 - g->left;
    }
    int cy(int row) const { return 10 + 18 + (row - g->top) * 18 + 9; }
    void enter() { key(ZOR_KEY_CHAR, 0xFF0D, 13); }
    void escape() { key(ZOR_KEY_CHAR, 0xFF1B, 27); }
    void tab() { key(ZOR_KEY_CHAR, 0xFF09, 9); }
    void backspace() { key(ZOR_KEY_CHAR, 0xFF08, 8); }
    std::vector<int> take()
    {
        std::vector<int> r = log.codes;
        log.codes.clear();
        log.cells.clear();
        return r;
    }
    CellWidget *g = nullptr;
    Log log;
};

TEST_F(Cells, ClickDoubleClickAndRightButtonsReportTheirCodes)
{
    click(cx(2), cy(1));
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_FOCUS_IN, _CELL_RET_CHGCSR, _CELL_RET_LB}));
    EXPECT_EQ(g->row, 1);
    EXPECT_EQ(g->col, 2);
    // A press on another widget's area takes the keyboard away.
    click(5, 200);
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_FOCUS_OUT}));
    EXPECT_FALSE(g->focused);
    click(cx(2), cy(0), 0, true);
    std::vector<int> codes = take();
    EXPECT_EQ(codes, (std::vector<int>{_CELL_RET_FOCUS_IN, _CELL_RET_CHGCSR, _CELL_RET_LDB, _CELL_RET_INPUT}));
    EXPECT_TRUE(g->editing);
    escape();
    take();
    at(cx(3), cy(2));
    ww->input.pressed[ZOR_BUTTON_RIGHT] = 1;
    pass();
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_CHGCSR, _CELL_RET_RB}));
    at(cx(3), cy(2));
    ww->input.pressed[ZOR_BUTTON_RIGHT] = 1;
    ww->input.button[ZOR_BUTTON_RIGHT].click_state = ZOR_CLICK_DOUBLE;
    pass();
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_RDB}));
    EXPECT_EQ(log.cells.size(), 0u);
    EXPECT_EQ(g->result_row, 2);
    EXPECT_EQ(g->result_col, 3);
}

TEST_F(Cells, EditingCommittedCancelledAndEndedByFocusLeaving)
{
    struct Ending {
        const char *name;
        std::function<void()> act;
        const char *text;
        std::vector<int> codes;
    };
    const std::vector<Ending> endings = {
        {"Enter", [&] { enter(); }, "v1xy", {_CELL_RET_INPUT_FIXED}},
        {"Escape", [&] { escape(); }, "v1", {_CELL_RET_INPUT_CANSEL}},
        {"press outside", [&] { click(5, 200); }, "v1xy", {_CELL_RET_INPUT_FIXED, _CELL_RET_FOCUS_OUT}},
        {"Down", [&] { special(0xFF54); }, "v1xy", {_CELL_RET_INPUT_FIXED, _CELL_RET_CHGCSR}},
        {"Tab", [&] { tab(); }, "v1xy", {_CELL_RET_INPUT_FIXED, _CELL_RET_CHGCSR}},
        {"another cell", [&] { click(cx(2), cy(0)); }, "v1xy", {_CELL_RET_INPUT_FIXED, _CELL_RET_CHGCSR, _CELL_RET_LB}},
    };
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.name);
        CellSetText(g, 1, 2, "v1");
        click(5, 200);
        take();
        click(cx(2), cy(1), 0, true);
        ASSERT_TRUE(g->editing);
        take();
        type("xy");
        EXPECT_STREQ(CellText(g, 1, 2), "v1") << "stored only on commit";
        e.act();
        EXPECT_FALSE(g->editing);
        EXPECT_EQ(wm->grab, 0);
        EXPECT_STREQ(CellText(g, 1, 2), e.text);
        EXPECT_EQ(take(), e.codes);
    }
}

TEST_F(Cells, KeyboardMovesStartEditingAndReportEnterAndEscape)
{
    click(cx(0), cy(0));
    take();
    EXPECT_STREQ(CellText(g, 0, 0), "") << "the click toggled the declaration switch";
    struct Step {
        uint32_t key;
        int row, col;
    };
    const Step steps[] = {{0xFF53, 0, 1}, {0xFF54, 1, 1}, {0xFF57, 1, 3}, {0xFF53, 1, 3}, {0xFF50, 1, 0},
                          {0xFF56, 2, 0}, {0xFF55, 0, 0}, {0xFF52, 0, 0}};
    for (const Step &s : steps) {
        special(s.key);
        EXPECT_EQ(g->row, s.row) << std::hex << s.key;
        EXPECT_EQ(g->col, s.col) << std::hex << s.key;
    }
    take();
    escape();
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_ESC}));
    // Enter on a fixed cell only reports; on a text cell it opens the editor.
    CellSetCursor(g, 2, 3);
    enter();
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_ENT}));
    EXPECT_FALSE(g->editing);
    CellSetCursor(g, 2, 2);
    enter();
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_ENT, _CELL_RET_INPUT}));
    escape();
    take();
    // Typing on a cell replaces its text; two-byte characters stay whole.
    typeIme("値");
    EXPECT_TRUE(g->editing);
    backspace();
    typeIme("変数");
    enter();
    EXPECT_STREQ(CellText(g, 2, 2), "変数");
    // Typing on a fixed cell or a cell locked by the application does nothing.
    CellSetLocked(g, 1, 2, 1);
    for (auto [row, col] : {std::pair{2, 3}, std::pair{1, 2}}) {
        CellSetCursor(g, row, col);
        std::string before = CellText(g, row, col);
        type("z");
        enter();
        EXPECT_FALSE(g->editing);
        EXPECT_EQ(CellText(g, row, col), before);
    }
    // Space switches a toggle cell.
    CellSetCursor(g, 1, 0);
    type(" ");
    EXPECT_STREQ(CellText(g, 1, 0), "");
    type(" ");
    EXPECT_STREQ(CellText(g, 1, 0), "ON");
}

TEST_F(Cells, ToggleCellsSwitchBetweenOnAndEmpty)
{
    click(cx(0), cy(2));
    EXPECT_STREQ(CellText(g, 2, 0), "");
    EXPECT_EQ(take().back(), _CELL_RET_INPUT_FIXED);
    click(cx(0), cy(2));
    EXPECT_STREQ(CellText(g, 2, 0), "ON");
    EXPECT_FALSE(g->editing);
}

TEST_F(Cells, ChoiceCellsOfferTheListAndAcceptTypedText)
{
    // The arrow of the cell opens the editor with the list.
    click(cx(1) + 40, cy(0));
    ASSERT_TRUE(g->editing);
    EXPECT_TRUE(g->list_open);
    EXPECT_EQ(g->list_pick, 0) << "the cell's text is highlighted";
    special(0xFF54);
    special(0xFF54);
    EXPECT_STREQ(TextBoxText(g->box), "double");
    enter();
    EXPECT_STREQ(CellText(g, 0, 1), "double");
    // A click on an item of the list commits it.
    click(cx(1) + 40, cy(1));
    ASSERT_TRUE(g->list_open);
    take();
    int itemY = static_cast<int>(g->box->head.y + g->box->head.h) + 1 + 3 * 18 + 9;
    click(cx(1), itemY);
    EXPECT_STREQ(CellText(g, 1, 1), "unsigned long");
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_INPUT_FIXED}));
    // Text that is not in the list is kept as typed.
    CellSetCursor(g, 2, 1);
    EXPECT_TRUE(g->focused);
    type("size_t");
    EXPECT_TRUE(g->editing);
    EXPECT_STREQ(TextBoxText(g->box), "size_t");
    enter();
    EXPECT_STREQ(CellText(g, 2, 1), "size_t");
}

TEST_F(Cells, RowInsertDeleteCopyPaste)
{
    auto names = [&] {
        std::string s;
        for (int r = 0; r < CellRowCount(g); r++) s += std::string(CellText(g, r, 2)) + ",";
        return s;
    };
    CellSetCursor(g, 1, 2);
    const char *fresh[] = {"", "", "new", ""};
    EXPECT_EQ(CellInsertRow(g, g->row, fresh), 1); // "挿入": before the selection
    EXPECT_EQ(names(), "v0,new,v1,v2,");
    EXPECT_EQ(CellAppendRow(g, nullptr), 4); // "新規"
    EXPECT_EQ(g->row, 4);
    CellCopyRow(g, 0); // "複写"
    CellSetCursor(g, 2, 0);
    EXPECT_EQ(CellPasteRow(g), 2); // "貼付"
    EXPECT_EQ(names(), "v0,new,v0,v1,v2,,");
    EXPECT_STREQ(CellText(g, 2, 3), "[2]");
    CellDeleteRow(g, 5); // "削除" of the last row: the cursor stays on a row
    CellDeleteRow(g, 0);
    EXPECT_EQ(names(), "new,v0,v1,v2,");
    EXPECT_LT(g->row, CellRowCount(g));
    // Deleting the row being edited cancels the edit rather than writing into another row.
    CellSetCursor(g, 3, 2);
    CellBeginEdit(g);
    type("zz");
    CellDeleteRow(g, 3);
    EXPECT_FALSE(g->editing);
    EXPECT_EQ(names(), "new,v0,v1,");
    while (CellRowCount(g)) CellDeleteRow(g, 0);
    EXPECT_EQ(g->row, -1);
    special(0xFF54); // no rows: keys do nothing harmful
    EXPECT_EQ(CellPasteRow(g), 0);
}

TEST_F(Cells, ManyRowsScrollWithTheCursorAndTheBar)
{
    for (int i = 3; i < 40; i++) {
        std::string name = "v" + std::to_string(i);
        const char *row[] = {"", "int", name.c_str(), ""};
        CellAppendRow(g, row);
    }
    CellSetCursor(g, 0, 2);
    click(cx(2), cy(0));
    int page = (130 - 16 - 18) / 18;
    for (int i = 0; i < 10; i++) special(0xFF54);
    EXPECT_EQ(g->row, 10);
    EXPECT_EQ(g->top, 10 - page + 1);
    EXPECT_EQ(g->bar[0]->pos, g->top);
    // The last column is past the right edge: moving there scrolls sideways.
    special(0xFF57);
    EXPECT_GT(g->left, 0);
    EXPECT_EQ(g->bar[1]->pos, g->left);
    // The bar's down arrow scrolls the rows by one.
    int top = g->top;
    click(10 + 300 - 8, 10 + 130 - 16 - 8);
    EXPECT_EQ(g->top, top + 1);
    // The pointer resting on the bar does not keep keys from the grid.
    int row = g->row;
    special(0xFF52);
    EXPECT_EQ(g->row, row - 1);
    // Clicking a shown row after scrolling picks the right row.
    click(cx(2), cy(g->top + 2));
    EXPECT_EQ(g->row, g->top + 2);
    // The wheel scrolls too.
    top = g->top;
    at(cx(2), cy(g->top));
    ww->input.pressed[ZOR_BUTTON_WHEEL_DOWN] = 1;
    pass();
    EXPECT_EQ(g->top, top + 3);
}

TEST_F(Cells, DeletingTheGridTakesItsPartsWithIt)
{
    click(cx(2), cy(0), 0, true);
    ASSERT_TRUE(g->editing);
    EXPECT_EQ(wm->grab, 1);
    DeleteWidgetObject(wm, g); // the sanitizer sees any leak of the box or the bars
    EXPECT_EQ(wm->count, 0);
    EXPECT_EQ(wm->grab, 0);
}

TEST_F(Cells, AWidgetAboveThatTakesThePressTakesTheKeyboard)
{
    NotePadParams p{10, 150, 200, 80, "", 0, 4};
    auto *pad = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &p));
    click(cx(2), cy(0));
    take();
    click(50, 180); // the pad ends the visit: the grid never sees this press
    type("k");
    EXPECT_EQ(take(), (std::vector<int>{_CELL_RET_FOCUS_OUT}));
    EXPECT_STREQ(NotePadLine(pad, 0), "k");
    EXPECT_STREQ(CellText(g, 0, 2), "v0");
    EXPECT_FALSE(g->editing);
    click(cx(2), cy(0));
    type("m");
    EXPECT_STREQ(NotePadLine(pad, 0), "k");
    EXPECT_FALSE(pad->focused);
}

TEST_F(Cells, ReleasingTheGrabCommitsTheEdit)
{
    click(cx(2), cy(0), 0, true);
    type("q");
    WidgetManager_ReleaseGrab(wm);
    EXPECT_FALSE(g->editing);
    EXPECT_STREQ(CellText(g, 0, 2), "v0q");
}

} // namespace

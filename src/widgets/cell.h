// Cell widget (type 6): a grid of input cells under a header row of column
// captions. Cells are edited in place with a TextBox; columns may be fixed
// (not editable), offer a drop-down list of choices that still accepts typed
// text, or be toggles that switch between "ON" and empty.
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

// Result codes, passed as the callback reason and kept in result (with
// result_row / result_col). One pass may report several in order, e.g. a
// click on another cell while editing: FIXED, CHGCSR, LB. The callback may
// change rows and cells but must not delete the grid itself.
enum {
    _CELL_RET_ESC = -1,          // Escape on the cursor cell while not editing
    _CELL_RET_ENT = 1,           // Enter on the cursor cell while not editing
    _CELL_RET_LDB = 2,           // left double click on a cell
    _CELL_RET_RB = 3,            // right button press on a cell
    _CELL_RET_LB = 4,            // left button press on a cell
    _CELL_RET_INPUT_FIXED = 5,   // a cell's new text was stored (edit committed, toggle, choice)
    _CELL_RET_INPUT_CANSEL = 6,  // editing ended with Escape; the old text stays
    _CELL_RET_RDB = 7,           // right double click on a cell
    _CELL_RET_FOCUS_OUT = 10,    // the grid lost the keyboard (a press outside it)
    _CELL_RET_FOCUS_IN = 11,     // the grid took the keyboard (a press inside it)
    _CELL_RET_CHGCSR = 12,       // the cursor moved to another cell
    _CELL_RET_INPUT = 13,        // editing of a cell began
};

enum { CELL_TEXT = 0, CELL_FIXED = 1, CELL_CHOICE = 2, CELL_TOGGLE = 3 };
enum { CELL_ROW_HEIGHT = 18, CELL_MAX_LIST = 8 };

struct CellColumnParams {
    const char *caption;
    int width;
    int kind = CELL_TEXT;
};

struct CellParams {
    double x, y, w, h;
    int columns = 1;
    const CellColumnParams *cols = nullptr;
    int max_bytes = 255; // per cell
};

struct CellColumn {
    std::string caption;
    int width = 64;
    int kind = CELL_TEXT;
    std::vector<std::string> choices;
};

struct CellRow {
    std::vector<std::string> cells;
    std::vector<char> locked; // 1: this cell is not editable
    std::vector<int> ink;     // palette colour of each cell's text (empty: black)
    intptr_t data = 0;
};

struct CellWidget {
    WidgetHead head;
    std::vector<CellColumn> cols;
    std::vector<CellRow> rows;
    int32_t max_bytes = 255;
    int32_t row = -1, col = 0; // cursor cell; row -1 none (row selection follows it)
    int32_t top = 0;           // first shown row
    int32_t left = 0;          // horizontal scroll in pixels
    int32_t focused = 0;       // takes keys
    int32_t editing = 0;
    std::string before;        // text of the edited cell when editing began
    TextBox *box = nullptr;    // in-place editor (not an entry of the manager)
    int32_t list_open = 0;     // drop-down shown while editing a choice cell
    int32_t list_pick = -1;    // highlighted choice
    int32_t list_top = 0;
    ScrollWidget *bar[2] = {}; // vertical, horizontal (owned, not entries)
    int32_t result = 0, result_row = -1, result_col = -1; // last reported
};

extern const WidgetOps cellWidgetOps;
void RegisterCellWidget();

void CellSetChoices(CellWidget *g, int col, const char *const *items, int count);
const char *CellText(const CellWidget *g, int row, int col); // "" outside
void CellSetText(CellWidget *g, int row, int col, const char *text);
void CellSetLocked(CellWidget *g, int row, int col, int locked);
void CellSetInk(CellWidget *g, int row, int col, int palette); // the text's colour (PAL_...)
int CellEditable(const CellWidget *g, int row, int col);
int CellRowCount(const CellWidget *g);
// Row operations of the "新規", "挿入", "削除", "複写", "貼付" buttons.
int CellAppendRow(CellWidget *g, const char *const *cells);      // new row index
int CellInsertRow(CellWidget *g, int at, const char *const *cells); // before at; at<0 or past the end appends
void CellDeleteRow(CellWidget *g, int row);
void CellClearRows(CellWidget *g);
void CellCopyRow(const CellWidget *g, int row); // to the grids' row clipboard
int CellHasCopiedRow();
int CellPasteRow(CellWidget *g); // before the cursor row, or appended; the new row, -1 nothing copied
// The row button of that index (0 新規 appends, 1 挿入 inserts before the
// cursor row, 2 削除 deletes it, 3 複写 copies it, 4 貼付 pastes before it),
// an edit in progress committed first; the new row, else -1.
int CellRowButton(CellWidget *g, int button);
// Moves the cursor (clamped) and scrolls it into view; reports nothing.
void CellSetCursor(CellWidget *g, int row, int col);
// Gives the grid the keyboard, as a click into it does; reports nothing.
void CellTakeKeys(CellWidget *g);
void CellBeginEdit(CellWidget *g);
void CellEndEdit(CellWidget *g, int commit);

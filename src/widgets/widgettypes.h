// The toolkit's own widget types: creation records, widget records and
// their operations, the text clipboard, pop-up menus and message windows.
#pragma once
#include <cstdint>
#include <vector>

#include "widgets/widget.h"

// ------------------------------------------------------------------ button

using WidgetPicture = void (*)(ZorDrawset *ds, int x, int y, int w, int h, int state, void *arg);

enum { BUTTON_PUSH = 0, BUTTON_TOGGLE = 1, BUTTON_CHECK = 2 };
enum { BUTTON_CLICKED = 1 }; // callback reason

struct ButtonParams {
    double x, y, w, h;
    const char *text = nullptr;       // EUC-JP; may be null for a picture button
    int form = BUTTON_PUSH;
    WidgetPicture picture = nullptr;  // draws the face (symbol icon and so on)
    void *picture_arg = nullptr;
};

struct ButtonWidget {
    WidgetHead head;
    char *text = nullptr;
    int32_t form = BUTTON_PUSH;
    int32_t checked = 0;
    int32_t pressed = 0; // pressed look while the pointer holds it
    WidgetPicture picture = nullptr;
    void *picture_arg = nullptr;
    int32_t clicks = 0;
};
extern const WidgetOps buttonWidgetOps;
void ButtonSetText(ButtonWidget *b, const char *text);
void ButtonSetChecked(ButtonWidget *b, int checked);

// ------------------------------------------------------------------- label

enum { LABEL_LEFT = 0, LABEL_CENTRE = 1, LABEL_RIGHT = 2 };

struct LabelParams {
    double x, y, w, h;
    const char *text = nullptr;
    int align = LABEL_LEFT;
    int colour = PAL_BLACK;  // palette index
    uint32_t cell_flags = 0; // ZOR_CELL_... passed to the text drawing
    int opaque = 0;          // fill with the background first
};

struct LabelWidget {
    WidgetHead head;
    char *text = nullptr;
    int32_t align = LABEL_LEFT;
    ZorPixel colour = 0;
    uint32_t cell_flags = 0;
    int32_t opaque = 0;
};
extern const WidgetOps labelWidgetOps;
void LabelSetText(LabelWidget *l, const char *text);

// ------------------------------------------------------------ scroll widgets

enum { SCROLL_VERTICAL = 0, SCROLL_HORIZONTAL = 1 };
enum { SCROLL_CHANGED = 1 }; // callback reason
constexpr int SCROLL_TEXT_COLUMN = 8; // arrow step of a bar over text: one half-width character

struct ScrollParams {
    double x, y, w, h;
    int orientation = SCROLL_VERTICAL;
    int total = 0, page = 1, pos = 0;
    int line = 1; // step of an arrow: one row or column of what the bar scrolls
};

struct ScrollWidget {
    WidgetHead head;
    int32_t orientation = SCROLL_VERTICAL;
    int32_t total = 0, page = 1, pos = 0;
    int32_t line = 1;      // arrow step; the wheel moves three of them
    int32_t part = 0;      // held part: 0 none, 1 back arrow, 2 forward arrow, 3 thumb, 4 page back, 5 page fwd
    int32_t drag_offset = 0;
    uint32_t repeat_ms = 0;
    int32_t changed = 0;   // set on every move; the owner of an inner bar clears it
    void *owner = nullptr; // the widget that carries an inner bar
};
extern const WidgetOps scrollWidgetOps;
extern const WidgetOps innerScrollWidgetOps;
void ScrollSetRange(ScrollWidget *s, int total, int page);
void ScrollSetLine(ScrollWidget *s, int line);
void ScrollSetPos(ScrollWidget *s, int pos); // clamped
int ScrollMaxPos(const ScrollWidget *s);

// ------------------------------------------------------------- frame, draw

struct FrameParams {
    double x, y, w, h;
    const char *title = nullptr;
    int sunken = 1; // 1 etched group frame, 0 raised panel
};

struct FrameWidget {
    WidgetHead head;
    char *title = nullptr;
    int32_t sunken = 1;
};
extern const WidgetOps frameWidgetOps;

struct DrawWidget;
using DrawWidgetPaint = void (*)(DrawWidget *dw, ZorDrawset *ds, void *arg);
// Called every pass the widget is visited; return 1 to end the visit.
using DrawWidgetInput = int (*)(DrawWidget *dw, WidgetWindow *ww, uint32_t edit_code, void *arg);

struct DrawParams {
    double x, y, w, h;
    DrawWidgetPaint paint = nullptr;
    DrawWidgetInput input = nullptr;
    void *arg = nullptr;
};

struct DrawWidget {
    WidgetHead head;
    DrawWidgetPaint paint = nullptr;
    DrawWidgetInput input = nullptr;
    void *arg = nullptr;
};
extern const WidgetOps drawWidgetOps;

// ----------------------------------------------------------------- TextBox

enum { TEXTBOX_EDIT_START = 1, TEXTBOX_EDIT_END = 2, TEXTBOX_CHANGED = 3 }; // callback reasons

struct TextBoxParams {
    double x, y, w, h;
    const char *text = nullptr;
    int max_bytes = 255;
};

struct TextBox {
    WidgetHead head;
    char *text = nullptr; // EUC-JP, always terminated
    int32_t length = 0;
    int32_t max_bytes = 255;
    int32_t caret = 0;    // byte offset, never inside a two-byte character
    int32_t anchor = -1;  // selection from anchor to caret; -1 none
    int32_t scroll = 0;   // first shown byte
    int32_t editing = 0;
    int32_t overwrite = 0;
    int32_t dragging = 0;
    uint32_t blink_ms = 0;
    ZorPixel caret_insert = 0, caret_overwrite = 0;
};
extern const WidgetOps textBoxOps;
void TextBoxSetText(TextBox *tb, const char *text);
const char *TextBoxText(const TextBox *tb);
void TextBoxBeginEdit(TextBox *tb);
void TextBoxEndEdit(TextBox *tb);
// Applies one edit code (and the modifiers of the snapshot) as a key press.
void TextBoxKey(TextBox *tb, uint32_t code, int kind, int modifiers);
// Selection as byte range [*from, *to); 0 when there is none.
int TextBoxSelection(const TextBox *tb, int *from, int *to);
// Caret colours: palette indexes, defaults red (insert) and blue (overwrite).
void TextBoxSetCaretColours(TextBox *tb, ZorPixel insert, ZorPixel overwrite);
// Colours of every TextBox made afterwards (the settings [csrins] / [csrovr]).
void TextBoxSetDefaultCaretColours(ZorPixel insert, ZorPixel overwrite);

// ---------------------------------------------------------------- clipboard

// The toolkit-wide text clipboard (EUC-JP). Copy also offers the text as
// the X CLIPBOARD selection (UTF-8); paste prefers another client's
// selection when one exists.
void ClipboardSetText(const char *euc_text);
// New string (malloc) or null when empty.
char *ClipboardGetText();
// Answers selection requests of other clients; called by the poll.
void ClipboardService();
void ClipboardShutdown();

// ----------------------------------------------------------------- ListBox

enum { LISTBOX_SELECTED = 1, LISTBOX_DOUBLE_CLICK = 2, LISTBOX_FOLDED = 3 }; // callback reasons
enum { LISTBOX_MAX_COLUMNS = 8 };
enum { LIST_ICON_NONE = 0, LIST_ICON_FOLDER = 1, LIST_ICON_FILE = 2, LIST_ICON_ROUTINE = 3, LIST_ICON_ARRAY = 4 };

struct ListBoxParams {
    double x, y, w, h;
    int columns = 1;
    const int *widths = nullptr; // pixels per column; null = one column of the whole width
    const char *const *titles = nullptr; // column titles; null = no header row
    int multiple = 0;
    int tree = 0;
};

struct ListRow {
    char *cells[LISTBOX_MAX_COLUMNS];
    int32_t depth;    // tree level
    int32_t folder;   // has children
    int32_t open;     // folder is open
    int32_t icon;     // LIST_ICON_...
    int32_t selected;
    intptr_t data;
    char *comment;    // shown beside the text in a tree
};

struct ListBox {
    WidgetHead head;
    int32_t columns = 1;
    int32_t widths[LISTBOX_MAX_COLUMNS] = {};
    char *titles[LISTBOX_MAX_COLUMNS] = {};
    int32_t multiple = 0, tree = 0;
    int32_t row_count = 0, row_cap = 0;
    ListRow *rows = nullptr;
    int32_t current = -1; // last selected row
    int32_t anchor = -1;
    int32_t top = 0;      // first visible visible-row
    int32_t left = 0;     // horizontal scroll in pixels
    int32_t hover = -1;
    int32_t double_clicked = -1;
    int32_t keys = 0; // arrow keys go to the list (it was clicked last)
    ScrollWidget *sub[3] = {}; // vertical, horizontal; third unused
    int32_t sub_count = 0;
};
extern const WidgetOps listBoxOps;
enum { LISTBOX_ROW_HEIGHT = 18 };
int ListBoxAddRow(ListBox *lb, const char *const *cells, int depth, int folder, int icon, intptr_t data);
void ListBoxSetComment(ListBox *lb, int row, const char *comment);
void ListBoxClear(ListBox *lb);
int ListBoxSelected(const ListBox *lb); // first selected row, -1
int ListBoxIsSelected(const ListBox *lb, int row);
void ListBoxSelect(ListBox *lb, int row, int add);
void ListBoxSetOpen(ListBox *lb, int row, int open);
// Rows shown (rows inside closed folders are not), in order; returns count.
int ListBoxVisibleRows(const ListBox *lb, int *out, int max);
// The row at content point (x, y), -1 none.
int ListBoxRowAt(const ListBox *lb, int x, int y);
// Pixels the first column needs to show every row whole (indent, icons, text).
int ListBoxWidestRow(const ListBox *lb);
void ListBoxMove(ListBox *lb, double x, double y, double w, double h); // sub-widgets follow

// ------------------------------------------------------------ pop-up menus

enum { MENU_ROW_HEIGHT = 18 };
enum { MENU_OPEN = -2, MENU_CANCELLED = -1 };

struct MenuItem {
    const char *text; // null or "-" for a separator
    int disabled;
};

struct PopupMenu {
    InterFaceManager *ifm = nullptr;
    DialogSet *set = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    DrawWidget *area = nullptr;
    MenuItem *items = nullptr;
    char **texts = nullptr;
    int32_t count = 0;
    int32_t width = 0;
    int32_t hover = -1;
    int32_t result = MENU_OPEN;
    int32_t armed = 0;        // a press started inside the menu
    int32_t buttons_down = 0; // buttons held since opening
};

// Opens at screen point (x, y), kept on the screen. Items are copied.
PopupMenu *OpenPopupMenu(InterFaceManager *ifm, DialogSet *set, int x, int y, int width, const MenuItem *items,
                         int count);
// MENU_OPEN while open; the chosen index or MENU_CANCELLED once decided.
int PopupMenu_Step(PopupMenu *menu);
// Whether a pop-up window managed by wm is to close for a press outside it
// in this pass. buttonsDown starts at 1: the buttons of the press that
// opened it are still held and do not count, however long they stay down.
int PopupPressedOutside(InterFaceManager *ifm, WidgetManager *wm, int32_t *buttonsDown);
void ClosePopupMenu(PopupMenu *menu);

// ------------------------------------------------------- message windows

// A dialog on the application's dialog stack: the first word matches the
// stack's record. step returns 1 while the dialog goes on, 0 once it ended.
struct WidgetDialog {
    int32_t bringToFront = 0;
    int32_t modal = 0;
    int (*step)(WidgetDialog *d) = nullptr;
    InterFaceManager *ifm = nullptr;
    DialogSet *set = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    ButtonWidget *ok = nullptr;
    LabelWidget *text = nullptr;
    int32_t done = 0;
    int32_t width = 0, height = 0;
    // Question boxes: the answer buttons left to right, and who hears the
    // answer (the index pressed, -1 for the close box) as the box ends.
    std::vector<ButtonWidget *> answers;
    void (*answered)(WidgetDialog *d, int answer, void *user) = nullptr;
    void *user = nullptr;
};

// Size rules: message box w = 8 * max(16, cells) + 16, h = 16 * lines + 32;
// busy message w = 8 * cells + 32, h = 16 * lines + 32.
void MessageBoxSize(const char *text, int *w, int *h);
void BusyMessageSize(const char *text, int *w, int *h);
// x = -2 centres; the box is then kept on the screen.
WidgetDialog *OpenMessageBox(InterFaceManager *ifm, int x, int y, const char *text, int colour, uint32_t flag);
WidgetDialog *OpenBusyMessage(InterFaceManager *ifm, const char *text);
// A modal question: the text over a row of answer buttons, centred. The
// step ends it once a button or the close box is pressed, after calling
// answered (which may open the next dialog).
WidgetDialog *OpenQuestionBox(InterFaceManager *ifm, const char *title, const char *text,
                              const std::vector<const char *> &answers,
                              void (*answered)(WidgetDialog *d, int answer, void *user), void *user);
int WidgetDialog_Step(WidgetDialog *d);
void CloseWidgetDialog(WidgetDialog *d);

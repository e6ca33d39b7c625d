// Every widget of the toolkit in every state, for looking at and for the
// reference images of the tests.
#include "widgetgallery/gallery.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "widgets/cell.h"
#include "widgets/look.h"
#include "widgets/colourchooser.h"
#include "widgets/filedialog.h"
#include "widgets/notepad.h"
#include "widgets/slider.h"
#include "widgets/switch.h"
#include "widgets/tabpanel.h"

namespace {

// A decision symbol as a picture button face.
void diamond(ZorDrawset *ds, int x, int y, int w, int h, int state, void *)
{
    // The face is two triangles that share the horizontal diagonal, one pointing up and one down,
    // kept 3 pixels inside the button. For the 40 by 40 button at (284, 60) the centre is (304,
    // 80) and both radii are 17, so the shape runs from x 287 to 321.
    int cx = x + w / 2, cy = y + h / 2, rx = w / 2 - 3, ry = h / 2 - 3;
    // Bit 8 of the state picks the grey face; other state bits make no difference to this picture.
    ZorSetColor(ds, PalettePixel((state & 8) ? PAL_GREY50 : PAL_DARK_CYAN));
    ZorDrawTriangle(ds, cx - rx, cy, cx + rx, cy, cx, cy - ry, 1);
    ZorDrawTriangle(ds, cx - rx, cy, cx + rx, cy, cx, cy + ry, 1);
}

// Opens one framed window in the gallery's dialog set and records it under its name, which
// SaveGalleryShots later uses in the picture's file name, so names must differ. The window is not
// shown here: OpenGallery shows the windows once they are all filled. Returns null, with nothing
// recorded, when the set gives no slot.
WidgetManager *openWindow(InterFaceManager *ifm, Gallery *g, const char *name, int x, int y, int w, int h)
{
    int slot = OpenDialogWindow(ifm, g->set, ZOR_KIND_FRAMED, x, y, w, h, 0, 0);
    if (slot < 0) return nullptr;
    WidgetManager *wm = DialogSetSlot(g->set, slot)->manager;
    ZorSetWindowTitle(wm->window->window, name);
    // Done while the window is still empty, before a builder adds its first widget.
    WidgetWindow_SaveBackground(wm->window);
    g->windows.push_back({name, wm});
    return wm;
}

// The cast holds because the kind passed is WIDGET_BUTTON; the kind and the parameter struct given
// to AddWidget must be changed together.
ButtonWidget *button(WidgetManager *wm, double x, double y, double w, double h, const char *text, int form = BUTTON_PUSH,
                     WidgetPicture picture = nullptr)
{
    ButtonParams p{x, y, w, h, text, form, picture, nullptr};
    return static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &p));
}

// Labels made here are 16 high and the widget is not handed back. A label that has to be changed
// afterwards is added by hand, as the disabled one in buildText is.
void label(WidgetManager *wm, double x, double y, double w, const char *text, int align = LABEL_LEFT,
           int colour = PAL_BLACK, uint32_t flags = 0)
{
    LabelParams p{x, y, w, 16, text, align, colour, flags, 0};
    AddWidget(wm, WIDGET_LABEL, &p);
}

void frame(WidgetManager *wm, double x, double y, double w, double h, const char *title, int sunken = 1)
{
    FrameParams p{x, y, w, h, title, sunken};
    AddWidget(wm, WIDGET_FRAME, &p);
}

// No mouse or keyboard is involved, so the states are forced: the buttons are created, the manager
// is activated, and then the state fields are written and the buttons concerned redrawn.
void buildButtons(WidgetManager *wm)
{
    frame(wm, 8, 4, 384, 112, "ボタン");
    button(wm, 20, 28, 80, 24, "通常");
    ButtonWidget *hover = button(wm, 108, 28, 80, 24, "ホバー");
    ButtonWidget *pressed = button(wm, 196, 28, 80, 24, "押下");
    SetWidgetEnable(button(wm, 284, 28, 96, 24, "無効"), WIDGET_DISABLED);
    ButtonWidget *focused = button(wm, 20, 60, 80, 24, "Focus");
    ButtonWidget *toggle = button(wm, 108, 60, 80, 24, "Toggle", BUTTON_TOGGLE);
    button(wm, 196, 60, 80, 24, "Toggle", BUTTON_TOGGLE);
    button(wm, 284, 60, 40, 40, nullptr, BUTTON_PUSH, diamond);
    SetWidgetEnable(button(wm, 332, 60, 40, 40, nullptr, BUTTON_PUSH, diamond), WIDGET_DISABLED);

    frame(wm, 8, 124, 384, 96, "チェック");
    ButtonWidget *c1 = button(wm, 20, 148, 160, 20, "チェック済み", BUTTON_CHECK);
    button(wm, 20, 172, 160, 20, "未チェック", BUTTON_CHECK);
    ButtonWidget *c3 = button(wm, 200, 148, 160, 20, "無効 (済み)", BUTTON_CHECK);
    SetWidgetEnable(button(wm, 200, 172, 160, 20, "無効", BUTTON_CHECK), WIDGET_DISABLED);
    frame(wm, 8, 228, 384, 64, "浮き出しパネル", 0);
    label(wm, 20, 256, 360, "raised panel with a label");

    WidgetManager_Activate(wm);
    ButtonSetChecked(toggle, 1);
    ButtonSetChecked(c1, 1);
    // c3 is both checked and disabled, a combination the plain disabled check box beside it does
    // not show.
    ButtonSetChecked(c3, 1);
    SetWidgetEnable(c3, WIDGET_DISABLED);
    // Writing the field does not draw anything, so each change made this way is followed by a call
    // to the redraw operation.
    hover->head.hover = 1;
    buttonWidgetOps.redraw(hover);
    // A button held down also has the pointer over it, so both fields are set to get the picture
    // seen in use.
    pressed->pressed = 1;
    pressed->head.hover = 1;
    buttonWidgetOps.redraw(pressed);
    // The manager's focus field takes the widget's index plus one, not the bare index. Since it is
    // a single field, only one button in this window can show the focus.
    wm->focus = WidgetManager_IndexOf(wm, focused) + 1;
    buttonWidgetOps.redraw(focused);
}

// Shows the text box states by sending real editing keys to the boxes, so the caret, selection and
// overwrite pictures come from the same code as in use. Each key sequence needs TextBoxBeginEdit
// on its box first.
void buildText(WidgetManager *wm)
{
    frame(wm, 8, 4, 384, 176, "テキスト入力");
    // Only the height on the page and the text vary; the boxes share their left edge, width and
    // height.
    auto box = [&](double y, const char *text) {
        TextBoxParams p{20, y, 360, 22, text, 255};
        return static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &p));
    };
    box(26, "");
    box(54, "ASCII text 0123");
    TextBox *editing = box(82, "漢字とかなABC");
    TextBox *selected = box(110, "選択範囲のある文");
    TextBox *over = box(138, "上書きモード");
    frame(wm, 8, 188, 384, 104, "ラベル");
    label(wm, 20, 208, 360, "左寄せ black");
    label(wm, 20, 226, 360, "中央 dark blue", LABEL_CENTRE, PAL_DARK_BLUE);
    label(wm, 20, 244, 360, "右寄せ red", LABEL_RIGHT, PAL_RED);
    label(wm, 20, 262, 170, "underline", LABEL_LEFT, PAL_BLACK, ZOR_CELL_UNDERLINE);
    // Built without label() because the pointer is needed to disable it below.
    LabelParams dp{200, 262, 180, 16, "無効ラベル", LABEL_LEFT, PAL_BLACK, 0, 0};
    auto *dis = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &dp));
    WidgetManager_Activate(wm);
    SetWidgetEnable(dis, WIDGET_DISABLED);
    // This box goes through a whole edit, from begin to end, while the next two are left with
    // their edit open.
    TextBoxBeginEdit(editing);
    TextBoxKey(editing, EDIT_LEFT, ZOR_KEY_SPECIAL, 0);
    TextBoxKey(editing, EDIT_LEFT, ZOR_KEY_SPECIAL, 0);
    TextBoxEndEdit(editing);
    TextBoxBeginEdit(selected);
    // Home comes first so that the selection starts at the beginning of the text, wherever the
    // caret was when the edit began; the four Shift+Right steps then extend it.
    TextBoxKey(selected, EDIT_HOME, ZOR_KEY_SPECIAL, 0);
    for (int i = 0; i < 4; i++) TextBoxKey(selected, EDIT_RIGHT, ZOR_KEY_SPECIAL, ZOR_MOD_SHIFT);
    TextBoxBeginEdit(over);
    TextBoxKey(over, EDIT_HOME, ZOR_KEY_SPECIAL, 0);
    TextBoxKey(over, EDIT_INSERT, ZOR_KEY_SPECIAL, 0);
    // Only one box edits at a time in use; here the caret forms are shown side by side.
    wm->grab = 0;
    // Placed below the label frame, which ends at 188 + 104 = 292. The box reaches down to 322,
    // which is why this window is opened 330 high and not 300.
    TextBox *disabled = box(300, "無効な入力欄");
    SetWidgetEnable(disabled, WIDGET_DISABLED);
}

// Fills a table, a tree, four scroll bars and a disabled list. Rows are added before activation;
// selecting, folding and disabling come after it, when the rows they refer to exist.
void buildLists(WidgetManager *wm)
{
    static const int widths[3] = {120, 70, 120};
    static const char *const titles[3] = {"名前", "型", "コメント"};
    ListBoxParams lp{8, 8, 384, 132, 3, widths, titles, 1, 0};
    auto *lb = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    const char *rows[][3] = {{"count", "int", "回数"},     {"name", "char*", "名前"},    {"total", "long", "合計"},
                             {"flag", "int", ""},          {"buffer", "char[80]", "入力"}, {"ratio", "double", ""},
                             {"index", "int", "添字"},     {"next", "node*", "次"}};
    for (auto &r : rows) ListBoxAddRow(lb, r, 0, 0, LIST_ICON_NONE, 0);
    ListBoxParams tp{8, 148, 240, 144, 1, nullptr, nullptr, 0, 1};
    auto *tree = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &tp));
    const char *t[][1] = {{"calc.flx"}, {"main"}, {"init"}, {"sort.flx"}, {"main"}, {"swap"}, {"memo.txt"}};
    // The argument after the texts is the depth: files stand at 0 and their routines at 1. A row
    // belongs to the nearest row above it of smaller depth, so the order of these calls makes the
    // tree.
    int r0 = ListBoxAddRow(tree, t[0], 0, 1, LIST_ICON_FOLDER, 0);
    ListBoxAddRow(tree, t[1], 1, 0, LIST_ICON_ROUTINE, 0);
    ListBoxAddRow(tree, t[2], 1, 0, LIST_ICON_ROUTINE, 0);
    int r3 = ListBoxAddRow(tree, t[3], 0, 1, LIST_ICON_FOLDER, 0);
    ListBoxAddRow(tree, t[4], 1, 0, LIST_ICON_ROUTINE, 0);
    ListBoxAddRow(tree, t[5], 1, 0, LIST_ICON_ROUTINE, 0);
    ListBoxAddRow(tree, t[6], 0, 0, LIST_ICON_FILE, 0);
    // Row 1 is the "main" of calc.flx; rows count from 0 in the order they were added.
    ListBoxSetComment(tree, 1, "メイン");
    (void)r0;
    // The last three values are the whole length, the part in view and the position: 100 units
    // with 20 visible, standing at 30.
    ScrollParams v{260, 148, 16, 144, SCROLL_VERTICAL, 100, 20, 30};
    AddWidget(wm, WIDGET_SCROLL, &v);
    // A length of 10 fits in a view of 20, so this bar has no range to move in.
    ScrollParams d{284, 148, 16, 144, SCROLL_VERTICAL, 10, 20, 0};
    AddWidget(wm, WIDGET_SCROLL, &d); // nothing to scroll
    ScrollParams h{308, 148, 84, 16, SCROLL_HORIZONTAL, 50, 10, 40};
    AddWidget(wm, WIDGET_SCROLL, &h);
    ScrollParams hd{308, 172, 84, 16, SCROLL_HORIZONTAL, 50, 10, 10};
    auto *hdis = static_cast<ScrollWidget *>(AddWidget(wm, WIDGET_SCROLL, &hd));
    ListBoxParams dl{308, 196, 84, 96, 1, nullptr, nullptr, 0, 0};
    auto *disabled = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &dl));
    const char *one[1] = {"無効"};
    ListBoxAddRow(disabled, one, 0, 0, 0, 0);
    WidgetManager_Activate(wm);
    ListBoxSelect(lb, 1, 0);
    ListBoxSelect(lb, 3, 1);
    // Folding sort.flx hides its two routines, so the tree shows one open and one closed branch.
    // The row selected next, 2, lies above the fold and is still visible.
    ListBoxSetOpen(tree, r3, 0);
    ListBoxSelect(tree, 2, 0);
    ListBoxSelect(disabled, 0, 0);
    SetWidgetEnable(disabled, WIDGET_DISABLED);
    SetWidgetEnable(hdis, WIDGET_DISABLED);
}

// Paint callback of the drawing area. It clears the whole area first, so the result does not
// depend on what was drawn there before.
void paintDemo(DrawWidget *, ZorDrawset *ds, void *)
{
    ZorClearDrawset(ds, PalettePixel(PAL_WHITE));
    ZorSetColor(ds, PalettePixel(PAL_DARK_BLUE));
    ZorDrawRect(ds, 10, 10, 60, 30, 0);
    ZorSetColor(ds, PalettePixel(PAL_DARK_GREEN));
    // The angles 0 to 6.2832 radians make a full turn, so the ellipse is closed.
    ZorDrawEllipse(ds, 120, 25, 30, 15, 0, 6.2832, 1);
    ZorSetColor(ds, PalettePixel(PAL_RED));
    ZorDrawLine(ds, 170, 10, 230, 40, 0xFFFFFFFFu);
}

void buildOthers(WidgetManager *wm)
{
    frame(wm, 8, 4, 384, 76, "描画領域");
    DrawParams dp{20, 24, 360, 48, paintDemo, nullptr, nullptr};
    AddWidget(wm, WIDGET_DRAW, &dp);
    frame(wm, 8, 88, 384, 60, "パレット");
    // One drawing area per palette entry, 18 wide at a step of 21, in a single row that does not
    // wrap. Index 16 ends at 20 + 336 + 18 = 374; index 17 would end at 395, past the frame's
    // right edge at 392.
    for (int i = 0; i < PAL_COUNT; i++) {
        // The palette index itself travels in the callback's pointer argument. Nothing is
        // allocated, and the value stays good after the loop variable is gone. The lambda must
        // stay without captures to convert to a plain function pointer.
        DrawParams sp{20.0 + i * 21, 110, 18, 18, [](DrawWidget *, ZorDrawset *ds, void *arg) {
                          ZorClearDrawset(ds, PalettePixel(static_cast<int>(reinterpret_cast<intptr_t>(arg))));
                      },
                      nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(i))};
        AddWidget(wm, WIDGET_DRAW, &sp);
    }
    WidgetManager_Activate(wm);
}


// A variable grid as the property dialogs use it: toggle, choice, text,
// fixed and locked cells, the cursor row, and a choice cell being edited.
void buildCells(WidgetManager *wm)
{
    // The column widths add up to 440, more than the grid's 384, so the columns do not all fit in
    // the view. The table is static because the single-column grid below also points into it.
    static const CellColumnParams cols[] = {{"宣言文", 48, CELL_TOGGLE}, {"変数型", 96, CELL_CHOICE},
                                            {"変数名", 88, CELL_TEXT},   {"配列", 48, CELL_FIXED},
                                            {"コメント", 160, CELL_TEXT}};
    CellParams p{8, 8, 384, 124, 5, cols, 64};
    auto *g = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &p));
    static const char *types[] = {"int", "char", "double", "unsigned long"};
    // Column 1 is the CELL_CHOICE column, so the list of types belongs there; the indexes must
    // follow if the columns are reordered.
    CellSetChoices(g, 1, types, 4);
    static const char *rows[][5] = {{"ON", "int", "count", "", "回数"},
                                    {"ON", "char", "name", "[32]", "名前"},
                                    {"", "double", "rate", "", "比率"},
                                    {"ON", "int", "i", "", "添字"}};
    for (auto &r : rows) CellAppendRow(g, r);
    CellSetLocked(g, 3, 2, 1);
    // The cursor goes to the type cell of the "char" row before the edit begins, since
    // CellBeginEdit is given no cell of its own.
    CellSetCursor(g, 1, 1);
    CellTakeKeys(g);
    CellBeginEdit(g);
    static const char *const captions[] = {"新規", "挿入", "削除", "複写", "貼付"};
    // Five buttons at a step of 56 end at 232 + 52 = 284, clear of the disabled grid that starts
    // at 296.
    for (int i = 0; i < 5; i++) button(wm, 8 + i * 56, 168, 52, 24, captions[i]);
    // Starting two entries into the table makes the third column, a text column, the only one of
    // this grid.
    CellParams dp{296, 140, 96, 56, 1, cols + 2, 64};
    auto *off = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &dp));
    static const char *one[] = {"無効"};
    CellAppendRow(off, one);
    SetWidgetEnable(off, WIDGET_DISABLED);
    WidgetManager_Activate(wm);
}

// An editable note pad with a selection and the caret, and a read-only one
// scrolled down; TABs, two-byte characters and a line wider than the view.
void buildNotePads(WidgetManager *wm)
{
    NotePadParams p{8, 8, 248, 184,
                    "/* 並べ替え */\nint main(void)\n{\n\tint i;\t/* 添字 */\n\tfor (i = 0; i < 10; i++) {\n"
                    "\t\tprintf(\"%d\\n\", a[i]);\n\t}\n\treturn 0;\n}\n",
                    0, 4};
    auto *np = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &p));
    NotePadTakeKeys(np);
    // The caret is the fixed end of the selection: it is placed first, and Shift+End then extends
    // from there to the end of the line.
    NotePadSetCaret(np, 3, 1);
    NotePadKey(np, EDIT_END, ZOR_KEY_SPECIAL, ZOR_MOD_SHIFT);
    NotePadParams r{264, 8, 128, 184, "1 読み取り専用\n2\n3 three\n4 four\n5 five\n6 six\n7\n8\n9\n10\n11\n12\n13\n14", 1, 4};
    auto *ro = static_cast<NotePad *>(AddWidget(wm, WIDGET_NOTEPAD, &r));
    NotePadScrollToLine(ro, 2);
    WidgetManager_Activate(wm);
}


// Nested tab panels with tips and a disabled tab, as the language library
// editor has them.
void buildTabs(WidgetManager *wm, Gallery *g)
{
    // These arrays and the inner captions are static, so pointers to them stay valid after this
    // function returns.
    static const char *caps[] = {"シンボル対応", "変数宣言", "変数型・演算子登録", "無効"};
    static const char *tips[] = {"フローシンボルに対応したテキスト出力フォーマット設定", nullptr, nullptr, nullptr};
    TabPanelParams p{8, 8, 444, 204, 4, caps, tips};
    TabPanel *outer = CreateTabPanel(wm, &p);
    TabPanelAdd(outer, 0, button(wm, 24, 48, 80, 24, "page 0"));
    static const char *innerCaps[] = {"変数型", "演算子", "括弧系"};
    // The inner panel uses window coordinates, not ones relative to the outer panel, and must be
    // placed within it by hand: it spans 20 to 440 across and 40 to 200 down, inside the outer 8
    // to 452 and 8 to 212.
    TabPanelParams ip{20, 40, 420, 160, 3, innerCaps};
    TabPanel *inner = CreateTabPanel(wm, &ip);
    LabelParams lp{36, 76, 300, 16, "内側のタブ: 演算子"};
    TabPanelAdd(inner, 1, AddWidget(wm, WIDGET_LABEL, &lp));
    // The whole inner panel becomes content of outer page 2, so its label is seen only while outer
    // page 2 and inner page 1 are both selected, as the two calls below do.
    TabPanelAddPanel(outer, 2, inner);
    TabPanelSetDisabled(outer, 3, 1);
    TabPanelSelect(outer, 2);
    TabPanelSelect(inner, 1);
    // The panel records are kept in the gallery because CloseGallery has to free them separately
    // from the widgets.
    g->panels.push_back(outer);
    g->panels.push_back(inner);
    WidgetManager_Activate(wm);
}

// Draws a sheet of paper for the switch: upright when checked, lying on its side otherwise. In a
// 40 by 40 area the checked sheet is 20 by 36 at offset (10, 2), the other 36 by 20 at offset (2,
// 10).
void flowPicture(ZorDrawset *ds, int x, int y, int w, int h, int state, void *)
{
    ZorSetColor(ds, PalettePixel(PAL_DARK_BLUE));
    if (state & LOOK_CHECKED) ZorDrawRect(ds, x + w / 4, y + 2, w / 2, h - 4, 0);
    else ZorDrawRect(ds, x + 2, y + h / 4, w - 4, h / 2, 0);
}

// Sliders (unset "###" and set), value field, switches in both states, check boxes.
void buildControls(WidgetManager *wm, Gallery *g)
{
    label(wm, 8, 12, 120, "印刷サイズ");
    SliderParams a{96, 8, 160, 24, 2, 8, 1, 40};
    // This slider is never given a value, which is what makes its field show the unset mark.
    g->sliders.push_back(CreateSlider(wm, &a));
    label(wm, 8, 44, 120, "line width");
    SliderParams b{96, 40, 160, 24, 1, 8, 1, 40};
    Slider *set = CreateSlider(wm, &b);
    SliderSet(set, 3);
    g->sliders.push_back(set);
    label(wm, 8, 76, 120, "無効");
    SliderParams c{96, 72, 160, 24, 4, 44, 4, 40};
    Slider *off = CreateSlider(wm, &c);
    SliderSet(off, 8);
    // A slider is made of separate widgets, so the track and the box of its value field are
    // disabled one by one; doing only the first would leave the number editable.
    SetWidgetEnable(off->track, WIDGET_DISABLED);
    SetWidgetEnable(off->field->box, WIDGET_DISABLED);
    g->sliders.push_back(off);
    SwitchParams s1{8, 108, 120, 44, "用紙方向\n横  ", "用紙方向\n縦  ", flowPicture};
    SwitchParams s2{136, 108, 120, 44, "用紙方向\n横  ", "用紙方向\n縦  ", flowPicture};
    SwitchParams s3{264, 108, 128, 44, "分岐方向を設定\nしてください。", "分岐方向を設定\nしてください。"};
    g->switches.push_back(CreateSwitch(wm, &s1));
    Switch *on = CreateSwitch(wm, &s2);
    // The state is written straight into the record before the manager is activated, and no redraw
    // is asked for here, unlike the fields buildButtons changes after activation.
    on->state = 1;
    g->switches.push_back(on);
    g->switches.push_back(CreateSwitch(wm, &s3));
    ButtonWidget *check = button(wm, 8, 160, 240, 20, "この変数の宣言文を出力する。", BUTTON_CHECK);
    ButtonSetChecked(check, 1);
    button(wm, 8, 180, 240, 20, "text出力する", BUTTON_CHECK);
    WidgetManager_Activate(wm);
}

// The chooser's record is kept in the gallery so that CloseGallery can free it.
void buildColour(WidgetManager *wm, Gallery *g)
{
    g->colour = BuildColourChooser(wm, 0.75, 0.5, 0.25);
    WidgetManager_Activate(wm);
}

// The save dialog over a private folder (mkdtemp: no name another user
// could plant first). Its label shows a fixed name so that the picture
// compares from run to run; the listing is the folder's own.
void buildFiles(WidgetManager *wm, Gallery *g)
{
    namespace fs = std::filesystem;
    // mkdtemp needs the six X at the very end and overwrites them in place, so the path is held in
    // a string of its own whose buffer can be written to.
    std::string made = (fs::temp_directory_path() / "kv-widgetgallery-XXXXXX").string();
    // Without a folder the window stays open but empty, and g->folder stays empty too, so
    // CloseGallery has nothing to delete.
    if (!mkdtemp(made.data())) return;
    // Recorded before anything is put into the folder, so that it is removed at closing even if
    // filling it fails halfway.
    g->folder = made;
    fs::path dir = made;
    std::error_code ec;
    // The overload with an error code is used so that a failure does not throw; the listing would
    // then simply lack that folder.
    fs::create_directories(dir / "samples", ec);
    fs::create_directories(dir / fs::path(u8"作業"), ec);
    // Each temporary stream creates its file, writes one byte and closes it at the end of the
    // statement, so the files are complete before the dialog reads the folder. notes.txt does not
    // match the "*.flx" pattern given below.
    for (const fs::path &f : {dir / "calc.flx", dir / "notes.txt", dir / fs::path(u8"並べ替え.flx")}) std::ofstream(f) << "x";
    FileDialogParams p;
    p.mode = FILE_DIALOG_SAVE;
    p.type_name = "kestra format";
    p.pattern = "*.flx";
    // p.folder points into this string, so it must live at least until BuildFileDialog has
    // returned.
    std::string folder = made + "/";
    p.folder = folder.c_str();
    p.name = "calc";
    g->files = BuildFileDialog(wm, &p);
    // Must follow the build, which is given the real path with its random ending. Only the label's
    // text is replaced, not the folder listed.
    LabelSetText(g->files->folder_label, "/tmp/kv-widgetgallery/");
    WidgetManager_Activate(wm);
}

} // namespace

// Builds the windows while they are hidden, shows them in a second pass, then opens the menu and
// the two messages. A window that could not be opened is skipped and the rest go on. The result
// owns everything opened here and must be given to CloseGallery with the same manager.
Gallery OpenGallery(InterFaceManager *ifm)
{
    Gallery g;
    g.set = CreateDialogSet();
    if (WidgetManager *wm = openWindow(ifm, &g, "buttons", 0, 0, 400, 300)) buildButtons(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "text", 420, 0, 400, 330)) buildText(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "lists", 840, 0, 400, 300)) buildLists(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "others", 0, 380, 400, 160)) buildOthers(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "cells", 0, 580, 400, 200)) buildCells(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "notepad", 420, 580, 400, 200)) buildNotePads(wm);
    if (WidgetManager *wm = openWindow(ifm, &g, "tabs", 840, 320, 460, 220)) buildTabs(wm, &g);
    if (WidgetManager *wm = openWindow(ifm, &g, "controls", 840, 560, 400, 210)) buildControls(wm, &g);
    if (WidgetManager *wm = openWindow(ifm, &g, "colour", 0, 800, COLOUR_DIALOG_W, COLOUR_DIALOG_H)) buildColour(wm, &g);
    if (WidgetManager *wm = openWindow(ifm, &g, "filedialog", 340, 800, FILE_DIALOG_W, FILE_DIALOG_H)) buildFiles(wm, &g);
    for (const GalleryWindow &w : g.windows) ZorShowWindow(w.wm->window->window);
    static const MenuItem items[] = {{"切り取り", 0}, {"コピー", 0}, {"貼り付け", 1}, {"-", 0}, {"削除", 0}, {"すべて選択", 0}};
    // The count must match the item table. The menu and both messages start in the gap between the
    // "text" window, which ends at y 330, and "notepad", which starts at 580.
    g.menu = OpenPopupMenu(ifm, nullptr, 440, 400, 140, items, 6);
    if (g.menu) {
        // As with the buttons, the hovered item is set by hand and the menu's area drawn again to
        // show it.
        g.menu->hover = 1;
        drawWidgetOps.draw(g.menu->area);
    }
    g.message = OpenMessageBox(ifm, 620, 400, "保存しました。\nsaved: calc.flx", PAL_BLACK, 0);
    g.busy = OpenBusyMessage(ifm, " 自動保存処理中 ");
    // OpenBusyMessage takes no position, so the window is moved afterwards to a place below the
    // other message.
    if (g.busy) ZorMoveWindow(g.busy->wm->window->window, 620, 520);
    return g;
}

// Takes down what OpenGallery made: first the popups, then the dialog set, then the composite
// records and the temporary folder. The gallery is reset to an empty one at the end, so no stale
// pointer remains in it.
void CloseGallery(InterFaceManager *ifm, Gallery *g)
{

    ClosePopupMenu(g->menu);
    CloseWidgetDialog(g->busy);
    CloseWidgetDialog(g->message);
    FreeDialogSet(ifm, g->set);
    // The composite records outlive the widgets that point at them.
    for (TabPanel *p : g->panels) FreeTabPanel(p);
    for (Slider *s : g->sliders) FreeSlider(s);
    for (Switch *s : g->switches) FreeSwitch(s);
    FreeColourChooser(g->colour);
    FreeFileDialog(g->files);
    if (!g->folder.empty()) {
        // With the error code, a folder that cannot be removed does not throw, and the reset below
        // still takes place.
        std::error_code ec;
        std::filesystem::remove_all(g->folder, ec);
    }
    *g = Gallery();
}

// Writes a canvas as an 8-bit RGB picture without alpha. Returns 0 on success and -1 if the file
// cannot be opened, libpng reports an error, or closing fails. The folder must exist already, as
// fopen does not create it.
int WriteCanvasPng(const ZorDrawset *ds, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Created before setjmp on purpose: a jump back from libpng must not skip the destructor of an
    // object made after that point.
    std::vector<unsigned char> row(static_cast<size_t>(ds->width) * 3);
    // A libpng error in any call below jumps back here and setjmp then returns nonzero, so this
    // branch is the single place for cleaning up. The test of info comes first: it is null when
    // either struct is missing, and png_jmpbuf must not be reached with a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(ds->width), static_cast<png_uint_32>(ds->height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < ds->height; y++) {
        for (int x = 0; x < ds->width; x++) {
            // Rows lie stride pixels apart, not width, so the two must not be exchanged here.
            uint16_t p = ds->pixels[y * ds->stride + x];
            // Pixels hold five bits per channel: red in bits 10 to 14, green in 5 to 9, blue in 0
            // to 4. Scaling by 255 / 31 maps 31 to exactly 255 and 0 to 0; 16 becomes 4080 / 31 =
            // 131. Multiplying before dividing keeps the precision.
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(((p >> 10) & 31) * 255 / 31);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(((p >> 5) & 31) * 255 / 31);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>((p & 31) * 255 / 31);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the result
    // therefore counts towards success.
    return std::fclose(f) == 0 ? 0 : -1;
}

// Returns the paths of the pictures really written. A window that is missing or fails to save is
// left out without stopping the others, so a caller notices it only by a shorter list.
std::vector<std::string> SaveGalleryShots(const Gallery &g, const std::string &dir)
{
    std::vector<std::string> out;
    auto save = [&](const std::string &name, WidgetManager *wm) {
        // The window "buttons" ends up as DIR/gallery_buttons.png. "menu", "message" and "busy"
        // are taken by the popups below, so a gallery window of such a name would have its picture
        // overwritten.
        std::string path = dir + "/gallery_" + name + ".png";
        if (wm && WriteCanvasPng(wm->window->canvas, path) == 0) out.push_back(path);
    };
    for (const GalleryWindow &w : g.windows) save(w.name, w.wm);
    if (g.menu) save("menu", g.menu->wm);
    if (g.message) save("message", g.message->wm);
    if (g.busy) save("busy", g.busy->wm);
    return out;
}

// Symbol property dialogs: the comment, a decision's branch direction, a
// pack region's line width, "OPEN" of a bound pack. Each dialog is modal
// until it is left (modal.h).
#include "editor/dialogs/propertydialog.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/editor.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/freetextdialog.h"
#include "editor/dialogs/statementeditor.h"
#include "app/envfile.h"
#include "flow/draw/shapes.h"
#include "flow/edit.h"
#include "flow/flow.h"
#include "generator/generator.h"
#include "language/language.h"
#include "platform/x11/window.h"
#include "linker/linker.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "symbols/symbols.h"
#include "widgets/cell.h"
#include "widgets/look.h"
#include "widgets/notepad.h"
#include "widgets/slider.h"
#include "widgets/switch.h"
#include "widgets/tabpanel.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

// Shows and applies the properties of flow symbols and routines. openSymbolProperties chooses the
// form by propertyKind, edits a copy of the values in its own modal loop and writes them back
// through applySymbolProperties. Start symbols lead to openRoutineProperties, whose variable grids
// are read into rows, checked and then committed to the module's and routine's lists. Statement
// editors store on their own while a window runs, so their changes survive even when the other
// values are dropped. Both windows share one dialog set and report a change as 1.
int propertyKind(int type, int flowType)
{
    if (type < 0) {
        std::printf("PROPERTY 異常!!\n");
        return kPropsNone;
    }
    switch (type) {
    case kSymStart:
        // A start symbol has properties only where it heads an entry or subroutine flow.
        return flowType == kFlowEntry || flowType == kFlowSubroutine ? kPropsRoutine : kPropsNone;
    case kSymDecision: return kPropsDecision;
    case kSymLoopEnd:
    case kSymBreak:
    case kSymEndSwitch:
    case kSymDefault:
    case kSymJumpOut:
    case kSymJumpIn: return kPropsCommentOnly;
    case kSymBoundPack: return kPropsBoundPack;
    case kSymPackTop: return kPropsPackTop;
    case kSymFreeText: return kPropsFreeText;
    default: return kPropsStatement;
    }
}

// Returns false for a missing or freed record and then leaves *out untouched. Line width and
// colour are read from pack tops; other symbols get 1 and 0.
bool readSymbolProperties(const SymbolTable *t, int record, SymbolProperties *out)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r || (r->status & kStatusFree)) return false;
    out->comment = r->comment1;
    out->yesDown = r->attrHigh & 1;
    if (r->type == kSymPackTop) {
        out->lineWidth = packLineWidth(t, record);
        out->colour = packAttribute(t, record);
    } else {
        out->lineWidth = 1;
        out->colour = 0;
    }
    return true;
}

// Returns 1 when something changed, 0 when all values were the same, and -1 for a missing or freed
// record. The flow is marked modified only in the first case.
int applySymbolProperties(Flow *flow, int record, const SymbolProperties &p)
{
    SymbolTable *t = flow ? flow->table : nullptr;
    SymbolRecord *r = symbolAt(t, record);
    if (!r || (r->status & kStatusFree)) return -1;
    int changed = 0;
    if (r->comment1 != p.comment) {
        r->comment1 = p.comment;
        changed = 1;
    }
    // Only a decision carries the polarity; elsewhere field 6 is a colour byte.
    if (r->type == kSymDecision && (r->attrHigh & 1) != (p.yesDown ? 1 : 0)) {
        // Only the lowest bit carries the direction, so the others are preserved: 6 becomes 7 for
        // "yes" downwards and 6 again when turned back.
        r->attrHigh = p.yesDown ? (r->attrHigh | 1) : (r->attrHigh & ~1);
        changed = 1;
    }
    if (r->type == kSymPackTop) {
        // Widths are limited to 1..16, so 20 is stored as 16. This is wider than the slider's
        // 1..8, which lets a stored 12 pass unchanged.
        int width = std::clamp(p.lineWidth, 1, 16);
        if (packLineWidth(t, record) != width) {
            setPackLineWidth(t, record, width);
            changed = 1;
        }
        // Compared and stored as 16 bits; higher bits in the request do not count as a change.
        if (packAttribute(t, record) != (p.colour & 0xffff)) {
            setPackAttribute(t, record, p.colour & 0xffff);
            changed = 1;
        }
    }
    if (changed) flow->modified = flow->autoModified = 1;
    return changed;
}

// The statement's own text wins; comment2 stands in when the detail gives none.
std::string symbolStatementText(const SymbolTable *t, int record)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r) return "";
    std::string text = detailText(r->detail);
    return text.empty() ? r->comment2 : text;
}

namespace {

DialogSet *gPropertySet = nullptr;
// Set just around the modal loops, so propertyDialogManager returns null at other times.
WidgetManager *gOpen = nullptr; // the dialog while it runs

void paintSymbol(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    // The argument is the symbol type itself, carried in the pointer, and must not be
    // dereferenced.
    int type = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    drawSymbol(ds, type, 0, 0, dw->head.w, dw->head.h, 0);
}

// The switch face: a decision with its "yes" exit marked by an arrow,
// downwards when the bit is set, to the right when not.
void paintDirection(ZorDrawset *ds, int x, int y, int w, int h, int state, void *)
{
    // In a 128 by 48 face the symbol is 40 square at offset 4, 4. The downward arrow then runs
    // from 24, 44 to 24, 47 and the one to the right from 44, 24 to 54, 24.
    int s = std::min(w, h) - 8;
    int sx = x + 4, sy = y + 4;
    drawSymbol(ds, kSymDecision, sx, sy, s, s, 0);
    ZorSetColor(ds, ZorRgb(ds, 0.8, 0.1, 0.1));
    int cx = sx + s / 2, cy = sy + s / 2;
    if (state & LOOK_CHECKED) {
        ZorDrawLine(ds, cx, sy + s, cx, y + h - 1, 0);
        ZorDrawTriangle(ds, cx, y + h - 1, cx - 3, y + h - 5, cx + 3, y + h - 5, 1);
    } else {
        ZorDrawLine(ds, sx + s, cy, sx + s + 10, cy, 0);
        ZorDrawTriangle(ds, sx + s + 10, cy, sx + s + 6, cy - 3, sx + s + 6, cy + 3, 1);
    }
}

// Ties the slider to its label and to the width being edited. It lives on the stack of
// openSymbolProperties, which runs the loop itself.
struct LineWidthView {
    LabelWidget *label = nullptr;
    int *value = nullptr;
};

void lineWidthLabel(LabelWidget *label, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "line width[%2d]", value);
    LabelSetText(label, text);
}

// Writes the edited copy of the width; the symbol changes only if the dialog's values are kept.
void lineWidthMoved(void *, int value, void *arg)
{
    auto *v = static_cast<LineWidthView *>(arg);
    *v->value = value;
    lineWidthLabel(v->label, value);
}

void directionFlipped(Switch *, int state, void *arg) { *static_cast<int *>(arg) = state ? 1 : 0; }

constexpr int kPickerWidth = 440;

// The symbol whose statement the dialog's editor stores.
struct StoredSymbol {
    Flow *flow;
    int record;
    int changed;
};

// Called by the editor when it stores. The symbol's text is refreshed, and the change is
// remembered only if the refresh reports one.
void symbolStored(void *, int reason, void *arg)
{
    auto *s = static_cast<StoredSymbol *>(arg);
    if (reason == STMTEDIT_STORED && refreshSymbolText(s->flow, s->record) > 0) s->changed = 1;
}

} // namespace

StatementEditor *openStatementEditor(AppState *app, WidgetManager *wm, double x, double y, double w, double h,
                                     Flow *flow, Instance *detail, Head *singleHead)
{
    StatementEditorParams p{x, y, w, h};
    p.detail = detail;
    p.singleHead = singleHead;
    // A flow is optional: without it the editor has no routine, module or library. A flow without
    // an owner gives just the routine.
    if (flow) {
        p.routine = flow->node;
        if (flow->owner) {
            p.module = flow->owner->database;
            p.language = flow->owner->pickers;
        }
    }
    // No folder: "literal.dat" lives in the user's folder (the program
    // directory unless the program is installed).
    p.programDir = nullptr;
    StatementEditor *ed = CreateStatementEditor(wm, &p);
    // The context is kept inside the editor, because the callbacks set below hold its address for
    // as long as the editor is used.
    ed->dialogs = {app, wm, flow && flow->owner ? flow->owner->language : nullptr, flow ? flow->owner : nullptr};
    NamesEditor &n = ed->frame.names;
    n.variableDialog = runVariableDialog;
    n.functionDialog = runFunctionDialog;
    n.dialogUser = &ed->dialogs;
    n.subroutineCreated = adoptSubroutine;
    n.ownerUser = &ed->dialogs;
    return ed;
}

// Runs the dialog to its end and returns 1 if the flow changed. Kinds with a window of their own
// are passed on and return 0 here. *openPack receives the bound pack when "OPEN" ended the dialog,
// otherwise null.
int openSymbolProperties(AppState *app, FlowEdit *w, int record, Flow **openPack)
{
    if (openPack) *openPack = nullptr;
    if (!app || !app->interfaceManager || !w || !w->flow) return 0;
    SymbolTable *t = w->flow->table;
    const SymbolRecord *rec = symbolAt(t, record);
    SymbolProperties props;
    if (!rec || !readSymbolProperties(t, record, &props)) return 0;
    int kind = propertyKind(rec->type, w->flow->type);
    if (kind == kPropsRoutine) {
        // The routine's data lives in the database, not in the table: no undo step.
        openRoutineProperties(app, w->flow);
        return 0;
    }
    if (kind == kPropsFreeText) {
        // Modal and stepped by the loop: its edit is recorded when it is kept.
        openFreeTextDialog(app, w->flow, record);
        return 0;
    }
    if (kind == kPropsNone) return 0;

    // A dialog with a statement has the pickers beside the 640 wide part.
    const bool statement = kind != kPropsCommentOnly;
    // With a statement the window is 640 + 440 + 8 = 1088 wide and 296 high; for a comment alone
    // it is 640 by 128.
    const int W0 = 640, W = statement ? W0 + kPickerWidth + 8 : W0, H = statement ? 296 : 128;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &gPropertySet, W, H, "Property Setup", &slot);
    if (!wm) return 0;

    TextBoxParams cp{8, 8, W0 - 16.0, 22, props.comment.c_str(), 255};
    auto *comment = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &cp));
    LabelParams cap{8, 32, 120, 16, " コメント"};
    AddWidget(wm, WIDGET_LABEL, &cap);
    if (statement) {
        LabelParams lp{8, 58, 200, 16, "   コマンド(本文)"};
        AddWidget(wm, WIDGET_LABEL, &lp);
    }
    // The buttons write into these locals. That works because this function does not return before
    // the window is closed.
    intptr_t closeHit = 0, openHit = 0;
    ButtonParams bp{W0 - 8.0 - 128, H - 8.0 - 24, 128, 24, "閉じる"};
    auto *closeButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(closeButton, flagOnClick, &closeHit, 0, 0, 0);
    // A decision shows its symbol on the direction switch instead, and the comment form has no
    // room for the picture.
    if (kind != kPropsDecision && kind != kPropsCommentOnly) {
        DrawParams dp{8, H - 8.0 - 48, 48, 48, paintSymbol, nullptr,
                      reinterpret_cast<void *>(static_cast<intptr_t>(rec->type))};
        AddWidget(wm, WIDGET_DRAW, &dp);
    }
    Switch *direction = nullptr;
    if (kind == kPropsDecision) {
        SwitchParams sp{64, H - 8.0 - 48, 128, 48, "", "", paintDirection, nullptr};
        direction = CreateSwitch(wm, &sp);
        // Set before the callback is attached, so the initial state cannot be taken for a flip by
        // the user.
        SwitchSet(direction, props.yesDown);
        direction->changed = directionFlipped;
        direction->changed_arg = &props.yesDown;
        LabelParams lp{64 + 128 + 8, H - 8.0 - 32, 240, 16, "分岐方向を設定してください。"};
        AddWidget(wm, WIDGET_LABEL, &lp);
    }
    ButtonWidget *openButton = nullptr;
    if (kind == kPropsBoundPack) {
        ButtonParams op{64, H - 8.0 - 24, 96, 24, "OPEN"};
        openButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &op));
        buttonWidgetOps.set_callback(openButton, flagOnClick, &openHit, 0, 0, 0);
    }
    Slider *width = nullptr;
    LineWidthView widthView;
    ButtonWidget *colourButton = nullptr;
    intptr_t colourHit = 0;
    if (kind == kPropsPackTop) {
        LabelParams lp{64, H - 8.0 - 48, 120, 16, ""};
        widthView.label = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &lp));
        widthView.value = &props.lineWidth;
        // The slider cannot show a width outside 1..8; the stored one stays
        // until the slider is moved.
        lineWidthLabel(widthView.label, props.lineWidth);
        SliderParams sp{64, H - 8.0 - 28, 200, 20, 1, 8, 1, 40};
        width = CreateSlider(wm, &sp);
        // A stored width of 12 puts the slider at 8 while the label still says 12. The callback is
        // attached afterwards, so the clamped 8 does not replace the stored value.
        SliderSet(width, std::clamp(props.lineWidth, 1, 8));
        width->changed = lineWidthMoved;
        width->changed_arg = &widthView;
        ButtonParams cb{280, H - 8.0 - 48, 48, 48, "Color"};
        colourButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &cb));
        buttonWidgetOps.set_callback(colourButton, flagOnClick, &colourHit, 0, 0, 0);
        SetWidgetHelp(colourButton, "表示色設定");
    }
    // The editor comes after the other widgets: it sees the presses that
    // end its editing before they reach them. The pickers come after it.
    StatementEditor *editor = nullptr;
    PickerPanel *pickers = nullptr;
    StoredSymbol storedSymbol{w->flow, record, 0};
    // A symbol without detail gets neither editor nor pickers, and both pointers stay null.
    if (statement && rec->detail) {
        editor = openStatementEditor(app, wm, 8, 80, 610, 138, w->flow, rec->detail, nullptr);
        editor->head.callback = symbolStored;
        editor->head.callback_arg = &storedSymbol;
        pickers = CreatePickerPanel(wm, editor, W0, 8, kPickerWidth, H - 16.0);
    }
    ShowToolkitDialog(wm);
    gOpen = wm;

    bool keep = false;
    ModalWait wait(app, wm);
    for (;;) {
        // Escape in an open box ends the box's editing, not the dialog.
        bool boxOpen = editor && editor->frame.inputOpen;
        // boxOpen was read before this pass because the pass may itself close the box on Escape.
        // Read afterwards, the same key would also end the dialog.
        if (!wait.pass()) break;
        if (WidgetEditCode(&wm->window->key_event) == EDIT_ESCAPE && !boxOpen) break;
        if (colourHit) {
            colourHit = 0;
            // The pack's colour is a pixel of the windows' 16-bit format.
            double rgb[3] = {};
            ZorPixelToRgb(nullptr, static_cast<ZorPixel>(props.colour & 0xffff), &rgb[0], &rgb[1], &rgb[2]);
            // A result other than 0 leaves the colour as it was. Otherwise the chosen red, green
            // and blue are packed back into a 16-bit pixel.
            if (askColour(app, rgb) == 0) props.colour = static_cast<int>(ZorRgb(nullptr, rgb[0], rgb[1], rgb[2]) & 0xffff);
        }
        // The window's close box keeps the values just like the two buttons do. Escape, or a wait
        // that ends by itself, drops them.
        if (closeHit || openHit || wm->close_requested) {
            keep = true;
            break;
        }
    }
    gOpen = nullptr;
    // Has to be read while the window still exists.
    if (keep) props.comment = TextBoxText(comment);
    // Statements are kept however the dialog is left.
    if (editor && editor->frame.inputOpen) StatementEditorStore(editor);
    // The manager is tested again because the wait may have ended with the application's windows
    // already gone.
    if (app->interfaceManager) CloseToolkitDialog(app->interfaceManager, &gPropertySet, slot);
    FreePickerPanel(pickers);
    // The switch and slider records outlive their widgets.
    if (direction) FreeSwitch(direction);
    if (width) FreeSlider(width);
    if (!keep) return storedSymbol.changed;
    // Looked up again, since the pointer taken before the loop may no longer be the record's
    // address.
    rec = symbolAt(w->flow->table, record);
    if (openHit && openPack && rec) *openPack = rec->pack;
    // If the symbol has disappeared, applySymbolProperties returns -1 and only a stored statement
    // counts as a change.
    return applySymbolProperties(w->flow, record, props) > 0 || storedSymbol.changed ? 1 : 0;
}

WidgetManager *propertyDialogManager() { return gOpen; }

// ---------------------------------------------------------------- routine variables

namespace {

// Turns a missing property, given as null, into an empty string.
std::string textOf(const char *s) { return s ? std::string(s) : std::string(); }

bool holds(const std::vector<Instance *> &held, const Instance *var)
{
    return std::find(held.begin(), held.end(), var) != held.end();
}

// A variable of that name among vars, other than the row's own and those
// the window holds.
bool otherNamed(const std::vector<Instance *> &vars, const std::string &name, const Instance *own,
                const std::vector<Instance *> &held)
{
    // Held variables are skipped because their stored names may be out of date: the window's rows
    // show the new ones. That lets two rows swap the names "a" and "b" without clashing with each
    // other's old name.
    for (Instance *v : vars)
        if (v != own && !holds(held, v) && instanceName(v) == name) return true;
    return false;
}

// Looks forward only, so the first row of a repeated name is the one reported: for x, y, x that is
// row 0.
bool laterRowNamed(const std::vector<VariableRow> &rows, size_t i)
{
    for (size_t k = i + 1; k < rows.size(); k++)
        if (rows[k].name == rows[i].name) return true;
    return false;
}

std::string padText(const NotePad *pad)
{
    // The notepad returns an allocated string that the caller must release with free.
    char *text = NotePadGetText(pad);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Out of whichever list holds it: a variable moved to the other scope's
// grid still sits in its old list until the commit.
void leaveLists(Instance *var)
{
    if (!var || !var->owner) return;
    // Each call is made only if the one before did not find the variable in its list; the global
    // list is the last resort.
    if (removeIndependent(var) != 0 && removeLocal(var) != 0 && removeParameter(var) != 0) removeGlobal(var);
}

// Appends the variable to the list its grid stands for. The local grid of an entry routine maps to
// the independent variables, that of a subroutine to its locals. Position matters for parameters
// alone.
void joinGrid(int grid, Instance *module, Instance *routine, Instance *var, int position)
{
    if (grid == kGridGlobals) {
        addGlobal(module, var);
    } else if (grid == kGridParams) {
        addParameter(routine, var);
        setParameterPosition(var, position);
    } else if (isEntryRoutine(routine)) {
        addIndependent(routine, var);
    } else {
        addLocal(routine, var);
    }
}

} // namespace

// Lists the variables a grid shows. A missing module gives no globals, and a routine that is not a
// subroutine has no parameters. Members of a class other than "str" are left out.
std::vector<Instance *> gridVariables(int grid, Instance *module, Instance *routine)
{
    std::vector<Instance *> all;
    if (grid == kGridGlobals) all = members(module ? documentList(module, 0) : nullptr);
    else if (grid == kGridParams) all = isSubroutine(routine) ? parametersOf(routine) : std::vector<Instance *>{};
    else if (isEntryRoutine(routine)) all = independentsOf(routine);
    else if (isSubroutine(routine)) all = localsOf(routine);
    ClassRecord *str = lookupClass("str");
    std::vector<Instance *> vars;
    for (Instance *v : all)
        if (v && v->cls == str) vars.push_back(v);
    if (grid == kGridParams) {
        // Shown in the parameter order.
        std::vector<Instance *> ordered;
        // With a, b and c in the list and parameter positions naming c and then a, the result is
        // c, a, b: variables without a position follow at the end, so none is lost.
        for (int i = 0, n = parameterCount(routine); i < n; i++)
            if (Instance *p = parameterAt(routine, i); p && holds(vars, p)) ordered.push_back(p);
        for (Instance *v : vars)
            if (!holds(ordered, v)) ordered.push_back(v);
        return ordered;
    }
    return vars;
}

VariableRow rowOf(Instance *var)
{
    VariableRow r;
    r.declare = isFlagProperty(var, "KEY_VALDECL") ? "ON" : "";
    r.type = textOf(getProperty(var, "KEY_VALTYPE"));
    r.name = instanceName(var);
    r.array = textOf(getProperty(var, "KEY_VALARRY"));
    r.comment = textOf(instanceComment(var));
    r.var = var;
    return r;
}

const char *checkVariableGrid(int grid, const std::vector<VariableRow> &rows, Instance *module, Instance *routine,
                              const std::vector<Instance *> &held, int *row)
{
    std::vector<Instance *> existing = gridVariables(grid, module, routine);
    // Parameters must also differ from the locals. Their stored names are used here, which is
    // right because commitRoutineWindow commits the local grid before it checks the parameters.
    std::vector<Instance *> locals = grid == kGridParams ? gridVariables(kGridLocals, module, routine)
                                                         : std::vector<Instance *>{};
    static const char *const kVariableMessages[2][4] = {
        {"変数名が未入力です。g0", "変数名が重複しています。g1", "変数名が重複しています。g2",
         "変数名にふさわしくない文字が含まれています。g3"},
        {"変数名が未入力です。l0", "変数名が重複しています。l1", "変数名が重複しています。l2",
         "変数名にふさわしくない文字が含まれています。l3"},
    };
    // The first row with a problem ends the check, and within a row the first test that fails
    // gives the message. The texts are literals, so the returned pointer stays valid.
    for (size_t i = 0; i < rows.size(); i++) {
        const VariableRow &r = rows[i];
        const char *message = nullptr;
        if (grid == kGridParams) {
            if (r.name.empty()) message = "変数名が未入力です。p0";
            else if (laterRowNamed(rows, i)) message = "パラメータ名が重複しています。p1";
            else if (otherNamed(locals, r.name, nullptr, {})) message = "パラメータ名がローカル変数名と重複しています。p2";
            else if (otherNamed(existing, r.name, r.var, held)) message = "パラメータ名が重複しています。p3";
            else if (!isIdentifier(r.name)) message = "変数名にふさわしくない文字が含まれています。p4";
        } else {
            const char *const *m = kVariableMessages[grid == kGridGlobals ? 0 : 1];
            if (r.name.empty()) message = m[0];
            else if (otherNamed(existing, r.name, r.var, held)) message = m[1];
            else if (laterRowNamed(rows, i)) message = m[2];
            else if (!isIdentifier(r.name)) message = m[3];
        }
        if (message) {
            if (row) *row = static_cast<int>(i);
            return message;
        }
    }
    // -1 tells the caller that no row was refused.
    if (row) *row = -1;
    return nullptr;
}

void commitVariableGrid(int grid, std::vector<VariableRow> *rows, Instance *module, Instance *routine)
{
    // All variables leave their lists before the first one is added again. The lists thus take on
    // the order of the rows, and a variable moved between scopes disappears from its old list.
    for (VariableRow &r : *rows) leaveLists(r.var);
    int position = 0;
    for (VariableRow &r : *rows) {
        if (!r.var) {
            // A row without a variable is a new one. The instance is written back into the row, so
            // a later commit of the same rows updates it instead of creating a second.
            r.var = createByClassName(r.name.c_str(), "str");
            if (!r.var) continue;
        } else if (instanceName(r.var) != r.name) {
            renameInstance(r.var, r.name.c_str());
        }
        // The parameter grid has no such column, so the flag is left as it is.
        if (grid != kGridParams) setFlagProperty(r.var, "KEY_VALDECL", r.declare.empty() ? 0 : 1);
        setProperty(r.var, "KEY_VALTYPE", r.type.c_str());
        setProperty(r.var, "KEY_VALARRY", r.array.c_str());
        setInstanceComment(r.var, r.comment.c_str());
        joinGrid(grid, module, routine, r.var, position++);
    }
}

// ---------------------------------------------------------------- routine window

namespace {

// Index i here, in kDefSwitches and in RoutineSettings::text and output means the same text, so
// the orders must stay in step.
const char *const kDefKeys[4] = {"KEY_MAINDEF0", "KEY_MAINDEF1", "KEY_MAINDEF2", "KEY_MAINDEF3"};
const char *const kDefSwitches[4] = {"KEY_MAINDEF0SW", "KEY_MAINDEF1SW", "KEY_MAINDEF2SW", "KEY_MAINDEF3SW"};
// The order must match the decl arrays in readRoutineSettings and storeRoutineSettings, or the
// values would land under each other's keys.
const char *const kDeclKeys[5] = {"KEY_FUNCCATEGORY", "KEY_FUNCCLASS", "KEY_FUNCTYPE", "KEY_FUNCSTATEMENT",
                                  "KEY_FUNCSTATEMENT_E"};

} // namespace

RoutineSettings readRoutineSettings(const Instance *routine)
{
    RoutineSettings s;
    s.comment = textOf(instanceComment(routine));
    for (int i = 0; i < 4; i++) {
        s.text[i] = textOf(getProperty(routine, kDefKeys[i]));
        s.output[i] = isFlagProperty(routine, kDefSwitches[i]) != 0;
    }
    std::string *decl[5] = {&s.category, &s.storage, &s.type, &s.start, &s.end};
    for (int i = 0; i < 5; i++) *decl[i] = textOf(getProperty(routine, kDeclKeys[i]));
    return s;
}

// Fills in the library's texts where the routine has none. This changes the settings in memory
// only; they reach the routine if the window is committed.
void showLibraryDefaults(RoutineSettings *s, Instance *lang, bool function)
{
    if (!lang) return;
    if (s->text[0].empty()) s->text[0] = textOf(libraryProperty(lang, "KEY_MAINDEF_STD"));
    ListEntry first;
    // Start and end come as a pair, so they are filled only when both are empty. A routine with
    // "{" and no end keeps exactly that.
    if (s->text[2].empty() && s->text[3].empty() &&
        firstListEntry(lang, function ? "KEY_MAINDEF3_LIST" : "KEY_MAINDEF2_LIST", &first) == 0) {
        s->text[2] = first.value;
        s->text[3] = first.comment;
    }
}

std::string bodyPreview(const std::string &start, const std::string &end)
{
    // Adds a line feed where one is missing, so "{" and "}" give "{", the indented body line and
    // "}" on three lines. An empty text becomes an empty line.
    auto line = [](std::string t) { return t.empty() || t.back() != '\n' ? t + "\n" : t; };
    return line(start) + "    本文\n" + line(end);
}

void storeRoutineSettings(Instance *routine, const RoutineSettings &s)
{
    if (!routine) return;
    setInstanceComment(routine, s.comment.c_str());
    for (int i = 0; i < 4; i++) {
        setProperty(routine, kDefKeys[i], s.text[i].c_str());
        setFlagProperty(routine, kDefSwitches[i], s.output[i] ? 1 : 0);
    }
    // The declaration values exist for subroutines alone; for a main routine they are not written.
    if (!isSubroutine(routine)) return;
    const std::string *decl[5] = {&s.category, &s.storage, &s.type, &s.start, &s.end};
    for (int i = 0; i < 5; i++) setProperty(routine, kDeclKeys[i], decl[i]->c_str());
}

// Stores the settings, then checks and commits the grids in turn. Returns null on success;
// otherwise the message, with the refused grid and row. Grids before the refused one are then
// already committed.
const char *commitRoutineWindow(Instance *module, Instance *routine, RoutineWindowData *d, int *grid, int *row)
{
    storeRoutineSettings(routine, d->settings);
    // Collects the variables from all grids and the removed ones, since any of their stored names
    // may be changing in this commit. A new row can therefore take the name of a row deleted in
    // the same session.
    std::vector<Instance *> held = d->removed;
    for (const std::vector<VariableRow> &rows : d->grids)
        for (const VariableRow &r : rows)
            if (r.var) held.push_back(r.var);
    int grids = isSubroutine(routine) ? 3 : 2;
    for (int g = 0; g < grids; g++) {
        int at = -1;
        if (const char *message = checkVariableGrid(g, d->grids[g], module, routine, held, &at)) {
            if (grid) *grid = g;
            if (row) *row = at;
            return message;
        }
        commitVariableGrid(g, &d->grids[g], module, routine);
    }
    // Removed variables are destroyed only after all grids have passed, so a refused commit keeps
    // them for the next try.
    for (Instance *v : d->removed) {
        leaveLists(v);
        freeInstance(v);
    }
    // Emptied so that another call with the same data cannot free them twice.
    d->removed.clear();
    if (grid) *grid = -1;
    if (row) *row = -1;
    return nullptr;
}

namespace {

// The preamble's editor marks the program changed when it stores.
struct StoredPreamble {
    Flow *flow;
    int changed = 0;
};

// Stores other than a finished one are ignored. The flow is marked at once, because the preamble
// is kept even if the window is left without a commit.
void preambleStoredBy(void *, int reason, void *arg)
{
    auto *s = static_cast<StoredPreamble *>(arg);
    if (reason != STMTEDIT_STORED) return;
    s->flow->modified = s->flow->autoModified = 1;
    s->changed = 1;
}

// The parameter grid uses this table from its second entry on, which is why the toggle has to stay
// first.
const CellColumnParams kVariableColumns[] = {
    {"宣言文", 56, CELL_TOGGLE}, {"変数型", 120, CELL_CHOICE}, {"変数名", 140}, {"配列", 80}, {"コメント", 180},
};
// The index of a caption is also the index of its flag in GridPage::hits; "移動" is last so that the
// parameter grid can simply stop before it.
const char *const kRowButtons[] = {"新規", "挿入", "削除", "複写", "貼付", "移動"};
enum { kRowMove = 5 };

struct GridPage {
    CellWidget *cell = nullptr;
    int params = 0; // no "宣言文" column, no "移動"
    intptr_t hits[6] = {};
};

// Each row keeps the address of its variable in its data. gridRows reads it back, which is how a
// renamed row still finds its variable.
void fillGrid(GridPage *p, const std::vector<Instance *> &vars)
{
    for (Instance *v : vars) {
        VariableRow r = rowOf(v);
        const char *cells[5] = {r.declare.c_str(), r.type.c_str(), r.name.c_str(), r.array.c_str(), r.comment.c_str()};
        int n = CellAppendRow(p->cell, p->params ? cells + 1 : cells);
        p->cell->rows[n].data = reinterpret_cast<intptr_t>(v);
    }
}

std::vector<VariableRow> gridRows(const GridPage &p)
{
    std::vector<VariableRow> rows;
    // Parameter rows lack the first column, so the others shift left by one: the name is in column
    // 2 for globals and locals and in column 1 for parameters.
    int k = p.params ? 1 : 0;
    for (int i = 0; i < CellRowCount(p.cell); i++) {
        VariableRow r;
        if (!p.params) r.declare = CellText(p.cell, i, 0);
        r.type = CellText(p.cell, i, 1 - k);
        r.name = CellText(p.cell, i, 2 - k);
        r.array = CellText(p.cell, i, 3 - k);
        r.comment = CellText(p.cell, i, 4 - k);
        // Zero data gives a null variable, which the commit takes as a new row.
        r.var = reinterpret_cast<Instance *>(p.cell->rows[i].data);
        rows.push_back(r);
    }
    return rows;
}

// The row buttons of a grid: "削除" keeps the row's variable for the
// commit to destroy; a pasted row is a new variable.
void rowButtons(GridPage *p, std::vector<Instance *> *removed)
{
    const char *empty[5] = {"", "", "", "", ""};
    CellWidget *g = p->cell;
    // The cursor goes to the name column of the new row.
    if (p->hits[0]) CellSetCursor(g, CellAppendRow(g, empty), p->params ? 1 : 2);
    if (p->hits[1]) CellInsertRow(g, g->row, empty);
    if (p->hits[2] && g->row >= 0 && g->row < CellRowCount(g)) {
        // A row that was never committed has no variable, so nothing is noted for it.
        if (auto *v = reinterpret_cast<Instance *>(g->rows[g->row].data)) removed->push_back(v);
        CellDeleteRow(g, g->row);
    }
    if (p->hits[3] && g->row >= 0) CellCopyRow(g, g->row);
    if (p->hits[4]) {
        int n = CellPasteRow(g);
        // Without this the copy would share the variable of its source, and the commit would write
        // both rows into one instance.
        if (n >= 0) g->rows[n].data = 0;
    }
    // Clears the first five flags. The one for "移動" is left for moveRow, which runs after this in
    // the same pass.
    for (int b = 0; b < kRowMove; b++) p->hits[b] = 0;
}

// "移動" of the global or local grid: after "実行" in "変数スコープ移動" the
// selected row, with its variable, goes to the end of the other grid; the
// commit puts the variable in the other list.
void moveRow(AppState *app, GridPage *pages, int grid)
{
    GridPage &from = pages[grid];
    if (!from.hits[kRowMove]) return;
    from.hits[kRowMove] = 0;
    CellWidget *g = from.cell;
    if (g->row < 0 || g->row >= CellRowCount(g)) return;
    int at = g->row;
    std::string name = CellText(g, at, 2);
    char text[512];
    std::snprintf(text, sizeof text,
                  grid == kGridGlobals ? "グローバル変数[%s]をローカル変数に変更します。"
                                       : "ローカル変数[%s]をグローバル変数に変更します。",
                  name.c_str());
    // 1 is the index of "実行"; another answer leaves both grids alone.
    if (askButtons(app, "変数スコープ移動", text, 320, 64, {"中断", "実行"}) != 1) return;
    std::string cells[5];
    // The texts are copied out so that they do not depend on the grids, which are about to change.
    for (int c = 0; c < 5; c++) cells[c] = CellText(g, at, c);
    const char *row[5] = {cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), cells[4].c_str()};
    CellWidget *to = pages[grid == kGridGlobals ? kGridLocals : kGridGlobals].cell;
    int n = CellAppendRow(to, row);
    // The variable travels with its row. It is not put among the removed ones, so the commit keeps
    // it and just changes its list.
    to->rows[n].data = g->rows[at].data;
    CellDeleteRow(g, at);
}

} // namespace

namespace {

// "関数宣言設定" of the function form: the category (a library category or
// typed), a one-row grid of storage class, data type and the statement
// pair (picking a start fills its end), and the preview of the
// declaration and local declarations the source text gets.
struct DeclarationGroup {
    CellWidget *category = nullptr, *grid = nullptr;
    NotePad *preview = nullptr;
    // The library's pairs: value is the start text, comment the end that belongs to it.
    std::vector<ListEntry> statements;
    std::string start, shown;
    // The compared key contains two separators, so it never equals this value and the first step
    // fills the preview.
    std::string lastParts = "\x01"; // what the preview was made for

    // Creates the widgets below y on the page chosen by add. It runs for subroutines only; in a
    // main routine the pointers stay null, and the other methods test for that.
    template <typename Add> void build(double y, const RoutineSettings &s, Instance *lang, Add add)
    {
        LabelParams gl{16, y, 200, 16, "関数宣言設定"};
        add(WIDGET_LABEL, &gl);
        static const CellColumnParams catCols[] = {{"カテゴリー", 200, CELL_CHOICE}};
        // Header, one row and the bar: the row must be seen to be picked.
        const double gridH = 2 * static_cast<int>(CELL_ROW_HEIGHT) + 20;
        CellParams cp{16, y + 20, 220, gridH, 1, catCols, 255};
        category = static_cast<CellWidget *>(add(WIDGET_CELL, &cp));
        const char *cat[] = {s.category.c_str()};
        CellAppendRow(category, cat);
        std::vector<std::string> cats;
        // Functions share categories, so each is offered once, in the order it first appears.
        for (const LanguageFunction &f : languageFunctions(lang))
            if (!f.category.empty() && std::find(cats.begin(), cats.end(), f.category) == cats.end())
                cats.push_back(f.category);
        setChoices(category, 0, cats);

        static const CellColumnParams cols[] = {{"記憶クラス", 110, CELL_CHOICE},
                                                {"データ型", 120, CELL_CHOICE},
                                                {"ステートメント(開始)", 180, CELL_CHOICE},
                                                {"ステートメント(終了)", 180}};
        CellParams dp{16, y + 26 + gridH, 604, gridH, 4, cols, 255};
        grid = static_cast<CellWidget *>(add(WIDGET_CELL, &dp));
        const char *row[] = {s.storage.c_str(), s.type.c_str(), s.start.c_str(), s.end.c_str()};
        CellAppendRow(grid, row);
        setChoices(grid, 0, values(listEntries(lang, "KEY_CLASS")));
        setChoices(grid, 1, values(listEntries(lang, "KEY_VALTYPE")));
        statements = listEntries(lang, "KEY_STATEMENT");
        setChoices(grid, 2, values(statements));
        // Starts from the stored text, so the first step does not see a picked start and replace
        // the stored end.
        start = s.start;
        NotePadParams np{16, y + 32 + 2 * gridH, 604, 64, "", 1};
        preview = static_cast<NotePad *>(add(WIDGET_NOTEPAD, &np));
    }
    static std::vector<std::string> values(const std::vector<ListEntry> &entries)
    {
        std::vector<std::string> out;
        for (const ListEntry &e : entries) out.push_back(e.value);
        return out;
    }
    static void setChoices(CellWidget *g, int col, const std::vector<std::string> &items)
    {
        std::vector<const char *> p;
        for (const std::string &i : items) p.push_back(i.c_str());
        CellSetChoices(g, col, p.data(), static_cast<int>(p.size()));
    }
    void step(Flow *flow)
    {
        if (!grid) return;
        // A start picked from the library's pairs brings its end.
        if (std::string now = CellText(grid, 0, 2); now != start) {
            start = now;
            // A start typed by hand that matches no pair leaves the end as it is.
            for (const ListEntry &e : statements)
                if (e.value == now) CellSetText(grid, 0, 3, e.comment.c_str());
        }
        // The preview depends on storage class, type and start. Joining them with a character not
        // expected in typed text detects a change in one comparison and avoids redrawing on each
        // pass.
        std::string parts = std::string(CellText(grid, 0, 0)) + '\x01' + CellText(grid, 0, 1) + '\x01' + start;
        if (parts == lastParts) return;
        lastParts = parts;
        FunctionPreview p = functionPreview(flow->owner, flow, CellText(grid, 0, 0), CellText(grid, 0, 1), start);
        NotePadSetText(preview, (p.declaration + "\n" + p.locals).c_str());
    }
    // Ends open cell edits so that the text being typed is part of what read returns.
    void endEdit()
    {
        for (CellWidget *g : {category, grid})
            if (g && g->editing) CellEndEdit(g, 1);
    }
    void read(RoutineSettings *s) const
    {
        // Without a grid the declaration fields stay empty, which does no harm because
        // storeRoutineSettings skips them for a main routine.
        if (!grid) return;
        s->category = CellText(category, 0, 0);
        s->storage = CellText(grid, 0, 0);
        s->type = CellText(grid, 0, 1);
        s->start = CellText(grid, 0, 2);
        s->end = CellText(grid, 0, 3);
    }
};

} // namespace

// After a successful commit the program's pickers and symbol texts are renewed too, since variable
// names may have changed. A refusal returns its message before any of that.
const char *commitRoutineFlow(Flow *flow, RoutineWindowData *d, int *grid, int *row)
{
    const char *message = commitRoutineWindow(flow->owner->database, flow->node, d, grid, row);
    if (message) return message;
    flow->modified = flow->autoModified = 1;
    refillPickers(flow->owner);
    refreshProgramTexts(flow->owner);
    return nullptr;
}

// Runs the routine window until it is committed or left. "閉じる" commits and, if a row is refused,
// shows why and keeps the window open. Returns 1 after a commit, otherwise whether the preamble
// was stored.
int openRoutineProperties(AppState *app, Flow *flow)
{
    if (!app || !app->interfaceManager || !flow || !flow->node || !flow->owner) return 0;
    Instance *routine = flow->node;
    Instance *module = flow->owner->database;
    bool function = flow->type == kFlowSubroutine;
    if (!function && flow->type != kFlowEntry) return 0;

    // Tab 0 is the preamble, tab 1 the settings, and the variable grids follow, so grid g is on
    // tab g + 2. A main routine uses the first four captions.
    const char *captions[] = {"グローバル定義", function ? "サブルーチン設定" : "メインルーチン設定", "グローバル変数編集",
                              "ローカル変数編集", "パラメータ変数"};
    // The function form is taller: its settings tab holds "関数宣言設定";
    // and wider when its five tabs need it.
    const int W = std::max(640, TabPanelTabsWidth(function ? 5 : 4, captions) + 16), H = function ? 640 : 460;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &gPropertySet, W, H, "Kestra Vox Property <main>", &slot);
    if (!wm) return 0;
    const char *tips[] = {"#includeなとグローバル域の記述",
                          function ? "サブルーチンの設定" : "メインルーチンテキスト出力時の設定", nullptr, nullptr,
                          "サブルーチンのパラメータ設定"};
    TabPanelParams tp{8, 8, W - 16.0, H - 56.0, function ? 5 : 4, captions, tips};
    TabPanel *tabs = CreateTabPanel(wm, &tp);
    const double top = 8 + TAB_HEIGHT + 8;
    // Creates a widget and puts it on a tab page in one go, so that it is shown and hidden with
    // that page.
    auto add = [&](int page, int type, const void *params) {
        void *w = AddWidget(wm, type, params);
        TabPanelAdd(tabs, page, w);
        return w;
    };

    // The global preamble (#include lines and the like) in a statement
    // editor of its own, the pickers under it; it stores as it is edited.
    StatementEditor *preamble = nullptr;
    PickerPanel *preamblePickers = nullptr;
    StoredPreamble preambleStored{flow};
    // Without a preamble item the first tab stays empty, and the editor and its pickers remain
    // null.
    if (Instance *item = globalInitItem(flow->owner)) {
        preamble = openStatementEditor(app, wm, 16, top, W - 32.0, 150, flow, item, nullptr);
        preamble->head.callback = preambleStoredBy;
        preamble->head.callback_arg = &preambleStored;
        TabPanelAdd(tabs, 0, preamble);
        preamblePickers = CreatePickerPanel(wm, preamble, 16, top + 158, W - 32.0, H - 56 - top - 166);
        PickerPanelPlaceOn(preamblePickers, tabs, 0);
    }

    Instance *lang = flow->owner->language;
    RoutineSettings settings = readRoutineSettings(routine);
    // The defaults go into the fields as if they were stored, so a commit writes them to the
    // routine even when the user has not touched them.
    showLibraryDefaults(&settings, lang, function);
    LabelParams cl{16, top + 2, 112, 16, "コメント"};
    add(1, WIDGET_LABEL, &cl);
    TextBoxParams ct{130, top, 370, 20, settings.comment.c_str(), 255};
    auto *comment = static_cast<TextBox *>(add(1, WIDGET_TEXTBOX, &ct));
    const char *defCaptions[4] = {"ルーチン説明", "ルーチン宣言文", "本文開始文字列", "本文終了文字列"};
    const char *defTips[4] = {"ルーチン説明を出力します。", "ルーチン宣言文を出力します。", "本文開始文字列を出力します。",
                              "本文終了文字列を出力します。"};
    // Every text may run over several lines (the library's body texts hold
    // line feeds) and has no length limit.
    NotePad *defs[4] = {};
    ButtonWidget *checks[4] = {};
    double y = top + 30;
    for (int i = 0; i < 4; i++) {
        if (i == 1 && function) continue; // the declaration line is the main routine's
        LabelParams l{16, y + 2, 112, 16, defCaptions[i]};
        add(1, WIDGET_LABEL, &l);
        // The description is 80 high and the other texts 36. With gaps of 8 a main routine's
        // fields take 88 + 3 * 44 = 220, a subroutine's 88 + 2 * 44 = 176 as it has no declaration
        // line.
        double h = i == 0 ? 80 : 36;
        NotePadParams np{130, y, 370, h, settings.text[i].c_str(), 0};
        defs[i] = static_cast<NotePad *>(add(1, WIDGET_NOTEPAD, &np));
        ButtonParams b{508, y, 120, 20, "text出力する", BUTTON_CHECK};
        checks[i] = static_cast<ButtonWidget *>(add(1, WIDGET_BUTTON, &b));
        checks[i]->checked = settings.output[i] ? 1 : 0;
        SetWidgetHelp(checks[i], defTips[i]);
        y += h + 8;
    }
    // The library's start and end pairs, picked together, and the preview.
    std::vector<ListEntry> pairs = listEntries(lang, function ? "KEY_MAINDEF3_LIST" : "KEY_MAINDEF2_LIST");
    const char *pairTitles[] = {"本文開始文字列", "本文終了文字列"};
    const int pairWidths[] = {120, 120};
    ListBoxParams lp{130, y + 4, 240, 100, 2, pairWidths, pairTitles};
    auto *pairList = static_cast<ListBox *>(add(1, WIDGET_LISTBOX, &lp));
    for (const ListEntry &e : pairs) {
        const char *cells[] = {e.value.c_str(), e.comment.c_str()};
        ListBoxAddRow(pairList, cells, 0, 0, 0, 0);
    }
    std::string shown = bodyPreview(settings.text[2], settings.text[3]);
    NotePadParams vp{376, y + 4, 244, 100, shown.c_str(), 1};
    auto *preview = static_cast<NotePad *>(add(1, WIDGET_NOTEPAD, &vp));
    int pickedPair = -1;
    DeclarationGroup decl;
    if (function) decl.build(y + 112, settings, lang, [&](int type, const void *params) { return add(1, type, params); });

    // For a main routine the third page is never built. Its cell stays null, which the loops below
    // test.
    GridPage pages[3];
    for (int g = 0; g < (function ? 3 : 2); g++) {
        GridPage &p = pages[g];
        p.params = g == kGridParams;
        CellParams cp{16, top, W - 32.0, H - 56 - top - 40, p.params ? 4 : 5,
                      p.params ? kVariableColumns + 1 : kVariableColumns, 255};
        p.cell = static_cast<CellWidget *>(add(g + 2, WIDGET_CELL, &cp));
        fillGrid(&p, gridVariables(g, module, routine));
        std::vector<ListEntry> types = listEntries(lang, "KEY_VALTYPE");
        std::vector<const char *> choices;
        for (const ListEntry &e : types) choices.push_back(e.value.c_str());
        CellSetChoices(p.cell, p.params ? 0 : 1, choices.data(), static_cast<int>(choices.size()));
        for (int b = 0; b < (p.params ? kRowMove : kRowMove + 1); b++) {
            ButtonParams bp{16 + b * 80.0, H - 56 - 32.0, 72, 24, kRowButtons[b]};
            auto *button = static_cast<ButtonWidget *>(add(g + 2, WIDGET_BUTTON, &bp));
            buttonWidgetOps.set_callback(button, flagOnClick, &p.hits[b], 0, 0, 0);
        }
    }
    intptr_t closeHit = 0;
    ButtonParams bp{W - 8.0 - 128, H - 8.0 - 24, 128, 24, "閉じる"};
    auto *closeButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(closeButton, flagOnClick, &closeHit, 0, 0, 0);
    TabPanelSelect(tabs, 1);
    ShowToolkitDialog(wm);
    gOpen = wm;

    // Kept across refused commits: the variables of deleted rows gather here until a commit
    // succeeds.
    RoutineWindowData data;
    int committed = 0;
    ModalWait wait(app, wm);
    while (wait.pass()) {
        // Runs before moveRow, so deletions and insertions of this pass are done when a row
        // changes grids.
        for (GridPage &p : pages)
            if (p.cell) rowButtons(&p, &data.removed);
        moveRow(app, pages, kGridGlobals);
        moveRow(app, pages, kGridLocals);
        int picked = ListBoxSelected(pairList);
        // A pair is copied into the fields only when the selection changes. Applied on every pass,
        // it would overwrite what the user types there afterwards.
        if (picked >= 0 && picked != pickedPair && picked < static_cast<int>(pairs.size())) {
            NotePadSetText(defs[2], pairs[static_cast<size_t>(picked)].value.c_str());
            NotePadSetText(defs[3], pairs[static_cast<size_t>(picked)].comment.c_str());
        }
        pickedPair = picked;
        // Compared with the text shown last, so the preview is set again only after a real change.
        if (std::string now = bodyPreview(padText(defs[2]), padText(defs[3])); now != shown) {
            shown = now;
            NotePadSetText(preview, shown.c_str());
        }
        decl.step(flow);
        if (wm->close_requested) break; // leaving another way commits nothing
        if (!closeHit) continue;
        closeHit = 0;
        // Cells still being edited are closed first, or their text would be missing from the rows
        // read below.
        for (GridPage &p : pages)
            if (p.cell && p.cell->editing) CellEndEdit(p.cell, 1);
        decl.endEdit();
        data.settings.comment = TextBoxText(comment);
        // A main routine shows all four fields; a subroutine has none for the declaration line and
        // keeps its value from the settings read at the start.
        for (int i = 0; i < 4; i++) data.settings.text[i] = defs[i] ? padText(defs[i]) : settings.text[i];
        for (int i = 0; i < 4; i++) data.settings.output[i] = checks[i] ? checks[i]->checked != 0 : settings.output[i];
        decl.read(&data.settings);
        // Read afresh on each try, in the order of the grid's rows, so that indexes in data and in
        // the cell widget match.
        for (int g = 0; g < 3; g++)
            if (pages[g].cell) data.grids[g] = gridRows(pages[g]);
        int grid = -1, row = -1;
        const char *message = commitRoutineFlow(flow, &data, &grid, &row);
        if (!message) {
            committed = 1;
            break;
        }
        // The rows that were committed keep their variables for the next try.
        for (int g = 0; g < grid; g++)
            for (size_t i = 0; i < data.grids[g].size(); i++)
                pages[g].cell->rows[i].data = reinterpret_cast<intptr_t>(data.grids[g][i].var);
        waitMessage(app, message);
        // Brings up the tab of the refused grid and puts the cursor on the name in the refused
        // row.
        TabPanelSelect(tabs, grid + 2);
        CellSetCursor(pages[grid].cell, row, pages[grid].params ? 1 : 2);
    }
    gOpen = nullptr;
    // An open box is stored while the editor still exists; the callback then updates
    // preambleStored before it is returned below.
    if (preamble && preamble->frame.inputOpen) StatementEditorStore(preamble);
    if (app->interfaceManager) CloseToolkitDialog(app->interfaceManager, &gPropertySet, slot);
    FreePickerPanel(preamblePickers);
    FreeTabPanel(tabs);
    // Left without a commit, the window may still have stored a preamble, and that counts as a
    // change.
    if (!committed) return preambleStored.changed;
    redrawEditWindows(app);
    return 1;
}

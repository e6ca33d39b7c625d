// Symbol property dialogs: the comment, a decision's branch direction, a
// pack region's line width, "OPEN" of a bound pack. The dialog runs its own
// loop of the application's poll until it is left, as the explorer's do.
#include "editor/propertydialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/appstate.h"
#include "flow/draw/shapes.h"
#include "flow/edit.h"
#include "flow/flow.h"
#include "platform/x11/window.h"
#include "statement/statement.h"
#include "widgets/look.h"
#include "widgets/notepad.h"
#include "widgets/slider.h"
#include "widgets/switch.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

// Decides which controls the dialog shows. A start symbol has routine properties only in an entry
// or subroutine flow, and a type without a case of its own is treated as a statement.
int propertyKind(int type, int flowType)
{
    if (type < 0) {
        std::printf("PROPERTY 異常!!\n");
        return kPropsNone;
    }
    switch (type) {
    case kSymStart:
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

// Leaves out untouched and returns false for a missing or freed record. Symbols other than a pack
// top get width 1 and colour 0, so the numeric fields are set whatever the type.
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

// Returns -1 without a usable record, 0 when nothing differs and 1 after a change. Each value is
// compared before it is written, so confirming an untouched dialog does not mark the flow as
// modified.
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
        // Touches bit 0 alone and keeps the others: 6 becomes 7 when yes points down, and 7 goes
        // back to 6.
        r->attrHigh = p.yesDown ? (r->attrHigh | 1) : (r->attrHigh & ~1);
        changed = 1;
    }
    if (r->type == kSymPackTop) {
        // The stored width stays within 1 to 16, whatever the caller passes: 0 becomes 1 and 40
        // becomes 16.
        int width = std::clamp(p.lineWidth, 1, 16);
        if (packLineWidth(t, record) != width) {
            setPackLineWidth(t, record, width);
            changed = 1;
        }
        // Only the low 16 bits are compared and stored, so higher bits in the colour never count
        // as a change.
        if (packAttribute(t, record) != (p.colour & 0xffff)) {
            setPackAttribute(t, record, p.colour & 0xffff);
            changed = 1;
        }
    }
    if (changed) flow->modified = flow->autoModified = 1;
    return changed;
}

// The text built from the detail wins; comment2 stands in when that is empty. A missing record
// gives an empty string.
std::string symbolStatementText(const SymbolTable *t, int record)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r) return "";
    std::string text = detailText(r->detail);
    return text.empty() ? r->comment2 : text;
}

namespace {

DialogSet *gPropertySet = nullptr;
// Set only while the loop in openSymbolProperties runs, and null otherwise.
WidgetManager *gOpen = nullptr; // the dialog while it runs

// Raises the int flag behind arg, which the dialog's loop looks at after each poll.
void buttonHit(void *, int reason, void *arg)
{
    if (reason == BUTTON_CLICKED) *static_cast<int *>(arg) = 1;
}

void paintSymbol(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    // The symbol type travels inside the pointer value itself, so arg points at nothing and must
    // not be dereferenced.
    int type = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    drawSymbol(ds, type, 0, 0, dw->head.w, dw->head.h, 0);
}

// The switch face: a decision with its "yes" exit marked by an arrow,
// downwards when the bit is set, to the right when not.
void paintDirection(ZorDrawset *ds, int x, int y, int w, int h, int state, void *)
{
    // On the 128 x 48 switch s is 40, so the decision fills a square set in by 4 pixels. The right
    // arrow then runs from x + 44 to x + 54, and the down arrow has only the 3 pixels from y + 44
    // to y + 47.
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

// Lets one slider callback update both the number being edited and its label. It points into the
// locals of openSymbolProperties, which stay alive because that function runs the loop itself.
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

void lineWidthMoved(void *, int value, void *arg)
{
    auto *v = static_cast<LineWidthView *>(arg);
    *v->value = value;
    lineWidthLabel(v->label, value);
}

void directionFlipped(Switch *, int state, void *arg) { *static_cast<int *>(arg) = state ? 1 : 0; }

} // namespace

// Does not return until the dialog is left. The controls edit a local copy, props, and the record
// is written only at the end through applySymbolProperties. Returns 1 when the symbol changed;
// with OPEN, openPack receives the record's pack, whether or not anything changed.
int openSymbolProperties(AppState *app, FlowEdit *w, int record, Flow **openPack)
{
    if (openPack) *openPack = nullptr;
    if (!app || !app->interfaceManager || !w || !w->flow) return 0;
    SymbolTable *t = w->flow->table;
    const SymbolRecord *rec = symbolAt(t, record);
    SymbolProperties props;
    if (!rec || !readSymbolProperties(t, record, &props)) return 0;
    int kind = propertyKind(rec->type, w->flow->type);
    // The routine and free text dialogs are not here yet.
    if (kind == kPropsNone || kind == kPropsRoutine || kind == kPropsFreeText) return 0;

    const int W = 640, H = kind == kPropsCommentOnly ? 128 : 296;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &gPropertySet, W, H, "Property Setup", &slot);
    if (!wm) return 0;

    TextBoxParams cp{8, 8, W - 16.0, 22, props.comment.c_str(), 255};
    auto *comment = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &cp));
    SetWidgetHelp(comment, " コメント");
    if (kind != kPropsCommentOnly) {
        LabelParams lp{8, 58, 200, 16, "   コマンド(本文)"};
        AddWidget(wm, WIDGET_LABEL, &lp);
        // The statement is shown as it stands; it is not edited here.
        std::string text = symbolStatementText(t, record);
        NotePadParams np{8, 80, 610, 138, text.c_str(), 1};
        AddWidget(wm, WIDGET_NOTEPAD, &np);
    }
    // Raised by buttonHit and also by the direct press test in the loop; either way is enough to
    // leave it.
    int closeHit = 0, openHit = 0;
    ButtonParams bp{W - 8.0 - 128, H - 8.0 - 24, 128, 24, "閉じる"};
    auto *closeButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(closeButton, buttonHit, &closeHit, 0, 0, 0);
    if (kind != kPropsDecision && kind != kPropsCommentOnly) {
        DrawParams dp{8, H - 8.0 - 48, 48, 48, paintSymbol, nullptr,
                      reinterpret_cast<void *>(static_cast<intptr_t>(rec->type))};
        AddWidget(wm, WIDGET_DRAW, &dp);
    }
    Switch *direction = nullptr;
    if (kind == kPropsDecision) {
        SwitchParams sp{64, H - 8.0 - 48, 128, 48, "", "", paintDirection, nullptr};
        direction = CreateSwitch(wm, &sp);
        // The starting state is set before the callback is attached, so directionFlipped hears
        // only of later changes.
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
        buttonWidgetOps.set_callback(openButton, buttonHit, &openHit, 0, 0, 0);
    }
    Slider *width = nullptr;
    // Declared outside the block below because the slider's callback uses it for as long as the
    // loop runs.
    LineWidthView widthView;
    if (kind == kPropsPackTop) {
        LabelParams lp{64, H - 8.0 - 48, 120, 16, ""};
        widthView.label = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &lp));
        widthView.value = &props.lineWidth;
        // Brings the starting width into the slider's range, so that label and slider show the
        // same number.
        props.lineWidth = std::clamp(props.lineWidth, 1, 8);
        lineWidthLabel(widthView.label, props.lineWidth);
        SliderParams sp{64, H - 8.0 - 28, 200, 20, 1, 8, 1, 40};
        width = CreateSlider(wm, &sp);
        SliderSet(width, props.lineWidth);
        width->changed = lineWidthMoved;
        width->changed_arg = &widthView;
    }
    ShowToolkitDialog(wm);
    gOpen = wm;

    bool keep = false;
    // Ways out: the buttons and the window's close request keep the edits, while Escape, a quit
    // request of 100 or the loss of the interface manager drops them.
    while (app->quitRequest != 100) {
        app->hooks->poll(app);
        // The poll can take the interface manager away, and the dialog with it, so this test has
        // to come before wm is used again.
        if (!app->interfaceManager) break;
        if (WidgetEditCode(&wm->window->key_event) == EDIT_ESCAPE) break;
        // While the comment edits it holds the pointer and a press on a
        // button would only end the editing: the press itself is read here.
        const ZorInput &in = wm->window->input;
        if (in.pressed[ZOR_BUTTON_LEFT] > 0) {
            if (WidgetContains(&closeButton->head, in.content_x, in.content_y)) closeHit = 1;
            if (openButton && WidgetContains(&openButton->head, in.content_x, in.content_y)) openHit = 1;
        }
        if (closeHit || openHit || wm->close_requested) {
            keep = true;
            break;
        }
    }
    gOpen = nullptr;
    // The text box goes away with the dialog, so its text is copied out before the close below.
    if (keep) props.comment = TextBoxText(comment);
    if (app->interfaceManager) CloseToolkitDialog(app->interfaceManager, &gPropertySet, slot);
    // The switch and slider records outlive their widgets.
    if (direction) FreeSwitch(direction);
    if (width) FreeSlider(width);
    if (!keep) return 0;
    // Looked up again because polls ran since the first lookup and the table may have changed; the
    // old pointer might no longer be valid.
    rec = symbolAt(w->flow->table, record);
    if (openHit && openPack && rec) *openPack = rec->pack;
    // The -1 for a record that has gone and the 0 for no change both come back as 0.
    return applySymbolProperties(w->flow, record, props) > 0 ? 1 : 0;
}

WidgetManager *propertyDialogManager() { return gOpen; }

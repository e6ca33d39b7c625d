// The free text dialog.
#include "editor/dialogs/freetextdialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/appstate.h"
#include "app/envfile.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "platform/x11/window.h"
#include "widgets/colourchooser.h"
#include "widgets/notepad.h"
#include "widgets/slider.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

// Edits one free text record of a flow in a modal dialog. openFreeTextDialog copies the record's
// text and look into a FreeTextEdit and builds the window; the main loop then runs step, which
// polls the flags set by the buttons and keeps that copy current. finish is the way out for every
// ending: it takes the window down and, when the edits are kept, has applyFreeText write them to
// the record. These functions share gDialog, so a second dialog is refused while one is open.
bool readFreeText(const SymbolTable *t, int record, FreeTextEdit *out)
{
    const SymbolRecord *r = symbolAt(t, record);
    if (!r || (r->status & kStatusFree) || r->type != kSymFreeText) return false;
    out->text = r->comment2;
    out->look = freeTextLook(*r);
    return true;
}

// Writes into the live record and compares it with a copy taken beforehand, so the result tells
// what really differs: text changed and then typed back gives 0 and leaves the flow unmarked. A
// freed record or one of another type gives -1 before anything is written.
int applyFreeText(Flow *flow, int record, const FreeTextEdit &edit)
{
    SymbolRecord *r = symbolAt(flow ? flow->table : nullptr, record);
    if (!r || (r->status & kStatusFree) || r->type != kSymFreeText) return -1;
    SymbolRecord before = *r;
    r->comment2 = edit.text;
    FreeTextLook old = freeTextLook(before);
    // A look left as it was keeps the record's words as they were.
    if (old.size != edit.look.size || old.colour != edit.look.colour || old.font != edit.look.font)
        setFreeTextLook(r, edit.look);
    int changed = r->comment2 != before.comment2 || r->link2Cols != before.link2Cols ||
                  r->link2Con != before.link2Con || r->from2 != before.from2;
    if (changed) flow->modified = flow->autoModified = 1;
    return changed;
}

namespace {

constexpr int kW = 480, kH = 360;

// Allocated by openFreeTextDialog and deleted in finish. The widgets' callbacks hold the address
// of this object or of its hit fields, so it must not move while the window is open.
struct FreeTextDialog {
    AppState *app = nullptr;
    WidgetDialog *modal = nullptr; // on the dialog stack; freed by the loop
    DialogSet *set = nullptr;
    int slot = -1;
    Flow *flow = nullptr;
    int record = -1;
    FreeTextEdit edit;
    FreeTextDialogView view;
    LabelWidget *sizeLabel = nullptr;
    // Set through flagOnClick and polled by step, which clears each flag it acts on; cancelHit and
    // closeHit need no clearing because they end the dialog.
    intptr_t colourHit = 0, copyHit = 0, cancelHit = 0, closeHit = 0, clearHit = 0;
};
FreeTextDialog *gDialog = nullptr;

// One-digit sizes are padded, so 8 shows as "Size[ 8]" and the text keeps its length up to 99.
void sizeLabel(LabelWidget *label, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "Size[%2d]", value);
    LabelSetText(label, text);
}

void sizeMoved(void *, int value, void *arg)
{
    auto *d = static_cast<FreeTextDialog *>(arg);
    d->edit.look.size = value;
    sizeLabel(d->sizeLabel, value);
}

// A colour of 0 means the record has none of its own and is shown in the environment's comment
// colour. Any other value carries its pixel in the low 15 bits.
ZorPixel shownColour(const FreeTextDialog *d)
{
    return d->edit.look.colour ? static_cast<ZorPixel>(d->edit.look.colour & 0x7FFF)
                               : envSettings.colours[ENV_FONT_COMM].pixel;
}

void paintSwatch(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    ZorSetColor(ds, shownColour(static_cast<FreeTextDialog *>(arg)));
    ZorDrawRect(ds, 0, 0, static_cast<int>(dw->head.w), static_cast<int>(dw->head.h), 1);
}

void *button(FreeTextDialog *d, double x, double y, double w, double h, const char *text, intptr_t *flag)
{
    ButtonParams p{x, y, w, h, text};
    void *b = AddWidget(d->view.wm, WIDGET_BUTTON, &p);
    buttonWidgetOps.set_callback(b, flagOnClick, flag, 0, 0, 0);
    return b;
}

// Closes the window and forgets the dialog; the loop then frees its stack
// record, which no longer names a window.
void finish(FreeTextDialog *d, bool keep)
{
    // The text is held by the pad until now, while font, colour and size are already in d->edit.
    // It has to be fetched before CloseToolkitDialog takes the pad's window down.
    if (keep) {
        char *text = NotePadGetText(static_cast<NotePad *>(d->view.pad));
        d->edit.text = text ? text : "";
        std::free(text);
    }
    if (d->view.chooser) CloseColourChooser(d->view.chooser);
    CloseToolkitDialog(d->app->interfaceManager, &d->set, d->slot);
    FreeSlider(d->view.size);
    d->modal->set = nullptr;
    d->modal->slot = -1;
    d->modal->wm = nullptr;
    // Results 0 and -1 both skip the follow-up, so only a real change is reported. This still
    // reads d, which is why the delete comes last.
    if (keep && applyFreeText(d->flow, d->record, d->edit) > 0) flowEditedByDialog(d->app, d->flow);
    gDialog = nullptr;
    delete d;
}

// Returns 1 to go on and 0 once the dialog is over. It works on gDialog, not on its argument.
int step(WidgetDialog *)
{
    FreeTextDialog *d = gDialog;
    if (!d) return 0;
    FreeTextDialogView &v = d->view;
    // An open chooser is served alone: the dialog's own flags wait until it has answered. Leaving
    // it without a choice keeps the old colour.
    if (v.chooser) {
        int r = ColourChooser_Step(v.chooser);
        if (r == COLOUR_OPEN) return 1;
        if (r == COLOUR_CHOSEN) {
            ZorPixel p = ZorRgb(nullptr, v.chooser->rgb[0], v.chooser->rgb[1], v.chooser->rgb[2]);
            // The added flag keeps a chosen colour whose 15 pixel bits are all 0 from reading as
            // "no colour" in shownColour.
            d->edit.look.colour = kFreeTextColourSet | static_cast<int>(p & 0x7FFF);
        }
        CloseColourChooser(v.chooser);
        v.chooser = nullptr;
        WidgetManager_Draw(v.wm);
        return 1;
    }
    if (d->colourHit) {
        d->colourHit = 0;
        double r, g, b;
        ZorPixelToRgb(nullptr, shownColour(d), &r, &g, &b);
        v.chooser = OpenColourChooser(d->app->interfaceManager, r, g, b);
        // The chooser waits for its answer above this dialog (modal.h).
        if (v.chooser) InterFaceManager_PushModal(d->app->interfaceManager, v.chooser->wm);
        return 1;
    }
    // Row 0 is the built-in font, kept as -1, so row 3 means font 2. Without a selection the font
    // stays as it was.
    int font = ListBoxSelected(static_cast<ListBox *>(v.fonts));
    if (font >= 0) d->edit.look.font = font - 1;
    if (d->clearHit) {
        d->clearHit = 0;
        NotePadSetText(static_cast<NotePad *>(v.pad), "");
    }
    if (d->copyHit) {
        d->copyHit = 0;
        char *text = NotePadGetText(static_cast<NotePad *>(v.pad));
        ClipboardSetText(text ? text : "");
        std::free(text);
    }
    // Tested before closeHit, so a pass that sees both drops the edits. finish deletes d, hence
    // the return right after it.
    if (d->cancelHit || v.wm->close_requested || WidgetEditCode(&v.wm->window->key_event) == EDIT_ESCAPE) {
        finish(d, false);
        return 0;
    }
    if (d->closeHit) {
        finish(d, true);
        return 0;
    }
    return 1;
}

} // namespace

int openFreeTextDialog(AppState *app, Flow *flow, int record)
{
    if (gDialog || !app || !app->interfaceManager || !app->dialogStack) return 1;
    auto *d = new FreeTextDialog;
    d->app = app;
    d->flow = flow;
    d->record = record;
    // Read before any window exists, so a record that is no free text needs only the delete to
    // back out.
    if (!readFreeText(flow ? flow->table : nullptr, record, &d->edit)) {
        delete d;
        return 1;
    }
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &d->set, kW, kH, "フリーテキスト入力", &d->slot);
    if (!wm) {
        delete d;
        return 1;
    }
    FreeTextDialogView &v = d->view;
    v.wm = wm;
    RegisterNotePad();
    NotePadParams np{8, 8, kW - 16.0, 150, d->edit.text.c_str()};
    v.pad = AddWidget(wm, WIDGET_NOTEPAD, &np);

    v.colour = button(d, 8, 168, 48, 48, "Color", &d->colourHit);
    SetWidgetHelp(v.colour, "表示色設定");
    DrawParams sp{60, 168, 20, 48, paintSwatch, nullptr, d};
    AddWidget(wm, WIDGET_DRAW, &sp);

    LabelParams fl{96, 166, 60, 16, "font"};
    AddWidget(wm, WIDGET_LABEL, &fl);
    ListBoxParams lp{96, 184, 220, 112};
    v.fonts = AddWidget(wm, WIDGET_LISTBOX, &lp);
    const char *builtIn[1] = {"(内蔵フォント)"};
    ListBoxAddRow(static_cast<ListBox *>(v.fonts), builtIn, 0, 0, LIST_ICON_NONE, 0);
    // Rows follow the built-in one in the order of the settings, which gives the offset of one
    // that step takes off again.
    for (int k = 0; k < kFreeTextFonts; k++) {
        const char *cell[1] = {envSettings.systemFont[k].c_str()};
        ListBoxAddRow(static_cast<ListBox *>(v.fonts), cell, 0, 0, LIST_ICON_NONE, k + 1);
    }
    ListBoxSelect(static_cast<ListBox *>(v.fonts), d->edit.look.font + 1, 0);

    LabelParams zl{328, 166, 120, 16, ""};
    d->sizeLabel = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &zl));
    sizeLabel(d->sizeLabel, d->edit.look.size);
    SliderParams zp{328, 186, 100, 20, kFreeTextSizeMin, kFreeTextSizeMax, 1, 40};
    v.size = CreateSlider(wm, &zp);
    // The slider gets its value before sizeMoved is attached, so the label was given its first
    // text directly above.
    SliderSet(v.size, d->edit.look.size);
    v.size->changed = sizeMoved;
    v.size->changed_arg = d;

    v.copy = button(d, 8, kH - 32.0, 64, 24, "複写", &d->copyHit);
    v.clear = button(d, 80, kH - 32.0, 120, 24, "テキストクリア", &d->clearHit);
    v.cancel = button(d, kW - 176.0, kH - 32.0, 80, 24, "ｷｬﾝｾﾙ", &d->cancelHit);
    SetWidgetHelp(v.cancel, "編集内容を破棄します。");
    v.close = button(d, kW - 88.0, kH - 32.0, 80, 24, "閉じる", &d->closeHit);
    ShowToolkitDialog(wm);

    // Modal: the loop steps it and every other window waits.
    d->modal = pushSteppedDialog(app, d->set, d->slot, wm, step);
    gDialog = d;
    return 0;
}

void closeFreeTextDialog(AppState *app)
{
    if (!gDialog) return;
    // finish deletes the dialog, so its stack record is noted first and dropped afterwards.
    WidgetDialog *record = gDialog->modal;
    finish(gDialog, false);
    dropSteppedDialog(app, record);
}

// Hands out a copy of the pointers; they are good only until the dialog is left.
bool freeTextDialogView(FreeTextDialogView *view)
{
    if (!gDialog) return false;
    *view = gDialog->view;
    return true;
}

// The environment settings dialog. Controls write the settings the moment
// they change; the edit windows are drawn at once (the loop does not draw
// them while a modal dialog holds the input).
#include "editor/dialogs/settingsdialog.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/appstate.h"
#include "document/programfile.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "platform/x11/window.h"
#include "widgets/colourchooser.h"
#include "widgets/look.h"
#include "widgets/slider.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

constexpr int kW = 600, kH = 424;
// The slider's range and step: 180, 190 and so on up to 450, which makes 28 positions.
constexpr int kDclickMin = 180, kDclickMax = 450, kDclickStep = 10;
constexpr float kSizeMin = 0.5f, kSizeMax = 2.0f;
constexpr uint64_t kTestShownMs = 800;

// Lives on the heap from opening until finish. Widgets hold pointers to it and to its hit flags,
// so it must neither move nor be freed while they can still call back.
struct EnvironmentDialog {
    AppState *app = nullptr;
    WidgetDialog *modal = nullptr; // on the dialog stack; freed by the loop
    DialogSet *set = nullptr;
    int slot = -1;
    EnvironmentDialogView view;
    intptr_t colourHit[kSetColourCount] = {};
    intptr_t closeHit = 0;
    int choosing = -1;       // the colour button whose chooser is open
    int testShown = -1;      // 0 single, 1 double: the test button drawn pressed
    uint64_t testUntil = 0;
    NumberField *ownFields[kSetFieldCount] = {};
};
// The one open dialog, null when there is none. step receives no pointer to its state and finds it
// here.
EnvironmentDialog *gDialog = nullptr;

struct ColourButton {
    const char *text;
    EnvColourId id;
};
// Indexed by kSetColour..., so the rows must keep that enum's order. The last four sit beside
// check boxes, whose own text says what the colour is for.
const ColourButton kColourButtons[kSetColourCount] = {
    {"背景色", ENV_BACK},           {"コメント", ENV_FONT_COMM},   {"本文", ENV_FONT_PREV},
    {"接続線(通常)", ENV_CONNECTION_LINE}, {"接続線(上向き)", ENV_CONNECTION_DLINE},
    {"色", ENV_FONT_JLAB},          {"色", ENV_MGRID},            {"色", ENV_GRID},
    {"色", ENV_PAGEGRID},
};

// Check boxes: the setting they store (an int, or a bit of the sort option
// word), their colour button, their tip.
struct CheckBox {
    const char *text;
    int *(*setting)();
    int bit; // 0: the whole int is 1 or 0
    int colour; // kSetColour..., -1 none
    const char *tip;
};
// Indexed by kSetCheck.... Two rows share sortOption and differ in their bit, so a change to one
// must leave the other's bit alone.
const CheckBox kChecks[kSetCheckCount] = {
    {"接続先ラベルの表示", [] { return &envSettings.jmpLabelDisplay; }, 0, kSetColourLabel, nullptr},
    {"JUMP端子間接続線の表示", [] { return &envSettings.sortOption; }, 1, -1, nullptr},
    {"フリーテキスト接続線", [] { return &envSettings.sortOption; }, 8, -1,
     "フリーテキストから基準シンボルまでの接続線表示on/offs"},
    {"基準グリッドの表示", [] { return &envSettings.mgridDisplay; }, 0, kSetColourMGrid, nullptr},
    {"グリッドの表示", [] { return &envSettings.gridDisplay; }, 0, kSetColourGrid, nullptr},
    {"ページ境界線の表示", [] { return &envSettings.pageGridDisplay; }, 0, kSetColourPageGrid, nullptr},
};

struct Field {
    const char *text, *unit;
    int min, max;
    int *(*setting)();
};
// Indexed by kSetField...; min and max go to the number field, and the setting function gives the
// address that is read when building and written on a change.
const Field kFields[kSetFieldCount] = {
    {"自動保存間隔(0:保存無し)", "分間隔", 0, 99, [] { return &envSettings.autoSaveSpan; }},
    {"接続線の最大表示本数", "本", 0, 16, [] { return &envSettings.lineNumber; }},
    {"接続線の表示間隔", "dot", 4, 24, [] { return &envSettings.linePitch; }},
};

struct FontRow {
    const char *text, *tip;
};
const FontRow kFonts[ENV_SYSTEM_FONTS] = {
    {"コメント", "このfontはｺﾒﾝﾄ(表題)に使用されます。"},
    {"本文", "このfontはｺﾒﾝﾄ(本文)に使用されます。"},
    {"ラベル", "このfontはラベルに使用されます。"},
    {"その他１", "このfontはフリーテキストにで使用できます。"},
    {"その他２", "このfontはフリーテキストにで使用できます。"},
};

// Every edit window shows the settings now, even while this dialog holds
// the loop's input.
void settingsChanged(EnvironmentDialog *d)
{
    applyEnvironment(d->app);
    redrawEditWindows(d->app);
    for (FlowWindow *w : editWindows(d->app)) d->app->hooks->draw(d->app, w);
}

// Labels are 16 high; callers give position, width and text.
void addLabel(WidgetManager *wm, double x, double y, double w, const char *text)
{
    LabelParams lp{x, y, w, 16, text};
    AddWidget(wm, WIDGET_LABEL, &lp);
}

// ---------------------------------------------------------------- controls

void dclickChanged(void *, int value, void *arg)
{
    envSettings.dclickTime = value;
    settingsChanged(static_cast<EnvironmentDialog *>(arg));
}

// The test buttons say what the platform took a press on them for, with
// the interval as it is now.
void paintTest(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto *d = static_cast<EnvironmentDialog *>(arg);
    int which = dw == d->view.singleTest ? 0 : 1;
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    int state = d->testShown == which ? LOOK_CHECKED : 0;
    LookButton(ds, 0, 0, w, h, state);
    LookTextCentred(ds, 3, 3, w - 6, h - 6, which ? "ﾀﾞﾌﾞﾙｸﾘｯｸ ﾃｽﾄ" : "ｼﾝｸﾞﾙｸﾘｯｸ ﾃｽﾄ",
                    PalettePixel(PAL_BLACK), 0);
}

// Returns 1 when the press was taken and 0 when it was not. A double click on either button
// presses the double one, because the click state decides and not the button that was hit.
int testInput(DrawWidget *dw, WidgetWindow *ww, uint32_t, void *arg)
{
    auto *d = static_cast<EnvironmentDialog *>(arg);
    const ZorButtonState &b = ww->input.button[ZOR_BUTTON_LEFT];
    if (b.click_state != ZOR_CLICK_SINGLE && b.click_state != ZOR_CLICK_DOUBLE) return 0;
    // The press position is relative to the input's origin, so the origin is added before it is
    // compared with the widget's place.
    if (!WidgetContains(&dw->head, b.press_x + ww->input.origin_x, b.press_y + ww->input.origin_y)) return 0;
    bool isDouble = b.click_state == ZOR_CLICK_DOUBLE;
    d->testShown = isDouble ? 1 : 0;
    // step lets the button up again once this time has passed; the result label keeps its text
    // until the next try.
    d->testUntil = ZorGetTimeMs() + kTestShownMs;
    LabelSetText(d->view.testResult, isDouble ? "ﾀﾞﾌﾞﾙｸﾘｯｸ" : "ｼﾝｸﾞﾙｸﾘｯｸ");
    // Both are redrawn, since the other button may still be showing the previous result.
    drawWidgetOps.draw(d->view.singleTest);
    drawWidgetOps.draw(d->view.doubleTest);
    return 1;
}

// The argument is the colour's id itself, packed into the pointer, not an address. The pixel is
// looked up at each paint, so a redraw is enough to show a newly chosen colour.
void paintSwatch(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto id = static_cast<EnvColourId>(reinterpret_cast<intptr_t>(arg));
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    LookFill(ds, 0, 0, w, h, envSettings.colours[id].pixel);
    LookFrame(ds, 0, 0, w, h, LOOK_SUNKEN);
}

// Makes button k and, 4 to its right, a 20 x 20 swatch. A click just raises colourHit[k]; step
// sees it later and opens the chooser outside the widget's callback.
void colourButton(EnvironmentDialog *d, int k, double x, double y, double w)
{
    WidgetManager *wm = d->view.wm;
    ButtonParams bp{x, y, w, 24, kColourButtons[k].text};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(b, flagOnClick, &d->colourHit[k], 0, 0, 0);
    d->view.colours[k] = b;
    d->view.colourIds[k] = kColourButtons[k].id;
    DrawParams sp{x + w + 4, y + 2, 20, 20, paintSwatch, nullptr,
                  reinterpret_cast<void *>(static_cast<intptr_t>(kColourButtons[k].id))};
    AddWidget(wm, WIDGET_DRAW, &sp);
}

// The callback gets the field and not its index, so the field is looked up in ownFields, which
// build fills.
void fieldChanged(void *field, int value, void *arg)
{
    auto *d = static_cast<EnvironmentDialog *>(arg);
    for (int k = 0; k < kSetFieldCount; k++)
        if (d->ownFields[k] == field) *kFields[k].setting() = value;
    settingsChanged(d);
}

void checkClicked(void *widget, int reason, void *arg)
{
    if (reason != BUTTON_CLICKED) return;
    auto *d = static_cast<EnvironmentDialog *>(arg);
    auto *b = static_cast<ButtonWidget *>(widget);
    for (int k = 0; k < kSetCheckCount; k++) {
        if (d->view.checks[k] != b) continue;
        int *v = kChecks[k].setting();
        // A whole-int setting becomes 1 or 0. A bit is set or cleared in place: with sortOption 1,
        // checking bit 8 gives 9, and unchecking it gives 1 again.
        if (!kChecks[k].bit) *v = b->checked ? 1 : 0;
        else if (b->checked) *v |= kChecks[k].bit;
        else *v &= ~kChecks[k].bit;
    }
    settingsChanged(d);
}

// Reads a setting by the same rule checkClicked writes it with; the two must stay in step.
bool isChecked(int k)
{
    int v = *kChecks[k].setting();
    return kChecks[k].bit ? (v & kChecks[k].bit) != 0 : v != 0;
}

// Always two decimals, so 1.5 shows as "1.50". This rounds the display and not the stored value.
void showSize(TextBox *tb, float v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%1.2f", v);
    TextBoxSetText(tb, text);
}

// Acts when an edit ends, not at each key, so the windows are not redrawn for half-typed names.
void fontEdited(void *widget, int reason, void *arg)
{
    if (reason != TEXTBOX_EDIT_END) return;
    auto *d = static_cast<EnvironmentDialog *>(arg);
    auto *tb = static_cast<TextBox *>(widget);
    for (int k = 0; k < ENV_SYSTEM_FONTS; k++)
        if (d->view.fonts[k] == tb) envSettings.systemFont[k] = TextBoxText(tb);
    settingsChanged(d);
}

// A size typed outside 0.5..2.0 is taken to the nearer end; a text that is
// no number gives the old size back.
void sizeEdited(void *widget, int reason, void *arg)
{
    if (reason != TEXTBOX_EDIT_END) return;
    auto *d = static_cast<EnvironmentDialog *>(arg);
    auto *tb = static_cast<TextBox *>(widget);
    for (int k = 0; k < ENV_FONT_SIZES; k++) {
        if (d->view.sizes[k] != tb) continue;
        const char *t = TextBoxText(tb);
        char *end = nullptr;
        double v = std::strtod(t, &end);
        while (end && *end == ' ') end++;
        // The text must be a number from start to end, trailing spaces allowed. "3" is stored as
        // 2.0 and "0.1" as 0.5, while "1.5x", "abc", an empty text and "inf" leave the old size.
        if (end != t && end && !*end && std::isfinite(v))
            envSettings.fontSize[k] = std::clamp(static_cast<float>(v), kSizeMin, kSizeMax);
        // Shown again in either case, so the box displays the clamped or the restored size instead
        // of the typed text.
        showSize(tb, envSettings.fontSize[k]);
    }
    settingsChanged(d);
}

// Creates the controls at fixed places and fills them from the settings. Initial values go in
// before the callbacks are attached, so filling the dialog cannot count as a change by the user.
void build(EnvironmentDialog *d)
{
    WidgetManager *wm = d->view.wm;
    EnvironmentDialogView &v = d->view;

    // Double-click time and its two tries.
    addLabel(wm, 8, 10, 92, "ｸﾘｯｸﾀｲﾐﾝｸﾞ");
    SliderParams sp{100, 8, 140, 20, kDclickMin, kDclickMax, kDclickStep, 40};
    v.dclick = CreateSlider(wm, &sp);
    SliderSet(v.dclick, envSettings.dclickTime);
    v.dclick->changed = dclickChanged;
    v.dclick->changed_arg = d;
    DrawParams st{8, 36, 136, 24, paintTest, testInput, d};
    v.singleTest = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &st));
    DrawParams dt{150, 36, 136, 24, paintTest, testInput, d};
    // The same painter and input handler serve both buttons, told apart by the pointers stored in
    // the view.
    v.doubleTest = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &dt));
    LabelParams rp{8, 64, 280, 16, ""};
    v.testResult = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &rp));

    // Colours of the chart.
    colourButton(d, kSetColourBack, 8, 88, 120);
    colourButton(d, kSetColourComment, 152, 88, 120);
    colourButton(d, kSetColourText, 8, 116, 120);
    colourButton(d, kSetColourLine, 152, 116, 120);
    colourButton(d, kSetColourUpLine, 8, 144, 120);

    // Numbers: typed values are clamped to their range by the field.
    for (int k = 0; k < kSetFieldCount; k++) {
        // Rows at 182, 208 and 234, below the colour buttons and above the fonts.
        double y = 182 + 26.0 * k;
        addLabel(wm, 8, y, 196, kFields[k].text);
        NumberFieldParams fp{204, y - 2, 32, 20, kFields[k].min, kFields[k].max};
        NumberField *f = CreateNumberField(wm, &fp);
        NumberFieldSet(f, *kFields[k].setting());
        f->changed = fieldChanged;
        f->changed_arg = d;
        // Stored twice: the view hands the field to outside callers, while ownFields serves
        // fieldChanged and finish.
        v.fields[k] = d->ownFields[k] = f;
        addLabel(wm, 240, y, 56, kFields[k].unit);
    }

    // What the chart draws.
    for (int k = 0; k < kSetCheckCount; k++) {
        double y = 8 + 28.0 * k;
        ButtonParams bp{304, y, 216, 24, kChecks[k].text, BUTTON_CHECK};
        auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        ButtonSetChecked(b, isChecked(k));
        buttonWidgetOps.set_callback(b, checkClicked, d, 0, 0, 0);
        if (kChecks[k].tip) SetWidgetHelp(b, kChecks[k].tip);
        v.checks[k] = b;
        // The check box table supplies the remaining four colour buttons. The value is an index
        // into kColourButtons, not an EnvColourId.
        if (kChecks[k].colour >= 0) colourButton(d, kChecks[k].colour, 524, y, 40);
    }

    // Fonts: the names are kept and written; three carry a text size.
    for (int k = 0; k < ENV_SYSTEM_FONTS; k++) {
        double y = 270 + 26.0 * k;
        addLabel(wm, 8, y, 72, kFonts[k].text);
        TextBoxParams tp{84, y - 2, 220, 20, envSettings.systemFont[k].c_str(), 255};
        v.fonts[k] = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
        SetWidgetHelp(v.fonts[k], kFonts[k].tip);
        textBoxOps.set_callback(v.fonts[k], fontEdited, d, 0, 0, 0);
        // Rows beyond the sized fonts end here, with a name but no size box.
        if (k >= ENV_FONT_SIZES) continue;
        addLabel(wm, 316, y, 216, "文字サイズを設定[0.5-2.0]");
        TextBoxParams zp{536, y - 2, 48, 20, "#.##", 12};
        v.sizes[k] = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &zp));
        // The clamp affects what is shown; a stored size outside the range stays as it is until
        // its box is edited.
        showSize(v.sizes[k], std::clamp(envSettings.fontSize[k], kSizeMin, kSizeMax));
        textBoxOps.set_callback(v.sizes[k], sizeEdited, d, 0, 0, 0);
    }

    ButtonParams cp{kW - 88.0, kH - 32.0, 80, 24, "閉じる"};
    v.close = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &cp));
    buttonWidgetOps.set_callback(v.close, flagOnClick, &d->closeHit, 0, 0, 0);
}

// Closes the window and forgets the dialog; the loop then frees its stack
// record, which no longer names a window.
void finish(EnvironmentDialog *d)
{
    // A field still being typed into keeps what it holds.
    for (TextBox *tb : d->view.fonts)
        if (tb && tb->editing) TextBoxEndEdit(tb);
    for (TextBox *tb : d->view.sizes)
        if (tb && tb->editing) TextBoxEndEdit(tb);
    for (NumberField *f : d->ownFields)
        if (f && f->box->editing) TextBoxEndEdit(f->box);
    if (d->view.dclick->field && d->view.dclick->field->box->editing) TextBoxEndEdit(d->view.dclick->field->box);
    if (d->view.chooser) CloseColourChooser(d->view.chooser);
    CloseToolkitDialog(d->app->interfaceManager, &d->set, d->slot);
    FreeSlider(d->view.dclick);
    for (NumberField *f : d->ownFields) FreeNumberField(f);
    // The stack record outlives this dialog, so its references to the window are cleared before
    // the loop meets it again.
    d->modal->set = nullptr;
    d->modal->slot = -1;
    d->modal->wm = nullptr;
    gDialog = nullptr;
    delete d;
}

// k is the button's index. choosing is set only when the chooser did open, and step uses it to
// know which colour the answer belongs to.
void chooseColour(EnvironmentDialog *d, int k)
{
    const EnvColour &c = envSettings.colours[kColourButtons[k].id];
    d->view.chooser = OpenColourChooser(d->app->interfaceManager, c.r, c.g, c.b);
    if (!d->view.chooser) return;
    d->choosing = k;
    // The chooser waits for its answer above this dialog (modal.h).
    InterFaceManager_PushModal(d->app->interfaceManager, d->view.chooser->wm);
}

// Called by the loop while the dialog is on the stack: 1 keeps it open, 0 says it has gone.
int step(WidgetDialog *)
{
    EnvironmentDialog *d = gDialog;
    if (!d) return 0;
    EnvironmentDialogView &v = d->view;
    // While a chooser is open the rest waits: colour clicks, the test button's timeout and closing
    // are not looked at until it has answered.
    if (v.chooser) {
        int r = ColourChooser_Step(v.chooser);
        if (r == COLOUR_OPEN) return 1;
        if (r == COLOUR_CHOSEN) {
            EnvColour &c = envSettings.colours[kColourButtons[d->choosing].id];
            c.r = v.chooser->rgb[0];
            c.g = v.chooser->rgb[1];
            c.b = v.chooser->rgb[2];
            // Drawing uses the pixel values, not r, g and b, so they must be recomputed before the
            // windows are redrawn.
            computeEnvironmentPixels(&envSettings);
            settingsChanged(d);
        }
        // Reached for a chosen colour and for a cancelled one alike; the latter leaves the setting
        // untouched.
        CloseColourChooser(v.chooser);
        v.chooser = nullptr;
        d->choosing = -1;
        // Repaints the dialog so that the swatch takes the new colour.
        WidgetManager_Draw(v.wm);
        return 1;
    }
    for (int k = 0; k < kSetColourCount; k++) {
        if (!d->colourHit[k]) continue;
        // Cleared before the chooser opens, so one click opens it once.
        d->colourHit[k] = 0;
        chooseColour(d, k);
        return 1;
    }
    if (d->testShown >= 0 && ZorGetTimeMs() >= d->testUntil) {
        d->testShown = -1;
        drawWidgetOps.draw(v.singleTest);
        drawWidgetOps.draw(v.doubleTest);
    }
    if (d->closeHit || v.wm->close_requested || WidgetEditCode(&v.wm->window->key_event) == EDIT_ESCAPE) {
        // Frees d, and v is a reference into it, so neither may be used after this call.
        finish(d);
        return 0;
    }
    return 1;
}

} // namespace

// At most one dialog exists: a second call brings the open one to the front. Without an interface
// manager or a dialog stack nothing happens.
void openEnvironmentDialog(AppState *app)
{
    if (!app || !app->interfaceManager || !app->dialogStack) return;
    if (gDialog) {
        ZorRaiseWindow(gDialog->view.wm->window->window);
        ZorFocusWindow(gDialog->view.wm->window->window);
        return;
    }
    // Allocated before the window, since OpenToolkitDialog is given the addresses of its set and
    // slot.
    auto *d = new EnvironmentDialog;
    d->app = app;
    char title[64];
    std::snprintf(title, sizeof title, "<KESTRA 環境設定> version %1.3f", static_cast<double>(kProgramVersion));
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &d->set, kW, kH, title, &d->slot);
    if (!wm) {
        delete d;
        return;
    }
    d->view.wm = wm;
    build(d);
    ShowToolkitDialog(wm);

    // Modal: the loop steps it and every other window waits.
    d->modal = pushSteppedDialog(app, d->set, d->slot, wm, step);
    // Set last, once window, controls and stack record exist; whoever finds gDialog non-null can
    // rely on them.
    gDialog = d;
}

void closeEnvironmentDialog(AppState *app)
{
    if (!gDialog) return;
    // The record is fetched first because finish deletes the dialog that points to it; afterwards
    // it still has to leave the stack.
    WidgetDialog *record = gDialog->modal;
    finish(gDialog);
    dropSteppedDialog(app, record);
}

// Gives a copy of the pointers as they are now. They are valid while the dialog is open, and a
// chooser opened later needs a fresh call. When no dialog is open, *view is left alone.
bool environmentDialogView(EnvironmentDialogView *view)
{
    if (!gDialog) return false;
    *view = gDialog->view;
    return true;
}

// Colour chooser: three sliders, the standard palette as swatches, a preview.
#include "widgets/colourchooser.h"

#include <algorithm>
#include <cmath>

#include "widgets/toolkitdialog.h"
#include "widgets/widget_internal.h"

namespace {

// Edits one colour held as three fractions in cc->rgb, which sliders, swatches and preview all
// work on. A moved slider writes its own channel and redraws the preview; a picked swatch goes
// through ColourChooserSet, which also moves the sliders. The buttons only set the result, which
// the caller polls with ColourChooser_Step before closing the chooser.
constexpr int kSwatch = 16, kSwatchGap = 2;

DialogSet *g_colourSet = nullptr;

void paintPreview(DrawWidget *dw, ZorDrawset *ds, void *arg)
{
    auto *cc = static_cast<ColourChooser *>(arg);
    int w = static_cast<int>(dw->head.w), h = static_cast<int>(dw->head.h);
    LookFill(ds, 0, 0, w, h, ZorRgb(ds, cc->rgb[0], cc->rgb[1], cc->rgb[2]));
    LookFrame(ds, 0, 0, w, h, LOOK_SUNKEN);
}

void paintPalette(DrawWidget *, ZorDrawset *ds, void *)
{
    for (int i = 0; i < PAL_COUNT; i++) {
        int x = (i % 9) * (kSwatch + kSwatchGap), y = (i / 9) * (kSwatch + kSwatchGap);
        LookFill(ds, x, y, kSwatch, kSwatch, PalettePixel(i));
        LookFrame(ds, x, y, kSwatch, kSwatch, LOOK_FLAT);
    }
}

// Pushes rgb out to the sliders and the preview. Rounding matters: 0.29 * 100 is slightly below 29
// in floating point, and truncation would show 28.
void showValues(ColourChooser *cc)
{
    for (int c = 0; c < 3; c++) SliderSet(cc->sliders[c], static_cast<int>(std::lround(cc->rgb[c] * 100)));
    drawWidgetOps.draw(cc->preview);
}

// Finds the swatch under a left press by dividing by the 18 pixel pitch. At rx 20, ry 5 this gives
// column 1, row 0 and index 1, and 20 % 18 = 2 lies within the 16 pixel swatch; rx 17 falls in the
// gap. A press inside the widget returns 1 even when it picks nothing.
int paletteInput(DrawWidget *dw, WidgetWindow *ww, uint32_t, void *arg)
{
    auto *cc = static_cast<ColourChooser *>(arg);
    const ZorInput &in = ww->input;
    if (in.pressed[ZOR_BUTTON_LEFT] <= 0 || !(in.flags & ZOR_FLAG_IN_VIEW)) return 0;
    if (!WidgetContains(&dw->head, in.content_x, in.content_y)) return 0;
    int rx = in.content_x - static_cast<int>(dw->head.x), ry = in.content_y - static_cast<int>(dw->head.y);
    int col = rx / (kSwatch + kSwatchGap), row = ry / (kSwatch + kSwatchGap);
    int i = row * 9 + col;
    // The index check covers the cells of the last row that have no palette entry. This layout has
    // to stay the same as in paintPalette.
    if (rx % (kSwatch + kSwatchGap) >= kSwatch || ry % (kSwatch + kSwatchGap) >= kSwatch || col >= 9 || i >= PAL_COUNT)
        return 1; // the gap between swatches
    ColourChooserSet(cc, widgetPalette[i].r, widgetPalette[i].g, widgetPalette[i].b);
    return 1;
}

void sliderMoved(void *slider, int value, void *arg)
{
    auto *cc = static_cast<ColourChooser *>(arg);
    // One handler serves all three sliders, so the channel is found by comparing addresses.
    for (int c = 0; c < 3; c++)
        if (cc->sliders[c] == slider) cc->rgb[c] = value / 100.0;
    drawWidgetOps.draw(cc->preview);
}

void okPressed(void *, int, void *arg) { static_cast<ColourChooser *>(arg)->result = COLOUR_CHOSEN; }
void cancelPressed(void *, int, void *arg) { static_cast<ColourChooser *>(arg)->result = COLOUR_CANCELLED; }

} // namespace

ColourChooser *BuildColourChooser(WidgetManager *wm, double r, double g, double b)
{
    auto *cc = new ColourChooser;
    cc->wm = wm;
    static const char *const names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; c++) {
        LabelParams lp{8, 10.0 + c * 28, 16, 16, names[c]};
        AddWidget(wm, WIDGET_LABEL, &lp);
        SliderParams sp{24, 8.0 + c * 28, 160, 20, 0, 100, 1, 40};
        cc->sliders[c] = CreateSlider(wm, &sp);
        cc->sliders[c]->changed = sliderMoved;
        cc->sliders[c]->changed_arg = cc;
    }
    DrawParams pp{240, 8, 72, 76, paintPreview, nullptr, cc};
    cc->preview = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &pp));
    DrawParams pal{8, 96, 9 * (kSwatch + kSwatchGap), 2 * (kSwatch + kSwatchGap), paintPalette, paletteInput, cc};
    cc->palette = static_cast<DrawWidget *>(AddWidget(wm, WIDGET_DRAW, &pal));
    ButtonParams okp{COLOUR_DIALOG_W - 136, COLOUR_DIALOG_H - 34, 60, 24, "OK"};
    ButtonParams cap{COLOUR_DIALOG_W - 68, COLOUR_DIALOG_H - 34, 60, 24, "ｷｬﾝｾﾙ"};
    cc->ok = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &okp));
    cc->cancel = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &cap));
    buttonWidgetOps.set_callback(cc->ok, okPressed, cc, 0, 0, 0);
    buttonWidgetOps.set_callback(cc->cancel, cancelPressed, cc, 0, 0, 0);
    // Comes last because it moves the sliders and draws the preview, which must exist by then.
    ColourChooserSet(cc, r, g, b);
    return cc;
}

void FreeColourChooser(ColourChooser *cc)
{
    if (!cc) return;
    // The sliders come from CreateSlider and are released here; the widgets made with AddWidget
    // are not.
    for (Slider *s : cc->sliders) FreeSlider(s);
    delete cc;
}

void ColourChooserSet(ColourChooser *cc, double r, double g, double b)
{
    cc->rgb[0] = std::clamp(r, 0.0, 1.0);
    cc->rgb[1] = std::clamp(g, 0.0, 1.0);
    cc->rgb[2] = std::clamp(b, 0.0, 1.0);
    showValues(cc);
}

ColourChooser *OpenColourChooser(InterFaceManager *ifm, double r, double g, double b)
{
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(ifm, &g_colourSet, COLOUR_DIALOG_W, COLOUR_DIALOG_H, "色の設定", &slot);
    if (!wm) return nullptr;
    ColourChooser *cc = BuildColourChooser(wm, r, g, b);
    cc->ifm = ifm;
    cc->set = g_colourSet;
    cc->slot = slot;
    ShowToolkitDialog(wm);
    return cc;
}

int ColourChooser_Step(ColourChooser *cc)
{
    // The close box counts only while nothing is decided, so an OK already noted is kept.
    if (cc->result == COLOUR_OPEN && cc->wm->close_requested) {
        cc->wm->close_requested = 0;
        cc->result = COLOUR_CANCELLED;
    }
    return cc->result;
}

void CloseColourChooser(ColourChooser *cc)
{
    if (!cc) return;
    // set is null for a chooser made by BuildColourChooser alone, which has no window to close.
    // The window goes before the record because its widgets hold pointers to it.
    if (cc->set) CloseToolkitDialog(cc->ifm, &g_colourSet, cc->slot);
    FreeColourChooser(cc);
}

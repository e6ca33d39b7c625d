// Colour chooser dialog: r, g, b from 0.0 to 1.0 set with three sliders
// (hundredths) or picked from the standard palette, with a preview; "OK"
// returns the three values, "ｷｬﾝｾﾙ" or the close box cancels.
#pragma once
#include "widgets/slider.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

enum { COLOUR_OPEN = -2, COLOUR_CANCELLED = -1, COLOUR_CHOSEN = 1 };
constexpr int COLOUR_DIALOG_W = 320, COLOUR_DIALOG_H = 200;

struct ColourChooser {
    InterFaceManager *ifm = nullptr;
    DialogSet *set = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    Slider *sliders[3] = {};
    DrawWidget *preview = nullptr;
    DrawWidget *palette = nullptr;
    ButtonWidget *ok = nullptr, *cancel = nullptr;
    double rgb[3] = {};
    int32_t result = COLOUR_OPEN;
};

// Fills a manager of COLOUR_DIALOG_W x COLOUR_DIALOG_H with the chooser's
// widgets (the dialog window's, or any other for tests). The widgets point at
// the record: FreeColourChooser once the manager is gone.
ColourChooser *BuildColourChooser(WidgetManager *wm, double r, double g, double b);
void FreeColourChooser(ColourChooser *cc);
// Opens the dialog window centred on the screen; null without a display.
ColourChooser *OpenColourChooser(InterFaceManager *ifm, double r, double g, double b);
// COLOUR_OPEN while open; COLOUR_CHOSEN (values in rgb) or COLOUR_CANCELLED.
int ColourChooser_Step(ColourChooser *cc);
void CloseColourChooser(ColourChooser *cc); // closes the window, frees the record
void ColourChooserSet(ColourChooser *cc, double r, double g, double b);

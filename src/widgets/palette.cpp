// The standard palette every widget colour default comes from.
#include "platform/x11/window.h"
#include "widgets/widget.h"

PaletteColour widgetPalette[PAL_COUNT];

namespace {

// In PaletteIndex order.
const double kColours[PAL_COUNT][3] = {
    {0.8, 0.8, 0.8},   {0.5, 0.5, 0.5},   {0, 0, 0},       {1, 1, 1},        {1, 0, 0},        {0, 1, 0},
    {0, 0, 1},         {1, 1, 0},         {0, 1, 1},       {1, 0, 1},        {0.75, 0, 0},     {0, 0.75, 0},
    {0, 0, 0.75},      {0.75, 0.75, 0},   {0, 0.75, 0.75}, {0.75, 0, 0.75},  {0.75, 0.75, 0.75},
};

} // namespace

void WidgetToolkitInit()
{
    // A scratch window and drawset only to learn the pixel values; without
    // an X server the drawset alone gives the same format.
    ZorWindow *win = ZorCreateWindow(1, 1, ZOR_KIND_POPUP);
    ZorDrawset *ds = ZorAllocDrawset(win, 0, 1, 1);
    for (int i = 0; i < PAL_COUNT; i++) {
        widgetPalette[i].r = kColours[i][0];
        widgetPalette[i].g = kColours[i][1];
        widgetPalette[i].b = kColours[i][2];
        widgetPalette[i].pixel = ZorRgb(ds, kColours[i][0], kColours[i][1], kColours[i][2]);
    }
    ZorFreeDrawset(ds);
    if (win) ZorDeleteWindow(win);
}
